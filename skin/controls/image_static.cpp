/*
 * Shows one picture that comes either straight from a caller or, on a paint without one, from a
 * process-wide loader asked by name. Both ways end in SetImage, which may replace the picture with
 * a converted or shrunken copy. m_image is what gets drawn, and m_owned holds the same picture
 * only when the static has to free it, so the two must change together.
 */
#include "skin/controls/image_static.h"

#include <utility>

#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/pages/skin_resources.h"

namespace {

ImageStaticLoader& Loader() {
  static ImageStaticLoader loader;
  return loader;
}

}  // namespace

void SetImageStaticLoader(ImageStaticLoader loader) { Loader() = std::move(loader); }

CImageStatic::CImageStatic() : m_backColour(GetSysColor(COLOR_BTNFACE)) {}

CImageStatic::~CImageStatic() {
  DestroyWindow();
  DropImage();
}

void CImageStatic::DropImage() {
  m_image = nullptr;
  m_owned.reset();
}

RECT CImageStatic::GetInnerRect() const {
  RECT client;
  GetClientRect(&client);
  const int frame = GetFrameWidth();
  // The lower bound keeps a small client area from giving a negative size: 6 pixels across with a
  // frame of 4 gives left 4 and right 4, an empty width.
  return RECT{frame, frame, std::max(frame, client.right - frame), std::max(frame, client.bottom - frame)};
}

RECT CImageStatic::GetPictureRect() const {
  if (!m_image) return RECT{};
  const RECT inner = GetInnerRect();
  const int w = m_image->GetWidth();
  const int h = m_image->GetHeight();
  RECT place{inner.left, inner.top, inner.left + w, inner.top + h};
  if (w <= inner.Width() && h <= inner.Height()) {
    // A 40 x 20 picture in a 100 x 60 inner area that starts at (4, 4) is placed at (34, 24).
    place.left = inner.left + (inner.Width() - w) / 2;
    place.top = inner.top + (inner.Height() - h) / 2;
    place.right = place.left + w;
    place.bottom = place.top + h;
  } else {
    place.right = std::min(place.right, inner.right);
    place.bottom = std::min(place.bottom, inner.bottom);
  }
  return place;
}

void CImageStatic::SetImage(CBaseImage* picture, BOOL takeOwnership) {
  DropImage();
  // From here on `owned` frees a picture that was handed over, also when a copy takes its place
  // below.
  std::unique_ptr<CBaseImage> owned(takeOwnership ? picture : nullptr);
  CBaseImage* shown = picture;
  if (shown && shown->IsYuvFormat()) {
    auto copy = std::make_unique<CImageBuffer>(shown->GetWidth(), shown->GetHeight(), 24);
    if (BlitImage(*copy, nullptr, *shown, nullptr)) {
      owned = std::move(copy);
      shown = owned.get();
    }
  }
  if (shown && GetSafeHwnd()) {
    const RECT inner = GetInnerRect();
    if ((shown->GetWidth() > inner.Width() || shown->GetHeight() > inner.Height()) && inner.Width() > 0 &&
        inner.Height() > 0) {
      // The fitted copy is finished before `owned` is replaced, because that assignment may free
      // the picture it was made from.
      if (std::unique_ptr<CBaseImage> fitted = ResizeImage(*shown, inner.Width(), inner.Height(), false)) {
        owned = std::move(fitted);
        shown = owned.get();
      }
    }
  }
  m_image = shown;
  m_owned = std::move(owned);
  // This records what the caller asked for; m_owned can hold a copy made here even when the flag
  // is FALSE.
  m_ownsImage = takeOwnership;
  Invalidate(FALSE);
}

void CImageStatic::SetImageName(std::string_view name, BOOL ownsLoadedPicture) {
  DropImage();
  m_name = CutText(name, kImageStaticNameBytes);
  m_ownsImage = ownsLoadedPicture;
  Invalidate(FALSE);
}

void CImageStatic::SetBkColor(COLORREF colour) {
  m_backColour = colour;
  Invalidate(FALSE);
}

void CImageStatic::SetFrame(BOOL flag) {
  m_frame = flag ? TRUE : FALSE;
  Invalidate(FALSE);
}

void CImageStatic::SetFrameWidth(int width) {
  m_frameWidth = width < 0 ? 0 : width;
  Invalidate(FALSE);
}

void CImageStatic::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  const RECT inner = GetInnerRect();
  if (!m_image && !m_name.empty() && Loader() && inner.Width() > 0 && inner.Height() > 0) {
    // The loader hands its picture over, so the static frees it whatever
    // the flag says (nothing else holds it).
    if (std::unique_ptr<CBaseImage> loaded = Loader()(m_name, inner.Width(), inner.Height())) {
      // SetImage sets m_image at once, so this same paint goes on to draw the picture. When the
      // loader returns null, the next paint asks it again.
      SetImage(loaded.release(), TRUE);
    }
  }
  if (!m_image) {
    dc.FillSolidRect(client, m_backColour);
    return;
  }
  const RECT place = GetPictureRect();
  // The background around the picture, then the picture cut to its place.
  dc.FillSolidRect(RECT{client.left, client.top, client.right, place.top}, m_backColour);
  dc.FillSolidRect(RECT{client.left, place.bottom, client.right, client.bottom}, m_backColour);
  dc.FillSolidRect(RECT{client.left, place.top, place.left, place.bottom}, m_backColour);
  dc.FillSolidRect(RECT{place.right, place.top, client.right, place.bottom}, m_backColour);
  const RECT source{0, 0, place.Width(), place.Height()};  // the picture's top-left part
  DrawImageToDC(m_image, dc, place.left, place.top, &source);
  if (GetFrameWidth() > 0) {
    DrawGradientFrame(dc, place, GetFrameWidth(), kImageStaticShadow, m_backColour, false);
  }
}
