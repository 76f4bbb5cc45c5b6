// The image record: byte-exact writing, round trips through memory streams,
// file streams and descriptors, and a table of damaged records.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/core/file_descriptor.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "imaging/model/image_view.h"
#include "imaging/model/surface_image.h"
#include "imaging/model/tests/fake_surface.h"
#include "imaging/model/yuv_image.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

// Writes byte (y * 31 + x * 7 + 1) into every byte x of row y.
void FillRecordPattern(CBaseImage& image) {
  CImageLock lock(image);
  ASSERT_TRUE(lock);
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (std::int64_t x = 0; x < image.GetRowBytes(); ++x) {
      // Neighbouring rows and bytes differ, so shifted rows show up: row 1, byte 2 gets 31 + 14 +
      // 1 = 46. Sums above 255 wrap.
      lock.Bits()[y * image.GetPitch() + x] = static_cast<BYTE>(y * 31 + x * 7 + 1);
    }
  }
}

// The record that WriteImageToStream produced, and its return value.
std::pair<Bytes, std::int64_t> WriteToMemory(CBaseImage* image) {
  // Starting from no block, the stream allocates and grows its own as the record is written.
  CMemoryStream stream(nullptr, 0);
  const std::int64_t result = WriteImageToStream(image, stream);
  void* block = nullptr;
  const std::int64_t written = stream.GetBuffer(&block);
  const BYTE* p = static_cast<const BYTE*>(block);
  // The block belongs to the stream, so the bytes are copied out before the stream goes away.
  return {Bytes(p, p + written), result};
}

// Pixel rows of an image, packed (row bytes each).
Bytes PackedRows(CBaseImage& image) {
  Bytes out;
  CImageLock lock(image);
  for (int y = 0; y < image.GetHeight(); ++y) {
    // Rows are taken at the image's pitch and joined without the gap after them, which lets images
    // of different pitch be compared. Padding inside the row bytes stays in.
    const BYTE* row = lock.Bits() + y * image.GetPitch();
    out.insert(out.end(), row, row + image.GetRowBytes());
  }
  return out;
}

Bytes Header(int w, int h, int bits, std::uint32_t count) {
  // Width, height and depth take two bytes each and the count four, low byte first. A count of
  // 15000 is 0x3A98 and becomes 98 3A 00 00.
  return {static_cast<BYTE>(w),      static_cast<BYTE>(w >> 8),      static_cast<BYTE>(h),
          static_cast<BYTE>(h >> 8), static_cast<BYTE>(bits),        static_cast<BYTE>(bits >> 8),
          static_cast<BYTE>(count),  static_cast<BYTE>(count >> 8), static_cast<BYTE>(count >> 16),
          static_cast<BYTE>(count >> 24)};
}

TEST(ImageRecord, WritesTheDocumentedBytes) {
  CImageBuffer image(100, 50, 24);
  FillRecordPattern(image);
  auto [bytes, result] = WriteToMemory(&image);
  // 100 pixels of 3 bytes make 300 per row, 50 rows make 15000, and the header adds 10.
  EXPECT_EQ(result, 15010);
  ASSERT_EQ(bytes.size(), 15010u);
  const Bytes header{0x64, 0x00, 0x32, 0x00, 0x18, 0x00, 0x98, 0x3A, 0x00, 0x00};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10), header);
  EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.end()), PackedRows(image));
}

TEST(ImageRecord, EmptyRecords) {
  CImageBuffer tooWide(10000, 1, 24);
  CImageBuffer tooTall(1, 10000, 32);
  CImageBuffer zeroWidth(0, 5, 24);
  auto noPixels = CImageBufferOnBits(4, 4, 32, nullptr);  // its lock gives nothing
  // No image, a side of 10000 or more, a zero width and a lock without pixels all end as the same
  // two zero bytes: a width of 0 and nothing after it. That counts as success, with 2 as the
  // result.
  CBaseImage* cases[] = {nullptr, &tooWide, &tooTall, &zeroWidth, noPixels.get()};
  for (CBaseImage* image : cases) {
    auto [bytes, result] = WriteToMemory(image);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(bytes, (Bytes{0, 0}));
  }
  CImageBuffer largest(9999, 1, 32);
  // 9999 is the largest side that still gets a full record.
  EXPECT_EQ(WriteToMemory(&largest).second, 9999 * 4 + 10);
}

TEST(ImageRecord, RoundTripsEveryKindOfRgbImage) {
  CImageBuffer parent(9, 7, 32);
  FillRecordPattern(parent);
  const RECT rect{2, 1, 7, 6};
  CImageView view(parent, &rect);
  CImageBuffer padded(7, 3, 24, true);  // pitch 32, row bytes 24
  FillRecordPattern(padded);
  CImageBuffer sixteen(5, 4, 16);
  FillRecordPattern(sixteen);
  auto* surface = new FakeSurface(5, 3, 32, 24);
  CRgbSurfaceImage surfaceImage{std::unique_ptr<IDisplaySurface>(surface)};
  FillRecordPattern(surfaceImage);

  // The count is height times row bytes, whatever the pitch: the padded image steps by 32 but
  // stores 3 * 24 = 72 bytes, and the surface stores 3 * 16 of its 32 byte rows.
  struct Case {
    const char* name;
    CBaseImage* image;
    std::int64_t count;
  } cases[] = {
      {"plain", &parent, 9 * 7 * 4},
      {"view", &view, 5 * 5 * 4},
      {"pitch16", &padded, 3 * 24},
      {"16-bit", &sixteen, 4 * 12},
      {"surface", &surfaceImage, 3 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [bytes, result] = WriteToMemory(c.image);
    EXPECT_EQ(result, c.count + 10);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(c.count + 10));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
              Header(c.image->GetWidth(), c.image->GetHeight(), c.image->GetBitsPerPixel(),
                     static_cast<std::uint32_t>(c.count)));

    CMemoryStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    auto back = ReadImageFromStream(in);
    ASSERT_NE(back, nullptr);
    // The reader stops right behind the record, which is what lets records follow one another in a
    // stream.
    EXPECT_EQ(in.Tell(), c.count + 10);
    EXPECT_EQ(back->GetWidth(), c.image->GetWidth());
    EXPECT_EQ(back->GetHeight(), c.image->GetHeight());
    EXPECT_EQ(back->GetBitsPerPixel(), c.image->GetBitsPerPixel());
    // The image read back has no gap between rows, even when the one written had.
    EXPECT_EQ(back->GetPitch(), back->GetRowBytes());
    EXPECT_EQ(PackedRows(*back), PackedRows(*c.image));
    // Written again, the image read back gives the same bytes.
    EXPECT_EQ(WriteToMemory(back.get()).first, bytes);
  }
}

TEST(ImageRecord, PlanarYuvIsWrittenAsItsPlaneBlock) {
  CYuvImage image(4, 4, kLayoutYuv444);
  for (std::int64_t i = 0; i < image.GetImageSize(); ++i) image.GetBlock()[i] = static_cast<BYTE>(i);
  auto [bytes, result] = WriteToMemory(&image);
  // Three planes of 16 bytes each. Depth 24 and count 48 are also what a 4 x 4 RGB image of 24
  // bits would get, so the header does not tell the two apart.
  EXPECT_EQ(result, 48 + 10);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10), Header(4, 4, 24, 48));
  EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.end()),
            Bytes(image.GetBlock(), image.GetBlock() + 48));
}

TEST(ImageRecord, ValuesThatDoNotFitAreRefused) {
  BYTE pixel[16] = {};
  // 0x10000 is one more than the two byte depth field can hold. Storing it would leave 0, so the
  // writer gives up before the first byte.
  auto deep = CImageBufferOnBits(1, 1, 0x10000, pixel);
  CMemoryStream stream(nullptr, 0);
  EXPECT_EQ(WriteImageToStream(deep.get(), stream), -1);
  EXPECT_EQ(stream.Tell(), 0);  // nothing written

  // A stream that cannot take the whole record reports the failure.
  CImageBuffer image(4, 4, 32);
  FillRecordPattern(image);
  // The 10 byte header fits into this block, the 64 pixel bytes behind it do not.
  BYTE small[20];
  CMemoryStream full(small, sizeof(small));
  EXPECT_EQ(WriteImageToStream(&image, full), -1);
}

TEST(ImageRecord, DamagedAndEmptyRecordsTable) {
  auto withPixels = [](Bytes header, std::size_t pixels) {
    header.resize(header.size() + pixels, 0xAB);
    return header;
  };
  // Every case gives no image; `consumed` is where the stream is left, which
  // shows that a damaged record is never read past its header.
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t consumed;
  } cases[] = {
      {"no data", {}, 0},
      {"empty record", {0x00, 0x00, 0x05, 0x00}, 2},
      {"width 0xFFFF", {0xFF, 0xFF, 0x05, 0x00}, 2},
      {"height 0", {0x05, 0x00, 0x00, 0x00, 0x18, 0x00}, 4},
      {"width 10000", withPixels(Header(10000, 1, 24, 30000), 16), 10},
      {"height 10000", withPixels(Header(1, 10000, 24, 40000), 16), 10},
      {"8 bits", withPixels(Header(4, 4, 8, 16), 16), 10},
      {"33 bits", withPixels(Header(4, 4, 33, 64), 64), 10},
      {"one byte", {0x05}, 1},
      {"width only", {0x05, 0x00}, 2},
      {"header cut", {0x05, 0x00, 0x02, 0x00, 0x18, 0x00, 0x20}, 7},
      {"count too small", withPixels(Header(5, 2, 24, 31), 31), 10},
      {"count too large", withPixels(Header(5, 2, 24, 33), 33), 10},
      {"count negative", withPixels(Header(5, 2, 24, 0xFFFFFFFFu), 32), 10},
      {"count zero", withPixels(Header(5, 2, 24, 0), 32), 10},
      {"count of another depth", withPixels(Header(5, 2, 32, 32), 40), 10},
      {"count past the end", Header(9999, 9999, 32, 9999u * 9999u * 4u), 10},
      {"pixels cut short", withPixels(Header(5, 2, 24, 32), 31), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data is copied to a block of exactly its size, so that a read past
    // it shows under the address sanitizer.
    std::unique_ptr<BYTE[]> exact(c.bytes.empty() ? nullptr : new BYTE[c.bytes.size()]);
    if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    CMemoryStream stream(exact.get(), static_cast<std::int64_t>(c.bytes.size()));
    std::unique_ptr<CImageBuffer> image;
    // Damage is reported as a null image, not as an exception.
    ASSERT_NO_THROW(image = ReadImageFromStream(stream));
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(stream.Tell(), c.consumed);
  }
}

TEST(ImageRecord, DamagedRecordIsNotAnImageThroughADescriptorEither) {
  // A valid record followed by one whose count does not match its size: the
  // first reads back, the second gives no image, like the end of the file.
  CImageBuffer good(2, 2, 32);
  FillRecordPattern(good);
  Bytes bytes = WriteToMemory(&good).first;
  // Three pixels of 24 bits give 12 row bytes, so the right count would be 36. The 99 bytes really
  // are supplied below, which leaves the mismatch as the reason for the refusal.
  const Bytes bad = Header(3, 3, 24, 99);
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  bytes.resize(bytes.size() + 99, 0x11);
  const auto path = corvala::testing::WriteTempFile("damaged.bin", bytes);
  const int fd = FdOpen(path.string(), kFdRead);
  // Valid descriptors start at 1; 0 stands for a failed open.
  ASSERT_GE(fd, 1);
  auto first = ReadImageRecord(fd);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PackedRows(*first), PackedRows(good));
  EXPECT_EQ(ReadImageRecord(fd), nullptr);
  // The first record takes 16 + 10 bytes, and of the second its 10 byte header has been read.
  EXPECT_EQ(FdTell64(fd), 2 * 8 + 10 + 10);
  FdClose(fd);
}

TEST(ImageRecord, SeveralRecordsThroughFileStreamAndDescriptor) {
  CImageBuffer first(6, 5, 24);
  FillRecordPattern(first);
  CImageBuffer second(3, 2, 32);
  FillRecordPattern(second);
  const auto folder = corvala::testing::MakeTempDir("records");

  // Through the C runtime file stream.
  const std::string streamPath = (folder / "stream.bin").string();
  {
    // The second argument selects the direction: 1 writes, and 0 reads further down. The scope
    // ends the stream before the file is read back.
    CCrtFileStream out(streamPath, 1);
    ASSERT_GE(out.GetHandle(), 1);
    EXPECT_EQ(WriteImageToStream(&first, out), 5 * 20 + 10);
    EXPECT_EQ(WriteImageToStream(nullptr, out), 2);
    EXPECT_EQ(WriteImageToStream(&second, out), 2 * 12 + 10);
  }
  // Through the descriptor primitives.
  const std::string fdPath = (folder / "fd.bin").string();
  {
    const int fd = FdOpen(fdPath, kFdWriteCreate);
    ASSERT_GE(fd, 1);
    EXPECT_EQ(WriteImageRecord(&first, fd), 5 * 20 + 10);
    EXPECT_EQ(WriteImageRecord(nullptr, fd), 2);
    EXPECT_EQ(WriteImageRecord(&second, fd), 2 * 12 + 10);
    FdClose(fd);
  }
  const Bytes fileBytes = corvala::testing::ReadFileBytes(streamPath);
  // Both routes must give the same file, so a record written by one can be read by the other.
  EXPECT_EQ(fileBytes, corvala::testing::ReadFileBytes(fdPath));
  // 5 rows of 20 plus 10, the 2 byte empty record, and 2 rows of 12 plus 10.
  EXPECT_EQ(fileBytes.size(), 110u + 2 + 34);

  {
    CCrtFileStream in(streamPath, 0);
    auto a = ReadImageFromStream(in);
    // An empty record gives null just as the end of the data does, so null alone does not mean
    // that no records follow.
    auto none = ReadImageFromStream(in);
    auto b = ReadImageFromStream(in);
    auto end = ReadImageFromStream(in);  // no data left
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(PackedRows(*a), PackedRows(first));
    EXPECT_EQ(PackedRows(*b), PackedRows(second));
  }
  {
    const int fd = FdOpen(fdPath, kFdRead);
    ASSERT_GE(fd, 1);
    auto a = ReadImageRecord(fd);
    auto none = ReadImageRecord(fd);
    auto b = ReadImageRecord(fd);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(PackedRows(*b), PackedRows(second));
    EXPECT_EQ(ReadImageRecord(fd), nullptr);
    FdClose(fd);
  }

  // A record whose pixels were cut off by the end of the file.
  const auto cut = corvala::testing::WriteTempFile(
      "cut.bin", Bytes(fileBytes.begin(), fileBytes.begin() + 60));
  // The 60 bytes hold the header and 50 of the 100 pixel bytes.
  const int fd = FdOpen(cut.string(), kFdRead);
  ASSERT_GE(fd, 1);
  EXPECT_EQ(ReadImageRecord(fd), nullptr);
  FdClose(fd);

  // Descriptor 0 is turned down without an exception: reading gives null and writing gives -1.
  EXPECT_EQ(ReadImageRecord(0), nullptr);
  EXPECT_EQ(WriteImageRecord(&first, 0), -1);
}

}  // namespace
