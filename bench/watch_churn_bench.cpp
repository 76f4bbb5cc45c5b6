// A watched folder under constant change: whether the library ends equal to
// the disk, how long it takes to get there, and the speed of the start-up
// sync against the library's own import of the same files.
//
// The folder: N small pictures (20,000 with --full; 320 x 240 JPEG, copies
// of one made with the project's Exif JPEG writer) in sub-folders of 500 of
// a watched folder. The whole chain of the program runs: the detection
// manager and its start-up sync (watching from before its walk), the
// directory watcher, a main window that hands WM_MEDIA_FOLDER_CHANGE to the
// folder-change importer and the scan messages to the file importer, over
// the real library.
//
// 1. Theirs: the N files added to a new library with
//    CMediaLibrary::AddMediaList (every processor). Ours: the start-up sync
//    of the folder into another new library. Printed: files/s of both and
//    our time / their time, to the last record stored (and, for ours, to
//    the sync's end as the main window sees it, the library written).
// 2. Churn while watching: a writer thread makes M operations (7,000 with
//    --full) as fast as it can: adds, renames, moves between sub-folders,
//    overwrites by mv -f, copies over, deletes, renames to .txt and back,
//    folder renames. Then the main window goes on until the library equals
//    the supported files on disk: lost (on disk, not in the library), stale
//    (in the library, not on disk) and doubled (two records of one path)
//    are printed with the time from the last operation to that point.
// 3. Churn during a start-up sync: the same with M more operations made
//    while a start-up sync of the whole folder into a new library runs.
//
// By default N and M are a quarter of the full sizes, so that the run
// stays well under a minute; --full takes 20,000 and 7,000; --files N and
// --ops M set them.

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_import_frame.h"
#include "idl/messages.h"
#include "import/detect/detect_environment.h"
#include "import/detect/detect_library.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_host.h"
#include "import/detect/media_detect_manager.h"
#include "import/detect/media_scan_settings.h"
#include "import/files/file_import_host.h"
#include "import/files/file_importer.h"
#include "import/files/folder_change_importer.h"
#include "library/helpers/library_import.h"
#include "library/helpers/supported_extensions.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tests/exif_jpeg_maker.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFullFiles = 20000;
constexpr int kFullOps = 7000;
constexpr int kFilesPerFolder = 500;
constexpr auto kBound = std::chrono::minutes(5);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::unique_ptr<CMediaLibrary> NewLibrary(const fs::path& folder) {
  fs::create_directories(folder);
  auto library = std::make_unique<CMediaLibrary>(folder.string());
  library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
  library->SetLibraryName(("Watch churn bench " + folder.filename().string()).c_str());
  if (library->Open() != 1) return nullptr;
  // The import minimums the sync applies.
  const MediaScanLimits limits = GetMediaScanSettings().GetLimits();
  SetThumbnailGeometry(*library, limits.minPictureWidth, limits.minPictureHeight, limits.minVideoWidth,
                       limits.minVideoHeight, limits.minAudioDuration);
  return library;
}

// Handles the UI thread's events until `done` (looked at every `stepMs`)
// or the bound; the thread sleeps while no event comes.
bool RunUntil(const std::function<bool()>& done, int stepMs = 50) {
  QTimer tick;
  tick.start(stepMs);  // wakes the wait below
  const auto until = Clock::now() + kBound;
  auto next = Clock::now();
  while (Clock::now() < until) {
    if (Clock::now() >= next) {
      if (done()) return true;
      next = Clock::now() + std::chrono::milliseconds(stepMs);
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return false;
}

// The library against the supported files below the folder.
struct Drift {
  int lost = 0;
  int stale = 0;
  int doubled = 0;
  int records = 0;
  int files = 0;
  std::vector<std::string> examples;  // the first paths that differ
  bool None() const { return lost == 0 && stale == 0 && doubled == 0; }
  void Note(const char* what, const std::string& path) {
    if (examples.size() < 5) examples.push_back(std::string(what) + " " + path);
  }
};

Drift Compare(CMediaLibrary& library, const fs::path& folder) {
  std::map<std::string, int> records;
  library.RunLocked([&] {
    const CMediaTable& table = *library.GetMediaTable();
    for (int i = 0; i < table.GetRecordCount(); ++i) {
      const CMediaRecord* record = table.GetRecord(i);
      if (record != nullptr && record->m_valid) ++records[record->GetPath()];
    }
  }, 30000);
  Drift drift;
  const MediaTypeMasks masks = GetMediaScanSettings().GetTypeMasks();
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error) || IsSupportedMediaFile(it->path().string(), 1, masks) == 0) continue;
    ++drift.files;
    const auto found = records.find(it->path().string());
    if (found == records.end()) {
      ++drift.lost;
      drift.Note("lost", it->path().string());
    } else {
      found->second = -found->second;  // seen
    }
  }
  for (const auto& [path, count] : records) {
    const int n = count < 0 ? -count : count;
    drift.records += n;
    if (count > 0) {
      drift.stale += n;
      drift.Note("stale", path);
    }
    if (n > 1) {
      drift.doubled += n - 1;
      drift.Note("doubled", path);
    }
  }
  return drift;
}

// The folder's pictures: copies of one small JPEG.
std::vector<std::string> MakeFolder(const fs::path& picture, const fs::path& folder, int files) {
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "f%03d/p%05d.jpg", i / kFilesPerFolder, i);
    const fs::path path = folder / name;
    if (i % kFilesPerFolder == 0) fs::create_directories(path.parent_path());
    fs::copy_file(picture, path, fs::copy_options::overwrite_existing);
    paths.push_back(path.string());
  }
  return paths;
}

// A scripted churn over the folder, made by a writer thread: what it knows
// of the folder (the files it made or found, the folders) and the mix of
// operations.
class Churn {
 public:
  Churn(const fs::path& folder, const fs::path& picture, std::uint32_t seed)
      : m_folder(folder), m_picture(picture), m_seed(seed), m_random(seed) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!entry.is_directory()) continue;
      m_folders.push_back(entry.path().string());
      for (const auto& file : fs::directory_iterator(entry.path())) {
        if (file.is_regular_file() && file.path().extension() == ".jpg") m_files.push_back(file.path().string());
      }
    }
    std::sort(m_folders.begin(), m_folders.end());
    std::sort(m_files.begin(), m_files.end());
  }

  // Makes `ops` operations; the counts per kind are kept.
  void Run(int ops) {
    for (int i = 0; i < ops; ++i) Step();
  }
  std::string Counts() const {
    std::string text;
    for (const auto& [name, count] : m_counts) text += " " + name + " " + std::to_string(count);
    return text;
  }

 private:
  std::size_t Pick(std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(m_random); }
  std::string NewName(const std::string& folder) { return folder + "/" + Unique("n") + ".jpg"; }
  // A name no earlier churn made (the seed tells the churns apart).
  std::string Unique(const char* prefix) { return prefix + std::to_string(m_seed) + "-" + std::to_string(++m_made); }
  std::string TakeFile() {
    const std::size_t at = Pick(m_files.size());
    std::string path = std::move(m_files[at]);
    m_files[at] = std::move(m_files.back());
    m_files.pop_back();
    return path;
  }
  bool Move(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
  }
  void Count(const char* kind) { ++m_counts[kind]; }

  void Step() {
    const int roll = std::uniform_int_distribution<int>(0, 999)(m_random);
    std::error_code error;
    if (m_files.size() < 4 || roll < 200) {  // add
      const std::string path = NewName(m_folders[Pick(m_folders.size())]);
      fs::copy_file(m_picture, path, error);
      if (!error) m_files.push_back(path);
      Count("add");
    } else if (roll < 350) {  // rename in its folder
      const std::string from = TakeFile();
      const std::string to = NewName(fs::path(from).parent_path().string());
      m_files.push_back(Move(from, to) ? to : from);
      Count("rename");
    } else if (roll < 500) {  // move to another folder
      const std::string from = TakeFile();
      const std::string to = NewName(m_folders[Pick(m_folders.size())]);
      m_files.push_back(Move(from, to) ? to : from);
      Count("move");
    } else if (roll < 600) {  // mv -f over another picture
      const std::string from = TakeFile();
      const std::string& over = m_files[Pick(m_files.size())];
      if (!Move(from, over)) m_files.push_back(from);
      Count("overwrite");
    } else if (roll < 650) {  // a copy over a picture
      fs::copy_file(m_picture, m_files[Pick(m_files.size())], fs::copy_options::overwrite_existing, error);
      Count("copy-over");
    } else if (roll < 800) {  // delete
      fs::remove(TakeFile(), error);
      Count("delete");
    } else if (roll < 890) {  // to .txt
      const std::string from = TakeFile();
      if (Move(from, from + ".txt")) {
        m_texts.push_back(from);
      } else {
        m_files.push_back(from);
      }
      Count("to-txt");
    } else if (roll < 990) {  // back from .txt
      if (m_texts.empty()) return Step();
      const std::size_t at = Pick(m_texts.size());
      const std::string path = m_texts[at];
      m_texts[at] = m_texts.back();
      m_texts.pop_back();
      if (Move(path + ".txt", path)) m_files.push_back(path);
      Count("from-txt");
    } else {  // a folder renamed
      const std::size_t at = Pick(m_folders.size());
      const std::string from = m_folders[at];
      const std::string to = m_folder.string() + "/" + Unique("g");
      if (!Move(from, to)) return;
      m_folders[at] = to;
      const auto rebase = [&](std::string& path) {
        if (path.compare(0, from.size() + 1, from + "/") == 0) path = to + path.substr(from.size());
      };
      for (std::string& path : m_files) rebase(path);
      for (std::string& path : m_texts) rebase(path);
      Count("folder-rename");
    }
  }

  fs::path m_folder;
  fs::path m_picture;
  std::uint32_t m_seed;
  std::mt19937 m_random;
  std::vector<std::string> m_folders;
  std::vector<std::string> m_files;
  std::vector<std::string> m_texts;  // renamed to <path>.txt
  std::map<std::string, int> m_counts;
  int m_made = 0;
};

struct Settled {
  bool ok = false;
  double seconds = -1;
  Drift drift;
};

// Runs the churn on a writer thread while the window works, then until the
// library equals the disk (or the bound).
Settled ChurnAndSettle(CBenchImportFrame& frame, CMediaLibrary& library, const fs::path& folder,
                       const fs::path& picture, int ops, std::uint32_t seed, const std::function<void()>& start) {
  Churn churn(folder, picture, seed);
  std::atomic<bool> written{false};
  Clock::time_point lastOp;
  if (start) start();
  std::thread writer([&] {
    churn.Run(ops);
    lastOp = Clock::now();
    written = true;
  });
  Settled settled;
  settled.ok = RunUntil([&] {
    return written.load() && frame.Idle() && Compare(library, folder).None();
  }, 100);
  writer.join();
  settled.seconds = Seconds(Clock::now() - lastOp);
  settled.drift = Compare(library, folder);
  std::printf("  operations:%s\n", churn.Counts().c_str());
  return settled;
}

void PrintSettled(const char* what, const Settled& settled) {
  std::printf("%s: %d lost / %d stale / %d doubled (%d files, %d records); settled %.2f s after the last "
              "operation%s\n",
              what, settled.drift.lost, settled.drift.stale, settled.drift.doubled, settled.drift.files,
              settled.drift.records, settled.seconds, settled.ok ? "" : " - NOT SETTLED within the bound");
  for (const std::string& example : settled.drift.examples) std::printf("  %s\n", example.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int files = kFullFiles / 4;
  int ops = kFullOps / 4;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0) {
      files = kFullFiles;
      ops = kFullOps;
    } else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
      files = std::max(kFilesPerFolder, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
      ops = std::max(0, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--full] [--files N] [--ops M]\n", argv[0]);
      return 2;
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-watch-churn-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  const fs::path picture = work / "picture.jpg";
  corvala::testing::CExifJpegSpec spec;
  spec.width = 320;
  spec.height = 240;
  if (!corvala::testing::WriteExifJpeg(picture.string(), spec)) {
    std::fprintf(stderr, "cannot write %s\n", picture.c_str());
    return 1;
  }
  const fs::path watched = work / "watched";
  Clock::time_point start = Clock::now();
  const std::vector<std::string> paths = MakeFolder(picture, watched, files);
  std::printf("watched folder under churn: %d pictures of 320 x 240 (%zu bytes) in folders of %d, made in %.2f s; "
              "%d operations per churn%s\n",
              files, static_cast<std::size_t>(fs::file_size(picture)), kFilesPerFolder, Seconds(Clock::now() - start),
              ops, files == kFullFiles && ops == kFullOps ? " (full size)" : " (--full for 20,000 and 7,000)");
  std::fflush(stdout);
  int status = 0;

  // 1. Theirs: the library's import of the same files.
  double theirs = -1;
  {
    auto library = NewLibrary(work / "library-theirs");
    if (!library) return 1;
    std::vector<CMediaLibrary::CAddMediaArgs> list(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
      list[k].path = paths[k];
      list[k].useMinimums = true;
    }
    start = Clock::now();
    library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
    const std::vector<int> results = library->AddMediaList(list);
    library->EndAddBatch();
    theirs = Seconds(Clock::now() - start);
    const int added = static_cast<int>(std::count_if(results.begin(), results.end(), [](int r) { return r >= 0; }));
    std::printf("theirs (AddMediaList, %u processors): %d added in %.2f s, %.0f files/s\n",
                std::max(1u, std::thread::hardware_concurrency()), added, theirs, files / theirs);
    std::fflush(stdout);
    if (added != files) status = 1;
  }

  // 1. Ours: the start-up sync of the watched folder, then 2. churn while
  // watching.
  {
    auto library = NewLibrary(work / "library-ours");
    if (!library) return 1;
    CBenchImportFrame frame(*library, work / "data-ours", "watch churn bench");
    frame.MakeManager().SetFolderEntry(kScanWatch, watched.string());
    frame.Manager().SaveConfig();
    CMediaDetectManager& manager = frame.MakeManager();
    std::atomic<Clock::rep> lastAdd{0};
    library->SetMediaAddedCallback([&](int, int, int, CBaseImage*, const std::string&, int) {
      lastAdd.store(Clock::now().time_since_epoch().count());
    });
    start = Clock::now();
    manager.LoadConfig(true, true);
    const bool synced = RunUntil([&] { return frame.Idle(); }, 5);
    const double ours = Seconds(Clock::now() - start);
    library->SetMediaAddedCallback({});
    const double toLast = Seconds(Clock::time_point(Clock::duration(lastAdd.load())) - start);
    const Drift drift = Compare(*library, watched);
    std::printf("ours (start-up sync while watching): %d records, the last %.2f s after the start, %.0f files/s; "
                "ours / theirs %.2f (the sync's end, library written: %.2f s)%s\n",
                drift.records, toLast, files / toLast, toLast / theirs, ours,
                synced ? "" : " - did not end within the bound");
    std::fflush(stdout);
    if (!synced || !drift.None()) status = 1;

    const Settled settled = ChurnAndSettle(frame, *library, watched, picture, ops, 1, {});
    PrintSettled("churn while watching", settled);
    if (!settled.ok || !settled.drift.None()) status = 1;
  }

  // 3. Churn while a start-up sync of the whole folder runs.
  {
    auto library = NewLibrary(work / "library-during-sync");
    if (!library) return 1;
    CBenchImportFrame frame(*library, work / "data-during-sync", "watch churn bench");
    frame.MakeManager().SetFolderEntry(kScanWatch, watched.string());
    frame.Manager().SaveConfig();
    CMediaDetectManager& manager = frame.MakeManager();
    const Settled settled =
        ChurnAndSettle(frame, *library, watched, picture, ops, 2, [&] { manager.LoadConfig(true, true); });
    PrintSettled("churn during the start-up sync", settled);
    if (!settled.ok || !settled.drift.None()) status = 1;
  }

  std::error_code error;
  fs::remove_all(work, error);
  return status;
}
