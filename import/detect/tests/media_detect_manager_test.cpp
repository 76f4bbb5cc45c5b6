// The detection manager's folder list: MediaDetect.cfg, the defaults, the
// queries, the state changes from the folder tree and the change handlers.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "imaging/settings/ini_settings.h"
#include "import/detect/tests/detect_test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using namespace detect_test;
using Strings = std::vector<std::string>;

// The list as "path state" lines, paths relative to `root` where they lie
// below it.
Strings Entries(const CMediaDetectManager& manager, const fs::path& root) {
  Strings lines;
  // The trailing separator keeps a folder that merely starts with the same text from being
  // shortened, and paths outside the root, such as "/usr", stay whole.
  const std::string prefix = root.string() + "/";
  for (const auto& entry : manager.GetFolderList()) {
    std::string path = entry->path;
    if (path.rfind(prefix, 0) == 0) path = path.substr(prefix.size());
    lines.push_back(path + " " + std::to_string(entry->state));
  }
  // The lines keep the order of the list, so comparisons also check where a new entry was placed.
  return lines;
}

class ManagerTest : public ::testing::Test {
 protected:
  // Each test starts with a manager from the fixture; one that needs another environment or a
  // fresh list calls f.Make again.
  void SetUp() override { f.Make(); }
  // Creates the folder as well as naming it, because loading and the watch queries leave out
  // folders that do not exist.
  std::string Dir(const std::string& relative) {
    const fs::path path = f.root / relative;
    fs::create_directories(path);
    return path.string();
  }
  DetectFixture f;
};

TEST_F(ManagerTest, SettingsFileRoundTripKeepsPartialStates) {
  auto& m = *f.manager;
  // The plain states are 0, 1 and 2. A partial state is 240 plus the plain one, so 242 is a partly
  // covered folder whose own state is 2.
  const std::vector<std::pair<std::string, std::uint8_t>> list = {
      {"a", 1}, {"a/x", 240}, {"b", 2}, {"b/y", 242}, {"c", 241}, {"c/z", 0}};
  for (const auto& [path, state] : list) m.SetFolderEntry(state, Dir(path));
  m.SetTreeSelPath(Dir("b"));
  ASSERT_TRUE(m.SaveConfig());
  const std::string file = m.GetConfigPath();
  EXPECT_EQ(IniReadInt(file, "Main", "Total", -1), 6);
  // Sections count from 0 in list order, so Node3 is the fourth entry, "b/y".
  EXPECT_EQ(IniReadInt(file, "Node3", "Status", -1), 242);

  auto& again = f.Make();
  again.LoadConfig(true, false);
  EXPECT_EQ(Entries(again, f.root), (Strings{"a 1", "a/x 240", "b 2", "b/y 242", "c 241", "c/z 0"}));
  EXPECT_EQ(again.GetTreeSelPath(), (f.root / "b").string());
  // Both 2 and 242 count as watched; the partial states 240 and 241 do not.
  EXPECT_EQ(again.GetWatchedFolderList(), (Strings{(f.root / "b").string(), (f.root / "b/y").string()}));
  // Loading adds to the list; it never clears it.
  again.LoadConfig(true, false);
  // The second load meets the same six paths, which are matched to their entries and not added
  // again.
  EXPECT_EQ(again.GetFolderList().size(), 6u);
}

TEST_F(ManagerTest, LoadingDropsWhatCannotBeKept) {
  const std::string file = f.manager->GetConfigPath();
  const std::string kept = Dir("kept");
  const std::string watched = Dir("watched");
  // A stored drive path: C: is the root file system.
  const std::string stored = "C:" + std::string(kept.begin(), kept.end());
  // The same path with backslashes, as in "C:\tmp\kept"; it has to come out as the plain path of
  // the folder.
  std::string windowsForm = stored;
  for (char& c : windowsForm) c = c == '/' ? '\\' : c;
  const struct {
    std::string path;
    int status;
  } nodes[] = {
      {windowsForm + "\\", 1},                    // 0: read through the drive model, separator cut
      {(f.root / "gone").string(), 2},            // 1: missing folder: dropped, still a watched path
      {watched, 7},                               // 2: no state: dropped
      {watched, 2 + 256},                         // 3: cut to its low byte: 2
      {watched, 242},                             // 4: the same watched folder once in the list
      {"", 1},                                    // 5: no path
  };
  int i = 0;
  for (const auto& node : nodes) {
    const std::string section = "Node" + std::to_string(i++);
    IniWriteString(file, section.c_str(), "Path", node.path.c_str());
    IniWriteInt(file, section.c_str(), "Status", node.status);
  }
  IniWriteString(file, "Main", "TreeSelPath", (f.root / "no such folder").string().c_str());
  IniWriteInt(file, "Main", "Total", 2000000000);  // far beyond the file: read quickly
  IniWriteString(file, "Node00", "Path", kept.c_str());  // not a name the writer makes
  f.manager->LoadConfig(true, false);
  // Node 3 enters "watched" with 258 cut to 2, then node 4 sets the same entry to 242, so one line
  // with the later state remains.
  EXPECT_EQ(Entries(*f.manager, f.root), (Strings{"kept 1", "watched 242"}));
  // The missing folder is absent from the folder list but keeps its place among the watched paths.
  EXPECT_EQ(f.manager->GetWatchedFolderList(), (Strings{(f.root / "gone").string(), watched}));
  // A selected path that does not exist is replaced by the Documents folder.
  EXPECT_EQ(f.manager->GetTreeSelPath(), (f.root / "Documents").string());
}

TEST_F(ManagerTest, AMissingFileLeavesTheListEmptyAndTheSyncSilent) {
  f.manager->LoadConfig(true, true);
  ASSERT_TRUE(f.WaitScans());
  EXPECT_TRUE(f.manager->GetFolderList().empty());
  // With no folders to go through, not even a "started" message reaches the window.
  EXPECT_TRUE(f.window.messages.empty());
}

TEST_F(ManagerTest, DefaultsLeaveOutTheSystemFoldersOnEveryFixedDrive) {
  const fs::path d = f.root / "d";
  fs::create_directories(d / "opt");
  DetectEnvironment env = MakeEnvironment(f.root, {d});
  env.systemFolder = "/usr";
  env.programFiles = "/opt";
  auto& m = f.Make(std::move(env));
  // The first argument is false, so the list comes from the defaults and not from the settings
  // file.
  m.LoadConfig(false, false);
  // Both drive roots are 241 rather than 1 because folders below them are left out. The system
  // folders are looked for on each drive, but only those that exist get an entry: "d/opt" was
  // created above, "d/usr" was not, and "/opt" depends on the machine.
  Strings expected = {"Documents 1", "/ 241", "d 241", "/usr 0"};
  if (fs::is_directory("/opt")) expected.push_back("/opt 0");
  expected.push_back("d/opt 0");
  EXPECT_EQ(Entries(m, f.root), expected);
}

TEST_F(ManagerTest, MarkingAncestorsStopsAtTheDriveRoot) {
  const fs::path d = f.root / "d";
  auto& m = f.Make(MakeEnvironment(f.root, {d}));
  m.SetFolderEntry(kScanWatch, d.string());
  m.SetFolderEntry(kScanOnce, Dir("d/a"));
  m.ExcludeFolder(Dir("d/a/b/c"));
  // Excluding "d/a/b/c" turns each ancestor partial while keeping its plain state: d goes from 2
  // to 242 and d/a from 1 to 241. d/a/b had no entry, so it gets one with the state of d/a, placed
  // after the excluded folder. The walk ends at the drive root d, so the folder above it gets no
  // entry.
  EXPECT_EQ(Entries(m, f.root), (Strings{"d 242", "d/a 241", "d/a/b/c 0", "d/a/b 241"}));
}

TEST_F(ManagerTest, FoldersOfAPartialEntry) {
  auto& m = *f.manager;
  const std::string top = Dir("top");
  Dir("top/plain");
  Dir("top/.hidden");
  Dir("top/listed");
  Dir("top/excluded");
  // A link to a folder must not appear among the subfolders in the results below.
  fs::create_directory_symlink(f.root / "Documents", f.root / "top" / "link");
  m.SetFolderEntry(242, top);
  m.SetFolderEntry(kScanOnce, Dir("top/listed"));
  m.SetFolderEntry(kScanNone, Dir("top/excluded"));
  m.SetFolderEntry(kScanWatch, Dir("elsewhere"));
  // Gives the folders as text, with " r" for those to be walked with all their subfolders.
  auto text = [&](std::uint8_t mask) {
    Strings out;
    for (const ScanFolder& folder : m.GetFolders(mask)) {
      out.push_back(fs::relative(folder.path, f.root).string() + (folder.recursive ? " r" : ""));
    }
    return out;
  };
  // A partial entry is split up: each direct subfolder without an entry of its own is walked in
  // full, then "top" itself without its subfolders. "listed" and "excluded" are skipped here
  // because their own entries decide about them.
  EXPECT_EQ(text(2), (Strings{"top/.hidden r", "top/plain r", "top", "elsewhere r"}));
  EXPECT_EQ(text(1), (Strings{"top/listed r"}));
  // The mask is a set of bits: 3 asks for states 1 and 2 together, and the results follow list
  // order.
  EXPECT_EQ(text(3), (Strings{"top/.hidden r", "top/plain r", "top", "top/listed r", "elsewhere r"}));
  EXPECT_EQ(m.CountFolders(1), 1);
  // Counts entries, not the folders they are split into: "top" and "elsewhere" give 2, although
  // GetFolders(2) returns four items.
  EXPECT_EQ(m.CountFolders(2), 2);
  EXPECT_EQ(m.CountFolders(3), 3);
}

TEST_F(ManagerTest, WhichFoldersWatchingCovers) {
  auto& m = *f.manager;
  m.SetFolderEntry(242, Dir("partial"));
  m.SetFolderEntry(kScanWatch, Dir("plain"));
  m.SetFolderEntry(kScanOnce, Dir("once"));
  Dir("partial/sub");
  Dir("plain/sub/deeper");
  Dir("plainer");
  // A plain watched entry covers everything below it, a partial one only itself. "plainer" shares
  // its first letters with "plain" but does not lie below it, and a missing folder is not covered
  // even below a watched one.
  const struct {
    std::string path;
    bool watched;
  } cases[] = {
      {(f.root / "partial").string(), true},
      {(f.root / "partial/sub").string(), false},  // watched through GetFolders, not reported here
      {(f.root / "plain").string() + "/", true},
      {(f.root / "plain/sub/deeper").string(), true},
      {(f.root / "plainer").string(), false},
      {(f.root / "once").string(), false},
      {(f.root / "plain/missing").string(), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(m.IsFolderWatched(c.path), c.watched) << c.path;
}

TEST_F(ManagerTest, ListEditing) {
  auto& m = *f.manager;
  const std::string a = Dir("a");
  m.SetFolderEntry(kScanOnce, a);
  m.SetFolderEntry(kScanWatch, Dir("a/b"));
  m.SetFolderEntry(kScanNone, Dir("a/b/c"));
  m.SetFolderEntry(kScanOnce, Dir("ab"));
  m.SetFolderEntry(kScanOnce, (f.root / "Documents").string());
  // The path rule of the library: letter case counts, a trailing separator
  // does not.
  EXPECT_EQ(m.FindFolder(a + "/"), m.FindFolder(a));
  EXPECT_EQ(m.FindFolder((f.root / "A").string()), nullptr);
  // "AB" is not "ab", so nothing is removed and all five entries remain.
  m.RemoveFolder((f.root / "AB").string());
  EXPECT_EQ(m.GetFolderList().size(), 5u);

  // The copy holds the entries by value, so it outlives the removal below and can bring the list
  // back.
  std::vector<FolderEntry> copy;
  m.CopyFolderList(copy);
  // Everything below the root goes, apart from the special roots.
  m.RemoveNestedFolders(f.root.string());
  EXPECT_EQ(Entries(m, f.root), (Strings{"Documents 1"}));
  m.RestoreFolderList(copy);
  // Only what lies below the folder goes: "a" itself stays, "a/b" and "a/b/c" are removed, and
  // "ab" is left alone since it is a sibling.
  m.RemoveNestedFolders(a);
  EXPECT_EQ(Entries(m, f.root), (Strings{"a 1", "ab 1", "Documents 1"}));
  m.RemoveFolder(a);
  EXPECT_EQ(Entries(m, f.root), (Strings{"ab 1", "Documents 1"}));
}

// ---- state changes from the folder tree ----

class FakeTree : public IFolderTree {
 public:
  // The pointers to parent and children do not own; m_nodes owns every node for the life of the
  // tree.
  struct Node {
    std::string path;
    std::uint8_t data = 0;
    Node* parent = nullptr;
    std::vector<Node*> children;
  };
  // Paths "r", "r/a", ...: each node's parent is the path without its last
  // part.
  FakeTree(const fs::path& root, const std::map<std::string, std::uint8_t>& data) {
    // The map is walked in name order, in which "r" comes before "r/a", so a parent is always made
    // before its children. A name whose parent is not in the map makes at() throw.
    for (const auto& [name, state] : data) {
      auto node = std::make_unique<Node>();
      node->path = (root / name).string();
      node->data = state;
      const auto slash = name.rfind('/');
      if (slash != std::string::npos) {
        Node* parent = m_byName.at(name.substr(0, slash));
        node->parent = parent;
        parent->children.push_back(node.get());
      }
      // The node is on the heap, so this pointer and the item handles stay valid while m_nodes
      // grows.
      m_byName[name] = node.get();
      m_nodes.push_back(std::move(node));
    }
  }
  FolderTreeItem Item(const std::string& name) const { return m_byName.at(name); }
  std::string Data() const {
    std::string text;
    // Written in name order, so the text does not depend on the order in which items were changed.
    for (const auto& [name, node] : m_byName) text += name + "=" + std::to_string(node->data) + " ";
    return text;
  }

  FolderTreeItem GetParentItem(FolderTreeItem item) const override { return N(item)->parent; }
  FolderTreeItem GetChildItem(FolderTreeItem item) const override {
    return N(item)->children.empty() ? nullptr : N(item)->children.front();
  }
  FolderTreeItem GetNextSiblingItem(FolderTreeItem item) const override {
    const Node* node = N(item);
    // An item without a parent has no sibling list, so each root stands alone.
    if (!node->parent) return nullptr;
    auto& siblings = node->parent->children;
    // The handle comes from Item or another call of this tree, so the node is always found in its
    // parent's list.
    const auto at = std::find(siblings.begin(), siblings.end(), node);
    return at + 1 == siblings.end() ? nullptr : *(at + 1);
  }
  bool ItemHasChildren(FolderTreeItem item) const override { return !N(item)->children.empty(); }
  std::string GetItemPath(FolderTreeItem item) const override { return N(item)->path; }
  std::uint8_t GetItemData(FolderTreeItem item) const override { return N(item)->data; }
  void SetItemData(FolderTreeItem item, std::uint8_t state) override {
    // Handles point to const, but the nodes themselves are created non-const, so writing through
    // the cast is allowed.
    const_cast<Node*>(N(item))->data = state;
  }
  void RepaintNow() override { ++repaints; }
  int repaints = 0;

 private:
  static const Node* N(FolderTreeItem item) { return static_cast<const Node*>(item); }
  std::vector<std::unique_ptr<Node>> m_nodes;
  std::map<std::string, Node*> m_byName;
};

TEST_F(ManagerTest, StateChangesFromTheTree) {
  struct Step {
    std::string item;
    std::uint8_t state;
  };
  // For example, setting "r/a/x" to 2 while "r/a/y" stays 1 makes "r/a" 240 + 1 = 241, and then
  // "r" 241 as well. When all children match the parent's plain state again, the parent returns to
  // it: 241 becomes 1, and 240 becomes 0.
  const struct {
    const char* what;
    std::map<std::string, std::uint8_t> tree;  // item data before
    // Kept apart from the item data because the two differ: a folder that merely follows its
    // parent has item data but no entry.
    Strings entries;                           // list before, "name state"
    std::vector<Step> steps;
    // Entries changed in place keep their position and new ones go to the end, which is why "r/a
    // 241" comes after "r/a/x 2".
    Strings after;
    std::string data;
  } cases[] = {
      {"the parent's state: not stored",
       {{"r", 1}, {"r/a", 1}, {"r/b", 1}},
       {"r 1"},
       {{"r/a", 1}},
       {"r 1"},
       "r=1 r/a=1 r/b=1 "},
      {"another state and back: the entry stays with the new state, the parent whole again",
       {{"r", 1}, {"r/a", 1}, {"r/b", 1}},
       {"r 1"},
       {{"r/a", 0}, {"r/a", 1}},
       {"r 1", "r/a 1"},
       "r=1 r/a=1 r/b=1 "},
      {"a child differs: the parent becomes partial, up to the root",
       {{"r", 1}, {"r/a", 1}, {"r/a/x", 1}, {"r/a/y", 1}, {"r/b", 1}},
       {"r 1"},
       {{"r/a/x", 2}},
       {"r 241", "r/a/x 2", "r/a 241"},
       "r=241 r/a=241 r/a/x=2 r/a/y=1 r/b=1 "},
      {"the last sibling to 0 under a parent of decoded state 0: the parent goes",
       {{"r", 240}, {"r/a", 0}, {"r/b", 2}},
       {"r 240", "r/b 2"},
       {{"r/b", 0}},
       {"r/b 0"},
       "r=0 r/a=0 r/b=0 "},
      {"a subtree follows its folder",
       {{"r", 1}, {"r/a", 241}, {"r/a/x", 0}, {"r/a/y", 1}, {"r/b", 1}},
       {"r 241", "r/a 241", "r/a/x 0"},
       {{"r/a", 2}},
       {"r 241", "r/a 2"},
       "r=241 r/a=2 r/a/x=2 r/a/y=2 r/b=1 "},
      {"a root item without a parent is stored",
       {{"r", 0}},
       {},
       {{"r", 2}},
       {"r 2"},
       "r=2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new manager for each case, so entries of the case before do not carry over.
    auto& m = f.Make();
    FakeTree tree(f.root, c.tree);
    for (const auto& [name, state] : c.tree) Dir(name);
    for (const std::string& line : c.entries) {
      // Splits at the last space: "r/a/x 2" gives the path "r/a/x" and the state 2.
      const auto space = line.rfind(' ');
      m.SetFolderEntry(static_cast<std::uint8_t>(std::stoi(line.substr(space + 1))),
                       (f.root / line.substr(0, space)).string());
    }
    for (const Step& step : c.steps) m.SetFolderState(tree.Item(step.item), step.state, tree);
    EXPECT_EQ(Entries(m, f.root), c.after);
    EXPECT_EQ(tree.Data(), c.data);
    // One repaint for each change, however many items it touched.
    EXPECT_EQ(tree.repaints, static_cast<int>(c.steps.size()));
  }
}

TEST_F(ManagerTest, ANewTreeItemShowsItsStateOrItsParents) {
  auto& m = *f.manager;
  FakeTree tree(f.root, {{"r", 242}, {"r/a", 242}, {"r/b", 0}});
  m.SetFolderEntry(241, (f.root / "r/a").string());
  // An entry in the list wins over the data the tree item carries, here 242.
  EXPECT_EQ(m.GetItemState((f.root / "r/a").string(), tree.Item("r/a"), tree), 241);
  // Without an entry the item takes the plain state of its parent: 242 gives 2. Its own data of 0
  // is not used.
  EXPECT_EQ(m.GetItemState((f.root / "r/b").string(), tree.Item("r/b"), tree), 2);
  // Neither an entry nor a parent, so the state is 0 whatever the item's data says.
  EXPECT_EQ(m.GetItemState((f.root / "r").string(), tree.Item("r"), tree), 0);
}

// ---- what the watcher and the sync report ----

TEST_F(ManagerTest, MissingMediaAreRemovedOnlyWhenTheirFilesAreGone) {
  const fs::path folder = f.root / "m";
  // Creating this file also makes the folder exist, which matters because media are kept when
  // their folder is missing.
  WriteFile(folder / "back.jpg");
  f.library.Hold((folder / "gone.jpg").string());  // 0
  f.library.Hold((folder / "back.jpg").string());  // 1
  f.library.Hold((folder / "lost.png").string());  // 2
  // Id 1 stays because its file exists, and 7 is an id the library does not hold.
  f.manager->OnMissingMedia({0, 1, 2, 7});
  EXPECT_EQ(f.library.Removed(), (std::vector<std::int32_t>{0, 2}));
  // One refresh for the whole batch, not one for each removed item; the empty batch below adds
  // none.
  EXPECT_EQ(f.host.refreshes, (std::vector<int>{0}));
  f.manager->OnMissingMedia({});
  EXPECT_EQ(f.host.refreshes.size(), 1u);
}

TEST_F(ManagerTest, MissingMediaLeftByABusyLibraryGoBackUntried) {
  const fs::path folder = f.root / "m";
  // Without the folder the media would be kept for that reason, and no removal would be tried.
  fs::create_directories(folder);
  f.library.Hold((folder / "a.jpg").string());  // 0
  f.library.Hold((folder / "b.jpg").string());  // 1
  f.library.Hold((folder / "c.jpg").string());  // 2
  f.library.Hold((folder / "d.jpg").string());  // 3
  // The library lets three steps through, then stays busy: id 0's look and
  // removal, id 1's look; id 1's removal finds it busy.
  int steps = 0;
  // Returning false tells the manager that the step did not run; the step is then not called at
  // all.
  const auto runLocked = [&steps](const std::function<void()>& step) {
    if (++steps > 3) return false;
    step();
    return true;
  };
  // Id 1 comes back although its look succeeded, because its removal did not run; 2 and 3 were not
  // started.
  EXPECT_EQ(f.manager->OnMissingMedia({0, 1, 2, 3}, runLocked), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(f.library.Removed(), (std::vector<std::int32_t>{0}));
  // No step run beyond the one that found the library busy.
  EXPECT_EQ(steps, 4);
  // Free again: the rest goes.
  EXPECT_EQ(f.manager->OnMissingMedia({1, 2, 3}, [](const std::function<void()>& step) {
    step();
    return true;
  }), (std::vector<std::int32_t>{}));
  EXPECT_EQ(f.library.Removed(), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST_F(ManagerTest, MissingMediaWhoseFolderIsNotThereAreKept) {
  DetectEnvironment env = MakeEnvironment(f.root);
  env.mountsFile = (f.root / "mounts").string();  // "/" alone
  env.fstabFile = (f.root / "fstab").string();
  const fs::path share = f.root / "share";
  // The folder on the share exists on disk, so a check of the folder alone would take y.jpg for
  // deleted.
  fs::create_directories(share / "photos");
  // The fstab line names the share as a mount point while the mounts file does not list it, which
  // marks it as not mounted. Files below it may still exist on the server, so their entries must
  // stay.
  std::ofstream(env.fstabFile) << "server:/photos " << share.string() << " cifs noauto 0 0\n";
  f.Make(env);
  fs::create_directories(f.root / "m");
  f.library.Hold((f.root / "m" / "gone.jpg").string());            // 0: its folder is there
  f.library.Hold((f.root / "unplugged" / "x.jpg").string());       // 1: its folder is not
  f.library.Hold((share / "photos" / "y.jpg").string());           // 2: on a share not mounted
  f.manager->OnMissingMedia({0, 1, 2});
  EXPECT_EQ(f.library.Removed(), (std::vector<std::int32_t>{0}));
  EXPECT_TRUE(f.library.Holds((share / "photos" / "y.jpg").string()));
}

TEST_F(ManagerTest, RemovedAndRenamedFiles) {
  const fs::path folder = f.root / "w";
  // Neither file is created on disk: these handlers go by the paths they are given and by what the
  // library holds.
  f.library.Hold((folder / "a.jpg").string());
  f.library.Hold((folder / "clip.dat").string());
  // The result tells whether the library changed; a path it does not hold gives false.
  EXPECT_FALSE(f.manager->OnFileRemoved((folder / "other.jpg").string()));
  EXPECT_FALSE(f.manager->OnFileRemoved((folder / "clip.dat").string()));  // never a scanned kind
  EXPECT_TRUE(f.manager->OnFileRenamed((folder / "a.jpg").string(), (folder / "b.jpg").string()));
  EXPECT_TRUE(f.library.Holds((folder / "b.jpg").string()));
  EXPECT_TRUE(f.manager->OnFileRemoved((folder / "b.jpg").string()));
  EXPECT_FALSE(f.library.Holds((folder / "b.jpg").string()));
  // One refresh for the rename and one for the removal; the two refused calls caused none.
  EXPECT_EQ(f.host.refreshes.size(), 2u);
}

TEST_F(ManagerTest, WatchingFollowsTheWatchedFolders) {
  auto& m = *f.manager;
  EXPECT_FALSE(m.IsWatching());
  m.StartWatching();
  EXPECT_FALSE(m.IsWatching());  // nothing to watch
  // Adding the folder does not start the watch; StartWatching has to be called again to pick it
  // up.
  m.SetFolderEntry(kScanWatch, Dir("w"));
  m.SetFolderEntry(kScanWatch, (f.root / "not there").string());  // left out
  m.StartWatching();
  EXPECT_TRUE(m.IsWatching());
  WriteFile(f.root / "w" / "new.jpg", std::chrono::seconds(0));
  // The change arrives as a window message, so the loop has to be pumped until it is delivered.
  ASSERT_TRUE(PumpUntil([&] { return !f.window.messages.empty(); }));
  EXPECT_EQ(f.window.messages, (Strings{"change 0"}));
  m.StopWatching();
  EXPECT_FALSE(m.IsWatching());
}

}  // namespace
