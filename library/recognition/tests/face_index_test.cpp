#include "library/recognition/face_index.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_metadata.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_convert.h"
#include "library/recognition/face_payload.h"
#include "library/recognition/scene_classifier.h"
#include "library/storage/thumbnail_cache.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "components/detect/tests/yuv_test_pictures.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFacesAndScenes = kFaceAnalysisPicture | kFaceAnalysisGroup | kSceneBitsAll;

// What the stand-in detectors were asked.
struct Calls {
  int searches = 0;
  std::vector<SIZE> classified;  // sizes of the pictures handed to the classifier
  std::string matchingModel;     // the model that answers yes
};

class CMatchingModelDetector : public IObjectDetector {
 public:
  explicit CMatchingModelDetector(Calls& calls) : m_calls(calls) {}
  std::uint32_t Init(const std::string& modelPath, int, int, int, int, int) override {
    m_names.push_back(modelPath.substr(modelPath.find_last_of('/') + 1));
    return static_cast<std::uint32_t>(m_names.size());
  }
  void CheckInit(std::uint32_t, CYuvImage& picture) override {
    m_calls.classified.push_back(SIZE{picture.GetWidth(), picture.GetHeight()});
  }
  int Check(std::uint32_t handle, int) override { return m_names.at(handle - 1) == m_calls.matchingModel; }
  void CheckEnd() override {}
  void End(std::uint32_t) override {}

 private:
  Calls& m_calls;
  std::vector<std::string> m_names;
};

// A 4:4:4 JPEG of the picture, saved in the test folder.
std::string SaveJpeg(const fs::path& folder, const std::string& name, CBaseImage& picture) {
  const std::string path = (folder / name).string();
  EXPECT_TRUE(SaveJpegFile(picture, path.c_str(), 95, nullptr));
  return path;
}

std::unique_ptr<CYuvImage> Plain(int width, int height, TestRgb colour = {128, 128, 128}) {
  return MakeTestYuvPicture(width, height, [=](int, int) { return colour; });
}

class FaceIndexTest : public ::testing::Test {
 protected:
  // A face index whose detector answers `m_faces` (in analysis-picture
  // pixels) and whose classifier's detector answers m_calls.matchingModel.
  std::unique_ptr<CFaceIndex> MakeIndex(const fs::path& libraryFolder) {
    return std::make_unique<CFaceIndex>(
        libraryFolder.string(),
        [this](CYuvImage&, RECT* faces, int capacity) {
          ++m_calls.searches;
          EXPECT_EQ(capacity, 100);
          const int count = static_cast<int>(m_faces.size());
          for (int i = 0; i < count && i < capacity; ++i) faces[i] = m_faces[static_cast<std::size_t>(i)];
          return m_reportedCount.value_or(count);
        },
        [this] {
          return std::make_unique<CSceneClassifier>(std::make_unique<CMatchingModelDetector>(m_calls), "/prog/DAT");
        });
  }
  FaceEntry StoredFace(CFaceIndex& index, int id, int face) {
    CFacePayload record;
    EXPECT_EQ(index.GetCache().Get(id, record), 1);
    if (record.m_faces.size() <= static_cast<std::size_t>(face)) return {};
    return std::move(record.m_faces[static_cast<std::size_t>(face)]);
  }
  int FaceCountOf(CFaceIndex& index, int id) {
    CFacePayload record;
    return index.GetCache().Get(id, record) == 1 ? static_cast<int>(record.m_faces.size()) : -1;
  }

  fs::path m_folder = corvala::testing::MakeTempDir("faces");
  std::vector<RECT> m_faces;
  std::optional<int> m_reportedCount;  // what the detector returns, else the rectangles given
  Calls m_calls;
};

TEST_F(FaceIndexTest, FilesThatAreNotAnalysed) {
  auto index = MakeIndex(m_folder);
  EXPECT_TRUE(fs::is_directory(m_folder / "Face"));
  auto greyImage = std::make_unique<CImageBuffer>(100, 100, 8);
  greyImage->Clear();
  const std::string grey = SaveJpeg(m_folder, "grey.jpg", *greyImage);
  const std::string notJpeg = (m_folder / "picture.png").string();
  std::ofstream(notJpeg) << "not a picture";
  const std::string garbage = (m_folder / "garbage.jpg").string();
  std::ofstream(garbage) << "not a picture";
  const std::string colour = SaveJpeg(m_folder, "colour.jpeg", *Plain(100, 100));
  fs::copy_file(colour, m_folder / "colour.bmp");
  const std::string paths[] = {notJpeg, garbage, grey, (m_folder / "missing.jpg").string(),
                               (m_folder / "colour.bmp").string()};
  for (const std::string& path : paths) {
    FaceAnalysis result;
    result.sceneClass = 3;
    EXPECT_EQ(index->Analyze(kFacesAndScenes, path, result), kFaceIdNothingStored) << path;
    EXPECT_FALSE(result.picture) << path;
    EXPECT_EQ(result.width, -1) << path;
    EXPECT_EQ(result.sceneClass, kSceneClassNone) << path;
    EXPECT_EQ(result.faceCount, -1) << path;
  }
  EXPECT_EQ(m_calls.searches, 0);
  EXPECT_TRUE(m_calls.classified.empty());
}

TEST_F(FaceIndexTest, GroupOfFourFaces) {
  auto index = MakeIndex(m_folder);
  const std::string path = SaveJpeg(m_folder, "group.jpg", *Plain(1024, 768));
  m_faces = {{40, 80, 120, 160}, {160, 80, 240, 160}, {280, 80, 360, 160}, {400, 80, 480, 160}};
  FaceAnalysis result;
  const int id = index->Analyze(kFacesAndScenes, path, result);
  ASSERT_GE(id, 0);
  EXPECT_EQ(result.sceneClass, kSceneClassGroup);
  EXPECT_EQ(result.faceCount, 4);
  EXPECT_EQ(result.width, 1024);
  EXPECT_EQ(result.height, 768);
  ASSERT_TRUE(result.picture);
  EXPECT_EQ(result.picture->GetFormat(), kImageFormatYuvMemory);
  EXPECT_EQ(result.picture->GetWidth(), 512);
  EXPECT_EQ(result.picture->GetHeight(), 384);
  EXPECT_TRUE(m_calls.classified.empty());
  ASSERT_EQ(FaceCountOf(*index, id), 4);
  // Widened by an eighth (10 pixels) on every side, then doubled to the
  // file's size.
  const FaceEntry first = StoredFace(*index, id, 0);
  EXPECT_EQ(first.x, 60);
  EXPECT_EQ(first.y, 140);
  EXPECT_EQ(first.width, 200);
  EXPECT_EQ(first.height, 200);
  EXPECT_FALSE(first.picture);
  EXPECT_EQ(StoredFace(*index, id, 3).x, 2 * 390);
  EXPECT_FALSE(index->GetFirstFacePicture(id));
  EXPECT_TRUE(index->HasFace(id));

  // Without the group flag several faces are stored without a class.
  FaceAnalysis plain;
  const int second = index->Analyze(kFaceAnalysisPicture, path, plain);
  EXPECT_GE(second, 0);
  EXPECT_NE(second, id);
  EXPECT_EQ(plain.sceneClass, kSceneClassNone);
  EXPECT_EQ(FaceCountOf(*index, second), 4);
}

TEST_F(FaceIndexTest, SingleFaceKeepsItsPicture) {
  auto index = MakeIndex(m_folder);
  const std::string path = SaveJpeg(m_folder, "one.jpg", *Plain(1024, 768));
  m_faces = {{100, 100, 300, 300}};
  FaceAnalysis result;
  const int id = index->Analyze(kFacesAndScenes, path, result);
  ASSERT_GE(id, 0);
  EXPECT_EQ(result.sceneClass, kSceneClassSingle);
  EXPECT_EQ(result.faceCount, 1);
  const FaceEntry face = StoredFace(*index, id, 0);
  EXPECT_EQ(face.x, 150);
  EXPECT_EQ(face.width, 500);
  // Cut from the analysis picture around the widened rectangle (75..325),
  // stored as 24-bit RGB.
  std::unique_ptr<CBaseImage> picture = index->GetFirstFacePicture(id);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetWidth(), 250);
  EXPECT_EQ(picture->GetHeight(), 250);
  EXPECT_EQ(picture->GetBitsPerPixel(), 24);
  EXPECT_FALSE(index->GetFirstFacePicture(id + 1));
  EXPECT_FALSE(index->GetFirstFacePicture(-1));
  EXPECT_FALSE(index->HasFace(-5));

  // Without the picture flag the face is found but neither cut nor classed.
  FaceAnalysis group;
  const int other = index->Analyze(kFaceAnalysisGroup, path, group);
  EXPECT_EQ(group.sceneClass, kSceneClassNone);
  EXPECT_FALSE(index->GetFirstFacePicture(other));
  EXPECT_TRUE(index->HasFace(other));
}

// A face less than 80 pixels wide is cut from a second, larger decode with
// as much again around it.
TEST_F(FaceIndexTest, SmallFaceIsCutFromALargerDecode) {
  auto index = MakeIndex(m_folder);
  const std::string path = SaveJpeg(m_folder, "small.jpg", *Plain(1024, 768));
  m_faces = {{200, 100, 232, 132}};  // widened: 196..236, 96..136
  FaceAnalysis result;
  const int id = index->Analyze(kFaceAnalysisPicture, path, result);
  ASSERT_GE(id, 0);
  std::unique_ptr<CBaseImage> picture = index->GetFirstFacePicture(id);
  ASSERT_TRUE(picture);
  // Decoded at twice the analysis size (the file's), the 80-pixel face
  // grown to 160 around its centre.
  EXPECT_EQ(picture->GetWidth(), 160);
  EXPECT_EQ(picture->GetHeight(), 160);
  EXPECT_EQ(picture->GetBitsPerPixel(), 32);
}

TEST_F(FaceIndexTest, PictureWithoutFacesIsClassified) {
  auto index = MakeIndex(m_folder);
  struct Case {
    const char* model;
    int sceneClass;
  };
  const Case cases[] = {{"sky.dat", kSceneClassSky},       {"lawn.dat", kSceneClassLawn},
                        {"beach.dat", kSceneClassBeach},   {"flower.dat", kSceneClassFlower},
                        {"room.dat", kSceneClassRoom},     {"", kSceneClassNone}};
  const std::string path = SaveJpeg(m_folder, "scene.jpg", *Plain(200, 130));
  for (const Case& c : cases) {
    m_calls.matchingModel = c.model;
    m_calls.classified.clear();
    FaceAnalysis result;
    EXPECT_EQ(index->Analyze(kFacesAndScenes, path, result), kFaceIdNothingStored);
    EXPECT_EQ(result.sceneClass, c.sceneClass) << c.model;
    EXPECT_EQ(result.faceCount, 0);
    EXPECT_TRUE(result.picture);
    // Fitted into 80 x 80 (80 x 52), the height cut to a multiple of 8.
    ASSERT_EQ(m_calls.classified.size(), 1u);
    EXPECT_EQ(m_calls.classified[0].cx, 80);
    EXPECT_EQ(m_calls.classified[0].cy, 48);
  }
  // The scenes asked for are the analysis flags' scene bits.
  m_calls.matchingModel = "sky.dat";
  FaceAnalysis result;
  index->Analyze(kFaceAnalysisPicture | kSceneBitLawn, path, result);
  EXPECT_EQ(result.sceneClass, kSceneClassNone);
}

TEST_F(FaceIndexTest, SmallPictureGetsNoSceneClass) {
  auto index = MakeIndex(m_folder);
  m_calls.matchingModel = "room.dat";
  const std::string path = SaveJpeg(m_folder, "small.jpg", *Plain(60, 60));
  FaceAnalysis result;
  EXPECT_EQ(index->Analyze(kFacesAndScenes, path, result), kFaceIdNothingStored);
  EXPECT_EQ(result.sceneClass, kSceneClassNone);
  EXPECT_EQ(result.width, 60);
  EXPECT_EQ(result.faceCount, 0);
  EXPECT_TRUE(result.picture);
  EXPECT_TRUE(m_calls.classified.empty());
}

// The detector's answer is not trusted: counts beyond the array or below
// zero, and rectangles that lie outside the picture or are empty.
TEST_F(FaceIndexTest, DetectorAnswersAreChecked) {
  auto index = MakeIndex(m_folder);
  const std::string path = SaveJpeg(m_folder, "odd.jpg", *Plain(512, 384));
  m_faces = {{600, 600, 700, 700}, {50, 50, 40, 90}, {-20, -20, 60, 60}};
  FaceAnalysis result;
  const int id = index->Analyze(kFaceAnalysisPicture, path, result);
  ASSERT_GE(id, 0);
  EXPECT_EQ(result.faceCount, 1);
  const FaceEntry face = StoredFace(*index, id, 0);
  EXPECT_EQ(face.x, 0);
  EXPECT_EQ(face.y, 0);
  EXPECT_EQ(face.width, 70);
  EXPECT_TRUE(face.picture);

  m_faces.assign(100, RECT{10, 10, 110, 110});
  m_reportedCount = 1000;
  FaceAnalysis many;
  EXPECT_GE(index->Analyze(kFaceAnalysisGroup, path, many), 0);
  EXPECT_EQ(many.faceCount, 100);
  m_reportedCount = -4;
  FaceAnalysis none;
  EXPECT_EQ(index->Analyze(kFaceAnalysisGroup, path, none), kFaceIdNothingStored);
  EXPECT_EQ(none.faceCount, 0);
}

TEST_F(FaceIndexTest, FailedStoreIsReported) {
  // The face folder cannot be made: a file stands in its place.
  std::ofstream(m_folder / "Face") << "in the way";
  auto index = MakeIndex(m_folder);
  const std::string path = SaveJpeg(m_folder, "one.jpg", *Plain(300, 300));
  m_faces = {{100, 100, 200, 200}};
  FaceAnalysis result;
  EXPECT_EQ(index->Analyze(kFacesAndScenes, path, result), kFaceIdStoreFailed);
  EXPECT_EQ(result.faceCount, 1);
  EXPECT_EQ(result.sceneClass, kSceneClassSingle);
  EXPECT_TRUE(result.picture);
}

TEST_F(FaceIndexTest, RecordsOutliveTheIndex) {
  const std::string path = SaveJpeg(m_folder, "one.jpg", *Plain(400, 300));
  m_faces = {{100, 100, 200, 200}};
  int id = -1;
  {
    auto index = MakeIndex(m_folder);
    FaceAnalysis result;
    id = index->Analyze(kFaceAnalysisPicture, path, result);
    ASSERT_GE(id, 0);
  }
  auto reopened = MakeIndex(m_folder);
  std::unique_ptr<CBaseImage> picture = reopened->GetFirstFacePicture(id);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetWidth(), 124);  // 100 widened by 12 on each side
}

// The Exif block of a camera picture taken turned (Orientation `orientation`).
std::vector<BYTE> TurnedCameraMetadata(int orientation) {
  corvala::testing::CExifJpegSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.orientation = orientation;
  const std::vector<std::uint8_t> bytes = corvala::testing::MakeExifJpeg(spec);
  return CollectJpegMetadata(std::vector<BYTE>(bytes.begin(), bytes.end()));
}

// Writes the planar picture as a camera would when held turned: the stored
// pixels are the picture turned back (so that `orientation` shows it as
// drawn), with the Exif Orientation saying so.
std::string SaveTurnedJpeg(const fs::path& folder, const std::string& name, std::unique_ptr<CYuvImage> upright,
                           int orientation) {
  // The orientation that undoes `orientation` (a quarter turn the other way).
  const int back = orientation == 6 ? 8 : (orientation == 8 ? 6 : orientation);
  std::unique_ptr<CBaseImage> stored = OrientImage(std::move(upright), back);
  auto& planar = dynamic_cast<CYuvImage&>(*stored);
  CImageBuffer rgb(planar.GetWidth(), planar.GetHeight(), 32);
  ConvertYuvToRgb(0, rgb, planar);
  std::vector<BYTE> bytes;
  EXPECT_TRUE(EncodeJpegWithMetadata(rgb, 95, TurnedCameraMetadata(orientation), &bytes));
  const std::string path = (folder / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A picture whose Exif Orientation turns or mirrors it is analysed as it is
// shown: the detector gets the upright picture (its quadrants where the
// orientation puts them), the size handed back is the shown one, the face
// rectangles are stored in the upright picture's pixels, and the picture
// handed to the library for its thumbnail is upright too. All eight
// orientations.
TEST_F(FaceIndexTest, TurnedCameraPicturesAreAnalysedUpright) {
  struct Case {
    int orientation;
    std::array<int, 4> shown;  // stored quadrant seen top-left, top-right, bottom-left, bottom-right
  };
  const Case cases[] = {{1, {0, 1, 2, 3}}, {2, {1, 0, 3, 2}}, {3, {3, 2, 1, 0}}, {4, {2, 3, 0, 1}},
                        {5, {0, 2, 1, 3}}, {6, {2, 0, 3, 1}}, {7, {3, 1, 2, 0}}, {8, {1, 3, 0, 2}}};
  std::array<int, 4> seenByDetector{};
  SIZE searched{};
  auto searching = std::make_unique<CFaceIndex>(
      (m_folder / "search").string(),
      [&](CYuvImage& picture, RECT* faces, int) {
        searched = SIZE{picture.GetWidth(), picture.GetHeight()};
        CImageBuffer rgb(picture.GetWidth(), picture.GetHeight(), 24);
        ConvertYuvToRgb(0, rgb, picture);
        seenByDetector = corvala::testing::SeenQuadrants(rgb, corvala::testing::WholeImage(rgb));
        faces[0] = RECT{20, 40, 60, 80};  // in the picture handed over, in its top-left quarter
        return 1;
      },
      [] { return std::unique_ptr<CSceneClassifier>(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
    corvala::testing::CExifJpegSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.quadrants = true;
    spec.orientation = c.orientation;
    const std::string path = (m_folder / ("turned" + std::to_string(c.orientation) + ".jpg")).string();
    ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
    const bool swap = c.orientation >= 5;
    FaceAnalysis result;
    const int id = searching->Analyze(kFaceAnalysisPicture | kFaceAnalysisGroup, path, result);
    ASSERT_GE(id, 0);
    EXPECT_EQ(seenByDetector, c.shown);
    EXPECT_EQ(searched.cx, swap ? 240 : 320);
    EXPECT_EQ(searched.cy, swap ? 320 : 240);
    EXPECT_EQ(result.width, swap ? 240 : 320);
    EXPECT_EQ(result.height, swap ? 320 : 240);
    ASSERT_TRUE(result.picture);
    CImageBuffer thumbnail(result.picture->GetWidth(), result.picture->GetHeight(), 24);
    ConvertYuvToRgb(0, thumbnail, dynamic_cast<CYuvImage&>(*result.picture));
    EXPECT_EQ(corvala::testing::SeenQuadrants(thumbnail, corvala::testing::WholeImage(thumbnail)), c.shown);
    // Widened by an eighth (5 pixels) on every side, at the file's own
    // (shown) scale.
    const FaceEntry face = StoredFace(*searching, id, 0);
    EXPECT_EQ(face.x, 15);
    EXPECT_EQ(face.y, 35);
    EXPECT_EQ(face.width, 50);
    EXPECT_EQ(face.height, 50);
    // The small face is cut from a second decode of the upright picture,
    // grown by half on every side (0..90, 10..110): all of it the colour of
    // the upright picture's top-left quadrant.
    const std::unique_ptr<CBaseImage> cut = searching->GetFirstFacePicture(id);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetWidth(), 90);
    EXPECT_EQ(cut->GetHeight(), 100);
    const int topLeft = c.shown[0];
    EXPECT_EQ(corvala::testing::SeenQuadrants(*cut, corvala::testing::WholeImage(*cut)),
              (std::array<int, 4>{topLeft, topLeft, topLeft, topLeft}));
  }
}

// The platform's detector finds a face in a portrait taken with the camera
// turned (stored sideways, Orientation 6), where it lies in the upright
// picture.
TEST(FaceIndexPlatformTest, FindsTheFaceOfAPortraitStoredSideways) {
  const fs::path folder = corvala::testing::MakeTempDir("turned-faces");
  CFaceIndex index(folder.string());
  auto portrait = Plain(300, 400, {90, 110, 140});
  DrawTestFace(*portrait, 150, 140, 240);
  const std::string path = SaveTurnedJpeg(folder, "portrait.jpg", std::move(portrait), 6);
  ASSERT_EQ(ReadPictureOrientation(path), 6);
  FaceAnalysis result;
  const int id = index.Analyze(kFacesAndScenes, path, result);
  ASSERT_GE(id, 0);
  EXPECT_EQ(result.faceCount, 1);
  EXPECT_EQ(result.width, 300);
  EXPECT_EQ(result.height, 400);
  CFacePayload record;
  ASSERT_EQ(index.GetCache().Get(id, record), 1);
  ASSERT_EQ(record.m_faces.size(), 1u);
  // The face's centre where it was drawn in the upright picture.
  const FaceEntry& face = record.m_faces[0];
  EXPECT_NEAR(face.x + face.width / 2.0, 150, 30);
  EXPECT_NEAR(face.y + face.height / 2.0, 140, 30);
}

// The platform's detectors end to end: a drawn face is found and kept, a
// plain green picture is a lawn.
TEST(FaceIndexPlatformTest, FindsADrawnFaceAndALawn) {
  const fs::path folder = corvala::testing::MakeTempDir("faces");
  CFaceIndex index(folder.string());
  auto portrait = Plain(400, 400, {90, 110, 140});
  DrawTestFace(*portrait, 200, 200, 320);
  const std::string face = SaveJpeg(folder, "portrait.jpg", *portrait);
  FaceAnalysis result;
  const int id = index.Analyze(kFacesAndScenes, face, result);
  ASSERT_GE(id, 0);
  EXPECT_EQ(result.faceCount, 1);
  EXPECT_EQ(result.sceneClass, kSceneClassSingle);
  EXPECT_TRUE(index.GetFirstFacePicture(id));

  const std::string lawn = SaveJpeg(folder, "lawn.jpg", *Plain(300, 200, {60, 150, 40}));
  FaceAnalysis scene;
  EXPECT_EQ(index.Analyze(kFacesAndScenes, lawn, scene), kFaceIdNothingStored);
  EXPECT_EQ(scene.faceCount, 0);
  EXPECT_EQ(scene.sceneClass, kSceneClassLawn);
}

}  // namespace
