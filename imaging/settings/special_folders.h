#pragma once
// The special folders of the user by the program's own kind codes, on the
// XDG folders:
//
// | kind | folder | here |
// |---|---|---|
// | 0 | common application data | the data home |
// | 1 | common documents | the documents folder |
// | 2 | common music | the music folder |
// | 3 | common pictures | the pictures folder |
// | 4 | common video | the videos folder |
// | 5 | application data | the data home ($XDG_DATA_HOME, else ~/.local/share); the program's own data folder, GetUserDataFolder(), lies below it |
// | 6 | My Documents | $XDG_DOCUMENTS_DIR, else the user-dirs.dirs entry, else ~/Documents |
// | 7 | My Music | $XDG_MUSIC_DIR, else the user-dirs.dirs entry, else ~/Music |
// | 8 | My Pictures | $XDG_PICTURES_DIR, ..., else ~/Pictures |
// | 9 | My Videos | $XDG_VIDEOS_DIR, ..., else ~/Videos |
// | 10 | CD burning area | GetUserDataFolder() + "/CD Burning" |
//
// The user folders come from GetXdgUserFolder (platform/win/module_path.h),
// which the shell namespace's folders use too.
//
// A machine has no shared writable folders for all users here, so the
// common kinds give the user's own. The temporary folder is GetTempPath()
// of platform/win/temp_file.h ($TMPDIR).

#include <string>

#include "platform/win/module_path.h"  // GetXdgUserFolder, the lookup of the XDG kinds

enum ShellFolderKind : int {
  kShellFolderCommonAppData = 0,
  kShellFolderCommonDocuments = 1,
  kShellFolderCommonMusic = 2,
  kShellFolderCommonPictures = 3,
  kShellFolderCommonVideo = 4,
  kShellFolderAppData = 5,
  kShellFolderMyDocuments = 6,
  kShellFolderMyMusic = 7,
  kShellFolderMyPictures = 8,
  kShellFolderMyVideos = 9,
  kShellFolderCdBurnArea = 10,
};

// Puts the folder of the kind into *out and returns 1, or returns 0 (for a
// null out, an unknown kind, or a folder that `create` asked for and that
// could not be made). With `create` a missing folder is made with all its
// parents. The kinds that older systems lack are refused or built from a
// base kind as the Windows version kind (windows_version.h) says; this
// system is always the newest kind, which has them all.
int GetShellFolderPath(int kind, std::string* out, bool create);

// The same for a given Windows version kind (1 95 ... 6 XP or later).
int GetShellFolderPathForVersion(int kind, int windowsVersionKind, std::string* out, bool create);

// The folder the program proposes for the files it writes for the user
// (exported movies, disc images, DVD output, captures): the documents folder
// (kind 6), made when missing; the home folder when it cannot be made. Never
// a drive letter.
std::string GetDefaultOutputFolder();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string GetDataHomeFolder();
