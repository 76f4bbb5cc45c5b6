/*
 * Turns window messages into calls on a strip control and shows the strip through an off-screen
 * image. Sizing makes that image and passes the size to the control, input handlers hand it points
 * and keys, and painting composes the strip in the image before copying it out. A band drag runs
 * from button down through moves and timer ticks to button up, and while it lasts the wheel and
 * keys leave the control alone.
 */
#include "storyboard/strip/strip_host_view.h"

#include <cstdlib>

#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/window/messages.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/model/story_project.h"
#include "storyboard/strip/story_strip.h"

StripImageLoader MakeSkinStripImageLoader() {
    return [](const std::string& name) -> std::unique_ptr<CBaseImage> { return LoadSkinImage(name); };
}

CStripHostView::CStripHostView(CStoryProject& project, CStoryStrip& strip)
    : m_strip(strip), m_control(project, strip) {
    m_control.SetHost(this);
}

CStripHostView::~CStripHostView() = default;

void CStripHostView::OnSize(UINT type, int cx, int cy) {
    CWindow::OnSize(type, cx, cy);
    // A size without area, as when the window is minimised, keeps the last image and the control's
    // last size.
    if (cx < 1 || cy < 1) return;
    m_back = std::make_unique<CImageBuffer>(cx, cy, 32);
    m_control.Resize(cx, cy);
    Invalidate(FALSE);
}

void CStripHostView::OnPaint(CDC& dc) {
    if (!m_back) return;
    FillImageRect(*m_back, 0, 0, m_back->GetWidth(), m_back->GetHeight(), CStoryStrip::kBackgroundColour);
    m_strip.DrawStrip(*m_back, m_strip.GetOriginX(), m_strip.GetOriginY(), GetFocus() == this);
    // The band is blended after the strip is drawn, so that it lies over the clips.
    if (m_control.IsBandActive()) CStoryStrip::BlendBand(*m_back, m_control.GetBandRect());
    DrawImageToDC(m_back.get(), dc, 0, 0, nullptr);
}

void CStripHostView::OnTimer(UINT_PTR id) {
    if (id != kBandTimer) return;
    // The cursor's place is fed back as a move, so the band goes on scrolling while the mouse
    // rests. MK_LBUTTON has to be passed, or OnMouseMove would return at once.
    POINT p = GetCursorPos();
    ScreenToClient(&p);
    OnMouseMove(MK_LBUTTON, p);
}

void CStripHostView::OnLButtonDown(UINT flags, POINT point) {
    SetFocus();
    // With the capture, moves and the button's release still arrive when the pointer leaves the
    // window during a band.
    SetCapture();
    const int clip = m_control.ClipAt(point.x, point.y);
    // A clip under the point wins; transition cells are tried only when there is none, and -1 from
    // both means empty space.
    const int cell = clip >= 0 ? clip : m_control.TransitionCellAt(point.x, point.y);
    if (cell < 0) {
        if ((flags & (MK_SHIFT | MK_CONTROL)) == 0) m_control.ResetSelection();
        m_control.BandStart(point.x, point.y);
    } else if (flags & MK_SHIFT) {
        m_control.ShiftClick(cell);
    } else if (flags & MK_CONTROL) {
        m_control.CtrlClick(cell);
    } else if (clip >= 0) {
        m_control.SelectSingle(clip, false);
        m_control.SeekToClip(clip, false);
    } else {
        m_control.SelectSingle(cell, false);
        m_control.SeekToTransition(cell, false);
    }
    Invalidate(FALSE);
}

void CStripHostView::OnMouseMove(UINT flags, POINT point) {
    if ((flags & MK_LBUTTON) == 0 || !m_control.IsBandActive()) return;
    // The result of BandMove decides whether ticks are needed; setting a timer that already runs
    // just restarts it under the same id.
    if (m_control.BandMove(point.x, point.y)) {
        SetTimer(kBandTimer, CStoryStripControl::kBandTimerMs);
    } else {
        KillTimer(kBandTimer);
    }
    Invalidate(FALSE);
}

void CStripHostView::OnLButtonUp(UINT flags, POINT point) {
    CWindow::OnLButtonUp(flags, point);
    if (GetCapture() == this) ReleaseCapture();
    KillTimer(kBandTimer);
    m_control.BandEnd();
    Invalidate(FALSE);
}

BOOL CStripHostView::OnMouseWheel(UINT flags, short delta, POINT point) {
    if (!m_control.IsBandActive()) {
        // One scroll per full notch of 120: a delta of -240 gives 2 steps, each Scroll(1), and
        // +120 gives one Scroll(0).
        const int steps = std::abs(delta / 120);
        for (int i = 0; i < steps; ++i) m_control.Scroll(delta < 0 ? 1 : 0);
        Invalidate(FALSE);
    }
    return CWindow::OnMouseWheel(flags, delta, point);
}

void CStripHostView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
    if (!m_control.IsBandActive()) {
        switch (vk) {
            case VK_HOME: m_control.MoveKey(CStoryStripControl::kKeyHome); break;
            case VK_END: m_control.MoveKey(CStoryStripControl::kKeyEnd); break;
            case VK_LEFT:
            case VK_UP: m_control.MoveKey(CStoryStripControl::kKeyPrevious); break;
            case VK_RIGHT:
            case VK_DOWN: m_control.MoveKey(CStoryStripControl::kKeyNext); break;
            case VK_PRIOR: m_control.Scroll(2); break;
            case VK_NEXT: m_control.Scroll(3); break;
            default: break;
        }
        Invalidate(FALSE);
    }
    CWindow::OnKeyDown(vk, repeat, flags);
}
