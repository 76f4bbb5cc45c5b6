/*
 * Checks the byte form of a face record in both directions. The first test saves three faces and
 * loads the bytes back, covering a converted picture, one kept at 32 bits and none. The second
 * builds records by hand, with 16-bit values low byte first, and expects damaged ones to be
 * refused.
 */
#include "library/recognition/face_payload.h"

#include <gtest/gtest.h>

#include "imaging/model/image_buffer.h"
#include "library/recognition/tests/payload_bytes.h"
#include "components/detect/tests/yuv_test_pictures.h"

namespace {

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(FacePayloadTest, RoundTripStoresYuvAsRgb) {
  CFacePayload record;
  // Red on the left, blue on the right, so a swap of channels shows in pixel 0.
  FaceEntry yuvFace{10, 20, 30, 40, MakeTestYuvPicture(6, 4, [](int x, int) {
                      return x < 3 ? TestRgb{200, 40, 40} : TestRgb{40, 40, 200};
                    })};
  auto rgb = std::make_unique<CImageBuffer>(5, 3, 32);
  rgb->Clear();
  FaceEntry rgbFace{1, 2, 3, 4, std::move(rgb)};
  record.m_faces.push_back(std::move(yuvFace));
  record.m_faces.push_back(std::move(rgbFace));
  // 65535 is the largest value two bytes hold, so a signed read would show.
  record.m_faces.push_back(FaceEntry{65535, 0, 7, 8, nullptr});
  // The expected total is 2 + 98 + 78 + 10 = 188: the 6-pixel row of 18 bytes is padded to 20, the
  // 5-pixel row at 32 bits fills 20 exactly.
  const std::vector<std::uint8_t> bytes = SavePayloadBytes(record);
  // count, then per face 8 bytes and the picture record.
  ASSERT_EQ(bytes.size(), 2u + (8 + 10 + 4 * 20) + (8 + 10 + 3 * 20) + (8 + 2));
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 0);

  CFacePayload read;
  ASSERT_EQ(LoadPayloadBytes(read, bytes), 1);
  ASSERT_EQ(read.m_faces.size(), 3u);
  EXPECT_EQ(read.m_faces[0].x, 10);
  EXPECT_EQ(read.m_faces[0].height, 40);
  ASSERT_TRUE(read.m_faces[0].picture);
  EXPECT_EQ(read.m_faces[0].picture->GetFormat(), kImageFormatMemory);
  EXPECT_EQ(read.m_faces[0].picture->GetBitsPerPixel(), 24);
  EXPECT_EQ(read.m_faces[0].picture->GetWidth(), 6);
  // The red half is still red after the conversion (bytes B, G, R).
  const BYTE* pixel = static_cast<CImageBuffer&>(*read.m_faces[0].picture).GetBits();
  EXPECT_GT(pixel[2], 150);
  EXPECT_LT(pixel[0], 90);
  EXPECT_EQ(read.m_faces[1].picture->GetBitsPerPixel(), 32);
  EXPECT_EQ(read.m_faces[2].x, 65535);
  EXPECT_FALSE(read.m_faces[2].picture);
}

TEST(FacePayloadTest, DamagedRecordsAreRefused) {
  const std::vector<std::uint8_t> face{1, 0, 2, 0, 3, 0, 4, 0};
  const std::vector<std::uint8_t> noPicture{0, 0};
  // A picture record of 2 x 1 pixels at 24 bits (row of 8 bytes).
  const std::vector<std::uint8_t> picture{2, 0, 1, 0, 24, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  CFacePayload good;
  EXPECT_EQ(LoadPayloadBytes(good, Concat({{2, 0}, face, noPicture, face, picture})), 1);
  EXPECT_EQ(good.m_faces.size(), 2u);
  // The record still holds two faces here, so this also shows that a load replaces them.
  EXPECT_EQ(LoadPayloadBytes(good, {0, 0}), 1);
  EXPECT_TRUE(good.m_faces.empty());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // In the last three cases the byte count agrees with the data that follows, leaving only the row
  // size, depth or height to refuse: two 24-bit pixels need 8 bytes, not 7.
  const Case cases[] = {
      {"nothing", {}},
      {"count cut short", {1}},
      {"count past the data", Concat({{0xFF, 0xFF}, face, noPicture})},
      {"second face cut short", Concat({{2, 0}, face, picture, {1, 0, 2, 0}})},
      {"picture record cut short", Concat({{1, 0}, face, std::vector<std::uint8_t>(picture.begin(), picture.end() - 1)})},
      {"picture byte count wrong", Concat({{1, 0}, face, {2, 0, 1, 0, 24, 0, 7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0}})},
      {"picture depth refused", Concat({{1, 0}, face, {2, 0, 1, 0, 8, 0, 4, 0, 0, 0, 1, 2, 3, 4}})},
      {"picture height 0", Concat({{1, 0}, face, {2, 0, 0, 0, 24, 0, 0, 0, 0, 0}})},
  };
  for (const Case& c : cases) {
    CFacePayload record;
    // Starts with one face, so the empty check proves that a failed load clears the record.
    record.m_faces.push_back(FaceEntry{});
    EXPECT_EQ(LoadPayloadBytes(record, c.bytes), 0) << c.name;
    EXPECT_TRUE(record.m_faces.empty()) << c.name;
  }
}

}  // namespace
