// Turning picture files on disk: pixels, kept metadata, and failed saves
// that must leave the file as it was.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/codecs/exif_info.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/codecs/tests/exif_builder.h"
#include "library/helpers/picture_rotation.h"
#include "library/items/image_item.h"
#include "library/items/iptc_jpeg.h"
#include "imaging/codecs/picture_orientation.h"
#include "library/storage/iptc_info.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "testing/file_size_limit.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Rotates real picture files in temporary folders and reads them back to compare pixels, metadata,
// permissions and what else lies in the folder. The pictures are made here: coloured quadrants
// show which way a turn went, noise gives files too large for a size limit, and Exif and IPTC
// segments are spliced in behind the first marker. For pictures with an Exif Orientation, a table
// gives the order in which the stored quadrants are seen, and the expected result of a turn is
// worked out by permuting that order.
constexpr int kWidth = 64;
// Width and height differ, so a quarter turn shows in the size: 64 x 48 becomes 48 x 64.
constexpr int kHeight = 48;

struct Pixel {
  int b, g, r;
};
constexpr Pixel kRedQuadrant{0, 0, 255}, kGreenQuadrant{0, 255, 0}, kBlueQuadrant{255, 0, 0},
    kWhiteQuadrant{255, 255, 255};

// Quadrants: top left red, top right green, bottom left blue, bottom right
// white (blue, green, red byte order).
std::unique_ptr<CImageBuffer> Quadrants() {
  auto image = std::make_unique<CImageBuffer>(kWidth, kHeight, 24);
  CImageLock lock(*image);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Rows are stepped by the pitch, as a row may take more bytes than its pixels; within a row
      // a 24-bit pixel takes 3.
      BYTE* p = lock.Bits() + y * image->GetPitch() + x * 3;
      const bool right = x >= kWidth / 2;
      const bool bottom = y >= kHeight / 2;
      const Pixel color =
          bottom ? (right ? kWhiteQuadrant : kBlueQuadrant) : (right ? kGreenQuadrant : kRedQuadrant);
      p[0] = static_cast<BYTE>(color.b);
      p[1] = static_cast<BYTE>(color.g);
      p[2] = static_cast<BYTE>(color.r);
    }
  return image;
}

// Noise, so that the encoded file is large enough for the size-limit test.
std::unique_ptr<CImageBuffer> Noise(int width, int height) {
  auto image = std::make_unique<CImageBuffer>(width, height, 24);
  CImageLock lock(*image);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) {
      state = state * 1103515245u + 12345u;
      // Takes the top byte because the low bits of such a generator repeat after a few steps. The
      // unsigned multiplication wraps at 32 bits by definition.
      lock.Bits()[y * image->GetPitch() + x] = static_cast<BYTE>(state >> 24);
    }
  return image;
}

void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

// An Exif APP1 segment whose IFD 0 holds one Make entry.
Bytes ExifSegment(const std::string& make) {
  // Six bytes of Exif signature, then the TIFF header: little-endian, the number 42 and the offset
  // 8 of IFD 0. Offsets count from the II, not from the signature.
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  // Includes the closing NUL: 12 for "Corvala Cam". It is written as one byte, so it must not
  // exceed 255, and it must be above 4, since a shorter value would belong in the entry itself
  // instead of at an offset.
  const int count = static_cast<int>(make.size() + 1);
  // The text starts at offset 26: 8 bytes of header, 2 for the entry count, 12 for the entry and 4
  // for the zero offset that ends the IFD chain.
  Append(payload, {1, 0, 0x0F, 0x01, 2, 0, count, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0});
  payload.insert(payload.end(), make.begin(), make.end());
  payload.push_back(0);
  // The length is big-endian and counts its own two bytes but not the marker: 14 + 18 + 12 bytes
  // of payload give 44, stored as 46.
  Bytes out = {0xFF, 0xE1, static_cast<BYTE>((payload.size() + 2) >> 8),
               static_cast<BYTE>((payload.size() + 2) & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes IptcSegment(const char* caption, const char* keyword) {
  CIptcInfo info;
  info.SetText(420, caption);  // caption / abstract
  info.SetText(432, keyword);  // keywords
  CMemoryStream stream(nullptr, 1024);
  EXPECT_GT(WriteIptcApp13(info, stream), 0);
  void* block = nullptr;
  const std::int64_t size = stream.GetBuffer(&block);
  return Bytes(static_cast<BYTE*>(block), static_cast<BYTE*>(block) + size);
}

// A JPEG of the image with the Exif and IPTC segments right after SOI.
fs::path WriteJpegWithMetadata(CBaseImage& image, const std::string& name) {
  Bytes encoded;
  EXPECT_GT(EncodeJpegToMemory(&image, 95, &encoded), 0);
  // The first two bytes are the SOI marker; the segments go between it and the rest of the encoded
  // data.
  Bytes file(encoded.begin(), encoded.begin() + 2);
  const Bytes exif = ExifSegment("Corvala Cam");
  const Bytes iptc = IptcSegment("A quiet harbour", "boats");
  file.insert(file.end(), exif.begin(), exif.end());
  file.insert(file.end(), iptc.begin(), iptc.end());
  file.insert(file.end(), encoded.begin() + 2, encoded.end());
  // A folder of its own lets a test count the files beside the picture after a turn.
  const fs::path path = corvala::testing::MakeTempDir("rotate") / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
  return path;
}

Pixel BgrAt(CBaseImage& image, int x, int y) {
  CImageLock lock(image);
  const BYTE* p = lock.Bits() + y * image.GetPitch() + x * image.GetBytesPerPixel();
  return {p[0], p[1], p[2]};
}
// JPEG is lossy, so each channel may be off by 40. The quadrant colours differ by 255 in at least
// one channel, far too much to be mistaken for one another.
void ExpectNear(Pixel got, Pixel want) {
  EXPECT_NEAR(got.b, want.b, 40);
  EXPECT_NEAR(got.g, want.g, 40);
  EXPECT_NEAR(got.r, want.r, 40);
}

std::size_t FilesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(PictureRotation, TurnsTheJpegAndKeepsExifAndIptc) {
  auto source = Quadrants();
  ExpectNear(BgrAt(*source, 5, 5), kRedQuadrant);
  const fs::path path = WriteJpegWithMetadata(*source, "turn.jpg");
  // A mode unlike the one new files usually get, so a replaced file that lost it would show.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_EQ(RotatePictureFile(path.string(), false), RotateFileResult::kDone);
  auto turned = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(turned);
  ASSERT_EQ(turned->GetWidth(), kHeight);
  ASSERT_EQ(turned->GetHeight(), kWidth);
  // Clockwise: the old bottom-left comes to the top-left.
  ExpectNear(BgrAt(*turned, 8, 8), kBlueQuadrant);
  // Samples lie 8 pixels in from the corners; in the turned picture of 48 x 64 the colours meet at
  // x = 24 and y = 32, well away from them.
  ExpectNear(BgrAt(*turned, kHeight - 8, 8), kRedQuadrant);
  ExpectNear(BgrAt(*turned, 8, kWidth - 8), kWhiteQuadrant);
  ExpectNear(BgrAt(*turned, kHeight - 8, kWidth - 8), kGreenQuadrant);

  auto exif = CExifInfo::Load(path.c_str(), nullptr);
  ASSERT_TRUE(exif);
  std::string make;
  EXPECT_TRUE(exif->GetTagText(kExifMakeModel, &make));
  EXPECT_EQ(make, "Corvala Cam");

  CWin32FileStream stream(path.string(), 0);
  CIptcInfo iptc;
  ASSERT_TRUE(ReadIptcFromJpeg(iptc, stream));
  std::string text;
  iptc.GetText(420, text);
  EXPECT_EQ(text, "A quiet harbour");
  iptc.GetText(432, text);
  EXPECT_EQ(text, "boats");

  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(path.parent_path()), 1u) << "no temporary file is left";

  // Counter-clockwise back: the original layout again.
  ASSERT_EQ(RotatePictureFile(path.string(), true), RotateFileResult::kDone);
  auto back = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetWidth(), kWidth);
  ExpectNear(BgrAt(*back, 5, 5), kRedQuadrant);
  ExpectNear(BgrAt(*back, kWidth - 5, kHeight - 5), kWhiteQuadrant);
}

// PNG keeps pixels exactly, so the corner pixel itself is compared without a tolerance.
TEST(PictureRotation, OtherFormatsKeepTheirFormat) {
  auto source = Quadrants();
  const fs::path folder = corvala::testing::MakeTempDir("rotate_png");
  const fs::path path = folder / "turn.png";
  ASSERT_TRUE(SaveImageFile(path.c_str(), *source, 0));
  ASSERT_EQ(RotatePictureFile(path.string(), true), RotateFileResult::kDone);
  const Bytes bytes = corvala::testing::ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');  // still a PNG
  auto turned = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->GetWidth(), kHeight);
  // Counter-clockwise: the old top-right comes to the top-left, exactly.
  const Pixel p = BgrAt(*turned, 0, 0);
  EXPECT_EQ(p.g, 255);
  EXPECT_EQ(p.r, 0);
}


TEST(PictureRotation, FailedSaveLeavesTheFileUntouched) {
  auto source = Noise(160, 120);
  const fs::path folder = corvala::testing::MakeTempDir("rotate_fail");
  const fs::path path = WriteJpegWithMetadata(*source, "noise.jpg");
  const fs::path moved = folder / "noise.jpg";
  // Moved beside the PNG so that one count of the folder covers both files and any leftover of
  // either rotation.
  fs::rename(path, moved);
  const Bytes before = corvala::testing::ReadFileBytes(moved);
  // Well above the 4096 bytes allowed below, so that writing the turned picture runs into the
  // limit.
  ASSERT_GT(before.size(), 8000u);

  const fs::path png = folder / "noise.png";
  ASSERT_TRUE(SaveImageFile(png.c_str(), *source, 0));
  const Bytes pngBefore = corvala::testing::ReadFileBytes(png);
  {
    corvala::testing::FileSizeLimit limit(4096);
    EXPECT_EQ(RotatePictureFile(moved.string(), false), RotateFileResult::kNotSaved);
    EXPECT_EQ(RotatePictureFile(png.string(), false), RotateFileResult::kNotSaved);
  }
  EXPECT_EQ(corvala::testing::ReadFileBytes(moved), before);
  EXPECT_EQ(corvala::testing::ReadFileBytes(png), pngBefore);
  EXPECT_EQ(FilesIn(folder), 2u) << "the partial new files are removed";
}

TEST(PictureRotation, UnreadableFileIsNotTouched) {
  // Starts with the JPEG marker, so the name and the first bytes suggest a JPEG while the loading
  // fails.
  const fs::path path = corvala::testing::WriteTempFile("broken.jpg", std::string("\xFF\xD8 not a picture"));
  const Bytes before = corvala::testing::ReadFileBytes(path);
  EXPECT_EQ(RotatePictureFile(path.string(), false), RotateFileResult::kNotLoaded);
  EXPECT_EQ(RotatePictureFile("/nonexistent/x.jpg", false), RotateFileResult::kNotLoaded);
  EXPECT_EQ(corvala::testing::ReadFileBytes(path), before);
}

TEST(PictureRotation, LargeImageAndThumbnail) {
  auto source = Quadrants();
  const fs::path path = WriteJpegWithMetadata(*source, "sizes.jpg");
  std::unique_ptr<CBaseImage> thumbnail;
  // A width of -1 asks for no large image; the thumbnail is still made.
  auto large = LoadPictureAndThumbnail(path.string(), -1, 0, &thumbnail);
  EXPECT_FALSE(large);
  ASSERT_TRUE(thumbnail);
  EXPECT_LE(thumbnail->GetWidth(), 96);
  EXPECT_LE(thumbnail->GetHeight(), 96);

  large = LoadPictureAndThumbnail(path.string(), 32, 32, &thumbnail);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->GetWidth(), 32);
  EXPECT_EQ(large->GetHeight(), 24);
  ASSERT_TRUE(thumbnail);
  // The file is 64 pixels wide, yet the thumbnail has 32: it is bounded by the size of the large
  // image rather than by the 96-pixel box.
  EXPECT_EQ(thumbnail->GetWidth(), 32);  // not enlarged

  // The pointer still holds the thumbnail of the call before, so the null below shows that a
  // failed load resets it.
  large = LoadPictureAndThumbnail("/nonexistent/x.jpg", 32, 32, &thumbnail);
  EXPECT_FALSE(large);
  EXPECT_FALSE(thumbnail);
}

// ---- pictures with an Exif Orientation -------------------------------------------------

using QuadrantOrder = std::array<int, 4>;

// What each orientation shows of a quadrant picture: the stored quadrant
// (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) seen top-left,
// top-right, bottom-left and bottom-right.
struct OrientedView {
  int orientation;
  QuadrantOrder shown;
};
// Rows must stay in the order 1 to 8, as tests index them with orientation - 1. In row 6 the 2
// comes first: the stored bottom-left quadrant is seen at the top left.
constexpr OrientedView kOrientedViews[] = {
    {1, {0, 1, 2, 3}}, {2, {1, 0, 3, 2}}, {3, {3, 2, 1, 0}}, {4, {2, 3, 0, 1}},
    {5, {0, 2, 1, 3}}, {6, {2, 0, 3, 1}}, {7, {3, 1, 2, 0}}, {8, {1, 3, 0, 2}},
};

// After a turn to the right the old bottom-left, q[2], is at the top left: {0, 1, 2, 3} becomes
// {2, 0, 3, 1}, the view of orientation 6.
QuadrantOrder TurnedRight(const QuadrantOrder& q) { return {q[2], q[0], q[3], q[1]}; }
// Undoes TurnedRight: {2, 0, 3, 1} goes back to {0, 1, 2, 3}.
QuadrantOrder TurnedLeft(const QuadrantOrder& q) { return {q[1], q[3], q[0], q[2]}; }

// The picture as the library shows it, and its size.
QuadrantOrder ShownOf(const std::string& path, int* width = nullptr, int* height = nullptr) {
  // Loads through the media item, whose picture has the Orientation applied, as the comparison
  // with kOrientedViews relies on.
  CImageItem item(path);
  std::unique_ptr<CBaseImage> picture = item.GetImage(400, 300, 32, nullptr);
  if (!picture) return {-1, -1, -1, -1};
  if (width != nullptr) *width = picture->GetWidth();
  if (height != nullptr) *height = picture->GetHeight();
  return corvala::testing::SeenQuadrants(*picture, corvala::testing::WholeImage(*picture));
}

Bytes ExifPayloadOf(const std::string& path) {
  CWin32FileStream stream(path, 0);
  Bytes payload;
  FindExifApp1(stream, nullptr, &payload);
  return payload;
}

TEST(PictureRotation, OrientedPicturesTurnAsShownAndAreWrittenUpright) {
  const fs::path folder = corvala::testing::MakeTempDir("oriented-turn");
  for (const OrientedView& view : kOrientedViews) {
    for (const bool left : {false, true}) {
      SCOPED_TRACE(testing::Message() << "orientation " << view.orientation << (left ? " left" : " right"));
      corvala::testing::CExifJpegSpec spec;
      spec.width = 120;
      spec.height = 80;
      spec.quadrants = true;
      spec.orientation = view.orientation;
      const std::string name = "o" + std::to_string(view.orientation) + (left ? "l" : "r") + ".jpg";
      const std::string path = (folder / name).string();
      ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
      ASSERT_EQ(ShownOf(path), view.shown);
      const Bytes before = ExifPayloadOf(path);

      ASSERT_EQ(RotatePictureFile(path, left), RotateFileResult::kDone);
      int width = 0, height = 0;
      EXPECT_EQ(ShownOf(path, &width, &height), left ? TurnedLeft(view.shown) : TurnedRight(view.shown));
      // Shown 120 x 80 or 80 x 120 before; the other way round after.
      EXPECT_EQ(width * 3 == height * 2, view.orientation <= 4);
      // The pixels are upright now and the block says so; nothing else of
      // it changed.
      EXPECT_EQ(ReadPictureOrientation(path), kOrientationUpright);
      const Bytes after = ExifPayloadOf(path);
      ASSERT_EQ(after.size(), before.size());
      int changed = 0;
      for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
      // Setting the value to 1 alters one byte of the block, for example 6 to 1, and none when it
      // was 1 already. Equal sizes were asserted first, so the loop can index both blocks.
      EXPECT_EQ(changed, view.orientation == 1 ? 0 : 1);
    }
  }
}

TEST(PictureRotation, AnOrientationThatCannotBeResetStaysAndThePictureStillTurnsAsShown) {
  // Orientation written as two SHORT values: readers take the first, but
  // it is no single value that could be changed in place.
  corvala::testing::CExifJpegSpec spec;
  spec.width = 120;
  spec.height = 80;
  spec.quadrants = true;
  spec.make.clear();
  spec.model.clear();
  spec.dateTaken.clear();
  spec.shootingValues = false;
  const Bytes plain = corvala::testing::MakeExifJpeg(spec);
  ASSERT_GT(plain.size(), 2u);
  const fs::path folder = corvala::testing::MakeTempDir("oriented-kept");
  for (const int orientation : {6, 5}) {
    SCOPED_TRACE(orientation);
    corvala::testing::CExifBuilder exif;
    const BYTE values[4] = {static_cast<BYTE>(orientation), 0, static_cast<BYTE>(orientation), 0};
    exif.Raw(EXIF_IFD_0, kExifTagOrientation, EXIF_FORMAT_SHORT, 2, values, sizeof values);
    exif.Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "ACME");
    const Bytes payload = exif.Save();
    Bytes file(plain.begin(), plain.begin() + 2);
    const int length = static_cast<int>(payload.size() + 2);
    Append(file, {0xFF, 0xE1, length >> 8, length & 0xFF});
    file.insert(file.end(), payload.begin(), payload.end());
    file.insert(file.end(), plain.begin() + 2, plain.end());
    const std::string path = (folder / ("kept" + std::to_string(orientation) + ".jpg")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(ReadPictureOrientation(path), orientation);
    const QuadrantOrder shown = ShownOf(path);
    ASSERT_EQ(shown, kOrientedViews[orientation - 1].shown);

    ASSERT_EQ(RotatePictureFile(path, false), RotateFileResult::kDone);
    EXPECT_EQ(ReadPictureOrientation(path), orientation);
    EXPECT_EQ(ExifPayloadOf(path), payload);
    // The tag still says 6 or 5, so the stored pixels were changed such that reading them with
    // that tag gives the turned view: for 6, {2, 0, 3, 1} becomes {3, 2, 1, 0}.
    EXPECT_EQ(ShownOf(path), TurnedRight(shown));
  }
}

TEST(PictureRotation, ACameraPictureKeepsItsDateAndCameraAndItsExifSaysWhatTheFileHolds) {
  // Taken upside down (Orientation 3), 120 x 80 as stored, the camera's
  // pixel size in its block, made under the usual umask.
  const mode_t umaskBefore = ::umask(022);
  corvala::testing::CExifJpegSpec spec;
  spec.width = 120;
  spec.height = 80;
  spec.quadrants = true;
  spec.orientation = 3;
  spec.pixelDimensions = true;
  const std::string path = (corvala::testing::MakeTempDir("camera-turn") / "camera.jpg").string();
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
  // With umask 022 a file created with 0666 comes out as 0644; checked first, since the mode after
  // the turn is compared with the same value.
  ASSERT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0644));

  // Turned right it is shown, and written upright, 80 x 120.
  ASSERT_EQ(RotatePictureFile(path, false), RotateFileResult::kDone);
  const corvala::testing::CExifFields exif = corvala::testing::ReadExifFields(path);
  EXPECT_TRUE(exif.found);
  EXPECT_EQ(exif.make, "ACME");
  EXPECT_EQ(exif.model, "ACME X1");
  EXPECT_EQ(exif.dateTaken, "2004:07:15 10:20:30");
  EXPECT_EQ(exif.orientation, 1);
  // Upside down, the picture is still 120 x 80 as shown, so a quarter turn gives 80 x 120, and the
  // size noted in the Exif block follows.
  EXPECT_EQ(exif.pixelWidth, 80);
  EXPECT_EQ(exif.pixelHeight, 120);
  auto file = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetWidth(), 80);
  EXPECT_EQ(file->GetHeight(), 120);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0644));
  ::umask(umaskBefore);
}

TEST(PictureRotation, TheHandedBackPicturesAreUpright) {
  corvala::testing::CExifJpegSpec spec;
  spec.width = 120;
  spec.height = 80;
  spec.quadrants = true;
  spec.orientation = 8;
  const std::string path = (corvala::testing::MakeTempDir("oriented-large") / "eight.jpg").string();
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
  std::unique_ptr<CBaseImage> thumbnail;
  // Orientation 8 shows the stored 120 x 80 as 80 x 120, which fits 40 x 60 exactly at half size.
  // Fitting the unturned picture would give a wide one instead.
  std::unique_ptr<CBaseImage> large = LoadPictureAndThumbnail(path, 40, 60, &thumbnail);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->GetWidth(), 40);
  EXPECT_EQ(large->GetHeight(), 60);
  EXPECT_EQ(corvala::testing::SeenQuadrants(*large, corvala::testing::WholeImage(*large)), kOrientedViews[7].shown);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(corvala::testing::SeenQuadrants(*thumbnail, corvala::testing::WholeImage(*thumbnail)),
            kOrientedViews[7].shown);
  LoadPictureAndThumbnail(path, -1, 0, &thumbnail);
  ASSERT_TRUE(thumbnail);
  // 80 x 120 as shown is fitted into 96 x 96: 120 shrinks to 96, and 80 by the same 0.8 to 64.
  EXPECT_EQ(thumbnail->GetWidth(), 64);
  EXPECT_EQ(thumbnail->GetHeight(), 96);
  EXPECT_EQ(corvala::testing::SeenQuadrants(*thumbnail, corvala::testing::WholeImage(*thumbnail)),
            kOrientedViews[7].shown);
}

}  // namespace
