#pragma once
// The recursive scan of a folder for supported media files.

#include <string>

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
