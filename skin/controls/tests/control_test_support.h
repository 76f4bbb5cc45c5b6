#pragma once
// Helpers of the skinned control tests: solid pictures, synthetic mouse and
// key input through Qt, window shots, menu template items and a parent that
// records what its controls tell it.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "platform/ui/controls/menu.h"
#include "testing/ui/event_loop.h"
#include "platform/ui/window/window.h"

namespace control_test {

inline std::unique_ptr<CImageBuffer> Solid(int w, int h, COLORREF colour, int bits = 24) {
  auto image = std::make_unique<CImageBuffer>(w, h, bits);
  const int step = bits / 8;
  for (int y = 0; y < h; ++y) {
    BYTE* p = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < w; ++x, p += step) {
      p[0] = GetBValue(colour);
      p[1] = GetGValue(colour);
      p[2] = GetRValue(colour);
      if (step == 4) p[3] = 0;
    }
  }
  return image;
}

// A BMP file of one colour (the skin's ".UI" pictures).
inline void WriteSolidBmp(const std::filesystem::path& path, int w, int h, COLORREF colour) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
  image.save(QString::fromStdString(path.string()), "BMP");
}

// A BMP file of one colour inside a one-pixel frame of another (the frame
// is the picture's corner colour, which controls may key out).
inline void WriteFramedBmp(const std::filesystem::path& path, int w, int h, COLORREF colour, COLORREF frame) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(QColor(GetRValue(frame), GetGValue(frame), GetBValue(frame)));
  for (int y = 1; y + 1 < h; ++y) {
    for (int x = 1; x + 1 < w; ++x) image.setPixel(x, y, qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
  }
  image.save(QString::fromStdString(path.string()), "BMP");
}

// 0xRRGGBB of a COLORREF, as QImage pixels read.
inline QRgb Rgb(COLORREF c) { return (QRgb{GetRValue(c)} << 16) | (QRgb{GetGValue(c)} << 8) | GetBValue(c); }
inline QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
inline QImage Shot(CWindow& window) { return window.GetWidget()->grab().toImage(); }

inline void SendMouse(CWindow& window, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
  QWidget* widget = window.GetWidget();
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}
inline void Move(CWindow& w, QPoint p, Qt::MouseButtons buttons = Qt::NoButton) {
  SendMouse(w, QEvent::MouseMove, p, buttons);
}
inline void Press(CWindow& w, QPoint p) { SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
inline void Release(CWindow& w, QPoint p) { SendMouse(w, QEvent::MouseButtonRelease, p); }
inline void Click(CWindow& w, QPoint p) {
  Press(w, p);
  Release(w, p);
}
inline void DoubleClick(CWindow& w, QPoint p) {
  SendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
}
inline void Leave(CWindow& w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w.GetWidget(), &leave);
}
inline void KeyDown(CWindow& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {},
                    bool autoRepeat = false, int count = 1) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat, static_cast<quint16>(count));
  QCoreApplication::sendEvent(w.GetWidget(), &press);
}
inline void KeyUp(CWindow& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(w.GetWidget(), &release);
}
inline void Key(CWindow& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  KeyDown(w, key, modifiers, text);
  KeyUp(w, key, modifiers);
}

struct Msg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A window that records the messages it is given (all but the layer's own
// input, paint and geometry traffic).
class RecordingWindow : public CWindow {
 public:
  std::vector<Msg> messages;
  // Further messages to record.
  std::vector<UINT> extra;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER || message == WM_COMMAND || message == WM_HSCROLL || message == WM_VSCROLL ||
        std::find(extra.begin(), extra.end(), message) != extra.end()) {
      messages.push_back({message, wParam, lParam});
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<Msg> Of(UINT message) const {
    std::vector<Msg> out;
    for (const Msg& m : messages) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }
};

// One item of a registered menu template; a popup lists its children.
inline MenuTemplateItem Entry(const char* text, UINT id, UINT flags = 0,
                              std::vector<MenuTemplateItem> children = {}) {
  MenuTemplateItem item;
  item.text = text;
  item.id = id;
  item.flags = flags;
  item.children = std::move(children);
  return item;
}

// A visible, active top-level window at (50, 50), 400 x 300.
inline bool MakeTopWindow(CWindow& window, int width = 400, int height = 300) {
  if (!window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{50, 50, 50 + width, 50 + height})) return false;
  window.GetWidget()->activateWindow();
  return PumpUntil([&] { return QApplication::activeWindow() == window.GetWidget(); }, 3000);
}

}  // namespace control_test
