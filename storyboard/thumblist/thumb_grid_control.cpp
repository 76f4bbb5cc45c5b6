/*
 * Turns presses, moves and releases into selection changes on a grid of thumbnails and draws the
 * cells in view into a buffer it is handed. The list holds the items and their selected state, the
 * layout converts between indexes and rectangles, and the control adds the anchor, the count and
 * the rubber band. A press on empty ground opens the band, moves stretch it and the release
 * settles it, in that order. Pictures come from a package reader when one is set, otherwise from
 * effects run on sample images at the current phase.
 */
#include "storyboard/thumblist/thumb_grid_control.h"

#include <algorithm>
#include <memory>

#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/pixels/blit.h"
#include "imaging/pixels/image_blend.h"
#include "playback/effects/image_effect.h"
#include "playback/effects/transition.h"
#include "resources/strings/string_table.h"

namespace {

// Windows' rule: empty rectangles meet nothing.
bool GridRectsMeet(const RECT& a, const RECT& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    // The comparisons are strict, so rectangles that merely share an edge do not meet: 0 to 10 and
    // 10 to 20 stay apart.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT GridSpan(POINT a, POINT b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

int PopulateThumbList(CThumbItemList& list, const std::vector<TransEffectEntry>& table, int kind) {
    int count = 0;
    if (kind == kThumbListKindEffect) count = kThumbListEffectCount;
    if (kind == kThumbListKindTransition) count = kThumbListTransitionCount;
    // An unknown kind leaves the count at 0 and a short table cuts it, so no row past the table's
    // end is read.
    count = std::min<int>(count, static_cast<int>(table.size()));
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CThumbListItem>();
        item->kind = kind;
        item->index = table[static_cast<std::size_t>(i)].type;
        item->label = LoadResString(static_cast<UINT>(table[static_cast<std::size_t>(i)].nameId));
        list.Append(std::move(item));
    }
    return count;
}

CThumbGridControl::CThumbGridControl(CThumbItemList& list, bool labelMode) : m_list(list), m_layout(labelMode) {}

void CThumbGridControl::SelectFirst() {
    if (m_list.GetCount() == 0) return;
    m_list.Select(0, 1);
    m_selectedCount = 1;
    m_anchor = 0;
}

bool CThumbGridControl::Resize(int width, int height, int scrollBarWidth) {
    return m_layout.Resize(width, height, scrollBarWidth, m_list.GetCount());
}

void CThumbGridControl::Recount() {
    int count = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) count += m_list.IsSelected(i) == 1 ? 1 : 0;
    m_selectedCount = count;
}

// The callback gets 0 or 1, whether anything is selected, and not the number. An empty selection
// also drops the anchor, so the next Shift press starts a new range.
void CThumbGridControl::ReportSelection() {
    Recount();
    if (m_selectedCount < 1) m_anchor = -1;
    if (m_onSelection) m_onSelection(m_selectedCount < 1 ? 0 : 1);
}

// Returns true only for a plain press on an item, the case in which the caller may start a drag.
// Shift is tested before Ctrl, so with both held the press extends the range.
bool CThumbGridControl::ButtonDown(int x, int y, bool shift, bool ctrl) {
    const int i = m_layout.HitTest(x, y);
    m_dragging = false;
    m_autoScroll = false;
    if (i < 0) {
        m_bandFlag = true;
        m_bandFirstVisible = m_layout.GetFirstVisible();
        // Kept in document coordinates so that it stays on the same content while the grid
        // scrolls: a press at y 30 with position 200 is stored as 230.
        m_bandAnchor = POINT{x, y + m_layout.GetPosition()};
        m_pointer = POINT{x, y};
    } else {
        m_bandFlag = false;
    }
    bool drag = false;
    if (shift) {
        if (i >= 0) {
            if (m_anchor < 0) {
                m_list.Select(i, 1);
                m_anchor = i;
            } else if (m_anchor != i) {
                // Fills the range and deselects nothing. The anchor moves to the higher end: with
                // anchor 2 a press on 5 selects 2 to 5 and leaves the anchor at 5, and a press on
                // 3 after that keeps it there.
                for (int k = std::min(i, m_anchor); k <= std::max(i, m_anchor); ++k) {
                    if (m_list.IsSelected(k) == 0) m_list.Select(k, 1);
                }
                m_anchor = std::max(i, m_anchor);
            }
        }
    } else if (ctrl) {
        if (i >= 0) {
            if (m_list.IsSelected(i) == 1) {
                m_list.Select(i, 0);
            } else {
                m_list.Select(i, 1);
                m_anchor = i;
            }
        }
    } else if (i >= 0) {
        // A press on an item already selected keeps the others, so that a whole group can be
        // dragged.
        if (m_list.IsSelected(i) != 1) m_list.ClearSelection();
        m_list.Select(i, 1);
        m_anchor = i;
        drag = true;
    } else {
        m_list.ClearSelection();
    }
    ReportSelection();
    return drag;
}

RECT CThumbGridControl::GetBandRect() const {
    if (!m_dragging) return RECT{};
    return GridSpan(POINT{m_bandAnchor.x, m_bandAnchor.y - m_layout.GetPosition()}, m_pointer);
}

bool CThumbGridControl::MouseMove(int x, int y) {
    if (!m_bandFlag) return false;
    m_dragging = true;
    m_pointer = POINT{x, y};
    const int position = m_layout.GetPosition();
    // Scrolling goes on only while the pointer is outside and there is room left that way. One
    // line is scrolled per call, so a pointer held still needs further calls.
    m_autoScroll = (y < 0 && position > 0) ||
                   (y >= m_layout.GetClientHeight() && position < m_layout.GetLastPosition());
    if (m_autoScroll) m_layout.Scroll(y >= 0 ? kThumbGridLineDown : kThumbGridLineUp);
    // Comes after the scroll, so that the band and the visible range both use the new position.
    // Cells out of view wait for ButtonUp.
    BandSelect(m_layout.GetFirstVisible(), m_layout.GetVisibleCount(), GetBandRect(), false);
    return m_autoScroll;
}

void CThumbGridControl::ButtonUp(int x, int y) {
    const bool banded = m_bandFlag && m_dragging;
    m_bandFlag = false;
    if (banded) {
        m_pointer = POINT{x, y};
        // Document coordinates, because the cells tested below are those that were in view at the
        // press and have since scrolled out.
        const RECT band = GridSpan(m_bandAnchor, POINT{x, y + m_layout.GetPosition()});
        const int first = m_layout.GetFirstVisible();
        if (first > m_bandFirstVisible) {
            // Scrolled down: begun at first cell 0 and now at 6, cells 0 to 5 are settled here.
            BandSelect(m_bandFirstVisible, first - m_bandFirstVisible, band, true);
        } else if (first < m_bandFirstVisible) {
            // Scrolled up: begun at 9 and now at 3 with nine cells in view, the cells to settle
            // are 12 to 17.
            const int after = first + m_layout.GetVisibleCount();
            if (after < m_list.GetCount()) BandSelect(after, m_bandFirstVisible - first, band, true);
        }
    }
    m_dragging = false;
    m_autoScroll = false;
    ReportSelection();
}

// Makes the selection in the given range follow the band both ways, selecting what it touches and
// clearing the rest. The band has to be in the coordinates that document selects. The first cell
// hit becomes the anchor; with no hit the anchor stays.
void CThumbGridControl::BandSelect(int first, int count, const RECT& band, bool document) {
    bool anchored = false;
    const int end = std::min(first + count, m_list.GetCount());
    for (int i = std::max(0, first); i < end; ++i) {
        if (GridRectsMeet(m_layout.ItemRect(i, document), band)) {
            if (m_list.IsSelected(i) != 1) m_list.Select(i, 1);
            if (!anchored) {
                m_anchor = i;
                anchored = true;
            }
        } else if (m_list.IsSelected(i) == 1) {
            m_list.Select(i, 0);
        }
    }
    Recount();
}

void CThumbGridControl::SelectAll() {
    if (m_list.GetCount() == 0) return;
    m_list.SelectAll();
    m_selectedCount = m_list.GetCount();
    m_anchor = 0;
    if (m_onSelection) m_onSelection(1);
}

// An index out of range, such as -1, clears the selection and reports 0.
void CThumbGridControl::SelectItem(int index) {
    m_list.ClearSelection();
    m_selectedCount = 0;
    m_anchor = -1;
    if (index >= 0 && index < m_list.GetCount()) {
        m_list.Select(index, 1);
        m_selectedCount = 1;
        m_anchor = index;
        m_layout.EnsureVisible(index);
    }
    if (m_onSelection) m_onSelection(m_selectedCount > 0 ? 1 : 0);
}

bool CThumbGridControl::Tick(bool visible) {
    if (!visible) return false;
    // The wrap is tested before the step, so a phase above 0xFFFF lasts until the next tick and
    // then restarts at one step, not at 0.
    if (m_phase > 0xFFFF) m_phase = 0;
    m_phase += kPhaseStep;
    return true;
}

std::vector<CThumbListItem*> CThumbGridControl::GetSelectedItems() const {
    std::vector<CThumbListItem*> items;
    int start = 0;
    const int length = m_list.GetSelectionRange(&start);
    for (int i = start; i < start + length; ++i) {
        if (m_list.IsSelected(i) == 1) items.push_back(m_list.GetItem(i));
    }
    return items;
}

void CThumbGridControl::SetSources(const std::vector<TransEffectEntry>* table, CBaseImage* sampleA,
                                   CBaseImage* sampleB) {
    m_table = table;
    m_sampleA = sampleA;
    m_sampleB = sampleB;
}

void CThumbGridControl::ClearBackBuffer(CBaseImage& backBuffer) {
    FillImageRect(backBuffer, 0, 0, backBuffer.GetWidth(), backBuffer.GetHeight(), kBackgroundColour);
}

int CThumbGridControl::PopulateFromPackage(int count, int kind, bool loadNow) {
    for (int slot = 0; slot < count; ++slot) {
        auto item = std::make_unique<CThumbListItem>();
        item->kind = kind;
        item->index = slot;
        // Taken before the move, which empties item. The object itself stays where it is on the
        // heap, and its address is the key of the picture cache.
        CThumbListItem* made = item.get();
        m_list.Append(std::move(item));
        if (loadNow) ThumbnailOf(*made);
    }
    return std::max(0, count);
}

CBaseImage* CThumbGridControl::ThumbnailOf(const CThumbListItem& item) {
    auto found = m_thumbnails.find(&item);
    if (found != m_thumbnails.end()) return found->second.get();
    if (!m_packageReader) return nullptr;
    ++m_packageReads;
    std::unique_ptr<CBaseImage> picture = m_packageReader(item.index);
    // A failed read is not stored, so the slot is tried again, and counted again, the next time
    // its picture is wanted.
    if (picture == nullptr) return nullptr;
    return m_thumbnails.emplace(&item, std::move(picture)).first->second.get();
}

void CThumbGridControl::LoadVisibleThumbnails() {
    const int first = m_layout.GetFirstVisible();
    for (int i = first; i < first + m_layout.GetVisibleCount(); ++i) {
        if (const CThumbListItem* item = m_list.GetItem(i)) ThumbnailOf(*item);
    }
}

void CThumbGridControl::Draw(CBaseImage& backBuffer) {
    if (m_packageReader) {
        const int first = m_layout.GetFirstVisible();
        for (int i = first; i < first + m_layout.GetVisibleCount(); ++i) {
            CThumbListItem* item = m_list.GetItem(i);
            if (item == nullptr) break;
            const RECT cell = m_layout.CellRect(i);
            const RECT picture = m_layout.ItemRect(i, false);
            if (CBaseImage* thumbnail = ThumbnailOf(*item)) DrawImageScaledAt(backBuffer, *thumbnail, picture, -1, true);
            if (m_layout.IsLabelMode() && m_labelDrawer) {
                m_labelDrawer(backBuffer,
                              RECT{cell.left + 4, cell.top + m_layout.GetThumbnailHeight() + 4, cell.right, cell.bottom},
                              item->label);
            }
            if (item->selected == 1) {
                RECT frame = picture;
                frame.left = std::max<LONG>(frame.left, 0);
                frame.right = std::min<LONG>(frame.right, backBuffer.GetWidth());
                // Swaps red and blue: 0x2BD0FF, for one, becomes 0xFFD02B.
                const COLORREF ref = ((kSelectionColour & 0xFF) << 16) | (kSelectionColour & 0xFF00) |
                                     ((kSelectionColour >> 16) & 0xFF);
                if (frame.right > frame.left) DrawImageFrame(&backBuffer, frame, 2, ref);
            }
        }
    } else if (m_sampleA != nullptr) {
        CImageBuffer work(m_sampleA->GetWidth(), m_sampleA->GetHeight(), m_sampleA->GetBitsPerPixel());
        const int first = m_layout.GetFirstVisible();
        for (int i = first; i < first + m_layout.GetVisibleCount(); ++i) {
            CThumbListItem* item = m_list.GetItem(i);
            if (item == nullptr) break;
            // The table is read by list position and not by the item's index field, so rows and
            // items have to be in the same order.
            if (m_table != nullptr && i < static_cast<int>(m_table->size())) {
                void* object = (*m_table)[static_cast<std::size_t>(i)].object;
                if (object != nullptr && item->kind == kThumbListKindEffect) {
                    static_cast<CImageEffect*>(object)->Apply(m_sampleA, &work, m_phase);
                } else if (object != nullptr && item->kind == kThumbListKindTransition && m_sampleB != nullptr) {
                    static_cast<CTransition*>(object)->Apply(m_sampleA, m_sampleB, &work, m_phase);
                }
            }
            const RECT cell = m_layout.CellRect(i);
            const RECT picture = m_layout.ItemRect(i, false);
            DrawImageScaledAt(backBuffer, work, picture, -1, true);
            if (m_layout.IsLabelMode() && m_labelDrawer) {
                const RECT labelRect{cell.left + 4, cell.top + m_layout.GetThumbnailHeight() + 4, cell.right,
                                     cell.bottom};
                m_labelDrawer(backBuffer, labelRect, item->label);
            }
            if (item->selected == 1) {
                RECT frame = picture;
                frame.left = std::max<LONG>(frame.left, 0);
                frame.right = std::min<LONG>(frame.right, backBuffer.GetWidth());
                // The frame routine takes a COLORREF: red in the low byte.
                const COLORREF ref = ((kSelectionColour & 0xFF) << 16) | (kSelectionColour & 0xFF00) |
                                     ((kSelectionColour >> 16) & 0xFF);
                if (frame.right > frame.left) DrawImageFrame(&backBuffer, frame, 2, ref);
            }
        }
    }
    // Drawn last so that it lies over the cells. Its corners may be outside the buffer, so it is
    // clipped, with -20 to 50 becoming 0 to 50, and a band with nothing left is skipped.
    if (m_dragging) {
        RECT band = GetBandRect();
        band.left = std::max<LONG>(band.left, 0);
        band.top = std::max<LONG>(band.top, 0);
        band.right = std::min<LONG>(band.right, backBuffer.GetWidth());
        band.bottom = std::min<LONG>(band.bottom, backBuffer.GetHeight());
        if (band.right > band.left && band.bottom > band.top) {
            BlendColorRect(backBuffer, band.left, band.top, band.Width(), band.Height(), kBandColour, kBandAlpha);
        }
    }
}
