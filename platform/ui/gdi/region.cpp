/*
 * Wraps a QRegion as a value with Windows-style edges and result codes. Each constructor allocates
 * the Data and moves only swap it, so m_data is not null and the methods use it unchecked. Methods
 * that report a kind get it from gdi::RegionKind after the change.
 */
#include "platform/ui/gdi/region.h"

#include "platform/ui/gdi/gdi_private.h"

namespace {
QRect RectOf(int left, int top, int right, int bottom) {
  // Inverted or empty edges become a null QRect, which makes an empty region.
  if (right <= left || bottom <= top) return {};
  return QRect(left, top, right - left, bottom - top);
}
}  // namespace

CRgn::CRgn() : m_data(std::make_unique<Data>()) {}
CRgn::~CRgn() = default;
CRgn::CRgn(const CRgn& other) : m_data(std::make_unique<Data>(*other.m_data)) {}
CRgn& CRgn::operator=(const CRgn& other) {
  if (this != &other) *m_data = *other.m_data;
  return *this;
}
// The source is left with the fresh empty Data, so it stays usable as an empty region.
CRgn::CRgn(CRgn&& other) noexcept : m_data(std::make_unique<Data>()) {
  std::swap(m_data, other.m_data);
}
// The source receives this object's former region, not an empty one.
CRgn& CRgn::operator=(CRgn&& other) noexcept {
  std::swap(m_data, other.m_data);
  return *this;
}

std::unique_ptr<CRgn> CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  auto region = std::make_unique<CRgn>();
  region->SetRectRgn(left, top, right, bottom);
  return region;
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom) {
  m_data->region = QRegion(RectOf(left, top, right, bottom));
}

int CRgn::CombineRgn(const CRgn& a, const CRgn* b, int mode) {
  // Handled before the null test because this mode does not use b.
  if (mode == RGN_COPY) {
    m_data->region = a.m_data->region;
    return gdi::RegionKind(m_data->region);
  }
  if (!b) return REGION_ERROR;
  // Either operand may be this region itself: the QRegion operations build a new value before it
  // is assigned.
  const QRegion& ra = a.m_data->region;
  const QRegion& rb = b->m_data->region;
  switch (mode) {
    case RGN_AND: m_data->region = ra.intersected(rb); break;
    case RGN_OR: m_data->region = ra.united(rb); break;
    case RGN_XOR: m_data->region = ra.xored(rb); break;
    case RGN_DIFF: m_data->region = ra.subtracted(rb); break;
    default: return REGION_ERROR;
  }
  return gdi::RegionKind(m_data->region);
}

bool CRgn::PtInRegion(int x, int y) const { return m_data->region.contains(QPoint(x, y)); }

int CRgn::GetRgnBox(RECT* box) const {
  if (box) {
    // QRect::right() is the last column inside, hence the + 1: left 10 with width 20 has right()
    // 29 and gives 30.
    const QRect r = m_data->region.boundingRect();
    *box = r.isEmpty() ? RECT{} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  }
  return GetKind();
}

int CRgn::OffsetRgn(int dx, int dy) {
  m_data->region.translate(dx, dy);
  return GetKind();
}

bool CRgn::EqualRgn(const CRgn& other) const { return m_data->region == other.m_data->region; }
bool CRgn::IsEmpty() const { return m_data->region.isEmpty(); }
int CRgn::GetKind() const { return gdi::RegionKind(m_data->region); }

std::vector<RECT> CRgn::GetRects() const {
  std::vector<RECT> rects;
  for (const QRect& r : m_data->region) {
    rects.push_back(RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  }
  return rects;
}
