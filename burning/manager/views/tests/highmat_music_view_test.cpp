// The HighMAT music view over a document with real MP3 files: its rows
// (name without folder and extension, time), library-only drags, a drop
// of 500 files stopping at the audio limit with the capacity box, the
// not-HighMAT prompt once per drop after "OK for all", and Delete.

#include "burning/manager/views/highmat_music_view.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/tests/library_drag_cases.h"
#include "burning/project/burn_project.h"
#include "burning/project/highmat_document.h"
#include "components/media/tests/media_test_files.h"
#include "idl/messages.h"
#include "import/datamodule/shell_drop_target.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/tests/message_box_recorder.h"
#include "skin/pages/prompt_dlg.h"
#include "testing/test_support.h"
#include "testing/ui/modal_driver.h"

namespace fs = std::filesystem;

namespace {

// Fixture with a real parent window and the view as its child, both bound to a fresh document and
// project for each test. A test sets libraryDrag to choose whether the view sees a running library
// drag, then drops files on the view or adds them to the document and compares rows with document
// counts.
class HighMatMusicViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("highmat_music_view");
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 300}));
    ASSERT_TRUE(view.Create(&parent, WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 800, 300}, IDC_HIGHMAT_MUSIC_VIEW));
    view.InitView();
    view.SetDocument(&document, &project);
    // The hook captures this fixture, and the hooks object outlives it. TearDown has to clear the
    // hook, or a later caller would run a lambda whose fixture is gone.
    GetBurnViewHooks().isLibraryDragRunning = [this] { return libraryDrag; };
  }
  void TearDown() override { GetBurnViewHooks().isLibraryDragRunning = nullptr; }

  // Copies of one tone under new names.
  std::vector<std::string> Songs(const std::string& tone, const std::string& stem, int count) {
    // The number goes straight after the stem, so stem "Song " with count 1 gives "Song 0.mp3".
    // Overwriting lets a name left in the folder be used again instead of making copy_file throw.
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const fs::path path = dir / (stem + std::to_string(i) + ".mp3");
      fs::copy_file(tone, path, fs::copy_options::overwrite_existing);
      paths.push_back(path.string());
    }
    return paths;
  }

  fs::path dir;
  // Declared before the document, which is built with its address. Members are destroyed in
  // reverse order, so the view goes first, while its parent, document and project still exist.
  CBurnProject project;
  CHighMATDocument document{&project};
  CWindow parent;
  CHighMATMusicView view;
  bool libraryDrag = false;
};

TEST_F(HighMatMusicViewTest, RowsShowTheNameAfterTheFolderAndTheTime) {
  const std::string tone = corvala::testing::MakeTone("hmv.mp3", 2.0, "-c:a libmp3lame -b:a 128k -ar 44100");
  ASSERT_FALSE(tone.empty());
  std::uint32_t id = 0;
  ASSERT_EQ(document.AddFile(kHighMatAudio, Songs(tone, "Song ", 1)[0], &id), S_OK);
  // A picture is no row of the music view.
  std::ofstream(dir / "p.jpg") << "p";
  ASSERT_EQ(document.AddFile(kHighMatPicture, (dir / "p.jpg").string(), &id), S_OK);
  EXPECT_EQ(view.Refill(), 1);
  EXPECT_EQ(view.GetItemText(0, 0), "Song 0");
  // Just the minutes and seconds are compared, because an encoded tone need not last exactly 2.0
  // seconds.
  EXPECT_EQ(view.GetItemText(0, 1).substr(0, 5), "00:02");
  EXPECT_EQ(view.GetColumnText(1), "Time");
  // The folder and the last extension go, but an earlier dot stays part of the name.
  EXPECT_EQ(CHighMATMusicView::NameOfDiscPath("Music\\a.b.mp3"), "a.b");
}

TEST_F(HighMatMusicViewTest, DragOverTakesLibraryDragsOnly) {
  COleDataObject files;
  // a.mp3 is never written to disk: the answer to a drag-over must not depend on the file
  // existing.
  files.Attach({{CF_HDROP, BuildDropFiles({(dir / "a.mp3").string()})}});
  for (const auto& [library, answer] :
       {std::pair{true, DROPEFFECT_MOVE | DROPEFFECT_COPY}, std::pair{false, DROPEFFECT_NONE}}) {
    // Both passes use the same data and the same offered effects, so the flag alone accounts for
    // the different answers.
    libraryDrag = library;
    COleDropInfo info(&files, 0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, POINT{10, 30});
    EXPECT_EQ(view.SendMessage(WM_DROP_DRAGOVER, reinterpret_cast<WPARAM>(&info), 0), answer);
  }
}

// Songs dragged from the library land as rows whichever effect the drag
// offers; a drag from elsewhere is refused.
TEST_F(HighMatMusicViewTest, LibraryDragsOfEitherEffectAddSongs) {
  const std::string tone = corvala::testing::MakeTone("hmv drag.mp3", 1.0, "-c:a libmp3lame -b:a 128k -ar 44100");
  ASSERT_FALSE(tone.empty());
  const std::vector<std::string> songs = Songs(tone, "dragged", 3);
  // The cases share one view, so their row counts add up: 1, 2, then still 2 after the refused
  // drag. Changing their order would break the expected counts.
  for (std::size_t i = 0; i < std::size(kLibraryDragCases); ++i) {
    const LibraryDragCase& c = kLibraryDragCases[i];
    SCOPED_TRACE(c.name);
    libraryDrag = c.library;
    DropAsLibraryDrag(view, songs[i], c);
    EXPECT_EQ(document.GetCount(kHighMatAudio), static_cast<std::uint32_t>(c.rows));
  }
  // Row 1 comes from the second case, the move-only drag; "dragged2" belongs to the refused one
  // and must not appear.
  EXPECT_EQ(view.GetItemText(1, 0), "dragged1");
}

TEST_F(HighMatMusicViewTest, FiveHundredFilesStopAtTheLimitWithTheCapacityBox) {
  const std::string tone = corvala::testing::MakeTone("hmv limit.mp3", 0.2, "-c:a libmp3lame -b:a 128k -ar 44100");
  ASSERT_FALSE(tone.empty());
  const std::vector<std::string> songs = Songs(tone, "many", 500);
  std::vector<std::string> boxes;
  // Has to exist before the drop, so that the box raised inside AddDroppedFiles ends up in the
  // list.
  CMessageBoxRecorder recorder(boxes);
  // A drop cut short by the limit returns 0, although the songs before the limit stay in the
  // document and in the view. Comparing the whole list below also proves that the box came up
  // once, not once per remaining file.
  EXPECT_EQ(view.AddDroppedFiles(BuildDropFiles(songs)), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"The number of files on disc exceeded capacity!"});
  EXPECT_EQ(document.GetCount(kHighMatAudio), kHighMatMaxAudio);
  EXPECT_EQ(view.GetItemCount(), static_cast<int>(kHighMatMaxAudio));
}

TEST_F(HighMatMusicViewTest, NotHighMatFilesPromptOnceAfterOkForAll) {
  const std::string fast = corvala::testing::MakeTone("hmv 192.mp3", 0.5, "-c:a libmp3lame -b:a 192k -ar 44100");
  const std::string good = corvala::testing::MakeTone("hmv good.mp3", 0.5, "-c:a libmp3lame -b:a 128k -ar 44100");
  ASSERT_FALSE(fast.empty() || good.empty());
  const std::vector<std::string> fastOnes = Songs(fast, "fast", 2);
  std::vector<std::string> texts;
  // The prompt is modal and runs inside AddDroppedFiles, so the driver must be in place before
  // that call. The ASSERT in the lambda leaves the lambda alone, not the test.
  ModalDriver<QDialog> driver([&](QDialog& dialog) {
    auto* prompt = dynamic_cast<CPromptDlg*>(WindowFromWidget(&dialog));
    ASSERT_TRUE(prompt);
    texts.push_back(prompt->GetText());
    prompt->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROMPT_OK_FOR_ALL, BN_CLICKED), 0);
  });
  // The 192k songs stand on both sides of the 128k one: the first prompts, the good one is still
  // added, and the last is refused silently. The result is 1 even though two files were refused.
  EXPECT_EQ(view.AddDroppedFiles(BuildDropFiles({fastOnes[0], good, fastOnes[1]})), 1);
  EXPECT_TRUE(driver.Acted());
  ASSERT_EQ(texts.size(), 1u);
  // rfind with position 0 tests whether the text starts with "File ".
  EXPECT_EQ(texts[0].rfind("File ", 0), 0u);
  EXPECT_NE(texts[0].find("is not a valid HighMAT file!"), std::string::npos);
  EXPECT_EQ(document.GetCount(kHighMatAudio), 1u);

  // Delete takes the row's item out of the document.
  ASSERT_EQ(view.GetItemCount(), 1);
  // The command acts on the selected row, so the selection comes first. No Refill follows: the
  // view has to drop the row by itself.
  view.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  view.SendMessage(WM_COMMAND, MAKEWPARAM(32785, 0), 0);
  EXPECT_EQ(document.GetCount(kHighMatAudio), 0u);
  EXPECT_EQ(view.GetItemCount(), 0);
}

}  // namespace
