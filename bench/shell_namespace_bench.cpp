// The Data module's namespace work against the tools that do the same job,
// in the same run:
//
// Expansion: a folder of 2,000 sub-folders opened in the shell tree (its
// children enumerated, their items filled with names, icons, states and
// buttons, and sorted), against `find DIR -mindepth 1 -maxdepth 1 -type d |
// sort`. Median of 5.
//
// Folder watch: StartFolderWatch on a tree of 10,100 folders, then a folder
// made 5 deep: the time until the walk has set its watches (it stops at
// 4,096 folders, breadth first) and the time from the mkdir to the refresh
// message, against `inotifywait -m -r -e create` until "Watches
// established." (all 10,100 folders) and until it prints the creation.
// Median of 3.
//
// Browsing: the file list's BrowseTo of a folder of 10,000 files and 500
// sub-folders (the folder view made, its items listed with name, size,
// type, date and icon, sorted), until the list has painted, against `gio
// list -a standard::name,standard::size,standard::content-type,time::modified
// DIR`. Median of 5.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/child_process.h"
#include "idl/messages.h"
#include "import/datamodule/folder_change_watcher.h"
#include "import/datamodule/shell_file_list.h"
#include "import/datamodule/shell_icons.h"
#include "import/datamodule/shell_tree.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/view/shell_view_objects.h"
#include "platform/ui/controls/list_ctrl.h"
#include "platform/ui/window/window.h"

namespace fs = std::filesystem;

namespace {

using corvala::bench::Child;
using corvala::bench::Spawn;
using corvala::bench::Stop;
using corvala::bench::WaitForOutputText;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void PrintRatio(const char* what, double ours, double theirs) {
  std::printf("  %-48s ours %9.2f ms  theirs %9.2f ms  ours/theirs %.2f\n", what, ours, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

void Pump(const std::function<bool()>& done, int boundMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(boundMs);
  while (!done() && Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class RefreshWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FOLDERTREE_REFRESH) {
      last = Clock::now();
      ++count;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  Clock::time_point last{};
  int count = 0;
};

void RunExpansion(const fs::path& base) {
  const fs::path folder = base / "wide";
  for (int i = 0; i < 2000; ++i) fs::create_directories(folder / ("folder" + std::to_string(i)));
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int run = 0; run < 5; ++run) {
    CWindow parent;
    parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 600});
    CShellTree tree;
    tree.Create(&parent, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 400, 600});
    tree.SetSystemImageList(RGB(255, 255, 255));
    const CShellPidl list(folder.string(), nullptr);
    CShellPidl parentList;
    parentList.SetToParent(list);
    CShellFolderPtr parentFolder;
    parentFolder.FromPath(parentList);
    const HTREEITEM item =
        tree.InsertShellItem(TVI_ROOT, parentFolder.Folder(), parentList, list.GetLastItem(), 0, TVI_LAST);
    const auto start = Clock::now();
    tree.Expand(item, TVE_EXPAND);
    QCoreApplication::processEvents();
    ours.push_back(Ms(Clock::now() - start));
    int children = 0;
    for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) ++children;
    if (children != 2000) std::printf("  the expansion gave %d children, not 2,000\n", children);
    parent.DestroyWindow();
    const corvala::bench::STimes find =
        corvala::bench::RunShell("find '" + folder.string() + "' -mindepth 1 -maxdepth 1 -type d | sort > /dev/null");
    theirs.push_back(find.wall * 1000);
  }
  std::printf("Expanding a folder of 2,000 sub-folders (median of 5)\n");
  PrintRatio("CShellTree expansion / find | sort", corvala::bench::Median(ours), corvala::bench::Median(theirs));
}

void RunWatch(const fs::path& base) {
  const fs::path tree = base / "tree";
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 100; ++b) fs::create_directories(tree / ("a" + std::to_string(a)) / ("b" + std::to_string(b)));
  }
  RefreshWindow window;
  window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10});
  std::vector<double> oursReady, oursNotice, theirsReady, theirsNotice;
  for (int run = 0; run < 3; ++run) {
    const fs::path deep = tree / "a0" / ("r" + std::to_string(run)) / "x" / "y" / "z";
    auto start = Clock::now();
    StartFolderWatch(window.GetSafeHwnd(), tree.string());
    std::size_t last = 0;
    Pump([&] {
      const std::size_t now = FolderWatchFolderCount();
      const bool done = now == last && now >= kMaxWatchedFolders;
      last = now;
      return done;
    }, 120000);
    oursReady.push_back(Ms(Clock::now() - start));
    const int before = window.count;
    start = Clock::now();
    fs::create_directories(deep);
    Pump([&] { return window.count > before; }, 10000);
    oursNotice.push_back(window.count > before ? Ms(window.last - start) : -1);
    StopFolderWatch();
    fs::remove_all(tree / "a0" / ("r" + std::to_string(run)));

    const fs::path theirDeep = tree / "a0" / ("t" + std::to_string(run)) / "x" / "y" / "z";
    start = Clock::now();
    Child tool = Spawn({"inotifywait", "-m", "-r", "-e", "create", tree.string()});
    const bool ready = tool.pid > 0 && WaitForOutputText(tool.err, "Watches established", 120000);
    theirsReady.push_back(ready ? Ms(Clock::now() - start) : -1);
    start = Clock::now();
    fs::create_directories(theirDeep);
    const bool seen = ready && WaitForOutputText(tool.out, "CREATE", 10000);
    theirsNotice.push_back(seen ? Ms(Clock::now() - start) : -1);
    Stop(tool);
    fs::remove_all(tree / "a0" / ("t" + std::to_string(run)));
  }
  window.DestroyWindow();
  std::printf("Watching a tree of 10,100 folders (ours stops at %zu), a folder made 5 deep (median of 3)\n",
              kMaxWatchedFolders);
  PrintRatio("StartFolderWatch ready / inotifywait -r ready", corvala::bench::Median(oursReady),
             corvala::bench::Median(theirsReady));
  PrintRatio("mkdir to refresh / mkdir to inotifywait's line", corvala::bench::Median(oursNotice),
             corvala::bench::Median(theirsNotice));
}

// A tree that follows nothing: the bench browses as the tree does.
class NoTree : public IShellFileListTree {
 public:
  HTREEITEM FindChildByPidl(LPCITEMIDLIST) override { return nullptr; }
  void ExpandTreeItem(HTREEITEM) override {}
  void SelectTreeItem(HTREEITEM) override {}
  bool HasParentFolder(HTREEITEM) override { return false; }
  void AddToHistory(HTREEITEM) override {}
  void EnableUpButton(bool) override {}
  HWND GetWatchWindow() override { return nullptr; }
};

void RunBrowse(const fs::path& base) {
  const fs::path folder = base / "big";
  fs::create_directories(folder);
  for (int i = 0; i < 500; ++i) fs::create_directories(folder / ("folder" + std::to_string(i)));
  const char* extensions[] = {".jpg", ".png", ".txt", ".mp3", ".mpg"};
  for (int i = 0; i < 10000; ++i) {
    std::FILE* file = std::fopen((folder / ("file" + std::to_string(i) + extensions[i % 5])).c_str(), "w");
    if (file) {
      std::fprintf(file, "%d", i);
      std::fclose(file);
    }
  }
  const std::string gio = "gio list -a standard::name,standard::size,standard::content-type,time::modified '" +
                          folder.string() + "' > /dev/null";
  const bool haveGio = corvala::bench::HaveTool("gio");
  std::vector<double> ours;
  std::vector<double> theirs;
  NoTree noTree;
  for (int run = 0; run < 5; ++run) {
    CWindow parent;
    parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600});
    CShellFileList list;
    list.Create(&parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 800, 600}, 0);
    list.SetFolderTree(&noTree);
    const CShellPidl target(folder.string(), nullptr);
    // The windows are shown before the clock starts: what is measured is
    // the browse and the list's paint.
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    const BOOL shown = list.BrowseTo(target, TRUE);
    CListCtrl* control = list.GetListCtrl();
    if (control) control->UpdateWindow();
    QCoreApplication::processEvents();
    ours.push_back(Ms(Clock::now() - start));
    if (!shown || !control || control->GetItemCount() != 10500 || control->GetPaintedRowCount() == 0) {
      std::printf("  the list showed %d items (%d rows painted), not 10,500\n", control ? control->GetItemCount() : 0,
                  control ? control->GetPaintedRowCount() : 0);
    }
    list.DestroyWindow();
    parent.DestroyWindow();
    QCoreApplication::processEvents();
    if (haveGio) theirs.push_back(corvala::bench::RunShell(gio).wall * 1000);
  }
  std::printf("Browsing a folder of 10,000 files and 500 sub-folders until painted (median of 5)\n");
  if (haveGio) {
    PrintRatio("CShellFileList::BrowseTo / gio list -a", corvala::bench::Median(ours), corvala::bench::Median(theirs));
  } else {
    std::printf("  CShellFileList::BrowseTo %.2f ms (gio is not installed: no comparison)\n",
                corvala::bench::Median(ours));
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  corvala::bench::PrintMachineLoad("start");
  InstallShellIcons();
  InstallShellViewObjects();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-shell-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path base = pattern;
  // A part may be named to run it alone: "browse", "expansion" or "watch".
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "browse") RunBrowse(base);
  if (only.empty() || only == "expansion") RunExpansion(base);
  if (!only.empty() && only != "watch") {
  } else if (corvala::bench::HaveTool("inotifywait")) {
    RunWatch(base);
  } else {
    std::printf("shell_namespace_bench: inotifywait (inotify-tools) is not installed; the watch is skipped\n");
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
