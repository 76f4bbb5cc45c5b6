// The data disc file list over a real project and a fixture folder: the
// size column, types taken from the disc name after a rename to another
// extension, a missing source listed last, imported rows grey, every
// column sorted both ways (folders first ascending, last descending),
// renames under ISO 9660-only and Joliet rules with their refusals,
// moves with their refusals and the Yes / No / Cancel of a replace,
// deletion refusals, New Folder into rename, drops onto imported folders.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/collection/collection_messages.h"
#include "burning/burn_services.h"
#include "burning/manager/dialogs/file_existed_info_dlg.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "idl/messages.h"
#include "platform/ui/controls/edit.h"
#include "import/datamodule/shell_drop_target.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

namespace {

// Records what the parent is told.
class DiscChangeParent : public CWindow {
 public:
  // The pair keeps wParam next to the node that lParam points to, so a test can check both the
  // kind of notice and the folder it names. The message is recorded first and still passed to the
  // base, so normal window handling goes on.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DISC_CHANGED) discChanges.emplace_back(wParam, reinterpret_cast<CBurnNode*>(lParam));
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<std::pair<WPARAM, CBurnNode*>> discChanges;
};

// Writes exactly the given number of bytes; binary mode stops any newline translation from
// changing the size that the size column tests rely on. Zero gives an empty file. The stream
// closes on return, so the file is complete when the caller gets its path.
std::string WriteFile(const fs::path& dir, const std::string& name, std::size_t bytes) {
  const fs::path path = dir / name;
  std::ofstream out(path, std::ios::binary);
  const std::string block(bytes, 'x');
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return path.string();
}

// Gives each test its own parent window, list, project and temporary folder. Tests build the tree
// through Add() and Folder(), call view.Fill() to show a folder, then read the rows back with
// Column() and RowOf().
class DataCDViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 400}));
    ASSERT_TRUE(view.Create(&parent, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS, RECT{0, 0, 800, 400},
                            IDC_DATA_CD_VIEW));
    view.InitView();
    project.SetKind(kBurnKindData, "");
    view.SetProject(&project);
    view.SetProjectCode(33);
    root = project.GetRootNode();
    dir = MakeTempDir("data_cd_view");
    // Replaces real message boxes, which would block the test, and keeps their texts. Only Yes /
    // No / Cancel boxes draw on the answers queue; others get OK.
    previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      messages.push_back(text);
      if ((type & MB_TYPEMASK) == MB_YESNOCANCEL) {
        // An empty queue answers Cancel, so a question the test did not plan for goes ahead with
        // nothing.
        const int answer = answers.empty() ? IDCANCEL : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
      }
      return IDOK;
    });
  }
  // The installed handler captures this fixture, so it must be taken out before the fixture is
  // destroyed.
  void TearDown() override { SetMessageBoxHandler(previous); }

  // Adds files the way a drop does and returns the last child, which is the last path given
  // because new files go to the end. Each path must be new to the folder: a replaced file would
  // not raise the child count and the second check would fail.
  CBurnNode* Add(CBurnNode* folder, const std::vector<std::string>& paths) {
    const int before = static_cast<int>(folder->GetChildCount());
    EXPECT_EQ(view.AddFiles(folder, BuildDropFiles(paths)), static_cast<int>(paths.size()));
    EXPECT_EQ(static_cast<int>(folder->GetChildCount()), before + static_cast<int>(paths.size()));
    return folder->GetChild(folder->GetChildCount() - 1);
  }
  // Goes straight to the project, not through view.NewFolder(), which would also open a rename
  // edit and notify the parent. Call view.Fill() afterwards before looking for the row.
  CBurnNode* Folder(CBurnNode* parentNode, const std::string& name) {
    CBurnNode* added = nullptr;
    EXPECT_EQ(project.NewFolder(parentNode, name, &added), S_OK);
    return added;
  }
  // Texts come in the order shown, so Column(0) is also the current sort order.
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < view.GetItemCount(); ++row) texts.push_back(view.GetItemText(row, column));
    return texts;
  }
  // Returns -1 when no row has the name. Callers that use the result as an index into Column()
  // need the name to be in the list.
  int RowOf(const std::string& name) {
    for (int row = 0; row < view.GetItemCount(); ++row) {
      if (view.GetItemText(row, 0) == name) return row;
    }
    return -1;
  }
  // The names must be shown already: RowOf() gives -1 for a missing one, and SetItemState() takes
  // -1 as every row, as the clearing call here does.
  void Select(const std::vector<std::string>& names) {
    view.SetItemState(-1, 0, LVIS_SELECTED);
    for (const std::string& name : names) view.SetItemState(RowOf(name), LVIS_SELECTED, LVIS_SELECTED);
  }

  // Declared before the view, so the child window is destroyed before its parent.
  DiscChangeParent parent;
  CDataCDView view;
  CBurnProject project;
  // Owned by the project; valid only as long as the project keeps this tree.
  CBurnNode* root = nullptr;
  fs::path dir;
  std::vector<std::string> messages;
  // Replies for Yes / No / Cancel boxes, used from the front, one per box.
  std::vector<int> answers;
  MessageBoxHandler previous;
};

// Any started kilobyte counts: 1025 bytes give 2 KB, and 1234567 / 1024 = 1205.6 gives 1,206 KB.
// The last case, 1023 * 1024 + 1, checks that rounding up to 1024 happens before the thousands
// separator is placed.
TEST(FormatKilobytesTest, RoundsUpAndGroupsThousands) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 KB"},           {1, "1 KB"},         {1024, "1 KB"},
               {1025, "2 KB"},        {1048576, "1,024 KB"}, {1234567, "1,206 KB"},
               {1024000000, "1,000,000 KB"}, {1023 * 1024 + 1, "1,024 KB"}};
  for (const auto& c : cases) EXPECT_EQ(FormatKilobytes(c.bytes), c.text) << c.bytes;
}

TEST_F(DataCDViewTest, FixtureFolderShowsSizesTypesDatesAndSortsEveryColumnBothWays) {
  const std::string big = WriteFile(dir, "big.bin", 1234567);
  const std::string mega = WriteFile(dir, "mega.bin", 1048576);
  const std::string one = WriteFile(dir, "one.txt", 1);
  const std::string empty = WriteFile(dir, "empty.txt", 0);
  const std::string picture = WriteFile(dir, "photo.png", 2048);
  // The file has to exist while it is added; it is removed further down, before the list is
  // filled, so its row has a source that is no longer there.
  const std::string gone = WriteFile(dir, "gone.txt", 10);
  const std::string target = WriteFile(dir, "target.txt", 5);
  fs::create_symlink(target, dir / "link.txt");
  const std::string link = (dir / "link.txt").string();
  Add(root, {big, mega, one, empty, picture, gone, link});
  Folder(root, "Zeta");
  Folder(root, "alpha");
  // The picture is renamed on the disc to a text file: its type follows.
  CBurnNode* photo = nullptr;
  // Found by name because Add() returns the last child, which here is the link.
  for (unsigned i = 0; i < root->GetChildCount(); ++i) {
    if (root->GetChild(i)->GetName(0) == "photo.png") photo = root->GetChild(i);
  }
  ASSERT_TRUE(photo);
  std::string renamed = "photo.txt";
  // This puts the new name on the node only. The source on disk stays photo.png, which is what
  // lets the type check below tell the disc name from the source name.
  ASSERT_EQ(project.MakeValidNodeName(photo, &renamed), S_OK);
  fs::remove(gone);

  // A sort state is the column number, plus 0x100 for descending: 0 is Name ascending, 0x101 is
  // column 1 descending.
  view.SetSortState(0);
  view.Fill(root);
  // Case is ignored, since a plain byte comparison would put Zeta before alpha. Folders lead, and
  // the missing gone.txt comes last although its name would place it after empty.txt.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"alpha", "Zeta", "big.bin", "empty.txt", "link.txt", "mega.bin",
                                                 "one.txt", "photo.txt", "gone.txt"}));
  EXPECT_EQ(Column(1)[RowOf("big.bin")], "1,206 KB");
  EXPECT_EQ(Column(1)[RowOf("mega.bin")], "1,024 KB");
  EXPECT_EQ(Column(1)[RowOf("one.txt")], "1 KB");
  EXPECT_EQ(Column(1)[RowOf("empty.txt")], "0 KB");
  EXPECT_EQ(Column(1)[RowOf("alpha")], "");
  EXPECT_EQ(Column(2)[RowOf("alpha")], "File folder");
  EXPECT_EQ(Column(2)[RowOf("photo.txt")], Column(2)[RowOf("one.txt")]);
  // Without this check the comparison above would also pass if both types were empty.
  EXPECT_NE(Column(2)[RowOf("photo.txt")], "");
  EXPECT_EQ(Column(3)[RowOf("gone.txt")], "");
  EXPECT_EQ(Column(3)[RowOf("one.txt")].size(), 16u);  // "YYYY-MM-DD HH:MM"
  EXPECT_EQ(Column(4)[RowOf("big.bin")], big);
  EXPECT_EQ(view.GetColumnText(0), "Name");
  EXPECT_EQ(view.GetColumnText(2), "Type");
  EXPECT_EQ(view.GetColumnWidth(1), 100);
  EXPECT_EQ(view.GetColumnWidth(4), 180);

  const struct {
    int state;
    std::vector<std::string> order;
  } sorts[] = {
      {0x100, {"photo.txt", "one.txt", "mega.bin", "link.txt", "empty.txt", "big.bin", "Zeta", "alpha", "gone.txt"}},
      {1, {"alpha", "Zeta", "empty.txt", "one.txt", "link.txt", "photo.txt", "mega.bin", "big.bin", "gone.txt"}},
      {0x101, {"big.bin", "mega.bin", "photo.txt", "link.txt", "one.txt", "empty.txt", "Zeta", "alpha", "gone.txt"}},
      {4, {"alpha", "Zeta", "big.bin", "empty.txt", "link.txt", "mega.bin", "one.txt", "photo.txt", "gone.txt"}},
  };
  // Descending reverses the files and the folders within their groups and puts the folders after
  // the files, but gone.txt stays last both ways. All files share one directory, so column 4, the
  // path, gives the same order as the name.
  for (const auto& s : sorts) {
    SCOPED_TRACE(s.state);
    view.SetSortState(s.state);
    view.Fill(root);
    EXPECT_EQ(Column(0), s.order);
  }
  // Type and date orders: folders stay at the ends, rows keep their texts.
  for (int state : {2, 0x102, 3, 0x103}) {
    SCOPED_TRACE(state);
    view.SetSortState(state);
    view.Fill(root);
    const std::vector<std::string> names = Column(0);
    const bool descending = state & 0x100;
    // Descending, the six files with a source take rows 0 to 5, the folders rows 6 and 7, and
    // gone.txt row 8. The order among the files is left unchecked because type names and file
    // times depend on the machine.
    EXPECT_EQ(names[descending ? 6 : 0], descending ? "Zeta" : "alpha");
    EXPECT_EQ(names.back(), "gone.txt");
    EXPECT_EQ(Column(1)[RowOf("big.bin")], "1,206 KB");
  }
}

// The Name column fits the longest name shown (after the icon), as the
// list draws it; short names keep the column's first width.
TEST_F(DataCDViewTest, TheNameColumnFitsTheLongestName) {
  Add(root, {WriteFile(dir, "a.txt", 1)});
  EXPECT_EQ(view.GetColumnWidth(0), 120);
  const std::string name = "IMG_1118_fix_final_version_for_the_album.jpg";
  Add(root, {WriteFile(dir, name, 1)});
  // Measured with the list's own font, because the pixel width of the text differs between
  // systems.
  const int text = QFontMetrics(view.GetWidget()->font()).horizontalAdvance(QString::fromStdString(name));
  // Padding, the 16-pixel icon, padding, the text and padding.
  EXPECT_GE(view.GetColumnWidth(0), 4 + 16 + 4 + text + 4);
  // The upper bound allows 16 pixels of slack, so a column that is merely very wide fails too.
  EXPECT_LE(view.GetColumnWidth(0), 4 + 16 + 4 + text + 4 + 16);
}

TEST_F(DataCDViewTest, EqualSizesAndTimesCompareEqualAndFallBackToTheName) {
  // Added as c, a, b so that insertion order cannot pass for name order in either direction.
  Add(root, {WriteFile(dir, "c.bin", 7), WriteFile(dir, "a.bin", 7), WriteFile(dir, "b.bin", 7)});
  // The files may have been written at different moments; one fixed time makes the date a real
  // tie. The name then decides, and descending reverses that as well: c, b, a.
  for (CBurnNode* node : {root->GetChild(0), root->GetChild(1), root->GetChild(2)}) node->FileRecord().written = 1000;
  const struct {
    int state;
    std::vector<std::string> order;
  } cases[] = {{1, {"a.bin", "b.bin", "c.bin"}}, {0x101, {"c.bin", "b.bin", "a.bin"}},
               {3, {"a.bin", "b.bin", "c.bin"}}, {0x103, {"c.bin", "b.bin", "a.bin"}}};
  for (const auto& c : cases) {
    view.SetSortState(c.state);
    view.Fill(root);
    EXPECT_EQ(Column(0), c.order) << c.state;
  }
}

TEST_F(DataCDViewTest, ImportedRowsAreGreyAndSortAfterFoldersBeforeFiles) {
  const std::string file = WriteFile(dir, "aaa.txt", 3);
  Add(root, {file});
  CBurnNode* imported = nullptr;
  ASSERT_EQ(root->AddImportedChild("/old/zzz.dat", "ZZZ.DAT", 265, &imported, 4096), S_OK);
  view.SetSortState(0);
  view.Fill(root);
  // By name alone aaa.txt would come first; zzz.dat leads because imported entries form a group
  // ahead of the new files.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"zzz.dat", "aaa.txt"}));
  // Only a difference from black is required, so the exact grey may change without breaking the
  // test.
  EXPECT_NE(view.RowTextColour(RowOf("zzz.dat")), RGB(0, 0, 0));
  EXPECT_EQ(view.RowTextColour(RowOf("aaa.txt")), RGB(0, 0, 0));
}

TEST_F(DataCDViewTest, RenamesFollowTheFileSystemRulesAndRefuseWithTheirMessages) {
  Add(root, {WriteFile(dir, "a.txt", 1), WriteFile(dir, "b.txt", 1)});
  Folder(root, "Sub");
  const struct {
    int fsFlags;
    std::string row;
    std::string text;
    int limit;
    std::string message;  // start of the message, "" none
    std::string after;    // the row's name afterwards
  } cases[] = {
      {2, "Sub", "DOCS", 8, "", "DOCS"},
      {2, "a.txt", "c.txt", 12, "The file or folder c.txt does not have a valid name.", "a.txt"},
      {3, "a.txt", "b.txt", 127, "A file or folder with this name already exists.", "a.txt"},
      {4, "a.txt", "long name.txt", 63, "", "long name.txt"},
      {4, "b.txt", "", 63, "", "b.txt"},
  };
  // The cases share one tree and run in order: a.txt must survive two refusals before the fourth
  // case renames it. With flags 2 a folder name may have 8 characters and a file name 12, enough
  // for eight, a dot and three; DOCS is accepted there while lower-case c.txt is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    project.SetFileSystemFlags(c.fsFlags);
    view.Fill(root);
    messages.clear();
    parent.discChanges.clear();
    ASSERT_TRUE(view.BeginRename(RowOf(c.row)));
    EXPECT_EQ(view.GetRenameLimit(), c.limit);
    CEdit* edit = nullptr;
    // The rename edit is a child window of the list; this keeps the first child that is a CEdit
    // and skips the rest.
    for (CWindow* child : view.GetChildren()) edit = edit ? edit : dynamic_cast<CEdit*>(child);
    ASSERT_TRUE(edit);
    edit->SetText(c.text);
    // True commits the typed text and false would drop it. The name rules run during this call, so
    // any message has been recorded when it returns.
    view.EndEditLabel(true);
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].find(c.message), 0u) << messages[0];
    }
    // The list is not filled again here, so the row itself must already show the new name or have
    // gone back to the old one.
    EXPECT_GE(RowOf(c.after), 0);
    // The parent hears of a rename only when the name really changed: a refusal and an empty text
    // both leave it without notice.
    EXPECT_EQ(parent.discChanges.empty(), !c.message.empty() || c.text.empty());
  }
}

TEST_F(DataCDViewTest, MovesRefuseWithTheNodeNameAndAskBeforeReplacing) {
  // The tree is root with A, C, f.txt and OLD, and B inside A. That gives root four children, the
  // count each refused move must leave.
  CBurnNode* a = Folder(root, "A");
  CBurnNode* b = Folder(a, "B");
  CBurnNode* c = Folder(root, "C");
  CBurnNode* file = Add(root, {WriteFile(dir, "f.txt", 1)});
  CBurnNode* imported = nullptr;
  ASSERT_EQ(root->AddImportedChild("/old/OLD", "OLD", 0x102, &imported, 0), S_OK);
  const struct {
    std::vector<CBurnNode*> nodes;
    CBurnNode* source;
    CBurnNode* target;
    std::string message;
  } refusals[] = {
      {{a}, root, b, "A cannot be moved to its child."},
      {{a}, root, a, "A cannot be moved to itself."},
      {{file}, root, root, "f.txt is already in this folder."},
      {{imported}, root, c, "OLD is already in the disc and cannot be moved."},
      {{file}, root, imported, "The file cannot be moved to the destination folder!"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.message);
    messages.clear();
    // A move names the nodes, the folder they are in and the folder they go to. A refusal returns
    // moved as false, shows one message and leaves the tree as it was.
    EXPECT_FALSE(view.MoveNodes(r.nodes, r.source, r.target).moved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], r.message);
    EXPECT_EQ(root->GetChildCount(), 4u);
  }
  const CDataCDView::MoveResult moved = view.MoveNodes({file}, root, b);
  EXPECT_TRUE(moved.moved);
  // The relation compares the two folders, not the moved node: root is an ancestor of B, so the
  // source is above the target. Below, A to root is the reverse, and A to C, which are siblings,
  // is unrelated.
  EXPECT_EQ(moved.relation, CDataCDView::kSourceAboveTarget);
  EXPECT_EQ(file->GetParent(), b);
  // Each of these moves starts from where the one before left B, so their order matters.
  EXPECT_EQ(view.MoveNodes({b}, a, root).relation, CDataCDView::kTargetAboveSource);
  EXPECT_EQ(view.MoveNodes({b}, root, a).relation, CDataCDView::kSourceAboveTarget);
  EXPECT_EQ(view.MoveNodes({b}, a, c).relation, CDataCDView::kUnrelated);
  EXPECT_EQ(b->GetParent(), c);
}

TEST_F(DataCDViewTest, ReplaceQuestionYesNoCancelKeepsEarlierMoves) {
  const fs::path other = dir / "other";
  fs::create_directories(other);
  const std::string x1 = WriteFile(dir, "x.txt", 1);
  const std::string y1 = WriteFile(dir, "y.txt", 1);
  const std::string z1 = WriteFile(dir, "z.txt", 1);
  const struct {
    std::vector<int> answers;
    std::vector<std::string> targetNames;  // the target's children afterwards
    unsigned rootLeft;
  } cases[] = {
      {{IDYES, IDYES}, {"x.txt", "y.txt", "z.txt"}, 1},
      {{IDNO, IDYES}, {"x.txt", "y.txt", "z.txt"}, 2},
      {{IDYES, IDCANCEL}, {"x.txt", "y.txt", "z.txt"}, 2},
  };
  for (const auto& c : cases) {
    // Each case needs the same starting tree, and a move changes it, so it gets a project of its
    // own.
    CBurnProject fresh;
    fresh.SetKind(kBurnKindData, "");
    view.SetProject(&fresh);
    CBurnNode* top = fresh.GetRootNode();
    CBurnNode* target = nullptr;
    ASSERT_EQ(fresh.NewFolder(top, "T", &target), S_OK);
    ASSERT_EQ(view.AddFiles(top, BuildDropFiles({x1, y1})), 2);
    ASSERT_EQ(view.AddFiles(target, BuildDropFiles({x1, y1, z1})), 3);
    // Child 0 is the folder T, made first; the two files follow it.
    std::vector<CBurnNode*> nodes{top->GetChild(1), top->GetChild(2)};
    answers = c.answers;
    messages.clear();
    view.MoveNodes(nodes, top, target);
    // One question per clashing file. Answers No then Yes leave x.txt in the root and move y.txt,
    // so the root keeps T and x.txt. Yes then Cancel keeps the finished move of x.txt and leaves
    // y.txt behind, again two.
    EXPECT_EQ(messages.size(), 2u - (c.answers[0] == IDCANCEL ? 1u : 0u));
    std::vector<std::string> names;
    for (unsigned i = 0; i < target->GetChildCount(); ++i) names.push_back(target->GetChild(i)->GetName(0));
    // The replaced files may change places among the target's children; only the set of names
    // matters here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.targetNames);
    EXPECT_EQ(target->GetChildCount(), 3u);
    EXPECT_EQ(top->GetChildCount(), c.rootLeft);
    // The view must let go of the nodes and the project before fresh is destroyed at the end of
    // this pass.
    view.Fill(nullptr);
    view.SetProject(&project);
  }
}

TEST_F(DataCDViewTest, AddingAFileAgainAsksWithTheFileExistsDialog) {
  struct Case {
    const char* name;
    std::vector<UINT> buttons;  // pressed in the dialogs shown, in order
    int added;
    std::size_t dialogs;
  };
  // Two files already in a folder are dropped on it again.
  const std::string x = (dir / "x.txt").string();
  const std::string y = (dir / "y.txt").string();
  std::ofstream(x) << "x";
  std::ofstream(y) << "y";
  const Case cases[] = {
      {"Yes replaces each", {IDOK, IDOK}, 2, 2},
      {"Yes to all", {IDC_FILE_EXISTED_YES_ALL, IDC_FILE_EXISTED_YES_ALL}, 2, 2},
      {"No keeps the first, Yes replaces the second", {IDC_FILE_EXISTED_NO, IDOK}, 1, 2},
      {"Cancel stops", {IDCANCEL}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, named after it, so the files of one case do not clash with those
    // of another.
    CBurnNode* folder = Folder(root, c.name);
    Add(folder, {x, y});
    std::vector<std::string> shownNames;
    std::size_t pressed = 0;
    QTimer driver;
    driver.setInterval(5);
    // AddFiles() does not return while a dialog is open, so the buttons have to be pressed from a
    // timer that runs inside the dialog's own event loop.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      // Each dialog is answered once (a new one may take the same address).
      QWidget* modal = QApplication::activeModalWidget();
      auto* ask = dynamic_cast<CFileExistedInfoDlg*>(WindowFromWidget(modal));
      if (!ask || modal->property("answered").toBool() || pressed >= c.buttons.size()) return;
      modal->setProperty("answered", true);
      shownNames.push_back(ask->GetDlgItemText(IDC_FILE_EXISTED_NAME));
      // Posted rather than sent, so the dialog handles the button after this callback has returned
      // instead of closing underneath it.
      ask->PostMessage(WM_COMMAND, MAKEWPARAM(c.buttons[pressed++], 0), 0);
    });
    driver.start();
    // The count covers only the files that were taken: No for x.txt and Yes for y.txt give 1, and
    // Cancel at the first question gives 0.
    EXPECT_EQ(view.AddFiles(folder, BuildDropFiles({x, y})), c.added);
    driver.stop();
    EXPECT_EQ(shownNames.size(), c.dialogs);
    if (!shownNames.empty()) {
      EXPECT_NE(shownNames[0].find("x.txt"), std::string::npos) << shownNames[0];
    }
    // Never a second copy of a file in the folder.
    EXPECT_EQ(folder->GetChildCount(), 2u);
  }
}

TEST_F(DataCDViewTest, DeleteRefusesImportedAndLockedNodesAndDeletesOthers) {
  Add(root, {WriteFile(dir, "keep.txt", 1), WriteFile(dir, "drop.txt", 1)});
  CBurnNode* imported = nullptr;
  ASSERT_EQ(root->AddImportedChild("/old/OLD.TXT", "OLD.TXT", 265, &imported, 1), S_OK);
  CBurnNode* locked = Folder(root, "LOCKED");
  // Adds the lock to the flags the folder already has, which a plain assignment would wipe out.
  locked->SetFlags(locked->GetFlags() | kNodeFixed);
  const struct {
    std::vector<std::string> selected;
    std::string message;
    unsigned left;
  } cases[] = {
      {{"OLD.TXT"}, "The file is already in this disc;\nit cannot be deleted.", 4},
      {{"LOCKED"}, "This file or folder is locked by a project and cannot be deleted.", 4},
      {{"drop.txt"}, "", 3},
  };
  // The cases work on the same four children, so the one that really deletes comes last and leaves
  // three.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    view.Fill(root);
    messages.clear();
    parent.discChanges.clear();
    Select(c.selected);
    view.DeleteSelected();
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(root->GetChildCount(), c.left);
    // Exactly one notice is sent for a refused deletion as well, with wParam 1, so the parent
    // cannot take the notice as proof that something was deleted.
    ASSERT_EQ(parent.discChanges.size(), 1u);
    EXPECT_EQ(parent.discChanges[0].first, 1u);
    EXPECT_EQ(view.GetItemCount(), static_cast<int>(c.left));
  }
}

TEST_F(DataCDViewTest, NewFolderStartsItsRenameAndTellsTheParent) {
  view.Fill(root);
  CBurnNode* added = view.NewFolder();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->GetName(0), "New Folder");
  EXPECT_TRUE(view.IsEditingLabel());
  // Cancelling the edit keeps the folder under its default name, which is why the second one below
  // becomes New Folder2.
  view.EndEditLabel(false);
  // The creation alone is reported; the cancelled rename adds no second notice.
  ASSERT_EQ(parent.discChanges.size(), 1u);
  EXPECT_EQ(parent.discChanges[0], (std::pair<WPARAM, CBurnNode*>{1, root}));
  EXPECT_EQ(view.NewFolder()->GetName(0), "New Folder2");
}

TEST_F(DataCDViewTest, DropsGoIntoTheFolderRowAndAreRefusedOnImportedFolders) {
  CBurnNode* sub = Folder(root, "sub");
  CBurnNode* old = nullptr;
  ASSERT_EQ(root->AddImportedChild("/old/OLD", "OLD", 0x102, &old, 0), S_OK);
  view.Fill(root);
  const std::string file = WriteFile(dir, "dropped.txt", 3);
  COleDataObject data;
  data.Attach({{CF_HDROP, BuildDropFiles({file})}});
  const struct {
    std::string row;
    LRESULT answer;
    std::vector<std::string> messages;
    CBurnNode* folder;  // where the file lands (null: nowhere)
  } cases[] = {
      {"OLD", 0, {"The file cannot be moved to the destination folder!"}, nullptr},
      {"sub", 1, {}, sub},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    view.Fill(root);
    messages.clear();
    parent.discChanges.clear();
    RECT row{};
    ASSERT_TRUE(view.GetItemRect(RowOf(c.row), &row));
    // A point 30 pixels in and 4 below the row's top, so the drop lands on that row and not on
    // empty space.
    COleDropInfo info(&data, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, POINT{row.left + 30, row.top + 4});
    // Hovering offers a copy even over the imported folder; the refusal and its message come only
    // with the drop.
    EXPECT_EQ(view.SendMessage(WM_DROP_DRAGOVER, reinterpret_cast<WPARAM>(&info), 0), DROPEFFECT_COPY);
    EXPECT_EQ(view.SendMessage(WM_DROP_DROP, reinterpret_cast<WPARAM>(&info), 0), c.answer);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(old->GetChildCount(), 0u);
    if (c.folder) {
      ASSERT_EQ(c.folder->GetChildCount(), 1u);
      // A drop that is taken also opens the target folder in the list, and the parent gets wParam
      // 0 with that folder, the same notice as for a double click.
      EXPECT_EQ(view.GetCurrentFolder(), c.folder);
      ASSERT_FALSE(parent.discChanges.empty());
      EXPECT_EQ(parent.discChanges.back(), (std::pair<WPARAM, CBurnNode*>{0, c.folder}));
    }
  }
  // Read-only lists and MP3 discs without a library drag take no drops.
  view.SetReadOnly(1);
  COleDropInfo over(&data, 0, DROPEFFECT_COPY, DROPEFFECT_COPY, POINT{30, 30});
  EXPECT_EQ(view.SendMessage(WM_DROP_DRAGOVER, reinterpret_cast<WPARAM>(&over), 0), DROPEFFECT_NONE);
  // Read-only is switched off again so that the refusal below can come only from the project code.
  view.SetReadOnly(0);
  view.SetProjectCode(34);
  EXPECT_EQ(view.SendMessage(WM_DROP_DRAGOVER, reinterpret_cast<WPARAM>(&over), 0), DROPEFFECT_NONE);
}

TEST_F(DataCDViewTest, PasteGoesIntoTheSelectedFolderOrTheShownOne) {
  CBurnNode* sub = Folder(root, "sub");
  const std::string file = WriteFile(dir, "pasted.txt", 3);
  auto source = std::make_unique<COleDataSource>();
  source->CacheGlobalData(CF_HDROP, BuildDropFiles({file}));
  COleDataSource::SetClipboard(std::move(source));
  view.Fill(root);
  // With a folder row selected the paste goes into it; with nothing selected, as below, it goes
  // into the folder being shown.
  Select({"sub"});
  view.Paste();
  EXPECT_EQ(sub->GetChildCount(), 1u);
  view.Fill(root);
  view.SetItemState(-1, 0, LVIS_SELECTED);
  view.Paste();
  EXPECT_EQ(root->GetChildCount(), 2u);
  // The list is not filled again after the paste, so the paste itself has to refresh it.
  EXPECT_GE(RowOf("pasted.txt"), 0);
  // Read-only: nothing.
  view.SetReadOnly(1);
  view.Fill(sub);
  view.Paste();
  EXPECT_EQ(sub->GetChildCount(), 1u);
}

TEST_F(DataCDViewTest, DoubleClickOnAFolderShowsIt) {
  CBurnNode* sub = Folder(root, "Sub");
  Add(sub, {WriteFile(dir, "inner.txt", 1)});
  view.Fill(root);
  Select({"Sub"});
  RECT row{};
  ASSERT_TRUE(view.GetItemRect(RowOf("Sub"), &row));
  // The click position travels in lParam, so it has to fall inside the row's rectangle; the list
  // then fills itself with the folder's contents.
  view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.left + 30, row.top + 4));
  EXPECT_EQ(view.GetCurrentFolder(), sub);
  EXPECT_EQ(Column(0), std::vector<std::string>{"inner.txt"});
  ASSERT_FALSE(parent.discChanges.empty());
  EXPECT_EQ(parent.discChanges.back(), (std::pair<WPARAM, CBurnNode*>{0, sub}));
}

}  // namespace
