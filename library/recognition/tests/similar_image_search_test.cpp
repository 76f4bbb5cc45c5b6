/*
 * Fills a media table and thumbnail cache in a temporary folder with synthetic two-colour
 * pictures, then searches them for those like a reference. Each thumbnail carries colour features
 * computed from its own pixels, and the search scores their distance to the reference's features:
 * a lower score is a closer picture, and the closest sits in the last slot of the list. Further
 * tests check the distance limit on its own and feed damaged payload bytes to the feature reader.
 */
#include "library/recognition/similar_image_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "library/recognition/feature_reader.h"
#include "library/recognition/tests/payload_bytes.h"
#include "library/recognition/top_n_list.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"
#include "testing/test_support.h"

namespace {

constexpr std::int32_t kPicture = 0, kVideo = 1, kAudio = 2;

// The members are in the order in which the bytes of a pixel are written below.
struct Colour {
  BYTE blue, green, red;
};

// A 24-bit picture: `top` over the upper `split` rows, `bottom` below.
std::unique_ptr<CImageBuffer> TwoTone(Colour top, Colour bottom, int split, int bits = 24) {
  auto image = std::make_unique<CImageBuffer>(96, 72, bits);
  const int bytes = bits / 8;
  // Moving `split` makes pictures that differ by degree: 30 gives 30 rows of `top` and 42 of
  // `bottom`, 40 gives 40 and 32.
  for (int y = 0; y < 72; ++y) {
    BYTE* row = image->GetBits() + image->GetPitch() * y;
    const Colour c = y < split ? top : bottom;
    for (int x = 0; x < 96; ++x) {
      row[bytes * x] = c.blue;
      row[bytes * x + 1] = c.green;
      row[bytes * x + 2] = c.red;
      if (bytes == 4) row[bytes * x + 3] = 0;
    }
  }
  return image;
}

constexpr Colour kBlue{220, 140, 80}, kGreen{40, 150, 60}, kRed{50, 30, 220}, kYellow{40, 220, 230};

// A small thumbnail payload of the picture, with its features unless not.
std::unique_ptr<CSmallThumbnailPayload> Thumbnail(std::unique_ptr<CImageBuffer> image, bool features = true) {
  auto payload = std::make_unique<CSmallThumbnailPayload>();
  if (features) {
    CColorHistogram histogram(4, 4, 4);
    // Computed while `image` still owns the picture; it is moved into the payload further down.
    histogram.ComputeRegionFeatures(image->GetBits(), image->GetWidth(), image->GetHeight(), image->GetPitch());
    CSmallThumbnailPayload::Features bytes{};
    histogram.WriteFeatureBytes(bytes.data());
    payload->m_features = bytes;
  }
  payload->m_image = std::move(image);
  return payload;
}

CComPtr<IImageBits> Reference(std::unique_ptr<CImageBuffer> image) {
  // The unique_ptr gives up the picture, which from here on lives by its reference count.
  return CComPtr<IImageBits>(image.release()->GetImageBits());
}

class SimilarImageSearchTest : public ::testing::Test {
 protected:
  // Returns the record's index, which the tests compare with the values in the hit list. Callers
  // pass the pointer of a temporary payload, so it is valid only during this call.
  int Add(std::int32_t kind, CThumbnailPayload* thumbnail) {
    CMediaFileInfo info;
    info.m_path = "/pictures/p" + std::to_string(m_table.GetRecordCount()) + ".jpg";
    return m_table.AddRecord(kind, info, thumbnail);
  }
  // Static, as it runs while the fixture's members are still being initialised.
  static std::filesystem::path MakeLibraryFolder() {
    std::filesystem::path folder = corvala::testing::MakeTempDir("similar");
    std::filesystem::create_directories(folder / "Thumbnail");
    return folder;
  }
  // The order of these three matters: the cache needs the folder, and the table points to the
  // cache. Destruction runs backwards, so the table goes before the cache it uses.
  std::filesystem::path m_folder = MakeLibraryFolder();
  CThumbnailCache m_cache{(m_folder / "Thumbnail").string(), true, true, 9, false};
  CMediaTable m_table{(m_folder / "Media.hmd").string(), &m_cache};
};

TEST_F(SimilarImageSearchTest, FindsAlikePicturesBestLast) {
  const int same = Add(kPicture, Thumbnail(TwoTone(kBlue, kGreen, 30)).get());
  const int different = Add(kPicture, Thumbnail(TwoTone(kRed, kYellow, 30)).get());
  // A video is compared like a picture. Its split is ten rows lower, so it is a hit with a worse
  // score than `same`.
  const int close = Add(kVideo, Thumbnail(TwoTone(kBlue, kGreen, 40)).get());
  // Audio is never compared, even with the very same features.
  Add(kAudio, Thumbnail(TwoTone(kBlue, kGreen, 30)).get());
  // Thumbnails without features (documents, old entries) are skipped.
  Add(kPicture, Thumbnail(TwoTone(kBlue, kGreen, 30), false).get());
  // A media without thumbnail, and a removed one.
  Add(kPicture, nullptr);
  m_table.RemoveRecord(Add(kPicture, Thumbnail(TwoTone(kBlue, kGreen, 30)).get()));

  CSimilarImageSearch search(m_table, m_cache, 4);
  EXPECT_EQ(search.Run(), 0);  // no reference yet
  EXPECT_TRUE(search.SetReference(Reference(TwoTone(kBlue, kGreen, 30))));
  // Two hits in a list of four take slots 3 and 2, and slots 1 and 0 keep the empty value -1.
  EXPECT_EQ(search.Run(), 2);
  const CTopNList& hits = *search.GetTopNList();
  // A picture against itself is at distance 0.5528 (score 2211).
  EXPECT_EQ(hits.GetValue(3), same);
  EXPECT_NEAR(hits.GetScore(3), 2211, 1);
  EXPECT_EQ(hits.GetValue(2), close);
  EXPECT_GT(hits.GetScore(2), hits.GetScore(3));
  // 2960 is the score that the distance limit of 0.74 would have, so every hit lies below it.
  EXPECT_LT(hits.GetScore(2), 2960);
  EXPECT_EQ(hits.GetValue(1), -1);
  EXPECT_EQ(hits.GetValue(0), -1);
  for (std::int32_t value : hits.GetValues()) EXPECT_NE(value, different);
}

TEST_F(SimilarImageSearchTest, HitsBeyondTheListAreCounted) {
  // Records 0, 1 and 2 get splits 28, 29 and 30. The reference uses 29, so all three are hits, but
  // the single slot keeps record 1.
  for (int i = 0; i < 3; ++i) Add(kPicture, Thumbnail(TwoTone(kBlue, kGreen, 28 + i)).get());
  CSimilarImageSearch search(m_table, m_cache, 1);
  search.SetReference(Reference(TwoTone(kBlue, kGreen, 29)));
  EXPECT_EQ(search.Run(), 3);
  EXPECT_EQ(search.GetTopNList()->GetSize(), 1);
  EXPECT_EQ(search.GetTopNList()->GetValue(0), 1);
}

// A 32-bit reference gives the features of its 24-bit form; other depths
// and missing pictures give none, so nothing is a hit.
TEST_F(SimilarImageSearchTest, ReferenceDepths) {
  Add(kPicture, Thumbnail(TwoTone(kBlue, kGreen, 30)).get());
  CSimilarImageSearch search(m_table, m_cache, 2);
  ASSERT_TRUE(search.SetReference(Reference(TwoTone(kBlue, kGreen, 30, 32))));
  EXPECT_EQ(search.Run(), 1);
  EXPECT_NEAR(search.GetTopNList()->GetScore(1), 2211, 1);

  auto grey = std::make_unique<CImageBuffer>(96, 72, 8);
  grey->Clear();
  // A refused reference also clears the one before it: the same table gave one hit above and gives
  // none now.
  EXPECT_FALSE(search.SetReference(Reference(std::move(grey))));
  EXPECT_EQ(search.Run(), 0);
  EXPECT_FALSE(search.SetReference(nullptr));
  EXPECT_EQ(search.Run(), 0);
}

// The hand-over of the reference: the search releases the reference it is
// given, so a caller keeping its own reference keeps the picture.
TEST_F(SimilarImageSearchTest, ReferenceIsReleased) {
  CComPtr<IImageBits> kept = Reference(TwoTone(kBlue, kGreen, 30));
  CSimilarImageSearch search(m_table, m_cache, 2);
  search.SetReference(kept);
  // AddRef returns the new count: one for `kept` and one for this call. A reference still held by
  // the living search would make it 3. The Release below undoes the probe.
  EXPECT_EQ(kept->AddRef(), 2u);
  kept->Release();
}

TEST(SimilarImageScoreTest, DistanceLimitIsExclusive) {
  std::int32_t score = -1;
  EXPECT_FALSE(CSimilarImageSearch::ScoreOfDistance(0.74, &score));
  EXPECT_FALSE(CSimilarImageSearch::ScoreOfDistance(1.0, &score));
  // A refused distance leaves the output untouched.
  EXPECT_EQ(score, -1);
  // The figures fit distance times 4000 with the fraction cut off: 0.5528 gives 2211.2 and so
  // 2211, and the last double below 0.74 gives just under 2960 and so 2959.
  ASSERT_TRUE(CSimilarImageSearch::ScoreOfDistance(std::nextafter(0.74, 0.0), &score));
  EXPECT_EQ(score, 2959);
  ASSERT_TRUE(CSimilarImageSearch::ScoreOfDistance(0.5528, &score));
  EXPECT_EQ(score, 2211);
}

// The feature reader skips the picture by its byte count and takes only
// whole feature tables after the right marker.
TEST(FeatureReaderTest, ReadsOnlyWholeFeatureTables) {
  auto payload = Thumbnail(TwoTone(kBlue, kGreen, 30));
  const std::vector<std::uint8_t> good = SavePayloadBytes(*payload);
  ASSERT_FALSE(good.empty());
  // A saved payload is a 10-byte header, the pixels, a 2-byte marker and the feature table, so the
  // pixel size is what remains after the fixed parts.
  const std::size_t pixels = good.size() - 10 - 2 - kColorFeatureBytes;

  auto load = [](std::vector<std::uint8_t> bytes) {
    CFeatureReader reader;
    return LoadPayloadBytes(reader, std::move(bytes));
  };
  // Overwrites bytes in a copy of the good payload without changing its length; the patch has to
  // fit inside it.
  auto with = [&](std::size_t at, std::vector<std::uint8_t> patch) {
    std::vector<std::uint8_t> bytes = good;
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  EXPECT_EQ(load(good), 1);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The byte count is the 32-bit little-endian number at offset 6. FF FF FF FF reads as -1, and FF
  // FF FF 7F as 2147483647, far beyond the data. The seven-byte header ends inside that field.
  const Case damaged[] = {
      {"empty", {}},
      {"empty record", {0, 0}},
      {"width 0xFFFF", {0xFF, 0xFF, 1, 0, 24, 0, 0, 0, 0, 0}},
      {"negative byte count", with(6, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"byte count past the end", with(6, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"other marker", with(10 + pixels, {0xFD, 0xFF})},
      {"features cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 7)},
  };
  for (const Case& c : damaged) EXPECT_EQ(load(c.bytes), 0) << c.name;
}

}  // namespace
