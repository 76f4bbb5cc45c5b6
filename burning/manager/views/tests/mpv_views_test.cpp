// The MPV project's music, document and data views over a document with
// real files: the time and size texts, the rows each view lists (a missing
// file last, typed "Not found"), drops with and without the library's drag
// running, the prompts and their "OK for all", Delete in page mode, the
// column sort, and the view-style commands.

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "browser/collection/collection_messages.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/mpv_views.h"
#include "burning/project/burn_project.h"
#include "burning/project/mpv_document.h"
#include "components/media/tests/media_test_files.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window_qt.h"
#include "skin/pages/prompt_dlg.h"
#include "testing/test_support.h"
#include "testing/ui/modal_driver.h"

namespace fs = std::filesystem;

namespace {

// Times end in frames of 1/75 second, rounded down: 125500 ms is 2 min 5 s and 500 ms, and 500 *
// 75 / 1000 = 37.5 gives 37. Minutes run past 59 without an hours part. Sizes round up to whole
// 2048-byte sectors: 4096001 bytes need 2001 sectors, hence 4,002 KB. The last size lies above 32
// bits; cut to 32 bits it would be 1 byte and read "2 KB".
TEST(MpvViewTexts, TrackTimesAndSectorSizes) {
  const std::pair<int, const char*> times[] = {
      {125500, "02:05.37"}, {3599999, "59:59.74"}, {4500000, "75:00.00"}, {0, "00:00.00"}, {999, "00:00.74"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(FormatTrackTime(ms), text) << ms;
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {4096001, "4,002 KB"}, {0, "0 KB"}, {1, "2 KB"}, {2048, "2 KB"}, {2049, "4 KB"}, {(1ull << 32) + 1, "4,194,306 KB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(FormatSectorKilobytes(bytes), text) << bytes;
}

// Records what the views tell their parent.
class CRecordingParent : public CWindow {
 public:
  // Counts the two notifications and still passes each message on, so the parent window otherwise
  // behaves as a plain CWindow.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COLLECTION_ITEMS_REMOVED) ++removed;
    if (message == WM_COLLECTION_CHANGED) ++changed;
    return CWindow::WindowProc(message, wParam, lParam);
  }
  // Running totals for the fixture's lifetime. A test zeroes the one it checks just before the
  // step it measures, so that earlier messages don't count.
  int removed = 0;
  int changed = 0;
};

// Fixture with the whole view set on one document, so a file added once can be looked for in any
// view. ViewOf takes a category: 3 is music, 4 documents and 5 data.
class MpvViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("mpv_views");
    project.SetFileSystemFlags(1 | 4);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 300}));
    ASSERT_TRUE(views.Create(&parent));
    // Gives the views an area that contains the points used by the drag tests, such as (40, 40).
    for (CWindow* view : views.All()) view->MoveWindow(0, 0, 800, 300, TRUE);
    views.SetProject(nullptr, 195);
    // The set was given no project, so the three views are bound to the fixture's own document and
    // project here.
    for (CMpvBaseView* view : {views.ViewOf(3), views.ViewOf(4), views.ViewOf(5)}) view->SetDocument(&document, &project);
    // Captures the fixture, so TearDown must reset it before the fixture is destroyed.
    GetBurnViewHooks().isLibraryDragRunning = [this] { return libraryDrag; };
  }
  void TearDown() override { GetBurnViewHooks().isLibraryDragRunning = nullptr; }

  // Writes a file of exactly the given length, which the size column depends on. The stream is a
  // temporary, closed at the end of its statement, so the file is complete when the path is
  // returned.
  std::string Write(const std::string& name, std::size_t bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path.string();
  }
  // Makes an MP3 without a Xing header or ID3v2 tag, so its length can't be read from either. An
  // empty result means that no tone was made, which callers check first.
  std::string Song(const std::string& name, double seconds) {
    const std::string tone = corvala::testing::MakeTone(
        name, seconds, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0");
    return tone;
  }
  // Returns the displayed texts from top to bottom, so comparing the result checks the order of
  // the rows as well as their content.
  static std::vector<std::string> Column(CMpvBaseView& view, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < view.GetItemCount(); ++row) texts.push_back(view.GetItemText(row, column));
    return texts;
  }

  fs::path dir;
  // Must come before the document, which takes its address. The views are declared after the
  // document and the parent, and are therefore destroyed before them.
  CBurnProject project;
  CMpvDocument document{&project};
  CRecordingParent parent;
  CMpvViewSet views;
  bool libraryDrag = false;
};

TEST_F(MpvViewsTest, EachViewListsItsKindWithMissingFilesLast) {
  const std::string song = Song("mpv_view_song.mp3", 2.0);
  ASSERT_FALSE(song.empty());
  const std::string gone = Write("gone.pdf", 10);
  const std::string paper = Write("paper.pdf", 4096001);
  const std::string notes = Write("notes.bin", 3);
  std::uint32_t id = 0;
  // This file is added first yet expected last in the list, which shows that missing files are
  // moved behind the others rather than left in the order they were added.
  ASSERT_EQ(document.AddFile(gone, Asset_Document, &id), S_OK);
  ASSERT_EQ(document.AddFile(paper, Asset_Document, &id), S_OK);
  ASSERT_EQ(document.AddFile(song, Asset_Audio, &id), S_OK);
  ASSERT_EQ(document.AddFile(notes, Asset_Text, &id), S_OK);
  // Removed after AddFile, which needs the file to succeed here, and before Refill, which has to
  // find it missing.
  fs::remove(gone);

  CMpvBaseView& music = *views.ViewOf(3);
  CMpvBaseView& docs = *views.ViewOf(4);
  CMpvBaseView& data = *views.ViewOf(5);
  // Clears what the setup may have sent; the Refill below must notify the parent exactly once.
  parent.changed = 0;
  EXPECT_EQ(music.Refill(), 1);
  EXPECT_EQ(parent.changed, 1);
  EXPECT_EQ(Column(music, 0), std::vector<std::string>{"mpv_view_song"});
  EXPECT_EQ(music.GetColumnText(1), "Time");
  EXPECT_EQ(music.GetColumnText(3), "Album");
  EXPECT_EQ(music.GetColumnWidth(0), 180);
  EXPECT_EQ(Column(music, 1)[0].substr(0, 5), "00:02");

  EXPECT_EQ(docs.Refill(), 2);
  EXPECT_EQ(Column(docs, 0), (std::vector<std::string>{"paper.pdf", "gone.pdf"}));
  // The missing file still has a size: its 10 bytes fill one sector, shown as 2 KB.
  EXPECT_EQ(Column(docs, 1), (std::vector<std::string>{"4,002 KB", "2 KB"}));
  EXPECT_EQ(Column(docs, 2)[1], "Not found");
  EXPECT_NE(Column(docs, 2)[0], "Not found");
  EXPECT_EQ(Column(docs, 3)[1], "");
  // The text depends on the run, so just its length is checked; the missing file's cell is empty.
  EXPECT_EQ(Column(docs, 3)[0].size(), 16u);
  EXPECT_EQ(Column(docs, 4), (std::vector<std::string>{paper, gone}));

  EXPECT_EQ(data.Refill(), 1);
  EXPECT_EQ(Column(data, 0), std::vector<std::string>{"notes.bin"});
}

TEST_F(MpvViewsTest, DragOverTakesLibraryDragsOnlyExceptTheDataView) {
  COleDataObject files;
  files.Attach({{CF_HDROP, BuildDropFiles({Write("a.txt", 1)})}});
  // Carries no file list. It is refused even where the library flag would let the music view
  // accept files.
  COleDataObject nothing;
  const struct {
    int category;
    bool library;
    COleDataObject* data;
    LRESULT answer;
  } cases[] = {
      {3, true, &files, DROPEFFECT_MOVE | DROPEFFECT_COPY},
      {3, false, &files, DROPEFFECT_NONE},
      {3, true, &nothing, DROPEFFECT_NONE},
      {4, true, &files, DROPEFFECT_MOVE | DROPEFFECT_COPY},
      {4, false, &files, DROPEFFECT_NONE},
      {5, false, &files, DROPEFFECT_COPY},
      {5, true, &files, DROPEFFECT_COPY},
      {5, false, &nothing, DROPEFFECT_NONE},
  };
  for (const auto& c : cases) {
    libraryDrag = c.library;
    // Lives on the stack and travels as a pointer in WPARAM. That works because SendMessage
    // returns only after the view has handled the message.
    COleDropInfo info(c.data, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, POINT{10, 30});
    EXPECT_EQ(views.ViewOf(c.category)->SendMessage(WM_DROP_DRAGOVER, reinterpret_cast<WPARAM>(&info), 0), c.answer)
        << c.category << " library " << c.library;
  }
}

// Files dragged from the library land in the music and document views
// whichever effect the drag offers: the thumbnail view's drag offers copy
// only, the media tree's move only. A drag from elsewhere is refused.
TEST_F(MpvViewsTest, LibraryDragsOfEitherEffectAddFiles) {
  const std::string song = Song("mpv drag song.mp3", 1.0);
  ASSERT_FALSE(song.empty());
  const struct {
    const char* name;
    int category;
    std::string file;
    bool library;
    DWORD allowed;
    DWORD answer;
    // Rows in that case's own view, not in the whole set. The document cases build on each other:
    // 1, 2, then still 2 after the refusal, so their order matters.
    int rows;
  } cases[] = {{"thumbnail view to music", 3, song, true, DROPEFFECT_COPY, DROPEFFECT_COPY, 1},
               {"thumbnail view to documents", 4, Write("thumb.pdf", 10), true, DROPEFFECT_COPY, DROPEFFECT_COPY, 1},
               {"media tree to documents", 4, Write("tree.pdf", 10), true, DROPEFFECT_MOVE, DROPEFFECT_MOVE, 2},
               {"another program to documents", 4, Write("other.pdf", 10), false,
                DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    libraryDrag = c.library;
    CMpvBaseView& view = *views.ViewOf(c.category);
    CDragDropDriver driver;
    const std::map<CLIPFORMAT, std::vector<BYTE>> data{{CF_HDROP, BuildDropFiles({c.file})}};
    // Enter and Drop must give the same answer: a view that accepts at enter and refuses at drop,
    // or the reverse, fails here.
    EXPECT_EQ(driver.Enter(&view, data, POINT{40, 40}, MK_LBUTTON, c.allowed), c.answer);
    EXPECT_EQ(driver.Drop(POINT{40, 40}), c.answer);
    EXPECT_EQ(view.GetItemCount(), c.rows);
  }
  EXPECT_EQ(Column(*views.ViewOf(3), 0), std::vector<std::string>{"mpv drag song"});
  EXPECT_EQ(Column(*views.ViewOf(4), 0), (std::vector<std::string>{"thumb.pdf", "tree.pdf"}));
}

TEST_F(MpvViewsTest, DropsAddFilesAndPromptOncePerKindAfterOkForAll) {
  const std::string paper = Write("paper.pdf", 10);
  const std::string other = Write("other.pdf", 10);
  // Folders with a document's extension: the name alone would pass, so the refusal has to come
  // from their being folders.
  fs::create_directories(dir / "folder1.pdf");
  fs::create_directories(dir / "folder2.pdf");
  CMpvBaseView& docs = *views.ViewOf(4);
  // Puts paper.pdf into the document before the cases run, which makes it a duplicate in the
  // second one.
  EXPECT_EQ(docs.AddDroppedFiles(BuildDropFiles({paper})), 1);
  // Each drop below shows one prompt: its "OK for all" silences the same
  // refusal for the rest of the list.
  const struct {
    CMpvBaseView* view;
    std::vector<std::string> dropped;
    std::string prompt;
    int files;
  } cases[] = {
      {&docs,
       {(dir / "folder1.pdf").string(), other, (dir / "folder2.pdf").string()},
       "The file or folder can not be added!",
       2},
      {&docs, {paper, paper, other}, "File " + ShortenPath(paper, kPromptPathChars) + " has been added!", 2},
      {views.ViewOf(3), {Write("more.pdf", 3), Write("more2.pdf", 3)}, "The file or folder can not be added!", 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts;
    // A new driver and text list for each case tie the prompts seen to a single drop.
    ModalDriver<QDialog> driver([&](QDialog& dialog) {
      auto* prompt = dynamic_cast<CPromptDlg*>(WindowFromWidget(&dialog));
      ASSERT_TRUE(prompt);
      texts.push_back(prompt->GetText());
      prompt->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROMPT_OK_FOR_ALL, BN_CLICKED), 0);
    });
    // The result is 1 even in the cases where no file at all is added.
    EXPECT_EQ(c.view->AddDroppedFiles(BuildDropFiles(c.dropped)), 1);
    EXPECT_TRUE(driver.Acted()) << c.prompt;
    // Comparing whole lists checks the wording and also that there was one prompt, not one per
    // refused file.
    EXPECT_EQ(texts, std::vector<std::string>{c.prompt});
    EXPECT_EQ(document.GetFileCount(), c.files);
  }
  EXPECT_EQ(Column(docs, 0), (std::vector<std::string>{"paper.pdf", "other.pdf"}));
}

TEST_F(MpvViewsTest, DeleteRemovesFromTheDocumentAndTellsTheWritePage) {
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(Write("one.pdf", 1), Asset_Document, &id), S_OK);
  ASSERT_EQ(document.AddFile(Write("two.pdf", 1), Asset_Document, &id), S_OK);
  ASSERT_EQ(document.AddFile(Write("three.pdf", 1), Asset_Document, &id), S_OK);
  CMpvBaseView& docs = *views.ViewOf(4);
  // The delete works in both passes, despite the name readOnly; the flag decides whether the
  // parent is told, 0 or 1 times. The passes remove one.pdf and then two.pdf, leaving three.pdf.
  for (int readOnly : {0, 1}) {
    docs.SetReadOnly(readOnly);
    docs.Refill();
    // Refill rebuilds the rows, so the selection is set after it.
    docs.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    parent.removed = 0;
    docs.SendMessage(WM_COMMAND, MAKEWPARAM(ID_MPVFILE_DELETE, 0), 0);
    EXPECT_EQ(parent.removed, readOnly);
  }
  EXPECT_EQ(Column(docs, 0), std::vector<std::string>{"three.pdf"});
  EXPECT_EQ(document.GetFileCount(), 1);
}

TEST_F(MpvViewsTest, SortOrdersByColumnKeepingEqualKeysInOrder) {
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(Write("b.pdf", 5000), Asset_Document, &id), S_OK);
  ASSERT_EQ(document.AddFile(Write("a.pdf", 5000), Asset_Document, &id), S_OK);
  ASSERT_EQ(document.AddFile(Write("c.pdf", 10), Asset_Document, &id), S_OK);
  ASSERT_EQ(document.AddFile(Write("d.pdf", 5000), Asset_Document, &id), S_OK);
  CMpvBaseView& docs = *views.ViewOf(4);
  // The state is a column number, combined with kDescending for the reverse direction. Column 1
  // has three equal sizes, added in the order b, a, d. They keep that order in both directions, so
  // descending gives b, a, d, c; simply reversing the ascending list would give d, a, b, c.
  const struct {
    int state;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}},
      {CDataBaseView::kDescending | 0, {"d.pdf", "c.pdf", "b.pdf", "a.pdf"}},
      {1, {"c.pdf", "b.pdf", "a.pdf", "d.pdf"}},
      {CDataBaseView::kDescending | 1, {"b.pdf", "a.pdf", "d.pdf", "c.pdf"}},
  };
  for (const auto& c : cases) {
    // Starts each case from freshly filled rows. Sorting on top of the previous case would let its
    // order decide between equal sizes: after d, c, b, a a stable sort by size would give c, d, b,
    // a.
    docs.Refill();
    docs.SetSortState(c.state);
    docs.Sort();
    EXPECT_EQ(Column(docs, 0), c.names) << c.state;
    for (int row = 0; row < docs.GetItemCount(); ++row) {
      // The item behind a row has to move with its text, or commands on a sorted row would reach
      // another file.
      EXPECT_EQ(docs.ItemOfRow(row)->discName, docs.GetItemText(row, 0));
    }
  }
}

TEST_F(MpvViewsTest, ViewStyleCommandsOfTheFileViews) {
  auto& docs = views.Documents();
  // Details is both the starting style and the last entry, so the final step is a real change back
  // to it. GetViewCommand must follow every switch.
  const std::pair<UINT, DWORD> styles[] = {{ID_MPVFILE_VIEW_LIST, LV_VIEW_LIST},
                                           {ID_MPVFILE_VIEW_SMALL, LV_VIEW_SMALLICON},
                                           {ID_MPVFILE_VIEW_LARGE, LV_VIEW_ICON},
                                           {ID_MPVFILE_VIEW_DETAILS, LV_VIEW_DETAILS}};
  EXPECT_EQ(docs.GetViewCommand(), static_cast<int>(ID_MPVFILE_VIEW_DETAILS));
  for (const auto& [command, view] : styles) {
    docs.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    EXPECT_EQ(docs.GetView(), view);
    EXPECT_EQ(docs.GetViewCommand(), static_cast<int>(command));
  }
}

}  // namespace
