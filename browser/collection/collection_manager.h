#pragma once
// CCollectionManager: the collection of the current task, one per process,
// owned by the application object. It owns the first list (the whole
// collection of the DVD video, print, photo-sharing and web album tasks;
// the pictures of the disc, export and e-mail tasks), the second list (the
// videos of those), the storyboard project the first list mirrors in the
// DVD video task, and the storyboard settings (file "SBProjSetting.cfg" in
// the per-user data folder, section ProjSetting).
//
// The storyboard project is the in-memory main track until the storyboard
// editor hands in its own (SetStoryProject).
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "browser/collection/collection_list.h"
#include "browser/collection/collection_task_links.h"

// The storyboard settings read from their file: ImgDuration (5000 ms when
// the file or the key is missing).
class CStoryFileSettings : public IStorySettings {
 public:
  // Reads section ProjSetting of the file.
  explicit CStoryFileSettings(std::string path);
  void Load();
  std::int64_t GetImageDuration() const override { return m_imageDuration; }
  void SetImageDuration(std::int64_t ms) { m_imageDuration = ms; }
  const std::string& GetPath() const { return m_path; }

 private:
  std::string m_path;
  std::int64_t m_imageDuration = 5000;
};

inline constexpr char kStorySettingsFile[] = "SBProjSetting.cfg";

class CCollectionManager {
 public:
  // The settings file lies in the data folder; the task context must
  // outlive the manager.
  CCollectionManager(const std::string& dataFolder, ICollectionTaskContext* context);
  ~CCollectionManager();
  CCollectionManager(const CCollectionManager&) = delete;
  CCollectionManager& operator=(const CCollectionManager&) = delete;

  // Empties both lists and the storyboard project (a task starts or ends).
  void Clear();

  CCollectionList& GetFirstList() { return *m_first; }
  CCollectionList& GetSecondList() { return *m_second; }
  IStoryProject& GetStoryProject() { return *m_story; }
  CStoryFileSettings& GetSettings() { return *m_settings; }
  // The storyboard editor's project replaces the in-memory one (the first
  // list is linked to it when it was linked before).
  void SetStoryProject(std::unique_ptr<IStoryProject> project);

 private:
  std::unique_ptr<CStoryFileSettings> m_settings;
  std::unique_ptr<CCollectionList> m_first;
  std::unique_ptr<CCollectionList> m_second;
  std::unique_ptr<IStoryProject> m_story;
};
