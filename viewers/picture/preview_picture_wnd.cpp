/*
 * Builds the preview page from its skin layout and switches it between browsing one picture and
 * running a slide show in the same rectangle. The strip holds the current position: while browsing
 * its picks come back through ShowMedia, and while a show runs they go to the slide-show window,
 * which reports its own moves to the strip. m_browsing tells the two states apart, and
 * StartSlideShow and StopSlideShow flip it together with the visible windows. The library or file
 * mode must be set first, since OnCreate decides by it which children to build.
 */
#include "viewers/picture/preview_picture_wnd.h"

#include <cstdio>
#include <string>

#include "idl/messages.h"
#include "imaging/display/font_text.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "platform/win/trace_file.h"
#include "library/helpers/media_links.h"
#include "library/media_library.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"
#include "skin/pages/skin_messages.h"
#include "viewers/picture/caption_style.h"
#include "viewers/picture/full_screen_presenter.h"
#include "viewers/picture/picture_tool_bars.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/thumbnail_strip.h"
#include "viewers/viewer_host.h"

namespace {

// The caption colour of the buttons the page styles itself.
const GraphControlRow* PaneTable() {
  // Static, so that the rows outlast this call; the constructor passes the returned pointer on to
  // the base class.
  static std::vector<GraphControlRow> table;
  // The strip's scroll bar is the skinned one.
  InstallGraphScrollBarMaker();
  // The code below finds elements by these names, and OnCommand and OnCreate match the kPreview
  // ids, so a row renamed here must be renamed in those lookups too.
  return MakeGraphControlTable(table, {
    {"Top", 3, 0, 0, 0, 0, 0},
    {"Rect_Title", 4, 0, 0, 0, 0, 0},
    {"FullScreen", 0, kPreviewFullScreen, 12304, 0, 0, 0},
    {"Edit", 0, kPreviewEdit, 12407, 0, 0, 0},
    {"Delete", 0, kPreviewDelete, 12410, 0, 0, 0},
    {"Back", 0, kPreviewBack, 0, 12440, 30, -1},
    {"LeftMargin", 3, 0, 0, 0, 0, 0},
    {"RightMargin", 3, 0, 0, 0, 0, 0},
    {"ControlPanel", 3, 0, 0, 0, 0, 0},
    {"Rect_Panel", 4, 0, 0, 0, 0, 0},
    {"Rect_Thumb", 4, 0, 0, 0, 0, 0},
    {"SlideShow", 0, kPreviewSlideShow, 0, 12446, -1, -1},
    {"Scroll_ThumbnailView", 2, kPreviewScrollBar, 0, 0, 0, 0},
    {"PreviewRect", 4, 0, 0, 0, 0, 0},
  });
}


}  // namespace

// The strip object is made here and not in OnCreate, because SetLibraryMode and AddFile fill it
// before the page has a window.
CPreviewPictureWnd::CPreviewPictureWnd(IViewerHost& host)
    : CGraphWnd("PreviewPicture", PaneTable()), m_host(host), m_strip(std::make_unique<CThumbnailStrip>()) {
  m_strip->SetOwner(this);
}

CPreviewPictureWnd::~CPreviewPictureWnd() {
  // The children go first: the slide-show window, the bars, the strip and
  // the view reach the page while they end.
  if (m_slideShow) m_slideShow.reset();
  // The bars go before the strip and the view, which they reach through GetBrowseStrip and
  // GetBrowseView. reset() clears the pointer before it deletes the object, so a callback from a
  // dying child already finds null.
  m_enjoyTool.reset();
  m_browseTool.reset();
  m_strip.reset();
  m_view.reset();
  DestroyWindow();
}

void CPreviewPictureWnd::SetLibraryMode(bool library) {
  m_libraryMode = library;
  m_strip->SetLibraryMode(library);
}

void CPreviewPictureWnd::AddFile(const char* path, bool selected) { m_strip->AddFile(path, selected); }

CMediaLibrary* CPreviewPictureWnd::GetStripLibrary() { return m_host.GetMediaLibrary(); }

// Null when the skin has no such button or the element is of another type; callers must test the
// result.
CGraphButton* CPreviewPictureWnd::GetButton(const char* name) const {
  return dynamic_cast<CGraphButton*>(GetLayout().FindButton(name));
}

bool CPreviewPictureWnd::IsButtonEnabled(const char* name) const {
  CGraphButton* button = GetButton(name);
  return button != nullptr && button->IsWindowEnabled() != FALSE;
}

// Does nothing when the skin lacks the button, so callers need no test of their own.
void CPreviewPictureWnd::EnableButton(const char* name, bool enabled) {
  if (CGraphButton* button = GetButton(name)) button->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

void CPreviewPictureWnd::SetCaption(const char* name, UINT text) {
  if (CGraphButton* button = GetButton(name)) button->SetCaptionId(static_cast<int>(text));
}

// Returns the -1 that OnCreate hands back to make the window creation fail.
int CPreviewPictureWnd::CreationFails(const char* element) {
  WriteTrace(0, "The picture preview page cannot be made: the skin has no \"%s\"\n", element);
  return -1;
}

// ---- creation and layout ------------------------------------------------------------------------

int CPreviewPictureWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  if (CWindow* main = m_host.GetMainWindow(); main != nullptr && main->GetSafeHwnd() != nullptr) {
    RECT outer{}, own{};
    main->GetWindowRect(&outer);
    GetWindowRect(&own);
    // Only a top-level page is centred, because the computed corner is in screen coordinates and a
    // child would need its parent's. A main window from 100 to 1100 and a page 600 wide give a
    // left edge of 300.
    if (GetParent() == nullptr) {
      MoveWindow(outer.left + (outer.Width() - own.Width()) / 2, outer.top + (outer.Height() - own.Height()) / 2,
                 own.Width(), own.Height(), FALSE);
    }
  }
  CGraphLayout& layout = GetLayout();
  RECT preview{};
  if (!layout.FindRect("PreviewRect", &preview)) return CreationFails("PreviewRect");
  m_view = std::make_unique<CPictureViewWnd>(&m_host);
  if (!m_view->Create(this, preview)) return CreationFails("PreviewRect");
  m_view->ShowWindow(SW_SHOW);
  // The strip's window comes further down, but the object has existed since the constructor, so
  // its address can be handed over now.
  m_view->SetKeyTarget(m_strip.get());
  // The size at design scale; OnSize adds the page's growth to it, as it does with m_thumbRect and
  // m_panelPos.
  m_previewSize = SIZE{preview.Width(), preview.Height()};
  // Shares the view's rectangle and stays hidden until StartSlideShow swaps the two. If it cannot
  // be made, the pointer goes back to null and the page still browses.
  if (m_libraryMode) {
    m_slideShow = MakeSlideShowWindow();
    if (m_slideShow && m_slideShow->Create(this, &preview)) {
      m_slideShow->SetOwner(this);
      if (CWindow* window = m_slideShow->GetWindow()) window->ShowWindow(SW_HIDE);
    } else {
      m_slideShow.reset();
    }
  }

  RECT thumb{};
  if (!layout.FindRect("Rect_Thumb", &thumb)) return CreationFails("Rect_Thumb");
  // Told again because a page left in its default mode may never have gone through SetLibraryMode.
  m_strip->SetLibraryMode(m_libraryMode);
  // In file mode the strip already holds what AddFile gave it.
  if (m_libraryMode) m_strip->AddMediaIds(m_host.GetCurrentNodeMediaIds(), m_currentMediaId);
  m_thumbRect = thumb;

  CGraphGroup* panel = layout.FindGroup("ControlPanel");
  if (panel == nullptr) return CreationFails("ControlPanel");
  // The strip covers part of the panel, so it gets that part of the panel's picture as its
  // background. The crop is relative to the panel: a panel at 0, 500 and a strip at 40, 520 start
  // the crop at 40, 20.
  if (CImageBuffer* picture = panel->GetPicture()) {
    RECT group{};
    layout.FindRect("ControlPanel", &group);
    m_strip->SetBackground(CropImage(*picture, thumb.left - group.left, thumb.top - group.top, thumb.Width(),
                                     thumb.Height()));
  }
  if (!m_strip->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, thumb)) return CreationFails("Rect_Thumb");

  RECT panelRect{};
  if (!layout.FindRect("Rect_Panel", &panelRect)) return CreationFails("Rect_Panel");
  m_panelPos = POINT{panelRect.left, panelRect.top};
  m_browseTool = std::make_unique<CPictureBrowseTool>(*this);
  if (!m_browseTool->CreateAt(this, WS_CHILD | WS_VISIBLE, panelRect.left, panelRect.top, 0, 0))
    return CreationFails("PictureBrowseTool");
  // Takes the same corner as the browsing bar but starts without WS_VISIBLE, since the page opens
  // in browsing; starting and stopping a show swaps the two. In file mode the pointer stays null.
  if (m_libraryMode) {
    m_enjoyTool = std::make_unique<CPictureEnjoyTool>(*this);
    if (!m_enjoyTool->CreateAt(this, WS_CHILD, panelRect.left, panelRect.top, 0, 0))
      return CreationFails("PictureEnjoyTool");
    m_enjoyTool->RefreshTimeButtons();
  }

  // A plain pointer to the layout's element, not owned here. It may be null, and the scroll
  // methods return early then.
  m_scrollBar = dynamic_cast<CGraphScrollBar*>(layout.FindElementById(static_cast<std::int32_t>(kPreviewScrollBar)));
  if (m_scrollBar != nullptr) m_scrollBar->SetDrawFlags(5);

  if (CGraphButton* slideShow = GetButton("SlideShow")) {
    if (m_libraryMode) {
      SetViewerCaptionStyle(*slideShow);
    } else {
      slideShow->SetEnabled(FALSE, TRUE);
    }
  }
  if (!m_libraryMode) {
    EnableButton("Edit", false);
    EnableButton("Delete", false);
  }
  UpdateScrollBar();
  SetFocus();
  // The first picture is loaded from OnTimer, once creation has returned to the message loop.
  m_startTimer = SetTimer(kFirstPictureTimer, kFirstPictureDelay);
  return 0;
}

// Gives the page's growth over its design size to the children. With a design of 800 x 600, a
// preview of 780 x 450 and a page of 1000 x 700, the view becomes 980 x 550.
void CPreviewPictureWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // Sizing can arrive during creation, before the view exists; the later children are tested one
  // by one for the same reason.
  if (!m_view || m_view->GetSafeHwnd() == nullptr) return;
  const RECT design = GetDesignRect();
  const int dw = design.Width();
  const int dh = design.Height();
  RECT viewRect = ChildRectInParent(m_view.get());
  m_view->MoveWindow(viewRect.left, viewRect.top, cx + m_previewSize.cx - dw, cy + m_previewSize.cy - dh, TRUE);
  if (m_slideShow && m_slideShow->GetWindow() != nullptr) {
    m_slideShow->GetWindow()->MoveWindow(viewRect.left, viewRect.top, cx + m_previewSize.cx - dw,
                                         cy + m_previewSize.cy - dh, TRUE);
  }
  if (m_browseTool && m_browseTool->IsWindowVisible()) m_browseTool->RefreshState();
  // The bars keep their size and their distance from the right and bottom edges. The hidden one
  // moves too, so it is in place when a show starts or stops.
  const int barX = cx + m_panelPos.x - dw;
  const int barY = cy + m_panelPos.y - dh;
  for (CGraphWnd* bar : {static_cast<CGraphWnd*>(m_browseTool.get()), static_cast<CGraphWnd*>(m_enjoyTool.get())}) {
    if (bar == nullptr || bar->GetSafeHwnd() == nullptr) continue;
    const RECT r = ChildRectInParent(bar);
    bar->MoveWindow(barX, barY, r.Width(), r.Height(), TRUE);
  }
  // The strip follows the bottom edge and takes the extra width, but keeps its height.
  if (m_strip->GetSafeHwnd() != nullptr) {
    m_strip->MoveWindow(m_thumbRect.left, cy + m_thumbRect.top - dh, cx + m_thumbRect.Width() - dw,
                        m_thumbRect.Height(), TRUE);
  }
  // The strip's width decides how many slots fit, so the scroll bar must be fitted after the move.
  UpdateScrollBar();
}

void CPreviewPictureWnd::OnTimer(UINT_PTR id) {
  if (id != kFirstPictureTimer) {
    CGraphWnd::OnTimer(id);
    return;
  }
  // Windows timers repeat, so this one is ended at its first tick.
  KillTimer(kFirstPictureTimer);
  m_startTimer = 0;
  std::string path;
  if (m_libraryMode) {
    CMediaLibrary* library = m_host.GetMediaLibrary();
    const std::string* media = library != nullptr ? library->GetMediaPath(m_currentMediaId) : nullptr;
    if (media != nullptr) path = *media;
  } else if (const char* file = m_strip->GetPath(m_strip->GetCurrent())) {
    path = file;
  }
  // No library, an unknown media id or an empty strip leaves the path empty, and the view stays as
  // it was.
  if (path.empty()) return;
  m_view->LoadFile(path.c_str());
  m_view->Relayout();
  m_browseTool->RefreshState();
}

// ---- showing ----------------------------------------------------------------------------------------

void CPreviewPictureWnd::ShowMedia(std::int32_t item) {
  // Ignores calls made before OnCreate has built the view or after the destructor has dropped it.
  if (!m_view) return;
  if (item == -1) {
    m_view->Clear();
    for (const char* name : {"SlideShow", "FullScreen", "Edit", "Delete"}) EnableButton(name, false);
    m_browseTool->DisableButtons(true);
    return;
  }
  if (m_libraryMode) {
    // Recorded before the check below, so the id is kept even when its file cannot be shown.
    m_currentMediaId = item;
    CMediaLibrary* library = m_host.GetMediaLibrary();
    const std::string* path = library != nullptr ? library->GetMediaPath(item) : nullptr;
    // The null test must stand first, because CheckMediaLink takes the library by reference.
    if (library == nullptr || CheckMediaLink(*library, item, path != nullptr ? path->c_str() : nullptr) != 0) {
      m_view->Clear();
      return;
    }
    m_view->LoadFile(path->c_str());
    m_view->Recentre();
  } else {
    // Here the item is a strip index. Without a path nothing new is loaded and the view only fits
    // its present picture again.
    const char* path = m_strip->GetPath(item);
    if (path != nullptr) m_view->LoadFile(path);
    m_view->ComputeFitRect();
    m_view->RedrawFitted();
  }
  m_browseTool->RefreshState();
}

void CPreviewPictureWnd::RefreshBrowseState() {
  if (m_browseTool) m_browseTool->RefreshState();
}

void CPreviewPictureWnd::SetScrollPos(int position) {
  if (m_scrollBar == nullptr) return;
  m_scrollBar->SetPos(position, FALSE);
  m_scrollBar->Invalidate(FALSE);
}

void CPreviewPictureWnd::UpdateScrollBar() {
  if (m_scrollBar == nullptr) return;
  FitStripScrollBar(*m_scrollBar, *m_strip);
}

// While browsing, each scroll step moves the strip and leaves the shown picture alone. During a
// show only the end of the scroll counts, and it also picks a new current item.
void CPreviewPictureWnd::OnScroll(int code, int position) {
  if (m_browsing) {
    m_strip->SetFirstVisible(position);
    m_strip->Invalidate(FALSE);
    return;
  }
  if (code != SB_ENDSCROLL) return;
  m_strip->SetFirstVisible(position);
  // The item in the middle of the window becomes current: position 10 with 7 visible slots gives
  // 13.
  const int index = position + m_strip->GetVisibleCount() / 2;
  m_strip->SetCurrent(index);
  m_strip->Select(index);
  m_strip->Invalidate(FALSE);
  if (m_slideShow) m_slideShow->JumpTo(index);
}

// ---- slide show -------------------------------------------------------------------------------------

int CPreviewPictureWnd::StartSlideShow() {
  if (!m_libraryMode || !m_slideShow) return 0;
  // The ids come from the same host call that filled the strip, because the show and the strip
  // exchange plain indexes.
  m_slideShow->SetItems(m_host.GetCurrentNodeMediaIds(), false);
  // Prepared before any window is swapped, so a failure leaves the page browsing as before.
  if (!m_slideShow->Prepare()) return 0;
  ShowAndEnable(m_enjoyTool.get(), true);
  ShowAndEnable(m_browseTool.get(), false);
  ShowAndEnable(m_slideShow->GetWindow(), true);
  ShowAndEnable(m_view.get(), false);
  // Cleared before StartAt, so a strip callback during the start already sees a running show.
  m_browsing = false;
  m_slideShow->ApplySettings();
  m_slideShow->StartAt(m_strip->GetCurrent());
  return 1;
}

void CPreviewPictureWnd::StopSlideShow() {
  ShowAndEnable(m_enjoyTool.get(), false);
  if (m_slideShow) ShowAndEnable(m_slideShow->GetWindow(), false);
  ShowAndEnable(m_browseTool.get(), true);
  ShowAndEnable(m_view.get(), true);
  m_browsing = true;
  if (m_slideShow) {
    m_slideShow->Stop(true);
    m_slideShow->StopMusic();
  }
  // Loads the strip's item into the view, which stood hidden while the show moved on.
  ShowMedia(m_strip->GetId(-1));
}

// Toggles the show. StartSlideShow and StopSlideShow leave the caption and the Delete button
// alone, so each caller here sets both, and does so after a start only if it succeeded.
void CPreviewPictureWnd::OnSlideShow() {
  if (!m_libraryMode || GetButton("SlideShow") == nullptr) return;
  if (m_browsing) {
    if (StartSlideShow()) {
      SetCaption("SlideShow", kStopCaption);
      EnableButton("Delete", false);
    }
  } else {
    StopSlideShow();
    SetCaption("SlideShow", kSlideShowCaption);
    EnableButton("Delete", true);
  }
}

// Stops without rewinding, which would lose the slide just jumped to. m_browsing stays false, so
// the page remains in its slide-show state.
void CPreviewPictureWnd::SlideShowClicked(int index) {
  if (!m_slideShow) return;
  m_slideShow->JumpTo(index);
  m_slideShow->Stop(false);
}

void CPreviewPictureWnd::RestartSlideShowAt(int index) {
  if (!m_slideShow) return;
  m_slideShow->Stop(false);
  m_slideShow->StartAt(index);
}

void CPreviewPictureWnd::SlideShown(int index) {
  if (m_strip) m_strip->SelectIndex(index);
}

// The tree is refreshed only after a successful deletion; otherwise the strip gets false.
bool CPreviewPictureWnd::DeleteStripMedia(std::int32_t media, bool deleteFiles) {
  if (!m_host.DeleteMediaItems({media}, deleteFiles)) return false;
  m_host.RefreshMediaTree(3);
  return true;
}

// ---- commands ---------------------------------------------------------------------------------------

void CPreviewPictureWnd::OnBack() {
  if (!m_browsing && m_slideShow) m_slideShow->Stop(false);
  // Neither OnBack nor its callers OnCommand and OnAppCommand touch a member after this call,
  // which matters if the host ends the page inside it.
  m_host.CloseSinglePage();
}

void CPreviewPictureWnd::OnFullScreen() {
  // m_browsing is left as it is, because OnFullScreenClosed reads it to learn what the page was
  // doing before.
  if (!m_browsing && m_slideShow) {
    // Paused while full screen runs; the return decides how it goes on.
    m_slideShow->Stop(false);
    m_slideShow->StopMusic();
  }
  CFullScreenPresenter presenter(m_host);
  presenter.CreatePictureToolBar();
  presenter.SetLibraryMode(m_libraryMode);
  // Library mode needs only the media id. In file mode the presenter gets each path of the strip,
  // and the start is given as an index.
  if (m_libraryMode) {
    presenter.ShowPictures(m_host.GetMainWindow(), this, m_strip->GetId(-1), !m_browsing);
  } else {
    for (int i = 0; i < m_strip->GetCount(); ++i) presenter.AddFileToStrip(m_strip->GetPath(i), i == m_strip->GetCurrent());
    presenter.ShowPictures(m_host.GetMainWindow(), this, m_strip->GetCurrent(), !m_browsing);
  }
}

void CPreviewPictureWnd::OnEdit() {
  if (m_host.GetMainWindow() == nullptr) return;
  m_host.OpenPictureEditor(m_strip->GetId(-1));
}

BOOL CPreviewPictureWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kPreviewBack: OnBack(); return TRUE;
    case kPreviewFullScreen: OnFullScreen(); return TRUE;
    case kPreviewEdit: OnEdit(); return TRUE;
    case kPreviewDelete:
      // Tested here as well as by disabling the button; during a show the command is swallowed.
      if (m_browsing) m_strip->DeleteCurrent();
      return TRUE;
    case kPreviewSlideShow: OnSlideShow(); return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CPreviewPictureWnd::OnAppCommand(WPARAM /*wParam*/, LPARAM lParam) {
  const bool button = GetButton("SlideShow") != nullptr;
  switch (GET_APPCOMMAND_LPARAM(lParam)) {
    case 1:
      OnBack();
      return 1;
    case APPCOMMAND_MEDIA_NEXTTRACK:
      m_strip->Step(false);
      return 1;
    case APPCOMMAND_MEDIA_PREVIOUSTRACK:
      m_strip->Step(true);
      return 1;
    case APPCOMMAND_MEDIA_STOP:
      // In file mode, or without the button, 0 reports the key as not handled. While browsing, the
      // key counts as handled but changes nothing.
      if (!m_libraryMode || !button) return 0;
      if (!m_browsing) {
        StopSlideShow();
        SetCaption("SlideShow", kSlideShowCaption);
        EnableButton("Delete", true);
      }
      return 1;
    case APPCOMMAND_MEDIA_PLAY_PAUSE:
      // Toggles, with the mode and button tests made inside OnSlideShow; the key counts as handled
      // even when they fail.
      OnSlideShow();
      return 1;
    case 46:
      if (!m_libraryMode || !button) return 0;
      if (m_browsing && StartSlideShow()) {
        SetCaption("SlideShow", kStopCaption);
        EnableButton("Delete", false);
      }
      return 1;
    default:
      return 0;
  }
}

// Combines the state before full screen (m_browsing) with the state at its end (showRan). A show
// that still ran goes on at the index, one that ended returns to browsing, one begun in full
// screen starts here in library mode, and otherwise the picture is shown.
void CPreviewPictureWnd::OnFullScreenClosed(bool showRan, int index) {
  // The strip moves first, because StartSlideShow and StopSlideShow take their position from it.
  m_strip->SetCurrent(index);
  m_strip->Select(index);
  m_strip->EnsureCurrentVisible();
  m_strip->Invalidate(FALSE);
  UpdateScrollBar();
  const bool button = GetButton("SlideShow") != nullptr;
  if (!m_browsing) {
    if (showRan) {
      if (m_slideShow) {
        // The page is still in its slide-show state with the items set, so StartSlideShow is not
        // needed again.
        m_slideShow->ApplySettings();
        m_slideShow->StartAt(index);
      }
    } else if (button) {
      StopSlideShow();
      SetCaption("SlideShow", kSlideShowCaption);
      EnableButton("Delete", true);
    }
  } else if (m_libraryMode) {
    if (showRan) {
      if (button && StartSlideShow()) {
        SetCaption("SlideShow", kStopCaption);
        EnableButton("Delete", false);
      }
    } else {
      ShowMedia(m_strip->GetId(-1));
    }
  } else {
    ShowMedia(index);
  }
  SetFocus();
}

LRESULT CPreviewPictureWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
      // For a scroll bar control lParam is its window handle; messages from other bars go to the
      // base class.
      if (m_scrollBar != nullptr && reinterpret_cast<HWND>(lParam) == m_scrollBar->GetSafeHwnd()) {
        // The position is read from the control, since wParam carries only 16 bits of it.
        OnScroll(LOWORD(wParam), static_cast<int>(m_scrollBar->GetPos()));
        return 0;
      }
      break;
    case WM_FULLSCREEN_CLOSED:
      OnFullScreenClosed(wParam == 1, static_cast<int>(lParam));
      return 0;
    case WM_APPCOMMAND:
      return OnAppCommand(wParam, lParam);
    default:
      break;
  }
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

// Tab moves the focus and still reaches the base class, whereas the strip's keys are sent to the
// strip and end here.
void CPreviewPictureWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  switch (vk) {
    case VK_TAB:
      PassKeyToFocusRing(this, vk);
      break;
    default:
      if (IsStripKey(vk)) {
        m_strip->SendMessage(WM_KEYDOWN, vk, 0);
        return;
      }
      break;
  }
  CGraphWnd::OnKeyDown(vk, repeat, flags);
}

void CPreviewPictureWnd::OnSetFocus(CWindow* oldFocus) {
  CGraphWnd::OnSetFocus(oldFocus);
  CGraphFocusManager& focus = GetGraphFocusManager();
  if (focus.GetOwnerWindow() != nullptr) focus.SetFocusControl(this, nullptr);
}

// Registers only the bars visible at the moment of the call, so the result depends on whether a
// show is running.
void CPreviewPictureWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Back", "FullScreen", "Edit", "Delete", "SlideShow"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_scrollBar != nullptr) focus.AddControl(this, m_scrollBar, m_scrollBar);
  if (m_strip->IsWindowVisible()) focus.RegisterPage(m_strip.get(), FALSE);
  if (m_browseTool && m_browseTool->IsWindowVisible()) m_browseTool->RegisterFocus();
  if (m_enjoyTool && m_enjoyTool->IsWindowVisible()) m_enjoyTool->RegisterFocus();
}
