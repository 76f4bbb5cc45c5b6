#pragma once
// VBI record files of a simulated TV station: page 100 of the station's
// name sent three times and closed, then the programme guide of the
// stations ALPHA and BETA on page 1DF with the time of day, as raw
// 1440-sample lines, for the TV window's tests and the simulated tuners of
// CORVALA_EXTRA_TUNERS.

#include <filesystem>
#include <string>
#include <vector>

#include "testing/teletext/guide_encoder.h"
#include "testing/teletext/teletext_stream.h"

// The guide every station file carries: the networks "ALPHA" and "BETA",
// two programmes each ("ALPHA NEWS" and "ALPHA FILM" from 06:00, "BETA
// SPORT" and "BETA MUSIC") on day kStationGuideMjd, sent at 05:30.
inline constexpr unsigned kStationGuideMjd = 61023;
SEpgGuide StationGuide();

// The station's lines, 32 a frame (what the file holds, before sampling).
std::vector<SlicedFrame> StationFrames(const std::string& station);

// Page 100's header starts with `station`; its rows 1-23 read
// "<station> ROW <n>". False when the file cannot be written.
bool WriteStationVbiFile(const std::filesystem::path& path, const std::string& station);
