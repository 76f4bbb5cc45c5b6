#pragma once
// CPen and CBrush: the outline and fill settings of a device context. They
// are small values; selecting one into a context copies its settings, and the
// context hands back the previously selected object's address (or its own
// stock default) so that the caller can select it again.

#include "platform/ui/gdi/gdi_types.h"

class CPen {
 public:
  // A solid black pen one pixel wide.
  CPen() = default;
  // PS_NULL draws nothing; every other style draws solid. A width below 1
  // is taken as 1.
  CPen(int style, int width, COLORREF color)
      : m_style(style), m_width(width < 1 ? 1 : width), m_color(color) {}

  int GetStyle() const { return m_style; }
  int GetWidth() const { return m_width; }
  COLORREF GetColor() const { return m_color; }
  bool IsNull() const { return m_style == PS_NULL; }

 private:
  int m_style = PS_SOLID;
  int m_width = 1;
  COLORREF m_color = 0;
};

class CBrush {
 public:
  // A solid white brush.
  CBrush() = default;
  explicit CBrush(COLORREF color) : m_color(color) {}
  // A brush that fills nothing.
  static CBrush Hollow() {
    CBrush brush;
    brush.m_hollow = true;
    return brush;
  }

  COLORREF GetColor() const { return m_color; }
  bool IsHollow() const { return m_hollow; }

 private:
  COLORREF m_color = 0x00FFFFFF;
  bool m_hollow = false;
};
