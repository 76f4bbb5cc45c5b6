/*
 * Turns a transition type number into a newly allocated object that the caller owns.
 * CreateTransition is the outer step: it calls MakeTransition and turns a failed allocation into a
 * null pointer. MakeTransition answers numbers outside the table with a fade, reads the variant
 * for the rest and picks the class by ranges of the number. The table and the ranges must agree,
 * since a variant has meaning only to the class that receives it.
 */
#include "playback/effects/transition.h"

#include <new>

#include "playback/effects/transitions/blended_transitions.h"
#include "playback/effects/transitions/blit_transitions.h"
#include "playback/effects/transitions/mask_transitions.h"
#include "playback/effects/transitions/span_transitions.h"

namespace {

// The variant each type number gives its class. Several groups do not
// follow the order of the type numbers; this table is the one that binds.
constexpr int kVariants[kTransitionTypeCount] = {
    0, 1, 3, 2, 0, 1, 3, 2,  // 0-7 wipes
    0, 1, 3, 2,              // 8-11 slides
    0, 0, 0,                 // 12 split horizontal, 13 split vertical, 14 cross
    0, 1, 0, 1, 0, 0, 0, 0,  // 15-16 diamond, 17-18 rectangle fade, 19-22
    0, 1, 2, 3,              // 23-26 blinds
    1, 0, 2, 3,              // 27-30 sweeps
    1, 3, 2, 0,              // 31-34 fans
    1, 0,                    // 35-36 spins
    0, 1, 2, 3,              // 37-40 pushes
    0, 1, 2, 3,              // 41-44 stretches
    0, 1, 2, 3,              // 45-48 stretch doors
    0, 1, 2, 3,              // 49-52 diagonals
    0, 1,                    // 53-54 lenses
    0, 1, 2, 3,              // 55-58 lens splits
};

std::unique_ptr<CTransition> MakeTransition(int type) {
  // The range test must come before the table is read, since type is the index into it.
  if (type < 0 || type >= kTransitionTypeCount) return std::make_unique<CFadeTransition>();
  const int variant = kVariants[type];
  // Types 0 to 3 and 4 to 7 share the same four variants and differ in the edge divisor: type 6
  // gives variant 3 with divisor 4.
  if (type <= 7) return std::make_unique<CWipeTransition>(variant, type <= 3 ? 2 : 4);
  if (type <= 11) return std::make_unique<CSlideTransition>(variant);
  switch (type) {
    case 12:
      return std::make_unique<CSplitHorizontalTransition>();
    case 13:
      return std::make_unique<CSplitVerticalTransition>();
    case 14:
      return std::make_unique<CCrossTransition>();
    case 15:
    case 16:
      return std::make_unique<CDiamondTransition>(variant);
    case 17:
    case 18:
      return std::make_unique<CRectangleFadeTransition>(variant);
    case 19:
      return std::make_unique<CRectangleTransition>();
    case 21:
      return std::make_unique<CCircleTransition>();
    case 22:
      return std::make_unique<CCirclesTransition>();
    default:
      break;
  }
  if (type >= 23 && type <= 26) return std::make_unique<CBlindTransition>(variant);
  if (type >= 27 && type <= 30) return std::make_unique<CSweepTransition>(variant);
  if (type >= 31 && type <= 34) return std::make_unique<CFanTransition>(variant);
  if (type >= 35 && type <= 36) return std::make_unique<CSpinTransition>(variant);
  if (type >= 37 && type <= 40) return std::make_unique<CPushTransition>(variant);
  if (type >= 41 && type <= 44) return std::make_unique<CStretchTransition>(variant);
  if (type >= 45 && type <= 48) return std::make_unique<CStretchDoorTransition>(variant);
  if (type >= 49 && type <= 52) return std::make_unique<CDiagonalTransition>(variant);
  if (type >= 53 && type <= 54) return std::make_unique<CLensTransition>(variant);
  // No upper limit is needed here, because numbers above 58 have already become a fade; type 20
  // fails every test and reaches the last line.
  if (type >= 55) return std::make_unique<CLensSplitTransition>(variant);
  return std::make_unique<CFadeTransition>();  // type 20
}

}  // namespace

// Only std::bad_alloc becomes null; another exception would pass through to the caller.
std::unique_ptr<CTransition> CreateTransition(int type) {
  try {
    return MakeTransition(type);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
