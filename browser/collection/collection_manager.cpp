/*
 * Builds both lists over one shared settings object and owns the storyboard project, which starts
 * unlinked from either list until a caller links it.
 */
#include "browser/collection/collection_manager.h"

CCollectionManager::CCollectionManager(ICollectionTaskContext* context, std::unique_ptr<IStoryProject> project,
                                       std::unique_ptr<IStorySettings> settings)
    : m_settings(std::move(settings)) {
  m_first = std::make_unique<CCollectionList>(context, m_settings.get());
  m_second = std::make_unique<CCollectionList>(context, m_settings.get());
  m_story = project ? std::move(project) : std::make_unique<CMemoryStoryProject>();
}

CCollectionManager::~CCollectionManager() = default;

void CCollectionManager::Clear() {
  m_first->Clear();
  m_second->Clear();
  m_story->Clear();
}

void CCollectionManager::SetStoryProject(std::unique_ptr<IStoryProject> project) {
  if (!project) return;
  // Tested before the assignment, which destroys the old project: the first list holds only a raw
  // pointer, which would dangle unless relinked.
  const bool linked = m_first->GetStoryProject() == m_story.get();
  m_story = std::move(project);
  if (linked) m_first->SetStoryProject(m_story.get());
}
