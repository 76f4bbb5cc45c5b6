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
// whose VIDEO_TS links to it (made under `workFolder`); where the disc's
// BUP copies stand in for damaged IFO files, the private folder that
// PrepareDvdNavigation makes.
int ClassifyDvdPath(const std::string& path, const std::string& workFolder, std::string* navPath);

// The folder under which private folders for the navigation are made.
std::string DvdWorkFolder();

// Checks every information table of the disc at `navPath` the navigation
// will follow (dvd_info_check.h) and gives the path to hand it: `navPath`
// itself, or, for a folder whose IFO file is damaged while its BUP copy is
// whole or whose BUP copy differs from its whole IFO file, a private
// folder under `workFolder` whose VIDEO_TS links to the folder's files
// with both names of each information file on the copy checked (the
// reader takes the BUP on its own when it finds fault with the IFO). A
// disc image or drive is refused in either case. False, with why in
// `reason` (either may be null), when the disc cannot be played.
bool PrepareDvdNavigation(const std::string& navPath, const std::string& workFolder, std::string* usePath,
                          std::string* reason);

// True when PrepareDvdNavigation accepts the disc. Otherwise `reason` (may
// be null) receives why the disc is refused.
bool IsReadableDvdVideo(const std::string& navPath, std::string* reason = nullptr);
