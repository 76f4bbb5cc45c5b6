#pragma once
// The TV window's recording rules, plain functions: the elapsed time of a
// recording from the control's progress record, its text, the size
// estimate that starts a new file past a limit, and the free space below
// which recording stops.

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

// Recording formats of the settings' VideoFormat.
inline constexpr int kTvFormatAvi = 0;
inline constexpr int kTvFormatMpeg = 1;

// The size limits of the estimate (AVI and MPEG).
inline constexpr std::uint64_t kTvAviSplitEstimate = 3000000;
inline constexpr std::uint64_t kTvMpegSplitEstimate = 1000000;

// The progress record's fields (little-endian 32-bit): elapsed ms at 12,
// pictures written at 44, 100 x the frame rate at 52.
struct TvProgress {
  std::uint32_t elapsedMs = 0;
  std::uint32_t pictures = 0;
  std::uint32_t rateTimes100 = 0;
};
// False when the record is too short to hold them.
bool ReadTvProgress(std::span<const std::uint8_t> record, TvProgress* progress);

// Elapsed seconds: MPEG from pictures x 100 / rate (0 when either is 0),
// AVI from the milliseconds; 0 for other formats.
std::uint32_t TvElapsedSeconds(int videoFormat, const TvProgress& progress);
// The file's estimated size: AVI (rate / 1000) x s, MPEG (rate / 8) x s,
// with s the whole elapsed seconds; 0 for other formats. 64-bit: a long
// recording at a high rate does not wrap.
std::uint64_t TvSizeEstimate(int videoFormat, std::uint32_t bitRate, std::uint32_t elapsedMs);
// The split counter after one progress record: one more while the estimate
// is at or above the format's limit, else 0 (other formats keep it).
int TvNextSplitCounter(int counter, int videoFormat, std::uint64_t estimate);
// Whether this record ends the file and starts the next: at or above the
// limit on the first record of such a run (counter at most 1).
bool TvSplitDue(int counter, int videoFormat, std::uint64_t estimate);
// Nine tenths of the free MiB is 100 or less.
bool TvDiskTooLow(std::uint64_t freeBytes);
// "hh:mm:ss", each part at least two digits ("01:02:05", "10:00:00").
std::string TvElapsedText(std::uint32_t seconds);
// The recording's name: "<folder>/AVyyyymmdd_hhmmss.avi" or ".mpg"; empty
// for another format. A name already taken gets "_2", "_3" ...
std::string TvRecordingName(const std::string& folder, const std::tm& time, int videoFormat);
// The snapshot's name "<folder>/yyyymmdd_hhmmss.bmp", with "_2" ... when
// taken.
std::string TvSnapshotName(const std::string& folder, const std::tm& time);
