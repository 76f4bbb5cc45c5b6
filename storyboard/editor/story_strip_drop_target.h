#pragma once
// CStoryStripDropTarget: the strip view's drop target. Two drags end on the
// strip: the lists of the transition, effect, title and music tabs
// ("QuillonAlbum", a token naming this process's running drag) and the
// strip's own drag of its selection ("QuillonStory", taken only while that
// drag runs). Anything else (files, the library views' media drags, a
// token of another process or of a finished drag) is refused.
//
// While a drag hovers the strip shows where it would land, drawn over a
// copy of the strip's picture: the transition cell at the insertion point
// (the cell after the last clip off the clips) for transitions, the effect
// or title marker of the clip under the point for effects and titles (red,
// alpha 65), nothing for music; for the strip's own drag the transition
// cell (olive) in a transition drag, else a 3-pixel line before the clip
// at the insertion point or the grey place after the last clip. With
// the shown tab's Repeat set a list is taken without a mark (it goes to
// every clip). A list over an empty project is refused.
//
// The drop: the list goes to ApplyToAll (Repeat, not music) or by kind to
// the transitions from the insertion point, the effects from the clip
// under the point, the title of that clip or the music track; the strip's
// own drag moves the selection, or its transition to the insertion point.
// The drop answers no effect: the work is done.
//
// Hovering within the drop inset of the top or bottom edge scrolls one row
// per tick of timer 101 (400 ms; no drag events come while the pointer
// rests), not past the first or last page.
//
// UI thread only.

#include <vector>

#include "platform/ui/transfer/ole_drop_target.h"

class CStoryStripView;
class CThumbListItem;

class CStoryStripDropTarget : public COleDropTarget {
 public:
    static constexpr UINT kScrollTimer = 101;
    static constexpr UINT kScrollPeriodMs = 400;
    // The marks (pixel colours 0xRRGGBB of the strip's pictures; the line's
    // is the COLORREF 0x7D7D00).
    static constexpr DWORD kDropMarkColour = 0xFF0000;
    static constexpr DWORD kTransitionMoveColour = 0x9B9B00;
    static constexpr DWORD kMoveLineColour = 0x007D7D;
    static constexpr DWORD kAppendPlaceColour = 0x7B7B7B;
    static constexpr int kMarkAlpha = 65;
    static constexpr int kMoveLineWidth = 3;

    explicit CStoryStripDropTarget(CStoryStripView& view);

    DWORD OnDragEnter(CWindow* window, COleDataObject* data, DWORD keyState, POINT point) override;
    DWORD OnDragOver(CWindow* window, COleDataObject* data, DWORD keyState, POINT point) override;
    BOOL OnDrop(CWindow* window, COleDataObject* data, DWORD dropEffect, POINT point) override;
    void OnDragLeave(CWindow* window) override;
    DWORD OnDragScroll(CWindow* window, DWORD keyState, POINT point) override;

    // A tick of timer 101: one row towards the edge the drag rests at.
    void OnScrollTimer();
    bool IsScrollTimerRunning() const { return m_timerRunning; }

 private:
    enum class Drag { kNone, kList, kOwn };
    // What the data offers: a list (its items resolved), the strip's own
    // drag, or nothing the strip takes.
    Drag Classify(COleDataObject* data, std::vector<CThumbListItem*>* items) const;
    void ClearHover();

    CStoryStripView& m_view;
    bool m_firstHover = true;
    bool m_timerRunning = false;
    bool m_inInset = false;
    POINT m_lastPoint{};
};
