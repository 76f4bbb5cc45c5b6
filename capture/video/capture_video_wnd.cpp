/*
 * Fits a capture control's 4:3 picture into a window, moves that window to full screen and back,
 * and turns media keys into owner commands. Size and move messages lead to Layout, which asks
 * Control() for the control in use, computes the rectangles and hands them over. Maximize, Restore
 * and the double-click only post WM_SYSCOMMAND; WindowProc makes the switch and lays out again
 * when the message arrives. The m_useExplicit flag decides whose control is used and whether
 * double-clicks and media keys act.
 */
#include "capture/video/capture_video_wnd.h"

#include "capture/base/dv_capture_events.h"
#include "components/capture/av_control.h"
#include "platform/ui/window/messages.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>

// Compares height * 4 with width * 3, in 64 bits against overflow, to find where space is left
// over. For 800x450, 1800 < 2400: the picture is 600 wide and starts at 100, with bars at the
// sides. For 640x600 it is 480 high and starts at 60, with bars above and below. An exact 4:3 size
// takes the second branch and gets bars of zero height.
CaptureVideoLayout ComputeCaptureVideoLayout(int width, int height) {
  CaptureVideoLayout layout{};
  if (static_cast<long long>(height) * 4 < static_cast<long long>(width) * 3) {
    const int videoWidth = static_cast<int>(static_cast<long long>(height) * 4 / 3);
    // The halving rounds down, so an odd pixel goes to the second bar: a width of 801 at height
    // 450 gives bars of 100 and 101.
    const int left = (width - videoWidth) / 2;
    layout.video = {left, 0, left + videoWidth, height};
    layout.bars[0] = {0, 0, left, height};
    layout.bars[1] = {left + videoWidth, 0, width, height};
  } else {
    const int videoHeight = static_cast<int>(static_cast<long long>(width) * 3 / 4);
    const int top = (height - videoHeight) / 2;
    layout.video = {0, top, width, top + videoHeight};
    layout.bars[0] = {0, 0, width, top};
    layout.bars[1] = {0, top + videoHeight, width, height};
  }
  return layout;
}

LRESULT RunCaptureMediaKey(bool tv, ICaptureVideoOwner* owner, int command) {
  if (!owner || command < 8 || command > 52) return 0;
  switch (command) {
    case APPCOMMAND_VOLUME_MUTE:
      owner->RunCommand(tv ? kTvCmdMute : kDvCmdMute);
      return 1;
    case APPCOMMAND_VOLUME_DOWN:
      owner->VolumeDown();
      return 1;
    case APPCOMMAND_VOLUME_UP:
      owner->VolumeUp();
      return 1;
    case APPCOMMAND_MEDIA_STOP:
      if (!tv) {
        owner->RunCommand(kDvCmdStopAll);
        return 1;
      }
      // A TV owner is told to stop only while it records; a DV owner gets its stop command in any
      // state.
      if (!owner->IsRecording()) return 0;
      owner->RunCommand(kTvCmdStopAll);
      return 1;
    case APPCOMMAND_MEDIA_PLAY_PAUSE:
      if (tv) return 0;
      owner->RunCommand(kDvCmdPlayPause);
      // One command serves both play and pause, so the new state is worked out here: playing
      // becomes paused, and any other state, fast forward and rewind included, becomes playing.
      owner->SetTransportState(owner->GetTransportState() == kTransportPlaying ? kTransportPaused : kTransportPlaying);
      return 1;
    case APPCOMMAND_MEDIA_PLAY:
      // The command toggles, so sending it while the tape already plays would pause it.
      if (tv || owner->GetTransportState() == kTransportPlaying) return 0;
      owner->RunCommand(kDvCmdPlayPause);
      owner->SetTransportState(kTransportPlaying);
      return 1;
    case APPCOMMAND_MEDIA_PAUSE:
      if (tv || owner->GetTransportState() != kTransportPlaying) return 0;
      owner->RunCommand(kDvCmdPlayPause);
      owner->SetTransportState(kTransportPaused);
      return 1;
    case APPCOMMAND_MEDIA_RECORD:
      if (owner->IsRecording()) return 0;
      owner->RunCommand(tv ? kTvCmdRecord : kDvCmdRecord);
      return 1;
    case APPCOMMAND_MEDIA_FAST_FORWARD:
      if (tv) return 1;
      owner->RunCommand(kDvCmdFastForward);
      owner->SetTransportState(kTransportFastForward);
      return 1;
    case APPCOMMAND_MEDIA_REWIND:
      if (tv) return 0;
      owner->RunCommand(kDvCmdRewind);
      owner->SetTransportState(kTransportRewind);
      return 1;
    case APPCOMMAND_MEDIA_CHANNEL_UP:
    case APPCOMMAND_MEDIA_CHANNEL_DOWN:
      if (!tv) return 0;
      owner->RunCommand(command == APPCOMMAND_MEDIA_CHANNEL_UP ? kTvCmdChannelUp : kTvCmdChannelDown);
      return 1;
    default:
      return 0;
  }
}

CCaptureVideoWnd::CCaptureVideoWnd(int tv, ICaptureVideoOwner* owner) : m_tv(tv), m_owner(owner) {
  SetBackgroundColor(RGB(0, 0, 0));
}

// Takes effect at the next layout, as nothing is repositioned here. The pointer is not owned and
// must stay valid until it is replaced.
void CCaptureVideoWnd::SetControl(IAvControl* control, int useExplicit) {
  m_explicitControl = control;
  m_useExplicit = useExplicit;
}

IAvControl* CCaptureVideoWnd::Control() const {
  // With the flag set a null control is returned as it is, without falling back to the owner's;
  // Layout then does nothing.
  if (m_useExplicit) return m_explicitControl;
  return m_owner ? m_owner->GetCurrentControl() : nullptr;
}

void CCaptureVideoWnd::Layout(bool restartPreview) {
  IAvControl* control = Control();
  if (!control) return;
  RECT client{};
  GetClientRect(&client);
  const CaptureVideoLayout layout =
      ComputeCaptureVideoLayout(client.right - client.left, client.bottom - client.top);
  if (restartPreview) {
    control->StartPreview();
    ShowWindow(SW_HIDE);
    int input = 0;
    // Writes the value just read back to the restarted control; if the read fails, nothing is
    // written.
    if (SUCCEEDED(control->GetValue(18, &input))) control->SetValue(18, input);
    ShowWindow(SW_SHOW);
  }
  m_video = layout.video;
  // This call takes a width and a height, while the value below takes the rectangle's edges:
  // 600x450 at 100,0 here is {100, 0, 700, 450} there.
  control->SetVideoPosition(layout.video.left, layout.video.top, layout.video.right - layout.video.left,
                            layout.video.bottom - layout.video.top);
  control->SetValueData(11, &layout.video, sizeof layout.video);
  for (const RECT& bar : layout.bars) InvalidateRect(&bar, TRUE);
}

void CCaptureVideoWnd::Refresh() { Layout(true); }

struct CCaptureVideoWnd::SavedPlace {
  // Becomes null if the parent widget is destroyed meanwhile, so LeaveFullScreen never passes on a
  // dangling pointer.
  QPointer<QWidget> parent;
  QRect geometry;
  Qt::WindowFlags flags;
};

CCaptureVideoWnd::~CCaptureVideoWnd() {
  // A full-screen window is a window of its own: it goes with the object.
  DestroyWindow();
}

void CCaptureVideoWnd::EnterFullScreen() {
  QWidget* widget = GetWidget();
  // A second call must stop here, or the full-screen geometry would overwrite the saved place.
  if (widget == nullptr || m_fullScreen) return;
  QScreen* screen = widget->screen();
  if (screen == nullptr) return;
  m_saved = std::make_unique<SavedPlace>(SavedPlace{widget->parentWidget(), widget->geometry(), widget->windowFlags()});
  // Read before setParent, which hides the widget; a window that was hidden stays hidden.
  const bool visible = widget->isVisible();
  widget->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  widget->setGeometry(screen->geometry());
  m_fullScreen = true;
  if (visible) {
    widget->show();
    widget->raise();
  }
}

void CCaptureVideoWnd::LeaveFullScreen() {
  QWidget* widget = GetWidget();
  if (widget == nullptr || !m_fullScreen || !m_saved) return;
  const bool visible = widget->isVisible();
  widget->setParent(m_saved->parent.data(), m_saved->flags);
  widget->setGeometry(m_saved->geometry);
  m_saved.reset();
  m_fullScreen = false;
  if (visible) widget->show();
}

void CCaptureVideoWnd::Maximize() {
  // Set before the message is handled, so a double-click in between already picks the restore
  // command. m_topmost and the window itself follow in WindowProc.
  m_maximized = true;
  PostMessage(WM_SYSCOMMAND, SC_CAPTURE_MAXIMIZE, 0);
}

void CCaptureVideoWnd::Restore() {
  if (!m_maximized) return;
  m_maximized = false;
  PostMessage(WM_SYSCOMMAND, SC_CAPTURE_RESTORE, 0);
}

LRESULT CCaptureVideoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
    case WM_MOVE:
      Layout(false);
      break;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved and masked off: 0xF122 still matches
      // 0xF120.
      if ((wParam & 0xFFF0) == SC_CAPTURE_RESTORE) {
        m_maximized = false;
        m_topmost = false;
        LeaveFullScreen();
        Layout(false);
      } else if ((wParam & 0xFFF0) == SC_CAPTURE_MAXIMIZE) {
        m_maximized = true;
        m_topmost = true;
        EnterFullScreen();
        Layout(false);
      }
      break;
    case WM_LBUTTONDBLCLK:
      if (!m_useExplicit) PostMessage(WM_SYSCOMMAND, m_maximized ? SC_CAPTURE_RESTORE : SC_CAPTURE_MAXIMIZE, 0);
      return 0;
    case WM_KEYDOWN:
      return 0;
    case WM_APPCOMMAND:
      if (m_useExplicit) return 0;
      // The command shares the high word with the input device bits, which the mask removes:
      // 0x8008 gives 8.
      return RunCaptureMediaKey(m_tv != 0, m_owner, (HIWORD(static_cast<DWORD_PTR>(lParam)) & 0x0FFF));
    default:
      break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}
