/*
 * Scales planar YUV frames one plane at a time, from a whole source image or from rows handed over
 * by a callback. When neither side grows, each plane gets its own reducer, which takes source rows
 * strictly in order, counts them itself and writes finished rows straight into the destination;
 * Finish has to follow the last row to flush one still pending. ReduceFrame and DriveRowSource
 * both feed such a CFrameReducer. When a side grows, callback rows are first gathered into a
 * temporary image and the planes go through ResamplePlane8, whichever arithmetic was asked for.
 */
#include "imaging/pixels/yuv_resample.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/lane_area_reducer.h"
#include "imaging/pixels/plane_resampler.h"

namespace {

using I64 = std::int64_t;

struct PlaneSize {
  int width = 0;
  int height = 0;
};

// The grey sub-type has one plane to process, yet PlaneOf still gives its chroma a size, which
// DriveRowSource uses for the row buffer.
int PlaneCount(int subType) { return subType == kLayoutGrey420 ? 1 : 3; }

// Plane 0 is Y; planes 1 and 2 are U and V.
PlaneSize PlaneOf(int subType, int width, int height, int plane) {
  if (plane == 0 || subType == kLayoutYuv444) return {width, height};
  if (subType == kLayoutYuv422) return {width / 2, height};
  return {width / 2, height / 2};
}

BYTE* PlaneBase(CYuvImage& image, int plane) {
  switch (plane) {
    case 0: return image.GetYPlane();
    case 1: return image.GetUPlane();
    default: return image.GetVPlane();
  }
}

// Halving rounds down, so a 4:2:0 or 4:2:2 frame one pixel wide has chroma planes of width 0; such
// planes are skipped.
bool Empty(PlaneSize s) { return s.width < 1 || s.height < 1; }

bool Grows(int dw, int dh, int sw, int sh) { return dw > sw || dh > sh; }

// Delivers the rows of a row source plane by plane: calls rowSource for
// rows 0..sh-1 and hands push(plane, row bytes) every plane row it carries.
template <class Push>
void DriveRowSource(int sw, int sh, int subType, ImageRowSource rowSource, void* userData, Push push) {
  const I64 chromaWidth = PlaneOf(subType, sw, sh, 1).width;
  const int chromaRows = PlaneOf(subType, sw, sh, 1).height;
  AlignedRowBuffer row;
  row.bits = static_cast<BYTE*>(AlignedAlloc(static_cast<std::size_t>(RoundUp4(sw + 2 * chromaWidth)), true));
  if (!row.bits) throw std::bad_alloc();
  const bool halfRows = subType == kLayoutGrey420 || subType == kLayoutYuv420;
  for (int k = 0; k < sh; ++k) {
    // The source gets the address of the pointer and may put another buffer there, so the pointer
    // is tested and read again after the call.
    rowSource(userData, &row.bits, k);
    if (!row.bits) throw EMyInternalError();
    push(0, row.bits);
    if (PlaneCount(subType) == 1 || chromaWidth < 1) continue;
    // One chroma row serves two luma rows and comes with the odd one: for sh = 5, calls 1 and 3
    // deliver chroma rows 0 and 1, and call 4 delivers luma only.
    if (halfRows && (k % 2 == 0 || k / 2 >= chromaRows)) continue;
    push(1, row.bits + sw);
    push(2, row.bits + sw + chromaWidth);
  }
}

// ---- integer reducer of one plane -----------------------------------------------

class CIntegerPlaneReducer {
 public:
  // The lane count is rounded up, and lanes past the destination width stay 0 in m_row and are not
  // copied by Store. A source height of 1083 gives m_fullBatchRows = 1080, so rows 1080 to 1082
  // take the 6-bit path.
  CIntegerPlaneReducer(PlaneSize source, PlaneSize destination, BYTE* out)
      : m_source(source),
        m_destination(destination),
        m_out(out),
        m_lanes(static_cast<std::size_t>(RoundUp4(destination.width))),
        m_row(m_lanes, 0),
        m_bytes(m_lanes),
        m_fullBatchRows(source.height & ~7),
        m_reducer(static_cast<int>(m_lanes), source.height, destination.height,
                  source.height == destination.height
                      ? 0xFFFF
                      : CLaneAreaReducer::ScaleFor(source.height, destination.height)) {}

  void PushRow(const BYTE* in) {
    const int k = m_nextRow++;
    if (k > m_reducer.LastSourceRowNeeded()) return;
    const int m = m_source.width, n = m_destination.width;
    if (m == n) {
      for (int x = 0; x < n; ++x) m_row[static_cast<std::size_t>(x)] = in[x];
    } else if (k < m_fullBatchRows) {
      AreaReduceRow16(m_row.data(), in, m, n);
    } else {
      AreaReduceRow6Bit(m_row.data(), in, m, n);
    }
    // Taken before Push, which may complete this row and move on; Store needs the index of the
    // completed row.
    const int r = m_reducer.NextDestinationRow();
    if (r < m_destination.height && m_reducer.Push(m_row.data(), m_bytes.data())) Store(r);
  }

  void Finish() {
    const int r = m_reducer.NextDestinationRow();
    if (r < m_destination.height && m_reducer.Finish(m_bytes.data())) Store(r);
  }

 private:
  void Store(int r) {
    std::memcpy(m_out + static_cast<I64>(r) * m_destination.width, m_bytes.data(),
                static_cast<std::size_t>(m_destination.width));
  }

  PlaneSize m_source, m_destination;
  BYTE* m_out;
  // Has to stay declared before m_row, m_bytes and m_reducer, which are sized from it: members are
  // initialised in declaration order.
  std::size_t m_lanes;
  std::vector<std::uint16_t> m_row;
  std::vector<BYTE> m_bytes;
  int m_fullBatchRows;
  int m_nextRow = 0;
  CLaneAreaReducer m_reducer;
};

// Reducers for every plane of a destination frame, fed plane rows in order.
template <class Reducer>
class CFrameReducer {
 public:
  CFrameReducer(int sw, int sh, CYuvImage& destination) {
    const int sub = destination.GetSubType();
    for (int p = 0; p < PlaneCount(sub); ++p) {
      const PlaneSize s = PlaneOf(sub, sw, sh, p);
      const PlaneSize d = PlaneOf(sub, destination.GetWidth(), destination.GetHeight(), p);
      if (Empty(s) || Empty(d)) continue;
      // The reducer writes through a raw pointer into the destination, which must outlive it.
      // Skipped planes stay null, and Push and Finish pass over them.
      m_planes[p] = std::make_unique<Reducer>(s, d, PlaneBase(destination, p));
    }
  }
  void Push(int plane, const BYTE* row) {
    if (m_planes[plane]) m_planes[plane]->PushRow(row);
  }
  void Finish() {
    for (auto& plane : m_planes) {
      if (plane) plane->Finish();
    }
  }

 private:
  std::unique_ptr<Reducer> m_planes[3];
};

// The double-precision reducer with the constructor shape of the integer one.
class CDoublePlaneReducer : public CAreaPlaneReducer {
 public:
  CDoublePlaneReducer(PlaneSize source, PlaneSize destination, BYTE* out)
      : CAreaPlaneReducer(source.width, source.height, destination.width, destination.height, out,
                          destination.width) {}
};

bool Compatible(CYuvImage& destination, CYuvImage& source) {
  return destination.GetSubType() == source.GetSubType() && destination.GetBlock() && source.GetBlock() &&
         destination.GetWidth() >= 1 && destination.GetHeight() >= 1 && source.GetWidth() >= 1 &&
         source.GetHeight() >= 1;
}

template <class Reducer>
void ReduceFrame(CYuvImage& destination, CYuvImage& source) {
  const int sw = source.GetWidth(), sh = source.GetHeight(), sub = source.GetSubType();
  CFrameReducer<Reducer> frame(sw, sh, destination);
  for (int p = 0; p < PlaneCount(sub); ++p) {
    const PlaneSize s = PlaneOf(sub, sw, sh, p);
    if (Empty(s)) continue;
    const BYTE* base = PlaneBase(source, p);
    // Rows are packed without padding. Planes go in one after another here but interleaved from
    // DriveRowSource; each plane has its own reducer, so both orders work.
    for (int r = 0; r < s.height; ++r) frame.Push(p, base + static_cast<I64>(r) * s.width);
  }
  frame.Finish();
}

template <class Reducer>
bool ReduceFromRows(int sw, int sh, CYuvImage& destination, ImageRowSource rowSource, void* userData) {
  if (!rowSource || sw < 1 || sh < 1 || !destination.GetBlock() || destination.GetWidth() < 1 ||
      destination.GetHeight() < 1) {
    return false;
  }
  const int sub = destination.GetSubType();
  if (Grows(destination.GetWidth(), destination.GetHeight(), sw, sh)) {
    // Gather the source, then resample every plane.
    CYuvImage source(sw, sh, sub);
    if (!source.GetBlock()) throw std::bad_alloc();
    // push carries no row number, so each plane counts its own rows; in 4:2:0 the chroma counts
    // advance at half the pace of Y.
    std::vector<int> rowsTaken(3, 0);
    DriveRowSource(sw, sh, sub, rowSource, userData, [&](int plane, const BYTE* row) {
      const PlaneSize s = PlaneOf(sub, sw, sh, plane);
      const int r = rowsTaken[static_cast<std::size_t>(plane)]++;
      std::memcpy(PlaneBase(source, plane) + static_cast<I64>(r) * s.width, row, static_cast<std::size_t>(s.width));
    });
    return ResizeYuvImagePlain(destination, source);
  }
  CFrameReducer<Reducer> frame(sw, sh, destination);
  DriveRowSource(sw, sh, sub, rowSource, userData,
                 [&](int plane, const BYTE* row) { frame.Push(plane, row); });
  frame.Finish();
  return true;
}

}  // namespace

// ---- horizontal reductions of the integer reducer --------------------------------

void AreaReduceRow16(std::uint16_t* out, const BYTE* in, int m, int n) {
  if (m < 1 || n < 1) return;
  // The 16.16 area average of ResampleRowMmx, one lane; the sums are kept
  // wide, so that reductions of more than 256:1 do not wrap.
  const std::uint64_t step = (static_cast<std::uint64_t>(m) << 16) / static_cast<std::uint64_t>(n);
  // The reciprocal of step, which turns a sum into an average. For m = 5 and n = 2, step is 2.5 in
  // 16.16 and scale is 26214, just under 0.4, so results lean downward.
  const std::uint64_t scale = (static_cast<std::uint64_t>(n) << 16) / static_cast<std::uint64_t>(m);
  const std::uint64_t whole = step >> 16;
  const auto fraction = static_cast<std::uint32_t>(step & 0xFFFF);
  std::uint32_t r = 0;
  std::uint64_t sum = 0;
  // The sample that has been read but not yet added. With 10 20 30 40 50 into two outputs, the
  // first sum is 10 + 20 + half of 30 = 45, and (45 * 26214) >> 16 gives 17, where the exact
  // average is 18. The second sum is 15 + 40 + 50 = 105 and gives 41.
  std::uint32_t pending = in[0];
  I64 read = 1;
  for (int i = 0; i < n; ++i) {
    r += fraction;
    std::uint64_t c = whole;
    if (r > 0xFFFF) {
      r &= 0xFFFF;
      ++c;
    }
    for (std::uint64_t j = 0; j < c; ++j) {
      sum += pending;
      pending = read < m ? in[read] : 0;
      ++read;
    }
    const std::uint32_t part = (pending * r) >> 16;
    sum += part;
    out[i] = static_cast<std::uint16_t>(std::min<std::uint64_t>((sum * scale) >> 16, 0xFFFF));
    // The rest of the boundary sample opens the next sum. pending is cleared so that it is not
    // added twice; the next inner loop first adds this 0, then loads a sample.
    sum = pending - part;
    pending = 0;
  }
}

void AreaReduceRow6Bit(std::uint16_t* out, const BYTE* in, int m, int n) {
  if (m < 1 || n < 1) return;
  const I64 b = 64 * static_cast<I64>(m) / n;
  auto floor64 = [](I64 v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); };
  // Counted in 1/64 samples. It starts one sample back because in[0] is already in carried, so
  // position 0 is the start of in[1].
  I64 position = -64;
  I64 carried = 64 * static_cast<I64>(in[0]);
  I64 read = 1;
  for (int i = 0; i < n; ++i) {
    const I64 end = position + b;
    // Whole samples between the two boundaries. With 10 20 30 40 50 into two outputs, b is 160 and
    // the first end is 96: 1 - (-1) - 1 = 1 whole sample. The sum is 640 + 1280 + 30 * 32 = 2880,
    // and (2 * 2880 / 5) >> 6 gives 18, where AreaReduceRow16 gives 17.
    const I64 whole = floor64(end) - floor64(position) - 1;
    I64 sum = carried;
    for (I64 k = 0; k < whole; ++k, ++read) sum += 64 * static_cast<I64>(read < m ? in[read] : 0);
    const I64 weight = end & 63;
    const I64 boundary = read < m ? in[read] : 0;
    ++read;
    sum += boundary * weight;
    // The two weights add up to 64, so a sample split between two outputs counts exactly once in
    // total.
    carried = boundary * (64 - weight);
    out[i] = static_cast<std::uint16_t>(std::min<I64>(((static_cast<I64>(n) * sum) / m) >> 6, 0xFFFF));
    position = end;
  }
}

// ---- frame reducers --------------------------------------------------------------

bool ResizeYuvImagePlain(CYuvImage& destination, CYuvImage& source) {
  if (!Compatible(destination, source)) return false;
  const int sub = source.GetSubType();
  // Growth in one direction is enough: 640x480 to 320x960 leaves the reducers and uses
  // ResamplePlane8 for both directions.
  if (Grows(destination.GetWidth(), destination.GetHeight(), source.GetWidth(), source.GetHeight())) {
    for (int p = 0; p < PlaneCount(sub); ++p) {
      const PlaneSize s = PlaneOf(sub, source.GetWidth(), source.GetHeight(), p);
      const PlaneSize d = PlaneOf(sub, destination.GetWidth(), destination.GetHeight(), p);
      if (Empty(s) || Empty(d)) continue;
      ResamplePlane8(PlaneBase(destination, p), PlaneBase(source, p), d.width, d.height, s.width, s.height);
    }
    return true;
  }
  ReduceFrame<CDoublePlaneReducer>(destination, source);
  return true;
}

bool ResizeYuvImageInteger(CYuvImage& destination, CYuvImage& source) {
  if (!Compatible(destination, source)) return false;
  if (Grows(destination.GetWidth(), destination.GetHeight(), source.GetWidth(), source.GetHeight())) {
    return ResizeYuvImagePlain(destination, source);
  }
  ReduceFrame<CIntegerPlaneReducer>(destination, source);
  return true;
}

bool ResizeYuvFromRowsPlain(int sourceWidth, int sourceHeight, CYuvImage& destination,
                            ImageRowSource rowSource, void* userData) {
  return ReduceFromRows<CDoublePlaneReducer>(sourceWidth, sourceHeight, destination, rowSource, userData);
}

bool ResizeYuvFromRowsInteger(int sourceWidth, int sourceHeight, CYuvImage& destination,
                              ImageRowSource rowSource, void* userData) {
  return ReduceFromRows<CIntegerPlaneReducer>(sourceWidth, sourceHeight, destination, rowSource, userData);
}

// Both tables keep the same order, so a CPU level uses the same arithmetic for whole images and
// for rows.
const std::array<ResizeYuvImageRoutine, kCpuLevelCount> ResizeYuvImageTable = {
    ResizeYuvImagePlain, ResizeYuvImageInteger, ResizeYuvImagePlain};
const std::array<ResizeYuvFromRowsRoutine, kCpuLevelCount> ResizeYuvFromRowsTable = {
    ResizeYuvFromRowsPlain, ResizeYuvFromRowsInteger, ResizeYuvFromRowsPlain};
