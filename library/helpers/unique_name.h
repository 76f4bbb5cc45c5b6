#pragma once
// Unique file names for copies and temporary files.

#include <string>

// A path in `folder` (null or empty: the temporary folder) that no file or
// folder holds yet, for the file name of `path`: folder + name + extension
// when that is free, else folder + name + "(n)" + extension for n = 1, 2 ...
// (the first free one). "x.jpg" in a folder holding x.jpg and x(1).jpg gives
// x(2).jpg. False (and `out` empty) for a path without file name or when no
// number is free.
bool MakeUniqueTempName(const std::string& path, std::string& out, const char* folder);
