// Bitmaps: creation rules, the bits in rows of the width bytes, selection
// into memory contexts.

#include "platform/ui/gdi/bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/gdi/dc.h"

TEST(BitmapTest, RowsFollowTheWidthBytes) {
  // 3 pixels of 24 bits: 9 bytes, rows of 10 by default.
  auto bitmap = CBitmap::CreateBitmap(3, 2, 1, 24, nullptr);
  ASSERT_TRUE(bitmap);
  BITMAP bm = bitmap->GetBitmap();
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmWidthBytes, 10);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmBits, nullptr);

  // Rows of 12 bytes given at creation (as a 4-byte aligned image has them).
  std::vector<BYTE> rows(24);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<BYTE>(i + 1);
  BITMAP wide{0, 3, 2, 12, 1, 24, rows.data()};
  auto fromRows = CBitmap::CreateBitmapIndirect(wide);
  ASSERT_TRUE(fromRows);
  EXPECT_EQ(fromRows->GetWidthBytes(), 12);
  std::vector<BYTE> back(24, 0xAA);
  EXPECT_EQ(fromRows->GetBitmapBits(24, back.data()), 24);
  // The pixel bytes come back; the 3 padding bytes of each row read as 0.
  std::vector<BYTE> expected = rows;
  for (int i : {9, 10, 11, 21, 22, 23}) expected[static_cast<std::size_t>(i)] = 0;
  EXPECT_EQ(back, expected);
  // The second row starts at byte 12: pixel (0, 1) is bytes 13, 14, 15.
  auto dc = CDC::CreateCompatibleDC(nullptr);
  dc->SelectObject(fromRows.get());
  EXPECT_EQ(dc->GetPixel(0, 1), RGB(15, 14, 13));

  // Counts shorter than the bitmap copy only that much.
  std::vector<BYTE> part(30, 0xAA);
  EXPECT_EQ(fromRows->GetBitmapBits(5, part.data()), 5);
  EXPECT_EQ(part[4], 5);
  EXPECT_EQ(part[5], 0xAA);
  EXPECT_EQ(fromRows->SetBitmapBits(14, std::vector<BYTE>(14, 0x77).data()), 14);
  EXPECT_EQ(dc->GetPixel(0, 1), RGB(15, 0x77, 0x77));
  EXPECT_EQ(fromRows->GetBitmapBits(100, part.data()), 24);
  EXPECT_EQ(fromRows->SetBitmapBits(4, nullptr), 0);
}

TEST(BitmapTest, RefusedDescriptions) {
  struct Case {
    const char* name;
    BITMAP bm;
  };
  const Case cases[] = {
      {"no width", {0, 0, 2, 0, 1, 24, nullptr}},
      {"negative height", {0, 2, -2, 0, 1, 24, nullptr}},
      {"two planes", {0, 2, 2, 0, 2, 24, nullptr}},
      {"4 bits", {0, 2, 2, 0, 1, 4, nullptr}},
      {"odd width bytes", {0, 2, 2, 7, 1, 24, nullptr}},
      {"width bytes too small", {0, 3, 2, 8, 1, 24, nullptr}},
      {"too large", {0, 1 << 30, 1 << 30, 0, 1, 32, nullptr}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CBitmap::CreateBitmapIndirect(c.bm)) << c.name;
  }
  for (int depth : {1, 8, 16, 24, 32}) {
    auto bitmap = CBitmap::CreateBitmap(5, 3, 1, static_cast<UINT>(depth), nullptr);
    ASSERT_TRUE(bitmap) << depth;
    EXPECT_EQ(bitmap->GetBitsPerPixel(), depth);
    EXPECT_EQ(bitmap->GetWidthBytes(), BitmapRowBytes(5, depth));
  }
}

TEST(BitmapTest, DeletingASelectedBitmapLeavesTheContextSafe) {
  auto dc = CDC::CreateCompatibleDC(nullptr);
  auto bitmap = CBitmap::CreateBitmap(4, 4, 1, 32, nullptr);
  CBitmap* original = dc->SelectObject(bitmap.get());
  bitmap.reset();
  // The context still draws into the pixels it had.
  dc->FillSolidRect(0, 0, 4, 4, RGB(1, 2, 3));
  EXPECT_EQ(dc->GetPixel(3, 3), RGB(1, 2, 3));
  dc->SelectObject(original);
  EXPECT_EQ(dc->GetPixel(0, 0), RGB(0, 0, 0));
}

TEST(BitmapTest, CloneIsIndependent) {
  auto bitmap = CBitmap::CreateBitmap(2, 1, 1, 32, "\x01\x02\x03\x04\x05\x06\x07\x08");
  auto copy = bitmap->Clone();
  ASSERT_TRUE(copy);
  copy->SetBitmapBits(1, "\xFF");
  BYTE a[8] = {};
  BYTE b[8] = {};
  bitmap->GetBitmapBits(8, a);
  copy->GetBitmapBits(8, b);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(a[7], 8);
  EXPECT_EQ(b[7], 8);
}
