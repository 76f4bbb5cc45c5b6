// Snapshot files: names from the UTC time, names that never replace a file,
// the size rules and the JPEG written.

#include "viewers/video/snapshot_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// 2026-03-04 05:06:07.089 UTC.
system_clock::time_point SampleMoment() {
  return system_clock::time_point(milliseconds(1772600767089LL));
}

// The frame is one flat colour, so scaling and JPEG loss barely move a pixel and a test can check
// the centre alone. Rows are reached through the pitch, which may be wider than width * 4.
std::unique_ptr<CImageBuffer> Frame(int width, int height) {
  auto image = std::make_unique<CImageBuffer>(width, height, 32);
  CImageLock lock(*image);
  for (int y = 0; y < height; ++y) {
    BYTE* row = lock.Bits() + static_cast<std::ptrdiff_t>(y) * image->GetPitch();
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = 40;
      row[x * 4 + 1] = 160;
      row[x * 4 + 2] = 220;
      row[x * 4 + 3] = 0;
    }
  }
  return image;
}

TEST(SnapshotFile, TimeNameIsUnpaddedUtc) {
  // Fields are joined without leading zeros: 2026, 3, 4, 5, 6, 7 and 89 ms. Such names are not
  // unique, since 11 January and 1 November both begin "2026111", so the reserving step has to
  // tell files apart.
  EXPECT_EQ(SnapshotTimeName(SampleMoment()), "202634567" "89");
  // 2026-12-13 19:53:57.000
  EXPECT_EQ(SnapshotTimeName(system_clock::time_point(milliseconds(1797191637000LL))), "2026121319535" "70");
}

TEST(SnapshotFile, ReservedNamesNeverReplaceAFile) {
  const std::string folder = corvala::testing::MakeTempDir("snapshots").string();
  std::set<std::string> paths;
  // Nothing is written between the calls, so each call must itself claim the name it returns;
  // otherwise the set would hold one path instead of three.
  for (int n = 0; n < 3; ++n) paths.insert(ReserveSnapshotPath(folder, "2026345678"));
  EXPECT_EQ(paths, (std::set<std::string>{folder + "/2026345678.jpg", folder + "/2026345678_2.jpg",
                                          folder + "/2026345678_3.jpg"}));
  // A folder that already ends in a slash gets no second one. A folder that is missing or empty
  // gives an empty path, and the folder is not created.
  EXPECT_EQ(ReserveSnapshotPath(folder + "/", "x"), folder + "/x.jpg");
  EXPECT_EQ(ReserveSnapshotPath(folder + "/missing", "x"), "");
  EXPECT_EQ(ReserveSnapshotPath("", "x"), "");
}

TEST(SnapshotFile, SizeRules) {
  // Both limits are exclusive: the width runs from 1 to 3999 and the height from 1 to 2999.
  EXPECT_TRUE(IsSnapshotSizeAllowed(3999, 2999));
  EXPECT_TRUE(IsSnapshotSizeAllowed(1, 1));
  EXPECT_FALSE(IsSnapshotSizeAllowed(4000, 2999));
  EXPECT_FALSE(IsSnapshotSizeAllowed(3999, 3000));
  EXPECT_FALSE(IsSnapshotSizeAllowed(0, 240));
  EXPECT_FALSE(IsSnapshotSizeAllowed(320, 0));
  EXPECT_FALSE(IsSnapshotSizeAllowed(-5, 240));

  // With keep set the typed size is ignored. Otherwise an allowed size is taken as typed, even if
  // it changes the aspect (320x240 to 100x50), and a refused one falls back to the frame's own
  // size. Asking for the size the frame already has does not count as scaling.
  const struct {
    bool keep;
    int width, height;
    int outWidth, outHeight;
    bool scaled;
  } cases[] = {
      {true, 100, 50, 320, 240, false},    {false, 100, 50, 100, 50, true},   {false, 320, 240, 320, 240, false},
      {false, 4000, 100, 320, 240, false}, {false, 100, 3000, 320, 240, false}, {false, 0, 10, 320, 240, false},
  };
  for (const auto& c : cases) {
    const CSnapshotSize size = ChooseSnapshotSize(320, 240, c.keep, c.width, c.height);
    EXPECT_EQ(size.width, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.outHeight);
    EXPECT_EQ(size.scaled, c.scaled);
  }
}

TEST(SnapshotFile, WritesJpegsOfTheChosenSizeAndNeverOverwrites) {
  const std::string folder = corvala::testing::MakeTempDir("snapshots").string();
  auto frame = Frame(320, 240);
  // A clock that stands still gives both snapshots the same base name, which forces the second
  // into "_2".
  const SnapshotClock fixed = [] { return SampleMoment(); };

  const std::string kept = WriteSnapshotFile(*frame, folder, fixed, true, 100, 50);
  const std::string scaled = WriteSnapshotFile(*frame, folder, fixed, false, 160, 90);
  EXPECT_EQ(kept, folder + "/20263456789.jpg");
  EXPECT_EQ(scaled, folder + "/20263456789_2.jpg");

  const struct {
    std::string path;
    int width, height;
  } written[] = {{kept, 320, 240}, {scaled, 160, 90}};
  for (const auto& w : written) {
    std::unique_ptr<CBaseImage> image = DecodeJpegResized(w.path.c_str(), -1, -1, 32, 0, false, nullptr);
    ASSERT_NE(image, nullptr) << w.path;
    EXPECT_EQ(image->GetWidth(), w.width);
    EXPECT_EQ(image->GetHeight(), w.height);
    CImageLock lock(*image);
    ASSERT_TRUE(lock);
    // For the 160x90 file this is row 45, byte 320. The margin of 8 allows for JPEG loss.
    const BYTE* centre = lock.Bits() + (w.height / 2) * image->GetPitch() + (w.width / 2) * 4;
    EXPECT_NEAR(centre[0], 40, 8);
    EXPECT_NEAR(centre[1], 160, 8);
    EXPECT_NEAR(centre[2], 220, 8);
  }
  EXPECT_EQ(WriteSnapshotFile(*frame, folder + "/missing", fixed, true, 0, 0), "");
}

TEST(SnapshotFile, FailedSaveLeavesNoFile) {
  CImageBuffer empty(0, 0, 32);
  const std::string path = ReserveSnapshotPath(corvala::testing::MakeTempDir("snapshots").string(), "broken");
  ASSERT_FALSE(path.empty());
  // An image without pixels cannot be saved, and the reserved name must not stay behind as a file.
  EXPECT_FALSE(SaveSnapshotJpeg(empty, path, {0, 0, false}));
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
