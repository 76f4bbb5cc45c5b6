#pragma once
// CPagePreviewPopup: the popup at the right edge of an album page view that
// shows, while the scroll thumb is dragged, a small picture of the page
// under the thumb. It has no state of its own: it paints its owner view's
// popup picture centred in its client area and fills the rest black.
//
// UI thread only.

#include "platform/ui/window/window.h"

class CAlbumThumbnailView;

class CPagePreviewPopup : public CWindow {
 public:
  explicit CPagePreviewPopup(CAlbumThumbnailView& owner) : m_owner(owner) {}
  ~CPagePreviewPopup() override;

 protected:
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;

 private:
  CAlbumThumbnailView& m_owner;
};
