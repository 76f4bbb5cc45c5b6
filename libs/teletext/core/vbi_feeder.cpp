/*
 * Plays recorded VBI, DVB and teletext files into the decoder hooks (VIDTEXT_...) as if they came
 * from a tuner, and writes record files that can be played back the same way. A folder scan fills
 * a numbered file list. VBI_ChannelChanged sets the requested file, and VBI_GetData notices that
 * it differs from the current one, works out its layout and reads one frame, sample or packet into
 * the shared sample buffer. VBI_FeedData passes that on to the hook for its kind. Raw and data
 * unit files are paced by a timer thread, transport and program streams by a feeder thread.
 * m_feedLock covers the playing state, m_threadLock the run flags and m_recordWriteLock the file
 * being written.
 */
#include "libs/teletext/core/vbi_feeder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/message_box.h"
#include "platform/win/module_path.h"

namespace {

// The process's feeder, reached by the timer and thread procedures.
std::mutex g_feederLock;
// The feeder constructed last takes this place. VBI_Done clears it just when it still points to
// the feeder being ended, so ending an older feeder does not unhook a newer one.
CVBIFeeder* g_feeder = nullptr;

constexpr UINT kTimerMessage = 0x0113;
constexpr UINT_PTR kFeederTimerId = 1;
// How long stopping waits for the feeder thread before it reports.
constexpr auto kThreadStopReport = std::chrono::milliseconds(3000);

// Put together byte by byte, so neither the byte order of the machine nor the alignment of the
// address matters.
DWORD ReadLe32(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
         (static_cast<DWORD>(at[3]) << 24);
}

// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void PutLe32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// A chunk is the tag, a 32-bit length and the payload. A length of 0 writes the 8 header bytes
// alone and allows null data; null data with any other length fails.
bool WriteChunk(std::FILE* file, DWORD tag, const BYTE* data, std::size_t length) {
  BYTE header[8];
  PutLe32(header, tag);
  PutLe32(header + 4, static_cast<DWORD>(length));
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return false;
  return length == 0 || (data && std::fwrite(data, 1, length, file) == length);
}

// Asks for the size without moving the read position; -1 when it cannot be had.
long long FileSize(std::FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

bool SeekTo(std::FILE* file, long long offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

// The name must be longer than the suffix, so a file called just ".vbi" does not match.
bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// g_feederLock is held for the whole tick. VBI_Done takes the same lock first, so it waits for a
// running tick and later ticks no longer find the feeder. The lock is not recursive and is taken
// before m_feedLock: code that runs inside a tick, or holds m_feedLock, must not call
// ProcessFeeder.
void FeederTimerProc() {
  std::lock_guard<std::mutex> guard(g_feederLock);
  if (g_feeder) g_feeder->VBI_Timer(nullptr, kTimerMessage, kFeederTimerId, GetTickCount());
}

}  // namespace

std::array<BYTE, kVbiMediaTypeBytes> MakeVbiMediaType(const std::array<BYTE, 16>& majorType, DWORD sampleSize,
                                                      DWORD formatBytes) {
  std::array<BYTE, kVbiMediaTypeBytes> record{};
  std::copy(majorType.begin(), majorType.end(), record.begin());  // majortype
  // subtype (16 bytes at 16) stays zero.
  PutLe32(record.data() + 32, 1);            // bFixedSizeSamples
  PutLe32(record.data() + 36, 0);            // bTemporalCompression
  PutLe32(record.data() + 40, sampleSize);   // lSampleSize
  // formattype (16 bytes at 44) stays zero; pUnk at 60 is 0.
  PutLe32(record.data() + 64, formatBytes);  // cbFormat
  // Used as a flag in a record file, not as an address: ReadFileLayout takes the format chunk into
  // account just when this field is not 0.
  PutLe32(record.data() + kVbiMediaTypeFormatPointer, formatBytes != 0 ? 1 : 0);
  return record;
}

// ---- life ----------------------------------------------------------------------------------------

CVBIFeeder::CVBIFeeder() {
  std::lock_guard<std::mutex> guard(g_feederLock);
  g_feeder = this;
}

CVBIFeeder::~CVBIFeeder() {
  // Joins the timer and feeder threads while the members they use still exist.
  VBI_Done();
  VBI_Close();
}

CVBIFeeder* CVBIFeeder::ProcessFeeder() {
  std::lock_guard<std::mutex> guard(g_feederLock);
  return g_feeder;
}

HRESULT CVBIFeeder::VBI_Done() {
  {
    std::lock_guard<std::mutex> guard(g_feederLock);
    if (g_feeder == this) g_feeder = nullptr;
  }
  // From here on ticks feed nothing, and the threads are stopped before the buffers they read into
  // are freed.
  m_simulating = false;
  VBI_ThreadStartStop(false);
  StopTimer();
  // Taken after the threads are joined. A thread needs this lock to finish its step, so holding it
  // during the join would hang.
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  m_samples.reset();
  m_epgRecord.reset();
  m_recordBuffer.reset();
  return S_OK;
}

HRESULT CVBIFeeder::VBI_Init(bool on, bool noAdvance) {
  if (!on) return VBI_Done();
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  m_advance = !noAdvance;
  // A requested file above 0 now differs from the current one, so the next VBI_GetData sets it up
  // again and plays it from the start.
  m_currentFile = 0;
  // The sample buffer doubles as the sign that the set-up is done; a further call then changes
  // just the two settings above.
  if (m_samples) return S_OK;
  // The registry is opened only here: a feeder that never simulates
  // leaves it alone.
  CTtxRegistry registry;
  ReadBackVbiSimulation(registry);
  // The result is not passed on: S_OK is returned for an empty folder too, and VBI_ChannelChanged
  // reports E_FAIL later when there is nothing to play.
  VBI_RegisterFiles();
  m_samples = std::make_unique_for_overwrite<BYTE[]>(kSampleBytes);
  m_epgRecord = std::make_unique_for_overwrite<BYTE[]>(kEpgRecordBytes);
  return S_OK;
}

// The file list stays as it is. The new folder counts from the next VBI_RegisterFiles, which a
// first VBI_Init or a change of file mode runs.
void CVBIFeeder::SetSimulationFolder(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  m_simulationFolder = folder;
}

std::string CVBIFeeder::SimulationFolder() const {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  return m_simulationFolder;
}

// File numbers start at 1; a number outside the list gives an empty path.
std::string CVBIFeeder::FilePath(int file) const {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  return file >= 1 && file <= m_fileCount ? m_files[file - 1] : std::string();
}

std::string CVBIFeeder::ProgramFolder() { return GetProgramFolder(); }

HRESULT CVBIFeeder::MsgBox(const char* text, bool error) {
  MessageBox(nullptr, text ? text : "", "VessinTXT", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
  return S_OK;
}

// ---- the file list -------------------------------------------------------------------------------

HRESULT CVBIFeeder::VBI_RegisterFiles() {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  for (std::string& path : m_files) path.clear();
  m_fileCount = 0;
  m_currentFile = 0;
  m_currentFrame = 0;
  m_frames = 0;
  m_frameSize = 0;
  if (m_simulationFolder.empty()) {
    m_simulationFolder = ProgramFolder();
    if (m_simulationFolder.empty()) {
      MsgBox("Unable to extract the current path from the command line!", true);
      return E_FAIL;
    }
  }
  // When several modes are set, data units win over the program stream and that over the transport
  // stream. ReadFileLayout tests the modes in the same order, so the suffix and the layout agree.
  const char* pattern = m_dataUnitMode           ? ".dvb"
                        : m_programStreamMode    ? ".ps"
                        : m_transportStreamMode  ? ".ts"
                                                 : ".vbi";
  std::vector<std::string> names;
  if (DIR* dir = opendir(m_simulationFolder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (!EndsWithNoCase(name, pattern)) continue;
      const std::string path = m_simulationFolder + (m_simulationFolder.back() == '/' ? "" : "/") + name;
      struct stat info {};
      // Leaves out folders and other entries that merely carry the suffix.
      if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
    }
    closedir(dir);
  } else {
    TtxTrace("VBI feeder: no simulation folder %s", m_simulationFolder.c_str());
  }
  // In name order, as the file system of the simulation folders lists them.
  std::sort(names.begin(), names.end());
  int count = 0;
  for (const std::string& name : names) {
    // Cut off after sorting, so the files kept are the first kMaxFiles in name order, whatever
    // order the folder lists them in.
    if (count == kMaxFiles) break;
    m_files[count++] = m_simulationFolder + (m_simulationFolder.back() == '/' ? "" : "/") + name;
  }
  m_fileCount = count;
  return count > 0 ? S_OK : E_FAIL;
}

// The name without its folder. Empty before a file has been taken up (0) and after feeding was
// stopped (-1).
std::string CVBIFeeder::VBI_GetCurrentFilename() {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  const int current = m_currentFile;
  if (current < 1 || current > m_fileCount) return std::string();
  const std::string& path = m_files[current - 1];
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- hooks ---------------------------------------------------------------------------------------

HRESULT CVBIFeeder::VIDTEXT_DecodeVBI(const BYTE*, WORD, std::size_t, BYTE) { return E_NOTIMPL; }
HRESULT CVBIFeeder::VIDTEXT_DVB_DecodePS(const BYTE*, DWORD, std::size_t) { return E_NOTIMPL; }
HRESULT CVBIFeeder::VIDTEXT_DVB_DecodeTS(const BYTE*, std::size_t) { return E_NOTIMPL; }
HRESULT CVBIFeeder::VIDTEXT_SetVbiFormat(const tVbiFormat*) { return E_NOTIMPL; }
HRESULT CVBIFeeder::VIDTEXT_ChannelChanged(int) { return E_NOTIMPL; }

// While a simulation runs, live data is dropped and still reported as S_OK, so the decoder does
// not get a mix of tuner and file data.
HRESULT CVBIFeeder::VBI_Decode(const BYTE* data, WORD count, WORD size, BYTE kind) {
  if (m_simulating) return S_OK;
  VIDTEXT_DecodeVBI(data, count, size, kind);
  return S_OK;
}

// ---- stepping through files ------------------------------------------------------------------------

HRESULT CVBIFeeder::VBI_ChannelChanged(int file) {
  int requested;
  {
    std::lock_guard<std::recursive_mutex> feed(m_feedLock);
    if (file < 0) {
      // Both are set, so VBI_GetData sees no change of file and its range check refuses to read.
      m_currentFile = -1;
      m_requestedFile = -1;
    } else if (file == 0) {
      // A stopped feeder (-1) counts as 0 here and goes on with file 1. With three files, 1 leads
      // to 2 and 3 wraps to 1.
      const int current = std::max(0, m_currentFile.load());
      m_requestedFile = current + 1 > m_fileCount ? 1 : current + 1;
    } else {
      m_requestedFile = file;
      // Makes the request differ from the current file even when that very file is playing, so
      // asking for it again restarts it.
      m_currentFile = 0;
    }
    requested = m_requestedFile;
  }
  // Called before any data of the new file is fed, and also for a stop or for a number that is
  // then refused with E_FAIL.
  VIDTEXT_ChannelChanged(file);
  if (file < 0) return S_OK;
  if (requested < 1 || requested > m_fileCount || FilePath(requested).empty()) return E_FAIL;
  // Feeds at once, so the change of file takes effect now and not at the next tick.
  VBI_FeedData();
  return S_OK;
}

// Guesses the line layout from the file size, the first frame size that divides it winning: 230400
// is 9 times 25600 and also 10 times 23040, and is taken as 16 lines of 1600. A size that fits
// none gets 16 lines of 1440: 100000 bytes then play as 4 frames, and the last 7840 bytes are not
// read.
CVBIFeeder::SLayout CVBIFeeder::RawLayout(long long size) {
  if (size > 0 && size % 25600 == 0) return {16, 1600, 16};
  if (size > 0 && size % 27200 == 0) return {17, 1600, 16};
  if (size > 0 && size % 23040 == 0) return {16, 1440, 16};
  if (size > 0 && size % 36000 == 0) return {18, 2000, 0x40};
  if (size > 0 && size % 38000 == 0) return {19, 2000, 0x40};
  if (size > 0 && size % 65536 == 0) return {32, 2048, 0x40};
  return {16, 1440, 16};
}

HRESULT CVBIFeeder::SetUpFile(std::FILE* file, bool& isRecord) {
  const HRESULT result = ReadFileLayout(file, isRecord);
  if (result != S_OK) {
    // Nothing of the file is played until another file is chosen.
    m_recordFile = false;
    // With no frames the next VBI_GetData takes the file as ended: it moves to the next file when
    // advancing is on, otherwise ReadFrame refuses the frame size of 0.
    m_frames = 0;
    m_frameSize = 0;
  }
  return result;
}

HRESULT CVBIFeeder::ReadFileLayout(std::FILE* file, bool& isRecord) {
  m_frameSize = 0;
  m_frames = 0;
  m_currentFrame = 0;
  m_recordFile = false;
  m_buffered = 0;
  m_recordOffset = 0;
  m_recordSamples = 0;
  isRecord = false;
  // Sent before the file is looked at, so a file without a usable format follows a null format and
  // not the one sent for the file before it.
  VIDTEXT_SetVbiFormat(nullptr);
  const long long size = FileSize(file);
  if (size < 0) return E_FAIL;
  if (m_dataUnitMode || m_programStreamMode || m_transportStreamMode) {
    if (m_dataUnitMode) {
      m_kind = kKindDataUnits;
      m_lineLength = 46;
    } else if (m_programStreamMode) {
      m_kind = kKindProgramStream;
      m_lineLength = 0;
    } else {
      m_kind = kKindTransportStream;
      m_lineLength = 188;
    }
    m_lines = 1;
    // Program stream packets vary in length, so their frame size and count stay 0 and reading goes
    // by m_recordOffset. For the others a rest is not played: 1000 bytes of transport stream are 5
    // packets of 188, with 60 left over.
    m_frameSize = static_cast<long long>(m_lines) * m_lineLength;
    m_frames = m_frameSize > 0 ? size / m_frameSize : 0;
    return S_OK;
  }
  BYTE header[8];
  if (!SeekTo(file, 0)) return E_FAIL;
  const std::size_t got = std::fread(header, 1, sizeof header, file);
  if (got == sizeof header && ReadLe32(header) == kVbiRecordTagMediaType) {
    // A record file: its media type, then the format chunk.
    isRecord = true;
    m_recordFile = true;
    m_kind = 0;
    if (!m_recordBuffer) m_recordBuffer = std::make_unique_for_overwrite<BYTE[]>(kRecordBufferBytes);
    const DWORD typeLength = ReadLe32(header + 4);
    // Checked before the allocation, so a wrong length in the file cannot ask for more memory than
    // the file has bytes. The whole header was read, so the subtraction does not go below 0.
    if (typeLength > static_cast<unsigned long long>(size) - 8) return E_FAIL;
    std::vector<BYTE> type(typeLength);
    if (typeLength > 0 && std::fread(type.data(), 1, typeLength, file) != typeLength) return E_FAIL;
    long long offset = 8 + static_cast<long long>(typeLength);
    BYTE formatHeader[8];
    // When the next chunk is not a format, its header needs no pushing back: samples are read by
    // offset, and the offset has not moved past it.
    if (std::fread(formatHeader, 1, sizeof formatHeader, file) == sizeof formatHeader &&
        ReadLe32(formatHeader) == kVbiRecordTagFormat) {
      const DWORD formatLength = ReadLe32(formatHeader + 4);
      if (formatLength > static_cast<unsigned long long>(size - offset - 8)) return E_FAIL;
      // A format only from a VBI media type of full size with a format
      // pointer, and a format block that holds a whole tVbiFormat.
      const bool vbi = typeLength >= kVbiMediaTypeBytes &&
                       std::equal(kVbiMajorType.begin(), kVbiMajorType.end(), type.begin()) &&
                       ReadLe32(type.data() + kVbiMediaTypeFormatPointer) != 0;
      if (vbi && formatLength >= sizeof(tVbiFormat)) {
        tVbiFormat format{};
        if (std::fread(&format, 1, sizeof format, file) == sizeof format) VIDTEXT_SetVbiFormat(&format);
      } else if (vbi && formatLength != 0) {
        TtxTrace("VBI feeder: a format of %u bytes is too short", static_cast<unsigned>(formatLength));
      }
      // Goes by the chunk's length and not by the bytes read, so a format block longer than
      // tVbiFormat is passed over whole. With a type of 100 bytes and a format of 50, the samples
      // start at 8 + 100 + 8 + 50 = 166.
      offset += 8 + static_cast<long long>(formatLength);
    }
    m_recordOffset = offset;
    // m_recordOffset moves with each sample; this one stays on the first sample, for the restart
    // in EndOfFile.
    m_recordSamples = offset;
    return S_OK;
  }
  const SLayout layout = RawLayout(size);
  m_lines = layout.lines;
  m_lineLength = layout.lineLength;
  m_kind = layout.kind;
  m_frameSize = static_cast<long long>(m_lines) * m_lineLength;
  m_frames = size / m_frameSize;
  return m_frames > 0 ? S_OK : E_FAIL;
}

// True means another file has been requested and the caller must go round again to open it. False
// means this file has been set back to its start, which happens with a single file or with
// advancing off.
bool CVBIFeeder::EndOfFile() {
  if (m_fileCount > 1 && m_advance) {
    const int current = m_currentFile;
    m_requestedFile = current >= m_fileCount ? 1 : current + 1;
    return true;
  }
  m_currentFrame = 0;
  // For a program stream m_recordSamples is 0, so this goes back to the first byte.
  m_recordOffset = m_recordSamples;
  m_buffered = 0;
  return false;
}

HRESULT CVBIFeeder::ReadFrame(std::FILE* file, DWORD& length) {
  // The frame has to fit the sample buffer. A frame size above 0 also means m_lines is not 0 in
  // the division below.
  if (m_frameSize <= 0 || m_frameSize > static_cast<long long>(kSampleBytes) || m_frames <= 0) return E_FAIL;
  if (!SeekTo(file, m_currentFrame * m_frameSize)) return E_FAIL;
  // Counted before the read, so a frame that cannot be read is passed over the next time.
  ++m_currentFrame;
  const std::size_t bytes = static_cast<std::size_t>(m_frameSize);
  if (std::fread(m_samples.get(), 1, bytes, file) != bytes) return E_FAIL;
  length = static_cast<DWORD>(m_lines * (m_frameSize / m_lines));
  return S_OK;
}

// Reads through m_recordBuffer, where m_bufferedAt is the file position of its first byte, so most
// small samples need no file access of their own.
HRESULT CVBIFeeder::ReadRecordSample(std::FILE* file, DWORD& length) {
  auto refill = [&] {
    m_buffered = 0;
    m_bufferedAt = m_recordOffset;
    if (!SeekTo(file, m_recordOffset)) return;
    m_buffered = std::fread(m_recordBuffer.get(), 1, kRecordBufferBytes, file);
  };
  // Bytes still unread in the buffer: filled with 500 bytes from position 1000, an offset of 1200
  // leaves 300. An offset outside the buffer, as after skipping a large sample, gives 0 and so
  // causes a refill.
  auto available = [&]() -> std::size_t {
    const long long at = m_recordOffset - m_bufferedAt;
    if (m_buffered == 0 || at < 0 || at > static_cast<long long>(m_buffered)) return 0;
    return m_buffered - static_cast<std::size_t>(at);
  };
  if (available() < 8) refill();
  if (available() < 8) return S_FALSE;  // the end of the file
  const BYTE* chunk = m_recordBuffer.get() + (m_recordOffset - m_bufferedAt);
  const DWORD tag = ReadLe32(chunk);
  const DWORD size = ReadLe32(chunk + 4);
  if (tag != kVbiRecordTagSample) {
    TtxTrace("VBI feeder: chunk tag 0x%08X at %lld is not a sample", static_cast<unsigned>(tag), m_recordOffset);
    return E_FAIL;
  }
  if (size > kSampleBytes) {
    // Larger than the sample buffer: this read fails, the next takes the
    // chunk after it.
    TtxTrace("VBI feeder: a sample of %u bytes is too large", static_cast<unsigned>(size));
    m_recordOffset += 8 + static_cast<long long>(size);
    return E_FAIL;
  }
  if (available() < 8 + static_cast<std::size_t>(size)) {
    // The buffer now starts at this chunk's header. kRecordBufferBytes must therefore be at least
    // kSampleBytes + 8, or a sample of full size would count as cut short.
    refill();
    if (available() < 8 + static_cast<std::size_t>(size)) return S_FALSE;  // cut short: the end
    // The refill moved the chunk to the front of the buffer, so the old pointer no longer fits.
    chunk = m_recordBuffer.get() + (m_recordOffset - m_bufferedAt);
  }
  // An empty sample is still S_OK with length 0; VBI_FeedData then calls no decode hook for it.
  if (size > 0) std::memcpy(m_samples.get(), chunk + 8, size);
  m_recordOffset += 8 + static_cast<long long>(size);
  length = size;
  return S_OK;
}

HRESULT CVBIFeeder::ReadProgramStreamPacket(std::FILE* file, DWORD& length) {
  // From the read offset: the next PES packet by its start code and length;
  // pack headers, system headers and end codes are passed over, bytes out
  // of step skipped to the next start code.
  BYTE window[4096];
  for (;;) {
    // The cases below just move m_recordOffset and go round; the seek here makes the move count.
    if (!SeekTo(file, m_recordOffset)) return E_FAIL;
    const std::size_t got = std::fread(window, 1, sizeof window, file);
    if (got < 4) return S_FALSE;
    std::size_t i = 0;
    while (i + 3 <= got && !(window[i] == 0 && window[i + 1] == 0 && window[i + 2] == 1)) ++i;
    if (i + 3 > got) {
      // 4096 bytes without a start code move the offset by 4094, so the last two are looked at
      // again. At least 4 bytes were read, so the offset grows each time and the loop cannot stand
      // still.
      m_recordOffset += static_cast<long long>(got - 2);  // a start code may span the windows
      continue;
    }
    // 14 bytes is the longest header part looked at below. A window that is not full ends at the
    // end of the file, where reading again would bring no more; the length checks below deal with
    // that.
    if (i > 0 && i + 14 > got && got == sizeof window) {
      m_recordOffset += static_cast<long long>(i);  // read the header whole from the next window
      continue;
    }
    m_recordOffset += static_cast<long long>(i);
    const BYTE* head = window + i;
    const std::size_t available = got - i;
    if (available < 4) return S_FALSE;
    const BYTE id = head[3];
    if (id == 0xB9) {
      m_recordOffset += 4;
      continue;
    }
    if (available < 6) return S_FALSE;
    if (id == 0xBA) {
      // MPEG-2 pack header: 14 bytes and its stuffing; MPEG-1: 12 bytes.
      if ((head[4] & 0xC0) == 0x40) {
        if (available < 14) return S_FALSE;
        // The low three bits of byte 13 count the stuffing bytes: 0xFB gives 3, so 17 bytes are
        // passed over.
        m_recordOffset += 14 + (head[13] & 0x07);
      } else {
        m_recordOffset += 12;
      }
      continue;
    }
    if (id < 0xBB) {
      // One byte is enough: the search goes on inside this start code and cannot find it again.
      ++m_recordOffset;
      continue;
    }
    const long long at = m_recordOffset;
    // The length field is high byte first and does not count the 6 bytes up to and including
    // itself: 01 6A is 362, so the packet has 368 bytes.
    const std::size_t packet = 6 + static_cast<std::size_t>((head[4] << 8) | head[5]);
    m_recordOffset += static_cast<long long>(packet);
    // The offset is already past the packet. With a length field of 0 just the 6 header bytes are
    // passed over, and the search goes on in what follows.
    if (id == 0xBB || packet == 6 || packet > kSampleBytes) continue;
    // Read again from its start, since the window may hold just the beginning of the packet. A
    // packet cut short by the end of the file counts as the end.
    if (!SeekTo(file, at) || std::fread(m_samples.get(), 1, packet, file) != packet) return S_FALSE;
    length = static_cast<DWORD>(packet);
    return S_OK;
  }
}

// The data returned lies in m_samples and holds until the next read. With openFile the file stays
// open between calls and the caller closes it, after a failure too; without it the file is opened
// and closed on each call.
HRESULT CVBIFeeder::VBI_GetData(const BYTE** data, DWORD* length, BYTE* kind, bool* newFile, std::FILE** openFile) {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  if (data) *data = nullptr;
  if (length) *length = 0;
  bool changed = false;
  // The second round is for the file that EndOfFile has moved on to. When that one ends at once as
  // well, the call fails instead of running through the whole list.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool justChanged = false;
    if (m_requestedFile != m_currentFile) {
      m_currentFile = m_requestedFile.load();
      m_currentFrame = 0;
      m_frameSize = 0;
      changed = justChanged = true;
      // The caller's handle still belongs to the file before and must not be read with the new
      // file's layout.
      if (openFile && *openFile) {
        std::fclose(*openFile);
        *openFile = nullptr;
      }
    }
    if (newFile) *newFile = changed;
    const int current = m_currentFile;
    if (current < 1 || current > m_fileCount || m_files[current - 1].empty()) return E_FAIL;
    if (!m_samples) m_samples = std::make_unique_for_overwrite<BYTE[]>(kSampleBytes);
    std::FILE* file = openFile && *openFile ? *openFile : std::fopen(m_files[current - 1].c_str(), "rb");
    if (!file) return E_FAIL;
    auto release = [&] {
      if (openFile) {
        *openFile = file;
      } else {
        std::fclose(file);
      }
    };
    if (justChanged) {
      bool isRecord = false;
      if (SetUpFile(file, isRecord) != S_OK) {
        release();
        return E_FAIL;
      }
    }
    DWORD got = 0;
    HRESULT result;
    if (m_recordFile) {
      result = ReadRecordSample(file, got);
    } else if (m_programStreamMode) {
      result = ReadProgramStreamPacket(file, got);
    } else {
      result = m_currentFrame >= m_frames ? S_FALSE : ReadFrame(file, got);
    }
    if (result == S_FALSE) {
      // The end of the file: the next file, or this one again.
      if (EndOfFile()) {
        // The caller's pointer is cleared along with the close, or the next round would close the
        // same file a second time.
        std::fclose(file);
        if (openFile) *openFile = nullptr;
        continue;
      }
      if (m_recordFile) {
        result = ReadRecordSample(file, got);
      } else if (m_programStreamMode) {
        result = ReadProgramStreamPacket(file, got);
      } else {
        result = ReadFrame(file, got);
      }
      if (result == S_FALSE) result = E_FAIL;  // nothing to play in it
    }
    release();
    if (result != S_OK) return E_FAIL;
    if (data) *data = m_samples.get();
    if (length) *length = got;
    if (kind) *kind = m_kind;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CVBIFeeder::VBI_FeedData() {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  if (m_requestedFile < 0) return E_FAIL;
  // Stream packets are small, so several are fed per call, through one open handle. A read that
  // fails ends the steps early, and the call still returns S_OK.
  const int steps = StreamMode() ? kStreamSteps : 1;
  std::FILE* file = nullptr;
  for (int step = 0; step < steps; ++step) {
    const BYTE* data = nullptr;
    DWORD length = 0;
    BYTE kind = 0;
    bool newFile = false;
    if (VBI_GetData(&data, &length, &kind, &newFile, &file) != S_OK) break;
    if (kind == kKindProgramStream) {
      VIDTEXT_DVB_DecodePS(data, 0, length);
    } else if (kind == kKindTransportStream) {
      VIDTEXT_DVB_DecodeTS(data, length);
    } else if (data && length > 0) {
      VIDTEXT_DecodeVBI(data, length);
    }
    if (!m_dataUnitMode) VBI_EPGFeedData(newFile);
  }
  if (file) std::fclose(file);
  return S_OK;
}

HRESULT CVBIFeeder::VBI_EPGFeedData(bool newFile) {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  if (newFile) {
    m_epgPath.clear();
    m_epgIndex = 0;
    const int current = m_currentFile;
    if (current >= 1 && current <= m_fileCount) {
      // The guide records lie next to the played file under the same name: "/sim/a.vbi" goes with
      // "/sim/a.epg". The dot must come after the last slash, so a dot in a folder name is not
      // taken for the suffix.
      std::string path = m_files[current - 1];
      const std::size_t dot = path.find_last_of('.');
      const std::size_t slash = path.find_last_of('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        path = path.substr(0, dot + 1) + "epg";
        if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
          std::fclose(probe);
          m_epgPath = path;
        }
      }
    }
  }
  if (m_epgPath.empty()) return S_OK;
  // Opened anew on each call; m_epgIndex carries the position from one call to the next.
  std::FILE* file = std::fopen(m_epgPath.c_str(), "rb");
  if (!file) return S_OK;
  if (!m_epgRecord) m_epgRecord = std::make_unique_for_overwrite<BYTE[]>(kEpgRecordBytes);
  for (int i = 0; i < kEpgRecordsPerStep; ++i) {
    bool read = SeekTo(file, static_cast<long long>(m_epgIndex) * kEpgRecordBytes) &&
                std::fread(m_epgRecord.get(), 1, kEpgRecordBytes, file) == kEpgRecordBytes;
    // At index 0 there is nothing to go back to: the file holds no whole record, and the loop
    // ends.
    if (!read && m_epgIndex != 0) {
      m_epgIndex = 0;  // the end of the file: from the first record again
      read = SeekTo(file, 0) && std::fread(m_epgRecord.get(), 1, kEpgRecordBytes, file) == kEpgRecordBytes;
    }
    if (!read) break;
    ++m_epgIndex;
    VIDTEXT_DecodeVBI(m_epgRecord.get(), 1, kEpgRecordBytes, kKindGuideRecord);
  }
  std::fclose(file);
  return S_OK;
}

// ---- simulation on and off -------------------------------------------------------------------------

HRESULT CVBIFeeder::VBI_EnableData(bool on, bool dataUnits, bool transportStream, bool programStream) {
  if (!on) {
    m_simulating = false;
    // A feed already past its check finishes under the feed lock; once the
    // lock is had, no timer or thread tick feeds the decoder any more, so
    // the caller may end the decoder after this returns.
    { std::lock_guard<std::recursive_mutex> feed(m_feedLock); }
    // The timer is left running; its ticks find m_simulating false and feed nothing.
    VBI_ThreadStartStop(false);
    return S_OK;
  }
  // Comes before the thread is started, because VBI_ThreadProc chooses its loop from the mode
  // once, at its start.
  SetFileMode(dataUnits, transportStream, programStream);
  m_simulating = true;
  if (programStream || transportStream) {
    StopTimer();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    VBI_ThreadStartStop(true);
  } else {
    VBI_ThreadStartStop(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StartTimer();
  }
  // The stop sets the current file to -1, so the 0 that follows starts with file 1 and not with
  // the one after the file last played.
  VBI_ChannelChanged(-1);
  VBI_ChannelChanged(0);
  VBI_FeedData();
  return S_OK;
}

void CVBIFeeder::SetFileMode(bool dataUnits, bool transportStream, bool programStream) {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  // An unchanged mode keeps the file list; a new scan would set the current file back to 0.
  if (dataUnits == m_dataUnitMode && transportStream == m_transportStreamMode && programStream == m_programStreamMode) {
    return;
  }
  m_dataUnitMode = dataUnits;
  m_transportStreamMode = transportStream;
  m_programStreamMode = programStream;
  VBI_RegisterFiles();
}

HRESULT CVBIFeeder::VBI_Timer(HWND, UINT, UINT_PTR, DWORD) {
  FeedIfSimulating();
  return S_OK;
}

// m_threadRunning is tested so that the timer does not feed alongside the feeder thread.
void CVBIFeeder::FeedIfSimulating() {
  std::lock_guard<std::recursive_mutex> feed(m_feedLock);
  if (!m_threadRunning && m_simulating) VBI_FeedData();
}

// ---- threads ---------------------------------------------------------------------------------------

bool CVBIFeeder::WaitStop(std::unique_lock<std::mutex>& lock, DWORD ms, const std::atomic<bool>& running) {
  return !m_threadWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !running.load(); });
}

bool CVBIFeeder::IsTimerRunning() const { return m_timerRun.load(); }

void CVBIFeeder::StartTimer() {
  std::lock_guard<std::mutex> guard(m_threadLock);
  if (m_timer.joinable()) return;
  // Set before the thread exists, or its loop could see false and end at once.
  m_timerRun = true;
  m_timer = std::thread([this] { TimerLoop(); });
}

void CVBIFeeder::StopTimer() {
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    if (!m_timer.joinable()) return;
    // Changed under m_threadLock, so it cannot slip in between the loop's test and its sleep,
    // where the wake-up would be lost. The lock is released before the join, since the loop needs
    // it to leave.
    m_timerRun = false;
  }
  m_threadWake.notify_all();
  // The timer's thread never waits for its owner, so it ends within one
  // tick of feeding.
  if (m_timer.get_id() != std::this_thread::get_id()) m_timer.join();
}

void CVBIFeeder::TimerLoop() {
  std::unique_lock<std::mutex> lock(m_threadLock);
  while (m_timerRun) {
    if (!WaitStop(lock, kTimerMs, m_timerRun)) break;
    // Released during the tick, so that StopTimer can clear the flag while data is being fed.
    lock.unlock();
    FeederTimerProc();
    lock.lock();
  }
}

// A caller that stops the thread must not hold m_feedLock: the loop may be waiting for it, and the
// join would then not return.
HRESULT CVBIFeeder::VBI_ThreadStartStop(bool start) {
  if (start) {
    std::lock_guard<std::mutex> guard(m_threadLock);
    if (m_thread.joinable()) return S_OK;
    m_threadRun = true;
    // Set here already, so that no timer tick feeds between this point and the first step of the
    // thread.
    m_threadRunning = true;  // until the loop ends
    m_thread = std::thread([this] {
      // The thread procedure of the process's feeder: this one, unless a
      // feeder constructed since took over (then the thread ends at once).
      if (ProcessFeeder() == this) VBI_ThreadProc(nullptr);
      {
        std::lock_guard<std::mutex> guard(m_threadLock);
        m_threadRunning = false;
      }
      m_threadWake.notify_all();
    });
    return S_OK;
  }
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    if (!m_thread.joinable()) return S_OK;
    m_threadRun = false;
  }
  m_threadWake.notify_all();
  {
    std::unique_lock<std::mutex> lock(m_threadLock);
    // The time limit serves the trace message; the join below waits without one.
    if (!m_threadWake.wait_for(lock, kThreadStopReport, [&] { return !m_threadRunning.load(); })) {
      TtxTrace("VBI feeder: the feeder thread has not stopped within %lld ms",
               static_cast<long long>(kThreadStopReport.count()));
    }
  }
  if (m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  m_threadRunning = false;
  return S_OK;
}

HRESULT CVBIFeeder::VBI_ThreadProc(void*) {
  m_threadRunning = true;
  if (StreamMode()) {
    FeederThreadLoop();
  } else {
    std::unique_lock<std::mutex> lock(m_threadLock);
    while (m_threadRun) {
      if (!WaitStop(lock, kRawThreadMs, m_threadRun)) break;
      // m_threadLock is released before m_feedLock is taken, so a stop can be signalled while a
      // feed is running.
      lock.unlock();
      {
        std::lock_guard<std::recursive_mutex> feed(m_feedLock);
        if (m_simulating) VBI_FeedData();
      }
      lock.lock();
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_threadRunning = false;
  }
  m_threadWake.notify_all();
  return S_OK;
}

// Keeps the stream file open from step to step instead of opening it for each packet, and holds
// m_feedLock for one step at a time.
void CVBIFeeder::FeederThreadLoop() {
  std::FILE* file = nullptr;
  int steps = 0;
  while (m_threadRun) {
    {
      std::lock_guard<std::recursive_mutex> feed(m_feedLock);
      if (m_requestedFile != m_currentFile) {
        if (file) std::fclose(file);
        file = nullptr;
        // Leaves the change of file to VBI_FeedData, which opens it, sets up the layout and feeds
        // the first steps.
        VBI_FeedData();
      }
      const int current = m_currentFile;
      if (current < 1 || current > m_fileCount) {
        // Feeding stopped: nothing is read until a file is asked for.
        if (file) std::fclose(file);
        file = nullptr;
      } else if (!file) {
        // Go on where the steps of VBI_FeedData ended: nothing fed twice.
        file = std::fopen(m_files[current - 1].c_str(), "rb");
        // Frame 20 of a transport stream starts at 20 * 188 = 3760. A program stream needs no seek
        // here, as ReadProgramStreamPacket seeks to m_recordOffset itself.
        if (file && !m_programStreamMode && !SeekTo(file, m_currentFrame * m_frameSize)) std::rewind(file);
      }
      if (file && m_samples) {
        DWORD length = 0;
        HRESULT result;
        if (m_programStreamMode) {
          result = ReadProgramStreamPacket(file, length);
          if (result == S_FALSE) m_recordOffset = 0;  // from the start again
        } else {
          const std::size_t bytes = static_cast<std::size_t>(std::max<long long>(0, m_frameSize));
          result = bytes > 0 && std::fread(m_samples.get(), 1, bytes, file) == bytes ? S_OK : S_FALSE;
          length = static_cast<DWORD>(bytes);
          if (result == S_OK) {
            ++m_currentFrame;
          } else {
            // The same file starts again here, without EndOfFile; this loop goes to another file
            // when m_requestedFile changes.
            std::rewind(file);
            m_currentFrame = 0;
          }
        }
        if (result == S_OK) {
          const BYTE kind = m_kind;
          if (kind == kKindProgramStream) {
            VIDTEXT_DVB_DecodePS(m_samples.get(), 0, length);
          } else if (kind == kKindTransportStream) {
            VIDTEXT_DVB_DecodeTS(m_samples.get(), length);
          } else {
            VIDTEXT_DecodeVBI(m_samples.get(), 1, length, kKindDataUnits);
          }
        }
      }
    }
    // A short pause now and then, so that the caller's steps get the lock.
    if (++steps % kStreamSteps == 0 || !file) {
      std::unique_lock<std::mutex> lock(m_threadLock);
      // Without an open file this wait comes on every round and keeps the loop from spinning. The
      // result is not needed, as the loop tests m_threadRun itself.
      WaitStop(lock, 1, m_threadRun);
    }
  }
  if (file) std::fclose(file);
}

// ---- record files ----------------------------------------------------------------------------------

HRESULT CVBIFeeder::VBI_Create(const char* path, const BYTE* mediaType, std::size_t mediaTypeLength, const BYTE* format,
                               std::size_t formatLength) {
  std::lock_guard<std::mutex> guard(m_recordWriteLock);
  // A recording still open is closed first, even when the path is null and the call then fails.
  if (m_recordOut) {
    std::fclose(m_recordOut);
    m_recordOut = nullptr;
  }
  if (!path) return E_FAIL;
  m_recordOut = std::fopen(path, "wb");
  if (!m_recordOut) return E_FAIL;
  // Both chunks are written even when they are empty, because playback knows a record file by the
  // media type tag at its start. With two empty chunks the samples begin at byte 16.
  if (!WriteChunk(m_recordOut, kVbiRecordTagMediaType, mediaType, mediaType ? mediaTypeLength : 0) ||
      !WriteChunk(m_recordOut, kVbiRecordTagFormat, format, format ? formatLength : 0)) {
    std::fclose(m_recordOut);
    m_recordOut = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

// Null data is accepted with a length of 0 and writes an empty chunk. A sample above kSampleBytes
// can be written, but ReadRecordSample passes over it on playback.
HRESULT CVBIFeeder::VBI_Write(const BYTE* data, std::size_t length) {
  std::lock_guard<std::mutex> guard(m_recordWriteLock);
  if (!m_recordOut || (!data && length > 0)) return E_FAIL;
  return WriteChunk(m_recordOut, kVbiRecordTagSample, data, length) ? S_OK : E_FAIL;
}

HRESULT CVBIFeeder::VBI_Close() {
  std::lock_guard<std::mutex> guard(m_recordWriteLock);
  if (m_recordOut) std::fclose(m_recordOut);
  m_recordOut = nullptr;
  return S_OK;
}
