/*
 * Turns a picture into two colour feature tables and scores a scene model by adding up the bins
 * that belong to its colours. ComputeSceneFeatures converts to RGB once and fills both tables from
 * that buffer; ScoreSceneModel then works on whichever table the caller passes. The bin predicates
 * are tied to the table layout that BinIndex spells out, so the two must change together.
 */
#include "components/detect/scene_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/filters/color_histogram.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert.h"

namespace {

constexpr int kHueSteps = 19;
constexpr int kRings = 4;
constexpr int kLevels = 5;

// The hue step is 20 because each hue holds 4 rings of 5 levels; the last bin (18, 3, 4) is 360 +
// 15 + 4 = 379.
int BinIndex(int k, int j, int l) { return 20 * k + 5 * j + l; }

// The share of the table in the bins the predicate accepts.
template <class Accept>
double Share(const SceneFeatureTable& table, Accept accept) {
  double sum = 0.0;
  for (int k = 0; k < kHueSteps; ++k) {
    for (int j = 0; j < kRings; ++j) {
      for (int l = 0; l < kLevels; ++l) {
        if (accept(k, j, l)) sum += table[static_cast<std::size_t>(BinIndex(k, j, l))];
      }
    }
  }
  return sum;
}

bool IsGreen(int k, int j, int l) { return k >= 4 && k <= 8 && j >= 1 && l >= 1; }
bool IsBlue(int k, int j, int l) { return k >= 9 && k <= 12 && j >= 1 && l >= 2; }
// Groups may overlap, as bin (2, 2, 3) is both sand and vivid, but sand and blue share no hue, so
// the beach sum counts no bin twice.
bool IsSand(int k, int j, int l) { return k >= 1 && k <= 3 && j <= 2 && l >= 3; }
bool IsVivid(int k, int j, int l) { return (k <= 3 || k >= 13) && j >= 2 && l >= 2; }
bool IsIndoor(int k, int j, int l) { return j <= 1 && l >= 1 && l <= 3 && (k <= 3 || j == 0); }

int ScoreOf(double share) {
  // A share of 0.301 gives 60.2 and scores 60; the clamp holds the score within 0 to 200 if
  // summing drifts past 1.
  return static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 200.0));
}

}  // namespace

std::optional<ESceneModel> SceneModelFromPath(std::string_view path) {
  // Both separators are accepted, so "models\Sky.DAT" is reduced to "Sky.DAT" before lowering the
  // case.
  const std::size_t cut = path.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "flower.dat") return ESceneModel::kFlower;
  if (name == "sky.dat") return ESceneModel::kSky;
  if (name == "room.dat") return ESceneModel::kRoom;
  if (name == "lawn.dat") return ESceneModel::kLawn;
  if (name == "beach.dat") return ESceneModel::kBeach;
  return std::nullopt;
}

bool ComputeSceneFeatures(CYuvImage& picture, SceneFeatures& features) {
  features = SceneFeatures{};
  const int width = picture.GetWidth();
  const int height = picture.GetHeight();
  if (width < 1 || height < 1 || picture.GetBlock() == nullptr) return false;
  try {
    CImageBuffer rgb(width, height, 24);
    if (rgb.GetBits() == nullptr) return false;
    ConvertYuvToRgb(CCpuInfo().GetLevel(), rgb, picture);
    CColorHistogram histogram(4, 4, 4);
    histogram.ComputeRegionFeatures(rgb.GetBits(), width, height, rgb.GetPitch());
    std::memcpy(features.whole.data(), histogram.GetFeatures(), kColorFeatureBytes);
    // The top band: the top row of the feature regions.
    const int band = std::max(1, static_cast<int>(std::lround(height * 0.2)));
    // ComputeColorFeatures is given no pitch, so the band is copied into rows without padding.
    const std::size_t packedRow = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> packed(packedRow * static_cast<std::size_t>(band));
    for (int row = 0; row < band; ++row) {
      std::memcpy(packed.data() + packedRow * static_cast<std::size_t>(row),
                  rgb.GetBits() + rgb.GetPitch() * row, packedRow);
    }
    ComputeColorFeatures(packed.data(), width, band, features.top.data());
  } catch (const std::bad_alloc&) {
    features = SceneFeatures{};
    return false;
  }
  return true;
}

int ScoreSceneModel(ESceneModel model, const SceneFeatureTable& features) {
  switch (model) {
    case ESceneModel::kLawn:
      return ScoreOf(Share(features, IsGreen));
    case ESceneModel::kSky:
      return ScoreOf(Share(features, IsBlue));
    case ESceneModel::kFlower:
      return ScoreOf(Share(features, IsVivid));
    case ESceneModel::kRoom:
      return ScoreOf(Share(features, IsIndoor));
    case ESceneModel::kBeach: {
      const double sand = Share(features, IsSand);
      const double blue = Share(features, IsBlue);
      // Sand 0.3 with blue 0.25 scores 110, while sand 0.6 with blue 0.05 scores 0.
      return sand >= 0.1 && blue >= 0.1 ? ScoreOf(sand + blue) : 0;
    }
  }
  return 0;
}
