#pragma once
// The rules of the program's command line and the hand-over file of a
// second instance. Plain functions over texts and files; CMainApp and the
// main frame post what they find (WM_START_DVD, WM_OPEN_PROJECT_FILE,
// WM_OPEN_FILE_LIST).
//
// The line the rules read is the program's arguments joined by blanks,
// each in double quotes, so that every argument stays one whole entry.
// Paths and entries are kept at any length.

#include <optional>
#include <string>
#include <vector>

// The arguments (after the program name) as one line: each in double
// quotes, joined by single blanks; "" for none.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// Whether "-DVD" (case-sensitive) starts at a position from 0 to 3.
bool HasDvdSwitch(const std::string& line);

// The first path ending in ".mws" (found without regard to case), as it
// stands in the line: walking back from the ".mws", a colon sets a
// drive-seen mark; the walk stops at a double quote or, once the mark is
// set, at a blank; the path starts after the stopping character (or at the
// start of the line). Nothing when the line names no ".mws".
std::optional<std::string> FindProjectFilePath(const std::string& line);

// The path made absolute against the current folder (an absolute path
// stays as it is).
std::string MakeAbsolutePath(const std::string& path);

// The media paths of the line: when it holds a double quote, every text
// between a pair of double quotes (text outside quotes is dropped, empty
// texts too); otherwise the pieces between blanks longer than 3 characters.
std::vector<std::string> SplitCommandLineFiles(const std::string& line);

// ---- the hand-over file ---------------------------------------------------------------------

// "quillon.tmp" in the user's runtime folder (app/runtime_folder.h), which
// holds the instance lock too: the second instance writes it where the
// running instance of the same user reads it. Empty when the user has no
// such folder.
inline constexpr const char* kHandOverFileName = "quillon.tmp";
std::string GetHandOverFilePath();

// The file's bytes, little-endian: a 16-bit length n = text length + 1, then
// the text and its NUL; a null line is the length 0 alone. Empty for a line
// too long for the 16-bit length.
std::string EncodeHandOver(const std::optional<std::string>& line);
// The line of the file's bytes. Nothing when the bytes are shorter than the
// length says or the text does not end with its NUL; a length of 0 gives a
// null line (std::nullopt inside).
struct HandOverRead {
  bool valid = false;
  std::optional<std::string> line;
};
HandOverRead DecodeHandOver(const std::string& bytes);

// Writes the file through a temporary name in the same folder, readable and
// writable by the user only, renamed into place. On failure an older file
// is removed, so that nobody reads a line of an earlier instance; false.
// An empty path writes nothing (false).
bool WriteHandOverFile(const std::string& path, const std::optional<std::string>& line);
// The file's line; `valid` false when the file is missing, unreadable,
// short or unterminated.
HandOverRead ReadHandOverFile(const std::string& path);
