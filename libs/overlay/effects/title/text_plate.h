#pragma once
// CTextPlate: the title effect's text, layout, rendering and stream, apart
// from the server's interfaces. One block of text in one colour and
// opacity with an optional soft shadow in a second colour, drawn over the
// output frame. The text is rasterised (text_raster.h) into a gray mask at
// `Quality` times its height, cut to its inked box, scaled to the box
// (`Width` x `Height`) and coloured; the shadow is that mask blurred by
// `Soft`. WorkProc composes the cached surfaces and rebuilds only what a
// changed value feeds.
//
// The block's text holds at most 1023 bytes, cut at a character boundary;
// the source text (as last given, macros not expanded) may be longer: a
// loaded text of up to 65,535 bytes stays the source.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/menutemplate/text_raster.h"
#include "libs/overlay/contract/property_blocks.h"
#include "libs/overlay/effects/effect_frame.h"
#include "libs/overlay/effects/gray_mask_scaler.h"
#include "libs/overlay/effects/title/text_key_track.h"
#include "libs/overlay/effects/title/text_macros.h"
#include "platform/com/stream.h"
#include "platform/ui/gdi/default_gui_font.h"

namespace overlay {

// The ink box of a text measured at a height (the relayout's two forms).
struct InkBox {
  int width = 0;
  int height = 0;
};
// Plain form (no keys): the bitmap rounded to 16 and the text placed by
// `align`; keyed form: the whole bitmap, centred.
InkBox MeasureInkBox(const LOGFONTA& font, int height, const std::string& text, bool keyed, int align);

// The first and last inked columns and rows of an 8-bit picture, moved by
// the parity of the first, grown by 2 and clipped with even right and
// bottom edges.
InkBox InkBoxOf(const std::uint8_t* pixels, int width, int height);

class CTextPlate {
 public:
  static constexpr const char* kStreamName = "TextPlate";
  static constexpr std::uint32_t kMagic = 0x1F8D325F;
  static constexpr std::uint16_t kVersion = 3;
  static constexpr std::size_t kMaxSourceBytes = 65535;
  static constexpr int kMaxSurfaceSide = 16384;
  static constexpr int kTitleTextId = 15750;

  // What the effect gives: its texts, the clock, the selected profile's
  // name, the current position, and the notice after a change
  // (`PropertiesUpdated` (0)).
  struct Hooks {
    TextLookup text;
    ClockText clock;
    std::function<std::string()> profileName;
    std::function<int()> position;
    std::function<void()> notify;
  };

  CTextPlate();
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  void AttachTrack(CTextPlateKeyTrack* track) { track_ = track; }
  // A new title's text: the server's text 15750, "TITLE" without one.
  void SetInitialText(const std::string& text);

  TextPlateBlock& block() { return block_; }
  const TextPlateBlock& block() const { return block_; }
  const std::string& SourceText() const { return source_; }
  const LOGFONTA& Font() const { return font_; }
  bool Placed() const { return placed_; }
  void SetPlaced() { placed_ = true; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  void SetFrameSize(int width, int height) { frameWidth_ = width; frameHeight_ = height; }

  // ---- properties (the put rules)
  std::int32_t gradientDirection = 0;
  std::int32_t enablePosChange = 0;
  std::int32_t enableShadow = 0;
  std::int32_t align = 0;
  std::int32_t reserved = 0;
  std::int32_t Quality() const { return quality_; }
  void PutQuality(std::int32_t quality);
  HRESULT PutWidth(std::int32_t width);
  HRESULT PutHeight(std::int32_t height);
  HRESULT PutSoft(std::int32_t soft);
  // The stored font with the block's font height.
  LOGFONTA GetFont() const;
  void PutFont(const LOGFONTA& font);
  // False when the text equals the source text (nothing happens).
  bool PutText(const std::string& text);

  // ---- the machinery
  // The block's text from the source text, macros expanded, cut to 1023 bytes.
  void ExpandBlockText();
  // Macros in the block's own text expanded in place, cut to 1023 bytes.
  void ExpandBlockTextInPlace();
  // The track evaluated at the current position, then the block's macros.
  void EvaluateAtPosition();
  void RelayoutKeys();
  void RenderText();
  // A new frame size from the output surface; the first one places a new
  // title at a quarter of the frame.
  void Setup(int frameWidth, int frameHeight);
  // Composes the title over `output` (the frame from its top left corner).
  HRESULT Work(const ArgbTarget& output);
  void ResetFontToDefault();

  HRESULT Load(IStream* stream);
  HRESULT Save(IStream* stream) const;
  // The key record size the last Load found: 52 for a stream without
  // header or of version 1, else the whole block.
  int LoadedKeyRecordSize() const { return loadedKeyRecordSize_; }

  // ---- for tests and the benchmark
  // The gray mask (alpha = level) the text surface was coloured from.
  const std::vector<std::uint32_t>& GrayMask() const { return gray_; }
  const std::vector<std::uint32_t>& TextSurface() const { return text_; }
  const std::vector<std::uint32_t>& ShadowSurface() const { return shadow_; }
  int RenderCount() const { return renderCount_; }
  int TextBuildCount() const { return textBuilds_; }
  int ShadowBuildCount() const { return shadowBuilds_; }

 private:
  HRESULT BuildTextSurface();
  HRESULT BuildBlurredMask();
  HRESULT BuildShadowSurface();
  void Blit(const ArgbTarget& output, const std::vector<std::uint32_t>& surface, int width, int height, std::int64_t x,
            std::int64_t y) const;
  std::string LookUp(int id) const;

  Hooks hooks_;
  CTextPlateKeyTrack* track_ = nullptr;
  TextPlateBlock block_;
  LOGFONTA font_;
  std::string source_;
  std::int32_t quality_ = 2;
  bool placed_ = false;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  int loadedKeyRecordSize_ = sizeof(TextPlateBlock);

  // render caches
  int bitmapWidth_ = 0;
  int bitmapHeight_ = 0;
  int cachedRaster_ = 0;
  std::int32_t cachedAlpha1_ = 0, cachedAlpha2_ = 0, cachedColor1_ = 0, cachedColor2_ = 0, cachedSoft_ = 0;

  CGrayMaskScaler scaler_;
  bool haveMask_ = false;  // the scaler holds a captured text
  std::vector<std::uint32_t> gray_;  // grayWidth_ x grayHeight_, alpha = mask
  int grayWidth_ = 0, grayHeight_ = 0;
  bool haveGray_ = false;
  std::vector<std::uint32_t> text_;
  int textWidth_ = 0, textHeight_ = 0;
  bool haveText_ = false;
  std::vector<std::uint32_t> blurred_;
  int blurWidth_ = 0, blurHeight_ = 0;
  bool haveBlurred_ = false;
  std::vector<std::uint32_t> shadow_;
  int shadowWidth_ = 0, shadowHeight_ = 0;
  bool haveShadow_ = false;
  int renderCount_ = 0, textBuilds_ = 0, shadowBuilds_ = 0;
};

}  // namespace overlay
