#pragma once
// The colour plate effect: a rectangle of one colour, or of a two-colour
// linear gradient, with its own opacity, painted into the output frame.
// It takes no input picture; pixels outside the plate are not touched.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "libs/overlay/effects/effect_frame.h"
#include "platform/com/stream.h"

namespace overlay {

class CColorPlate;

// The undoable change of the gradient mode ("Change Color Plate"). Each Do
// swaps the saved and the current value and writes the one now current
// into the effect, so the same unit serves as undo and then as redo step.
class CColorPlateUndoUnit {
 public:
  static constexpr const char* kDescription = "Change Color Plate";
  static constexpr int kGradientModeChange = 0;

  explicit CColorPlateUndoUnit(CColorPlate& effect) : effect_(effect) {}
  HRESULT Do();

  int kind = kGradientModeChange;
  std::int32_t saved = 0;
  std::int32_t current = 0;

 private:
  CColorPlate& effect_;
};

class CColorPlate {
 public:
  static constexpr const char* kStreamName = "ColorPlate";
  static constexpr std::uint32_t kStreamMagic = 0x1F8D326F;
  static constexpr std::uint16_t kStreamVersion = 3;
  // Property bag names in load order; each sets the property of its name.
  static constexpr const char* kBagNames[11] = {"Color_1", "Color_2", "Gradient_Direction", "Pos_X",
                                                "Pos_Y",   "Width",   "Height",             "Alpha1",
                                                "Alpha2",  "Enable_Pos_Change", "Center"};

  // The keyed property block: twelve 32-bit fields, persisted whole.
  struct Block {
    std::int32_t posX = 50;
    std::int32_t posY = 50;
    std::int32_t width = 360;
    std::int32_t height = 240;
    std::uint32_t color1 = 0xFF0000;  // OLE_COLOR, low byte red
    std::uint32_t color2 = 0x00FF00;
    std::int32_t alpha1 = 100;  // percent
    std::int32_t alpha2 = 100;
    std::int32_t gradientDirection = 0;  // 0 uniform, 1 horizontal, 2 vertical
    std::int32_t reserved[3] = {0, 0, 0};
  };
  static constexpr int kBlockFields = 12;

  // Where a mode change's undo unit goes (the host's undo manager).
  using UndoSink = std::function<void(std::unique_ptr<CColorPlateUndoUnit>)>;
  void SetUndoSink(UndoSink sink) { undoSink_ = std::move(sink); }

  HRESULT get_Color_1(std::uint32_t* v) const;
  HRESULT put_Color_1(std::uint32_t v);
  HRESULT get_Color_2(std::uint32_t* v) const;
  HRESULT put_Color_2(std::uint32_t v);
  HRESULT get_Gradient_Direction(std::int32_t* v) const;
  // A change hands an undo unit to the sink.
  HRESULT put_Gradient_Direction(std::int32_t v);
  HRESULT get_Pos_X(std::int32_t* v) const;
  HRESULT put_Pos_X(std::int32_t v);
  HRESULT get_Pos_Y(std::int32_t* v) const;
  HRESULT put_Pos_Y(std::int32_t v);
  // Width and height keep the centre and are rounded down to even;
  // negative values are E_INVALIDARG.
  HRESULT get_Width(std::int32_t* v) const;
  HRESULT put_Width(std::int32_t v);
  HRESULT get_Height(std::int32_t* v) const;
  HRESULT put_Height(std::int32_t v);
  HRESULT get_Alpha1(std::int32_t* v) const;
  HRESULT put_Alpha1(std::int32_t v);
  HRESULT get_Alpha2(std::int32_t* v) const;
  HRESULT put_Alpha2(std::int32_t v);
  HRESULT get_Enable_Pos_Change(std::int32_t* v) const;
  HRESULT put_Enable_Pos_Change(std::int32_t v);
  HRESULT get_Center(std::int32_t* v) const;
  HRESULT put_Center(std::int32_t v);
  HRESULT get_CenterY(std::int32_t* v) const;
  HRESULT put_CenterY(std::int32_t v);

  const Block& block() const { return block_; }
  Block& block() { return block_; }
  bool Placed() const { return placed_; }
  std::uint32_t reserved() const { return reserved_; }

  // The "ColorPlate" stream. Load reads versions 0 and 1 (32-byte block),
  // 2 (48 bytes) and 3 (48 bytes and the reserved value); values read
  // before a failure stay. The block length read is what the key frame
  // records that follow use.
  HRESULT Load(IStream* stream);
  HRESULT Save(IStream* stream) const;
  int LoadedBlockBytes() const { return loadedBlockBytes_; }

  // Setup of an output frame: a new plate places itself at (W/4, H/4)
  // with size (W/2, H/2); the row buffers follow the size.
  void Setup(int width, int height);
  bool SizeChanged() const { return sizeChanged_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }

  // Paints the plate into `output` (the requested region, from its
  // top-left corner). Only the part inside both the region and the set-up
  // frame is drawn. The fill stops when `keepGoing` turns 0 (tested per
  // row, or per column for a horizontal gradient).
  HRESULT Work(const ArgbTarget& output, ContinueFlag keepGoing = nullptr);

  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  Rect LastPlate() const { return lastPlate_; }

 private:
  friend class CColorPlateUndoUnit;

  Block block_;
  std::int32_t enablePosChange_ = 1;
  bool placed_ = false;
  std::uint32_t reserved_ = 0;
  int loadedBlockBytes_ = 48;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  bool sizeChanged_ = false;
  std::vector<std::uint32_t> rows_;  // frameHeight_ rows of frameWidth_ samples
  Rect lastPlate_;
  UndoSink undoSink_;
};

}  // namespace overlay
