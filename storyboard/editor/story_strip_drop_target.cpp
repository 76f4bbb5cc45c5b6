/*
 * Turns drag events over the strip into a mark while hovering and into calls on the strip control
 * at the drop. Enter, over and drop classify the data object anew, so no item list is kept between
 * events and a drag that has ended in the meantime is refused. Edge scrolling runs beside this:
 * OnDragScroll records the pointer and starts the timer, and OnScrollTimer reads that record on
 * each tick. ClearHover resets this state on leave and drop, and when a drag the strip takes
 * enters.
 */
#include "storyboard/editor/story_strip_drop_target.h"

#include <cstdint>
#include <string>

#include "platform/ui/controls/scroll_bars.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/music_list.h"
#include "storyboard/strip/strip_control.h"
#include "storyboard/thumblist/album_drag_token.h"

namespace {

// The kinds of the items of a list drag.
constexpr int kStripDropTransitions = 1;
constexpr int kStripDropEffects = 2;
constexpr int kStripDropTitles = 3;
constexpr int kStripDropMusic = 4;

// Windows gives the same id for the same name throughout a session, so registering on each call
// yields the value the drag source got. Registered ids lie in 0xC000 to 0xFFFF and fit a
// CLIPFORMAT.
CLIPFORMAT StripDropFormat(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormat(name)); }

}  // namespace

CStoryStripDropTarget::CStoryStripDropTarget(CStoryStripView& view) : m_view(view) {}

// Fills items only on the list path. A result of kList guarantees a non-empty list with a non-null
// first item, which is why callers use items.front() unchecked; the later items are not tested
// here.
CStoryStripDropTarget::Drag CStoryStripDropTarget::Classify(COleDataObject* data,
                                                           std::vector<CThumbListItem*>* items) const {
    if (data == nullptr) return Drag::kNone;
    const CLIPFORMAT album = StripDropFormat(kAlbumDragFormat);
    if (data->IsDataAvailable(album)) {
        // Only the items of this process's running drag: the token is
        // resolved, never read as pointers.
        const std::vector<BYTE> bytes = data->GetGlobalData(album);
        *items = CAlbumDragRegistry::Instance().Resolve(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        if (items->empty() || items->front() == nullptr) return Drag::kNone;
        return Drag::kList;
    }
    // The format name is shared by every process that registers it, so its presence alone does not
    // prove the drag is this view's own; the running flag decides.
    if (data->IsDataAvailable(StripDropFormat(CStoryStripControl::kStoryFormat)) && m_view.m_ownDragRunning) {
        return Drag::kOwn;
    }
    return Drag::kNone;
}

// Setting m_firstHover again lets the next entry into the inset start the timer.
void CStoryStripDropTarget::ClearHover() {
    m_firstHover = true;
    m_inInset = false;
    if (m_timerRunning) m_view.KillTimer(kScrollTimer);
    m_timerRunning = false;
}

DWORD CStoryStripDropTarget::OnDragEnter(CWindow* window, COleDataObject* data, DWORD keyState, POINT point) {
    std::vector<CThumbListItem*> items;
    if (Classify(data, &items) != Drag::kNone) ClearHover();
    m_view.m_dragFrame.reset();
    return OnDragOver(window, data, keyState, point);
}

// Strip rectangles are indexed from the first visible clip while insertion and clip numbers count
// from the start of the project, hence the subtractions: with first 10 and insertion 12 the mark
// goes to cell 2.
DWORD CStoryStripDropTarget::OnDragOver(CWindow*, COleDataObject* data, DWORD, POINT point) {
    std::vector<CThumbListItem*> items;
    const Drag drag = Classify(data, &items);
    if (drag == Drag::kNone) return DROPEFFECT_NONE;
    CStoryStripControl& control = m_view.m_control;
    CStoryStrip& strip = m_view.m_strip;
    const int clips = m_view.GetClipCount();
    if (clips == 0) {
        m_view.ShowDragMark({});
        return DROPEFFECT_NONE;
    }
    // Music is not excluded here as it is in OnDrop, but it has no mark in either case.
    if (drag == Drag::kList && m_view.m_editor.GetRepeatState() != 0) {
        m_view.ShowDragMark({});
        return DROPEFFECT_MOVE;
    }
    const int first = strip.GetFirstVisible();
    int insertion = control.InsertionPointAt(point.x, point.y);
    if (insertion < 0) insertion = clips;
    CStoryStripView::DragMark mark;
    DWORD effect = DROPEFFECT_MOVE;
    const auto cellMark = [&](DWORD colour) {
        mark.kind = CStoryStripView::DragMark::kBlend;
        mark.rect = strip.TransitionCellRect(insertion - first);
        mark.colour = colour;
    };
    // Off the clips the mark keeps its default state, so the ShowDragMark call at the end removes
    // the previous mark and the drop is refused.
    const auto markerMark = [&](bool title) {
        const int clip = control.ClipAt(point.x, point.y);
        if (clip < 0) {
            effect = DROPEFFECT_NONE;
            return;
        }
        const RECT thumbnail = strip.ThumbnailRect(clip - first);
        mark.kind = CStoryStripView::DragMark::kBlend;
        mark.rect = title ? strip.TitleMarkerRect(thumbnail) : strip.EffectMarkerRect(thumbnail);
        mark.rect.bottom -= 1;
        mark.colour = kDropMarkColour;
    };
    if (drag == Drag::kList) {
        switch (items.front()->kind) {
            case kStripDropTransitions:
                // An insertion point scrolled off before the first visible clip has no cell to
                // mark.
                if (insertion - first < 0) {
                    effect = DROPEFFECT_NONE;
                } else {
                    cellMark(kDropMarkColour);
                }
                break;
            case kStripDropEffects: markerMark(false); break;
            case kStripDropTitles: markerMark(true); break;
            case kStripDropMusic: break;
            default: effect = DROPEFFECT_NONE; break;
        }
    } else if (m_view.m_transitionDrag) {
        cellMark(kTransitionMoveColour);
    } else if (insertion < clips && insertion >= first) {
        // The line in the gap before the clip the selection would go before.
        const RECT thumbnail = strip.ThumbnailRect(insertion - first);
        // With a gap of 10 this is (20 - 3) / 2 = 8 in integer division, so the line covers left -
        // 8 up to left - 5.
        const int x = thumbnail.left - (2 * strip.GetHorizontalGap() - 3) / 2;
        mark.kind = CStoryStripView::DragMark::kLine;
        mark.rect = RECT{x, thumbnail.top, x + kMoveLineWidth, thumbnail.bottom};
        mark.colour = kMoveLineColour;
    } else {
        mark.kind = CStoryStripView::DragMark::kBlend;
        mark.rect = strip.FilmCellRect(clips - first);
        mark.colour = kAppendPlaceColour;
    }
    m_view.ShowDragMark(mark);
    return effect;
}

void CStoryStripDropTarget::OnDragLeave(CWindow*) {
    ClearHover();
    m_view.ShowDragMark({});
}

BOOL CStoryStripDropTarget::OnDrop(CWindow*, COleDataObject* data, DWORD, POINT point) {
    m_view.SetFocus();
    // Stops the scroll timer before the drop changes the strip, so no later tick scrolls it on
    // behalf of a finished drag.
    ClearHover();
    m_view.ShowDragMark({});
    std::vector<CThumbListItem*> items;
    const Drag drag = Classify(data, &items);
    CStoryStripControl& control = m_view.m_control;
    const int clips = m_view.GetClipCount();
    int insertion = control.InsertionPointAt(point.x, point.y);
    if (insertion < 0) insertion = clips;
    if (drag == Drag::kList && clips > 0) {
        const int kind = items.front()->kind;
        if (kind != kStripDropMusic && m_view.m_editor.GetRepeatState() != 0) {
            control.ApplyToAll(items);
        } else if (kind == kStripDropTransitions) {
            control.ApplyTransitionsFrom(insertion, items);
        } else if (kind == kStripDropEffects) {
            control.ApplyEffectsFrom(control.ClipAt(point.x, point.y), items);
        } else if (kind == kStripDropTitles) {
            // A title drop uses the first item only, whatever the length of the list.
            control.SetClipTitleAt(control.ClipAt(point.x, point.y), *items.front(), false);
        } else if (kind == kStripDropMusic) {
            std::vector<SStripMusicEntry> music;
            for (const CThumbListItem* item : items) {
                const auto* entry = dynamic_cast<const CMusicListItem*>(item);
                // An item that is not a music list item still enters the track, with its path and
                // duration 0.
                music.push_back({item->path, entry != nullptr ? entry->duration : 0});
            }
            control.FillMusicTrack(music);
        }
        m_view.RefreshScroll();
    } else if (drag == Drag::kOwn) {
        if (!m_view.m_transitionDrag) {
            // The insertion index is for transition drags; moving the selection hands the control
            // the raw point.
            control.MoveSelectionTo(point.x, point.y);
        } else if (insertion != control.GetCurrent(nullptr)) {
            control.MoveTransitionTo(insertion);
            control.SetCurrent(control.GetCurrent(nullptr), true);
        }
        // Set even when a transition lands on its own place and nothing moves; the FALSE returned
        // below cannot tell that the drop arrived.
        m_view.m_dropDone = true;
    }
    // The selection is counted after the work, so the edit buttons match what the drop left
    // selected.
    if (drag != Drag::kNone) {
        const bool selected = control.RecountSelected() > 0;
        m_view.m_editor.EnableEditButtons(selected, selected);
    }
    m_view.Render();
    // The work is done here: the source is told no effect.
    return FALSE;
}

DWORD CStoryStripDropTarget::OnDragScroll(CWindow*, DWORD, POINT point) {
    const int height = m_view.m_clientHeight;
    m_lastPoint = point;
    m_inInset = point.y < kScrollInset || point.y >= height - kScrollInset;
    // Starts the timer once per hover. Leaving the inset does not stop it: ticks then do nothing
    // because m_inInset is false, and coming back resumes scrolling.
    if (m_inInset && m_firstHover) {
        m_firstHover = false;
        m_timerRunning = m_view.SetTimer(kScrollTimer, kScrollPeriodMs) != 0;
    }
    // The timer scrolls; the drag goes on to OnDragOver.
    return DROPEFFECT_NONE;
}

void CStoryStripDropTarget::OnScrollTimer() {
    if (!m_inInset) return;
    CStoryStripControl& control = m_view.m_control;
    const int position = control.GetScrollPosition();
    if (m_lastPoint.y < kScrollInset) {
        if (position > 0) m_view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    } else if (position < control.GetScrollMaximum() - m_view.m_clientHeight + 1) {
        m_view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    }
}
