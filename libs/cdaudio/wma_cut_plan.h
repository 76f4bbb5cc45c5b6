#pragma once
// The plan of one WMA cut: the lengths of the parts (100-nanosecond units)
// fitted to the file's duration, and the names the parts are written under.

#include <cstdint>
#include <string>
#include <vector>

// Fits `cuts` to `duration`. Nothing changes unless the duration is
// positive, there is at least one cut and the last cut is 0. Then the
// cuts are summed in order: at the first cut where the running sum
// reaches the duration the list ends, with that cut shortened to what is
// left; a last cut of 0 reached before stands for the rest of the file.
void NormaliseWmaCuts(std::vector<std::int64_t>& cuts, std::int64_t duration);

// The next part's name: the source path without its extension, "_", the
// first number from 1 up whose file does not exist, ".wma".
std::string NextWmaOutputName(const std::string& sourcePath);

// True for a source the cutter refuses before anything else: none, empty,
// or a network address ("http…").
bool IsRefusedWmaSource(const char* path);
