#include "platform/ui/display/display_window.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/display/display_pixels.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_surface_object.h"

namespace {

QImage::Format ScreenImageFormat(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 16: return QImage::Format_RGB16;
    case 24: return QImage::Format_BGR888;
    default: return QImage::Format_RGB32;
  }
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Copies `count` pixels with their alpha set (the window's pixels carry
// none), four at a time where the processor can.
void CopyOpaque(QRgb* out, const QRgb* in, int count) {
  int x = 0;
#ifdef __SSE2__
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= count; x += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(four, alpha));
  }
#endif
  for (; x < count; ++x) out[x] = in[x] | 0xFF000000u;
}

// ---- handles ------------------------------------------------------------------------

constexpr std::uintptr_t kFirstHandle = 0x7D000000;
constexpr std::uintptr_t kHandleStep = 4;

struct HandleTable {
  std::map<std::uintptr_t, QPointer<QWidget>> widgets;
  std::map<const QWidget*, std::uintptr_t> handles;
  std::uintptr_t next = kFirstHandle;
  DisplayWidgetResolver resolver = nullptr;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// The pixel buffers of windows that went, kept for the next windows of
// the same size (rows made again, a window opened again): fresh memory
// costs a page fault per page on its first drawing. At most kPoolBytes.
constexpr qsizetype kPoolBytes = 64 << 20;

// Never destroyed: windows of the layer's own tables are destroyed at
// process exit, after function-local statics, and still hand their
// buffers back.
std::vector<QImage>& Pool() {
  static auto* pool = new std::vector<QImage>;
  return *pool;
}

void GiveToPool(QImage&& image) {
  if (image.isNull() || !image.isDetached() || image.sizeInBytes() > kPoolBytes) return;
  std::vector<QImage>& pool = Pool();
  qsizetype bytes = image.sizeInBytes();
  for (const QImage& kept : pool) bytes += kept.sizeInBytes();
  // The oldest go first.
  while (!pool.empty() && bytes > kPoolBytes) {
    bytes -= pool.front().sizeInBytes();
    pool.erase(pool.begin());
  }
  pool.push_back(std::move(image));
}

// An image of the size and format: a kept one when there is one (its old
// pixels left in it), else a new one.
QImage FromPool(const QSize& size, QImage::Format format) {
  std::vector<QImage>& pool = Pool();
  for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
    if (it->size() == size && it->format() == format) {
      QImage taken = std::move(*it);
      pool.erase(std::next(it).base());
      return taken;
    }
  }
  return QImage(size, format);
}

}  // namespace

// ---- the window's screen pixels ---------------------------------------------------------------

struct CDisplayWindow::Impl {
  struct Overlay {
    const void* owner = nullptr;
    std::weak_ptr<DisplaySurfaceMemory> memory;
    RECT source{};
    RECT dest{};  // screen coordinates
    DWORD keyLow = 0;
    DWORD keyHigh = 0;
    int keyBits = 32;
  };

  QPointer<QWidget> widget;
  QImage image;   // the client area in the screen format
  QImage composed;  // what Compose gave last, kept: only what changed since is composed again
  QRegion stale;    // drawn since the last Compose, client coordinates
  bool staleAll = true;  // the whole image (new, reformatted or handed out)
  bool overlaysComposed = false;  // the last Compose keyed overlays in
  QRegion drawn;  // what the display drew, client coordinates
  // Pixels nothing has written since the buffer was handed out (a new or
  // reused buffer holds whatever its memory held): they read black, so
  // they are cleared before anything reads them or draws only part of
  // them. A window that paints every pixel of its paint takes them as
  // they are, which spares a new buffer's clear where the paint goes.
  QRegion unwritten;
  std::vector<Overlay> overlays;
  bool inPaint = false;
  QPointer<QObject> filter;  // owned by the widget

  ~Impl() {
    GiveToPool(std::move(image));
    GiveToPool(std::move(composed));
  }

  // Brings the image to the widget's size and the screen format, keeping
  // what it holds.
  bool Ensure() {
    if (!widget) return false;
    const QSize size = widget->size();
    if (size.isEmpty()) return false;
    const QImage::Format format = ScreenImageFormat(GetDisplayMode().bitsPerPixel);
    if (image.size() == size && image.format() == format) return true;
    QImage fresh = FromPool(size, format);
    if (fresh.isNull()) return false;
    const QRect whole(QPoint(0, 0), size);
    QRegion kept;  // what the old pixels give the new buffer
    if (!image.isNull()) {
      const QImage old = image.format() == format ? image : image.convertToFormat(format);
      const int rows = std::min(old.height(), fresh.height());
      const int bytes = std::min(old.width(), fresh.width()) * fresh.depth() / 8;
      for (int y = 0; y < rows; ++y) {
        std::memcpy(fresh.scanLine(y), old.constScanLine(y), static_cast<std::size_t>(bytes));
      }
      kept = QRect(0, 0, std::min(old.width(), fresh.width()), rows);
    }
    unwritten = (QRegion(whole) - kept) | (unwritten & kept);
    GiveToPool(std::exchange(image, std::move(fresh)));
    staleAll = true;
    drawn &= whole;
    return true;
  }

  // Clears the pixels of `area` nothing has written yet.
  void ClearUnwritten(const QRegion& area) {
    const QRegion todo = unwritten & area;
    if (todo.isEmpty()) return;
    unwritten -= todo;
    const int bytesPerPixel = image.depth() / 8;
    for (const QRect& r : todo) {
      const std::size_t bytes = static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(bytesPerPixel);
      for (int y = r.top(); y <= r.bottom(); ++y) {
        std::memset(image.scanLine(y) + static_cast<std::ptrdiff_t>(r.left()) * bytesPerPixel, 0, bytes);
      }
    }
  }

  RECT ClientOnScreen() const {
    if (!widget) return RECT{};
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return RECT{origin.x(), origin.y(), origin.x() + widget->width(), origin.y() + widget->height()};
  }

  void Update(const QRegion& region) {
    if (widget && !inPaint && !region.isEmpty()) widget->update(region);
  }

  // Copies the region (client coordinates) of the image straight into the
  // image the painter draws into, with the alpha set, where nothing is
  // keyed in and the painter is a plain raster one over a 32-bit image
  // moved by whole pixels, drawing plainly (opaque, source over): the
  // screen shows the same pixels as through Compose and drawImage, without
  // the composed copy. Only within the painter's system clip, as drawImage
  // would. False (nothing done) where this does not apply. What it shows
  // stays stale for Compose.
  bool PresentInto(QPainter& painter, const QRegion& region) {
    const bool keyed = std::any_of(overlays.begin(), overlays.end(),
                                   [](const Overlay& o) { return !o.memory.expired(); });
    if (keyed || !Ensure() || image.format() != QImage::Format_RGB32) return false;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const auto* target = static_cast<const QImage*>(device);
    if (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied) {
      return false;
    }
    if (target->devicePixelRatio() != 1.0 || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
      return false;
    }
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate) return false;
    const int dx = static_cast<int>(transform.dx());
    const int dy = static_cast<int>(transform.dy());
    if (dx != transform.dx() || dy != transform.dy()) return false;
    QRegion out = region.translated(dx, dy) & target->rect();
    const QRegion systemClip = engine->systemClip();
    if (!systemClip.isEmpty()) out &= systemClip;
    ClearUnwritten(out.translated(-dx, -dy));
    // The painter's own engine writes through the same memory.
    auto* bits = const_cast<uchar*>(target->constBits());
    const qsizetype pitch = target->bytesPerLine();
    for (const QRect& r : out) {
      for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * pitch);
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y - dy));
        CopyOpaque(row + r.left(), in + (r.left() - dx), r.width());
      }
    }
    return true;
  }

  // The image in 32-bit RGB with the overlays keyed in. The result shares
  // `composed`, which the next call fills again (a caller still holding
  // the last result keeps its own copy). With `needed`, only that part is
  // brought up to date (a paint shows no more); the rest waits for a later
  // call that needs it.
  QImage Compose(const QRegion* needed = nullptr) {
    if (!Ensure()) return QImage();
    const bool fresh = composed.size() != image.size();
    if (fresh) {
      GiveToPool(std::move(composed));
      composed = FromPool(image.size(), QImage::Format_RGB32);
    }
    if (composed.isNull()) return QImage();
    // Without overlays only what was drawn since the last call changes.
    const QRect whole(QPoint(0, 0), image.size());
    const bool all = fresh || staleAll || !overlays.empty() || overlaysComposed;
    QRegion todo = all ? QRegion(whole) : stale & whole;
    stale = QRegion();
    staleAll = false;
    if (needed != nullptr && overlays.empty() && !overlaysComposed) {
      stale = todo - *needed;
      todo &= *needed;
    }
    ClearUnwritten(todo);  // the whole image whenever overlays are keyed in
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    QImage& out = composed;
    for (const QRect& r : todo) {
      for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        CopyOpaque(row + r.left(), in + r.left(), r.width());
      }
    }
    overlays.erase(std::remove_if(overlays.begin(), overlays.end(),
                                  [](const Overlay& o) { return o.memory.expired(); }),
                   overlays.end());
    overlaysComposed = !overlays.empty();
    const RECT client = ClientOnScreen();
    const int screenBytes = image.depth() / 8;
    for (const Overlay& o : overlays) {
      const std::shared_ptr<DisplaySurfaceMemory> memory = o.memory.lock();
      if (!memory || memory->lost || !memory->yuv) continue;
      const DWORD mask = o.keyBits == 16 ? 0xFFFFu : 0xFFFFFFu;
      const std::int64_t dw = o.dest.Width(), dh = o.dest.Height();
      const std::int64_t sw = o.source.Width(), sh = o.source.Height();
      const LONG top = std::max(o.dest.top, client.top), bottom = std::min(o.dest.bottom, client.bottom);
      const LONG left = std::max(o.dest.left, client.left), right = std::min(o.dest.right, client.right);
      for (LONG sy = top; sy < bottom; ++sy) {
        const int y = sy - client.top;
        const BYTE* screenRow = image.constScanLine(y);
        auto* outRow = reinterpret_cast<QRgb*>(out.scanLine(y));
        const std::int64_t srcY = o.source.top + (sy - o.dest.top) * sh / dh;
        const BYTE* srcRow = memory->bits + srcY * memory->pitch;
        for (LONG sx = left; sx < right; ++sx) {
          const int x = sx - client.left;
          const DWORD raw =
              display_pixels::ReadRaw(screenRow + static_cast<std::int64_t>(x) * screenBytes, screenBytes) & mask;
          if (raw < (o.keyLow & mask) || raw > (o.keyHigh & mask)) continue;
          const std::int64_t srcX = o.source.left + (sx - o.dest.left) * sw / dw;
          BYTE b, g, r;
          display_pixels::Yuy2ToBgr(srcRow, static_cast<int>(srcX), &b, &g, &r);
          outRow[x] = qRgb(r, g, b);
        }
      }
    }
    return out;
  }
};

namespace {

// Shows the display's pixels over what the window paints itself.
class PresentFilter : public QObject {
 public:
  PresentFilter(QWidget* widget, CDisplayWindow::Impl* impl) : QObject(widget), m_impl(impl) {}

  void Detach() { m_impl = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_impl || event->type() != QEvent::Paint || watched != m_impl->widget.data()) return false;
    CDisplayWindow::Impl* impl = m_impl;
    QWidget* widget = impl->widget.data();
    impl->inPaint = true;
    static_cast<QObject*>(widget)->event(event);  // the window's own painting first
    if (m_impl && !impl->drawn.isEmpty()) {
      const QRegion region = impl->drawn & static_cast<QPaintEvent*>(event)->region();
      if (!region.isEmpty()) {
        QPainter painter(widget);
        if (!impl->PresentInto(painter, region)) {
          const QImage shown = impl->Compose(&region);
          if (!shown.isNull()) {
            painter.setClipRegion(region);
            painter.drawImage(0, 0, shown);
          }
        }
      }
    }
    if (m_impl) impl->inPaint = false;
    return true;
  }

 private:
  CDisplayWindow::Impl* m_impl;
};

using WindowMap = std::map<const QWidget*, std::shared_ptr<CDisplayWindow>>;
WindowMap& Windows() {
  static WindowMap windows;
  return windows;
}

}  // namespace

struct CDisplayWindowFactory {
  static std::shared_ptr<CDisplayWindow> Make(QWidget* widget) {
    auto impl = std::make_unique<CDisplayWindow::Impl>();
    impl->widget = widget;
    CDisplayWindow::Impl* raw = impl.get();
    std::shared_ptr<CDisplayWindow> window(new CDisplayWindow(std::move(impl)));
    auto* filter = new PresentFilter(widget, raw);  // owned by the widget
    raw->filter = filter;
    widget->installEventFilter(filter);
    QObject::connect(widget, &QObject::destroyed, [widget]() { Windows().erase(widget); });
    return window;
  }
};

CDisplayWindow::CDisplayWindow(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CDisplayWindow::~CDisplayWindow() {
  // The filter belongs to the widget; it only forgets these pixels.
  if (m_impl->filter) static_cast<PresentFilter*>(m_impl->filter.data())->Detach();
}

std::shared_ptr<CDisplayWindow> CDisplayWindow::ForHandle(HWND window) {
  QWidget* widget = GetDisplayWidget(window);
  if (!widget) return nullptr;
  WindowMap& windows = Windows();
  auto found = windows.find(widget);
  if (found != windows.end()) return found->second;
  std::shared_ptr<CDisplayWindow> made = CDisplayWindowFactory::Make(widget);
  windows.emplace(widget, made);
  return made;
}

bool CDisplayWindow::IsAlive() const { return !m_impl->widget.isNull(); }

RECT CDisplayWindow::GetClientRectOnScreen() const { return m_impl->ClientOnScreen(); }

bool CDisplayWindow::AccessPixels(BYTE** bits, std::int64_t* pitch, int* width, int* height,
                                  int* bitsPerPixel) {
  if (!m_impl->Ensure()) return false;
  // The caller may read and write anywhere.
  m_impl->ClearUnwritten(QRect(QPoint(0, 0), m_impl->image.size()));
  QImage& image = m_impl->image;
  *bits = image.bits();
  *pitch = image.bytesPerLine();
  *width = image.width();
  *height = image.height();
  *bitsPerPixel = image.depth();
  m_impl->staleAll = true;
  return true;
}

void CDisplayWindow::MarkDrawn(const RECT& rect, const CRgn* clip) {
  if (!m_impl->widget || rect.IsEmpty()) return;
  QRegion region(ToQRect(rect) & m_impl->widget->rect());
  if (clip) region &= GetQRegion(*clip);
  m_impl->drawn |= region;
  m_impl->stale |= region;
  m_impl->Update(region);
}

std::unique_ptr<CDC> CDisplayWindow::CreateDC() {
  if (!m_impl->Ensure()) return nullptr;
  // Drawing may touch any pixel, and only part of one.
  m_impl->ClearUnwritten(QRect(QPoint(0, 0), m_impl->image.size()));
  return CreateDCOnImage(m_impl->image);
}

std::unique_ptr<CDC> CDisplayWindow::CreatePaintDC(const CRgn& area, bool opaque) {
  if (!m_impl->Ensure()) return nullptr;
  const QRegion& painted = GetQRegion(area);
  if (opaque) {
    m_impl->unwritten -= painted;
  } else {
    m_impl->ClearUnwritten(painted);
  }
  std::unique_ptr<CDC> dc = CreateDCOnImage(m_impl->image);
  if (dc) dc->SelectClipRgn(&area);
  return dc;
}

void CDisplayWindow::ShowOverlay(const void* owner, std::weak_ptr<DisplaySurfaceMemory> memory,
                                 const RECT& sourceRect, const RECT& destRect, DWORD keyLow,
                                 DWORD keyHigh, int keyBits) {
  auto& overlays = m_impl->overlays;
  auto found = std::find_if(overlays.begin(), overlays.end(),
                            [owner](const Impl::Overlay& o) { return o.owner == owner; });
  if (found == overlays.end()) found = overlays.insert(overlays.end(), Impl::Overlay{});
  const RECT client = m_impl->ClientOnScreen();
  QRegion changed = ToQRect(found->dest).translated(-client.left, -client.top);
  *found = Impl::Overlay{owner, std::move(memory), sourceRect, destRect, keyLow, keyHigh, keyBits};
  changed |= ToQRect(destRect).translated(-client.left, -client.top);
  m_impl->Update(changed & m_impl->drawn);
}

void CDisplayWindow::HideOverlay(const void* owner) {
  auto& overlays = m_impl->overlays;
  auto found = std::find_if(overlays.begin(), overlays.end(),
                            [owner](const Impl::Overlay& o) { return o.owner == owner; });
  if (found == overlays.end()) return;
  const RECT client = m_impl->ClientOnScreen();
  const QRegion changed = ToQRect(found->dest).translated(-client.left, -client.top);
  overlays.erase(found);
  m_impl->Update(changed & m_impl->drawn);
}

bool CDisplayWindow::IsOverlayShown(const void* owner) const {
  const auto& overlays = m_impl->overlays;
  return std::any_of(overlays.begin(), overlays.end(), [owner](const Impl::Overlay& o) {
    return o.owner == owner && !o.memory.expired();
  });
}

// ---- handles and lookups ------------------------------------------------------------------------

HWND GetDisplayWindowHandle(QWidget* widget) {
  if (!widget) return nullptr;
  HandleTable& table = Handles();
  auto found = table.handles.find(widget);
  if (found != table.handles.end()) return reinterpret_cast<HWND>(found->second);
  const std::uintptr_t handle = table.next;
  table.next += kHandleStep;
  table.widgets.emplace(handle, widget);
  table.handles.emplace(widget, handle);
  QObject::connect(widget, &QObject::destroyed, [widget, handle]() {
    Handles().widgets.erase(handle);
    Handles().handles.erase(widget);
  });
  return reinterpret_cast<HWND>(handle);
}

QWidget* GetDisplayWidget(HWND window) {
  if (!window) return nullptr;
  HandleTable& table = Handles();
  if (table.resolver) {
    if (QWidget* widget = table.resolver(window)) return widget;
  }
  auto found = table.widgets.find(reinterpret_cast<std::uintptr_t>(window));
  return found == table.widgets.end() ? nullptr : found->second.data();
}

void SetDisplayWidgetResolver(DisplayWidgetResolver resolver) { Handles().resolver = resolver; }

bool IsDisplayWindow(HWND window) { return GetDisplayWidget(window) != nullptr; }

bool DisplayClientToScreen(HWND window, POINT* point) {
  QWidget* widget = GetDisplayWidget(window);
  if (!widget || !point) return false;
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  point->x += origin.x();
  point->y += origin.y();
  return true;
}

bool GetDisplayClientRect(HWND window, RECT* rect) {
  QWidget* widget = GetDisplayWidget(window);
  if (!widget || !rect) return false;
  *rect = RECT{0, 0, widget->width(), widget->height()};
  return true;
}

void ReformatDisplayWindows() {
  for (auto& [widget, window] : Windows()) {
    if (!window->GetImpl().image.isNull()) window->GetImpl().Ensure();
  }
}

QImage ComposeDisplayWindow(HWND window, QImage* drawn) {
  QWidget* widget = GetDisplayWidget(window);
  if (!widget) return QImage();
  const std::shared_ptr<CDisplayWindow> target = CDisplayWindow::ForHandle(window);
  QImage shown = target->GetImpl().Compose();
  if (drawn) {
    QImage mask(widget->size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const QRect& r : target->GetImpl().drawn) {
      for (int y = r.top(); y <= r.bottom(); ++y) {
        std::memset(mask.scanLine(y) + r.left(), 255, static_cast<std::size_t>(r.width()));
      }
    }
    *drawn = std::move(mask);
  }
  return shown;
}
