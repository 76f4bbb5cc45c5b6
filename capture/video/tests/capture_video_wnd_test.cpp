/*
 * Checks the layout arithmetic and the media key table as plain functions, then drives real
 * windows with messages and reads the outcome from two fakes. The fake control logs calls as text
 * and the fake owner collects the commands it is given, so a test compares whole lists and also
 * catches surplus calls. Maximising and restoring go through posted messages, so PumpPending has
 * to run before their result is checked. The last test uses a real capture control on a registered
 * test device and looks at the pixels shown.
 */
#include "capture/video/capture_video_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/base/dv_capture_events.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_control.h"
#include "components/capture/av_device_moniker.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/window/messages.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

#include <QScreen>
#include <QWidget>

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Logs StartPreview, SetValue and SetVideoPosition only; the other calls leave no trace in the
// log, so expected lists do not mention them.
class CVideoFakeControl : public IAvControl {
 public:
  HRESULT Open(const std::shared_ptr<IAvMoniker>&, const std::shared_ptr<IAvMoniker>&, HWND, HWND, int,
               const std::string&) override {
    return S_OK;
  }
  HRESULT Close() override { return S_OK; }
  HRESULT GetValue(int id, int* value) override {
    // Only id 18 can be read, and it reads as 3, so the write-back in Layout shows up as "Set
    // 18=3".
    if (id != 18) return E_NOTIMPL;
    *value = 3;
    return S_OK;
  }
  HRESULT SetValue(int id, int value) override {
    log.push_back("Set " + std::to_string(id) + "=" + std::to_string(value));
    return S_OK;
  }
  HRESULT SetValueData(int id, const void* data, std::size_t size) override {
    // Copies the data only when both id and size fit; otherwise rect keeps its last value and the
    // call still succeeds.
    if (id == 11 && size == sizeof(RECT)) rect = *static_cast<const RECT*>(data);
    return S_OK;
  }
  HRESULT StartPreview() override {
    log.push_back("StartPreview");
    return S_OK;
  }
  HRESULT GetVideoInputType(int, int*) override { return E_NOTIMPL; }
  HRESULT GetAudioInputName(int, std::string*) override { return E_NOTIMPL; }
  HRESULT SetVideoPosition(int l, int t, int w, int h) override {
    log.push_back("Position " + std::to_string(l) + "," + std::to_string(t) + " " + std::to_string(w) + "x" +
                  std::to_string(h));
    return S_OK;
  }
  HRESULT GetAudioInputType(int, int*) override { return E_NOTIMPL; }
  std::shared_ptr<IAvTuner> QueryTuner() override { return nullptr; }
  std::shared_ptr<IAvTransport> QueryTransport() override { return nullptr; }
  HRESULT Advise(const std::shared_ptr<IAvControlEvents>&, DWORD*) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD) override { return S_OK; }

  std::vector<std::string> log;
  RECT rect{};
};

// Volume calls and command ids go into one list, so their order and number can be compared
// together. RunCommand does not touch state: a change of state comes from SetTransportState or
// from the test itself.
class CFakeVideoOwner : public ICaptureVideoOwner {
 public:
  IAvControl* GetCurrentControl() override { return control; }
  void RunCommand(UINT id) override { commands.push_back(std::to_string(id)); }
  void VolumeDown() override { commands.push_back("down"); }
  void VolumeUp() override { commands.push_back("up"); }
  bool IsRecording() override { return recording; }
  int GetTransportState() override { return state; }
  void SetTransportState(int s) override { state = s; }

  IAvControl* control = nullptr;
  std::vector<std::string> commands;
  bool recording = false;
  int state = kTransportStopped;
};

// Covers a client area that is too wide, one that is too tall, an exact 4:3 and an empty one. The
// last two take the branch with bars above and below, so the exact case expects zero-height bars
// at the top and bottom edges.
TEST(CaptureVideoLayout, LetterboxesAtFourToThree) {
  const struct {
    int w, h;
    RECT video, bar0, bar1;
  } cases[] = {
      {800, 450, {100, 0, 700, 450}, {0, 0, 100, 450}, {700, 0, 800, 450}},
      {640, 600, {0, 60, 640, 540}, {0, 0, 640, 60}, {0, 540, 640, 600}},
      {640, 480, {0, 0, 640, 480}, {0, 0, 640, 0}, {0, 480, 640, 480}},
      {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const CaptureVideoLayout layout = ComputeCaptureVideoLayout(c.w, c.h);
    EXPECT_TRUE(SameRect(layout.video, c.video)) << c.w << "x" << c.h;
    EXPECT_TRUE(SameRect(layout.bars[0], c.bar0)) << c.w << "x" << c.h;
    EXPECT_TRUE(SameRect(layout.bars[1], c.bar1)) << c.w << "x" << c.h;
  }
}

// Each row gives the owner's kind, the key, the recording flag and the state before, then the
// expected result, commands and state after. Keys 7 and 53 lie just outside the accepted range,
// while 11 lies inside it but has no case of its own.
TEST(CaptureVideoMediaKeys, DvAndTvTables) {
  const struct {
    bool tv;
    int command;
    bool recording;
    int state;
    LRESULT result;
    std::vector<std::string> commands;
    int stateAfter;
  } cases[] = {
      {false, 8, false, 2, 1, {"4360"}, 2},
      {true, 8, false, 2, 1, {"4388"}, 2},
      {false, 9, false, 2, 1, {"down"}, 2},
      {true, 10, false, 2, 1, {"up"}, 2},
      {false, 13, false, 2, 1, {"4352"}, 2},
      {true, 13, false, 2, 0, {}, 2},
      {true, 13, true, 2, 1, {"4382"}, 2},
      {false, 14, false, kTransportPlaying, 1, {"4351"}, kTransportPaused},
      {false, 14, false, kTransportStopped, 1, {"4351"}, kTransportPlaying},
      {true, 14, false, 2, 0, {}, 2},
      {false, 46, false, kTransportPlaying, 0, {}, kTransportPlaying},
      {false, 46, false, kTransportPaused, 1, {"4351"}, kTransportPlaying},
      {false, 47, false, kTransportPlaying, 1, {"4351"}, kTransportPaused},
      {false, 47, false, kTransportStopped, 0, {}, kTransportStopped},
      {false, 48, false, 2, 1, {"4355"}, 2},
      {false, 48, true, 2, 0, {}, 2},
      {true, 48, false, 2, 1, {"4380"}, 2},
      {true, 48, true, 2, 0, {}, 2},
      {false, 49, false, 2, 1, {"4357"}, kTransportFastForward},
      {true, 49, false, 2, 1, {}, 2},
      {false, 50, false, 2, 1, {"4356"}, kTransportRewind},
      {true, 50, false, 2, 0, {}, 2},
      {true, 51, false, 2, 1, {"4386"}, 2},
      {true, 52, false, 2, 1, {"4387"}, 2},
      {false, 51, false, 2, 0, {}, 2},
      {false, 11, false, 2, 0, {}, 2},
      {false, 7, false, 2, 0, {}, 2},
      {true, 53, false, 2, 0, {}, 2},
  };
  for (const auto& c : cases) {
    // A new owner for each row, so commands from one row cannot show up in the next.
    CFakeVideoOwner owner;
    owner.recording = c.recording;
    owner.state = c.state;
    EXPECT_EQ(RunCaptureMediaKey(c.tv, &owner, c.command), c.result) << c.tv << " " << c.command;
    EXPECT_EQ(owner.commands, c.commands) << c.tv << " " << c.command;
    EXPECT_EQ(owner.state, c.stateAfter) << c.tv << " " << c.command;
  }
  // Key 8 is handled for both kinds of owner, so the 0 here can only come from the null check.
  EXPECT_EQ(RunCaptureMediaKey(false, nullptr, 8), 0);
}

TEST(CaptureVideoWnd, LaysOutTheOwnersControlAndRunsKeys) {
  // The fakes are declared before the window and so outlive it; the window keeps plain pointers to
  // the owner and reaches the control through it.
  CVideoFakeControl control;
  CFakeVideoOwner owner;
  CCaptureVideoWnd wnd(0, &owner);
  ASSERT_TRUE(wnd.Create(nullptr, WS_POPUP, RECT{0, 0, 800, 450}));
  // Layout reads the client area and not the size in the message, so the numbers checked below
  // rest on the rectangle given to Create.
  wnd.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 450));
  EXPECT_TRUE(control.log.empty());  // no control yet
  // Setting the field is enough, since the window asks the owner for its control at every layout.
  owner.control = &control;
  wnd.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 450));
  // The height of 450 gives a width of 600, and (800 - 600) / 2 gives the left edge at 100. The
  // single entry also shows that a resize does not restart the preview.
  EXPECT_EQ(control.log, (std::vector<std::string>{"Position 100,0 600x450"}));
  EXPECT_TRUE(SameRect(control.rect, RECT{100, 0, 700, 450}));

  control.log.clear();
  wnd.Refresh();
  // The order matters here: the preview starts first, then the value is written back, and the
  // position is set last.
  EXPECT_EQ(control.log, (std::vector<std::string>{"StartPreview", "Set 18=3", "Position 100,0 600x450"}));

  // The command travels in the high word of lParam. The window was made with tv 0, so record must
  // run the DV command 4355.
  EXPECT_EQ(wnd.SendMessage(WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_MEDIA_RECORD)), 1);
  EXPECT_EQ(owner.commands, (std::vector<std::string>{"4355"}));

  // The double-click only posts the system command; the topmost flag changes once the queue is
  // pumped.
  wnd.SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  PumpPending();
  EXPECT_TRUE(wnd.IsMaximized());
  EXPECT_TRUE(wnd.IsTopmost());
  wnd.Restore();
  PumpPending();
  EXPECT_FALSE(wnd.IsMaximized());
  EXPECT_FALSE(wnd.IsTopmost());
  wnd.Maximize();
  PumpPending();
  EXPECT_TRUE(wnd.IsTopmost());
  wnd.DestroyWindow();
}

TEST(CaptureVideoWnd, WebCameraWindowUsesItsOwnControlAndNoKeys) {
  CVideoFakeControl control;
  CFakeVideoOwner owner;
  CCaptureVideoWnd wnd(0, &owner);
  ASSERT_TRUE(wnd.Create(nullptr, WS_POPUP, RECT{0, 0, 640, 600}));
  // The owner has no control at this point, so the position logged below can only have reached the
  // control set here.
  wnd.SetControl(&control, 1);
  wnd.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 600));
  EXPECT_EQ(control.log, (std::vector<std::string>{"Position 0,60 640x480"}));
  // Mute would be handled for any owner, so the 0 and the empty command list show that the flag
  // switches the keys off.
  EXPECT_EQ(wnd.SendMessage(WM_APPCOMMAND, 0, MAKELPARAM(0, APPCOMMAND_VOLUME_MUTE)), 0);
  EXPECT_TRUE(owner.commands.empty());
  wnd.SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  // Pumped so that a system command posted by mistake would have arrived before the check.
  PumpPending();
  EXPECT_FALSE(wnd.IsMaximized());
  // A failed open clears the control with the flag still set: nothing is laid out.
  wnd.SetControl(nullptr, 1);
  control.log.clear();
  // The owner now offers a usable control, so the empty log proves that there is no fallback to
  // it.
  owner.control = &control;
  wnd.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 600));
  EXPECT_TRUE(control.log.empty());
  wnd.DestroyWindow();
}

TEST(CaptureVideoWnd, MaximisedItCoversTheScreenAboveTheOthersAndRestoredItGoesBack) {
  CVideoFakeControl control;
  CFakeVideoOwner owner;
  owner.control = &control;
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{40, 30, 840, 480}));
  CCaptureVideoWnd wnd(0, &owner);
  // The rectangle holds edges in the parent's coordinates: 10, 20, 410, 320 is a window of 400x300
  // at 10, 20.
  ASSERT_TRUE(wnd.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{10, 20, 410, 320}));
  QWidget* widget = wnd.GetWidget();
  ASSERT_NE(widget, nullptr);
  const QRect screen = widget->screen()->geometry();
  // Drops what creating the window may have logged.
  control.log.clear();
  wnd.SendMessage(WM_SYSCOMMAND, SC_CAPTURE_MAXIMIZE, 0);
  PumpPending();
  EXPECT_TRUE(wnd.IsFullScreen());
  EXPECT_TRUE(widget->isWindow());
  EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(widget->geometry(), screen);
  EXPECT_TRUE(widget->isVisible());
  // The video is laid out at 4:3 over the whole screen.
  const CaptureVideoLayout full = ComputeCaptureVideoLayout(screen.width(), screen.height());
  EXPECT_TRUE(SameRect(wnd.VideoRect(), full.video));
  ASSERT_FALSE(control.log.empty());
  // Only the last entry is compared, because size and move messages during the switch may lay out
  // more than once; the final position is the one that counts.
  EXPECT_EQ(control.log.back(), "Position " + std::to_string(full.video.left) + "," + std::to_string(full.video.top) +
                                    " " + std::to_string(full.video.right - full.video.left) + "x" +
                                    std::to_string(full.video.bottom - full.video.top));
  // A second maximise changes nothing.
  wnd.SendMessage(WM_SYSCOMMAND, SC_CAPTURE_MAXIMIZE, 0);
  EXPECT_EQ(widget->geometry(), screen);
  wnd.Restore();
  PumpPending();
  EXPECT_FALSE(wnd.IsFullScreen());
  EXPECT_FALSE(widget->isWindow());
  EXPECT_EQ(widget->parentWidget(), parent.GetWidget());
  // QRect takes a width and a height, so this is the same place as the rectangle passed to Create.
  EXPECT_EQ(widget->geometry(), QRect(10, 20, 400, 300));
  EXPECT_FALSE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // 400x300 is exactly 4:3, so the picture fills the window again.
  EXPECT_TRUE(SameRect(wnd.VideoRect(), RECT{0, 0, 400, 300}));
  wnd.DestroyWindow();
  parent.DestroyWindow();
}

TEST(CaptureVideoWnd, ThePatternDevicesLiveVideoFillsTheFullScreenWindow) {
  auto moniker = RegisterTestDevice("full screen camera");
  CAvCaptureControl control;
  CFakeVideoOwner owner;
  owner.control = &control;
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 400}));
  CCaptureVideoWnd wnd(0, &owner);
  ASSERT_TRUE(wnd.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 320, 240}));
  ASSERT_EQ(control.Open(moniker, nullptr, parent.GetSafeHwnd(), wnd.GetSafeHwnd(), 0, ""), S_OK);
  // The preview already runs in the child window, so the picture has to follow the window when it
  // leaves its parent.
  ASSERT_EQ(control.StartPreview(), S_OK);
  wnd.Maximize();
  PumpPending();
  ASSERT_TRUE(wnd.IsFullScreen());
  const RECT video = wnd.VideoRect();
  const int width = video.right - video.left;
  // The first and the sixth bar (white and red) across the letterboxed
  // picture at the screen's size.
  const auto showsBars = [&] {
    const QImage shown = ComposeDisplayWindow(wnd.GetSafeHwnd());
    // No image yet, or one narrower than the picture, means that the full-screen window has not
    // been shown at its size; false makes the caller try again.
    if (shown.isNull() || shown.width() < video.right) return false;
    // With eight equal bars, 1/16 of the width is the middle of the first and 11/16 the middle of
    // the sixth. At a width of 1600 the bars are 200 wide and the samples lie at 100 and 1100.
    const QRgb white = shown.pixel(video.left + width / 16, video.top + 20);
    const QRgb red = shown.pixel(video.left + width * 11 / 16, video.top + 20);
    // The limits leave room for small colour shifts on the way from the device to the screen.
    return qRed(white) > 180 && qGreen(white) > 180 && qRed(red) > 180 && qGreen(red) < 20 && qBlue(red) < 20;
  };
  // Frames arrive while messages are pumped, so the pixels are polled and not read once.
  EXPECT_TRUE(PumpUntil(showsBars));
  // The control was opened on the handles of both windows, so it is closed before they are
  // destroyed.
  control.Close();
  wnd.DestroyWindow();
  parent.DestroyWindow();
  UnregisterTestDevice("full screen camera");
}

}  // namespace
