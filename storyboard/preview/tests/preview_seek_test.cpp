// Seeking the storyboard's preview into a video clip shows the clip's own
// picture at that time: a 29.97 fps clip made by ffmpeg whose frames carry
// their number in eight black and white stripes (bit k of the frame number
// in stripe k), behind a picture in a storyboard; the preview, a 25 fps
// player, is sought to times in the clip, forward and back, from within the
// clip and from the picture, and the stripes it shows are read back.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/video_clip.h"
#include "playback/player/media_player.h"
#include "playback/player/server_sound_output.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/preview_player.h"
#include "storyboard/preview/story_preview_control.h"
#include "testing/test_support.h"

namespace {

constexpr int kWidth = 320, kHeight = 240, kStripes = 8;

// The preview's window: memory surfaces, the last picture shown kept.
class CShownWindow : public IPlayerWindow {
 public:
  void GetClientSize(int* width, int* height) override {
    *width = kWidth;
    *height = kHeight;
  }
  bool CanBlitFourCC() override { return false; }
  std::unique_ptr<CBaseImage> CreateSurface(int width, int height, bool, bool) override {
    return std::make_unique<CImageBuffer>(width, height, 32);
  }
  bool IsLost(CBaseImage&) override { return false; }
  void Present(CBaseImage& surface, const RECT&, const RECT&) override {
    BYTE* bits = nullptr;
    if (FAILED(surface.LockBits(&bits)) || bits == nullptr) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_width = surface.GetWidth();
    m_height = surface.GetHeight();
    m_luma.assign(static_cast<std::size_t>(m_width) * m_height, 0);
    for (int row = 0; row < m_height; ++row) {
      const BYTE* p = bits + row * surface.GetPitch();
      for (int x = 0; x < m_width; ++x, p += 4) {
        m_luma[static_cast<std::size_t>(row) * m_width + x] =
            static_cast<std::uint8_t>((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
      }
    }
    surface.UnlockBits();
  }
  RECT PresentFitted(CBaseImage& surface, const RECT& target, int, int) override {
    Present(surface, RECT{}, target);
    return target;
  }
  void FillBands(const RECT&, const RECT&) override {}
  void RequestPaint() override {}
  void Notify(WPARAM, LPARAM) override {}

  // The frame number the stripes of the last picture shown say; -1 when a
  // stripe is neither black nor white (no clip frame is shown).
  int ShownNumber() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_luma.empty()) return -1;
    int number = 0;
    for (int k = 0; k < kStripes; ++k) {
      double sum = 0;
      int count = 0;
      const int x0 = (2 * k + 1) * m_width / (2 * kStripes);
      for (int row = m_height / 4; row < 3 * m_height / 4; ++row) {
        for (int x = x0 - 4; x <= x0 + 4; ++x, ++count) sum += m_luma[static_cast<std::size_t>(row) * m_width + x];
      }
      const double mean = sum / count;
      if (mean > 60 && mean < 190) return -1;
      if (mean >= 190) number |= 1 << k;
    }
    return number;
  }

 private:
  std::mutex m_mutex;
  int m_width = 0, m_height = 0;
  std::vector<std::uint8_t> m_luma;
};

// The clip (as I and P pictures, or with B pictures in open GOPs, and
// trimmed to start at its frame 30) behind a 2 s picture, the preview
// sought into it.
TEST(PreviewSeek, ASeekIntoAVideoClipShowsTheClipsFrameAtThatTime) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    const char* name;
    std::vector<std::string> coding;
    int trimIn;  // ms
  } cases[] = {
      {"I and P pictures", {"-q:v", "2"}, 0},
      {"B pictures", {"-q:v", "2", "-bf", "2"}, 0},
      {"trimmed", {"-q:v", "2", "-bf", "2", "-g", "15"}, 1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = corvala::testing::MakeTempDir("preview_seek");
    const std::string clipPath = (folder / "numbered.mpg").string();
    const std::string stripes = "nullsrc=s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                ":r=30000/1001,geq=lum='if(mod(floor(N/pow(2\\,floor(X*" +
                                std::to_string(kStripes) + "/W)))\\,2)\\,235\\,16)':cb=128:cr=128";
    std::vector<std::string> arguments{"-loglevel", "error", "-y", "-f", "lavfi", "-i", stripes, "-f", "lavfi", "-i",
                                       "sine=frequency=1000:sample_rate=48000", "-t", "6", "-c:v", "mpeg2video"};
    arguments.insert(arguments.end(), c.coding.begin(), c.coding.end());
    for (const char* more : {"-aspect", "4:3", "-c:a", "mp2", "-f", "mpeg"}) arguments.push_back(more);
    arguments.push_back(clipPath);
    ASSERT_EQ(corvala::testing::RunProcess("/usr/bin/ffmpeg", arguments), 0);

    // A picture (2 s), then the clip (4 s).
    CImageBuffer grey(kWidth, kHeight, 24);
    FillImageRect(grey, 0, 0, kWidth, kHeight, 0x808080);
    const std::string picturePath = (folder / "grey.bmp").string();
    ASSERT_TRUE(SaveImageFile(picturePath.c_str(), grey, 0));
    CStoryProject project;
    auto picture = std::make_unique<CPictureClip>(picturePath);
    picture->duration = 2000;
    ASSERT_GE(project.InsertClip(std::move(picture), 0), 0);
    auto video = std::make_unique<CVideoClip>(clipPath, 0, 4000);
    ASSERT_TRUE(video->IsValid());
    video->SetTrim(c.trimIn, 4000);
    video->duration = 4000;
    ASSERT_GE(project.InsertClip(std::move(video), 1), 0);
    project.UpdateLength();
    const int clipStart = project.GetClip(1)->start;
    ASSERT_EQ(clipStart, 2000);

    auto window = std::make_shared<CShownWindow>();
    CStoryPreviewControl panel(MakeMediaPreviewPlayerFactory([window] {
      PlayerServices services;
      services.window = window;
      services.clock = std::make_shared<CMonotonicClock>();
      return services;
    }));
    ASSERT_TRUE(panel.SetSource(&project, kWidth, kHeight, 1, 1));

    // Times into the clip (ms), in the order a user might drag the slider:
    // its first frame, just before and after its second, on, back, from the
    // picture, and near its end. Frame k of the file begins at k x 1001 / 30
    // ms; the picture shown is the last one begun at the time.
    const int offsets[] = {0, 33, 34, 500, 1000, 1500, 400, 120, -1000, 700, 0, 2002, 3500, 3950, 35};
    for (const int offset : offsets) {
      const int at = clipStart + offset;
      SCOPED_TRACE(testing::Message() << "seek to " << at << " ms");
      ASSERT_EQ(panel.Seek(at, 2), 1);
      if (offset < 0) {
        EXPECT_EQ(window->ShownNumber(), -1) << "the picture before the clip";
        continue;
      }
      const int expected = static_cast<int>(std::floor((c.trimIn + offset) * 30.0 / 1001.0 + 1e-9));
      EXPECT_EQ(window->ShownNumber(), expected);
    }
  }
}

}  // namespace
