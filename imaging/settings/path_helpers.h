#pragma once
// Path helpers of the program, on std::string: no join can overrun a buffer.
//
// Paths are native POSIX paths in UTF-8. Every helper takes both '/' and '\'
// as separators, so that paths stored in Windows form read back; paths that
// the helpers build use '/'. A path that starts with a drive letter ("C:\")
// is a stored Windows path: it is never opened or created as a native one
// (map it through the drive model first, drive_model.h).
//
// Several of the program's files keep a path in a field of 260 bytes
// (MAX_PATH, the terminating NUL included). In memory a path may be longer;
// StorePathField refuses, with a clear error, a path that does not fit such
// a field instead of cutting it.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/types.h"

// Bytes of a stored path field, its NUL included.
inline constexpr std::size_t kStoredPathBytes = MAX_PATH;

// Whether the path fits a field of `fieldBytes` with its NUL.
bool FitsStoredPath(std::string_view path, std::size_t fieldBytes = kStoredPathBytes);

// Copies the path and its NUL into the field, zero-filling the rest of it.
// Throws EMyError (message "Path too long to store (N bytes, at most M):
// path") when it does not fit; the field is then left unchanged.
void StorePathField(char* field, std::size_t fieldBytes, std::string_view path);

// The path held by a field: up to its first NUL, never past the field.
std::string ReadPathField(const char* field, std::size_t fieldBytes);

// Whether the path begins with a drive letter and a colon ("C:", "d:\x").
bool IsDrivePath(std::string_view path);

// Whether the file or folder exists (false for an empty or drive path).
bool PathExists(const std::string& path);

// Creates every missing folder of the path, from the first one below the
// root down to the path itself; folders that exist are left alone. True when
// the path is a folder afterwards (so an existing folder is success); false
// for an empty or drive path.
bool CreateFolderTree(const std::string& path);

// The file name part: the text after the last separator.
std::string_view GetFileNamePart(std::string_view path);

// The extension of the file name part with its dot ("" when it has none).
std::string_view GetFileExtension(std::string_view path);

// The path with its extension replaced by `extension` (given with its dot),
// or with it appended when the name has none.
std::string ChangeFileExtension(std::string_view path, std::string_view extension);

// The path without the extension of its file name part.
std::string RemoveFileExtension(std::string_view path);

// The folder and the file joined: a file that is absolute (starting with a
// separator or a drive letter) replaces the folder; "." parts are dropped and
// ".." parts remove the part before them (never above the root). Separators
// become '/'. An empty folder gives the file, an empty file the folder.
std::string CombinePath(std::string_view folder, std::string_view file);

// CombinePath, then the suffix appended (for example ".UI").
std::string CombinePathWithSuffix(std::string_view folder, std::string_view file, std::string_view suffix);

// The path without its last part and the separator before it; a root stays
// ("/a" -> "/", "C:\a" -> "C:\"); a path without separator gives "".
std::string RemoveFileSpec(std::string_view path);

// The folder that holds the path's last part: one trailing separator is
// ignored ("/a/b/" -> "/a"), then RemoveFileSpec.
std::string GetParentFolder(std::string_view path);

// The folder of the program file joined with the relative file (CombinePath;
// its '\' separators become '/'). The program's own code and its servers all
// answer with the program's folder, whatever the module. False (and `out`
// empty) when the program's path cannot be read.
bool GetModuleFilePath(HMODULE module, std::string& out, std::string_view relativeFile);

// The tail of the path that holds its last folder name and its file name
// ("/photos/2004/a.jpg" -> "2004/a.jpg"); the whole path when it has no
// folder part.
std::string_view GetLastFolderAndName(std::string_view path);
