#include "libs/overlay/pages/position_preview.h"

#include <algorithm>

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

CPreviewTracker::CPreviewTracker(CPositionPreview& owner) : owner_(owner) {
  m_style = kTrackerDottedLine | kTrackerResizeInside;
  m_nHandleSize = 8;
}

void CPreviewTracker::OnChangedRect(const RECT& oldRect) { owner_.TrackerChanged(oldRect); }

CPositionPreview::CPositionPreview() : tracker_(*this) {}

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

void CPositionPreview::SetFrameSize(int width, int height) {
  frameWidth_ = width;
  frameHeight_ = height;
}

void CPositionPreview::UpdateTracker() {
  frameRect_ = GetTrackRect();
  RECT client{};
  GetClientRect(&client);
  tracker_.m_rect = ToRect(FrameToClient(frameRect_, frameWidth_, frameHeight_, client.right, client.bottom));
  Invalidate(FALSE);
}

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
    OnTextEntered(lParam ? reinterpret_cast<const char*>(lParam) : "");
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CPositionPreview::MoveTo(const RECT& rect) {
  MoveWindow(rect, TRUE);
  UpdateTracker();
}

void CPositionPreview::SetSurface(const ArgbView* picture) {
  if (picture == nullptr || picture->pixels == nullptr || picture->width <= 0 || picture->height <= 0) {
    picture_.clear();
    pictureWidth_ = pictureHeight_ = 0;
  } else {
    pictureWidth_ = picture->width;
    pictureHeight_ = picture->height;
    picture_.resize(static_cast<std::size_t>(pictureWidth_) * static_cast<std::size_t>(pictureHeight_));
    for (int y = 0; y < pictureHeight_; ++y) {
      const std::uint32_t* row = picture->Row(y);
      std::copy(row, row + pictureWidth_, picture_.begin() + static_cast<std::ptrdiff_t>(y) * pictureWidth_);
    }
  }
  Invalidate(FALSE);
}

void CPositionPreview::Draw(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  if (picture_.empty()) {
    dc.FillSolidRect(client, 0x000000);
  } else {
    BITMAPINFOHEADER header;
    header.biSize = sizeof header;
    header.biWidth = pictureWidth_;
    header.biHeight = -pictureHeight_;  // rows top-down
    header.biPlanes = 1;
    header.biBitCount = 32;
    const int oldMode = dc.SetStretchBltMode(HALFTONE);
    dc.StretchDIBits(0, 0, client.right, client.bottom, 0, 0, pictureWidth_, pictureHeight_, picture_.data(), header,
                     {}, DIB_RGB_COLORS, SRCCOPY);
    dc.SetStretchBltMode(oldMode);
  }
  if (!hidden_) tracker_.Draw(dc);
}

int CPositionPreview::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result == 0) UpdateTracker();
  return result;
}

void CPositionPreview::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  UpdateTracker();
}

void CPositionPreview::OnPaint(CDC& dc) { Draw(dc); }

void CPositionPreview::OnLButtonDown(UINT flags, POINT point) {
  SetFocus();
  BeginTrack();
  tracker_.Track(*this, point);
  EndTrack();
  CWindow::OnLButtonDown(flags, point);
}

void CPositionPreview::OnLButtonDblClk(UINT flags, POINT point) {
  SetFocus();
  OnDoubleClick(flags, point.x, point.y);
}

CColorPlatePreview::CColorPlatePreview(CColorPlate& plate, std::function<void(unsigned)> propertiesUpdated)
    : plate_(plate), propertiesUpdated_(std::move(propertiesUpdated)) {}

TrackRect CColorPlatePreview::GetTrackRect() {
  bool hidden = false;
  const TrackRect rect = ColorPlateTrackRect(plate_, &hidden);
  SetHidden(hidden);
  return rect;
}

void CColorPlatePreview::SetTrackRect(const TrackRect& rect) {
  SetColorPlateTrackRect(plate_, rect);
  if (propertiesUpdated_) propertiesUpdated_(kChangedInPreview);
}

}  // namespace overlay
