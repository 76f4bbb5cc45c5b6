/*
 * Checks SearchFace on synthetic pictures, with faces drawn on a flat grey background, and on
 * inputs that must yield nothing. The detector runs with the system's real cascade, so the tests
 * that expect a face fail where it is not installed. Positions are compared with loose limits
 * because the detector chooses its own square around a face.
 */
#include "components/detect/face_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "components/detect/tests/yuv_test_pictures.h"

namespace {

constexpr TestRgb kBackground{120, 120, 120};

std::unique_ptr<CYuvImage> Background(int width, int height) {
  return MakeTestYuvPicture(width, height, [](int, int) { return kBackground; });
}

TEST(FaceSearchTest, CascadeOfTheSystemIsFound) {
  const std::string path = GetFaceCascadePath();
  ASSERT_FALSE(path.empty()) << GetFaceSearchError();
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(FaceSearchTest, FindsDrawnFaceInsideThePicture) {
  auto picture = Background(260, 240);
  DrawTestFace(*picture, 130, 120, 200);
  RECT faces[100];
  // The assertion stops the test on another count, since faces[0] would otherwise be read without
  // having been written.
  ASSERT_EQ(SearchFace(picture.get(), faces, 100), 1) << GetFaceSearchError();
  const RECT& face = faces[0];
  // The face's oval spans x 78..182 and y 53..187; the detector's square
  // covers the eyes, nose and mouth.
  EXPECT_LT(face.left, 100);
  EXPECT_GT(face.right, 160);
  EXPECT_LT(face.top, 90);
  EXPECT_GT(face.bottom, 160);
  EXPECT_GE(face.left, 0);
  EXPECT_GE(face.top, 0);
  EXPECT_LE(face.right, 260);
  EXPECT_LE(face.bottom, 240);
  EXPECT_TRUE(GetFaceSearchError().empty());
}

TEST(FaceSearchTest, FacesComeInReadingOrderAndAtMostTheCapacity) {
  auto picture = Background(640, 200);
  // The centres lie at x 80, 240, 400 and 560, all at the same height.
  for (int i = 0; i < 4; ++i) DrawTestFace(*picture, 80 + 160 * i, 100, 150);
  RECT faces[100];
  const int count = SearchFace(picture.get(), faces, 100);
  ASSERT_EQ(count, 4);
  for (int i = 1; i < count; ++i) {
    // The detected tops may differ by some pixels although the faces are level, so left order is
    // required only between equal tops.
    EXPECT_TRUE(faces[i - 1].top < faces[i].top ||
                (faces[i - 1].top == faces[i].top && faces[i - 1].left < faces[i].left));
  }
  RECT two[2];
  EXPECT_EQ(SearchFace(picture.get(), two, 2), 2);
}

TEST(FaceSearchTest, NothingForEmptyInputs) {
  auto plain = Background(200, 200);
  RECT faces[4];
  // This plain picture passes the argument checks and goes through detection; the calls below
  // return before it.
  EXPECT_EQ(SearchFace(plain.get(), faces, 4), 0);
  EXPECT_EQ(SearchFace(nullptr, faces, 4), 0);
  EXPECT_EQ(SearchFace(plain.get(), nullptr, 4), 0);
  EXPECT_EQ(SearchFace(plain.get(), faces, 0), 0);
  CYuvImage empty(0, 0, 6);
  EXPECT_EQ(SearchFace(&empty, faces, 4), 0);
}

// A grey picture (luminance only) is searched the same way.
TEST(FaceSearchTest, GreyPictureIsSearched) {
  auto colour = Background(260, 240);
  DrawTestFace(*colour, 130, 120, 200);
  CYuvImage grey(260, 240, 2);
  for (int y = 0; y < 240; ++y) {
    // Copied row by row because the two pictures may have different pitches.
    std::copy_n(colour->GetYPlane() + y * colour->GetYPitch(), 260, grey.GetYPlane() + y * grey.GetYPitch());
  }
  RECT faces[4];
  EXPECT_EQ(SearchFace(&grey, faces, 4), 1);
}

}  // namespace
