// A JPEG's metadata carried into a new file of its picture: which segments
// are kept, where they go, and the Exif values changed for the new pixels
// (read back with libexif), in both byte orders, with every other byte as
// it was; damaged blocks are left alone.

#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/jpeg_markers.h"
#include "imaging/codecs/jpeg_metadata.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/codecs/tests/exif_builder.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"

namespace jpeg_metadata_test {

using Bytes = std::vector<BYTE>;
using corvala::testing::CExifBuilder;

Bytes Segment(BYTE marker, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes out = {0xFF, marker, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Encoded(int width, int height) {
  CImageBuffer image(width, height, 32);
  std::memset(image.GetBits(), 0x60, static_cast<std::size_t>(image.GetImageSize()));
  Bytes out;
  EncodeJpegToMemory(&image, 80, &out);
  return out;
}

// A camera's block: Make, Model, the date taken, Orientation 6, the size in
// IFD 0 (LONG) and in the Exif IFD (SHORT and LONG), and a thumbnail IFD.
Bytes CameraExif(ExifByteOrder order) {
  CExifBuilder b(order);
  b.Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, "ACME");
  b.Ascii(EXIF_IFD_0, EXIF_TAG_MODEL, "ACME X1");
  b.Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION, 6);
  unsigned char value[4];
  exif_set_long(value, order, 640);
  b.Raw(EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH, EXIF_FORMAT_LONG, 1, value, 4);
  b.Ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2004:07:15 10:20:30");
  b.Short(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, 640);
  exif_set_long(value, order, 480);
  b.Raw(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, EXIF_FORMAT_LONG, 1, value, 4);
  b.Short(EXIF_IFD_1, EXIF_TAG_COMPRESSION, 6);
  b.Rational(EXIF_IFD_1, EXIF_TAG_X_RESOLUTION, 72, 1);
  return Segment(0xE1, b.Save());
}

const Bytes kIptc = Segment(0xED, Bytes{'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0, 1, 2, 3});
const Bytes kProfile = Segment(0xE2, Bytes{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 9});
const Bytes kComment = Segment(0xFE, Bytes{'h', 'i'});

// The camera file: JFIF, the Exif block, a comment, IPTC and a profile.
Bytes CameraFile(ExifByteOrder order) {
  Bytes metadata = CameraExif(order);
  metadata.insert(metadata.end(), kComment.begin(), kComment.end());
  metadata.insert(metadata.end(), kIptc.begin(), kIptc.end());
  metadata.insert(metadata.end(), kProfile.begin(), kProfile.end());
  return InsertJpegMetadata(Encoded(64, 48), metadata);
}

struct ExifValues {
  int orientation = 0;
  unsigned imageWidth = 0;
  unsigned pixelX = 0;
  unsigned pixelY = 0;
  std::string make, model, date;
  unsigned thumbnailEntries = 0;
};

unsigned Number(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* e = exif_content_get_entry(data->ifd[ifd], tag);
  if (e == nullptr) return 0;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  return e->format == EXIF_FORMAT_LONG ? exif_get_long(e->data, order) : exif_get_short(e->data, order);
}

std::string Text(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* e = exif_content_get_entry(data->ifd[ifd], tag);
  return e == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(e->data));
}

// The Exif block of a JPEG file, through libexif, as the file has it
// (none of the library's repairs).
ExifValues Read(const Bytes& file) {
  ExifValues r;
  ExifData* data = exif_data_new();
  if (data == nullptr) return r;
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, file.data(), static_cast<unsigned>(file.size()));
  r.orientation = static_cast<int>(Number(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION));
  r.imageWidth = Number(data, EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH);
  r.pixelX = Number(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION);
  r.pixelY = Number(data, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION);
  r.make = Text(data, EXIF_IFD_0, EXIF_TAG_MAKE);
  r.model = Text(data, EXIF_IFD_0, EXIF_TAG_MODEL);
  r.date = Text(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
  r.thumbnailEntries = data->ifd[EXIF_IFD_1]->count;
  exif_data_unref(data);
  return r;
}

TEST(JpegMetadata, ANewPictureKeepsTheSegmentsWithTheExifValuesOfItsPixels) {
  for (const ExifByteOrder order : {EXIF_BYTE_ORDER_INTEL, EXIF_BYTE_ORDER_MOTOROLA}) {
    SCOPED_TRACE(order == EXIF_BYTE_ORDER_INTEL ? "Intel" : "Motorola");
    const Bytes camera = CameraFile(order);
    const ExifValues before = Read(camera);
    ASSERT_EQ(before.orientation, 6);
    ASSERT_EQ(before.pixelX, 640u);
    ASSERT_EQ(before.thumbnailEntries, 2u);

    // Exif, IPTC and the profile, in file order; not the comment.
    const Bytes exif = CameraExif(order);
    Bytes expected = exif;
    expected.insert(expected.end(), kIptc.begin(), kIptc.end());
    expected.insert(expected.end(), kProfile.begin(), kProfile.end());
    Bytes metadata = CollectJpegMetadata(camera);
    ASSERT_EQ(metadata, expected);

    // Upright pixels of 48 x 64.
    ASSERT_TRUE(ResetMetadataOrientation(metadata));
    ASSERT_TRUE(UpdateMetadataForPixels(metadata, 48, 64));
    // Only the values changed: two bytes of the orientation, the size
    // values and the link to IFD 1.
    ASSERT_EQ(metadata.size(), expected.size());
    int changed = 0;
    for (std::size_t i = 0; i < metadata.size(); ++i) changed += metadata[i] != expected[i] ? 1 : 0;
    EXPECT_LE(changed, 2 + 4 + 2 + 4 + 4);
    EXPECT_TRUE(std::equal(kIptc.begin(), kIptc.end(), metadata.begin() + static_cast<std::ptrdiff_t>(exif.size())));

    CImageBuffer picture(48, 64, 32);
    std::memset(picture.GetBits(), 0x30, static_cast<std::size_t>(picture.GetImageSize()));
    Bytes written;
    ASSERT_TRUE(EncodeJpegWithMetadata(picture, 90, metadata, &written));
    const ExifValues after = Read(written);
    EXPECT_EQ(after.orientation, 1);
    EXPECT_EQ(after.imageWidth, 48u);
    EXPECT_EQ(after.pixelX, 48u);
    EXPECT_EQ(after.pixelY, 64u);
    EXPECT_EQ(after.make, "ACME");
    EXPECT_EQ(after.model, "ACME X1");
    EXPECT_EQ(after.date, "2004:07:15 10:20:30");
    EXPECT_EQ(after.thumbnailEntries, 0u);

    // The new file: SOI, its JFIF header, then the kept segments, and the
    // picture decodes at its size.
    CMemoryStream stream(written.data(), static_cast<std::int64_t>(written.size()));
    std::vector<JpegSegment> segments;
    ASSERT_EQ(WalkJpegSegments(stream, &segments), JpegWalkStatus::kOk);
    ASSERT_GE(segments.size(), 5u);
    EXPECT_EQ(segments[1].marker, kJpegMarkerApp0);
    EXPECT_EQ(segments[2].marker, 0xE1);
    EXPECT_EQ(segments[3].marker, 0xED);
    EXPECT_EQ(segments[4].marker, 0xE2);
    CMemoryStream again(written.data(), static_cast<std::int64_t>(written.size()));
    EXPECT_EQ(ReadJpegOrientation(again), 1);
    CJpegCodec codec;
    CMemoryStream decode(written.data(), static_cast<std::int64_t>(written.size()));
    ASSERT_TRUE(codec.Open(nullptr, 0, &decode));
    EXPECT_EQ(codec.GetWidth(), 48u);
    EXPECT_EQ(codec.GetHeight(), 64u);
  }
}

TEST(JpegMetadata, DroppedExifLeavesTheOtherSegmentsAndDamagedBlocksAreLeftAlone) {
  Bytes metadata = CollectJpegMetadata(CameraFile(EXIF_BYTE_ORDER_INTEL));
  DropExifSegments(metadata);
  Bytes rest = kIptc;
  rest.insert(rest.end(), kProfile.begin(), kProfile.end());
  EXPECT_EQ(metadata, rest);
  EXPECT_FALSE(ResetMetadataOrientation(metadata));
  EXPECT_FALSE(UpdateMetadataForPixels(metadata, 10, 10));
  EXPECT_EQ(metadata, rest);

  // A block cut anywhere: nothing is written outside it, and what cannot
  // be read stays as it was.
  const Bytes exif = CameraExif(EXIF_BYTE_ORDER_INTEL);
  for (std::size_t size = 4; size < exif.size(); size += 3) {
    Bytes cut(exif.begin(), exif.begin() + static_cast<std::ptrdiff_t>(size));
    // The length says the whole block: the segment runs past the bytes.
    ResetMetadataOrientation(cut);
    UpdateMetadataForPixels(cut, 10, 10);
    EXPECT_EQ(cut.size(), size);
    // The length made to fit: the TIFF block's offsets run past it.
    Bytes fitted = cut;
    fitted[2] = static_cast<BYTE>((size - 2) >> 8);
    fitted[3] = static_cast<BYTE>((size - 2) & 0xFF);
    ResetMetadataOrientation(fitted);
    UpdateMetadataForPixels(fitted, 10, 10);
    EXPECT_EQ(fitted.size(), size);
  }
  // No metadata: the encoded picture unchanged.
  const Bytes plain = Encoded(16, 16);
  EXPECT_EQ(InsertJpegMetadata(plain, {}), plain);
  EXPECT_TRUE(CollectJpegMetadata(plain).empty());
  EXPECT_TRUE(CollectJpegMetadata(Bytes{1, 2, 3}).empty());
}

}  // namespace jpeg_metadata_test
