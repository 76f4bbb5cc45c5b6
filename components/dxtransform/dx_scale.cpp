/*
 * Resizes premultiplied samples to a given full size while computing only a requested region of
 * the result. ScalePixels picks a plain copy, area averaging or linear interpolation, and the
 * latter two work in separate horizontal and vertical passes driven by tables of source indices
 * and weights. The tables cover the whole output size and are indexed by region coordinates, so
 * regions computed separately fit together without seams. The transform methods keep the scales,
 * clip and fitted size, changing them under LockForChange and then calling Changed; WorkProc
 * derives the full size from them and runs the scaling between opening the surfaces and Commit.
 */
#include "components/dxtransform/dx_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace dxtransform {
namespace {

// Linear interpolation with the sample centres aligned (source position
// (x + 0.5) * in / out - 0.5, clamped to the edge samples), 11-bit weights.
struct LinearTap {
  // The left or upper of the two samples blended, always within the source.
  int index;
  int weight;  // of the next sample, of 2048
};

// Both sizes must be positive. For in = 2 and out = 4 the positions are -0.25, 0.25, 0.75 and
// 1.25, giving {0, 0}, {0, 512}, {0, 1536} and {1, 0}.
std::vector<LinearTap> LinearTaps(int in, int out) {
  std::vector<LinearTap> taps(static_cast<std::size_t>(out));
  const double step = static_cast<double>(in) / out;
  for (int x = 0; x < out; ++x) {
    double position = (x + 0.5) * step - 0.5;
    int index = static_cast<int>(std::floor(position));
    double fraction = position - index;
    // Before the first sample centre floor gives -1; the fraction belongs to that index and has to
    // be dropped along with it.
    if (index < 0) {
      index = 0;
      fraction = 0;
    }
    if (index >= in - 1) {
      index = in - 1;
      fraction = 0;
    }
    taps[static_cast<std::size_t>(x)] = {index, static_cast<int>(std::lround(fraction * 2048))};
  }
  return taps;
}

// One source row interpolated horizontally into 4 lanes a sample, for
// output columns [first, first + count).
void InterpolateRow(const DXPMSAMPLE* row, int inWidth, const LinearTap* taps, int first, int count,
                    std::int32_t* lanes) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
  for (int x = 0; x < count; ++x) {
    const LinearTap& tap = taps[first + x];
    const int i = tap.index;
    // The last sample has no right neighbour. Its weight is 0, so the clamp only keeps the read
    // inside the row.
    const int next = std::min(i + 1, inWidth - 1);
    const int w = tap.weight;
    for (int c = 0; c < 4; ++c) {
      // The lanes keep the 11 weight bits unrounded, up to 255 * 2048 = 522240; BlendRowsBody
      // rounds once at the end.
      lanes[x * 4 + c] = bytes[i * 4 + c] * (2048 - w) + bytes[next * 4 + c] * w;
    }
  }
}

// Two 11-bit weights make 22 fraction bits, and 1 << 21 is half a level. The largest sum, 522240 *
// 2048 + (1 << 21), stays below 2^31. Halfway between 0 and 255 (weight 1024) the sum is exactly 1
// << 29, which gives 128.
[[gnu::always_inline]] inline void BlendRowsBody(const std::int32_t* a, const std::int32_t* b, int weight, int count,
                                                 std::uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint8_t>((a[i] * (2048 - weight) + b[i] * weight + (1 << 21)) >> 22);
  }
}

// Built for AVX2 and plain, picked at the call (see HasAvx2).
__attribute__((target("avx2"))) void BlendRowsAvx2(const std::int32_t* a, const std::int32_t* b, int weight,
                                                   int count, std::uint8_t* out) {
  BlendRowsBody(a, b, weight, count, out);
}

void BlendRows(const std::int32_t* a, const std::int32_t* b, int weight, int count, std::uint8_t* out) {
  if (HasAvx2()) {
    BlendRowsAvx2(a, b, weight, count, out);
  } else {
    BlendRowsBody(a, b, weight, count, out);
  }
}

// Keeps the two source rows in use already interpolated across, since when enlarging several
// output rows fall between the same pair. loadedA and loadedB hold the source row in each buffer,
// and -1 matches no row.
void ScaleLinear(const PixelRows& source, int width, int height, const RECT& region, const PixelRowsOut& target) {
  const std::vector<LinearTap> xs = LinearTaps(source.width, width);
  const std::vector<LinearTap> ys = LinearTaps(source.height, height);
  const int count = region.right - region.left;
  std::vector<std::int32_t> rowA(static_cast<std::size_t>(count) * 4);
  std::vector<std::int32_t> rowB(rowA.size());
  int loadedA = -1;
  int loadedB = -1;
  for (int y = region.top; y < region.bottom; ++y) {
    const int i = ys[static_cast<std::size_t>(y)].index;
    const int next = std::min(i + 1, source.height - 1);
    if (loadedA != i) {
      // Moving down by one source row turns the old lower row into the upper one, so the buffers
      // are swapped and only one new row has to be interpolated.
      if (loadedB == i) {
        std::swap(rowA, rowB);
        std::swap(loadedA, loadedB);
      } else {
        InterpolateRow(source.Row(i), source.width, xs.data(), region.left, count, rowA.data());
        loadedA = i;
      }
    }
    if (loadedB != next) {
      InterpolateRow(source.Row(next), source.width, xs.data(), region.left, count, rowB.data());
      loadedB = next;
    }
    BlendRows(rowA.data(), rowB.data(), ys[static_cast<std::size_t>(y)].weight, count * 4,
              reinterpret_cast<std::uint8_t*>(target.Row(y - region.top)));
  }
}

// Area averaging: each output sample is the mean of the source area under
// it, edge samples weighted by their covered part (weights of 65536 per
// output sample). Rows are averaged down into 8-bit fractions first (over
// the whole source width, vectorised), then across.
struct AreaTaps {
  std::vector<int> first;   // first source index of each output index
  std::vector<int> count;   // source samples it covers
  std::vector<int> offset;  // into weights
  // The weights of all output indices end to end; offset and count mark out each one's run.
  std::vector<std::uint32_t> weights;
};

// Meant for out <= in. For in = 5 and out = 2 each output covers 2.5 samples: the first takes
// samples 0 to 2 with weights 26214, 26214 and 13107, and the second starts at sample 2 again with
// its other half.
AreaTaps MakeAreaTaps(int in, int out) {
  AreaTaps taps;
  const double scale = static_cast<double>(in) / out;
  for (int x = 0; x < out; ++x) {
    const double begin = x * scale;
    // Keeps rounding in the product from carrying the last span past the source.
    const double end = std::min<double>((x + 1) * scale, in);
    const int first = static_cast<int>(std::floor(begin));
    const int last = std::min(in - 1, static_cast<int>(std::ceil(end)) - 1);
    taps.first.push_back(first);
    taps.count.push_back(last - first + 1);
    taps.offset.push_back(static_cast<int>(taps.weights.size()));
    std::int64_t total = 0;
    std::size_t largest = taps.weights.size();
    for (int i = first; i <= last; ++i) {
      const double covered = std::min<double>(i + 1, end) - std::max<double>(i, begin);
      const auto w = static_cast<std::uint32_t>(std::lround(covered / scale * 65536));
      // While largest equals the size of weights, this output index has no weight yet and the
      // first one is taken.
      if (largest == taps.weights.size() || w > taps.weights[largest]) largest = taps.weights.size();
      taps.weights.push_back(w);
      total += w;
    }
    // Rounding can leave the total slightly off 65536 (65535 in the example above), and the
    // largest weight absorbs the difference. A negative difference also works, because unsigned
    // addition wraps. The exact total keeps flat colours unchanged and bounds the sums in both
    // averaging passes.
    taps.weights[largest] += static_cast<std::uint32_t>(65536 - total);
  }
  return taps;
}

// Adds whole rows one after another so that the inner loop runs over adjacent bytes. With weights
// totalling 65536 a sum is at most 65536 * 255, and dropping 8 bits leaves at most 65280, which
// fits 16 bits with 8 of them as fraction.
[[gnu::always_inline]] inline void AverageDownBody(const std::uint8_t* const* rows, const std::uint32_t* weights,
                                                   int taps, int count, std::uint32_t* sums, std::uint16_t* out) {
  std::fill(sums, sums + count, 0u);
  for (int j = 0; j < taps; ++j) {
    const std::uint8_t* row = rows[j];
    const std::uint32_t w = weights[j];
    for (int i = 0; i < count; ++i) sums[i] += w * row[i];
  }
  for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>((sums[i] + 128) >> 8);
}

__attribute__((target("avx2"))) void AverageDownAvx2(const std::uint8_t* const* rows, const std::uint32_t* weights,
                                                     int taps, int count, std::uint32_t* sums, std::uint16_t* out) {
  AverageDownBody(rows, weights, taps, count, sums, out);
}

void AverageDown(const std::uint8_t* const* rows, const std::uint32_t* weights, int taps, int count,
                 std::uint32_t* sums, std::uint16_t* out) {
  if (HasAvx2()) {
    AverageDownAvx2(rows, weights, taps, count, sums, out);
  } else {
    AverageDownBody(rows, weights, taps, count, sums, out);
  }
}

// Takes the rows made by AverageDown. The 8 fraction bits and the 16 weight bits make the final
// shift 24, with 1 << 23 for rounding. The largest sum, 65536 * 65280 + (1 << 23), only just fits
// 32 unsigned bits, so weights adding up to more could overflow it.
void AverageAcross(const std::uint16_t* row, const AreaTaps& taps, int first, int count, std::uint8_t* out) {
  for (int x = 0; x < count; ++x) {
    const auto index = static_cast<std::size_t>(first + x);
    const std::uint16_t* from = row + 4 * taps.first[index];
    const std::uint32_t* w = taps.weights.data() + taps.offset[index];
    std::uint32_t sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < taps.count[index]; ++k) {
      for (int c = 0; c < 4; ++c) sum[c] += w[k] * from[4 * k + c];
    }
    for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<std::uint8_t>((sum[c] + (1u << 23)) >> 24);
  }
}

// Each output row averages its source rows over the full source width, even for a narrow region,
// because the pass across may read any column. A source row that straddles two output rows is read
// for both.
void ScaleArea(const PixelRows& source, int width, int height, const RECT& region, const PixelRowsOut& target) {
  const AreaTaps across = MakeAreaTaps(source.width, width);
  const AreaTaps down = MakeAreaTaps(source.height, height);
  const int sourceBytes = source.width * 4;
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(sourceBytes));
  std::vector<std::uint16_t> averaged(static_cast<std::size_t>(sourceBytes));
  std::vector<const std::uint8_t*> rows;
  for (int y = region.top; y < region.bottom; ++y) {
    const auto index = static_cast<std::size_t>(y);
    rows.clear();
    for (int k = 0; k < down.count[index]; ++k) {
      rows.push_back(reinterpret_cast<const std::uint8_t*>(source.Row(down.first[index] + k)));
    }
    AverageDown(rows.data(), down.weights.data() + down.offset[index], down.count[index], sourceBytes, sums.data(),
                averaged.data());
    AverageAcross(averaged.data(), across, region.left, region.right - region.left,
                  reinterpret_cast<std::uint8_t*>(target.Row(y - region.top)));
  }
}

}  // namespace

// `width` and `height` are the size of the whole scaled image, and `region` must lie inside it
// because it indexes the tap tables. The target's first row and column correspond to the region's
// top left corner.
void ScalePixels(const PixelRows& source, int width, int height, const RECT& region, const PixelRowsOut& target) {
  const int count = region.right - region.left;
  if (count <= 0 || region.bottom <= region.top) return;
  // An empty source has no sample to clamp to, so the region becomes transparent before any taps
  // are built.
  if (source.width <= 0 || source.height <= 0) {
    for (int y = 0; y < region.bottom - region.top; ++y) std::fill_n(target.Row(y), count, DXPMSAMPLE{});
    return;
  }
  if (width == source.width && height == source.height) {
    for (int y = region.top; y < region.bottom; ++y) {
      std::copy_n(source.Row(y) + region.left, count, target.Row(y - region.top));
    }
    return;
  }
  // Averaging is used only if neither side grows. When one side grows and the other shrinks, both
  // are interpolated.
  if (width <= source.width && height <= source.height) {
    ScaleArea(source, width, height, region, target);
  } else {
    ScaleLinear(source, width, height, region, target);
  }
}

// The cast picks the IDXTScale part of the object before the pointer becomes a void*, which can no
// longer be adjusted.
void* CDXTScale::QueryOwnInterface(REFIID riid) {
  return riid == IID_IDXTScale ? static_cast<IDXTScale*>(this) : nullptr;
}

HRESULT CDXTScale::SetScales(const float scales[2]) {
  // Written as !(x > 0) so that NaN is rejected too.
  if (!scales || !(scales[0] > 0.0f) || !(scales[1] > 0.0f)) return E_INVALIDARG;
  const auto guard = LockForChange();
  scales_[0] = scales[0];
  scales_[1] = scales[1];
  // Makes OutputSize follow the scales again instead of the fitted size. A clip set by
  // ScaleFitToSize stays in force.
  fitted_ = false;
  Changed();
  return S_OK;
}

HRESULT CDXTScale::GetScales(float scales[2]) {
  if (!scales) return E_POINTER;
  // The lock keeps the two factors a matching pair while another thread sets them. After
  // ScaleFitToSize they are the factors derived there.
  const auto guard = LockForChange();
  scales[0] = scales_[0];
  scales[1] = scales_[1];
  return S_OK;
}

// Scales the clip, or the whole input when clip is null, to `size`. The error returns come before
// any member is changed, so a failed call leaves the earlier settings in place.
HRESULT CDXTScale::ScaleFitToSize(const RECT* clip, SIZE size, BOOL keepAspect) {
  if (size.cx <= 0 || size.cy <= 0) return E_INVALIDARG;
  const auto guard = LockForChange();
  int inputWidth = 0;
  int inputHeight = 0;
  if (clip) {
    if (clip->right <= clip->left || clip->bottom <= clip->top) return E_INVALIDARG;
    inputWidth = clip->right - clip->left;
    inputHeight = clip->bottom - clip->top;
  } else if (!SurfaceSize(Input(0), &inputWidth, &inputHeight) || inputWidth == 0 || inputHeight == 0) {
    return DXTERR_UNINITIALIZED;
  }
  // A null clip also removes one set earlier. The rectangle is stored as given; SourceRegion cuts
  // it to the input when it is used.
  hasClip_ = clip != nullptr;
  if (clip) clip_ = *clip;
  scales_[0] = static_cast<float>(size.cx) / static_cast<float>(inputWidth);
  scales_[1] = static_cast<float>(size.cy) / static_cast<float>(inputHeight);
  fittedSize_ = size;
  if (keepAspect) {
    // The smaller factor makes both sides fit: 200 x 100 into 100 x 100 gives factors 0.5 and 1,
    // so 0.5 is used and the fitted size is 100 x 50. The lower bound of 1 keeps a very thin input
    // from rounding away to nothing.
    const float scale = std::min(scales_[0], scales_[1]);
    scales_[0] = scales_[1] = scale;
    fittedSize_ = {std::max(1, static_cast<int>(std::lround(inputWidth * scale))),
                   std::max(1, static_cast<int>(std::lround(inputHeight * scale)))};
  }
  fitted_ = true;
  Changed();
  return S_OK;
}

// Clamps the clip to the input's present size, which may differ from the size when the clip was
// set. A clip of 10..50 on an input 30 wide becomes 10..30, and one wholly outside becomes empty.
RECT CDXTScale::SourceRegion(int inputWidth, int inputHeight) const {
  if (!hasClip_) return {0, 0, inputWidth, inputHeight};
  return {std::clamp(clip_.left, 0, inputWidth), std::clamp(clip_.top, 0, inputHeight),
          std::clamp(clip_.right, 0, inputWidth), std::clamp(clip_.bottom, 0, inputHeight)};
}

HRESULT CDXTScale::OutputSize(int* width, int* height) {
  int inputWidth = 0;
  int inputHeight = 0;
  if (!SurfaceSize(Input(0), &inputWidth, &inputHeight)) return DXTERR_UNINITIALIZED;
  // The fitted size is returned as stored, so the float factors cannot shift it by a pixel. An
  // input must still be set, although its size is not used here.
  if (fitted_) {
    *width = fittedSize_.cx;
    *height = fittedSize_.cy;
    return S_OK;
  }
  // Halves round away from zero: 101 samples at 0.5 give 50.5 and so 51.
  const RECT region = SourceRegion(inputWidth, inputHeight);
  *width = static_cast<int>(std::lround((region.right - region.left) * static_cast<double>(scales_[0])));
  *height = static_cast<int>(std::lround((region.bottom - region.top) * static_cast<double>(scales_[1])));
  return S_OK;
}

HRESULT CDXTScale::WorkProc(const CDXTWorkInfo& info, const std::atomic<int>*) {
  int inputWidth = 0;
  int inputHeight = 0;
  if (!SurfaceSize(Input(0), &inputWidth, &inputHeight)) return DXTERR_UNINITIALIZED;
  int width = 0;
  int height = 0;
  if (HRESULT hr = OutputSize(&width, &height); FAILED(hr)) return hr;
  // The reader is opened on this region only, so row 0 and column 0 of its rows are the clip's
  // corner and ScalePixels needs no offset.
  const RECT region = SourceRegion(inputWidth, inputHeight);
  CSurfaceReader source;
  if (HRESULT hr = source.Open(Input(0), &region); FAILED(hr)) return hr;
  CSurfaceWriter target;
  if (HRESULT hr = target.Open(Output(), info.outputBounds, false); FAILED(hr)) return hr;
  // doBounds selects the part of the scaled image, while outputBounds is where it goes on the
  // output surface; the two must be of the same size. Commit has to follow, since the samples may
  // so far be only in the writer's copy.
  ScalePixels(source.Rows(), width, height, info.doBounds, target.Rows());
  target.Commit();
  return S_OK;
}

}  // namespace dxtransform
