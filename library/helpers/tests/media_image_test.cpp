// Pictures of media: blank screen-depth images, image files by extension,
// whole or fitted pictures, and item renderings at the item's own size.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "library/helpers/media_image.h"
#include "library/items/media_item.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// An item that records the size it is asked to render.
class CSizeItem : public CMediaItem {
 public:
  CSizeItem() : CMediaItem("/media/clip.avi") {}
  std::unique_ptr<CBaseImage> GetImage(int width, int height, int bitsPerPixel, CDDrawDisplay*) override {
    // Keeps the request, so a test can check what size and depth the helper asked for and not only
    // what came back.
    asked = {width, height, bitsPerPixel};
    return std::make_unique<CImageBuffer>(width, height, bitsPerPixel);
  }
  int MakeThumbnail(int, int, int, int, int, int) override { return 0; }
  struct {
    int width = 0, height = 0, bits = 0;
  } asked;
};

TEST(MediaImage, BlankImageAtScreenDepth) {
  auto image = CreateImageBuffer(40, 30);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 40);
  EXPECT_EQ(image->GetHeight(), 30);
  EXPECT_EQ(image->GetBitsPerPixel(), 32);
  // A zero or negative side gives null, not an empty image.
  EXPECT_FALSE(CreateImageBuffer(0, 30));
  EXPECT_FALSE(CreateImageBuffer(10, -1));
}

TEST(MediaImage, ImageFilesByExtension) {
  // The mixed case shows that extensions are compared without regard to case.
  for (const char* path : {"a.jpg", "B.JPEG", "c.bmp", "d.tif", "e.gif", "f.png", "g.tga", "h.pcx", "i.wmf"})
    EXPECT_TRUE(IsImageFilePath(path)) << path;
  for (const char* path : {"a.mpg", "b.mp3", "c.doc", "noext"}) EXPECT_FALSE(IsImageFilePath(path)) << path;
  EXPECT_FALSE(IsImageFilePath(nullptr));
}

TEST(MediaImage, PictureWholeOrFitted) {
  // The source has 24 bits, so the 32 bits checked below come from the loader's conversion and not
  // from the file.
  CImageBuffer source(120, 60, 24);
  source.Clear();
  const fs::path path = corvala::testing::MakeTempDir("media_image") / "wide.bmp";
  ASSERT_TRUE(SaveImageFile(path.c_str(), source, 0));

  auto whole = LoadPictureImage(path.c_str(), -1, -1);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetWidth(), 120);
  EXPECT_EQ(whole->GetHeight(), 60);
  EXPECT_EQ(whole->GetBitsPerPixel(), 32);

  auto fitted = LoadPictureImage(path.c_str(), 40, 40);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->GetWidth(), 40);
  // 120 x 60 into 40 x 40 is scaled by the smaller ratio, 40 / 120, which gives 40 x 20.
  EXPECT_EQ(fitted->GetHeight(), 20);

  EXPECT_FALSE(LoadPictureImage("/nonexistent/a.bmp", -1, -1));
  EXPECT_FALSE(LoadPictureImage(nullptr, -1, -1));
}

TEST(MediaImage, ItemRenderingTakesTheItemsOwnSize) {
  CSizeItem item;
  item.m_info.m_width = 352;
  item.m_info.m_height = 288;
  // Neither -1 nor 0 is a usable side, so the item is asked for its recorded 352 x 288.
  auto image = RenderMediaItemImage(item, -1, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(item.asked.width, 352);
  EXPECT_EQ(item.asked.height, 288);
  EXPECT_EQ(item.asked.bits, 32);

  image = RenderMediaItemImage(item, 64, 48);
  ASSERT_TRUE(image);
  // A given size goes to the item unchanged: keeping the 352 x 288 shape within 64 x 48 would have
  // asked for a width of about 58.
  EXPECT_EQ(item.asked.width, 64);

  CSizeItem unknown;  // no size recorded
  // With no size given and none recorded there is nothing to render at, so the result is null.
  EXPECT_FALSE(RenderMediaItemImage(unknown, -1, -1));
}

}  // namespace
