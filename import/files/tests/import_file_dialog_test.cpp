// The import file dialog, run modeless over fixture folders: the
// selection table (folders with Get Media, one folder, one file, more than
// 1000 files), the column beside the list, Open on files, a folder's path
// typed in the name box, Cancel.

#include "import/files/import_file_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/files/tests/import_test_skin.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialogs/dialog.h"
#include "testing/scoped_env.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/controls/graph_static.h"
#include "skin/controls/image_static.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// The parent folders are made first because std::ofstream creates no directories. The stream is a
// temporary, closed at the end of its statement, so the one-byte file is on disk when the call
// returns.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Copies the list into a vector that can be compared in one EXPECT_EQ. A null list gives an empty
// vector, so tests that must tell "no list" from "empty list" compare the pointer itself with
// nullptr.
std::vector<std::string> Paths(const CPathList* list) {
  std::vector<std::string> paths;
  if (!list) return paths;
  // GetUpper() serves as the number of entries here, not as the last index; the complete lists
  // expected below rely on that.
  for (int i = 0; i < list->GetUpper(); ++i) {
    if (const std::string* path = list->GetAt(i)) paths.push_back(*path);
  }
  return paths;
}

// Gives each test a small media tree and a dialog that starts in it. SetUp only constructs the
// dialog; its window appears with Open() or CreateModeless().
class ImportFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    import_test::UseDefaultSkin();
    // The root ends up with four items (f1, f2, x.jpg, y.mov) and f1 with three (a.jpg, notes.txt,
    // sub). These are the counts passed to Open(), so a file added at either level changes them.
    Touch(root / "f1" / "a.jpg");
    Touch(root / "f1" / "sub" / "b.png");
    Touch(root / "f1" / "notes.txt");
    Touch(root / "f2" / "d.avi");
    Touch(root / "x.jpg");
    Touch(root / "y.mov");
    dialog = std::make_unique<CImportFileDialog>(nullptr, root.string().c_str());
  }
  // Brings the dialog to `folder` and waits for its list. The window is created only when there is
  // none, so the same object can be opened again after it has closed. False means that the window
  // could not be made or that the list never reached `items` entries.
  bool Open(const fs::path& folder, int items) {
    if (!dialog->GetSafeHwnd() && !dialog->CreateModeless()) return false;
    if (dialog->GetFolderPath() != folder.string()) dialog->SetFolderPath(folder.string());
    // The listing arrives while events are pumped, so the wait asks for a finished load and the
    // exact count. Folders count as items; files the current type filter hides do not.
    return PumpUntil([&] { return dialog->IsFolderLoaded() && dialog->GetListItemCount() == items; });
  }
  bool GetMediaEnabled() { return dialog->GetGetMediaButton()->IsWindowEnabled() != FALSE; }
  std::string Info() { return dialog->GetInfoLabel()->GetWindowText(); }

  // Declared before the dialog, so the path exists when SetUp builds the tree and is destroyed
  // after the dialog.
  fs::path root = corvala::testing::MakeTempDir("import_dialog");
  std::unique_ptr<CImportFileDialog> dialog;
};

TEST_F(ImportFileDialogTest, SelectionDecidesOpenGetMediaAndTheCount) {
  ASSERT_TRUE(Open(root, 4));
  // Folders come before files, each group by name.
  EXPECT_EQ(dialog->GetListItems(), (std::vector<std::string>{"f1", "f2", "x.jpg", "y.mov"}));
  EXPECT_FALSE(GetMediaEnabled());
  EXPECT_FALSE(dialog->IsOpenButtonEnabled());
  // `preview` is a file name relative to the root. An empty one means that no image and no preview
  // label are expected.
  struct Case {
    std::vector<std::string> selection;
    bool open;
    bool getMedia;
    std::string info;
    std::string preview;
  };
  // A folder counts as one item whatever it holds: f2, x.jpg and y.mov make 3. The preview skips
  // folders, so that selection shows x.jpg, its first file.
  const Case cases[] = {
      {{"f1"}, true, true, "1 folder(s) and file(s) are selected", ""},
      {{"x.jpg"}, true, true, "1 folder(s) and file(s) are selected", "x.jpg"},
      {{"f1", "f2"}, true, true, "2 folder(s) and file(s) are selected", ""},
      {{"f2", "x.jpg", "y.mov"}, true, true, "3 folder(s) and file(s) are selected", "x.jpg"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(dialog->SelectListItems(c.selection));
    EXPECT_EQ(dialog->IsOpenButtonEnabled() != FALSE, c.open) << c.selection[0];
    EXPECT_EQ(GetMediaEnabled(), c.getMedia) << c.selection[0];
    EXPECT_EQ(Info(), c.info) << c.selection[0];
    // The empty case is handled apart because joining an empty name to the root would give the
    // root's path, not an empty string.
    EXPECT_EQ(dialog->GetPreview()->GetImageName(), c.preview.empty() ? "" : (root / c.preview).string());
    EXPECT_EQ(dialog->GetPreviewLabel()->IsWindowVisible() != FALSE, !c.preview.empty()) << c.selection[0];
  }
  // The preview stays on a file that is still chosen.
  ASSERT_TRUE(dialog->SelectListItems({"y.mov"}));
  // x.jpg is listed before y.mov, so a preview that simply took the first selected file would
  // switch here.
  ASSERT_TRUE(dialog->SelectListItems({"x.jpg", "y.mov"}));
  EXPECT_EQ(dialog->GetPreview()->GetImageName(), (root / "y.mov").string());
}

// Every file of the four kinds below the folders (the text file is a
// document), at any depth; what is of no kind the library takes is kept to
// be named, hidden files apart.
TEST_F(ImportFileDialogTest, GetMediaOnFoldersTakesEveryKindBelowThemAndKeepsWhatItCannotImport) {
  // The additions go below f1 and f2, so the root still lists four items.
  Touch(root / "f1" / "sub" / "song.mp3");
  Touch(root / "f2" / "letter.pdf");
  Touch(root / "f2" / "movie.mp4");
  Touch(root / "f2" / ".hidden.xyz");
  ASSERT_TRUE(Open(root, 4));
  ASSERT_TRUE(dialog->SelectListItems({"f1", "f2"}));
  // Selected folders do not put their names in the name box.
  EXPECT_EQ(dialog->GetFileNameText(), "");
  dialog->GetGetMediaButton()->Click();
  PumpPending();
  EXPECT_EQ(dialog->GetSafeHwnd(), nullptr);
  // Get Media closes the dialog with IDCANCEL even though it has filled the chosen list. A caller
  // must therefore look at the list and not at the result alone.
  EXPECT_EQ(dialog->GetResult(), IDCANCEL);
  // The files come in path order across both folders, with the contents of `sub` following
  // notes.txt.
  EXPECT_EQ(Paths(dialog->GetChosenList()),
            (std::vector<std::string>{(root / "f1" / "a.jpg").string(), (root / "f1" / "notes.txt").string(),
                                      (root / "f1" / "sub" / "b.png").string(),
                                      (root / "f1" / "sub" / "song.mp3").string(), (root / "f2" / "d.avi").string(),
                                      (root / "f2" / "letter.pdf").string()}));
  // movie.mp4 is reported as left out, while .hidden.xyz appears in neither list.
  EXPECT_EQ(dialog->GetLeftOutFiles(), std::vector<std::string>{(root / "f2" / "movie.mp4").string()});
  // Counts the two selected folders; the nested `sub` adds nothing.
  EXPECT_EQ(dialog->GetChosenFolderCount(), 2);
}

TEST_F(ImportFileDialogTest, OpenOnFilesTakesTheNamesAndCancelLeavesNoList) {
  ASSERT_TRUE(Open(root, 4));
  ASSERT_TRUE(dialog->SelectListItems({"f2", "x.jpg", "y.mov"}));
  ASSERT_TRUE(dialog->IsOpenButtonEnabled());
  dialog->ClickOpen();
  EXPECT_EQ(dialog->GetResult(), IDOK);
  // With files in the selection, Open takes the folder too instead of entering it: f2 is replaced
  // by the file inside it, d.avi.
  EXPECT_EQ(Paths(dialog->GetChosenList()),
            (std::vector<std::string>{(root / "f2" / "d.avi").string(), (root / "x.jpg").string(),
                                      (root / "y.mov").string()}));

  // The same object is opened a second time, after a run that left a list of three paths. Cancel
  // must end with a null list, not with that earlier one.
  ASSERT_TRUE(Open(root, 4));
  ASSERT_TRUE(dialog->SelectListItems({"x.jpg"}));
  dialog->ClickCancel();
  EXPECT_EQ(dialog->GetResult(), IDCANCEL);
  EXPECT_EQ(dialog->GetChosenList(), nullptr);
}

TEST_F(ImportFileDialogTest, MoreThanAThousandSelectedFilesAreCountedAsSuch) {
  const fs::path many = root / "many";
  std::vector<std::string> names;
  for (int i = 0; i < 1001; ++i) {
    // Counting from 1000 gives names of equal length, p1000.jpg to p2000.jpg, so name order and
    // number order agree.
    names.push_back("p" + std::to_string(1000 + i) + ".jpg");
    Touch(many / names.back());
  }
  ASSERT_TRUE(Open(many, 1001));
  ASSERT_TRUE(dialog->SelectListItems(names));
  EXPECT_EQ(dialog->GetSelectedFileCount(), 1001);
  EXPECT_EQ(Info(), "More than 1000 files are selected");
  // Dropping p2000.jpg leaves exactly 1000, the largest selection still shown as a number.
  names.pop_back();
  ASSERT_TRUE(dialog->SelectListItems(names));
  EXPECT_EQ(Info(), "1000 folder(s) and file(s) are selected");
}

TEST_F(ImportFileDialogTest, AtItsOwnSizeTheColumnWithItsTextsAndButtonLiesInsideTheDialog) {
  ASSERT_TRUE(dialog->CreateModeless());
  RECT client{};
  dialog->GetClientRect(&client);
  // The element type is spelled out so that pointers to different control classes convert to
  // CWindow*.
  for (CWindow* control : std::initializer_list<CWindow*>{dialog->GetGetMediaButton(), dialog->GetInfoLabel(),
                                                          dialog->GetPreviewLabel(), dialog->GetPreview()}) {
    ASSERT_NE(control, nullptr);
    RECT rect{};
    control->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, which must be converted before they can be compared
    // with the client area.
    dialog->ScreenToClient(&rect);
    EXPECT_GE(rect.left, client.left) << control->GetWindowText();
    EXPECT_LE(rect.right, client.right) << control->GetWindowText();
    EXPECT_LE(rect.bottom, client.bottom) << control->GetWindowText();
  }
  dialog->ClickCancel();
}

TEST_F(ImportFileDialogTest, TheColumnSitsBesideTheListAndAShortListHidesThePreviewForGood) {
  ASSERT_TRUE(dialog->CreateModeless());
  dialog->MoveWindow(0, 0, 700, 520);
  RECT list{};
  ASSERT_TRUE(dialog->GetListRect(&list));
  const int width = dialog->GetListWidth();
  EXPECT_EQ(list.right - list.left, width);
  RECT button{};
  dialog->GetGetMediaButton()->GetWindowRect(&button);
  dialog->ScreenToClient(&button);
  // The column starts 12 pixels right of the list and is 100 wide, so its right edge lies at
  // list.left + width + 112. The button's lower edge lines up with the list's.
  EXPECT_EQ(button.left, list.left + width + 12);
  EXPECT_EQ(button.bottom, list.bottom);
  EXPECT_EQ(button.right - button.left, 100);
  // 197 is the list height that separates the two cases. The asserts on it check that the window
  // sizes used really produce a tall and a short list, without which the preview checks would
  // prove nothing.
  ASSERT_GE(list.bottom - list.top, 197);
  EXPECT_TRUE(dialog->IsPreviewShown());
  EXPECT_TRUE(dialog->GetPreview()->IsWindowVisible());

  dialog->MoveWindow(0, 0, 700, 240);
  ASSERT_TRUE(dialog->GetListRect(&list));
  ASSERT_LT(list.bottom - list.top, 197);
  EXPECT_FALSE(dialog->IsPreviewShown());
  EXPECT_FALSE(dialog->GetPreview()->IsWindowVisible());
  // The list is tall again, yet the preview stays hidden: once a short list has hidden it, growing
  // the window does not bring it back.
  dialog->MoveWindow(0, 0, 900, 700);
  EXPECT_FALSE(dialog->IsPreviewShown());
  EXPECT_FALSE(dialog->GetPreview()->IsWindowVisible());
  // The list keeps the width it got first.
  ASSERT_TRUE(dialog->GetListRect(&list));
  EXPECT_EQ(list.right - list.left, width);
  RECT info{};
  dialog->GetInfoLabel()->GetWindowRect(&info);
  dialog->ScreenToClient(&info);
  // With the preview gone, the info text is placed from the list's bottom edge, 76 pixels above
  // it.
  EXPECT_EQ(info.top, list.bottom - 76);
  dialog->ClickCancel();
}

TEST_F(ImportFileDialogTest, TheTitleNamesTheCommandAndTheTypesListEveryKindOfMedia) {
  Touch(root / "mixed" / "song.mp3");
  Touch(root / "mixed" / "letter.pdf");
  Touch(root / "mixed" / "clip.wmv");
  Touch(root / "mixed" / "photo.jpg");
  Touch(root / "mixed" / "other.xyz");
  // Five files are written but four are expected, because other.xyz matches none of the listed
  // types.
  ASSERT_TRUE(Open(root / "mixed", 4));
  EXPECT_EQ(dialog->GetWindowText(), "Import From File or Folders");
  auto* files = qobject_cast<QFileDialog*>(dialog->GetWidget());
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->windowTitle().toStdString(), "Import From File or Folders");
  const QStringList types = files->nameFilters();
  // An assert, since the loop below indexes five entries.
  ASSERT_EQ(types.size(), 5);
  // Each pattern includes the character that ends it, so "*.jpg " cannot match a longer extension.
  // A closing parenthesis also shows that the pattern is the last of its filter.
  const std::pair<const char*, std::vector<const char*>> expected[] = {
      {"All Supported Files (", {"*.jpg ", "*.dvr-ms ", "*.mp3 ", "*.wav ", "*.doc ", "*.pdf)"}},
      {"Picture (", {"*.jpg ", "*.pcx)"}},
      {"Video (", {"*.mpg ", "*.dvr-ms)"}},
      {"Music (", {"*.mp3 ", "*.wma ", "*.wav)"}},
      {"Document (", {"*.doc ", "*.txt ", "*.pdf)"}},
  };
  for (int i = 0; i < 5; ++i) {
    const std::string type = types[i].toStdString();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(type.rfind(expected[i].first, 0), 0u) << type;
    for (const char* pattern : expected[i].second) EXPECT_NE(type.find(pattern), std::string::npos) << type;
  }
  // Music and documents are listed with pictures and videos, and taken.
  EXPECT_EQ(dialog->GetListItems(),
            (std::vector<std::string>{"clip.wmv", "letter.pdf", "photo.jpg", "song.mp3"}));
  ASSERT_TRUE(dialog->SelectListItems({"letter.pdf", "song.mp3"}));
  dialog->GetGetMediaButton()->Click();
  PumpPending();
  EXPECT_EQ(Paths(dialog->GetChosenList()),
            (std::vector<std::string>{(root / "mixed" / "letter.pdf").string(),
                                      (root / "mixed" / "song.mp3").string()}));
}

TEST_F(ImportFileDialogTest, TypedNamesStayInTheNameBoxAndAreTaken) {
  ASSERT_TRUE(Open(root, 4));
  auto* box = dialog->GetWidget()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(box, nullptr);
  // The box needs the focus before the keys arrive, which the next assert confirms.
  box->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(dialog->IsFileNameBoxFocused());
  const std::pair<int, const char*> keys[] = {
      {Qt::Key_Y, "y"}, {Qt::Key_Period, "."}, {Qt::Key_M, "m"}, {Qt::Key_O, "o"}, {Qt::Key_V, "v"}};
  for (const auto& [key, text] : keys) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    // sendEvent delivers the event before it returns, so an event on the stack is enough.
    QCoreApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(box, &release);
  }
  PumpPending();
  EXPECT_EQ(dialog->GetFileNameText(), "y.mov");
  // The list follows the typed name; Get Media takes it.
  EXPECT_EQ(dialog->GetSelectedItems(), std::vector<std::string>{"y.mov"});
  ASSERT_TRUE(GetMediaEnabled());
  dialog->GetGetMediaButton()->Click();
  PumpPending();
  EXPECT_EQ(Paths(dialog->GetChosenList()), std::vector<std::string>{(root / "y.mov").string()});
}

// A folder's path typed in the name box, as a user types it: Get Media
// takes every file below it; Enter opens it in the dialog, whose list then
// shows its items.
TEST_F(ImportFileDialogTest, AFolderPathTypedInTheBoxIsTakenWholeByGetMediaAndOpenedByEnter) {
  // A folder outside the fixture's root, so the typed path leads away from the folder being shown.
  const fs::path elsewhere = corvala::testing::MakeTempDir("import_typed");
  Touch(elsewhere / "music" / "song.mp3");
  Touch(elsewhere / "music" / "cover.jpg");
  Touch(elsewhere / "music" / "deeper" / "letter.txt");
  // Types the path one key at a time and reports whether the box holds exactly that text
  // afterwards. The box is looked up on each call because the second half of the test uses a new
  // dialog.
  const auto typeFolder = [&] {
    auto* box = dialog->GetWidget()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (box == nullptr) return false;
    box->setFocus(Qt::MouseFocusReason);
    for (const char c : (elsewhere / "music").string()) {
      // Qt's codes for letter keys are the upper-case ASCII values, so 'm' is sent as 'M' (77).
      // Other characters keep their own code, and the typed text keeps its case.
      const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
      QCoreApplication::sendEvent(box, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c)));
      QCoreApplication::sendEvent(box, &release);
    }
    PumpPending();
    return dialog->GetFileNameText() == (elsewhere / "music").string();
  };
  ASSERT_TRUE(Open(root / "f1", 3));
  ASSERT_TRUE(typeFolder());
  ASSERT_TRUE(GetMediaEnabled());
  EXPECT_TRUE(dialog->IsOpenButtonEnabled());
  dialog->GetGetMediaButton()->Click();
  PumpPending();
  EXPECT_EQ(Paths(dialog->GetChosenList()),
            (std::vector<std::string>{(elsewhere / "music" / "cover.jpg").string(),
                                      (elsewhere / "music" / "deeper" / "letter.txt").string(),
                                      (elsewhere / "music" / "song.mp3").string()}));
  EXPECT_TRUE(dialog->GetLeftOutFiles().empty());

  // A fresh dialog starts without a chosen list, so the null check after Enter is not affected by
  // the Get Media run above.
  dialog = std::make_unique<CImportFileDialog>(nullptr, root.string().c_str());
  ASSERT_TRUE(Open(root / "f1", 3));
  ASSERT_TRUE(typeFolder());
  auto* box = dialog->GetWidget()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(box, &enter);
  PumpPending();
  // Enter on a folder navigates and does not accept: the window stays, no list is made, and the
  // name box is emptied.
  ASSERT_NE(dialog->GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog->GetChosenList(), nullptr);
  EXPECT_EQ(dialog->GetFolderPath(), (elsewhere / "music").string());
  // The three items are cover.jpg, song.mp3 and the folder `deeper`; the list shows one level,
  // unlike Get Media.
  EXPECT_TRUE(PumpUntil([&] { return dialog->IsFolderLoaded() && dialog->GetListItemCount() == 3; }));
  EXPECT_EQ(dialog->GetFileNameText(), "");
  dialog->ClickCancel();
}

TEST_F(ImportFileDialogTest, OpensInTheLastImportsFolderElseInThePictures) {
  const fs::path pictures = root / "Pictures";
  fs::create_directories(pictures);
  // Points the pictures folder at the fixture while this object lives, so it must stay in scope to
  // the end of the test.
  const corvala::testing::CScopedEnv xdg("XDG_PICTURES_DIR", pictures.string());
  // The remembered folder is kept outside the dialog object and may still hold one from an earlier
  // import, so it is reset first.
  corvala::registry::WriteString(HKEY_CURRENT_USER, "Software\\Brannock\\Tervel RodEdu Reriro\\Import",
                                 "LastFolder", "");
  // Never used: the pictures folder.
  dialog = std::make_unique<CImportFileDialog>(nullptr, nullptr);
  ASSERT_TRUE(dialog->CreateModeless());
  EXPECT_EQ(dialog->GetFolderPath(), pictures.string());
  // An import from f1: the next dialog opens there, also after a restart
  // (the folder is kept with the user's settings).
  ASSERT_TRUE(Open(root / "f1", 3));
  ASSERT_TRUE(dialog->SelectListItems({"a.jpg"}));
  // Accepting is what stores f1 as the last folder; browsing there alone is not what this step
  // checks.
  dialog->Accept();
  EXPECT_EQ(dialog->GetResult(), IDOK);
  EXPECT_EQ(CImportFileDialog::GetStartFolder(), (root / "f1").string());
  dialog = std::make_unique<CImportFileDialog>(nullptr, nullptr);
  ASSERT_TRUE(dialog->CreateModeless());
  EXPECT_EQ(dialog->GetFolderPath(), (root / "f1").string());
  dialog->ClickCancel();
  // A cancelled dialog keeps the folder; a folder that has gone gives way
  // to the pictures again.
  EXPECT_EQ(CImportFileDialog::GetStartFolder(), (root / "f1").string());
  // The stored folder is checked when it is asked for, so deleting f1 changes the answer without
  // another dialog.
  fs::remove_all(root / "f1");
  EXPECT_EQ(CImportFileDialog::GetStartFolder(), pictures.string());
}

}  // namespace
