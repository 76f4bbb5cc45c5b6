#pragma once
// The recursive scan of a folder for supported media files.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/settings/file_dialog.h"

// Collects the supported files (IsSupportedMediaFile, unrestricted) below
// `folder`, at every depth. With `paths` every file's full path is appended
// (the list owns them); with `count` it is increased by one per file. Only a
// counting scan without list stops early: once *count has reached `limit`.
//
// Entries "." and ".." and entries that are neither folders nor regular
// files (devices, sockets, pipes, dangling links) are skipped, as are files
// whose path does not fit a 260-byte path block with its NUL (259 bytes
// at most). Symbolic links are followed, but each
// folder (by device and inode) is scanned once per call, so a link that
// points back up the tree ends there instead of recursing without end.
// Entries are taken in byte order of their names, so results do not depend
// on the file system's order. Folders that cannot be read are skipped.
void ScanFolderForMedia(const std::string& folder, CPathList* paths, int* count, int limit);

// The same walk (every depth, links followed once, byte order of names,
// 260-byte paths) over the files that `take` accepts (by path), all of them
// appended to `paths`. With `others` the regular files it refused are
// appended there, apart from hidden ones (names starting with a dot, and
// everything in hidden folders).
void ScanFolderForFiles(const std::string& folder, const std::function<bool(std::string_view)>& take,
                        CPathList* paths, std::vector<std::string>* others);
