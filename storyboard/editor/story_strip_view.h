#pragma once
// CStoryStripView: the storyboard strip's window inside the editor. It
// shows the project's main track through the strip (CStoryStrip) drawn
// into a back image as wide as the client area plus the scroll bar, lays
// out its columns on resize (one column at least), scrolls vertically (the
// bar, the wheel, Page Up/Down), takes the mouse (clicks with Shift and
// Ctrl, the band with its autoscroll, the drag of the selection, double
// clicks on cells and markers) and the keys, offers the context menu 171
// ("StoryboardRclk" on an empty place, "StoryboardRclk2" on a clip or
// transition) and its commands 32878-32889, and follows the preview while
// it plays (WM_STORY_PREVIEW_POS). Destroying the window releases the
// strip's pictures, empties the collection (and with it the project) and
// writes the project settings.
//
// The view is a drop target (CStoryStripDropTarget): the tabs' lists and
// the moves of its own selection are dropped onto it.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_task_links.h"
#include "idl/messages.h"
#include "platform/ui/window/window.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_control.h"

class CImageBuffer;
class CProjectSettings;
class CStoryboardWnd;
class CStoryClipboard;
class CStoryPreviewPanel;
class CStoryProject;
class CStoryStripDropTarget;
class CWindowScrollBars;

class CStoryStripView : public CWindow, public IStripHost, public IStoryStripView {
 public:
    // The context menu and its commands.
    static constexpr UINT kMenuId = 171;
    enum Command : UINT {
        kPasteCommand = 32878,
        kDeleteAllCommand = 32879,
        kDeleteTransitionsCommand = 32880,
        kDeleteEffectsCommand = 32881,
        kDeleteTitlesCommand = 32882,
        kCopyCommand = 32884,
        kDeleteCommand = 32885,
        kPropertiesCommand = 32886,
        kDeleteTransitions2Command = 32887,
        kDeleteEffects2Command = 32888,
        kDeleteTitles2Command = 32889,
    };
    static constexpr UINT kBandTimer = CStoryStripControl::kBandTimer;
    // The drag-hover scrolling timer of the drop target.
    static constexpr UINT kDragScrollTimer = 101;

    // What a hovering drag shows over the strip's picture: a rectangle
    // blended with a colour (alpha 65), or a solid line.
    struct DragMark {
        enum Kind { kNone, kBlend, kLine };
        Kind kind = kNone;
        RECT rect{};
        DWORD colour = 0;
    };

    CStoryStripView(CStoryboardWnd& editor, CStoryProject& project);
    ~CStoryStripView() override;

    void SetPreviewPanel(CStoryPreviewPanel* panel);
    CStoryPreviewPanel* GetPreviewPanel() const { return m_preview; }
    CStoryStripControl& Control() { return m_control; }
    CStoryStrip& Strip() { return m_strip; }
    // The picture last drawn (the band included).
    const CImageBuffer* GetBackImage() const { return m_back.get(); }
    // The picture last presented with a drag's mark over it, kept until the
    // next drag enters; null when none was since.
    const CImageBuffer* GetDragFrame() const { return m_dragFrame.get(); }
    CStoryStripDropTarget* GetDropTarget() const { return m_dropTarget.get(); }
    // Shows the mark (none: the plain strip) at once.
    void ShowDragMark(const DragMark& mark);
    int GetClientWidth() const { return m_clientWidth; }
    // Whether something was copied (Paste is offered from then on).
    bool IsClipboardFilled() const { return m_clipboardFilled; }
    bool IsModifierSelection() const { return m_modifierSelection; }
    bool IsFollowingPreview() const { return m_followPreview; }

    // Binds the preview (320 x 240), recomputes the scroll range, refreshes
    // and sets the editor's Delete and Copy by the selection.
    void Reload();
    // Binds the project to the preview panel.
    void BindPreview();
    int GetClipCount() const;
    void CopySelection();
    void Paste();
    void DeleteAll();
    void SelectAll();
    // The editor's Delete: the selection deleted, Delete and Copy updated.
    void DeleteSelection();
    // Title tab follow-up: index -1 is the current clip.
    void SyncTitleTab(int index, bool force);
    void ReportSelection();
    bool HasSelectedClip() const;
    void ShowProperties();
    // Deletes the clips whose files are gone; the media ids of the clips
    // left, in order.
    std::vector<std::int32_t> RemoveMissingClips();
    // One line step up or down (the band's autoscroll), without drawing.
    void ScrollOneLine(bool down);
    // Draws the visible band into the back image and shows it.
    virtual void Render();

    // IStripHost.
    void ShowMessage(int stringId) override;
    void Beep() override;
    void SetWaitCursor(bool) override {}
    void ApplyEditedDurations() override;
    void EnableEditButtons(bool copy, bool remove) override;
    void Redraw() override { Render(); }
    int RunDrag(const std::string& format, const RECT& start) override;

    // IStoryStripView (the clip dialogs).
    IStoryProject* GetStoryProject() override;
    void RefreshScroll() override;
    void RefreshPreview(std::uint32_t positionMs) override;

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
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(CWindow* oldFocus) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
    void VScroll(int code, int track);
    void SyncScrollBar();
    void StopPreview();
    // The preview after a removal: slider range, a seek to clip 0, redraw.
    void RefreshPreviewAfterRemoval();
    void FollowPreview(int index, int kind);
    // Selects (or unselects) one element: kind 1 a clip, 2 the transition
    // before the clip (the last clip's out-transition for the clip count).
    void SetElementSelected(int index, int kind, bool selected);
    bool IsElementSelected(int index, int kind);
    // The transition cell at the point that holds a transition; -1 none.
    int TransitionHitAt(POINT point);
    bool ClickMarker(UINT flags, POINT point);
    int SelectedCount();
    void ShowContextMenu(POINT point, int popup);

    friend class CStoryStripDropTarget;

    CStoryboardWnd& m_editor;
    CStoryProject& m_project;
    CStoryPreviewPanel* m_preview = nullptr;
    CProjectSettings* m_settings = nullptr;
    CStoryStrip m_strip;
    CStoryStripControl m_control;
    std::unique_ptr<CWindowScrollBars> m_bars;
    std::unique_ptr<CImageBuffer> m_back;
    std::unique_ptr<CStoryClipboard> m_clipboard;
    bool m_clipboardFilled = false;
    int m_scrollBarWidth = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    // Mouse state.
    bool m_buttonDown = false;
    bool m_bandTimerRunning = false;
    bool m_dropDone = false;
    bool m_transitionDrag = false;
    // The selection's own drag is running (its drops are taken only then).
    bool m_ownDragRunning = false;
    std::unique_ptr<CStoryStripDropTarget> m_dropTarget;
    DragMark m_dragMark;
    std::unique_ptr<CImageBuffer> m_dragFrame;
    bool m_modifierSelection = false;
    int m_bandStart = -1;
    POINT m_downPoint{};
    // Following the preview: the flag and the highlighted element.
    bool m_followPreview = false;
    int m_highlightIndex = -1;
    int m_highlightKind = -1;
};
