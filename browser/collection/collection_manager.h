#pragma once
// CCollectionManager: the collection of the current task, one per process,
// owned by the application object. It owns the first list (the whole
// collection of the DVD video, print, photo-sharing and web album tasks;
// the pictures of the disc, export and e-mail tasks), the second list (the
// videos of those), the storyboard project the first list mirrors in the
// DVD video task, and the storyboard settings (file "SBProjSetting.cfg" in
// the per-user data folder, section ProjSetting).
//
// The storyboard project and its settings are handed in at construction
// (the program gives the storyboard's own project and settings record).
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "browser/collection/collection_list.h"
#include "browser/collection/collection_task_links.h"

inline constexpr char kStorySettingsFile[] = "SBProjSetting.cfg";

class CCollectionManager {
 public:
  // The task context must outlive the manager; the manager owns the project
  // and the settings (a null project: an empty in-memory main track; null
  // settings: the lists take 5000 ms pictures).
  CCollectionManager(ICollectionTaskContext* context, std::unique_ptr<IStoryProject> project,
                     std::unique_ptr<IStorySettings> settings);
  ~CCollectionManager();
  CCollectionManager(const CCollectionManager&) = delete;
  CCollectionManager& operator=(const CCollectionManager&) = delete;

  // Empties both lists and the storyboard project (a task starts or ends).
  void Clear();

  CCollectionList& GetFirstList() { return *m_first; }
  CCollectionList& GetSecondList() { return *m_second; }
  IStoryProject& GetStoryProject() { return *m_story; }
  // Null when the manager was given none.
  IStorySettings* GetSettings() { return m_settings.get(); }
  // The storyboard editor's project replaces the in-memory one (the first
  // list is linked to it when it was linked before).
  void SetStoryProject(std::unique_ptr<IStoryProject> project);

 private:
  std::unique_ptr<IStorySettings> m_settings;
  std::unique_ptr<CCollectionList> m_first;
  std::unique_ptr<CCollectionList> m_second;
  std::unique_ptr<IStoryProject> m_story;
};
