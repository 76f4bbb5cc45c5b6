/*
 * Draws a scaled picture with an optional border, shape and soft edge into an output surface, and
 * keeps the settings for it in one block. The setters, Place and Load fill that block; Save writes
 * it in the newer of the two formats Load reads. Render takes a copy of it, builds same-sized
 * layers through CComposer, joins them with surface modifiers and blits the result once. The
 * setters refuse negative values but Load takes numbers as they come, so Render does its own range
 * checks.
 */
#include "libs/overlay/effects/picture/sub_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "components/dxtransform/dx_surface_dc.h"
#include "libs/overlay/effects/effect_stream.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace overlay {

// The picture keeps its centre while its size changes, and an odd size drops to the even one
// below. From posX 100 and width 200, a `v` of 101 moves posX to 150 and makes the width 100; the
// centre stays at 200.
HRESULT CSubPicture::put_Width(std::int32_t v) {
  if (v < 0) return E_INVALIDARG;
  block_.posX += block_.width / 2 - v / 2;
  block_.width = (v / 2) * 2;
  return S_OK;
}

HRESULT CSubPicture::put_Height(std::int32_t v) {
  if (v < 0) return E_INVALIDARG;
  block_.posY += block_.height / 2 - v / 2;
  block_.height = (v / 2) * 2;
  return S_OK;
}

HRESULT CSubPicture::put_Border(std::int32_t v) {
  if (v < 0) return E_INVALIDARG;
  block_.border = v;
  return S_OK;
}

// Only negatives are refused; Render treats a value above 100 as full opacity.
HRESULT CSubPicture::put_Alpha(std::int32_t v) {
  if (v < 0) return E_INVALIDARG;
  block_.alpha = v;
  return S_OK;
}

HRESULT CSubPicture::put_Soft(std::int32_t v) {
  if (v < 0) return E_INVALIDARG;
  block_.soft = v;
  return S_OK;
}

// Gives the first placement: half the frame's size, centred, so 720 x 480 gives 360 x 240 at (180,
// 120). Load sets `loaded_` too, so settings read from a stream are not overwritten here, and a
// second call changes nothing and answers false. Border and shape are left as they are.
bool CSubPicture::Place(int width, int height) {
  if (loaded_) return false;
  loaded_ = true;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  block_.soft = 0;
  block_.alpha = 100;
  block_.posX = static_cast<std::int32_t>(w >> 2);
  block_.width = static_cast<std::int32_t>(w >> 1);
  block_.posY = static_cast<std::int32_t>(h >> 2);
  block_.height = static_cast<std::int32_t>(h >> 1);
  block_.color = 0xFF0000;
  return true;
}

HRESULT CSubPicture::Load(IStream* stream) {
  unsigned char header[12];
  if (HRESULT hr = ReadExact(stream, header, sizeof header); FAILED(hr)) return hr;
  const std::uint32_t magic = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  if (magic != kMagic) {
    // Without the magic these twelve bytes are already data, so the stream goes back to let them
    // be read again as such.
    if (HRESULT hr = stream->Seek(-12, STREAM_SEEK_CUR, nullptr); FAILED(hr)) return hr;
  }
  const int version = header[8] | header[9] << 8;
  const int subVersion = header[10] | header[11] << 8;
  if (version == 2) {
    // Everything is read into locals first and stored only after the last read succeeds, so a
    // stream that ends early leaves the object's settings unchanged.
    SubPictureBlock read;
    if (HRESULT hr = ReadExact(stream, &read, sizeof read); FAILED(hr)) return hr;
    std::int32_t readShape = 0;
    if (HRESULT hr = ReadInt32(stream, &readShape); FAILED(hr)) return hr;
    std::int32_t readReserved = 0;
    // Subversion 0 has no such word in the stream; reading one would eat four bytes of whatever
    // follows.
    if (subVersion >= 1) {
      if (HRESULT hr = ReadInt32(stream, &readReserved); FAILED(hr)) return hr;
    }
    block_ = read;
    shape = readShape;
    reserved = readReserved;
    keyRecordSize_ = 32;
  } else {
    // The first format: the rectangle and the border alone.
    std::int32_t rect[5];
    if (HRESULT hr = ReadExact(stream, rect, sizeof rect); FAILED(hr)) return hr;
    block_.posX = rect[0];
    block_.posY = rect[1];
    block_.width = rect[2];
    block_.height = rect[3];
    block_.border = rect[4];
    block_.alpha = 100;
    block_.color = 0xFF0000;
    block_.soft = 0;
    shape = 0;
    keyRecordSize_ = 16;
  }
  loaded_ = true;
  return S_OK;
}

// The order must match Load's version 2 branch: header, block, shape, then the word Load expects
// from subversion 1 on.
HRESULT CSubPicture::Save(IStream* stream) const {
  EffectStreamHeader header;
  header.magic = kMagic;
  header.version = 2;
  header.reserved = 1;
  if (HRESULT hr = WriteStreamHeader(stream, header); FAILED(hr)) return hr;
  if (HRESULT hr = WriteExact(stream, &block_, sizeof block_); FAILED(hr)) return hr;
  if (HRESULT hr = WriteInt32(stream, shape); FAILED(hr)) return hr;
  return WriteInt32(stream, reserved);
}

namespace {

// The objects one frame is made of, each released when the frame ends.
class CComposer {
 public:
  CComposer(IDXSurfaceFactory* factory, CSharedTransforms& transforms, int layerWidth, int layerHeight)
      : factory_(factory), transforms_(transforms), size_{layerWidth, layerHeight} {}

  // Every surface made here has the one layer size, so layers line up without further offsets.
  // `surface` must be empty on entry, because its raw pointer is overwritten without a release.
  HRESULT NewSurface(const GUID& format, CComPtr<IDXSurface>& surface) {
    return factory_->CreateSurface(&size_, &format, IID_IDXSurface, reinterpret_cast<void**>(&surface.p));
  }
  static HRESULT Fill(IDXSurface* surface, DXSAMPLE sample, const RECT* rect = nullptr) {
    // The surface stays locked while `rw` lives; it is let go on return, before others use the
    // surface.
    CComPtr<IDXARGBReadWritePtr> rw;
    if (HRESULT hr = surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                          reinterpret_cast<void**>(&rw.p), nullptr);
        FAILED(hr))
      return hr;
    rw->FillRect(rect, sample, FALSE);
    return S_OK;
  }
  // The input scaled to (w, h) into `layer` at (at, at).
  HRESULT Scale(IDXSurface* input, IDXSurface* layer, int w, int h, int at) {
    CComPtr<IDXTransform> scale;
    if (HRESULT hr = transforms_.GetScaleTransform(&scale.p); FAILED(hr)) return hr;
    CComPtr<IDXTScale> scaling;
    if (HRESULT hr = scale->QueryInterface(IID_IDXTScale, reinterpret_cast<void**>(&scaling.p)); FAILED(hr)) return hr;
    // The transform is shared between renderers, and its inputs, outputs and fit size are state
    // inside it. The lock therefore covers everything from Setup to the clearing Setup below.
    std::lock_guard<std::mutex> hold(transforms_.ScaleLock());
    IUnknown* in[] = {input};
    IUnknown* out[] = {layer};
    HRESULT hr = scale->Setup(in, 1, out, 1, 0);
    if (SUCCEEDED(hr)) hr = scaling->ScaleFitToSize(nullptr, SIZE{w, h}, FALSE);
    const POINT placement{at, at};
    if (SUCCEEDED(hr)) hr = scale->Execute(nullptr, nullptr, &placement);
    // Runs after a failure as well, so the shared transform does not hold on to this frame's
    // surfaces; `hr` still carries the first error.
    scale->Setup(nullptr, 0, nullptr, 0, 0);
    return hr;
  }
  // `source` blurred by `radius` into a new ARGB32 layer.
  HRESULT Blur(IDXSurface* source, int radius, CComPtr<IDXSurface>& blurred) {
    if (HRESULT hr = NewSurface(DXFORMAT_PMARGB32, blurred); FAILED(hr)) return hr;
    CComPtr<IDXTransform> blur;
    if (HRESULT hr = transforms_.GetBlurTransform(&blur.p); FAILED(hr)) return hr;
    CComPtr<IDXTBlur> blurring;
    if (HRESULT hr = blur->QueryInterface(IID_IDXTBlur, reinterpret_cast<void**>(&blurring.p)); FAILED(hr)) return hr;
    std::lock_guard<std::mutex> hold(transforms_.BlurLock());
    // The radius is also state of a shared transform and is set anew under the lock each time. The
    // blurred picture comes out `radius` further right and down, which Render makes up for with
    // its origins and its final position.
    HRESULT hr = blurring->put_PixelRadius(static_cast<float>(radius));
    IUnknown* in[] = {source};
    IUnknown* out[] = {blurred.p};
    if (SUCCEEDED(hr)) hr = blur->Setup(in, 1, out, 1, 0);
    if (SUCCEEDED(hr)) hr = blur->Execute(nullptr, nullptr, nullptr);
    blur->Setup(nullptr, 0, nullptr, 0, 0);
    return hr;
  }
  // One combination of two surfaces. The background may be null, and `origin` counts only when
  // `withOrigin` is set. Under the alpha mask operation the background gives only its alpha, which
  // scales the foreground.
  struct Modify {
    IDXSurface* background = nullptr;
    IDXSurface* foreground = nullptr;
    POINT origin{0, 0};
    bool withOrigin = false;
    DWORD operation = DXSURFMOD_COMP_OVER;
    float opacity = 1.0f;
  };
  HRESULT Modifier(const Modify& m, CComPtr<IDXSurface>& result) {
    CComPtr<IDXSurfaceModifier> modifier;
    if (HRESULT hr = CoCreateInstance(CLSID_DXSurfaceModifier, nullptr, CLSCTX_INPROC_SERVER, IID_IDXSurfaceModifier,
                                      reinterpret_cast<void**>(&modifier.p));
        FAILED(hr))
      return hr;
    if (m.background) {
      if (HRESULT hr = modifier->SetBackground(m.background); FAILED(hr)) return hr;
    }
    if (HRESULT hr = modifier->SetForeground(m.foreground, FALSE, m.withOrigin ? &m.origin : nullptr); FAILED(hr))
      return hr;
    if (HRESULT hr = modifier->SetCompositeOperation(m.operation); FAILED(hr)) return hr;
    if (HRESULT hr = modifier->SetOpacity(m.opacity); FAILED(hr)) return hr;
    // The modifier is handed on as a surface, so one result can be the foreground or background of
    // the next. `result` must be empty, as in NewSurface.
    return modifier->QueryInterface(IID_IDXSurface, reinterpret_cast<void**>(&result.p));
  }
  // A white-keyed RGB32 surface with one black shape, copied to ARGB32
  // with the white turned transparent.
  HRESULT ShapeMask(int shape, const RECT& box, int cornerW, int cornerH, const POINT (&diamond)[4],
                    CComPtr<IDXSurface>& mask) {
    // RGB32 carries no alpha, so the drawn shape can only be told from its surroundings by colour;
    // the white key supplies the alpha in the copy.
    CComPtr<IDXSurface> keyed;
    if (HRESULT hr = NewSurface(DXFORMAT_RGB32, keyed); FAILED(hr)) return hr;
    const DXSAMPLE white{255, 255, 255, 255};
    if (HRESULT hr = Fill(keyed, white); FAILED(hr)) return hr;
    dxtransform::CDXSurfaceDC dc(keyed);
    HRESULT hr = S_OK;
    if (shape == 1) hr = dc.RoundRect(box, cornerW, cornerH);
    if (shape == 2) hr = dc.Ellipse(box);
    if (shape == 3) hr = dc.Polygon(diamond, 4);
    if (FAILED(hr)) return hr;
    return dxtransform::CopySurfaceFormat(factory_, keyed, DXFORMAT_PMARGB32, &white, &mask.p);
  }

 private:
  IDXSurfaceFactory* factory_;
  CSharedTransforms& transforms_;
  SIZE size_;
};

}  // namespace

namespace {

// A layer's corner: a stream's position moved by its margin, kept within an
// int (a position that far out is off every picture either way).
LONG Placed(std::int32_t position, std::int64_t margin) {
  // The sum is formed in 64 bits: position -2147483648 with margin -14 stays at the lowest value
  // and does not wrap round to the far right.
  return static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{position} + margin, std::numeric_limits<LONG>::min(),
                                                     std::numeric_limits<LONG>::max()));
}

}  // namespace

HRESULT CSubPicture::Render(IDXSurface* input, IDXSurface* output, IDXSurfaceFactory* factory,
                            CSharedTransforms& transforms) {
  if (!input || !output || !factory) return E_POINTER;
  RECT inputBounds{};
  if (HRESULT hr = input->GetBounds(&inputBounds); FAILED(hr)) return hr;
  // Clearing comes before the early exits, so a frame without a picture still leaves an empty
  // output, not the previous contents.
  if (HRESULT hr = CComposer::Fill(output, DXSAMPLE{}); FAILED(hr)) return hr;
  const SubPictureBlock b = block_;
  const int currentShape = shape;
  // No opacity, or a stream's negative one (the property refuses it): no
  // picture.
  if (b.alpha <= 0) return S_OK;
  // 64-bit sums, since a stream's width, border and softness may each be near the top of an int.
  const std::int64_t W = b.width, H = b.height, B = b.border, S = b.soft;
  if (W <= 0 || H <= 0) return S_OK;  // nothing to show
  const std::int64_t layerW = W + 2 * (B + S);
  const std::int64_t layerH = H + 2 * (B + S);
  // The signs are tested apart from the size, because a negative border could cancel a huge
  // softness and pass the limit. After this line all four numbers fit an int.
  if (B < 0 || S < 0 || layerW > kMaxLayerSide || layerH > kMaxLayerSide) return E_OUTOFMEMORY;
  const int w = static_cast<int>(W), h = static_cast<int>(H), bw = static_cast<int>(B), s = static_cast<int>(S);
  const float opacity = std::min(1.0f, static_cast<float>(b.alpha / 100.0));
  const auto colour = static_cast<std::uint32_t>(b.color);
  // The block holds red in the low byte while a DXSAMPLE begins with blue, so the default 0xFF0000
  // is pure blue.
  const DXSAMPLE border{static_cast<BYTE>(colour >> 16), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour), 255};
  CComposer c(factory, transforms, static_cast<int>(layerW), static_cast<int>(layerH));

  CComPtr<IDXSurface> picture;
  if (HRESULT hr = c.NewSurface(DXFORMAT_PMARGB32, picture); FAILED(hr)) return hr;
  if (currentShape == 0) {
    if (bw > 0) {
      // The whole layer takes the border colour; the scaled picture then covers the middle and the
      // mask trims the outside.
      if (HRESULT hr = CComposer::Fill(picture, border); FAILED(hr)) return hr;
    }
    if (HRESULT hr = c.Scale(input, picture, w, h, bw + s); FAILED(hr)) return hr;
    CComPtr<IDXSurface> mask;
    if (HRESULT hr = c.NewSurface(DXFORMAT_PMARGB32, mask); FAILED(hr)) return hr;
    // The box is inset by `s` so that the fade falls inside the bordered rectangle. With w 100, bw
    // 10 and s 4 the layer is 128 wide: the box spans 4 to 116, the blur shifts it to 8 to 120,
    // and the fade begins at the border's outer edge, 4. When the softness uses up half the
    // bordered side, no box is filled.
    if (s < w + 2 * bw - s && s < h + 2 * bw - s) {
      const RECT inner{s, s, w + 2 * bw - s, h + 2 * bw - s};
      if (HRESULT hr = CComposer::Fill(mask, DXSAMPLE{0, 0, 0, 255}, &inner); FAILED(hr)) return hr;
    }
    CComPtr<IDXSurface> soft;
    if (HRESULT hr = c.Blur(mask, s, soft); FAILED(hr)) return hr;
    CComPtr<IDXSurface> result;
    CComposer::Modify m;
    m.background = soft;
    m.foreground = picture;
    m.operation = DXSURFMOD_COMP_ALPHA_MASK;
    m.opacity = opacity;
    if (HRESULT hr = c.Modifier(m, result); FAILED(hr)) return hr;
    const POINT at{Placed(b.posX, -bw - s), Placed(b.posY, -bw - s)};
    return factory->BitBlt(output, &at, result, nullptr, DXBOF_DO_OVER);
  }

  if (HRESULT hr = c.Scale(input, picture, w, h, bw + s); FAILED(hr)) return hr;
  const int cornerW = static_cast<int>(std::trunc(w / 4.0));
  const int cornerH = static_cast<int>(std::trunc(h / 4.0));
  // The picture's corner within the layer; the mask must use the same one as the Scale call above.
  const int in0 = s + bw;
  const RECT innerBox{in0, in0, in0 + w, in0 + h};
  const POINT innerDiamond[4] = {
      {in0 + w / 2, in0}, {in0 + w, in0 + h / 2}, {in0 + w / 2, in0 + h}, {in0, in0 + h / 2}};
  CComPtr<IDXSurface> innerMask;
  if (HRESULT hr = c.ShapeMask(currentShape, innerBox, cornerW, cornerH, innerDiamond, innerMask); FAILED(hr))
    return hr;
  CComPtr<IDXSurface> clipped;
  CComPtr<IDXSurface> softInner;
  {
    CComposer::Modify m;
    m.foreground = picture;
    m.operation = DXSURFMOD_COMP_ALPHA_MASK;
    // With a border the picture is cut sharply, since the soft edge belongs to the border's
    // outside. Without one the inner mask itself is blurred, and the picture moves by `s` to
    // follow the blur's shift.
    if (bw != 0) {
      m.background = innerMask;
    } else {
      if (HRESULT hr = c.Blur(innerMask, s, softInner); FAILED(hr)) return hr;
      m.background = softInner;
      m.origin = {s, s};
      m.withOrigin = true;
    }
    if (HRESULT hr = c.Modifier(m, clipped); FAILED(hr)) return hr;
  }
  CComPtr<IDXSurface> content = clipped;
  CComPtr<IDXSurface> borderLayer;
  if (bw >= 1) {
    // The outer shape is the inner one grown by the border on each side, but it keeps the same
    // corner size, taken from the picture.
    const RECT outerBox{s, s, s + 2 * bw + w, s + 2 * bw + h};
    const POINT outerDiamond[4] = {{s + bw + w / 2, s},
                                   {outerBox.right, s + bw + h / 2},
                                   {s + bw + w / 2, outerBox.bottom},
                                   {s, s + bw + h / 2}};
    CComPtr<IDXSurface> outerMask;
    if (HRESULT hr = c.ShapeMask(currentShape, outerBox, cornerW, cornerH, outerDiamond, outerMask); FAILED(hr))
      return hr;
    CComPtr<IDXSurface> softOuter;
    if (HRESULT hr = c.Blur(outerMask, s, softOuter); FAILED(hr)) return hr;
    CComPtr<IDXSurface> colourLayer;
    if (HRESULT hr = c.NewSurface(DXFORMAT_PMARGB32, colourLayer); FAILED(hr)) return hr;
    if (HRESULT hr = CComposer::Fill(colourLayer, border); FAILED(hr)) return hr;
    CComposer::Modify edge;
    edge.background = softOuter;
    edge.foreground = colourLayer;
    edge.origin = {s, s};
    edge.withOrigin = true;
    edge.operation = DXSURFMOD_COMP_ALPHA_MASK;
    if (HRESULT hr = c.Modifier(edge, borderLayer); FAILED(hr)) return hr;
    CComposer::Modify over;
    over.background = borderLayer;
    over.foreground = clipped;
    // The border layer has been shifted by its blur and `clipped` has not, so the picture moves by
    // `s` to sit centred in its border.
    over.origin = {s, s};
    over.withOrigin = true;
    over.operation = DXSURFMOD_COMP_OVER;
    // `content` still refers to `clipped`, and Modifier overwrites the pointer without releasing
    // it.
    content.Release();
    if (HRESULT hr = c.Modifier(over, content); FAILED(hr)) return hr;
  }
  CComposer::Modify last;
  last.foreground = content;
  last.opacity = opacity;
  // The softened border shape also masks the joined picture, so both fade together at the outer
  // edge. Opacity is applied only here, once for the whole.
  if (bw > 0) {
    last.background = borderLayer;
    last.operation = DXSURFMOD_COMP_ALPHA_MASK;
  }
  CComPtr<IDXSurface> final;
  if (HRESULT hr = c.Modifier(last, final); FAILED(hr)) return hr;
  // One `s` is the layer's margin and the second is the blur's shift. With bw 10 and s 4 the
  // picture starts at 18 in the layer, so the layer goes to posX - 18.
  const POINT at{Placed(b.posX, -bw - 2 * std::int64_t{s}), Placed(b.posY, -bw - 2 * std::int64_t{s})};
  return factory->BitBlt(output, &at, final, nullptr, DXBOF_DO_OVER);
}

}  // namespace overlay
