/*
 * Holds a plate's properties, saves and loads them, and paints them as premultiplied samples. The
 * setters and Load write block_, Save stores it, and Work reads it at paint time. Setup has to run
 * before Work paints anything, because it sizes the row buffer that Work fills and then copies to
 * the output. The plate may lie partly or wholly outside the frame: Work clips it for painting and
 * leaves the stored values alone.
 */
#include "libs/overlay/effects/color_plate.h"

#include <algorithm>
#include <cmath>

#include "libs/overlay/effects/effect_stream.h"

namespace overlay {

namespace {

// Drops the fraction and keeps the low eight bits, so a value past 255 wraps instead of clamping:
// 300 gives 44. The signed 64-bit step gives negative values a defined result, since converting a
// negative double straight to unsigned is undefined.
inline std::uint32_t LowByte(double v) { return static_cast<std::uint32_t>(static_cast<long long>(std::trunc(v))) & 0xFF; }

inline std::uint32_t OleRed(std::uint32_t c) { return c & 0xFF; }
inline std::uint32_t OleGreen(std::uint32_t c) { return (c >> 8) & 0xFF; }
inline std::uint32_t OleBlue(std::uint32_t c) { return (c >> 16) & 0xFF; }

// The premultiplied sample at t (0 at the first colour, 1 at the second).
std::uint32_t GradientSample(const CColorPlate::Block& b, double t) {
  // The percentage is interpolated first and scaled to a byte afterwards. With alpha1 100, alpha2
  // 0 and t 0.5 this is 50 percent, 127.5, cut to 127.
  const std::uint32_t a = LowByte(((t * (static_cast<double>(b.alpha2) - b.alpha1)) + b.alpha1) / 100.0 * 255);
  auto channel = [&](std::uint32_t c1, std::uint32_t c2) {
    // The cast to double comes before the subtraction because the channels are unsigned: a falling
    // channel would otherwise wrap to a huge value.
    const double c = (t * (static_cast<double>(c2) - c1)) + c1;
    // Premultiplies with the byte alpha already cut above. A channel going from 255 to 0 is 127.5
    // at t 0.5, and with alpha 127 it is stored as 63.
    return LowByte(c * a / 255.0);
  };
  return MakeSample(channel(OleBlue(b.color1), OleBlue(b.color2)), channel(OleGreen(b.color1), OleGreen(b.color2)),
                    channel(OleRed(b.color1), OleRed(b.color2)), a);
}

std::uint32_t UniformSample(const CColorPlate::Block& b) {
  const std::uint32_t a = LowByte(b.alpha1 / 100.0 * 255);
  // Scales by the percentage itself, not by the byte alpha as the gradient does, so the two modes
  // can differ by one step. At 50 percent a channel of 200 gives 100 here, but 200 * 127 / 255 =
  // 99 in a gradient.
  auto channel = [&](std::uint32_t c) { return LowByte(c * b.alpha1 / 100.0); };
  return MakeSample(channel(OleBlue(b.color1)), channel(OleGreen(b.color1)), channel(OleRed(b.color1)), a);
}

// 32-bit arithmetic as the property interface does it: wrapping, for the
// values any stream may hold.
inline std::int32_t Wrap(long long v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The gradient weight of step i of `extent` visible pixels; a one-pixel
// extent takes the first colour (the weight would divide by zero).
inline double Weight(int i, int extent) { return extent > 1 ? i / (extent - 1.0) : 0.0; }

}  // namespace

// Writes the field directly instead of calling put_Gradient_Direction, which would hand another
// unit to the sink. The unit holds a reference to the effect, so the effect must outlive it.
HRESULT CColorPlateUndoUnit::Do() {
  // After a change from 0 to 2 the unit holds saved 0 and current 2. The first call makes 0
  // current, the next one 2 again.
  std::swap(saved, current);
  effect_.block_.gradientDirection = current;
  return S_OK;
}

// Each getter answers E_POINTER for a null result pointer and otherwise cannot fail.
#define CORVALA_PLATE_GETTER(name, type, expr) \
  HRESULT CColorPlate::get_##name(type* v) const { \
    if (v == nullptr) return E_POINTER;          \
    *v = (expr);                                 \
    return S_OK;                                 \
  }
CORVALA_PLATE_GETTER(Color_1, std::uint32_t, block_.color1)
CORVALA_PLATE_GETTER(Color_2, std::uint32_t, block_.color2)
CORVALA_PLATE_GETTER(Gradient_Direction, std::int32_t, block_.gradientDirection)
CORVALA_PLATE_GETTER(Pos_X, std::int32_t, block_.posX)
CORVALA_PLATE_GETTER(Pos_Y, std::int32_t, block_.posY)
CORVALA_PLATE_GETTER(Width, std::int32_t, block_.width)
CORVALA_PLATE_GETTER(Height, std::int32_t, block_.height)
CORVALA_PLATE_GETTER(Alpha1, std::int32_t, block_.alpha1)
CORVALA_PLATE_GETTER(Alpha2, std::int32_t, block_.alpha2)
CORVALA_PLATE_GETTER(Enable_Pos_Change, std::int32_t, enablePosChange_)
CORVALA_PLATE_GETTER(Center, std::int32_t, Wrap(static_cast<long long>(block_.posX) + block_.width / 2))
CORVALA_PLATE_GETTER(CenterY, std::int32_t, Wrap(static_cast<long long>(block_.posY) + block_.height / 2))
#undef CORVALA_PLATE_GETTER

HRESULT CColorPlate::put_Color_1(std::uint32_t v) { block_.color1 = v; return S_OK; }
HRESULT CColorPlate::put_Color_2(std::uint32_t v) { block_.color2 = v; return S_OK; }
HRESULT CColorPlate::put_Pos_X(std::int32_t v) { block_.posX = v; return S_OK; }
HRESULT CColorPlate::put_Pos_Y(std::int32_t v) { block_.posY = v; return S_OK; }
// Percentages are stored without a range check; values that leave the byte range wrap in LowByte
// when painted.
HRESULT CColorPlate::put_Alpha1(std::int32_t v) { block_.alpha1 = v; return S_OK; }
HRESULT CColorPlate::put_Alpha2(std::int32_t v) { block_.alpha2 = v; return S_OK; }
// This value lives outside block_, so Save does not write it and Load leaves it as it was.
HRESULT CColorPlate::put_Enable_Pos_Change(std::int32_t v) { enablePosChange_ = v; return S_OK; }
// The inverse of get_Center: it moves the plate and keeps its width. With width 360, a centre of
// 300 gives posX 120.
HRESULT CColorPlate::put_Center(std::int32_t v) { block_.posX = Wrap(static_cast<long long>(v) - block_.width / 2); return S_OK; }
HRESULT CColorPlate::put_CenterY(std::int32_t v) { block_.posY = Wrap(static_cast<long long>(v) - block_.height / 2); return S_OK; }

HRESULT CColorPlate::put_Width(std::int32_t v) {
  if (v < 0) return E_INVALIDARG;
  // Must run before the width is replaced, as it needs the old half width. From posX 50 and width
  // 360, a new width of 101 gives posX 50 + 180 - 50 = 180 and width 100, so the centre stays at
  // 230.
  block_.posX = Wrap(static_cast<long long>(block_.posX) + block_.width / 2 - v / 2);
  block_.width = (v / 2) * 2;
  return S_OK;
}

HRESULT CColorPlate::put_Height(std::int32_t v) {
  if (v < 0) return E_INVALIDARG;
  // Same order as in put_Width: the old height is needed to find the centre that is kept.
  block_.posY = Wrap(static_cast<long long>(block_.posY) + block_.height / 2 - v / 2);
  block_.height = (v / 2) * 2;
  return S_OK;
}

HRESULT CColorPlate::put_Gradient_Direction(std::int32_t v) {
  // Setting the present value again creates no undo step.
  if (v == block_.gradientDirection) return S_OK;
  auto unit = std::make_unique<CColorPlateUndoUnit>(*this);
  unit->saved = block_.gradientDirection;
  block_.gradientDirection = v;
  unit->current = v;
  // The new mode is already in block_ here. Without a sink the change still stands and the unit is
  // simply destroyed.
  if (undoSink_) undoSink_(std::move(unit));
  return S_OK;
}

HRESULT CColorPlate::Load(IStream* stream) {
  EffectStreamHeader header;
  HRESULT hr = ReadStreamHeader(stream, &header);
  if (FAILED(hr)) return hr;
  // Checked before a property is touched, so a stream with another magic leaves the effect
  // unchanged.
  if (header.magic != kStreamMagic) return E_FAIL;
  // The eight fields of the short block end at alpha2; the direction then comes only from the
  // separate value after the block.
  const int fields = header.version <= 1 ? 8 : kBlockFields;
  // The order of this table is the order of the fields in the stream and must match the array in
  // Save.
  std::int32_t* block[kBlockFields] = {&block_.posX,
                                       &block_.posY,
                                       &block_.width,
                                       &block_.height,
                                       reinterpret_cast<std::int32_t*>(&block_.color1),
                                       reinterpret_cast<std::int32_t*>(&block_.color2),
                                       &block_.alpha1,
                                       &block_.alpha2,
                                       &block_.gradientDirection,
                                       &block_.reserved[0],
                                       &block_.reserved[1],
                                       &block_.reserved[2]};
  for (int i = 0; i < fields; ++i) {
    hr = ReadInt32(stream, block[i]);
    if (FAILED(hr)) return hr;
  }
  loadedBlockBytes_ = fields * 4;
  // The direction follows the block as a value of its own. In a 48-byte block it has been read
  // once already, and this later value wins.
  hr = ReadInt32(stream, &block_.gradientDirection);
  if (FAILED(hr)) return hr;
  if (header.version >= 3) {
    hr = ReadUInt32(stream, &reserved_);
    if (FAILED(hr)) return hr;
  }
  // Keeps a later Setup from replacing the loaded position and size with the default placement. A
  // Load that failed earlier does not get here and leaves the flag as it was.
  placed_ = true;
  return S_OK;
}

HRESULT CColorPlate::Save(IStream* stream) const {
  EffectStreamHeader header;
  header.magic = kStreamMagic;
  header.version = kStreamVersion;
  HRESULT hr = WriteStreamHeader(stream, header);
  const std::uint32_t block[kBlockFields] = {static_cast<std::uint32_t>(block_.posX),
                                             static_cast<std::uint32_t>(block_.posY),
                                             static_cast<std::uint32_t>(block_.width),
                                             static_cast<std::uint32_t>(block_.height),
                                             block_.color1,
                                             block_.color2,
                                             static_cast<std::uint32_t>(block_.alpha1),
                                             static_cast<std::uint32_t>(block_.alpha2),
                                             static_cast<std::uint32_t>(block_.gradientDirection),
                                             static_cast<std::uint32_t>(block_.reserved[0]),
                                             static_cast<std::uint32_t>(block_.reserved[1]),
                                             static_cast<std::uint32_t>(block_.reserved[2])};
  for (std::uint32_t field : block) {
    // After the first failure nothing more is written, and that failure is what the caller gets.
    if (SUCCEEDED(hr)) hr = WriteUInt32(stream, field);
  }
  // Repeats the direction already stored in the block, because Load reads it again from here.
  if (SUCCEEDED(hr)) hr = WriteInt32(stream, block_.gradientDirection);
  if (SUCCEEDED(hr)) hr = WriteUInt32(stream, reserved_);
  return hr;
}

void CColorPlate::Setup(int width, int height) {
  // Runs once per effect, before the size comparison below. A 1920 x 1080 frame puts the plate at
  // (480, 270) with size 960 x 540.
  if (!placed_) {
    placed_ = true;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    block_.posX = static_cast<std::int32_t>(w >> 2);
    block_.width = static_cast<std::int32_t>(w >> 1);
    block_.posY = static_cast<std::int32_t>(h >> 2);
    block_.height = static_cast<std::int32_t>(h >> 1);
  }
  sizeChanged_ = false;
  // An unchanged size keeps the buffer and its contents, and SizeChanged answers false until a
  // later Setup brings a new size.
  if (width == frameWidth_ && height == frameHeight_) return;
  sizeChanged_ = true;
  frameWidth_ = width;
  frameHeight_ = height;
  // A zero or negative dimension gives an empty buffer, which Work takes as nothing to paint.
  rows_.assign(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0);
}

HRESULT CColorPlate::Work(const ArgbTarget& output, ContinueFlag keepGoing) {
  if (rows_.empty()) return S_OK;
  if (output.pixels == nullptr) return E_POINTER;
  // The plate clipped to the region, and to the buffered frame so the row
  // buffers are never read past their end.
  const long long regionW = std::min(output.width, frameWidth_);
  const long long regionH = std::min(output.height, frameHeight_);
  const long long left = std::max<long long>(block_.posX, 0);
  const long long top = std::max<long long>(block_.posY, 0);
  // The sum is formed in 64 bits because position plus width can exceed the 32-bit range.
  const long long right = std::min<long long>(static_cast<long long>(block_.posX) + block_.width, regionW);
  const long long bottom = std::min<long long>(static_cast<long long>(block_.posY) + block_.height, regionH);
  Rect plate;
  if (right > left && bottom > top) {
    plate = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
             static_cast<int>(bottom - top)};
  }
  lastPlate_ = plate;
  // Testing the width alone is enough: the rectangle has either both dimensions positive or all
  // fields zero. The empty rectangle has already been recorded for LastPlate.
  if (plate.width == 0) return S_OK;

  // Buffer rows are frameWidth_ samples apart, whatever the stride of the output is.
  auto row = [&](int y) { return rows_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frameWidth_); };
  const int x0 = plate.left;
  const int x1 = plate.left + plate.width;
  if (block_.gradientDirection == 0) {
    const std::uint32_t s = UniformSample(block_);
    for (int y = plate.top; y < plate.top + plate.height && KeepGoing(keepGoing); ++y) std::fill(row(y) + x0, row(y) + x1, s);
  } else if (block_.gradientDirection == 2) {
    for (int i = 0; i < plate.height && KeepGoing(keepGoing); ++i) {
      // The weight runs over the visible rows, not the full plate height, so a clipped plate still
      // shows both end colours. With five visible rows, row 2 has weight 0.5.
      const std::uint32_t s = GradientSample(block_, Weight(i, plate.height));
      std::fill(row(plate.top + i) + x0, row(plate.top + i) + x1, s);
    }
  } else {
    // The sample depends only on the column, so it is computed once and written down all rows of
    // the plate.
    for (int i = 0; i < plate.width && KeepGoing(keepGoing); ++i) {
      const std::uint32_t s = GradientSample(block_, Weight(i, plate.width));
      for (int y = plate.top; y < plate.top + plate.height; ++y) row(y)[x0 + i] = s;
    }
  }
  // Copies the whole visible plate even if the fill was stopped. Samples not reached then hold
  // what an earlier fill left in the buffer, or 0 if there was none since the last resize.
  for (int y = plate.top; y < plate.top + plate.height; ++y) std::copy(row(y) + x0, row(y) + x1, output.Row(y) + x0);
  return S_OK;
}

}  // namespace overlay
