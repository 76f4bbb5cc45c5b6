/*
 * Shows a bitmap in a frameless popup that follows the mouse during a drag, leaving out pixels of
 * the mask colour. BeginDrag must come first, because DragEnter does nothing until it has run.
 * DragEnter creates the window on first use, DragLeave only hides it, and EndDrag destroys it. The
 * window paints from the image's own bitmap through a reference, so it must not outlive the image.
 */
#include "burning/manager/views/drag_image.h"

#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"

// The frameless window that shows the picture.
class CDragImage::Window : public CWindow {
 public:
  explicit Window(const CDragImage& image) : m_image(image) {}
  ~Window() override { DestroyWindow(); }

 protected:
  void OnPaint(CDC& dc) override {
    auto memory = CDC::CreateCompatibleDC(&dc);
    if (!memory || !m_image.m_bitmap) return;
    CBitmap* old = memory->SelectObject(m_image.m_bitmap.get());
    const int width = m_image.GetWidth();
    const int height = m_image.GetHeight();
    // Runs of pixels outside the mask are copied; the mask shows nothing.
    for (int y = 0; y < height; ++y) {
      int x = 0;
      while (x < width) {
        while (x < width && memory->GetPixel(x, y) == m_image.m_mask) ++x;
        const int start = x;
        while (x < width && memory->GetPixel(x, y) != m_image.m_mask) ++x;
        // With mask M, a row M M A B M gives one run: start 2, x 4, so two pixels are copied.
        if (x > start) dc.BitBlt(start, y, x - start, 1, memory.get(), start, y, SRCCOPY);
      }
    }
    // GDI cannot select a bitmap into two DCs at once, so it is released here for later paints and
    // GetPixel.
    memory->SelectObject(old);
  }

 private:
  const CDragImage& m_image;
};

CDragImage::CDragImage(std::unique_ptr<CBitmap> bitmap, COLORREF mask) : m_bitmap(std::move(bitmap)), m_mask(mask) {}

// Defined here because Window is a complete type only in this file.
CDragImage::~CDragImage() = default;

int CDragImage::GetWidth() const { return m_bitmap ? m_bitmap->GetWidth() : 0; }
int CDragImage::GetHeight() const { return m_bitmap ? m_bitmap->GetHeight() : 0; }

COLORREF CDragImage::GetPixel(int x, int y) const {
  if (!m_bitmap || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return CLR_INVALID;
  auto memory = CDC::CreateCompatibleDC(nullptr);
  CBitmap* old = memory->SelectObject(m_bitmap.get());
  const COLORREF colour = memory->GetPixel(x, y);
  memory->SelectObject(old);
  return colour;
}

void CDragImage::BeginDrag(POINT hotSpot) {
  m_hotSpot = hotSpot;
  m_dragging = true;
}

void CDragImage::DragEnter(POINT screen) {
  if (!m_dragging) return;
  if (!m_window) {
    m_window = std::make_unique<Window>(*this);
    // A hot spot of (10, 5) with the mouse at (200, 100) puts the top left corner at (190, 95).
    const RECT rect{screen.x - m_hotSpot.x, screen.y - m_hotSpot.y, screen.x - m_hotSpot.x + GetWidth(),
                    screen.y - m_hotSpot.y + GetHeight()};
    if (!m_window->Create(nullptr, WS_POPUP, rect)) {
      // Dropping the failed window lets the next DragEnter try again.
      m_window.reset();
      return;
    }
  }
  DragMove(screen);
  DragShowNolock(TRUE);
}

void CDragImage::DragMove(POINT screen) {
  m_position = screen;
  if (m_window && m_window->GetSafeHwnd()) {
    m_window->MoveWindow(RECT{screen.x - m_hotSpot.x, screen.y - m_hotSpot.y, screen.x - m_hotSpot.x + GetWidth(),
                              screen.y - m_hotSpot.y + GetHeight()});
  }
}

void CDragImage::DragShowNolock(BOOL show) {
  // SW_SHOWNOACTIVATE keeps the activation where it was while the picture appears.
  if (m_window && m_window->GetSafeHwnd()) m_window->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

bool CDragImage::IsShown() const { return m_window && m_window->GetSafeHwnd() && m_window->IsWindowVisible(); }

void CDragImage::DragLeave() { DragShowNolock(FALSE); }

void CDragImage::EndDrag() {
  m_dragging = false;
  m_window.reset();
}
