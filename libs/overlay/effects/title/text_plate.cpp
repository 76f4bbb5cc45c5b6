/*
 * Draws a title and its soft shadow onto a frame and keeps the title's text, font and layout.
 * RenderText rasterises the text into a mask held by the scaler; BuildTextSurface scales that to
 * the block's size and colours it, BuildBlurredMask blurs the scaled gray, and BuildShadowSurface
 * colours the blur. Each stage reads what the one before it left, so they run in that order. Work
 * compares the block with cached values to choose the stages to redo, then blends shadow and text
 * onto the output. Key frames, when there are any, supply the block through the track.
 */
#include "libs/overlay/effects/title/text_plate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "components/dxtransform/dx_blur.h"
#include "components/dxtransform/dx_pixel_rows.h"
#include "libs/overlay/effects/effect_stream.h"

namespace overlay {
namespace {

// One byte of the field is kept back for the terminating zero.
constexpr std::size_t kBlockTextLimit = TextPlateBlock::kTextBytes - 1;
// Bitmaps past this many pixels a side or in all are not made (the render
// stops); surfaces past these sizes answer E_OUTOFMEMORY.
constexpr int kMaxBitmapSide = 16384;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 25;

// The sides are tested before the product, and 64-bit arguments let callers pass sums that would
// not fit an int. 8192 x 4096 is exactly the pixel limit and still passes.
bool TooLarge(std::int64_t width, std::int64_t height, int side) {
  return width > side || height > side || width * height > kMaxPixels;
}

// The text as the rasteriser lays it out: a "\r\n" line end is a "\n".
std::string DrawnText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The height is a separate argument because callers rasterise at other sizes than font.lfHeight,
// such as RenderText's quality multiple. strnlen bounds the face name in case it fills its array
// without a terminator.
TextFontSpec SpecOf(const LOGFONTA& font, int height) {
  TextFontSpec spec;
  spec.face.assign(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
  spec.height = height;
  spec.weight = font.lfWeight;
  spec.italic = font.lfItalic != 0;
  spec.underline = font.lfUnderline != 0;
  return spec;
}

// The rectangle the text goes into inside a bitmap of width bw and height
// bh, and its line placement, by `align` (0 centred, 1 left, else right).
void PlaceByAlign(const TextBox& r, int h, int bw, int bh, int align, TextBox* place, int* placement) {
  *place = TextBox{r.left, r.top + h / 2, bw, bh};
  if (align == 0) {
    *placement = kTextLineCenter;
  } else if (align == 1) {
    // Half the text height stays free as a margin on the aligned side, matching the same margin at
    // the top.
    place->left += h / 2;
    *placement = kTextLineLeft;
  } else {
    place->right -= h / 2;
    *placement = kTextLineRight;
  }
}

// The alpha must already lie in 0 to 255, as both callers clamp it. Adding 127 rounds the
// division: channel 200 at alpha 128 gives 25727 / 255 = 100.
std::uint32_t Premultiplied(std::uint32_t oleColor, int alpha) {
  const auto channel = [&](int shift) { return ((((oleColor >> shift) & 0xFF) * alpha) + 127) / 255; };
  // OLE_COLOR: low byte red; samples: blue, green, red, alpha.
  return MakeSample(channel(16), channel(8), channel(0), static_cast<std::uint32_t>(alpha));
}

std::string BlockText(const TextPlateBlock& block) {
  return std::string(block.text, strnlen(block.text, TextPlateBlock::kTextBytes));
}

// Clearing the whole field first removes the tail of a longer earlier text, and the cut leaves at
// least one zero at the end for BlockText and the key comparison.
void SetBlockText(TextPlateBlock& block, const std::string& text) {
  const std::string cut = CutAtCharacterBoundary(text, kBlockTextLimit);
  std::memset(block.text, 0, sizeof block.text);
  std::memcpy(block.text, cut.data(), cut.size());
}

}  // namespace

// Finds the box around the non-zero pixels and widens it by two pixels a side to an even width and
// height. Ink in columns 5 to 20 gives left 5 + 1 - 2 = 4 and right 20 + 1 + 2 = 23, made even as
// 24, so the width is 20. Only the size is returned, so edges outside the bitmap do no harm to the
// result.
InkBox InkBoxOf(const std::uint8_t* pixels, int width, int height) {
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; };
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (at(x, y) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // A blank bitmap is treated as one inked pixel at the origin; with sides of 2 or more it
  // measures 4 x 4.
  if (right < 0) left = right = top = bottom = 0;
  const int dx = left % 2;
  const int dy = top % 2;
  left += dx - 2;
  right = std::min(right + dx + 2, width);
  top += dy - 2;
  bottom = std::min(bottom + dy + 2, height);
  right += right & 1;
  bottom += bottom & 1;
  return InkBox{right - left, bottom - top};
}

// Measures by drawing into a scratch bitmap and finding the ink. The unkeyed form uses the bitmap
// size and alignment that RenderText uses at quality 1; the keyed form centres the text in an
// unrounded bitmap. Text that cannot be measured or needs too large a bitmap gives a default
// InkBox, and RelayoutKeys then applies its minimum sizes.
InkBox MeasureInkBox(const LOGFONTA& font, int height, const std::string& source, bool keyed, int align) {
  const TextFontSpec spec = SpecOf(font, height);
  const std::string text = DrawnText(source);
  TextBox r;
  if (!MeasureTextBox(spec, text, &r)) return {};
  int h = std::abs(height);
  if (!keyed) h = std::max(h, 8);
  int bw = r.right + h + r.Width() / 2 + (font.lfItalic ? h : 0);
  // Rounds up to a multiple of 16: 100 becomes 115 / 16 * 16 = 112.
  if (!keyed) bw = (bw + 15) / 16 * 16;
  const int bh = r.bottom + h;
  if (bw <= 0 || bh <= 0 || TooLarge(bw, bh, kMaxBitmapSide)) return {};
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
  if (keyed) {
    DrawTextCoverage(bitmap.data(), bw, bh, bw, spec, text, TextBox{0, 0, bw, bh}, kTextLineCenter);
  } else {
    TextBox place;
    int placement = 0;
    PlaceByAlign(r, h, bw, bh, align, &place, &placement);
    DrawTextCoverage(bitmap.data(), bw, bh, bw, spec, text, place, placement);
  }
  return InkBoxOf(bitmap.data(), bw, bh);
}

CTextPlate::CTextPlate() {
  // This has to come first, because it replaces the precision fields that are set below.
  ResetFontToDefault();
  font_.lfHeight = -16;
  font_.lfWeight = FW_BOLD;
  font_.lfItalic = 0;
  font_.lfOutPrecision = 0;
  font_.lfClipPrecision = 0;
  font_.lfQuality = ANTIALIASED_QUALITY;
  source_ = "Title";
  SetBlockText(block_, source_);
}

// Only stores the text; drawing waits for a later RenderText, as in Setup.
void CTextPlate::SetInitialText(const std::string& text) {
  source_ = CutAtCharacterBoundary(text.empty() ? std::string("TITLE") : text, kBlockTextLimit);
  SetBlockText(block_, source_);
}

// Takes the face, character set and remaining fields from the default GUI font but keeps the size,
// orientation, style flags and quality already chosen.
void CTextPlate::ResetFontToDefault() {
  const LOGFONTA kept = font_;
  font_ = DefaultGuiFont();
  font_.lfHeight = kept.lfHeight;
  font_.lfOrientation = kept.lfOrientation;
  font_.lfWeight = kept.lfWeight;
  font_.lfItalic = kept.lfItalic;
  font_.lfUnderline = kept.lfUnderline;
  font_.lfStrikeOut = kept.lfStrikeOut;
  font_.lfQuality = kept.lfQuality;
}

// The hook comes first; an empty answer from it counts as no answer and selects the built-in text.
std::string CTextPlate::LookUp(int id) const {
  if (hooks_.text) {
    std::string text = hooks_.text(id);
    if (!text.empty()) return text;
  }
  return id == kTitleTextId ? std::string("Title") : BuiltInMacroText(id);
}

void CTextPlate::PutQuality(std::int32_t quality) {
  if (quality == quality_) return;
  quality_ = quality;
  RenderText();
}

HRESULT CTextPlate::PutWidth(std::int32_t width) {
  if (width < 0) return E_INVALIDARG;
  // Clearing the low bit keeps the width even, so 101 is stored as 100. The surfaces are not
  // touched here; Work sees that their size no longer matches and rebuilds them.
  block_.width = width & ~1;
  return S_OK;
}

HRESULT CTextPlate::PutHeight(std::int32_t height) {
  if (height < 0) return E_INVALIDARG;
  block_.height = height;
  return S_OK;
}

HRESULT CTextPlate::PutSoft(std::int32_t soft) {
  if (soft < 0) return E_INVALIDARG;
  block_.soft = soft;
  return S_OK;
}

// The height reported is the block's display height, which a key can set apart from the height
// held in font_.
LOGFONTA CTextPlate::GetFont() const {
  LOGFONTA font = font_;
  font.lfHeight = block_.fontHeight;
  return font;
}

// The new heights go into the block before ApplyProperties receives it, and the keys are laid out
// again before the block is evaluated from them. Evaluation and drawing also happen when the font
// is unchanged.
void CTextPlate::PutFont(const LOGFONTA& font) {
  if (std::memcmp(&font, &font_, sizeof font) != 0) {
    font_ = font;
    block_.fontHeight = block_.rasterHeight = font.lfHeight;
    if (track_ && hooks_.position) track_->ApplyProperties(hooks_.position(), &block_);
    RelayoutKeys();
  }
  EvaluateAtPosition();
  RenderText();
}

// Returns false without redrawing when the text equals the current source. Otherwise the
// unexpanded text is handed to the track first, and macros are expanded only in the block that
// EvaluateAtPosition fills.
bool CTextPlate::PutText(const std::string& text) {
  if (text == source_) return false;
  source_ = CutAtCharacterBoundary(text, kBlockTextLimit);
  SetBlockText(block_, source_);
  if (track_ && hooks_.position) track_->ApplyProperties(hooks_.position(), &block_);
  RelayoutKeys();
  EvaluateAtPosition();
  RenderText();
  return true;
}

void CTextPlate::ExpandBlockText() {
  SetBlockText(block_, ExpandTextMacros(source_, [this](int id) { return LookUp(id); }, hooks_.clock));
}

// Works from the block's own text rather than source_, because evaluating the track can put
// another key's text there.
void CTextPlate::ExpandBlockTextInPlace() {
  SetBlockText(block_, ExpandTextMacros(BlockText(block_), [this](int id) { return LookUp(id); }, hooks_.clock));
}

void CTextPlate::EvaluateAtPosition() {
  if (track_ && hooks_.position) track_->Evaluate(hooks_.position(), &block_);
  ExpandBlockTextInPlace();
}

// Fits boxes to the measured ink after a font or text change. Without keys it sizes the block and
// places it by profile name; with keys it rewrites each key's record in place, keeping the box
// centre or, for a box outside the frame, the edges chosen below.
void CTextPlate::RelayoutKeys() {
  const int fw = frameWidth_;
  const int fh = frameHeight_;
  const std::vector<KeyFrame> none;
  const std::vector<KeyFrame>& keys = track_ ? track_->Keys() : none;
  if (keys.empty()) {
    const InkBox ink = MeasureInkBox(font_, font_.lfHeight, source_, false, align);
    // The ink is measured at raster height and scaled to display height: a font height of -24 over
    // a raster height of -48 gives 0.5, so 300 pixels of ink become 150.
    const double r = block_.rasterHeight != 0
                         ? std::abs(static_cast<double>(block_.fontHeight)) / std::abs(static_cast<double>(block_.rasterHeight))
                         : 1.0;
    block_.width = ink.width * r > 2.0 ? static_cast<std::int32_t>(std::trunc(ink.width * r)) : 2;
    block_.height = ink.height * r > 2.0 ? static_cast<std::int32_t>(std::trunc(ink.height * r)) : 2;
    // The margin is 20 pixels at raster size and shrinks or grows with the text; a ratio of 0.5
    // makes it 10.
    const int m = static_cast<int>(std::trunc(r * 20.0));
    const std::string profile = hooks_.profileName ? hooks_.profileName() : std::string();
    const int w = block_.width, h = block_.height;
    // The profile picks a corner or a centred edge of the frame. A name that matches none of these
    // leaves the position as it was.
    if (profile == "RYX Logo NW") {
      block_.posX = m;
      block_.posY = m;
    } else if (profile == "RYX Banner Up") {
      block_.posX = fw / 2 - w / 2;
      block_.posY = m;
    } else if (profile == "RYX Logo NE") {
      block_.posX = fw - w - m;
      block_.posY = m;
    } else if (profile == "RYX Logo SW") {
      block_.posX = m;
      block_.posY = fh - h - m;
    } else if (profile == "RYX Subtitle") {
      block_.posX = fw / 2 - w / 2;
      block_.posY = fh - h - m;
    } else if (profile == "RYX Logo SE") {
      block_.posX = fw - w - m;
      block_.posY = fh - h - m;
    }
    return;
  }
  // Each key's raster height is put into font_ for measuring, so the original font is restored
  // after the loop.
  const LOGFONTA saved = font_;
  std::string lastText;
  int lastRaster = 0;
  InkBox ink;
  bool measured = false;
  for (const KeyFrame& key : keys) {
    auto* b = reinterpret_cast<TextPlateBlock*>(key.record);
    const std::string text = BlockText(*b);
    // The raster height of largest magnitude among keys of the same text.
    std::int32_t raster = b->rasterHeight;
    for (const KeyFrame& other : keys) {
      const auto* o = reinterpret_cast<const TextPlateBlock*>(other.record);
      if (BlockText(*o) == text && std::llabs(o->rasterHeight) > std::llabs(raster)) raster = o->rasterHeight;
    }
    // Keys of one text share one raster height, so moving between them does not make Work
    // rasterise again.
    b->rasterHeight = raster;
    font_.lfHeight = raster;
    // Neighbouring keys with the same text and raster height reuse one measurement. The measured
    // flag is needed for a first key with empty text and height 0, which would otherwise match the
    // starting values.
    if (!measured || text != lastText || raster != lastRaster) {
      ink = MeasureInkBox(font_, raster, text, true, align);
      lastText = text;
      lastRaster = raster;
      measured = true;
    }
    const double r =
        raster != 0 ? std::abs(static_cast<double>(b->fontHeight)) / std::abs(static_cast<double>(raster)) : 1.0;
    // Working in halves keeps the final size even. Ink of 120 at a ratio of 0.75 gives a half of
    // 45 and a width of 90.
    std::int32_t w2 = static_cast<std::int32_t>(std::trunc(ink.width * r / 2.0));
    std::int32_t h2 = static_cast<std::int32_t>(std::trunc(ink.height * r / 2.0));
    if (w2 == 0) w2 = 1;
    if (h2 == 0) h2 = 1;
    const std::int32_t X = b->posX, Y = b->posY, W = b->width, H = b->height;
    const std::int32_t R = X + W, B = Y + H;
    // Puts the new right edge at R + 2 * offsetX whatever the new width is. With R = -10, offsetX
    // = 3 and w2 = 50 the left is -104 and the right edge -4.
    const std::int32_t leftOut = R + 2 * (b->offsetX - w2);
    std::int32_t nx = X + W / 2 - w2, ny = Y + H / 2 - h2;
    // A box outside the frame holds the edge that faces it, so a title that slides in does not
    // shift as its size changes. The corner tests, with their 20-pixel bands, must precede the
    // plain side tests, which would match the same boxes and centre them vertically.
    if (R <= 0 && Y <= 20) nx = leftOut, ny = Y;
    else if (X >= fw && Y <= 20) nx = X, ny = Y;
    else if (R <= 0 && B >= fh - 20) nx = leftOut, ny = B - 2 * h2;
    else if (X >= fw && B >= fh - 20) nx = X, ny = B - 2 * h2;
    else if (R <= 0) nx = leftOut, ny = Y + H / 2 - h2;
    else if (X >= fw) nx = X, ny = Y + H / 2 - h2;
    else if (B <= 0) nx = X + W / 2 - w2, ny = B - 2 * h2;
    else if (Y >= fh) nx = X + W / 2 - w2, ny = Y;
    b->posX = nx;
    b->posY = ny;
    b->width = 2 * w2;
    b->height = 2 * h2;
  }
  font_ = saved;
  source_ = BlockText(block_);
}

// Rasterises the block's text and rebuilds every surface from it. An empty source, a failed
// measurement or an oversized bitmap ends it early and leaves the earlier surfaces in place.
void CTextPlate::RenderText() {
  if (source_.empty()) return;
  const int hr = block_.rasterHeight;
  // Recorded before anything can fail, so Work does not see the same raster height as a reason to
  // draw again.
  cachedRaster_ = hr;
  // Quality multiplies the raster height for a finer mask; values below 1 count as 1.
  const int quality = std::max(quality_, 1);
  const TextFontSpec spec = SpecOf(font_, quality * hr);
  const std::string text = DrawnText(BlockText(block_));
  TextBox r;
  if (!MeasureTextBox(spec, text, &r)) return;
  const int h = std::max(std::abs(hr), 8);
  int bw = r.right + h + r.Width() / 2 + (font_.lfItalic ? h : 0);
  bw = (bw + 15) / 16 * 16;
  const int bh = r.bottom + h;
  if (bw <= 0 || bh <= 0 || TooLarge(bw, bh, kMaxBitmapSide)) return;
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh), 0);
  TextBox place;
  int placement = 0;
  PlaceByAlign(r, h, bw, bh, align, &place, &placement);
  DrawTextCoverage(bitmap.data(), bw, bh, bw, spec, text, place, placement);
  ++renderCount_;
  // A frame narrower than tall takes the text at half its width.
  int usedWidth = bw;
  if (frameWidth_ < frameHeight_) {
    usedWidth = bw / 2;
    for (int y = 0; y < bh; ++y) {
      std::uint8_t* row = bitmap.data() + static_cast<std::size_t>(y) * bw;
      // Averaging pairs in place works because column x is written only after columns 2x and 2x +
      // 1 have been read. The row stride stays bw, which the capture below still receives.
      for (int x = 0; x < usedWidth; ++x) row[x] = static_cast<std::uint8_t>((row[2 * x] + row[2 * x + 1] + 1) / 2);
    }
  }
  int cw = 0, ch = 0;
  scaler_.CaptureFromGray(bitmap.data(), usedWidth, bh, bw, &cw, &ch);
  haveMask_ = true;
  bitmapWidth_ = cw;
  bitmapHeight_ = ch;
  // Without keys, or with the -1 sizes from Setup, the box takes the captured size divided by the
  // quality: 400 pixels at quality 2 become 200. With keys the box keeps the size they give.
  if ((block_.width < 0 && block_.height < 0) || !track_ || track_->Keys().empty()) {
    block_.width = cw / quality;
    block_.height = ch / quality;
  }
  // BuildTextSurface reuses the gray image whenever the size matches, so a new mask must discard
  // it here even if the size is unchanged.
  haveGray_ = false;
  gray_.clear();
  BuildTextSurface();
  BuildBlurredMask();
  BuildShadowSurface();
}

HRESULT CTextPlate::BuildTextSurface() {
  const int w = block_.width, h = block_.height;
  // The gray image depends only on the mask and the size, so a change of colour or opacity
  // recolours it without scaling again.
  if (haveGray_ && (grayWidth_ != w || grayHeight_ != h)) haveGray_ = false;
  // Cleared until the surface is complete, so that Work draws no stale text after an early return.
  haveText_ = false;
  cachedColor1_ = block_.color1;
  cachedAlpha1_ = block_.alpha1;
  if (w <= 0 || h <= 0 || !haveMask_) return S_OK;
  if (TooLarge(w, h, kMaxSurfaceSide)) return E_OUTOFMEMORY;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (!haveGray_) {
    gray_.assign(count, 0);
    scaler_.RenderToSurface(ArgbTarget{gray_.data(), w, h, w});
    grayWidth_ = w;
    grayHeight_ = h;
    haveGray_ = true;
  }
  text_.assign(count, 0);
  textWidth_ = w;
  textHeight_ = h;
  ++textBuilds_;
  if (block_.alpha1 != 0) {
    // The sample of each gray level: the colour at gray x Alpha1 / 100.
    std::uint32_t samples[256];
    const std::uint32_t color = static_cast<std::uint32_t>(block_.color1);
    for (int g = 0; g < 256; ++g) {
      // Rounds to the nearest level: gray 200 at an opacity of 50 gives (10000 + 50) / 100 = 100.
      // The clamp covers opacities outside 0 to 100.
      const int a = static_cast<int>(std::clamp<std::int64_t>((std::int64_t{g} * block_.alpha1 + 50) / 100, 0, 255));
      samples[g] = Premultiplied(color, a);
    }
    for (std::size_t i = 0; i < count; ++i) text_[i] = samples[SampleAlpha(gray_[i])];
  }
  haveText_ = true;
  return S_OK;
}

// The result is larger than the gray image by the softness on each side, to give the blur room to
// spread: 200 pixels at softness 5 become 210. Work moves the shadow back by the same amount.
HRESULT CTextPlate::BuildBlurredMask() {
  haveBlurred_ = false;
  if (!haveGray_) return S_OK;
  const int soft = block_.soft;
  const int w = grayWidth_, h = grayHeight_;
  if (TooLarge(w + 2 * static_cast<std::int64_t>(soft), h + 2 * static_cast<std::int64_t>(soft), kMaxSurfaceSide))
    return E_OUTOFMEMORY;
  blurWidth_ = w + 2 * soft;
  blurHeight_ = h + 2 * soft;
  blurred_.assign(static_cast<std::size_t>(blurWidth_) * static_cast<std::size_t>(blurHeight_), 0);
  if (soft == 0) {
    blurred_ = gray_;
  } else {
    const dxtransform::PixelRows source{reinterpret_cast<const DXPMSAMPLE*>(gray_.data()), w, h, w};
    const dxtransform::PixelRowsOut target{reinterpret_cast<DXPMSAMPLE*>(blurred_.data()), blurWidth_, blurHeight_,
                                           blurWidth_};
    dxtransform::BlurPixels(source, static_cast<float>(soft), RECT{0, 0, blurWidth_, blurHeight_}, target);
  }
  haveBlurred_ = true;
  cachedSoft_ = soft;
  return S_OK;
}

// Colours the blurred mask. The cached values are recorded even when there is no mask to colour.
HRESULT CTextPlate::BuildShadowSurface() {
  haveShadow_ = false;
  cachedAlpha1_ = block_.alpha1;
  cachedAlpha2_ = block_.alpha2;
  cachedColor2_ = block_.color2;
  cachedSoft_ = block_.soft;
  if (!haveBlurred_) return S_OK;
  shadowWidth_ = blurWidth_;
  shadowHeight_ = blurHeight_;
  shadow_.assign(blurred_.size(), 0);
  ++shadowBuilds_;
  if (block_.alpha1 != 0 && block_.alpha2 != 0) {
    // The sample of each blurred level at (Alpha1 / 100) x Alpha2 / 100.
    const double opacity = (block_.alpha1 / 100.0) * block_.alpha2 / 100.0;
    const std::uint32_t color = static_cast<std::uint32_t>(block_.color2);
    std::uint32_t samples[256];
    for (int g = 0; g < 256; ++g)
      samples[g] = Premultiplied(color, static_cast<int>(std::clamp(std::lround(g * opacity), 0L, 255L)));
    for (std::size_t i = 0; i < blurred_.size(); ++i) shadow_[i] = samples[SampleAlpha(blurred_[i])];
  }
  haveShadow_ = true;
  return S_OK;
}

void CTextPlate::Setup(int frameWidth, int frameHeight) {
  if (!placed_) {
    placed_ = true;
    // The negative sizes make the RenderText below take the size from the captured bitmap. This
    // happens once, and not after Load, which marks the title as placed.
    block_.width = block_.height = -1;
    block_.posX = static_cast<std::int32_t>(static_cast<unsigned>(frameWidth) / 4);
    block_.posY = static_cast<std::int32_t>(static_cast<unsigned>(frameHeight) / 4);
  }
  if (frameWidth != frameWidth_ || frameHeight != frameHeight_) {
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
  }
  RenderText();
}

// Blends the part of the surface that lies inside the output over what is already there. A surface
// 100 wide at x = -30 covers output columns 0 to 69 and is read from its column 30.
void CTextPlate::Blit(const ArgbTarget& output, const std::vector<std::uint32_t>& surface, int width, int height,
                      std::int64_t x, std::int64_t y) const {
  // 64 bits: a stream's position and offsets may sum past an int.
  const std::int64_t left = std::max<std::int64_t>(0, x), right = std::min<std::int64_t>(output.width, x + width);
  const std::int64_t top = std::max<std::int64_t>(0, y), bottom = std::min<std::int64_t>(output.height, y + height);
  if (left >= right || top >= bottom) return;
  for (int row = static_cast<int>(top); row < bottom; ++row) {
    const auto* from = reinterpret_cast<const DXPMSAMPLE*>(surface.data() + static_cast<std::size_t>(row - y) * width +
                                                          static_cast<std::size_t>(left - x));
    auto* to = reinterpret_cast<DXPMSAMPLE*>(output.Row(row) + left);
    dxtransform::OverRow(from, to, to, static_cast<int>(right - left));
  }
}

// Picks the least work that brings the surfaces up to date, then draws them. New text or a raster
// height of larger magnitude needs a full RenderText; a new box size rebuilds the surfaces from
// the existing mask; otherwise single stages are redone.
HRESULT CTextPlate::Work(const ArgbTarget& output) {
  frameWidth_ = output.width;
  frameHeight_ = output.height;
  const std::string text = BlockText(block_);
  if (text.empty()) {
    source_.clear();
    return S_OK;
  }
  HRESULT hr = S_OK;
  if (text != source_) {
    source_ = text;
    RenderText();
  } else if (std::abs(cachedRaster_) < std::abs(block_.rasterHeight)) {
    RenderText();
  } else if (haveText_ && textWidth_ == block_.width && textHeight_ == block_.height) {
    const bool soft = cachedSoft_ != block_.soft;
    // Both flags are settled before any rebuild, because BuildTextSurface overwrites cachedAlpha1_
    // and BuildBlurredMask overwrites cachedSoft_.
    const bool shadow = soft || cachedAlpha1_ != block_.alpha1 || cachedAlpha2_ != block_.alpha2 ||
                        cachedColor2_ != block_.color2;
    if (cachedAlpha1_ != block_.alpha1 || cachedColor1_ != block_.color1) hr = BuildTextSurface();
    if (SUCCEEDED(hr) && soft) hr = BuildBlurredMask();
    if (SUCCEEDED(hr) && shadow) hr = BuildShadowSurface();
  } else {
    hr = BuildTextSurface();
    if (SUCCEEDED(hr)) hr = BuildBlurredMask();
    if (SUCCEEDED(hr)) hr = BuildShadowSurface();
  }
  if (FAILED(hr)) return hr;
  if (haveShadow_) {
    // Subtracting the softness lines the unblurred area up with the offset. With posX 100, offsetX
    // 4 and softness 5 the surface starts at 99 and its inner area at 104. The shadow goes first
    // so that the text lies over it.
    Blit(output, shadow_, shadowWidth_, shadowHeight_, std::int64_t{block_.posX} + block_.offsetX - block_.soft,
         std::int64_t{block_.posY} + block_.offsetY - block_.soft);
  }
  if (haveText_) Blit(output, text_, textWidth_, textHeight_, block_.posX, block_.posY);
  return S_OK;
}

// ---- stream "TextPlate"

HRESULT CTextPlate::Save(IStream* stream) const {
  EffectStreamHeader header;
  header.magic = kMagic;
  header.version = kVersion;
  HRESULT hr = WriteStreamHeader(stream, header);
  const std::int32_t* words = reinterpret_cast<const std::int32_t*>(&block_);
  for (int i = 0; i < 13 && SUCCEEDED(hr); ++i) hr = WriteInt32(stream, words[i]);
  if (SUCCEEDED(hr)) hr = WriteInt32(stream, gradientDirection);
  if (SUCCEEDED(hr)) hr = WriteExact(stream, font_.lfFaceName, sizeof font_.lfFaceName);
  if (SUCCEEDED(hr)) hr = WriteInt32(stream, font_.lfHeight);
  if (SUCCEEDED(hr)) hr = WriteExact(stream, &font_.lfItalic, 1);
  if (SUCCEEDED(hr)) hr = WriteInt32(stream, font_.lfWeight);
  if (SUCCEEDED(hr)) hr = WriteExact(stream, &font_.lfCharSet, 1);
  const std::string source = source_.substr(0, kMaxSourceBytes);
  if (SUCCEEDED(hr)) hr = WriteUInt32(stream, static_cast<std::uint32_t>(source.size()));
  if (SUCCEEDED(hr) && !source.empty()) hr = WriteExact(stream, source.data(), static_cast<ULONG>(source.size()));
  const std::int32_t caches[8] = {bitmapHeight_, bitmapWidth_, cachedRaster_, cachedAlpha1_,
                                  cachedAlpha2_,  cachedColor1_, cachedColor2_, cachedSoft_};
  for (std::int32_t v : caches)
    if (SUCCEEDED(hr)) hr = WriteInt32(stream, v);
  if (SUCCEEDED(hr)) hr = WriteInt32(stream, reserved);
  return hr;
}

HRESULT CTextPlate::Load(IStream* stream) {
  loadedKeyRecordSize_ = sizeof(TextPlateBlock);
  std::uint8_t head[12];
  HRESULT hr = ReadExact(stream, head, sizeof head);
  if (FAILED(hr)) return hr;
  std::uint32_t magic = 0;
  std::memcpy(&magic, head, 4);
  std::uint16_t version = 0;
  std::memcpy(&version, head + 8, 2);
  const bool headerless = magic != kMagic;
  if (headerless) {
    // Without the magic number the 12 bytes already belong to the values, so the stream goes back
    // to read them again as the first three words.
    if (FAILED(hr = stream->Seek(-12, STREAM_SEEK_CUR, nullptr))) return hr;
  }
  // These streams go with 52-byte key records: the thirteen values and no text.
  if (headerless || version == 1) loadedKeyRecordSize_ = 52;
  std::int32_t* words = reinterpret_cast<std::int32_t*>(&block_);
  for (int i = 0; i < 13; ++i)
    if (FAILED(hr = ReadInt32(stream, &words[i]))) return hr;
  if (FAILED(hr = ReadInt32(stream, &gradientDirection))) return hr;
  if (FAILED(hr = ReadExact(stream, font_.lfFaceName, sizeof font_.lfFaceName))) return hr;
  // The name comes from the stream as raw bytes, so the last one is forced to zero.
  font_.lfFaceName[sizeof font_.lfFaceName - 1] = 0;
  if (FAILED(hr = ReadInt32(stream, &font_.lfHeight))) return hr;
  if (FAILED(hr = ReadExact(stream, &font_.lfItalic, 1))) return hr;
  if (FAILED(hr = ReadInt32(stream, &font_.lfWeight))) return hr;
  if (FAILED(hr = ReadExact(stream, &font_.lfCharSet, 1))) return hr;
  std::uint32_t length = 0;
  if (FAILED(hr = ReadUInt32(stream, &length))) return hr;
  // The length is checked before the string is allocated.
  if (length > kMaxSourceBytes) return E_EFFECT_STREAM_SHORT;
  std::string text(length, '\0');
  if (length != 0 && FAILED(hr = ReadExact(stream, text.data(), length))) return hr;
  source_ = std::move(text);
  // The block's text is not in the stream and is rebuilt from the source here, with the macros
  // expanded afresh.
  ExpandBlockText();
  // Read into a local array first, so a stream that ends here leaves the cached members as they
  // were. No pixels are loaded; a later RenderText has to make them.
  std::int32_t caches[8] = {};
  for (std::int32_t& v : caches)
    if (FAILED(hr = ReadInt32(stream, &v))) return hr;
  bitmapHeight_ = caches[0];
  bitmapWidth_ = caches[1];
  cachedRaster_ = caches[2];
  cachedAlpha1_ = caches[3];
  cachedAlpha2_ = caches[4];
  cachedColor1_ = caches[5];
  cachedColor2_ = caches[6];
  cachedSoft_ = caches[7];
  reserved = 0;
  if (version >= 3 && FAILED(hr = ReadInt32(stream, &reserved))) return hr;
  // Keeps Setup from replacing the loaded position and size with its defaults.
  placed_ = true;
  return S_OK;
}

}  // namespace overlay
