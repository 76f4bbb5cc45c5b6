/*
 * Works out the names and numbers a recording or snapshot needs from plain arguments. The two
 * base-name functions join folder, timestamp and extension; DvFreeFileName then probes the disk
 * for an unused variant. Nothing is created on disk, and no state is kept between calls.
 */
#include "capture/camera/dv_recording_names.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kDvVolumeStep = 5;
constexpr int kDvVolumeMax = 100;

std::string DvTimeStamp(const std::tm& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%4d%02d%02d_%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

}  // namespace

std::string DvRecordingBaseName(const std::string& folder, const std::tm& time, int videoFormat) {
  return folder + "/AV" + DvTimeStamp(time) + (videoFormat == 0 ? ".avi" : ".mpg");
}

std::string DvSnapshotBaseName(const std::string& folder, const std::tm& time) {
  return folder + "/" + DvTimeStamp(time) + ".bmp";
}

std::string DvFreeFileName(const std::string& path) {
  std::error_code error;
  // The error_code overload answers false instead of throwing when the status can't be read, so
  // such a path counts as free.
  if (!std::filesystem::exists(path, error)) return path;
  const std::filesystem::path original(path);
  const std::string stem = (original.parent_path() / original.stem()).string();
  const std::string ext = original.extension().string();
  for (int n = 2;; ++n) {
    std::string candidate = stem + "_" + std::to_string(n) + ext;
    if (!std::filesystem::exists(candidate, error)) return candidate;
  }
}

int DvRecordingProfileId(int profileId, int videoFormat, int deviceKind, bool mpegDevice) {
  int id = profileId;
  if (videoFormat == 0) id = deviceKind == kDvKindUsbCapture ? 0 : 1;
  // Must follow the AVI choice: an MPEG device's 0 or 1 from there becomes 7 too, while 3 with a
  // nonzero format stays 3.
  if (mpegDevice && id < 2) id = 7;
  return id;
}

int DvRecordFrameSize(int profileCombIndex) {
  static constexpr int kSizes[5][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
  int width = 320;
  int height = 240;
  if (profileCombIndex >= 0 && profileCombIndex < 5) {
    width = kSizes[profileCombIndex][0];
    height = kSizes[profileCombIndex][1];
  }
  // Index 2 gives (320 << 16) | 240 = 20971760.
  return (width << 16) | height;
}

int DvSteppedVolume(int volume, bool up) {
  return std::clamp(volume + (up ? kDvVolumeStep : -kDvVolumeStep), 0, kDvVolumeMax);
}
