// The audio CD track list with real files: dropped MP3 and WAV files become
// "No. 1".."No. 3" with their lengths, a float WAV and an empty MP3 are
// refused with one message until "OK for all", tracks are reordered by
// dragging (onto a row: before it; below the last: the end; onto its own
// row: nothing), titles and artists are edited in place (Escape keeps,
// an empty title is ignored, the limits), and Delete removes tracks.

#include <gtest/gtest.h>

#include <QDialog>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "burning/burn_services.h"
#include "burning/manager/dialogs/in_place_edit.h"
#include "burning/manager/views/audio_cd_view.h"
#include "burning/manager/views/burn_view_hooks.h"
#include "burning/manager/views/tests/library_drag_cases.h"
#include "burning/project/audio_duration_reader.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "components/media/audio_duration_object.h"
#include "components/media/class_table.h"
#include "components/media/tests/media_test_files.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window_qt.h"
#include "skin/pages/prompt_dlg.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using corvala::testing::MakeTone;

namespace {

class AudioCDViewTest : public ::testing::Test {
 protected:
  // As the program sets up at start: the duration class and the reader
  // of track lengths and titles.
  void SetUp() override {
    durationClass = RegisterAudioDurationClass();
    SetAudioInfoReader(ReadAudioTrackInfo);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 300}));
    ASSERT_TRUE(view.Create(&parent, WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 800, 300}, IDC_AUDIO_CD_VIEW));
    view.InitView();
    project.SetKind(kBurnKindAudioCd, "");
    view.SetRoot(project.GetRootNode());
    first = MakeTone("cd_first.mp3", 2.0, "-c:a libmp3lame -b:a 128k");
    second = MakeTone("cd_second.mp3", 3.0, "-c:a libmp3lame -b:a 128k");
    wav = MakeTone("cd_third.wav", 4.0, "-c:a pcm_s16le");
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < view.GetItemCount(); ++row) texts.push_back(view.GetItemText(row, column));
    return texts;
  }
  void TearDown() override {
    SetAudioInfoReader(nullptr);
    RevokeMediaClass(durationClass);
  }
  void AddThree() { ASSERT_EQ(view.AddDroppedFiles(BuildDropFiles({first, second, wav})), 3); }

  DWORD durationClass = 0;
  CWindow parent;
  CAudioCDView view;
  CBurnProject project;
  std::string first;
  std::string second;
  std::string wav;
};

TEST_F(AudioCDViewTest, DroppedFilesBecomeNumberedTracksWithTheirLengths) {
  AddThree();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"No. 1", "No. 2", "No. 3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"cd_first", "cd_second", "cd_third"}));
  const std::vector<std::string> lengths = Column(3);
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_EQ(lengths[0].substr(0, 5), "00:02");
  EXPECT_EQ(lengths[1].substr(0, 5), "00:03");
  EXPECT_EQ(lengths[2], "00:04.00");
  EXPECT_EQ(Column(5), (std::vector<std::string>{first, second, wav}));
  EXPECT_EQ(view.GetColumnText(0), "Track");
  EXPECT_EQ(view.GetColumnText(4), "Date modified");
  EXPECT_EQ(view.GetColumnWidth(5), 200);
  EXPECT_FALSE(Column(4)[0].empty());
}

// Files dragged from the library land as tracks whichever effect the drag
// offers; a drag from elsewhere is refused.
TEST_F(AudioCDViewTest, LibraryDragsOfEitherEffectAddTracks) {
  BurnViewHooks& hooks = GetBurnViewHooks();
  bool libraryDrag = false;
  hooks.isLibraryDragRunning = [&] { return libraryDrag; };
  for (const LibraryDragCase& c : kLibraryDragCases) {
    SCOPED_TRACE(c.name);
    libraryDrag = c.library;
    DropAsLibraryDrag(view, first, c);
  }
  hooks.isLibraryDragRunning = nullptr;
}

TEST_F(AudioCDViewTest, UnsupportedFilesAreRefusedWithOneMessageAfterOkForAll) {
  const std::string floatWav = MakeTone("cd_float.wav", 1.0, "-c:a pcm_f32le");
  const std::string alsoFloat = MakeTone("cd_float2.wav", 1.0, "-c:a pcm_f32le");
  const fs::path dir = MakeTempDir("cd_view_empty");
  const std::string empty = (dir / "empty.mp3").string();
  std::fclose(std::fopen(empty.c_str(), "wb"));
  std::vector<std::string> texts;
  int prompts = 0;
  ModalDriver<QDialog> driver([&](QDialog& dialog) {
    ++prompts;
    auto* prompt = dynamic_cast<CPromptDlg*>(WindowFromWidget(&dialog));
    ASSERT_TRUE(prompt);
    texts.push_back(prompt->GetText());
    prompt->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROMPT_OK_FOR_ALL, BN_CLICKED), 0);
  });
  EXPECT_EQ(view.AddDroppedFiles(BuildDropFiles({floatWav, first, alsoFloat, empty})), 1);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(prompts, 1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].find("The format of file "), 0u);
  EXPECT_NE(texts[0].find("is not supported."), std::string::npos);
  EXPECT_EQ(Column(1), std::vector<std::string>{"cd_first"});
}

TEST_F(AudioCDViewTest, DraggingTracksReordersThem) {
  const struct {
    std::vector<int> dragged;
    int index;
    std::vector<std::string> order;
  } cases[] = {
      {{0}, 2, {"cd_second", "cd_first", "cd_third"}},  // before the third row
      {{0}, 3, {"cd_second", "cd_third", "cd_first"}},  // below the last: the end
      {{0}, 0, {"cd_first", "cd_second", "cd_third"}},  // its own row: nothing
      {{0, 1}, 3, {"cd_third", "cd_first", "cd_second"}},
      {{2}, 0, {"cd_third", "cd_first", "cd_second"}},
      {{1}, -1, {"cd_first", "cd_second", "cd_third"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    CBurnProject fresh;
    fresh.SetKind(kBurnKindAudioCd, "");
    view.SetRoot(fresh.GetRootNode());
    AddThree();
    view.SetItemState(-1, 0, LVIS_SELECTED);
    for (int row : c.dragged) view.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    POINT hotSpot{};
    ASSERT_TRUE(view.CreateDragImage(&hotSpot));
    view.DropAtIndex(c.index);
    EXPECT_EQ(Column(1), c.order);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"No. 1", "No. 2", "No. 3"}));
    view.DeleteAllItems();
    view.SetRoot(project.GetRootNode());
  }
}

TEST_F(AudioCDViewTest, TitlesAndArtistsAreEditedInPlace) {
  AddThree();
  const auto edit = [&](int row, int column, const std::string& text, UINT endChar) {
    view.SetItemState(-1, 0, LVIS_SELECTED);
    view.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_TRUE(view.EditSubItem(row, column, column == 1 ? CAudioCDView::kTitleLimit : CAudioCDView::kArtistLimit));
    CInPlaceEdit* editor = view.GetEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetDlgCtrlID(), IDC_IN_PLACE_EDIT);
    EXPECT_TRUE(view.IsEditing());
    editor->SetWindowText(text);
    editor->SendMessage(WM_CHAR, endChar, 1);
    EXPECT_FALSE(view.IsEditing());
  };
  edit(0, 1, "Overture", 0x0D);
  edit(1, 1, "Ignored", 0x1B);  // Escape keeps the title
  edit(2, 1, "", 0x0D);         // an empty title is ignored
  edit(2, 2, "Someone", 0x0D);
  edit(2, 2, "", 0x0D);  // an empty artist is allowed
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Overture", "cd_second", "cd_third"}));
  EXPECT_EQ(project.GetRootNode()->GetChild(0)->GetName(0), "Overture");
  EXPECT_EQ(Column(2)[2], "");

  // A click on the Title cell of the one selected, focused row opens an
  // editor limited to 160 characters; the Artist cell to 64.
  for (const auto& [x, limit] : {std::pair{100, 160}, std::pair{250, 64}}) {
    view.SetItemState(-1, 0, LVIS_SELECTED);
    view.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    RECT row{};
    ASSERT_TRUE(view.GetItemRect(1, &row));
    view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, (row.top + row.bottom) / 2));
    ASSERT_TRUE(view.GetEditor());
    view.GetEditor()->SetWindowText(std::string(300, 'x'));
    EXPECT_EQ(view.GetEditor()->GetWindowText().size(), static_cast<std::size_t>(limit));
    view.GetEditor()->SendMessage(WM_CHAR, 0x1B, 1);
  }
}

TEST_F(AudioCDViewTest, DeleteRemovesTheSelectedTracks) {
  AddThree();
  view.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  view.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"cd_first", "cd_third"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"No. 1", "No. 2"}));
  EXPECT_EQ(project.GetRootNode()->GetChildCount(), 2u);
  // The context menu offers what fits: no selection, no edit entries.
  view.SetItemState(-1, 0, LVIS_SELECTED);
  const auto entries = view.ContextMenuEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, ID_AUDIOCD_PASTE);
  EXPECT_EQ(entries[1], (std::pair<UINT, bool>{ID_AUDIOCD_SELECT_ALL, true}));
  view.SendMessage(WM_COMMAND, ID_AUDIOCD_SELECT_ALL, 0);
  EXPECT_EQ(view.GetSelectedCount(), 2u);
}

}  // namespace
