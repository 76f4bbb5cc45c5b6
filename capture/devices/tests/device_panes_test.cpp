// The Capture module's panes on the packed skin with recording device
// windows: the windows made and their order, the kind table, leaving and
// coming back with a DV preview, the size rule, the ShowLeft buttons, the
// left pane's tree place and close button, and a section without
// "TreeRect".

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_tree.h"
#include "capture/devices/tests/device_test_fakes.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using K = DeviceWindowKind;

// The container: records the commands its panes send up.
class PanesParent : public CWindow {
 public:
  // Only the low word, the command id, is kept, so a notification code in the high word would not
  // show in the record. TRUE reports the command as handled.
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  std::vector<int> commands;
};

::testing::AssertionResult SameSize(CWindow* window, int cx, int cy) {
  // Only width and height are compared, so a window of the right size at a wrong position passes.
  // On failure the message gives the actual size first and the expected one second.
  RECT rect{};
  window->GetWindowRect(&rect);
  if (rect.right - rect.left == cx && rect.bottom - rect.top == cy) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (rect.right - rect.left) << "x" << (rect.bottom - rect.top) << " not " << cx
                                       << "x" << cy;
}

// Fixture with a parent window, a device center and, as each test needs them, the two panes.
// Members are destroyed in reverse order, so the panes go before the center whose pointer they
// were given, and the recorders outlive both.
class DevicePanesTest : public ::testing::Test {
 protected:
  // The skin folder, text loader, button makers and device factory are process-wide and are set
  // before anything is created. The parent must exist before Init, because a center given a null
  // window stays uninitialised.
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    InstallFakeAvDevices(m_devices);
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 400}));
    m_center.Init(m_parent.GetSafeHwnd());
  }
  // The panes are released first, while their parent window and the center still exist. The
  // process-wide makers and the device factory are taken out last, so that the next test does not
  // reach objects that belonged to this fixture.
  void TearDown() override {
    m_right.reset();
    m_left.reset();
    m_parent.DestroyWindow();
    PumpPending();
    RecordingWindowMakers::Uninstall();
    SetAvDevicesFactory(nullptr);
  }
  // The TV switch is set before the pane is created, because the pane decides at creation whether
  // it makes a tuner window. CreateAt takes edges, not sizes: the default width of 562 gives a
  // right edge of 782. A failed ASSERT here leaves only this helper, not the calling test. A
  // second call replaces the earlier pane.
  void MakeRight(bool tv, int cx = 562, int cy = 344) {
    m_center.SetTVSupport(tv);
    m_right = std::make_unique<CDeviceRightPane>(&m_center);
    ASSERT_TRUE(m_right->CreateAt(&m_parent, WS_CHILD | WS_VISIBLE, 220, 0, 220 + cx, cy));
  }
  // Null when no window of that kind was made, so callers that cannot be sure have to check.
  RecordingDeviceWindow* Window(K kind) { return m_makers.Get(kind); }
  // The names come out in the numeric order of the kinds, whatever order the windows were shown
  // in. kNames is indexed by that number and must keep the same order as the enum.
  std::vector<std::string> Visible() {
    std::vector<std::string> shown;
    static const char* const kNames[] = {"camera", "audio", "dv", "tv", "dvd"};
    for (int k = 0; k < kDeviceWindowKinds; ++k) {
      RecordingDeviceWindow* window = Window(static_cast<K>(k));
      if (window && window->Visible()) shown.push_back(kNames[k]);
    }
    return shown;
  }

  FakeDeviceList m_devices;
  RecordingWindowMakers m_makers;
  PanesParent m_parent;
  CDeviceCenter m_center;
  std::unique_ptr<CDeviceRightPane> m_right;
  std::unique_ptr<CDeviceLeftPane> m_left;
};

TEST_F(DevicePanesTest, WindowsAreMadeInOrderHiddenAtTheirDesignSize) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV});
  // The pane is small on purpose: the windows must keep the sizes given in designs and not take
  // over 300 x 200.
  MakeRight(true, 300, 200);
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"make camera", "make audio", "make dv", "make tv"}));
  EXPECT_EQ(m_center.GetRightPane(), m_right.get());
  for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV, K::kTV}) {
    ASSERT_NE(m_right->GetDeviceWindow(kind), nullptr);
    EXPECT_FALSE(Window(kind)->Visible());
    EXPECT_TRUE(SameSize(Window(kind)->GetWindow(), m_makers.designs[kind].cx, m_makers.designs[kind].cy));
  }
  EXPECT_EQ(m_right->GetDeviceWindow(K::kDVD), nullptr);
  EXPECT_EQ(m_right->GetCurrentKind(), kDeviceKindWebCamera);
  // Destroying the pane must also clear the center's pointer to it, or the center would go on
  // calling a dead object.
  m_right.reset();
  EXPECT_EQ(m_center.GetRightPane(), nullptr);
}

TEST_F(DevicePanesTest, AWindowThatCannotBeCreatedIsLeftOutOfEveryRule) {
  m_makers.failCreate = {K::kAudioCD};
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV});
  MakeRight(true);
  EXPECT_EQ(m_right->GetDeviceWindow(K::kAudioCD), nullptr);
  m_makers.log.clear();
  m_center.SetCurrentKind(kDeviceKindAudioCD);
  m_center.SetCurrentKind(kDeviceKindWebCamera);
  m_right->StopAllDevices();
  m_right->ShowLeftButtons();
  // With position 0, rfind can match only at the very start, so this is a prefix test: a logged
  // call to the audio window would fail it.
  for (const std::string& call : m_makers.log) EXPECT_EQ(call.rfind("audio", 0), std::string::npos) << call;
}

TEST_F(DevicePanesTest, WithoutTheTVSwitchThereIsNoTunerWindow) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV});
  MakeRight(false);
  EXPECT_EQ(m_right->GetDeviceWindow(K::kTV), nullptr);
  EXPECT_EQ(Window(K::kTV), nullptr);
  // DV is shown first so that there is a visible window for the tuner's kind to leave in place.
  m_center.SetCurrentKind(kDeviceKindDV);
  m_center.SetCurrentKind(kDeviceKindTV);
  // Nothing changes for the tuner's kind.
  EXPECT_EQ(Visible(), (std::vector<std::string>{"dv"}));
  // No expectation follows these two calls. They run after the tuner's kind was chosen with no
  // tuner window present, so the test is that they get through without using a null window.
  m_right->StopAllDevices();
  m_right->ResumeCurrentDevice();
}

TEST_F(DevicePanesTest, ShowKindTable) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV, K::kDVD});
  MakeRight(true);
  // The rows run in this order on one pane, and each starts from the state the previous one left.
  // The last two show "dvd" only because the DVD row comes just before them, so moving a row
  // changes what is expected.
  const struct {
    DWORD kind;
    std::vector<std::string> shown;
    std::vector<std::string> calls;
  } cases[] = {
      // The DVD window's picture goes with it and its disc stops.
      {kDeviceKindWebCamera, {"camera"}, {"audio Hide", "dvd HidePlayer", "camera OnShown"}},
      {kDeviceKindDV, {"dv"}, {"audio Hide", "dvd HidePlayer"}},
      {kDeviceKindTV, {"tv"}, {"audio Hide", "dvd HidePlayer"}},
      {kDeviceKindAudioCD, {"audio"}, {"dvd HidePlayer", "audio LoadDisc"}},
      {kDeviceKindDVD, {"dvd"}, {"audio Hide"}},
      // Another kind changes nothing (the DVD window stays).
      {kDeviceKindOther, {"dvd"}, {}},
      {kDeviceKindRoot, {"dvd"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    m_makers.log.clear();
    m_center.SetCurrentKind(c.kind);
    // The kind is stored even when no window belongs to it, as in the last two rows.
    EXPECT_EQ(m_right->GetCurrentKind(), c.kind);
    EXPECT_EQ(Visible(), c.shown);
    EXPECT_EQ(m_makers.log, c.calls);
  }
}

TEST_F(DevicePanesTest, LeavingAndComingBackWithTheDVPreview) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV, K::kDVD});
  MakeRight(true);
  m_center.SetCurrentKind(kDeviceKindDV);
  // The running case comes first, so the second round also proves that a remembered true is
  // overwritten with false.
  for (bool running : {true, false}) {
    SCOPED_TRACE(running);
    Window(K::kDV)->preview = running;
    // StopAllDevices hides the pane, so each round has to show it again before it can check the
    // hiding. The log is cleared afterwards to leave out calls caused by showing.
    m_right->ShowWindow(SW_SHOW);
    m_makers.log.clear();
    m_right->StopAllDevices();
    EXPECT_FALSE(m_right->IsWindowVisible());
    // The list is compared whole, so the order counts: audio first, then DV, TV and DVD. "dv
    // StopPreview" belongs before "dv ResetMute" and appears only when a preview was running.
    std::vector<std::string> stop = {"audio StopPlayback"};
    if (running) stop.push_back("dv StopPreview");
    for (const char* call : {"dv ResetMute", "dv HideVideo", "tv ResetMute", "tv HideVideo", "dvd HidePlayer"}) {
      stop.push_back(call);
    }
    EXPECT_EQ(m_makers.log, stop);
    EXPECT_FALSE(Window(K::kDV)->preview);
    EXPECT_EQ(m_right->GetDVPreviewWasRunning(), running);

    m_makers.log.clear();
    // The pane is shown before the device is resumed. With a remembered preview the DV window then
    // gets StartPreview before ShowVideo; without one it gets ShowVideo alone.
    m_right->ShowWindow(SW_SHOW);
    m_right->ResumeCurrentDevice();
    std::vector<std::string> resume;
    if (running) resume.push_back("dv StartPreview");
    resume.push_back("dv ShowVideo");
    EXPECT_EQ(m_makers.log, resume);
    EXPECT_EQ(Window(K::kDV)->preview, running);
  }
  // A running TV preview is marked as stopped by the module change.
  m_center.SetCurrentKind(kDeviceKindTV);
  Window(K::kTV)->preview = true;
  m_makers.log.clear();
  m_right->StopAllDevices();
  // The log is only searched for this entry, since the full order of the stop calls was checked in
  // the loop above.
  EXPECT_NE(std::find(m_makers.log.begin(), m_makers.log.end(), "tv StoppedByModuleChange"), m_makers.log.end());
  m_right->ResumeCurrentDevice();
  EXPECT_TRUE(Window(K::kTV)->preview);
  // The DVD window resumes itself.
  m_center.SetCurrentKind(kDeviceKindDVD);
  m_makers.log.clear();
  m_right->ResumeCurrentDevice();
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"dvd Resume"}));
  // A disabled pane is left alone.
  m_right->EnableWindow(FALSE);
  m_makers.log.clear();
  m_right->StopAllDevices();
  EXPECT_TRUE(m_makers.log.empty());
}

// The remote's disc-menu key reaches the DVD window, shown or not; without
// one nobody takes it.
TEST_F(DevicePanesTest, TheRemotesDiscMenuKeyGoesToTheDvdWindow) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV});
  MakeRight(true);
  m_makers.log.clear();
  EXPECT_FALSE(m_right->ShowDvdDiscMenu());
  EXPECT_TRUE(m_makers.log.empty());
  // The second Install adds the DVD kind, and MakeRight then builds a new pane in place of the
  // first, because the windows are made when a pane is created.
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV, K::kDVD});
  MakeRight(true);
  // With the web camera as the current kind the DVD window is not the one on show, so the key has
  // to reach it by its kind and not by its visibility.
  m_center.SetCurrentKind(kDeviceKindWebCamera);
  m_makers.log.clear();
  EXPECT_TRUE(m_right->ShowDvdDiscMenu());
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"dvd ShowDiscMenu"}));
}

TEST_F(DevicePanesTest, MediaKeysAndTheSessionsEndGoToTheirWindows) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV});
  MakeRight(true);
  // The web camera alone takes no media key.
  m_center.SetCurrentKind(kDeviceKindWebCamera);
  // FALSE tells the caller that nobody took the key.
  EXPECT_FALSE(m_right->RouteAppCommand(0, 0));
  const struct {
    DWORD kind;
    const char* taker;
  } cases[] = {{kDeviceKindDV, "dv RouteAppCommand"},
               {kDeviceKindTV, "tv RouteAppCommand"},
               {kDeviceKindAudioCD, "audio RouteAppCommand"}};
  for (const auto& c : cases) {
    m_center.SetCurrentKind(c.kind);
    m_makers.log.clear();
    EXPECT_TRUE(m_right->RouteAppCommand(0, 0));
    EXPECT_EQ(m_makers.log, (std::vector<std::string>{c.taker}));
  }
  // The end of the session: the TV window only with the TV switch.
  m_makers.log.clear();
  // This pane does have a TV window, so the argument alone decides whether that window is stopped.
  m_right->StopForSession(false);
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"audio StopForSession", "dv StopForSession"}));
  m_makers.log.clear();
  m_right->StopForSession(true);
  EXPECT_EQ(m_makers.log,
            (std::vector<std::string>{"audio StopForSession", "dv StopForSession", "tv StopForSession"}));
  // The snapshot settings go to the web camera window.
  m_makers.log.clear();
  // The audio CD is still the current kind after the loop, so the settings reach the camera window
  // without it being the one shown.
  EXPECT_TRUE(m_right->RunImageCaptureSettings());
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"camera RunImageCaptureSettings"}));
}

TEST_F(DevicePanesTest, AWindowIsNeverMadeSmallerThanItsDesign) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV});
  MakeRight(true);
  // The pane grows, then shrinks in two steps, so a window can be left at an earlier, larger size
  // once the pane no longer fits it.
  const struct {
    int cx, cy;
  } sizes[] = {{562, 344}, {700, 500}, {580, 360}, {500, 344}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.cx);
    m_right->MoveWindow(220, 0, size.cx, size.cy, TRUE);
    for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV, K::kTV}) {
      const SIZE design = m_makers.designs[kind];
      RECT rect{};
      Window(kind)->GetWindow()->GetWindowRect(&rect);
      // Both directions must fit. At 500 x 344 a design wider than 500 does not fit, even if its
      // height does.
      const bool fits = size.cx >= design.cx && size.cy >= design.cy;
      if (fits) {
        EXPECT_TRUE(SameSize(Window(kind)->GetWindow(), size.cx, size.cy)) << static_cast<int>(kind);
      } else {
        // Not moved to this size: its width and height are not both the
        // pane's.
        EXPECT_FALSE(SameSize(Window(kind)->GetWindow(), size.cx, size.cy)) << static_cast<int>(kind);
      }
    }
  }
}

TEST_F(DevicePanesTest, ShowLeftButtonsEverywhereAndAnyBringsTheTreeBack) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV});
  MakeRight(true);
  // The callback writes 1565 into the same record as the container's commands, so closing the tree
  // can be checked there.
  m_left = std::make_unique<CDeviceLeftPane>(&m_center, [this] { m_parent.commands.push_back(1565); });
  ASSERT_TRUE(m_left->CreateAt(&m_parent, WS_CHILD | WS_VISIBLE, 0, 0, 220, 344));
  m_left->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DEVICE_CLOSE_LEFT_TREE, 0), 0);
  EXPECT_EQ(m_parent.commands, (std::vector<int>{1565}));

  m_right->ShowLeftButtons();
  ASSERT_NE(m_right->GetShowLeftButton(), nullptr);
  EXPECT_TRUE(m_right->GetShowLeftButton()->IsWindowVisible());
  RECT button{};
  m_right->GetShowLeftButton()->GetWindowRect(&button);
  RECT pane{};
  m_right->GetWindowRect(&pane);
  // GetWindowRect gives screen coordinates, so the pane's own corner is subtracted: the button
  // sits 10 pixels in from the left, at the top edge.
  EXPECT_EQ(button.left - pane.left, 10);
  EXPECT_EQ(button.top - pane.top, 0);
  for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV}) EXPECT_TRUE(Window(kind)->showLeft);

  // The pane's button and a window's own (its command to the pane) both
  // reach the container.
  m_parent.commands.clear();
  m_right->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DEVICE_SHOW_LEFT, 0), 0);
  EXPECT_EQ(m_parent.commands, (std::vector<int>{9830}));
  m_right->HideLeftButtons();
  EXPECT_FALSE(m_right->GetShowLeftButton()->IsWindowVisible());
  // Hiding also disables the button, and showing it again has to undo both.
  EXPECT_FALSE(m_right->GetShowLeftButton()->IsWindowEnabled());
  for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV}) EXPECT_FALSE(Window(kind)->showLeft);
  // Shown again: the same button.
  CGraphButton* first = m_right->GetShowLeftButton();
  m_right->ShowLeftButtons();
  // The same pointer shows that the button is made once and reused, not made anew at each call.
  EXPECT_EQ(m_right->GetShowLeftButton(), first);
  EXPECT_TRUE(first->IsWindowEnabled());
}

TEST_F(DevicePanesTest, TheLeftTreeFillsTreeRectAndGrowsWithThePane) {
  m_left = std::make_unique<CDeviceLeftPane>(&m_center, [] {});
  ASSERT_TRUE(m_left->CreateAt(&m_parent, WS_CHILD | WS_VISIBLE, 0, 0, 220, 344));
  EXPECT_EQ(m_center.GetLeftPane(), m_left.get());
  ASSERT_NE(m_left->GetTree(), nullptr);
  RECT treeRect{};
  std::int32_t value = 0;
  // The layout entry carries a rectangle and a number; the number serves as the tree's background
  // colour.
  ASSERT_TRUE(m_left->GetLayout().FindRect("TreeRect", &treeRect, &value));
  EXPECT_EQ(m_left->GetTree()->GetBackground(), static_cast<COLORREF>(value));
  EXPECT_TRUE(SameSize(m_left->GetTree(), treeRect.right - treeRect.left, treeRect.bottom - treeRect.top));
  m_left->MoveWindow(0, 0, 250, 400, TRUE);
  // The tree grows by what the pane gained: 250 - 220 = 30 in width and 400 - 344 = 56 in height.
  EXPECT_TRUE(
      SameSize(m_left->GetTree(), treeRect.right - treeRect.left + 30, treeRect.bottom - treeRect.top + 56));
  // The DVD category is asked for; without one nothing changes.
  m_left->SelectDVDCategory();
}

// With nothing to show the pane hides every window (a playing disc stops,
// the cameras close) and says that no device was found, in its middle,
// until a kind is shown again.
TEST_F(DevicePanesTest, NothingToShowSaysThatNoDeviceWasFound) {
  m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV, K::kDVD});
  MakeRight(true, 600, 380);
  // Counts dark pixels (grey below 80) in a 300 x 80 area around (300, 190), the middle of the 600
  // x 380 pane. Pending events are handled first so that the picture is current.
  const auto darkInTheMiddle = [&] {
    PumpPending();
    const QImage shot = m_right->GetWidget()->grab().toImage();
    int dark = 0;
    for (int y = 150; y < 230; ++y) {
      for (int x = 150; x < 450; ++x) dark += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
    }
    return dark;
  };
  // The area has to start without dark pixels; otherwise the count after the notice would prove
  // nothing.
  EXPECT_EQ(darkInTheMiddle(), 0);
  // A window is put on show first, so that ShowNoDevice has something to hide.
  m_center.SetCurrentKind(kDeviceKindDVD);
  m_makers.log.clear();
  m_center.ShowNoDevice();
  EXPECT_TRUE(m_right->IsNoDeviceShown());
  EXPECT_EQ(Visible(), std::vector<std::string>{});
  // Each call only has to be present; their order is left open.
  for (const char* call : {"audio Hide", "dvd HidePlayer", "camera Stop", "dv Stop"}) {
    EXPECT_NE(std::find(m_makers.log.begin(), m_makers.log.end(), call), m_makers.log.end()) << call;
  }
  EXPECT_EQ(CDeviceRightPane::NoDeviceText(), "No device was found.");
  EXPECT_GT(darkInTheMiddle(), 50) << "the notice is not painted";
  m_center.SetCurrentKind(kDeviceKindAudioCD);
  EXPECT_FALSE(m_right->IsNoDeviceShown());
  EXPECT_EQ(Visible(), std::vector<std::string>{"audio"});
}

TEST_F(DevicePanesTest, TheRightPanePaintsTreeRectInItsColour) {
  MakeRight(true, 600, 380);
  RECT treeRect{};
  std::int32_t value = 0;
  ASSERT_TRUE(m_right->GetLayout().FindRect("TreeRect", &treeRect, &value));
  const QImage shot = m_right->GetWidget()->grab().toImage();
  // QRgb and COLORREF store red and blue at opposite ends, so the pixel is rebuilt with RGB before
  // it is compared with the layout's value.
  const auto at = [&](int x, int y) {
    const QRgb pixel = shot.pixel(x, y);
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
  };
  // Grown with the pane: its colour reaches the new right and bottom edges.
  EXPECT_EQ(at(598, 378), static_cast<COLORREF>(value));
  EXPECT_EQ(at(treeRect.left + 5, treeRect.top + 5), static_cast<COLORREF>(value));
}

TEST(DevicePanesSkin, ASectionWithoutTreeRectFailsTheLeftPane) {
  SetSkinFolder(CORVALA_UI_DIR);
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 400, 400}));
  // Declared before the pane, so it is destroyed after the pane that points to it.
  CDeviceCenter center;
  center.Init(parent.GetSafeHwnd());
  // Another module's page of the same size without "TreeRect".
  CDeviceLeftPane pane(&center, [] {}, "InternetLeft");
  EXPECT_FALSE(pane.CreateAt(&parent, WS_CHILD, 0, 0, 220, 344));
  // A failed creation leaves no tree behind, so GetTree is null and callers must check the result
  // of CreateAt.
  EXPECT_EQ(pane.GetTree(), nullptr);
  parent.DestroyWindow();
}

TEST(DeviceCenter, KeepsItsPartsAndIgnoresAMissingWindow) {
  CDeviceCenter idle;
  idle.Init(nullptr);
  EXPECT_FALSE(idle.IsInitialised());
  idle.SetCurrentKind(kDeviceKindDV);  // no right pane: nothing
  idle.SelectCDDrive(3);               // no list: nothing

  CWindow main;
  ASSERT_TRUE(main.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CDeviceCenter center;
  center.Init(main.GetSafeHwnd());
  EXPECT_TRUE(center.IsInitialised());
  EXPECT_NE(center.GetCameraList(), nullptr);
  EXPECT_NE(center.GetVideoDevices(), nullptr);
  EXPECT_NE(center.GetTVDevices(), nullptr);
  // Video and TV devices are two separate objects, not one list handed out twice.
  EXPECT_NE(center.GetVideoDevices(), center.GetTVDevices());
  EXPECT_NE(center.GetCDDrives(), nullptr);
  EXPECT_NE(center.GetDVDDrives(), nullptr);
  center.SelectCamera("Cam A");
  EXPECT_EQ(center.GetSelectedCamera(), "Cam A");
  // Without an engine the CD list is empty: an index is ignored.
  center.SelectCDDrive(0);
  // Index 0 is already past the end of an empty list, so the call has nothing to select and the
  // unit reads 0.
  EXPECT_EQ(center.GetCDDrives()->GetCurrentUnit(), 0);
  main.DestroyWindow();
}

}  // namespace
