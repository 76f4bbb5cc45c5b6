#pragma once
// CStripHostView: a plain window that shows the storyboard strip until the
// editor's strip view takes its place: it draws the band with DrawStrip
// into a back image and shows it, passes clicks (plain, Shift, Ctrl, on
// empty space a band with its autoscroll timer), the Home, End and arrow
// keys and the wheel to the strip control, and redraws when the control
// asks. It is no drop target, has no context menu and does not follow the
// preview.

#include <memory>

#include "platform/ui/window/window.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_control.h"

class CImageBuffer;
class CStoryStrip;

// The strip images of the program's skin: "<name>.UI" from the skin folder.
StripImageLoader MakeSkinStripImageLoader();

class CStripHostView : public CWindow, public IStripHost {
 public:
    CStripHostView(CStoryProject& project, CStoryStrip& strip);
    ~CStripHostView() override;

    CStoryStripControl& Control() { return m_control; }
    // The picture last shown.
    const CImageBuffer* GetBackImage() const { return m_back.get(); }

    // IStripHost: the messages and beeps go nowhere in the host; the
    // redraw repaints.
    void ShowMessage(int stringId) override { m_lastMessage = stringId; }
    void Beep() override {}
    void SetWaitCursor(bool) override {}
    void ApplyEditedDurations() override {}
    void EnableEditButtons(bool, bool) override {}
    void Redraw() override { Invalidate(FALSE); }
    int RunDrag(const std::string&, const RECT&) override { return 0; }
    int GetLastMessage() const { return m_lastMessage; }

    static constexpr UINT kBandTimer = CStoryStripControl::kBandTimer;

 protected:
    void OnPaint(CDC& dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
    CStoryStrip& m_strip;
    CStoryStripControl m_control;
    std::unique_ptr<CImageBuffer> m_back;
    int m_lastMessage = 0;
};
