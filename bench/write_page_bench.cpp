// The write page in the program's own offscreen window, over the real burn
// manager and its image recorder, against the usual tools on the same tree
// in the same run:
// - on a data project of 100,000 files in 10,000 folders, the File System
//   tab's switch to ISO 9660 only (Joliet clicked off: the names of the
//   whole project derived again and the views refreshed, on the UI thread)
//   against `genisoimage -iso-level 1 -print-size` over the tree;
// - Burn of 2 GB in 5,000 files to the image recorder (from the press to
//   the end of the burning status dialog) against
//   `xorriso -as mkisofs -J -R -o`.
// Median of 3 each, printed as ours / theirs.

#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "burning/jobs/burn_manager.h"
#include "burning/manager/output/burning_status_dlg.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "burning/pages/file_system_page.h"
#include "burning/pages/write_page_host.h"
#include "burning/pages/write_pages.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "components/burnengine/tallyra.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolders = 10000;
constexpr int kFilesPerFolder = 10;
constexpr int kBurnFiles = 5000;
constexpr std::uint64_t kBurnBytes = 2ull << 30;
constexpr int kRuns = 3;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void PrintRatio(const char* what, double ours, double theirs) {
  std::printf("  %-52s ours %9.1f ms  theirs %9.1f ms  ours/theirs %.2f\n", what, ours, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

double TimeCommand(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::printf("  (%s failed)\n", command.c_str());
  return Ms(Clock::now() - start);
}

class BenchHost : public IWritePageHost {
 public:
  CBurnManager* GetBurnManager() override { return &manager; }
  bool HasMainFrame() const override { return true; }
  void PopTaskPage() override {}
  void CancelTask() override {}
  void PrepareWriteOptions(CWriteOptionCtrl& options) override {
    options.SetImageFileChooser([this](const std::string&, const std::string&, const std::string&, std::string* out) {
      *out = image;
      return true;
    });
  }
  INT_PTR RunStatusDialog(CBurningStatusDlg& dialog) override {
    QObject alive;
    MessageBoxHandler previous = SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT type) {
      if ((type & MB_YESNO) == MB_YESNO) return IDNO;
      QTimer::singleShot(0, &alive, [this, &dialog] {
        if (!dialog.GetSafeHwnd()) return;
        status = dialog.GetResultText();
        dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      });
      return IDOK;
    });
    const INT_PTR result = dialog.Run();
    SetMessageBoxHandler(previous);
    return result;
  }

  CBurnManager manager;
  std::string image;
  std::string status;
};

// A project of the folder on a write page of the data disc.
struct Page {
  explicit Page(BenchHost& host, const fs::path& folder) {
    host.manager.CreateMembers();
    host.manager.NewTaskProject(kBurnKindData);
    host.manager.GetDevices()->EnumRecorders(0);
    CBurnProject* project = host.manager.GetBurnProject();
    CBurnNode* added = nullptr;
    project->InsertNode(project->GetRootNode(), folder.string(), 0, nullptr, &added);
    frame.Create(nullptr, WS_POPUP, RECT{0, 0, 800, 520});
    page = CreateWritePage(37, host);
    page->Create(&frame, WS_CHILD | WS_VISIBLE, nullptr);
    page->StartTask();
  }
  CWindow frame;
  std::unique_ptr<CWritePage> page;
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  SetSkinFolder(CORVALA_UI_DIR);
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
  RegisterTallyraClass();
  char pattern[] = "/tmp/write_page_bench_XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  std::printf("write_page_bench (median of %d)\n", kRuns);

  // 100,000 empty files in 10,000 folders (100 of 100 sub-folders).
  const fs::path tree = dir / "tree";
  for (int top = 0; top < kFolders / 100; ++top) {
    for (int sub = 0; sub < 100; ++sub) {
      const fs::path folder = tree / ("folder_" + std::to_string(top)) / ("sub folder " + std::to_string(sub));
      fs::create_directories(folder);
      for (int file = 0; file < kFilesPerFolder; ++file) {
        std::ofstream(folder / ("a long file name " + std::to_string(file) + ".document.txt")).close();
      }
    }
  }
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int run = 0; run < kRuns; ++run) {
    BenchHost host;
    Page page(host, tree);
    CFileSystemPage* fileSystem = page.page->GetFileSystemPage();
    const auto start = Clock::now();
    fileSystem->SendMessage(WM_COMMAND, MAKEWPARAM(fileSystem->GetIds().joliet, 0), 0);
    QApplication::processEvents();
    ours.push_back(Ms(Clock::now() - start));
    if (host.manager.GetBurnProject()->GetFileSystemFlags() != 2) std::printf("  (the switch did not take)\n");
    theirs.push_back(TimeCommand("genisoimage -quiet -iso-level 1 -print-size '" + tree.string() + "' > /dev/null 2>&1"));
  }
  PrintRatio("ISO 9660 only, 100,000 files in 10,000 folders", Median(ours), Median(theirs));
  fs::remove_all(tree);

  // 2 GB in 5,000 files of the same size (holes: both sides read zeros).
  const fs::path data = dir / "data";
  fs::create_directories(data);
  for (int file = 0; file < kBurnFiles; ++file) {
    const fs::path path = data / ("part " + std::to_string(file / 100)) / ("file " + std::to_string(file) + ".bin");
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, kBurnBytes / kBurnFiles);
  }
  ours.clear();
  theirs.clear();
  for (int run = 0; run < kRuns; ++run) {
    BenchHost host;
    Page page(host, data);
    host.manager.GetOptions()->SetWorkFolder(dir.string());
    host.image = (dir / "ours.iso").string();
    const auto start = Clock::now();
    page.page->SendMessage(WM_COMMAND, MAKEWPARAM(page.page->GetKind().output, 0), 0);
    ours.push_back(Ms(Clock::now() - start));
    if (host.status != "Finished") std::printf("  (our burn ended \"%s\")\n", host.status.c_str());
    fs::remove(host.image);
    const std::string out = (dir / "theirs.iso").string();
    theirs.push_back(TimeCommand("xorriso -as mkisofs -quiet -J -R -o '" + out + "' '" + data.string() + "' > /dev/null 2>&1"));
    fs::remove(out);
  }
  PrintRatio("Burn of 2 GB in 5,000 files to the image recorder", Median(ours), Median(theirs));
  fs::remove_all(dir);
  return 0;
}
