#include "burning/jobs/burn_manager.h"

#include <string>

void CBurnManager::CreateMembers() {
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

IBurnDeviceManager& CBurnManager::GetDeviceManager() {
  if (!m_devices) m_devices = std::make_unique<CBurnDeviceManager>();
  return *m_devices;
}

IBurnProject* CBurnManager::GetProject() {
  return m_project && m_project->GetKind() != kBurnKindNone ? &m_figures : nullptr;
}

HRESULT CBurnManager::ImportDirectory(std::uint32_t key, ITallyra* engine, CBurnNode* parent,
                                      const TallyraDiscEntry* parentEntry) {
  if (!engine || !parent) return E_FAIL;
  const std::string prefix = std::string(1, static_cast<char>(key)) + ":";
  TallyraDiscEntry entry{};
  HRESULT hr = engine->ImportFirst(parentEntry, &entry);
  if (hr == kTallyraNoMoreEntries) return S_OK;
  if (FAILED(hr)) return E_FAIL;
  for (;;) {
    // The engine's texts are NUL-terminated within their fields.
    entry.path[sizeof entry.path - 1] = 0;
    entry.isoPath[sizeof entry.isoPath - 1] = 0;
    const bool folder = entry.kind == 1;
    const std::uint64_t size = static_cast<std::uint64_t>(entry.sizeHigh) << 32 | entry.sizeLow;
    CBurnNode* node = nullptr;
    const HRESULT added = parent->AddImportedChild(prefix + entry.path, prefix + entry.isoPath,
                                                   folder ? 0x10A : 0x109, &node, size);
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
  const unsigned before = root->GetChildCount();
  HRESULT hr = ImportDirectory(key, engine, root, nullptr);
  if (FAILED(hr)) {
    engine->ImportEnd(1);
    // What the failed walk added goes again: the tree stays as it was.
    while (root->GetChildCount() > before) root->DeleteChild(root->GetChild(root->GetChildCount() - 1));
  } else {
    engine->ImportEnd(0);
    const int low = code & 0xFF;
    m_project->SetFileSystemFlags(((low << 1) & 7) | ((low >> 2) & 1));
    m_project->SetImportedSession(1, trackCount);
    TallyraDiscRecord record{};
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
