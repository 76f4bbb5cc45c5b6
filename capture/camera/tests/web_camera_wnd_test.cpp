/*
 * Runs the real camera window under a fake host, with a pattern generator as its video device, and
 * checks layout, preview, snapshots, the picture list, button states and focus. The fixture
 * prepares skin, control factory, device and settings file before it creates the window. Open then
 * enumerates the devices and selects one, which reads the settings and starts the preview.
 * Commands go in as window messages, and results are read from the window, the host's log and the
 * disk. Timer requests are recorded instead of started, so the tests send the ticks themselves.
 */
#include "capture/camera/web_camera_wnd.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/camera/tests/web_camera_test_support.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"
#include "components/capture/device_lock.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/window/window_qt.h"
#include "skin/controls/graph_combo.h"
#include "testing/ui/modal_driver.h"
#include "platform/ui/system/system_state.h"
#include "platform/win/system_flags.h"
#include "platform/win/tests/message_box_recorder.h"
#include "skin/controls/hor_split_wnd.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "viewers/picture/preview_picture_wnd.h"

namespace {

using camera_test::FakeCameraHost;
using camera_test::FakePictureStore;

RECT WhereIn(const CWindow& window) {
  RECT rect{};
  GetChildRectInParent(&window, &rect);
  return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Owns one window per test, together with the pattern device it previews. Members are declared so
// that the window comes after the host, the devices and the parent it depends on and is destroyed
// before them.
class WebCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    camera_test::UseRealCaptureControl();
    // A fresh name per test also gives a fresh device lock, since the lock is named after the
    // device.
    m_name = "Pattern Camera " + std::to_string(++s_count);
    RegisterTestDevice(m_name);
    // Size index 4 belongs to the 640 x 480 preview. Tests that need other choices write the file
    // again before Open.
    camera_test::WriteCameraSettings(m_host.configFile, 4, 0);
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
    m_camera = std::make_unique<CWebCameraWnd>(m_host);
    ASSERT_TRUE(m_camera->CreateIn(&m_parent, RECT{0, 0, 800, 600}));
    m_camera->ShowWindow(SW_SHOW);
    // Keeps the requested intervals in order. An interval of 0 is the request to stop.
    m_camera->SetTimerStarter([this](UINT interval) { m_timers.push_back(interval); });
  }
  void TearDown() override {
    // The window goes first: it may still hold the device and the control that the lines below
    // take away.
    m_camera.reset();
    m_parent.DestroyWindow();
    // Devices are found by a name contained in the tree text, and "Pattern Camera 1" is contained
    // in "Pattern Camera 12", so a device left behind could be matched by a later test.
    for (const std::string& name : m_extra) UnregisterTestDevice(name);
    UnregisterTestDevice(m_name);
    SetAvControlFactory(nullptr);
  }

  // The order matters: SetDevice looks for the name among the enumerated devices, so the list and
  // the text must both be in place before it.
  void Open(const std::string& treeText) {
    m_devices.Enumerate(kAvDeviceMaskAll);
    m_camera->SetDeviceName(treeText);
    m_camera->SetDevice(&m_devices);
  }
  // Null when nothing is open, and also when the open control is of another class, such as the one
  // that never previews.
  CAvCaptureControl* Control() const { return dynamic_cast<CAvCaptureControl*>(m_camera->GetCurrentControl()); }
  // Snapshot tests wait here first, so that the device has delivered a picture to write.
  bool WaitForFrame() {
    return PumpUntil([this] { return Control() != nullptr && Control()->FramesDelivered() > 0; });
  }
  // Builds the message a button click sends: the command in the low word, BN_CLICKED in the high
  // word. SendMessage returns when the handler is done, so results can be checked at once.
  void Command(UINT id) { m_camera->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0); }
  int Entries() const { return m_camera->GetPictureList()->GetList().GetCount(); }
  std::string EntryPath(int i) const { return m_camera->GetPictureList()->GetList().GetAt(i)->path; }
  // Compares whole names, unlike the window's own search, and so gives an independent index to
  // check against. Returns -1 when there is no such device.
  int VideoIndexOf(const std::string& name) {
    int count = 0;
    m_devices.GetVideoDeviceCount(&count);
    for (int i = 0; i < count; ++i) {
      std::string text;
      m_devices.GetVideoDeviceName(i, &text);
      if (text == name) return i;
    }
    return -1;
  }

  // Shared by the tests of one run, as the fixture object itself is made anew for each test.
  static inline int s_count = 0;
  std::string m_name;
  // Names of devices a test registers besides its own, for TearDown to remove.
  std::vector<std::string> m_extra;
  FakeCameraHost m_host;
  CAvDevices m_devices;
  CWindow m_parent;
  std::unique_ptr<CWebCameraWnd> m_camera;
  std::vector<UINT> m_timers;
};

TEST_F(WebCameraTest, ControlsAndTheStripFollowTheSkinAndTheCreatedSize) {
  for (const char* name : {"Preview", "SelectAll", "Delete", "ContinueSnapshot", "Previous", "Next", "Snapshot",
                           "Setting", "Import"}) {
    EXPECT_NE(m_camera->GetButton(name), nullptr) << name;
  }
  EXPECT_EQ(m_camera->GetButton("Preview")->GetControlId(), static_cast<int>(kCameraCmdPreview));
  EXPECT_EQ(m_camera->GetButton("Setting")->GetControlId(), static_cast<int>(kCameraCmdSetting));
  EXPECT_EQ(m_camera->GetButton("Import")->GetCaption(), "Import");
  EXPECT_EQ(m_camera->GetButton("Import")->GetCaptionFont().lfWeight, 700);
  // The skin's PreviewRect (4, 25, 796, 470 in an 800 x 520 design) grown
  // by the 80 extra rows.
  EXPECT_TRUE(SameRect(m_camera->GetPreviewRect(), RECT{4, 25, 796, 550}));
  // Without a video pane the list takes up the whole preview area.
  EXPECT_TRUE(SameRect(WhereIn(*m_camera->GetPictureList()), RECT{4, 25, 796, 550}));
  EXPECT_EQ(m_camera->GetCounterText(), "Number of Pictures : 0");
  EXPECT_TRUE(SameRect(m_camera->GetCounterRect(), RECT{185, 564, 705, 588}));
  // Nothing to act on yet.
  for (const char* name : {"SelectAll", "Delete", "Import", "Preview", "Previous", "Next"}) {
    EXPECT_FALSE(m_camera->IsButtonEnabled(name)) << name;
  }
}

TEST_F(WebCameraTest, PreviewsThePatternDeviceInTheVideoPane) {
  // The text carries a prefix, as the device tree shows it; the device name need only be contained
  // in it.
  Open("My Digital Camera - " + m_name);
  ASSERT_NE(Control(), nullptr);
  EXPECT_EQ(m_camera->GetStillType(), kCameraStillType);
  EXPECT_TRUE(m_camera->IsPreviewRunning());
  EXPECT_TRUE(m_camera->IsLowSizePreview());
  // H is 600 - 50: the strip 130 high at H - 130, the bar at H - 135, the
  // video from y 25 down to the bar.
  ASSERT_NE(m_camera->GetSplitWindow(), nullptr);
  // H is 550 here: the bar runs from 550 - 135 = 415 to 420, where the strip starts and fills the
  // remaining 130 rows.
  EXPECT_TRUE(SameRect(WhereIn(*m_camera->GetSplitWindow()), RECT{0, 415, 800, 420}));
  EXPECT_TRUE(SameRect(WhereIn(*m_camera->GetPictureList()), RECT{0, 420, 800, 550}));
  ASSERT_NE(m_camera->GetVideoWindow(), nullptr);
  EXPECT_TRUE(SameRect(WhereIn(*m_camera->GetVideoWindow()), RECT{0, 25, 800, 415}));
  int size = 0;
  ASSERT_EQ(Control()->GetValue(26, &size), S_OK);
  // One int holds both sizes, the width in the high 16 bits and the height in the low 16.
  EXPECT_EQ(size, (640 << 16) | 480);
  // The colour bars reach the video window.
  CCaptureVideoWnd* video = m_camera->GetVideoWindow();
  const auto showsBars = [&] {
    const RECT r = video->VideoRect();
    const QImage shown = ComposeDisplayWindow(video->GetSafeHwnd());
    // Until the window has been composed and its video area is known there is nothing to sample.
    // Returning false keeps the wait going.
    if (shown.isNull() || r.right <= r.left || shown.width() < r.right) return false;
    const int width = r.right - r.left;
    // Treats the width as eight equal bars and samples the middle of the first (1/16) and the
    // sixth (11/16). For a video 640 wide that is 40 and 440 pixels from its left edge.
    const QRgb white = shown.pixel(r.left + width / 16, r.top + 20);
    const QRgb red = shown.pixel(r.left + width * 11 / 16, r.top + 20);
    // Limits instead of exact colours leave room for small shifts from conversion and scaling.
    return qRed(white) > 180 && qGreen(white) > 180 && qRed(red) > 180 && qGreen(red) < 30 && qBlue(red) < 30;
  };
  EXPECT_TRUE(PumpUntil(showsBars, 20000));
  // The video pane takes a resize; the strip keeps its height.
  m_parent.MoveWindow(0, 0, 800, 700, TRUE);
  m_camera->MoveWindow(0, 0, 800, 700, TRUE);
  EXPECT_EQ(WhereIn(*m_camera->GetPictureList()).bottom - WhereIn(*m_camera->GetPictureList()).top, 130);
  // H is now 700 - 50 = 650, and the video ends at the bar, 650 - 135 = 515. The 100 new rows all
  // go to the video.
  EXPECT_EQ(WhereIn(*m_camera->GetVideoWindow()).bottom, 515);
}

TEST_F(WebCameraTest, SnapshotsAreWrittenListedAndCounted) {
  // Size index 2 is 320 x 240 and format 1 is JPEG, as the file checked below shows.
  camera_test::WriteCameraSettings(m_host.configFile, 2, 1);
  Open(m_name);
  ASSERT_TRUE(WaitForFrame());
  Command(kCameraCmdSnapshot);
  const std::string first = m_host.picPath + "/Frame1.jpg";
  ASSERT_TRUE(std::filesystem::exists(first));
  auto image = LoadImageFile(first.c_str(), -1, -1, 0, 32, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 320);
  EXPECT_EQ(image->GetHeight(), 240);
  ASSERT_EQ(Entries(), 1);
  EXPECT_EQ(EntryPath(0), first);
  EXPECT_EQ(m_camera->GetPictureCount(), 1);
  EXPECT_EQ(m_camera->GetCounterText(), "Number of Pictures : 1");
  EXPECT_TRUE(m_camera->IsButtonEnabled("SelectAll"));
  // There is a picture to select, but none is selected yet, so Delete stays off.
  EXPECT_FALSE(m_camera->IsButtonEnabled("Delete"));
  // The device's action button takes one with a non-zero wParam only.
  m_camera->SendMessage(WM_DEVICE_ACTION, 0, 0);
  EXPECT_EQ(Entries(), 1);
  m_camera->SendMessage(WM_DEVICE_ACTION, 1, 0);
  EXPECT_EQ(Entries(), 2);
  EXPECT_TRUE(std::filesystem::exists(m_host.picPath + "/Frame2.jpg"));
  // A deleted file's number is used again first.
  std::filesystem::remove(first);
  Command(kCameraCmdSnapshot);
  // Frame1 is free and Frame2 is taken, so the third snapshot is Frame1 again. It is appended as a
  // new entry; the first entry keeps the same path and the count goes to 3.
  EXPECT_EQ(EntryPath(2), first);
  EXPECT_EQ(m_camera->GetCounterText(), "Number of Pictures : 3");
}

TEST_F(WebCameraTest, SnapshotsGoIntoTheLibraryWhenAsked) {
  viewer_test::PictureLibrary library;
  ASSERT_NE(library.Get(), nullptr);
  m_host.library = library.Get();
  // The last argument turns on adding to the library; the default is off.
  camera_test::WriteCameraSettings(m_host.configFile, 4, 1, 0, 10, 1);
  Open(m_name);
  ASSERT_TRUE(WaitForFrame());
  Command(kCameraCmdSnapshot);
  // FindMedia gives an index, so 0 or more means the picture was found.
  EXPECT_GE(library.Get()->FindMedia((m_host.picPath + "/Frame1.jpg").c_str()), 0);
}

TEST_F(WebCameraTest, ContinuousSnapshotsRunOnTheTimerAndLockTheButtons) {
  Open(m_name);
  ASSERT_TRUE(WaitForFrame());
  Command(kCameraCmdContinueSnapshot);
  EXPECT_TRUE(m_camera->IsContinuousSnapshot());
  // The first snapshot is taken at once, not after the first interval.
  EXPECT_EQ(Entries(), 1);
  // Unit 0 with a count of 10 gives 10 x 1000 ms.
  ASSERT_EQ(m_timers, (std::vector<UINT>{10000}));
  EXPECT_TRUE(m_camera->GetButton("ContinueSnapshot")->GetCheck());
  for (const char* name : {"Setting", "Snapshot", "Delete", "Import", "Preview", "Previous", "Next"}) {
    EXPECT_FALSE(m_camera->IsButtonEnabled(name)) << name;
  }
  // Each tick stops the timer, takes a snapshot and starts it again, with
  // the interval read again from the settings.
  m_camera->SendMessage(WM_TIMER, kCameraSnapshotTimer, 0);
  EXPECT_EQ(Entries(), 2);
  // Changes the settings in memory while the run goes on: unit 1 is minutes, so 2 x 60 x 1000 =
  // 120000 ms from the next start.
  m_camera->GetSnapshotSettings()->ImageTimeIndex = 1;
  m_camera->GetSnapshotSettings()->ImageCaptureTime = 2;
  m_camera->SendMessage(WM_TIMER, kCameraSnapshotTimer, 0);
  EXPECT_EQ(Entries(), 3);
  // In order: the start (10000), the first tick (0, then 10000), the second tick (0, then 120000).
  EXPECT_EQ(m_timers, (std::vector<UINT>{10000, 0, 10000, 0, 120000}));
  EXPECT_EQ(m_camera->GetTimerInterval(), 120000u);
  // Stopping gives the buttons back, also with nothing selected.
  Command(kCameraCmdContinueSnapshot);
  EXPECT_FALSE(m_camera->IsContinuousSnapshot());
  EXPECT_EQ(m_camera->GetPictureList()->GetSelectedCount(), 0);
  // Previous and Next are left out of this list on purpose of scope: the check covers the buttons
  // that come back without a selection.
  for (const char* name : {"Setting", "Snapshot", "Delete", "Import", "Preview"}) {
    EXPECT_TRUE(m_camera->IsButtonEnabled(name)) << name;
  }
  EXPECT_FALSE(m_camera->GetButton("ContinueSnapshot")->GetCheck());
  EXPECT_EQ(m_timers.back(), 0u);
  // A tick after the end takes nothing.
  m_camera->SendMessage(WM_TIMER, kCameraSnapshotTimer, 0);
  EXPECT_EQ(Entries(), 3);
}

TEST_F(WebCameraTest, HidingEndsTheContinuousSnapshotAndThePreview) {
  Open(m_name);
  ASSERT_TRUE(WaitForFrame());
  Command(kCameraCmdContinueSnapshot);
  ASSERT_TRUE(m_camera->IsContinuousSnapshot());
  // Hiding has to undo everything Open built: the run, the control, the video pane and the split
  // bar.
  m_camera->ShowWindow(SW_HIDE);
  EXPECT_FALSE(m_camera->IsContinuousSnapshot());
  EXPECT_EQ(m_camera->GetCurrentControl(), nullptr);
  EXPECT_EQ(m_camera->GetVideoWindow(), nullptr);
  EXPECT_EQ(m_camera->GetSplitWindow(), nullptr);
  EXPECT_EQ(m_timers.back(), 0u);
  // The device is free again.
  std::unique_ptr<CDeviceMutex> mutex;
  // Failure is the good result: success would mean that the device's mutex is still there to be
  // opened.
  EXPECT_NE(OpenDeviceMutex("pattern-" + m_name, &mutex), S_OK);
}

TEST_F(WebCameraTest, ThePreviewIsReopenedOnlyAcrossTheSizeBoundary) {
  Open(m_name);
  ASSERT_NE(Control(), nullptr);
  // Open has already opened the preview, so the steps are counted from here.
  const int opens = m_camera->GetPreviewOpenCount();
  struct Step {
    int size;
    bool reopens;
    bool low;
  };
  // The boundary lies between index 4 and 5. From the fixture's 4, the step to 5 reopens large, 7
  // and 8 stay there, 4 reopens small and 0 stays small.
  const Step steps[] = {{5, true, false}, {7, false, false}, {8, false, false}, {4, true, true}, {0, false, true}};
  int expected = opens;
  for (const Step& s : steps) {
    m_camera->GetSnapshotSettings()->ImageSizeIndex = s.size;
    m_camera->CheckPreviewSize();
    if (s.reopens) ++expected;
    EXPECT_EQ(m_camera->GetPreviewOpenCount(), expected) << s.size;
    EXPECT_EQ(m_camera->IsLowSizePreview(), s.low) << s.size;
    // The preview must be there after every step, reopened or not.
    ASSERT_NE(Control(), nullptr);
    int size = 0;
    Control()->GetValue(26, &size);
    if (s.reopens) {
      EXPECT_EQ(size, s.low ? ((640 << 16) | 480) : ((1280 << 16) | 960)) << s.size;
    }
  }
}

// A capture control that opens but whose preview never starts.
class CNoPreviewControl : public IAvControl {
 public:
  // Succeeds, so that the window gets past opening and meets the failure at the start of the
  // preview.
  HRESULT Open(const std::shared_ptr<IAvMoniker>&, const std::shared_ptr<IAvMoniker>&, HWND, HWND, int,
               const std::string&) override {
    return S_OK;
  }
  HRESULT Close() override { return S_OK; }
  HRESULT GetValue(int, int*) override { return E_NOTIMPL; }
  HRESULT SetValue(int, int) override { return S_OK; }
  HRESULT SetValueData(int, const void*, std::size_t) override { return S_OK; }
  // The failure the test is about; the methods around it just satisfy the interface.
  HRESULT StartPreview() override { return E_FAIL; }
  HRESULT GetVideoInputType(int, int*) override { return E_NOTIMPL; }
  HRESULT GetAudioInputName(int, std::string*) override { return E_NOTIMPL; }
  HRESULT SetVideoPosition(int, int, int, int) override { return S_OK; }
  HRESULT GetAudioInputType(int, int*) override { return E_NOTIMPL; }
  std::shared_ptr<IAvTuner> QueryTuner() override { return nullptr; }
  std::shared_ptr<IAvTransport> QueryTransport() override { return nullptr; }
  HRESULT Advise(const std::shared_ptr<IAvControlEvents>&, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD) override { return S_OK; }
};

TEST_F(WebCameraTest, APreviewThatDoesNotStartIsReportedAndTheWindowHides) {
  std::vector<std::string> boxes;
  // The recorder writes into boxes, so boxes is declared first and outlives it.
  CMessageBoxRecorder recorder(boxes);
  // Must come before Open, as the control is made during device selection. It replaces the factory
  // set in SetUp.
  SetAvControlFactory([](std::shared_ptr<IAvControl>* out) {
    *out = std::make_shared<CNoPreviewControl>();
    return S_OK;
  });
  Open(m_name);
  // One message, and the half-opened control is gone again afterwards.
  EXPECT_EQ(boxes, (std::vector<std::string>{"Open device failed"}));
  EXPECT_FALSE(m_camera->IsWindowVisible());
  EXPECT_EQ(m_camera->GetCurrentControl(), nullptr);
  EXPECT_FALSE(m_camera->IsPreviewRunning());
}

TEST_F(WebCameraTest, TheScreenSaverIsOffWhileThePreviewRuns) {
  // Starts from a known state. Were the saver off already, the check while the preview runs would
  // prove nothing.
  SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  Open(m_name);
  ASSERT_NE(Control(), nullptr);
  BOOL active = TRUE;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  EXPECT_FALSE(active);
  // Stopping must give the setting back, not just end the video.
  m_camera->StopPreview();
  ASSERT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  EXPECT_TRUE(active);
}

TEST_F(WebCameraTest, TheSettingCommandSavesAndReopensAtTheNewSize) {
  Open(m_name);
  ASSERT_NE(Control(), nullptr);
  ASSERT_TRUE(m_camera->IsLowSizePreview());
  const int opens = m_camera->GetPreviewOpenCount();
  // The dialog is modal, so Command returns after it has closed. The driver therefore has to be in
  // place beforehand to operate it from inside.
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* dialog = dynamic_cast<CImageSnapshotSetting*>(WindowFromWidget(&widget));
    ASSERT_NE(dialog, nullptr);
    dialog->SizeCombo()->SetCurSel(7);
    // SetCurSel changes the selection without notifying the parent, so the message a user's choice
    // would cause is sent by hand.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_SNAP_SIZE), CBN_SELCHANGE), 0);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), BN_CLICKED), 0);
  });
  Command(kCameraCmdSetting);
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(m_camera->GetSnapshotSettings()->ImageSizeIndex, 7);
  // Going from index 4 to 7 crosses the size boundary, which costs exactly one reopen.
  EXPECT_EQ(m_camera->GetPreviewOpenCount(), opens + 1);
  EXPECT_FALSE(m_camera->IsLowSizePreview());
  // The choice was saved: the next device selection reads it.
  CCaptureSettings saved(0x100, 0);
  // Reads the file into a separate object, so the check does not depend on the window's copy in
  // memory.
  saved.Load(m_host.configFile);
  EXPECT_EQ(saved.ImageSizeIndex, 7);
}

TEST_F(WebCameraTest, TheLastContainedDeviceNameWins) {
  // The longer name contains the fixture's name, so the tree text matches both devices.
  const std::string later = m_name + " Pro";
  // Noted before anything can fail, so that TearDown removes the device in any case.
  m_extra.push_back(later);
  RegisterTestDevice(later);
  Open("Cameras: " + later);
  EXPECT_EQ(m_camera->GetVideoIndex(), VideoIndexOf(later));
  // Shows that the match is the later one in the list, and that the search did not stop at the
  // first hit.
  EXPECT_GT(m_camera->GetVideoIndex(), VideoIndexOf(m_name));
  EXPECT_NE(Control(), nullptr);
}

TEST_F(WebCameraTest, AnUnknownDeviceOpensNothingAndSaysNothing) {
  std::vector<std::string> boxes;
  CMessageBoxRecorder recorder(boxes);
  Open("No such camera");
  EXPECT_EQ(m_camera->GetVideoIndex(), -1);
  EXPECT_EQ(m_camera->GetCurrentControl(), nullptr);
  EXPECT_EQ(m_camera->GetVideoWindow(), nullptr);
  // With no control open, both ways to take a snapshot must do nothing, quietly.
  Command(kCameraCmdSnapshot);
  m_camera->SendMessage(WM_DEVICE_ACTION, 1, 0);
  // Not even the capture folder has been made.
  EXPECT_FALSE(std::filesystem::exists(m_host.picPath));
  EXPECT_TRUE(boxes.empty());
}

// A child process that holds a device's lock until the object goes.
class ChildLockHolder {
 public:
  explicit ChildLockHolder(const std::string& path) {
    // The child only makes system calls: the folder is made before the fork.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // On failure m_child stays -1 and Holds() is false; the destructor closes whatever was opened.
    if (pipe(m_ready) != 0 || pipe(m_done) != 0) return;
    // The lock is taken in another process because that is the case under test. One pipe brings
    // the child's answer back, the other tells the child when to leave.
    m_child = fork();
    if (m_child == 0) {
      close(m_ready[0]);
      // The child has to drop its own copy of this write end. Its read below ends when the last
      // writer closes, so with the copy open it would wait for ever.
      close(m_done[1]);
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      // LOCK_NB makes a taken lock an 'n' instead of a wait, which would leave the parent hanging
      // in its read.
      char byte = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!write(m_ready[1], &byte, 1);
      (void)!read(m_done[0], &byte, 1);
      // Leaves without running the exit handlers and buffer flushes copied from the parent. The
      // lock goes with the process.
      _exit(0);
    }
    // With the parent's copy closed, a child that dies early ends the read below instead of
    // blocking it.
    close(m_ready[1]);
    close(m_done[0]);
    // Marks the two as closed, so that the destructor does not close them again.
    m_ready[1] = m_done[0] = -1;
    char byte = 0;
    // Waits for the child's answer, so the lock is already held when the constructor returns. A
    // failed fork or a lost child counts as not held.
    m_holds = m_child > 0 && read(m_ready[0], &byte, 1) == 1 && byte == 'y';
  }
  ~ChildLockHolder() {
    // Closing m_done[1] is what lets the child go. It has to come before the wait, or both
    // processes would wait for each other.
    for (int fd : {m_ready[0], m_ready[1], m_done[0], m_done[1]}) {
      if (fd >= 0) close(fd);
    }
    if (m_child > 0) {
      int status = 0;
      // Once this returns the child has ended and its lock is free, so the next Open can rely on
      // it.
      waitpid(m_child, &status, 0);
    }
  }
  bool Holds() const { return m_holds; }

 private:
  int m_ready[2] = {-1, -1};
  int m_done[2] = {-1, -1};
  pid_t m_child = -1;
  bool m_holds = false;
};

TEST_F(WebCameraTest, ACameraHeldByAnotherProcessIsNotPreviewed) {
  std::vector<std::string> boxes;
  CMessageBoxRecorder recorder(boxes);
  {
    // Uses the lock path of the fixture's own device. The block ends the holder's life before the
    // second Open.
    ChildLockHolder holder(DeviceLockPath("pattern-" + m_name));
    ASSERT_TRUE(holder.Holds());
    Open(m_name);
    EXPECT_EQ(m_camera->GetCurrentControl(), nullptr);
    EXPECT_FALSE(m_camera->IsPreviewRunning());
    // The device was found and stays selected, although it could not be opened.
    EXPECT_EQ(m_camera->GetVideoIndex(), VideoIndexOf(m_name));
    // Unlike a preview that fails to start, a camera in use brings up no message.
    EXPECT_TRUE(boxes.empty());
  }
  // Free again: the next selection previews.
  Open(m_name);
  EXPECT_NE(Control(), nullptr);
}

// An enumerator whose video devices are the real ones and whose sound
// devices are made up.
class AudioNamesDevices : public IAvDevices {
 public:
  // Video calls go on to the real enumerator, so the pattern device still opens, while the sound
  // names come from this list.
  explicit AudioNamesDevices(std::vector<std::string> names) : m_names(std::move(names)) {}
  HRESULT Enumerate(DWORD mask) override { return m_video.Enumerate(mask); }
  HRESULT GetVideoDeviceCount(int* count) override { return m_video.GetVideoDeviceCount(count); }
  HRESULT GetAudioDeviceCount(int* count) override {
    *count = static_cast<int>(m_names.size());
    return S_OK;
  }
  HRESULT GetVideoDevice(int index, std::shared_ptr<IAvMoniker>* moniker) override {
    return m_video.GetVideoDevice(index, moniker);
  }
  // There are names but no sound devices behind them; the preview is expected to open all the
  // same.
  HRESULT GetAudioDevice(int, std::shared_ptr<IAvMoniker>*) override { return E_FAIL; }
  HRESULT GetVideoDeviceName(int index, std::string* name) override { return m_video.GetVideoDeviceName(index, name); }
  HRESULT GetAudioDeviceName(int index, std::string* name) override {
    // A bad index fails and leaves *name untouched.
    if (index < 0 || index >= static_cast<int>(m_names.size())) return E_INVALIDARG;
    *name = m_names[index];
    return S_OK;
  }
  HRESULT GetDeviceKind(const IAvMoniker& moniker, int* kind) override { return m_video.GetDeviceKind(moniker, kind); }
  HRESULT Shutdown() override { return m_video.Shutdown(); }

 private:
  CAvDevices m_video;
  std::vector<std::string> m_names;
};

TEST_F(WebCameraTest, TheAudioDeviceIsTheUsbOneElseTheFirst) {
  std::vector<std::string> many;
  // The USB name sits at index 22 of 25, past the 20 names that the settings take.
  for (int i = 0; i < 25; ++i) many.push_back(i == 22 ? "USB Audio 22" : "Line " + std::to_string(i));
  struct Case {
    std::vector<std::string> names;
    int expected;
    int count;
  };
  // No USB name gives the first, index 0. A USB name at 1 gives 1. In the long list the names are
  // cut to 20, so the USB one at 22 is not seen and the choice falls back to 0.
  const Case cases[] = {{{"Microphone", "Line In"}, 0, 2},
                        {{"Microphone", "USB Camera Audio", "Line In"}, 1, 3},
                        {many, 0, 20}};
  for (const Case& c : cases) {
    AudioNamesDevices devices(c.names);
    devices.Enumerate(kAvDeviceMaskAll);
    m_camera->SetDeviceName(m_name);
    m_camera->SetDevice(&devices);
    ASSERT_NE(m_camera->GetSnapshotSettings(), nullptr);
    EXPECT_EQ(m_camera->GetSnapshotSettings()->AudioDevice, c.expected) << c.names[0];
    EXPECT_EQ(m_camera->GetSnapshotSettings()->AudioDeviceCount, c.count);
    EXPECT_EQ(m_camera->GetSnapshotSettings()->AudioDeviceNames[0], c.names[0]);
    EXPECT_NE(Control(), nullptr);
    // Ends this preview before the next case selects the same camera through another enumerator.
    m_camera->StopPreview();
  }
}

TEST_F(WebCameraTest, CameraPicturesArePlaceholdersUntilTheyArrive) {
  const std::filesystem::path fixtures = corvala::testing::MakeTempDir("camera_store");
  FakePictureStore store;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    const std::string path = (fixtures / name).string();
    ASSERT_TRUE(viewer_test::WriteSolidJpeg(path, 64, 48, Qt::green));
    store.files.push_back(path);
  }
  m_host.store = &store;
  // The store now gives its count but sends no pictures, which leaves the placeholders in view.
  store.transfer = false;
  m_camera->RefreshCapturedPictures();
  ASSERT_EQ(Entries(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(EntryPath(i), "Unknown");
  EXPECT_EQ(m_camera->GetPictureCount(), 3);
  EXPECT_EQ(m_camera->GetCounterText(), "Number of Pictures : 3");

  // A flash disk counts from 1, a WIA camera from 0.
  for (int kind : {kCameraListFlashDisk, kCameraListWia}) {
    store.kind = kind;
    store.transfer = true;
    m_camera->RefreshCapturedPictures();
    ASSERT_EQ(Entries(), 3) << kind;
    // The paths must land in the same entries for both kinds, so the window has to take 1 off a
    // flash disk's index: record 1 fills entry 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(EntryPath(i), store.files[i]) << kind;
    // The pictures are sent and have arrived by now, but the end of the transfer is posted and
    // needs the queue to run.
    PumpPending();
    EXPECT_TRUE(m_camera->IsButtonEnabled("SelectAll")) << kind;
  }
  // A WIA record with index 1 fills the second entry; other kinds nothing.
  DeviceFileNotify record;
  record.path = store.files[0];
  record.index = 1;
  store.kind = kCameraListWia;
  EXPECT_EQ(m_camera->OnSnapshotTaken(&record, 1), 1);
  EXPECT_EQ(EntryPath(1), store.files[0]);
  store.kind = 2;
  record.path = store.files[2];
  // The call still returns 1 for another kind, yet the entry keeps the path set above.
  EXPECT_EQ(m_camera->OnSnapshotTaken(&record, 2), 1);
  EXPECT_EQ(EntryPath(1), store.files[0]);
  // A missing record gives 0, and so does a missing store below.
  EXPECT_EQ(m_camera->OnSnapshotTaken(nullptr, 1), 0);
  m_host.store = nullptr;
  EXPECT_EQ(m_camera->OnSnapshotTaken(&record, 1), 0);
}

TEST_F(WebCameraTest, DeleteKeepsThePicturesTheCameraRefused) {
  std::vector<std::string> boxes;
  CMessageBoxRecorder recorder(boxes);
  const std::filesystem::path fixtures = corvala::testing::MakeTempDir("camera_delete");
  FakePictureStore store;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
    const std::string path = (fixtures / name).string();
    ASSERT_TRUE(viewer_test::WriteSolidJpeg(path, 32, 24, Qt::blue));
    store.files.push_back(path);
  }
  m_host.store = &store;
  m_camera->RefreshCapturedPictures();
  // Lets the posted end of the transfer arrive before the commands.
  PumpPending();
  // The camera will accept a, c and d and refuse b.
  store.refuse = {store.files[1]};
  Command(kCameraCmdSelectAll);
  Command(kCameraCmdDelete);
  // One refusal does not end the run: all four were tried.
  EXPECT_EQ(store.deleted.size(), 4u);
  ASSERT_EQ(Entries(), 1);
  EXPECT_EQ(EntryPath(0), store.files[1]);
  // The kept picture stays selected, so the second Delete needs no new selection.
  EXPECT_TRUE(m_camera->GetPictureList()->GetList().IsSelected(0));
  EXPECT_EQ(m_camera->GetPictureCount(), 1);
  // One message for the whole command.
  EXPECT_EQ(boxes.size(), 1u);
  // All accepted: the entry goes, and with it the buttons.
  store.refuse.clear();
  Command(kCameraCmdDelete);
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(m_camera->GetPictureCount(), 0);
  // Still the one from before; a delete that succeeds says nothing.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(m_camera->IsButtonEnabled("Delete"));
}

TEST_F(WebCameraTest, PreviewShowsEveryPictureInFileMode) {
  viewer_test::FakeViewerHost viewer;
  m_host.viewer = &viewer;
  const std::filesystem::path fixtures = corvala::testing::MakeTempDir("camera_preview");
  FakePictureStore store;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    const std::string path = (fixtures / name).string();
    ASSERT_TRUE(viewer_test::WriteSolidJpeg(path, 32, 24, Qt::red));
    store.files.push_back(path);
  }
  m_host.store = &store;
  m_camera->RefreshCapturedPictures();
  // The user declines to leave the capture: nothing shows.
  m_host.agree = false;
  Command(kCameraCmdPreview);
  EXPECT_TRUE(m_host.Logged("stop capture"));
  EXPECT_EQ(m_host.shown, nullptr);
  m_host.agree = true;
  Command(kCameraCmdPreview);
  // The host fake owns the page; this is just a look at it.
  auto* page = dynamic_cast<CPreviewPictureWnd*>(m_host.shown.get());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->IsLibraryMode());
}

TEST_F(WebCameraTest, ASnapshotThatCannotBeWrittenIsNeitherListedNorAdded) {
  std::vector<std::string> boxes;
  CMessageBoxRecorder recorder(boxes);
  viewer_test::PictureLibrary library;
  m_host.library = library.Get();
  // Adding to the library is on, so a missing entry there is due to the failed write and not to
  // the setting.
  camera_test::WriteCameraSettings(m_host.configFile, 4, 0, 0, 10, 1);
  // A file where the capture folder should be.
  std::filesystem::create_directories(std::filesystem::path(m_host.picPath).parent_path());
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // window tries to use the path as a folder.
  std::ofstream(m_host.picPath) << "x";
  Open(m_name);
  ASSERT_TRUE(WaitForFrame());
  Command(kCameraCmdSnapshot);
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(m_camera->GetPictureCount(), 0);
  EXPECT_EQ(boxes.size(), 1u);
  // The file in the way must be left as it was.
  EXPECT_TRUE(std::filesystem::is_regular_file(m_host.picPath));
  // A negative index means not found. The name ends in .bmp because the settings above ask for
  // format 0.
  EXPECT_LT(library.Get()->FindMedia((m_host.picPath + "/Frame1.bmp").c_str()), 0);
}

TEST_F(WebCameraTest, TheLeftPaneButtonAndTheFocusOrder) {
  // A selected picture, so that every button of the ring is enabled.
  const std::filesystem::path fixtures = corvala::testing::MakeTempDir("camera_focus");
  FakePictureStore store;
  store.files.push_back((fixtures / "a.jpg").string());
  ASSERT_TRUE(viewer_test::WriteSolidJpeg(store.files[0], 32, 24, Qt::red));
  m_host.store = &store;
  m_camera->RefreshCapturedPictures();
  PumpPending();
  Command(kCameraCmdSelectAll);
  // Called while there is no button yet; the second call further down must bring back the same
  // one.
  m_camera->ShowLeftButton();
  CGraphButton* button = m_camera->GetShowLeftButton();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsWindowVisible());
  EXPECT_EQ(button->GetToolTipId(), 12735);
  EXPECT_EQ(WhereIn(*button).left, 10);
  EXPECT_EQ(WhereIn(*button).top, 0);
  Command(kCameraCmdShowLeft);
  EXPECT_TRUE(m_host.Logged("show left"));
  m_camera->HideLeftButton();
  EXPECT_FALSE(button->IsWindowVisible());
  m_camera->ShowLeftButton();
  EXPECT_EQ(m_camera->GetShowLeftButton(), button);
  EXPECT_TRUE(button->IsWindowVisible());

  CGraphFocusManager& focus = GetGraphFocusManager();
  m_camera->RegisterFocus();
  // Gives the walk a known start, whatever had the focus before.
  ASSERT_TRUE(focus.SetFocusControl(m_camera.get(), button));
  std::vector<CWindow*> ring;
  for (int i = 0; i < 5; ++i) {
    ring.push_back(focus.GetFocusControl());
    // The loop notes the control and then moves on, so after five rounds the focus stands on a
    // sixth, the picture list, which is checked last.
    focus.FocusNext(FALSE);
  }
  const std::vector<CWindow*> expected = {button, m_camera->GetButton("Preview"), m_camera->GetButton("SelectAll"),
                                          m_camera->GetButton("Delete"), m_camera->GetButton("Import")};
  EXPECT_EQ(ring, expected);
  EXPECT_EQ(focus.GetFocusControl(), m_camera->GetPictureList());
}

// The window as the user sees it before a camera is opened, against a
// reviewed golden image: at the devices pane's design size, on the
// program's look.
TEST_F(WebCameraTest, AsDrawnBeforeACameraIsOpened) {
  // Set before the window is made, which is why the fixture's window is dropped and a new one
  // created under this look.
  const ProgramLookScope look(CORVALA_UI_DIR);
  m_camera.reset();
  m_camera = std::make_unique<CWebCameraWnd>(m_host);
  // 520 rows is the skin's design height, so nothing is stretched as it is in the fixture's 600.
  ASSERT_TRUE(m_camera->CreateIn(&m_parent, RECT{0, 0, 800, 520}));
  m_camera->ShowWindow(SW_SHOW);
  EXPECT_TRUE(WindowMatchesGolden(*m_camera, "web_camera_window"));
}

}  // namespace
