/*
 * Loads a picture, keeps its pixels together with the rectangle it is shown in, and paints, zooms,
 * drags and turns it. LoadFile only replaces the picture; a layout call such as SetFitMode,
 * Relayout or Recentre must follow before m_displayRect suits it. Layout works from m_pictureWidth
 * and m_pictureHeight, not from the image, which may hold fewer pixels after a reduced decode;
 * EnsurePixelsFor then fetches the whole picture if the new rectangle needs it. OnPaint just draws
 * m_image into m_displayRect.
 */
#include "viewers/picture/picture_view_wnd.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "library/helpers/media_links.h"
#include "library/helpers/media_rotation.h"
#include "library/media_library.h"
#include "platform/ui/gdi/dc.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/pages/skin_messages.h"
#include "viewers/viewer_host.h"

namespace {


// A JPEG larger than its fitted place in a (cw, ch) view, decoded at the
// smallest DCT scale whose pixels still cover that place, and shown
// upright (its Exif Orientation applied); null for any other file or when
// the whole picture is needed (the caller decodes it). *width and *height
// get the upright picture's own size.
std::unique_ptr<CBaseImage> LoadReducedJpeg(const std::string& path, int cw, int ch, int* width, int* height) {
  if (cw <= 0 || ch <= 0 || GetImageTypeFromName(path) != 1) return nullptr;
  CJpegCodec codec;
  if (!codec.Open(path.c_str(), 0, nullptr)) return nullptr;
  const int orientation = ReadPictureOrientation(path);
  const bool swap = OrientationSwapsSides(orientation);
  const int w = static_cast<int>(codec.GetWidth());
  const int h = static_cast<int>(codec.GetHeight());
  const int shownWidth = swap ? h : w;
  const int shownHeight = swap ? w : h;
  const RECT fit = ComputePictureFitRect(shownWidth, shownHeight, cw, ch);
  // The fit was computed for the upright picture, but the codec delivers the stored orientation,
  // so the sides are swapped back before they are compared with the decoded size.
  const int fitWidth = swap ? fit.Height() : fit.Width();
  const int fitHeight = swap ? fit.Width() : fit.Height();
  int denominator = 1;
  for (int d : {8, 4, 2}) {
    // Scaled sizes round up. A 4000 x 3000 file fitted to 800 x 600 gives 500 x 375 at 8, which is
    // too small, and 1000 x 750 at 4, which is used.
    if ((w + d - 1) / d >= fitWidth && (h + d - 1) / d >= fitHeight) {
      denominator = d;
      break;
    }
  }
  if (denominator == 1) return nullptr;
  auto image = std::make_unique<CImageBuffer>((w + denominator - 1) / denominator, (h + denominator - 1) / denominator, 32);
  if (!image->GetBits() || !codec.Decode(*image)) return nullptr;
  *width = shownWidth;
  *height = shownHeight;
  return OrientImage(std::move(image), orientation);
}

}  // namespace

CPictureViewWnd::CPictureViewWnd(IViewerHost* host) : m_host(host) {}

// The window is destroyed here, while the members its message handlers use still exist.
CPictureViewWnd::~CPictureViewWnd() { DestroyWindow(); }

POINT& CPictureViewWnd::LastReportedPoint() {
  static POINT point{0, 0};
  return point;
}

BOOL CPictureViewWnd::Create(CWindow* parent, const RECT& rect) {
  // The flag is read only here for the window style, so SetFullScreen has to come before Create.
  // The rectangle passed in is ignored in full screen.
  if (m_fullScreen) {
    const RECT screen = GetScreenRectOf(parent);
    return CWindow::Create(parent, WS_POPUP, screen);
  }
  return CWindow::Create(parent, WS_CHILD | WS_CLIPCHILDREN, rect);
}

void CPictureViewWnd::ClientSize(int* cw, int* ch) const {
  // Without a window the size is 0 x 0: LoadFile then decodes the whole picture, and the fit
  // leaves it at its own size.
  RECT client{};
  if (GetSafeHwnd() != nullptr) GetClientRect(&client);
  *cw = client.Width();
  *ch = client.Height();
}

int CPictureViewWnd::LoadFile(const char* path) {
  // The name is copied first, so it stays valid when the caller passes a pointer into m_path
  // itself.
  const std::string file = path != nullptr ? std::string(path) : m_path;
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  int width = 0, height = 0;
  // A zoomed view shows the picture's own pixels: only a fitted one can do
  // with fewer.
  std::unique_ptr<CBaseImage> image = m_fitMode ? LoadReducedJpeg(file, cw, ch, &width, &height) : nullptr;
  m_reduced = image != nullptr;
  if (!image) {
    image = LoadUprightImageFile(file.c_str(), -1, -1, 32, true);
    if (!image) return 0;
    width = image->GetWidth();
    height = image->GetHeight();
  }
  m_pictureWidth = width;
  m_pictureHeight = height;
  // The new pixels show the file as it is now, so turns noted for the previous picture must not be
  // applied to it.
  m_pendingTurns = 0;
  m_path = file;
  CMediaLibrary* library = m_host != nullptr ? m_host->GetMediaLibrary() : nullptr;
  // Without a library the id is -1, which makes SaveRotated leave the file alone.
  m_mediaId = library != nullptr ? library->FindMedia(m_path) : -1;
  m_image = std::move(image);
  return 1;
}

void CPictureViewWnd::EnsurePixelsFor(const RECT& display) {
  if (!m_reduced || !m_image) return;
  // A 4000 x 3000 picture held as 1000 x 750 is enough for a fitted 800 x 600, but level 2 needs
  // 1500 x 1125 and brings in the whole picture.
  if (display.Width() <= m_image->GetWidth() && display.Height() <= m_image->GetHeight()) return;
  std::unique_ptr<CBaseImage> whole = LoadUprightImageFile(m_path.c_str(), -1, -1, 32, true);
  if (!whole) return;  // the reduced pixels stay, stretched
  // The file lacks these turns, so they are repeated on the fresh pixels; otherwise the picture
  // would jump back to its old orientation on a zoom.
  for (int turn = 0; turn < m_pendingTurns && whole; ++turn) whole = RotateImage90(whole.get(), false);
  if (!whole) return;
  m_image = std::move(whole);
  m_reduced = false;
  m_pendingTurns = 0;
}

// The path and media id stay, so LoadFile(nullptr) can load the same file again.
void CPictureViewWnd::Clear() {
  m_reduced = false;
  m_pictureWidth = m_pictureHeight = 0;
  m_image.reset();
  m_displayRect = RECT{};
  Invalidate(FALSE);
}

// Only the rectangle changes; the mode and the repaint are left to the caller.
void CPictureViewWnd::ComputeFitRect() {
  if (!m_image) return;
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  m_displayRect = ComputePictureFitRect(m_pictureWidth, m_pictureHeight, cw, ch);
  EnsurePixelsFor(m_displayRect);
}

void CPictureViewWnd::LayoutAt(double fx, double fy) {
  if (!m_image) return;
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  // A fx of 0 or less asks to keep the present centre, which has to be read before m_displayRect
  // is overwritten. fy is not tested on its own.
  if (fx <= 0) PictureCentreFractions(true, m_displayRect, cw, ch, &fx, &fy);
  m_displayRect = LayoutPictureAtZoom(m_pictureWidth, m_pictureHeight, m_zoomLevel, cw, ch, fx, fy);
  EnsurePixelsFor(m_displayRect);
}

void CPictureViewWnd::SetFitMode(bool fit) {
  if (fit) {
    m_fitMode = true;
    ComputeFitRect();
  } else {
    m_fitMode = false;
    // Leaving fit mode this way starts at the picture's own size, whatever level was used before.
    m_zoomLevel = kPictureActualSizeLevel;
    LayoutAt(-1, -1);
  }
  Invalidate(FALSE);
}

void CPictureViewWnd::Zoom(bool in) {
  if (m_fitMode) {
    if (!m_image) return;
    const SIZE displayed{m_displayRect.right - m_displayRect.left, m_displayRect.bottom - m_displayRect.top};
    // m_zoomLevel is not kept up to date in fit mode, so the step starts from the size on screen.
    m_zoomLevel = PictureZoomLevelFromFit(m_pictureWidth, m_pictureHeight, displayed, in);
  } else {
    m_zoomLevel = in ? std::min(m_zoomLevel + 1, kPictureMaxZoomLevel) : std::max(m_zoomLevel - 1, 0);
  }
  m_fitMode = false;
  LayoutAt(-1, -1);
  Invalidate(FALSE);
}

void CPictureViewWnd::Relayout() {
  if (m_image) {
    if (m_fitMode) {
      ComputeFitRect();
    } else {
      // After a resize the old centre is divided by the new client size, so it first lands on the
      // same pixel: a centre at 400 in a client now 1000 wide gives 0.4 and again 400. The layout
      // then closes gaps or centres the picture.
      LayoutAt(-1, -1);
    }
  }
  Invalidate(FALSE);
}

void CPictureViewWnd::Recentre() { PlaceAtCentre(0.5, 0.5); }

// In fit mode the fractions are ignored, because the fitted picture is centred anyway.
void CPictureViewWnd::PlaceAtCentre(double fx, double fy) {
  if (m_image) {
    if (m_fitMode) {
      ComputeFitRect();
    } else {
      LayoutAt(fx, fy);
    }
  }
  Invalidate(FALSE);
}

// The rectangle is not recomputed; a caller showing a new picture calls ComputeFitRect first.
void CPictureViewWnd::RedrawFitted() {
  m_fitMode = true;
  Invalidate(FALSE);
}

bool CPictureViewWnd::CanRotate() const { return CanRotatePicturePath(m_path); }

PictureToolState CPictureViewWnd::GetToolState() const {
  PictureViewState state;
  state.hasPicture = m_image != nullptr;
  state.fitMode = m_fitMode;
  state.zoomLevel = m_zoomLevel;
  if (m_image) {
    state.width = m_pictureWidth;
    state.height = m_pictureHeight;
  }
  state.display = m_displayRect;
  ClientSize(&state.clientWidth, &state.clientHeight);
  state.canRotate = CanRotate();
  return ComputePictureToolState(state);
}

void CPictureViewWnd::Rotate(bool left) {
  if (!m_image) return;
  std::unique_ptr<CImageBuffer> turned = RotateImage90(m_image.get(), left);
  if (!turned) return;
  m_image = std::move(turned);
  // The recorded size turns along with the pixels, since the layout and the zoom levels rely on
  // it.
  std::swap(m_pictureWidth, m_pictureHeight);
  // The file is turned too when the library holds it; a later whole
  // decode of a file that was not turned gets the view's turns.
  if (!SaveRotated(left)) m_pendingTurns = (m_pendingTurns + (left ? 3 : 1)) % 4;
  // This comes after the save and the turn count because the layout may decode the file again, and
  // must then know which turns the file lacks. A left turn counts as three to the right, so left
  // then right gives (3 + 1) % 4 = 0.
  PlaceAtCentre(0.5, 0.5);
}

bool CPictureViewWnd::SaveRotated(bool left) {
  CMediaLibrary* library = m_host != nullptr ? m_host->GetMediaLibrary() : nullptr;
  if (!m_image || library == nullptr || m_mediaId < 0) return false;
  if (CheckMediaLink(*library, m_mediaId, m_path.c_str()) != 0) return false;
  // The file is replaced only by a complete new one that keeps its
  // metadata; the thumbnails are rebuilt only when that worked.
  bool turned = false;
  RotateMediaFile(*library, m_path, m_mediaId, left, -1, -1, &turned);
  // m_host cannot be null here: the library checked above came from it.
  if (turned) m_host->RefreshMediaCell(m_mediaId);
  return turned;
}

bool CPictureViewWnd::ClientHoldsDisplay() const {
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  return cw >= m_displayRect.Width() && ch >= m_displayRect.Height();
}

// OnPaint fills the background around the picture itself, so erasing first would only cause
// flicker.
BOOL CPictureViewWnd::OnEraseBkgnd(CDC& /*dc*/) { return FALSE; }

void PaintFramedPicture(CDC& dc, CBaseImage& picture, const RECT& d, int cw, int ch, int frameWidth,
                        COLORREF frame, COLORREF background) {
  const int s = frameWidth;
  const auto band = [&dc, background](LONG l, LONG t, LONG r, LONG b) {
    // Empty or reversed bands are dropped, which covers a picture reaching past the client, where
    // d.top or d.left is negative.
    if (r > l && b > t) dc.FillSolidRect(RECT{l, t, r, b}, background);
  };
  band(0, 0, cw, d.top);
  // The band starts behind the frame if the frame fits, otherwise right at the picture. With a
  // client 800 wide and a frame of 6, a right edge of 700 starts it at 706, and one of 797 at 797.
  band(cw < d.right + s ? d.right : d.right + s, d.top, cw, ch);
  if (ch < d.bottom + s) {
    band(d.left, d.bottom, d.right, ch);
  } else {
    band(d.left, d.bottom + s, d.right + s, ch);
  }
  band(0, d.top, d.left, ch);
  // Only what the window shows is scaled (a 400 % view of a large picture).
  StretchImageToDCClipped(picture, dc, d, RECT{0, 0, cw, ch});
  DrawGradientFrame(dc, d, s, frame, background, false);
}

void CPictureViewWnd::OnPaint(CDC& dc) {
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  if (!m_image) {
    dc.FillSolidRect(0, 0, cw, ch, kPictureViewBackground);
    return;
  }
  PaintFramedPicture(dc, *m_image, m_displayRect, cw, ch, kPictureShadowWidth, kPictureViewShadow,
                     kPictureViewBackground);
}

void CPictureViewWnd::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  Relayout();
}

void CPictureViewWnd::OnLButtonDown(UINT /*flags*/, POINT point) {
  if (::GetFocus() != this) SetFocus();
  // With the capture, moves and the button release still arrive when the pointer leaves the
  // window.
  SetCapture();
  m_dragStart = point;
  // Each move is computed from this copy, so m_displayRect can be overwritten during the drag
  // without errors adding up.
  m_dragRect = m_displayRect;
  SetCursor(ClientHoldsDisplay() ? IDC_ARROW : IDC_DRAGGING);
}

void CPictureViewWnd::OnMouseMove(UINT /*flags*/, POINT point) {
  if (m_fullScreen && m_showToolBars) {
    POINT& last = LastReportedPoint();
    const bool far = std::abs(point.x - last.x) > 5 || std::abs(point.y - last.y) > 5;
    // The point is stored on each move, even a small one, so the distance is between successive
    // moves: steps of 4 pixels never call the handler, a single jump of 6 does. This runs before
    // the fit mode check so that it works for fitted pictures too.
    last = point;
    if (far) m_showToolBars();
  }
  if (m_fitMode) return;
  // A negative x marks that no drag is under way; the pointer then only shows whether one is
  // possible.
  if (m_dragStart.x < 0) {
    SetCursor(ClientHoldsDisplay() ? IDC_ARROW : IDC_DRAG_POSSIBLE);
    return;
  }
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  bool moved = false;
  m_displayRect = DragPictureRect(m_dragRect, m_dragStart, point, cw, ch, &moved);
  SetCursor(moved ? IDC_DRAGGING : IDC_ARROW);
  Invalidate(FALSE);
}

void CPictureViewWnd::OnLButtonUp(UINT /*flags*/, POINT /*point*/) {
  m_dragStart = POINT{-1, -1};
  ReleaseCapture();
}

// When another window takes the capture no button release arrives here, so the drag has to end
// now.
void CPictureViewWnd::OnCaptureChanged(CWindow* /*newCapture*/) { m_dragStart = POINT{-1, -1}; }

void CPictureViewWnd::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  switch (vk) {
    case VK_TAB:
      PassKeyToFocusRing(this, vk);
      break;
    case VK_ESCAPE:
      if (m_fullScreen && m_onEscape) {
        m_onEscape();
        // The handler may end the view's use, so nothing here touches the window after it.
        return;
      }
      break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DELETE:
      if (m_keyTarget != nullptr && m_keyTarget->GetSafeHwnd() != nullptr) {
        // The key goes to the target instead of the base class, with its repeat count and flags
        // dropped. The view does not own the target: its object must stay alive while it is set,
        // as the handle check alone reads from it.
        m_keyTarget->SendMessage(WM_KEYDOWN, vk, 0);
        return;
      }
      break;
    default:
      break;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}
