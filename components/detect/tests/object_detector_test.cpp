/*
 * Drives the object detector through its handle calls, on 80 by 80 pictures painted in memory. A
 * test loads models, prepares one picture with ObjectCheck2Init, asks ObjectCheck2 about one
 * handle after another and drops the picture with ObjectCheck2End. The prepared picture does not
 * belong to the handle that prepared it: other handles are asked about it as well. The fixture
 * records the handles it loads and ends them when the test is over.
 */
#include "components/detect/object_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/detect/scene_rules.h"
#include "components/detect/tests/yuv_test_pictures.h"

namespace {

constexpr TestRgb kGrass{60, 150, 40};
constexpr TestRgb kSkyBlue{90, 150, 230};
constexpr TestRgb kSand{225, 200, 150};
constexpr TestRgb kRed{220, 30, 60};
constexpr TestRgb kWall{120, 100, 80};
constexpr TestRgb kWhite{250, 250, 250};

std::unique_ptr<CYuvImage> Plain(TestRgb colour) {
  return MakeTestYuvPicture(80, 80, [=](int, int) { return colour; });
}

// `top` above row `split`, `bottom` below it.
std::unique_ptr<CYuvImage> Split(TestRgb top, TestRgb bottom, int split) {
  // Row `split` itself is already `bottom`: a split of 35 gives rows 0 to 34 to `top` and the
  // other 45 to `bottom`.
  return MakeTestYuvPicture(80, 80, [=](int, int y) { return y < split ? top : bottom; });
}

struct ModelArgs {
  const char* file;
  int style;
  int threshold;
};

// The models as the scene classifier loads them.
const ModelArgs kFlower{"DAT/flower.dat", 0, 70};
const ModelArgs kSky{"DAT/sky.dat", 1, 90};
const ModelArgs kRoom{"DAT/room.dat", 0, 30};
const ModelArgs kLawn{"DAT/lawn.dat", 0, 60};
const ModelArgs kBeach{"DAT/beach.dat", 0, 100};

class ObjectDetectorTest : public ::testing::Test {
 protected:
  ObjectHandle Load(const ModelArgs& args) {
    const ObjectHandle handle = ObjectInit(args.file, 1, 3, args.style, args.threshold, 1);
    // A failed load returns 0 and is not recorded, so the destructor ends real handles only.
    if (handle != 0) m_handles.push_back(handle);
    return handle;
  }
  ~ObjectDetectorTest() override {
    // This also runs after a failed ASSERT. A handle the test has ended itself is still in the
    // list and is ended again here.
    for (ObjectHandle handle : m_handles) ObjectEnd(handle);
  }
  std::vector<ObjectHandle> m_handles;
};

TEST_F(ObjectDetectorTest, ModelsAreNamedByTheirFileNames) {
  EXPECT_EQ(SceneModelFromPath("/opt/x/DAT/Lawn.DAT"), ESceneModel::kLawn);
  EXPECT_EQ(SceneModelFromPath("C:\\prog\\DAT\\sky.dat"), ESceneModel::kSky);
  EXPECT_FALSE(SceneModelFromPath("DAT/forest.dat"));
  // The trailing slash leaves an empty file name, which names no model.
  EXPECT_FALSE(SceneModelFromPath("flower.dat/"));
  EXPECT_EQ(ObjectInit("DAT/forest.dat", 1, 3, 0, 50, 1), 0u);
  EXPECT_EQ(ObjectInit(nullptr, 1, 3, 0, 50, 1), 0u);
  const ObjectHandle a = Load(kFlower);
  const ObjectHandle b = Load(kFlower);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  // Loading the same file twice must give two handles, so that each can carry its own threshold
  // and be ended on its own.
  EXPECT_NE(a, b);
}

// Each plain scene matches its own model and none of the others that the
// classifier tests before it.
TEST_F(ObjectDetectorTest, ScenesMatchTheirModels) {
  const ObjectHandle flower = Load(kFlower), sky = Load(kSky), room = Load(kRoom),
                     lawn = Load(kLawn), beach = Load(kBeach);
  struct Case {
    const char* name;
    std::unique_ptr<CYuvImage> picture;
    std::vector<ObjectHandle> matching;
  };
  Case cases[] = {
      {"lawn", Plain(kGrass), {lawn}},
      {"flowers", Plain(kRed), {flower}},
      {"beach", Split(kSkyBlue, kSand, 35), {beach, sky}},
      {"sky over grass", Split(kSkyBlue, kGrass, 30), {sky, lawn}},
      {"room", Plain(kWall), {room}},
      {"white", Plain(kWhite), {}},
  };
  // The cases are taken by reference because each owns its picture through a unique_ptr and cannot
  // be copied.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Prepared once with the lawn handle, then asked of all five models.
    ObjectCheck2Init(lawn, c.picture.get());
    for (ObjectHandle handle : {flower, sky, room, lawn, beach}) {
      const bool wanted = std::find(c.matching.begin(), c.matching.end(), handle) != c.matching.end();
      EXPECT_EQ(ObjectCheck2(handle, 1), wanted ? 1 : 0) << "handle " << handle;
    }
    ObjectCheck2End();
  }
}

TEST_F(ObjectDetectorTest, ThresholdDecides) {
  // Grass in the left 12 columns covers three quarters of the left regions
  // (weights 0.1 + 0.225): a score near 49, below the lawn threshold of 60
  // and above a threshold of 40.
  const ObjectHandle strict = Load(kLawn);
  // The same model, named without its folder; apart from the path it differs from kLawn in the
  // threshold only.
  const ObjectHandle loose = Load({"lawn.dat", 0, 40});
  auto picture = MakeTestYuvPicture(80, 80, [](int x, int) { return x < 12 ? kGrass : kWhite; });
  SceneFeatures features;
  ASSERT_TRUE(ComputeSceneFeatures(*picture, features));
  // The score is pinned between the two thresholds first, so that the differing answers below can
  // come only from the thresholds.
  const int score = ScoreSceneModel(ESceneModel::kLawn, features.whole);
  EXPECT_GT(score, 40);
  EXPECT_LT(score, 60);
  ObjectCheck2Init(strict, picture.get());
  EXPECT_EQ(ObjectCheck2(strict, 1), 0);
  EXPECT_EQ(ObjectCheck2(loose, 1), 1);
  ObjectCheck2End();
}

TEST_F(ObjectDetectorTest, NoMatchWithoutPictureOrValidHandle) {
  const ObjectHandle lawn = Load(kLawn);
  auto grass = Plain(kGrass);
  // Nothing prepared.
  EXPECT_EQ(ObjectCheck2(lawn, 1), 0);
  // Handle 0 prepares nothing and matches nothing.
  ObjectCheck2Init(0, grass.get());
  // Grass would match the lawn model, so the 0 shows that no picture was prepared.
  EXPECT_EQ(ObjectCheck2(lawn, 1), 0);
  ObjectCheck2Init(lawn, grass.get());
  EXPECT_EQ(ObjectCheck2(0, 1), 0);
  EXPECT_EQ(ObjectCheck2(0xFFFF, 1), 0);
  // The two unknown handles before this must leave the prepared picture usable.
  EXPECT_EQ(ObjectCheck2(lawn, 1), 1);
  ObjectCheck2End();
  EXPECT_EQ(ObjectCheck2(lawn, 1), 0);
  // A null picture or one without size prepares nothing.
  ObjectCheck2Init(lawn, nullptr);
  EXPECT_EQ(ObjectCheck2(lawn, 1), 0);
  CYuvImage empty(0, 0, 6);
  ObjectCheck2Init(lawn, &empty);
  EXPECT_EQ(ObjectCheck2(lawn, 1), 0);
  ObjectCheck2End();
  // A released handle no longer matches.
  ObjectCheck2Init(lawn, grass.get());
  // Ended between preparing and asking: the check has to notice the release although the picture
  // is still prepared.
  ObjectEnd(lawn);
  EXPECT_EQ(ObjectCheck2(lawn, 1), 0);
  ObjectCheck2End();
  // Nothing is expected of the result; ending handle 0 just has to return.
  ObjectEnd(0);
}

}  // namespace
