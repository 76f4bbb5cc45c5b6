/*
 * Lends a locked region of a surface to callers as premultiplied rows, pointing either into the
 * surface's own memory or into a tightly packed copy, and supplies the row arithmetic used on such
 * samples. Open takes the lock and fills rows_, which is usable only while the reader or writer
 * object lives. A writer that worked on a copy needs Commit afterwards, or its samples do not
 * reach the surface. The compositing kernels run an AVX2 loop when the processor has it and scalar
 * code otherwise, with the same rounding, so the result does not depend on the path taken.
 */
#include "components/dxtransform/dx_pixel_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "components/dxtransform/dx_surface.h"

namespace dxtransform {
namespace {

// round(v / 255) for v up to 255 * 255.
inline std::uint32_t Div255(std::uint32_t v) {
  // Adding 128 makes the result round to nearest, and adding v >> 8 corrects a division by 256
  // into one by 255. For 200 * 127 = 25400 the steps give 25528, 25627 and then 100 (the exact
  // quotient is 99.6).
  v += 128;
  return (v + (v >> 8)) >> 8;
}

}  // namespace

HRESULT CSurfaceReader::Open(IDXSurface* surface, const RECT* region) {
  if (!surface) return E_POINTER;
  HRESULT hr = surface->LockSurface(region, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&lock_.p),
                                    nullptr);
  if (FAILED(hr)) return hr;
  ULONG width = 0;
  ULONG height = 0;
  lock_->GetLockedSize(&width, &height);
  // The rows are borrowed from the surface here, so copy_ stays empty and lock_ must be held for
  // as long as they are read.
  if (const PixelRowsOut* own = OwnPremultipliedRows(lock_)) {
    rows_ = {own->first, own->width, own->height, own->stride};
    return S_OK;
  }
  copy_.assign(static_cast<std::size_t>(width) * height, DXPMSAMPLE{});
  for (ULONG y = 0; y < height; ++y) {
    lock_->MoveToRow(y);
    lock_->UnpackPremult(copy_.data() + static_cast<std::size_t>(y) * width, width, FALSE);
  }
  rows_ = {copy_.data(), static_cast<int>(width), static_cast<int>(height), static_cast<std::ptrdiff_t>(width)};
  return S_OK;
}

// `keep` matters only for the copy: rows used in place still hold the surface's old samples even
// when it is false, while a fresh copy is transparent. A caller that passes false must therefore
// write every sample itself.
HRESULT CSurfaceWriter::Open(IDXSurface* surface, const RECT& region, bool keep) {
  if (!surface) return E_POINTER;
  HRESULT hr = surface->LockSurface(&region, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                    reinterpret_cast<void**>(&lock_.p), nullptr);
  if (FAILED(hr)) return hr;
  if (const PixelRowsOut* own = OwnPremultipliedRows(lock_)) {
    rows_ = *own;
    return S_OK;
  }
  ULONG width = 0;
  ULONG height = 0;
  lock_->GetLockedSize(&width, &height);
  copy_.assign(static_cast<std::size_t>(width) * height, DXPMSAMPLE{});
  if (keep) {
    for (ULONG y = 0; y < height; ++y) {
      lock_->MoveToRow(y);
      lock_->UnpackPremult(copy_.data() + static_cast<std::size_t>(y) * width, width, FALSE);
    }
  }
  rows_ = {copy_.data(), static_cast<int>(width), static_cast<int>(height), static_cast<std::ptrdiff_t>(width)};
  return S_OK;
}

void CSurfaceWriter::Commit() {
  // An empty copy_ means the samples were written in place (or there are none), so there is
  // nothing to pack back.
  if (!lock_ || copy_.empty()) return;
  for (int y = 0; y < rows_.height; ++y) {
    lock_->MoveToRow(static_cast<ULONG>(y));
    lock_->PackPremultAndMove(rows_.Row(y), static_cast<ULONG>(rows_.width));
  }
}

namespace {

// Eight samples at a time: each sample's alpha (byte 3) spread over its
// four bytes, products in 16-bit lanes, round(v / 255) as
// (v + 128 + ((v + 128) >> 8)) >> 8.
__attribute__((target("avx2"))) __m256i SpreadAlpha(__m256i samples) {
  // The shuffle works within each 128-bit half, so the same indices 3, 7, 11, 15 appear twice.
  const __m256i spread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7,
                                          7, 11, 11, 11, 11, 15, 15, 15, 15);
  return _mm256_shuffle_epi8(samples, spread);
}

// The largest intermediate, 255 * 255 + 128 + 254 = 65407, still fits an unsigned 16-bit lane.
// Unpacking and packing both work per 128-bit half, so the bytes come back in their original
// order.
__attribute__((target("avx2"))) __m256i MultiplyDiv255(__m256i a, __m256i b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(128);
  __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)), half);
  __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)), half);
  low = _mm256_srli_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), 8);
  high = _mm256_srli_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), 8);
  return _mm256_packus_epi16(low, high);
}

__attribute__((target("avx2"))) int OverRowAvx2(const DXPMSAMPLE* top, const DXPMSAMPLE* under, DXPMSAMPLE* out,
                                                int count) {
  const __m256i all = _mm256_set1_epi8(static_cast<char>(0xFF));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i));
    const __m256i keep = _mm256_sub_epi8(all, SpreadAlpha(t));
    // The saturating add matches the clamp to 255 in OverRow's scalar loop. Both inputs are loaded
    // before the store, which lets out be the same row as under.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_adds_epu8(t, MultiplyDiv255(u, keep)));
  }
  // The number of samples done, a multiple of 8; the caller finishes the rest. For a count of 20
  // this is 16, leaving 4.
  return i;
}

__attribute__((target("avx2"))) int MaskRowAvx2(const DXPMSAMPLE* in, const DXPMSAMPLE* mask, DXPMSAMPLE* out,
                                                int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), MultiplyDiv255(s, SpreadAlpha(m)));
  }
  return i;
}

// Set during static initialisation. A kernel called earlier than that sees false and takes the
// plain path, with the same results.
const bool g_avx2 = __builtin_cpu_supports("avx2");

// Forced inline so that the loop is compiled with the instruction set of each function that calls
// it. The weight must lie in 0..255 to stay within Div255's range; 255 leaves the samples
// unchanged.
[[gnu::always_inline]] inline void ScaleRowBody(const DXPMSAMPLE* in, int weight, DXPMSAMPLE* out, int count) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(in);
  auto* o = reinterpret_cast<std::uint8_t*>(out);
  const auto w = static_cast<std::uint32_t>(weight);
  for (int i = 0; i < count * 4; ++i) o[i] = static_cast<std::uint8_t>(Div255(s[i] * w));
}

__attribute__((target("avx2"))) void ScaleRowAvx2(const DXPMSAMPLE* in, int weight, DXPMSAMPLE* out, int count) {
  ScaleRowBody(in, weight, out, count);
}

}  // namespace

bool HasAvx2() { return g_avx2; }

void OverRow(const DXPMSAMPLE* top, const DXPMSAMPLE* under, DXPMSAMPLE* out, int count) {
  const int done = g_avx2 ? OverRowAvx2(top, under, out, count) : 0;
  const auto* t = reinterpret_cast<const std::uint8_t*>(top);
  const auto* u = reinterpret_cast<const std::uint8_t*>(under);
  auto* o = reinterpret_cast<std::uint8_t*>(out);
  for (int i = done; i < count; ++i) {
    const std::uint32_t keep = 255u - t[4 * i + 3];
    for (int c = 0; c < 4; ++c) {
      // The sum passes 255 only when a colour byte of top exceeds its alpha; without the clamp the
      // cast would wrap it to a dark value.
      o[4 * i + c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, t[4 * i + c] + Div255(u[4 * i + c] * keep)));
    }
  }
}

void MaskRow(const DXPMSAMPLE* in, const DXPMSAMPLE* mask, DXPMSAMPLE* out, int count) {
  const int done = g_avx2 ? MaskRowAvx2(in, mask, out, count) : 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(in);
  const auto* m = reinterpret_cast<const std::uint8_t*>(mask);
  auto* o = reinterpret_cast<std::uint8_t*>(out);
  for (int i = done; i < count; ++i) {
    const std::uint32_t a = m[4 * i + 3];
    for (int c = 0; c < 4; ++c) o[4 * i + c] = static_cast<std::uint8_t>(Div255(s[4 * i + c] * a));
  }
}

void ScaleRow(const DXPMSAMPLE* in, int weight, DXPMSAMPLE* out, int count) {
  if (g_avx2) {
    ScaleRowAvx2(in, weight, out, count);
  } else {
    ScaleRowBody(in, weight, out, count);
  }
}

}  // namespace dxtransform
