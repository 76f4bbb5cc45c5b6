/*
 * Builds the sorted track list of a copy from the files in a source folder, and finds frames in
 * MP3 data. ScanSourceFolder leads the first part: it matches each name against the volume name
 * and extension, opens the file, gets its length from the WAV, MP3 or WMA reader, and inserts the
 * track by its numbers. The WAV and MP3 readers work on a ByteSource, whose ReadAt delivers the
 * whole range or fails, so a header cut off by the end of the file counts as missing. The frame
 * searches trust a position only when a valid header stands there.
 */
#include "libs/cdaudio/track_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "libs/cdaudio/split_plan.h"
#include "libs/cdaudio/wma_cutter.h"
#include "mpeg/audio/mpeg_audio_header.h"

namespace {

// Puts the number together byte by byte, so it needs neither alignment nor a little-endian host.
// The caller guarantees four readable bytes.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// MPEG audio headers are stored with the high byte first, so their bits can be tested in one word
// read this way.
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// Folds only the letters A to Z and leaves other bytes alone, so the result does not depend on the
// locale.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads a decimal number at `at` (digits only); false when there is none.
// Numbers past 16 bits keep their low 16 bits, as the record's fields do.
bool ReadNumber(std::string_view text, std::size_t& at, std::uint16_t& value) {
  const std::size_t start = at;
  std::uint32_t number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // Masking at each step gives the same low 16 bits as masking the full number and keeps the sum
    // from overflowing: "70000" becomes 4464.
    number = (number * 10 + static_cast<std::uint32_t>(text[at] - '0')) & 0xFFFFu;
    ++at;
  }
  value = static_cast<std::uint16_t>(number);
  return at > start;
}

// The length of the frame whose header is at `at`, 0 when none is there.
std::uint32_t FrameAt(const std::uint8_t* bytes) {
  const std::uint32_t word = Be32(bytes);
  if (!IsMpegAudioHeader(word)) return 0;
  // A valid header without a usable length also gives 0, so callers that step by the result cannot
  // stand still or go backwards.
  return static_cast<std::uint32_t>(std::max(0, DecodeMpegAudioHeader(word).frameLength));
}

}  // namespace

bool MemoryByteSource::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  // Testing the offset first keeps the subtraction from wrapping; `offset + size` could overflow
  // and let a bad range through.
  if (offset > m_size || size > m_size - offset) return false;
  // An empty read succeeds without touching either pointer, since memcpy must not be given null
  // even for 0 bytes.
  if (size) std::memcpy(data, m_data + offset, size);
  return true;
}

FileByteSource::FileByteSource(const std::string& path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return;
  struct stat info {};
  // Folders and devices have no dependable size, so only regular files are kept; -1 then marks the
  // source as unusable for ReadAt and the destructor.
  if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  // The length is taken once, at opening. If the file shrinks later, pread reaches its end early
  // and ReadAt fails.
  m_length = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() {
  if (m_fd >= 0) ::close(m_fd);
}

bool FileByteSource::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  if (m_fd < 0 || offset > m_length || size > m_length - offset) return false;
  auto* out = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    // pread takes its own offset and moves no file position, so reads do not affect each other. It
    // may return fewer bytes than asked, hence the loop.
    const ssize_t got = ::pread(m_fd, out, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

std::optional<TrackNumbers> ParseTrackFileName(std::string_view name, std::string_view volumeName,
                                               std::string_view extension) {
  // "<volume>_" ... "." extension
  if (name.size() < volumeName.size() + 2 + extension.size()) return std::nullopt;
  // The volume name must match exactly, while the extension below may differ in case. The length
  // check above makes reading the character after the volume name valid.
  if (name.substr(0, volumeName.size()) != volumeName || name[volumeName.size()] != '_') return std::nullopt;
  const std::string_view tail = name.substr(name.size() - extension.size() - 1);
  if (tail[0] != '.' || !SameNoCase(tail.substr(1), extension)) return std::nullopt;
  // For "disc_3_2.wav" with volume "disc" this is "3_2": 12 characters less 4 for the volume, 3
  // for the extension and 2 for the underscore and the dot.
  const std::string_view numbers = name.substr(volumeName.size() + 1, name.size() - volumeName.size() - 2 - extension.size());
  std::size_t at = 0;
  TrackNumbers result;
  if (!ReadNumber(numbers, at, result.main)) return std::nullopt;
  std::uint16_t sub = 0;
  // `++at` steps over the underscore before the digits are read. Without digits there the sub
  // number keeps its default, and other text after the numbers is ignored, so "3 title" is still
  // track 3.
  if (at < numbers.size() && numbers[at] == '_' && ReadNumber(numbers, ++at, sub)) result.sub = sub;
  return result;
}

// Walks the chunks from byte 12 until "data", which must come after a usable "fmt ". The size in
// the RIFF header is not consulted; the bounds come from the real length of the source.
std::optional<WavLayout> ReadWavLayout(const ByteSource& source) {
  const std::uint64_t length = source.Length();
  std::uint8_t riff[12];
  if (!source.ReadAt(0, riff, sizeof riff)) return std::nullopt;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return std::nullopt;
  WavLayout layout;
  bool haveFormat = false;
  std::uint64_t at = 12;
  while (at + 8 <= length) {
    std::uint8_t chunk[8];
    if (!source.ReadAt(at, chunk, sizeof chunk)) return std::nullopt;
    const std::uint32_t size = Le32(chunk + 4);
    const std::uint64_t body = at + 8;
    if (std::memcmp(chunk, "data", 4) == 0) {
      // Samples cannot be interpreted without their format, so "data" before "fmt " is refused.
      // The loop condition keeps `body` within `length`, so the subtraction cannot wrap.
      if (!haveFormat || size > length - body) return std::nullopt;
      layout.dataOffset = body;
      layout.dataSize = size;
      return layout;
    }
    if (size > length - body) return std::nullopt;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // A format chunk may be longer than the 16 bytes read here; its full size is kept in
      // `fmtSize`, and the extra bytes are skipped with the chunk.
      if (size < sizeof(AudioFormatRecord)) return std::nullopt;
      std::uint8_t format[16];
      if (!source.ReadAt(body, format, sizeof format)) return std::nullopt;
      std::memcpy(&layout.format, format, sizeof format);
      // A byte rate of 0 would later be a divisor when ScanSourceFolder works out the duration.
      if (layout.format.dwavgbytespersec == 0 || layout.format.wblockalign == 0) return std::nullopt;
      layout.fmtSize = size;
      haveFormat = true;
    }
    // A chunk of 5 bytes moves on by 6. If the last chunk lacks its padding byte, `at` passes the
    // end and the loop stops.
    at = body + size + (size & 1u);  // chunks are padded to an even length
  }
  return std::nullopt;
}

std::optional<Mp3Start> ReadMp3Start(const ByteSource& source) {
  const std::uint64_t length = source.Length();
  std::uint64_t at = 0;
  // Any number of ID3v2 tags: "ID3", version, flags, a 28-bit syncsafe size.
  for (;;) {
    std::uint8_t tag[10];
    // A failed read also ends the loop, as a source shorter than ten bytes from here may still
    // hold a frame header; `at` is then the first byte after the tags.
    if (!source.ReadAt(at, tag, sizeof tag) || std::memcmp(tag, "ID3", 3) != 0) break;
    // A syncsafe size uses seven bits of each byte, so a set top bit means the tag is damaged and
    // its length unknown.
    if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) return std::nullopt;
    // The bytes 0, 0, 2, 1 give 2 × 128 + 1 = 257, and with the ten-byte header the tag takes 267
    // bytes.
    std::uint64_t size = (static_cast<std::uint64_t>(tag[6]) << 21) | (static_cast<std::uint64_t>(tag[7]) << 14) |
                         (static_cast<std::uint64_t>(tag[8]) << 7) | tag[9];
    size += 10 + ((tag[5] & 0x10) ? 10 : 0);  // header, and the footer when flagged
    if (size > length - at) return std::nullopt;
    at += size;
  }
  std::uint8_t header[4];
  if (!source.ReadAt(at, header, sizeof header)) return std::nullopt;
  const std::uint32_t word = Be32(header);
  if (!IsMpegAudioHeader(word)) return std::nullopt;
  const MpegAudioHeader decoded = DecodeMpegAudioHeader(word);
  // Without a bitrate in the header there is nothing to compare with the settings or to compute a
  // length from.
  if (decoded.bitRate <= 0) return std::nullopt;
  // The header gives kilobits, the settings bits per second: 128 becomes 128000.
  return Mp3Start{at, static_cast<std::uint32_t>(decoded.bitRate) * 1000u};
}

// Returns the first position at or after `from` that holds a frame header and is confirmed by what
// follows, or the source's length when there is none.
std::uint64_t NextMp3FrameAt(const ByteSource& source, std::uint64_t from) {
  const std::uint64_t length = source.Length();
  constexpr std::size_t kWindow = 64 * 1024;
  std::vector<std::uint8_t> window(kWindow + 8);
  for (std::uint64_t base = from; base + 4 <= length; base += kWindow) {
    // Each window reads three bytes into the next one, so a header that starts on the last byte of
    // a window is still seen whole.
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow + 3, length - base));
    if (!source.ReadAt(base, window.data(), have)) return length;
    for (std::size_t i = 0; i + 4 <= have && i < kWindow; ++i) {
      const std::uint32_t frame = FrameAt(&window[i]);
      if (frame == 0) continue;
      const std::uint64_t next = base + i + frame;
      if (next == length) return base + i;
      std::uint8_t after[4];
      // Chance bytes can look like a header, so a candidate counts only if another header stands
      // right where its frame ends, or the source ends exactly there.
      if (next + 4 <= length && source.ReadAt(next, after, sizeof after) && FrameAt(after) != 0) return base + i;
    }
  }
  return length;
}

std::uint64_t LastMp3FrameAtOrBefore(const ByteSource& source, std::uint64_t after, std::uint64_t upTo) {
  // Frames are at most 1,441 bytes (free format aside): a few of them back
  // is enough to find the frame that holds `upTo`.
  constexpr std::uint64_t kBack = 8 * 1441;
  const std::uint64_t length = source.Length();
  // With `upTo` at 100000 the search begins at 88472, so long files need not be walked from the
  // start. It stays past `after`, which is the answer when no later frame is found.
  std::uint64_t frame = NextMp3FrameAt(source, std::max(after + 1, upTo > kBack ? upTo - kBack : 0));
  std::uint64_t best = after;
  // Steps from frame to frame by their lengths; the last start not beyond `upTo` is kept. A search
  // that found nothing returned `length`, which fails the second condition.
  while (frame <= upTo && frame + 4 <= length) {
    std::uint8_t header[4];
    if (!source.ReadAt(frame, header, sizeof header)) break;
    const std::uint32_t bytes = FrameAt(header);
    if (bytes == 0) break;
    best = frame;
    frame += bytes;
  }
  return best;
}

// Finds the first frame if it carries encoder information (Xing, Info or VBRI) and returns the
// range of that whole frame, not just of the tag.
std::optional<Mp3ByteRange> FindMp3InfoFrame(const ByteSource& source) {
  const std::optional<Mp3Start> start = ReadMp3Start(source);
  if (!start) return std::nullopt;
  std::uint8_t frame[48] = {};
  if (!source.ReadAt(start->offset, frame, 4)) return std::nullopt;
  const std::uint32_t bytes = FrameAt(frame);
  // The frame must hold all 48 bytes examined, so a shorter one is treated as having no tag and
  // the comparisons stay inside the buffer.
  if (bytes < sizeof frame || !source.ReadAt(start->offset, frame, sizeof frame)) return std::nullopt;
  // The tag follows the side information (9, 17 or 32 bytes, 2 more with a
  // CRC); VBRI sits 32 bytes after the header.
  for (std::size_t at = 4 + 9; at + 4 <= 4 + 2 + 32 + 4; ++at) {
    // Xing and Info are tried at each offset from 13 to 38, which covers every side information
    // size without working out which applies. VBRI has one fixed place, 4 + 32 = 36.
    if (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0 ||
        (at == 36 && std::memcmp(frame + at, "VBRI", 4) == 0)) {
      return Mp3ByteRange{start->offset, bytes};
    }
  }
  return std::nullopt;
}

void InsertTrackSorted(std::vector<AudioTrackInfo>& tracks, const AudioTrackInfo& track) {
  // The list must already be in this order, main number first and then sub number. A track whose
  // numbers are already present goes before the earlier one.
  const auto position = std::lower_bound(tracks.begin(), tracks.end(), track, [](const AudioTrackInfo& a, const AudioTrackInfo& b) {
    return a.usMainOrd != b.usMainOrd ? a.usMainOrd < b.usMainOrd : a.usSubOrd < b.usSubOrd;
  });
  tracks.insert(position, track);
}

bool SetTrackPath(AudioTrackInfo& track, const std::string& path) {
  // A path that just fills the field is refused too, as one byte is needed for the closing zero.
  // The track is unchanged in that case.
  if (path.size() >= sizeof track.szFileName) return false;
  // Clears the whole field, so no remains of a longer earlier path stay behind the new one.
  std::memset(track.szFileName, 0, sizeof track.szFileName);
  std::memcpy(track.szFileName, path.data(), path.size());
  return true;
}

// Adds to `tracks` without clearing it first, and on E_FAIL the tracks inserted so far remain in
// the list.
HRESULT ScanSourceFolder(const PlanSettings& settings, std::vector<AudioTrackInfo>& tracks) {
  if (settings.sourcePath.empty()) return E_FAIL;
  const char* extension = nullptr;
  switch (settings.output) {
    case AudioCopyOutput::AudioCd:
    case AudioCopyOutput::Wav: extension = "wav"; break;
    case AudioCopyOutput::Mp3: extension = "mp3"; break;
    case AudioCopyOutput::Wma: extension = "wma"; break;
    case AudioCopyOutput::Other: return E_FAIL;
  }
  DIR* folder = ::opendir(settings.sourcePath.c_str());
  if (!folder) return S_OK;  // nothing found
  // Failures inside the loop set this and break rather than return, so the folder is closed on
  // each way out.
  HRESULT result = S_OK;
  while (const dirent* found = ::readdir(folder)) {
    const std::string name = found->d_name;
    const std::optional<TrackNumbers> numbers = ParseTrackFileName(name, settings.volumeName, extension);
    if (!numbers) continue;
    // Joined without a separator, so the source path must already end in one.
    const std::string path = settings.sourcePath + name;
    AudioTrackInfo track{};
    if (!SetTrackPath(track, path)) {
      result = E_FAIL;
      break;
    }
    FileByteSource source(path);
    if (!source.Ok()) continue;
    track.usMainOrd = numbers->main;
    track.usSubOrd = numbers->sub;
    std::int64_t units = 0;  // 100-nanosecond units
    if (settings.output == AudioCopyOutput::Mp3) {
      // An empty MP3 file is not an error: it is listed with a duration of 0.
      if (source.Length() != 0) {
        const std::optional<Mp3Start> start = ReadMp3Start(source);
        // One file with no readable start or another bitrate fails the whole scan, while an
        // unreadable WAV or WMA file is only passed over.
        if (!start || start->bitrate != settings.bitrate) {
          result = E_FAIL;
          break;
        }
        // Bytes × 8 bits × 10,000,000 units per second, divided by the bitrate: 3,840,000 bytes at
        // 128000 give 2,400,000,000 units, or 240 seconds. The 128-bit product cannot overflow,
        // and the bitrate is above 0 because it equals the one just read.
        units = static_cast<std::int64_t>(static_cast<unsigned __int128>(source.Length()) * 80000000u / settings.bitrate);
      }
      track.nActualDataSize = static_cast<std::int64_t>(source.Length());
    } else if (settings.output == AudioCopyOutput::Wma) {
      // The probe fills in both the format and the length; the data size stays 0 for WMA.
      if (!ProbeWmaFile(path, &track.cFmtInfo, &units)) continue;
      track.nFmtHeadSize = 16;
    } else {
      const std::optional<WavLayout> layout = ReadWavLayout(source);
      if (!layout) continue;
      track.nActualDataSize = layout->dataSize;
      track.nFmtHeadSize = layout->fmtSize;
      track.cFmtInfo = layout->format;
      // 1,764,000 bytes at 176,400 bytes per second give 100,000,000 units, or 10 seconds.
      // ReadWavLayout has ruled out a divisor of 0.
      units = static_cast<std::int64_t>(static_cast<std::uint64_t>(layout->dataSize) * 10000000u /
                                        layout->format.dwavgbytespersec);
    }
    track.bAudioCDBorder = 0;
    track.bNewFile = 0;
    track.llFileSize = static_cast<std::int64_t>(source.Length());
    track.dDuration = static_cast<double>(units) * 1e-7;
    // readdir returns names in no useful order, so sorting happens at each insertion.
    InsertTrackSorted(tracks, track);
  }
  ::closedir(folder);
  return result;
}
