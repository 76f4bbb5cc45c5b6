#pragma once
// CThemeListView: the menu templates of one category as framed
// thumbnails in rows (cells of 174 x 111, the picture's place 144 x 81),
// without labels. A click, a double click or any key but Tab selects a
// template and sends WM_DVDOUT_THEMESELECT (the index) to the parent; Tab
// goes to the focus manager's owner as WM_FOCUS_RING (9).
//
// Rows past the view's height are reached with the vertical scroll bar
// (lines of one row, pages of the view's height, the thumb, the wheel);
// a key that moves the selection brings its row into view.
//
// The thumbnails come from an outside source asked at every paint of an
// item (nothing is kept); without a source, or without a picture for a
// template, only the frame is drawn.
//
// Each item has a text, the template's name at Refill. Labels are not
// drawn, but they can be edited (style LVS_EDITLABELS): F2 or
// LVM_EDITLABEL opens an edit with the item's text over the foot of its
// cell; Enter or the focus leaving keeps the typed text as the item's
// text, Escape drops it. The template file keeps its name.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/ui/window/window.h"

class CEdit;
class CMenuThemeList;

// What draws the template thumbnails: a packed DIB of 24 or 32 bits per
// pixel (or null), owned by the source and valid until its next call.
class IThemeThumbnailSource {
 public:
    virtual ~IThemeThumbnailSource() = default;
    virtual const BITMAPINFOHEADER* GetThumbnail(const std::string& templatePath) = 0;
};

class CThemeListView : public CWindow {
 public:
    static constexpr UINT kControlId = 2068;
    static constexpr DWORD kStyle = 0x5001034C;
    static constexpr int kCellWidth = 174;
    static constexpr int kCellHeight = 111;
    static constexpr int kPictureWidth = 144;
    static constexpr int kPictureHeight = 81;
    static constexpr COLORREF kBackColour = 0xFAE4D0;
    static constexpr COLORREF kListColour = 0xC0C0C0;
    static constexpr COLORREF kSelectedFrame = 0x2BD0FF;
    static constexpr COLORREF kFrameColour = 0xD8E9EC;
    static constexpr WPARAM kFocusRingCode = 9;

    CThemeListView();
    ~CThemeListView() override;

    // Neither is owned; either may be null.
    void SetThemes(const CMenuThemeList* list, IThemeThumbnailSource* thumbnails);
    // One item per template of the list, item 0 selected; repaints.
    void Refill();

    int GetItemCount() const { return m_count; }
    int GetSelected() const { return m_selected; }
    // The item's text; empty for an index outside the items.
    std::string GetItemText(int index) const;
    // Opens the label edit over the item; null without LVS_EDITLABELS or
    // for an index outside the items.
    CEdit* EditLabel(int index);
    // Ends a running edit: `commit` keeps the typed text.
    void EndEditLabel(bool commit);
    bool IsEditingLabel() const { return m_editItem >= 0; }
    // Selects the item (no notice); an index outside the items is ignored.
    void SetSelected(int index);
    // The item's cell and its picture's place (client coordinates).
    RECT GetItemRect(int index) const;
    RECT GetPictureRect(int index) const;
    // The item under the point; -1 for none.
    int HitTest(POINT point) const;
    int GetColumnCount() const;
    // The first pixel row of the items shown at the top (0: not scrolled).
    int GetScrollTop() const { return m_scrollTop; }
    // The height of all rows of items.
    int GetContentHeight() const;
    CWindowScrollBars& GetScrollBars() { return m_scrollBars; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
    BOOL OnEraseBkgnd(CDC& dc) override;
    void OnPaint(CDC& dc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnSetFocus(CWindow* oldFocus) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;

 private:
    void ChooseItem(int index);
    void NotifySelection();
    // The range and page of the bar after a change of items or size.
    void UpdateScrollBar();
    void ScrollTo(int top);
    void OnVScroll(WORD code);
    void EnsureVisible(int index);

    std::vector<std::string> m_texts;
    // The edit object stays until the next edit or the view's end: an edit
    // ends from within its own key and focus handling.
    std::unique_ptr<CEdit> m_edit;
    int m_editItem = -1;
    const CMenuThemeList* m_list = nullptr;
    IThemeThumbnailSource* m_thumbnails = nullptr;
    int m_count = 0;
    int m_selected = -1;
    int m_scrollTop = 0;
    CWindowScrollBars m_scrollBars;
};
