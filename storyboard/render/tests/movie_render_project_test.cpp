// A storyboard project as a user makes one - three photos, an MPEG-2 clip
// with a moving test pattern and a 1 kHz tone (made by ffmpeg), a
// transition, a title and 440 Hz music - rendered by the render session
// and read back by ffmpeg, as the MPEG file and again as the title set of
// a DVD-Video folder the part was authored into: every picture decoded and
// compared with the frame the storyboard's preview player shows at the
// same time, each clip where it belongs, the video clip moving, and the
// sound to the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "components/authoring/disc_authoring_job.h"
#include "components/authoring/elementary_remux.h"
#include "imaging/model/image_buffer.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/transition_clip.h"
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

struct ProjectFiles {
  std::vector<std::string> photos;
  std::string video;
  std::string music;
};

// Three photos of 640 x 480 with little in common, a 5 s NTSC MPEG-2
// program stream (4:3) of ffmpeg's moving test pattern with a 1 kHz tone,
// and 7 s of a 440 Hz tone.
bool WriteProjectFiles(const fs::path& folder, ProjectFiles* files) {
  const char* sources[] = {"gradients=s=640x480:seed=7", "smptebars=s=640x480", "mandelbrot=s=640x480"};
  int n = 0;
  for (const char* source : sources) {
    const std::string photo = (folder / ("photo" + std::to_string(++n) + ".jpg")).string();
    if (!movie_test::Ffmpeg({"-f", "lavfi", "-i", source, "-frames:v", "1", "-q:v", "2", photo})) return false;
    files->photos.push_back(photo);
  }
  files->video = (folder / "clip.mpg").string();
  if (!movie_test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
               "sine=frequency=1000:sample_rate=48000", "-t", "5", "-c:v", "mpeg2video", "-b:v", "6M", "-aspect",
               "4:3", "-c:a", "mp2", "-b:a", "192k", "-f", "mpeg", files->video})) {
    return false;
  }
  files->music = (folder / "music.wav").string();
  return movie_test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=7", "-ac", "2", files->music});
}

// Photo 1 (3 s, titled), a 1 s transition into photo 2 (3 s), the video
// clip (4 s), photo 3 (3 s): 12 s, with the music under all of it in two
// pieces (7 s, then 5 s of the same tone).
struct ProjectLayout {
  int videoStart = 0;
  int videoEnd = 0;
  // The middle of each photo clip.
  std::vector<int> photoMiddles;
};

bool BuildProject(CStoryProject& project, const ProjectFiles& files, ProjectLayout* layout) {
  auto photo = [&](int index) {
    auto clip = std::make_unique<CPictureClip>(files.photos[static_cast<std::size_t>(index)]);
    clip->duration = 3000;
    return clip;
  };
  if (project.InsertClip(photo(0), 0) < 0 || project.InsertClip(photo(1), 1) < 0) return false;
  auto video = std::make_unique<CVideoClip>(files.video, 0, 4000);
  if (!video->IsValid()) return false;
  video->SetTrim(0, 4000);
  video->duration = 4000;
  if (project.InsertClip(std::move(video), 2) < 0 || project.InsertClip(photo(2), 3) < 0) return false;
  auto fade = std::make_unique<CTransitionClip>(20);
  fade->duration = 1000;
  if (project.InsertTransition(std::move(fade), 1) < 0) return false;
  auto title = std::make_unique<CClipTitle>(35);
  title->SetTextColor(RGB(255, 255, 0));
  title->SetBackColor(RGB(0, 0, 128));
  title->SetTextLine("Summer by the lake", 0);
  title->SetTiming(3000, 40);
  if (project.SetClipTitle(0, std::move(title)) < 0) return false;
  for (const int start : {0, 7000}) {
    auto music = std::make_unique<CMusicClip>(files.music);
    music->start = start;
    music->duration = std::min(7000, 12000 - start);
    if (project.AddMusic(std::move(music)) < 0) return false;
  }
  project.UpdateLength();
  for (int i = 0; i < project.GetClipCount(); ++i) {
    CTimelineElement* clip = project.GetClip(i);
    if (clip->kind == kKindVideoClip) {
      layout->videoStart = clip->start;
      layout->videoEnd = clip->End();
    } else {
      layout->photoMiddles.push_back(clip->start + clip->duration / 2);
    }
  }
  return true;
}

class MovieRenderProjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    movie_test::RegisterRecorderServers();
    InstallQtTitleRasterizer();
  }
};

TEST_F(MovieRenderProjectTest, EveryClipOfTheProjectIsInTheMovieAsThePreviewShowsIt) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path folder = corvala::testing::MakeTempDir("project_movie");
  ProjectFiles files;
  ASSERT_TRUE(WriteProjectFiles(folder, &files));
  CStoryProject project;
  ProjectLayout layout;
  ASSERT_TRUE(BuildProject(project, files, &layout));
  const int length = project.GetDuration();
  ASSERT_EQ(length, 12000);

  COutputPreset preset{};
  MakeFullD1Preset(&preset, false, 0);
  const fs::path movie = folder / "movie.mpg";
  ASSERT_EQ(movie_test::RenderMovie(project, preset, movie), 1);
  const double fps = preset.frameRate;
  auto timeOf = [fps](int frame) { return static_cast<int>(frame / fps * 1000.0); };
  auto frameNear = [fps](int ms) { return static_cast<int>(std::lround(ms * fps / 1000.0)); };

  // The movie is seen 4:3, as the preview shows the project in a window of
  // 640 x 480: both are compared at that size.
  constexpr int kWidth = 640, kHeight = 480;
  // Once a second: the preview's frame at s + 480 ms (its frames are 40 ms
  // apart) and the movie's frame nearest that time.
  std::set<int> previewTimes;
  std::map<int, int> previewTimeOfFrame;
  for (int at = 480; at < length; at += 1000) {
    previewTimes.insert(at);
    previewTimeOfFrame[frameNear(at)] = at;
  }
  // Within the video clip, every tenth frame: the clip's own picture.
  std::map<int, int> clipFrameOf;
  for (int k = frameNear(layout.videoStart) + 3; timeOf(k) < layout.videoEnd - 100; k += 10) {
    clipFrameOf[k] = frameNear(timeOf(k) - layout.videoStart);
  }
  // The middle of each photo.
  std::map<int, int> photoOfFrame;
  for (std::size_t i = 0; i < layout.photoMiddles.size(); ++i) photoOfFrame[frameNear(layout.photoMiddles[i])] = static_cast<int>(i);

  const std::map<int, Luma> preview = movie_test::PreviewFrames(project, kWidth, kHeight, previewTimes);
  ASSERT_EQ(preview.size(), previewTimes.size());
  std::vector<Luma> photos;
  for (const std::string& photo : files.photos) photos.push_back(movie_frames::FirstPicture(photo, kWidth, kHeight));

  // What a written movie shows and plays: every second as the preview shows
  // it, each photo in its place, the video clip playing, the sound to the
  // end.
  const auto check = [&](const std::string& file) {
    SCOPED_TRACE(file);
    std::map<int, Luma> kept;
    const int pictures = movie_frames::ForEachPicture(file, kWidth, kHeight, [&](int index, const Luma& luma) {
      if (previewTimeOfFrame.count(index) || clipFrameOf.count(index) || photoOfFrame.count(index)) kept[index] = luma;
    });
    EXPECT_NEAR(pictures, length / 1000.0 * fps, 2);

    // Every second as the preview shows it.
    for (const auto& [index, at] : previewTimeOfFrame) {
      ASSERT_TRUE(kept.count(index)) << "frame " << index;
      const double psnr = movie_frames::Psnr(kept[index], preview.at(at));
      std::printf("%5d ms: frame %d against the preview PSNR-Y %.1f dB\n", at, index, psnr);
      EXPECT_GT(psnr, 30.0) << "frame " << index << " against the preview at " << at << " ms";
    }
    // Each photo in its place: its middle frame is its own photo, not another.
    // Compared below the top quarter, where photo 1's title lies (its box
    // alone would take photo 1 further from its frame than a photo of the
    // other two).
    const auto belowTitle = [](const Luma& luma) {
      Luma part = luma;
      const std::size_t skipped = static_cast<std::size_t>(luma.width) * (luma.height / 4);
      part.height = luma.height - luma.height / 4;
      part.y.assign(luma.y.begin() + static_cast<std::ptrdiff_t>(skipped), luma.y.end());
      return part;
    };
    for (const auto& [index, photo] : photoOfFrame) {
      for (std::size_t other = 0; other < photos.size(); ++other) {
        if (static_cast<int>(other) == photo) continue;
        const Luma shown = belowTitle(kept[index]);
        const double own = movie_frames::Psnr(shown, belowTitle(photos[static_cast<std::size_t>(photo)]));
        const double wrong = movie_frames::Psnr(shown, belowTitle(photos[other]));
        EXPECT_GT(own, wrong + 10) << "photo " << photo + 1 << " at frame " << index << " against photo " << other + 1;
      }
    }
    // The video clip plays: each sampled frame is the clip's picture at that
    // point of the clip, and not the one ten frames before or after.
    std::map<int, Luma> clip;
    movie_frames::ForEachPicture(files.video, kWidth, kHeight, [&](int index, const Luma& luma) {
      for (const auto& [frame, own] : clipFrameOf) {
        if (std::abs(index - own) == 10 || index == own) clip[index] = luma;
      }
    });
    for (const auto& [index, own] : clipFrameOf) {
      ASSERT_TRUE(clip.count(own)) << own;
      const double psnr = movie_frames::Psnr(kept[index], clip[own]);
      std::printf("frame %d against clip frame %d: PSNR-Y %.1f dB\n", index, own, psnr);
      EXPECT_GT(psnr, 30.0) << "frame " << index << " against clip frame " << own;
      for (const int neighbour : {own - 10, own + 10}) {
        if (clip.count(neighbour)) {
          const double other = movie_frames::Psnr(kept[index], clip[neighbour]);
          EXPECT_GT(psnr, other + 3) << index;
        }
      }
    }

    // The sound: the music to the end, the clip's tone within the clip.
    const int rate = 48000;
    const std::vector<std::int16_t> sound = movie_frames::DecodeSound(file, rate);
    EXPECT_NEAR(sound.size() / static_cast<double>(rate), length / 1000.0, 0.3);
    for (int at = 0; at + 500 <= length; at += 500) {
      const std::size_t begin = static_cast<std::size_t>(at) * rate / 1000, end = begin + rate / 2;
      const double music = movie_frames::TonePower(sound, begin, end, rate, 440);
      const double tone = movie_frames::TonePower(sound, begin, end, rate, 1000);
      const double other = movie_frames::TonePower(sound, begin, end, rate, 700);
      EXPECT_GT(music, 1e-4) << "no music at " << at << " ms";
      EXPECT_GT(music, 100 * other) << at << " ms";
      const bool inClip = at >= layout.videoStart + 200 && at + 500 <= layout.videoEnd - 200;
      if (inClip) {
        EXPECT_GT(tone, 100 * other) << "no clip sound at " << at << " ms";
      }
    }
  };
  check(movie.string());

  // The same movie as the DVD output step writes it: the part remultiplexed
  // and authored into a DVD-Video image, whose title set's VOB is the movie
  // again.
  if (!corvala::testing::HaveTool("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
  CDiscAuthoringJob job;
  job.SetImageFolder((folder / "images").string());
  ASSERT_TRUE(job.SetKind(3));
  ASSERT_TRUE(job.Begin((folder / "work").string(), "", nullptr, nullptr));
  const SProgramStreamParts parts = SplitProgramStream(corvala::testing::ReadFileBytes(movie));
  job.AddVideo(parts.video.data(), parts.video.size());
  job.AddAudio(parts.audio.data(), parts.audio.size());
  ASSERT_TRUE(job.EndTitle("Movie", {})) << job.Trace();
  ASSERT_TRUE(job.FinalWrite("Movie", "")) << job.Trace();
  const std::string vob = (folder / "VTS_01_1.VOB").string();
  ASSERT_EQ(std::system(("isoinfo -i '" + job.ImagePath() + "' -x '/VIDEO_TS/VTS_01_1.VOB;1' > '" + vob + "'").c_str()),
            0);
  check(vob);
}

// Five solid photos of distinct brightness, 2 s each, joined by 0.5 s
// fades, rendered as a PAL DVD movie: the movie holds exactly the frames
// the timeline engine gives for the storyboard, one for one (the mean
// brightness of every picture against the engine's frame of the same
// number, so a frame dropped or repeated anywhere, at a clip boundary or
// inside a fade, moves every picture after it by a step of the fade), and
// each photo fills the whole range of frames where it plays alone.
TEST_F(MovieRenderProjectTest, EveryFrameOfTheStoryboardIsInTheMovieInItsPlace) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path folder = corvala::testing::MakeTempDir("frame_exact_movie");
  // Luma 16, 186, 84, 224 and 121: neighbours differ by 100 levels and
  // more, so a fade moves by 8 levels and more a frame; any two photos lie
  // 35 and more apart. A picture of the movie comes within 2 levels of the
  // engine's (the coding, and the colour conversions there and back), so
  // a picture one frame off in a fade is far outside kLevels.
  const char* colours[] = {"0x101010", "0xF0B060", "0x2060A0", "0xE0E0E0", "0xC06040"};
  constexpr double kLevels = 3.5;
  std::vector<std::string> photos;
  for (const char* colour : colours) {
    const std::string photo = (folder / ("photo" + std::to_string(photos.size()) + ".jpg")).string();
    ASSERT_TRUE(movie_test::Ffmpeg({"-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=640x480", "-frames:v",
                                    "1", "-q:v", "2", photo}));
    photos.push_back(photo);
  }
  constexpr int kClipMs = 2000, kFadeMs = 500;
  const auto build = [&](CStoryProject& project) {
    for (std::size_t i = 0; i < photos.size(); ++i) {
      auto clip = std::make_unique<CPictureClip>(photos[i]);
      clip->duration = kClipMs + (i > 0 ? kFadeMs : 0);
      if (project.InsertClip(std::move(clip), static_cast<int>(i)) < 0) return false;
      if (i == 0) continue;
      auto fade = std::make_unique<CTransitionClip>(20);
      fade->duration = kFadeMs;
      if (project.InsertTransition(std::move(fade), static_cast<int>(i)) < 0) return false;
    }
    project.UpdateLength();
    return true;
  };
  CStoryProject project;
  ASSERT_TRUE(build(project));
  const int length = project.GetDuration();
  ASSERT_EQ(length, static_cast<int>(photos.size()) * kClipMs);

  COutputPreset preset{};
  MakeFullD1Preset(&preset, true, 0);
  const int width = static_cast<int>(preset.width), height = static_cast<int>(preset.height);
  const double fps = preset.frameRate;
  const int frames = static_cast<int>(std::lround(length / 1000.0 * fps));

  // The engine's frames of the same storyboard, pulled as the render
  // session pulls them: Update, then RenderFrame, until the end.
  const auto meanOf = [](const Luma& luma) {
    double sum = 0;
    for (std::uint8_t y : luma.y) sum += y;
    return luma.y.empty() ? -1.0 : sum / static_cast<double>(luma.y.size());
  };
  std::vector<double> engine;
  {
    CStoryProject reference;
    ASSERT_TRUE(build(reference));
    reference.Open(0, &preset, 0, 0, nullptr, nullptr);
    ASSERT_GT(reference.Start(0, 0, 1, 1), 0);
    reference.Seek(0);
    CImageBuffer frame(width, height, 32);
    std::vector<BYTE> audio(CMovieRenderSession::kAudioBufferBytes);
    for (int calls = 0; calls < 4 * frames; ++calls) {
      int produced = 0, audioBytes = 0, reserved = 0, timeMs = 0, unchanged = 0, interval = 0;
      reference.Update();
      const int rendered = reference.RenderFrame(&frame, &produced, audio.data(), static_cast<int>(audio.size()),
                                                 &audioBytes, &reserved, &timeMs, &unchanged, &interval);
      if (rendered < 0 || (!produced && audioBytes <= 0)) break;
      if (produced) engine.push_back(meanOf(movie_frames::LumaOfBgra(frame.GetBits(), width, height, frame.GetPitch())));
      if (timeMs >= length) break;
    }
  }
  ASSERT_EQ(static_cast<int>(engine.size()), frames);

  const fs::path movie = folder / "movie.mpg";
  ASSERT_EQ(movie_test::RenderMovie(project, preset, movie), 1);
  std::vector<double> shown;
  movie_frames::ForEachPicture(movie.string(), width, height,
                               [&](int, const Luma& luma) { shown.push_back(meanOf(luma)); });
  ASSERT_EQ(static_cast<int>(shown.size()), frames);
  for (int k = 0; k < frames; ++k) {
    EXPECT_NEAR(shown[static_cast<std::size_t>(k)], engine[static_cast<std::size_t>(k)], kLevels) << "frame " << k;
  }
  // Each photo alone: from the end of the fade into it to the start of the
  // fade out of it, every frame shows the photo at one level, that of the
  // engine's picture of it, which is nearest this photo's own brightness
  // (read by ffmpeg from the file, whose conversion of the picture differs
  // from ours by a few levels).
  std::vector<double> own;
  for (const std::string& photo : photos) own.push_back(meanOf(movie_frames::FirstPicture(photo, width, height)));
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const int from = static_cast<int>(i) * kClipMs, to = from + kClipMs - (i + 1 < photos.size() ? kFadeMs : 0);
    const int first = static_cast<int>(std::ceil(from * fps / 1000.0));
    const int last = static_cast<int>(std::ceil(to * fps / 1000.0)) - 1;
    ASSERT_LT(last, frames);
    const double level = engine[static_cast<std::size_t>((first + last) / 2)];
    for (std::size_t other = 0; other < photos.size(); ++other) {
      if (other == i) continue;
      EXPECT_LT(std::abs(level - own[i]), std::abs(level - own[other])) << "photo " << i << " against " << other;
    }
    for (int k = first; k <= last; ++k) {
      EXPECT_NEAR(shown[static_cast<std::size_t>(k)], level, kLevels) << "photo " << i << " at frame " << k;
    }
  }
}

// The same project gives the same movie, byte for byte, render after
// render: as a PAL movie, whose 25 frames a second take the NTSC clip's
// pictures at their times (passing over one in six), and as an NTSC one.
// Each movie holds all its pictures and the whole sound.
TEST_F(MovieRenderProjectTest, TheSameProjectGivesTheSameMovie) {
  if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path folder = corvala::testing::MakeTempDir("same_movie");
  ProjectFiles files;
  ASSERT_TRUE(WriteProjectFiles(folder, &files));
  CStoryProject project;
  ProjectLayout layout;
  ASSERT_TRUE(BuildProject(project, files, &layout));
  const int length = project.GetDuration();
  for (const bool pal : {true, false}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    COutputPreset preset{};
    MakeFullD1Preset(&preset, pal, 0);
    std::vector<std::uint8_t> first;
    for (int run = 0; run < 2; ++run) {
      const fs::path movie = folder / ((pal ? "pal" : "ntsc") + std::to_string(run) + ".mpg");
      ASSERT_EQ(movie_test::RenderMovie(project, preset, movie), 1);
      std::vector<std::uint8_t> bytes = corvala::testing::ReadFileBytes(movie);
      ASSERT_GT(bytes.size(), 100000u);
      if (run == 0) {
        const int pictures = movie_frames::ForEachPicture(movie.string(), 64, 48, [](int, const Luma&) {});
        EXPECT_NEAR(pictures, length / 1000.0 * preset.frameRate, 2);
        const std::vector<std::int16_t> sound = movie_frames::DecodeSound(movie.string(), 48000);
        EXPECT_NEAR(sound.size() / 48000.0, length / 1000.0, 0.3);
        first = std::move(bytes);
        continue;
      }
      ASSERT_EQ(bytes.size(), first.size());
      const auto differ = std::mismatch(first.begin(), first.end(), bytes.begin());
      EXPECT_TRUE(differ.first == first.end()) << "first difference at byte " << (differ.first - first.begin());
    }
  }
}

}  // namespace
