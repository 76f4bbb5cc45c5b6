// Export size estimates from an item's thumbnail and file size.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "library/helpers/export_estimate.h"
#include "library/items/media_item.h"

namespace {

// Checks the export size estimate against worked values: first the factor that depends on pixel
// count and quality, then the byte figure built on it. CTestItem is an item of a chosen kind whose
// rendering functions give nothing, so an estimate can draw only on the thumbnail and the m_info
// fields a test sets. The expected bytes come from encoding that same thumbnail at the same
// quality, scaling by pixel area and dividing by the factor.
class CTestItem : public CMediaItem {
 public:
  CTestItem(int kind) : CMediaItem("/media/item") { SetKind(kind); }
  std::unique_ptr<CBaseImage> GetImage(int, int, int, CDDrawDisplay*) override { return nullptr; }
  int MakeThumbnail(int, int, int, int, int, int) override { return 0; }
};

std::unique_ptr<CImageBuffer> Pattern(int width, int height) {
  auto image = std::make_unique<CImageBuffer>(width, height, 24);
  // The lock refers to the buffer itself, so it can still end after the return has moved the
  // pointer out.
  CImageLock lock(*image);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE* p = lock.Bits() + y * image->GetPitch() + x * 3;
      // The cast keeps the low eight bits: x = 40, y = 0 gives 280, stored as 24.
      p[0] = static_cast<BYTE>(x * 7 + y);
      p[1] = static_cast<BYTE>(y * 5);
      p[2] = static_cast<BYTE>((x ^ y) * 3);
    }
  return image;
}

TEST(ExportEstimate, FactorBands) {
  EXPECT_DOUBLE_EQ(ExportSizeFactor(1024 * 768, 80), 2.6);  // (10 x 2.7 + 10 x 2.5) / 20
  // One pixel under 1024 x 768 drops to the next band: (24.5 + 21.5) / 20 = 2.3.
  EXPECT_DOUBLE_EQ(ExportSizeFactor(786431, 80), (10 * 2.45 + 10 * 2.15) / 20);
  EXPECT_DOUBLE_EQ(ExportSizeFactor(480000, 70), 2.45);
  EXPECT_DOUBLE_EQ(ExportSizeFactor(479999, 90), 2.1);
  EXPECT_DOUBLE_EQ(ExportSizeFactor(640 * 480 - 1, 70), 2.25);
}

TEST(ExportEstimate, PictureScalesTheThumbnailBytes) {
  CTestItem item(kMediaKindPicture);
  item.SetThumbnail(Pattern(96, 72));
  item.m_info.m_size = 123456;
  const std::int64_t thumbnailBytes = EncodeJpegToMemory(item.GetThumbnail(), 80);
  ASSERT_GT(thumbnailBytes, 0);
  // 786432 / 6912 is about 113.8, and divided by 2.6 about 43.8 times the thumbnail's bytes; the
  // cast drops the fraction.
  const auto expected = static_cast<std::int64_t>(thumbnailBytes * (1024.0 * 768) / (96.0 * 72) / 2.6);
  EXPECT_EQ(EstimateExportBytes(item, 1024, 768, 80), expected);
  EXPECT_EQ(EstimateExportBytes(item, 0, 768, 80), 123456);  // no size: the file size
}

TEST(ExportEstimate, KindsAndMissingThumbnail) {
  CTestItem video(kMediaKindVideo);
  video.SetThumbnail(Pattern(96, 72));
  video.m_info.m_size = 9999999;
  EXPECT_EQ(EstimateExportBytes(video, 1024, 768, 80), 9999999);
  CTestItem audio(kMediaKindAudio);
  audio.m_info.m_size = 4242;
  EXPECT_EQ(EstimateExportBytes(audio, 640, 480, 90), 4242);

  CTestItem scene(kMediaKindScene);  // its own size, whatever is asked
  scene.SetThumbnail(Pattern(96, 72));
  scene.m_info.m_width = 720;
  scene.m_info.m_height = 480;
  const std::int64_t bytes = EncodeJpegToMemory(scene.GetThumbnail(), 90);
  // 720 x 480 is 345600 pixels, 50 times the thumbnail, in the band whose factor at quality 90 is
  // 2.1.
  EXPECT_EQ(EstimateExportBytes(scene, 100, 100, 90),
            static_cast<std::int64_t>(bytes * (720.0 * 480) / (96.0 * 72) / 2.1));

  CTestItem bare(kMediaKindPicture);
  bare.m_info.m_size = 77;
  // Without a thumbnail there is nothing to scale, and a picture does not fall back to its file
  // size of 77.
  EXPECT_EQ(EstimateExportBytes(bare, 800, 600, 80), 0);
}

}  // namespace
