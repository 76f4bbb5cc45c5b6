/*
 * Works out the figures and file names of a TV recording. A progress record is read into
 * TvProgress, which yields the elapsed time, and a size estimate made from the same elapsed
 * milliseconds drives the split counter and the split decision. No state is kept here: the caller
 * holds the counter and passes it back with the next record.
 */
#include "capture/tv/tv_recording_rules.h"

#include <cstdio>

#include "capture/camera/dv_recording_names.h"

namespace {

std::uint32_t TvReadU32(std::span<const std::uint8_t> record, std::size_t at) {
  return static_cast<std::uint32_t>(record[at]) | static_cast<std::uint32_t>(record[at + 1]) << 8 |
         static_cast<std::uint32_t>(record[at + 2]) << 16 | static_cast<std::uint32_t>(record[at + 3]) << 24;
}

std::uint64_t TvSplitLimit(int videoFormat) {
  return videoFormat == kTvFormatAvi ? kTvAviSplitEstimate : kTvMpegSplitEstimate;
}

}  // namespace

bool ReadTvProgress(std::span<const std::uint8_t> record, TvProgress* progress) {
  // The last field read starts at 52 and takes four bytes, hence 56; TvReadU32 itself checks no
  // bounds.
  if (progress == nullptr || record.size() < 56) return false;
  progress->elapsedMs = TvReadU32(record, 12);
  progress->pictures = TvReadU32(record, 44);
  progress->rateTimes100 = TvReadU32(record, 52);
  return true;
}

std::uint32_t TvElapsedSeconds(int videoFormat, const TvProgress& progress) {
  if (videoFormat == kTvFormatMpeg) {
    if (progress.pictures == 0 || progress.rateTimes100 == 0) return 0;
    // Widened first, as the product would wrap 32 bits above 42,949,672 pictures; 250 pictures at
    // 2500 (25 a second) give 10.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(progress.pictures) * 100 / progress.rateTimes100);
  }
  if (videoFormat == kTvFormatAvi) return progress.elapsedMs / 1000;
  return 0;
}

std::uint64_t TvSizeEstimate(int videoFormat, std::uint32_t bitRate, std::uint32_t elapsedMs) {
  const std::uint64_t seconds = elapsedMs / 1000;
  if (videoFormat == kTvFormatAvi) return (bitRate / 1000) * seconds;
  if (videoFormat == kTvFormatMpeg) return (bitRate / 8) * seconds;
  return 0;
}

int TvNextSplitCounter(int counter, int videoFormat, std::uint64_t estimate) {
  if (videoFormat != kTvFormatAvi && videoFormat != kTvFormatMpeg) return counter;
  return estimate >= TvSplitLimit(videoFormat) ? counter + 1 : 0;
}

bool TvSplitDue(int counter, int videoFormat, std::uint64_t estimate) {
  if (videoFormat != kTvFormatAvi && videoFormat != kTvFormatMpeg) return false;
  // Expects a counter already advanced by TvNextSplitCounter: the first record at the limit makes
  // it 1 and is due, the second makes it 2 and is not.
  return estimate >= TvSplitLimit(videoFormat) && counter <= 1;
}

// The division rounds down: 112 MiB gives 100 and is too low, 113 gives 101 and is not.
bool TvDiskTooLow(std::uint64_t freeBytes) { return (freeBytes >> 20) * 9 / 10 <= 100; }

std::string TvElapsedText(std::uint32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

std::string TvRecordingName(const std::string& folder, const std::tm& time, int videoFormat) {
  if (videoFormat != kTvFormatAvi && videoFormat != kTvFormatMpeg) return {};
  return DvFreeFileName(DvRecordingBaseName(folder, time, videoFormat));
}

std::string TvSnapshotName(const std::string& folder, const std::tm& time) {
  return DvFreeFileName(DvSnapshotBaseName(folder, time));
}
