#pragma once
// The temporary folder and unique temporary file names.

#include <string>

#include "platform/win/types.h"

// The user's own temporary folder, always with a trailing '/': the folder
// "corvala-<uid>" in $TMPDIR (when it is an absolute path, else /tmp), made
// with rights for the user alone (a looser one of the user's is tightened);
// when that name belongs to someone else or is not a folder, the user's
// $XDG_RUNTIME_DIR, else a fresh private folder beside it. Never a folder
// other users may write to.
std::string GetTempPath();

// Builds the name folder + prefix + hex number + ".tmp", where the prefix is
// at most the first three characters of `prefix` and the number is the low 16
// bits of `unique`, in upper-case hex. With `unique` != 0 the name is only
// formed. With `unique` == 0 numbers are tried, starting from one taken from
// the clock, until a file of that name can be created new (exclusively); the
// file is created empty and stays. Returns the number used, or 0 on failure
// (every number taken, or the folder unusable: GetLastError() tells), when
// `out` is left empty. With `unique` != 0 the result is `unique` itself.
UINT GetTempFileName(const std::string& folder, const std::string& prefix, UINT unique, std::string& out);
