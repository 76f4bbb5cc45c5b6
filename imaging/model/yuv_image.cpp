/*
 * Lays out the Y, U and V planes in one aligned block, with sizes and pitches fixed once in the
 * constructor, and gives access to them through plane pointers and a row walk. The constructor
 * ends by placing the walk at the first rows, so NextRow can follow at once; BeginRows starts it
 * again. A null block is tolerated by the plane getters, the walk and Clear, and makes CopyFrom
 * fail.
 */
#include "imaging/model/yuv_image.h"

#include <algorithm>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"

bool CYuvImage::IsValidSubType(int subType) {
  return subType == kLayoutGrey420 || subType == kLayoutYuv420 || subType == kLayoutYuv422 ||
         subType == kLayoutYuv444;
}

CYuvImage::CYuvImage(int width, int height, int subType) {
  if (!IsValidSubType(subType)) throw EMyInternalError();
  m_format = kImageFormatYuvMemory;
  m_subType = subType;
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);

  const std::int64_t w = m_width;
  // Each plane is padded at its end, never row by row. 10 x 6 with sub-type 3: 60 bytes become
  // ySize 64, the U pitch is 5 and uSize is 16, so V starts at 80 and imageSize is 96.
  const std::int64_t ys = RoundUp16(w * m_height);
  m_ySize = ys;
  m_yPitch = w;
  switch (subType) {
    case kLayoutGrey420:
    case kLayoutYuv420:
      m_bitsPerPixel = subType == kLayoutGrey420 ? 8 : 12;
      m_uPitch = w / 2;
      m_uSize = RoundUp16(ys / 4);
      break;
    case kLayoutYuv422:
      m_bitsPerPixel = 16;
      m_uPitch = w / 2;
      m_uSize = RoundUp16(ys / 2);
      break;
    default:  // kLayoutYuv444
      m_bitsPerPixel = 24;
      m_uPitch = w;
      m_uSize = ys;
      break;
  }
  m_vPitch = m_uPitch;
  m_vSize = m_uSize;
  m_rowBytes = w;
  m_pitch = w;
  m_imageSize = m_ySize + m_uSize + m_vSize;

  if (m_imageSize > 0) {
    m_planes = static_cast<BYTE*>(AlignedAlloc(static_cast<std::size_t>(m_imageSize), true));
  }
  if (m_subType == kLayoutGrey420) FillChromaGrey();
  BeginRows();
}

CYuvImage::~CYuvImage() { AlignedFree(m_planes); }

HRESULT CYuvImage::LockBits(BYTE** bits) {
  if (!bits) return E_FAIL;
  *bits = m_planes;
  return S_OK;
}

HRESULT CYuvImage::UnlockBits() { return S_OK; }

void CYuvImage::Clear() {
  if (!m_planes) return;
  if (m_subType == kLayoutGrey420) {
    // Zero chroma would be a strong tint rather than grey, so the 128 set by the constructor is
    // left alone here.
    ZeroBytes(m_planes, static_cast<std::size_t>(m_ySize));
  } else {
    ZeroBytes(m_planes, static_cast<std::size_t>(m_imageSize));
  }
}

int CYuvImage::GetChromaRows() const {
  return m_bitsPerPixel < 16 ? m_height / 2 : m_height;
}

void CYuvImage::BeginRows() {
  m_rowCounter = 0;
  m_curY = GetYPlane();
  m_curU = GetUPlane();
  m_curV = GetVPlane();
}

bool CYuvImage::NextRow() {
  if (m_curY) m_curY += m_yPitch;
  // The counter still holds the row being left. With 12 bits, rows 0 and 1 share chroma row 0, and
  // the call that leaves row 1 moves on to chroma row 1.
  const bool advanceChroma = m_bitsPerPixel >= 16 || (m_rowCounter & 1) != 0;
  if (advanceChroma && m_curU) {
    m_curU += m_uPitch;
    m_curV += m_vPitch;
  }
  ++m_rowCounter;
  return m_rowCounter < m_height;
}

void CYuvImage::FillChromaGrey() {
  if (!m_planes) return;
  FillBytes(GetUPlane(), 128, static_cast<std::size_t>(m_uSize + m_vSize));
}

bool CYuvImage::CopyFrom(CBaseImage& image) {
  // Only byte counts are compared, not sub-type or size, so the caller has to make sure that both
  // layouts match. BlitImage compares the sub-types and dimensions first.
  if (!m_planes || image.GetImageSize() < m_imageSize) return false;
  CImageLock lock(image);
  if (!lock) return false;
  FastMemCopy(m_planes, lock.Bits(), static_cast<std::size_t>(m_imageSize));
  if (const auto* other = dynamic_cast<const CYuvImage*>(&image)) m_studioRange = other->m_studioRange;
  return true;
}
