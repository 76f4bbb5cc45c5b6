#pragma once
// The Data module's folder watch: while a folder is shown, a worker thread
// watches it and every folder below it for folders being made, deleted or
// renamed, and tells the folder tree (WM_FOLDERTREE_REFRESH, wParam 0,
// lParam 0) so that it can refresh the shown folder's sub-folders. Changes
// of files are not reported.
//
// There is one watch for the process; the folder tree and the file list
// stop it and start it again each time another folder is shown.
//
// The watch uses inotify on the folder and on every folder below it (new
// folders are watched as they appear), at most kMaxWatchedFolders folders
// taken breadth first (a trace line names the folder where it stopped), so
// that a watch of a large tree cannot use up the watches the library's
// directory watcher needs. The thread waits with poll on the inotify
// descriptor and an eventfd that stopping signals; stopping joins it with
// a bound of two seconds (a thread that has not ended by then is reported
// in the trace and left to end on its own: it owns every piece of state it
// uses, so that it never touches the next watch's).
//
// One refresh at a time waits to be handled: a burst of changes before the
// tree has handled the last refresh adds none. The message is delivered on
// the UI thread (through the window layer's queue, PostToUiThread).
//
// StopFolderWatch and StartFolderWatch: UI thread.

#include <cstddef>
#include <string>

#include "platform/win/types.h"

inline constexpr std::size_t kMaxWatchedFolders = 4096;
inline constexpr int kFolderWatchJoinMs = 2000;

// Watches `path` (a native absolute folder path) for `window`. A path
// without a native form ("C:\" of a folder that has none, "") starts no
// watch: watching the whole root file system would take every inotify
// watch there is. False when no watch was started; a folder that cannot be
// watched starts a thread that ends at once.
bool StartFolderWatch(HWND window, const std::string& path);
// Ends the watch (nothing when none runs). False when its thread did not
// end within the bound.
bool StopFolderWatch();

// Whether a watch thread runs now.
bool IsFolderWatchRunning();
// The number of folders the running watch has watches on (0 when none).
std::size_t FolderWatchFolderCount();
// The inotify records the running watch has read (files' included).
std::size_t FolderWatchRecordCount();
