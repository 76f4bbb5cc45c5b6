#pragma once
// CRgn: a region of pixels made of rectangles (clipping, window shapes,
// region fills). Rectangles are (left, top, right, bottom) with right and
// bottom outside. A region is a value: copies are independent.

#include <memory>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"

class CRgn {
 public:
  struct Data;

  // An empty region.
  CRgn();
  ~CRgn();
  CRgn(const CRgn& other);
  CRgn& operator=(const CRgn& other);
  CRgn(CRgn&& other) noexcept;
  CRgn& operator=(CRgn&& other) noexcept;

  static std::unique_ptr<CRgn> CreateRectRgn(int left, int top, int right, int bottom);
  // Makes this region the rectangle (empty when right <= left or bottom <= top).
  void SetRectRgn(int left, int top, int right, int bottom);

  // This region becomes a combined with b (RGN_AND, RGN_OR, RGN_XOR,
  // RGN_DIFF; RGN_COPY takes a alone and b may be null). Returns the kind of
  // the result (NULLREGION, SIMPLEREGION, COMPLEXREGION), REGION_ERROR for an
  // unknown mode or a missing b (the region is then unchanged).
  int CombineRgn(const CRgn& a, const CRgn* b, int mode);

  bool PtInRegion(int x, int y) const;
  // The bounding rectangle; returns the region's kind.
  int GetRgnBox(RECT* box) const;
  int OffsetRgn(int dx, int dy);
  bool EqualRgn(const CRgn& other) const;
  bool IsEmpty() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int GetKind() const;
  // The rectangles the region is made of (non-overlapping, row bands).
  std::vector<RECT> GetRects() const;

  const Data& GetData() const { return *m_data; }
  Data& GetData() { return *m_data; }

 private:
  std::unique_ptr<Data> m_data;
};
