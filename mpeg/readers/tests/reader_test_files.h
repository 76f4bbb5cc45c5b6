#pragma once
// Test files of the reader tests, made once per run with ffmpeg.

#include <filesystem>
#include <string>

namespace readertest {

// A program stream of `seconds` at 25 frames/s with GOPs of 12 pictures:
// MPEG-2 video of the size and MP2 audio (48 kHz, 192 kbit/s) unless
// videoOnly; elementary video stream when elementary.
std::filesystem::path MakeStream(const std::string& name, int width, int height, double seconds, bool videoOnly = false,
                                 bool elementary = false);

}  // namespace readertest
