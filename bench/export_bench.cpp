// Folder backup with resized pictures, and the e-mail's medium attachments:
// our road (the picture decoded and fitted into its box with
// LoadImageFileScaled, written as JPEG by the backup folder writer) against
// vipsthumbnail making the same sizes at the same qualities, on the same
// files in the same run.
//
// The input is a set of 12-megapixel (4000 x 3000) JPEGs of quality 90,
// made at start by our encoder from a deterministic picture (gradients,
// shapes and a fixed noise pattern per file) and kept in the benchmark
// cache. Both sides run as processes of their own, one process for the
// whole set, so that each one's wall time, CPU time (user + system) and
// peak memory (the process's maximum resident size) are its own. Each job
// runs in three rounds, ours and theirs alternating with the order
// rotating each round and a sync before each side, into fresh folders;
// medians are printed as ours / theirs, lower is better. A round holds 60
// pictures by default, so that the whole run takes a few minutes on a
// shared machine.
//
//   export_bench [--count N]   (default 60 pictures a round)

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paired_rounds.h"
#include "export/backup/backup_folder_writer.h"
#include "export/backup/backup_target.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// One picture: smooth colour gradients, a few discs and bars, and a noise
// pattern of a fixed generator, so that the JPEG has the detail of a photo.
bool MakePicture(const fs::path& path, int index) {
  CImageBuffer image(kWidth, kHeight, 24);
  BYTE* bits = image.GetBits();
  if (!bits) return false;
  const std::int64_t pitch = image.GetPitch();
  std::uint32_t seed = 2463534242u + static_cast<std::uint32_t>(index) * 2654435761u;
  const int cx = 800 + (index * 37) % 2400;
  const int cy = 600 + (index * 53) % 1800;
  for (int y = 0; y < kHeight; ++y) {
    BYTE* row = bits + pitch * y;
    for (int x = 0; x < kWidth; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      const int noise = static_cast<int>(seed & 15) - 8;
      const int dx = x - cx;
      const int dy = y - cy;
      const bool disc = dx * dx + dy * dy < 500 * 500;
      const bool bar = ((x + index * 11) / 90) % 7 == 0;
      int b = x * 255 / kWidth;
      int g = y * 255 / kHeight;
      int r = (x + y + index * 20) * 255 / (kWidth + kHeight + 6000);
      if (disc) {
        r = 230 - r / 3;
        g = 90 + g / 4;
      }
      if (bar) b = 255 - b;
      row[x * 3 + 0] = static_cast<BYTE>(std::clamp(b + noise, 0, 255));
      row[x * 3 + 1] = static_cast<BYTE>(std::clamp(g + noise, 0, 255));
      row[x * 3 + 2] = static_cast<BYTE>(std::clamp(r + noise, 0, 255));
    }
  }
  return SaveJpegFile(image, path.c_str(), 90, nullptr);
}

std::vector<std::string> MakeInputs(int count) {
  const fs::path folder = corvala::bench::BenchCacheFolder("export_bench/v1");
  fs::create_directories(folder);
  std::vector<std::string> paths;
  int made = 0;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo_%03d.jpg", i);
    const fs::path path = folder / name;
    if (!fs::exists(path)) {
      const fs::path partial = folder / (std::string(name) + ".part");
      if (!MakePicture(partial, i)) return {};
      fs::rename(partial, path);
      ++made;
    }
    paths.push_back(path.string());
  }
  if (made > 0) std::printf("made %d of %d input pictures in %s\n", made, count, folder.c_str());
  return paths;
}

// ---- our side, run in a child process ---------------------------------------------------------

// The folder backup's picture export (the box of the longer side, the
// picture fitted into it, the JPEG written by the folder writer) or the
// e-mail's medium attachment (fitted into 800 x 600, quality 85).
int RunOurs(const std::string& mode, const std::string& list, const std::string& out) {
  std::ifstream in(list);
  const bool backup = mode == "backup";
  CBackupFolderWriter writer;
  writer.SetTarget(out);
  std::string path;
  int failed = 0;
  while (std::getline(in, path)) {
    // The size as the library holds it for the picture.
    const int width = kWidth;
    const int height = kHeight;
    int boxWidth = 0;
    int boxHeight = 0;
    if (backup) {
      BackupResizeBox(width, height, 1024, &boxWidth, &boxHeight);
    } else {
      boxWidth = 800;  // the e-mail's medium size, fitted
      boxHeight = 600;
    }
    CImageBuffer image(boxWidth, boxHeight, 32);
    if (!LoadImageFileScaled(path.c_str(), image, 0, 0, -1, true)) {
      ++failed;
      continue;
    }
    if (backup) {
      if (!writer.SaveResizedPicture(image, path, nullptr, kBackupKindPicture)) ++failed;
    } else {
      const fs::path target = fs::path(out) / fs::path(path).filename();
      if (!SaveJpegFile(image, target.c_str(), 85, nullptr)) ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}

int CountFiles(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// Width x height of one written picture.
std::string SizeOf(const fs::path& path) {
  auto image = LoadImageFile(path.c_str(), -1, -1, 0, 24, false);
  if (!image) return "unreadable";
  return std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight());
}

// One side's runs: the times of each and the largest peak memory.
struct SSide {
  corvala::bench::STimeSeries times;
  long peakKb = -1;
  bool failed = false;
  void Add(const corvala::bench::STimes& t) {
    if (!t.Ok()) {
      failed = true;
      return;
    }
    times.Add(t);
    peakKb = std::max(peakKb, t.peakKb);
  }
};

void Report(const char* what, const SSide& ours, const SSide& theirs) {
  if (ours.failed || theirs.failed) {
    std::printf("%-34s failed (ours %s, theirs %s)\n", what, ours.failed ? "failed" : "ok",
                theirs.failed ? "failed" : "ok");
    return;
  }
  const corvala::bench::STimes o = ours.times.Medians();
  const corvala::bench::STimes t = theirs.times.Medians();
  std::printf("%-34s wall %7.2f s / %7.2f s = %.2f   CPU %7.2f s / %7.2f s = %.2f   peak %6.1f MB / %6.1f MB\n",
              what, o.wall, t.wall, o.wall / t.wall, o.cpu, t.cpu, o.cpu / t.cpu, ours.peakKb / 1024.0,
              theirs.peakKb / 1024.0);
}

void EmptyFolder(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--ours") == 0) return RunOurs(argv[2], argv[3], argv[4]);
  int count = 60;
  constexpr int kRounds = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
  }
  corvala::bench::PrintMachineLoad("start");
  if (!corvala::bench::HaveTool("vipsthumbnail")) {
    std::printf("vipsthumbnail is missing (Debian libvips-tools): nothing to compare with\n");
    return 0;
  }
  const std::vector<std::string> inputs = MakeInputs(count);
  if (inputs.empty()) {
    std::printf("the input pictures could not be made\n");
    return 1;
  }
  const fs::path work = fs::temp_directory_path() / ("export_bench_" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path list = work / "inputs.txt";
  {
    std::ofstream out(list);
    for (const std::string& path : inputs) out << path << "\n";
  }
  std::printf("%d pictures of %dx%d (quality 90) a round; medians of %d rounds, ours / theirs (vipsthumbnail, "
              "lower is better), one process each\n",
              count, kWidth, kHeight, kRounds);

  struct Job {
    const char* what;
    const char* mode;
    const char* vipsSize;
    int quality;
  };
  const Job jobs[] = {
      {"backup to 1024 (quality 90)", "backup", "1024", 90},
      {"e-mail 800 x 600 (quality 85)", "mail", "800x600", 85},
  };
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (const Job& job : jobs) {
    const fs::path oursOut = work / (std::string(job.mode) + "_ours");
    const fs::path theirsOut = work / (std::string(job.mode) + "_theirs");
    std::vector<std::string> vips = {"vipsthumbnail", "--size", job.vipsSize, "-o",
                                     theirsOut.string() + "/%s.jpg[Q=" + std::to_string(job.quality) + "]"};
    vips.insert(vips.end(), inputs.begin(), inputs.end());
    SSide ours, theirs;
    corvala::bench::RunPairedRounds(
        {[&] {
           EmptyFolder(oursOut);
           ours.Add(corvala::bench::RunProcess({self, "--ours", job.mode, list.string(), oursOut.string()}));
         },
         [&] {
           EmptyFolder(theirsOut);
           theirs.Add(corvala::bench::RunProcess(vips));
         }},
        kRounds);
    Report(job.what, ours, theirs);
    const fs::path oursFirst = std::string(job.mode) == "backup" ? oursOut / "Picture" / "photo_000.jpg"
                                                                  : oursOut / "photo_000.jpg";
    std::printf("  files %d / %d, first picture %s / %s\n", CountFiles(oursOut), CountFiles(theirsOut),
                SizeOf(oursFirst).c_str(), SizeOf(theirsOut / "photo_000.jpg").c_str());
  }
  fs::remove_all(work);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
