#pragma once
// What the teletext window tests share: a host window that hands a
// renderer its messages, real input events, a window's pixels, pages of raw
// cells (the painter tests' SRawPage) and the built fonts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "libs/teletext/pages/tests/painter_support.h"
#include "libs/teletext/windows/vt_display.h"
#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace window_test {

using namespace page_test;

// A top-level window that hands the renderer the messages a teletext
// window does.
class CDisplayHost : public CWindow {
 public:
  CVTDisplay* display = nullptr;

  bool Make(int width = 400, int height = 300) {
    if (!Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, width, height})) return false;
    GetWidget()->activateWindow();
    return true;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (display) {
      switch (message) {
        case WM_PAINT:
        case WM_SIZE:
        case WM_KEYUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
          display->DSP_DlgProc(GetSafeHwnd(), message, wParam, lParam);
          return 0;
        default:
          break;
      }
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton,
                      Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

inline void Click(QWidget* target, QPoint pos) {
  SendMouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  SendMouse(target, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// A key pressed and released.
inline void TypeKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

inline QImage Grab(CWindow& window) { return window.GetWidget()->grab().toImage(); }

// Pixels of the grab that differ from the picture (same size).
inline int DifferingPixels(const QImage& image, const STtxCanvas& picture) {
  if (image.width() != STtxCanvas::kWidth || image.height() != STtxCanvas::kHeight) return -1;
  int differing = 0;
  for (int y = 0; y < STtxCanvas::kHeight; ++y) {
    for (int x = 0; x < STtxCanvas::kWidth; ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) != picture.At(x, y)) ++differing;
    }
  }
  return differing;
}

// A copy of the display's picture.
inline STtxCanvas PictureOf(CVTDisplay& display) {
  auto lock = display.Lock();
  return display.Picture() ? *display.Picture() : STtxCanvas{};
}

}  // namespace window_test
