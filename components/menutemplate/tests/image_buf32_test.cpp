/*
 * Drives the pixel buffer functions through allocation, clipped copying, resampling, edge
 * softening and conversion to a DIB, comparing single bytes with known values. Calls return
 * nonzero on success and hand a new buffer back through a raw pointer, which the tests move into a
 * unique_ptr. Pixels take four bytes in blue, green, red, alpha order, also in a buffer asked for
 * with 24 bits.
 */
#include "components/menutemplate/image_buf32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dib_types.h"

namespace {

using Buffer = std::unique_ptr<K32Buffer>;

// The right and bottom bounds are excluded, and nothing is clipped here, so the rectangle has to
// lie inside the buffer.
void Fill(K32Buffer& b, int x0, int y0, int x1, int y1, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = b.Row(y) + x * 4;
      p[0] = blue;
      p[1] = green;
      p[2] = red;
      p[3] = 255;
    }
  }
}

}  // namespace

TEST(ImageBuf32, AllocationLimits) {
  K32Buffer* raw = nullptr;
  int rowBytes = 0;
  ASSERT_NE(buf32Alloc(&raw, 24, 5, 3, 1, &rowBytes), 0);
  Buffer b(raw);
  int w = 0, h = 0;
  ASSERT_NE(buf32GetWHU(b.get(), &w, &h, 0), 0);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(b->bits, 24);
  // Each row breaks one limit: a depth of 16, a zero width, a negative height, a side one above
  // the maximum and a second plane.
  for (const auto& [bits, width, height, planes] :
       {std::tuple{16, 5, 5, 1}, {32, 0, 5, 1}, {32, 5, -1, 1}, {32, kBuf32MaxSide + 1, 1, 1}, {32, 5, 5, 2}}) {
    raw = nullptr;
    EXPECT_EQ(buf32Alloc(&raw, bits, width, height, planes, nullptr), 0);
    EXPECT_EQ(raw, nullptr);
  }
}

TEST(ImageBuf32, CopiesAndMergesAreClipped) {
  Buffer source(NewBuf32(32, 4, 4));
  Fill(*source, 0, 0, 4, 4, 10, 20, 30);
  K32Buffer* raw = nullptr;
  ASSERT_NE(buf32GetBuf(source.get(), 2, 2, 4, 4, &raw), 0);
  Buffer part(raw);
  EXPECT_EQ(part->Row(0)[2], 30);  // inside the source
  EXPECT_EQ(part->Row(3)[3 * 4 + 2], 0);  // outside: black
  EXPECT_EQ(part->Row(3)[3 * 4 + 3], 255);
  Buffer target(NewBuf32(24, 3, 3));
  // Shifted left by two, source columns 2 and 3 land on target columns 0 and 1, and column 2 gets
  // nothing.
  buf32MergeBuf(source.get(), 0, 0, 4, 4, target.get(), -2, 1);
  EXPECT_EQ(target->Row(0)[2], 0);
  EXPECT_EQ(target->Row(1)[2], 30);
  EXPECT_EQ(target->Row(1)[2 * 4 + 2], 0);  // the source ended two pixels in
  buf32MergeBuf(source.get(), 0, 0, 4, 4, target.get(), 1 << 30, 1 << 30);  // nothing, no fault
}

TEST(ImageBuf32, ResampleSoftEdgeAndPackedDib) {
  Buffer source(NewBuf32(32, 8, 4));
  Fill(*source, 0, 0, 8, 4, 200, 100, 50);
  K32Buffer* raw = nullptr;
  ASSERT_NE(k32BufferResampleEx(3, 7, source.get(), &raw, 0, 0, 2), 0);
  Buffer resized(raw);
  EXPECT_EQ(resized->width, 3);
  EXPECT_EQ(resized->height, 7);
  EXPECT_NEAR(resized->Row(3)[1 * 4], 200, 6);

  Buffer square(NewBuf32(32, 10, 10));
  Fill(*square, 0, 0, 10, 10, 200, 100, 50);
  ASSERT_NE(k32TxAction(1, 2, 3.0, 2, square.get(), 0, &raw, 0, 0, nullptr, 0, 0), 0);
  Buffer soft(raw);
  EXPECT_LT(soft->Row(0)[0], 100);        // the border fades
  EXPECT_LT(soft->Row(5)[1 * 4], 200);
  EXPECT_EQ(soft->Row(5)[2 * 4], 200);    // three pixels in: whole
  EXPECT_EQ(soft->Row(5)[5 * 4], 200);
  EXPECT_EQ(k32TxAction(2, 2, 3.0, 2, source.get(), 0, &raw, 0, 0, nullptr, 0, 0), 0);

  Fill(*source, 0, 0, 8, 1, 1, 2, 3);  // the top row differs
  HGLOBAL block = nullptr;
  ASSERT_NE(cvt32BufToDIB(source.get(), &block, 0, 0), 0);
  // A 40-byte header and 4 rows of 8 pixels at 4 bytes, 168 bytes together; a row is 32 bytes, so
  // the last one starts 96 bytes after the header.
  ASSERT_EQ(GlobalSize(block), 40u + 8 * 4 * 4);
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes, sizeof(header));
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 8);
  EXPECT_EQ(header.biHeight, 4);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biCompression, BI_RGB);
  EXPECT_EQ(header.biSizeImage, 128u);
  EXPECT_EQ(bytes[40 + 3 * 32], 1);  // the top row comes last
  EXPECT_EQ(bytes[40], 200);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}
