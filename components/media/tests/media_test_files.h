#pragma once
// Test media made with the ffmpeg command in the private test folder.

#include <string>

namespace corvala::testing {

// Runs `ffmpeg <args> <folder>/<name>` once per name and run; the path of
// the file, or "" when ffmpeg failed.
std::string MakeTestMedia(const std::string& name, const std::string& args);

// A tone of `seconds` seconds through lavfi (sine at 440 Hz) with the
// given extra output options, e.g. "-c:a libmp3lame -b:a 64k".
std::string MakeTone(const std::string& name, double seconds, const std::string& options);

}  // namespace corvala::testing
