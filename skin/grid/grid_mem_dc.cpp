/*
 * Double-buffers painting: the constructor makes a background-filled bitmap for the area, and the
 * destructor copies it to the target. An empty area or a failed allocation leaves no memory
 * context, and the destructor then copies nothing.
 */
#include "skin/grid/grid_mem_dc.h"

CGridMemDC::CGridMemDC(CDC& target, const RECT& area, COLORREF background) : m_target(target), m_area(area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;
  m_memory = CDC::CreateCompatibleDC(&target);
  m_bitmap = m_memory ? CBitmap::CreateCompatibleBitmap(target, width, height) : nullptr;
  if (!m_bitmap) {
    m_memory.reset();
    return;
  }
  m_oldBitmap = m_memory->SelectObject(m_bitmap.get());
  m_memory->FillSolidRect(RECT{0, 0, width, height}, background);
}

CGridMemDC::~CGridMemDC() {
  if (!m_memory) return;
  m_target.BitBlt(m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top, m_memory.get(), 0,
                  0, SRCCOPY);
  // The bitmap must leave the context before the members are destroyed.
  m_memory->SelectObject(m_oldBitmap);
}
