/*
 * Blends, compares, scales and creates the key records of the two rectangle effects. Records are
 * handled as arrays of 32-bit words, so the word indices here must match the field order of the
 * property blocks. Both Interpolate methods use the shared rectangle and colour blends and treat
 * their remaining words in their own way. The default keys are made by writing the current block
 * and then calling AddKey, so the block has to be filled before each call.
 */
#include "libs/overlay/contract/rect_key_tracks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/overlay/contract/property_blocks.h"
#include "platform/win/mul_div.h"

namespace overlay {
namespace {

// The weight belongs to the earlier key, so w = 1 gives the earlier value. Adding 0.5 before
// truncation rounds non-negative blends to nearest: 0 and 255 at w = 0.5 give 127.5, which becomes
// 128.
std::int32_t Rounded(double later, double earlier, float w) {
  const double e = static_cast<double>(w);
  return static_cast<std::int32_t>(std::trunc((1.0 - e) * later + e * earlier + 0.5));
}

// Drops the fraction toward zero, so 49.9 gives 49.
std::int32_t Truncated(double later, double earlier, float w) {
  const double e = static_cast<double>(w);
  return static_cast<std::int32_t>(std::trunc((1.0 - e) * later + e * earlier));
}

bool AnyStepOfOne(const std::int32_t* a, const std::int32_t* b, std::initializer_list<int> words) {
  // The difference is taken in 64 bits, because two extreme 32-bit values would overflow an int.
  for (int i : words)
    if (std::llabs(static_cast<std::int64_t>(a[i]) - b[i]) == 1) return true;
  return false;
}

// Gives 0 for identical bytes, 1 when a listed word moved by exactly one, and 2 for other changes.
// A single such word is enough for 1, however far the others moved.
int Compare(const void* a, const void* b, std::size_t bytes, std::initializer_list<int> words) {
  if (std::memcmp(a, b, bytes) == 0) return 0;
  return AnyStepOfOne(static_cast<const std::int32_t*>(a), static_cast<const std::int32_t*>(b), words) ? 1 : 2;
}

std::int32_t* Words(void* p) { return static_cast<std::int32_t*>(p); }
const std::int32_t* Words(const void* p) { return static_cast<const std::int32_t*>(p); }

}  // namespace

// The halves are truncated and doubled, so the resulting width and height are even: 101 comes out
// as 100 even at w = 1. Example: x 0, width 100 blended with x 100, width 200 at w = 0.5 gives
// half width 75 and centre 125, hence x 50 and width 150.
void InterpolateRect(std::int32_t* out, const std::int32_t* earlier, const std::int32_t* later, float w) {
  const double e = static_cast<double>(w);
  const double l = 1.0 - e;
  const std::int32_t halfW = static_cast<std::int32_t>(std::trunc((l * later[2] + e * earlier[2]) * 0.5));
  const std::int32_t halfH = static_cast<std::int32_t>(std::trunc((l * later[3] + e * earlier[3]) * 0.5));
  const std::int32_t cx = static_cast<std::int32_t>(
      std::trunc(l * (later[2] / 2 + static_cast<double>(later[0])) + e * (earlier[2] / 2 + static_cast<double>(earlier[0])) + 0.5));
  const std::int32_t cy = static_cast<std::int32_t>(
      std::trunc(l * (later[3] / 2 + static_cast<double>(later[1])) + e * (earlier[3] / 2 + static_cast<double>(earlier[1])) + 0.5));
  out[0] = cx - halfW;
  out[1] = cy - halfH;
  out[2] = 2 * halfW;
  out[3] = 2 * halfH;
}

std::uint32_t InterpolateColor(std::uint32_t earlier, std::uint32_t later, float w) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::int32_t v = Rounded((later >> shift) & 0xFF, (earlier >> shift) & 0xFF, w);
    out |= static_cast<std::uint32_t>(v & 0xFF) << shift;
  }
  return out;
}

// ---- sub-picture

void CSubPictureKeyTrack::Interpolate(void* out, const void* earlierP, const void* laterP, float w) {
  const std::int32_t* earlier = Words(earlierP);
  const std::int32_t* later = Words(laterP);
  // Blending into a local array lets `out` be the same memory as either input.
  std::int32_t result[kWords];
  InterpolateRect(result, earlier, later, w);
  for (int i = 4; i <= 6; ++i) result[i] = Truncated(later[i], earlier[i], w);
  result[7] = static_cast<std::int32_t>(
      InterpolateColor(static_cast<std::uint32_t>(earlier[7]), static_cast<std::uint32_t>(later[7]), w));
  std::memcpy(out, result, sizeof result);
}

// Word 7, the colour, is not in the list: a change of colour alone gives 2, even by one unit.
int CSubPictureKeyTrack::CompareRecords(const void* a, const void* b) {
  return Compare(a, b, kWords * 4, {0, 1, 2, 3, 4, 5, 6});
}

void CSubPictureKeyTrack::ScaleRecord(void* record, int newWidth, int newHeight, int oldWidth, int oldHeight) {
  std::int32_t* r = Words(record ? record : Block());
  for (int i : {0, 2}) r[i] = MulDiv(r[i], newWidth, oldWidth);
  // Words 4 and 5 are lengths without an axis of their own and follow the height; opacity and
  // colour stay as they are.
  for (int i : {1, 3, 4, 5}) r[i] = MulDiv(r[i], newHeight, oldHeight);
}

void CSubPictureKeyTrack::CreateDefaultKeys(int w, int h) {
  ReadRangeFromSite();
  std::int32_t* b = Words(Block());
  const std::int32_t end[5] = {w / 2 - 4, h / 2 - 4, w / 2, h / 2, 0};
  // Only the first five words are replaced, so both keys keep the block's softness, opacity and
  // colour. The start key comes last and leaves the block holding its values. For 720 x 576 the
  // keys are (356, 284, 360, 288) and (4, 4, 180, 144).
  std::memcpy(b, end, sizeof end);
  AddKey(RangeEnd());
  const std::int32_t start[5] = {4, 4, w / 4, h / 4, 0};
  std::memcpy(b, start, sizeof start);
  AddKey(RangeStart());
}

// ---- colour plate

void CColorPlateKeyTrack::Interpolate(void* out, const void* earlierP, const void* laterP, float w) {
  const std::int32_t* earlier = Words(earlierP);
  const std::int32_t* later = Words(laterP);
  std::int32_t result[kWords];
  // Words 8 to 11 are not blended and come from the earlier key.
  std::memcpy(result, earlier, sizeof result);
  InterpolateRect(result, earlier, later, w);
  // Colours and opacities blend only between keys of the same gradient direction; otherwise the
  // earlier key's values hold until the next key is reached.
  if (earlier[8] == later[8]) {
    for (int i : {4, 5})
      result[i] = static_cast<std::int32_t>(
          InterpolateColor(static_cast<std::uint32_t>(earlier[i]), static_cast<std::uint32_t>(later[i]), w));
    for (int i : {6, 7}) result[i] = Rounded(later[i], earlier[i], w);
  }
  std::memcpy(out, result, sizeof result);
}

int CColorPlateKeyTrack::CompareRecords(const void* a, const void* b) {
  return Compare(a, b, kWords * 4, {0, 1, 2, 3, 6, 7});
}

void CColorPlateKeyTrack::ScaleRecord(void* record, int newWidth, int newHeight, int oldWidth, int oldHeight) {
  std::int32_t* block = Words(Block());
  std::int32_t* r = record ? Words(record) : block;
  // The block ends up with the rectangle of the record scaled last. With a null record, `r` is the
  // block itself.
  for (int i : {0, 2}) block[i] = r[i] = MulDiv(r[i], newWidth, oldWidth);
  for (int i : {1, 3}) block[i] = r[i] = MulDiv(r[i], newHeight, oldHeight);
}

void CColorPlateKeyTrack::CreateDefaultKeys(int w, int h) {
  ReadRangeFromSite();
  SetReferenceSize(w, h);
  std::int32_t* b = Words(Block());
  const std::int32_t first[8] = {0, 0, w / 2, h / 2, 0xFFFFFF, 0xFFFFFF, 100, 100};
  std::memcpy(b, first, sizeof first);
  AddKey(15);
  const std::int32_t second[8] = {w / 2, h / 2, w / 2, h / 2, 0x00FF00, 0x00FF00, 100, 100};
  std::memcpy(b, second, sizeof second);
  AddKey(29);
}

}  // namespace overlay
