// Import of 1,000 camera pictures into an empty library, against
// vipsthumbnail making the same small thumbnails of the same files in the
// same run; and the open and flush times of a library of 100,000 records.
//
// The pictures (3000 x 2000 JPEG, quality 90, with an Exif block) are made
// once and kept in the user's cache folder. Each contender runs as a whole
// process: our import is this program started again with --import (one
// library, one batch: BeginAddBatch, AddMediaList, EndAddBatch, Flush),
// vipsthumbnail runs through xargs, 20 files a process, one process at a
// time (-P 1) and one per processor (-P nproc). Wall times include process
// start-up on both sides; peak memory is the largest resident set of any
// one process of the run (for xargs runs: of one vipsthumbnail process).
// Ratios are our time / their time (below 1: we are faster).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 1000;
constexpr int kWidth = 3000;
constexpr int kHeight = 2000;
constexpr int kRecords = 100000;
constexpr int kFilesPerVipsProcess = 20;

fs::path CacheFolder() { return corvala::bench::BenchCacheFolder("import-3000x2000"); }

// Makes the pictures once (a marker file tells a complete set).
bool MakePictures(const fs::path& folder) {
  const fs::path marker = folder / "complete";
  if (fs::exists(marker)) return true;
  fs::create_directories(folder);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < kPictures; i = next++) {
        corvala::testing::CExifJpegSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.seed = static_cast<std::uint32_t>(i + 1);
        char date[32];
        std::snprintf(date, sizeof date, "2004:%02d:%02d 10:%02d:00", 1 + i % 12, 1 + i % 28, i % 60);
        spec.dateTaken = date;
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        const fs::path folderOf = folder / (i < kPictures / 2 ? "2004-06-01 Trip" : "2004-07-15 Holiday");
        std::error_code error;
        fs::create_directories(folderOf, error);
        if (!corvala::testing::WriteExifJpeg((folderOf / name).string(), spec)) failed = true;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (failed) return false;
  std::ofstream(marker) << "ok\n";
  return true;
}

std::vector<std::string> ListPictures(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jpg") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::unique_ptr<CMediaLibrary> MakeLibrary(const fs::path& folder) {
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName(("Import bench " + std::to_string(::getpid())).c_str());
  if (library->Open() != 1) return nullptr;
  return library;
}

// The child: imports every picture of a folder into a new library.
int RunImport(const fs::path& pictures, const fs::path& libraryFolder, int threads) {
  auto library = MakeLibrary(libraryFolder);
  if (!library) return 2;
  std::vector<CMediaLibrary::CAddMediaArgs> list;
  for (const std::string& path : ListPictures(pictures)) {
    CMediaLibrary::CAddMediaArgs args;
    args.path = path;
    list.push_back(std::move(args));
  }
  library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
  const std::vector<int> results = library->AddMediaList(list, threads);
  library->EndAddBatch();
  if (!library->Flush()) return 3;
  for (int r : results) {
    if (r < 0) return 4;
  }
  return 0;
}

struct CRun {
  double seconds = -1;
  long peakKb = 0;
};

// Runs a program (output to /dev/null) and waits for it: wall time and the
// largest resident set of it or of any child it waited for.
CRun RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  CRun run;
  if (rc != 0) return run;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.seconds = seconds;
  run.peakKb = usage.ru_maxrss;
  // (The usage of a waited-for process includes the largest resident set
  // of the children it waited for: vipsthumbnail under xargs.)
  return run;
}

void PrintRun(const char* label, const CRun& run, int files) {
  if (run.seconds < 0) {
    std::printf("  %-44s failed\n", label);
    return;
  }
  std::printf("  %-44s %8.2f s  %8.1f files/s  peak %7.1f MB\n", label, run.seconds, files / run.seconds,
              run.peakKb / 1024.0);
}

void LibraryAtScale(const fs::path& work) {
  const fs::path folder = work / "large-library";
  fs::create_directories(folder);
  double fillSeconds = 0;
  double firstFlush = 0;
  {
    auto library = MakeLibrary(folder);
    if (!library) return;
    const auto start = Clock::now();
    CMediaTable& table = *library->GetMediaTable();
    const int yearField = library->GetTagTable()->GetFieldIndexBySlot(kSlotYear);
    for (int i = 0; i < kRecords; ++i) {
      char path[128];
      std::snprintf(path, sizeof path, "/home/user/Pictures/%04d-01-01 Roll %d/IMG_%06d.jpg", 1990 + i / 5000,
                    i / 500, i);
      CMediaFileInfo info(path);
      info.m_size = 2'000'000 + i;
      info.m_width = 3000;
      info.m_height = 2000;
      const int index = table.AddRecord(0, info, nullptr);
      const std::uint16_t year = static_cast<std::uint16_t>(i % 4);
      table.SetValues(index, 1, &yearField, &year);
    }
    fillSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    library->SetModified();
    const auto flushStart = Clock::now();
    library->Flush();
    firstFlush = std::chrono::duration<double>(Clock::now() - flushStart).count();
  }
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->SetLibraryName(("Import bench " + std::to_string(::getpid())).c_str());
  const auto openStart = Clock::now();
  const int opened = library->Open();
  const double openSeconds = std::chrono::duration<double>(Clock::now() - openStart).count();
  library->SetModified();
  const auto flushStart = Clock::now();
  library->Flush();
  const double flushSeconds = std::chrono::duration<double>(Clock::now() - flushStart).count();
  const auto bytes = fs::file_size(folder / "Media.hmd");
  // The same bytes read and written with plain file I/O, for scale.
  const auto readStart = Clock::now();
  const std::vector<std::uint8_t> data = corvala::bench::ReadAll(folder / "Media.hmd");
  const double readSeconds = std::chrono::duration<double>(Clock::now() - readStart).count();
  const auto writeStart = Clock::now();
  {
    std::ofstream out(folder / "copy.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
  }
  const double writeSeconds = std::chrono::duration<double>(Clock::now() - writeStart).count();
  std::printf("Library of %d records (Media.hmd %.1f MB; made in %.2f s, first flush %.3f s)\n", kRecords,
              bytes / 1048576.0, fillSeconds, firstFlush);
  std::printf("  open   %8.3f s (%s)  plain read of the same bytes %.3f s  ratio %.1f\n", openSeconds,
              opened == 1 ? "opened" : "failed", readSeconds, openSeconds / std::max(readSeconds, 1e-6));
  std::printf("  flush  %8.3f s              plain write of the same bytes %.3f s  ratio %.1f\n", flushSeconds,
              writeSeconds, flushSeconds / std::max(writeSeconds, 1e-6));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--import") return RunImport(argv[2], argv[3], std::atoi(argv[4]));
  if (argc == 3 && std::string(argv[1]) == "--make") return MakePictures(argv[2]) ? 0 : 1;
  corvala::bench::PrintMachineLoad("start");

  // The pictures are made by a process of their own: a process started by
  // this one inherits its peak memory as its own starting figure, so this
  // one stays small.
  const fs::path pictures = CacheFolder();
  const std::string self = fs::canonical("/proc/self/exe").string();
  if (!fs::exists(pictures / "complete")) {
    std::printf("making %d pictures of %d x %d in %s (once)\n", kPictures, kWidth, kHeight, pictures.c_str());
    std::fflush(stdout);
    if (RunProcess({self, "--make", pictures.string()}).seconds < 0) {
      std::fprintf(stderr, "the pictures could not be made in %s\n", pictures.c_str());
      return 1;
    }
  }
  const std::vector<std::string> files = ListPictures(pictures);
  const int count = static_cast<int>(files.size());
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const char* tmp = std::getenv("TMPDIR");
  const fs::path work = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
                        ("corvala_import_bench_" + std::to_string(::getpid()));
  fs::create_directories(work);

  std::printf("Import of %d JPEG pictures (%d x %d, Exif) into an empty library, %u processors\n", count, kWidth,
              kHeight, cores);
  const CRun oursAll = RunProcess({self, "--import", pictures.string(), (work / "lib-all").string(), "0"});
  const CRun oursOne = RunProcess({self, "--import", pictures.string(), (work / "lib-one").string(), "1"});
  PrintRun("corvala import, workers on every processor", oursAll, count);
  PrintRun("corvala import, one thread", oursOne, count);

  if (!corvala::bench::HaveTool("vipsthumbnail")) {
    std::printf("  vipsthumbnail not installed\n");
  } else {
    const fs::path list = work / "files.txt";
    {
      std::ofstream out(list);
      for (const std::string& file : files) out << file << '\n';
    }
    fs::create_directories(work / "vips");
    auto vips = [&](unsigned parallel) {
      const std::string command = "xargs -d '\\n' -n " + std::to_string(kFilesPerVipsProcess) + " -P " +
                                  std::to_string(parallel) + " vipsthumbnail --size 96x96 -o '" +
                                  (work / "vips").string() + "/%s.jpg' < '" + list.string() + "'";
      return RunProcess({"sh", "-c", command});
    };
    const CRun vipsOne = vips(1);
    const CRun vipsAll = vips(cores);
    PrintRun("vipsthumbnail --size 96x96, xargs -P 1", vipsOne, count);
    PrintRun(("vipsthumbnail --size 96x96, xargs -P " + std::to_string(cores)).c_str(), vipsAll, count);
    if (oursAll.seconds > 0 && vipsAll.seconds > 0 && oursOne.seconds > 0 && vipsOne.seconds > 0) {
      std::printf("  ratio ours/theirs: every processor %.2f, one at a time %.2f, ours on every processor "
                  "against theirs one at a time %.2f\n",
                  oursAll.seconds / vipsAll.seconds, oursOne.seconds / vipsOne.seconds,
                  oursAll.seconds / vipsOne.seconds);
      std::printf("  peak memory ours/theirs: every processor %.2f, one at a time %.2f\n",
                  static_cast<double>(oursAll.peakKb) / vipsAll.peakKb,
                  static_cast<double>(oursOne.peakKb) / vipsOne.peakKb);
    }
  }

  LibraryAtScale(work);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
