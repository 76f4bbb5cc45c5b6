// Import of 1,000 camera photographs (12 to 24 megapixels, with camera
// Exif) into an empty library, as the program imports them, against
// vipsthumbnail making the same two sizes of the same files in the same
// run; and the open and flush times of a library of 100,000 records.
//
// Ours runs as a whole process: this program started again with --import,
// which makes a main window with the program's scan message handlers
// (CFileImporter) and a media detection manager over a new library, scans
// the photographs' folder once (the import scan a user starts: the scan
// worker walks, hands each folder's files to the library as one batch, the
// window closes the batches and writes the library) and checks that every
// photograph got its record. Theirs: vipsthumbnail makes the large
// thumbnail (the library's 400 x 300 box, JPEG quality 90) from each
// photograph and the small one (96 x 96) from that; run through xargs, 125
// files a process, 8 processes at a time, and in one process for all the
// files as a single-core reference.
//
// Like with like on a busy machine: the program's import scan runs on the
// scan worker at nice 10 (below the UI thread), and the import workers it
// starts inherit that nice, so every picture is decoded at nice 10. The
// vipsthumbnail contenders run at nice 10 too; at nice 0 they would take
// the processor from our workers whenever other programs load the machine,
// and the ratio would measure the priorities rather than the work. The
// 8-process vipsthumbnail run at nice 0 is printed beside, to show that
// effect (on an idle machine the two are alike).
//
// The contenders run in turn, kRuns times; printed are the medians of wall
// and CPU time (user + system of every process), files per second and the
// cores used (CPU / wall). Ratios are our time / their time (below 1: we
// are faster). The machine's load is printed at the start and at the end.
//
//   library_import_bench [pictures [runs]]   (1,000 and 3; the scan takes
//   the whole photograph set's folder, so `pictures` below a set already
//   made fails the record check; xargs gives each process an eighth)

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_import_frame.h"
#include "bench/bench_support.h"
#include "bench/camera_photo_set.h"
#include "idl/messages.h"
#include "import/detect/detect_environment.h"
#include "import/detect/detect_library.h"
#include "import/detect/media_detect_manager.h"
#include "import/files/file_import_host.h"
#include "import/files/file_importer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "platform/ui/window/window.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictures = 1000;
constexpr int kRecords = 100000;
constexpr int kRuns = 3;
constexpr int kVipsProcesses = 8;
// The scan worker's nice value (import/detect/media_scan_worker.cpp).
constexpr int kScanNice = 10;
constexpr int kLargeWidth = 400;
constexpr int kLargeHeight = 300;
constexpr int kSmallSide = 96;
constexpr auto kImportBound = std::chrono::minutes(30);

std::unique_ptr<CMediaLibrary> MakeLibrary(const fs::path& folder) {
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName(("Import bench " + std::to_string(::getpid())).c_str());
  if (library->Open() != 1) return nullptr;
  return library;
}

// The child: the import scan of the photographs' folder into a new
// library; 0 when every one of `expected` photographs got its record.
int RunImport(int argc, char** argv, const fs::path& pictures, const fs::path& work, int expected) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  fs::create_directories(work / "data");
  auto library = MakeLibrary(work / "library");
  if (!library) return 2;
  CBenchImportFrame frame(*library, work / "data", "import bench");
  frame.Manager().SetFolderEntry(kScanOnce, pictures.string());
  frame.Manager().StartImportScan(kScanOnce);
  // The window sleeps until a message comes; a timer wakes it now and then
  // to see whether the worker has gone.
  QTimer wake;
  wake.start(20);
  const auto until = Clock::now() + kImportBound;
  while (frame.Manager().HasWorkers() || frame.scansEnded == 0) {
    if (Clock::now() > until) return 5;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  wake.stop();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  const int records = library->GetMediaTable()->GetRecordCount();
  if (records != expected) {
    std::fprintf(stderr, "%d of %d photographs imported\n", records, expected);
    return 4;
  }
  return library->IsModified() ? 3 : 0;
}

// The vipsthumbnail script of one process: the large thumbnail of each
// picture, then the small one made from it.
void WriteVipsScript(const fs::path& script) {
  std::ofstream out(script);
  out << "#!/bin/sh\n"
         "out=$1; shift\n"
         "vipsthumbnail --size "
      << kLargeWidth << "x" << kLargeHeight
      << " -o \"$out/large/%s.jpg[Q=90]\" \"$@\" || exit 1\n"
         "for f in \"$@\"; do b=${f##*/}; set -- \"$@\" \"$out/large/${b%.*}.jpg\"; shift; done\n"
         "exec vipsthumbnail --size "
      << kSmallSide << "x" << kSmallSide << " -o \"$out/small/%s.jpg\" \"$@\"\n";
}

void PrintTimes(const char* label, const corvala::bench::STimes& t, int files) {
  if (!t.Ok()) {
    std::printf("  %-52s failed\n", label);
    return;
  }
  std::printf("  %-52s wall %7.2f s  CPU %7.2f s  %6.1f files/s  %4.2f cores\n", label, t.wall, t.cpu,
              files / t.wall, t.cpu / std::max(t.wall, 1e-9));
}

void PrintRatio(const char* label, const corvala::bench::STimes& ours, const corvala::bench::STimes& theirs) {
  if (!ours.Ok() || !theirs.Ok()) return;
  std::printf("  ratio ours/%s: wall %.2f, CPU %.2f\n", label, ours.wall / theirs.wall, ours.cpu / theirs.cpu);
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
  if (argc == 5 && std::string(argv[1]) == "--import") {
    return RunImport(argc, argv, argv[2], argv[3], std::atoi(argv[4]));
  }
  const int pictureCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : kPictures;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kRuns;
  corvala::bench::PrintMachineLoad("start");
  const std::vector<fs::path> photos = corvala::bench::CameraPhotoSet(pictureCount);
  if (photos.empty()) {
    std::fprintf(stderr, "the photographs could not be made in %s\n", corvala::bench::CameraPhotoFolder().c_str());
    return 1;
  }
  const fs::path pictures = corvala::bench::CameraPhotoFolder();
  const int count = static_cast<int>(photos.size());
  const int filesPerVipsProcess = (count + kVipsProcesses - 1) / kVipsProcesses;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const char* tmp = std::getenv("TMPDIR");
  const fs::path work = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
                        ("corvala_import_bench_" + std::to_string(::getpid()));
  fs::create_directories(work);
  // The set's folder holds other files (its marker): the import takes the
  // photographs, the same files vipsthumbnail is given.
  const fs::path list = work / "files.txt";
  {
    std::ofstream out(list);
    for (const fs::path& photo : photos) out << photo.string() << '\n';
  }
  const bool vips = corvala::bench::HaveTool("vipsthumbnail");
  const fs::path script = work / "vips.sh";
  WriteVipsScript(script);

  std::printf("Import of %d camera photographs (12-24 MP JPEG, Exif) into an empty library, %u processors, "
              "%d runs each in turn; ours decodes at nice %d, vipsthumbnail runs at nice %d\n",
              count, std::max(1u, std::thread::hardware_concurrency()), runs, kScanNice, kScanNice);
  std::fflush(stdout);
  corvala::bench::STimeSeries ours, vipsAll, vipsOne, vipsAllNice0;
  for (int run = 0; run < runs; ++run) {
    const fs::path runFolder = work / ("run" + std::to_string(run));
    ours.Add(corvala::bench::RunProcess(
        {self, "--import", pictures.string(), (runFolder / "ours").string(), std::to_string(count)}));
    if (!vips) continue;
    auto theirs = [&](const fs::path& out, int filesPerProcess, int processes, int nice = kScanNice) {
      fs::create_directories(out / "large");
      fs::create_directories(out / "small");
      const std::string command = "nice -n " + std::to_string(nice) + " xargs -d '\\n' -n " +
                                  std::to_string(filesPerProcess) + " -P " +
                                  std::to_string(processes) + " sh '" + script.string() + "' '" + out.string() +
                                  "' < '" + list.string() + "'";
      return corvala::bench::RunShell(command);
    };
    vipsAll.Add(theirs(runFolder / "vips-all", filesPerVipsProcess, kVipsProcesses));
    vipsOne.Add(theirs(runFolder / "vips-one", count, 1));
    vipsAllNice0.Add(theirs(runFolder / "vips-all-nice0", filesPerVipsProcess, kVipsProcesses, 0));
    std::error_code ignored;
    fs::remove_all(runFolder, ignored);
  }
  const corvala::bench::STimes oursMedian = ours.Medians();
  PrintTimes("corvala import scan (both thumbnails, records)", oursMedian, count);
  if (!vips) {
    std::printf("  vipsthumbnail not installed\n");
  } else {
    const corvala::bench::STimes allMedian = vipsAll.Medians();
    const corvala::bench::STimes oneMedian = vipsOne.Medians();
    const std::string allLabel = "vipsthumbnail 400x300 + 96x96, xargs -P " + std::to_string(kVipsProcesses) +
                                 " -n " + std::to_string(filesPerVipsProcess);
    PrintTimes(allLabel.c_str(), allMedian, count);
    PrintTimes("vipsthumbnail 400x300 + 96x96, one process", oneMedian, count);
    PrintTimes(("  the same -P " + std::to_string(kVipsProcesses) + " at nice 0 (not our priority)").c_str(),
               vipsAllNice0.Medians(), count);
    PrintRatio(("vips -P" + std::to_string(kVipsProcesses)).c_str(), oursMedian, allMedian);
    PrintRatio("vips one process", oursMedian, oneMedian);
  }
  corvala::bench::PrintMachineLoad("end");

  LibraryAtScale(work);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
