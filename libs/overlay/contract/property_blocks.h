#pragma once
// The effects' property blocks, checked against the sizes and offsets
// their streams and key records rely on: a key record is the first
// RecordSize() bytes of the block. The colour key and colour plate blocks
// live with their effects; the sub-picture, scale and title blocks are
// here, with their defaults. The blur and brightness blocks are their one
// 32-bit value (4-byte records); the monochrome effect keeps none.

#include <cstddef>
#include <cstdint>

#include "libs/overlay/contract/rect_key_tracks.h"
#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/effects/color_plate.h"

namespace overlay {

// The sub-picture's block: persisted whole after its stream header, keyed
// whole (32-byte records).
struct SubPictureBlock {
  std::int32_t posX = 0;
  std::int32_t posY = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t border = 0;
  std::int32_t soft = 0;
  std::int32_t alpha = 100;
  std::int32_t color = 0xFF0000;  // OLE_COLOR, low byte red
};

// The scale effect's block (36-byte records). Its stream writes PerspV
// before PerspH; the block keeps PerspH first.
struct ScaleBlock {
  std::int32_t scaleW = 100;
  std::int32_t scaleH = 100;
  std::int32_t moveX = 0;
  std::int32_t moveY = 0;
  std::int32_t flipRot = 5;
  std::int32_t rotAngle = 0;
  std::int32_t skew = 0;
  std::int32_t perspH = 0;
  std::int32_t perspV = 0;
};

// The title's block (1076-byte records): thirteen values, the first
// thirteen fields of its stream after the header, and the zero-terminated
// text.
struct TextPlateBlock {
  static constexpr std::size_t kTextBytes = 1024;
  std::int32_t posX = 10;
  std::int32_t posY = 10;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t color1 = 0xFF0000;
  std::int32_t color2 = 0x00FF00;
  std::int32_t alpha1 = 100;
  std::int32_t alpha2 = 0;
  std::int32_t offsetX = 2;
  std::int32_t offsetY = 2;
  std::int32_t soft = 2;
  std::int32_t fontHeight = -16;
  std::int32_t rasterHeight = -16;
  char text[kTextBytes] = "Title";
};

static_assert(sizeof(SubPictureBlock) == CSubPictureKeyTrack::kWords * 4);
static_assert(offsetof(SubPictureBlock, border) == 16);
static_assert(offsetof(SubPictureBlock, alpha) == 24);
static_assert(offsetof(SubPictureBlock, color) == 28);

static_assert(sizeof(ScaleBlock) == 36);
static_assert(offsetof(ScaleBlock, flipRot) == 16);
static_assert(offsetof(ScaleBlock, perspH) == 28);
static_assert(offsetof(ScaleBlock, perspV) == 32);

static_assert(sizeof(TextPlateBlock) == 1076);
static_assert(offsetof(TextPlateBlock, color1) == 16);
static_assert(offsetof(TextPlateBlock, soft) == 40);
static_assert(offsetof(TextPlateBlock, fontHeight) == 44);
static_assert(offsetof(TextPlateBlock, rasterHeight) == 48);
static_assert(offsetof(TextPlateBlock, text) == 52);  // the stream's thirteen fields end here

static_assert(sizeof(CColorKey::Properties) == 28);
static_assert(offsetof(CColorKey::Properties, br) == 0);  // the keyed value
static_assert(offsetof(CColorKey::Properties, automatic) == 20);
static_assert(offsetof(CColorKey::Properties, color) == 24);

static_assert(sizeof(CColorPlate::Block) == CColorPlateKeyTrack::kWords * 4);
static_assert(offsetof(CColorPlate::Block, posX) == 0);
static_assert(offsetof(CColorPlate::Block, height) == 12);
static_assert(offsetof(CColorPlate::Block, color1) == 16);
static_assert(offsetof(CColorPlate::Block, alpha1) == 24);
static_assert(offsetof(CColorPlate::Block, gradientDirection) == 32);
static_assert(offsetof(CColorPlate::Block, reserved) == 36);

}  // namespace overlay
