#pragma once
// Moving a job's files into a folder target.

#include <string>

// True when every level of `path` is a folder or could be made one.
bool CreateFolderPath(const std::string& path);
// Moves `from` to `to`, replacing what is there; across file systems a
// copy then an unlink. False when the file is not at `to` afterwards.
bool MoveFileReplacing(const std::string& from, const std::string& to);
