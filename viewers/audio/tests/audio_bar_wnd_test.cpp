// The music bar on the packed skin and a real library, with a recording
// player in place of the real ones: creation, opening and the hold flag,
// Play/Pause, Stop, the end of a piece and the request for the next one,
// seeking, typed times, the media keys, the player choice, a missing file,
// a player that cannot be prepared, the layout and the seek slider's fill.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "library/storage/tag_table.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "playback/player/player_window.h"
#include "playback/players/dshow_audio_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "viewers/audio/audio_bar_wnd.h"
#include "viewers/audio/tests/audio_bar_test_support.h"

namespace {

using audio_bar_test::AppCommand;

// What the recording players did, shared with the test.
struct PlayerLog {
  // In order of time. The protection reader adds "header" to the same list, so a test can see
  // whether it was asked before the player did anything.
  std::vector<std::string> calls;
  // One entry for each player made, so an empty list means that the bar never got as far as making
  // one.
  std::vector<bool> windowsMedia;
  // In milliseconds. The bar goes by this length and not by that of the file, so 60000 gives a
  // seek range of 0 to 2399 whatever tone was made.
  int length = 60000;
  bool prepared = true;
  bool plays = true;
};

// A player that plays nothing and records its calls; its length, whether
// it can be prepared and whether Play succeeds come from the log.
class RecordingPlayer : public CDShowAudioPlayer {
 public:
  // The log belongs to the fixture and is held by reference, so the calls can still be read after
  // the bar has freed the player.
  RecordingPlayer(CMediaItem* item, PlayerLog& log) : CDShowAudioPlayer(item, Services()), m_log(log) {}
  ~RecordingPlayer() override = default;

  // A window that shows nothing and tells no one.
  static PlayerServices Services() {
    PlayerServices services;
    services.window = std::make_shared<CPlayerWindow>(nullptr, nullptr);
    return services;
  }

  int Play() override {
    m_log.calls.push_back("play");
    // A refused Play is still logged but leaves the state as it was, so the player does not claim
    // to run.
    if (!m_log.plays) return 0;
    m_state = 0;
    return 1;
  }
  void Pause() override {
    m_log.calls.push_back("pause");
    m_state = 1;
  }
  void Stop(BOOL rewind) override {
    // The two ways to stop are logged apart: a stop by the user or at the end of a piece rewinds,
    // the one before a seek does not.
    m_log.calls.push_back(rewind ? "stop rewind" : "stop");
    m_state = 2;
    if (rewind) m_position = 0;
  }
  int Seek(int timeMs, BOOL) override {
    m_log.calls.push_back("seek " + std::to_string(timeMs));
    m_position = static_cast<unsigned>(timeMs);
    // A seek leaves this player stopped, so playback goes on only if the bar calls Play
    // afterwards; tests look for that "play" after the "seek".
    m_state = 2;
    return 1;
  }
  // Preparing a player fails here: with `prepared` off the result is 0 and the bar's Open gives up
  // on the player.
  int SetOutputSize(int, int, BOOL) override { return m_log.prepared ? 1 : 0; }
  unsigned GetPosition() override { return m_position; }
  int GetState() override { return m_state; }
  int GetFrameInterval() override { return 0; }
  int GetLength() override { return m_log.length; }

 private:
  PlayerLog& m_log;
  // 0 while playing, 1 paused, 2 stopped, as the methods above set it.
  int m_state = 2;
  unsigned m_position = 0;
};

// Gives each test a real library and real windows but recording players, so that progress comes
// only from the notices a test sends. That makes positions and the end of a piece exact and
// independent of time.
class AudioBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_bar_test::UseDefaultSkin();
    ASSERT_NE(m_music.Get(), nullptr);
    m_host.library = m_music.Get();
    ASSERT_TRUE(m_main.Create(nullptr, WS_POPUP, RECT{0, 0, 100, 100}));
    m_host.main = &m_main;
    ASSERT_TRUE(m_pane.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 300}));
  }
  void TearDown() override {
    // Has to happen here and not in the destructor: m_log is declared after m_bar and would be
    // destroyed first, while the bar's player still refers to it. The bar also goes before the
    // pane that is its parent.
    m_bar.reset();
    m_pane.DestroyWindow();
    m_main.DestroyWindow();
  }

  void MakeBar(int width = 600) {
    m_bar = std::make_unique<CAudioBarWnd>(m_host);
    // The notify window is ignored because this player reports nothing; Notify plays that part.
    // The maker must be set before the first Open.
    m_bar->SetPlayerMaker([this](CMediaItem* item, HWND, bool windowsMedia) -> std::unique_ptr<CDShowAudioPlayer> {
      m_log.windowsMedia.push_back(windowsMedia);
      return std::make_unique<RecordingPlayer>(item, m_log);
    });
    // Logs the question as well as answering it, so a test can tell an unprotected file from one
    // whose header was never read.
    m_bar->SetProtectionReader([this](const std::string&) {
      m_log.calls.push_back("header");
      return m_protected;
    });
    ASSERT_TRUE(m_bar->CreateAt(&m_pane, WS_CHILD | WS_VISIBLE, 0, 100, width, 0));
    m_pane.bar = m_bar.get();
  }

  std::int32_t Tone(const std::string& name) {
    // One second is enough, since the file only has to exist and be in the library; the length the
    // bar sees comes from m_log.
    const std::int32_t id = m_music.AddTone(name, 1.0);
    EXPECT_GE(id, 0);
    return id;
  }

  void Command(UINT id) { m_bar->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // Sent, so the bar has dealt with the notice on return. Tests that need a notice still waiting
  // in the queue use PostMessage instead.
  void Notify(unsigned position, int step) { m_bar->SendMessage(WM_PLAYER_NOTIFY, position, step); }
  void Scroll(int code) {
    // Both sliders report through WM_HSCROLL; the handle in lParam is what marks this one as the
    // seek slider's.
    m_bar->SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(m_bar->GetSeekSlider()->GetSafeHwnd()));
  }
  bool Enabled(const char* name) const { return m_bar->GetButton(name)->IsWindowEnabled() != FALSE; }
  // The button is checked while a piece plays and unchecked when it is paused.
  bool PlayChecked() const { return m_bar->GetButton("PreviewAudioPlayPause")->GetCheck() != FALSE; }

  audio_bar_test::MusicLibrary m_music;
  audio_bar_test::FakeBarHost m_host;
  audio_bar_test::RecordingMainWindow m_main;
  audio_bar_test::FakeMediaPane m_pane;
  std::unique_ptr<CAudioBarWnd> m_bar;
  PlayerLog m_log;
  bool m_protected = false;
};

TEST_F(AudioBarTest, CreationLeavesOnlyPlayEnabledAndTheSeekSliderAtItsFirstRange) {
  MakeBar();
  CGraphScrollBar* seek = m_bar->GetSeekSlider();
  ASSERT_NE(seek, nullptr);
  EXPECT_EQ(seek->GetRangeMin(), 0);
  // A range from before any piece is known; the first Open replaces it with one made from the
  // length.
  EXPECT_EQ(seek->GetRangeMax(), 500);
  EXPECT_FALSE(seek->IsWindowEnabled());
  ASSERT_NE(m_bar->GetVolumeSlider(), nullptr);
  EXPECT_EQ(m_bar->GetVolumeSlider()->GetRangeMax(), 100);
  ASSERT_NE(m_bar->GetTimeDisplay(), nullptr);
  EXPECT_FALSE(m_bar->GetTimeDisplay()->IsWindowEnabled());
  EXPECT_EQ(m_bar->GetTimeDisplay()->GetBkColor(), RGB(171, 210, 251));
  EXPECT_EQ(m_bar->GetTimeDisplay()->GetTextColor(), RGB(82, 82, 82));
  EXPECT_TRUE(Enabled("PreviewAudioPlayPause"));
  for (const char* name : {"Stop", "GoTop", "GoEnd"}) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarStopped);
  EXPECT_EQ(m_bar->GetMediaId(), -1);
  // The bar's own tool-tip control serves the skin buttons while it lives.
  EXPECT_EQ(GetGraphToolTipControl(), m_bar->GetToolTip());
  // Kept only to compare addresses; it must not be used once the bar is gone.
  CToolTipCtrl* bars = m_bar->GetToolTip();
  m_bar.reset();
  EXPECT_NE(GetGraphToolTipControl(), bars);
}

TEST_F(AudioBarTest, OpeningPlaysWithTheCaptionAsTitleAndTheSeekRangeOfTheLength) {
  MakeBar();
  const std::int32_t id = Tone("open.wav");
  ASSERT_EQ(m_bar->Open(id, 3, 0), 1);
  EXPECT_EQ(m_bar->GetMediaId(), id);
  EXPECT_EQ(m_bar->GetTitle(), m_music.Get()->GetFieldText(id, kFieldCaption, 0).value_or(""));
  EXPECT_FALSE(m_bar->GetTitle().empty());
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  EXPECT_FALSE(m_bar->IsHeld());
  // Just "play": a .wav needs no look at the header, and a fresh player at position 0 needs no
  // seek.
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"play"}));
  // 60 s: 60000 / 25 - 1.
  EXPECT_EQ(m_bar->GetSeekSlider()->GetRangeMax(), 2399);
  EXPECT_EQ(m_bar->GetSeekSlider()->GetPos(), 0);
  EXPECT_TRUE(m_bar->GetSeekSlider()->IsWindowEnabled());
  EXPECT_TRUE(m_bar->GetTimeDisplay()->IsWindowEnabled());
  for (const char* name : {"PreviewAudioPlayPause", "Stop", "GoTop", "GoEnd"}) EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_TRUE(PlayChecked());
  EXPECT_EQ(m_bar->GetButton("PreviewAudioPlayPause")->GetToolTipId(), static_cast<int>(kAudioBarPauseTip));

  // Pausing unmarks the button and gives it the Play tip again.
  Command(kAudioBarPlayPause);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPaused);
  EXPECT_TRUE(m_bar->IsHeld());
  EXPECT_FALSE(PlayChecked());
  EXPECT_EQ(m_bar->GetButton("PreviewAudioPlayPause")->GetToolTipId(), static_cast<int>(kAudioBarPlayTip));
}

TEST_F(AudioBarTest, APieceOfNoLengthHasTheRangeOfAHundredAndLeavesThePlayButtonAlone) {
  MakeBar();
  // Must be set before the Open, which takes the seek range from the length.
  m_log.length = 0;
  ASSERT_EQ(m_bar->Open(Tone("empty.wav"), 0, 0), 1);
  // The usual formula would give 0 / 25 - 1 = -1, so a length of zero has a range of its own.
  EXPECT_EQ(m_bar->GetSeekSlider()->GetRangeMax(), 100);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  EXPECT_FALSE(PlayChecked());
}

TEST_F(AudioBarTest, TheHoldFlagKeepsAPausedOrStoppedBarFromStartingTheNextPiece) {
  struct Case {
    const char* name;
    std::vector<UINT> before;  // commands after the first open
    int hold;
    bool starts;
  };
  // A held open starts unless the user's last act was a pause or a stop; an open without the flag
  // starts in each row. In the last row the second Play/Pause lifts the hold that the first one
  // set.
  const Case cases[] = {
      {"fresh, held open", {}, 1, true},
      {"paused, held open", {kAudioBarPlayPause}, 1, false},
      {"paused, user open", {kAudioBarPlayPause}, 0, true},
      {"stopped, held open", {kAudioBarStop}, 1, false},
      {"stopped, user open", {kAudioBarStop}, 0, true},
      {"paused and resumed, held open", {kAudioBarPlayPause, kAudioBarPlayPause}, 1, true},
  };
  const std::int32_t first = Tone("first.wav");
  const std::int32_t second = Tone("second.wav");
  for (const Case& c : cases) {
    MakeBar();
    ASSERT_EQ(m_bar->Open(first, 0, 0), 1) << c.name;
    for (UINT command : c.before) Command(command);
    // Drops the calls of the first piece, so that the "play" looked for below can only belong to
    // the second.
    m_log.calls.clear();
    ASSERT_EQ(m_bar->Open(second, 1, c.hold), 1) << c.name;
    // Only the last call counts, because dealing with the old player may log calls of its own
    // first.
    const bool played = !m_log.calls.empty() && m_log.calls.back() == "play";
    EXPECT_EQ(played, c.starts) << c.name;
    if (c.starts) {
      EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying) << c.name;
    }
    m_bar.reset();
  }
}

TEST_F(AudioBarTest, TheEndOfAPieceStopsAndAsksThePaneForTheNextWhichStarts) {
  MakeBar();
  const std::int32_t first = Tone("end1.wav");
  const std::int32_t second = Tone("end2.wav");
  // The pane starts at index 0, so its next piece is the second; with no ids it would only record
  // the request.
  m_pane.ids = {first, second};
  ASSERT_EQ(m_bar->Open(first, 0, 0), 1);
  Notify(30000, 40);
  // 30000 / 25 = 1200.
  EXPECT_EQ(m_bar->GetSeekSlider()->GetPos(), 1200);
  m_log.calls.clear();
  // The end is reached when position plus step comes to the length: 59960 + 40 = 60000. No later
  // notice is needed.
  Notify(59960, 40);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarStopped);
  EXPECT_FALSE(m_bar->IsHeld());
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"stop rewind"}));
  // The slider goes to its last step, 60000 / 25 - 1, and stays there until the next piece opens.
  EXPECT_EQ(m_bar->GetSeekSlider()->GetPos(), 2399);
  EXPECT_FALSE(m_bar->GetSeekSlider()->IsWindowEnabled());
  // Not at once: timer 100 asks 500 ms later.
  EXPECT_TRUE(m_pane.requests.empty());
  ASSERT_TRUE(PumpUntil([this] { return !m_pane.requests.empty(); }));
  // The end of a piece asks with 0, the Next button with 1; the pane moves forward for both.
  EXPECT_EQ(m_pane.requests, (std::vector<int>{0}));
  EXPECT_EQ(m_bar->GetMediaId(), second);
  // The pane opens with the hold flag, so this start also shows that the end of a piece, unlike a
  // stop by the user, leaves the bar free to go on.
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  EXPECT_EQ(m_log.calls.back(), "play");
}

TEST_F(AudioBarTest, PlayFromStoppedOpensTheSelectionOrAsksForTheNextWhenThereIsNone) {
  MakeBar();
  // Nothing selected, nothing opened: the pane is asked.
  Command(kAudioBarPlayPause);
  // With neither a selection nor a piece of its own the bar has no id to open, so it asks the pane
  // as it does at the end of a piece.
  EXPECT_EQ(m_pane.requests, (std::vector<int>{0}));
  EXPECT_EQ(m_bar->GetPlayer(), nullptr);
  // A selection is opened and started.
  const std::int32_t id = Tone("selected.wav");
  m_host.selected = id;
  Command(kAudioBarPlayPause);
  EXPECT_EQ(m_bar->GetMediaId(), id);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  // Stopped (held), Play opens it again and plays: the user asked.
  Command(kAudioBarStop);
  EXPECT_TRUE(m_bar->IsHeld());
  // Without a selection the bar falls back on the id it opened last, which is why the same piece
  // is expected again.
  m_host.selected = -1;
  m_log.calls.clear();
  Command(kAudioBarPlayPause);
  EXPECT_EQ(m_bar->GetMediaId(), id);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  EXPECT_EQ(m_log.calls.back(), "play");
}

TEST_F(AudioBarTest, PreviousAndNextAskThePane) {
  MakeBar();
  // The pane has no ids here, so it records the requests and opens nothing.
  Command(kAudioBarNext);
  Command(kAudioBarPrevious);
  EXPECT_EQ(m_pane.requests, (std::vector<int>{1, -1}));
}

TEST_F(AudioBarTest, ATypedTimeAtOrPastTheLengthIsRefused) {
  MakeBar();
  EXPECT_EQ(m_bar->OnTimeTyped(1000), 0);  // no player
  ASSERT_EQ(m_bar->Open(Tone("typed.wav"), 0, 0), 1);
  m_log.calls.clear();
  // The length itself is already refused; 59999 is the last time taken.
  EXPECT_EQ(m_bar->OnTimeTyped(60000), 0);
  EXPECT_EQ(m_bar->OnTimeTyped(70000), 0);
  EXPECT_TRUE(m_log.calls.empty());
  EXPECT_EQ(m_bar->OnTimeTyped(59999), 1);
  // Sought, and playing goes on.
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"seek 59999", "play"}));
  // Through the display's own check too.
  EXPECT_FALSE(m_bar->GetTimeDisplay()->SetTimeMs(60000, TRUE));
}

TEST_F(AudioBarTest, ASeekWhileDraggingWaitsForTheEndAndDropsTheStaleNotices) {
  MakeBar();
  ASSERT_EQ(m_bar->Open(Tone("drag.wav"), 0, 0), 1);
  // Puts the slider at 10000 / 25 = 400, so that a later move can be told from this one.
  Notify(10000, 40);
  ASSERT_EQ(m_bar->GetSeekSlider()->GetPos(), 400);
  m_bar->GetSeekSlider()->SetPos(2000, FALSE);
  m_log.calls.clear();
  Scroll(SB_THUMBTRACK);
  // While a piece plays through the graph player, dragging only marks the bar as seeking; the
  // player is left alone until the drag ends.
  EXPECT_TRUE(m_bar->IsSeeking());
  EXPECT_TRUE(m_log.calls.empty());
  // Progress while the thumb is held does not move it.
  Notify(10040, 40);
  EXPECT_EQ(m_bar->GetSeekSlider()->GetPos(), 2000);
  // A notice of the old position is still queued when the drag ends.
  m_bar->PostMessage(WM_PLAYER_NOTIFY, 10080, 40);
  Scroll(SB_ENDSCROLL);
  EXPECT_FALSE(m_bar->IsSeeking());
  // Position 2000 times 25 ms is 50000. The graph player is stopped without rewind, moved and
  // started again, in that order.
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"stop", "seek 50000", "play"}));
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  // Delivers the notice left in the queue. Had the bar obeyed it, the slider would jump back to
  // 10080 / 25 = 403.
  PumpPending();
  EXPECT_EQ(m_bar->GetSeekSlider()->GetPos(), 2000);

  // Paused: the seek runs at once.
  Command(kAudioBarPlayPause);
  m_log.calls.clear();
  m_bar->GetSeekSlider()->SetPos(100, FALSE);
  Scroll(SB_THUMBTRACK);
  EXPECT_FALSE(m_bar->IsSeeking());
  // 100 * 25 = 2500. No "play" follows, so the piece stays paused at its new place.
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"seek 2500"}));
}

TEST_F(AudioBarTest, TheWindowsMediaPlayerSeeksWithoutStopping) {
  // Together with the .wma name this makes the bar choose the Windows Media player; either alone
  // would give the graph player.
  m_protected = true;
  MakeBar();
  ASSERT_EQ(m_bar->Open(Tone("drag.wma"), 0, 0), 1);
  ASSERT_EQ(m_bar->GetPlayerKind(), kAudioBarWindowsMediaPlayer);
  m_bar->GetSeekSlider()->SetPos(40, FALSE);
  m_log.calls.clear();
  Scroll(SB_THUMBPOSITION);
  // 40 * 25 = 1000. The seek is made at once although the piece is playing, with no stop before it
  // and no play after it.
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"seek 1000"}));
  EXPECT_FALSE(m_bar->IsSeeking());
}

TEST_F(AudioBarTest, OnlyAProtectedWmaGoesToTheWindowsMediaPlayer) {
  struct Case {
    const char* name;
    bool isProtected;
    bool headerRead;
    int kind;
  };
  // The .mp3 and .wav rows have a reader that would say protected, so they pass only if the
  // extension keeps the bar from asking it.
  const Case cases[] = {
      {"p.wma", true, true, kAudioBarWindowsMediaPlayer},
      {"u.wma", false, true, kAudioBarGraphPlayer},
      {"p.mp3", true, false, kAudioBarGraphPlayer},
      {"p.wav", true, false, kAudioBarGraphPlayer},
  };
  for (const Case& c : cases) {
    m_protected = c.isProtected;
    MakeBar();
    // The log outlives the bar of the round before, so it is emptied to make the first entry
    // belong to this Open.
    m_log.calls.clear();
    m_log.windowsMedia.clear();
    ASSERT_EQ(m_bar->Open(Tone(c.name), 0, 0), 1) << c.name;
    EXPECT_EQ(m_bar->GetPlayerKind(), c.kind) << c.name;
    EXPECT_EQ(m_log.windowsMedia, std::vector<bool>{c.kind == kAudioBarWindowsMediaPlayer}) << c.name;
    // The header has to be read before a player is made, as the answer decides which one; hence it
    // is the first entry or absent.
    EXPECT_EQ(m_log.calls.front() == "header", c.headerRead) << c.name;
    m_bar.reset();
  }
}

TEST_F(AudioBarTest, AMissingFileTellsTheMainWindowAndKeepsNoPlayer) {
  MakeBar();
  const std::int32_t id = Tone("gone.wav");
  // Removes the file but not the library's entry, so the id is still known and only the file is
  // missing.
  std::filesystem::remove(m_music.PathOf(id));
  EXPECT_EQ(m_bar->Open(id, 0, 0), 0);
  EXPECT_EQ(m_main.updated, (std::vector<std::int32_t>{id}));
  EXPECT_EQ(m_bar->GetPlayer(), nullptr);
  // The missing file is noticed before any player is made.
  EXPECT_TRUE(m_log.windowsMedia.empty());
}

TEST_F(AudioBarTest, APlayerThatCannotBePreparedLeavesTheTitleAndNoPlayer) {
  MakeBar();
  m_log.prepared = false;
  const std::int32_t id = Tone("unprepared.wav");
  EXPECT_EQ(m_bar->Open(id, 0, 0), 0);
  EXPECT_EQ(m_bar->GetPlayer(), nullptr);
  EXPECT_FALSE(m_bar->GetTitle().empty());
  // The file is there, so the main window must not be told that the media needs an update.
  EXPECT_TRUE(m_main.updated.empty());
}

TEST_F(AudioBarTest, APlayerThatDoesNotStartLeavesTheBarStoppedWithItsButtonsDisabled) {
  MakeBar();
  m_log.plays = false;
  // Open still returns 1: the file was opened and the player prepared, and only its Play failed.
  ASSERT_EQ(m_bar->Open(Tone("silent.wav"), 0, 0), 1);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarStopped);
  for (const char* name : {"Stop", "GoTop", "GoEnd"}) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_FALSE(m_bar->GetSeekSlider()->IsWindowEnabled());
}

TEST_F(AudioBarTest, MediaKeysDriveTheBar) {
  MakeBar();
  const std::int32_t id = Tone("keys.wav");
  // Play without a player and without a selection: the pane is asked.
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(46)), 1);
  EXPECT_EQ(m_pane.requests, (std::vector<int>{0}));
  m_host.selected = id;
  // Windows numbers these commands 46 play, 47 pause, 14 play/pause, 13 stop, 11 next and 12
  // previous.
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(46)), 1);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  m_log.calls.clear();
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(46)), 1);  // playing: nothing
  EXPECT_TRUE(m_log.calls.empty());
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(47)), 1);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPaused);
  EXPECT_TRUE(m_bar->IsHeld());
  // Play on a paused piece resumes the same player and lifts the hold; it does not open the
  // selection again.
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(46)), 1);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  EXPECT_FALSE(m_bar->IsHeld());
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(14)), 1);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPaused);
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(13)), 1);
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarStopped);
  // One entry each for keys 47, 46, 14 and 13, in that order.
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"pause", "play", "pause", "stop rewind"}));
  m_pane.requests.clear();
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(11)), 1);
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(12)), 1);
  EXPECT_EQ(m_pane.requests, (std::vector<int>{1, -1}));
  // 7 and 1 are browser commands, so the bar returns 0 for them as not handled.
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(7)), 0);
  EXPECT_EQ(m_bar->OnAppCommand(0, AppCommand(1)), 0);
}

// The seek slider's filled part as the user sees it on bars narrower than,
// as wide as and wider than the design (600 pixels): the track runs along
// the bar to its right margin, and at 8 s of a 20 s piece the fill covers
// 40 % of it, at 15 s 75 %. Measured on the bar's pixels along the
// slider's middle row, against the same row at the piece's start and end.
TEST_F(AudioBarTest, TheSeekSlidersFillFollowsThePositionAlongTheWholeBar) {
  // Gives the slider a range of 20000 / 25 - 1 = 799.
  m_log.length = 20000;
  for (const int width : {450, 600, 1482}) {
    SCOPED_TRACE(width);
    m_pane.MoveWindow(0, 0, width, 300);
    MakeBar(width);
    ASSERT_EQ(m_bar->Open(Tone("seek.wav"), 0, 0), 1);
    const auto row = [this](unsigned position) {
      Notify(position, 40);
      PumpPending();
      const QImage image = m_bar->GetWidget()->grab().toImage();
      RECT bar{}, slider{};
      m_bar->GetWindowRect(&bar);
      m_bar->GetSeekSlider()->GetWindowRect(&slider);
      // Both rectangles are in screen coordinates; taking off the bar's top gives the row within
      // the grabbed image.
      const int y = (slider.top + slider.bottom) / 2 - bar.top;
      std::vector<QColor> colours;
      for (int x = 0; x < image.width(); ++x) colours.push_back(image.pixelColor(x, y));
      return colours;
    };
    // The sum of the differences of the three channels, from 0 for equal colours to 765 for black
    // against white.
    const auto distance = [](const QColor& a, const QColor& b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const std::vector<QColor> empty = row(0);
    // As near to the end as the test can go: 19900 + 40 is still below 20000, so the notice does
    // not end the piece and disable the slider.
    const std::vector<QColor> full = row(19900);
    // The track: where the empty and the full bar differ.
    int first = -1, last = -1;
    for (int x = 0; x < static_cast<int>(empty.size()); ++x) {
      // Leaves out pixels that hardly change between empty and full, so background beside the
      // track does not count as part of it.
      if (distance(empty[x], full[x]) <= 30) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0);
    EXPECT_LE(first, 12);
    EXPECT_GE(last, width - 12);
    for (const unsigned position : {8000u, 15000u}) {
      const std::vector<QColor> shown = row(position);
      int split = first;
      for (int x = first; x <= last; ++x) {
        // A pixel counts as filled when it is nearer to the full bar's colour at the same place
        // than to the empty one's. Comparing place by place lets the skin's shading vary along the
        // track; the last such pixel is the fill's edge.
        if (distance(shown[x], full[x]) < distance(shown[x], empty[x])) split = x;
      }
      // The share of the track's own width and not of the bar's, so 8000 of 20000 ms should give
      // 0.4 at each width.
      const double filled = static_cast<double>(split - first) / (last - first);
      EXPECT_NEAR(filled, position / 20000.0, 0.03) << position << " ms: filled to " << split << " of " << first
                                                       << ".." << last;
    }
    m_bar.reset();
  }
}

TEST_F(AudioBarTest, TheTitleStretchesAndTheTimeDisplayFollowsTheRightEdge) {
  MakeBar(600);
  const RECT title = m_bar->GetTitleRect();
  const RECT time = ChildRectInParent(m_bar->GetTimeDisplay());
  m_bar->MoveWindow(0, 100, 800, 60, TRUE);
  PumpPending();
  const RECT wider = m_bar->GetTitleRect();
  EXPECT_EQ(wider.left, title.left);
  // The bar grows from 600 to 800 pixels; the title's left edge stays and its right edge takes up
  // the whole 200.
  EXPECT_EQ(wider.right, title.right + 200);
  const RECT moved = ChildRectInParent(m_bar->GetTimeDisplay());
  EXPECT_EQ(moved.left, time.left + 200);
  EXPECT_EQ(moved.Width(), time.Width());
}

TEST_F(AudioBarTest, TheFocusRingGoesThroughTheBarsControlsInItsOrder) {
  MakeBar();
  // Opening a piece enables Stop, the previous and next buttons and the seek slider, which are
  // disabled on a fresh bar.
  ASSERT_EQ(m_bar->Open(Tone("focus.wav"), 0, 0), 1);
  m_bar->RegisterFocus();
  CGraphFocusManager& focus = GetGraphFocusManager();
  ASSERT_TRUE(focus.SetFocusControl(m_bar.get(), m_bar->GetSeekSlider()));
  std::vector<CWindow*> ring{focus.GetFocusControl()};
  // Six steps from the seek slider give seven entries, one for each control expected below.
  for (int i = 0; i < 6; ++i) {
    focus.FocusNext(FALSE);
    ring.push_back(focus.GetFocusControl());
  }
  const std::vector<CWindow*> expected{m_bar->GetSeekSlider(),     m_bar->GetButton("PreviewAudioPlayPause"),
                                       m_bar->GetButton("Stop"),    m_bar->GetButton("GoTop"),
                                       m_bar->GetButton("GoEnd"),   m_bar->GetButton("Audio"),
                                       m_bar->GetVolumeSlider()};
  EXPECT_EQ(ring, expected);
}

TEST_F(AudioBarTest, ANoticeOfTheOldPieceDoesNotEndTheNewOne) {
  MakeBar();
  const std::int32_t first = Tone("old.wav");
  const std::int32_t second = Tone("new.wav");
  ASSERT_EQ(m_bar->Open(first, 0, 0), 1);
  // The old player's end notice is still queued when the next piece opens.
  m_bar->PostMessage(WM_PLAYER_NOTIFY, 59960, 40);
  ASSERT_EQ(m_bar->Open(second, 1, 0), 1);
  // The posted notice says 59960 + 40 = 60000, the length of the new piece too. Taken as the new
  // player's, it would stop the bar and put the slider at 2399.
  PumpPending();
  EXPECT_EQ(m_bar->GetPlayState(), kAudioBarPlaying);
  EXPECT_EQ(m_bar->GetSeekSlider()->GetPos(), 0);
  EXPECT_TRUE(m_pane.requests.empty());
}

TEST_F(AudioBarTest, TheTitleIsDrawnInTheTitleRectangle) {
  MakeBar();
  const auto darkPixels = [this] {
    PumpPending();
    const QImage image = m_bar->GetWidget()->grab().toImage();
    const RECT title = m_bar->GetTitleRect();
    int dark = 0;
    // The rectangle is also held to the image's size, so no pixel outside the grabbed picture is
    // read.
    for (int y = title.top; y < title.bottom && y < image.height(); ++y) {
      for (int x = title.left; x < title.right && x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Dark means all three channels below 100, which picks out the letters without relying on
        // their exact colour.
        if (c.red() < 100 && c.green() < 100 && c.blue() < 100) ++dark;
      }
    }
    return dark;
  };
  // With no title there is nothing dark in the rectangle, so what is counted after the Open can
  // only be the text.
  EXPECT_EQ(darkPixels(), 0);
  ASSERT_EQ(m_bar->Open(Tone("drawn.wav"), 0, 0), 1);
  ASSERT_FALSE(m_bar->GetTitle().empty());
  EXPECT_GT(darkPixels(), 10);
}

}  // namespace
