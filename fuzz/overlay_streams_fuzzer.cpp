// The overlay effects' storage streams. The first byte picks the effect
// (colour key, blur, brightness, colour plate, scale, sub-picture,
// title), the rest is its stream. Load answers S_OK, the short-read code
// or (colour plate) E_FAIL for another magic; a loaded effect saves a
// stream that loads back to the same bytes, and renders a small frame
// whatever its values (the sub-picture when its layer is small; a layer
// past the limit or with a negative border or softness is refused before
// anything is allocated; the title when its box and text are small).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/effects/effect_stream.h"
#include "libs/overlay/effects/picture/perspective_warp.h"
#include "libs/overlay/effects/picture/sub_picture.h"
#include "libs/overlay/effects/picture/wyv_filter_scale.h"
#include "components/dxtransform/dx_transform_factory.h"
#include "platform/com/com_runtime.h"
#include "libs/overlay/effects/title/text_plate.h"
#include "libs/overlay/effects/wyv_filter_blur.h"
#include "libs/overlay/effects/wyv_filter_brightness.h"
#include "fuzz/stream_fuzz_support.h"
#include "platform/com/com_ptr.h"

namespace {

std::vector<std::uint8_t> Bytes(IStream* stream) {
  CComPtr<IMemoryStreamBlock> block;
  if (FAILED(stream->QueryInterface(IID_OF<IMemoryStreamBlock>(), reinterpret_cast<void**>(&block.p)))) std::abort();
  return {block->Data(), block->Data() + block->Size()};
}

struct SubPictureSides {
  std::int64_t width, height;
};
SubPictureSides Sides(const overlay::SubPictureBlock& b) {
  const std::int64_t margin = 2 * (static_cast<std::int64_t>(b.border) + b.soft);
  return {b.width + margin, b.height + margin};
}

template <class Effect>
void RoundTrip(const Effect& effect) {
  CComPtr<IStream> saved;
  CreateMemoryStream(&saved);
  if (effect.Save(saved) != S_OK) std::abort();
  const std::vector<std::uint8_t> first = Bytes(saved);
  Effect again;
  if (again.Load(MemoryStreamOver(first.data(), first.size())) != S_OK) std::abort();
  CComPtr<IStream> resaved;
  CreateMemoryStream(&resaved);
  if (again.Save(resaved) != S_OK || Bytes(resaved) != first) std::abort();
}

// The sub-picture on the transform platform's objects: small layers are
// composed, oversized ones refused.
void RenderSubPicture(overlay::CSubPicture& picture) {
  static const bool registered = RegisterDxTransformClasses() == S_OK;
  if (!registered) std::abort();
  static overlay::CSharedTransforms transforms;
  CComPtr<IDXTransformFactory> transformFactory;
  CComPtr<IDXSurfaceFactory> factory;
  if (CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                       reinterpret_cast<void**>(&transformFactory.p)) != S_OK ||
      transformFactory->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&factory.p)) != S_OK)
    std::abort();
  const SubPictureSides sides = Sides(picture.block());
  // A negative border or softness (a stream's, the properties refuse them)
  // makes no layer: refused as an oversized one is.
  const bool oversized = picture.block().border < 0 || picture.block().soft < 0 ||
                         sides.width > overlay::CSubPicture::kMaxLayerSide ||
                         sides.height > overlay::CSubPicture::kMaxLayerSide;
  const bool small = !oversized && sides.width <= 64 && sides.height <= 64 && picture.block().soft <= 8;
  if (!small && !oversized) return;
  const SIZE size{16, 8};
  CComPtr<IDXSurface> input;
  CComPtr<IDXSurface> output;
  if (factory->CreateSurface(&size, &DXFORMAT_PMARGB32, IID_IDXSurface, reinterpret_cast<void**>(&input.p)) != S_OK ||
      factory->CreateSurface(&size, &DXFORMAT_PMARGB32, IID_IDXSurface, reinterpret_cast<void**>(&output.p)) != S_OK)
    std::abort();
  const HRESULT hr = picture.Render(input, output, factory, transforms);
  const bool nothingToShow = picture.block().alpha <= 0 || picture.block().width <= 0 || picture.block().height <= 0;
  if (oversized && !nothingToShow && hr != E_OUTOFMEMORY) std::abort();
  if (small && hr != S_OK) std::abort();
}

void CheckLoad(HRESULT hr, bool magicChecked) {
  if (hr != S_OK && hr != overlay::E_EFFECT_STREAM_SHORT && !(magicChecked && hr == E_FAIL)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int which = data[0] % 7;
  CComPtr<IStream> stream = MemoryStreamOver(data + 1, size - 1);
  std::vector<std::uint32_t> in(16 * 8, 0x80402010), out(16 * 8, 0);
  const overlay::ArgbView view{in.data(), 16, 8, 16};
  const overlay::ArgbTarget target{out.data(), 16, 8, 16};
  switch (which) {
    case 0: {
      overlay::CColorKey key;
      const HRESULT hr = key.Load(stream);
      CheckLoad(hr, false);
      if (hr == S_OK) RoundTrip(key);
      key.Setup(16, 8);
      if (key.Work(view, target) != S_OK) std::abort();
      break;
    }
    case 1: {
      overlay::CWyvFilterBlur blur;
      const HRESULT hr = blur.Load(stream);
      CheckLoad(hr, false);
      if (hr == S_OK) RoundTrip(blur);
      blur.Setup(16, 8);
      if (blur.Work(view, target) != S_OK || blur.BoxSize() < 3 || blur.BoxSize() > 12) std::abort();
      break;
    }
    case 2: {
      overlay::CWyvFilterBrightness brightness;
      const HRESULT hr = brightness.Load(stream);
      CheckLoad(hr, false);
      if (hr == S_OK) RoundTrip(brightness);
      brightness.Setup(16, 8);
      if (brightness.Work(view, target) != S_OK) std::abort();
      break;
    }
    case 4: {
      overlay::CWyvFilterScale scale;
      const HRESULT hr = scale.Load(stream);
      CheckLoad(hr, false);
      if (hr == S_OK) RoundTrip(scale);
      const std::vector<std::uint32_t> before = out;
      if (!overlay::WarpPerspective({in.data(), 16, 8, 16}, {out.data(), 16, 8, 16}, scale.Corners(16, 8)) &&
          out != before)
        std::abort();  // a degenerate quad warps nothing
      break;
    }
    case 5: {
      overlay::CSubPicture picture;
      const HRESULT hr = picture.Load(stream);
      CheckLoad(hr, false);
      if (hr == S_OK) RoundTrip(picture);
      RenderSubPicture(picture);
      break;
    }
    case 3: {
      overlay::CColorPlate plate;
      const HRESULT hr = plate.Load(stream);
      CheckLoad(hr, true);
      if (hr == S_OK) RoundTrip(plate);
      plate.Setup(16, 8);
      if (plate.Work(target) != S_OK) std::abort();
      const auto r = plate.LastPlate();
      if (r.left < 0 || r.top < 0 || r.width < 0 || r.height < 0 || r.left + r.width > 16 || r.top + r.height > 8)
        std::abort();
      break;
    }
    case 6: {
      // The title: a stream without header is read from its start, a text
      // length of 65536 or more is short; the block's text stays within
      // its 1023 bytes. Small boxes are rendered and composed.
      overlay::CTextPlate title;
      const HRESULT hr = title.Load(stream);
      CheckLoad(hr, false);
      if (hr == S_OK) RoundTrip(title);
      if (strnlen(title.block().text, sizeof title.block().text) > 1023) std::abort();
      const auto& b = title.block();
      if (b.width >= 0 && b.height >= 0 && b.width <= 256 && b.height <= 256 && b.soft >= 0 && b.soft <= 16 &&
          b.rasterHeight >= -64 && b.rasterHeight <= 64 && title.SourceText().size() <= 64) {
        const HRESULT work = title.Work(target);
        if (work != S_OK && work != E_OUTOFMEMORY) std::abort();
      }
      break;
    }
  }
  return 0;
}
