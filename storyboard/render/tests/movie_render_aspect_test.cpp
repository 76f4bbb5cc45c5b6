// A DVD frame (720 x 480 NTSC, 720 x 576 PAL) is shown at 4:3 with pixels
// that are not square, while the preview shows its frames in square
// pixels: a project of a titled photo, a 3:2 square-pixel MPEG-2 clip and
// a 16:9 one (made by ffmpeg) rendered as an NTSC and a PAL DVD movie,
// decoded by ffmpeg and scaled to the 4:3 picture they are shown as, is
// what the preview shows - the title as tall and as wide, each clip
// letterboxed as in the preview, every picture above 30 dB against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "playback/engine/media_clip.h"
#include "playback/engine/video_clip.h"
#include "playback/titles/clip_title.h"
#include "playback/titles/qt_text/qt_title_rasterizer.h"
#include "storyboard/model/story_project.h"
#include "storyboard/render/output_presets.h"
#include "storyboard/render/tests/movie_frames.h"
#include "storyboard/render/tests/movie_test_support.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using movie_frames::Luma;

// The rows and columns holding pixels brighter than `level`; top > bottom
// when there are none.
struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Box BrightBox(const Luma& luma, int level) {
  Box box;
  for (int row = 0; row < luma.height; ++row) {
    for (int x = 0; x < luma.width; ++x) {
      if (luma.y[static_cast<std::size_t>(row) * luma.width + x] <= level) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, row);
      box.bottom = std::max(box.bottom, row);
    }
  }
  return box;
}

// The first and last rows whose mean is above black: the picture between
// a letterbox's bands.
std::pair<int, int> PictureRows(const Luma& luma) {
  int first = -1, last = -1;
  for (int row = 0; row < luma.height; ++row) {
    double sum = 0;
    for (int x = 0; x < luma.width; ++x) sum += luma.y[static_cast<std::size_t>(row) * luma.width + x];
    if (sum / luma.width <= 24) continue;
    if (first < 0) first = row;
    last = row;
  }
  return {first, last};
}

class MovieRenderAspectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    movie_test::RegisterRecorderServers();
    InstallQtTitleRasterizer();
  }
};

TEST_F(MovieRenderAspectTest, DvdFramesShowTitlesAndSquarePixelClipsAsThePreviewDoes) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path folder = corvala::testing::MakeTempDir("aspect_movie");
  // A flat photo, and two clips of still (softened) colour bars with square
  // pixels: 720 x 480 (3:2, aspect code 1) and 640 x 360 (16:9).
  const std::string photo = (folder / "flat.jpg").string();
  ASSERT_TRUE(movie_test::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x304050:s=640x480", "-frames:v", "1", "-q:v", "2",
                                  photo}));
  struct SClip {
    const char* source;
    std::string path;
    // The share of the 4:3 picture's height its shape fills.
    double height;
  } clips[] = {{"smptebars=s=720x480:rate=30000/1001,gblur=sigma=1.5", (folder / "wide32.mpg").string(), 8.0 / 9.0},
               {"smptehdbars=s=640x360:rate=30000/1001,gblur=sigma=1.5", (folder / "wide169.mpg").string(), 0.75}};
  for (const SClip& clip : clips) {
    ASSERT_TRUE(movie_test::Ffmpeg({"-f", "lavfi", "-i", clip.source, "-t", "3", "-c:v", "mpeg2video", "-q:v", "2",
                                    "-f", "mpeg", clip.path}));
  }

  // The titled photo, then each clip: 2 s each.
  CStoryProject project;
  auto picture = std::make_unique<CPictureClip>(photo);
  picture->duration = 2000;
  ASSERT_GE(project.InsertClip(std::move(picture), 0), 0);
  for (int i = 0; i < 2; ++i) {
    auto video = std::make_unique<CVideoClip>(clips[i].path, 0, 2000);
    ASSERT_TRUE(video->IsValid());
    video->SetTrim(0, 2000);
    video->duration = 2000;
    ASSERT_GE(project.InsertClip(std::move(video), i + 1), 0);
  }
  auto title = std::make_unique<CClipTitle>(8);
  title->SetTextColor(RGB(255, 255, 255));
  title->SetTextLine("Summer by the lake", 0);
  title->SetTiming(2000, 40);
  ASSERT_GE(project.SetClipTitle(0, std::move(title)), 0);
  project.UpdateLength();
  ASSERT_EQ(project.GetDuration(), 6000);

  // In the middle of the photo and of each clip.
  constexpr int kTitleAt = 1000;
  const std::map<int, int> clipAt{{3000, 0}, {5000, 1}};
  const std::set<int> times{kTitleAt, 3000, 5000};

  for (const bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    COutputPreset preset{};
    MakeFullD1Preset(&preset, pal, 0);
    // The picture a 4:3 screen shows of the frame, in square pixels: 640 x
    // 480 for NTSC, 768 x 576 for PAL (the same rows as the frame). The
    // preview in a window of that size.
    const int width = pal ? 768 : 640, height = pal ? 576 : 480;
    const std::map<int, Luma> preview = movie_test::PreviewFrames(project, width, height, times);
    ASSERT_EQ(preview.size(), times.size());
    // The title: white on the photo's grey-blue (luma about 61).
    const Box previewTitle = BrightBox(preview.at(kTitleAt), 160);
    ASSERT_GT(previewTitle.Height(), 20);
    ASSERT_GT(previewTitle.Width(), 200);

    const fs::path movie = folder / (pal ? "pal.mpg" : "ntsc.mpg");
    ASSERT_EQ(movie_test::RenderMovie(project, preset, movie), 1);
    // The movie's picture nearest each time, scaled to 4:3 as it is shown.
    std::map<int, int> timeOfFrame;
    for (const int at : times) timeOfFrame[static_cast<int>(std::lround(at * preset.frameRate / 1000.0))] = at;
    std::map<int, Luma> shown;
    movie_frames::ForEachPicture(movie.string(), width, height, [&](int index, const Luma& luma) {
      if (timeOfFrame.count(index)) shown[timeOfFrame[index]] = luma;
    });
    ASSERT_EQ(shown.size(), times.size());

    for (const int at : times) {
      const double psnr = movie_frames::Psnr(shown[at], preview.at(at));
      std::printf("%s %d ms: PSNR-Y %.1f dB against the preview\n", pal ? "PAL" : "NTSC", at, psnr);
      EXPECT_GT(psnr, 30.0) << at << " ms";
    }
    // The title as tall and as wide as in the preview, in the same place.
    const Box movieTitle = BrightBox(shown[kTitleAt], 160);
    std::printf("%s title: %d x %d at (%d, %d); preview %d x %d at (%d, %d)\n", pal ? "PAL" : "NTSC",
                movieTitle.Width(), movieTitle.Height(), movieTitle.left, movieTitle.top, previewTitle.Width(),
                previewTitle.Height(), previewTitle.left, previewTitle.top);
    EXPECT_NEAR(movieTitle.Height(), previewTitle.Height(), 2);
    EXPECT_NEAR(movieTitle.Width(), previewTitle.Width(), 4);
    EXPECT_NEAR(movieTitle.top, previewTitle.top, 2);
    EXPECT_NEAR(movieTitle.left, previewTitle.left, 3);
    // Each clip letterboxed by its own shape, as the preview shows it.
    for (const auto& [at, index] : clipAt) {
      const auto [first, last] = PictureRows(shown[at]);
      const auto [previewFirst, previewLast] = PictureRows(preview.at(at));
      std::printf("%s clip %d: rows %d..%d; preview %d..%d\n", pal ? "PAL" : "NTSC", index + 1, first, last,
                  previewFirst, previewLast);
      const double band = height * (1.0 - clips[index].height) / 2.0;
      EXPECT_NEAR(previewFirst, band, 2) << "clip " << index + 1;
      EXPECT_NEAR(previewLast, height - 1 - band, 2) << "clip " << index + 1;
      EXPECT_NEAR(first, previewFirst, 2) << "clip " << index + 1;
      EXPECT_NEAR(last, previewLast, 2) << "clip " << index + 1;
    }
  }
}

}  // namespace
