#pragma once
// The one rule by which the watcher, the excluded media list and the
// detection code decide that two paths name the same file or that a path
// lies in a folder: the media library's own path comparison (the order of
// CPathIndex's keys), so that a path the library holds and a path these
// parts hold agree. A folder matches as a prefix only on a separator
// boundary ("Pics2" is not inside "Pics").

#include <string>
#include <string_view>

// Whether the two paths name the same entry under the library's rule.
bool IsSamePath(std::string_view a, std::string_view b);

// Whether `path` is `folder` or lies below it. Trailing separators of the
// folder are ignored; both '/' and '\' separate.
bool IsPathInFolder(std::string_view path, std::string_view folder);

// The path without trailing separators ("/" stays "/").
std::string_view TrimTrailingSeparators(std::string_view path);
