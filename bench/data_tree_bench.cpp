// The Data module's folder tree kept fresh, offscreen, in the main frame
// with the application's Data panes, against the tools that do the same
// job, in the same run:
//
// A shown folder of 5,000 sub-folders (selected in the tree, the list
// showing it, the folder watch running on it):
// - a sub-folder made from outside: the time from the mkdir until the tree
//   holds its item, against `inotifywait -e create,delete,move DIR`
//   followed by `find DIR -mindepth 1 -maxdepth 1 -type d | sort` (from the
//   mkdir until find has listed the folder);
// - 500 sub-folders deleted from outside: the time from the first removal
//   until the tree holds 4,500 items, against the same inotifywait and
//   find from the first removal.
// Median of 3 each, printed as ours / theirs.
//
// Also printed: the Data button to the first painted list (a new main
// frame each time: the panes are made on the first visit), median of 5.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/data_module_panes.h"
#include "app/frame/frame_host.h"
#include "app/frame/main_frame.h"
#include "app/frame/module_container.h"
#include "app/frame/placeholder_pane.h"
#include "bench/bench_support.h"
#include "bench/child_process.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_file_list.h"
#include "import/datamodule/shell_icons.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/shell_view_objects.h"
#include "platform/ui/controls/list_ctrl.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Child;
using corvala::bench::Spawn;
using corvala::bench::Stop;
using corvala::bench::WaitForOutputText;
using Clock = std::chrono::steady_clock;

constexpr int kSubFolders = 5000;
constexpr int kDeleted = 500;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void PrintRatio(const char* what, double ours, double theirs) {
  std::printf("  %-52s ours %9.2f ms  theirs %9.2f ms  ours/theirs %.2f\n", what, ours, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

bool Pump(const std::function<bool()>& done, int boundMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (Clock::now() >= until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  return true;
}

// The application's Data panes; the other modules' panes stand in.
class BenchPaneFactory : public IModulePaneFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override {
    if (id == ModulePaneId::kDataLeft) return std::make_unique<CDataModuleLeftPane>(panes);
    if (id == ModulePaneId::kDataRight) return std::make_unique<CDataModuleRightPane>(panes);
    return m_placeholders.CreatePane(id, package);
  }
  CAppDataPaneHost panes;

 private:
  CPlaceholderPaneFactory m_placeholders;
};

// A main frame whose deferred start has run (it shows the Capture module).
struct BenchFrame {
  CFrameHostState host;
  BenchPaneFactory factory;
  std::unique_ptr<CMainFrame> frame;

  bool Make() {
    frame = std::make_unique<CMainFrame>("main_tervel", host, factory);
    if (!frame->CreateFrame(RECT{0, 0, 1200, 800}, WS_POPUP | WS_CLIPCHILDREN)) return false;
    frame->ShowWindow(SW_SHOW);
    return Pump([&] { return frame->IsReady() != FALSE; }, 30000);
  }
  void ShowData() {
    CGraphButton* button = frame->GetModuleButton(ID_MODULE_DATA);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MODULE_DATA, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
  }
  CFolderTree* Tree() {
    CDataLeftWnd* left = factory.panes.GetDataLeftPane();
    return left ? left->GetTree() : nullptr;
  }
  CShellFileList* List() {
    CDataRightWnd* right = factory.panes.GetDataRightPane();
    return right ? right->GetFileList() : nullptr;
  }
  ~BenchFrame() {
    StopFolderWatch();
    frame.reset();
    QCoreApplication::processEvents();
  }
};

// The Data button until the list has painted rows.
void RunDataButton() {
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    BenchFrame bench;
    if (!bench.Make()) {
      std::printf("  the main frame could not be made\n");
      return;
    }
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    bench.ShowData();
    const bool painted = Pump([&] {
      CShellFileList* list = bench.List();
      CListCtrl* rows = list ? list->GetListCtrl() : nullptr;
      return rows && rows->GetPaintedRowCount() > 0;
    }, 10000);
    times.push_back(painted ? Ms(Clock::now() - start) : -1);
  }
  std::printf("The Data button to the first painted list (median of 5)\n");
  std::printf("  %-52s %9.2f ms\n", "module button to painted My Computer", corvala::bench::Median(times));
}

HTREEITEM ChildNamed(CFolderTree& tree, HTREEITEM item, const std::string& text) {
  tree.Expand(item, TVE_EXPAND);
  for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) {
    if (tree.GetItemText(c) == text) return c;
  }
  return nullptr;
}

int ChildCount(CFolderTree& tree, HTREEITEM item) {
  int count = 0;
  for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) ++count;
  return count;
}

// inotifywait's one event, then find | sort, timed from `change`.
double TheirRefresh(const fs::path& folder, const std::function<void()>& change) {
  Child tool = Spawn({"inotifywait", "-e", "create,delete,move", folder.string()});
  if (tool.pid <= 0 || !WaitForOutputText(tool.err, "Watches established", 60000)) {
    Stop(tool);
    return -1;
  }
  const auto start = Clock::now();
  change();
  int status = 0;
  ::waitpid(tool.pid, &status, 0);
  tool.pid = -1;
  const corvala::bench::STimes find = corvala::bench::RunShell("find '" + folder.string() +
                                                               "' -mindepth 1 -maxdepth 1 -type d | sort > /dev/null");
  const double ms = find.Ok() ? Ms(Clock::now() - start) : -1;
  Stop(tool);
  return ms;
}

void RunRefresh(const fs::path& base) {
  const fs::path shown = base / "shown";
  for (int i = 0; i < kSubFolders; ++i) fs::create_directories(shown / ("folder" + std::to_string(i)));
  BenchFrame bench;
  if (!bench.Make()) {
    std::printf("  the main frame could not be made\n");
    return;
  }
  bench.ShowData();
  CFolderTree* tree = bench.Tree();
  if (!tree || !bench.List()) {
    std::printf("  the Data panes were not made\n");
    return;
  }
  // The shown folder selected from the root drive down.
  HTREEITEM item = ChildNamed(*tree, tree->GetMyComputerItem(), "Local Disk (C:)");
  for (const auto& part : shown.relative_path()) item = item ? ChildNamed(*tree, item, part.string()) : nullptr;
  if (!item) {
    std::printf("  the shown folder has no tree item\n");
    return;
  }
  tree->SelectItem(item);
  QCoreApplication::processEvents();
  // The watch has walked the folder (the refreshes of the walk are over).
  std::size_t last = 0;
  Pump([&] {
    const std::size_t now = FolderWatchFolderCount();
    const bool done = now == last && now > 0;
    last = now;
    return done;
  }, 60000);
  Pump([] { return false; }, 300);
  if (ChildCount(*tree, item) != kSubFolders) {
    std::printf("  the shown folder has %d items in the tree, not %d\n", ChildCount(*tree, item), kSubFolders);
  }

  std::vector<double> oursMade, theirsMade, oursDeleted, theirsDeleted;
  for (int run = 0; run < 3; ++run) {
    // A sub-folder made from outside.
    const std::string name = "made" + std::to_string(run);
    const UINT before = tree->GetCount();
    auto start = Clock::now();
    fs::create_directory(shown / name);
    const bool appeared = Pump([&] { return tree->GetCount() > before; }, 20000);
    oursMade.push_back(appeared ? Ms(Clock::now() - start) : -1);
    if (appeared && !ChildNamed(*tree, item, name)) std::printf("  the new item is not the new folder\n");
    Pump([] { return false; }, 200);
    theirsMade.push_back(TheirRefresh(shown, [&] { fs::create_directory(shown / ("theirs" + std::to_string(run))); }));
    fs::remove(shown / ("theirs" + std::to_string(run)));
    Pump([&] { return tree->GetCount() == before + 1; }, 20000);

    // 500 sub-folders deleted from outside.
    const UINT full = tree->GetCount();
    start = Clock::now();
    for (int i = 0; i < kDeleted; ++i) fs::remove(shown / ("folder" + std::to_string(i)));
    const bool gone = Pump([&] { return tree->GetCount() == full - kDeleted; }, 60000);
    oursDeleted.push_back(gone ? Ms(Clock::now() - start) : -1);
    for (int i = 0; i < kDeleted; ++i) fs::create_directory(shown / ("folder" + std::to_string(i)));
    Pump([&] { return tree->GetCount() == full; }, 60000);
    Pump([] { return false; }, 200);
    theirsDeleted.push_back(TheirRefresh(shown, [&] {
      for (int i = 0; i < kDeleted; ++i) fs::remove(shown / ("folder" + std::to_string(i)));
    }));
    for (int i = 0; i < kDeleted; ++i) fs::create_directory(shown / ("folder" + std::to_string(i)));
    Pump([&] { return tree->GetCount() == full; }, 60000);
    fs::remove(shown / name);
    Pump([&] { return tree->GetCount() == full - 1; }, 20000);
  }
  std::printf("A shown folder of %d sub-folders kept fresh (median of 3)\n", kSubFolders);
  PrintRatio("mkdir to tree item / inotifywait + find | sort", corvala::bench::Median(oursMade),
             corvala::bench::Median(theirsMade));
  PrintRatio("500 deleted to tree refreshed / inotifywait + find", corvala::bench::Median(oursDeleted),
             corvala::bench::Median(theirsDeleted));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // No session bus: the shell's look-ups answer at once.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvala-bus", 0);
  QApplication app(argc, argv);
  SetSkinFolder(CORVALA_UI_DIR);
  FlushWuiPackageCache();
  SetSkinTextLoader(&LoadResStringInto);
  InstallGraphButtonMakers();
  InstallShellIcons();
  InstallShellViewObjects();
  SetShellDriveSource([] { return std::vector<ShellDrive>{ShellDrive{'C', "/", "", kShellDriveFixed}}; });
  corvala::bench::PrintMachineLoad("start");
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-data-tree-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path base = pattern;
  // A part may be named to run it alone: "button" or "refresh".
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "button") RunDataButton();
  if (!only.empty() && only != "refresh") {
  } else if (corvala::bench::HaveTool("inotifywait")) {
    RunRefresh(base);
  } else {
    std::printf("data_tree_bench: inotifywait (inotify-tools) is not installed; the refresh is skipped\n");
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  SetShellDriveSource(nullptr);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
