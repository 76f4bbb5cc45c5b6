#pragma once
// CCaptureVideoSlot: the video window a capture device window shows its
// live picture in, and the skin's view rectangle it fills. The rectangle
// grows with the owner's change of size from its skin design; a full-screen
// video window is left where it is. UI thread only.

#include <memory>

#include "capture/video/capture_video_wnd.h"
#include "platform/win/types.h"

class CGraphWnd;

class CCaptureVideoSlot {
 public:
  // The skin's view rectangle, in design coordinates of the owner.
  RECT& DesignRect() { return m_designRect; }
  CCaptureVideoWnd* Window() const { return m_wnd.get(); }
  // The video window exists and has its native window.
  bool IsOpen() const { return m_wnd && m_wnd->GetSafeHwnd() != nullptr; }

  // Creates the video window (kind 1: TV, 0: DV) as a child of `parent`
  // once the parent has its own window; does nothing when one exists.
  void Create(CGraphWnd& parent, int kind, ICaptureVideoOwner* owner);
  void Destroy();
  void Show(bool show);
  // The view rectangle in the parent's client coordinates.
  RECT ViewRect(const CGraphWnd& parent) const;
  // Moves the video window onto the view rectangle; false when there was
  // nothing to move (no window, or one shown full screen).
  bool Place(const CGraphWnd& parent);

 private:
  RECT m_designRect{};
  std::unique_ptr<CCaptureVideoWnd> m_wnd;
};
