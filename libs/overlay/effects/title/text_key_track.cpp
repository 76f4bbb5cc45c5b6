/*
 * Blends, compares, scales and seeds the fixed-size records behind a title's key frames.
 * Interpolate starts from a copy of the earlier key and replaces its box, colours and numbers when
 * both texts match. CompareRecords and ScaleRecord address a record as 32-bit words, so the field
 * order of TextPlateBlock matters here. ScaleRecord and CreateDefaultKeys also change the track's
 * current block.
 */
#include "libs/overlay/effects/title/text_key_track.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/overlay/contract/rect_key_tracks.h"
#include "platform/win/mul_div.h"

namespace overlay {
namespace {

constexpr int kWords = 13;

// The weight w belongs to the earlier key: 1 gives its value, 0 the later one. With earlier 10,
// later 20 and w 0.25 the sum is 17.5, which becomes 18 with the default bias and 17 with -0.5.
std::int32_t RoundedBlend(double later, double earlier, float w, double bias = 0.5) {
  const double e = static_cast<double>(w);
  return static_cast<std::int32_t>(std::trunc((1.0 - e) * later + e * earlier + bias));
}

const TextPlateBlock& AsBlock(const void* p) { return *static_cast<const TextPlateBlock*>(p); }
std::int32_t* Words(void* p) { return static_cast<std::int32_t*>(p); }
const std::int32_t* Words(const void* p) { return static_cast<const std::int32_t*>(p); }

}  // namespace

void CTextPlateKeyTrack::Interpolate(void* out, const void* earlierP, const void* laterP, float w) {
  const TextPlateBlock& earlier = AsBlock(earlierP);
  const TextPlateBlock& later = AsBlock(laterP);
  TextPlateBlock result;
  std::memcpy(&result, &earlier, sizeof result);
  if (std::strncmp(earlier.text, later.text, TextPlateBlock::kTextBytes) == 0) {
    const std::int32_t* e = Words(earlierP);
    const std::int32_t* l = Words(laterP);
    std::int32_t rect[4];
    InterpolateRect(rect, e, l, w);
    const std::int32_t cx = rect[0] + rect[2] / 2;
    const std::int32_t cy = rect[1] + rect[3] / 2;
    const std::int32_t halfH = rect[3] / 2;
    // The width follows the aspect of the taller key.
    const TextPlateBlock& tall = later.height < earlier.height ? earlier : later;
    // The product is taken in 64 bits so that it cannot overflow. A half height of 25 and a taller
    // key of 200 x 40 give a half width of 125.
    std::int32_t halfW = tall.height != 0 ? static_cast<std::int32_t>(static_cast<std::int64_t>(halfH) * tall.width /
                                                                      tall.height)
                                          : rect[2] / 2;
    const std::int32_t halfHeight = halfH == 0 ? 1 : halfH;
    if (halfW == 0) halfW = 1;
    result.posX = cx - halfW;
    result.posY = cy - halfHeight;
    result.width = 2 * halfW;
    result.height = 2 * halfHeight;
    result.color1 = static_cast<std::int32_t>(InterpolateColor(static_cast<std::uint32_t>(earlier.color1),
                                                               static_cast<std::uint32_t>(later.color1), w));
    result.color2 = static_cast<std::int32_t>(InterpolateColor(static_cast<std::uint32_t>(earlier.color2),
                                                               static_cast<std::uint32_t>(later.color2), w));
    std::int32_t* r = Words(&result);
    for (int i = 6; i <= 10; ++i) r[i] = RoundedBlend(l[i], e[i], w);
    result.fontHeight = RoundedBlend(later.fontHeight, earlier.fontHeight, w, -0.5);
    result.rasterHeight = std::llabs(later.rasterHeight) > std::llabs(earlier.rasterHeight) ? later.rasterHeight
                                                                                          : earlier.rasterHeight;
  }
  // The result is copied out last, so out may be the same memory as either key.
  std::memcpy(out, &result, sizeof result);
}

// A difference in width or height alone still counts as equal, since words 2 and 3 are left out of
// the first test; they matter only once another compared word differs.
int CTextPlateKeyTrack::CompareRecords(const void* aP, const void* bP) {
  const std::int32_t* a = Words(aP);
  const std::int32_t* b = Words(bP);
  bool equal = a[0] == b[0] && a[1] == b[1];
  for (int i = 4; i <= 11 && equal; ++i) equal = a[i] == b[i];
  if (equal) return 0;
  for (int i : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11})
    if (std::llabs(static_cast<std::int64_t>(a[i]) - b[i]) == 1) return 1;
  return 2;
}

void CTextPlateKeyTrack::ScaleRecord(void* record, int newWidth, int newHeight, int oldWidth, int oldHeight) {
  std::int32_t* block = Words(Block());
  // Without a record the current block is scaled in place; r and block are then the same memory.
  std::int32_t* r = record ? Words(record) : block;
  for (int i : {0, 2, 8}) block[i] = r[i] = MulDiv(r[i], newWidth, oldWidth);
  for (int i : {1, 3, 9, 10, 11, 12}) block[i] = r[i] = MulDiv(r[i], newHeight, oldHeight);
}

void CTextPlateKeyTrack::CreateDefaultKeys(int w, int h) {
  ReadRangeFromSite();
  SetReferenceSize(w, h);
  auto* b = static_cast<TextPlateBlock*>(Block());
  b->posX = 10;
  b->posY = 20;
  b->color1 = 0x00FF00;
  AddKey(29);
  b->posX = 0;
  b->posY = 0;
  b->color1 = 0xFFFFFF;
  AddKey(15);
}

// The word loops rely on thirteen 32-bit values lying before the text with no padding: 13 x 4 = 52
// bytes.
static_assert(sizeof(TextPlateBlock) == 52 + TextPlateBlock::kTextBytes && kWords * 4 == 52);

}  // namespace overlay
