// album_res_packer --album PROGRAM_FOLDER: writes the art album's edge
// templates and template backgrounds (album_page_pictures.h).
//
// album_res_packer FOLDER: writes FOLDER/TransRes.tlb (59 pictures, one per
// transition type) and FOLDER/EffectRes.tlb (23 pictures, one per effect
// type), 64 x 48 pixels each. Each transition picture shows the first clip
// (blue) giving way to the second (orange) along the transition's direction;
// each effect picture is a grey ramp tinted after its type. The pictures
// only tell the types apart in the clip dialogs.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "browser/dialogs/clips/clip_package.h"
#include "imaging/model/image_buffer.h"
#include "tools/album_res_packer/album_page_pictures.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kTransitions = 59;
constexpr int kEffects = 23;

struct Rgb {
  int r, g, b;
};

void Put(CImageBuffer& image, int x, int y, Rgb c) {
  BYTE* row = image.GetBits() + static_cast<std::ptrdiff_t>(y) * image.GetPitch();
  BYTE* p = row + x * 3;
  p[0] = static_cast<BYTE>(c.b);
  p[1] = static_cast<BYTE>(c.g);
  p[2] = static_cast<BYTE>(c.r);
}

// How far (0..1) the second clip has come at a pixel for a transition of
// the type, half way through.
bool SecondClipAt(int type, int x, int y) {
  const double u = (x + 0.5) / kWidth;
  const double v = (y + 0.5) / kHeight;
  const double cx = u - 0.5;
  const double cy = v - 0.5;
  switch (type % 8) {
    case 0: return v < 0.5;                              // from the bottom up
    case 1: return v > 0.5;                              // from the top down
    case 2: return u < 0.5;                              // towards the right
    case 3: return u > 0.5;                              // towards the left
    case 4: return std::fabs(cx) + std::fabs(cy) < 0.35;  // from the middle out
    case 5: return std::sqrt(cx * cx + cy * cy) < 0.3;    // a circle
    case 6: return (x / 8 + y / 8) % 2 == 0;              // a pattern
    default: return std::fabs(cx) < 0.25;                 // a band
  }
}

std::unique_ptr<CImageBuffer> TransitionPicture(int type) {
  auto image = std::make_unique<CImageBuffer>(kWidth, kHeight, 24);
  if (image->GetBits() == nullptr) return nullptr;
  const Rgb first{52, 101, 164};
  const Rgb second{233, 135, 48};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) Put(*image, x, y, SecondClipAt(type, x, y) ? second : first);
  }
  // The type's number as a row of marks along the bottom edge (groups of
  // eight), so that neighbouring types differ.
  for (int i = 0; i <= type / 8; ++i) {
    for (int y = kHeight - 4; y < kHeight - 1; ++y) {
      for (int x = 2 + i * 6; x < 6 + i * 6 && x < kWidth; ++x) Put(*image, x, y, Rgb{255, 255, 255});
    }
  }
  return image;
}

std::unique_ptr<CImageBuffer> EffectPicture(int type) {
  auto image = std::make_unique<CImageBuffer>(kWidth, kHeight, 24);
  if (image->GetBits() == nullptr) return nullptr;
  const double hue = type * (360.0 / kEffects);
  const double radians = hue * 3.14159265358979 / 180.0;
  const double tr = 0.5 + 0.5 * std::cos(radians);
  const double tg = 0.5 + 0.5 * std::cos(radians - 2.094);
  const double tb = 0.5 + 0.5 * std::cos(radians + 2.094);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double level = 60.0 + 180.0 * x / (kWidth - 1);
      Put(*image, x, y,
          Rgb{static_cast<int>(level * tr), static_cast<int>(level * tg), static_cast<int>(level * tb)});
    }
  }
  return image;
}

bool WriteAll(const std::string& base, int count, std::unique_ptr<CImageBuffer> (*draw)(int)) {
  std::vector<std::unique_ptr<CImageBuffer>> pictures;
  std::vector<const CBaseImage*> entries;
  for (int type = 0; type < count; ++type) {
    pictures.push_back(draw(type));
    if (!pictures.back()) return false;
    entries.push_back(pictures.back().get());
  }
  return WriteClipPackage(base, entries);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--album") {
    if (!WriteAlbumPagePictures(argv[2])) {
      std::fprintf(stderr, "%s: cannot write the album pictures into %s\n", argv[0], argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER | --album PROGRAM_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!WriteAll(folder + "/TransRes", kTransitions, &TransitionPicture) ||
      !WriteAll(folder + "/EffectRes", kEffects, &EffectPicture)) {
    std::fprintf(stderr, "%s: cannot write the packages into %s\n", argv[0], folder.c_str());
    return 1;
  }
  return 0;
}
