#pragma once
// Camera-size photographs for the benchmarks that measure what a user feels
// with real pictures: 12 to 24 megapixel JPEGs (quality 90) of a
// photograph-like scene, each with a camera's Exif block (make, model, the
// date taken, shooting values). Sizes cycle through the common sensor
// formats, so a set of any length mixes them.
//
// The set is made once, on every core, into the user's cache folder and
// reused by later runs; a marker file tells how many pictures are complete.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "library/tests/exif_jpeg_maker.h"

namespace corvala::bench {

struct CCameraFormat {
  int width, height;
  const char* model;
};

// 12, 16, 18, 20 and 24 megapixels.
inline constexpr CCameraFormat kCameraFormats[] = {{4000, 3000, "ACME PX-12"},
                                                   {4608, 3456, "ACME PX-16"},
                                                   {5184, 3456, "ACME D18"},
                                                   {5472, 3648, "ACME D20"},
                                                   {6000, 4000, "ACME D24"}};

// The folder the set lives in; pictures are spread over one folder per
// 250 pictures, as a camera's card would be copied.
inline std::filesystem::path CameraPhotoFolder() { return BenchCacheFolder("camera-photos-12-24mp"); }

// The first `count` pictures of the set, made first where missing; empty
// when a picture cannot be written.
inline std::vector<std::filesystem::path> CameraPhotoSet(int count) {
  namespace fs = std::filesystem;
  const fs::path folder = CameraPhotoFolder();
  std::vector<fs::path> paths;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Card %02d/IMG_%05d.JPG", i / 250 + 1, i + 1);
    paths.push_back(folder / name);
  }
  int made = 0;
  if (std::ifstream marker(folder / "complete"); marker) marker >> made;
  if (made >= count) return paths;

  std::fprintf(stderr, "Making %d camera pictures (12-24 MP) in %s...\n", count - made, folder.c_str());
  std::atomic<int> next{made};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < count && !failed; i = next++) {
        const CCameraFormat& format = kCameraFormats[i % std::size(kCameraFormats)];
        corvala::testing::CExifJpegSpec spec;
        spec.width = format.width;
        spec.height = format.height;
        spec.scene = true;
        spec.seed = static_cast<std::uint32_t>(i + 1);
        spec.model = format.model;
        char date[32];
        std::snprintf(date, sizeof date, "2019:%02d:%02d %02d:%02d:%02d", 1 + i / 250 % 12, 1 + i % 28, 8 + i % 12,
                      i % 60, (i * 7) % 60);
        spec.dateTaken = date;
        std::error_code error;
        fs::create_directories(paths[i].parent_path(), error);
        if (!corvala::testing::WriteExifJpeg(paths[i].string(), spec)) failed = true;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (failed) return {};
  std::ofstream(folder / "complete") << count << "\n";
  return paths;
}

}  // namespace corvala::bench
