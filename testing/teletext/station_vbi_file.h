#pragma once
// VBI record files of a simulated TV station: page 100 of the station's
// name sent three times and closed, as raw 1440-sample lines, for the TV
// window's tests and the simulated tuners of CORVALA_EXTRA_TUNERS.

#include <filesystem>
#include <string>
#include <vector>

#include "testing/teletext/teletext_stream.h"

// The station's lines, 32 a frame (what the file holds, before sampling).
std::vector<SlicedFrame> StationFrames(const std::string& station);

// Page 100's header starts with `station`; its rows 1-23 read
// "<station> ROW <n>". False when the file cannot be written.
bool WriteStationVbiFile(const std::filesystem::path& path, const std::string& station);
