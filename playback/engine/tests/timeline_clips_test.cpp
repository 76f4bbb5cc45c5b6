// The clips: picture, text card, transition and music elements.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/effects/clip_effect.h"
#include "playback/engine/frame_chunker.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "testing/test_support.h"

namespace {

// Output format for 16-bit stereo; fields not set here stay zero.
COutputPreset Preset(int width, int height, double fps, int rate = 44100) {
  COutputPreset format{};
  format.width = static_cast<std::uint32_t>(width);
  format.height = static_cast<std::uint32_t>(height);
  format.frameRate = fps;
  format.audioRate = rate;
  format.channels = 2;
  format.bits = 16;
  format.streamChannels = 2;
  return format;
}

// Blue, green, red of the pixel (x, y) of a 32-bit image.
std::vector<int> PixelAt(CImageBuffer& image, int x, int y) {
  // Rows are stepped by the pitch, which need not equal four bytes times the width.
  const BYTE* p = image.GetBits() + y * image.GetPitch() + 4 * x;
  return {p[0], p[1], p[2]};
}

// Writes a one-colour picture to a temporary directory and returns its path. EXPECT_TRUE is used
// because the ASSERT macros return without a value and work only in void functions.
std::string SolidJpeg(const std::string& name, DWORD color) {
  CImageBuffer picture(64, 48, 32);
  FillImageRect(picture, 0, 0, 64, 48, color);
  const std::string path = (corvala::testing::MakeTempDir("clips") / name).string();
  EXPECT_TRUE(SaveImageFile(path.c_str(), picture, 95));
  return path;
}

// The path names no file, which shows that size, kind and format can be asked for without loading
// the picture.
TEST(MediaClipTest, SizeBeforeOpenAndNoStreamCopy) {
  CMediaClip clip("/nowhere/picture.jpg");
  int width = 0, height = 0;
  clip.GetFrameSize(&width, &height);
  EXPECT_EQ(width, 240);
  EXPECT_EQ(height, 320);
  EXPECT_EQ(clip.kind, kKindMediaClip);
  EXPECT_EQ(clip.IsStill(), 1);
  // The class code is compared with a plain number, so a changed constant shows up here.
  EXPECT_EQ(clip.GetClassCode(), 4);
  const COutputPreset format = Preset(720, 576, 25.0);
  EXPECT_EQ(clip.Open(1, &format, 0, -1, nullptr, nullptr), 0) << "a picture is never copied as a stream";
  EXPECT_EQ(clip.Open(0, &format, 0, -1, nullptr, nullptr), 1);
  EXPECT_EQ(clip.GetFrameInterval(), 40);
  COutputPreset own{};
  clip.GetOutputFormat(&own);
  EXPECT_EQ(own.sourceKind, 4);
  EXPECT_EQ(own.width, 720u);
}

// Renders one frame for each case. Only an existing picture in a clip that is not fixed shows; the
// other two cases still succeed, but in black.
TEST(MediaClipTest, RendersThePictureFixedBlackAndMissingBlack) {
  struct Row {
    const char* name;
    bool exists;
    int fixedFlag;
    std::vector<int> pixel;  // blue, green, red; -1 for "near red"
  };
  const std::string red = SolidJpeg("red.jpg", 0xFF0000);
  const Row rows[] = {
      {"picture", true, 0, {-1}},
      {"fixed", true, 1, {0, 0, 0}},
      {"missing", false, 0, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    CMediaClip clip(row.exists ? red : "/nowhere/missing.jpg");
    clip.fixed = row.fixedFlag;
    const COutputPreset format = Preset(64, 48, 25.0);
    ASSERT_EQ(clip.Open(0, &format, 0, -1, nullptr, nullptr), 1);
    ASSERT_EQ(clip.Start(0, 0, 1, 0), 1);
    CImageBuffer frame(64, 48, 32);
    // Fills the frame with a grey first, so black pixels prove that RenderFrame wrote them. In the
    // same way bytes starts at -1 shows that the 0 was stored.
    std::memset(frame.GetBits(), 0x55, static_cast<std::size_t>(frame.GetImageSize()));
    int produced = 0, bytes = -1;
    EXPECT_EQ(clip.RenderFrame(&frame, &produced, nullptr, 0, &bytes, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_NE(produced, 0) << row.name;
    EXPECT_EQ(bytes, 0) << row.name << ": a picture has no sound";
    const std::vector<int> pixel = PixelAt(frame, 32, 24);
    // JPEG is lossy, so red is checked with a margin, while black has to be exact.
    if (row.pixel[0] == -1) {
      EXPECT_LT(pixel[0], 16) << row.name;
      EXPECT_LT(pixel[1], 16) << row.name;
      EXPECT_GT(pixel[2], 240) << row.name;
    } else {
      EXPECT_EQ(pixel, row.pixel) << row.name;
    }
    // One frame at 25 fps moves the clock by 40 ms.
    EXPECT_EQ(clip.GetElapsed(), 40);
  }
}

// Follows a card without a title through opening, drawing and an effect.
TEST(StillElementTest, CardIsBlueAndTimed) {
  CTextClip card;
  EXPECT_EQ(card.kind, kKindStill);
  EXPECT_EQ(card.GetClassCode(), 6);
  const COutputPreset format = Preset(32, 16, 29.9697265625);
  EXPECT_EQ(card.Open(1, &format, 0, -1, nullptr, nullptr), 0);
  ASSERT_EQ(card.Open(0, &format, 0, -1, nullptr, nullptr), 1);
  // 1000 / 29.97 is about 33.4, cut to 33.
  EXPECT_EQ(card.GetFrameInterval(), 33);
  ASSERT_EQ(card.Start(0, 0, 1, 0), 1);
  CImageBuffer frame(32, 16, 32);
  int produced = 0;
  ASSERT_EQ(card.RenderFrame(&frame, &produced, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_NE(produced, 0);
  // Two opposite corners show that the background fills the whole frame; 200 is the blue byte,
  // which comes first.
  EXPECT_EQ(PixelAt(frame, 0, 0), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(PixelAt(frame, 31, 15), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(card.GetCurrentFrame(nullptr), -1);
  EXPECT_EQ(card.GetCurrentFrame(&frame), 1);
  // Still 33 from the one RenderFrame call, although GetCurrentFrame has drawn another frame
  // since.
  EXPECT_EQ(card.GetElapsed(), 33) << "GetCurrentFrame does not advance";
  card.SetEffect(std::make_unique<CClipEffect>(5));
  ASSERT_EQ(card.RenderFrame(&frame, &produced, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(PixelAt(frame, 3, 3), (std::vector<int>{66, 66, 66})) << "the grey effect: (200 + 0 + 0) / 3";
}

// Progress counts from 0 to 0x10000, the whole change, and the last frame within the duration has
// to reach it.
TEST(TransitionClipTest, ProgressRunsFromZeroToTheWholeChange) {
  struct Row {
    int duration;
    double fps;
    std::vector<int> progress;  // of the frames in order
  };
  // At 25 fps a frame lasts 40 ms. 120 ms hold three frames, at nothing, half and whole, and a
  // further frame stays at whole. Durations of one frame or less go straight to the whole change,
  // and 0 must not cause a division by zero.
  const Row rows[] = {
      {120, 25.0, {0, 0x8000, 0x10000, 0x10000}},
      {40, 25.0, {0x10000, 0x10000}},
      {20, 25.0, {0x10000}},
      {0, 25.0, {0x10000}},
  };
  for (const Row& row : rows) {
    CTransitionClip transition(20);
    transition.duration = row.duration;
    const COutputPreset format = Preset(8, 8, row.fps);
    ASSERT_EQ(transition.Open(0, &format, 0, -1, nullptr, nullptr), 1);
    ASSERT_EQ(transition.Start(0, 0, 1, 0), 1);
    for (int expected : row.progress) {
      // NextProgress tells the progress of the frame about to be drawn, so it is read before
      // RenderFrame, which moves the clock even without an image.
      EXPECT_EQ(transition.NextProgress(), expected) << row.duration;
      transition.RenderFrame(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
  CTransitionClip fade(20);
  fade.duration = 1000;
  const COutputPreset format = Preset(8, 8, 25.0);
  fade.Open(0, &format, 0, -1, nullptr, nullptr);
  fade.Start(0, 0, 1, 0);
  std::vector<int> seen;
  // 1000 ms at 25 fps are 25 frames, so the progress is spread over 24 steps.
  for (int frame = 0; frame < 25; ++frame) {
    seen.push_back(fade.NextProgress());
    fade.RenderFrame(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 0x10000) << "the 25th frame of a 1000 ms fade";
}

// Blends black into the value 200, so the progress can be read from a single byte.
TEST(TransitionClipTest, BlendsItsFramesAndReportsTheCurrentOne) {
  CTransitionClip transition(20);
  transition.duration = 120;
  const COutputPreset format = Preset(4, 2, 25.0);
  transition.Open(0, &format, 0, -1, nullptr, nullptr);
  transition.Start(0, 0, 1, 0);
  CImageBuffer from(4, 2, 32), to(4, 2, 32), frame(4, 2, 32);
  std::memset(from.GetBits(), 0, static_cast<std::size_t>(from.GetImageSize()));
  std::memset(to.GetBits(), 200, static_cast<std::size_t>(to.GetImageSize()));
  transition.SetFrames(&from, &to);
  EXPECT_EQ(transition.GetCurrentFrame(nullptr), -1);
  transition.RenderFrame(&frame, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(PixelAt(frame, 1, 1)[0], 0);
  // The first RenderFrame has moved the clock to 40 ms, the second of three frames, so the current
  // frame is the half blend: (0 + 200) / 2 = 100.
  EXPECT_EQ(transition.GetCurrentFrame(&frame), 1);
  EXPECT_EQ(PixelAt(frame, 1, 1)[0], 100) << "half way";
  EXPECT_EQ(transition.GetElapsed(), 40) << "the current frame does not advance";
  int width = 0, height = 0;
  transition.GetFrameSize(&width, &height);
  EXPECT_EQ(width, 4);
  COutputPreset own{};
  transition.GetOutputFormat(&own);
  EXPECT_EQ(own.sourceKind, 5);
}

// Every transition type draws its own frame through the clip: the frame
// half way is the one the transition object of that type composes.
TEST(TransitionClipTest, EveryTypeDrawsItsOwnFrame) {
  const int W = 48;
  const int H = 32;
  CImageBuffer from(W, H, 32), to(W, H, 32), frame(W, H, 32), expected(W, H, 32);
  // The factors 7 and 3 wrap around in a byte and give two uneven, different patterns, so a
  // shifted or swapped picture does not pass for the right one.
  for (std::int64_t i = 0; i < from.GetImageSize(); ++i) {
    from.GetBits()[i] = static_cast<BYTE>(i * 7);
    to.GetBits()[i] = static_cast<BYTE>(255 - i * 3);
  }
  for (int type = 0; type <= 58; ++type) {
    CTransitionClip transition(type);
    transition.duration = 120;
    const COutputPreset format = Preset(W, H, 25.0);
    transition.Open(0, &format, 0, -1, nullptr, nullptr);
    transition.Start(0, 0, 1, 0);
    transition.SetFrames(&from, &to);
    // This frame, at progress 0, is drawn only to move the clip on to the half way point.
    transition.RenderFrame(&frame, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(transition.NextProgress(), 0x8000);
    // Both images are cleared alike, so pixels that a transition leaves untouched compare equal
    // and the first frame's remains do not count.
    std::memset(expected.GetBits(), 0, static_cast<std::size_t>(expected.GetImageSize()));
    std::memset(frame.GetBits(), 0, static_cast<std::size_t>(frame.GetImageSize()));
    transition.RenderFrame(&frame, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    CreateTransition(type)->Apply(&from, &to, &expected, 0x8000);
    EXPECT_EQ(std::memcmp(frame.GetBits(), expected.GetBits(), static_cast<std::size_t>(frame.GetImageSize())), 0)
        << "type " << type;
  }
}

// Every effect type draws through the clip effect at the progress of its
// time.
TEST(ClipEffectDrawingTest, EveryTypeDrawsItsOwnEffect) {
  CImageBuffer source(40, 30, 32), drawn(40, 30, 32), expected(40, 30, 32);
  for (std::int64_t i = 0; i < source.GetImageSize(); ++i) source.GetBits()[i] = static_cast<BYTE>(i * 13);
  for (int type = 0; type <= 27; ++type) {
    // Two runs of a random effect would not give the same bytes, so these types are left out.
    if (type == 6 || type == 7) continue;  // random drops and flames
    CClipEffect effect(type);
    effect.SetDuration(1000);
    std::memset(drawn.GetBits(), 0, static_cast<std::size_t>(drawn.GetImageSize()));
    std::memset(expected.GetBits(), 0, static_cast<std::size_t>(expected.GetImageSize()));
    // 250 of 1000 ms is a quarter, which is 0x4000 of 0x10000 in the direct call below.
    ASSERT_TRUE(effect.Apply(source, drawn, 250));
    CreateImageEffect(static_cast<unsigned>(type))->Apply(&source, &expected, 0x4000);
    EXPECT_EQ(std::memcmp(drawn.GetBits(), expected.GetBits(), static_cast<std::size_t>(drawn.GetImageSize())), 0)
        << "type " << type;
  }
}

// Checks single sample counts and the sum over many frames, because an error too small to see in
// one frame adds up.
TEST(FrameChunkerTest, SamplesPerFrameKeepPaceWithThePictures) {
  struct Row {
    int rate;
    double fps;
    int frames;
    std::vector<int> first;
    long long total;
  };
  // 44100 / 25 is exactly 1764. 48000 / 29.97 is about 1601.6, so counts of 1601 and 1602 mix to
  // 8008 in five frames. In the last row, a steady 1471 over 17982 frames would give 26451522,
  // which is 8719 samples short.
  const Row rows[] = {
      {44100, 25.0, 250, {1764, 1764, 1764}, 441000},
      {48000, 25.0, 250, {1920, 1920}, 480000},
      {48000, 29.9697265625, 5, {1601, 1602, 1601, 1602, 1602}, 8008},
      {44100, 29.9697265625, 17982, {1471, 1471}, 26460241},
  };
  for (const Row& row : rows) {
    CFrameChunker chunker;
    chunker.Setup(row.rate, row.fps);
    long long total = 0;
    for (int i = 0; i < row.frames; ++i) {
      const int samples = chunker.NextSamples();
      if (i < static_cast<int>(row.first.size())) {
        EXPECT_EQ(samples, row.first[static_cast<std::size_t>(i)]) << i;
      }
      total += samples;
    }
    EXPECT_EQ(total, row.total) << row.rate << " at " << row.fps;
  }
}

// Builds a small uncompressed WAV file in memory, with its numbers stored low byte first, and
// returns the path of the temporary copy.
std::string EightBitMonoWav(const std::vector<std::uint8_t>& samples, int rate) {
  std::string wav = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
  // The size counts what follows it: 4 bytes for WAVE, 24 for the format chunk, 8 for the data
  // header, then the samples.
  put32(static_cast<std::uint32_t>(36 + samples.size()));
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(static_cast<std::uint32_t>(rate));
  // Bytes per second equal the sample rate, since one mono sample takes one byte.
  put32(static_cast<std::uint32_t>(rate));
  put16(1);
  put16(8);
  wav += "data";
  put32(static_cast<std::uint32_t>(samples.size()));
  wav.append(samples.begin(), samples.end());
  return corvala::testing::WriteTempFile("mono8.wav", wav).string();
}

// Plays one second of music through to its end and compares each output sample with its source.
TEST(MusicClipTest, EightBitMonoMusicComesAsSixteenBitStereo) {
  std::vector<std::uint8_t> samples(44100);
  // Steps of 7 wrap in a byte and reach all 256 values, so the conversion is tested over its full
  // range.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  CMusicClip music(EightBitMonoWav(samples, 44100));
  music.duration = 1000;
  const COutputPreset format = Preset(720, 576, 25.0);
  ASSERT_EQ(music.Open(0, &format, 0, -1, nullptr, nullptr), 1);
  EXPECT_EQ(music.Start(1, 0, 1, 0), 0) << "music takes mode 0 only";
  ASSERT_EQ(music.Start(0, 0, 1, 0), 1);
  EXPECT_EQ(music.GetAudioRate(), 44100);
  std::vector<std::uint8_t> out(60000);
  std::size_t at = 0;
  for (int frame = 0; frame < 25; ++frame) {
    int bytes = 0;
    ASSERT_EQ(music.RenderFrame(nullptr, nullptr, out.data(), 60000, &bytes, nullptr, nullptr, nullptr, nullptr), 1);
    // 44100 / 25 = 1764 samples, each 4 bytes as 16-bit stereo.
    ASSERT_EQ(bytes, 7056) << "frame " << frame;
    // The source index at runs on across frames, so a sample lost or repeated between two frames
    // shows up.
    for (int s = 0; s < bytes / 4; ++s, ++at) {
      std::int16_t left, right;
      std::memcpy(&left, out.data() + 4 * s, 2);
      std::memcpy(&right, out.data() + 4 * s + 2, 2);
      // 8-bit sound is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
      // becomes 32512.
      ASSERT_EQ(left, (samples[at] - 128) * 256) << at;
      ASSERT_EQ(right, left);
    }
  }
  int bytes = 0;
  // 25 frames of 1764 have used up all 44100 samples.
  EXPECT_EQ(music.RenderFrame(nullptr, nullptr, out.data(), 60000, &bytes, nullptr, nullptr, nullptr, nullptr), -1)
      << "the music has ended";
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(music.RenderFrame(nullptr, nullptr, nullptr, 0, &bytes, nullptr, nullptr, nullptr, nullptr), -1);
}

// A frame here is 8000 / 25 = 320 samples, or 1280 bytes after conversion, more than the 600 bytes
// offered.
TEST(MusicClipTest, TheCallersRoomIsKept) {
  std::vector<std::uint8_t> samples(8000, 200);
  CMusicClip music(EightBitMonoWav(samples, 8000));
  const COutputPreset format = Preset(720, 576, 25.0);
  music.Open(0, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(music.Start(0, 0, 1, 0), 1);
  std::vector<std::uint8_t> out(1000, 0xEE);
  int bytes = 0;
  ASSERT_EQ(music.RenderFrame(nullptr, nullptr, out.data(), 600, &bytes, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(bytes, 600);
  // The byte just past the offered room keeps its fill value. The buffer is longer than 600 so
  // that this byte can be looked at.
  EXPECT_EQ(out[600], 0xEE);
}

}  // namespace
