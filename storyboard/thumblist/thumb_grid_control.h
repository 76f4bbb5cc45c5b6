#pragma once
// CThumbGridControl: everything the effect and transition grid does short
// of its window: the items made from a tab's table, the layout, the
// selection gestures (click, Ctrl and Shift clicks, rubber band with its
// autoscroll and the settling of items scrolled out during the band, Ctrl+A,
// SelectItem), the animation phase and the selected items a drag carries.
// The window forwards its input here and paints what the layout gives.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "storyboard/model/thumb_item_list.h"
#include "storyboard/thumblist/thumb_grid_layout.h"

class CBaseImage;

// One row of the table a tab hands to the grid (the tab owns the table and
// the objects): the effect (kind 2, a CImageEffect) or the transition
// (kind 1, a CTransition), the string id of its name and the type number
// the project is given. The type is the fourth 32-bit word, as the
// engine's descriptor lists read it.
struct TransEffectEntry {
    void* object = nullptr;
    std::int32_t nameId = 0;
    std::int32_t type = 0;
};
static_assert(sizeof(TransEffectEntry) == 16);

// The item counts Populate makes for the two kinds.
inline constexpr int kThumbListEffectCount = 23;
inline constexpr int kThumbListTransitionCount = 59;
inline constexpr int kThumbListKindTransition = 1;
inline constexpr int kThumbListKindEffect = 2;

// Fills the list from the table: 23 items for effects, 59 for transitions
// (none for another kind, nor past the end of the table), each with the
// list's kind, the entry's type as its index and the text of its name id
// as its label, in table order. The number of items made.
int PopulateThumbList(CThumbItemList& list, const std::vector<TransEffectEntry>& table, int kind);

class CThumbGridControl {
 public:
    // The animation timer and the band's autoscroll timer.
    static constexpr int kAnimationTimer = 150;
    static constexpr int kAnimationMs = 200;
    static constexpr int kAutoScrollTimer = 100;
    static constexpr int kAutoScrollMs = 10;
    static constexpr int kPhaseStep = 0x2000;
    static constexpr int kPhaseEnd = 0x10000;

    using SelectionCallback = std::function<void(int hasSelection)>;
    // Draws a label in a rectangle: "Tahoma" at -11, colour 0xA37A56 as a
    // COLORREF, centred on one line, an ellipsis at its end when it does
    // not fit.
    using LabelDrawer = std::function<void(CBaseImage& target, const RECT& rect, const std::string& text)>;
    // The pixel colours of the grid (0x00RRGGBB).
    static constexpr DWORD kBackgroundColour = 0xE2E8ED;
    static constexpr DWORD kSelectionColour = 0x2BD0FF;
    static constexpr DWORD kBandColour = 0x7B7B7B;
    static constexpr int kBandAlpha = 65;
    static constexpr COLORREF kLabelColour = 0xA37A56;

    CThumbGridControl(CThumbItemList& list, bool labelMode = true);

    // The table and the sample pictures the animated cells play (none
    // owned). Without sample A nothing is drawn.
    void SetSources(const std::vector<TransEffectEntry>* table, CBaseImage* sampleA, CBaseImage* sampleB);
    void SetLabelDrawer(LabelDrawer drawer) { m_labelDrawer = std::move(drawer); }
    // A grid of package thumbnails: the reader gives the picture of a slot
    // (null when it cannot be read). Items then show their slot's picture
    // (slot = the item's index) instead of playing an effect; each is read
    // when its item is first drawn in view and kept, and a failed read is
    // tried again the next time.
    using PackageReader = std::function<std::unique_ptr<CBaseImage>(int slot)>;
    void SetPackageReader(PackageReader reader) { m_packageReader = std::move(reader); }
    // Appends one item per slot 0..count-1 of the list's kind; with
    // loadNow every thumbnail is read at once. The number of items made.
    int PopulateFromPackage(int count, int kind, bool loadNow);
    // Reads the thumbnails of the visible items that have none.
    void LoadVisibleThumbnails();
    // Thumbnails read from the package so far (failed reads included).
    int GetPackageReads() const { return m_packageReads; }
    // Draws the laid-out items at the current phase into the back buffer:
    // each effect or transition rendered at the sample's full size, scaled
    // into its thumbnail rectangle, its label below it and a 2-pixel frame
    // when selected. The band, while one is dragged, is blended over it.
    void Draw(CBaseImage& backBuffer);
    // Fills the back buffer with the background, ready for the next paint.
    static void ClearBackBuffer(CBaseImage& backBuffer);

    CThumbGridLayout& Layout() { return m_layout; }
    const CThumbGridLayout& Layout() const { return m_layout; }
    CThumbItemList& List() { return m_list; }

    void SetSelectionCallback(SelectionCallback callback) { m_onSelection = std::move(callback); }

    // At window creation: item 0 selected (count 1, anchor 0) when there is
    // one.
    void SelectFirst();
    // A new window size; false when either side is below 1.
    bool Resize(int width, int height, int scrollBarWidth);

    // A left button press at a client point with the Shift and Ctrl keys.
    // True when a drag of the selection starts (a plain click on an item).
    bool ButtonDown(int x, int y, bool shift, bool ctrl);
    // The pointer moved with the left button down. True while the band's
    // autoscroll timer should run.
    bool MouseMove(int x, int y);
    // The left button came up at a client point.
    void ButtonUp(int x, int y);
    // Ctrl+A.
    void SelectAll();
    // Clears the selection and selects one valid item, scrolled into view.
    void SelectItem(int index);

    // The animation tick: nothing while hidden; otherwise the phase steps
    // (from past 0xFFFF back to 0 first). True when a repaint is due.
    bool Tick(bool visible);
    int GetPhase() const { return m_phase; }

    // The selected items of the selection interval in order; empty when
    // none is selected.
    std::vector<CThumbListItem*> GetSelectedItems() const;
    int GetSelectedCount() const { return m_selectedCount; }
    int GetAnchor() const { return m_anchor; }
    bool IsBanding() const { return m_bandFlag; }
    bool IsDraggingBand() const { return m_dragging; }
    bool IsAutoScrolling() const { return m_autoScroll; }
    // The band in client coordinates (empty when none is being dragged).
    RECT GetBandRect() const;

 private:
    // Selects the items of [first, first + count) whose rectangle meets the
    // band and deselects the others; the first hit becomes the anchor.
    void BandSelect(int first, int count, const RECT& band, bool document);
    void Recount();
    CBaseImage* ThumbnailOf(const CThumbListItem& item);
    void ReportSelection();

    CThumbItemList& m_list;
    CThumbGridLayout m_layout;
    const std::vector<TransEffectEntry>* m_table = nullptr;
    CBaseImage* m_sampleA = nullptr;
    CBaseImage* m_sampleB = nullptr;
    LabelDrawer m_labelDrawer;
    PackageReader m_packageReader;
    std::map<const CThumbListItem*, std::unique_ptr<CBaseImage>> m_thumbnails;
    int m_packageReads = 0;
    SelectionCallback m_onSelection;
    int m_selectedCount = 0;
    int m_anchor = -1;
    int m_phase = 0;
    bool m_bandFlag = false;
    bool m_dragging = false;
    bool m_autoScroll = false;
    int m_bandFirstVisible = 0;
    // x in client, y in document coordinates.
    POINT m_bandAnchor{};
    POINT m_pointer{};
};
