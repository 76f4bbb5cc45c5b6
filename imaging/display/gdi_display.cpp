/*
 * Draws images into a window through a device context made for each call, then tells the window
 * which rectangle was covered. Both drawing methods keep one order: look the window up by its
 * handle, create the context, select the clip region, draw through gdi_bridge, and call MarkDrawn
 * with the same region. The window is looked up anew on each call, so when the lookup gives
 * nothing the call ends before it draws.
 */
#include "imaging/display/gdi_display.h"

#include <memory>

#include "imaging/core/cpu_info.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/display/display_window.h"

namespace {

// A 32-bit copy of a YUV image (planar frames and the display's YUY2
// surfaces); null when it cannot be made.
std::unique_ptr<CImageBuffer> RgbCopyOfYuv(CBaseImage& image) {
  auto copy = std::make_unique<CImageBuffer>(image.GetWidth(), image.GetHeight(), 32);
  if (!copy->GetBits()) return nullptr;
  if (auto* planar = dynamic_cast<CYuvImage*>(&image)) {
    copy->Clear();
    ConvertYuvToRgb(CCpuInfo().GetLevel(), *copy, *planar);
    return copy;
  }
  // An image that reports the memory YUV format without being a CYuvImage fails here instead of
  // being read as packed YUY2.
  if (image.GetFormat() != kImageFormatYuvMemory && ConvertYuy2ToRgb(image, *copy)) return copy;
  return nullptr;
}

}  // namespace

CGdiDisplay::CGdiDisplay(HWND window) : m_window(window) {}

CGdiDisplay::~CGdiDisplay() = default;

void CGdiDisplay::FillBackground(CBaseImage* image, DWORD color) {
  const std::shared_ptr<CDisplayWindow> window = CDisplayWindow::ForHandle(m_window);
  if (!window) return;
  RECT client{};
  if (!GetDisplayClientRect(m_window, &client)) return;
  std::unique_ptr<CDC> dc = window->CreateDC();
  if (!dc) return;
  dc->SelectClipRgn(m_clipRegion);
  DrawImageCentered(image, *dc, client.Width(), client.Height(), color);
  if (!image && color == kNoFrameColor) return;
  RECT drawn = client;
  // Without a frame colour just the image was painted, so just its rectangle is reported. The
  // shifts repeat the centring of DrawImageCentered: a client 101 wide with an image 40 wide gives
  // left = 61 >> 1 = 30, and an image 121 wide gives -20 >> 1 = -10.
  if (image && color == kNoFrameColor) {
    const LONG left = (client.Width() - image->GetWidth()) >> 1;
    const LONG top = (client.Height() - image->GetHeight()) >> 1;
    drawn = RECT{left, top, left + image->GetWidth(), top + image->GetHeight()};
  }
  window->MarkDrawn(drawn, m_clipRegion);
}

HRESULT CGdiDisplay::Present(CBaseImage* image, int x, int y, const RECT* sourceRect) {
  if (!image) return E_FAIL;
  const std::shared_ptr<CDisplayWindow> window = CDisplayWindow::ForHandle(m_window);
  if (!window) return E_FAIL;
  std::unique_ptr<CDC> dc = window->CreateDC();
  if (!dc) return E_FAIL;
  dc->SelectClipRgn(m_clipRegion);

  CBaseImage* shown = image;
  std::unique_ptr<CImageBuffer> converted;
  if (image->IsYuvFormat()) {
    converted = RgbCopyOfYuv(*image);
    if (!converted) return E_FAIL;
    // `converted` keeps the copy alive until the method returns, because `shown` merely points at
    // it.
    shown = converted.get();
  }
  DrawImageToDC(shown, *dc, x, y, sourceRect);
  const LONG w = sourceRect ? sourceRect->Width() : shown->GetWidth();
  const LONG h = sourceRect ? sourceRect->Height() : shown->GetHeight();
  window->MarkDrawn(RECT{x, y, x + w, y + h}, m_clipRegion);
  return S_OK;
}
