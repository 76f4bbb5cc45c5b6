// The TV window's progress record as the capture control delivers it: the
// first byte picks the recording format (AVI, MPEG or another), the next
// four the bit rate, the next eight the free bytes, the rest is the record.
// A short record is refused; the elapsed time, its text, the size estimate
// and the split decision follow the documented formulas; a recording's
// name has its extension and lies in its folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>

#include "capture/tv/tv_recording_rules.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 13) return 0;
  const int format = data[0] % 3;
  const std::uint32_t bitRate = U32(data + 1);
  std::uint64_t freeBytes = 0;
  std::memcpy(&freeBytes, data + 5, sizeof freeBytes);
  const std::span<const std::uint8_t> record(data + 13, size - 13);

  TvProgress progress;
  const bool read = ReadTvProgress(record, &progress);
  Check(read == (record.size() >= 56));
  Check(!ReadTvProgress(record, nullptr));
  if (read) {
    Check(progress.elapsedMs == U32(record.data() + 12));
    Check(progress.pictures == U32(record.data() + 44));
    Check(progress.rateTimes100 == U32(record.data() + 52));
  }

  const std::uint32_t seconds = TvElapsedSeconds(format, progress);
  if (format == kTvFormatAvi) Check(seconds == progress.elapsedMs / 1000);
  if (format == kTvFormatMpeg) {
    const std::uint64_t expected = progress.rateTimes100 == 0 || progress.pictures == 0
                                       ? 0
                                       : std::uint64_t{progress.pictures} * 100 / progress.rateTimes100;
    Check(seconds == static_cast<std::uint32_t>(expected));
  }
  if (format != kTvFormatAvi && format != kTvFormatMpeg) Check(seconds == 0);

  const std::string text = TvElapsedText(seconds);
  Check(text.size() >= 8 && text[text.size() - 3] == ':' && text[text.size() - 6] == ':');
  Check(std::stoul(text.substr(text.size() - 2)) == seconds % 60);

  const std::uint64_t estimate = TvSizeEstimate(format, bitRate, progress.elapsedMs);
  const std::uint64_t whole = progress.elapsedMs / 1000;
  if (format == kTvFormatAvi) Check(estimate == std::uint64_t{bitRate / 1000} * whole);
  if (format == kTvFormatMpeg) Check(estimate == std::uint64_t{bitRate / 8} * whole);

  for (int counter = 0; counter < 3; ++counter) {
    const int next = TvNextSplitCounter(counter, format, estimate);
    const bool due = TvSplitDue(counter, format, estimate);
    if (format != kTvFormatAvi && format != kTvFormatMpeg) {
      Check(next == counter && !due);
    } else {
      Check(next == 0 || next == counter + 1);
      Check(!due || (next == counter + 1 && counter <= 1));
    }
  }
  Check(TvDiskTooLow(freeBytes) == ((freeBytes >> 20) * 9 / 10 <= 100));

  std::tm time{};
  time.tm_year = 100 + data[1] % 100;
  time.tm_mon = data[2] % 12;
  time.tm_mday = 1 + data[3] % 28;
  time.tm_hour = data[4] % 24;
  const std::string folder = "/nonexistent-corvala-folder";
  const std::string name = TvRecordingName(folder, time, format);
  if (format == kTvFormatAvi || format == kTvFormatMpeg) {
    Check(name.rfind(folder + "/", 0) == 0);
    Check(name.size() > 4 && name.substr(name.size() - 4) == (format == kTvFormatAvi ? ".avi" : ".mpg"));
  } else {
    Check(name.empty());
  }
  const std::string snapshot = TvSnapshotName(folder, time);
  Check(snapshot.rfind(folder + "/", 0) == 0 && snapshot.substr(snapshot.size() - 4) == ".bmp");
  return 0;
}
