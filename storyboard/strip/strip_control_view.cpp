// The view side of the strip: layout on resize, scrolling, hit tests, the
// selection gestures and the preview seeks.

#include <algorithm>

#include "storyboard/model/story_project.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_control.h"

namespace {

// The corners may come in any order, so a band drawn up and to the left still gives left <= right:
// (50, 80) and (20, 30) become 20, 30, 50, 80.
RECT StripSpan(POINT a, POINT b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Edges that merely touch do not meet, and an empty rectangle meets nothing, even when it lies
// inside the other.
bool StripRectsMeet(const RECT& a, const RECT& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

CStoryStripControl::CStoryStripControl(CStoryProject& project, CStoryStrip& strip)
    : m_project(project), m_strip(strip) {}

int CStoryStripControl::ClipCount() const { return m_project.GetClipCount(); }

int CStoryStripControl::PlayState() const { return m_preview != nullptr ? m_preview->GetPlayState() : 2; }

void CStoryStripControl::StopPreview() {
    if (m_preview != nullptr && m_preview->GetPlayState() != 2) m_preview->Stop(false);
}

void CStoryStripControl::SeekTo(int ms) {
    if (m_preview != nullptr) {
        m_preview->Seek(ms, 0);
    } else {
        m_project.Seek(ms);
    }
}

void CStoryStripControl::Redraw() {
    if (m_host != nullptr) m_host->Redraw();
}

// Scrolling to the present position clamps it again and recomputes the visible range, which is
// what a changed clip count or scroll range needs.
void CStoryStripControl::Relayout() { ScrollTo(m_scroll); }

// ---- layout and scrolling --------------------------------------------------------

void CStoryStripControl::Resize(int clientWidth, int clientHeight) {
    if (clientWidth < 1 || clientHeight < 1) return;
    m_clientWidth = clientWidth;
    m_clientHeight = clientHeight;
    const int step = m_strip.GetCellWidth() + m_strip.GetTransitionWidth() + 10;
    const int usable = std::max(0, clientWidth - 10);
    int columns = usable / step;
    const int remainder = usable % step;
    if (columns < 1) {
        // Narrower than one column: one column, the gap kept.
        columns = 1;
    } else if (remainder > 0) {
        // Each column's share of the remainder is added to 10 and the sum halved: for a width of
        // 500 and a step of 150, usable is 490, columns 3 and the remainder 40, so the gap is (10
        // + 13) >> 1 = 11.
        m_strip.SetHorizontalGap((10 + remainder / columns) >> 1);
    }
    m_strip.SetColumns(columns);
    // The order matters: the range needs the new column count, and ScrollTo clamps against the new
    // range.
    UpdateScrollRange();
    ScrollTo(m_scroll);
}

void CStoryStripControl::UpdateScrollRange() {
    const int clips = ClipCount();
    if (clips == 0) {
        m_scrollMaximum = 0;
        m_scroll = 0;
        return;
    }
    const int columns = m_strip.GetColumns();
    // Rounds up so that a part-filled row counts: seven clips in three columns make 3 rows, and
    // with a row pitch of 90 the maximum is 269. An old m_scroll beyond it stays until the next
    // ScrollTo clamps it.
    const int rows = (clips + columns - 1) / columns;
    m_scrollMaximum = rows * m_strip.GetRowPitch() - 1;
}

// Turns a scroll position into the part of the strip to show. With a pitch of 90, three columns, a
// client height of 200 and a maximum of 449, y may reach 250; y = 100 gives first clip 3, y0 = -10
// and 389 / 90 - 1 = 3 rows, the cut-off ones at top and bottom included.
void CStoryStripControl::ScrollTo(int y) {
    const int pitch = std::max(1, m_strip.GetRowPitch());
    const int last = std::max(0, m_scrollMaximum - m_clientHeight + 1);
    y = std::clamp(y, 0, last);
    m_scroll = y;
    const int columns = m_strip.GetColumns();
    const int first = (y / pitch) * columns;
    const int y0 = (y % pitch == 0) ? m_strip.GetVerticalGap() : -(y % pitch);
    const int rows = (y + m_clientHeight + pitch - 1) / pitch - y / pitch;
    m_strip.SetVisibleRows(rows);
    const int count = std::max(0, std::min(rows * columns, ClipCount() - first));
    m_strip.SetVisibleRange(first, m_strip.GetHorizontalGap(), y0, count);
}

// Codes 0 and 1 move by a row, 2 and 3 by the client height, 5 goes to the tracked position, 6 to
// the top and 7 to the bottom; others keep the position. Returns the position after clamping,
// which may differ from the one asked for.
int CStoryStripControl::Scroll(int code, int track) {
    const int pitch = m_strip.GetRowPitch();
    const int last = m_scrollMaximum - m_clientHeight + 1;
    int next = m_scroll;
    switch (code) {
        case 0: next = std::max(0, m_scroll - pitch); break;
        case 1: next = std::min(m_scroll + pitch, last); break;
        case 2: next = std::max(0, m_scroll - m_clientHeight); break;
        case 3: next = std::min(m_scroll + m_clientHeight, last); break;
        case 5: next = track; break;
        case 6: next = 0; break;
        case 7: next = std::max(m_scroll, last); break;
        default: break;
    }
    ScrollTo(std::max(0, next));
    return m_scroll;
}

// Returns true when it scrolled, in which case it has also redrawn the strip; false leaves the
// redraw to the caller, as MoveKey relies on. An index outside the clips also gives false.
bool CStoryStripControl::EnsureVisible(int index) {
    if (index < 0 || index >= ClipCount()) return false;
    const int row = index / m_strip.GetColumns();
    const int top = row * m_strip.GetRowPitch() + m_strip.GetThumbnailOffsetY() + 1;
    const int bottom = top + 53;
    if (top >= m_scroll && bottom <= m_scroll + m_clientHeight) return false;
    const int last = std::max(0, m_scrollMaximum - m_clientHeight + 1);
    ScrollTo(std::min(top, last));
    Redraw();
    return true;
}

// ---- hit tests -----------------------------------------------------------------------

int CStoryStripControl::CellAt(int x, int y) const {
    // The negative check comes first because integer division rounds towards zero: x = -5 would
    // otherwise land in column 0. Points right of the last column give -1 instead of running on
    // into the next row. With pitches of 150 and 90, three columns and a scroll of 90, (310, 20)
    // is column 2 of row 1, index 5.
    if (x < 0 || y + m_scroll < 0) return -1;
    const int column = x / m_strip.GetColumnPitch();
    if (column >= m_strip.GetColumns()) return -1;
    const int index = column + ((y + m_scroll) / m_strip.GetRowPitch()) * m_strip.GetColumns();
    return index < ClipCount() ? index : -1;
}

int CStoryStripControl::ClipAt(int x, int y) const {
    const int index = CellAt(x, y);
    if (index < 0) return -1;
    const int k = index - m_strip.GetFirstVisible();
    if (k < 0 || k >= m_strip.GetVisibleCount()) return -1;
    return m_strip.ThumbnailRect(k).Contains(POINT{x, y}) ? index : -1;
}

int CStoryStripControl::InsertionPointAt(int x, int y) const {
    const int index = CellAt(x, y);
    if (index < 0) return -1;
    int result = index;
    const int k = index - m_strip.GetFirstVisible();
    if (k >= 0 && k < m_strip.GetVisibleCount()) {
        const RECT thumb = m_strip.ThumbnailRect(k);
        // The right half of a thumbnail means after the clip; its left half and the rest of the
        // cell mean before it. On the last of five clips the right half gives 5, the end.
        if (thumb.Contains(POINT{x, y}) && x >= thumb.left + CStoryStrip::kThumbnailWidth / 2) result = index + 1;
    }
    return result > ClipCount() ? -1 : result;
}

int CStoryStripControl::EffectMarkerAt(int x, int y, bool onlyWithEffect) const {
    const int index = CellAt(x, y);
    if (index < 0) return -1;
    const int k = index - m_strip.GetFirstVisible();
    if (k < 0 || k >= m_strip.GetVisibleCount()) return -1;
    if (!m_strip.EffectMarkerRect(m_strip.ThumbnailRect(k)).Contains(POINT{x, y})) return -1;
    if (onlyWithEffect && m_project.GetClip(index)->GetEffect() == nullptr) return -1;
    return index;
}

int CStoryStripControl::TitleMarkerAt(int x, int y) const {
    const int index = CellAt(x, y);
    if (index < 0) return -1;
    const int k = index - m_strip.GetFirstVisible();
    if (k < 0 || k >= m_strip.GetVisibleCount()) return -1;
    if (m_project.GetClip(index)->GetTitle() == nullptr) return -1;
    return m_strip.TitleMarkerRect(m_strip.ThumbnailRect(k)).Contains(POINT{x, y}) ? index : -1;
}

// CellAt is not used here because the place after the last clip is a valid result. With three
// columns and six clips, place 6 is the first column of the third row. For the same reason k has
// no upper check against the visible count.
int CStoryStripControl::TransitionCellAt(int x, int y) const {
    const int clips = ClipCount();
    if (clips == 0 || x < 0 || y + m_scroll < 0) return -1;
    const int column = x / m_strip.GetColumnPitch();
    if (column >= m_strip.GetColumns()) return -1;
    const int index = column + ((y + m_scroll) / m_strip.GetRowPitch()) * m_strip.GetColumns();
    if (index > clips) return -1;
    const int k = index - m_strip.GetFirstVisible();
    if (k < 0) return -1;
    return m_strip.TransitionCellRect(k).Contains(POINT{x, y}) ? index : -1;
}

// ---- selection ------------------------------------------------------------------------

int CStoryStripControl::CountSelected() {
    const int clips = ClipCount();
    int count = 0;
    for (int i = 0; i < clips; ++i) {
        count += m_project.GetSelectionFlag(i, CStoryProject::kSelectClip) == 1 ? 1 : 0;
        count += m_project.GetSelectionFlag(i, CStoryProject::kSelectInTransition) == 1 ? 1 : 0;
    }
    // A transition between two clips is counted once, by the in-flag of the clip after it; the
    // last clip's out-transition has no such clip and is added here.
    if (clips > 0 && m_project.GetSelectionFlag(clips - 1, CStoryProject::kSelectOutTransition) == 1) ++count;
    m_selectedCount = count;
    return count;
}

void CStoryStripControl::ResetSelection() {
    m_project.SetSelection(-1, 0, 0, 0);
    m_current = -1;
    m_selectedCount = 0;
    m_transitionMode = false;
    m_follow = true;
}

// Adds to the selection without clearing it and leaves m_transitionMode to the caller. A negative
// transition index means there is none; then nothing is selected and the result is false.
bool CStoryStripControl::SelectTransitionBefore(int i) {
    const int clips = ClipCount();
    if (i >= 0 && i < clips && m_project.GetClip(i)->inTransition >= 0) {
        m_project.SelectOne(i, 1, CStoryProject::kSelectInTransition);
        return true;
    }
    if (i == clips && clips > 0 && m_project.GetClip(clips - 1)->outTransition >= 0) {
        m_project.SelectOne(clips - 1, 1, CStoryProject::kSelectOutTransition);
        return true;
    }
    return false;
}

void CStoryStripControl::SelectSingle(int index, bool redraw) {
    m_project.SetSelection(-1, 0, 0, 0);
    m_selectedCount = 0;
    m_current = -1;
    if (index >= 0 && index < ClipCount()) {
        // A transition before the clip wins over the clip itself, which is selected when there is
        // none.
        m_transitionMode = SelectTransitionBefore(index);
        if (!m_transitionMode) m_project.SelectOne(index, 1, CStoryProject::kSelectClip);
        m_current = index;
        CountSelected();
    }
    if (redraw) Redraw();
}

void CStoryStripControl::AddToSelection(int index, bool follow) {
    if (index < 0 || index >= ClipCount()) return;
    if (m_project.GetSelectionFlag(index, CStoryProject::kSelectClip) == 0) {
        m_project.SelectOne(index, 1, CStoryProject::kSelectClip);
    }
    m_current = index;
    m_follow = follow;
    CountSelected();
}

int CStoryStripControl::GetCurrent(bool* transitionMode) const {
    if (transitionMode != nullptr) *transitionMode = m_transitionMode;
    return m_current;
}

void CStoryStripControl::SetCurrent(int index, bool transitionMode) {
    m_current = index;
    m_transitionMode = transitionMode;
}

bool CStoryStripControl::CurrentClipHasTitle() {
    int index = -1;
    int what = 0;
    // The clip comes from the play position, not from m_current. A position past the last clip
    // counts as the last clip.
    if (!m_project.GetPlayPosition(&index, &what)) return false;
    const int clips = ClipCount();
    if (index >= clips) index = clips - 1;
    CTimelineElement* clip = m_project.GetClip(index);
    return clip != nullptr && clip->GetTitle() != nullptr;
}

void CStoryStripControl::ShiftClick(int a) {
    const int clips = ClipCount();
    if (clips == 0) {
        ResetSelection();
        return;
    }
    if (a < 0 || a > clips) return;
    if (m_current < 0) {
        if (a < clips) {
            m_project.SelectOne(a, 1, CStoryProject::kSelectClip);
        } else if (SelectTransitionBefore(a)) {
            m_transitionMode = true;
        }
        m_current = a;
        CountSelected();
        return;
    }
    const int low = std::min(a, m_current);
    const int high = std::max(a, m_current);
    // The place after the last clip is cut back to a real clip here. With five clips, current 2
    // and a = 5, clips 2 to 4 are flagged and the block after the loop adds clip 4's
    // out-transition.
    const int lastClip = std::min(high, clips - 1);
    bool anyTransition = false;
    for (int i = low; i <= lastClip; ++i) {
        m_project.SetSelectionFlags(i, 1, CStoryProject::kSelectClip | CStoryProject::kSelectInTransition);
        anyTransition = anyTransition || m_project.GetClip(i)->inTransition >= 0;
    }
    if (high == clips && m_project.GetClip(clips - 1)->outTransition >= 0) {
        m_project.SetSelectionFlags(clips - 1, 1, CStoryProject::kSelectOutTransition);
        anyTransition = true;
    }
    m_project.ExtendSelection(std::min(low, clips - 1), lastClip);
    // The clicked place becomes current, so a further Shift click extends from here and not from
    // where the first one began.
    m_current = a;
    if (anyTransition) m_transitionMode = true;
    CountSelected();
}

void CStoryStripControl::CtrlClick(int a) {
    const int clips = ClipCount();
    if (clips == 0) {
        ResetSelection();
        return;
    }
    if (a < 0 || a > clips) return;
    // The mode decides what a click toggles: clips in clip mode, transitions otherwise. The end
    // place has no clip, so clip mode ignores it.
    if (!m_transitionMode) {
        if (a == clips) return;
        if (m_project.GetSelectionFlag(a, CStoryProject::kSelectClip) == 1) {
            m_project.SetSelectionFlags(a, 0, CStoryProject::kSelectClip);
        } else {
            m_project.SelectOne(a, 1, CStoryProject::kSelectClip);
        }
    } else {
        const int clip = a < clips ? a : clips - 1;
        const int mask = a < clips ? CStoryProject::kSelectInTransition : CStoryProject::kSelectOutTransition;
        const int flag = m_project.GetSelectionFlag(clip, mask);
        if (flag == 2) return;
        if (flag == 1) {
            m_project.SetSelectionFlags(clip, 0, mask);
        } else {
            m_project.SelectOne(clip, 1, mask);
        }
    }
    m_current = a;
    CountSelected();
}

void CStoryStripControl::SelectAll() {
    const int clips = ClipCount();
    if (clips == 0) {
        ResetSelection();
        return;
    }
    m_project.SetSelection(0, clips - 1, 1, CStoryProject::kSelectClip);
    m_transitionMode = false;
    if (m_current < 0) m_current = 0;
    CountSelected();
}

// ---- band -------------------------------------------------------------------------------

void CStoryStripControl::BandStart(int x, int y) {
    if (ClipCount() == 0) {
        ResetSelection();
        return;
    }
    m_bandActive = true;
    // The anchor is kept in document height, so it stays on the same clips when the band
    // autoscrolls: an anchor at 50 appears at client height 20 after scrolling by 30.
    m_bandAnchor = POINT{x, y + m_scroll};
    m_bandPointer = m_bandAnchor;
}

RECT CStoryStripControl::GetBandRect() const {
    if (!m_bandActive) return RECT{};
    return StripSpan(POINT{m_bandAnchor.x, m_bandAnchor.y - m_scroll},
                     POINT{m_bandPointer.x, m_bandPointer.y - m_scroll});
}

bool CStoryStripControl::BandMove(int x, int y) {
    if (!m_bandActive) return false;
    const int last = std::max(0, m_scrollMaximum - m_clientHeight + 1);
    const bool autoScroll = (y < 0 && m_scroll > 0) || (y >= m_clientHeight && m_scroll < last);
    // The scroll must come before the pointer is stored, since the document position is worked out
    // from the new m_scroll. Each call scrolls one row at most.
    if (autoScroll) Scroll(y >= 0 ? 1 : 0);
    m_bandPointer = POINT{x, y + m_scroll};
    ApplyBand(GetBandRect());
    return autoScroll;
}

void CStoryStripControl::BandEnd() { m_bandActive = false; }

void CStoryStripControl::ApplyBand(const RECT& band) {
    const int clips = ClipCount();
    const int first = m_strip.GetFirstVisible();
    bool hit = false;
    bool anyClip = false;
    bool anyTransition = false;
    auto inBandRows = [&](const RECT& r) { return r.top < band.bottom && band.top < r.bottom; };
    // Only visible clips are examined, so what the band selected before it scrolled away keeps its
    // flags.
    for (int k = 0; k < m_strip.GetVisibleCount(); ++k) {
        const int i = first + k;
        CTimelineElement* clip = m_project.GetClip(i);
        const RECT film = m_strip.FilmCellRect(k);
        const RECT thumb = m_strip.ThumbnailRect(k);
        if (StripRectsMeet(thumb, band)) {
            m_project.SelectOne(i, 1, CStoryProject::kSelectClip);
            anyClip = true;
            if (!hit) m_current = i;
            hit = true;
        } else if (inBandRows(film)) {
            // A visible clip that the band misses is deselected when the band crosses its row;
            // clips in other rows keep their flags.
            m_project.SetSelectionFlags(i, 0, CStoryProject::kSelectClip);
        }
        auto bandTransition = [&](int cell, int mask) {
            const RECT r = m_strip.TransitionCellRect(cell);
            if (StripRectsMeet(r, band)) {
                m_project.SelectOne(i, 1, mask);
                anyTransition = true;
                if (!hit) m_current = first + cell;
                hit = true;
            } else if (inBandRows(film)) {
                m_project.SetSelectionFlags(i, 0, mask);
            }
        };
        if (clip->inTransition >= 0) bandTransition(k, CStoryProject::kSelectInTransition);
        // The last clip's out-transition lies in the cell after it, hence k + 1; a first hit there
        // makes m_current the clip count.
        if (i == clips - 1 && clip->outTransition >= 0) bandTransition(k + 1, CStoryProject::kSelectOutTransition);
    }
    m_transitionMode = !anyClip && anyTransition;
    CountSelected();
}

// ---- keys ------------------------------------------------------------------------------

void CStoryStripControl::MoveKey(int key) {
    const int clips = ClipCount();
    if (clips == 0) {
        ResetSelection();
        return;
    }
    int target = -1;
    const bool hasCurrent = m_current >= 0 && m_current < clips;
    switch (key) {
        case kKeyHome:
            if (m_current == 0) return;
            target = 0;
            break;
        case kKeyEnd:
            if (m_current == clips - 1) return;
            target = clips - 1;
            break;
        case kKeyPrevious:
            if (m_current == 0) return;
            // From the place after the last clip, Previous goes to the last clip; without a
            // current clip it starts at the first visible one. With five clips, current 5 gives 4
            // and current 3 gives 2.
            target = m_current == clips ? clips - 1 : (hasCurrent ? m_current - 1 : m_strip.GetFirstVisible());
            break;
        case kKeyNext:
            if (m_current >= clips - 1) return;
            target = hasCurrent ? m_current + 1 : m_strip.GetFirstVisible();
            break;
        default: return;
    }
    target = std::clamp(target, 0, clips - 1);
    m_project.SetSelection(-1, 0, 0, 0);
    StopPreview();
    m_transitionMode = false;
    m_project.SelectOne(target, 1, CStoryProject::kSelectClip);
    m_current = target;
    CountSelected();
    SeekToClip(target, false);
    if (key == kKeyHome) {
        ScrollTo(0);
        Redraw();
    } else if (key == kKeyEnd) {
        ScrollTo(m_scrollMaximum);
        Redraw();
    } else if (!EnsureVisible(target)) {
        Redraw();
    }
    if (m_host != nullptr) m_host->EnableEditButtons(m_selectedCount > 0, m_selectedCount > 0);
}

// ---- preview ---------------------------------------------------------------------------

void CStoryStripControl::SeekToClip(int index, bool follow) {
    CTimelineElement* clip = m_project.GetClip(index);
    if (clip == nullptr) return;
    int time = clip->start;
    if (CTransitionElement* in = m_project.GetTransition(clip->inTransition)) {
        // The in-transition can still be running when the clip starts, so the seek goes to the
        // transition's end, where it is over: start 4000 and end 5000 give 5000. If that
        // transition is selected, the clip's own start is used.
        if (m_project.GetStripState(in).transitionSelected == 0) time = in->End();
    }
    m_follow = follow;
    SeekTo(time);
}

void CStoryStripControl::SeekToTransition(int index, bool follow) {
    const int clips = ClipCount();
    int transition = -1;
    if (index >= 0 && index < clips) transition = m_project.GetClip(index)->inTransition;
    if (index == clips && clips > 0) transition = m_project.GetClip(clips - 1)->outTransition;
    CTransitionElement* element = m_project.GetTransition(transition);
    if (element == nullptr) return;
    m_follow = follow;
    SeekTo(element->start);
}

void CStoryStripControl::SeekPreview(int ms) {
    SeekTo(ms);
    m_follow = true;
}

DWORD CStoryStripControl::SwapColourBytes(DWORD colour) {
    // The second and top bytes pass through: 0x00112233 becomes 0x00332211, and a second call
    // restores it.
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}
