// The item base: thumbnail records as saved and loaded, the image holder.

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "library/items/document_item.h"
#include "library/items/image_holder.h"
#include "library/items/image_item.h"

namespace {

std::unique_ptr<CImageBuffer> Gradient(int w, int h, int bits) {
  auto image = std::make_unique<CImageBuffer>(w, h, bits);
  // The lock refers to the image object, which stays where it is when the pointer is returned, so
  // unlocking on the way out is still valid.
  CImageLock lock(*image);
  // x counts bytes, not pixels, so the channels of one pixel differ and a mix-up of them would
  // show. Byte 5 of row 2 is 35 + 26 = 61.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * bits / 8; ++x)
      lock.Bits()[y * image->GetPitch() + x] = static_cast<BYTE>(x * 7 + y * 13);
  return image;
}

std::vector<std::uint8_t> StreamBytes(CMemoryStream& stream) {
  void* block = nullptr;
  const std::int64_t n = stream.GetBuffer(&block);
  const auto* p = static_cast<const std::uint8_t*>(block);
  return {p, p + n};
}

}  // namespace

TEST(MediaItem, ConstructionSetsKindTypeAndPath) {
  CImageItem picture("/photos/a.JPG");
  EXPECT_EQ(picture.GetKind(), kMediaKindPicture);
  EXPECT_EQ(picture.GetTypeCode(), 1);
  EXPECT_EQ(picture.GetPath(), "/photos/a.JPG");
  EXPECT_EQ(picture.GetThumbnail(), nullptr);
  CDocumentItem document("/docs/b.pdf");
  EXPECT_EQ(document.GetKind(), kMediaKindDocument);
  EXPECT_EQ(document.GetTypeCode(), 1031);
  // The path field holds 259 bytes.
  CDocumentItem longName(std::string(300, 'a') + ".txt");
  // The 304 characters are cut to 259, which drops the extension as well.
  EXPECT_EQ(longName.GetPath().size(), 259u);
}

TEST(MediaItem, PictureThumbnailIs24BitRecordThenFeatures) {
  CImageItem item("x.png");
  item.SetThumbnail(Gradient(8, 6, 32));
  CMemoryStream stream(nullptr, 64);
  const std::int64_t written = item.SaveThumbnail(stream);
  const std::vector<std::uint8_t> bytes = StreamBytes(stream);
  // A 10-byte header, six rows of 24 bytes (already a multiple of 4, so no padding), a 2-byte mark
  // and 380 floats of 4 bytes: 1676 in all.
  ASSERT_EQ(written, 10 + 8 * 3 * 6 + 2 + 1520);
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), written);
  // The header fields are little-endian 16-bit words.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 8);
  EXPECT_EQ(bytes[2] | bytes[3] << 8, 6);
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 24);  // saved as 24 bits
  EXPECT_EQ(bytes[10 + 144], 0xFE);
  EXPECT_EQ(bytes[10 + 145], 0xFF);
  // The features of a picture add up to 1.
  float sum = 0;
  for (int i = 0; i < 380; ++i) {
    float value;
    // The floats begin at offset 156 of a byte vector, so they are copied out instead of being
    // read through a cast pointer.
    std::memcpy(&value, &bytes[10 + 146 + i * 4], 4);
    sum += value;
  }
  EXPECT_NEAR(sum, 1.0f, 1e-3f);

  // Loading reads the record back: the first three bytes of each pixel.
  CImageItem loaded("x.png");
  // Saving left the stream at its end, so it must be rewound before loading.
  stream.Seek(0, 0);
  ASSERT_TRUE(loaded.LoadThumbnail(stream));
  ASSERT_EQ(loaded.GetThumbnail()->GetBitsPerPixel(), 24);
  CImageLock a(*item.GetThumbnail());
  CImageLock b(*loaded.GetThumbnail());
  // The source has 4 bytes a pixel and the loaded image 3, so each side is indexed with its own
  // pixel size and pitch. The fourth source byte is not saved and not compared.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(a.Bits()[y * item.GetThumbnail()->GetPitch() + x * 4 + c],
                  b.Bits()[y * loaded.GetThumbnail()->GetPitch() + x * 3 + c]);
}

TEST(MediaItem, OtherKindsSaveTheRecordAlone) {
  CDocumentItem item("x.txt");
  item.SetThumbnail(Gradient(5, 3, 24));
  CMemoryStream stream(nullptr, 64);
  // The total is 58 bytes, without the mark and the floats that follow a picture's record.
  EXPECT_EQ(item.SaveThumbnail(stream), 10 + 16 * 3);  // rows of 15 bytes padded to 16
  CDocumentItem empty("y.txt");
  // Without a thumbnail the result is -1, not a count of 0 bytes.
  EXPECT_EQ(empty.SaveThumbnail(stream), -1);
  CMemoryStream nothing(nullptr, 8);
  EXPECT_FALSE(empty.LoadThumbnail(nothing));
  EXPECT_EQ(empty.GetThumbnail(), nullptr);
}

TEST(MediaItem, TakeThumbnailHandsItOver) {
  CImageItem item("x.bmp");
  item.SetThumbnail(Gradient(2, 2, 24));
  std::unique_ptr<CBaseImage> taken = item.TakeThumbnail();
  EXPECT_NE(taken, nullptr);
  EXPECT_EQ(item.GetThumbnail(), nullptr);
}

TEST(ImageHolder, HoldsItsPlaceAndPicture) {
  CImageHolder empty;
  EXPECT_EQ(empty.m_start, 0);
  EXPECT_EQ(empty.m_length, 0);
  EXPECT_EQ(empty.m_picture, nullptr);
  CImageHolder holder(1200, 3400, Gradient(2, 2, 24));
  EXPECT_EQ(holder.m_start, 1200);
  EXPECT_EQ(holder.m_length, 3400);
  // The constructor takes no thumbnail offset, so it stays 0 even when place and picture are
  // given.
  EXPECT_EQ(holder.m_thumbnailOffset, 0);
  EXPECT_NE(holder.m_picture, nullptr);
}
