/*
 * Carries pictures from the threads that decode them to the UI thread. Offer stores the newest
 * picture under the mutex and posts a request to a hidden window, whose WindowProc calls Draw;
 * PresentNow calls the same Draw directly. Draw copies the picture pointer, fits the picture into
 * the output rectangle and paints it with its black bands.
 */
#include "components/media/video_frame_presenter.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_geometry.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/ui/window/window.h"

namespace {
// The request to draw, posted to the presenter's hidden window.
constexpr UINT kPresentVideoPictureMessage = WM_USER + 0x4A1;
}  // namespace

// Owned jointly by the presenter and its hidden window, so it lives as long as either. The mutex
// guards only the latest picture.
struct CVideoFramePresenter::Shared {
  std::mutex mutex;
  std::shared_ptr<const CVideoPicture> latest;
  std::atomic<HWND> requests{nullptr};  // the hidden window
  // True from the posting of a request until a Draw starts, which keeps at most one needed request
  // in the queue.
  std::atomic<bool> asked{false};
  std::atomic<int> presented{0};
  // UI thread only.
  HWND output = nullptr;
  RECT rect{};

  void Draw() {
    // Cleared before the picture is read, so an Offer arriving from here on posts a new request.
    // Cleared afterwards, a picture stored in between could stay undrawn until the next Offer.
    asked = false;
    std::shared_ptr<const CVideoPicture> picture;
    {
      // Held just for the pointer copy: offering threads don't wait for the drawing, and the copy
      // keeps this picture alive if a newer one replaces it.
      std::lock_guard<std::mutex> guard(mutex);
      picture = latest;
    }
    if (!picture || output == nullptr || picture->width <= 0 || picture->height <= 0) return;
    const std::shared_ptr<CDisplayWindow> target = CDisplayWindow::ForHandle(output);
    RECT client{};
    if (!target || !GetDisplayClientRect(output, &client)) return;
    RECT box = rect.IsEmpty() ? client : rect;
    if (box.IsEmpty()) return;
    // Four bytes a pixel, so 640 x 480 needs 1,228,800 bytes; with fewer, the blit would read past
    // the buffer.
    if (picture->pixels.size() < static_cast<std::size_t>(picture->width) * picture->height * 4) return;
    std::unique_ptr<CDC> dc = target->CreateDC();
    if (!dc) return;
    RECT fitted{};
    // The fit is given only the box's size, so its result is relative to the box's corner and is
    // shifted by left and top afterwards.
    FitSizeScaled(picture->ShownWidth(), picture->ShownHeight(), box.right - box.left, box.bottom - box.top, &fitted);
    fitted.left += box.left;
    fitted.right += box.left;
    fitted.top += box.top;
    fitted.bottom += box.top;
    // The bands of the rectangle around the picture are black.
    FillDCRect(*dc, box.left, box.top, box.right - box.left, fitted.top - box.top, 0);
    // The upper and lower bands span the full width and the side bands only the picture's height,
    // so black is not painted where the picture goes.
    FillDCRect(*dc, box.left, fitted.bottom, box.right - box.left, box.bottom - fitted.bottom, 0);
    FillDCRect(*dc, box.left, fitted.top, fitted.left - box.left, fitted.bottom - fitted.top, 0);
    FillDCRect(*dc, fitted.right, fitted.top, box.right - fitted.right, fitted.bottom - fitted.top, 0);
    // The picture's own rows, top-down (a negative height), go straight to
    // the window's pixels.
    BITMAPINFOHEADER header;
    header.biSize = sizeof header;
    header.biWidth = picture->width;
    header.biHeight = -picture->height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    dc->SetStretchBltMode(COLORONCOLOR);
    // The source is the stored size and the target has the shown proportions, so this stretch also
    // corrects non-square pixels.
    dc->StretchDIBits(fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, 0, 0,
                      picture->width, picture->height, picture->pixels.data(), header, {}, DIB_RGB_COLORS, SRCCOPY);
    target->MarkDrawn(box);
    ++presented;
  }
};

namespace {

class CVideoPresenterWindow : public CWindow {
 public:
  explicit CVideoPresenterWindow(std::shared_ptr<CVideoFramePresenter::Shared> shared) : m_shared(std::move(shared)) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kPresentVideoPictureMessage) {
      m_shared->Draw();
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }

 private:
  std::shared_ptr<CVideoFramePresenter::Shared> m_shared;
};

}  // namespace

CVideoFramePresenter::CVideoFramePresenter() : m_shared(std::make_shared<Shared>()) {
  auto window = std::make_unique<CVideoPresenterWindow>(m_shared);
  // If creation fails, requests stays null: Offer then only stores pictures, and PresentNow is the
  // way left to draw them.
  if (window->Create(nullptr, WS_POPUP, RECT{0, 0, 1, 1})) {
    m_shared->requests = window->GetSafeHwnd();
    m_window = std::move(window);
  }
}

CVideoFramePresenter::~CVideoFramePresenter() {
  // Cleared before the window goes, so later requests are not posted to a dead handle.
  m_shared->requests = nullptr;
  if (m_window) m_window->DestroyWindow();
}

void CVideoFramePresenter::SetOutputWindow(HWND window) { m_shared->output = window; }

void CVideoFramePresenter::SetOutputRect(const RECT& rect) { m_shared->rect = rect; }

void CVideoFramePresenter::Offer(std::shared_ptr<const CVideoPicture> picture) {
  {
    std::lock_guard<std::mutex> guard(m_shared->mutex);
    m_shared->latest = std::move(picture);
  }
  const HWND requests = m_shared->requests;
  // The exchange lets one of several competing threads post; the others rely on the request
  // already queued.
  if (requests != nullptr && !m_shared->asked.exchange(true)) ::PostMessage(requests, kPresentVideoPictureMessage, 0, 0);
}

void CVideoFramePresenter::PresentNow() { m_shared->Draw(); }

int CVideoFramePresenter::PresentedCount() const { return m_shared->presented; }
