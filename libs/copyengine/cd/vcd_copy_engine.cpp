/*
 * Reads the raw sectors of a Video CD or Super Video CD and writes them to an image recorder's
 * disc or, through a burn, to a real drive. SetSource has to come first: it creates the device
 * list that SetTarget searches and records the sizes that the staging and capacity checks compare
 * with. Start hands the work to a thread running Run, which feeds one sector source, the disc or a
 * staged image, into CopyPass or BurnPass after PrepareTarget has accepted the target's disc. The
 * caller's methods and that thread meet in m_state: Stop and Resume change it under m_stateMutex,
 * and the thread looks at it between blocks and while waiting for a blank disc.
 */
#include "libs/copyengine/cd/vcd_copy_engine.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "components/drosk/drosk_burn_writer.h"
#include "components/drosk/drosk_raw_image.h"
#include "idl/disc_devices.h"
#include "libs/copyengine/control/copy_helpers.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/win/temp_file.h"

namespace {

// Sectors moved at a time, also given to CDReaderOpen. The copy buffers hold exactly one such
// block, 16 * 2352 = 37632 bytes, so no read may ask for more.
constexpr int kVcdBlockSectors = 16;
constexpr std::uint64_t kVcdSectorBytes = 2352;
// The erase is looked at every two seconds; its notice grows by 4 a round.
constexpr ULONG kErasePollMs = 2000;

// The track file names, tried in this order (a folder and a number).
const char* const kNamePatterns[] = {"mpegav/music%02d.dat", "mpegav/avseq%02d.dat", "mpegav/avseq%02d.mpg",
                                     "mpeg2/avseq%02d.mpg"};

// The result has no leading slash; callers add "/" for a lookup on the disc or the drive folder
// for a display path. Number 3 with the second pattern gives "mpegav/avseq03.dat".
std::string Format(const char* pattern, int number) {
  char text[40];
  std::snprintf(text, sizeof text, pattern, number);
  return text;
}

bool StartsWithNoCase(std::string_view text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != 0; ++i) {
    // A text shorter than the prefix is no match. The casts keep bytes above 127 from reaching
    // toupper as negative values, which is undefined.
    if (i >= text.size() ||
        std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The version is taken from index 8 whichever name matched, even after the six letters of
// "HQ-VCD". A text of eight bytes or fewer gives version 0, and on a false return neither output
// has been written.
bool VcdDiscKind(std::string_view info, ULONG* type, ULONG* version) {
  if (StartsWithNoCase(info, "VIDEO_CD")) {
    *type = 1;
  } else if (StartsWithNoCase(info, "HQ-VCD") || StartsWithNoCase(info, "SUPERVCD")) {
    *type = 2;
  } else {
    return false;
  }
  *version = info.size() > 8 ? static_cast<std::uint8_t>(info[8]) : 0;
  return true;
}

CVCDCopyEngine::CVCDCopyEngine(CopyNotifyPoster poster)
    : m_notifier(poster ? CCopyNotifier(std::move(poster)) : CCopyNotifier()) {
  // These two values are what GetDiscType and GetDiscVersion report until SetSource has looked for
  // an INFO file.
  m_discType = 3;
  m_discVersion = 17;
}

CVCDCopyEngine::~CVCDCopyEngine() {
  // The thread reads the engine: ask it to stop and join it first.
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = kStopAsked;
  }
  // The thread may be asleep in WaitWhileWaitingForDisc; the notice wakes it at once instead of at
  // the end of its one-second wait.
  m_stateChanged.notify_all();
  m_thread.StopAndJoin();
}

HRESULT CVCDCopyEngine::SetSource(BSTR path) {
  const std::string source = BstrToUtf8(path);
  if (source.empty()) return E_FAIL;
  if (m_devices == nullptr) m_devices = std::make_unique<CDroskCdxDeviceMgr>();
  m_sourceDevice = -1;
  for (int i = 0; i < m_devices->DeviceTot(); ++i) {
    // The loop runs on after a match, so the last CD-capable drive with this letter is the one
    // kept.
    CDroskCdxDeviceInfo info;
    // The letter as given: a lower-case letter names no device.
    if (m_devices->DeviceGet(i, &info) && info.CdCapable() && info.letter == source[0]) m_sourceDevice = i;
  }
  if (m_sourceDevice < 0) return E_FAIL;
  std::unique_ptr<CDroskCdxCDReader> reader = m_devices->CDReaderOpen(m_sourceDevice, kVcdBlockSectors);
  std::vector<CDroskCdxCDReader::RawTrack> tracks;
  std::int32_t leadOut = 0;
  if (reader == nullptr || !reader->WaitReady(30000) || !reader->LoadMedium() ||
      !reader->ReadLayout(&tracks, &leadOut)) {
    return E_FAIL;
  }
  m_sourceVolumeName = reader->Label();
  m_volumeName = m_sourceVolumeName;
  // The same sectors counted two ways: 2352 bytes each for the raw image in the staging folder,
  // 2048 each for the room needed on the target. A lead-out of 300000 gives 705600000 and
  // 614400000 bytes.
  m_imageBytes = static_cast<std::uint64_t>(leadOut) * kVcdSectorBytes;
  m_sourceBytes = static_cast<std::uint64_t>(leadOut) * 2048;
  m_sourcePath = WithTrailingSeparator(source);
  m_sourceFolder = source.substr(0, 1) + ":\\";

  std::string info;
  // Nine bytes are enough for VcdDiscKind: eight for the name and one, at index 8, for the
  // version.
  if (!reader->DiscFile("/vcd/info.vcd", nullptr, &info, 9) && !reader->DiscFile("/svcd/info.svd", nullptr, &info, 9)) {
    m_discType = 0xFFFF;
    return E_FAIL;
  }
  ULONG type = 0, version = 0;
  if (!VcdDiscKind(info, &type, &version)) {
    m_discType = 0xFFFF;
    return E_FAIL;
  }
  m_discType = type;
  m_discVersion = version;

  m_namePattern = -1;
  // Only file number 1 is tried with each pattern, and the first hit settles the naming for the
  // whole disc. The bound 4 is the length of kNamePatterns and has to change with it.
  for (int p = 0; p < 4 && m_namePattern < 0; ++p) {
    if (reader->DiscFile("/" + Format(kNamePatterns[p], 1), nullptr)) m_namePattern = p;
  }
  if (m_namePattern < 0) return E_FAIL;
  m_fileCount = 0;
  // Numbering must have no gaps: with files 1, 2 and 4 on the disc the loop ends at 3 and two
  // titles are counted.
  for (int n = 1; n <= kMaxFiles; ++n) {
    std::uint64_t size = 0;
    if (!reader->DiscFile("/" + Format(kNamePatterns[m_namePattern], n), &size)) break;
    m_fileSizes[static_cast<std::size_t>(n - 1)] = size;
    m_fileCount = n;
  }
  return S_OK;
}

HRESULT CVCDCopyEngine::SetTarget(BSTR path) {
  const std::string target = BstrToUtf8(path);
  if (m_devices == nullptr || target.empty()) return E_FAIL;
  for (int i = 0; i < m_devices->DeviceTot(); ++i) {
    CDroskCdxDeviceInfo info;
    if (!m_devices->DeviceGet(i, &info) || info.letter != target[0]) continue;
    // Of the low five capability bits, a target needs at least one besides CD and DVD reading. A
    // refused drive leaves the previously set target as it was.
    const std::uint32_t bits = info.capabilities & 0x1F;
    if (bits == 0 || bits == kDroskReaderCD || bits == kDroskReaderDVD || bits == (kDroskReaderCD | kDroskReaderDVD)) {
      return E_FAIL;
    }
    m_targetPath = path;
    m_targetDevice = i;
    m_targetLetter = target[0];
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CVCDCopyEngine::SetDiscVolumeName(BSTR name) {
  m_volumeName = name;
  return S_OK;
}

HRESULT CVCDCopyEngine::SetStagingDirectory(BSTR path) {
  m_stagingPath = path;
  struct statvfs fs {};
  // The path is stored before the check, and a folder whose file system can't be queried is
  // accepted. The comparison needs m_imageBytes from SetSource; before that it is 0 and any amount
  // of room passes.
  if (::statvfs(BstrToUtf8(path).c_str(), &fs) != 0) return S_OK;
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return free < m_imageBytes ? E_FAIL : S_OK;
}

HRESULT CVCDCopyEngine::GetDiscType(ULONG* type) {
  if (type == nullptr) return E_POINTER;
  *type = m_discType;
  return S_OK;
}

HRESULT CVCDCopyEngine::GetDiscVersion(ULONG* version) {
  if (version == nullptr) return E_POINTER;
  *version = m_discVersion;
  return S_OK;
}

HRESULT CVCDCopyEngine::GetDiscVolumeName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = CComBSTR(m_sourceVolumeName).Detach();
  return S_OK;
}

HRESULT CVCDCopyEngine::GetVolumeInfo(ULONG* volumeCount, ULONG* volumeNumber) {
  if (volumeCount == nullptr || volumeNumber == nullptr) return E_POINTER;
  *volumeCount = 1;
  *volumeNumber = 1;
  return S_OK;
}

HRESULT CVCDCopyEngine::GetDiscLayout(ULONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1;
  return S_OK;
}

HRESULT CVCDCopyEngine::GetTitleCount(ULONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<ULONG>(m_fileCount);
  return S_OK;
}

HRESULT CVCDCopyEngine::GetTotalSize(ULONGLONG* bytes) {
  if (bytes == nullptr) return E_POINTER;
  ULONGLONG total = 0;
  for (int i = 0; i < m_fileCount; ++i) {
    // Only the selected titles are added up. The selection affects this sum alone, as the copy
    // takes all sectors up to the lead-out.
    if (m_selected[static_cast<std::size_t>(i)]) total += m_fileSizes[static_cast<std::size_t>(i)];
  }
  *bytes = total;
  return S_OK;
}

HRESULT CVCDCopyEngine::GetTitleDuration(ULONG title, ULONGLONG* milliseconds) {
  if (!ValidTitle(title)) return E_COPY_BAD_INDEX;
  if (milliseconds == nullptr) return E_POINTER;
  // Bytes per second of play: 75 raw sectors of 2352 bytes make 176400, and type 2 counts at twice
  // that rate. A file of 35280000 bytes therefore lasts 200000 ms, or 100000 ms on a type 2 disc.
  const std::uint64_t perSecond = m_discType == 2 ? 352800 : 176400;
  *milliseconds = m_fileSizes[title - 1] * 1000 / perSecond;
  return S_OK;
}

HRESULT CVCDCopyEngine::GetTitleSize(ULONG title, ULONGLONG* bytes) {
  if (!ValidTitle(title)) return E_COPY_BAD_INDEX;
  if (bytes == nullptr) return E_POINTER;
  *bytes = m_fileSizes[title - 1];
  return S_OK;
}

HRESULT CVCDCopyEngine::MarkTitle(ULONG title, BOOL state) {
  if (!ValidTitle(title)) return E_COPY_BAD_INDEX;
  // Titles count from 1 and the vector from 0. FALSE puts the title into the total size, any other
  // value takes it out.
  m_selected[title - 1] = state == FALSE;
  return S_OK;
}

// Turns the pattern's slashes into backslashes behind the drive root, so title 1 on drive E may
// read "E:\mpegav\avseq01.dat".
std::string CVCDCopyEngine::TitlePath(int number) const {
  std::string name = Format(kNamePatterns[m_namePattern], number);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return m_sourceFolder + name;
}

HRESULT CVCDCopyEngine::GetTitleName(ULONG title, BSTR* name) {
  if (!ValidTitle(title)) return E_COPY_BAD_INDEX;
  if (name == nullptr) return E_POINTER;
  *name = SysAllocStringFromUtf8(TitlePath(static_cast<int>(title)));
  return S_OK;
}

HRESULT CVCDCopyEngine::Reset(BOOL) {
  std::fill(m_selected.begin(), m_selected.end(), false);
  return S_OK;
}

HRESULT CVCDCopyEngine::Start() {
  // A copy still running is refused; a thread that has finished is joined further down before a
  // new one takes its place.
  if (m_thread.Held() && !m_thread.Finished()) return E_FAIL;
  if (m_sourceDevice < 0) return E_FAIL;
  m_thread.StopAndJoin();
  m_sameDrive = m_sourceDevice == m_targetDevice;
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = kRunning;
  }
  // The thread's own stop flag is ignored. Run looks at m_state instead, which is why Stop and the
  // destructor must set kStopAsked before they join.
  m_thread.Start([this](const std::atomic<bool>&) { Run(); });
  return S_OK;
}

HRESULT CVCDCopyEngine::Resume() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // Succeeds only while the copy is waiting for the blank disc, so an early or repeated call can't
  // disturb a running or stopping copy.
  if (!m_thread.Held() || m_state != kWaitingForDisc) return E_FAIL;
  m_state = kRunning;
  m_stateChanged.notify_all();
  return S_OK;
}

HRESULT CVCDCopyEngine::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = kStopAsked;
  }
  m_stateChanged.notify_all();
  m_thread.StopAndJoin();
  return S_OK;
}

bool CVCDCopyEngine::WaitWhileWaitingForDisc() {
  std::unique_lock<std::mutex> lock(m_stateMutex);
  while (m_state == kWaitingForDisc) m_stateChanged.wait_for(lock, std::chrono::milliseconds(1000));
  // Leaving the wait means either Resume, which set kRunning, or a stop; only the stop gives
  // false.
  return m_state != kStopAsked;
}

bool CVCDCopyEngine::CopyPass(const SectorSource& read, const std::vector<CDroskCdxCDReader::RawTrack>& tracks,
                              std::int32_t leadOut, const std::string& binPath, const std::string& cuePath,
                              CopyNotifyCode startCode, CopyNotifyCode progressCode) {
  CDroskCdxRawImage image;
  if (!image.Open(binPath, cuePath)) return false;
  m_notifier.Post(m_notifyWindow, startCode);
  std::vector<std::uint8_t> block(kVcdBlockSectors * kVcdSectorBytes);
  for (std::int32_t at = 0; at < leadOut; at += kVcdBlockSectors) {
    if (m_state == kStopAsked) {
      image.Close(tracks);
      return false;
    }
    // The last block may be short: with a lead-out of 100 the seventh block starts at 96 and holds
    // 4 sectors.
    const int count = static_cast<int>(std::min<std::int32_t>(kVcdBlockSectors, leadOut - at));
    if (!read(at, count, block.data()) || !image.Write(block.data(), count)) {
      image.Close(tracks);
      return false;
    }
    m_notifier.Post(m_notifyWindow, progressCode,
                    CopyPercent(static_cast<std::uint64_t>(at + count), static_cast<std::uint64_t>(leadOut)));
  }
  // The final 100 is posted only once the image has closed without error, since a failed close
  // fails the pass.
  if (!image.Close(tracks)) return false;
  m_notifier.Post(m_notifyWindow, progressCode, 100);
  return true;
}

void CVCDCopyEngine::Run() {
  auto fail = [this] { m_notifier.Post(m_notifyWindow, COPY_NOTIFY_FAILED); };
  // Both drives are the copy's until it ends (one lock when source and
  // target are the same drive): another copy or burn that asks is refused
  // meanwhile, and a drive held elsewhere fails this copy before it reads.
  CDroskDriveLock sourceLock, targetLock;
  // The target is locked only when one is set and it differs from the source, as a second lock on
  // the same drive would be asked of a drive this copy already holds.
  const bool taken = m_devices->LockDevice(m_sourceDevice, &sourceLock) &&
                     (m_targetDevice < 0 || m_targetDevice == m_sourceDevice ||
                      m_devices->LockDevice(m_targetDevice, &targetLock));
  if (!taken) return fail();
  std::unique_ptr<CDroskCdxCDReader> reader = m_devices->CDReaderOpen(m_sourceDevice, kVcdBlockSectors);
  std::vector<CDroskCdxCDReader::RawTrack> tracks;
  std::int32_t leadOut = 0;
  if (reader == nullptr || !reader->WaitReady(30000) || !reader->LoadMedium() ||
      !reader->ReadLayout(&tracks, &leadOut)) {
    return fail();
  }
  CDroskCdxCDReader* source = reader.get();
  // Holds a bare pointer to the reader, so it may be called only while `reader` is alive.
  const SectorSource fromDisc = [source](std::int32_t at, int count, std::uint8_t* buffer) {
    return source->ReadRaw(at, count, buffer);
  };
  CDroskCdxDeviceInfo target;
  const bool toDrive = m_devices->DeviceGet(m_targetDevice, &target) && target.machineDrive;
  // Takes its sectors from whichever source is passed in, so the direct and the staged copy share
  // the same disc check and the same choice between burning and writing an image.
  auto writeTarget = [&](const SectorSource& read) {
    if (!PrepareTarget()) return false;
    // A drive of the machine: its blank disc burned through libburn.
    if (toDrive) return BurnPass(read, tracks, leadOut, target.path);
    // The target: the image recorder's next disc (its discs are blank).
    const std::string folder = CDroskCdxDeviceMgr::ImageRecorderFolder(m_targetLetter);
    if (folder.empty()) return false;
    const std::string cue = DroskNextDiscPath(folder, ".cue");
    // The last four characters, ".cue", are swapped for ".bin", so both files of the disc share
    // one base name.
    return CopyPass(read, tracks, leadOut, cue.substr(0, cue.size() - 4) + ".bin", cue, COPY_NOTIFY_STARTED,
                    COPY_NOTIFY_PROGRESS);
  };

  if (m_sameDrive) {
    std::string folder = BstrToUtf8(m_stagingPath);
    if (folder.empty()) {
      folder = GetTempPath();  // the user's own temporary folder
      SetStagingDirectory(CComBSTR(folder));
    }
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char name[40];
    // Month, day, hour and minute in UTC; tm_mon counts from 0, hence the + 1. A copy begun on 7
    // March at 14:05 gets "/RYX_TEMP03071405.RAW".
    std::snprintf(name, sizeof name, "/RYX_TEMP%02d%02d%02d%02d.RAW", utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min);
    m_imagePath = folder + name;
    auto removeImage = [&] {
      // The error_code form reports a failure instead of throwing, so a file that is already gone
      // doesn't end the thread with an exception.
      std::error_code ignored;
      std::filesystem::remove(m_imagePath, ignored);
    };
    const bool read =
        CopyPass(fromDisc, tracks, leadOut, m_imagePath, {}, COPY_NOTIFY_IMAGE_STARTED, COPY_NOTIFY_IMAGE_PROGRESS);
    // Reading is over, so the reader is released before the user is asked to change the disc in
    // this same drive. fromDisc must not be used from here on.
    reader.reset();
    if (!read || m_state == kStopAsked) {
      removeImage();
      return fail();
    }
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_IMAGE_DONE);
    {
      std::lock_guard<std::mutex> lock(m_stateMutex);
      // A Stop may have come since the check above. Overwriting its kStopAsked would leave this
      // thread waiting for a disc while Stop waits for the thread. The state changes before the
      // notice goes out, so a Resume sent in answer to it is accepted.
      if (m_state == kRunning) m_state = kWaitingForDisc;
    }
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_INSERT_DISC);
    if (!WaitWhileWaitingForDisc()) {
      removeImage();
      return fail();
    }
    std::FILE* raw = std::fopen(m_imagePath.c_str(), "rb");
    const SectorSource fromImage = [raw](std::int32_t at, int count, std::uint8_t* buffer) {
      const std::size_t bytes = static_cast<std::size_t>(count) * kVcdSectorBytes;
      // Sector `at` starts at byte at * 2352 of the image, so sector 16 is at 37632. A short read
      // counts as a failure.
      return raw != nullptr && std::fseek(raw, static_cast<long>(at) * static_cast<long>(kVcdSectorBytes), SEEK_SET) == 0 &&
             std::fread(buffer, 1, bytes, raw) == bytes;
    };
    // An image that can't be opened ends the copy here, before writeTarget could erase a
    // rewritable disc for nothing.
    const bool written = raw != nullptr && writeTarget(fromImage);
    if (raw != nullptr) std::fclose(raw);
    removeImage();
    // A stop that arrives after the last sector was written still ends the copy as failed.
    if (!written || m_state == kStopAsked) return fail();
  } else {
    if (!writeTarget(fromDisc) || m_state == kStopAsked) return fail();
  }
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_COMPLETED);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_WRITE_DONE);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_SUCCEEDED);
}

// The source's sectors gathered track by track (data tracks as raw
// sectors, audio as samples), then burned onto the blank disc in the
// machine's drive at `node` in one session; a Stop cancels the burn.
bool CVCDCopyEngine::BurnPass(const SectorSource& read, const std::vector<CDroskCdxCDReader::RawTrack>& tracks,
                              std::int32_t leadOut, const std::string& node) {
  CDroskCdBurn burn;
  if (tracks.empty() || !burn.Open() || !burn.BeginTrack(tracks.front().format != 0)) return false;
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_STARTED);
  std::vector<std::uint8_t> block(kVcdBlockSectors * kVcdSectorBytes);
  // Track 0 was begun above, so the next one to begin is index 1.
  std::size_t next = 1;
  for (std::int32_t at = 0; at < leadOut;) {
    if (m_state == kStopAsked) return false;
    // Begins the tracks whose start has been reached. Afterwards tracks[next].start is greater
    // than `at`, which keeps the count below at least 1 and the outer loop moving.
    for (; next < tracks.size() && tracks[next].start <= at; ++next) {
      if (!burn.BeginTrack(tracks[next].format != 0)) return false;
    }
    std::int32_t count = std::min<std::int32_t>(kVcdBlockSectors, leadOut - at);
    // A block never crosses into the next track, because Write adds to the track begun last. With
    // track 2 starting at 20, the blocks are 0 to 15, then 16 to 19, then a new track from 20.
    if (next < tracks.size()) count = std::min(count, tracks[next].start - at);
    if (!read(at, static_cast<int>(count), block.data()) || !burn.Write(block.data(), static_cast<int>(count))) {
      return false;
    }
    at += count;
    // This percentage counts sectors gathered, not burned; the burn that follows posts nothing
    // from here until it has succeeded.
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_PROGRESS,
                    CopyPercent(static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(leadOut)));
  }
  std::string why;
  const bool burned = burn.Burn(
      DroskBurnAddress(node),
      [this] {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        return m_state == kStopAsked;
      },
      &why);
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Written under the lock because WriteFailure reads the string from the caller's thread. A
    // successful burn clears it.
    m_writeFailure = burned ? std::string() : why;
  }
  if (!burned) return false;
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_PROGRESS, 100);
  return true;
}

// The disc in the target drive, through the device control: a blank CD-R
// or CD-RW with room for the source is taken; a CD-RW holding data is
// erased (15, 16 each round, 17) and looked at again; anything else, or a
// failed erase, is refused.
bool CVCDCopyEngine::PrepareTarget() {
  CComPtr<IDeviceControl> control;
  if (FAILED(CobindCoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceControl,
                                    reinterpret_cast<void**>(&control.p))) ||
      control == nullptr || FAILED(control->Open(m_aspiMode))) {
    return false;
  }
  const CComBSTR target(m_targetPath);
  bool ready = false;
  // Runs at most twice: a look, perhaps an erase, and a second look. Once the control is open, the
  // exits are breaks rather than returns, so that Close is reached.
  for (bool erased = false;;) {
    DiscInfoRecord info{};
    if (FAILED(control->GetDiscInfo(target, &info))) break;
    const std::uint32_t medium = info.Medium();
    if (medium != DISC_MEDIUM_CD_R && medium != DISC_MEDIUM_CD_RW) break;
    if (!info.HoldsData()) {
      ULONG freeSectors = 0;
      // Both sides carry the factor 2048, so the test is that the free sectors are at least the
      // source's lead-out. The 64-bit product matters because a 32-bit one would wrap from 2097152
      // sectors.
      ready = SUCCEEDED(control->GetCapacity(target, &freeSectors)) &&
              std::uint64_t{freeSectors} * 2048 >= m_sourceBytes;
      break;
    }
    // Data on a write-once disc, or still there after an erase.
    if (medium != DISC_MEDIUM_CD_RW || erased || m_state == kStopAsked) break;
    if (!EraseTarget(*control, target)) break;
    erased = true;
  }
  control->Close();
  return ready;
}

bool CVCDCopyEngine::EraseTarget(IDeviceControl& control, BSTR target) {
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_ERASE_STARTED);
  bool ok = SUCCEEDED(control.EraseCD(target, 1));
  // Each round waits at most two seconds for the erase to end; the notice
  // counts the rounds, not the erase's own progress.
  for (ULONG round = 0; ok; round += 200) {
    // Steps of 200 divided by 50 give 0, 4, 8 and so on; from the 26th round the notice stays at
    // 100 however long the erase takes.
    m_notifier.Post(m_notifyWindow, COPY_NOTIFY_ERASE_PROGRESS, std::min<ULONG>(round / 50, 100));
    ULONG done = 0, total = 100;
    // A failed wait ends the loop through its `ok` condition, and a `done` of 100 ends it as
    // finished.
    if (FAILED(control.WaitErase(target, kErasePollMs, &done, &total))) ok = false;
    if (done >= 100) break;
  }
  // These closing notices are posted after a failed erase too; only the return value tells
  // PrepareTarget how it went.
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_ERASE_PROGRESS, 100);
  m_notifier.Post(m_notifyWindow, COPY_NOTIFY_ERASE_DONE);
  return ok;
}
