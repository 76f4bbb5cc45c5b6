/*
 * Joins the storyboard to the profile, the open library and the project loader through thin
 * adapters. The media host asks its getter for the library on each call, so it follows the
 * application when the library opens, changes or closes.
 */
#include "app/app_story_links.h"

#include "library/media_library.h"
#include "platform/win/trace_file.h"
#include "storyboard/model/story_media_host.h"

std::string CAppRecentProjectStore::Read(const char* section, const char* entry) {
    return m_profile.GetProfileString(section, entry, "");
}

bool CAppRecentProjectStore::Write(const char* section, const char* entry, const std::string& text) {
    return m_profile.WriteProfileString(section, entry, text);
}

// The getter is tested before the call because calling an empty std::function throws. No library
// gives an empty description.
std::string CAppStoryMediaHost::GetDescription(int mediaId) {
    CMediaLibrary* library = m_library ? m_library() : nullptr;
    return library != nullptr ? CStoryLibraryHost(*library).GetDescription(mediaId) : std::string();
}

bool CAppStoryMediaHost::CheckMediaFile(int mediaId) {
    CMediaLibrary* library = m_library ? m_library() : nullptr;
    return library != nullptr && CStoryLibraryHost(*library).CheckMediaFile(mediaId);
}

bool CAppStoryMediaHost::HasMediaPath(const std::string& path) {
    CMediaLibrary* library = m_library ? m_library() : nullptr;
    return library != nullptr && CStoryLibraryHost(*library).HasMediaPath(path);
}

int CAppCollectionProject::LoadProjectFile(const std::string& path) {
    std::string error;
    const int result = m_project.LoadProjectFile(path, &error);
    // A result of 0 means the load failed; the reason goes to the trace, and the caller gets only
    // the number.
    if (result == 0) WriteTrace(0, "The project file %s was not loaded: %s\n", path.c_str(), error.c_str());
    return result;
}
