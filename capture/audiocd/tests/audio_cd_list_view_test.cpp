// The track list on disc images: rows for the audio tracks only, CD-Text
// names on the rows of their tracks (a data track first moves nothing),
// ReadFromCDDB 0, the disc title's '/' and ':', a disc that is not ready,
// the selection helpers and the media-key table.

#include "capture/audiocd/audio_cd_list_view.h"
#include "capture/audiocd/audio_cd_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "capture/audiocd/tests/audio_cd_test_support.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "platform/ui/gdi/system_colours.h"
#include "testing/ui/canvas.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using audiocd_test::ImageDrives;
using audiocd_test::MessageLog;
using audiocd_test::TestAudioCdHost;

// Drives a real CAudioCDListView over disc images written to temporary folders and checks its
// rows, disc texts, selection, painting and commands. The fixture gives each test a fresh list,
// host and drive set; Load registers an image, hands the list the engine behind it and loads the
// new letter. Where the list has to call back, a recording owner keeps the calls as short words in
// the order they came, so a test clears them, does one thing and compares what is left.
class RecordingOwner : public IAudioCdListOwner {
 public:
  std::vector<std::string> calls;
  void ToggleMute() override { calls.push_back("mute"); }
  void StepVolume(int delta) override { calls.push_back("volume " + std::to_string(delta)); }
  void NextTrack() override { calls.push_back("next"); }
  void PreviousTrack() override { calls.push_back("previous"); }
  void StopTrack() override { calls.push_back("stop"); }
  void PlayOrPause() override { calls.push_back("playpause"); }
  void PlayOnly() override { calls.push_back("play"); }
  void PauseOnly() override { calls.push_back("pause"); }
  void PlaySelected() override { calls.push_back("selected"); }
  void UpdateTrackTitle() override { calls.push_back("title"); }
};

class AudioCdListViewTest : public ::testing::Test {
 protected:
  // A failed Create ends SetUp at the ASSERT, and GoogleTest then skips the test body, so no test
  // runs on a list without a window.
  void SetUp() override {
    m_list = std::make_unique<CAudioCDListView>(m_host);
    ASSERT_TRUE(m_list->Create(nullptr, WS_POPUP | LVS_REPORT | LVS_SHOWSELALWAYS, RECT{0, 0, 400, 300}));
    m_list->Init();
  }
  // Returns LoadDisc's result, 1 for a disc that was read and 0 for one that is not ready. Add has
  // to come first: it makes the drive list on its first call, and until then m_drives.list is
  // null.
  int Load(const cd_test::Disc& disc) {
    const int letter = m_drives.Add(disc);
    m_list->SetEngine(m_drives.list->GetEngine());
    return m_list->LoadDisc(letter);
  }

  TestAudioCdHost m_host;
  ImageDrives m_drives;
  // Declared last, so it is destroyed first, while the host it was built with and the engine it
  // was given still exist.
  std::unique_ptr<CAudioCDListView> m_list;
};

TEST_F(AudioCdListViewTest, ColumnsAndTwelveAudioTracksNamedFromCdText) {
  ASSERT_EQ(m_list->GetColumnCount(), 4);
  const char* headings[] = {"Title", "Track", "Artist", "Duration"};
  const int widths[] = {120, 60, 100, 100};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(m_list->GetColumnText(c), headings[c]);
    EXPECT_EQ(m_list->GetColumnWidth(c), widths[c]);
  }
  cd_test::Disc disc = cd_test::AudioDisc(12, 1);
  // 4605 sectors at 75 to the second are 61.4 seconds; the 30 sectors past the full second must
  // not show.
  disc.tracks[4].sectors = 61 * 75 + 30;  // 1:01
  ASSERT_EQ(Load(disc), 1);
  ASSERT_EQ(m_list->GetItemCount(), 12);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(m_list->GetItemText(row, 0), "Song " + std::to_string(row + 1));
    EXPECT_EQ(m_list->GetItemText(row, 1), AudioCdTrackText(row + 1));
    EXPECT_EQ(m_list->GetItemText(row, 2), "Singer " + std::to_string(row + 1));
    // Row 4 is tracks[4], the one lengthened above; the others keep the one second AudioDisc gave
    // them.
    EXPECT_EQ(m_list->GetItemText(row, 3), row == 4 ? "1:01" : "0:01");
    ASSERT_NE(m_list->GetRecord(row), nullptr);
    EXPECT_EQ(m_list->GetRecord(row)->album, "Test Album");
  }
  EXPECT_EQ(m_list->GetDiscTitle(), "Test Album");
  EXPECT_EQ(m_list->GetDiscArtist(), "Test Band");
  EXPECT_EQ(m_list->GetDiscComposer(), "Test Writer");
}

TEST_F(AudioCdListViewTest, DataTrackFirstOrLastGetsNoRowAndNamesStayOnTheirTracks) {
  // Both cases load into the same list, so the second pass also checks that a load replaces the
  // old rows: 11 again, not 22.
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "data first" : "data last");
    cd_test::Disc disc = cd_test::AudioDisc(11, 1);
    // A data track of 20 sectors without any text.
    const cd_test::Track data{20, true, "", ""};
    if (first) {
      disc.tracks.insert(disc.tracks.begin(), data);
    } else {
      disc.tracks.push_back(data);
    }
    ASSERT_EQ(Load(disc), 1);
    ASSERT_EQ(m_list->GetItemCount(), 11);
    for (int row = 0; row < 11; ++row) {
      // Track numbers count the data track, rows do not. With data first, row 0 is track 2, which
      // is disc.tracks[1] and still "Song 1"; with data last, row 0 is track 1.
      const int track = first ? row + 2 : row + 1;
      const cd_test::Track& t = disc.tracks[static_cast<std::size_t>(track - 1)];
      EXPECT_EQ(m_list->GetItemText(row, 1), AudioCdTrackText(track)) << row;
      EXPECT_EQ(m_list->GetItemText(row, 0), t.title) << row;
      EXPECT_EQ(m_list->GetItemText(row, 2), t.performer) << row;
      EXPECT_EQ(m_list->RowOfTrack(track), row);
    }
    std::string title;
    // Asked by track number, not by row: track 2 holds "Song 1" when the data track comes first.
    m_list->GetTrackTitle(&title, first ? 2 : 11);
    EXPECT_EQ(title, first ? "Song 1" : "Song 11");
  }
}

TEST_F(AudioCdListViewTest, WithoutLookupTheNumbersAndUnknownNamesStay) {
  // Set after the list was initialised but before the load, so the list must not rely on a value
  // read earlier. The image still carries its CD-Text, and the fallback names show that it was
  // left unused.
  m_host.settings.readFromCddb = 0;
  cd_test::Disc disc = cd_test::AudioDisc(3, 1);
  ASSERT_EQ(Load(disc), 1);
  ASSERT_EQ(m_list->GetItemCount(), 3);
  EXPECT_EQ(m_list->GetItemText(0, 0), "Track01");
  EXPECT_EQ(m_list->GetItemText(2, 0), "Track03");
  EXPECT_EQ(m_list->GetItemText(1, 2), "");
  EXPECT_EQ(m_list->GetDiscTitle(), "Unknown Title");
  EXPECT_EQ(m_list->GetDiscArtist(), "Unknown Artist");
  EXPECT_EQ(m_list->GetDiscComposer(), "Unknown Composer");
}

TEST_F(AudioCdListViewTest, SlashAndColonInTheDiscTitleBecomeDashes) {
  cd_test::Disc disc = cd_test::AudioDisc(2, 1);
  // Each character is replaced by itself, so the space after the colon stays.
  disc.title = "Live: Part 1/2";
  ASSERT_EQ(Load(disc), 1);
  EXPECT_EQ(m_list->GetDiscTitle(), "Live- Part 1-2");
}

TEST_F(AudioCdListViewTest, ABrokenCueAMissingBinOrNoEngineIsNotReady) {
  // Takes the place of the real message boxes, which would otherwise wait for an answer, and
  // counts them.
  MessageLog messages;
  EXPECT_EQ(m_list->LoadDisc('D'), 0);  // no engine
  EXPECT_TRUE(messages.texts.empty());
  // A good disc first, so that the list has an engine.
  ASSERT_EQ(Load(cd_test::AudioDisc(2, 1)), 1);
  const std::filesystem::path folder = corvala::testing::MakeTempDir("broken");
  // The cue sheet is well formed but names a bin file that does not exist.
  std::ofstream(folder / "broken.cue") << "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  const int broken = m_drives.AddImage(folder / "broken.cue", cd_test::Disc{});
  // cues[0] is the good disc loaded above; its bin file is deleted only after the disc has been
  // registered and read once.
  std::filesystem::path missingBin = m_drives.cues[0];
  missingBin.replace_extension(".bin");
  EXPECT_EQ(m_list->LoadDisc(broken), 0);
  // A failed load also clears the rows of the disc shown before.
  EXPECT_EQ(m_list->GetItemCount(), 0);
  std::filesystem::remove(missingBin);
  EXPECT_EQ(m_list->LoadDisc(m_drives.table->Drives()[0].letter), 0);
  // One message for each failed load with an engine; the load without an engine stayed silent.
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0], LoadResString(15420));
  EXPECT_EQ(messages.texts[0], "Disc is not ready.  Please make sure there is a disc in the drive.");
}

TEST_F(AudioCdListViewTest, SelectionWrapsAtBothEndsAndNoSelectionTakesTheFirstRow) {
  ASSERT_EQ(Load(cd_test::AudioDisc(4, 1)), 1);
  std::string title;
  // Nothing is selected yet, so the call itself selects row 0 and makes it the playing row, which
  // the next checks rely on.
  EXPECT_EQ(m_list->GetSelectedTrack(&title), 1);
  EXPECT_EQ(title, "Song 1");
  EXPECT_EQ(m_list->GetPlayingRow(), 0);
  EXPECT_TRUE(m_list->HasSelection());
  // Back from row 0 goes to row 3, the last of four. The count of 1 afterwards shows that the old
  // row lost its selection.
  m_list->SelectAdjacentTrack(false);
  EXPECT_EQ(m_list->GetPlayingRow(), 3);
  EXPECT_EQ(m_list->GetSelectedCount(), 1u);
  EXPECT_EQ(m_list->GetSelectedTrack(&title), 4);
  m_list->SelectAdjacentTrack(true);
  EXPECT_EQ(m_list->GetPlayingRow(), 0);
  EXPECT_EQ(m_list->GetSelectedTrack(&title), 1);
  m_list->SelectAdjacentTrack(true);
  EXPECT_EQ(m_list->GetSelectedTrack(&title), 2);
  EXPECT_EQ(title, "Song 2");
}

TEST_F(AudioCdListViewTest, MediaKeysGoToTheOwnerAndOthersAreNotTaken) {
  RecordingOwner owner;
  m_list->SetOwner(&owner);
  struct Row {
    int command;
    const char* call;
  };
  // The numbers are the command values of WM_APPCOMMAND. 15 and 48 directly follow handled ones
  // and catch a range taken too wide; a null call means the key must be reported as not taken.
  const Row rows[] = {{8, "mute"},  {9, "volume -10"}, {10, "volume 10"}, {11, "next"},  {12, "previous"},
                      {13, "stop"}, {14, "playpause"}, {46, "play"},      {47, "pause"}, {1, nullptr},
                      {15, nullptr}, {48, nullptr}};
  for (const Row& row : rows) {
    owner.calls.clear();
    // The command travels in the high word of lParam, where the top four bits name the device.
    // 0x8000 | 14 below is therefore still command 14.
    const LPARAM lParam = static_cast<LPARAM>(static_cast<DWORD>(row.command) << 16);
    EXPECT_EQ(m_list->OnAppCommand(0, lParam), row.call != nullptr ? 1 : 0) << row.command;
    if (row.call != nullptr) {
      ASSERT_EQ(owner.calls.size(), 1u) << row.command;
      EXPECT_EQ(owner.calls[0], row.call);
    } else {
      EXPECT_TRUE(owner.calls.empty());
    }
  }
  // The device bits above the command are ignored; without an owner a
  // known key is still taken.
  EXPECT_EQ(m_list->OnAppCommand(0, static_cast<LPARAM>(static_cast<DWORD>(0x8000 | 14) << 16)), 1);
  m_list->SetOwner(nullptr);
  EXPECT_EQ(m_list->OnAppCommand(0, static_cast<LPARAM>(static_cast<DWORD>(11) << 16)), 1);
}

TEST_F(AudioCdListViewTest, ADoubleClickOnARowPlaysAndElsewhereNothing) {
  RecordingOwner owner;
  m_list->SetOwner(&owner);
  ASSERT_EQ(Load(cd_test::AudioDisc(2, 1)), 1);
  RECT row{};
  // The click point is taken from the row's own rectangle, so the test holds for any row height.
  ASSERT_TRUE(m_list->GetItemRect(1, &row));
  m_list->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(row.left + 5, row.top + 3));
  EXPECT_EQ(owner.calls, std::vector<std::string>{"selected"});
  owner.calls.clear();
  // y 290 is near the bottom of the 300 high list, far below its two rows.
  m_list->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 290));
  EXPECT_TRUE(owner.calls.empty());
}

TEST_F(AudioCdListViewTest, RowsPaintOnTheListsColourWithTheSelectedTitleHighlighted) {
  ASSERT_EQ(Load(cd_test::AudioDisc(3, 1)), 1);
  m_list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  Canvas canvas(400, 300, 32);
  // A colour the list does not use, so a pixel PaintRows leaves out fails the comparison.
  canvas.Clear(RGB(1, 2, 3));
  m_list->PaintRows(*canvas.dc);
  RECT row0{};
  RECT row1{};
  ASSERT_TRUE(m_list->GetItemRect(0, &row0));
  ASSERT_TRUE(m_list->GetItemRect(1, &row1));
  // The far right of a title cell holds no text.
  EXPECT_EQ(canvas.At(115, row0.top + 1), CAudioCDListView::kBackColour);
  EXPECT_EQ(canvas.At(115, row1.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  // Other columns of a selected row stay on the list's colour.
  EXPECT_EQ(canvas.At(250, row1.top + 1), CAudioCDListView::kBackColour);
  // Below the last row: PaintRows has to fill the empty part of the list too.
  EXPECT_EQ(canvas.At(10, 290), CAudioCDListView::kBackColour);
}

TEST_F(AudioCdListViewTest, NamesOfThePlayingRowRefreshTheOwnersTitle) {
  RecordingOwner owner;
  m_list->SetOwner(&owner);
  ASSERT_EQ(Load(cd_test::AudioDisc(2, 1)), 1);
  std::string title;
  // Makes row 0 the playing row; without one, the new text would have no reason to reach the
  // owner. The clear that follows drops whatever this call caused.
  m_list->GetSelectedTrack(&title);
  owner.calls.clear();
  m_list->SetTrackText(0, "New", "Who", "Album");
  EXPECT_EQ(owner.calls, std::vector<std::string>{"title"});
  EXPECT_EQ(m_list->GetItemText(0, 0), "New");
  m_list->SetTrackText(5, "Past", "", "");  // past the rows: nothing
  // Still the single call from row 0, so the row that does not exist told the owner nothing.
  EXPECT_EQ(owner.calls.size(), 1u);
}

}  // namespace
