#pragma once
// File names of downloads: a remote name becomes a name inside the
// download folder and never a path out of it.

#include <string>
#include <string_view>

// The remote name as a local file name: control characters become '_';
// an empty name, "." or ".." (or one holding a '/') becomes "download".
std::string SafeDownloadName(std::string_view remoteName);
// Leading and trailing white space removed.
std::string TrimSpace(std::string_view text);
