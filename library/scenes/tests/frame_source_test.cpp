// Scene detection over small clips made with ffmpeg: cuts between still
// segments, a clip without cuts, a cancelled run, large frames, a scene of
// one picture, and files that cannot be read.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/yuv_image.h"
#include "library/scenes/mpeg_frame_source.h"
#include "library/scenes/quicktime_frame_source.h"
#include "library/scenes/video_frame_source_factory.h"
#include "library/scenes/video_item_frame_source.h"
#include "components/media/tests/media_test_files.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTestMedia;

// At the 25 pictures a second of most clips here, a group of 12 pictures lasts 480 ms. A reader
// that looks only at the first picture of each group therefore sees a change up to 480 ms late,
// and the time ranges in the tests leave room for that.
constexpr const char* kMpegOptions = "-c:v mpeg2video -g 12 -bf 2 -b:v 2M -f vob";
constexpr const char* kAviOptions = "-c:v mpeg4 -g 12 -q:v 3";
constexpr const char* kMovOptions = "-c:v mpeg4 -g 12 -q:v 3 -f mov";

// A lavfi graph of still segments (source, seconds) joined one after another.
std::string Segments(int width, int height, int fps, const std::vector<std::pair<std::string, double>>& parts) {
  // For the source "smptebars" with 2 seconds the first chain reads
  // "smptebars=s=352x288:r=25:d=2.000000,format=yuv420p[s0];". The labels collected beside it,
  // "[s0][s1][s2]", then name the inputs of the closing concat filter in playing order.
  std::string graph;
  std::string labels;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A lavfi source takes its first option after "=" and further ones after ":". "color=c=blue"
    // already has an option, so the size must follow with ":", while a bare "rgbtestsrc" still
    // needs the "=".
    const std::string separator = parts[i].first.find('=') == std::string::npos ? "=" : ":";
    // All segments get the same size, rate and pixel format because concat joins only matching
    // inputs; without the format filter rgbtestsrc would deliver RGB beside the YUV of the others.
    graph += parts[i].first + separator + "s=" + std::to_string(width) + "x" + std::to_string(height) +
             ":r=" + std::to_string(fps) + ":d=" + std::to_string(parts[i].second) + ",format=yuv420p[s" +
             std::to_string(i) + "];";
    labels += "[s" + std::to_string(i) + "]";
  }
  graph += labels + "concat=n=" + std::to_string(parts.size());
  return "-f lavfi -i \"" + graph + "\"";
}

// Six seconds with cuts at 2000 and 4000 ms: colour bars, plain blue, then the RGB test pattern.
// The file name depends on the extension alone, so one extension must always go with the same
// options; two option sets would share a name.
std::string CutsClip(const std::string& extension, const char* options) {
  return MakeTestMedia("cuts" + extension,
                       Segments(352, 288, 25, {{"smptebars", 2}, {"color=c=blue", 2}, {"rgbtestsrc", 2}}) + " " +
                           options);
}

std::vector<std::unique_ptr<CImageHolder>> AllScenes(CVideoFrameSource& source) {
  std::vector<std::unique_ptr<CImageHolder>> scenes;
  while (auto scene = source.NextScene()) {
    scenes.push_back(std::move(scene));
    // Ends the loop for a source that never returns null. The break comes after the 101st scene is
    // stored, so a caller can tell such a run from a normal one by a size above 100.
    if (scenes.size() > 100) break;
  }
  return scenes;
}

// The range is given as start and length, not start and end: 2000 and 4000 cover the video up to
// 6000 ms. The last argument, the time passed over after a cut, is 0 here; the skip test calls the
// factory itself to set it.
std::unique_ptr<CVideoFrameSource> Open(const std::string& path, IFrameSourceProgress* progress, int lengthMs,
                                        int startMs = 0) {
  return CreateVideoFrameSource(path, progress, 96, 96, startMs, lengthMs, 0);
}

// The blue and red of the centre pixel of a scene picture (RGB) or its Cb
// and Cr (YUV).
std::pair<int, int> CentreBlueRed(CBaseImage& picture) {
  const int x = picture.GetWidth() / 2, y = picture.GetHeight() / 2;
  if (auto* yuv = dynamic_cast<CYuvImage*>(&picture)) {
    // The chroma planes have half the width and height of the picture, so both coordinates are
    // halved. In a 176 x 144 picture the centre is x 88, y 72, which is row 36, column 44 of the
    // plane.
    const std::int64_t at = (y / 2) * yuv->GetUPitch() + x / 2;
    return {yuv->GetUPlane()[at], yuv->GetVPlane()[at]};
  }
  // The cast to a reference throws std::bad_cast for any other picture class, so an unexpected
  // type fails the test instead of being read with the wrong layout.
  auto& rgb = dynamic_cast<CImageBuffer&>(picture);
  const BYTE* pixel = rgb.GetBits() + y * rgb.GetPitch() + x * rgb.GetBytesPerPixel();
  // Pixels are stored blue first, so byte 0 is blue and byte 2 is red.
  return {pixel[0], pixel[2]};
}

// Keeps every progress report and can ask for a cancel by returning false from one chosen report.
// The default of -1 never matches a count, so such a recorder lets the run go to its end.
class Recorder : public IFrameSourceProgress {
 public:
  explicit Recorder(int cancelAt = -1) : m_cancelAt(cancelAt) {}
  bool Report(int elapsedMs, int lengthMs) override {
    reports.push_back({elapsedMs, lengthMs});
    // The report is stored before the comparison, so the count starts at 1 and the cancelling
    // report is kept too: with Recorder(1) the first call returns false and leaves one entry.
    return static_cast<int>(reports.size()) != m_cancelAt;
  }
  std::vector<std::pair<int, int>> reports;

 private:
  int m_cancelAt;
};

struct Format {
  const char* extension;
  const char* options;
};
// The three extensions lead the factory to its three different sources, so a test that loops over
// this table runs each of them on the same content.
const Format kFormats[] = {{".mpg", kMpegOptions}, {".avi", kAviOptions}, {".mov", kMovOptions}};

TEST(FrameSource, CutsBetweenStillSegments) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path = CutsClip(format.extension, format.options);
    ASSERT_FALSE(path.empty());
    Recorder progress;
    auto source = Open(path, &progress, 6000);
    ASSERT_NE(source, nullptr);
    const auto scenes = AllScenes(*source);
    ASSERT_EQ(scenes.size(), 3u);
    // Asking again after the end must give null again, not restart or fail.
    EXPECT_EQ(source->NextScene(), nullptr);
    EXPECT_EQ(scenes[0]->m_start, 0);
    // With samples every 480 ms the cut at 2000 is seen at 2400 and the one at 4000 at 4320. The
    // range also accepts a source that finds the cut at its true time.
    EXPECT_GE(scenes[1]->m_start, 1900);
    EXPECT_LE(scenes[1]->m_start, 2600);
    EXPECT_GE(scenes[2]->m_start, 3900);
    EXPECT_LE(scenes[2]->m_start, 4600);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      // Scenes must join without gap or overlap, and the last one must reach the end of the
      // requested range. Starts of 0, 2400 and 4320 would need lengths of 2400, 1920 and 1680.
      const int end = i + 1 < scenes.size() ? scenes[i + 1]->m_start : 6000;
      EXPECT_EQ(scenes[i]->m_start + scenes[i]->m_length, end) << i;
      ASSERT_NE(scenes[i]->m_picture, nullptr);
      EXPECT_EQ(scenes[i]->m_picture->GetWidth(), 176);
      EXPECT_EQ(scenes[i]->m_picture->GetHeight(), 144);
    }
    // The middle scene shows the blue segment.
    const auto [blue, red] = CentreBlueRed(*scenes[1]->m_picture);
    // The limits fit both picture kinds. Pure blue is near 255 and 0 in RGB, and about 240 and 110
    // as Cb and Cr, while a grey picture has both chroma values near 128 and fails.
    EXPECT_GT(blue, 200);
    EXPECT_LT(red, 140);
    ASSERT_FALSE(progress.reports.empty());
    for (std::size_t i = 1; i < progress.reports.size(); ++i) {
      // Elapsed time may repeat but not go back, and the length stays that of the request.
      EXPECT_GE(progress.reports[i].first, progress.reports[i - 1].first);
      EXPECT_EQ(progress.reports[i].second, 6000);
    }
  }
}

TEST(FrameSource, DetectionFromAStartTime) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path = CutsClip(format.extension, format.options);
    ASSERT_FALSE(path.empty());
    Recorder progress;
    auto source = Open(path, &progress, 4000, 2000);
    const auto scenes = AllScenes(*source);
    ASSERT_EQ(scenes.size(), 2u);
    // Scene starts are times in the whole video, not offsets from the start of detection.
    EXPECT_EQ(scenes[0]->m_start, 2000);
    const auto [blue, red] = CentreBlueRed(*scenes[0]->m_picture);
    EXPECT_GT(blue, 200);
    EXPECT_LT(red, 140);
    EXPECT_GE(scenes[1]->m_start, 3900);
    EXPECT_LE(scenes[1]->m_start, 4600);
    EXPECT_EQ(scenes[1]->m_start + scenes[1]->m_length, 6000);
    ASSERT_FALSE(progress.reports.empty());
    // Reports carry the length of the range, 4000, and not its end time of 6000.
    EXPECT_EQ(progress.reports.back().second, 4000);
  }
}

TEST(FrameSource, SkipPassesOverTimeAfterEveryCut) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path = CutsClip(format.extension, format.options);
    ASSERT_FALSE(path.empty());
    // Three seconds passed over after the first cut: the change at 2000 ms
    // is seen only from there on, and the next skip reaches the end.
    auto source = CreateVideoFrameSource(path, nullptr, 96, 96, 0, 6000, 3000);
    const auto scenes = AllScenes(*source);
    ASSERT_EQ(scenes.size(), 2u);
    // The 480 ms steps next to 3000 are 2880 and 3360, and both are accepted. Blue still shows at
    // either time, so the change from the bars is found there; the cut at 4000 falls into the
    // second skip, which leaves two scenes.
    EXPECT_GE(scenes[1]->m_start, 2500);
    EXPECT_LE(scenes[1]->m_start, 3600);
    EXPECT_EQ(scenes[1]->m_start + scenes[1]->m_length, 6000);
  }
}

TEST(FrameSource, ClipWithoutCutIsOneScene) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path =
        MakeTestMedia(std::string("still") + format.extension,
                      Segments(352, 288, 25, {{"smptebars", 4}}) + " " + format.options);
    ASSERT_FALSE(path.empty());
    auto source = Open(path, nullptr, 4000);
    const auto scenes = AllScenes(*source);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]->m_start, 0);
    EXPECT_EQ(scenes[0]->m_length, 4000);
    EXPECT_NE(scenes[0]->m_picture, nullptr);
    // Four seconds at 480 ms give about nine samples. This shows that the single scene comes from
    // comparing pictures and not from a run that stopped early.
    EXPECT_GT(source->GetSampleCount(), 4);
  }
}

TEST(FrameSource, CancelAtFirstReportGivesTheWholeClip) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path = CutsClip(format.extension, format.options);
    ASSERT_FALSE(path.empty());
    Recorder progress(1);
    auto source = Open(path, &progress, 6000);
    const auto scenes = AllScenes(*source);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]->m_start, 0);
    // A cancel does not lose the clip: the pending scene is stretched to the end of the range and
    // still has its picture.
    EXPECT_EQ(scenes[0]->m_length, 6000);
    ASSERT_NE(scenes[0]->m_picture, nullptr);
    EXPECT_EQ(scenes[0]->m_picture->GetWidth(), 176);
    // After a refusal the source must not report again.
    EXPECT_EQ(progress.reports.size(), 1u);
  }
}

TEST(FrameSource, CancelLaterEndsWithThePendingScene) {
  const std::string path = CutsClip(".avi", kAviOptions);
  ASSERT_FALSE(path.empty());
  // Samples every 480 ms: the first cut is seen at the sixth report
  // (2400 ms), the seventh cancels.
  Recorder progress(7);
  auto source = Open(path, &progress, 6000);
  const auto scenes = AllScenes(*source);
  ASSERT_EQ(scenes.size(), 2u);
  // The seventh report comes at 2880 ms, before the cut at 4000, so the second scene is the
  // pending one and takes all the remaining time.
  EXPECT_EQ(scenes[1]->m_start + scenes[1]->m_length, 6000);
}

// White to black over 720 x 576 pixels: the pixel-difference sum times the
// histogram change passes 32 bits, and a frame of one colour fills one
// histogram bin with more pixels than a 16-bit counter holds.
TEST(FrameSource, LargeFramesStillCut) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path =
        MakeTestMedia(std::string("large") + format.extension,
                      Segments(720, 576, 25, {{"color=c=white", 2}, {"color=c=black", 2}}) + " " + format.options);
    ASSERT_FALSE(path.empty());
    auto source = Open(path, nullptr, 4000);
    const auto scenes = AllScenes(*source);
    // The frame has 414720 pixels, against 65535 for a 16-bit counter. At a difference of 200 per
    // pixel the sum is about 83 million, and multiplied by a histogram change of 414720 it is near
    // 3.4 * 10^13. A wrapped value could fall below the cut threshold.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_GE(scenes[1]->m_start, 1900);
    EXPECT_LE(scenes[1]->m_start, 2600);
    for (const auto& scene : scenes) {
      ASSERT_NE(scene->m_picture, nullptr);
      // These pictures are a quarter of the frame size, where the 352 x 288 clips give half.
      EXPECT_EQ(scene->m_picture->GetWidth(), 180);
      EXPECT_EQ(scene->m_picture->GetHeight(), 144);
    }
  }
}

TEST(FrameSource, MpegSceneOfOnePictureLastsFortyMs) {
  // 50 pictures a second, every one an I picture: a scene of one picture is
  // 20 ms long.
  const std::string path = MakeTestMedia(
      "flash.mpg", Segments(352, 288, 50, {{"color=c=red", 1}, {"color=c=blue", 0.02}, {"color=c=green", 1}}) +
                       " -c:v mpeg2video -g 1 -bf 0 -b:v 2M -f vob");
  ASSERT_FALSE(path.empty());
  // The range is the exact clip length: 1000 ms of red, 20 ms of blue and 1000 ms of green.
  CMpegFrameSource source(path, nullptr, 96, 96, 0, 2020, 0);
  const auto scenes = AllScenes(source);
  ASSERT_EQ(scenes.size(), 3u);
  EXPECT_EQ(scenes[1]->m_start, 1000);
  // The length is raised to the minimum but the next start is not moved: this scene runs to 1040
  // while the following one starts at 1020. Scenes may therefore overlap here, unlike in the test
  // of ordinary cuts.
  EXPECT_EQ(scenes[1]->m_length, CMpegFrameSource::kMinSceneMs);
  EXPECT_EQ(scenes[2]->m_start, 1020);
}

// A program stream whose pictures grow midway (two files end to end) is
// read without passing the DC planes made for the first size, and the run
// ends with scenes that start where the stream starts.
TEST(FrameSource, MpegPictureSizeChangeEndsDetection) {
  const std::string small = MakeTestMedia(
      "grow-small.mpg", Segments(176, 144, 25, {{"color=c=red", 1}, {"color=c=blue", 1}}) + " " + kMpegOptions);
  // The time code makes the large clip begin at three seconds, past the end of the two-second
  // small one, so time does not fall back to zero at the join.
  const std::string large = MakeTestMedia(
      "grow-large.mpg", Segments(720, 576, 25, {{"smptebars", 1}, {"color=c=green", 1}}) + " " + kMpegOptions +
                            " -timecode 00:00:03:00");
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(large.empty());
  std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(small);
  const std::vector<std::uint8_t> tail = corvala::testing::ReadFileBytes(large);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  const std::string path = corvala::testing::WriteTempFile("grow.mpg", bytes).string();
  CMpegFrameSource source(path, nullptr, 96, 96, 0, 4000, 0);
  const auto scenes = AllScenes(source);
  ASSERT_GE(scenes.size(), 2u);
  EXPECT_EQ(scenes[0]->m_start, 0);
  for (const auto& scene : scenes) {
    ASSERT_NE(scene->m_picture, nullptr);
    // 88 is half the small width of 176. A picture taken from the 720-wide part would have another
    // width, so this shows that every scene picture comes from before the change.
    EXPECT_EQ(scene->m_picture->GetWidth(), 88);
    EXPECT_GE(scene->m_length, 0);
  }
}

// Damaged copies of a clip (cut short, bytes overwritten) end in a few
// scenes with sane times, never in a crash or a run without end.
TEST(FrameSource, DamagedClipsEndCleanly) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string path = CutsClip(format.extension, format.options);
    ASSERT_FALSE(path.empty());
    const std::vector<std::uint8_t> good = corvala::testing::ReadFileBytes(path);
    // The fixed seed gives the same damage on every run, so a failure can be repeated as long as
    // the clip itself is the same.
    std::mt19937 random(7);
    struct Damage {
      const char* name;
      std::size_t keep;  // bytes kept, 0 all
      int flips;
    };
    const Damage damages[] = {{"first half", good.size() / 2, 0},
                              {"first 3000 bytes", 3000, 0},
                              {"flipped bytes", 0, 200},
                              {"many flipped bytes", 0, 3000}};
    for (const Damage& damage : damages) {
      SCOPED_TRACE(damage.name);
      // A keep of 0 copies the whole file. Any other value must not exceed the file size, since
      // the end iterator is not checked.
      std::vector<std::uint8_t> bytes(good.begin(), damage.keep ? good.begin() + static_cast<std::ptrdiff_t>(damage.keep)
                                                                 : good.end());
      for (int i = 0; i < damage.flips; ++i) {
        // Whole bytes are overwritten, not single bits. A position can be drawn twice or receive
        // its old value, so the number of changed bytes is at most the number of flips.
        bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
      }
      // All damage cases of one format write the same file name. The source of the previous case
      // is destroyed at the end of its loop pass, before the file is written again.
      const std::string copy =
          corvala::testing::WriteTempFile(std::string("damaged") + format.extension, bytes).string();
      auto source = Open(copy, nullptr, 6000);
      ASSERT_NE(source, nullptr);
      const auto scenes = AllScenes(*source);
      // A run cut off by AllScenes arrives with 101 scenes and fails here.
      EXPECT_LE(scenes.size(), 100u);
      int last = -1;
      for (const auto& scene : scenes) {
        // Equal starts are accepted, only a step back in time fails. The initial -1 lets the first
        // scene start at 0.
        EXPECT_GE(scene->m_start, last);
        EXPECT_GE(scene->m_length, 0);
        last = scene->m_start;
      }
      EXPECT_EQ(source->NextScene(), nullptr);
    }
  }
}

TEST(FrameSource, UnreadableFilesGiveNoScenes) {
  const std::string garbage = corvala::testing::WriteTempFile("garbage.bin", std::string(4096, 'x')).string();
  const std::string missing = (corvala::testing::TestRoot() / "missing.mpg").string();
  for (const std::string& path : {garbage, missing}) {
    SCOPED_TRACE(path);
    // The sources are built directly because the factory would choose by extension, and each of
    // the three must cope with both files. Construction has to succeed even for a missing file;
    // the failure shows only as a null first scene.
    CMpegFrameSource mpeg(path, nullptr, 96, 96, 0, 1000, 0);
    EXPECT_EQ(mpeg.NextScene(), nullptr);
    CVideoItemFrameSource item(path, nullptr, 96, 96, 0, 1000, 0);
    EXPECT_EQ(item.NextScene(), nullptr);
    CQuickTimeFrameSource movie(path, nullptr, 96, 96, 0, 1000, 0);
    EXPECT_EQ(movie.NextScene(), nullptr);
  }
}

TEST(FrameSource, SourceChosenByExtension) {
  struct Case {
    const char* name;
    const char* kind;  // "" none
  };
  const Case cases[] = {{"a.mpg", "mpeg"},  {"a.MPEG", "mpeg"},   {"a.avi", "item"}, {"a.WMV", "item"},
                        {"a.asf", "item"},  {"a.vob", "item"},    {"a.DAT", "item"}, {"a.dvr-ms", "item"},
                        {"a.mov", "movie"}, {"a.Qt", "movie"},    {"a.mp4", ""},     {"noextension", ""}};
  for (const Case& c : cases) {
    // No file is written under these names here, so the choice must rest on the extension alone,
    // in any letter case, and creating a source must not need a readable file.
    auto source = Open((corvala::testing::TestRoot() / c.name).string(), nullptr, 1000);
    const std::string kind = c.kind;
    if (kind.empty()) {
      EXPECT_EQ(source, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(source, nullptr) << c.name;
    // Each line compares whether the cast worked with whether that kind was expected, so a wrong
    // class fails twice: once for the class it is and once for the class it should be.
    EXPECT_EQ(dynamic_cast<CMpegFrameSource*>(source.get()) != nullptr, kind == "mpeg") << c.name;
    EXPECT_EQ(dynamic_cast<CVideoItemFrameSource*>(source.get()) != nullptr, kind == "item") << c.name;
    EXPECT_EQ(dynamic_cast<CQuickTimeFrameSource*>(source.get()) != nullptr, kind == "movie") << c.name;
  }
}

}  // namespace
