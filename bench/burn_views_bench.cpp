// The burn manager's views, offscreen, against Qt's own models and views
// doing the same job, in the same run:
// - the data disc file list's Fill of a project folder of 5,000 files
//   (rows with name, size, type, date, path and icon) against a
//   QFileSystemModel listing the same folder on disk until its rows, icons
//   and type names are fetched;
// - the folder tree's ShowProjectTree of 10,000 folders (100 folders of
//   99 sub-folders under the root) against a QStandardItemModel of the
//   same folders shown in a QTreeView with the root expanded.
// Median of 5 each, printed as ours / theirs.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "burning/burn_services.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "platform/ui/window/window.h"
#include "resources/strings/string_table.h"
#include "skin/pages/skin_resources.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 5000;
constexpr int kTopFolders = 100;
constexpr int kSubFolders = 99;
constexpr int kRuns = 5;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void PrintRatio(const char* what, double ours, double theirs) {
  std::printf("  %-48s ours %9.2f ms  theirs %9.2f ms  ours/theirs %.2f\n", what, ours, theirs,
              theirs > 0 ? ours / theirs : 0.0);
}

// QFileSystemModel over the folder until every row's texts, icon and type
// have been fetched; false when it did not load within the bound.
bool ListWithQt(const std::string& folder, int* rows) {
  QFileSystemModel model;
  bool loaded = false;
  QObject::connect(&model, &QFileSystemModel::directoryLoaded, [&loaded](const QString&) { loaded = true; });
  const QModelIndex parent = model.setRootPath(QString::fromStdString(folder));
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (!loaded || model.rowCount(parent) < kFiles) {
    if (Clock::now() >= until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  int count = 0;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    for (int column = 0; column < 4; ++column) (void)model.index(row, column, parent).data(Qt::DisplayRole);
    (void)model.index(row, 0, parent).data(Qt::DecorationRole);
    (void)model.type(model.index(row, 0, parent));
    ++count;
  }
  *rows = count;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  SetSkinTextLoader(&LoadResStringInto);
  corvala::bench::PrintMachineLoad("start");
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvala-burn-views-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const fs::path folder = root / "files";
  fs::create_directories(folder);
  const char* extensions[] = {".jpg", ".txt", ".mp3", ".pdf", ".png", ".avi", ".doc", ".bin"};
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(folder / ("file" + std::to_string(i) + extensions[i % 8])) << std::string(100 + i % 900, 'x');
  }

  CWindow parent;
  parent.Create(nullptr, WS_POPUP, RECT{0, 0, 800, 600});
  CDataCDView view;
  view.Create(&parent, WS_CHILD | LVS_REPORT, RECT{200, 0, 800, 600}, IDC_DATA_CD_VIEW);
  view.InitView();
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  view.SetProject(&project);
  CBurnNode* added = nullptr;
  if (FAILED(project.InsertNode(project.GetRootNode(), folder.string(), 0,
                                [](const std::string&, int, int*, int) { return 1; }, &added)) ||
      !added) {
    std::printf("could not add the folder\n");
    return 1;
  }

  std::vector<double> ours;
  std::vector<double> theirs;
  // CORVALA_BENCH_TREE_ONLY: the tree part alone (for profiling it).
  const bool treeOnly = std::getenv("CORVALA_BENCH_TREE_ONLY") != nullptr;
  int ourRows = 0;
  int theirRows = 0;
  for (int run = 0; run < (treeOnly ? 0 : kRuns); ++run) {
    const auto start = Clock::now();
    view.Fill(added);
    ours.push_back(Ms(Clock::now() - start));
    ourRows = view.GetItemCount();
    const auto qtStart = Clock::now();
    if (!ListWithQt(folder.string(), &theirRows)) {
      std::printf("QFileSystemModel did not load the folder\n");
      return 1;
    }
    theirs.push_back(Ms(Clock::now() - qtStart));
  }
  std::printf("burn views (%d files listed by us, %d by Qt)\n", ourRows, theirRows);
  if (!treeOnly) {
    PrintRatio("Fill of 5,000 files / QFileSystemModel", corvala::bench::Median(ours),
               corvala::bench::Median(theirs));
  }

  // 10,000 folders in the project, no files on disk.
  CBurnProject folders;
  folders.SetKind(kBurnKindData, "");
  std::vector<std::string> names;
  for (int i = 0; i < kTopFolders; ++i) {
    CBurnNode* top = nullptr;
    folders.NewFolder(folders.GetRootNode(), "folder" + std::to_string(i), &top);
    for (int j = 0; j < kSubFolders && top; ++j) folders.NewFolder(top, "sub" + std::to_string(j), nullptr);
  }
  CDirectoryTree tree;
  tree.Create(&parent, WS_CHILD | TVS_HASBUTTONS, RECT{0, 0, 200, 600}, IDC_DIRECTORY_TREE);
  tree.SetProject(&folders);
  ours.clear();
  theirs.clear();
  unsigned items = 0;
  int qtItems = 0;
  for (int run = 0; run < (treeOnly ? 4 * kRuns : kRuns); ++run) {
    const auto start = Clock::now();
    tree.ShowProjectTree(folders.GetRootNode(), 0);
    ours.push_back(Ms(Clock::now() - start));
    items = tree.GetCount();
    const auto qtStart = Clock::now();
    {
      QStandardItemModel model;
      auto* top = new QStandardItem(QString::fromStdString(folders.GetName()));
      model.appendRow(top);
      CBurnNode* projectRoot = folders.GetRootNode();
      for (unsigned i = 0; i < projectRoot->GetChildCount(); ++i) {
        CBurnNode* node = projectRoot->GetChild(i);
        auto* item = new QStandardItem(QString::fromStdString(node->GetName(0)));
        for (unsigned j = 0; j < node->GetChildCount(); ++j) {
          item->appendRow(new QStandardItem(QString::fromStdString(node->GetChild(j)->GetName(0))));
        }
        top->appendRow(item);
      }
      model.sort(0);
      QTreeView view2;
      view2.setModel(&model);
      view2.resize(200, 600);
      view2.expand(model.index(0, 0));
      view2.setCurrentIndex(model.index(0, 0));
      qtItems = 1;
      for (int i = 0; i < top->rowCount(); ++i) qtItems += 1 + top->child(i)->rowCount();
    }
    theirs.push_back(Ms(Clock::now() - qtStart));
  }
  std::printf("burn views (%u tree items ours, %d Qt)\n", items, qtItems);
  PrintRatio("ShowProjectTree of 10,000 folders / QTreeView", corvala::bench::Median(ours),
             corvala::bench::Median(theirs));
  std::error_code error;
  fs::remove_all(root, error);
  return 0;
}
