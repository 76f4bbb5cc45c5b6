// The image family: geometry of every class, locking, the IImageBits face,
// the planar YUV row walk and the surface images over a fake surface.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "imaging/model/yuv_image.h"

namespace {

// Expected sizes in bytes. How imageSize follows from the other two depends on the class: a memory
// buffer or an RGB surface image counts pitch times height, while a view and a YUV surface image
// count row bytes times height.
struct Geometry {
  std::int64_t rowBytes;
  std::int64_t pitch;
  std::int64_t imageSize;
};

// Rows are compared on three separate values because row bytes and pitch may differ: a 7 pixel row
// of 24 bits has 24 row bytes but a pitch of 32 when pitch rounding is asked for.
void ExpectGeometry(const CBaseImage& image, const Geometry& g) {
  EXPECT_EQ(image.GetRowBytes(), g.rowBytes);
  EXPECT_EQ(image.GetPitch(), g.pitch);
  EXPECT_EQ(image.GetImageSize(), g.imageSize);
}

// Writes byte (y * 16 + x) into every byte x of row y.
void FillIndexPattern(CBaseImage& image) {
  CImageLock lock(image);
  // A failed ASSERT leaves this helper alone; the calling test runs on with an unfilled image.
  ASSERT_TRUE(lock);
  for (int y = 0; y < image.GetHeight(); ++y) {
    // The walk stops at the row bytes, so bytes between them and the pitch keep their old value.
    for (std::int64_t x = 0; x < image.GetRowBytes(); ++x) {
      // Rows start at multiples of the pitch, while the pattern counts 16 per row: row 3, byte 8
      // holds 56. The cast keeps the low 8 bits.
      lock.Bits()[y * image.GetPitch() + x] = static_cast<BYTE>(y * 16 + x);
    }
  }
}

// Only the 24-bit RGB rows show rounding up to 4 bytes: 5 pixels need 15 bytes and get 16, 4
// pixels need exactly 12. The YUV layouts keep odd lengths such as 7. Grey 4:2:0 and the unknown
// layouts 7 and -1 give 0.
TEST(PlaneRowBytes, ByLayout) {
  struct Case {
    int layout;
    std::int64_t width;
    std::int64_t expected;
  } cases[] = {
      {kLayoutRgb32, 5, 20}, {kLayoutRgb24, 5, 16},  {kLayoutRgb24, 4, 12}, {kLayoutGrey420, 8, 0},
      {kLayoutYuv420, 7, 7}, {kLayoutYuy2, 7, 14},   {kLayoutYuv422, 9, 9}, {kLayoutYuv444, 3, 3},
      {7, 10, 0},            {-1, 10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPlaneRowBytes(c.layout, c.width), c.expected) << "layout " << c.layout;
  }
}

// ---- CImageBuffer -----------------------------------------------------------------

TEST(ImageBuffer, GeometryTable) {
  // Row bytes are the pixel bytes rounded up to 4; with pitch16 the pitch is rounded again to 16,
  // the row bytes are not. Five pixels of 16 bits take 10 bytes, so 12; three pixels of 8 bits
  // with pitch16 give 4 row bytes, pitch 16 and 4 * 16 = 64 bytes in all.
  struct Case {
    int w, h, bits;
    bool pitch16;
    Geometry g;
  } cases[] = {
      {5, 3, 24, false, {16, 16, 48}},   // 15 rounded up to 16
      {7, 2, 24, true, {24, 32, 64}},    // 21 -> 24, pitch rounded to 32
      {10, 10, 32, false, {40, 40, 400}},
      {16, 2, 32, true, {64, 64, 128}},  // already a multiple of 16
      {3, 4, 8, false, {4, 4, 16}},
      {3, 4, 8, true, {4, 16, 64}},
      {5, 1, 16, false, {12, 12, 12}},
      {4, 2, 4, false, {0, 0, 0}},       // below 8 bits: not supported
      {0, 5, 24, false, {0, 0, 0}},
      {-3, 5, 24, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits << " p16=" << c.pitch16);
    CImageBuffer image(c.w, c.h, c.bits, c.pitch16);
    EXPECT_EQ(image.GetFormat(), kImageFormatMemory);
    EXPECT_FALSE(image.IsView());
    ExpectGeometry(image, c.g);
    // The palette depends on the depth alone: the 4-bit case has one although it gets no pixel
    // memory.
    EXPECT_EQ(image.GetPalette() != nullptr, c.bits <= 8);
    // Sizes that are zero, negative or of too low a depth construct without an error and leave the
    // bits null, so callers must check before they use the pointer.
    EXPECT_EQ(image.GetBits() != nullptr, c.g.imageSize > 0);
    if (image.GetBits()) {
      // The pixel block starts on a 16 byte boundary, whether or not the pitch was rounded to 16.
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.GetBits()) % 16, 0u);
    }
  }
}

TEST(ImageBuffer, LockClearAndCopyBits) {
  CImageBuffer image(4, 3, 24);
  // Without a place to store the pointer the lock fails instead of writing through null.
  EXPECT_EQ(image.LockBits(nullptr), E_FAIL);
  BYTE* bits = nullptr;
  ASSERT_EQ(image.LockBits(&bits), S_OK);
  EXPECT_EQ(bits, image.GetBits());
  EXPECT_EQ(image.UnlockBits(), S_OK);

  // CopyBitsFrom takes no length, so the source has to hold the full image size, here 3 rows of 12
  // = 36 bytes.
  std::vector<BYTE> source(static_cast<std::size_t>(image.GetImageSize()));
  // The values run from 1 to 36, so no source byte is zero and the later Clear changes every one
  // of them.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<BYTE>(i + 1);
  image.CopyBitsFrom(source.data());
  EXPECT_EQ(std::memcmp(image.GetBits(), source.data(), source.size()), 0);
  // A null source leaves the pixels as they were; the first byte is still the 1 copied before.
  image.CopyBitsFrom(nullptr);  // nothing
  EXPECT_EQ(image.GetBits()[0], 1);

  image.Clear();
  EXPECT_EQ(std::vector<BYTE>(image.GetBits(), image.GetBits() + image.GetImageSize()),
            std::vector<BYTE>(source.size(), 0));
}

TEST(ImageBuffer, OnBitsWrapsCallerMemory) {
  // Two rows of 3 pixels at 4 bytes each, 24 bytes, set to 7 so that the clearing shows.
  std::vector<BYTE> memory(2 * 12, 7);
  {
    // The image borrows the block, which therefore has to outlive it. The inner scope destroys the
    // image first, so the check afterwards reads the vector when no image is left.
    auto image = CImageBufferOnBits(3, 2, 32, memory.data());
    ExpectGeometry(*image, {12, 12, 24});
    EXPECT_FALSE(image->OwnsBits());
    EXPECT_EQ(image->GetPalette(), nullptr);
    image->Clear();
  }
  // The image cleared the caller's memory and did not free it.
  EXPECT_EQ(memory, std::vector<BYTE>(24, 0));
}

TEST(ImageBuffer, FilledWithColourOrZero) {
  // The three channels differ, so a swap of any two would show in the byte checks.
  const RgbChannels orange{255, 128, 1};
  auto image = CImageBufferFilled(5, 2, 24, &orange);
  ExpectGeometry(*image, {16, 16, 32});
  for (int y = 0; y < 2; ++y) {
    const BYTE* row = image->GetBits() + y * image->GetPitch();
    // Five pixels cover 15 of the 16 row bytes; the last byte is padding and is not compared.
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(row[x * 3 + 0], 1);    // blue
      EXPECT_EQ(row[x * 3 + 1], 128);  // green
      EXPECT_EQ(row[x * 3 + 2], 255);  // red
    }
  }

  auto image32 = CImageBufferFilled(2, 1, 32, &orange);
  DWORD pixel = 0;
  // Byte 4 is the start of the second pixel. Copying it into a DWORD avoids reading through a cast
  // pointer; on a little-endian machine blue 1 is the lowest byte, then green 0x80, red 0xFF and a
  // zero top byte.
  std::memcpy(&pixel, image32->GetBits() + 4, 4);
  EXPECT_EQ(pixel, 0x00FF8001u);

  const RgbChannels black{0, 0, 0};
  // At 8 bits black also has to leave the whole palette zero, not just the pixel indices.
  auto zeroed = CImageBufferFilled(3, 3, 8, &black);
  ASSERT_NE(zeroed->GetPalette(), nullptr);
  EXPECT_EQ(std::vector<BYTE>(zeroed->GetPalette(), zeroed->GetPalette() + kPaletteBytes),
            std::vector<BYTE>(kPaletteBytes, 0));
  EXPECT_EQ(std::vector<BYTE>(zeroed->GetBits(), zeroed->GetBits() + zeroed->GetImageSize()),
            std::vector<BYTE>(static_cast<std::size_t>(zeroed->GetImageSize()), 0));
  // A null colour means zeroed pixels, here 3 pixels of 4 bytes, 12 in all.
  auto noColour = CImageBufferFilled(3, 1, 32, nullptr);
  EXPECT_EQ(std::vector<BYTE>(noColour->GetBits(), noColour->GetBits() + 12),
            std::vector<BYTE>(12, 0));
}

TEST(ImageBuffer, CopyKeepsGeometryAndBytes) {
  // Five pixels of 24 bits round to 16 row bytes, which is already a multiple of 16. Pitch and row
  // bytes agree even with pitch16 set, so one compare of 3 * 16 = 48 bytes can cover the image.
  CImageBuffer source(5, 3, 24, true);
  FillIndexPattern(source);
  auto copy = CImageBufferCopy(source);
  EXPECT_EQ(copy->GetWidth(), 5);
  EXPECT_EQ(copy->GetHeight(), 3);
  EXPECT_EQ(copy->GetBitsPerPixel(), 24);
  ExpectGeometry(*copy, {16, 16, 48});
  ExpectGeometry(source, {16, 16, 48});
  EXPECT_EQ(std::memcmp(copy->GetBits(), source.GetBits(), 48), 0);
  EXPECT_EQ(copy->GetPalette(), nullptr);
}

// The copy takes its pitch from its own width, not from the parent: 3 pixels of 4 bytes give 12,
// while the view steps by the parent's 32. The rows must be copied one by one.
TEST(ImageBuffer, CopyOfViewIsPacked) {
  CImageBuffer parent(8, 6, 32);
  FillIndexPattern(parent);
  // Right and bottom are exclusive: 5 - 2 = 3 columns and 6 - 3 = 3 rows.
  const RECT rect{2, 3, 5, 6};  // 3 x 3 at the bottom edge
  CImageView view(parent, &rect);
  auto copy = CImageBufferCopy(view);
  ExpectGeometry(*copy, {12, 12, 36});
  for (int y = 0; y < 3; ++y) {
    // The view's row y is parent row 3 + y, starting 2 pixels or 8 bytes in. Row 0 is thus read at
    // 3 * 32 + 8 = 104.
    EXPECT_EQ(std::memcmp(copy->GetBits() + y * 12, parent.GetBits() + (3 + y) * 32 + 8, 12), 0)
        << "row " << y;
  }
}

TEST(ImageBits, QueryInterfaceAndReferenceCount) {
  // The face's last Release deletes the image; the sanitizer build checks
  // that it happens exactly once.
  IImageBits* bits = (new CImageBuffer(6, 4, 24, true))->GetImageBits();
  // The count starts at 0, so GetImageBits hands out the face without a reference. The caller has
  // to AddRef before the first Release.
  EXPECT_EQ(bits->AddRef(), 1u);

  // A non-null start value proves that the refused query below really writes null.
  void* out = reinterpret_cast<void*>(1);
  const IID other = MakeGuid("{00000000-1111-2222-3333-444444444444}");
  // A refused interface adds no reference; the Release results at the end depend on that.
  EXPECT_EQ(bits->QueryInterface(other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // Each successful query adds a reference, so after this one and the next the count is 3.
  EXPECT_EQ(bits->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(bits));
  EXPECT_EQ(bits->QueryInterface(IID_IImageBits, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(bits));
  EXPECT_EQ(IID_OF<IImageBits>(), MakeGuid("{E69BD884-B25C-4D20-AECA-4F942C7DDE89}"));

  LONG w = 0, h = 0, count = 0;
  std::int64_t rowBytes = 0, pitch = 0;
  EXPECT_EQ(bits->GetSize(&w, &h), S_OK);
  EXPECT_EQ(bits->GetBitCount(&count), S_OK);
  EXPECT_EQ(bits->GetRowBytes(&rowBytes), S_OK);
  EXPECT_EQ(bits->GetPitch(&pitch), S_OK);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(count, 24);
  // Six pixels of 3 bytes are 18, rounded to 20; the pitch rounds that on to 32.
  EXPECT_EQ(rowBytes, 20);
  EXPECT_EQ(pitch, 32);
  BYTE* p = nullptr;
  EXPECT_EQ(bits->LockBits(&p), S_OK);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(bits->UnlockBits(), S_OK);

  // Three references are given back, one from AddRef and two from the queries. The pointer must
  // not be used after the call that returns 0.
  EXPECT_EQ(bits->Release(), 2u);
  EXPECT_EQ(bits->Release(), 1u);
  EXPECT_EQ(bits->Release(), 0u);  // deleted here
}

// ---- CImageView -------------------------------------------------------------------

TEST(ImageView, GeometryTable) {
  // Twenty pixels of 24 bits take 60 bytes, so pitch16 makes the parent's rows 64 apart.
  CImageBuffer parent24(20, 10, 24, true);  // pitch 64
  CImageBuffer parent8(20, 10, 8);          // pitch 20
  // The offset is top * parent pitch + left * bytes per pixel: 3 * 64 + 2 * 3 = 198 in the first
  // case. Row bytes come from the view's own width, 15 rounded to 16, and the pitch stays the
  // parent's. An empty or inverted rectangle keeps its left and top but becomes 1 x 1, so one
  // pixel of 8 bits still has 4 row bytes.
  struct Case {
    CBaseImage* parent;
    std::optional<RECT> rect;
    int w, h;
    std::int64_t offset;
    Geometry g;
  } cases[] = {
      {&parent24, RECT{2, 3, 7, 5}, 5, 2, 3 * 64 + 6, {16, 64, 32}},
      {&parent24, std::nullopt, 20, 10, 0, {60, 64, 600}},
      {&parent8, RECT{1, 1, 4, 2}, 3, 1, 21, {4, 20, 4}},
      {&parent8, RECT{5, 5, 5, 5}, 1, 1, 105, {4, 20, 4}},  // empty: still 1 x 1
      {&parent8, RECT{5, 5, 3, 2}, 1, 1, 105, {4, 20, 4}},  // inverted: still 1 x 1
  };
  for (const Case& c : cases) {
    // A null rectangle makes the view cover the whole parent.
    CImageView view(*c.parent, c.rect ? &*c.rect : nullptr);
    SCOPED_TRACE(testing::Message() << "offset " << c.offset);
    EXPECT_TRUE(view.IsView());
    EXPECT_EQ(view.GetFormat(), c.parent->GetFormat());
    EXPECT_EQ(view.GetBitsPerPixel(), c.parent->GetBitsPerPixel());
    EXPECT_EQ(view.GetWidth(), c.w);
    EXPECT_EQ(view.GetHeight(), c.h);
    EXPECT_EQ(view.GetByteOffset(), c.offset);
    ExpectGeometry(view, c.g);
  }
}

TEST(ImageView, LocksIntoParentAndCanBeMoved) {
  CImageBuffer parent(10, 10, 32);
  const RECT rect{3, 2, 6, 4};
  CImageView view(parent, &rect);
  BYTE* bits = nullptr;
  ASSERT_EQ(view.LockBits(&bits), S_OK);
  // Row 2 of 40 bytes plus 3 pixels of 4 bytes: the pointer lies 92 bytes into the parent's own
  // memory.
  EXPECT_EQ(bits, parent.GetBits() + 2 * 40 + 12);
  EXPECT_EQ(view.UnlockBits(), S_OK);

  const RECT other{0, 9, 10, 10};
  // Moving the view changes where later locks point; it is done here between an unlock and the
  // next lock.
  view.SetRect(parent, &other);
  ASSERT_EQ(view.LockBits(&bits), S_OK);
  EXPECT_EQ(bits, parent.GetBits() + 9 * 40);
  view.UnlockBits();

  // This byte is the view's first one, so a clear that reached the parent would wipe it.
  parent.GetBits()[9 * 40] = 0x5A;
  view.Clear();  // a view never clears its parent
  EXPECT_EQ(parent.GetBits()[9 * 40], 0x5A);
}

TEST(ImageView, FailedParentLockIsBalanced) {
  // The image owns the surface; the raw pointer is kept to steer the fake and stays valid while
  // the parent lives.
  FakeSurface* surface = new FakeSurface(4, 4, 16, 32);
  CRgbSurfaceImage parent{std::unique_ptr<IDisplaySurface>(surface)};
  CImageView view(parent, nullptr);

  surface->failLock = true;
  // The failed lock has to overwrite this value with null, so that no caller goes on with a stale
  // pointer.
  BYTE* bits = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(view.LockBits(&bits), E_FAIL);
  EXPECT_EQ(bits, nullptr);

  // A parent that succeeds but hands out nothing is unlocked again.
  auto empty = CImageBufferOnBits(4, 4, 32, nullptr);
  CImageView emptyView(*empty, nullptr);
  EXPECT_EQ(emptyView.LockBits(&bits), E_FAIL);

  surface->failLock = false;
  // The pitch reported by the lock has to match the surface's described 16, or the RGB surface
  // image refuses the lock.
  surface->lockPitch = 16;
  ASSERT_EQ(view.LockBits(&bits), S_OK);
  surface->failUnlock = true;
  EXPECT_EQ(view.UnlockBits(), S_OK);  // whatever the parent said
  // Each successful lock of the surface needs its unlock, also when the unlock itself reports an
  // error.
  EXPECT_EQ(surface->locks, surface->unlocks);
}

// ---- CYuvImage --------------------------------------------------------------------

TEST(YuvImage, GeometryTable) {
  // The luma plane is width * height rounded up to 16, and each chroma plane is a fraction of that
  // rounded size, rounded again: 100 gives 112, a quarter is 28, so 32, and the total is 112 + 2 *
  // 32 = 176. Pitches are not rounded, so padding sits at the end of a plane and not of a row.
  // Halved widths round down: 7 gives a chroma pitch of 3.
  struct Case {
    int w, h, subType;
    int bits;
    std::int64_t ySize, uvSize, yPitch, uvPitch;
    int chromaRows;
    std::int64_t imageSize;
  } cases[] = {
      {10, 10, 3, 12, 112, 32, 10, 5, 5, 176},  // 112 / 4 = 28 -> 32
      {10, 10, 2, 8, 112, 32, 10, 5, 5, 176},
      {10, 10, 5, 16, 112, 64, 10, 5, 10, 240},  // 112 / 2 = 56 -> 64
      {10, 10, 6, 24, 112, 112, 10, 10, 10, 336},
      {16, 8, 3, 12, 128, 32, 16, 8, 4, 192},
      {7, 3, 5, 16, 32, 16, 7, 3, 3, 64},  // 21 -> 32
      {0, 0, 6, 24, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sub-type " << c.subType);
    CYuvImage image(c.w, c.h, c.subType);
    EXPECT_EQ(image.GetFormat(), kImageFormatYuvMemory);
    EXPECT_TRUE(image.IsYuvFormat());
    EXPECT_EQ(image.GetSubType(), c.subType);
    EXPECT_EQ(image.GetBitsPerPixel(), c.bits);
    EXPECT_EQ(image.GetYSize(), c.ySize);
    EXPECT_EQ(image.GetUSize(), c.uvSize);
    EXPECT_EQ(image.GetVSize(), c.uvSize);
    EXPECT_EQ(image.GetYPitch(), c.yPitch);
    EXPECT_EQ(image.GetUPitch(), c.uvPitch);
    EXPECT_EQ(image.GetVPitch(), c.uvPitch);
    EXPECT_EQ(image.GetChromaRows(), c.chromaRows);
    // Row bytes and pitch describe the luma plane alone, while the image size covers all three
    // planes.
    ExpectGeometry(image, {c.w, c.w, c.imageSize});
    if (c.imageSize > 0) {
      // The planes follow each other in one block, Y, U, V, with the rounded sizes as steps.
      EXPECT_EQ(image.GetUPlane(), image.GetYPlane() + c.ySize);
      EXPECT_EQ(image.GetVPlane(), image.GetUPlane() + c.uvSize);
    }
  }
}

TEST(YuvImage, OnlyFourSubTypes) {
  // Other values raise from the constructor, so no image with an unknown plane layout comes into
  // being.
  for (int subType : {-1, 0, 1, 4, 7}) {
    EXPECT_THROW(CYuvImage(8, 8, subType), EMyInternalError) << subType;
  }
}

TEST(YuvImage, LuminanceOnlyKeepsGreyChroma) {
  CYuvImage image(8, 4, kLayoutGrey420);
  // Both chroma planes are read as one run from U, which works because V follows U directly.
  const BYTE* u = image.GetUPlane();
  const std::int64_t chroma = image.GetUSize() + image.GetVSize();
  EXPECT_EQ(std::vector<BYTE>(u, u + chroma), std::vector<BYTE>(chroma, 128));
  // Luma is set to 77 first, so the zeros found after Clear can come only from Clear.
  FillBytes(image.GetYPlane(), 77, static_cast<std::size_t>(image.GetYSize()));
  // For the luminance-only layout Clear must skip the chroma: its 128 is set at construction and
  // has to last.
  image.Clear();
  EXPECT_EQ(std::vector<BYTE>(image.GetYPlane(), image.GetYPlane() + image.GetYSize()),
            std::vector<BYTE>(image.GetYSize(), 0));
  EXPECT_EQ(std::vector<BYTE>(u, u + chroma), std::vector<BYTE>(chroma, 128));

  CYuvImage full(8, 4, kLayoutYuv420);
  // With real chroma the opposite holds: Clear zeroes the whole block, the 128 written here
  // included.
  full.FillChromaGrey();
  full.Clear();
  EXPECT_EQ(std::vector<BYTE>(full.GetBlock(), full.GetBlock() + full.GetImageSize()),
            std::vector<BYTE>(full.GetImageSize(), 0));
}

TEST(YuvImage, RowWalkAdvancesChromaBySubsampling) {
  // Chroma row index after each NextRow, for 5 rows.
  struct Case {
    int subType;
    std::vector<int> chromaRows;
  } cases[] = {
      {kLayoutYuv420, {0, 1, 1, 2}},  // after odd rows only
      {kLayoutGrey420, {0, 1, 1, 2}},
      {kLayoutYuv422, {1, 2, 3, 4}},
      {kLayoutYuv444, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    CYuvImage image(8, 5, c.subType);
    // BeginRows puts the row pointers at the start of the planes; the walk needs it before the
    // first NextRow.
    image.BeginRows();
    EXPECT_EQ(image.GetCurrentYRow(), image.GetYPlane());
    EXPECT_EQ(image.GetCurrentURow(), image.GetUPlane());
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(image.NextRow());
      EXPECT_EQ(image.GetRowCounter(), i + 1);
      EXPECT_EQ(image.GetCurrentYRow(), image.GetYPlane() + (i + 1) * 8);
      EXPECT_EQ(image.GetCurrentURow(), image.GetUPlane() + c.chromaRows[i] * image.GetUPitch())
          << "sub-type " << c.subType << " step " << i;
      EXPECT_EQ(image.GetCurrentVRow(), image.GetVPlane() + c.chromaRows[i] * image.GetVPitch());
    }
    // Five rows allow four steps; a loop over all rows must therefore handle the current row
    // before it calls NextRow.
    EXPECT_FALSE(image.NextRow());  // the fifth row was the last
  }
}

TEST(YuvImage, CopyFromChecksTheSourceSize) {
  CYuvImage source(8, 4, kLayoutYuv420);
  for (std::int64_t i = 0; i < source.GetImageSize(); ++i) source.GetBlock()[i] = static_cast<BYTE>(i);
  // Same size and sub-type give the same block size, 32 + 2 * 16 = 64 bytes, so the planes can be
  // compared in one go.
  CYuvImage copy(8, 4, kLayoutYuv420);
  ASSERT_TRUE(copy.CopyFrom(source));
  EXPECT_EQ(std::memcmp(copy.GetBlock(), source.GetBlock(), source.GetImageSize()), 0);

  // This image needs 128 + 2 * 32 = 192 bytes and the source holds 64.
  CYuvImage larger(16, 8, kLayoutYuv420);
  EXPECT_FALSE(larger.CopyFrom(source));  // would read past the source
}

// ---- surface images ---------------------------------------------------------------

TEST(RgbSurfaceImage, GeometryFromSurface) {
  // The pitch is the surface's own and only the row bytes follow from the width: 5 pixels of 24
  // bits give 16 row bytes beside a pitch of 32, and 3 * 32 = 96 bytes in all.
  struct Case {
    int w, h;
    std::int64_t pitch;
    int bits;
    Geometry g;
  } cases[] = {
      {5, 3, 32, 24, {16, 32, 96}},
      {10, 4, 40, 32, {40, 40, 160}},
      {7, 2, 16, 16, {16, 16, 32}},
  };
  for (const Case& c : cases) {
    CRgbSurfaceImage image(std::make_unique<FakeSurface>(c.w, c.h, c.pitch, c.bits));
    EXPECT_EQ(image.GetFormat(), kImageFormatRgbSurface);
    EXPECT_EQ(image.GetWidth(), c.w);
    EXPECT_EQ(image.GetHeight(), c.h);
    EXPECT_EQ(image.GetBitsPerPixel(), c.bits);
    ExpectGeometry(image, c.g);
    // A surface has no standing pixel pointer; its memory is reached through a lock.
    EXPECT_EQ(image.GetBits(), nullptr);
    EXPECT_EQ(image.GetPalette(), nullptr);
  }
}

TEST(RgbSurfaceImage, LockRestoresAndChecksPitch) {
  auto* surface = new FakeSurface(4, 3, 32, 32);
  CRgbSurfaceImage image{std::unique_ptr<IDisplaySurface>(surface)};
  // A lost surface is restored inside LockBits, so the caller sees an ordinary success.
  surface->lost = true;
  BYTE* bits = nullptr;
  ASSERT_EQ(image.LockBits(&bits), S_OK);
  EXPECT_EQ(surface->restores, 1);
  EXPECT_EQ(bits, surface->memory.data());
  EXPECT_EQ(image.UnlockBits(), S_OK);

  surface->lockPitch = 16;  // not the described pitch
  // Callers step rows by GetPitch, so a lock with another pitch than the described 32 would lead
  // them to wrong addresses. It is refused, and the surface is unlocked again before the return.
  EXPECT_EQ(image.LockBits(&bits), E_FAIL);
  EXPECT_EQ(surface->locks, surface->unlocks);

  // An image without a surface can be built; its lock fails and its unlock reports that there was
  // nothing to do.
  CRgbSurfaceImage none(nullptr);
  EXPECT_EQ(none.LockBits(&bits), E_FAIL);
  EXPECT_EQ(none.UnlockBits(), S_FALSE);
}

TEST(RgbSurfaceImage, ClearZeroesRowBytesOnly) {
  // Three pixels of 3 bytes are 9, rounded up to 12, which leaves 4 bytes of each 16 byte row
  // outside the clear.
  auto* surface = new FakeSurface(3, 2, 16, 24);  // row bytes 12 of 16
  CRgbSurfaceImage image{std::unique_ptr<IDisplaySurface>(surface)};
  image.Clear();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The fake's memory starts as 0xEE, so bytes 12 to 15 show that the rest of the pitch was
      // left alone.
      EXPECT_EQ(surface->memory[y * 16 + x], x < 12 ? 0 : 0xEE) << y << "," << x;
    }
  }
  // One lock serves all rows, and it is given back.
  EXPECT_EQ(surface->locks, 1);
  EXPECT_EQ(surface->unlocks, 1);
}

TEST(RgbSurfaceImage, BltFromChecksRectanglesAndSwallowsFailures) {
  auto* target = new FakeSurface(20, 10, 80, 32);
  auto* from = new FakeSurface(8, 8, 32, 32);
  CRgbSurfaceImage image{std::unique_ptr<IDisplaySurface>(target)};
  CRgbSurfaceImage source{std::unique_ptr<IDisplaySurface>(from)};

  const RECT dest{0, 0, 20, 10};
  // The source part is 7 x 7 and the target 20 x 10: the sizes may differ, since each rectangle is
  // checked against its own image only.
  const RECT src{1, 1, 8, 8};
  EXPECT_EQ(image.BltFrom(source, &dest, &src), S_OK);
  EXPECT_EQ(target->blts, 1);
  EXPECT_EQ(target->lastSource, from);
  ASSERT_TRUE(target->lastDest);
  EXPECT_EQ(*target->lastDest, dest);
  EXPECT_EQ(*target->lastSourceRect, src);

  // Null rectangles are handed on as null, not replaced by the full size.
  EXPECT_EQ(image.BltFrom(source, nullptr, nullptr), S_OK);
  EXPECT_FALSE(target->lastDest);

  // Rectangles reaching outside their image: nothing is done.
  const RECT wide{0, 0, 21, 10};
  const RECT tall{0, 0, 8, 9};
  const RECT negative{-1, 0, 5, 5};
  EXPECT_EQ(image.BltFrom(source, &wide, nullptr), S_FALSE);
  EXPECT_EQ(image.BltFrom(source, nullptr, &tall), S_FALSE);
  EXPECT_EQ(image.BltFrom(source, &negative, nullptr), S_FALSE);
  CImageBuffer memory(4, 4, 32);
  EXPECT_EQ(image.BltFrom(memory, nullptr, nullptr), S_FALSE);  // no surface to blit from
  // Still the two blits from above, so the refused calls never reached the surface.
  EXPECT_EQ(target->blts, 2);

  // A busy or refused blit returns normally with its code.
  target->bltResult = DDERR_SURFACEBUSY;
  EXPECT_EQ(image.BltFrom(source, nullptr, nullptr), DDERR_SURFACEBUSY);
  target->bltResult = E_FAIL;
  EXPECT_EQ(image.BltFrom(source, nullptr, nullptr), E_FAIL);

  // A lost target is restored first; a failed restore raises.
  target->lost = true;
  target->bltResult = S_OK;
  EXPECT_EQ(image.BltFrom(source, nullptr, nullptr), S_OK);
  EXPECT_FALSE(target->lost);
  target->lost = true;
  target->restoreFails = true;
  // Failed blits come back as codes, but a failed restore is an exception; callers have to be
  // ready for both.
  EXPECT_THROW(image.BltFrom(source, nullptr, nullptr), EMyDDrawError);
}

TEST(YuvSurfaceImage, FormatAndGeometryFromSurface) {
  // The overlay flag decides first, and for an overlay the four-character code picks the format.
  // Row bytes are 7 * 2 = 14 without rounding, and the image size is 14 * 4 = 56, not the pitch of
  // 16 times 4.
  struct Case {
    bool overlay;
    DWORD fourCC;
    int format;
  } cases[] = {
      {false, kFourCCYuy2, kImageFormatYuvPlainSurface},
      {true, kFourCCYuy2, kImageFormatYuy2Overlay},
      {true, kFourCCYv12, kImageFormatYv12Overlay},
  };
  for (const Case& c : cases) {
    CYuvSurfaceImage image(std::make_unique<FakeSurface>(7, 4, 16, 16, c.fourCC, c.overlay));
    EXPECT_EQ(image.GetFormat(), c.format);
    EXPECT_TRUE(image.IsYuvFormat());
    EXPECT_EQ(image.GetBitsPerPixel(), 16);
    ExpectGeometry(image, {14, 16, 56});
  }
  CYuvSurfaceImage image(std::make_unique<FakeSurface>(8, 2, 16, 16, kFourCCYuy2, false));
  // The format can be set by hand afterwards, here to an overlay format on a surface that is not
  // one.
  image.SetFormat(kImageFormatYv12Overlay);
  EXPECT_EQ(image.GetFormat(), kImageFormatYv12Overlay);

  // Unlike the RGB surface image, this class does not accept a missing surface.
  EXPECT_THROW(CYuvSurfaceImage(nullptr), EMyNULLPointerError);
}

TEST(YuvSurfaceImage, LockUnlockClearAndFill) {
  auto* surface = new FakeSurface(8, 2, 16, 16, kFourCCYuy2);
  CYuvSurfaceImage image{std::unique_ptr<IDisplaySurface>(surface)};
  BYTE* bits = nullptr;
  ASSERT_EQ(image.LockBits(&bits), S_OK);
  EXPECT_EQ(bits, surface->memory.data());
  EXPECT_EQ(image.UnlockBits(), S_OK);
  surface->failUnlock = true;
  ASSERT_EQ(image.LockBits(&bits), S_OK);
  // The surface's unlock error is passed on here, whereas a view hides it.
  EXPECT_EQ(image.UnlockBits(), E_FAIL);

  // Clear is done as a colour fill of value 0 with no rectangle, which means the whole surface.
  image.Clear();
  EXPECT_EQ(surface->fills, 1);
  EXPECT_FALSE(surface->lastFillRect);
  EXPECT_EQ(surface->lastFillValue, 0u);

  const RECT rect{1, 0, 3, 2};
  image.ColorFill(&rect, 0x80108010);
  EXPECT_EQ(*surface->lastFillRect, rect);
  EXPECT_EQ(surface->lastFillValue, 0x80108010u);
  surface->fillResult = E_FAIL;
  // A failed fill raises, in contrast to BltFrom, which returns the code.
  EXPECT_THROW(image.ColorFill(nullptr, 0), EMyDDrawError);
}

}  // namespace
