#pragma once
// Red-eye removal: finds one red pupil inside a rectangle of a 24- or 32-bit
// picture and darkens it in place.
//
// Four steps: a background colour from the rectangle's corners; a seed, the
// reddest candidate pixel; a region grown from the seed over similar or
// enclosed pixels, with size and shape limits; and a recolouring of the
// region's bounding box weighted by an ellipse, which replaces red by the
// mean of green and blue and darkens slightly.

#include <cstdint>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "imaging/model/base_image.h"
#include "platform/win/types.h"

// Hue 0..360, saturation and value 0..100, each rounded to the nearest
// integer.
struct HsvColor {
  int hue = 0;
  int saturation = 0;
  int value = 0;
};

// R, G, B scaled to 0..1; saturation (max - min) / max (0 when max <
// 0.00001); hue, when the saturation is above 0.00001, from the channel that
// is the max (red, then green, then blue, within 0.00001), times 60, plus
// 360 when negative; otherwise 0.
HsvColor RgbToHsv(int red, int green, int blue);

// Each hue below 30 is replaced by 360 - hue; the distance is the absolute
// difference.
int HueDistance(int first, int second);

// A region growing larger than this many pixels in either direction stops
// growing.
constexpr int kRedEyeMaxRegionSide = 119;

// The state of one removal.
class CRedEyeRemover {
 public:
  // A pixel of the region, relative to the rect.
  struct PixelRecord {
    int x = 0;
    int y = 0;
  };

  // The rect is clipped to the image.
  CRedEyeRemover(CBaseImage& image, const RECT& rect);

  // The whole removal: true when a pupil was found and recoloured; false,
  // with the image unchanged, when the image is not 24 or 32 bits, the
  // clipped rect is empty, the lock gives nothing, no seed is found or the
  // region's shape is refused.
  bool Run();

  // Step 1: the background colour from the rect's four corners.
  void FindBackground();
  // Step 2: the seed; false when there is no candidate.
  bool FindSeed(const BYTE* bits);
  // Step 3: grows the region from the seed and checks its box; false when
  // the box's shape is refused. Afterwards the box is in image coordinates.
  bool GrowRegion(const BYTE* bits);
  // Step 4: recolours the box.
  void RecolorRegion(BYTE* bits);

  const RECT& GetRect() const { return m_rect; }
  // The region's box: minimum x, minimum y, maximum x + 1, maximum y + 1.
  const RECT& GetRegionBox() const { return m_box; }
  int GetSeedX() const { return m_seedX; }
  int GetSeedY() const { return m_seedY; }
  int GetBackgroundRed() const { return m_background[0]; }
  int GetBackgroundGreen() const { return m_background[1]; }
  int GetBackgroundBlue() const { return m_background[2]; }
  // Pixels in the region's list after growing.
  int GetListedCount() const { return m_listedCount; }

 private:
  const BYTE* PixelAt(const BYTE* bits, int x, int y) const;
  bool IsSimilar(const BYTE* bits, int x, int y) const;
  bool IsEnclosed(const BYTE* bits, int x, int y) const;
  void AddPixel(COwnedPtrArray<PixelRecord>& list, int x, int y);

  CBaseImage& m_image;
  RECT m_rect{};
  RECT m_box{};
  int m_width = 0;
  int m_height = 0;
  int m_bytesPerPixel = 0;
  std::int64_t m_pitch = 0;
  std::vector<std::uint8_t> m_visited;
  int m_seedX = -1;
  int m_seedY = -1;
  int m_seed[3] = {0, 0, 0};  // red, green, blue
  HsvColor m_seedHsv;
  int m_background[3] = {0, 0, 0};  // red, green, blue
  int m_listedCount = 0;
};

// Removes one red eye inside the rect (image pixels, clipped to the image);
// true when a pupil was found and changed.
bool RemoveRedEye(CBaseImage& image, const RECT& rect);
