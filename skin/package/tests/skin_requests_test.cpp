// Walks what the code asks of the skin (skin_requests.h) against the packed
// default skin in the build's UI folder: a missing section, record or
// picture, or one of the wrong kind, fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"
#include "testing/build_paths.h"

namespace {

namespace fs = std::filesystem;

#ifdef CORVALA_UI_DIR

class SkinRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
  }
  void TearDown() override { FlushWuiPackageCache(); }
};

// The picture file exists and decodes to a picture of some size.
::testing::AssertionResult PictureOpens(const std::string& fileName) {
  const std::string path = ResolveSkinFilePath(fileName);
  if (!fs::exists(path)) return ::testing::AssertionFailure() << fileName << " is missing from " << CORVALA_UI_DIR;
  const bool png = fileName.ends_with(".pn");
  const bool jpeg = fileName.ends_with(".jp");
  std::unique_ptr<CImageBuffer> image = png    ? LoadPngAlphaImage(path.c_str())
                                        : jpeg ? LoadJpegFile(path.c_str(), 32, nullptr)
                                               : LoadBmpFile(path.c_str(), -1, nullptr);
  if (!image || image->GetWidth() < 1 || image->GetHeight() < 1) {
    return ::testing::AssertionFailure() << fileName << " does not decode";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(SkinRequestsTest, EveryRequestedNameIsInTheSkin) {
  std::set<std::string> sections;
  for (const SkinRequest& request : kSkinRequests) {
    SCOPED_TRACE(std::string(request.section ? request.section : "(picture)") + " / " + request.name);
    switch (request.kind) {
      case kSkinRequestBmpPicture:
        EXPECT_TRUE(PictureOpens(std::string(request.name) + ".UI"));
        continue;
      case kSkinRequestPngPicture:
        EXPECT_TRUE(PictureOpens(std::string(request.name) + ".pn"));
        continue;
      case kSkinRequestJpegPicture:
        EXPECT_TRUE(PictureOpens(std::string(request.name) + ".jp"));
        continue;
      case kSkinRequestPictureFile:
        EXPECT_TRUE(PictureOpens(request.name));
        continue;
      case kSkinRequestBmpButton:
      case kSkinRequestPngButton: {
        const char* extension = request.kind == kSkinRequestBmpButton ? ".UI" : ".pn";
        for (const char* suffix : {"_normal", "_highlight", "_down", "_disable"}) {
          EXPECT_TRUE(PictureOpens(std::string(request.name) + suffix + extension));
        }
        continue;
      }
      default:
        break;
    }
    ASSERT_NE(request.section, nullptr);
    CWuiPackage package(request.section);
    ASSERT_EQ(package.Open(), 1) << "no package " << package.GetPath();
    sections.insert(request.section);

    // Top-level records first (groups and loose rectangles), then the
    // children of every group, as the layout finds them.
    CWuiRecord topLevel;
    while (CWuiRecord record = package.NextRecord(request.name)) {
      if (record.GetKind() == kWuiKindGroup || record.GetKind() == kWuiKindRect) {
        topLevel = record;
        break;
      }
    }
    CWuiRecord child;
    package.Rewind();
    while (CWuiRecord record = package.NextRecord()) {
      if (!child) child = record.FindChild(request.name);
    }
    switch (request.kind) {
      case kSkinRequestGroup:
        EXPECT_TRUE(topLevel && topLevel.GetKind() == kWuiKindGroup) << "no group " << request.name;
        break;
      case kSkinRequestButton:
      case kSkinRequestScrollBar:
        EXPECT_TRUE(child && child.GetKind() == request.kind) << "no control " << request.name << " in a group";
        break;
      case kSkinRequestRect:
        EXPECT_TRUE((topLevel && topLevel.GetKind() == kWuiKindRect) || (child && child.GetKind() == kWuiKindRect))
            << "no rectangle " << request.name;
        break;
      case kSkinRequestRectOrGroup:
        EXPECT_TRUE(topLevel || (child && child.GetKind() == kWuiKindRect)) << "no rectangle or group "
                                                                             << request.name;
        break;
      default:
        ADD_FAILURE() << "unknown request kind " << request.kind;
    }
  }
  // The main frame is designed at 800 x 600.
  CWuiPackage frame(kMainFrameSection);
  ASSERT_EQ(frame.Open(), 1);
  EXPECT_EQ(frame.GetDesignWidth(), 800);
  EXPECT_EQ(frame.GetDesignHeight(), 600);
}

TEST_F(SkinRequestsTest, ProgressBarFitsItsPanel) {
  // The bar is cut from the highlight picture and copied to (14, 21) of the
  // normal one; the label goes at (15, 38).
  const std::string normalPath = ResolveSkinFilePath(std::string(kProgressNormalPicture) + ".UI");
  const std::string barPath = ResolveSkinFilePath(std::string(kProgressHighlightPicture) + ".UI");
  std::unique_ptr<CImageBuffer> normal = LoadBmpFile(normalPath.c_str(), -1, nullptr);
  std::unique_ptr<CImageBuffer> bar = LoadBmpFile(barPath.c_str(), -1, nullptr);
  ASSERT_TRUE(normal && bar);
  EXPECT_LE(14 + bar->GetWidth(), normal->GetWidth());
  EXPECT_LE(21 + bar->GetHeight(), normal->GetHeight());
  EXPECT_GE(normal->GetHeight(), 38 + 14);
}

#else

TEST(SkinRequestsTest, NeedsTheBuildsUiFolder) { GTEST_SKIP() << "built without CORVALA_UI_DIR"; }

#endif

}  // namespace
