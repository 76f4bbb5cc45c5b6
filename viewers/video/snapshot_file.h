#pragma once
// Snapshots of the video being shown: the file name made from the UTC time,
// a name that never replaces an existing file, the size the picture is
// saved at, and the JPEG written at quality 90.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class CBaseImage;

// The clock snapshot names are read from (tests inject a fixed one).
using SnapshotClock = std::function<std::chrono::system_clock::time_point()>;
SnapshotClock SystemSnapshotClock();

// The UTC year, month, day, hour, minute, second and milliseconds written in
// decimal one after the other, without leading zeros or separators.
std::string SnapshotTimeName(std::chrono::system_clock::time_point utc);

// Creates, exclusively, folder + "/" + name + ".jpg", or when that exists
// name + "_2.jpg", "_3.jpg" … (the unpadded time digits of two moments can
// give the same name, and two snapshots can fall in one millisecond). The
// empty file is left for the writer; "" when none can be created (the folder
// is missing or not writable, or no free name among the first 10,000).
std::string ReserveSnapshotPath(const std::string& folder, const std::string& name);

// The widest and tallest size a snapshot can be asked to have.
constexpr int kSnapshotMaxWidth = 3999;
constexpr int kSnapshotMaxHeight = 2999;
// Whether the snapshot dialog takes a custom size.
bool IsSnapshotSizeAllowed(std::int64_t width, std::int64_t height);

// The size a frame is saved at: its own when keepSize is set, the asked size
// is too large (or not positive), or the frame already has it; the asked
// size otherwise.
struct CSnapshotSize {
  int width = 0;
  int height = 0;
  bool scaled = false;
};
CSnapshotSize ChooseSnapshotSize(int frameWidth, int frameHeight, bool keepSize, int width, int height);

// Writes the frame as a JPEG of quality 90 at the chosen size (scaled into
// a new 32-bit image when it differs). False, with the file removed, when
// scaling or writing fails.
bool SaveSnapshotJpeg(CBaseImage& frame, const std::string& path, const CSnapshotSize& size);

// The whole snapshot file: a reserved name in the folder for the clock's
// time, then the JPEG. The path written, "" when nothing was saved.
std::string WriteSnapshotFile(CBaseImage& frame, const std::string& folder, const SnapshotClock& clock,
                              bool keepSize, int width, int height);
