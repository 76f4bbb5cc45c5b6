#pragma once
// CF_HDROP data: the DROPFILES block of a file drop. A 20-byte header
// (offset of the file list, the drop point, a non-client flag and a wide
// flag, each 32 bits little-endian) followed by the paths, each ended by a
// NUL, and one more NUL after the last. The program writes 8-bit (UTF-8)
// lists; wide (UTF-16) lists are read too.
//
// Plain C++; any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/win/types.h"

struct DROPFILES {
  DWORD pFiles = 20;  // offset of the file list
  POINT pt{};
  BOOL fNC = FALSE;
  BOOL fWide = FALSE;
};
constexpr std::size_t kDropFilesHeaderBytes = 20;

// The block for the paths (8-bit), with the drop point.
std::vector<BYTE> BuildDropFiles(const std::vector<std::string>& paths, POINT point = {}, BOOL nonClient = FALSE);

// The paths of a block, and its header when asked. Nothing for a block
// whose header is cut short, whose list offset lies outside it, or whose
// list does not end with its terminating NUL inside the block; empty paths
// end the list.
std::optional<std::vector<std::string>> ParseDropFiles(const std::vector<BYTE>& block, DROPFILES* header = nullptr);

// DragQueryFile: index 0xFFFFFFFF answers the number of paths; a path
// index answers its length and stores it in *path. 0 for a damaged block
// or an index past the end.
UINT DragQueryFile(const std::vector<BYTE>& block, UINT index, std::string* path);
