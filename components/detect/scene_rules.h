#pragma once
// The scene rules of the object detector stand-in: how much of a picture
// looks like lawn, flowers, a beach, the sky or a room, read from the
// picture's region colour features (imaging/filters/region_features.h).
//
// A feature bin (k, j, l) stands for hue 20 k degrees (k = 0..18, k = 18 is
// red again), saturation ring j = 0..3 (about 0.17, 0.42, 0.67, 0.92; grey
// pixels fall in ring 0) and value level l = 0..4 (0, 0.25, .., 1). The
// rules count the share of the picture in these colour groups:
//
// | group  | bins                                              |
// |--------|---------------------------------------------------|
// | green  | k 4..8 (80-160 degrees), j >= 1, l >= 1          |
// | blue   | k 9..12 (180-240 degrees), j >= 1, l >= 2        |
// | sand   | k 1..3 (20-60 degrees), j <= 2, l >= 3           |
// | vivid  | k 0..3 or 13..18 (reds, yellows, purples), j >= 2, l >= 2 |
// | indoor | j <= 1 and l 1..3, hue k 0..3 or j = 0 (dim warm or grey) |
//
// Scores are 200 x the share (0 to 200, rounded): lawn = green, sky = blue,
// flower = vivid, room = indoor, beach = sand + blue when each of them is
// at least 10 % of the picture (else 0). A model matches when its score
// reaches its threshold; the program's thresholds (lawn 60, flower 70, room
// 30, sky 90, beach 100) thus ask for 30 %, 35 %, 15 %, 45 % and 50 %.
//
// What is scored depends on the model's style: style 0 the picture's
// weighted six-region table (CColorHistogram::ComputeRegionFeatures), style
// 1 the top band of the picture alone (the top row of those regions, 20 %
// of the height, at least one row), where the sky is.

#include <array>
#include <optional>
#include <string_view>

#include "imaging/filters/region_features.h"

class CYuvImage;

enum class ESceneModel { kFlower, kSky, kRoom, kLawn, kBeach };

// Styles of a model.
inline constexpr int kSceneStyleWhole = 0;
inline constexpr int kSceneStyleTop = 1;

using SceneFeatureTable = std::array<float, kColorFeatureBins>;

// The two tables the rules read from one picture.
struct SceneFeatures {
  SceneFeatureTable whole{};
  SceneFeatureTable top{};
};

// The model named by a model file's name ("flower.dat", "sky.dat",
// "room.dat", "lawn.dat", "beach.dat", any case, any folder); none for
// another name.
std::optional<ESceneModel> SceneModelFromPath(std::string_view path);

// Converts the picture to RGB and computes both tables; false for a
// picture without pixels or when memory runs out.
bool ComputeSceneFeatures(CYuvImage& picture, SceneFeatures& features);

// The model's score (0 to 200) from a feature table.
int ScoreSceneModel(ESceneModel model, const SceneFeatureTable& features);
