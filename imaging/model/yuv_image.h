#pragma once
// CYuvImage: a planar YUV frame in memory (format 2).
//
// One 16-byte aligned block holds the Y plane, then the U plane, then the V
// plane. The sub-type is a pixel layout code; with W x H the size and Ys =
// W * H rounded up to 16:
//
//   sub-type  bits  Y pitch  U/V pitch  U/V plane size             chroma rows
//   2         8     W        W / 2      Ys / 4 rounded up to 16    H / 2
//   3         12    W        W / 2      Ys / 4 rounded up to 16    H / 2
//   5         16    W        W / 2      Ys / 2 rounded up to 16    H
//   6         24    W        W          Ys                         H
//
// Y plane size = Ys; row bytes = pitch = W; image size = the three planes.
// Sub-type 2 is luminance only: its chroma planes hold 128.

#include <cstdint>

#include "imaging/model/base_image.h"

class CYuvImage : public CBaseImage {
 public:
  // Geometry by the table; allocates the plane block (not cleared, except
  // the chroma planes of sub-type 2, which are set to 128). A sub-type other
  // than 2, 3, 5 or 6 raises EMyInternalError. Negative sizes are taken as 0.
  CYuvImage(int width, int height, int subType);
  ~CYuvImage() override;

  // Whether a sub-type is one this class supports (2, 3, 5, 6).
  static bool IsValidSubType(int subType);

  // The plane block (null when it could not be allocated), S_OK.
  HRESULT LockBits(BYTE** bits) override;
  HRESULT UnlockBits() override;
  // Sub-type 2: zeroes the Y plane only (chroma stays 128); else the block.
  void Clear() override;

  int GetSubType() const { return m_subType; }
  BYTE* GetBlock() const { return m_planes; }
  BYTE* GetYPlane() const { return m_planes; }
  BYTE* GetUPlane() const { return m_planes ? m_planes + m_ySize : nullptr; }
  BYTE* GetVPlane() const { return m_planes ? m_planes + m_ySize + m_uSize : nullptr; }
  std::int64_t GetYSize() const { return m_ySize; }
  std::int64_t GetUSize() const { return m_uSize; }
  std::int64_t GetVSize() const { return m_vSize; }
  std::int64_t GetYPitch() const { return m_yPitch; }
  std::int64_t GetUPitch() const { return m_uPitch; }
  std::int64_t GetVPitch() const { return m_vPitch; }
  // Rows of each chroma plane: H / 2 for sub-types 2 and 3, else H.
  int GetChromaRows() const;

  // Row walk: BeginRows puts the current rows at the plane starts; NextRow
  // advances the Y row by its pitch and the chroma rows on every row (16 bits
  // a pixel or more) or after every odd row (sub-types 2 and 3), and returns
  // whether the new row is still inside the image.
  void BeginRows();
  bool NextRow();
  int GetRowCounter() const { return m_rowCounter; }
  BYTE* GetCurrentYRow() const { return m_curY; }
  BYTE* GetCurrentURow() const { return m_curU; }
  BYTE* GetCurrentVRow() const { return m_curV; }

  // Fills the U and V planes with 128.
  void FillChromaGrey();

  // Whether the planes hold studio-range levels (decoded video: Y 16..235,
  // Cb and Cr 16..240) rather than the full range of a JPEG picture; the
  // RGB conversion expands them. False for a new image; copies and reduced
  // copies of the image keep it.
  bool IsStudioRange() const { return m_studioRange; }
  void SetStudioRange(bool studio) { m_studioRange = studio; }

  // Locks `image` and copies this image's image-size bytes from its locked
  // bytes (and, from another CYuvImage, its studio-range mark). Refused
  // (false, nothing copied) when the lock gives nothing or the other image
  // holds fewer bytes than this one.
  bool CopyFrom(CBaseImage& image);

 private:
  BYTE* m_planes = nullptr;
  std::int64_t m_ySize = 0;
  std::int64_t m_uSize = 0;
  std::int64_t m_vSize = 0;
  std::int64_t m_yPitch = 0;
  std::int64_t m_uPitch = 0;
  std::int64_t m_vPitch = 0;
  int m_rowCounter = 0;
  int m_subType = 0;
  bool m_studioRange = false;
  BYTE* m_curY = nullptr;
  BYTE* m_curU = nullptr;
  BYTE* m_curV = nullptr;
};
