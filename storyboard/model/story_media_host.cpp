/*
 * Answers the project's questions from the media library and folds absent values into plain ones:
 * a missing description becomes empty text, a media without a record an unavailable file.
 */
#include "storyboard/model/story_media_host.h"

#include "library/storage/tag_table.h"
#include "library/helpers/media_links.h"
#include "library/media_library.h"

std::string CStoryLibraryHost::GetDescription(int mediaId) {
    return m_library.GetFieldText(mediaId, kFieldDescription, 0).value_or(std::string());
}

bool CStoryLibraryHost::CheckMediaFile(int mediaId) {
    if (m_library.GetLinkState(mediaId) == kLinkNoRecord) return false;
    const std::string* path = m_library.GetMediaPath(mediaId);
    return CheckMediaLink(m_library, mediaId, path != nullptr ? path->c_str() : nullptr) == 0;
}

// Index 0 counts as found.
bool CStoryLibraryHost::HasMediaPath(const std::string& path) { return !path.empty() && m_library.FindMedia(path) >= 0; }
