/*
 * Draws a picture onto a four-cornered target over what an output surface already holds. The nine
 * values in block_ drive it: the setters and Load change them, Save writes them out, and Corners
 * turns them into a quadrilateral. Nothing derived from them is cached, so WarpSurfaces picks up a
 * change at its next call. WarpSurfaces locks both surfaces, asks Corners for the target and hands
 * the resampling to WarpPerspective, either straight on the locked rows or through source_ and
 * destination_.
 */
#include "libs/overlay/effects/picture/wyv_filter_scale.h"

#include <cmath>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "components/dxtransform/dx_surface.h"
#include "libs/overlay/effects/effect_stream.h"
#include "platform/com/com_ptr.h"

namespace overlay {
namespace {

// Whether every sample of the rows has alpha 255: such premultiplied
// samples are their own straight values.
bool AllOpaque(const dxtransform::PixelRowsOut& rows) {
  for (int y = 0; y < rows.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(rows.Row(y));
    // ANDing a row's samples leaves 0xFF in the top byte only if each alpha is 0xFF; a single 0xFE
    // clears a bit. The colour bits are ignored.
    std::uint32_t all = 0xFFFFFFFFu;
    int x = 0;
#if defined(__SSE2__)
    __m128i lanes = _mm_set1_epi32(-1);
    // Eight samples go in per step and the scalar loop takes the rest: a width of 67 gives 64 here
    // and 3 there.
    for (; x + 8 <= rows.width; x += 8) {
      lanes = _mm_and_si128(lanes, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4))));
    }
    alignas(16) std::uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), lanes);
    all = words[0] & words[1] & words[2] & words[3];
#endif
    for (; x < rows.width; ++x) all &= row[x];
    if ((all >> 24) != 0xFFu) return false;
  }
  return true;
}

// Whether the memory of two row sets overlaps anywhere.
bool Overlap(const dxtransform::PixelRowsOut& a, const dxtransform::PixelRowsOut& b) {
  // Empty sets must leave before end() runs, which would otherwise ask for row -1.
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  const auto begin = [](const dxtransform::PixelRowsOut& r) { return reinterpret_cast<std::uintptr_t>(r.first); };
  const auto end = [](const dxtransform::PixelRowsOut& r) {
    return reinterpret_cast<std::uintptr_t>(r.Row(r.height - 1) + r.width);
  };
  // Compares half-open address ranges, so one set may begin exactly where the other ends. Gaps
  // between rows count as occupied, so interleaved rows are reported as overlapping.
  return begin(a) < end(b) && begin(b) < end(a);
}

}  // namespace

HRESULT CWyvFilterScale::put_ScaleW(std::int32_t v) {
  if (v < 0 || v > kMaxScale) return E_INVALIDARG;
  block_.scaleW = v;
  return S_OK;
}

HRESULT CWyvFilterScale::put_ScaleH(std::int32_t v) {
  if (v < 0 || v > kMaxScale) return E_INVALIDARG;
  block_.scaleH = v;
  return S_OK;
}

WarpQuad CWyvFilterScale::Corners(int width, int height) const {
  const ScaleBlock& b = block_;
  const std::int64_t w = width;
  const std::int64_t h = height;
  // The product is formed in 64 bits. With width 720, scaleW 50 gives sw 360 and margin 180; 200
  // gives 1440 and -360, putting the corners outside the frame.
  const std::int64_t sw = b.scaleW * w / 100;
  const std::int64_t sh = b.scaleH * h / 100;
  const std::int64_t mx = (w - sw) / 2;
  const std::int64_t my = (h - sh) / 2;
  WarpQuad q;
  // Skew shifts only the two top corners, perspH widens the top edge on both sides, and perspV
  // shortens the right edge from both ends.
  q.p[0] = {static_cast<double>(b.moveX + mx + b.skew - b.perspH), static_cast<double>(b.moveY + my)};
  q.p[1] = {static_cast<double>(b.moveX + w - mx + b.skew + b.perspH), static_cast<double>(b.moveY + my + b.perspV)};
  q.p[2] = {static_cast<double>(b.moveX + w - mx), static_cast<double>(b.moveY + h - my - b.perspV)};
  q.p[3] = {static_cast<double>(b.moveX + mx), static_cast<double>(b.moveY + h - my)};
  if (b.flipRot == 0) {
    // Only x changes hands, so perspV stays with p[1] and p[2] and the shortened edge ends up on
    // the left.
    std::swap(q.p[0].x, q.p[1].x);
    std::swap(q.p[2].x, q.p[3].x);
    return q;
  }
  if (b.flipRot == 1) {
    std::swap(q.p[0].y, q.p[3].y);
    std::swap(q.p[1].y, q.p[2].y);
    return q;
  }
  const double degrees = b.flipRot == 2   ? 90.0
                         : b.flipRot == 3 ? 180.0
                         : b.flipRot == 4 ? 270.0
                                          : static_cast<double>(b.rotAngle);
  if (degrees == 0) return q;
  // The turn's constant is this effect's own (not the exact pi / 180).
  const double a = degrees * 0.017453;
  const double c = std::cos(a);
  const double s = std::sin(a);
  // The pivot's x is the middle of the top edge, so skew moves it: width 100 with skew 20 turns
  // about 70. perspH cancels out.
  const double cx = (q.p[0].x + q.p[1].x) / 2;
  const double cy = (q.p[0].y + q.p[2].y) / 2;
  for (WarpPoint& p : q.p) {
    const double x = p.x - cx;
    const double y = p.y - cy;
    // At 90 degrees the constant leaves the cosine slightly above zero, and the floor makes that
    // visible: an unscaled 100 x 100 frame sends (0, 0) to (99, -1), not (100, 0).
    p = {std::floor(c * x - s * y + cx), std::floor(s * x + c * y + cy)};
  }
  return q;
}

HRESULT CWyvFilterScale::Load(IStream* stream) {
  unsigned char header[12];
  if (HRESULT hr = ReadExact(stream, header, sizeof header); FAILED(hr)) return hr;
  const std::uint32_t magic = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  if (magic != kMagic) {
    // No header: the values start at the stream's beginning.
    if (HRESULT hr = stream->Seek(-12, STREAM_SEEK_CUR, nullptr); FAILED(hr)) return hr;
  }
  if ((header[8] | header[9] << 8) != 1) return S_OK;
  std::int32_t* fields[] = {&block_.scaleW, &block_.scaleH,   &block_.moveX, &block_.moveY, &block_.flipRot,
                            &block_.rotAngle, &block_.skew, &block_.perspV, &block_.perspH};
  // Values go directly into block_ in stream order, so a read that fails midway leaves the earlier
  // fields already replaced.
  for (std::int32_t* field : fields) {
    if (HRESULT hr = ReadInt32(stream, field); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CWyvFilterScale::Save(IStream* stream) const {
  EffectStreamHeader header;
  header.magic = kMagic;
  header.version = 1;
  header.reserved = 1;
  if (HRESULT hr = WriteStreamHeader(stream, header); FAILED(hr)) return hr;
  const std::int32_t fields[] = {block_.scaleW,   block_.scaleH, block_.moveX,  block_.moveY, block_.flipRot,
                                 block_.rotAngle, block_.skew,   block_.perspV, block_.perspH};
  for (std::int32_t field : fields) {
    if (HRESULT hr = WriteInt32(stream, field); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CWyvFilterScale::WarpSurfaces(IDXSurface* input, IDXSurface* output, int width, int height) {
  if (width <= 0 || height <= 0) return S_OK;
  const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Only the sample count matters, so 720 x 576 and 576 x 720 share buffers. On a change the old
  // memory is given up before the new is requested.
  if (source_.size() != samples) {
    source_.clear();
    destination_.clear();
    source_.shrink_to_fit();
    destination_.shrink_to_fit();
    try {
      source_.resize(samples);
      destination_.resize(samples);
    } catch (const std::bad_alloc&) {
      // Clearing both resets the size test above, so the next call allocates again instead of
      // using a source_ without its destination_.
      source_.clear();
      destination_.clear();
      return E_OUTOFMEMORY;
    }
  }
  const RECT whole{0, 0, width, height};
  CComPtr<IDXARGBReadPtr> in;
  if (HRESULT hr = input->LockSurface(&whole, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&in.p),
                                      nullptr);
      FAILED(hr))
    return hr;
  CComPtr<IDXARGBReadWritePtr> out;
  if (HRESULT hr = output->LockSurface(&whole, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                       reinterpret_cast<void**>(&out.p), nullptr);
      FAILED(hr))
    return hr;
  const WarpQuad quad = Corners(width, height);
  // The platform's own premultiplied surfaces, the input opaque: its
  // samples are the straight ones and every warped sample is opaque, so the
  // warp reads and writes the locked rows in place; the output outside the
  // quadrilateral is not touched, which is what unpacking and packing it
  // back gives for premultiplied samples.
  const dxtransform::PixelRowsOut* ownIn = dxtransform::OwnPremultipliedRows(in);
  const dxtransform::PixelRowsOut* ownOut = dxtransform::OwnPremultipliedRows(out);
  // The warp reads input while writing output, so shared memory has to take the buffered route.
  if (ownIn && ownOut && ownIn->width >= width && ownIn->height >= height && ownOut->width >= width &&
      ownOut->height >= height && !Overlap(*ownIn, *ownOut) && AllOpaque(*ownIn)) {
    WarpPerspective({reinterpret_cast<const std::uint32_t*>(ownIn->first), width, height, ownIn->stride},
                    {reinterpret_cast<std::uint32_t*>(ownOut->first), width, height, ownOut->stride}, quad);
    return S_OK;
  }
  const auto rowOf = [width](std::vector<std::uint32_t>& v, int y) {
    return reinterpret_cast<DXSAMPLE*>(v.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  };
  for (int y = 0; y < height; ++y) {
    in->MoveToRow(static_cast<ULONG>(y));
    in->Unpack(rowOf(source_, y), static_cast<ULONG>(width), FALSE);
    out->MoveToRow(static_cast<ULONG>(y));
    // The output is read first because whole rows are packed back below; samples the warp leaves
    // alone must hold their old values.
    out->Unpack(rowOf(destination_, y), static_cast<ULONG>(width), FALSE);
  }
  WarpPerspective({source_.data(), width, height, width}, {destination_.data(), width, height, width}, quad);
  for (int y = 0; y < height; ++y) {
    out->MoveToRow(static_cast<ULONG>(y));
    out->PackAndMove(rowOf(destination_, y), static_cast<ULONG>(width));
  }
  return S_OK;
}

}  // namespace overlay
