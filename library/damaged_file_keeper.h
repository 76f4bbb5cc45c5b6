#pragma once
// Keeping a damaged library file: it is moved aside in its own folder under
// a name that says when it was found damaged, so that its bytes stay for a
// later repair while the library rebuilds or restores the file in its place.

#include <ctime>
#include <string>

// The name a damaged file is kept under: `path` + ".damaged-YYYY-MM-DD-HHMM"
// in local time, with "-2", "-3"... added for the n-th name of one minute.
std::string DamagedFileName(const std::string& path, std::time_t when, int number = 1);

// Renames the file at `path` to the first DamagedFileName that is not taken
// (an existing file is never replaced). The kept path; empty when the file
// could not be moved, with the reason in `error` (when given).
std::string KeepDamagedFile(const std::string& path, std::time_t when, std::string* error = nullptr);
