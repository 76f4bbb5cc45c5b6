#pragma once
// What an FTP server says about its directories: the entries of an MLSD or
// LIST ("ls -l" lines) listing and the path of a 257 reply. Names that
// could lead out of the directory ('/', '\', ".", ".."), names holding a
// line end or a NUL (they would split a command) and empty names are
// dropped.

#include <string>
#include <string_view>
#include <vector>

struct FtpListEntry {
  enum Kind { kFile, kDirectory, kLink };  // kLink: a symbolic link, file or directory
  std::string name;
  Kind kind = kFile;
  bool operator==(const FtpListEntry&) const = default;
};

// The entries of a whole MLSD reply ("fact=value;... name" lines); the
// current and parent directory entries are left out.
std::vector<FtpListEntry> ParseMlsdListing(std::string_view text);
// The entries of a whole LIST reply in "ls -l" form; "total" lines and
// lines of another form are left out; a link's " -> target" is cut.
std::vector<FtpListEntry> ParseListListing(std::string_view text);
// '257 "/a ""b"" c" ...': the quoted path ("" stands for one '"'). False
// for another code or without a closing quote.
bool ParsePwdReply(std::string_view reply, std::string* path);
