#pragma once
// Where the program and the user's data live, and path helpers that accept
// both '/' and '\' as separators, so that paths stored in Windows form read
// back.

#include <string>
#include <string_view>

// The running executable's full path (from /proc/self/exe); empty when it
// cannot be read.
std::string GetProgramPath();

// The folder of the running executable, without a trailing separator.
std::string GetProgramFolder();

// The per-user data folder: $XDG_DATA_HOME (when set to an absolute path,
// else ~/.local/share) + "/Tervel ZUZ OdaDuv/RodEdu Reriro", without a
// trailing separator. The folder is not created here.
std::string GetUserDataFolder();

// The user's home folder: $HOME, else the password database's entry.
std::string GetHomeFolder();

// An XDG user folder (xdg-user-dirs): the environment variable `variable`
// (for example "XDG_DOCUMENTS_DIR") when it holds an absolute path, else its
// entry in $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config; "$HOME/..."
// or an absolute path), else the home folder + "/" + fallbackName. No
// trailing separator; the folder is not created here. Program code asks for
// folders by kind through GetShellFolderPath (imaging/settings/
// special_folders.h).
std::string GetXdgUserFolder(const char* variable, const char* fallbackName);

// ---- path helpers -------------------------------------------------------------
bool IsPathSeparator(char c);

// The part after the last separator ("C:\\a\\b.jpg" -> "b.jpg"; a path
// ending in a separator gives "").
std::string_view PathFileName(std::string_view path);

// The part before the last separator, without it ("C:\\a\\b.jpg" ->
// "C:\\a"); "/" for a file in the root; "" when the path has no separator.
std::string_view PathFolder(std::string_view path);

// The extension of the file name part with its dot (".jpg"), from the last
// dot of the name; "" when the name has no dot.
std::string_view PathExtension(std::string_view path);

// The file name part without its extension.
std::string_view PathStem(std::string_view path);

// folder + '/' + name, adding the separator only when `folder` does not end
// in one; an empty folder gives `name`.
std::string PathJoin(std::string_view folder, std::string_view name);

// The path with every '\' turned into '/'.
std::string ToSlashSeparators(std::string_view path);
