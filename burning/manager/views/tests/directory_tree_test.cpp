// The burn manager's folder tree over a real project: folders already on
// the disc first then by name, selection by category and module, label
// edits under ISO 9660-only and Joliet rules, deleting (the root keeps
// the nodes already on the disc), New Folder, 30 invalid dropped paths
// with one message after "OK for all", the category and export trees on
// an injected clock, collapse refused there, and the context menu states.

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "burning/burn_services.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "idl/messages.h"
#include "import/datamodule/shell_drop_target.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "skin/pages/prompt_dlg.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

namespace {

// Checks a folder tree and the file list beside it as real sibling windows under one parent, both
// fed from one shared burn project. A test typically changes the project, calls a show, build or
// refresh method so the tree catches up, and then compares item texts, the selection and the
// project's nodes. Selection changes reach the parent as layout messages, and refusals arrive as
// message box texts that the fixture collects. Item handles belong to the current state of the
// tree, so tests look items up again after a step that may have refreshed them.
class LayoutParent : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Records the message and still passes it on, so the base window handles it as usual. The raw
    // lParam is kept; the selection test compares it with the address of the selected node.
    if (message == WM_BURNVIEW_LAYOUT) layouts.push_back(lParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<LPARAM> layouts;
};

class DirectoryTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 400}));
    ASSERT_TRUE(tree.Create(&parent, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 200, 400}, IDC_DIRECTORY_TREE));
    ASSERT_TRUE(view.Create(&parent, WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{200, 0, 600, 400}, IDC_DATA_CD_VIEW));
    view.InitView();
    project.SetKind(kBurnKindData, "");
    view.SetProject(&project);
    tree.SetProject(&project);
    tree.SetProjectCode(37);
    tree.SetFileView(&view);
    // The first hook reads the module field each time it is called, so a test can assign a new
    // value before building a tree without setting the hooks again.
    tree.SetModuleHooks([this] { return module; }, [this](int category) { switched.push_back(category); });
    root = project.GetRootNode();
    // Answers IDOK at once instead of opening a box that would wait for a user. Just the text is
    // kept; caption and flags are ignored.
    previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      messages.push_back(text);
      return IDOK;
    });
  }
  // The handler captures the fixture, so it must be replaced before the fixture is destroyed.
  void TearDown() override { SetMessageBoxHandler(previous); }
  // Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
  // returns a pointer. A failed creation is reported, but the test goes on with whatever pointer
  // was left, null if none was written.
  CBurnNode* Folder(CBurnNode* under, const std::string& name) {
    CBurnNode* added = nullptr;
    EXPECT_EQ(project.NewFolder(under, name, &added), S_OK);
    return added;
  }
  // Follows the sibling links, so texts come in the order the tree shows them and grandchildren
  // are left out. An item without children gives an empty list.
  std::vector<std::string> Children(HTREEITEM item) {
    std::vector<std::string> texts;
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) {
      texts.push_back(tree.GetItemText(child));
    }
    return texts;
  }

  LayoutParent parent;
  CDirectoryTree tree;
  CDataCDView view;
  CBurnProject project;
  CBurnNode* root = nullptr;
  int module = 5;
  std::vector<int> switched;
  std::vector<std::string> messages;
  MessageBoxHandler previous;
};

TEST_F(DirectoryTreeTest, FoldersOnTheDiscComeFirstThenByNameAndSelectionTellsTheOwner) {
  Folder(root, "beta");
  Folder(root, "Alpha");
  CBurnNode* gamma = Folder(root, "gamma");
  Folder(gamma, "inner");
  // Added last and last by name too, so its first place in the expected list can come neither from
  // creation order nor from sorting.
  ASSERT_EQ(root->AddImportedChild("/old/zold", "ZOLD", 0x102, nullptr, 0), S_OK);
  tree.ShowProjectTree(root, 0);
  HTREEITEM top = tree.GetRootNodeItem();
  ASSERT_TRUE(top);
  EXPECT_EQ(tree.GetSelectedItem(), top);
  EXPECT_EQ(Children(top), (std::vector<std::string>{"zold", "Alpha", "beta", "gamma"}));
  int image = -1;
  int selected = -1;
  tree.GetItemImage(top, image, selected);
  EXPECT_EQ(image, kImageDisc);
  EXPECT_EQ(tree.GetItemChildren(top), 1);
  HTREEITEM gammaItem = tree.FindNodeItem(top, gamma);
  ASSERT_TRUE(gammaItem);
  EXPECT_EQ(Children(gammaItem), std::vector<std::string>{"inner"});
  // Drops the messages caused by building the tree, so that what is recorded next comes from the
  // SelectItem call.
  parent.layouts.clear();
  tree.SelectItem(gammaItem);
  ASSERT_FALSE(parent.layouts.empty());
  EXPECT_EQ(parent.layouts.back(), reinterpret_cast<LPARAM>(gamma));
}

TEST_F(DirectoryTreeTest, EnhancedCdSelectsItsPartByCategoryAndModule) {
  CBurnProject enhanced;
  enhanced.SetKind(kBurnKindEnhancedCd, "Audio");
  tree.SetProject(&enhanced);
  tree.SetProjectCode(193);
  // A category alone is enough to choose: 5 gives the data root and 3 the audio part, both with
  // module 0. With category 0 the module decides: 3 gives audio, 1 and 5 give data, and 0 leaves
  // nothing selected.
  const struct {
    int category;
    int module;
    bool audio;  // else the data root; neither when both false below
    bool none;
  } cases[] = {{5, 0, false, false}, {3, 0, true, false}, {0, 3, true, false},
               {0, 1, false, false}, {0, 5, false, false}, {0, 0, false, true}};
  for (const auto& c : cases) {
    // Gives each row its own number: 50, 30, 3, 1, 5 and 0.
    SCOPED_TRACE(c.category * 10 + c.module);
    module = c.module;
    tree.ShowProjectTree(enhanced.GetRootNode(), c.category);
    // Both parts must exist before the selection is compared; otherwise a missing part would be
    // null and match an empty selection.
    ASSERT_TRUE(tree.GetAudioPartItem());
    ASSERT_TRUE(tree.GetRootNodeItem());
    HTREEITEM expected = c.none ? nullptr : c.audio ? tree.GetAudioPartItem() : tree.GetRootNodeItem();
    EXPECT_EQ(tree.GetSelectedItem(), expected);
  }
  // The local project is destroyed at the end of this test while the tree lives on in the fixture,
  // so the tree is pointed back at the fixture's project.
  tree.SetProject(&project);
}

TEST_F(DirectoryTreeTest, LabelEditsFollowTheFileSystemRules) {
  CBurnNode* docs = Folder(root, "docs");
  Folder(root, "taken");
  CBurnNode* old = nullptr;
  ASSERT_EQ(root->AddImportedChild("/old/OLD", "OLD", 0x102, &old, 0), S_OK);
  tree.ShowProjectTree(root, 0);
  HTREEITEM top = tree.GetRootNodeItem();
  // Finding an item refreshes the children: earlier handles go stale.
  HTREEITEM oldItem = tree.FindNodeItem(top, old);
  HTREEITEM docsItem = tree.FindItemOfNode(docs);
  int limit = 0;
  bool iso = false;
  // Flags 2 turn the ISO rules on, with 8 characters for a folder and 15 for the root label. Flags
  // 3 allow 128 characters and flags 4 allow 64, both without ISO. The node already on the disc is
  // refused whatever the limit.
  const struct {
    int fsFlags;
    HTREEITEM item;
    bool starts;
    int limit;
    bool iso;
  } starts[] = {{2, docsItem, true, 8, true}, {3, docsItem, true, 128, false}, {4, docsItem, true, 64, false},
                {2, top, true, 15, true},     {4, oldItem, false, 0, false}};
  for (const auto& s : starts) {
    project.SetFileSystemFlags(s.fsFlags);
    // Cleared so that a limit left by the previous row cannot satisfy this one.
    limit = 0;
    EXPECT_EQ(tree.BeginLabelEdit(s.item, &limit, &iso), s.starts);
    if (s.starts) {
      EXPECT_EQ(limit, s.limit);
      EXPECT_EQ(iso, s.iso);
    }
  }
  // Five attempts, one message: the four permitted edits must start silently.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "This file or folder is already in the disc, you cannot rename it.");
  // Typing: ISO mode upper-cases and drops all but d-characters.
  EXPECT_EQ(CDirectoryTree::FilterLabelChar('a', true), 'A');
  // A result of 0 means the character is dropped. The hyphen tells the modes apart, refused under
  // ISO and kept otherwise, while the asterisk is refused even without ISO.
  EXPECT_EQ(CDirectoryTree::FilterLabelChar('-', true), 0);
  EXPECT_EQ(CDirectoryTree::FilterLabelChar('_', true), '_');
  EXPECT_EQ(CDirectoryTree::FilterLabelChar('a', false), 'a');
  EXPECT_EQ(CDirectoryTree::FilterLabelChar('-', false), '-');
  EXPECT_EQ(CDirectoryTree::FilterLabelChar('*', false), 0);

  // Flags 4 accept lower-case names, so the existing sibling is what makes this rename fail.
  project.SetFileSystemFlags(4);
  messages.clear();
  tree.EndLabelEdit(docsItem, "taken");
  EXPECT_EQ(messages, std::vector<std::string>{
                          "A file or folder with this name already exists. You cannot rename it to this name."});
  EXPECT_EQ(docs->GetName(0), "docs");
  project.SetFileSystemFlags(2);
  messages.clear();
  // Calling EndLabelEdit directly bypasses the typing filter, so the finished name has to be
  // checked here as well. Lower-case letters and the space both break the ISO rule.
  tree.EndLabelEdit(docsItem, "bad name");
  EXPECT_EQ(messages, std::vector<std::string>{"The file or folder bad name does not have a valid name."});
  messages.clear();
  // Six upper-case letters fit the limit of 8, so the same item that was refused twice is now
  // renamed.
  tree.EndLabelEdit(docsItem, "PAPERS");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(docs->GetName(0), "PAPERS");
  EXPECT_EQ(tree.GetItemText(docsItem), "PAPERS");
  EXPECT_EQ(Children(top), (std::vector<std::string>{"OLD", "PAPERS", "taken"}));
}

TEST_F(DirectoryTreeTest, TheEditBoxRenamesOnReturnAndKeepsTheNameOnEscape) {
  CBurnNode* docs = Folder(root, "docs");
  project.SetFileSystemFlags(4);
  tree.ShowProjectTree(root, 0);
  HTREEITEM item = tree.FindItemOfNode(docs);
  ASSERT_TRUE(tree.EditItemLabel(item));
  ASSERT_TRUE(tree.GetLabelEdit());
  EXPECT_EQ(tree.GetLabelEdit()->GetText(), "docs");
  tree.GetLabelEdit()->SetText("letters");
  // Character 13 is Return: it commits the text and closes the edit box.
  tree.GetLabelEdit()->SendMessage(WM_CHAR, 13, 0);
  EXPECT_FALSE(tree.GetLabelEdit());
  EXPECT_EQ(docs->GetName(0), "letters");
  // Looked up again because the rename may have refreshed the tree and made the old handle stale.
  item = tree.FindItemOfNode(docs);
  ASSERT_TRUE(tree.EditItemLabel(item));
  tree.GetLabelEdit()->SetText("other");
  // Character 27 is Escape: the typed text is discarded and the node keeps its name.
  tree.GetLabelEdit()->SendMessage(WM_CHAR, 27, 0);
  EXPECT_EQ(docs->GetName(0), "letters");
  // Page mode: no edit starts.
  tree.SetPageMode(true);
  EXPECT_FALSE(tree.EditItemLabel(tree.FindItemOfNode(docs)));
}

TEST_F(DirectoryTreeTest, DeleteRefusesNodesOnTheDiscAndTheRootKeepsThem) {
  CBurnNode* keep = nullptr;
  ASSERT_EQ(root->AddImportedChild("/old/KEEP", "KEEP", 0x102, &keep, 0), S_OK);
  CBurnNode* a = Folder(root, "a");
  Folder(root, "b");
  CBurnNode* locked = Folder(root, "locked");
  // Adds the fixed flag to those already set. This gives a second reason for refusal, separate
  // from being on the disc, with its own message.
  locked->SetFlags(locked->GetFlags() | kNodeFixed);
  tree.ShowProjectTree(root, 0);
  HTREEITEM top = tree.GetRootNodeItem();
  // Each item is looked up just before its deletion, since an earlier lookup or deletion can make
  // handles stale.
  tree.DeleteItem(tree.FindNodeItem(top, keep));
  tree.DeleteItem(tree.FindNodeItem(top, locked));
  EXPECT_EQ(messages, (std::vector<std::string>{"The file is already in this disc;\nit cannot be deleted.",
                                                "This file or folder is locked by a project and cannot be deleted."}));
  // Both refusals left the project untouched: KEEP, a, b and locked are still there.
  EXPECT_EQ(root->GetChildCount(), 4u);
  tree.DeleteItem(tree.FindNodeItem(top, a));
  EXPECT_EQ(root->GetChildCount(), 3u);
  EXPECT_EQ(view.GetCurrentFolder(), root);
  // Deleting the root empties it rather than removing it. Of the three remaining children just b
  // goes; the imported and the locked node stay.
  tree.DeleteItem(top);
  EXPECT_EQ(Children(top), (std::vector<std::string>{"KEEP", "locked"}));
  EXPECT_EQ(root->GetChildCount(), 2u);
}

TEST_F(DirectoryTreeTest, NewFolderAndTheContextMenuStates) {
  tree.ShowProjectTree(root, 0);
  HTREEITEM top = tree.GetRootNodeItem();
  HTREEITEM added = tree.NewFolder(top);
  ASSERT_TRUE(added);
  EXPECT_EQ(tree.GetItemText(added), "New Folder");
  EXPECT_EQ(view.GetItemCount(), 1);
  CBurnNode* old = nullptr;
  ASSERT_EQ(root->AddImportedChild("/old/OLD", "OLD", 0x102, &old, 0), S_OK);
  // The node was added straight to the project, so the tree has to be told before the item can be
  // found.
  tree.RefreshChildren(top);
  // Each entry pairs a command id with whether it is enabled. A node on the disc can be neither
  // renamed nor deleted, yet New Folder stays available on it.
  const auto entries = tree.ContextMenuEntries(tree.FindNodeItem(top, old));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (std::pair<UINT, bool>{ID_DIRTREE_RENAME, false}));
  EXPECT_EQ(entries[1], (std::pair<UINT, bool>{ID_DIRTREE_DELETE, false}));
  EXPECT_EQ(entries[3], (std::pair<UINT, bool>{ID_DIRTREE_NEW_FOLDER, true}));
  EXPECT_TRUE(tree.ContextMenuEntries(top)[1].second);
  tree.SetProjectCode(34);
  // Under code 34 the paste entry must be absent, not merely disabled.
  for (const auto& entry : tree.ContextMenuEntries(top)) EXPECT_NE(entry.first, ID_DIRTREE_PASTE);
}

TEST_F(DirectoryTreeTest, InvalidDroppedPathsShowOneMessageAfterOkForAll) {
  const fs::path dir = MakeTempDir("dir_tree_drop");
  std::vector<std::string> paths;
  // The missing paths come before the real file, so the drop has to get past all 30 failures to
  // add anything.
  for (int i = 0; i < 30; ++i) paths.push_back((dir / ("missing" + std::to_string(i))).string());
  {
    std::ofstream((dir / "real.txt").string()) << "x";
  }
  paths.push_back((dir / "real.txt").string());
  tree.ShowProjectTree(root, 0);
  int prompts = 0;
  // Installed before the drop because AddDroppedFiles does not return until its modal prompt has
  // been answered.
  ModalDriver<QDialog> driver([&](QDialog& dialog) {
    ++prompts;
    auto* prompt = dynamic_cast<CPromptDlg*>(WindowFromWidget(&dialog));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->GetText().find("Folder or file "), 0u);
    prompt->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROMPT_OK_FOR_ALL, BN_CLICKED), 0);
  });
  // The result counts what was added: 1 out of 31 paths.
  EXPECT_EQ(tree.AddDroppedFiles(BuildDropFiles(paths)), 1);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(root->GetChildCount(), 1u);
}

TEST_F(DirectoryTreeTest, ADroppedFolderNamesTheLinksItLeftOut) {
  const fs::path dir = MakeTempDir("dir_tree_links");
  fs::create_directories(dir / "holiday");
  std::ofstream((dir / "holiday" / "photo.jpg").string()) << "x";
  // The link's target is never created, so the link exists but leads nowhere.
  fs::create_symlink(dir / "gone.jpg", dir / "holiday" / "dangling.jpg");
  tree.ShowProjectTree(root, 0);
  std::vector<std::string> named;
  ModalDriver<QDialog> driver([&](QDialog& dialog) {
    auto* prompt = dynamic_cast<CPromptDlg*>(WindowFromWidget(&dialog));
    ASSERT_TRUE(prompt);
    named.push_back(prompt->GetText());
    prompt->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  // The folder counts as one added item even though something inside it was left out; below, it
  // holds photo.jpg alone.
  EXPECT_EQ(tree.AddDroppedFiles(BuildDropFiles({(dir / "holiday").string()})), 1);
  // One message, naming the link (the path shortened from its start).
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].find("Folder or file "), 0u) << named[0];
  EXPECT_NE(named[0].find("/dangling.jpg is invalid!"), std::string::npos) << named[0];
  ASSERT_EQ(root->GetChildCount(), 1u);
  EXPECT_EQ(root->GetChild(0)->GetChildCount(), 1u);
}

TEST_F(DirectoryTreeTest, FilesDroppedOnAFolderItemGoIntoItsFolder) {
  CBurnNode* sub = Folder(root, "sub");
  tree.ShowProjectTree(root, 0);
  HTREEITEM subItem = tree.FindItemOfNode(sub);
  ASSERT_TRUE(subItem);
  RECT row{};
  // TRUE asks for the rectangle of the label rather than the whole row, so a point 2 pixels in
  // from its left edge lies on the item.
  ASSERT_TRUE(tree.GetItemRect(subItem, &row, TRUE));
  const fs::path dir = MakeTempDir("dir_tree_dropped");
  const std::string file = (dir / "dropped.txt").string();
  std::ofstream(file) << "x";
  COleDataObject data;
  data.Attach({{CF_HDROP, BuildDropFiles({file})}});
  COleDropInfo info(&data, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, POINT{row.left + 2, (row.top + row.bottom) / 2});
  // The drag-over comes first, as in a real drag, and marks the item under the point as the drop
  // target. Sending is synchronous, so passing the address of a local object is fine here.
  EXPECT_EQ(tree.SendMessage(WM_DROP_DRAGOVER, reinterpret_cast<WPARAM>(&info), 0), DROPEFFECT_COPY);
  EXPECT_EQ(tree.GetDropItem(), subItem);
  EXPECT_EQ(tree.SendMessage(WM_DROP_DROP, reinterpret_cast<WPARAM>(&info), 0), 1);
  ASSERT_EQ(sub->GetChildCount(), 1u);
  EXPECT_EQ(sub->GetChild(0)->GetName(0), "dropped.txt");
  EXPECT_EQ(view.GetCurrentFolder(), sub);
  // MP3 discs take no drops on the tree.
  tree.SetProjectCode(34);
  // Same point and same data as the accepted drag, so the refusal comes from the project code.
  EXPECT_EQ(tree.SendMessage(WM_DROP_DRAGOVER, reinterpret_cast<WPARAM>(&info), 0), DROPEFFECT_NONE);
}

TEST_F(DirectoryTreeTest, CategoryAndExportTreesRefuseCollapse) {
  // An empty root skips the check of the root's text, and an empty selected means no item may be
  // selected. Modules 4, 2 and 1 pick Document, Video and Picture; module 5 finds no match among
  // the three categories of code 196.
  const struct {
    int code;
    int module;
    std::string root;
    std::vector<std::string> children;
    std::string selected;
  } cases[] = {
      {195, 4, "", {"Picture", "Video", "Music", "Document", "Data"}, "Document"},
      {196, 5, "", {"Picture", "Video", "Music"}, ""},
      {199, 2, "03012027_1407", {"Picture", "Video", "Music", "Document"}, "Video"},
      {224, 1, "Email", {"Picture", "Video"}, "Picture"},
  };
  // A fixed time makes the root name predictable. Months count from 0, so 2 is written as 03; day
  // 1, year 2027 and 14:07 complete 03012027_1407.
  tree.SetClock([](std::tm* now) {
    *now = std::tm{};
    now->tm_year = 2027 - 1900;
    now->tm_mon = 2;
    now->tm_mday = 1;
    now->tm_hour = 14;
    now->tm_min = 7;
    return true;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Code and module are set before the build, which takes its categories and selection from
    // them.
    tree.SetProjectCode(c.code);
    module = c.module;
    if (c.code == 199 || c.code == 224) tree.Rebuild();
    else if (c.code == 195) tree.BuildMpvTree();
    else tree.BuildHighMATTree();
    HTREEITEM top = tree.GetRootItem();
    ASSERT_TRUE(top);
    if (!c.root.empty()) {
      EXPECT_EQ(tree.GetItemText(top), c.root);
    }
    EXPECT_EQ(Children(top), c.children);
    HTREEITEM selected = tree.GetSelectedItem();
    EXPECT_EQ(selected ? tree.GetItemText(selected) : std::string(), c.selected);
    // Checks both the refusal and the state, so a collapse that reports failure but still closes
    // the item would be caught.
    EXPECT_FALSE(tree.Expand(top, TVE_COLLAPSE));
    EXPECT_TRUE(tree.GetItemState(top, TVIS_EXPANDED) & TVIS_EXPANDED);
  }
  // When the clock reports failure the name falls back to zeros in the same pattern, eight digits,
  // an underscore and four more.
  tree.SetClock([](std::tm*) { return false; });
  tree.SetProjectCode(199);
  EXPECT_EQ(tree.GetRootName(), "000000_0000");
}

}  // namespace
