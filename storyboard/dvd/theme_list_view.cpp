/*
 * Shows the templates of a theme list as a scrolling grid of framed thumbnails, with one selected
 * item and labels that can be edited in place. Refill copies the template names into m_texts, and
 * label edits change only that copy. Mouse and keys move m_selected and report it to the parent,
 * while painting, hit testing and the label edit all take their cells from GetItemRect, which
 * depends on m_scrollTop. SetThemes only stores its two pointers, so Refill has to follow it, and
 * both objects must stay alive while the view uses them.
 */
#include "storyboard/dvd/theme_list_view.h"

#include <algorithm>
#include <memory>

#include "idl/messages.h"
#include "imaging/display/gdi_bridge.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_view_types.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/window/messages.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "storyboard/dvd/menu_theme_list.h"
#include "storyboard/dvd/packed_dib_copy.h"

namespace {

constexpr UINT kVkF2 = 0x71;
// The label edit's height at the foot of the cell.
constexpr int kLabelEditHeight = 18;

// The edit of a label: Enter or the focus leaving keeps the text, Escape
// drops it.
class CThemeLabelEdit : public CEdit {
 public:
    explicit CThemeLabelEdit(CThemeListView& view) : m_view(view) {}

 protected:
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
        if (vk == VK_RETURN || vk == VK_ESCAPE) {
            // EndEditLabel destroys this edit's window, so neither key goes on to CEdit.
            m_view.EndEditLabel(vk == VK_RETURN);
            return;
        }
        CEdit::OnKeyDown(vk, repeat, flags);
    }
    void OnKillFocus(CWindow* newFocus) override {
        CEdit::OnKillFocus(newFocus);
        // This can also run while EndEditLabel is taking the edit down. m_editItem is already -1
        // then, so the nested call returns at once and Escape's text stays dropped.
        m_view.EndEditLabel(true);
    }

 private:
    CThemeListView& m_view;
};

}  // namespace

CThemeListView::CThemeListView() : m_scrollBars(*this) {}

CThemeListView::~CThemeListView() {
    // No edit ends into a view that is going.
    m_editItem = -1;
    if (m_edit) m_edit->DestroyWindow();
    DestroyWindow();
}

void CThemeListView::SetThemes(const CMenuThemeList* list, IThemeThumbnailSource* thumbnails) {
    m_list = list;
    m_thumbnails = thumbnails;
}

void CThemeListView::Refill() {
    // An open edit refers to an item by index, so it is dropped before the texts are replaced.
    EndEditLabel(false);
    m_count = m_list != nullptr ? m_list->GetTemplateCount() : 0;
    m_texts.assign(static_cast<std::size_t>(m_count), std::string());
    for (int index = 0; index < m_count; ++index) {
        m_list->GetTemplateName(index, &m_texts[static_cast<std::size_t>(index)]);
    }
    // The first item becomes selected without a message to the parent.
    m_selected = m_count > 0 ? 0 : -1;
    m_scrollTop = 0;
    UpdateScrollBar();
    if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
}

std::string CThemeListView::GetItemText(int index) const {
    return index >= 0 && index < static_cast<int>(m_texts.size()) ? m_texts[static_cast<std::size_t>(index)]
                                                                   : std::string();
}

// Returns null without a window, without LVS_EDITLABELS or for an index out of range. A second
// call, even for the same item, drops the text typed so far and starts again from m_texts.
CEdit* CThemeListView::EditLabel(int index) {
    if (GetSafeHwnd() == nullptr || !(GetStyle() & LVS_EDITLABELS) || index < 0 || index >= m_count) return nullptr;
    EndEditLabel(false);
    // Scrolling comes first, because the cell's rectangle moves with m_scrollTop.
    EnsureVisible(index);
    const RECT cell = GetItemRect(index);
    const RECT place{cell.left + 2, cell.bottom - kLabelEditHeight, cell.right - 2, cell.bottom};
    // This assignment is also where the previous edit object is freed; EndEditLabel destroys only
    // its window, as it may be running inside that object's own handler.
    m_edit = std::make_unique<CThemeLabelEdit>(*this);
    if (!m_edit->Create(this, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, place, 0)) {
        m_edit.reset();
        return nullptr;
    }
    // Set only once the window exists, so a failed Create leaves no edit marked as open.
    m_editItem = index;
    m_edit->SetText(GetItemText(index));
    // Selects the whole text, so the first character typed replaces the name.
    m_edit->SetSel(0, -1);
    m_edit->SetFocus();
    return m_edit.get();
}

void CThemeListView::EndEditLabel(bool commit) {
    if (m_editItem < 0) return;
    const int index = m_editItem;
    // Cleared before the window is destroyed and the focus moved, since both can lead back here
    // through the edit's OnKillFocus.
    m_editItem = -1;
    if (commit && m_edit && index < static_cast<int>(m_texts.size())) {
        // The template's file and the theme list are not touched; the next Refill brings the
        // template's name back.
        m_texts[static_cast<std::size_t>(index)] = m_edit->GetText();
    }
    if (m_edit) m_edit->DestroyWindow();
    if (GetSafeHwnd() != nullptr && IsWindowVisible()) SetFocus();
}

// Unlike ChooseItem, this does not notify the parent. An index out of range keeps the old
// selection.
void CThemeListView::SetSelected(int index) {
    if (index < 0 || index >= m_count) return;
    m_selected = index;
    if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
}

int CThemeListView::GetColumnCount() const {
    RECT client{};
    if (GetSafeHwnd() != nullptr) GetClientRect(&client);
    // A client 2.5 cells wide gives 2 columns. The minimum of 1 also covers a missing window and
    // keeps the divisions by the column count from dividing by zero.
    return std::max(1, static_cast<int>(client.right - client.left) / kCellWidth);
}

// Client coordinates, filled row by row: with 3 columns, index 7 is in column 1 of row 2, so its
// top is 2 * kCellHeight - m_scrollTop. The top is negative for rows scrolled off above.
RECT CThemeListView::GetItemRect(int index) const {
    const int columns = GetColumnCount();
    const int left = (index % columns) * kCellWidth;
    const int top = (index / columns) * kCellHeight - m_scrollTop;
    return RECT{left, top, left + kCellWidth, top + kCellHeight};
}

RECT CThemeListView::GetPictureRect(int index) const {
    const RECT cell = GetItemRect(index);
    const int left = cell.left + (kCellWidth - kPictureWidth) / 2;
    const int top = cell.top + (kCellHeight - kPictureHeight) / 2;
    return RECT{left, top, left + kPictureWidth, top + kPictureHeight};
}

int CThemeListView::HitTest(POINT point) const {
    for (int index = 0; index < m_count; ++index) {
        const RECT cell = GetItemRect(index);
        // Right and bottom edges are excluded, so a point on a shared border belongs to one cell
        // only.
        if (point.x >= cell.left && point.x < cell.right && point.y >= cell.top && point.y < cell.bottom) return index;
    }
    return -1;
}

BOOL CThemeListView::OnEraseBkgnd(CDC& dc) {
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, kBackColour);
    return TRUE;
}

void CThemeListView::OnPaint(CDC& dc) {
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, kBackColour);
    for (int index = 0; index < m_count; ++index) {
        dc.FillSolidRect(GetItemRect(index), kBackColour);
        const RECT picture = GetPictureRect(index);
        CPen pen(PS_SOLID, 2, index == m_selected ? kSelectedFrame : kFrameColour);
        CBrush brush(kBackColour);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(picture.left, picture.top, picture.right, picture.bottom);
        // The old pen and brush go back before the local ones leave scope at the end of this pass
        // or at a continue.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        std::string path;
        // The frame is already drawn, so an item without a picture still shows as an empty frame.
        if (m_thumbnails == nullptr || m_list == nullptr || !m_list->GetTemplatePath(index, &path)) continue;
        std::unique_ptr<CImageBuffer> copy = CopyPackedDibTopDown(m_thumbnails->GetThumbnail(path));
        if (!copy) continue;
        const RECT inner{picture.left + 2, picture.top + 2, picture.right - 2, picture.bottom - 2};
        StretchImageToDC(*copy, dc, inner);
    }
}

void CThemeListView::ChooseItem(int index) {
    // HitTest gives -1 beside the items, so a click there keeps the selection and sends nothing.
    if (index < 0 || index >= m_count) return;
    m_selected = index;
    Invalidate(TRUE);
    NotifySelection();
}

void CThemeListView::NotifySelection() {
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_DVDOUT_THEMESELECT, static_cast<WPARAM>(m_selected), 0);
}

void CThemeListView::OnLButtonDown(UINT flags, POINT point) {
    CWindow::OnLButtonDown(flags, point);
    // An open label edit loses the focus here, which keeps its text.
    SetFocus();
    ChooseItem(HitTest(point));
}

void CThemeListView::OnLButtonDblClk(UINT flags, POINT point) {
    CWindow::OnLButtonDblClk(flags, point);
    ChooseItem(HitTest(point));
}

void CThemeListView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (vk == VK_TAB) {
        const HWND owner = GetGraphFocusManager().GetOwnerWindow();
        if (owner != nullptr) {
            ::SendMessage(owner, WM_FOCUS_RING, kFocusRingCode, reinterpret_cast<LPARAM>(this));
        }
        // Tab leaves before the movement code, so it neither moves nor reports the selection.
        CWindow::OnKeyDown(vk, repeat, flags);
        return;
    }
    // The list's own movement first, then the selection is reported.
    if (m_count > 0) {
        const int columns = GetColumnCount();
        int next = m_selected < 0 ? 0 : m_selected;
        switch (vk) {
            case VK_LEFT: next -= 1; break;
            case VK_RIGHT: next += 1; break;
            case VK_UP: next -= columns; break;
            case VK_DOWN: next += columns; break;
            case VK_HOME: next = 0; break;
            case VK_END: next = m_count - 1; break;
            default: break;
        }
        // Moves past either end are ignored, not wrapped: with 5 items in 3 columns, Down from 3
        // gives 6 and the selection stays at 3.
        if (next >= 0 && next < m_count) m_selected = next;
        EnsureVisible(m_selected);
        Invalidate(TRUE);
        if (vk == kVkF2) EditLabel(m_selected);
    }
    CWindow::OnKeyDown(vk, repeat, flags);
    // Reported after any key but Tab, even if the selection has not moved.
    if (m_selected >= 0) NotifySelection();
}

int CThemeListView::GetContentHeight() const {
    const int columns = GetColumnCount();
    // Rounds up to whole rows: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, and no items give
    // 0.
    return ((m_count + columns - 1) / columns) * kCellHeight;
}

void CThemeListView::UpdateScrollBar() {
    if (GetSafeHwnd() == nullptr) return;
    RECT client{};
    GetClientRect(&client);
    const int page = std::max(0, static_cast<int>(client.bottom - client.top));
    const int content = GetContentHeight();
    // A larger client or a shorter list can leave the old position past the end.
    m_scrollTop = std::clamp(m_scrollTop, 0, std::max(0, content - page));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // nMax is inclusive. With content 500 and page 300 it is 499, and the last position, 499 - 300
    // + 1 = 200, equals the clamp's limit.
    info.nMax = std::max(0, content - 1);
    info.nPage = static_cast<UINT>(page);
    info.nPos = m_scrollTop;
    m_scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
}

void CThemeListView::ScrollTo(int top) {
    RECT client{};
    if (GetSafeHwnd() != nullptr) GetClientRect(&client);
    const int page = static_cast<int>(client.bottom - client.top);
    const int limit = std::max(0, GetContentHeight() - page);
    // Callers may pass positions beyond either end, as SB_BOTTOM does with the full content
    // height.
    const int next = std::clamp(top, 0, limit);
    if (next == m_scrollTop) return;
    m_scrollTop = next;
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = m_scrollTop;
    m_scrollBars.SetScrollInfo(SB_VERT, info, TRUE);
    Invalidate(TRUE);
}

void CThemeListView::OnVScroll(WORD code) {
    RECT client{};
    GetClientRect(&client);
    const int page = std::max(kCellHeight, static_cast<int>(client.bottom - client.top));
    switch (code) {
        case SB_LINEUP: ScrollTo(m_scrollTop - kCellHeight); break;
        case SB_LINEDOWN: ScrollTo(m_scrollTop + kCellHeight); break;
        case SB_PAGEUP: ScrollTo(m_scrollTop - page); break;
        case SB_PAGEDOWN: ScrollTo(m_scrollTop + page); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(GetContentHeight()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info;
            // The position is read from the bar because WindowProc passes on only the scroll code.
            info.fMask = SIF_TRACKPOS;
            if (m_scrollBars.GetScrollInfo(SB_VERT, &info)) ScrollTo(info.nTrackPos);
            break;
        }
        default: break;
    }
}

void CThemeListView::EnsureVisible(int index) {
    if (index < 0 || index >= m_count || GetSafeHwnd() == nullptr) return;
    RECT client{};
    GetClientRect(&client);
    const RECT cell = GetItemRect(index);
    if (cell.top < 0) {
        // cell.top is relative to the view: at scroll 200, a top of -40 scrolls to 160.
        ScrollTo(m_scrollTop + cell.top);
    } else if (cell.bottom > client.bottom) {
        ScrollTo(m_scrollTop + (cell.bottom - client.bottom));
    }
}

LRESULT CThemeListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        // ScrollTo does not move the edit's window, so the edit is closed before its cell shifts.
        EndEditLabel(true);
        OnVScroll(LOWORD(wParam));
        return 0;
    }
    if (message == LVM_EDITLABEL) {
        CEdit* edit = EditLabel(static_cast<int>(wParam));
        return edit != nullptr ? reinterpret_cast<LRESULT>(edit->GetSafeHwnd()) : 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CThemeListView::OnSize(UINT type, int cx, int cy) {
    CWindow::OnSize(type, cx, cy);
    m_scrollBars.Relayout();
    // A new width can change the column count, and with it the content height and the scroll
    // range.
    UpdateScrollBar();
}

BOOL CThemeListView::OnMouseWheel(UINT /*flags*/, short delta, POINT /*point*/) {
    EndEditLabel(true);
    // One row per message, whatever the size of delta.
    ScrollTo(m_scrollTop + (delta < 0 ? kCellHeight : -kCellHeight));
    return TRUE;
}

void CThemeListView::OnSetFocus(CWindow* oldFocus) {
    CWindow::OnSetFocus(oldFocus);
    GetGraphFocusManager().SetFocusControl(GetParent(), this);
}
