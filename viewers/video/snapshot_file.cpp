/*
 * Names, sizes and writes one snapshot file. WriteSnapshotFile turns the clock's time into a name,
 * reserves that name as an empty file, settles the size and lets SaveSnapshotJpeg write over the
 * reservation. A failed save unlinks the path, so the empty reservation does not stay behind.
 */
#include "viewers/video/snapshot_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/resample.h"

namespace {

constexpr int kSnapshotJpegQuality = 90;
constexpr int kSnapshotNameTries = 10000;

}  // namespace

SnapshotClock SystemSnapshotClock() {
  return [] { return std::chrono::system_clock::now(); };
}

std::string SnapshotTimeName(std::chrono::system_clock::time_point utc) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const std::int64_t ms = duration_cast<milliseconds>(utc.time_since_epoch()).count();
  std::int64_t seconds = ms / 1000;
  std::int64_t milli = ms % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives 0 s and -1 ms,
  // turned into -1 s and 999 ms.
  if (milli < 0) {
    milli += 1000;
    --seconds;
  }
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&when, &parts) == nullptr) return std::to_string(ms);
  // tm_year counts from 1900 and tm_mon from 0. 1700000000123 ms gives "20231114221320123".
  return std::to_string(parts.tm_year + 1900) + std::to_string(parts.tm_mon + 1) + std::to_string(parts.tm_mday) +
         std::to_string(parts.tm_hour) + std::to_string(parts.tm_min) + std::to_string(parts.tm_sec) +
         std::to_string(milli);
}

std::string ReserveSnapshotPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return {};
  const std::string base = folder.back() == '/' ? folder + name : folder + "/" + name;
  for (int n = 1; n <= kSnapshotNameTries; ++n) {
    const std::string path = n == 1 ? base + ".jpg" : base + "_" + std::to_string(n) + ".jpg";
    // O_EXCL makes the test and the creation one step, so no other process can take the name in
    // between.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another try; a missing or unwritable folder would fail for the
    // next name too.
    if (errno != EEXIST) return {};
  }
  return {};
}

bool IsSnapshotSizeAllowed(std::int64_t width, std::int64_t height) {
  return width >= 1 && width <= kSnapshotMaxWidth && height >= 1 && height <= kSnapshotMaxHeight;
}

CSnapshotSize ChooseSnapshotSize(int frameWidth, int frameHeight, bool keepSize, int width, int height) {
  CSnapshotSize size{frameWidth, frameHeight, false};
  // An asked size out of range falls back to the frame's own size instead of failing.
  if (keepSize || !IsSnapshotSizeAllowed(width, height)) return size;
  if (width == frameWidth && height == frameHeight) return size;
  return {width, height, true};
}

bool SaveSnapshotJpeg(CBaseImage& frame, const std::string& path, const CSnapshotSize& size) {
  bool saved = false;
  if (!size.scaled) {
    saved = SaveJpegFile(frame, path.c_str(), kSnapshotJpegQuality, nullptr);
  } else {
    CImageBuffer scaled(size.width, size.height, 32);
    // The file is written only if scaling returned 1; either failure reaches the unlink below.
    saved = ResizeImageMmx(scaled, frame) == 1 && SaveJpegFile(scaled, path.c_str(), kSnapshotJpegQuality, nullptr);
  }
  if (!saved) ::unlink(path.c_str());
  return saved;
}

std::string WriteSnapshotFile(CBaseImage& frame, const std::string& folder, const SnapshotClock& clock,
                              bool keepSize, int width, int height) {
  const std::string path = ReserveSnapshotPath(folder, SnapshotTimeName(clock()));
  if (path.empty()) return {};
  const CSnapshotSize size = ChooseSnapshotSize(frame.GetWidth(), frame.GetHeight(), keepSize, width, height);
  return SaveSnapshotJpeg(frame, path, size) ? path : std::string();
}
