/*
 * Shows a surface stretched over a window, with a rectangle on top that the user can drag and
 * resize. The rectangle lives twice: frameRect_ in frame coordinates and the tracker's m_rect in
 * client pixels. UpdateTracker goes from property to screen through GetTrackRect; TrackerChanged
 * goes back through SetTrackRect when the user moves it. CColorPlatePreview ties both ends to a
 * colour plate and brackets each drag with undo calls on the effect.
 */
#include "libs/overlay/pages/position_preview.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "libs/overlay/pages/color_plate_track.h"
#include "libs/overlay/pages/value_page.h"  // WM_EFFECT_REFRESH
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/ui/window/messages.h"

namespace overlay {

namespace {

RECT ToRect(const TrackRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
TrackRect ToTrack(const RECT& r) { return TrackRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// Only the reference is stored here, since the tracker is built while its owner is still under
// construction.
CPreviewTracker::CPreviewTracker(CPositionPreview& owner) : owner_(owner) {
  m_style = kTrackerDottedLine | kTrackerResizeInside;
  m_nHandleSize = 8;
}

void CPreviewTracker::OnChangedRect(const RECT& oldRect) { owner_.TrackerChanged(oldRect); }

CPositionPreview::CPositionPreview() : tracker_(*this) {}

// The window goes while tracker_ and the other members still exist. Overrides in derived classes
// are already out of reach at this point.
CPositionPreview::~CPositionPreview() { DestroyWindow(); }

BOOL CPositionPreview::CreatePreview(CWindow* parent, const RECT& rect) {
  return Create(parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, kControlId);
}

TrackRect CPositionPreview::GetTrackRect() { return BaseTrackRect(frameWidth_, frameHeight_); }

void CPositionPreview::SetTrackRect(const TrackRect&) {}

void CPositionPreview::OnDoubleClick(UINT, int, int) {}

void CPositionPreview::OnTextEntered(const std::string&) {}

void CPositionPreview::SetHidden(bool hidden) {
  hidden_ = hidden;
  Invalidate(FALSE);
}

// Only stores the size. The tracker keeps its old place until UpdateTracker runs, for example
// through WM_EFFECT_REFRESH or MoveTo.
void CPositionPreview::SetFrameSize(int width, int height) {
  frameWidth_ = width;
  frameHeight_ = height;
}

// Reads the rectangle anew and maps it to the current client size, so it must run after a change
// of the property, the frame size or the window size.
void CPositionPreview::UpdateTracker() {
  frameRect_ = GetTrackRect();
  RECT client{};
  GetClientRect(&client);
  tracker_.m_rect = ToRect(FrameToClient(frameRect_, frameWidth_, frameHeight_, client.right, client.bottom));
  Invalidate(FALSE);
}

// frameRect_ is both an input and the result: each change is worked out from the old and new
// client rectangles and the last frame rectangle, so successive steps of a drag build on one
// another.
void CPositionPreview::TrackerChanged(const RECT& oldClient) {
  RECT client{};
  GetClientRect(&client);
  frameRect_ = ClientChangeToFrame(ToTrack(tracker_.m_rect), ToTrack(oldClient), frameRect_, frameWidth_,
                                   frameHeight_, client.right, client.bottom);
  SetTrackRect(frameRect_);
  Invalidate(FALSE);
}

LRESULT CPositionPreview::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_EFFECT_REFRESH) {
    UpdateTracker();
    return 0;
  }
  if (message == WM_PREVIEW_TEXT_ENTERED) {
    // A null lParam is passed on as an empty text.
    OnTextEntered(lParam ? reinterpret_cast<const char*>(lParam) : "");
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CPositionPreview::MoveTo(const RECT& rect) {
  MoveWindow(rect, TRUE);
  UpdateTracker();
}

void CPositionPreview::SetSurface(IDXSurface* surface) {
  surface_ = surface;
  // The surface is kept even before the window exists, so the first paint can already show it.
  // With a window, UpdateWindow paints at once instead of waiting for the queue.
  if (GetSafeHwnd() == nullptr) return;
  Invalidate(FALSE);
  UpdateWindow();
}

namespace {

// The colour table that follows a DIB's header: biClrUsed entries, or all
// of a palette format's when that is 0.
std::span<const RGBQUAD> DibColours(const BITMAPINFO& info) {
  const BITMAPINFOHEADER& h = info.bmiHeader;
  std::size_t count = h.biClrUsed;
  // With biClrUsed 0 an 8-bit picture has 256 entries and a 4-bit one 16; a 24-bit one has none.
  // The cap below limits a larger biClrUsed to 256.
  if (count == 0 && h.biBitCount <= 8) count = std::size_t{1} << h.biBitCount;
  return {info.bmiColors, std::min<std::size_t>(count, 256)};
}

// Accepts uncompressed pictures only. A negative height is allowed and means that the rows run
// top-down.
bool DibDrawable(const BITMAPINFOHEADER& h) {
  static constexpr WORD kBitCounts[] = {1, 4, 8, 16, 24, 32};
  return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biHeight != 0 && h.biPlanes == 1 &&
         h.biCompression == BI_RGB && std::find(std::begin(kBitCounts), std::end(kBitCounts), h.biBitCount) != std::end(kBitCounts);
}

}  // namespace

// Returns false when nothing was drawn, and Draw then fills the window with black. The host's DIB
// is tried first; if it is missing or not drawable, the samples are read from the surface instead.
bool CPositionPreview::DrawSurface(CDC& dc, const RECT& client) {
  if (!surface_) return false;
  RECT bounds{};
  if (FAILED(surface_->GetBounds(&bounds))) return false;
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0) return false;

  // The host's own picture of the surface.
  CComPtr<IEffectSurface> host;
  if (SUCCEEDED(surface_->QueryInterface(IID_IEffectSurface, reinterpret_cast<void**>(&host.p))) && host) {
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
    if (SUCCEEDED(host->GetDib(&info, &bits)) && info && bits && DibDrawable(info->bmiHeader)) {
      const BITMAPINFOHEADER& h = info->bmiHeader;
      const int dibHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
      // At equal size the pixels are copied one to one; otherwise they are stretched to the client
      // area without keeping the proportions.
      if (h.biWidth == client.right && dibHeight == client.bottom) {
        dc.SetDIBitsToDevice(0, 0, static_cast<DWORD>(h.biWidth), static_cast<DWORD>(dibHeight), 0, 0, 0,
                             static_cast<UINT>(dibHeight), bits, h, DibColours(*info), DIB_RGB_COLORS);
      } else {
        const int oldMode = dc.SetStretchBltMode(HALFTONE);
        dc.StretchDIBits(0, 0, client.right, client.bottom, 0, 0, h.biWidth, dibHeight, bits, h, DibColours(*info),
                         DIB_RGB_COLORS, SRCCOPY);
        dc.SetStretchBltMode(oldMode);
      }
      return true;
    }
  }

  // Else the samples as the surface holds them (premultiplied: the picture
  // over black).
  CComPtr<IDXARGBReadPtr> read;
  if (FAILED(surface_->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&read.p),
                                   nullptr)) ||
      !read) {
    return false;
  }
  // Rows are packed without gaps: at a width of 320, row 2 starts at sample 640. That matches a
  // 32-bit DIB, whose rows need no padding.
  samples_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    read->MoveToRow(static_cast<ULONG>(y));
    read->UnpackPremult(reinterpret_cast<DXPMSAMPLE*>(samples_.data()) + static_cast<std::ptrdiff_t>(y) * width,
                        static_cast<ULONG>(width), FALSE);
  }
  // Gives up the read lock before drawing, which needs only the copy in samples_.
  read.Release();
  BITMAPINFOHEADER header;
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = -height;  // rows top-down
  header.biPlanes = 1;
  header.biBitCount = 32;
  const int oldMode = dc.SetStretchBltMode(HALFTONE);
  dc.StretchDIBits(0, 0, client.right, client.bottom, 0, 0, width, height, samples_.data(), header, {},
                   DIB_RGB_COLORS, SRCCOPY);
  dc.SetStretchBltMode(oldMode);
  return true;
}

void CPositionPreview::Draw(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  if (!DrawSurface(dc, client)) dc.FillSolidRect(client, 0x000000);
  // Drawn last, or the picture would cover the tracker.
  if (!hidden_) tracker_.Draw(dc);
}

int CPositionPreview::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  // Calls GetTrackRect during creation, so whatever an override reads must be ready before
  // CreatePreview.
  if (result == 0) UpdateTracker();
  return result;
}

void CPositionPreview::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  UpdateTracker();
}

void CPositionPreview::OnPaint(CDC& dc) { Draw(dc); }

// BeginTrack and EndTrack enclose the whole drag, and EndTrack runs whatever Track returns, so a
// begun undo step is also closed after a click that moved nothing.
void CPositionPreview::OnLButtonDown(UINT flags, POINT point) {
  SetFocus();
  BeginTrack();
  tracker_.Track(*this, point);
  EndTrack();
  CWindow::OnLButtonDown(flags, point);
}

void CPositionPreview::OnLButtonDblClk(UINT flags, POINT point) {
  SetFocus();
  // The point is handed over in client pixels, not converted to frame coordinates.
  OnDoubleClick(flags, point.x, point.y);
}

CColorPlatePreview::CColorPlatePreview(CColorPlate& plate, std::function<void(unsigned)> propertiesUpdated,
                                       IUnknown* effect)
    : plate_(plate), propertiesUpdated_(std::move(propertiesUpdated)), effect_(effect) {}

// Yields null when there is no effect or it lacks the interface; the callers then skip the undo
// calls and dragging still works.
CComPtr<IEffectKeyFrames> CColorPlatePreview::KeyFrames() const {
  CComPtr<IEffectKeyFrames> keys;
  if (effect_) effect_->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p));
  return keys;
}

void CColorPlatePreview::BeginTrack() {
  if (CComPtr<IEffectKeyFrames> keys = KeyFrames()) keys->SetUndoMode(1);
}

void CColorPlatePreview::EndTrack() {
  if (CComPtr<IEffectKeyFrames> keys = KeyFrames()) keys->CommitUndo();
}

// The plate reports visibility together with the rectangle, so every UpdateTracker also shows or
// hides the tracker.
TrackRect CColorPlatePreview::GetTrackRect() {
  bool hidden = false;
  const TrackRect rect = ColorPlateTrackRect(plate_, &hidden);
  SetHidden(hidden);
  return rect;
}

// The plate is written before the notice, so a listener that reads it back finds the new
// rectangle. An empty callback is allowed.
void CColorPlatePreview::SetTrackRect(const TrackRect& rect) {
  SetColorPlateTrackRect(plate_, rect);
  if (propertiesUpdated_) propertiesUpdated_(kChangedInPreview);
}

}  // namespace overlay
