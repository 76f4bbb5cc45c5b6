/*
 * Builds the video page's window from a named skin layout and joins it to the shared video
 * controls in CVideoControlsWnd. Creation places the display and the control panel, then a short
 * timer opens the current media and starts it, so playback begins only after the window exists.
 * Commands pass through OnCommand, which keeps full screen and delete here and leaves the rest to
 * the base. Going to full screen writes a shared hand-over record before the page's player stops,
 * and WM_PREVIEW_NOTIFY later makes the page resume from it.
 */
#include "viewers/video/preview_video_wnd.h"

#include <vector>

#include "idl/messages.h"
#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "playback/players/haldor_video_player.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/controls/time_code_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"
#include "viewers/picture/caption_style.h"
#include "viewers/video/video_full_screen_wnd.h"
#include "viewers/video/video_hand_over.h"
#include "viewers/viewer_host.h"

namespace {

// The rows tie layout names to command ids: those whose second value is 0 or 2 carry a kVideoPage
// id, those with 3 or 4 carry none. The vector is static because the constructor passes the
// returned pointer on to the base, after this call has ended. The scroll bar maker is installed
// before the rows are made.
const GraphControlRow* VideoPageTable() {
  static std::vector<GraphControlRow> table;
  InstallGraphScrollBarMaker();
  return MakeGraphControlTable(table, {
    {"Top", 3, 0, 0, 0, 0, 0},
    {"Rect_Title", 4, 0, 0, 0, 0, 0},
    {"Back", 0, kVideoPageBack, 0, 12440, 30, -1},
    {"FullScreen", 0, kVideoPageFullScreen, 12304, 0, 0, 0},
    {"Delete", 0, kVideoPageDelete, 12410, 0, 0, 0},
    {"PreviewRect", 4, 0, 0, 0, 0, 0},
    {"ControlPanel", 3, 0, 0, 0, 0, 0},
    {"Scroll_Position", 2, kVideoPagePositionBar, 0, 0, 0, 0},
    {"Rect_Time", 4, 0, 0, 0, 0, 0},
    {"PreviewVideoPlayPause", 0, kVideoPagePlayPause, kVideoPlayTip, 0, 0, 0},
    {"Stop", 0, kVideoPageStop, 0, 0, 0, 0},
    {"GoTop", 0, kVideoPageGoTop, 0, 0, 0, 0},
    {"GoEnd", 0, kVideoPageGoEnd, 0, 0, 0, 0},
    {"Backward", 0, kVideoPageBackward, 0, 0, 0, 0},
    {"Forward", 0, kVideoPageForward, 0, 0, 0, 0},
    {"KeyFrame", 0, kVideoPageKeyFrame, 0, 0, 0, 0},
    {"SnapShot", 0, kVideoPageSnapShot, 0, 0, 0, 0},
    {"SceneBreak", 0, kVideoPageSceneBreak, 0, 0, 0, 0},
    {"SceneMerge", 0, kVideoPageSceneMerge, 0, 0, 0, 0},
    {"PreviewVideoAudio", 0, kVideoPageAudio, 0, 0, 0, 0},
    {"Scroll_Volume", 2, kVideoPageVolumeBar, 0, 0, 0, 0},
    {"Rect_Thumb", 4, 0, 0, 0, 0, 0},
    {"Scroll_ThumbnailView", 2, kVideoPageStripBar, 0, 0, 0, 0},
  });
}

// Filled by position, so the order must follow the fields of VideoControlIds. The ids share one
// type, and two swapped entries would still compile. Full screen and delete are left out because
// OnCommand handles them in this class.
constexpr VideoControlIds kVideoPageIds{kVideoPageBack,     kVideoPageAudio,      kVideoPageSceneBreak,
                                        kVideoPageSceneMerge, kVideoPagePlayPause, kVideoPageStop,
                                        kVideoPageGoTop,    kVideoPageGoEnd,      kVideoPageBackward,
                                        kVideoPageForward,  kVideoPageKeyFrame,   kVideoPageSnapShot,
                                        kVideoPagePositionBar, kVideoPageVolumeBar, kVideoPageStripBar};

}  // namespace

CPreviewVideoWnd::CPreviewVideoWnd(IViewerHost& host)
    : CVideoControlsWnd("PreviewVideo", VideoPageTable(), kVideoPageIds, host) {}

// The order matters: the player stops first, then the display drops its pointer to it, and the
// windows go while m_display still exists. DestroyWindow is called here, in the body, so messages
// sent during destruction still reach this class's overrides. Either pointer may be null when
// creation or opening never got that far.
CPreviewVideoWnd::~CPreviewVideoWnd() {
  if (CHaldorVideoPlayer* player = GetPlayer()) player->Stop(FALSE);
  if (m_display) m_display->SetPlayer(nullptr);
  DestroyWindow();
  m_display.reset();
}

// Returns -1 when the base, the display or the control panel can't be created. "PreviewRect" is
// required, as the display window is placed on it.
int CPreviewVideoWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  LOGFONT font{};
  InitLogFont(&font, -15, 700, 1, 0, 0, 6, 0, "Tahoma");
  m_titleFont = CFont::CreateFontIndirect(font);
  CGraphLayout& layout = GetLayout();
  if (!layout.FindRect("PreviewRect", &m_displayRect)) return CreationFails("PreviewRect");
  // The size at creation is kept apart because OnSize adds the window's growth to it each time.
  m_displaySize = SIZE{m_displayRect.Width(), m_displayRect.Height()};
  m_display = std::make_unique<CVideoDisplayWnd>();
  m_display->SetOwner(this);
  if (!m_display->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, m_displayRect)) return CreationFails("PreviewRect");
  if (CreateControls("ControlPanel") < 0) return -1;
  layout.FindRect("Rect_Thumb", &m_stripRect);
  layout.FindRect("Rect_Time", &m_timeRect);
  if (CGraphButton* back = GetButton("Back")) SetViewerCaptionStyle(*back);
  SetFocus();
  // Opening the media is put off to the timer, so OnCreate returns before any playback starts.
  SetTimer(kVideoPageStartTimer, kVideoPageStartDelay);
  return 0;
}

void CPreviewVideoWnd::OnTimer(UINT_PTR id) {
  if (id != kVideoPageStartTimer) {
    CVideoControlsWnd::OnTimer(id);
    return;
  }
  // A window timer repeats until it is killed, so this makes the start happen once. Playback is
  // toggled only when OpenMedia returns 1.
  KillTimer(kVideoPageStartTimer);
  if (OpenMedia(GetCurrentMediaId()) == 1) TogglePlay();
}

// Positions are worked out from the stored rectangles and not from the current ones, so repeated
// resizing adds up no error. With a design size of 1000 x 700 and a client area of 1200 x 800, dx
// is 200 and dy is 100: the display grows by both, the time code moves by both and keeps its size,
// and the strip moves down 100 and widens by 200.
void CPreviewVideoWnd::OnSize(UINT type, int cx, int cy) {
  CVideoControlsWnd::OnSize(type, cx, cy);
  // A size message can come before OnCreate has made the display, and then there is nothing to
  // place yet.
  if (!m_display || m_display->GetSafeHwnd() == nullptr) return;
  const RECT design = GetDesignRect();
  const int dx = cx - design.Width();
  const int dy = cy - design.Height();
  m_display->MoveWindow(m_displayRect.left, m_displayRect.top, m_displaySize.cx + dx, m_displaySize.cy + dy, TRUE);
  // The time code sits 8 pixels right of and 3 above "Rect_Time"'s corner.
  if (CTimeCodeEdit* time = GetTimeCode(); time != nullptr && time->GetSafeHwnd() != nullptr) {
    time->MoveWindow(m_timeRect.left + 8 + dx, m_timeRect.top - 3 + dy, m_timeRect.Width(), m_timeRect.Height(), TRUE);
  }
  if (CSceneStrip* strip = GetStrip(); strip != nullptr && strip->GetSafeHwnd() != nullptr) {
    strip->MoveWindow(m_stripRect.left, m_stripRect.top + dy, m_stripRect.Width() + dx, m_stripRect.Height(), TRUE);
  }
  // Comes last, when the strip already has its new width.
  UpdateStripScrollBar();
}

// The title is drawn after the base has painted, so it lies on top of the page. A layout without
// "Rect_Title" simply shows no title.
void CPreviewVideoWnd::OnPaint(CDC& dc) {
  CVideoControlsWnd::OnPaint(dc);
  RECT title{};
  if (!GetLayout().FindRect("Rect_Title", &title)) return;
  dc.SetBkMode(TRANSPARENT);
  if (m_titleFont) dc.SelectObject(m_titleFont.get());
  dc.SetTextColor(m_titleColour);
  dc.DrawText(LoadSkinText(kVideoPageTitleText), &title, DT_SINGLELINE | DT_VCENTER);
}

void CPreviewVideoWnd::OnBack() { Host().CloseSinglePage(); }

void CPreviewVideoWnd::StopPlayback() {
  StopWithRewind();
  OpenMedia(GetCurrentMediaId());
}

// Fills every field of the shared record on both paths, so no value from an earlier hand-over
// survives.
void CPreviewVideoWnd::OnFullScreen() {
  CVideoHandOver& record = VideoHandOver();
  record.mediaId = GetStrip()->GetId(-1);
  if (GetPlayer() != nullptr && GetItem() != nullptr) {
    // State and position are read before the player stops and SetPlayState overwrites the state;
    // read later, the record would say the video was stopped.
    record.playState = GetPlayState();
    record.position = GetPlayer()->GetPosition();
    GetPlayer()->Stop(FALSE);
    SetPlayState(kVideoStopped);
  } else {
    record.playState = kVideoStopped;
    record.position = 0;
  }
  // With no media there is nothing to present, but the player has already been stopped by now.
  if (record.mediaId == -1) return;
  ShowVideo(Host(), Host().GetMainWindow(), this);
}

// The command id is in the low word of wParam. A new page button needs a case here unless the base
// knows its id through kVideoPageIds.
BOOL CPreviewVideoWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kVideoPageFullScreen:
      OnFullScreen();
      return TRUE;
    case kVideoPageDelete:
      GetStrip()->DeleteCurrent();
      return TRUE;
    default:
      return CVideoControlsWnd::OnCommand(wParam, lParam);
  }
}

// The notify message ends here, while WM_CLOSE only stops a playing video and then goes on to the
// base, which still has to handle the closing.
LRESULT CPreviewVideoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PREVIEW_NOTIFY:
      ResumeHandOver();
      return 0;
    case WM_CLOSE:
      if (GetPlayer() != nullptr && GetPlayState() == kVideoPlaying) GetPlayer()->Stop(FALSE);
      break;
    default:
      break;
  }
  return CVideoControlsWnd::WindowProc(message, wParam, lParam);
}

// The page is registered before its controls are added to it. The controls are then added group by
// group, with the scroll bars between the buttons, so moving a line changes the order the focus
// manager receives.
void CPreviewVideoWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  CGraphLayout& layout = GetLayout();
  // Names must match those in VideoPageTable. A name that finds no button is skipped silently, so
  // a misspelt one just leaves its button out of the focus handling.
  const auto add = [&](const char* name) {
    if (CWindow* button = layout.FindButton(name)) focus.AddControl(this, button, layout.FindButtonElement(name));
  };
  for (const char* name : {"Back", "FullScreen", "Delete"}) add(name);
  if (CGraphScrollBar* bar = GetPositionBar()) focus.AddControl(this, bar, bar);
  for (const char* name : {"PreviewVideoPlayPause", "Stop", "GoTop", "GoEnd", "Backward", "Forward", "KeyFrame",
                           "SnapShot", "PreviewVideoAudio"}) {
    add(name);
  }
  if (CGraphScrollBar* bar = GetVolumeBar()) focus.AddControl(this, bar, bar);
  for (const char* name : {"SceneBreak", "SceneMerge"}) add(name);
  if (CGraphScrollBar* bar = GetStripBar()) focus.AddControl(this, bar, bar);
  // The strip is registered as a page of its own, and only if it is visible at this moment.
  if (GetStrip()->IsWindowVisible()) focus.RegisterPage(GetStrip(), FALSE);
}
