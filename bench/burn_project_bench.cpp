// The disc project over a large tree: 100,000 small files in 10,000
// folders. Timed: AddPath of the top folder, then the size with the
// file-system overhead, the file count and the spreading over 703 MB discs
// (files of 140 KB: about 20 discs). In the same run the same tree through
// `find -type f | wc -l` with `du -s --apparent-size`, and through
// `xorriso -as mkisofs -print-size -J -R`. Printed as "ours / theirs".
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "burning/project/burn_project.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double TimeCommand(const std::string& command, std::string* output) {
  const auto start = Clock::now();
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  if (output) *output = out;
  return Seconds(start);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/burn_project_bench_XXXXXX";
  const fs::path top = fs::path(mkdtemp(pattern)) / "top";
  constexpr int kFolders = 10000;
  constexpr int kFilesPerFolder = 10;
  for (int d = 0; d < kFolders; ++d) {
    const fs::path folder = top / ("g" + std::to_string(d / 100)) / ("d" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      // Sparse files: sizes without writing the bytes.
      const fs::path file = folder / ("f" + std::to_string(f) + ".dat");
      { std::ofstream touch(file); }
      fs::resize_file(file, 140 * 1024);
    }
  }

  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  auto start = Clock::now();
  CBurnNode* added = nullptr;
  project.InsertNode(project.GetRootNode(), top.string(), 0, nullptr, &added);
  const double addTime = Seconds(start);

  start = Clock::now();
  const std::uint64_t sectors = project.GetSizeInSectors(1);
  const int files = project.GetFileCount(1);
  const double sizeTime = Seconds(start);
  // A second query reads the caches.
  start = Clock::now();
  project.GetSizeInSectors(1);
  project.GetFileCount(1);
  const double againTime = Seconds(start);

  start = Clock::now();
  float remaining = 0;
  int tooLarge = 0;
  const int discs = project.SplitAcrossDiscs(703, &remaining, &tooLarge);
  const double splitTime = Seconds(start);

  std::string findOut;
  std::string duOut;
  const double findTime = TimeCommand("find '" + top.string() + "' -type f | wc -l", &findOut);
  const double duTime = TimeCommand("du -s --apparent-size -B1 '" + top.string() + "'", &duOut);
  std::string printSize;
  const double xorrisoTime =
      TimeCommand("xorriso -as mkisofs -print-size -J -R '" + top.string() + "' 2>/dev/null", &printSize);

  std::printf("files: ours %d, find %s", files, findOut.c_str());
  std::printf("sectors with overhead: ours %llu, xorriso print-size %s", static_cast<unsigned long long>(sectors),
              printSize.c_str());
  std::printf("discs at 703 MB: %d (remaining %.1f MB, too large %d)\n", discs, remaining, tooLarge);
  std::printf("add tree (AddPath)                 %.3f s\n", addTime);
  std::printf("size + file count / find + du      %.3f s / %.3f s\n", sizeTime, findTime + duTime);
  std::printf("size + count again (cached)        %.6f s\n", againTime);
  std::printf("add + size + count / xorriso size  %.3f s / %.3f s\n", addTime + sizeTime, xorrisoTime);
  std::printf("split over 703 MB discs            %.3f s\n", splitTime);
  fs::remove_all(top.parent_path());
  return 0;
}
