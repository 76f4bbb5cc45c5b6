#include "browser/collection/collection_manager.h"

#include "platform/win/profile.h"

CStoryFileSettings::CStoryFileSettings(std::string path) : m_path(std::move(path)) {}

void CStoryFileSettings::Load() {
  m_imageDuration = static_cast<int>(GetPrivateProfileInt("ProjSetting", "ImgDuration", 5000, m_path.c_str()));
}

CCollectionManager::CCollectionManager(const std::string& dataFolder, ICollectionTaskContext* context) {
  std::string path = dataFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  m_settings = std::make_unique<CStoryFileSettings>(path + kStorySettingsFile);
  m_settings->Load();
  m_first = std::make_unique<CCollectionList>(context, m_settings.get());
  m_second = std::make_unique<CCollectionList>(context, m_settings.get());
  m_story = std::make_unique<CMemoryStoryProject>();
}

CCollectionManager::~CCollectionManager() = default;

void CCollectionManager::Clear() {
  m_first->Clear();
  m_second->Clear();
  m_story->Clear();
}

void CCollectionManager::SetStoryProject(std::unique_ptr<IStoryProject> project) {
  if (!project) return;
  const bool linked = m_first->GetStoryProject() == m_story.get();
  m_story = std::move(project);
  if (linked) m_first->SetStoryProject(m_story.get());
}
