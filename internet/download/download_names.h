#pragma once
// File names of downloads: a remote name becomes a name inside the
// download folder and never a path out of it.

#include <string>
#include <string_view>

// The remote name as a local file name: control characters, bytes that are
// not UTF-8 and '\' become '_'; an empty name, "." or ".." (or one holding a
// '/') becomes "download"; a name longer than a file name may be is cut
// between characters, keeping its extension.
std::string SafeDownloadName(std::string_view remoteName);
// "%XX" sequences as the bytes they stand for (a '%' without two hex digits
// stays as it is).
std::string DecodePercent(std::string_view text);
// The name a URL's path gives its file: the last segment, without query or
// fragment, percent-decoded and made safe ("caf%C3%A9.jpg" -> "café.jpg").
std::string UrlFileName(std::string_view urlPath);
// Leading and trailing white space removed.
std::string TrimSpace(std::string_view text);

// Claims a file in `folder` (ending in '/') for `name`: the name itself,
// else "stem_1.ext", "stem_2.ext", ... A new file is created empty, so that
// no other download takes the name (`*reused` false). A file an earlier
// download of the same `origin` left is taken again (`*reused` true): the
// same address fetched again replaces its own copy, never another file.
// Returns the path, or an empty string with errno set when the folder takes
// no new file.
std::string ClaimDownloadTarget(const std::string& folder, const std::string& name, const std::string& origin = {},
                                bool* reused = nullptr);
// The address a downloaded file came from, kept with the file (the extended
// attribute "user.xdg.origin.url", where the file system has them; empty
// without).
void SetDownloadOrigin(const std::string& path, const std::string& origin);
std::string GetDownloadOrigin(const std::string& path);
