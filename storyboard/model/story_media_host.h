#pragma once
// CStoryLibraryHost: what the storyboard project asks of the media library,
// answered by the program's CMediaLibrary: a media's description text,
// whether its file is still there (a gone file is recorded missing in the
// library), and whether the library knows a path.
//
// UI thread only (the library's path index is read without its lock).

#include <string>

#include "storyboard/model/story_project.h"

class CMediaLibrary;

class CStoryLibraryHost : public IStoryMediaHost {
 public:
    // The library must outlive the host.
    explicit CStoryLibraryHost(CMediaLibrary& library) : m_library(library) {}

    std::string GetDescription(int mediaId) override;
    bool CheckMediaFile(int mediaId) override;
    bool HasMediaPath(const std::string& path) override;

 private:
    CMediaLibrary& m_library;
};
