#pragma once
// The storyboard project's links into the application: the recent-projects
// store over the application profile, the media host over the library the
// application has open (none while it has none), and opening a project file
// into the collection's project.
//
// UI thread only.

#include <functional>
#include <string>

#include "app/app_profile.h"
#include "app/browser_panes.h"
#include "storyboard/model/recent_projects.h"
#include "storyboard/model/story_project.h"

class CMediaLibrary;

// The recent-projects list's texts in the application profile.
class CAppRecentProjectStore : public IRecentProjectStore {
 public:
    explicit CAppRecentProjectStore(CAppProfile profile = CAppProfile()) : m_profile(std::move(profile)) {}
    std::string Read(const char* section, const char* entry) override;
    bool Write(const char* section, const char* entry, const std::string& text) override;

 private:
    CAppProfile m_profile;
};

// The media host over whichever library the application has open: without
// one no media is known and every media file counts as missing.
class CAppStoryMediaHost : public IStoryMediaHost {
 public:
    using LibraryGetter = std::function<CMediaLibrary*()>;
    explicit CAppStoryMediaHost(LibraryGetter library) : m_library(std::move(library)) {}
    std::string GetDescription(int mediaId) override;
    bool CheckMediaFile(int mediaId) override;
    bool HasMediaPath(const std::string& path) override;

 private:
    LibraryGetter m_library;
};

// Opening a project file: the storyboard project's own load.
class CAppCollectionProject : public ICollectionProject {
 public:
    explicit CAppCollectionProject(CStoryProject& project) : m_project(project) {}
    int LoadProjectFile(const std::string& path) override;

 private:
    CStoryProject& m_project;
};
