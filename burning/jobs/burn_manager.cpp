/*
 * Owns the project, devices, options and the current job, and turns a request to burn or write an
 * image into calls on a job chosen by the project's kind. CreateJob replaces the job and prepares
 * it; StartBurn and WriteImageFile go on only if that succeeded, while AbortBurn and EndBurn act
 * on whatever job is left. ImportSession takes the opposite way, reading a disc's entries through
 * the engine into the project's tree. The figures class at the end looks up the manager's current
 * project on each call, so it holds no project pointer that could go stale.
 */
#include "burning/jobs/burn_manager.h"

#include <string>

#include "burning/jobs/audio_cd_burn_job.h"
#include "burning/jobs/bootable_burn_job.h"
#include "burning/jobs/enhanced_cd_burn_job.h"
#include "burning/jobs/highmat_burn_job.h"
#include "burning/jobs/mixed_mode_burn_job.h"
#include "burning/jobs/mpv_burn_job.h"

CBurnManager::~CBurnManager() { m_job.reset(); }

void CBurnManager::CreateMembers() {
  // The job goes first, because it works through this manager on the project, devices and options
  // that are replaced below.
  m_job.reset();
  m_standIn.RemoveProject();
  m_project = std::make_unique<CBurnProject>();
  m_devices = std::make_unique<CBurnDeviceManager>();
  m_options = std::make_unique<CBurnOptions>();
}

void CBurnManager::SetProject(std::unique_ptr<CBurnProject> project) { m_project = std::move(project); }

void CBurnManager::NewTaskProject(int kind) {
  auto project = std::make_unique<CBurnProject>();
  if (kind != kBurnKindNone) {
    project->NewAudioProject(kBurnKindData);
    project->SetKind(kind, "Audio Project");
  }
  SetProject(std::move(project));
}

HRESULT CBurnManager::CreateJob() {
  // The old job is dropped before the checks, so a failure here leaves no job rather than the
  // previous one.
  m_job.reset();
  if (!m_project || !m_devices || !m_options) return E_FAIL;
  switch (m_project->GetKind()) {
    case kBurnKindAudioCd: m_job = std::make_unique<CAudioCdBurnJob>(*this); break;
    case kBurnKindMp3:
    case kBurnKindWma:
    case kBurnKindData: m_job = std::make_unique<CDataBurnJob>(*this); break;
    case kBurnKindMixedMode: m_job = std::make_unique<CMixedModeBurnJob>(*this); break;
    case kBurnKindEnhancedCd: m_job = std::make_unique<CEnhancedCdBurnJob>(*this); break;
    case kBurnKindBootable: m_job = std::make_unique<CBootableBurnJob>(*this); break;
    case kBurnKindMpv: m_job = std::make_unique<CMpvBurnJob>(*this); break;
    case kBurnKindHighMat: m_job = std::make_unique<CHighMatBurnJob>(*this); break;
    default: return E_FAIL;
  }
  const int current = m_devices->GetCurrentRecorder();
  DiscRecord disc{};
  // Drive and medium must both be Blu-ray. This has to come before Prepare, which already reads
  // the project.
  if (m_devices->IsBluRayDrive(current) && m_devices->GetDiscInfo(current, &disc) &&
      IsBluRayMedia(static_cast<std::uint32_t>(disc.medium))) {
    m_project->SetBluRay(1);
  }
  // A failed Prepare keeps the job in place, so EndBurn and AbortBurn still reach it.
  return m_job->Prepare();
}

HRESULT CBurnManager::StartBurn() {
  const HRESULT hr = CreateJob();
  if (FAILED(hr)) return hr;
  return m_job->Burn(0);
}

int CBurnManager::AbortBurn() { return m_job ? m_job->Abort() : 1; }

int CBurnManager::EndBurn() { return m_job ? m_job->End() : 1; }

HRESULT CBurnManager::WriteImageFile(int format, const std::string& path, int* out) {
  const HRESULT hr = CreateJob();
  if (FAILED(hr)) return hr;
  return m_job->WriteImage(format, path, out);
}

bool CBurnManager::ReadClock(std::tm* now) const {
  if (m_clock) return m_clock(now);
  const std::time_t t = std::time(nullptr);
  return localtime_r(&t, now) != nullptr;
}

IBurnDeviceManager& CBurnManager::GetDeviceManager() {
  if (!m_devices) m_devices = std::make_unique<CBurnDeviceManager>();
  return *m_devices;
}

IBurnProject* CBurnManager::GetProject() {
  // The same figures object serves whichever project is open; null tells the caller that there is
  // none or that it has no kind yet.
  return m_project && m_project->GetKind() != kBurnKindNone ? &m_figures : nullptr;
}

HRESULT CBurnManager::ImportDirectory(std::uint32_t key, ITallyra* engine, CBurnNode* parent,
                                      const TallyraDiscEntry* parentEntry) {
  if (!engine || !parent) return E_FAIL;
  // The key is the drive letter's character code: 68 gives "D:".
  const std::string prefix = std::string(1, static_cast<char>(key)) + ":";
  // Each level of the recursion has its own entry, so walking a subfolder does not overwrite the
  // one ImportNext continues from.
  TallyraDiscEntry entry{};
  HRESULT hr = engine->ImportFirst(parentEntry, &entry);
  if (hr == kTallyraNoMoreEntries) return S_OK;
  if (FAILED(hr)) return E_FAIL;
  for (;;) {
    // The engine's texts are NUL-terminated within their fields.
    entry.path[sizeof entry.path - 1] = 0;
    entry.isoPath[sizeof entry.isoPath - 1] = 0;
    const bool folder = entry.kind == 1;
    // Joins the two 32-bit halves; the cast comes before the shift so that the high half is not
    // lost. High 1 and low 0 give 4294967296 bytes.
    const std::uint64_t size = static_cast<std::uint64_t>(entry.sizeHigh) << 32 | entry.sizeLow;
    CBurnNode* node = nullptr;
    const HRESULT added = parent->AddImportedChild(prefix + entry.path, prefix + entry.isoPath,
                                                   folder ? 0x10A : 0x109, &node, size);
    // A child the tree refuses does not end the walk; a refused folder is passed over together
    // with everything below it.
    if (folder && SUCCEEDED(added) && node) {
      if (FAILED(ImportDirectory(key, engine, node, &entry))) return E_FAIL;
    }
    hr = engine->ImportNext(&entry);
    if (hr == kTallyraNoMoreEntries) return S_OK;
    if (FAILED(hr)) return E_FAIL;
  }
}

HRESULT CBurnManager::ImportSession(std::uint32_t key, int trackCount) {
  if (!m_project || !m_devices || !m_project->GetRootNode()) return E_FAIL;
  ITallyra* engine = nullptr;
  if (FAILED(m_devices->GetEngine(&engine)) || !engine) return E_FAIL;
  int code = -1;
  if (FAILED(engine->ImportOpen(key, trackCount, &code))) {
    engine->Release();
    return E_FAIL;
  }
  CBurnNode* root = m_project->GetRootNode();
  // The child count marks where the import begins, so a failed walk can be taken back: with 3
  // before and 5 after, the last two are deleted.
  const unsigned before = root->GetChildCount();
  HRESULT hr = ImportDirectory(key, engine, root, nullptr);
  if (FAILED(hr)) {
    engine->ImportEnd(1);
    // What the failed walk added goes again: the tree stays as it was.
    while (root->GetChildCount() > before) root->DeleteChild(root->GetChild(root->GetChildCount() - 1));
  } else {
    engine->ImportEnd(0);
    const int low = code & 0xFF;
    // Rotates the low three bits left by one place, bit 2 coming round to bit 0: 4 becomes 1, 3
    // becomes 6 and 5 becomes 3.
    m_project->SetFileSystemFlags(((low << 1) & 7) | ((low >> 2) & 1));
    m_project->SetImportedSession(1, trackCount);
    TallyraDiscRecord record{};
    // A failed DiscInfo does not undo the import: hr keeps the walk's result, and the stored disc
    // records are simply not updated.
    if (SUCCEEDED(engine->DiscInfo(key, reinterpret_cast<std::int32_t*>(&record)))) {
      m_devices->SetLastDiscInfo(record);
      m_project->SetLastDiscInfo(reinterpret_cast<const int*>(&record));
    }
  }
  engine->Release();
  return hr;
}

// CBurnProjectFigures

int CBurnProjectFigures::GetKind() const {
  CBurnProject* project = m_manager.GetBurnProject();
  return project ? project->GetKind() : 0;
}

std::int64_t CBurnProjectFigures::GetSizeInSectors() const {
  CBurnProject* project = m_manager.GetBurnProject();
  return project ? static_cast<std::int64_t>(project->GetSizeInSectors(1)) : 0;
}

int CBurnProjectFigures::GetImportedSession() const {
  CBurnProject* project = m_manager.GetBurnProject();
  return project ? project->GetImportedSession(nullptr) : 0;
}

int CBurnProjectFigures::CheckContent() const {
  CBurnProject* project = m_manager.GetBurnProject();
  return project ? project->CheckContent() : E_FAIL;
}

int CBurnProjectFigures::SplitAcrossDiscs(std::uint32_t capacityMb, float* freeMb) {
  CBurnProject* project = m_manager.GetBurnProject();
  if (!project) return 1;
  int tooLarge = 0;
  return project->SplitAcrossDiscs(static_cast<int>(capacityMb), freeMb, &tooLarge);
}

void CBurnProjectFigures::SetDiscCapacity(std::uint32_t capacityMb) {
  if (CBurnProject* project = m_manager.GetBurnProject()) project->SetDiscCapacity(static_cast<int>(capacityMb));
}
