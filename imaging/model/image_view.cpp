/*
 * Presents a rectangle of another image as an image of its own by locking the parent and shifting
 * the pointer it hands out. The geometry is copied when the rectangle is set, so a later change of
 * the parent's size, depth or pitch needs another SetRect.
 */
#include "imaging/model/image_view.h"

#include <algorithm>

CImageView::CImageView(CBaseImage& parent, const RECT* rect) {
  m_isView = true;
  SetRect(parent, rect);
}

void CImageView::SetRect(CBaseImage& parent, const RECT* rect) {
  m_parent = &parent;
  m_rect = rect ? *rect : RECT{0, 0, parent.GetWidth(), parent.GetHeight()};
  // With a parent pitch of 400 at 24 bits, left 10 and top 2 give 2 * 400 + 10 * 3 = 830.
  m_byteOffset = static_cast<std::int64_t>(m_rect.top) * parent.GetPitch() +
                 static_cast<std::int64_t>(m_rect.left) * (parent.GetBitsPerPixel() / 8);
  m_width = std::max(m_rect.right - m_rect.left, 1);
  m_height = std::max(m_rect.bottom - m_rect.top, 1);
  m_format = parent.GetFormat();
  m_bitsPerPixel = parent.GetBitsPerPixel();
  m_pitch = parent.GetPitch();
  m_rowBytes = RoundUp4(static_cast<std::int64_t>(m_bitsPerPixel / 8) * m_width);
  m_imageSize = m_rowBytes * m_height;
}

HRESULT CImageView::LockBits(BYTE** bits) {
  if (!bits) return E_FAIL;
  *bits = nullptr;
  BYTE* parentBits = nullptr;
  const HRESULT hr = m_parent->LockBits(&parentBits);
  if (FAILED(hr)) return E_FAIL;
  if (!parentBits) {
    // Keep the parent's lock balanced: the caller will not unlock a view
    // whose lock failed.
    m_parent->UnlockBits();
    return E_FAIL;
  }
  *bits = parentBits + m_byteOffset;
  return S_OK;
}

HRESULT CImageView::UnlockBits() {
  m_parent->UnlockBits();
  return S_OK;
}
