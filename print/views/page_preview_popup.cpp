/*
 * Paints the owner view's page picture into a scroll popup: OnPaint fetches the picture afresh
 * from the owner, centres it unscaled and blackens the strips left around it. OnEraseBkgnd reports
 * the erase as done, so nothing is cleared first and the popup does not flicker.
 */
#include "print/views/page_preview_popup.h"

#include "imaging/display/gdi_bridge.h"
#include "imaging/model/base_image.h"
#include "platform/ui/gdi/dc.h"
#include "print/views/album_thumbnail_view.h"

CPagePreviewPopup::~CPagePreviewPopup() { DestroyWindow(); }

BOOL CPagePreviewPopup::OnEraseBkgnd(CDC& /*dc*/) { return TRUE; }

void CPagePreviewPopup::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  CBaseImage* image = m_owner.GetPopupImage();
  if (image == nullptr) {
    dc.FillSolidRect(client, 0);
    return;
  }
  const int iw = image->GetWidth(), ih = image->GetHeight();
  const RECT at{(w - iw) / 2, (h - ih) / 2, (w - iw) / 2 + iw, (h - ih) / 2 + ih};
  // Black around the picture.
  if (at.top > 0) dc.FillSolidRect(RECT{0, 0, w, at.top}, 0);
  // Top and bottom strips take the full width, the side strips just the picture's height, so none
  // overlap.
  if (at.bottom < h) dc.FillSolidRect(RECT{0, at.bottom, w, h}, 0);
  if (at.left > 0) dc.FillSolidRect(RECT{0, at.top, at.left, at.bottom}, 0);
  if (at.right < w) dc.FillSolidRect(RECT{at.right, at.top, w, at.bottom}, 0);
  StretchImageToDC(*image, dc, at);
}
