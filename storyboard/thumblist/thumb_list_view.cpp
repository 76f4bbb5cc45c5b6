/*
 * Connects the messages of the grid's window to the grid control, which decides what they select
 * or scroll. Handlers that may move the view copy the layout's position to the scroll bar and then
 * invalidate; the picture is drawn only when the paint arrives. Two timers feed the same path: one
 * steps the animation, the other repeats mouse moves while a band autoscrolls. A press can instead
 * start a drag, in which a registry token stands for the selected items.
 */
#include "storyboard/thumblist/thumb_list_view.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/ole_drop_source.h"
#include "platform/ui/window/messages.h"
#include "skin/pages/focus_manager.h"
#include "storyboard/thumblist/album_drag_token.h"

namespace {

LOGFONT ThumbLabelFont() {
    LOGFONT font{};
    InitLogFont(&font, -11, 400, 1, 0, 0, 6, 0, "Tahoma");
    return font;
}

// One line centred in the rectangle, ending in "..." when it is too wide.
void DrawThumbLabel(CBaseImage& target, const RECT& rect, const std::string& text) {
    if (text.empty() || rect.IsEmpty()) return;
    const LOGFONT font = ThumbLabelFont();
    const int room = rect.Width();
    std::string shown = text;
    auto width = [&](const std::string& s) { return MeasureTextGdi(s, font).right; };
    if (width(shown) > room) {
        std::string cut = text;
        // Cutting goes by whole characters, since a split UTF-8 sequence would be invalid text.
        // When not even one character fits beside the dots, the loop ends empty and the dots are
        // drawn alone.
        while (!cut.empty()) {
            // Drop one whole UTF-8 character from the end.
            std::size_t end = cut.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
            cut.erase(end);
            if (width(cut + "...") <= room) break;
        }
        shown = cut + "...";
    }
    const int x = rect.left + std::max(0, (room - width(shown)) / 2);
    // The label colour as a pixel colour (the COLORREF's bytes turned).
    const COLORREF ref = CThumbGridControl::kLabelColour;
    // A COLORREF holds red in its lowest byte, the pixel colour holds blue there: 0xA37A56 becomes
    // 0x567AA3.
    const DWORD rgb = ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
    DrawTextOnImage(target, x, rect.top, shown, font, rgb, nullptr);
}

}  // namespace

// The grid refers to m_items, so the list must stay declared before it in the class. The table and
// the pictures are borrowed and must outlive their use here.
CThumbListView::CThumbListView(const std::vector<TransEffectEntry>* table, int kind, CBaseImage* sampleA,
                               CBaseImage* sampleB)
    : m_grid(m_items) {
    if (table != nullptr) PopulateThumbList(m_items, *table, kind);
    m_grid.SetSources(table, sampleA, sampleB);
    m_grid.SetLabelDrawer(DrawThumbLabel);
}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// declares those classes.
CThumbListView::~CThumbListView() = default;

void CThumbListView::SetSelectionCallback(SelectionCallback callback) {
    m_onSelection = std::move(callback);
    // The parent is looked up at each report, so the callback may be set before the window has
    // one.
    m_grid.SetSelectionCallback([this](int has) {
        if (m_onSelection) m_onSelection(GetParent(), has);
    });
}

int CThumbListView::OnCreate(const CREATESTRUCT& create) {
    CWindow::OnCreate(create);
    m_bars = std::make_unique<CWindowScrollBars>(*this);
    m_grid.SelectFirst();
    SetTimer(kAnimationTimer, CThumbGridControl::kAnimationMs);
    return 0;
}

void CThumbListView::OnDestroy() {
    KillTimer(kAnimationTimer);
    KillTimer(kBandTimer);
    CWindow::OnDestroy();
}

void CThumbListView::OnSize(UINT type, int cx, int cy) {
    CWindow::OnSize(type, cx, cy);
    // A minimised window reports 0 by 0; the old buffer and layout are kept for its return.
    if (cx < 1 || cy < 1) return;
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    m_back = std::make_unique<CImageBuffer>(cx, cy, 32);
    CThumbGridControl::ClearBackBuffer(*m_back);
    m_grid.Resize(cx, cy, bar);
    if (m_bars) m_bars->Relayout();
    SyncScrollBar();
    Refresh();
}

void CThumbListView::SyncScrollBar() {
    if (!m_bars) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The highest thumb position of a bar is nMax - nPage + 1, the same formula as the layout's
    // last position: 503 - 300 + 1 = 204.
    info.nMax = m_grid.Layout().GetScrollMaximum();
    info.nPage = static_cast<UINT>(m_grid.Layout().GetPage());
    info.nPos = m_grid.Layout().GetPosition();
    m_bars->SetScrollInfo(SB_VERT, info, TRUE);
}

// The thumb position code keeps the current position, but sending it through the layout clamps it
// again and recomputes the visible range.
void CThumbListView::Refresh() { Scroll(kThumbGridThumbPosition, 0); }

void CThumbListView::Scroll(int code, int track) {
    m_grid.Layout().Scroll(code, track);
    SyncScrollBar();
    Invalidate(FALSE);
}

void CThumbListView::OnPaint(CDC& dc) {
    if (!m_back) return;
    m_grid.Draw(*m_back);
    DrawImageToDC(m_back.get(), dc, 0, 0, nullptr);
    // The copy must be taken before the clear below, or the last frame would hold only background.
    m_lastFrame = std::make_unique<CImageBuffer>(m_back->GetWidth(), m_back->GetHeight(), 32);
    m_lastFrame->CopyBitsFrom(m_back->GetBits());
    CThumbGridControl::ClearBackBuffer(*m_back);
}

void CThumbListView::OnTimer(UINT_PTR id) {
    if (id == kAnimationTimer) {
        if (m_grid.Tick(IsWindowVisible() != FALSE)) Invalidate(FALSE);
    } else if (id == kBandTimer) {
        POINT p = GetCursorPos();
        ScreenToClient(&p);
        // A resting pointer sends no moves, so the timer makes one with the button held;
        // OnMouseMove then renews or stops this timer.
        OnMouseMove(MK_LBUTTON, p);
    }
}

void CThumbListView::OnLButtonDown(UINT flags, POINT point) {
    // A click activates the view and takes the keyboard focus.
    if (GetFocus() != this) SetFocus();
    // Capture keeps the moves and the release coming when the pointer leaves the window during a
    // band.
    SetCapture();
    const bool drag = m_grid.ButtonDown(point.x, point.y, (flags & MK_SHIFT) != 0, (flags & MK_CONTROL) != 0);
    // Requested before the drag, because StartDrag does not return until the drag is over.
    Invalidate(FALSE);
    if (drag) StartDrag(point);
}

void CThumbListView::StartDrag(POINT point) {
    std::vector<CThumbListItem*> items = m_grid.GetSelectedItems();
    if (items.empty()) return;
    CAlbumDragRegistry& registry = CAlbumDragRegistry::Instance();
    const std::vector<std::uint8_t> token = registry.Begin(std::move(items));
    COleDataSource source;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(kAlbumDragFormat)),
                           std::vector<BYTE>(token.begin(), token.end()));
    POINT screen = point;
    ClientToScreen(&screen);
    const RECT start{screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5};
    source.DoDragDrop(DROPEFFECT_MOVE, &start);
    // DoDragDrop blocks until the drop or the cancel, so the token stays registered for the whole
    // drag and is then removed whatever the result.
    registry.End(token);
}

void CThumbListView::OnMouseMove(UINT flags, POINT point) {
    m_lastPointer = point;
    if ((flags & MK_LBUTTON) == 0 || !m_grid.IsBanding()) return;
    const bool autoScroll = m_grid.MouseMove(point.x, point.y);
    if (autoScroll) {
        // Setting a timer whose id is in use replaces it, so repeated moves do not pile up timers.
        SetTimer(kBandTimer, CThumbGridControl::kAutoScrollMs);
    } else {
        KillTimer(kBandTimer);
    }
    SyncScrollBar();
    Invalidate(FALSE);
}

void CThumbListView::OnLButtonUp(UINT flags, POINT point) {
    (void)flags;
    if (GetCapture() == this) ReleaseCapture();
    m_grid.ButtonUp(point.x, point.y);
    KillTimer(kBandTimer);
    Invalidate(FALSE);
}

void CThumbListView::OnLButtonDblClk(UINT flags, POINT point) {
    CWindow::OnLButtonDblClk(flags, point);
    // The anchor decides which item is activated, not the point of the double click.
    CThumbListItem* item = m_items.GetItem(m_grid.GetAnchor());
    if (m_onActivate && item != nullptr) m_onActivate(GetParent(), item);
}

BOOL CThumbListView::OnMouseWheel(UINT flags, short delta, POINT point) {
    if (!m_grid.IsDraggingBand()) {
        // One row for each full 120 of delta: -240 scrolls two rows down.
        const int steps = std::abs(delta / 120);
        for (int i = 0; i < steps; ++i) Scroll(delta < 0 ? kThumbGridLineDown : kThumbGridLineUp, 0);
    }
    return CWindow::OnMouseWheel(flags, delta, point);
}

void CThumbListView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (vk == VK_TAB) {
        PassKeyToFocusRing(this, VK_TAB);
        return;
    }
    if (vk == VK_DELETE) {
        OnDeleteKey();
        return;
    }
    if (!m_grid.IsDraggingBand()) {
        switch (vk) {
            case 'A':
                if (GetKeyState(VK_CONTROL) < 0) SelectAll();
                break;
            case VK_PRIOR: Scroll(kThumbGridPageUp, 0); break;
            case VK_NEXT: Scroll(kThumbGridPageDown, 0); break;
            case VK_HOME: Scroll(kThumbGridTop, 0); break;
            case VK_END: Scroll(kThumbGridBottom, 0); break;
            case VK_UP: Scroll(kThumbGridLineUp, 0); break;
            case VK_DOWN: Scroll(kThumbGridLineDown, 0); break;
            default: break;
        }
    }
    // Scroll keys and Ctrl+A reach the base class as well; only Tab and Delete end above.
    CWindow::OnKeyDown(vk, repeat, flags);
}

void CThumbListView::OnSetFocus(CWindow* oldFocus) {
    CWindow::OnSetFocus(oldFocus);
    // The view is a page of its own, without controls.
    GetGraphFocusManager().SetFocusControl(this, this);
}

LRESULT CThumbListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        const int code = static_cast<int>(wParam & 0xFFFF);
        const int track = static_cast<int>((wParam >> 16) & 0xFFFF);
        // The grid's scroll codes have the numbers of the Windows SB_ codes, so the low word
        // passes through unchanged. The track value is limited to 16 bits, up to 65535.
        if (code != kScrollEndScroll) Scroll(code, track);
        return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CThumbListView::SelectItem(int index) {
    m_grid.SelectItem(index);
    SyncScrollBar();
    Invalidate(FALSE);
}

void CThumbListView::SelectAll() {
    m_grid.SelectAll();
    Invalidate(FALSE);
}

bool CThumbListView::EnsureVisible(int index) {
    const bool moved = m_grid.Layout().EnsureVisible(index);
    if (moved) {
        SyncScrollBar();
        Invalidate(FALSE);
    }
    return moved;
}
