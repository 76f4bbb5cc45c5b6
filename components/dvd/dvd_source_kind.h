#pragma once
// What a path holds for the DVD player: a DVD-Video disc (a drive's node or
// a disc image), a folder holding VIDEO_TS, the VIDEO_TS folder itself, a
// folder holding VIDEO_TS.IFO under another name, or nothing playable.

#include <string>

inline constexpr int kDvdSourceDisc = 0;
inline constexpr int kDvdSourceParentFolder = 8;
inline constexpr int kDvdSourceVideoTsFolder = 9;
inline constexpr int kDvdSourceOtherFolder = 10;
inline constexpr int kDvdSourceNone = -1;

// The kind of a file or folder path; a disc is checked by reading its
// video manager's information. `navPath` (may be null) receives the path
// that the navigation opens: for a folder of another name, a private folder
// whose VIDEO_TS links to it (made under `workFolder`).
int ClassifyDvdPath(const std::string& path, const std::string& workFolder, std::string* navPath);

// True when the DVD reader opens the path and reads its video manager, its
// information files' headers and tables lying inside the files. Otherwise
// `reason` (may be null) receives why the disc is refused.
bool IsReadableDvdVideo(const std::string& navPath, std::string* reason = nullptr);
