// The device library against libburn on the same disc image in the same
// run: eight drives over one 700 MB image. Ours: haskel.so loaded as an
// outside program loads it (dlopen), its drives simulated MMC drives whose
// discs read the image; per round ubsInitDevice, then for each drive the
// disc flags, the book type, the space and the disc record. Theirs:
// libburn's stdio: pseudo-drives on the same image; per round each drive
// grabbed, its disc status, read capacity and free space asked, released.
// Prints "ours / theirs" (time per round; lower is better): the medians of
// several series of rounds, ours and theirs alternating which goes first,
// with the machine's load.
//
// devmgr_bench [rounds] [folder] [series]: rounds per series (default 500);
// the folder (default $TMPDIR) holds the image, removed at the end; series
// (default 7).

#include <dlfcn.h>
#include <libburn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "idl/haskel.h"
#include "libs/devmgr/testing/simulated_mmc_drive.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;
// libburn.h declares its API inside namespace burn when compiled as C++.
using namespace burn;

namespace {

constexpr int kDrives = 8;
constexpr std::uint32_t kBlocks = 358400;  // 700 MB

CSimulatedDriveSource g_source;

// A 700 MB ISO 9660 image: genisoimage's volume of one small file, grown
// (sparse) to 700 MB with its volume size set to match.
bool MakeImage(const fs::path& folder, const fs::path& image) {
  fs::create_directories(folder / "content");
  std::ofstream(folder / "content" / "readme.txt") << "device library benchmark\n";
  const std::string make = "genisoimage -quiet -V BENCH -o '" + image.string() + "' '" + (folder / "content").string() + "'";
  if (std::system(make.c_str()) != 0) return false;
  fs::resize_file(image, std::uintmax_t{kBlocks} * 2048);
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  const unsigned char both[8] = {kBlocks & 0xFF, (kBlocks >> 8) & 0xFF, (kBlocks >> 16) & 0xFF, 0,
                                 0, (kBlocks >> 16) & 0xFF, (kBlocks >> 8) & 0xFF, kBlocks & 0xFF};
  file.seekp(16 * 2048 + 80);
  file.write(reinterpret_cast<const char*>(both), 8);
  return static_cast<bool>(file);
}

template <class F>
double Seconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) IMmcDriveSource* CorvalaMmcDriveSource() { return &g_source; }

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int series = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp")) / "devmgr-bench";
  fs::remove_all(folder);
  const fs::path image = folder / "disc.iso";
  if (!MakeImage(folder, image)) {
    std::fprintf(stderr, "devmgr_bench: cannot make the image\n");
    return 1;
  }

  for (int i = 0; i < kDrives; ++i) {
    auto drive = std::make_shared<CSimulatedDrive>(std::vector<std::uint16_t>{0x08, 0x09, 0x0A, 0x10, 0x11, 0x1A, 0x1B},
                                                   "BENCH WRITER");
    drive->Insert(ClosedCdR(image.string(), kBlocks));
    drive->SetRecording(false);
    g_source.Add("bench" + std::to_string(i), 'E' + i, 0, i, 0, drive);
  }
  void* haskel = dlopen(HASKEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!haskel) {
    std::fprintf(stderr, "devmgr_bench: %s\n", dlerror());
    return 1;
  }
  const auto init = reinterpret_cast<decltype(&ubsInitDevice)>(dlsym(haskel, "ubsInitDevice"));
  const auto flagsOf = reinterpret_cast<decltype(&ubsGetDiscInfoEx)>(dlsym(haskel, "ubsGetDiscInfoEx"));
  const auto bookOf = reinterpret_cast<decltype(&ubsGetDiscInfoWithBookType)>(dlsym(haskel, "ubsGetDiscInfoWithBookType"));
  const auto spaceOf = reinterpret_cast<decltype(&ubsGetDiscSpaceInfo)>(dlsym(haskel, "ubsGetDiscSpaceInfo"));
  const auto infoOf = reinterpret_cast<decltype(&ubsGetInfo)>(dlsym(haskel, "ubsGetInfo"));
  const auto initVr = reinterpret_cast<decltype(&ubsInitVRControl)>(dlsym(haskel, "ubsInitVRControl"));
  const auto release = reinterpret_cast<decltype(&ubsReleaseDevice)>(dlsym(haskel, "ubsReleaseDevice"));
  const auto releaseVr = reinterpret_cast<decltype(&ubsReleaseVRControl)>(dlsym(haskel, "ubsReleaseVRControl"));
  initVr();

  if (burn_initialize() != 1) {
    std::fprintf(stderr, "devmgr_bench: libburn does not start\n");
    return 1;
  }
  burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("SORRY"), const_cast<char*>("devmgr_bench: "));

  long long oursCapacity = 0, oursFree = 0;
  const auto ours = [&] {
    for (int r = 0; r < rounds; ++r) {
      init();
      for (int i = 0; i < kDrives; ++i) {
        int flags = 0, book = 0, capacity = 0, freeBlocks = 0, used = 0, blockSize = 0;
        flagsOf(i, &flags);
        bookOf(i, &flags, &book);
        spaceOf(i, &capacity, &freeBlocks, &used, &blockSize);
        ubsDiscInfoRecord record{};
        infoOf(i, &record);
        oursCapacity = capacity;
        oursFree = freeBlocks;
      }
    }
  };
  long long theirCapacity = 0, theirFree = 0;
  bool theirsOk = true;
  const std::string address = "stdio:" + image.string();
  const auto theirs = [&] {
    for (int r = 0; r < rounds && theirsOk; ++r) {
      for (int i = 0; i < kDrives; ++i) {
        burn_drive_info* info = nullptr;
        if (burn_drive_scan_and_grab(&info, const_cast<char*>(address.c_str()), 0) != 1) {
          theirsOk = false;
          break;
        }
        burn_drive* drive = info[0].drive;
        burn_disc_get_status(drive);
        int capacity = 0;
        burn_get_read_capacity(drive, &capacity, 0);
        burn_write_opts* opts = burn_write_opts_new(drive);
        theirFree = burn_disc_available_space(drive, opts) / 2048;
        burn_write_opts_free(opts);
        theirCapacity = capacity;
        burn_drive_release(drive, 0);
        burn_drive_info_free(info);
      }
    }
  };
  double load[3] = {};
  const bool loadKnown = getloadavg(load, 3) == 3;
  std::vector<double> oursTimes, theirTimes, ratios;
  for (int s = 0; s < series && theirsOk; ++s) {
    double a = 0, b = 0;
    if (s % 2 == 0) {
      a = Seconds(ours);
      b = Seconds(theirs);
    } else {
      b = Seconds(theirs);
      a = Seconds(ours);
    }
    oursTimes.push_back(a);
    theirTimes.push_back(b);
    ratios.push_back(a / b);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  releaseVr();
  release();
  burn_finish();
  dlclose(haskel);
  fs::remove_all(folder);
  if (!theirsOk) {
    std::fprintf(stderr, "devmgr_bench: libburn cannot grab the image\n");
    return 1;
  }
  std::printf("devmgr_bench: %d drives on one %u-block image, %d series of %d rounds\n", kDrives, kBlocks, series,
              rounds);
  if (loadKnown) std::printf("  load: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("  ours: capacity %lld free %lld; libburn: capacity %lld free %lld\n", oursCapacity, oursFree,
              theirCapacity, theirFree);
  std::printf("  per series:");
  for (const double ratio : ratios) std::printf(" %.2f", ratio);
  std::printf("\n  per round (medians): ours %.3f ms / theirs %.3f ms = %.2f (median of the series' ratios %.2f)\n",
              1000 * median(oursTimes) / rounds, 1000 * median(theirTimes) / rounds,
              median(oursTimes) / median(theirTimes), median(ratios));
  return 0;
}
