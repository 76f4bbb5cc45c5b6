/*
 * Runs full-screen viewing of pictures, slide shows and DVD playback over an owner window.
 * CFullScreenPresenter owns the picture view, the slide-show window, the tool window and the DVD
 * bar, and its showing methods block in the owner's modal loop until Restore ends it. The tool
 * window turns buttons, keys, media commands and strip scrolling into calls on the presenter, and
 * the presenter reads paths and the current index back from the tool window's strip. Two flags
 * steer the whole: the library mode decides whether an item is a media id or a strip index, and
 * the running flag decides which tool bar is up. Both must be set before the tool window is
 * created, because its OnCreate builds from them.
 */
#include "viewers/picture/full_screen_presenter.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

#include "idl/messages.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "platform/win/trace_file.h"
#include "library/helpers/media_links.h"
#include "library/media_library.h"
#include "platform/win/clock.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_messages.h"
#include "viewers/picture/caption_style.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/preview_picture_wnd.h"
#include "viewers/picture/thumbnail_strip.h"
#include "viewers/viewer_host.h"
#include "viewers/picture/tool_window_slide.h"

namespace {

// Filled once and then shared. The table has one entry more than rows, and that last entry stays
// empty to mark the end, so a further row needs a larger array.
const GraphControlRow* ToolWindowTable() {
  static GraphControlRow table[8];
  // An empty first name means the table has not been filled yet.
  if (table[0].name[0] == 0) {
    InstallGraphScrollBarMaker();
    struct Row {
      const char* name;
      std::int32_t kind;
      UINT id;
      int caption;
    };
    const Row rows[] = {{"Tool", 3, 0, 0},
                        {"Rect_Panel", 4, 0, 0},
                        {"Rect_Thumb", 4, 0, 0},
                        {"Back", 0, kFullScreenBack, 12435},
                        {"SlideShow", 0, kFullScreenSlideShow, 12446},
                        {"Scroll_ThumbnailView", 2, kFullScreenScrollBar, 0},
                        {"PreviewRect", 4, 0, 0}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      std::snprintf(table[i].name, sizeof(table[i].name), "%s", rows[i].name);
      table[i].kindHint = rows[i].kind;
      table[i].controlId = static_cast<std::int32_t>(rows[i].id);
      table[i].captionId = rows[i].caption;
      table[i].captionX = -1;
      table[i].captionY = -1;
    }
  }
  return table;
}


}  // namespace

// ---- the tool window -----------------------------------------------------------------------------

CPreviewPictureFullScreenWnd::CPreviewPictureFullScreenWnd(IViewerHost& host, CFullScreenPresenter& presenter)
    : CGraphWnd("PreviewPictureFullScreen", ToolWindowTable()),
      m_host(host),
      m_presenter(presenter),
      m_strip(std::make_unique<CThumbnailStrip>()) {
  m_strip->SetOwner(this);
  // The cursor is read through this function object, so AutoHide depends on m_cursor and not on
  // the system call itself.
  m_cursor = [] { return GetCursorPos(); };
}

// The alive flag, which SlideToolWindowAway also receives, goes false before anything is torn
// down. The bars and the strip are children that refer to this window, so they go before
// DestroyWindow. The tool tip scope is released last, after the window's own buttons.
CPreviewPictureFullScreenWnd::~CPreviewPictureFullScreenWnd() {
  *m_alive = false;
  m_enjoyTool.reset();
  m_browseTool.reset();
  m_strip.reset();
  DestroyWindow();
  // The main window's tool tips serve the skin buttons again.
  m_toolTipScope.reset();
}

// The mode is kept here as well as in the strip because OnCreate reads it to decide which tool
// bars to make. Changing it after creation does not add or remove a bar.
void CPreviewPictureFullScreenWnd::SetLibraryMode(bool library) {
  m_libraryMode = library;
  m_strip->SetLibraryMode(library);
}

CGraphButton* CPreviewPictureFullScreenWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

int CPreviewPictureFullScreenWnd::GetDesignWidth() const { return GetDesignRect().Width(); }
int CPreviewPictureFullScreenWnd::GetDesignHeight() const { return GetDesignRect().Height(); }

CMediaLibrary* CPreviewPictureFullScreenWnd::GetStripLibrary() { return m_host.GetMediaLibrary(); }

CPictureViewWnd* CPreviewPictureFullScreenWnd::GetBrowseView() { return m_presenter.GetView(); }

ISlideShowWindow* CPreviewPictureFullScreenWnd::GetSlideShowWindow() { return m_presenter.GetSlideShow(); }

// Returns -1 so that OnCreate can trace the missing element and fail in one statement.
int CPreviewPictureFullScreenWnd::CreationFails(const char* element) {
  WriteTrace(0, "The full-screen tool window cannot be made: the skin has no \"%s\"\n", element);
  return -1;
}

void CPreviewPictureFullScreenWnd::SetCaption(UINT text) {
  if (CGraphButton* button = GetButton("SlideShow")) button->SetCaptionId(static_cast<int>(text));
}

int CPreviewPictureFullScreenWnd::OnCreate(const CREATESTRUCT& create) {
  // The buttons made from here on show their tips through this window's
  // control, which stays above the full-screen picture.
  m_toolTip = std::make_unique<CToolTipCtrl>();
  m_toolTipScope = std::make_unique<CGraphToolTipScope>(m_toolTip.get());
  // Comes after the tool tip scope, because this call makes the skin's buttons.
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphLayout& layout = GetLayout();
  RECT client{};
  GetClientRect(&client);
  RECT thumb{};
  if (!layout.FindRect("Rect_Thumb", &thumb)) return CreationFails("Rect_Thumb");
  m_strip->SetLibraryMode(m_libraryMode);
  // In library mode the strip is filled here from the current node. In file mode AddFileToStrip
  // has put the files in beforehand.
  if (m_libraryMode) m_strip->AddMediaIds(m_host.GetCurrentNodeMediaIds(), m_startItem);
  CGraphGroup* tool = layout.FindGroup("Tool");
  if (tool == nullptr) return CreationFails("Tool");
  if (CImageBuffer* picture = tool->GetPicture()) {
    RECT group{};
    layout.FindRect("Tool", &group);
    // The strip gets the piece of the group's picture that lies beneath it, so the skin seems to
    // run through. The crop is relative to the group: with thumb.left 120 and group.left 20 it
    // starts at x 100.
    m_strip->SetBackground(
        CropImage(*picture, thumb.left - group.left, thumb.top - group.top, thumb.Width(), thumb.Height()));
  }
  if (!m_strip->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, thumb)) return CreationFails("Rect_Thumb");
  // The gap to the right edge that OnSize preserves: a client width of 1000 and thumb.right 960
  // give 40.
  m_stripRightMargin = client.right - thumb.right;

  m_scrollBar =
      dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kFullScreenScrollBar)));
  // A skin without the scroll bar is accepted, unlike one without the strip or the panel area; the
  // other methods test m_scrollBar for null.
  if (m_scrollBar != nullptr) m_scrollBar->SetDrawFlags(5);

  RECT panel{};
  if (!layout.FindRect("Rect_Panel", &panel)) return CreationFails("Rect_Panel");
  m_browseTool = std::make_unique<CPictureBrowseTool>(*this);
  // Made without WS_VISIBLE. Which bar appears is settled further down, from m_slideShowRunning.
  if (!m_browseTool->CreateAt(this, WS_CHILD, panel.left, panel.top, 0, 0)) return CreationFails("PictureBrowseTool");
  // Only library mode has the slide-show bar, so m_enjoyTool stays null for plain files.
  if (m_libraryMode) {
    m_enjoyTool = std::make_unique<CPictureEnjoyTool>(*this);
    if (!m_enjoyTool->CreateAt(this, WS_CHILD, panel.left, panel.top, 0, 0)) return CreationFails("PictureEnjoyTool");
    m_enjoyTool->RefreshTimeButtons();
  }
  m_barTop = panel.top;
  // The distance from the browse bar's right edge to the client's right edge. With a client width
  // of 1000, panel.left 300 and a bar 500 wide it is 200.
  m_barRightOffset = client.right - panel.left - m_browseTool->GetDesignRect().Width();

  CGraphButton* slideShow = GetButton("SlideShow");
  if (slideShow == nullptr) return CreationFails("SlideShow");
  // Matches OnSlideShow, which refuses to act outside library mode.
  if (!m_libraryMode) slideShow->SetEnabled(FALSE, TRUE);
  if (!m_slideShowRunning) {
    m_browseTool->ShowWindow(SW_SHOW);
    SetCaption(kSlideShowCaption);
  } else if (m_libraryMode) {
    m_enjoyTool->ShowWindow(SW_SHOW);
    SetCaption(kStopCaption);
  }
  for (const char* name : {"SlideShow", "Back"}) {
    if (CGraphButton* button = GetButton(name)) SetViewerCaptionStyle(*button);
  }
  // Needs both the strip and the scroll bar, so it runs after the two have been set up.
  UpdateScrollBar();
  SetFocus();
  StartAutoHide(kAutoHidePeriod);
  return 0;
}

// Keeps the bars and the strip at their distances from the right edge. Children that are null or
// have no window yet are passed over.
void CPreviewPictureFullScreenWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  for (CGraphWnd* bar : {static_cast<CGraphWnd*>(m_browseTool.get()), static_cast<CGraphWnd*>(m_enjoyTool.get())}) {
    if (bar == nullptr || bar->GetSafeHwnd() == nullptr) continue;
    const RECT design = bar->GetDesignRect();
    // With an offset of 200 and a bar 500 wide, a new width of 1920 puts the bar at x 1220. Each
    // bar uses its own design width, so bars of different widths share the same right edge.
    bar->MoveWindow(cx - m_barRightOffset - design.Width(), m_barTop, design.Width(), design.Height(), TRUE);
  }
  if (m_strip && m_strip->GetSafeHwnd() != nullptr) {
    const RECT r = ChildRectInParent(m_strip.get());
    // The left edge stays put and the width takes up the change: cx 1920, margin 40 and left 100
    // give 1780.
    m_strip->MoveWindow(r.left, r.top, cx - m_stripRightMargin - r.left, r.Height(), TRUE);
  }
  UpdateScrollBar();
}

void CPreviewPictureFullScreenWnd::UpdateScrollBar() {
  if (m_scrollBar == nullptr || !m_strip) return;
  FitStripScrollBar(*m_scrollBar, *m_strip);
}

void CPreviewPictureFullScreenWnd::SetScrollPos(int position) {
  if (m_scrollBar == nullptr) return;
  m_scrollBar->SetPos(position, FALSE);
  m_scrollBar->Invalidate(FALSE);
}

void CPreviewPictureFullScreenWnd::RefreshBrowseState() {
  if (m_browseTool) m_browseTool->RefreshState();
}

void CPreviewPictureFullScreenWnd::ShowStripItem(std::int32_t item) { m_presenter.ShowItem(item); }

// Moves the show to the clicked item and then halts it at once, without a rewind.
void CPreviewPictureFullScreenWnd::SlideShowClicked(int index) {
  RestartSlideShowAt(index);
  if (ISlideShowWindow* show = m_presenter.GetSlideShow()) show->Stop(false);
}

// Stops a show in progress before starting it at the new index. Does nothing when the presenter
// has no slide-show window.
void CPreviewPictureFullScreenWnd::RestartSlideShowAt(int index) {
  if (ISlideShowWindow* show = m_presenter.GetSlideShow()) {
    show->Stop(false);
    show->StartAt(index);
  }
}

// ---- auto-hide ------------------------------------------------------------------------------------

void CPreviewPictureFullScreenWnd::StartAutoHide(UINT period) {
  // m_autoHidePeriod follows the timer; 0 means that none is running.
  SetTimer(kAutoHideTimer, period);
  m_autoHidePeriod = period;
}

void CPreviewPictureFullScreenWnd::StopAutoHide() {
  KillTimer(kAutoHideTimer);
  m_autoHidePeriod = 0;
}

// Once OnBack has set m_ended, ending a suspension no longer starts the timer.
void CPreviewPictureFullScreenWnd::SuspendAutoHide(bool suspend) {
  if (suspend) {
    StopAutoHide();
  } else if (!m_ended) {
    StartAutoHide(kAutoHidePeriod);
  }
}

void CPreviewPictureFullScreenWnd::OnTimer(UINT_PTR id) {
  if (id == kAutoHideTimer) {
    AutoHide();
    return;
  }
  CGraphWnd::OnTimer(id);
}

void CPreviewPictureFullScreenWnd::AutoHide() {
  // Refuses to start a second slide during the first, and to slide a window that is closing or
  // gone.
  if (m_sliding || m_ended || GetSafeHwnd() == nullptr) return;
  RECT r{};
  GetWindowRect(&r);
  const POINT cursor = m_cursor ? m_cursor() : POINT{-1, -1};
  // While the cursor is over the window the timer keeps running, so the test is repeated at the
  // next tick. The right and bottom edges themselves count as outside.
  if (cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom) return;
  // The timer rests during the slide. The callback passed below gives the slide code the means to
  // start it again.
  StopAutoHide();
  SlideToolWindowAway(*this, r, CToolSlideFlags{m_sliding, m_mouseMoved, m_ended}, m_alive, m_slidePause, m_slideStep,
                      [this](UINT period) { StartAutoHide(period); }, kAutoHidePeriod);
}

// m_mouseMoved is among the flags handed to the slide. ShowToolBars sends a mouse message on
// purpose to reach this line.
void CPreviewPictureFullScreenWnd::OnMouseMove(UINT flags, POINT point) {
  m_mouseMoved = true;
  CGraphWnd::OnMouseMove(flags, point);
}

// ---- commands -----------------------------------------------------------------------------------------

void CPreviewPictureFullScreenWnd::OnBack() {
  // The Back button, Escape, a media command and LeaveFullScreen can all lead here; m_ended lets
  // the closing run just once.
  if (m_ended) return;
  StopAutoHide();
  m_ended = true;
  // The message is posted, so the source handles it from its queue and not inside this call. It
  // carries whether the show was running and the strip's current index. The source may be missing,
  // in which case only the restore happens.
  if (CWindow* source = m_presenter.GetSource(); source != nullptr && source->GetSafeHwnd() != nullptr) {
    ::PostMessage(source->GetSafeHwnd(), WM_FULLSCREEN_CLOSED, m_slideShowRunning ? 1 : 0,
                  static_cast<LPARAM>(m_strip->GetCurrent()));
  }
  // Ends the owner's modal loop, after which the presenter method that opened full screen can
  // return.
  m_presenter.Restore();
}

// Callers first check for library mode and a slide-show window, so the slide-show bar exists here.
// They also set the button's caption, which this method leaves alone.
void CPreviewPictureFullScreenWnd::StartSlideShow() {
  ShowAndEnable(m_browseTool.get(), false);
  ShowAndEnable(m_enjoyTool.get(), true);
  m_presenter.StartSlideShowAt(m_strip->GetCurrent());
  m_slideShowRunning = true;
}

void CPreviewPictureFullScreenWnd::StopSlideShow() {
  ShowAndEnable(m_enjoyTool.get(), false);
  ShowAndEnable(m_browseTool.get(), true);
  m_presenter.StopSlideShow(true);
  // ShowItem expects a media id in library mode and a strip index otherwise, hence the two
  // sources.
  m_presenter.ShowItem(m_libraryMode ? m_strip->GetId(-1) : m_strip->GetCurrent());
  m_slideShowRunning = false;
}

// The toggle behind the button and the play/pause key. It does nothing outside library mode or
// when no slide-show window could be made.
void CPreviewPictureFullScreenWnd::OnSlideShow() {
  if (!m_libraryMode || GetButton("SlideShow") == nullptr || m_presenter.GetSlideShow() == nullptr) return;
  if (m_slideShowRunning) {
    StopSlideShow();
    SetCaption(kSlideShowCaption);
  } else {
    StartSlideShow();
    SetCaption(kStopCaption);
  }
}

BOOL CPreviewPictureFullScreenWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kFullScreenBack: OnBack(); return TRUE;
    case kFullScreenSlideShow: OnSlideShow(); return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

// Returns 1 for a command that was taken and 0 for one that was not. Stop acts only on a running
// show, while play/pause switches either way through OnSlideShow.
LRESULT CPreviewPictureFullScreenWnd::OnAppCommand(WPARAM /*wParam*/, LPARAM lParam) {
  const bool showable = m_libraryMode && GetButton("SlideShow") != nullptr && m_presenter.GetSlideShow() != nullptr;
  switch (GET_APPCOMMAND_LPARAM(lParam)) {
    case 1: OnBack(); return 1;
    case APPCOMMAND_MEDIA_NEXTTRACK: m_strip->Step(false); return 1;
    case APPCOMMAND_MEDIA_PREVIOUSTRACK: m_strip->Step(true); return 1;
    case APPCOMMAND_MEDIA_STOP:
      if (!showable) return 0;
      // A stop command with no show running changes nothing but still counts as handled.
      if (m_slideShowRunning) {
        StopSlideShow();
        SetCaption(kSlideShowCaption);
      }
      return 1;
    case APPCOMMAND_MEDIA_PLAY_PAUSE: OnSlideShow(); return 1;
    case 46:
      if (!showable) return 0;
      if (!m_slideShowRunning) {
        StartSlideShow();
        SetCaption(kStopCaption);
      }
      return 1;
    default: return 0;
  }
}

LRESULT CPreviewPictureFullScreenWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_APPCOMMAND:
      return OnAppCommand(wParam, lParam);
    case WM_HSCROLL:
      if (m_scrollBar != nullptr && reinterpret_cast<HWND>(lParam) == m_scrollBar->GetSafeHwnd()) {
        const int position = m_scrollBar->GetPos();
        // Without a show the strip follows each scroll message. With one running, messages are
        // ignored until SB_ENDSCROLL, so the show jumps once per drag and not at each step.
        if (!m_slideShowRunning) {
          m_strip->SetFirstVisible(position);
          m_strip->Invalidate(FALSE);
        } else if (LOWORD(wParam) == SB_ENDSCROLL) {
          m_strip->SetFirstVisible(position);
          // Picks the item in the middle of the visible part: position 10 with 7 visible gives 10
          // + 3 = 13.
          const int index = position + m_strip->GetVisibleCount() / 2;
          m_strip->SetCurrent(index);
          m_strip->Select(index);
          m_strip->Invalidate(FALSE);
          if (ISlideShowWindow* show = m_presenter.GetSlideShow()) show->JumpTo(index);
        }
        return 0;
      }
      break;
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

void CPreviewPictureFullScreenWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  switch (vk) {
    case VK_TAB:
      // Tab still goes on to the base class after the focus ring has had it; Escape and the
      // strip's keys stop here.
      PassKeyToFocusRing(this, vk);
      break;
    case VK_ESCAPE:
      OnBack();
      return;
    default:
      if (IsStripKey(vk)) {
        // The keyboard focus is on this window, so the strip's navigation keys are passed along by
        // message.
        m_strip->SendMessage(WM_KEYDOWN, vk, 0);
        return;
      }
      break;
  }
  CGraphWnd::OnKeyDown(vk, repeat, flags);
}

// The strip and the tool bars join only while visible, so the result depends on whether a show is
// running at the time of the call.
void CPreviewPictureFullScreenWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Back", "SlideShow"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_scrollBar != nullptr) focus.AddControl(this, m_scrollBar, m_scrollBar);
  if (m_strip->IsWindowVisible()) focus.RegisterPage(m_strip.get(), FALSE);
  if (m_browseTool && m_browseTool->IsWindowVisible()) m_browseTool->RegisterFocus();
  if (m_enjoyTool && m_enjoyTool->IsWindowVisible()) m_enjoyTool->RegisterFocus();
}

// ---- the presenter -------------------------------------------------------------------------------------

CFullScreenPresenter::CFullScreenPresenter(IViewerHost& host) : m_host(host) {}

// The tool window goes before the view and the slide show, because its commands reach both through
// this presenter.
CFullScreenPresenter::~CFullScreenPresenter() {
  m_dvdBar.reset();
  m_pictureTool.reset();
  m_view.reset();
  m_slideShow.reset();
}

// Made on first need. The object already holds a strip at that point, so files can be added well
// before ShowPictures creates the window.
void CFullScreenPresenter::CreatePictureToolBar() {
  if (!m_pictureTool) m_pictureTool = std::make_unique<CPreviewPictureFullScreenWnd>(m_host, *this);
}

void CFullScreenPresenter::AddFileToStrip(const char* path, bool selected) {
  CreatePictureToolBar();
  // ShowPictures later replaces this mode with the presenter's own m_libraryMode, so the two have
  // to agree when files are shown.
  m_pictureTool->SetLibraryMode(false);
  m_pictureTool->GetStrip()->AddFile(path, selected);
}

// Spans the bottom of the owner's screen: with a bottom edge at 1080 and a design height of 120
// the top lies at 960. Also undoes the effect of an earlier slide away.
void CFullScreenPresenter::PlaceToolWindow() {
  if (!m_pictureTool || m_pictureTool->GetSafeHwnd() == nullptr) return;
  const RECT screen = GetScreenRectOf(m_owner);
  const int height = m_pictureTool->GetDesignHeight();
  m_pictureTool->MoveWindow(screen.left, screen.bottom - height, screen.Width(), height, TRUE);
  m_pictureTool->ShowWindow(SW_SHOW);
}

// Builds the windows, then stays in the owner's modal loop until Restore. The item is a media id
// in library mode and a strip index otherwise. A false result means the view or the tool window
// could not be made, and the host was not switched to full screen.
bool CFullScreenPresenter::ShowPictures(CWindow* owner, CWindow* source, std::int32_t item, bool slideShow) {
  m_owner = owner;
  m_source = source;
  CreatePictureToolBar();
  m_view = std::make_unique<CPictureViewWnd>(&m_host);
  m_view->SetFullScreen(true);
  if (m_libraryMode) {
    CMediaLibrary* library = m_host.GetMediaLibrary();
    const std::string* path = library != nullptr ? library->GetMediaPath(item) : nullptr;
    if (path != nullptr) m_view->LoadFile(path->c_str());
  } else if (const char* path = m_pictureTool->GetStrip()->GetPath(item)) {
    m_view->LoadFile(path);
  }
  if (!m_view->Create(owner, RECT{})) return false;
  // The handlers capture this, which holds because the presenter owns the view and destroys it
  // with itself.
  m_view->SetToolBarShower([this] { ShowToolBars(); });
  m_view->SetEscapeHandler([this] { m_pictureTool->OnBack(); });
  m_view->SetKeyTarget(m_pictureTool.get());
  if (m_libraryMode) {
    m_slideShow = MakeSlideShowWindow();
    if (m_slideShow && m_slideShow->Create(owner, nullptr)) {
      m_slideShow->SetItems(m_host.GetCurrentNodeMediaIds(), true);
      m_slideShow->Prepare();
      m_slideShow->SetOwner(this);
    } else {
      // Dropping a show that failed to open lets later code test the pointer alone.
      m_slideShow.reset();
    }
  }
  // Without a slide-show window there is no show to start.
  if (!m_slideShow) slideShow = false;
  // The running flag, mode and start item go in before CreateAt, as OnCreate uses them to choose
  // the bar and fill the strip.
  m_pictureTool->SetSlideShowRunning(slideShow);
  m_pictureTool->SetLibraryMode(m_libraryMode);
  m_pictureTool->SetStartItem(item);
  if (!m_pictureTool->CreateAt(owner, WS_POPUP, 0, 0, 0, 0)) return false;
  if (QWidget* widget = m_pictureTool->GetWidget()) widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  PlaceToolWindow();
  if (slideShow) {
    ShowAndEnable(m_view.get(), false);
    ShowAndEnable(m_slideShow->GetWindow(), true);
    // The strip's current index can be asked for only now, after CreateAt has filled the strip.
    StartSlideShowAt(m_pictureTool->GetStrip()->GetCurrent());
  } else {
    ShowAndEnable(m_view.get(), true);
    if (m_slideShow) ShowAndEnable(m_slideShow->GetWindow(), false);
  }
  m_pictureTool->GetBrowseTool()->RefreshState();
  m_host.SetFullScreenActive(true);
  // The zero timer fires from the event loop, so m_onShown runs once the modal loop below is
  // turning. A direct call would come before it.
  if (m_onShown) QTimer::singleShot(0, [this] { m_onShown(); });
  if (owner != nullptr) owner->RunModalLoop();
  return true;
}

// Ends the loop that a showing method is waiting in. A playback window is moved back only after
// ShowDvd has recorded it.
void CFullScreenPresenter::Restore() {
  if (m_owner != nullptr) m_owner->EndModalLoop(0);
  if (m_dvdPlayback != nullptr && m_dvdPlayback->GetSafeHwnd() != nullptr) {
    const RECT& r = m_dvdSavedRect;
    m_dvdPlayback->SetWindowPos(HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  }
  m_host.SetFullScreenActive(false);
}

void CFullScreenPresenter::ShowItem(std::int32_t item) {
  if (!m_view) return;
  if (m_libraryMode) {
    CMediaLibrary* library = m_host.GetMediaLibrary();
    const std::string* path = library != nullptr ? library->GetMediaPath(item) : nullptr;
    // An item whose link check fails leaves an empty view instead of the previous picture.
    if (library == nullptr || CheckMediaLink(*library, item, path != nullptr ? path->c_str() : nullptr) != 0) {
      m_view->Clear();
      return;
    }
    m_view->LoadFile(path->c_str());
    m_view->Recentre();
  } else {
    // Clearing first means that an index without a path also ends in an empty view.
    m_view->Clear();
    if (const char* path = m_pictureTool->GetStrip()->GetPath(item)) m_view->LoadFile(path);
    m_view->ComputeFitRect();
    m_view->RedrawFitted();
  }
  if (m_pictureTool && m_pictureTool->GetBrowseTool()) m_pictureTool->GetBrowseTool()->RefreshState();
}

// Swaps the view for the show and applies the settings before the start, so the show begins with
// them. Takes a strip index, not a media id.
void CFullScreenPresenter::StartSlideShowAt(int index) {
  if (!m_slideShow) return;
  ShowAndEnable(m_view.get(), false);
  ShowAndEnable(m_slideShow->GetWindow(), true);
  m_slideShow->ApplySettings();
  m_slideShow->StartAt(index);
}

// Brings the view back before halting the show. The music is stopped by a call of its own, after
// Stop.
void CFullScreenPresenter::StopSlideShow(bool rewind) {
  if (!m_slideShow) return;
  ShowAndEnable(m_view.get(), true);
  ShowAndEnable(m_slideShow->GetWindow(), false);
  m_slideShow->Stop(rewind);
  m_slideShow->StopMusic();
}

// Moves the strip's selection to the given index and leaves the view and the show alone.
void CFullScreenPresenter::SyncIndex(int index) {
  if (m_pictureTool) m_pictureTool->GetStrip()->SelectIndex(index);
}

// Only records the parties; RunPresentation does the blocking, so the caller can set up its
// windows between the two calls. The toolBars function is run by ShowToolBars.
void CFullScreenPresenter::BeginPresentation(CWindow* owner, CWindow* source, std::function<void()> toolBars) {
  m_owner = owner;
  m_source = source;
  m_otherToolBars = std::move(toolBars);
}

void CFullScreenPresenter::RunPresentation() {
  m_host.SetFullScreenActive(true);
  if (m_onShown) QTimer::singleShot(0, [this] { m_onShown(); });
  if (m_owner != nullptr) m_owner->RunModalLoop();
}

void CFullScreenPresenter::ShowDvd(CWindow* owner, CWindow* playback, const DvdBarMaker& makeBar) {
  if (owner == nullptr || playback == nullptr) return;
  m_owner = owner;
  m_source = playback;
  m_dvdPlayback = playback;
  // Taken before the window is enlarged, because Restore puts the playback window back to this
  // rectangle.
  playback->GetWindowRect(&m_dvdSavedRect);
  const RECT screen = GetScreenRectOf(owner);
  playback->SetWindowPos(HWND_TOP, screen.left, screen.top, screen.Width(), screen.Height(), SWP_SHOWWINDOW);
  // The bar is optional; with an empty maker, playback runs without one.
  if (makeBar) m_dvdBar = makeBar(owner, playback);
  m_host.SetFullScreenActive(true);
  if (m_onShown) QTimer::singleShot(0, [this] { m_onShown(); });
  owner->RunModalLoop();
}

void CFullScreenPresenter::ShowToolBars() {
  if (m_otherToolBars) m_otherToolBars();
  if (!m_pictureTool || m_pictureTool->GetSafeHwnd() == nullptr) return;
  // Sent, not posted, so m_mouseMoved is already set when the window is put back in place on the
  // next line.
  m_pictureTool->SendMessage(WM_MOUSEMOVE, 0, 0);
  PlaceToolWindow();
}

void CFullScreenPresenter::LeaveFullScreen() {
  // Goes through OnBack so that the source is told and a repeated call has no effect.
  if (m_pictureTool) m_pictureTool->OnBack();
}
