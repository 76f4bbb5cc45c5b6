#pragma once
// Keeping a damaged library file: it gets a second name in its own folder
// that says when it was found damaged, so that its bytes stay for a later
// repair while the library's commit puts a restored or rebuilt file in its
// place. Until that commit the damaged file stays where it was, so a
// recovery that is interrupted leaves the library as damaged as it found
// it (and recovered again at the next open), never without the file.

#include <ctime>
#include <string>

// The name a damaged file is kept under: `path` + ".damaged-YYYY-MM-DD-HHMM"
// in local time, with "-2", "-3"... added for the n-th name of one minute.
std::string DamagedFileName(const std::string& path, std::time_t when, int number = 1);

// Gives the file at `path` the first DamagedFileName that is not taken (an
// existing file is never replaced): a hard link, or where the file system
// has none a copy written beside and renamed into place; the folder is
// synced, so the name is on the disk before the file is replaced. A kept
// name that already holds this file (the same file, or a copy with the
// same bytes: a recovery that stopped before its commit) is used again
// instead of a new one; `created` (when given) tells whether the name is
// new. The kept path; empty when the file could not be kept, with the
// reason in `error` (when given).
std::string KeepDamagedCopy(const std::string& path, std::time_t when, std::string* error = nullptr,
                            bool* created = nullptr);
