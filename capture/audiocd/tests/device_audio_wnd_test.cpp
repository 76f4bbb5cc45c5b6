// The audio CD window on the packed default skin over disc images: its
// controls, loading a disc, the transport commands and media keys, the end
// of a track and of the seek bar, the mixer's changes from outside, eject,
// and ripping (the file's content, free space, cancel, the dated folders
// and the names of the folders and files), and the rip dialog.

#include "capture/audiocd/device_audio_wnd.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/audiocd/audio_cd_names.h"
#include "capture/audiocd/cd_audio_player.h"
#include "capture/audiocd/rip_audio_dlg.h"
#include "capture/audiocd/tests/audio_cd_test_support.h"
#include "components/audio/audio_mixer.h"
#include "components/optical/cd_audio_device.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "platform/ui/window/window_qt.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/unpainted.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/program_look.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using audiocd_test::ImageDrives;
using audiocd_test::MessageLog;
using audiocd_test::TestAudioCdHost;

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The right pane in the tests: it records the commands it gets.
class RecordingPane : public CWindow {
 public:
  std::vector<UINT> commands;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(LOWORD(wParam));
    return CWindow::OnCommand(wParam, lParam);
  }
};

class DeviceAudioWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    m_host.settings.captureAudioPath = corvala::testing::MakeTempDir("music").string();
    m_host.settings.showRipUI = 0;
    m_host.settings.ripFormat = kRipFormatWav;
  }
  void TearDown() override {
    m_wnd.reset();
    m_parent.DestroyWindow();
  }
  // The pane the window lives in.
  CWindow* Parent() {
    if (m_parent.GetSafeHwnd() == nullptr) m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 562, 344});
    return &m_parent;
  }

  // Registers the disc, selects it and makes the window, which loads it.
  void Open(const cd_test::Disc& disc) {
    m_letter = m_drives.Add(disc);
    m_drives.Select(m_letter);
    m_wnd = std::make_unique<CDeviceAudioWnd>(m_host, m_drives.list.get());
    ASSERT_TRUE(m_wnd->CreateIn(Parent(), RECT{0, 0, 562, 344}));
    m_wnd->ShowWindow(SW_SHOW);
    m_wnd->LoadDisc();
    m_wnd->GetList()->SetRipPollMs(5);
  }
  void Command(UINT id) { m_wnd->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  void Key(int command) {
    m_wnd->GetList()->OnAppCommand(0, static_cast<LPARAM>(static_cast<DWORD>(command) << 16));
  }
  void Select(std::initializer_list<int> rows) {
    CAudioCDListView* list = m_wnd->GetList();
    for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, LVIS_SELECTED);
    for (const int row : rows) list->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  }
  CGraphButton* Button(const char* name) { return m_wnd->GetButton(name); }
  std::filesystem::path Base() const { return m_host.settings.captureAudioPath; }

  TestAudioCdHost m_host;
  ImageDrives m_drives;
  RecordingPane m_parent;
  int m_letter = 0;
  std::unique_ptr<CDeviceAudioWnd> m_wnd;
};

// No sound server: plays are paced by the clock.
class SilentDeviceAudioWndTest : public DeviceAudioWndTest {
 protected:
  SilentDeviceAudioWndTest()
      : m_env("PULSE_SERVER", ("unix:" + (corvala::testing::TestRoot() / "no-server" / "native").string()).c_str()) {}
  corvala::testing::CScopedEnv m_env;
};

TEST_F(SilentDeviceAudioWndTest, CreationAndLoadingADisc) {
  m_letter = m_drives.Add(cd_test::AudioDisc(3, 1));
  m_drives.Select(m_letter);
  m_wnd = std::make_unique<CDeviceAudioWnd>(m_host, m_drives.list.get());
  ASSERT_TRUE(m_wnd->CreateIn(Parent(), RECT{0, 0, 562, 344}));
  ASSERT_NE(m_wnd->GetSeekBar(), nullptr);
  ASSERT_NE(m_wnd->GetVolumeBar(), nullptr);
  EXPECT_EQ(m_wnd->GetSeekBar()->GetRangeMax(), 500);
  EXPECT_FALSE(m_wnd->GetSeekBar()->IsWindowEnabled());
  EXPECT_EQ(m_wnd->GetVolumeBar()->GetRangeMax(), 100);
  ASSERT_NE(m_wnd->GetList(), nullptr);
  EXPECT_EQ(m_wnd->GetList()->GetDlgCtrlID(), 4430);
  EXPECT_GE(m_wnd->GetNameRect().left, 0);
  EXPECT_GE(m_wnd->GetTimeRect().left, 0);
  struct Row {
    const char* name;
    int id;
  };
  const Row rows[] = {{"PreviewAudioPlayPause", 4421}, {"Stop", 4422}, {"GoTop", 4423}, {"GoEnd", 4424},
                      {"Rip", 4425},                   {"Eject", 4427}, {"Audio", 4428}};
  for (const Row& row : rows) {
    ASSERT_NE(Button(row.name), nullptr) << row.name;
    EXPECT_EQ(Button(row.name)->GetDlgCtrlID(), row.id) << row.name;
  }
  EXPECT_EQ(m_wnd->GetList()->GetItemCount(), 0);
  m_wnd->LoadDisc();
  EXPECT_EQ(m_wnd->GetDrive(), m_letter);
  EXPECT_EQ(m_wnd->GetList()->GetItemCount(), 3);
  EXPECT_EQ(m_wnd->GetSeekBar()->GetRangeMax(), 100);
  EXPECT_FALSE(m_wnd->GetSeekBar()->IsWindowEnabled());
  EXPECT_EQ(m_wnd->GetMediaKeyTarget(), m_wnd->GetList());
  EXPECT_EQ(m_wnd->GetDesignSize().cx, 562);
  EXPECT_EQ(m_wnd->GetDesignSize().cy, 344);
  // Media keys are taken only while the window (and its list) shows.
  const LPARAM stopKey = static_cast<LPARAM>(static_cast<DWORD>(13) << 16);
  EXPECT_FALSE(m_wnd->RouteAppCommand(0, stopKey));
  m_wnd->ShowWindow(SW_SHOW);
  EXPECT_TRUE(m_wnd->IsMediaKeyTargetVisible());
  EXPECT_TRUE(m_wnd->RouteAppCommand(0, stopKey));
  EXPECT_FALSE(m_wnd->RouteAppCommand(0, static_cast<LPARAM>(static_cast<DWORD>(30) << 16)));
  // The ShowLeft button: made once, shown and hidden, and its command.
  m_wnd->ShowLeftButton();
  ASSERT_NE(m_wnd->GetShowLeftButton(), nullptr);
  EXPECT_EQ(m_wnd->GetShowLeftButton()->GetDlgCtrlID(), 4431);
  EXPECT_EQ(m_wnd->GetShowLeftButton()->GetToolTipId(), 12735);
  m_wnd->HideLeftButton();
  EXPECT_FALSE(m_wnd->GetShowLeftButton()->IsWindowVisible());
  Command(4431);
  EXPECT_EQ(m_host.leftShown, 1);
  // A host that leaves it to the pane: the parent gets the pane's command.
  m_host.showsLeftPane = false;
  Command(4431);
  EXPECT_EQ(m_parent.commands, std::vector<UINT>{9830});
  // A larger pane: the list grows with it, the time moves with the bottom
  // right corner, the name keeps its left and grows to the right.
  const RECT time = m_wnd->GetTimeRect();
  const RECT name = m_wnd->GetNameRect();
  RECT list{};
  ASSERT_TRUE(GetChildRectInParent(m_wnd->GetList(), &list));
  m_wnd->MoveWindow(0, 0, 662, 394, TRUE);
  RECT grown{};
  ASSERT_TRUE(GetChildRectInParent(m_wnd->GetList(), &grown));
  EXPECT_EQ(grown.left, list.left);
  EXPECT_EQ(grown.Width(), list.Width() + 100);
  EXPECT_EQ(grown.Height(), list.Height() + 50);
  EXPECT_EQ(m_wnd->GetTimeRect().left, time.left + 100);
  EXPECT_EQ(m_wnd->GetTimeRect().top, time.top + 50);
  EXPECT_EQ(m_wnd->GetNameRect().left, name.left);
  EXPECT_EQ(m_wnd->GetNameRect().right, name.right + 100);
  EXPECT_EQ(m_wnd->GetNameRect().top, name.top + 50);
}

TEST_F(SilentDeviceAudioWndTest, TransportCommandsAndMediaKeys) {
  Open(cd_test::AudioDisc(3, 20));
  CGraphButton* play = Button("PreviewAudioPlayPause");
  struct Step {
    const char* what;
    UINT command;  // or 0 for the key
    int key;
    int state;
    int track;
    bool checked;
    int tip;
  };
  const Step steps[] = {
      {"play", 4421, 0, kAudioCdPlaying, 1, true, 24416},
      {"pause", 4421, 0, kAudioCdPaused, 1, false, 12308},
      {"play on", 4421, 0, kAudioCdPlaying, 1, true, 24416},
      {"key pause", 0, 47, kAudioCdPaused, 1, false, 12308},
      {"key pause again", 0, 47, kAudioCdPaused, 1, false, 12308},
      {"key play", 0, 46, kAudioCdPlaying, 1, true, 24416},
      {"key play again", 0, 46, kAudioCdPlaying, 1, true, 24416},
      {"next", 4424, 0, kAudioCdPlaying, 2, true, 24416},
      {"key previous", 0, 12, kAudioCdPlaying, 1, true, 24416},
      {"key play/pause", 0, 14, kAudioCdPaused, 1, false, 12308},
      {"stop", 4422, 0, kAudioCdStopped, 1, false, 12308},
      {"key play/pause after stop", 0, 14, kAudioCdPlaying, 1, true, 24416},
      {"key stop", 0, 13, kAudioCdStopped, 1, false, 12308},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.command != 0) {
      Command(step.command);
    } else {
      Key(step.key);
    }
    EXPECT_EQ(m_wnd->GetPlayState(), step.state);
    EXPECT_EQ(m_wnd->GetCurrentTrack(), step.track);
    EXPECT_EQ(play->GetCheck() != FALSE, step.checked);
    EXPECT_EQ(play->GetToolTipId(), step.tip);
  }
  EXPECT_EQ(m_wnd->GetTimeText(), "00:00:00");
  EXPECT_FALSE(m_wnd->GetSeekBar()->IsWindowEnabled());
  // A play shows the track's length on the seek bar and its name.
  Command(4421);
  EXPECT_EQ(m_wnd->GetSeekBar()->GetRangeMax(), 20);
  EXPECT_TRUE(m_wnd->GetSeekBar()->IsWindowEnabled());
  EXPECT_EQ(m_wnd->GetTrackName(), "Song 1");
  // Not playing: next and previous move the selection, the player stays
  // at its track's start.
  Command(4422);
  Command(4424);
  EXPECT_EQ(m_wnd->GetPlayState(), kAudioCdStopped);
  EXPECT_EQ(m_wnd->GetList()->GetPlayingRow(), 1);
  EXPECT_EQ(m_wnd->GetPlayer()->GetPositionSeconds(), 0);
  Command(4421);
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 2);
  // A double click's play.
  Select({2});
  m_wnd->PlaySelected();
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 3);
  EXPECT_EQ(m_wnd->GetPlayState(), kAudioCdPlaying);
  m_wnd->StopPlayback();
  EXPECT_EQ(m_wnd->GetPlayer(), nullptr);
  EXPECT_EQ(m_wnd->GetPlayState(), kAudioCdStopped);
  Command(4421);
  m_wnd->StopForSession();
  EXPECT_EQ(m_wnd->GetPlayer(), nullptr);
}

TEST_F(SilentDeviceAudioWndTest, NextOnTheLastTrackWhilePlayingPlaysTheFirstAndTheBarsEndPlaysTheNext) {
  Open(cd_test::AudioDisc(3, 20));
  Select({2});
  Command(4421);
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 3);
  Command(4424);
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 1);
  EXPECT_EQ(m_wnd->GetPlayState(), kAudioCdPlaying);
  Command(4423);
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 3);
  // The seek bar let go at its end: the next track (the first after the
  // last).
  CGraphScrollBar* bar = m_wnd->GetSeekBar();
  bar->SetPos(20, FALSE);
  m_wnd->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 1);
  // Let go in the middle: the track plays on from there.
  bar->SetPos(12, FALSE);
  m_wnd->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  EXPECT_LT(m_wnd->GetPlayer()->GetPositionSeconds(), 12);  // dragging alone does not seek
  m_wnd->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 1);
  EXPECT_GE(m_wnd->GetPlayer()->GetPositionSeconds(), 12);
  EXPECT_EQ(m_wnd->GetPlayState(), kAudioCdPlaying);
  // Paused: the bar seeks.
  Command(4421);
  bar->SetPos(5, FALSE);
  m_wnd->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
  EXPECT_EQ(m_wnd->GetPlayer()->GetPositionSeconds(), 5);
  EXPECT_EQ(m_wnd->GetTimeText(), "00:00:05");
}

TEST_F(SilentDeviceAudioWndTest, TheEndOfATrackPlaysTheNextAndTheLastIsFollowedByTheFirst) {
  cd_test::Disc disc = cd_test::AudioDisc(2, 1);
  Open(disc);
  Select({1});
  Command(4421);
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 2);
  // The notice of a player that is gone moves nothing.
  m_wnd->SendMessage(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(m_wnd->GetPlayer()->GetDeviceId() + 99));
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 2);
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetCurrentTrack() == 1; }, 10000));
  EXPECT_EQ(m_wnd->GetPlayState(), kAudioCdPlaying);
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetCurrentTrack() == 2; }, 10000));
  // The player's own notice does the same as the timer.
  const UINT id = m_wnd->GetPlayer()->GetDeviceId();
  m_wnd->SendMessage(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(id));
  EXPECT_EQ(m_wnd->GetCurrentTrack(), 1);
  m_wnd->StopPlayback();
}

TEST_F(SilentDeviceAudioWndTest, EjectBroadcastsBothEventsAndTheDiscIsThenNotReady) {
  Open(cd_test::AudioDisc(2, 20));
  Command(4421);
  Command(4427);
  EXPECT_EQ(m_wnd->GetPlayState(), kAudioCdStopped);
  ASSERT_EQ(m_host.broadcasts.size(), 2u);
  EXPECT_EQ(m_host.broadcasts[0].first, 0x8003u);
  EXPECT_EQ(m_host.broadcasts[1].first, DBT_DEVICEREMOVECOMPLETE);
  for (const auto& [event, volume] : m_host.broadcasts) {
    EXPECT_EQ(volume.dbcv_size, 20u);
    EXPECT_EQ(volume.dbcv_devicetype, DBT_DEVTYP_VOLUME);
    EXPECT_EQ(volume.dbcv_unitmask, 1u << (m_letter - 'A'));
    EXPECT_EQ(volume.dbcv_flags, DBTF_MEDIA);
  }
  MessageLog messages;
  m_wnd->LoadDisc();
  EXPECT_EQ(m_wnd->GetList()->GetItemCount(), 0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], LoadResString(15420));
  // The empty list says it too.
  EXPECT_EQ(m_wnd->GetList()->GetEmptyText(), LoadResString(15420));
}

// Without any optical drive the window says so in its list, painted in its
// middle, and asks nothing.
TEST_F(SilentDeviceAudioWndTest, WithoutADriveTheListSaysThereIsNone) {
  auto table = std::make_shared<COpticalDriveTable>();
  COpticalDriveList drives([table] { return std::make_unique<CCdioBurnEngine>(table); }, {});
  drives.Refresh();
  ASSERT_EQ(drives.GetDriveCount(), 0);
  m_wnd = std::make_unique<CDeviceAudioWnd>(m_host, &drives);
  ASSERT_TRUE(m_wnd->CreateIn(Parent(), RECT{0, 0, 562, 344}));
  m_wnd->ShowWindow(SW_SHOW);
  MessageLog messages;
  m_wnd->LoadDisc();
  EXPECT_TRUE(messages.texts.empty());
  CAudioCDListView* list = m_wnd->GetList();
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->GetEmptyText(), "No CD drive was found.");
  PumpPending();
  const QImage shot = list->GetWidget()->grab().toImage();
  int dark = 0;
  for (int y = shot.height() / 2 - 10; y < shot.height() / 2 + 10; ++y) {
    for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) dark += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
  }
  EXPECT_GT(dark, 30) << "the text is not painted";
  m_wnd.reset();
}

TEST_F(SilentDeviceAudioWndTest, RipToWavHoldsTheTracksBytesInTheDatedFolder) {
  Open(cd_test::AudioDisc(3, 1));
  // Nothing selected and nothing played: nothing is ripped.
  Command(4425);
  EXPECT_TRUE(m_host.added.empty());
  Select({1});
  Command(4425);
  const std::filesystem::path file = Base() / "2024-03-05" / "Test Band" / "Test Album" / "Song 2.wav";
  ASSERT_EQ(m_host.added, std::vector<std::string>{file.string()});
  const std::vector<std::uint8_t> bytes = FileBytes(file);
  const std::vector<std::uint8_t> track = cd_test::TrackBytes(m_drives.cues[0], m_drives.discs[0], 1);
  ASSERT_EQ(bytes.size(), track.size() + 44);
  EXPECT_TRUE(std::equal(track.begin(), track.end(), bytes.begin() + 44));
  ASSERT_FALSE(m_host.captions.empty());
  EXPECT_EQ(m_host.captions[0], "Song 2.wav");
  // The next rips of the day go to the date followed by 2, then 3; the
  // selection is ripped in its order.
  Select({0, 2});
  Command(4425);
  EXPECT_TRUE(std::filesystem::exists(Base() / "2024-03-052" / "Test Band" / "Test Album" / "Song 1.wav"));
  EXPECT_TRUE(std::filesystem::exists(Base() / "2024-03-052" / "Test Band" / "Test Album" / "Song 3.wav"));
  ASSERT_EQ(m_host.added.size(), 3u);
  EXPECT_NE(m_host.added[1].find("Song 1.wav"), std::string::npos);
  EXPECT_NE(m_host.added[2].find("Song 3.wav"), std::string::npos);
  Command(4425);
  EXPECT_TRUE(std::filesystem::exists(Base() / "2024-03-053"));
  // Without a selection the track that played is ripped.
  Select({});
  Select({2});
  Command(4421);
  Select({});
  Command(4425);
  EXPECT_EQ(m_host.added.back(), (Base() / "2024-03-054" / "Test Band" / "Test Album" / "Song 3.wav").string());
}

TEST_F(SilentDeviceAudioWndTest, FreeSpaceBelowTheEstimateRefusesTheRip) {
  Open(cd_test::AudioDisc(1, 60));
  Select({0});
  MessageLog messages;
  m_host.freeKb = 10379;
  Command(4425);
  EXPECT_TRUE(m_host.added.empty());
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Disk space is not enough!");
  m_host.freeKb = 10380;
  Select({0});
  Command(4425);
  EXPECT_EQ(m_host.added.size(), 1u);
  EXPECT_EQ(messages.texts.size(), 1u);
  // Progress never divides by a total of 0 and ends at 100.
  ASSERT_FALSE(m_host.positions.empty());
  for (const DWORD p : m_host.positions) EXPECT_LE(p, 100u);
}

TEST_F(SilentDeviceAudioWndTest, CancelAbortsTheRipKeepsEarlierFilesAndAddsNotTheCutOne) {
  Open(cd_test::AudioDisc(3, 1));
  // The second file's rip waits at its tenth sector until the user has
  // cancelled.
  m_drives.engine->Ripper().SetSectorHook([this](std::int64_t sector) {
    if (sector != 75 + 10) return;
    for (int i = 0; i < 2000 && !m_host.cancelled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  m_host.cancelOnFile = 2;
  Select({0, 1, 2});
  Command(4425);
  EXPECT_TRUE(m_host.cancelled);
  ASSERT_EQ(m_host.added.size(), 1u);
  EXPECT_NE(m_host.added[0].find("Song 1.wav"), std::string::npos);
  const std::filesystem::path folder = Base() / "2024-03-05" / "Test Band" / "Test Album";
  EXPECT_TRUE(std::filesystem::exists(folder / "Song 1.wav"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Song 2.wav"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Song 3.wav"));
  int state = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  m_drives.engine->RipStatus(&state, &done, &total);
  EXPECT_EQ(state, kRipAborted);
  EXPECT_FALSE(m_wnd->GetList()->IsRipping());
}

// Another drive chosen while a rip runs (the device tree's choice reaches
// the window while the rip loop dispatches messages) stops the rip: the
// track being ripped is cut, the tracks finished stay, nothing of the other
// disc is ripped, and the other disc shows once the rip has ended.
TEST_F(SilentDeviceAudioWndTest, ADriveChosenDuringARipStopsItAndItsDiscShowsAfterwards) {
  cd_test::Disc other = cd_test::AudioDisc(4, 2);
  other.title = "Other Album";
  other.performer = "Other Band";
  for (std::size_t i = 0; i < other.tracks.size(); ++i) other.tracks[i].title = "Tune " + std::to_string(i + 1);
  const int otherLetter = m_drives.Add(other);
  Open(cd_test::AudioDisc(3, 1));
  ASSERT_NE(m_letter, otherLetter);
  CAudioCDListView* list = m_wnd->GetList();
  ASSERT_EQ(list->GetItemCount(), 3);

  // The second track's rip waits at its tenth sector until the other drive
  // has been chosen.
  std::atomic<bool> switched{false};
  m_drives.engine->Ripper().SetSectorHook([&switched](std::int64_t sector) {
    if (sector != 75 + 10) return;
    for (int i = 0; i < 2000 && !switched; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  m_host.onRipPosition = [&](int file) {
    if (file != 2 || switched) return;
    m_drives.Select(otherLetter);
    m_wnd->LoadDisc();
    switched = true;
  };
  Select({0, 1, 2});
  Command(4425);
  ASSERT_TRUE(switched);

  const std::filesystem::path folder = Base() / "2024-03-05" / "Test Band" / "Test Album";
  ASSERT_EQ(m_host.added, std::vector<std::string>{(folder / "Song 1.wav").string()});
  const std::vector<std::uint8_t> bytes = FileBytes(folder / "Song 1.wav");
  const std::vector<std::uint8_t> track = cd_test::TrackBytes(m_drives.cues[1], m_drives.discs[1], 0);
  ASSERT_EQ(bytes.size(), track.size() + 44);
  EXPECT_TRUE(std::equal(track.begin(), track.end(), bytes.begin() + 44));
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Base())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(list->IsRipping());

  // The other disc is the one shown now, and rips as itself.
  EXPECT_EQ(list->GetDrive(), otherLetter);
  ASSERT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(list->GetItemText(0, 0), "Tune 1");
  EXPECT_EQ(list->GetDiscTitle(), "Other Album");
  m_host.onRipPosition = {};
  Select({3});
  Command(4425);
  ASSERT_EQ(m_host.added.size(), 2u);
  EXPECT_EQ(m_host.added[1], (Base() / "2024-03-052" / "Other Band" / "Other Album" / "Tune 4.wav").string());
}

TEST_F(SilentDeviceAudioWndTest, NamesWithoutTextAndNamesWithSlashes) {
  cd_test::Disc plain = cd_test::AudioDisc(1, 1);
  plain.title.clear();
  plain.performer.clear();
  plain.songwriter.clear();
  plain.tracks[0].title.clear();
  plain.tracks[0].performer.clear();
  Open(plain);
  Select({0});
  Command(4425);
  EXPECT_EQ(m_host.added,
            std::vector<std::string>{(Base() / "2024-03-05" / "Unknown Artist" / "Unknown Title" / "Track01.wav").string()});

  cd_test::Disc slashed = cd_test::AudioDisc(1, 1);
  slashed.performer = "AC/DC";
  slashed.title = "Back/In: Black";
  slashed.tracks[0].title = "Hells/Bells";
  m_wnd.reset();
  Open(slashed);
  m_host.added.clear();
  Select({0});
  Command(4425);
  EXPECT_EQ(m_host.added,
            std::vector<std::string>{(Base() / "2024-03-052" / "AC-DC" / "Back-In- Black" / "Hells-Bells.wav").string()});
}

TEST_F(DeviceAudioWndTest, VolumeAndMuteFollowTheServerAndStepsStayWithinRange) {
  corvala::testing::CPulseDaemon daemon(44100);
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  Open(cd_test::AudioDisc(1, 1));
  ASSERT_NE(m_wnd->GetMixer(), nullptr);
  daemon.Pactl("set-sink-volume test 30%");
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetVolumeBar()->GetPos() == 30; }, 10000));
  daemon.Pactl("set-sink-mute test 1");
  ASSERT_TRUE(PumpUntil([&] { return Button("Audio")->GetCheck() != FALSE; }, 10000));
  EXPECT_EQ(m_wnd->GetMute(), 1);
  daemon.Pactl("set-sink-mute test 0");
  ASSERT_TRUE(PumpUntil([&] { return Button("Audio")->GetCheck() == FALSE; }, 10000));
  // Mute from the window.
  Command(4428);
  EXPECT_EQ(m_wnd->GetMixer()->GetMute(), 1);
  EXPECT_NE(Button("Audio")->GetCheck(), FALSE);
  Key(8);
  EXPECT_EQ(m_wnd->GetMixer()->GetMute(), 0);
  // Volume keys step by ten within 0..100.
  daemon.Pactl("set-sink-volume test 95%");
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetVolumeBar()->GetPos() == 95; }, 10000));
  Key(10);
  EXPECT_EQ(m_wnd->GetVolume(), 100);
  EXPECT_EQ(m_wnd->GetVolumeBar()->GetPos(), 100);
  daemon.Pactl("set-sink-volume test 5%");
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetVolumeBar()->GetPos() == 5; }, 10000));
  Key(9);
  EXPECT_EQ(m_wnd->GetVolume(), 0);
  int left = -1;
  int right = -1;
  m_wnd->GetMixer()->GetVolume(&left, &right);
  EXPECT_EQ(left, 0);
  // The volume bar sets the line.
  m_wnd->GetVolumeBar()->SetPos(70, FALSE);
  m_wnd->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0),
                     reinterpret_cast<LPARAM>(m_wnd->GetVolumeBar()->GetSafeHwnd()));
  m_wnd->GetMixer()->GetVolume(&left, &right);
  EXPECT_EQ(left, 70);
  EXPECT_EQ(right, 70);
}

TEST_F(DeviceAudioWndTest, TheMasterPathReadsAndWritesTheMasterVolumeAndMute) {
  corvala::testing::CPulseDaemon daemon(44100);
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  m_host.master = true;
  Open(cd_test::AudioDisc(1, 1));
  daemon.Pactl("set-sink-volume test 40%");
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetVolumeBar()->GetPos() == 40; }, 10000));
  daemon.Pactl("set-sink-mute test 1");
  ASSERT_TRUE(PumpUntil([&] { return Button("Audio")->GetCheck() != FALSE; }, 10000));
  Command(4428);
  int mute = -1;
  ASSERT_EQ(CAudioMixer::GetMasterMute(&mute), MMSYSERR_NOERROR);
  EXPECT_EQ(mute, 0);
  m_wnd->GetVolumeBar()->SetPos(55, FALSE);
  m_wnd->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0),
                     reinterpret_cast<LPARAM>(m_wnd->GetVolumeBar()->GetSafeHwnd()));
  int volume = -1;
  ASSERT_EQ(CAudioMixer::GetMasterVolume(&volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, MixerMasterPercent(MixerMasterValue(55)));  // the master scale truncates
}

TEST_F(DeviceAudioWndTest, PlayingIsHeardAtTheMonitor) {
  corvala::testing::CPulseDaemon daemon(44100);
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  Open(cd_test::AudioDisc(2, 2));
  ASSERT_TRUE(daemon.StartRecording());
  Command(4421);
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetCurrentTrack() == 2; }, 20000));
  m_wnd->Hide();
  EXPECT_EQ(m_wnd->GetPlayer(), nullptr);
  EXPECT_FALSE(m_wnd->IsWindowVisible());
  ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetPlayState() == kAudioCdStopped; }, 1000));
  const std::vector<std::int16_t> track = cd_test::TrackSamples(m_drives.cues[0], m_drives.discs[0], 0);
  const std::vector<std::int16_t> recorded = daemon.Recorded();
  const std::size_t probeAt = track.size() / 2;
  bool found = false;
  for (std::size_t i = 0; i + 64 <= recorded.size() && !found; i += 2) {
    found = std::equal(track.begin() + static_cast<long>(probeAt), track.begin() + static_cast<long>(probeAt + 64),
                       recorded.begin() + static_cast<long>(i));
  }
  EXPECT_TRUE(found);
}

TEST_F(SilentDeviceAudioWndTest, WithShowRipUiTheDialogAsksAndTheRipGoesToTheFolderBrowseChose) {
  Open(cd_test::AudioDisc(2, 1));
  m_host.settings.showRipUI = 1;
  m_host.settings.ripFormat = kRipFormatMp3;
  const std::filesystem::path chosen = corvala::testing::MakeTempDir("chosen") / "rips";
  m_host.chosenFolder = chosen.string();
  Select({0});
  {
    ModalDriver<QDialog> driver([](QDialog& widget) {
      auto* dialog = dynamic_cast<CRipAudioDlg*>(WindowFromWidget(&widget));
      if (dialog == nullptr) return;
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kRipAudioBrowse, BN_CLICKED), 0);
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kRipAudioWav, BN_CLICKED), 0);
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(4425);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(m_host.added, std::vector<std::string>{(chosen / "Test Band" / "Test Album" / "Song 1.wav").string()});
  EXPECT_EQ(m_host.settings.ripFormat, kRipFormatWav);
  // Cancel rips nothing.
  Select({1});
  {
    ModalDriver<QDialog> driver([](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CRipAudioDlg*>(WindowFromWidget(&widget))) {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    });
    Command(4425);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(m_host.added.size(), 1u);
}

TEST_F(DeviceAudioWndTest, TheRipDialogTakesTheFormatTheChosenFolderAndItsCheckBox) {
  m_host.settings.ripFormat = kRipFormatWma;
  m_host.settings.showRipUI = 1;
  CRipAudioDlg dialog(m_host);
  ASSERT_TRUE(dialog.CreateModeless(nullptr));
  EXPECT_EQ(dialog.GetTemplateId(), 240u);
  EXPECT_EQ(dialog.GetCheckedRadioButton(kRipAudioMp3, kRipAudioWav), kRipAudioWma);
  ASSERT_NE(dialog.GetEdit(kRipAudioFolderEdit), nullptr);
  EXPECT_EQ(dialog.GetEdit(kRipAudioFolderEdit)->GetText(), m_host.settings.captureAudioPath);
  // A folder on a CD-ROM drive is refused.
  MessageLog messages;
  m_host.chosenFolder = "/";
  m_host.driveType = 5;
  dialog.Browse();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Can't select CDROM as storage path!");
  EXPECT_EQ(dialog.GetFolder(), m_host.settings.captureAudioPath);
  // Another folder is the rip's.
  const std::string chosen = (corvala::testing::MakeTempDir("chosen") / "rips").string();
  m_host.chosenFolder = chosen;
  m_host.driveType = 3;
  dialog.Browse();
  EXPECT_EQ(dialog.GetFolder(), chosen);
  EXPECT_EQ(dialog.GetEdit(kRipAudioFolderEdit)->GetText(), chosen);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kRipAudioWav, BN_CLICKED), 0);
  dialog.GetButton(kRipAudioShowDialog)->SetCheck(FALSE);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(dialog.GetResult(), IDOK);
  EXPECT_EQ(dialog.GetFormat(), kRipFormatWav);
  EXPECT_EQ(dialog.GetFolder(), chosen);
  EXPECT_TRUE(std::filesystem::is_directory(chosen));
  EXPECT_EQ(m_host.settings.showRipUI, 0);
  EXPECT_EQ(m_host.settings.ripFormat, kRipFormatWav);
}

// In the smallest pane and in a larger one (the main window maximised) the
// window is painted all over, and every control of its band is shown whole
// at the band, clear of the track list and inside the window: the user can
// play and rip whatever the window's size.
TEST_F(SilentDeviceAudioWndTest, EveryControlShowsAndNothingIsUnpaintedAtAnySize) {
  for (const SIZE size : {SIZE{562, 344}, SIZE{1362, 744}}) {
    SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
    m_wnd.reset();
    m_parent.DestroyWindow();
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, size.cx, size.cy}));
    m_letter = m_drives.Add(cd_test::AudioDisc(3, 1));
    m_drives.Select(m_letter);
    m_wnd = std::make_unique<CDeviceAudioWnd>(m_host, m_drives.list.get());
    ASSERT_TRUE(m_wnd->CreateIn(&m_parent, RECT{0, 0, size.cx, size.cy}));
    m_wnd->ShowWindow(SW_SHOW);
    m_wnd->LoadDisc();
    const QImage shot = GrabWindowImage(*m_wnd);
    ASSERT_EQ(shot.size(), QSize(size.cx, size.cy));
    QPoint at;
    EXPECT_LT(LargestUnpaintedSquare(shot, shot.rect(), {}, &at), 8) << "at " << at.x() << ", " << at.y();
    RECT list{};
    m_wnd->GetList()->GetWindowRect(&list);
    m_wnd->ScreenToClient(&list);
    std::vector<CWindow*> controls{m_wnd->GetSeekBar(), m_wnd->GetVolumeBar()};
    for (const char* name : {"PreviewAudioPlayPause", "Stop", "GoTop", "GoEnd", "Rip", "Eject", "Audio"}) {
      controls.push_back(Button(name));
    }
    for (CWindow* control : controls) {
      ASSERT_NE(control, nullptr);
      RECT r{};
      control->GetWindowRect(&r);
      m_wnd->ScreenToClient(&r);
      EXPECT_TRUE(control->IsWindowVisible()) << control->GetDlgCtrlID();
      EXPECT_GE(r.left, 0) << control->GetDlgCtrlID();
      EXPECT_LE(r.right, size.cx) << control->GetDlgCtrlID();
      // In the band at the bottom, below the list.
      EXPECT_GE(r.top, list.bottom) << control->GetDlgCtrlID();
      EXPECT_LE(r.bottom, size.cy) << control->GetDlgCtrlID();
      EXPECT_GE(r.top, size.cy - 80) << control->GetDlgCtrlID();
    }
    // The seek bar spans the band; the volume bar keeps to the right edge.
    RECT seek{}, volume{};
    m_wnd->GetSeekBar()->GetWindowRect(&seek);
    m_wnd->GetVolumeBar()->GetWindowRect(&volume);
    m_wnd->ScreenToClient(&seek);
    m_wnd->ScreenToClient(&volume);
    EXPECT_EQ(seek.right - seek.left, size.cx - 20);
    EXPECT_EQ(volume.right, size.cx - 10);
  }
}

// The window and its rip dialog as the user sees them, against reviewed
// golden images: the window at its design size over a disc of three
// tracks, the dialog at its own size.
TEST_F(SilentDeviceAudioWndTest, TheWindowAndTheRipDialogAsDrawn) {
  const ProgramLookScope look(CORVALA_UI_DIR);
  Open(cd_test::AudioDisc(3, 1));
  EXPECT_TRUE(WindowMatchesGolden(*m_wnd, "audio_cd_window"));
  m_host.settings.captureAudioPath = "/home/user/Music";
  m_host.settings.ripFormat = kRipFormatMp3;
  m_host.settings.showRipUI = 1;
  CRipAudioDlg dialog(m_host);
  ASSERT_TRUE(dialog.CreateModeless(nullptr));
  EXPECT_TRUE(WindowMatchesGolden(dialog, "rip_audio"));
}

}  // namespace
