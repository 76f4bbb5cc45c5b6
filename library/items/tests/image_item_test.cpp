// Picture and document items on files written by the program's own codecs.

#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/codecs/image_files.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "library/items/document_item.h"
#include "library/items/image_item.h"
#include "library/items/iptc_jpeg.h"
#include "library/storage/iptc_info.h"
#include "testing/test_support.h"

namespace {

// The extension in name picks the codec that writes the file, so the loops below can cover several
// formats with one helper.
std::string WritePicture(const std::string& name, int w, int h) {
  // The folder is made once and shared by the tests in this program, so a name used twice would
  // overwrite the earlier picture.
  static const auto folder = corvala::testing::MakeTempDir("pictures");
  const std::string path = (folder / name).string();
  CImageBuffer image(w, h, 24);
  CImageLock lock(image);
  // x counts bytes and not pixels, so the colour channels differ. The values form a diagonal ramp
  // that wraps at 256, and rows are stepped by the pitch because they may be padded.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) lock.Bits()[y * image.GetPitch() + x] = static_cast<BYTE>((x + y) * 5);
  EXPECT_TRUE(SaveImageFile(path.c_str(), image, 90)) << name;
  return path;
}

}  // namespace

TEST(ImageItem, ThumbnailsOfEveryCodecTypeFitTheBox) {
  for (const char* name : {"p.bmp", "p.tga", "p.pcx", "p.png", "p.jpg", "p.gif", "p.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = WritePicture(name, 200, 100);
    CImageItem item(path);
    ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    // The recorded size is that of the picture in the file, not of the thumbnail.
    EXPECT_EQ(item.m_info.m_width, 200);
    EXPECT_EQ(item.m_info.m_height, 100);
    EXPECT_GT(item.m_info.m_size, 0);
    ASSERT_NE(item.GetThumbnail(), nullptr);
    // An exact fit of 200 x 100 into the box is 96 x 48. A JPEG decoded at half scale is 100 x 50,
    // which is accepted as it is.
    EXPECT_LE(item.GetThumbnail()->GetWidth(), 100);  // JPEG may keep its DCT scale
    EXPECT_GE(item.GetThumbnail()->GetWidth(), 96);
    EXPECT_NEAR(item.GetThumbnail()->GetHeight() * 2, item.GetThumbnail()->GetWidth(), 2);

    std::unique_ptr<CBaseImage> full = item.GetImage(200, 100, 24, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetWidth(), 200);
    EXPECT_EQ(full->GetHeight(), 100);
  }
}

TEST(ImageItem, DecodeLimitsAndMinimums) {
  struct Case {
    const char* name;
    // The picture size, then the least width and height. Falling short in one of the two is enough
    // for a refusal (40 < 50, or 30 < 31), while a picture of exactly the least size passes.
    int w, h, minW, minH;
    int result;
    // The width left in the item afterwards. It can be set although the result is 0, so a recorded
    // size doesn't prove that there is a thumbnail.
    int recordedWidth;
  } cases[] = {
      {"wide.bmp", 5000, 2, 0, 0, 0, 0},        // reaches the 5,000 limit
      {"wide4999.bmp", 4999, 2, 0, 0, 1, 4999},
      {"wide.jpg", 5000, 8, 0, 0, 1, 5000},     // JPEG allows up to 15,000
      {"small.png", 40, 30, 50, 10, 0, 40},     // below the minimum: size kept, no thumbnail
      {"small.jpg", 40, 30, 10, 31, 0, 40},
      {"small.gif", 40, 30, 50, 10, 0, 0},      // system pictures record nothing then
      {"ok.png", 40, 30, 40, 30, 1, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageItem item(WritePicture(c.name, c.w, c.h));
    EXPECT_EQ(item.MakeThumbnail(96, 96, 0, c.minW, c.minH, 0), c.result);
    EXPECT_EQ(item.m_info.m_width, c.recordedWidth);
    EXPECT_EQ(item.GetThumbnail() != nullptr, c.result == 1);
  }
}

TEST(ImageItem, MissingFileAndZeroWidth) {
  CImageItem missing("/nonexistent/x.jpg");
  EXPECT_EQ(missing.MakeThumbnail(96, 96, 1, 0, 0, 0), 0);
  EXPECT_EQ(missing.m_info.m_size, 0);
  CImageItem item(WritePicture("zero.png", 10, 10));
  // With an empty box an image item returns 0, yet the file size is filled in. Callers can't take
  // 0 to mean that the file is missing.
  EXPECT_EQ(item.MakeThumbnail(0, 0, 0, 0, 0, 0), 0);  // file times only
  EXPECT_GT(item.m_info.m_size, 0);
  // An unknown extension gives type -1, and asking for the picture gives null.
  CImageItem other("x.xyz");
  EXPECT_EQ(other.GetTypeCode(), -1);
  EXPECT_EQ(other.GetImage(10, 10, 24, nullptr), nullptr);
}

TEST(ImageItem, ReadsIptcOfJpegWhenAsked) {
  const std::string plain = WritePicture("iptc_src.jpg", 64, 48);
  // Put an APP13 segment after the APP0/APP1 segment of the file.
  std::string tagged = plain.substr(0, plain.size() - 4) + "_tagged.jpg";
  {
    // Both streams live in this block, so they are closed and the tagged file is complete before
    // an item opens it.
    CWin32FileStream in(plain, 0);
    const std::int64_t split = GetJpegApp01End(in);
    ASSERT_GT(split, 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.GetSize()));
    // The search for the split point has read from the same stream, so it must be set back to the
    // start before the whole file is loaded.
    in.Seek(0, 0);
    in.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    CWin32FileStream out(tagged, 1);
    // The file is written in three pieces: the bytes up to the split, the new segment, and the
    // remainder. The picture data itself isn't changed, so the result still decodes.
    out.Write(bytes.data(), split);
    CIptcInfo info;
    info.SetText(432, "sea sun");
    ASSERT_GT(WriteIptcApp13(info, out), 0);
    out.Write(bytes.data() + split, static_cast<std::int64_t>(bytes.size()) - split);
  }
  CImageItem item(tagged);
  // The third argument asks for the IPTC data. Without it the record stays null even for a tagged
  // file, and with it a file that has no such segment also gives null; both are checked below.
  ASSERT_EQ(item.MakeThumbnail(32, 32, 1, 0, 0, 0), 1);
  ASSERT_NE(item.m_info.GetIptcRecord(), nullptr);
  std::string keywords;
  item.m_info.GetIptcRecord()->GetText(432, keywords);
  EXPECT_EQ(keywords, "sea sun");

  CImageItem noFlag(tagged);
  noFlag.MakeThumbnail(32, 32, 0, 0, 0, 0);
  EXPECT_EQ(noFlag.m_info.GetIptcRecord(), nullptr);
  CImageItem withoutApp13(plain);
  withoutApp13.MakeThumbnail(32, 32, 1, 0, 0, 0);
  EXPECT_EQ(withoutApp13.m_info.GetIptcRecord(), nullptr);
}

TEST(DocumentItem, ThumbnailIsTheIconOverNearWhite) {
  const auto path = corvala::testing::WriteTempFile("notes.txt", "hello");
  CDocumentItem item(path.string());
  EXPECT_EQ(item.GetTypeCode(), 1030);
  ASSERT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
  ASSERT_NE(item.GetThumbnail(), nullptr);
  // The icon keeps its 32 x 32 size in the 96 x 96 box and isn't enlarged.
  EXPECT_EQ(item.GetThumbnail()->GetWidth(), 32);
  EXPECT_EQ(item.GetThumbnail()->GetHeight(), 32);
  EXPECT_EQ(item.m_info.m_size, 5);
  // A corner of the icon is transparent and shows the background.
  CImageLock lock(*item.GetThumbnail());
  // The bytes are in the order blue, green, red, so the background colour is R 0xFB, G 0xFB, B
  // 0xF9.
  EXPECT_EQ(lock.Bits()[0], 0xF9);
  EXPECT_EQ(lock.Bits()[1], 0xFB);
  EXPECT_EQ(lock.Bits()[2], 0xFB);

  // The extension alone isn't enough for a thumbnail: a document that doesn't exist gives 0.
  CDocumentItem missing("/nonexistent/a.pdf");
  EXPECT_EQ(missing.MakeThumbnail(96, 96, 0, 0, 0, 0), 0);
}
