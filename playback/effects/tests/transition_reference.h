#pragma once
// The transitions written out once more for the tests, straight from their
// rules: one pixel at a time, no spans and no fast copies, BlitImage where a
// rule blits. The classes must give exactly these bytes.

#include "playback/effects/tests/effect_pictures.h"

namespace effects_test {

// The class and variant that a type number stands for.
enum class TransitionKind {
  kWipe, kSlide, kPush, kSplitHorizontal, kSplitVertical, kBlind, kStretch, kStretchDoor, kDiagonal, kLens,
  kLensSplit, kFade, kCircle, kCircles, kRectangle, kCross, kDiamond, kRectangleFade, kFan, kSweep, kSpin,
};

struct TransitionType {
  TransitionKind kind;
  int variant;
  int edgeDivisor;  // wipes only
};

// The type table; numbers outside 0..58 give the fade.
TransitionType TransitionTypeOf(int type);

// The frame of a type at progress p (0..0x10000) from the two pictures into
// `out`, which holds what the destination held before.
void ReferenceTransition(int type, const Picture& from, const Picture& to, Picture& out, int p);

}  // namespace effects_test
