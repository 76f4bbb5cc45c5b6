/*
 * Shows one video across the whole screen and returns once the user has left it. ShowVideo makes
 * the display and the tool window, joins them so that the tool window's player draws into the
 * display, then blocks in the presenter's loop. Media, play state and position come in through the
 * VideoHandOver record and go back through it in OnBack. A timer started in OnCreate drives
 * AutoHide, and m_ended keeps OnBack and AutoHide from acting once the end has begun. The tool
 * window uses both the presenter and the display, so it has to go before either of them.
 */
#include "viewers/video/video_full_screen_wnd.h"

#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

#include "idl/messages.h"
#include "playback/players/haldor_video_player.h"
#include "platform/win/clock.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_messages.h"
#include "viewers/picture/caption_style.h"
#include "viewers/picture/full_screen_presenter.h"
#include "viewers/video/video_hand_over.h"
#include "viewers/viewer_host.h"
#include "viewers/picture/tool_window_slide.h"

namespace {

// The vector is static because the table is handed out as a pointer and has to outlive the call.
// The scroll bar maker is installed here, before the base class can create controls from the rows.
const GraphControlRow* VideoToolTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  return MakeGraphControlTable(table, {
    {"Tool", 3, 0, 0, 0, 0, 0},
    {"Back", 0, kVideoToolBack, 0, 12435, -1, -1},
    {"Scroll_Position", 2, kVideoToolPositionBar, 0, 0, 0, 0},
    {"PreviewVideoAudio", 0, kVideoToolAudio, 0, 0, 0, 0},
    {"SceneBreak", 0, kVideoToolSceneBreak, 0, 0, 0, 0},
    {"SceneMerge", 0, kVideoToolSceneMerge, 0, 0, 0, 0},
    {"PreviewVideoPlayPause", 0, kVideoToolPlayPause, kVideoPlayTip, 0, 0, 0},
    {"Stop", 0, kVideoToolStop, 0, 0, 0, 0},
    {"GoTop", 0, kVideoToolGoTop, 0, 0, 0, 0},
    {"GoEnd", 0, kVideoToolGoEnd, 0, 0, 0, 0},
    {"Backward", 0, kVideoToolBackward, 0, 0, 0, 0},
    {"Forward", 0, kVideoToolForward, 0, 0, 0, 0},
    {"KeyFrame", 0, kVideoToolKeyFrame, 0, 0, 0, 0},
    {"SnapShot", 0, kVideoToolSnapShot, 0, 0, 0, 0},
    {"Scroll_Volume", 2, kVideoToolVolumeBar, 0, 0, 0, 0},
    {"Scroll_ThumbnailView", 2, kVideoToolStripBar, 0, 0, 0, 0},
    {"Rect_Thumb", 4, 0, 0, 0, 0, 0},
    {"Rect_Time", 4, 0, 0, 0, 0, 0},
  });
}

// The values are positional and all plain UINTs: two of them swapped would still compile, but
// would tie a button to another one's command.
constexpr VideoControlIds kVideoToolIds{kVideoToolBack,     kVideoToolAudio,    kVideoToolSceneBreak,
                                        kVideoToolSceneMerge, kVideoToolPlayPause, kVideoToolStop,
                                        kVideoToolGoTop,    kVideoToolGoEnd,    kVideoToolBackward,
                                        kVideoToolForward,  kVideoToolKeyFrame, kVideoToolSnapShot,
                                        kVideoToolPositionBar, kVideoToolVolumeBar, kVideoToolStripBar};

// Built on first use, so a hook can be set however early SetVideoFullScreenHook is called.
VideoFullScreenHook& InstalledVideoFullScreenHook() {
  static VideoFullScreenHook hook;
  return hook;
}

}  // namespace

// The presenter is kept by reference and must outlive the window.
CPreviewVideoFullScreenWnd::CPreviewVideoFullScreenWnd(IViewerHost& host, CFullScreenPresenter& presenter)
    : CVideoControlsWnd("PreviewVideoFullScreen", VideoToolTable(), kVideoToolIds, host), m_presenter(presenter) {
  // The default source reads the real pointer; SetCursorSource replaces it.
  m_cursor = [] { return GetCursorPos(); };
}

// The alive flag that AutoHide hands to the slide turns false before anything is torn down. It
// sits in a shared_ptr, so it can outlast the window.
CPreviewVideoFullScreenWnd::~CPreviewVideoFullScreenWnd() {
  *m_alive = false;
  if (GetPlayer() != nullptr) GetPlayer()->Stop(FALSE);
  // The display would otherwise keep a pointer to a player that goes with this window. It also
  // means that the display must still exist here.
  if (m_display != nullptr) m_display->SetPlayer(nullptr);
  DestroyWindow();
  // The scope was given the bare pointer of m_toolTip, so it ends while that control still exists.
  m_toolTipScope.reset();
}

void CPreviewVideoFullScreenWnd::SetDisplay(CVideoDisplayWnd* display) {
  m_display = display;
  if (m_display != nullptr) m_display->SetPlayer(GetPlayer());
}

int CPreviewVideoFullScreenWnd::OnCreate(const CREATESTRUCT& create) {
  // The buttons made from here on show their tips through this window's
  // control, which stays above the full-screen picture.
  m_toolTip = std::make_unique<CToolTipCtrl>();
  m_toolTipScope = std::make_unique<CGraphToolTipScope>(m_toolTip.get());
  // The mouse over this window and its controls reaches the tips first,
  // so that they follow it from button to button.
  m_toolTip->RelayMouseOf(this);
  // The tip scope above has to be in place before the base class and CreateControls make any
  // button.
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  if (CreateControls("Tool") < 0) return -1;
  RECT client{};
  GetClientRect(&client);
  RECT thumb{};
  GetLayout().FindRect("Rect_Thumb", &thumb);
  // The gap right of the strip is kept so that OnSize can stretch the strip to any width: a client
  // width of 1000 with the thumb rectangle ending at 900 gives 100, and a window 1920 wide then
  // ends the strip at 1820.
  m_stripRightMargin = client.right - thumb.right;
  GetLayout().FindRect("Rect_Time", &m_timeRect);
  if (CGraphButton* back = GetButton("Back")) SetViewerCaptionStyle(*back);
  SetFocus();
  StartAutoHide(kVideoToolHidePeriod);
  return 0;
}

// The strip stretches with the window, while the time code keeps its size and moves by the
// difference from the design size. A design 1000 wide shown at 1920 moves it 920 to the right. The
// move starts from the rectangle stored in OnCreate, not from the present place, so repeated
// sizing does not add up.
void CPreviewVideoFullScreenWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  const RECT design = GetDesignRect();
  const int dx = cx - design.Width();
  const int dy = cy - design.Height();
  // The checks cover a size that arrives before the controls have their windows.
  if (CSceneStrip* strip = GetStrip(); strip != nullptr && strip->GetSafeHwnd() != nullptr) {
    const RECT r = ChildRectInParent(strip);
    strip->MoveWindow(r.left, r.top, cx - m_stripRightMargin - r.left, r.Height(), TRUE);
  }
  // Comes after the strip's move, since the scroll bar depends on the strip's new width.
  UpdateStripScrollBar();
  if (CTimeCodeEdit* time = GetTimeCode(); time != nullptr && time->GetSafeHwnd() != nullptr) {
    time->MoveWindow(m_timeRect.left + dx, m_timeRect.top + dy, m_timeRect.Width(), m_timeRect.Height(), TRUE);
  }
}

void CPreviewVideoFullScreenWnd::Start() {
  ResumeHandOver();
  // SetDisplay handed the player over before the record was taken up; it is handed over again in
  // case ResumeHandOver changed it.
  if (m_display != nullptr) m_display->SetPlayer(GetPlayer());
}

void CPreviewVideoFullScreenWnd::OnPlayEnded() {
  // Whatever the state before, the end stops and rewinds.
  SetPlayState(kVideoPlaying);
  CVideoControlsWnd::OnPlayEnded();
}

// Back, Esc and a double click on the display all end here, so m_ended lets only the first one
// through.
void CPreviewVideoFullScreenWnd::OnBack() {
  if (m_ended) return;
  StopAutoHide();
  m_ended = true;
  CVideoHandOver& record = VideoHandOver();
  record.mediaId = GetStrip()->GetId(-1);
  // State and position are read before StopPlaybackQuiet, which would lose them. Without a player
  // or an item the record says stopped at 0, so no values of an earlier presentation remain in it.
  if (GetPlayer() != nullptr && GetItem() != nullptr) {
    record.playState = GetPlayState();
    record.position = GetPlayer()->GetPosition();
  } else {
    record.playState = kVideoStopped;
    record.position = 0;
  }
  StopPlaybackQuiet(false);
  // Posted, not sent: the source handles it from its message loop, when the record is already
  // complete.
  if (CWindow* source = m_presenter.GetSource(); source != nullptr && source->GetSafeHwnd() != nullptr) {
    ::PostMessage(source->GetSafeHwnd(), WM_PREVIEW_NOTIFY, 0, 0);
  }
  m_presenter.Restore();
}

BOOL CPreviewVideoFullScreenWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kVideoToolSnapShot) {
    // The bar stays while the snapshot asks and saves.
    StopAutoHide();
    Snapshot();
    // The presentation may end while the snapshot asks, so the timer restarts only for a window
    // that is still up.
    if (!m_ended && GetSafeHwnd() != nullptr) StartAutoHide(kVideoToolHidePeriod);
    return TRUE;
  }
  return CVideoControlsWnd::OnCommand(wParam, lParam);
}

bool CPreviewVideoFullScreenWnd::HandleKey(UINT vk) {
  if (vk == VK_ESCAPE) {
    OnBack();
    return true;
  }
  return CVideoControlsWnd::HandleKey(vk);
}

// ---- auto-hide ------------------------------------------------------------------------------------

void CPreviewVideoFullScreenWnd::StartAutoHide(UINT period) {
  SetTimer(kVideoToolHideTimer, period);
  m_autoHidePeriod = period;
}

// A period of 0 tells GetAutoHidePeriod's callers that no timer runs.
void CPreviewVideoFullScreenWnd::StopAutoHide() {
  KillTimer(kVideoToolHideTimer);
  m_autoHidePeriod = 0;
}

void CPreviewVideoFullScreenWnd::OnTimer(UINT_PTR id) {
  if (id == kVideoToolHideTimer) {
    AutoHide();
    return;
  }
  CVideoControlsWnd::OnTimer(id);
}

// With the pointer over the window nothing changes and the timer keeps running, so the next tick
// tries again. Right and bottom edges count as outside: for a window from 960 to 1080, y = 960 is
// inside and y = 1080 is not.
void CPreviewVideoFullScreenWnd::AutoHide() {
  if (m_sliding || m_ended || GetSafeHwnd() == nullptr) return;
  RECT r{};
  GetWindowRect(&r);
  const POINT cursor = m_cursor ? m_cursor() : POINT{-1, -1};
  if (cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom) return;
  // The timer rests during the slide, so that no second try starts; the callback below lets the
  // slide start it again.
  StopAutoHide();
  SlideToolWindowAway(*this, r, CToolSlideFlags{m_sliding, m_mouseMoved, m_ended}, m_alive, m_slidePause, {},
                      [this](UINT period) { StartAutoHide(period); }, kVideoToolHidePeriod);
}

// Noted for the slide, which gets this flag from AutoHide.
void CPreviewVideoFullScreenWnd::OnMouseMove(UINT flags, POINT point) {
  m_mouseMoved = true;
  CVideoControlsWnd::OnMouseMove(flags, point);
}

void CPreviewVideoFullScreenWnd::DisplayMouseMoved() { m_presenter.ShowToolBars(); }

// A control that the skin's layout lacks is left out instead of being added as null. The strip
// becomes a page of its own, but only if it is visible at the time of this call.
void CPreviewVideoFullScreenWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  CGraphLayout& layout = GetLayout();
  if (CGraphScrollBar* bar = GetPositionBar()) focus.AddControl(this, bar, bar);
  for (const char* name : {"Back", "PreviewVideoPlayPause", "Stop", "GoTop", "GoEnd", "Backward", "Forward",
                           "KeyFrame", "SnapShot", "PreviewVideoAudio"}) {
    if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
  }
  if (CGraphScrollBar* bar = GetVolumeBar()) focus.AddControl(this, bar, bar);
  for (const char* name : {"SceneBreak", "SceneMerge"}) {
    if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
  }
  if (CGraphScrollBar* bar = GetStripBar()) focus.AddControl(this, bar, bar);
  if (GetStrip()->IsWindowVisible()) focus.RegisterPage(GetStrip(), FALSE);
}

// ---- the presentation --------------------------------------------------------------------------------

VideoFullScreenHook SetVideoFullScreenHook(VideoFullScreenHook hook) {
  // The old hook is moved out before the new one takes its place, so the caller can put it back
  // later.
  VideoFullScreenHook before = std::move(InstalledVideoFullScreenHook());
  InstalledVideoFullScreenHook() = std::move(hook);
  return before;
}

bool ShowVideo(IViewerHost& host, CWindow* owner, CWindow* source,
               std::function<void(CPreviewVideoFullScreenWnd&)> onShown) {
  CFullScreenPresenter presenter(host);
  auto display = std::make_unique<CVideoDisplayWnd>();
  auto tool = std::make_unique<CPreviewVideoFullScreenWnd>(host, presenter);
  const RECT screen = GetScreenRectOf(owner);
  CPreviewVideoFullScreenWnd* shown = tool.get();
  // The callback holds a bare pointer to the tool window, which is good until tool.reset() after
  // the loop. The screen is measured anew on each call, in case it has changed since the start.
  presenter.BeginPresentation(owner, source, [shown, owner] {
    if (shown->GetSafeHwnd() == nullptr) return;
    shown->SendMessage(WM_MOUSEMOVE, 0, 0);
    const RECT area = GetScreenRectOf(owner);
    const int height = shown->GetDesignHeight();
    shown->MoveWindow(area.left, area.bottom - height, area.Width(), height, TRUE);
    shown->ShowWindow(SW_SHOW);
  });
  display->SetFullScreen(true);
  display->SetOwner(tool.get());
  if (!display->Create(owner, WS_POPUP | WS_VISIBLE, screen)) return false;
  // The media is set before the window is created, so that it is known while the controls are
  // made.
  tool->SetCurrentMediaId(VideoHandOver().mediaId);
  // Created hidden and without size; it is placed and shown only after Start has taken the record
  // up. On an early return the locals go in reverse order: tool window, display, presenter.
  if (!tool->CreateAt(owner, WS_POPUP, 0, 0, 0, 0)) return false;
  if (QWidget* widget = tool->GetWidget()) widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  tool->SetDisplay(display.get());
  tool->Start();
  const int height = tool->GetDesignHeight();
  // The window sits on the bottom edge: a screen ending at 1080 and a design height of 120 put its
  // top at 960.
  tool->MoveWindow(screen.left, screen.bottom - height, screen.Width(), height, TRUE);
  tool->ShowWindow(SW_SHOW);
  // A copy, so a hook exchanged during the presentation does not affect this one.
  const auto hook = InstalledVideoFullScreenHook();
  if (onShown || hook) {
    // The zero timer fires once the loop below runs. With the tool's widget as its context, it is
    // dropped if that widget goes first.
    QTimer::singleShot(0, tool->GetWidget(), [shown, onShown, hook] {
      if (onShown) onShown(*shown);
      if (hook) hook(*shown);
    });
  }
  presenter.RunPresentation();
  // The player stops before the display it paints into goes.
  tool.reset();
  display.reset();
  return true;
}
