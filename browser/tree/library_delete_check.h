#pragma once
// The check every command that removes media from the library runs first
// (the thumbnail view's Delete key, the media pane's tool bar, the main
// menu's Delete, the media tree's Delete Album).
//
// Media whose folder media detection watches may leave the library only
// together with their files: the next sync of the watched folders would
// find the files again and import them as new media, without the tags the
// user had given them.
//
// UI thread only.

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

class IBrowserHost;

// The first of the ids that names a media whose folder the host says is
// watched; -1 when there is none. Scene ids name no file of their own and
// are passed over, as are ids without a record.
std::int32_t FindWatchedMedia(IBrowserHost& host, const std::vector<std::int32_t>& ids);

// True when the removal must not happen: the files stay (deleteFiles is
// false) and one of the media lies in a watched folder. The search runs
// under the host's wait cursor; a refusal is told to the user (string
// 12127, over the owner window). With deleteFiles nothing is searched.
bool RefuseLibraryOnlyDelete(IBrowserHost& host, HWND owner, const std::vector<std::int32_t>& ids,
                             bool deleteFiles);
