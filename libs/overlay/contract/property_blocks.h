#pragma once
// The property blocks of the effects built so far, checked against the
// sizes and offsets their streams and key records rely on: a key record is
// the first RecordSize() bytes of the block.

#include <cstddef>

#include "libs/overlay/contract/rect_key_tracks.h"
#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/effects/color_plate.h"

namespace overlay {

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
