#pragma once
// CThumbListView: the window of the animated effect and transition grid.
// It owns the item list and the grid control, draws through one back
// buffer that it shows in one copy and then clears, animates with timer 150
// every 200 ms while visible, scrolls with its vertical bar, the wheel and
// the keys, and starts album drags of the selected items (a token, see
// album_drag_token.h) from a 10 x 10 start rectangle. Tab goes to the
// focus ring's owner; taking the focus (also by a click) makes the view the
// focus manager's current page; Delete calls OnDeleteKey.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/window/window.h"
#include "storyboard/thumblist/thumb_grid_control.h"

class CImageBuffer;
class CWindowScrollBars;

class CThumbListView : public CWindow {
 public:
    using ActivateCallback = std::function<int(CWindow* owner, CThumbListItem* item)>;
    using SelectionCallback = std::function<int(CWindow* owner, int hasSelection)>;

    // A grid over a tab's table (items made by PopulateThumbList) and the
    // sample pictures (not owned; sample B only for transitions).
    CThumbListView(const std::vector<TransEffectEntry>* table, int kind, CBaseImage* sampleA, CBaseImage* sampleB);
    ~CThumbListView() override;

    void SetItemActivateCallback(ActivateCallback callback) { m_onActivate = std::move(callback); }
    void SetSelectionCallback(SelectionCallback callback);

    CThumbItemList& Items() { return m_items; }
    CThumbGridControl& Grid() { return m_grid; }
    void SelectItem(int index);
    void SelectAll();
    bool EnsureVisible(int index);
    // Lays out again without moving and repaints.
    void Refresh();
    // The back buffer as last drawn (before it was cleared), for tests and
    // the benchmark: the picture the window showed.
    const CImageBuffer* GetLastFrame() const { return m_lastFrame.get(); }

    // Delete pressed in the view: nothing here (lists whose items can be
    // removed delete their selected items).
    virtual void OnDeleteKey() {}

    static constexpr UINT kAnimationTimer = 150;
    static constexpr UINT kBandTimer = 100;

 protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(const CREATESTRUCT& create) override;
    void OnDestroy() override;
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnSetFocus(CWindow* oldFocus) override;

 private:
    void Scroll(int code, int track);
    void SyncScrollBar();
    void StartDrag(POINT point);

    CThumbItemList m_items;
    CThumbGridControl m_grid;
    std::unique_ptr<CWindowScrollBars> m_bars;
    std::unique_ptr<CImageBuffer> m_back;
    std::unique_ptr<CImageBuffer> m_lastFrame;
    ActivateCallback m_onActivate;
    SelectionCallback m_onSelection;
    POINT m_lastPointer{};
};
