#include "export/backup/backup_disc_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "components/burnengine/tallyra.h"
#include "idl/messages.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/ui/window/window.h"
#include "platform/win/text.h"
#include "resources/strings/string_table.h"
#include "skin/pages/progress_window.h"

namespace {

constexpr DWORD kEngineContext = 0x17;
// Session-At-Once, finalised, no simulation; speed 0 (the recorder's best).
constexpr std::uint32_t kBackupWriteFlags = kTallyraSessionAtOnce | kTallyraFinalize;
// ISO 9660 with Joliet; the publisher text is one space.
constexpr std::uint32_t kBackupFileSystem = kTallyraIso9660 | kTallyraJoliet;
constexpr const char* kBackupPublisher = " ";
// Media a backup can be written to: CD-RW, DVD-RW, DVD+RW, DVD-RAM, DVD+R,
// protected DVD-RAM. A recorder of CD-R or DVD-R only is not offered.
constexpr std::uint32_t kBackupMedia = 0x4 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200;

constexpr int kPhaseWriting = 1;
constexpr int kPhaseErasing = 10;

// The recorder record's texts and where they lie.
constexpr std::size_t kRecordSize = sizeof(TallyraRecorderRecord);
constexpr std::size_t kModelOffset = 32;
constexpr std::size_t kModelLength = 17;
constexpr std::size_t kVendorOffset = 49;
constexpr std::size_t kVendorLength = 39;

std::atomic<unsigned> g_discPercent{0};
std::atomic<unsigned> g_imagePercent{0};

// A NUL-terminated text within its field: a field filled to its end has no
// NUL, and its text ends with the field.
std::string FieldText(const std::uint8_t* field, std::size_t length) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, length));
}

// The backup's folder name of a library media kind; "" for the root.
std::string MediaFolderName(int kind) {
  switch (kind) {
    case 0: return LoadResString(13010);  // "Picture"
    case 1: return LoadResString(13011);  // "Video"
    case 2: return LoadResString(13009);  // "Music"
    case 4: return LoadResString(13013);  // "Document"
    default: return std::string();
  }
}

bool IsFile(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

unsigned Percent(const TallyraStatus& status) {
  return static_cast<unsigned>(static_cast<std::uint64_t>(status.blocksWritten) * 100 / status.blocksTotal);
}

}  // namespace

// What the writer shares with its worker. The worker holds a reference, so
// a worker that outlives its writer's bounded wait touches only this.
struct CBackupDiscWriter::Shared {
  ~Shared() {
    if (engine != nullptr) engine->Release();
  }

  ITallyra* engine = nullptr;  // one reference
  HWND owner = nullptr;
  std::uint32_t key = 0;       // the drive letter in use
  BackupWriterTimings timings;
  std::atomic<int> phase{kPhaseWriting};
  std::atomic<bool> running{false};

  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool ended = false;
  CProgressWindow* progress = nullptr;  // not owned; dropped when the writer goes
  std::string failureReason;            // the engine's words for a failed run

  // Waits `span`; true when the stop flag was raised meanwhile.
  bool Sleep(std::chrono::milliseconds span) {
    std::unique_lock<std::mutex> lock(mutex);
    return wake.wait_for(lock, span, [this] { return stop; });
  }
  // The progress window's calls, while it is there.
  BOOL SetPos(DWORD current, DWORD total) {
    std::lock_guard<std::mutex> lock(mutex);
    return progress != nullptr ? progress->SetPos(current, total) : TRUE;
  }
  void Restart(UINT captionId) {
    const std::string caption = LoadResString(captionId);
    std::lock_guard<std::mutex> lock(mutex);
    if (progress != nullptr) progress->Reset(caption);
  }
  void ClearCancel() {
    std::lock_guard<std::mutex> lock(mutex);
    if (progress != nullptr) progress->ClearCancel();
  }

  // The worker's poll of the engine until the run ends (`disc`: a disc
  // write, perhaps after an erase; else an image file).
  void Run(bool disc);
  // The end of a run: the writer learns it, the owner gets the one post.
  void Finish(LPARAM result);
};

void CBackupDiscWriter::Shared::Finish(LPARAM result) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  }
  running = false;
  wake.notify_all();
  ::PostMessage(owner, WM_EXPORT_BURN_DONE, 0, result);
}

namespace {

// Watches the engine's status for the stall bound: a status that stays the
// same (state, done and total) for the whole bound has stalled.
class StallWatch {
 public:
  explicit StallWatch(std::chrono::milliseconds bound) : m_bound(bound) {}
  bool Stalled(const TallyraStatus& status) {
    const auto now = std::chrono::steady_clock::now();
    if (!m_seen || status.state != m_last.state || status.blocksWritten != m_last.blocksWritten ||
        status.blocksTotal != m_last.blocksTotal) {
      m_seen = true;
      m_last = status;
      m_since = now;
      return false;
    }
    return now - m_since >= m_bound;
  }
  void Restart() { m_seen = false; }

 private:
  std::chrono::milliseconds m_bound;
  bool m_seen = false;
  TallyraStatus m_last{};
  std::chrono::steady_clock::time_point m_since{};
};

}  // namespace

void CBackupDiscWriter::Shared::Run(bool disc) {
  // One loop for both runs: a disc run may start with an erase, polls every
  // second and ejects the disc at its end; an image run polls faster and
  // shows its end on the progress bar. Both abort the engine when the writer
  // goes, when the status stands still for the stall bound, or on the user's
  // cancel while blocks are being written.
  StallWatch stall(timings.stall);
  std::atomic<unsigned>& percent = disc ? g_discPercent : g_imagePercent;
  LPARAM result = kBackupBurnFailed;
  bool aborted = false;
  for (;;) {
    const bool erasing = disc && phase == kPhaseErasing;
    if (Sleep(disc ? timings.discPoll : timings.imagePoll)) {
      // The writer goes: the engine's operation is abandoned.
      engine->Abort();
      if (!erasing) engine->EndData();
      result = kBackupBurnCancelled;
      break;
    }
    TallyraStatus status{};
    if (FAILED(engine->GetStatus(&status))) break;
    if (stall.Stalled(status)) {
      engine->Abort();
      if (!erasing) engine->EndData();
      break;
    }
    if ((status.state & kTallyraRunning) != 0) {
      if (status.blocksTotal != 0) percent = Percent(status);
      if (!SetPos(percent, 100)) {
        if (erasing || status.state == kTallyraLeadIn || status.state == kTallyraFinalising) {
          ClearCancel();  // an erase, a lead-in or a finalising disc cannot be stopped safely
        } else if (!aborted) {
          engine->Abort();
          aborted = true;
        }
      }
      continue;
    }
    if ((status.state & kTallyraAborted) != 0) {
      if (!erasing) engine->EndData();
      result = kBackupBurnCancelled;
      break;
    }
    if ((status.state & kTallyraFinished) == 0) {
      const std::string reason = TallyraFailureReason(engine);
      {
        std::lock_guard<std::mutex> lock(mutex);
        failureReason = reason;
      }
      if (!erasing) engine->EndData();
      break;  // failed
    }
    if (erasing) {
      // The disc is blank now: the write follows.
      int ignored = 0;
      if (FAILED(engine->BurnData(kBackupWriteFlags, 0, &ignored))) {
        engine->EndData();
        break;
      }
      phase = kPhaseWriting;
      stall.Restart();
      Restart(IDS_BACKUP_BURNING);
      continue;
    }
    if (!disc) SetPos(100, 100);
    engine->EndData();
    const bool stopped = Sleep(timings.settle);
    if (disc && !stopped) engine->Tray(key, 1);  // eject
    result = kBackupBurnComplete;
    break;
  }
  Finish(result);
}

CBackupDiscWriter::CBackupDiscWriter() : m_shared(std::make_shared<Shared>()) {}

std::string CBackupDiscWriter::GetFailureReason() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->failureReason;
}

CBackupDiscWriter::~CBackupDiscWriter() { Stop(std::chrono::seconds(30)); }

bool CBackupDiscWriter::Init(HWND owner) {
  if (m_initialised) return true;
  m_owner = owner;
  m_shared->owner = owner;
  if (m_shared->engine == nullptr &&
      FAILED(CobindCoCreateInstance(CLSID_Tallyra, nullptr, kEngineContext, IID_OF<ITallyra>(),
                                    reinterpret_cast<void**>(&m_shared->engine)))) {
    m_shared->engine = nullptr;
    return false;
  }
  ITallyra* engine = m_shared->engine;
  if (FAILED(engine->Init())) return false;
  // The disc image writer of the DVD output step is no recorder for a
  // backup; engines without it answer that they do not know the call.
  engine->ShowImageWriter(0);
  std::vector<TallyraRecorderRecord> records(kTallyraMaxRecorders);
  int count = kTallyraMaxRecorders;
  if (FAILED(engine->EnumRecorders(&count, records.data()))) return false;
  count = std::clamp(count, 0, kTallyraMaxRecorders);
  m_records.assign(count * kRecordSize, 0);
  if (count > 0) std::memcpy(m_records.data(), records.data(), m_records.size());
  m_recorderCount = count;
  m_initialised = true;
  return true;
}

bool CBackupDiscWriter::ListRecorders(std::vector<BackupDriveRecord>* drives) const {
  if (drives) drives->clear();
  if (!m_initialised || m_shared->engine == nullptr || m_recorderCount < 2 || drives == nullptr) return false;
  for (int index = 1; index < m_recorderCount; ++index) {
    const std::uint8_t* record = m_records.data() + index * kRecordSize;
    std::uint32_t mask = 0;
    std::memcpy(&mask, record + 4, sizeof(mask));
    if ((mask & kBackupMedia) == 0) continue;
    BackupDriveRecord drive;
    drive.letter = static_cast<char>(record[0]);
    drive.vendor = FieldText(record + kVendorOffset, kVendorLength);
    drive.model = FieldText(record + kModelOffset, kModelLength);
    drives->push_back(std::move(drive));
  }
  return true;
}

void CBackupDiscWriter::SetTarget(const std::string& target) {
  m_driveLetter = target.empty() ? 0 : static_cast<unsigned char>(target[0]);
}

void CBackupDiscWriter::SelectImageRecorder() {
  m_driveLetter = m_recorderCount > 0 ? m_records[0] : 0;
}

bool CBackupDiscWriter::OpenRecorder() {
  return m_shared->engine != nullptr && SUCCEEDED(m_shared->engine->Open(static_cast<std::uint32_t>(m_driveLetter)));
}

bool CBackupDiscWriter::GetDiscState(bool* erasable, bool* blank) {
  if (erasable) *erasable = false;
  if (blank) *blank = false;
  if (m_shared->engine == nullptr) return false;
  std::int32_t values[kTallyraDiscValues] = {};
  if (FAILED(m_shared->engine->DiscInfo(static_cast<std::uint32_t>(m_driveLetter), values))) return false;
  if (erasable) *erasable = values[1] != 0;
  if (blank) *blank = values[2] == 0;
  return true;
}

bool CBackupDiscWriter::SetDiscParams(const std::string& volumeLabel) {
  ITallyra* engine = m_shared->engine;
  if (engine == nullptr) return false;
  m_discNames.clear();
  if (FAILED(engine->BeginData(static_cast<std::uint32_t>(m_driveLetter), CComBSTR(volumeLabel), kBackupFileSystem,
                               0, CComBSTR(kBackupPublisher)))) {
    engine->EndData();
    return false;
  }
  return true;
}

bool CBackupDiscWriter::CreateMediaFolders() {
  if (!m_initialised || m_shared->engine == nullptr) return false;
  for (const int kind : {0, 1, 2, 4}) {
    const CComBSTR path("\\" + MediaFolderName(kind));
    if (FAILED(m_shared->engine->AddDataFolder(path, path))) return false;
  }
  return true;
}

std::string CBackupDiscWriter::UniqueDiscName(const std::string& folder, const std::string& fileName) {
  // The disc's Joliet tree is read case-blind: "a.jpg" and "A.JPG" in one
  // folder would be one file to its readers.
  const std::string prefix = ToLower(folder) + "\\";
  if (m_discNames.insert(prefix + ToLower(fileName)).second) return fileName;
  const std::size_t dot = fileName.rfind('.');
  const std::string base = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : fileName.substr(dot);
  for (unsigned n = 1;; ++n) {
    std::string candidate = base + "_" + std::to_string(n) + ext;
    if (m_discNames.insert(prefix + ToLower(candidate)).second) return candidate;
  }
}

bool CBackupDiscWriter::AddFile(const std::string& source, const char* name, int kind) {
  if (!m_initialised || m_shared->engine == nullptr) return false;
  if (!IsFile(source)) return true;  // a missing source is skipped
  const std::string folder = MediaFolderName(kind);
  // A second file of the same name (two cameras' IMG_0001.JPG) is numbered
  // as the folder backup numbers it, never written over the first.
  const std::string fileName = UniqueDiscName(folder, name != nullptr ? std::string(name) : FileNamePart(source));
  const std::string discPath = (folder.empty() ? "\\" : "\\" + folder + "\\") + fileName;
  return SUCCEEDED(m_shared->engine->AddDataFile(CComBSTR(discPath), CComBSTR(source),
                                                 name != nullptr ? CComBSTR(fileName) : CComBSTR()));
}

bool CBackupDiscWriter::StartDiscWrite(CProgressWindow* progress) {
  bool erasable = false;
  bool blank = false;
  if (!GetDiscState(&erasable, &blank)) return false;
  ITallyra* engine = m_shared->engine;
  const auto key = static_cast<std::uint32_t>(m_driveLetter);
  if (!blank) {
    if (!OpenRecorder()) return false;
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->progress = progress;
    }
    m_shared->Restart(IDS_BACKUP_ERASING);
    if (FAILED(engine->Erase(key, kTallyraQuickErase))) {
      // A disc that cannot be erased cannot take the backup.
      engine->EndData();
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->progress = nullptr;
      return false;
    }
    m_shared->phase = kPhaseErasing;
  } else {
    int ignored = 0;
    if (FAILED(engine->BurnData(kBackupWriteFlags, 0, &ignored))) {
      engine->EndData();
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->progress = progress;
    }
    m_shared->Restart(IDS_BACKUP_BURNING);
    m_shared->phase = kPhaseWriting;
  }
  return StartWorker(Kind::kDisc, progress);
}

bool CBackupDiscWriter::StartImageWrite(CProgressWindow* progress, int formatFlag, const std::string& imagePath,
                                        std::int32_t* value) {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->progress = progress;
  }
  m_shared->Restart(IDS_BACKUP_WRITE_IMAGE);
  ITallyra* engine = m_shared->engine;
  HRESULT started = E_POINTER;
  if (engine != nullptr) {
    int local = value != nullptr ? *value : 0;
    const CComBSTR path(imagePath);
    started = formatFlag == 1 ? engine->WriteDataCdi(path, &local) : engine->WriteDataIso(path, &local);
    if (value != nullptr) *value = local;
  }
  if (FAILED(started)) {
    // Nothing is written: the run ends as failed without a worker, since the
    // engine's status would tell of an older operation.
    if (engine != nullptr) engine->EndData();
    {
      std::lock_guard<std::mutex> lock(m_shared->mutex);
      m_shared->progress = nullptr;
    }
    ::PostMessage(m_owner, WM_EXPORT_BURN_DONE, 0, kBackupBurnFailed);
    return true;
  }
  m_shared->phase = kPhaseWriting;
  return StartWorker(Kind::kImage, progress);
}

bool CBackupDiscWriter::StartWorker(Kind kind, CProgressWindow* progress) {
  JoinWorker(std::chrono::seconds(30));
  if (m_worker.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->progress = progress;
    m_shared->stop = false;
    m_shared->ended = false;
  }
  m_shared->key = static_cast<std::uint32_t>(m_driveLetter);
  m_shared->timings = m_timings;
  m_shared->running = true;
  std::shared_ptr<Shared> shared = m_shared;
  m_worker = std::thread([shared, kind] { shared->Run(kind == Kind::kDisc); });
  return true;
}

void CBackupDiscWriter::JoinWorker(std::chrono::milliseconds bound) {
  if (!m_worker.joinable()) return;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    ended = m_shared->wake.wait_for(lock, bound, [this] { return m_shared->ended; });
    if (!ended) m_shared->progress = nullptr;  // the late worker leaves the window alone
  }
  if (ended) {
    m_worker.join();
  } else {
    m_worker.detach();
  }
}

bool CBackupDiscWriter::Stop(std::chrono::milliseconds bound) {
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->stop = true;
  }
  m_shared->wake.notify_all();
  JoinWorker(bound);
  return !m_worker.joinable() && !m_shared->running;
}

bool CBackupDiscWriter::IsWorking() const { return m_shared->running; }

int CBackupDiscWriter::GetPhase() const { return m_shared->phase; }

unsigned CBackupDiscWriter::LastDiscPercent() { return g_discPercent; }
unsigned CBackupDiscWriter::LastImagePercent() { return g_imagePercent; }
