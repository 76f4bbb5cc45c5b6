/*
 * Runs the storyboard strip window: it paints the strip through a back image and turns mouse,
 * keyboard, menu and preview notices into changes of the project's selection and contents. Hit
 * testing, scrolling, band selection and dragging are delegated to m_control, which calls back
 * into this view as its host; m_strip draws. An editing or selecting path ends by recounting the
 * selection, updating the editor's buttons, the scroll bar or the preview as needed, and
 * repainting. Playback notices and user clicks share m_followPreview, m_modifierSelection and the
 * highlight pair, which decide whose selection wins. OnCreate must set up images and settings
 * before use, and OnDestroy stops the player before taking its poster away.
 */
#include "storyboard/editor/story_strip_view.h"

#include <QWidget>


#include <algorithm>
#include <cstdlib>

#include "browser/dialogs/clips/clip_info_dlg.h"
#include "browser/dialogs/clips/media_clip_info_dlgs.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/ole_drop_source.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "imaging/pixels/image_blend.h"
#include "storyboard/editor/story_strip_drop_target.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_clipboard.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/story_preview_panel.h"

namespace {

// The strip's context menu: popup 0 on an empty place, 1 on a clip or a
// transition.
void RegisterStoryStripMenu() {
    // Each view's constructor comes through here, so an existing template is left alone and the
    // menu is registered once.
    if (FindMenuTemplate(CStoryStripView::kMenuId) != nullptr) return;
    using V = CStoryStripView;
    MenuTemplateItem empty;
    // The popup's own text never reaches the screen, because LoadStoryStripPopup copies just the
    // children.
    empty.text = "StoryboardRclk";
    empty.flags = MF_POPUP;
    empty.children = {{"Paste", V::kPasteCommand, MF_STRING, {}},
                      {"", 0, MF_SEPARATOR, {}},
                      {"Delete All", V::kDeleteAllCommand, MF_STRING, {}},
                      {"Delete All Transitions", V::kDeleteTransitionsCommand, MF_STRING, {}},
                      {"Delete All Effects", V::kDeleteEffectsCommand, MF_STRING, {}},
                      {"Delete All Title Filters", V::kDeleteTitlesCommand, MF_STRING, {}}};
    MenuTemplateItem element;
    // The three bulk deletions carry their own "2" ids in this popup. OnCommand maps both ids of a
    // pair to the same action, and ShowContextMenu has to grey both.
    element.text = "StoryboardRclk2";
    element.flags = MF_POPUP;
    element.children = {{"Copy", V::kCopyCommand, MF_STRING, {}},
                        {"Paste", V::kPasteCommand, MF_STRING, {}},
                        {"Delete", V::kDeleteCommand, MF_STRING, {}},
                        {"", 0, MF_SEPARATOR, {}},
                        {"Properties", V::kPropertiesCommand, MF_STRING, {}},
                        {"Delete All Transitions", V::kDeleteTransitions2Command, MF_STRING, {}},
                        {"Delete All Effects", V::kDeleteEffects2Command, MF_STRING, {}},
                        {"Delete All Title Filters", V::kDeleteTitles2Command, MF_STRING, {}}};
    RegisterMenuTemplate(CStoryStripView::kMenuId, {empty, element});
}

// The popup of the menu resource at its position, built as a menu.
std::unique_ptr<CMenu> LoadStoryStripPopup(UINT menuId, int popup) {
    // Returns null for an unregistered menu or a popup position outside the list, and
    // ShowContextMenu then shows nothing. The caller owns the menu, which lives until
    // TrackPopupMenu has returned.
    const std::vector<MenuTemplateItem>* items = FindMenuTemplate(menuId);
    if (items == nullptr || popup < 0 || popup >= static_cast<int>(items->size())) return nullptr;
    auto menu = std::make_unique<CMenu>();
    menu->CreatePopupMenu();
    for (const MenuTemplateItem& item : (*items)[static_cast<std::size_t>(popup)].children) {
        menu->AppendMenu(item.flags, item.id, item.text);
    }
    return menu;
}

constexpr UINT kStoryMenuGray = MF_GRAYED | MF_DISABLED;

}  // namespace

// The host is set at once, so m_control can reach this view from its first operation. The window
// itself does not exist yet; what needs a handle waits for OnCreate.
CStoryStripView::CStoryStripView(CStoryboardWnd& editor, CStoryProject& project)
    : m_editor(editor), m_project(project), m_control(project, m_strip) {
    m_control.SetHost(this);
    RegisterStoryStripMenu();
}

// Destroying the window here lets OnDestroy run while this class's members still exist. Left to a
// base destructor, the virtual call would no longer arrive at this class.
CStoryStripView::~CStoryStripView() { DestroyWindow(); }

// The panel is not owned and may be null, so code here tests m_preview before using it. The
// control keeps its own pointer and must be told of the same panel.
void CStoryStripView::SetPreviewPanel(CStoryPreviewPanel* panel) {
    m_preview = panel;
    m_control.SetPreview(panel);
}

// ---- life --------------------------------------------------------------------------------------------

int CStoryStripView::OnCreate(const CREATESTRUCT& create) {
    CWindow::OnCreate(create);
    // Every paint covers the whole window from the back image, so the
    // editor below is not painted again under each scroll step.
    if (QWidget* widget = GetWidget()) widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    // OnSize subtracts this width from the client area, so the strip is laid out beside the scroll
    // bar and not under it.
    m_scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    m_bars = std::make_unique<CWindowScrollBars>(*this);
    m_clipboard = std::make_unique<CStoryClipboard>();
    IStoryboardHost& host = m_editor.GetHost();
    // The strip gets its project, image loader and pictures first, since LoadStripImages has
    // nothing to load from before that.
    m_strip.SetOwner(&m_project, host.GetStripImageLoader(), host.GetStripPictures());
    m_strip.LoadStripImages();
    m_strip.SetHorizontalGap(5);
    m_settings = host.GetProjectSettings();
    m_control.SetSettings(m_settings);
    // The project tells the view which element plays (from the player's
    // thread: posted).
    const HWND self = GetSafeHwnd();
    // The lambda captures the handle by value rather than this view, and PostMessage queues the
    // notice for the window's own thread. WindowProc then hands it to FollowPreview, so the
    // selection is never touched from the player's thread.
    m_project.SetNotifyPoster([self](unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
        ::PostMessage(self, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    });
    m_dropTarget = std::make_unique<CStoryStripDropTarget>(*this);
    m_dropTarget->Register(this);
    return 0;
}

void CStoryStripView::OnDestroy() {
    KillTimer(kBandTimer);
    KillTimer(kDragScrollTimer);
    // Registration is withdrawn while the target object still exists; resetting the pointer first
    // would leave a registered target that is gone.
    if (m_dropTarget) m_dropTarget->Revoke();
    m_dropTarget.reset();
    m_dragFrame.reset();
    // The player's thread calls the poster: it stops before the poster goes.
    StopPreview();
    m_project.SetNotifyPoster(nullptr);
    m_strip.ReleaseStripImages();
    m_editor.GetHost().ClearCollection();
    m_back.reset();
    m_clipboard.reset();
    // Saved after the player has stopped. The pointer belongs to the host and is null if OnCreate
    // never got as far as fetching it.
    if (m_settings != nullptr) m_settings->Save();
    m_bars.reset();
    CWindow::OnDestroy();
}

// ---- drawing, size, scrolling ---------------------------------------------------------------------------

void CStoryStripView::Render() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Composes the frame in memory and copies it to the screen in one go: background, strip, selection
// band, then the drag mark if there is one. Nothing is painted until OnSize has made the back
// image.
void CStoryStripView::OnPaint(CDC& dc) {
    if (!m_back || m_back->GetBitsPerPixel() == 16) return;
    FillImageRect(*m_back, 0, 0, m_back->GetWidth(), m_back->GetHeight(), CStoryStrip::kBackgroundColour);
    m_strip.DrawStrip(*m_back, m_strip.GetOriginX(), m_strip.GetOriginY(), GetFocus() == this);
    if (m_control.IsBandActive()) CStoryStrip::BlendBand(*m_back, m_control.GetBandRect());
    if (m_dragMark.kind == DragMark::kNone) {
        DrawImageToDC(m_back.get(), dc, 0, 0, nullptr);
        return;
    }
    // The mark goes onto a copy, so the strip's picture stays clean.
    m_dragFrame = CImageBufferCopy(*m_back);
    // If the copy could not be made, the strip is still shown, just without the mark.
    if (!m_dragFrame) {
        DrawImageToDC(m_back.get(), dc, 0, 0, nullptr);
        return;
    }
    // Clips the mark to the frame. A mark from -3 to 5 is drawn from 0 to 5, and one wholly
    // outside ends with right not greater than left and is skipped.
    const int left = std::max<int>(0, m_dragMark.rect.left);
    const int top = std::max<int>(0, m_dragMark.rect.top);
    const int right = std::min<int>(m_dragFrame->GetWidth(), m_dragMark.rect.right);
    const int bottom = std::min<int>(m_dragFrame->GetHeight(), m_dragMark.rect.bottom);
    if (right > left && bottom > top) {
        // A line mark is painted solid, while another kind is blended so the pictures under it
        // stay visible.
        if (m_dragMark.kind == DragMark::kLine) {
            FillImageRect(*m_dragFrame, left, top, right - left, bottom - top, m_dragMark.colour);
        } else {
            BlendColorRect(*m_dragFrame, left, top, right - left, bottom - top, m_dragMark.colour,
                           CStoryStripDropTarget::kMarkAlpha);
        }
    }
    DrawImageToDC(m_dragFrame.get(), dc, 0, 0, nullptr);
}

// UpdateWindow paints before returning, so the mark keeps up with the mouse during a drag instead
// of waiting for the next paint message. The mark is stored even without a window.
void CStoryStripView::ShowDragMark(const DragMark& mark) {
    m_dragMark = mark;
    if (GetSafeHwnd() == nullptr) return;
    Invalidate(FALSE);
    UpdateWindow();
}

void CStoryStripView::OnSize(UINT type, int cx, int cy) {
    CWindow::OnSize(type, cx, cy);
    // An empty size, as when the window is minimised, keeps the previous layout and back image.
    if (cx < 1 || cy < 1) return;
    // With a client width of 300 and a bar of 17, the strip gets 283 pixels and the back image the
    // full 300. The lower limit of 1 keeps the layout width positive in a window narrower than the
    // bar.
    m_clientWidth = std::max(1, cx - m_scrollBarWidth);
    m_clientHeight = cy;
    // The back image covers the client area and the bar's place.
    m_back = std::make_unique<CImageBuffer>(m_clientWidth + m_scrollBarWidth, cy, 32);
    // The control learns the new size before RefreshScroll, because SyncScrollBar reads the scroll
    // maximum and position back from it.
    m_control.Resize(m_clientWidth, cy);
    if (m_bars) m_bars->Relayout();
    RefreshScroll();
}

// Copies the control's scroll state to the visible bar. The control holds the true position, so
// this has to follow whatever may scroll it. Before OnCreate and after OnDestroy there is no bar
// and nothing happens.
void CStoryStripView::SyncScrollBar() {
    if (!m_bars) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = m_control.GetScrollMaximum();
    info.nPage = static_cast<UINT>(std::max(0, m_clientHeight));
    info.nPos = m_control.GetScrollPosition();
    m_bars->SetScrollInfo(SB_VERT, info, TRUE);
}

void CStoryStripView::VScroll(int code, int track) {
    m_control.Scroll(code, track);
    SyncScrollBar();
    Render();
}

// SendMessage is synchronous: WindowProc runs VScroll before this returns, so the control has
// handled the scroll, the bar matches it and a repaint is pending.
void CStoryStripView::RefreshScroll() { SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0); }

// Moves the strip and the bar but does not request a repaint; the caller has to do that.
void CStoryStripView::ScrollOneLine(bool down) {
    m_control.Scroll(down ? SB_LINEDOWN : SB_LINEUP);
    SyncScrollBar();
}

LRESULT CStoryStripView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        // The low word is the scroll code and the high word the thumb position. The cast through
        // short keeps the sign, so 0xFFFF arrives as -1 and not 65535.
        VScroll(static_cast<int>(wParam & 0xFFFF), static_cast<int>(static_cast<short>((wParam >> 16) & 0xFFFF)));
        return 0;
    }
    if (message == WM_STORY_PREVIEW_POS) {
        FollowPreview(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

// Serves two timers: one lets the drop target scroll during a drag, the other keeps a selection
// band growing while the mouse rests near an edge.
void CStoryStripView::OnTimer(UINT_PTR id) {
    if (id == kDragScrollTimer) {
        if (m_dropTarget) m_dropTarget->OnScrollTimer();
        return;
    }
    if (id != kBandTimer) return;
    POINT p = GetCursorPos();
    ScreenToClient(&p);
    // Replays the cursor position as a mouse move, so OnMouseMove extends the band and scrolls
    // again without real movement. MK_LBUTTON is needed because that handler ignores moves without
    // the button.
    SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
}

BOOL CStoryStripView::OnMouseWheel(UINT flags, short delta, POINT point) {
    if (!m_control.IsBandActive()) {
        // One line per full wheel notch of 120: a delta of -240 gives two steps down, and 60 gives
        // none because the division truncates. With a band active the wheel does not scroll, as
        // that would move the strip under the band.
        const int steps = std::abs(delta / 120);
        for (int i = 0; i < steps; ++i) SendMessage(WM_VSCROLL, MAKEWPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0), 0);
    }
    return CWindow::OnMouseWheel(flags, delta, point);
}

// ---- the editor's operations ---------------------------------------------------------------------------

int CStoryStripView::GetClipCount() const { return m_project.GetClipCount(); }

void CStoryStripView::BindPreview() {
    if (m_preview != nullptr) m_preview->SetSource(&m_project, 320, 240, 1, 1);
}

// Brings the view in line with a project whose contents were replaced. The scroll range is
// recomputed before RefreshScroll, which would otherwise hand the bar the old maximum.
void CStoryStripView::Reload() {
    BindPreview();
    m_control.UpdateScrollRange();
    RefreshScroll();
    const bool any = m_control.RecountSelected() > 0;
    m_editor.EnableEditButtons(any, any);
}

void CStoryStripView::StopPreview() {
    if (m_preview != nullptr) m_preview->Stop(false);
}

int CStoryStripView::SelectedCount() { return m_control.RecountSelected(); }

void CStoryStripView::CopySelection() {
    // A failed copy returns before the flag is set, so an earlier successful copy stays available
    // to Paste.
    if (!m_clipboard || !CopyStorySelection(m_project, *m_clipboard)) return;
    m_clipboardFilled = true;
    m_editor.EnablePasteButton(true);
}

// Inserts the copied elements relative to the current one and makes the first pasted clip current.
// When nothing was pasted, the selection, preview and buttons stay as they were.
void CStoryStripView::Paste() {
    if (!m_clipboard || !m_clipboardFilled) return;
    int first = -1;
    const int pasted = PasteStoryClipboard(m_project, *m_clipboard, m_control.GetCurrent(nullptr), &first);
    if (pasted <= 0) return;
    // Marks the pasted group as a multiple selection, so FollowPreview clears the whole group, and
    // not just one element, once playback moves on.
    m_modifierSelection = true;
    m_control.SetCurrent(first, false);
    SelectedCount();
    m_editor.EnableEditButtons(true, true);
    m_control.UpdateScrollRange();
    if (m_preview != nullptr) m_preview->UpdateSlider(false);
    m_control.SeekToClip(first, false);
    if (m_preview != nullptr) m_preview->RedrawSlider();
    RefreshScroll();
    m_project.SetMusicListChanged(true);
}

void CStoryStripView::DeleteAll() {
    m_project.Clear();
    // The control's selection refers to clips that Clear has just removed, so it is reset before
    // the preview and scroll range are refreshed.
    m_control.ResetSelection();
    if (m_preview != nullptr) {
        m_preview->Seek(0, 0);
        m_preview->UpdateSlider(true);
        m_preview->RedrawSlider();
    }
    m_control.UpdateScrollRange();
    RefreshScroll();
}

void CStoryStripView::SelectAll() {
    m_control.SelectAll();
    Render();
}

void CStoryStripView::DeleteSelection() {
    m_control.DeleteSelectionCommand();
    const bool any = SelectedCount() > 0;
    m_editor.EnableEditButtons(any, any);
    Render();
}

// Points the title tab at a clip. An index of -1 stands for the current element, and if there is
// none the tab is left alone.
void CStoryStripView::SyncTitleTab(int index, bool force) {
    if (index == -1) index = m_control.GetCurrent(nullptr);
    if (index < 0) return;
    if (index < GetClipCount()) {
        m_editor.ShowTitleTab(index, force);
    } else if (IStoryTabPage* title = m_editor.GetTab(CStoryTabFactory::kTitleTab)) {
        if (title->Page().GetSafeHwnd() != nullptr) title->EnableAdd(false);
    }
}

void CStoryStripView::ReportSelection() {
    int start = 0;
    const int count = m_project.GetSelection(&start);
    if (count <= 0) return;
    std::vector<std::int32_t> ids;
    // The project stores the selection as a range, and clips inside it need not be selected, so
    // the flag decides. The second bound guards the end: start 1 and count 3 in a project of three
    // clips looks at clips 1 and 2.
    for (int i = start; i < start + count && i < GetClipCount(); ++i) {
        if (m_project.GetSelectionFlag(i, CStoryProject::kSelectClip) == 1) ids.push_back(m_project.GetClip(i)->GetMediaId());
    }
    m_editor.GetHost().ReportSelection(ids);
}

bool CStoryStripView::HasSelectedClip() const {
    for (int i = 0; i < GetClipCount(); ++i) {
        if (m_project.GetSelectionFlag(i, CStoryProject::kSelectClip) == 1) return true;
    }
    return false;
}

// Picks the dialog by what is current: a transition, or else the element's kind. A dialog whose
// SetClip returns 0 is not opened, and an unlisted kind opens nothing.
void CStoryStripView::ShowProperties() {
    bool transitionMode = false;
    const int current = m_control.GetCurrent(&transitionMode);
    // The dialogs read the clip through the collection's view of the project.
    if (current < 0 || GetStoryProject() == nullptr) return;
    if (transitionMode) {
        CClipInfoDlg dialog(*this, this);
        if (dialog.SetClip(current, 1) != 0) dialog.DoModal(this);
        return;
    }
    IStoryProject* project = GetStoryProject();
    const int kind = project != nullptr ? project->GetElementKind(current) : -1;
    if (kind == kStoryElementVideo) {
        CVideoClipInfoDlg dialog(*this, this);
        if (dialog.SetClip(current) != 0) dialog.DoModal(this);
    } else if (kind == kStoryElementPicture) {
        CImgClipInfoDlg dialog(*this, this);
        if (dialog.SetClip(current) != 0) dialog.DoModal(this);
    } else if (kind == kStoryElementText) {
        CClipInfoDlg dialog(*this, this);
        if (dialog.SetClip(current, 0) != 0) dialog.DoModal(this);
    }
}

// The caller gets the media ids of the removed clips; the bar and the picture are already
// refreshed by then.
std::vector<std::int32_t> CStoryStripView::RemoveMissingClips() {
    std::vector<std::int32_t> ids = m_control.RemoveMissingClips();
    SyncScrollBar();
    Render();
    return ids;
}

// ---- IStripHost, IStoryStripView -------------------------------------------------------------------------

void CStoryStripView::ShowMessage(int stringId) {
    MessageBox(GetSafeHwnd(), LoadResString(static_cast<UINT>(stringId)), LoadResString(CStoryboardWnd::kTitleText),
               MB_OK | MB_ICONINFORMATION);
}

void CStoryStripView::Beep() { MessageBeep(0); }

void CStoryStripView::ApplyEditedDurations() {
    if (IStoryTabPage* settings = m_editor.GetTab(CStoryTabFactory::kProjectTab)) settings->ApplyEditedDurations();
}

// The order of the arguments is swapped on purpose: the host interface passes copy first, while
// the editor takes remove first. Direct calls to m_editor.EnableEditButtons in this class
// therefore read (remove, copy).
void CStoryStripView::EnableEditButtons(bool copy, bool remove) { m_editor.EnableEditButtons(remove, copy); }

// The data behind the registered format is empty; the format name alone identifies the drag.
// DoDragDrop returns when the drag has ended, so m_ownDragRunning is true for exactly that time,
// and the resulting drop effect goes back to the caller.
int CStoryStripView::RunDrag(const std::string& format, const RECT& start) {
    COleDataSource source;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(format.c_str())), {});
    m_ownDragRunning = true;
    const DWORD effect = source.DoDragDrop(DROPEFFECT_MOVE, &start);
    m_ownDragRunning = false;
    return static_cast<int>(effect);
}

IStoryProject* CStoryStripView::GetStoryProject() { return m_editor.GetHost().GetCollectionStoryProject(); }

void CStoryStripView::RefreshPreview(std::uint32_t positionMs) {
    if (m_preview == nullptr) return;
    m_preview->UpdateSlider(false);
    m_preview->Seek(static_cast<int>(positionMs), 0);
    m_preview->RedrawSlider();
}

// ---- selection helpers ----------------------------------------------------------------------------------

void CStoryStripView::SetElementSelected(int index, int kind, bool selected) {
    const int clips = GetClipCount();
    if (index < 0 || clips == 0) return;
    const int value = selected ? 1 : 0;
    if (kind == 1 && index < clips) {
        m_project.SetSelectionFlags(index, value, CStoryProject::kSelectClip);
    } else if (kind == 2 && index < clips) {
        m_project.SetSelectionFlags(index, value, CStoryProject::kSelectInTransition);
    } else if (kind == 2 && index == clips) {
        m_project.SetSelectionFlags(clips - 1, value, CStoryProject::kSelectOutTransition);
    }
    if (selected) {
        // The range holds clip indices, so the cell behind the last clip is brought back to that
        // clip. Deselecting clears the flag but does not shrink the range.
        const int clip = std::min(index, clips - 1);
        m_project.ExtendSelection(clip, clip);
    }
}

bool CStoryStripView::IsElementSelected(int index, int kind) {
    const int clips = GetClipCount();
    if (index < 0 || clips == 0) return false;
    if (kind == 1 && index < clips) return m_project.GetSelectionFlag(index, CStoryProject::kSelectClip) == 1;
    if (kind == 2 && index < clips) return m_project.GetSelectionFlag(index, CStoryProject::kSelectInTransition) == 1;
    if (kind == 2 && index == clips) {
        return m_project.GetSelectionFlag(clips - 1, CStoryProject::kSelectOutTransition) == 1;
    }
    return false;
}

// Returns the cell under the point only if a transition really sits there, otherwise -1. The clamp
// needs at least one clip, which OnLButtonDown has checked before calling.
int CStoryStripView::TransitionHitAt(POINT point) {
    const int cell = m_control.TransitionCellAt(point.x, point.y);
    if (cell < 0) return -1;
    const int clips = GetClipCount();
    bool in = false;
    bool out = false;
    if (!m_project.GetAttachments(std::min(cell, clips - 1), &in, &out, nullptr, nullptr)) return -1;
    return (cell < clips ? in : out) ? cell : -1;
}

// ---- the left button ------------------------------------------------------------------------------------

bool CStoryStripView::ClickMarker(UINT flags, POINT point) {
    int clip = m_control.EffectMarkerAt(point.x, point.y, true);
    int mask = CStoryProject::kSelectEffect;
    if (clip < 0) {
        clip = m_control.TitleMarkerAt(point.x, point.y);
        mask = CStoryProject::kSelectTitle;
    }
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    if (shift || ctrl) {
        // Shift and Ctrl merely extend an existing marker selection. Without one, the click is
        // left to the clip handling.
        if (m_project.GetSubSelectionCount() == 0 || clip < 0) return false;
        if (ctrl) {
            const int flag = m_project.GetSelectionFlag(clip, mask);
            m_project.SetSelectionFlags(clip, flag == 1 ? 0 : 1, mask);
        } else {
            const int last = m_project.GetLastSubSelected();
            if (last >= 0 && last != clip) {
                // Runs in either direction: from last 4 to clip 2 it marks clips 2, 3 and 4, for
                // effects and titles alike.
                for (int i = std::min(last, clip); i <= std::max(last, clip); ++i) {
                    m_project.SetSelectionFlags(i, 1, CStoryProject::kSelectEffect | CStoryProject::kSelectTitle);
                }
            }
        }
    } else {
        if (clip < 0) {
            // A plain click beside the markers drops their selection but is still reported as
            // unused, so a clip under the point can be selected by the same click.
            if (m_project.GetSubSelectionCount() > 0) m_project.ClearSubSelectionFlags();
            return false;
        }
        m_control.ResetSelection();
        m_project.SetSelectionFlags(clip, 1, mask);
        m_control.SeekToClip(clip, false);
    }
    if (mask == CStoryProject::kSelectTitle) SyncTitleTab(clip, false);
    Render();
    // Selected markers can be deleted but not copied.
    m_editor.EnableEditButtons(true, false);
    return true;
}

void CStoryStripView::OnLButtonDown(UINT flags, POINT point) {
    SetFocus();
    // Capture keeps moves and the release coming here when the mouse leaves the window during a
    // band.
    SetCapture();
    // The user's own choice: the preview is followed again from its next
    // notice on, starting from this element.
    m_followPreview = false;
    m_modifierSelection = false;
    m_transitionDrag = false;
    m_dropDone = false;
    m_buttonDown = false;
    m_bandStart = -1;
    if (m_control.IsBandActive()) m_control.BandEnd();
    if (GetClipCount() == 0) {
        CWindow::OnLButtonDown(flags, point);
        return;
    }
    if (ClickMarker(flags, point)) {
        CWindow::OnLButtonDown(flags, point);
        return;
    }
    bool transitionMode = false;
    int hit = m_control.ClipAt(point.x, point.y);
    if (hit < 0) {
        hit = TransitionHitAt(point);
        transitionMode = hit >= 0;
    }
    const int selectedBefore = SelectedCount();
    if (hit < 0) {
        // The press missed every element, so it may become a band. Only this case sets
        // m_buttonDown, which OnMouseMove requires before it starts one.
        m_buttonDown = true;
        m_bandStart = m_strip.GetFirstVisible();
        m_downPoint = point;
    }
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool ctrl = (flags & MK_CONTROL) != 0;
    if ((shift || ctrl) && hit >= 0) {
        if (shift) {
            m_control.ShiftClick(hit);
        } else {
            m_control.CtrlClick(hit);
        }
        if (SelectedCount() > 0) {
            m_modifierSelection = true;
            // A hit on the last transition cell equals the clip count, so it is clamped: with
            // three clips, hit 3 seeks to clip 2.
            m_control.SeekToClip(std::min(hit, GetClipCount() - 1), false);
        }
    } else if (!shift && !ctrl && hit >= 0) {
        const int kind = transitionMode ? 2 : 1;
        // An element that is already selected keeps the whole selection, so a drag can carry
        // several elements. A new hit replaces the selection before the drag begins.
        if (!IsElementSelected(hit, kind)) {
            m_project.SetSelection(-1, 0, 0, 0);
            SetElementSelected(hit, kind, true);
        }
        m_control.SetCurrent(hit, transitionMode);
        SelectedCount();
        Render();
        POINT screen = point;
        ClientToScreen(&screen);
        m_transitionDrag = transitionMode;
        // The drag runs inside this call. m_dropDone was cleared at the top of the handler, so a
        // true value afterwards comes from a drop made during it.
        m_control.StartDrag(screen.x, screen.y);
        if (m_dropDone) {
            // A drop can change the order of the elements, so hit may name a different one now and
            // is not used again.
            m_transitionDrag = false;
            m_buttonDown = false;
            SyncTitleTab(-1, false);
            Render();
            CWindow::OnLButtonDown(flags, point);
            return;
        }
        // A click without a drop: the hit alone stays selected.
        if (SelectedCount() > 1) m_project.SetSelection(-1, 0, 0, 0);
        // If the line above emptied a multiple selection, the hit has lost its flag as well and is
        // set again here. A lone selected hit is left untouched.
        if (!IsElementSelected(hit, kind)) SetElementSelected(hit, kind, true);
        m_control.SetCurrent(hit, transitionMode);
        if (transitionMode) {
            m_control.SeekToTransition(hit, false);
        } else {
            m_control.SeekToClip(hit, false);
        }
    } else if (hit < 0 && !shift && !ctrl && selectedBefore > 0) {
        m_control.ResetSelection();
    }
    const int selected = SelectedCount();
    if (selected == 0) m_control.SetCurrent(-1, false);
    SyncTitleTab(-1, false);
    Render();
    if (selected > 0) {
        ReportSelection();
        bool tm = false;
        m_control.GetCurrent(&tm);
        // Removal is open to whatever is selected, copying needs a clip. A modifier selection can
        // mix clips and transitions, so it is searched; otherwise the current element's mode is
        // enough.
        m_editor.EnableEditButtons(true, m_modifierSelection ? HasSelectedClip() : !tm);
    } else {
        m_editor.EnableEditButtons(false, false);
    }
    CWindow::OnLButtonDown(flags, point);
}

void CStoryStripView::OnMouseMove(UINT flags, POINT point) {
    if ((flags & MK_LBUTTON) == 0 || !m_buttonDown) {
        CWindow::OnMouseMove(flags, point);
        return;
    }
    // The band begins with the first move, not the press, so a plain click on an empty place
    // creates none. It starts at the stored press point, so the distance already moved is
    // included.
    if (!m_control.IsBandActive()) m_control.BandStart(m_downPoint.x, m_downPoint.y);
    const bool autoScroll = m_control.BandMove(point.x, point.y);
    // BandMove reports whether the strip must keep scrolling. The flag stops later moves,
    // including those sent by OnTimer, from setting the timer again and restarting its interval.
    if (autoScroll && !m_bandTimerRunning) {
        SetTimer(kBandTimer, CStoryStripControl::kBandTimerMs);
        m_bandTimerRunning = true;
    } else if (!autoScroll && m_bandTimerRunning) {
        KillTimer(kBandTimer);
        m_bandTimerRunning = false;
    }
    SyncScrollBar();
    Render();
}

void CStoryStripView::OnLButtonUp(UINT flags, POINT point) {
    if (GetCapture() == this) ReleaseCapture();
    m_buttonDown = false;
    if (m_control.IsBandActive()) {
        m_control.BandEnd();
        if (m_bandTimerRunning) {
            KillTimer(kBandTimer);
            m_bandTimerRunning = false;
        }
        m_modifierSelection = false;
        bool tm = false;
        const int current = m_control.GetCurrent(&tm);
        // Play state 0 is taken as playing, here and in FollowPreview.
        const bool playing = m_preview != nullptr && m_preview->GetPlayState() == 0;
        if (!playing) {
            if (current >= 0) {
                // Lets FollowPreview drop the entire band selection when playback later reaches
                // another element.
                m_modifierSelection = true;
                m_control.SeekToClip(current, false);
            }
        } else if (current >= 0) {
            // While the preview plays the band collapses to the current clip.
            m_project.SetSelection(-1, 0, 0, 0);
            SetElementSelected(current, 1, true);
            m_control.SetCurrent(current, false);
            m_control.SeekToClip(current, true);
        }
        SyncTitleTab(-1, false);
        Render();
    }
    if (SelectedCount() > 0) {
        ReportSelection();
        m_editor.EnableEditButtons(true, HasSelectedClip());
    } else {
        // An empty selection must not leave a current element behind, or later commands would act
        // on it.
        m_control.SetCurrent(-1, false);
        m_editor.EnableEditButtons(false, false);
    }
    CWindow::OnLButtonUp(flags, point);
}

void CStoryStripView::OnLButtonDblClk(UINT flags, POINT point) {
    const int cell = m_control.TransitionCellAt(point.x, point.y);
    // On a transition cell the transition page is opened and the code below still runs, so the
    // properties of a current element may follow. Effect and title markers return early instead.
    if (cell >= 0) {
        m_editor.ShowTransitionFor(cell);
    } else {
        const int effect = m_control.EffectMarkerAt(point.x, point.y, false);
        if (effect >= 0) {
            m_editor.ShowEffectFor(effect);
            return;
        }
        const int title = m_control.TitleMarkerAt(point.x, point.y);
        if (title >= 0) {
            StopPreview();
            SyncTitleTab(title, true);
            return;
        }
    }
    bool transitionMode = false;
    const int current = m_control.GetCurrent(&transitionMode);
    // A clip must have its media available for the properties dialog; a transition has no such
    // condition. The preview is stopped before the modal dialog opens.
    if (current >= 0 && (transitionMode || m_project.IsClipAvailable(current))) {
        StopPreview();
        ShowProperties();
    }
    CWindow::OnLButtonDblClk(flags, point);
}

// ---- keys and focus -------------------------------------------------------------------------------------

void CStoryStripView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    // Keys do nothing in the strip while a band is being drawn, since a deletion or move would
    // change the elements under it. The base class still receives them.
    if (!m_control.IsBandActive()) {
        switch (vk) {
            case VK_BACK:
            case VK_DELETE: {
                m_control.DeleteSelectionCommand();
                m_editor.UpdateNextButton();
                const bool any = SelectedCount() > 0;
                m_editor.EnableEditButtons(any, any);
                Render();
                break;
            }
            case VK_TAB: PassKeyToFocusRing(this, VK_TAB); break;
            case VK_PRIOR: SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0); break;
            case VK_NEXT: SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0); break;
            case VK_HOME: m_control.MoveKey(CStoryStripControl::kKeyHome); break;
            case VK_END: m_control.MoveKey(CStoryStripControl::kKeyEnd); break;
            case VK_LEFT:
            case VK_UP: m_control.MoveKey(CStoryStripControl::kKeyPrevious); break;
            case VK_RIGHT:
            case VK_DOWN: m_control.MoveKey(CStoryStripControl::kKeyNext); break;
            default: break;
        }
        if (vk == VK_HOME || vk == VK_END || vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN) {
            // As with a mouse click, the next preview notice takes the newly chosen element as its
            // starting point. MoveKey may also have scrolled, so the bar is brought up to date.
            m_followPreview = false;
            SyncScrollBar();
            Render();
        }
    }
    CWindow::OnKeyDown(vk, repeat, flags);
}

void CStoryStripView::OnChar(UINT ch, UINT repeat, UINT flags) {
    // Character code 1 is what Ctrl+A produces.
    if (ch == 1) {
        SelectAll();
        m_editor.EnableEditButtons(true, true);
    }
    CWindow::OnChar(ch, repeat, flags);
}

void CStoryStripView::OnSetFocus(CWindow* oldFocus) {
    CGraphFocusManager& focus = GetGraphFocusManager();
    // The focus manager is told about the strip only once it has an owner window.
    if (focus.GetOwnerWindow() != nullptr) focus.SetFocusControl(this, nullptr);
    CWindow::OnSetFocus(oldFocus);
}

// ---- the right button and the menu -----------------------------------------------------------------------

void CStoryStripView::OnRButtonDown(UINT flags, POINT point) {
    m_followPreview = false;
    m_transitionDrag = false;
    m_buttonDown = false;
    m_bandStart = -1;
    const int clips = GetClipCount();
    if (clips == 0) return;
    int popup = 0;
    int hit = m_control.ClipAt(point.x, point.y);
    int kind = 1;
    if (hit >= 0) {
        popup = 1;
    } else {
        const int cell = m_control.TransitionCellAt(point.x, point.y);
        if (cell >= 0) {
            bool in = false;
            bool out = false;
            m_project.GetAttachments(std::min(cell, clips - 1), &in, &out, nullptr, nullptr);
            // Cells before the end belong to the incoming transition of their clip, the last cell
            // to the outgoing one of the final clip. With three clips, cell 3 asks clip 2 and uses
            // out.
            if (cell < clips ? in : out) {
                hit = cell;
                kind = 2;
            }
            // The element menu also appears if the clip has a transition on its other side; hit
            // then stays -1 and nothing new is selected.
            if (in || out) popup = 1;
        }
    }
    const int selectedBefore = SelectedCount();
    if (hit >= 0) {
        // A right click inside a multiple selection keeps it, so the menu's commands apply to all
        // of it. Outside it, the hit alone becomes selected.
        if (!IsElementSelected(hit, kind)) {
            m_project.SetSelection(-1, 0, 0, 0);
            SetElementSelected(hit, kind, true);
        }
        m_control.SetCurrent(hit, kind == 2);
        if (SelectedCount() > 1) m_modifierSelection = true;
    } else if (selectedBefore > 0) {
        m_control.ResetSelection();
    }
    SyncTitleTab(-1, false);
    Render();
    ShowContextMenu(point, popup);
    CWindow::OnRButtonDown(flags, point);
}

// Builds the popup afresh for each click and greys what cannot be done now: copying a transition,
// removing kinds of attachment the project does not have, and pasting before a copy has been made.
void CStoryStripView::ShowContextMenu(POINT point, int popup) {
    std::unique_ptr<CMenu> menu = LoadStoryStripPopup(kMenuId, popup);
    if (!menu) return;
    if (m_control.IsTransitionMode()) menu->EnableMenuItem(kCopyCommand, MF_BYCOMMAND | kStoryMenuGray);
    if (!m_project.HasTransitions()) {
        // The popup shown contains one id of the pair, so both are addressed without asking which
        // popup it is.
        menu->EnableMenuItem(kDeleteTransitionsCommand, MF_BYCOMMAND | kStoryMenuGray);
        menu->EnableMenuItem(kDeleteTransitions2Command, MF_BYCOMMAND | kStoryMenuGray);
    }
    if (!m_project.HasEffects()) {
        menu->EnableMenuItem(kDeleteEffectsCommand, MF_BYCOMMAND | kStoryMenuGray);
        menu->EnableMenuItem(kDeleteEffects2Command, MF_BYCOMMAND | kStoryMenuGray);
    }
    if (!m_project.HasTitles()) {
        menu->EnableMenuItem(kDeleteTitlesCommand, MF_BYCOMMAND | kStoryMenuGray);
        menu->EnableMenuItem(kDeleteTitles2Command, MF_BYCOMMAND | kStoryMenuGray);
    }
    if (!m_clipboardFilled) menu->EnableMenuItem(kPasteCommand, MF_BYCOMMAND | kStoryMenuGray);
    POINT screen = point;
    // TrackPopupMenu expects screen coordinates, while the mouse message gave client ones. The
    // chosen command reaches OnCommand, since this window is the menu's owner.
    ClientToScreen(&screen);
    menu->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// After transitions, effects or titles are removed in bulk, the slider is updated and the preview
// returns to the first clip.
void CStoryStripView::RefreshPreviewAfterRemoval() {
    if (m_preview == nullptr) return;
    m_preview->UpdateSlider(true);
    m_control.SeekToClip(0, true);
    m_preview->RedrawSlider();
}

BOOL CStoryStripView::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The test relies on the strip's ids lying in one block from kPasteCommand to
    // kDeleteTitles2Command. A new command outside that block would go to the base class and never
    // reach the switch.
    if (id < kPasteCommand || id > kDeleteTitles2Command) return CWindow::OnCommand(wParam, lParam);
    // Playback stops before the project is changed, so the player is not working through elements
    // that are being removed or inserted.
    StopPreview();
    switch (id) {
        case kPasteCommand: Paste(); break;
        case kDeleteAllCommand:
            DeleteAll();
            m_editor.UpdateNextButton();
            break;
        case kDeleteTransitionsCommand:
        case kDeleteTransitions2Command:
            m_project.RemoveAllTransitions();
            RefreshPreviewAfterRemoval();
            break;
        case kDeleteEffectsCommand:
        case kDeleteEffects2Command:
            m_project.RemoveAllEffects();
            RefreshPreviewAfterRemoval();
            break;
        case kDeleteTitlesCommand:
        case kDeleteTitles2Command:
            m_project.RemoveAllTitles();
            if (m_preview != nullptr) {
                RefreshPreviewAfterRemoval();
                IStoryTabPage* title = m_editor.GetTab(CStoryTabFactory::kTitleTab);
                // With the titles gone the title tab may accept a new one, if its page has been
                // created.
                if (title != nullptr && title->Page().GetSafeHwnd() != nullptr) title->EnableAdd(true);
            }
            break;
        case kCopyCommand: CopySelection(); break;
        case kDeleteCommand:
            DeleteSelection();
            m_editor.UpdateNextButton();
            break;
        case kPropertiesCommand: ShowProperties(); break;
        default: break;
    }
    RefreshScroll();
    return TRUE;
}

// ---- following the preview ------------------------------------------------------------------------------

void CStoryStripView::FollowPreview(int index, int kind) {
    // A repeated notice for the highlighted element changes nothing but turns following back on.
    if (index == m_highlightIndex && kind == m_highlightKind) {
        m_followPreview = true;
        return;
    }
    const int clips = GetClipCount();
    if (clips == 0) return;
    // The cell behind the last clip is clamped, so the last clip is scrolled into view for it.
    m_control.EnsureVisible(std::min(index, clips - 1));
    if (!m_followPreview) {
        bool tm = false;
        m_highlightIndex = m_control.GetCurrent(&tm);
        m_highlightKind = m_highlightIndex < 0 ? -1 : (tm ? 2 : 1);
    }
    const bool playing = m_preview != nullptr && m_preview->GetPlayState() == 0;
    // A notice that comes from a seek rather than playback leaves the user's selection as it is
    // and merely resumes following.
    if (!playing && !m_followPreview) {
        m_followPreview = true;
        return;
    }
    m_followPreview = true;
    if (m_modifierSelection) {
        // A group chosen by the user is dropped as a whole, so there is no single old highlight
        // left to deselect below.
        m_control.ResetSelection();
        m_highlightIndex = -1;
        m_highlightKind = -1;
        m_modifierSelection = false;
    }
    // The remembered index may be out of date after an edit. IsElementSelected returns false
    // beyond the end, so no flag is written for an element that is gone.
    if (m_highlightIndex >= 0 && IsElementSelected(m_highlightIndex, m_highlightKind)) {
        SetElementSelected(m_highlightIndex, m_highlightKind, false);
    }
    if (!IsElementSelected(index, kind)) SetElementSelected(index, kind, true);
    m_control.SetCurrent(index, kind == 2);
    m_highlightIndex = index;
    m_highlightKind = kind;
    const int selected = SelectedCount();
    if (selected == 0) m_control.SetCurrent(-1, false);
    m_editor.EnableEditButtons(selected > 0, selected > 0);
    SyncScrollBar();
    Render();
}
