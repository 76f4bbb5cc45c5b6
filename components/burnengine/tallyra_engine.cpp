// The engine object: the recorder list, discs, trays, erasing, speeds and
// the worker that runs writes and erases.

#include "components/burnengine/tallyra_engine.h"

#include "components/burnengine/burn_libraries.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "components/burnengine/burn_drive_access.h"
#include "components/burnengine/engine_run.h"
#include "components/burnengine/image_disc.h"
#include "platform/com/com_runtime.h"

namespace {

// Held both to replace the source and while ListRecorders calls it, so a source must not call
// SetTallyraDriveLetterSource itself: the mutex is not recursive.
std::mutex g_letterMutex;
std::function<int(const std::string&)> g_letterSource;

// Names libburn gives its stdio: pseudo-drives.
constexpr const char* kPseudoVendor = "YOYODYNE";
constexpr const char* kPseudoProduct = "WARP DRIVE";

// Zeroes the whole field first, then copies at most N - 1 bytes, so the text ends in a null byte
// even when cut: an 8-byte field keeps the first 7 bytes. The cut counts bytes and may fall inside
// a UTF-8 character.
template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// True for regular files, symbolic links to them included; a directory or device at the path
// counts as absent.
bool FileExists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Failure gives -1 rather than 0, because ReadDisc and Erase take a size of 0 to mean a blank
// disc.
std::int64_t FileSize(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// Looks for names starting with "sr", such as sr0, so that ListRecorders skips the libburn scan on
// a machine without such nodes. A /dev that cannot be opened counts as having none.
bool HasOpticalNodes() {
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", code)) {
    if (entry.path().filename().string().rfind("sr", 0) == 0) return true;
  }
  return false;
}

// The media a drive writes: the bits of its writable MMC profiles; a
// double-layer profile adds 0xE00.
std::uint32_t RecorderCapabilities(burn_drive_info& info) {
  // Two sources are merged: the write flags from libburn's scan, then the drive's profile list. If
  // the profile query fails, the flags alone make up the mask.
  std::uint32_t mask = 0;
  if (info.write_cdr) mask |= 0x2;
  if (info.write_cdrw) mask |= 0x4;
  if (info.write_dvdram) mask |= 0x80;
  int count = 0;
  int profiles[64] = {};
  char current[64] = {};
  if (info.drive != nullptr && burn_drive_get_all_profiles(info.drive, &count, profiles, current) == 1) {
    // The clamp keeps the loop inside the 64-entry array whatever count comes back.
    for (int index = 0; index < std::min(count, 64); ++index) {
      const std::optional<BurnMedium> medium = BurnMediumByProfile(profiles[index]);
      if (!medium || medium->bit == 0x1 || medium->bit == 0x8 || medium->bit == 0x1000 || medium->bit == 0x8000) {
        continue;  // read-only media
      }
      mask |= medium->bit;
      // 0xE00 is 0x200, 0x400 and 0x800 together, so one double-layer profile switches on all
      // three bits.
      if (medium->layers == 2) mask |= 0xE00;
    }
  }
  return mask;
}

}  // namespace

// Takes effect at the next ListRecorders; recorders already listed keep their letters. An empty
// function brings back the letters counted up from D.
void SetTallyraDriveLetterSource(std::function<int(const std::string& node)> source) {
  std::lock_guard<std::mutex> lock(g_letterMutex);
  g_letterSource = std::move(source);
}

// The function-local static makes the registration happen once, however often and from whichever
// thread this is called; later calls do nothing.
void RegisterTallyraClass() {
  static const struct Registration {
    DWORD cookie = 0;
    Registration() {
      CComPtr<CComClassFactory<CTallyraEngine>> factory = CComClassFactory<CTallyraEngine>::Make();
      CoRegisterClassObject(CLSID_Tallyra, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }
    // Runs when statics are destroyed at exit. A cookie still 0 means nothing was registered, so
    // there is nothing to revoke.
    ~Registration() {
      if (cookie != 0) CoRevokeClassObject(cookie);
    }
  } registration;
}

// Picks the medium that ReadDisc reports for the image writer. SetImageProjectType admits 1 to 5,
// so the default branch serves project types 1 and 2 there.
std::uint32_t TallyraImageMedium(int projectType) {
  switch (projectType) {
    case 3: return 0x10;   // DVD-R
    case 4:
    case 5: return 0x2;    // CD-R
    default: return 0x100;  // DVD+R
  }
}

CTallyraEngine::CTallyraEngine() = default;

// The order matters: Abort asks the worker to stop, and then JoinRun gives it up to 10 seconds to
// report its end. After that the thread is detached, not waited for, so destruction cannot hang on
// a stuck drive.
CTallyraEngine::~CTallyraEngine() {
  Abort();
  JoinRun(std::chrono::milliseconds(10000));
  ImportEnd(1);
}

// Has to come before the calls that answer E_UNEXPECTED without it. The libraries are set up first
// because ListRecorders may scan through libburn at once.
HRESULT CTallyraEngine::Init() {
  EnsureBurnLibraries();
  m_initialised = true;
  ListRecorders();
  return S_OK;
}

// Rebuilds the list in a fixed order: the image entry, the machine's recorders, the pseudo-drives,
// the image writer. The image entry keeps key 0, which Find refuses and GetSpeeds reaches as the
// first element. Clearing the list invalidates pointers that Find returned earlier.
void CTallyraEngine::ListRecorders() {
  m_recorders.clear();
  Recorder image;
  image.record.capabilities = 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x100;
  CopyField(image.record.vendor, "Image");
  CopyField(image.record.product, "Recorder");
  m_recorders.push_back(image);

  // The pseudo-drives keep the letters the drive layer gives them (Z: down);
  // the machine's recorders take others.
  const std::vector<PseudoDrive> pseudoDrives = PseudoDrivesOfEnvironment();
  // Letters double as recorder keys, so those of the image writer and the pseudo-drives are
  // reserved before the machine's drives choose theirs.
  std::set<char> used = {kTallyraImageWriterLetter};
  for (const PseudoDrive& drive : pseudoDrives) used.insert(drive.letter);
  // The machine's recorders.
  if (HasOpticalNodes()) {
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // Held until the end of this block, so the scan, the reads from its result and the release of
    // the result happen under one lock. The letter mutex is taken inside it; keep that order.
    std::lock_guard<std::mutex> table(BurnDriveTableLock());
    if (burn_drive_scan(&infos, &count) > 0) {
      // Next candidate for drives without a letter from the source. With D held by a pseudo-drive,
      // the first such drive moves on to E; E is then marked used, so the second gets F.
      char next = 'D';
      for (unsigned int index = 0; index < count; ++index) {
        char address[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_get_adr(&infos[index], address) <= 0) continue;
        int letter = 0;
        {
          std::lock_guard<std::mutex> lock(g_letterMutex);
          if (g_letterSource) letter = g_letterSource(address);
        }
        // Zero means that no source is set or that it knows no letter for this node. Past Z the
        // letter stays 0 and the drive is dropped below.
        if (letter == 0) {
          while (next <= 'Z' && used.count(next)) ++next;
          letter = next <= 'Z' ? next : 0;
        }
        // A letter from the source may already be taken. That drive is left out, since Find
        // returns the first match and could not tell two equal keys apart.
        if (letter == 0 || used.count(static_cast<char>(letter))) continue;
        used.insert(static_cast<char>(letter));
        Recorder recorder;
        recorder.address = address;
        recorder.record.key = static_cast<std::uint8_t>(letter);
        recorder.record.capabilities = RecorderCapabilities(infos[index]);
        CopyField(recorder.record.vendor, infos[index].vendor);
        CopyField(recorder.record.product, infos[index].product);
        m_recorders.push_back(recorder);
      }
      // The recorders hold copies of the address and names, so the scan result can go; later
      // operations open the drive again by its address.
      burn_drive_info_free(infos);
    }
  }
  AddPseudoRecorders(pseudoDrives);
}

// The pseudo-drives and the image writer as the environment names them now:
// a disc change rewrites the drive list (an image recorder's folder, a
// drive's file), so a write goes where the list points at its start, not
// where it pointed when the engine first listed its recorders. The
// machine's recorders stay as scanned.
void CTallyraEngine::AddPseudoRecorders(const std::vector<PseudoDrive>& pseudoDrives) {
  // The image entry has both flags clear, so it stays first, ahead of the machine's recorders. New
  // entries are appended, which keeps the order ListRecorders made.
  std::erase_if(m_recorders, [](const Recorder& recorder) { return recorder.pseudo || recorder.imageWriter; });
  for (const PseudoDrive& drive : pseudoDrives) {
    // Stops one short of the limit to leave a place for the image writer below; pseudo-drives
    // beyond that are not listed.
    if (m_recorders.size() >= kTallyraMaxRecorders - 1) break;
    const PseudoRecorderSpec& spec = drive.spec;
    Recorder recorder;
    recorder.pseudo = true;
    recorder.path = spec.path;
    recorder.kind = spec.kind;
    // Image discs and the image recorder are no libburn drives.
    if (spec.kind == PseudoRecorderKind::kStdio) recorder.address = "stdio:" + spec.path;
    recorder.medium = spec.medium;
    recorder.capacity = spec.capacity;
    recorder.record.key = static_cast<std::uint8_t>(drive.letter);
    recorder.record.capabilities = spec.kind == PseudoRecorderKind::kImage
                                       ? 0u  // writes nothing
                                       : spec.medium.bit | (spec.medium.layers == 2 ? 0xE00u : 0u);
    CopyField(recorder.record.vendor, kPseudoVendor);
    CopyField(recorder.record.product, kPseudoProduct);
    m_recorders.push_back(recorder);
  }
  if (m_showImageWriter) {
    Recorder writer;
    writer.imageWriter = true;
    writer.record.key = static_cast<std::uint8_t>(kTallyraImageWriterLetter);
    writer.record.capabilities = 0x2 | 0x4 | 0x100 | 0x40;
    CopyField(writer.record.vendor, kTallyraImageWriterVendor);
    CopyField(writer.record.product, kTallyraImageWriterModel);
    m_recorders.push_back(writer);
  }
}

// Before Init this does nothing, so the list stays empty and cannot start with a pseudo-drive
// where the image entry belongs.
void CTallyraEngine::RefreshPseudoRecorders() {
  if (m_initialised) AddPseudoRecorders(PseudoDrivesOfEnvironment());
}

// Key 0 belongs to the image entry and finds nothing here. The refresh removes and re-adds
// elements, so a pointer from an earlier call must not be used after this one; work that outlives
// the call needs its own copy, as in Erase.
const CTallyraEngine::Recorder* CTallyraEngine::Find(std::uint32_t key) {
  if (key == 0) return nullptr;
  RefreshPseudoRecorders();
  for (const Recorder& recorder : m_recorders) {
    if (recorder.record.key == key) return &recorder;
  }
  return nullptr;
}

// `count` carries the room in and the number filled out. Each call lists the drives afresh, and
// recorders beyond the room are dropped without an error. A negative count is treated as 0.
HRESULT CTallyraEngine::EnumRecorders(int* count, TallyraRecorderRecord* records) {
  if (count == nullptr || records == nullptr) return E_POINTER;
  if (!m_initialised) return E_UNEXPECTED;
  ListRecorders();
  const int room = std::clamp(*count, 0, kTallyraMaxRecorders);
  int filled = 0;
  for (const Recorder& recorder : m_recorders) {
    if (filled >= room) break;
    records[filled++] = recorder.record;
  }
  *count = filled;
  return S_OK;
}

// Settles the image writer, image folder and image disc first, because these have no libburn
// address to open; what remains is a stdio file or a real drive. The record is cleared at the
// start, so a false return leaves it zeroed.
bool CTallyraEngine::ReadDisc(const Recorder& recorder, TallyraDiscRecord* disc,
                              std::vector<TallyraTrackRecord>* tracks) {
  *disc = TallyraDiscRecord{};
  if (tracks) tracks->clear();
  if (recorder.imageWriter) {
    const std::uint32_t medium = TallyraImageMedium(m_imageProjectType);
    disc->medium = static_cast<std::int32_t>(medium);
    disc->capacitySectors = medium == 0x2 ? 359847 : 2295104;
    disc->freeSectors = disc->capacitySectors;
    disc->layers = 1;
    return true;
  }
  if (recorder.IsImageFolder()) {
    // Every disc of the image recorder is blank.
    disc->medium = static_cast<std::int32_t>(recorder.medium->bit);
    disc->capacitySectors = disc->freeSectors = recorder.capacity;
    disc->layers = recorder.medium->layers;
    return true;
  }
  if (recorder.IsImageDisc()) {
    std::vector<TallyraTrackRecord> list;
    if (!ReadImageDiscTracks(recorder.path, &list)) return false;
    disc->medium = static_cast<std::int32_t>(recorder.medium->bit);
    disc->layers = recorder.medium->layers;
    disc->capacitySectors = recorder.capacity;
    disc->state = 2;  // complete
    disc->holdsSession = 1;
    disc->trackCount = static_cast<std::int32_t>(list.size());
    // Counts up to the end of the last track, gaps before it included: a last track at 1000 with
    // 500 sectors gives 1500. It needs a list with at least one track.
    disc->usedSectors = list.back().start + list.back().sectors;
    disc->freeSectors = 0;
    if (tracks) *tracks = std::move(list);
    return true;
  }
  // A missing file means an empty drive, which is the state Tray leaves after an eject.
  if (recorder.pseudo && !FileExists(recorder.path)) return false;
  BurnDiscFacts facts;
  if (recorder.pseudo && FileSize(recorder.path) == 0) {
    facts.present = true;  // an empty file is a blank disc
  } else {
    CBurnDriveHandle handle(recorder.address);
    if (!handle.Ok()) return false;
    facts = ReadBurnDiscFacts(handle.Drive());
  }
  if (!facts.present) return false;
  // A pseudo-drive's medium comes from its drive-list entry, a real drive's from the profile just
  // read.
  std::optional<BurnMedium> medium = recorder.pseudo ? recorder.medium : BurnMediumByProfile(facts.profile);
  // A disc is present but its profile is not in the table: the call succeeds with state 4 and the
  // other fields zero.
  if (!medium) {
    disc->state = 4;
    return true;
  }
  disc->medium = static_cast<std::int32_t>(medium->bit);
  disc->layers = medium->layers;
  disc->capacitySectors = recorder.pseudo ? recorder.capacity : medium->capacity;
  disc->state = facts.state;
  // The `.closed` file beside the disc file marks it complete. It is ignored while the disc is
  // blank, so a leftover marker does not close an empty disc.
  if (recorder.pseudo && FileExists(recorder.path + ".closed") && facts.state != 0) disc->state = 2;
  disc->holdsSession = facts.state != 0 ? 1 : 0;
  disc->volumeHash = facts.pvdHash;
  disc->trackCount = static_cast<std::int32_t>(facts.tracks.size());
  disc->usedSectors = facts.usedSectors;
  // A complete disc has no free space whatever its size. Otherwise the difference is kept from
  // going negative: capacity 1000 with 1200 used gives 0.
  disc->freeSectors = disc->state == 2 ? 0 : std::max(0, disc->capacitySectors - facts.usedSectors);
  if (tracks) *tracks = std::move(facts.tracks);
  return true;
}

// Checks that a disc can be read now; no drive handle is kept, and later calls open the drive
// again. That is why Close has nothing to release and just checks the key.
HRESULT CTallyraEngine::Open(std::uint32_t key) {
  if (!m_initialised) return E_UNEXPECTED;
  const Recorder* recorder = Find(key);
  if (recorder == nullptr) return E_INVALIDARG;
  if (recorder->imageWriter) return S_OK;
  TallyraDiscRecord disc;
  return ReadDisc(*recorder, &disc, nullptr) ? S_OK : E_FAIL;
}

HRESULT CTallyraEngine::Close(std::uint32_t key) { return Find(key) ? S_OK : E_INVALIDARG; }

HRESULT CTallyraEngine::DiscInfo(std::uint32_t key, std::int32_t* values) {
  if (values == nullptr) return E_POINTER;
  if (!m_initialised) return E_UNEXPECTED;
  // Cleared before the key is looked up, so the caller sees zeros, not old values, when the call
  // fails from here on.
  std::fill(values, values + kTallyraDiscValues, 0);
  const Recorder* recorder = Find(key);
  if (recorder == nullptr) return E_INVALIDARG;
  TallyraDiscRecord disc;
  if (!ReadDisc(*recorder, &disc, nullptr)) return E_FAIL;
  // The record is copied out as raw 32-bit values, so its field order is part of the interface and
  // its size must not exceed kTallyraDiscValues integers.
  std::memcpy(values, &disc, sizeof(disc));
  return S_OK;
}

HRESULT CTallyraEngine::GetTracks(std::uint32_t key, int* count, TallyraTrackRecord* tracks) {
  if (count == nullptr || tracks == nullptr) return E_POINTER;
  const Recorder* recorder = Find(key);
  if (recorder == nullptr) return E_INVALIDARG;
  TallyraDiscRecord disc;
  std::vector<TallyraTrackRecord> list;
  if (!ReadDisc(*recorder, &disc, &list)) return E_FAIL;
  // The caller's `count` is the room in its array. Longer lists are cut to it, and a blank disc
  // gives S_OK with 0 tracks.
  const int room = std::clamp(*count, 0, kTallyraMaxTracks);
  const int filled = std::min(room, static_cast<int>(list.size()));
  std::copy_n(list.begin(), filled, tracks);
  *count = filled;
  return S_OK;
}

// Mode 1 opens the tray and mode 2 loads it. The image writer and the image folder have no tray
// and report success.
HRESULT CTallyraEngine::Tray(std::uint32_t key, int mode) {
  const Recorder* recorder = Find(key);
  if (recorder == nullptr) return E_INVALIDARG;
  if (recorder->imageWriter || recorder->IsImageFolder()) return S_OK;
  if (recorder->pseudo) {
    // The disc leaves the drive as `<path>.ejected` and comes back on load.
    std::error_code code;
    const std::string ejected = recorder->path + ".ejected";
    if (mode == 1 && FileExists(recorder->path)) std::filesystem::rename(recorder->path, ejected, code);
    // The load is skipped when a disc file is already in place, because the rename would replace
    // it. Having nothing to move counts as success in both modes.
    if (mode == 2 && FileExists(ejected) && !FileExists(recorder->path)) {
      std::filesystem::rename(ejected, recorder->path, code);
    }
    return code ? E_FAIL : S_OK;
  }
  // Acquiring with the load flag closes the tray; releasing with eject opens it.
  burn_drive_info* infos = nullptr;
  // A local copy, since libburn takes the address as a writable char pointer.
  std::string address = recorder->address;
  std::lock_guard<std::mutex> table(BurnDriveTableLock());
  if (burn_drive_scan_and_grab(&infos, address.data(), mode == 2 ? 1 : 0) != 1 || infos == nullptr) return E_FAIL;
  burn_drive_release(infos[0].drive, mode == 1 ? 1 : 0);
  burn_drive_info_free(infos);
  return S_OK;
}

HRESULT CTallyraEngine::Erase(std::uint32_t key, int mode) {
  if (!m_initialised) return E_UNEXPECTED;
  const Recorder* recorder = Find(key);
  if (recorder == nullptr) return E_INVALIDARG;
  if (recorder->IsImageDisc()) return E_FAIL;  // read-only
  if (recorder->imageWriter || recorder->IsImageFolder()) {
    // The image writer's disc is always blank: the erase is done at once.
    if (m_run && !m_run->IsFinished()) return E_FAIL;
    JoinRun(std::chrono::milliseconds(1000));
    m_run = std::make_shared<EngineRun>();
    m_run->Finish(true);
    // Written without the run's lock: no worker was given this run. 100 of 100 reads as full
    // progress.
    m_run->status.blocksWritten = m_run->status.blocksTotal = 100;
    return S_OK;
  }
  TallyraDiscRecord disc;
  if (!ReadDisc(*recorder, &disc, nullptr)) return E_FAIL;
  if (!BurnMediumIsRewritable(static_cast<std::uint32_t>(disc.medium))) {
    // Write-once media cannot be erased: refused, and the status says so.
    if (m_run && !m_run->IsFinished()) return E_FAIL;
    JoinRun(std::chrono::milliseconds(1000));
    m_run = std::make_shared<EngineRun>();
    m_run->Finish(false, "the medium cannot be erased");
    return E_FAIL;
  }
  // The worker gets its own copy, because a later Find on the caller's thread may rebuild the list
  // while the erase is still going. For the same reason the lambda does not capture the engine.
  const Recorder copy = *recorder;
  const bool full = mode == kTallyraFullErase;
  const bool started = StartRun([copy, full](EngineRun& run) {
    run.Progress(kTallyraRunning, 0, 100);
    std::error_code code;
    // With the marker left behind, ReadDisc would report a pseudo-drive's disc as complete as soon
    // as something was written to it again.
    std::filesystem::remove(copy.path + ".closed", code);
    // An already empty file takes this path for a quick erase too, so it is not opened through
    // libburn. A quick erase of a file with content goes on below.
    if (copy.pseudo && (full || FileSize(copy.path) == 0)) {
      // A full erase of a pseudo-drive leaves an empty (blank) file.
      const bool ok = ::truncate(copy.path.c_str(), 0) == 0;
      run.Progress(kTallyraRunning, 100, 100);
      run.Finish(ok, "the disc file cannot be emptied");
      return;
    }
    CBurnDriveHandle handle(copy.address);
    if (!handle.Ok()) {
      run.Finish(false, "the drive cannot be opened");
      return;
    }
    {
      // Set under the lock because Abort and GetStatus read `drive` under it on the caller's
      // thread to cancel the operation.
      std::lock_guard<std::mutex> lock(run.mutex);
      run.drive = handle.Drive();
    }
    CStartedThreads eraser;
    // The second argument asks for a fast erase: 0 for full, 1 for quick. The erase goes on after
    // the call returns, hence the polling below.
    isoburn_disc_erase(handle.Drive(), full ? 0 : 1);
    eraser.TakeStarted();
    burn_progress progress{};
    while (burn_drive_get_status(handle.Drive(), &progress) != BURN_DRIVE_IDLE) {
      // libburn counts blanking progress in 65536 steps, turned into percent here: 0x8000 gives
      // 32768 * 100 / 65536 = 50.
      run.Progress(kTallyraRunning, static_cast<std::uint32_t>(progress.sector) * 100 / 0x10000, 100);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    WaitForBurnThreads(eraser);
    const bool ok = burn_drive_wrote_well(handle.Drive()) == 1;
    run.Progress(kTallyraRunning, 100, 100);
    run.Finish(ok, "the erase failed");
  });
  return started ? S_OK : E_FAIL;
}

HRESULT CTallyraEngine::Notify(std::uint32_t /*key*/, int /*stage*/) { return S_OK; }

HRESULT CTallyraEngine::SetImageProjectType(int projectType) {
  if (projectType < 1 || projectType > 5) return E_INVALIDARG;
  m_imageProjectType = projectType;
  return S_OK;
}

// Before Init the flag is just stored, and Init's own listing applies it.
HRESULT CTallyraEngine::ShowImageWriter(int show) {
  m_showImageWriter = show != 0;
  if (m_initialised) ListRecorders();
  return S_OK;
}

HRESULT CTallyraEngine::GetSpeeds(std::uint32_t key, int speedClass, int /*rewritable*/, int* kbPerX, int* count,
                                  int* speeds) {
  if (kbPerX == nullptr || count == nullptr || speeds == nullptr) return E_POINTER;
  // The incoming `count` is read before the next line resets it for the result; at most 15 speeds
  // are returned.
  const int room = std::clamp(*count, 0, 15);
  *count = 0;
  *kbPerX = BurnKbPerX(speedClass);
  // Key 0 asks about the image entry, which ListRecorders puts first, so Init has to come first.
  const Recorder* recorder = key == 0 ? &m_recorders.front() : Find(key);
  if (recorder == nullptr) return E_INVALIDARG;
  std::vector<int> list;
  if (recorder->address.empty() || recorder->pseudo) {
    list = BurnPseudoSpeeds(speedClass);
  } else {
    CBurnDriveHandle handle(recorder->address);
    burn_speed_descriptor* descriptors = nullptr;
    if (handle.Ok() && burn_drive_get_speedlist(handle.Drive(), &descriptors) > 0) {
      for (burn_speed_descriptor* entry = descriptors; entry != nullptr; entry = entry->next) {
        const std::optional<BurnMedium> medium = BurnMediumByProfile(entry->profile_loaded);
        // A drive lists speeds for several media; those of unknown profiles, other speed classes
        // or no positive speed are skipped.
        if (!medium || BurnMediumSpeedClass(medium->bit) != speedClass || entry->write_speed <= 0) continue;
        // Rounded up: DVD 2.4x (3324 kB/s) is listed as 3.
        const int x = (entry->write_speed + *kbPerX - 1) / *kbPerX;
        // Different profiles in one class can round to the same multiple, so duplicates are
        // dropped here and the list is sorted afterwards.
        if (x > 0 && std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
      }
      burn_drive_free_speedlist(&descriptors);
      std::sort(list.begin(), list.end());
    }
    // For class 6 a real drive answers S_OK with no speeds, whatever it listed.
    if (speedClass == 6) list.clear();
  }
  for (int x : list) {
    if (*count >= room) break;
    speeds[(*count)++] = x;
  }
  return S_OK;
}

// ---- the worker ------------------------------------------------------------------------------

bool CTallyraEngine::StartRun(std::function<void(EngineRun&)> work) {
  // One run at a time: a running worker keeps its state, and the caller gets false.
  if (m_run && !m_run->IsFinished()) return false;
  // The old thread must be joined or detached before m_thread is assigned below; assigning over a
  // joinable std::thread ends the program.
  JoinRun(std::chrono::milliseconds(1000));
  auto run = std::make_shared<EngineRun>();
  run->status.state = kTallyraLeadIn;
  run->status.sessionsTotal = 1;
  m_run = run;
  // The status was filled in before the thread starts, so an early GetStatus already sees the
  // lead-in state. The thread holds its own reference to the run, which keeps it valid if the
  // engine goes away.
  m_thread = std::thread([run, work = std::move(work)] { work(*run); });
  return true;
}

// The bound limits the wait for the `finished` flag; the join after it just waits out the worker's
// last steps. The predicate also covers a worker that finished before the wait began.
void CTallyraEngine::JoinRun(std::chrono::milliseconds bound) {
  if (!m_thread.joinable()) return;
  bool finished = false;
  if (m_run) {
    std::unique_lock<std::mutex> lock(m_run->mutex);
    finished = m_run->finishedSignal.wait_for(lock, bound, [&] { return m_run->finished; });
  }
  // A worker stuck in the system keeps only its shared state alive.
  if (finished) {
    m_thread.join();
  } else {
    m_thread.detach();
  }
}

// Asks for a stop and returns without waiting; the worker may still be running, and GetStatus
// tells how it ends. Without a run this succeeds.
HRESULT CTallyraEngine::Abort() {
  if (!m_run) return S_OK;
  m_run->abort = true;
  std::lock_guard<std::mutex> lock(m_run->mutex);
  if (m_run->drive != nullptr) burn_drive_cancel(m_run->drive);
  return S_OK;
}

// S_FALSE with a null string means there is no failure to explain. On S_OK the caller owns the
// string and frees it with SysFreeString. The text is copied under the lock and converted after it
// is released.
HRESULT CTallyraEngine::GetFailureReason(BSTR* reason) {
  if (reason == nullptr) return E_POINTER;
  *reason = nullptr;
  if (!m_run) return S_FALSE;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(m_run->mutex);
    if (m_run->status.state != kTallyraFailed) return S_FALSE;
    text = m_run->error;
  }
  if (text.empty()) return S_FALSE;
  *reason = SysAllocStringFromUtf8(text);
  return *reason != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTallyraEngine::GetStatus(TallyraStatus* status) {
  if (status == nullptr) return E_POINTER;
  if (!m_run) {
    *status = TallyraStatus{};
    return S_OK;
  }
  std::lock_guard<std::mutex> lock(m_run->mutex);
  // The stall check runs here, so it depends on the caller polling. With the default 60 seconds,
  // blocks last moved 61 seconds ago end the run as failed. `finished` is left for the worker to
  // set, so JoinRun still waits for the thread.
  if (!m_run->finished && !m_run->Final() &&
      std::chrono::steady_clock::now() - m_run->lastMove > m_stallTimeout) {
    // The blocks stood still too long: the write ends here as failed.
    m_run->status.state = kTallyraFailed;
    m_run->error = "the write stalled";
    m_run->abort = true;
    if (m_run->drive != nullptr) burn_drive_cancel(m_run->drive);
  }
  *status = m_run->status;
  return S_OK;
}
