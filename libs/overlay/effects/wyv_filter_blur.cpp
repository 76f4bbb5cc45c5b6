/*
 * Blurs 32-bit frames with a box filter. Setup stores the frame size and prepares the column sums
 * that Work hands to the filter as scratch space. Work derives the box size from the stored value
 * on each call, so a new value needs no new Setup.
 */
#include "libs/overlay/effects/wyv_filter_blur.h"

#include "libs/overlay/effects/box_blur.h"
#include "libs/overlay/effects/single_value_stream.h"

namespace overlay {

HRESULT CWyvFilterBlur::get_Blur(std::int32_t* value) const {
  if (value == nullptr) return E_POINTER;
  *value = blur_;
  return S_OK;
}

HRESULT CWyvFilterBlur::put_Blur(std::int32_t value) {
  if (value < 0 || value > 100) return E_INVALIDARG;
  blur_ = value;
  return S_OK;
}

HRESULT CWyvFilterBlur::Load(IStream* stream) { return LoadSingleValue(stream, &blur_); }
HRESULT CWyvFilterBlur::Save(IStream* stream) const { return SaveSingleValue(stream, blur_); }

void CWyvFilterBlur::Setup(int width, int height) {
  setUp_ = true;
  sizeChanged_ = width != width_ || height != height_;
  if (!sizeChanged_) return;
  width_ = width;
  height_ = height;
  // A negative width counts as 0; cast directly, it would become a huge size.
  columnSums_.assign(static_cast<std::size_t>(width > 0 ? width : 0), 0);
}

HRESULT CWyvFilterBlur::Work(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) {
  if (!setUp_) return S_OK;
  if (input.pixels == nullptr || output.pixels == nullptr) return E_POINTER;
  if (input.width < width_ || input.height < height_ || output.width < width_ || output.height < height_)
    return E_INVALIDARG;
  if (!KeepGoing(keepGoing)) return S_OK;
  boxSize_ = BlurBoxSize(blur_);
  // Cut to the set-up size but with the input's own stride, so rows of a larger input stay in
  // step.
  const ArgbView area{input.pixels, width_, height_, input.stride};
  BoxBlur(area, output, boxSize_, columnSums_);
  return S_OK;
}

int CWyvFilterBlur::FastRadius(std::int32_t blur, int width) {
  // Both inner divisions truncate before the product: blur 75 and width 1925 give 37 x 192 / 100 =
  // 71.
  const long long radius = (static_cast<long long>(blur / 2) * (width / 10)) / 100;
  return radius < 1 ? 1 : static_cast<int>(radius);
}

}  // namespace overlay
