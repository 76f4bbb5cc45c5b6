// Pictures whose Exif Orientation says they were taken turned or mirrored:
// the tag read through libexif, the pixel transform, the picture item's
// thumbnails, pictures and recorded size upright, and the in-place reset
// of the tag.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "imaging/codecs/jpeg_markers.h"
#include "imaging/codecs/jpeg_metadata.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "library/items/image_item.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CExifJpegSpec;
using corvala::testing::SeenQuadrants;
using corvala::testing::WholeImage;
using Quadrants = std::array<int, 4>;

struct OrientationCase {
  int orientation;
  // The stored quadrant shown top-left, top-right, bottom-left and
  // bottom-right once the orientation is applied.
  Quadrants shown;
};

// The stored quadrants are 0 top-left, 1 top-right, 2 bottom-left and 3
// bottom-right.
constexpr OrientationCase kOrientationCases[] = {
    {1, {0, 1, 2, 3}},  // as stored
    {2, {1, 0, 3, 2}},  // mirrored left to right
    {3, {3, 2, 1, 0}},  // half a turn
    {4, {2, 3, 0, 1}},  // mirrored top to bottom
    {5, {0, 2, 1, 3}},  // transposed
    {6, {2, 0, 3, 1}},  // a quarter turn clockwise
    {7, {3, 1, 2, 0}},  // transversed
    {8, {1, 3, 0, 2}},  // a quarter turn counter-clockwise
};

std::string WriteOrientedJpeg(const std::string& name, int orientation, bool bigEndian = false) {
  static const auto folder = corvala::testing::MakeTempDir("oriented");
  CExifJpegSpec spec;
  spec.width = 120;
  spec.height = 80;
  spec.quadrants = true;
  spec.orientation = orientation;
  spec.bigEndianExif = bigEndian;
  const std::string path = (folder / name).string();
  EXPECT_TRUE(corvala::testing::WriteExifJpeg(path, spec)) << name;
  return path;
}

TEST(PictureOrientation, ThumbnailsPicturesAndSizesOfEveryOrientationAreUpright) {
  for (const bool bigEndian : {false, true}) {
    for (const OrientationCase& c : kOrientationCases) {
      SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << (bigEndian ? " big-endian" : ""));
      const std::string path =
          WriteOrientedJpeg("o" + std::to_string(c.orientation) + (bigEndian ? "m" : "i") + ".jpg", c.orientation,
                            bigEndian);
      EXPECT_EQ(ReadPictureOrientation(path), c.orientation);
      const bool swapped = c.orientation >= 5;
      const int shownWidth = swapped ? 80 : 120;
      const int shownHeight = swapped ? 120 : 80;

      // The small thumbnail and the recorded size.
      CImageItem item(path);
      ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
      EXPECT_EQ(item.m_info.m_width, shownWidth);
      EXPECT_EQ(item.m_info.m_height, shownHeight);
      CBaseImage* thumbnail = item.GetThumbnail();
      ASSERT_NE(thumbnail, nullptr);
      EXPECT_EQ(thumbnail->GetWidth(), swapped ? 64 : 96);
      EXPECT_EQ(thumbnail->GetHeight(), swapped ? 96 : 64);
      EXPECT_EQ(SeenQuadrants(*thumbnail, WholeImage(*thumbnail)), c.shown);

      // The rebuilt thumbnail's box (512) and the large thumbnail's
      // picture (400 x 300) of a fresh item.
      CImageItem rebuilt(path);
      ASSERT_EQ(rebuilt.MakeThumbnail(512, 512, 0, 0, 0, 0), 1);
      EXPECT_EQ(SeenQuadrants(*rebuilt.GetThumbnail(), WholeImage(*rebuilt.GetThumbnail())), c.shown);
      CImageItem large(path);
      std::unique_ptr<CBaseImage> picture = large.GetImage(400, 300, 32, nullptr);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->GetWidth() * shownHeight, picture->GetHeight() * shownWidth);
      EXPECT_EQ(SeenQuadrants(*picture, WholeImage(*picture)), c.shown);
    }
  }
}

TEST(PictureOrientation, MinimumsAndTheFittedBoxTakeThePictureAsShown) {
  const std::string path = WriteOrientedJpeg("tall.jpg", 6);
  // Shown 80 x 120: a minimum of 100 high is met, one of 100 wide is not.
  CImageItem tallEnough(path);
  EXPECT_EQ(tallEnough.MakeThumbnail(96, 96, 0, 0, 100, 0), 1);
  CImageItem tooNarrow(path);
  EXPECT_EQ(tooNarrow.MakeThumbnail(96, 96, 0, 100, 0, 0), 0);
  EXPECT_EQ(tooNarrow.m_info.m_width, 80);
  // A box of the picture's own shape is filled.
  CImageItem fitted(path);
  ASSERT_EQ(fitted.MakeThumbnail(40, 60, 0, 0, 0, 0), 1);
  EXPECT_EQ(fitted.GetThumbnail()->GetWidth(), 40);
  EXPECT_EQ(fitted.GetThumbnail()->GetHeight(), 60);
}

TEST(PictureOrientation, MissingDamagedAndOtherTagsCountAsUpright) {
  // No tag, a value out of range, a file of another type, no file.
  const std::string none = WriteOrientedJpeg("none.jpg", 0);
  EXPECT_EQ(ReadPictureOrientation(none), kOrientationUpright);
  EXPECT_EQ(ReadPictureOrientation(WriteOrientedJpeg("nine.jpg", 9)), kOrientationUpright);
  // A turned JPEG under another type's name is not read as a JPEG.
  const std::string png = (std::filesystem::path(none).parent_path() / "turned.png").string();
  std::filesystem::copy_file(WriteOrientedJpeg("turned.jpg", 6), png,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(ReadPictureOrientation(png), kOrientationUpright);
  EXPECT_EQ(ReadPictureOrientation("/nonexistent/picture.jpg"), kOrientationUpright);
  // An item of a picture without the tag keeps its stored shape.
  CImageItem item(WriteOrientedJpeg("nine2.jpg", 9));
  ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
  EXPECT_EQ(item.m_info.m_width, 120);
  EXPECT_EQ(SeenQuadrants(*item.GetThumbnail(), WholeImage(*item.GetThumbnail())), (Quadrants{0, 1, 2, 3}));
}

TEST(PictureOrientation, OrientImageCopiesEveryByteAndLeavesOtherImagesAlone) {
  // A 3 x 2 picture of 32 bits whose pixels number themselves in every byte.
  auto numbered = [] {
    auto image = std::make_unique<CImageBuffer>(3, 2, 32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int b = 0; b < 4; ++b) {
          image->GetBits()[y * image->GetPitch() + x * 4 + b] = static_cast<BYTE>(y * 3 + x + 1);
        }
    return image;
  };
  auto at = [](CBaseImage& image, int x, int y) {
    CImageLock lock(image);
    const BYTE* p = lock.Bits() + y * image.GetPitch() + x * 4;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[2] == p[3]);
    return static_cast<int>(p[3]);
  };
  // Stored:  1 2 3 / 4 5 6. A quarter turn clockwise (6): 4 1 / 5 2 / 6 3.
  std::unique_ptr<CBaseImage> turned = OrientImage(numbered(), 6);
  ASSERT_EQ(turned->GetWidth(), 2);
  ASSERT_EQ(turned->GetHeight(), 3);
  EXPECT_EQ((std::array<int, 6>{at(*turned, 0, 0), at(*turned, 1, 0), at(*turned, 0, 1), at(*turned, 1, 1),
                                at(*turned, 0, 2), at(*turned, 1, 2)}),
            (std::array<int, 6>{4, 1, 5, 2, 6, 3}));
  // Upright and unknown values hand back the image itself.
  for (const int orientation : {0, 1, 9, -3}) {
    std::unique_ptr<CBaseImage> image = numbered();
    const CBaseImage* before = image.get();
    EXPECT_EQ(OrientImage(std::move(image), orientation).get(), before) << orientation;
  }
  EXPECT_EQ(OrientImage(nullptr, 6), nullptr);
}

// The Exif APP1 segment of a written JPEG, whole.
std::vector<BYTE> ExifSegmentOf(const std::string& path) {
  CWin32FileStream stream(path, 0);
  JpegSegment segment;
  std::vector<BYTE> payload;
  EXPECT_TRUE(FindExifApp1(stream, &segment, &payload));
  std::vector<BYTE> whole{0xFF, kJpegMarkerApp1, static_cast<BYTE>((payload.size() + 2) >> 8),
                          static_cast<BYTE>((payload.size() + 2) & 0xFF)};
  whole.insert(whole.end(), payload.begin(), payload.end());
  return whole;
}

TEST(PictureOrientation, ResetChangesOnlyTheTagsTwoBytesAndRefusesBrokenSegments) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const std::vector<BYTE> before = ExifSegmentOf(WriteOrientedJpeg(bigEndian ? "rm.jpg" : "ri.jpg", 8, bigEndian));
    std::vector<BYTE> after = before;
    ASSERT_TRUE(ResetExifOrientation(after.data(), after.size()));
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 1);  // 8 became 1: one byte of the two
    std::vector<BYTE> file{0xFF, 0xD8};
    file.insert(file.end(), after.begin(), after.end());
    file.insert(file.end(), {0xFF, 0xD9});
    CMemoryStream fileStream(file.data(), static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(ReadJpegOrientation(fileStream), kOrientationUpright);

    // Every shorter copy (the length field no longer fits) is refused,
    // untouched.
    for (std::size_t size = 0; size < before.size(); size += 7) {
      std::vector<BYTE> cut(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(size));
      const std::vector<BYTE> kept = cut;
      EXPECT_FALSE(ResetExifOrientation(cut.data(), cut.size())) << size;
      EXPECT_EQ(cut, kept);
    }
  }
  // A block without the tag, and bytes that are no Exif segment.
  std::vector<BYTE> none = ExifSegmentOf(WriteOrientedJpeg("rn.jpg", 0));
  const std::vector<BYTE> noneBefore = none;
  EXPECT_FALSE(ResetExifOrientation(none.data(), none.size()));
  EXPECT_EQ(none, noneBefore);
  std::vector<BYTE> other = ExifSegmentOf(WriteOrientedJpeg("ro.jpg", 6));
  other[4] = 'X';
  EXPECT_FALSE(ResetExifOrientation(other.data(), other.size()));
  EXPECT_FALSE(ResetExifOrientation(nullptr, 100));
}

}  // namespace
