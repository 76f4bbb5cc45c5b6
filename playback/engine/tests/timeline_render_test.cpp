// The engine played like a player plays it: Open, Start, then Update and
// RenderFrame per frame, over a show of solid-colour pictures, a text card
// and a fixed clip joined by 1000 ms fades, with music.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/still_element.h"
#include "playback/engine/tests/timeline_fakes.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/transition_clip.h"
#include "testing/test_support.h"

namespace {

// Fields not set here stay zero. The TV system follows the rate: 25 gives 1 and 29.97 gives 2,
// while the rates 0 and 1 used below also give 1.
COutputPreset ShowPreset(int width, int height, double fps, int rate) {
  COutputPreset format{};
  format.width = static_cast<std::uint32_t>(width);
  format.height = static_cast<std::uint32_t>(height);
  format.frameRate = fps;
  format.audioRate = rate;
  format.channels = 2;
  format.bits = 16;
  format.streamChannels = 2;
  format.streamClass = 1;
  format.tvSystem = fps < 26 ? 1 : 2;
  format.formatId = 2;
  return format;
}

// Takes and returns finished CRC values: the inversion on entry undoes the one on exit, so passing
// the CRC of one block as the start of the next gives the CRC of both joined. The default 0 starts
// a new sum.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The CRC of the colour bytes (the fourth byte of a pixel is not part of
// the picture: blends leave it as the frame held it).
std::uint32_t FrameCrc(CImageBuffer& frame) {
  std::uint32_t crc = 0;
  // Rows are packed to three bytes per pixel before they are summed, which keeps the fourth bytes
  // and any padding in the pitch out of the result.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(frame.GetWidth()) * 3);
  for (int y = 0; y < frame.GetHeight(); ++y) {
    const BYTE* pixel = frame.GetBits() + y * frame.GetPitch();
    for (int x = 0; x < frame.GetWidth(); ++x, pixel += 4) std::memcpy(&row[static_cast<std::size_t>(3 * x)], pixel, 3);
    crc = Crc32(row.data(), row.size(), crc);
  }
  return crc;
}

std::string PictureFile(const std::string& name, DWORD color) {
  static std::map<std::string, std::string> made;
  // A name is drawn and saved once per run and then reused, so the colour counts only on the first
  // call; a different colour needs a different name.
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  CImageBuffer picture(64, 48, 32);
  FillImageRect(picture, 0, 0, 64, 48, color);
  const std::string path = (corvala::testing::MakeTempDir("show") / name).string();
  EXPECT_TRUE(SaveImageFile(path.c_str(), picture, 95));
  made[name] = path;
  return path;
}

// 8-bit mono music of `seconds` at 22050 Hz: a slow ramp.
std::string MusicFile(double seconds) {
  const int count = static_cast<int>(22050 * seconds);
  std::string wav = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
  // With one byte per sample the data size is the sample count, and the byte rate further down
  // equals the sample rate.
  put32(static_cast<std::uint32_t>(36 + count));
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(22050);
  put32(22050);
  put16(1);
  put16(8);
  wav += "data";
  put32(static_cast<std::uint32_t>(count));
  // The value rises by one every 7 samples and wraps after 7 * 256 = 1792, so the music test can
  // compute any sample from its index alone.
  for (int i = 0; i < count; ++i) wav.push_back(static_cast<char>((i / 7) & 0xFF));
  return corvala::testing::WriteTempFile("music" + std::to_string(count) + ".wav", wav).string();
}

// Red 3 s, green 3 s, blue 3 s, a text card 2 s and a fixed picture 1 s;
// a leading 1000 ms fade and fades between the three pictures: 10 s.
void BuildShow(CTimelineEngine& engine, double musicSeconds) {
  // Colours are written as 0xRRGGBB, while a pixel in memory holds blue first, which is the order
  // Played::centre keeps.
  const std::pair<DWORD, const char*> colors[] = {{0xFF0000, "red.jpg"}, {0x00FF00, "green.jpg"}, {0x0000FF, "blue.jpg"}};
  for (const auto& [color, name] : colors) {
    auto clip = std::make_unique<CMediaClip>(PictureFile(name, color));
    clip->duration = 3000;
    engine.InsertClip(std::move(clip), engine.GetTrack(0)->GetCount());
  }
  auto card = std::make_unique<CTextClip>();
  card->duration = 2000;
  engine.InsertClip(std::move(card), 3);
  auto fixedClip = std::make_unique<CMediaClip>(PictureFile("red.jpg", 0xFF0000));
  fixedClip->duration = 1000;
  fixedClip->fixed = 1;
  engine.InsertClip(std::move(fixedClip), 4);
  // Each number is the index of the clip the fade comes before. The leading fade lies inside the
  // red clip, but the other two overlap their neighbours, so 12 s of clips last 10 s: red starts
  // at 0, green at 2000, blue at 4000, the card at 7000 and the fixed clip at 9000.
  for (int before : {0, 1, 2}) {
    auto fade = std::make_unique<CTransitionClip>(20);
    fade->duration = 1000;
    // A failed assertion returns from this function only, which is why it must be void; the music
    // is then not added and the calling test carries on.
    ASSERT_GE(engine.InsertTransition(std::move(fade), before), 0);
  }
  if (musicSeconds > 0) {
    auto music = std::make_unique<CMusicClip>(MusicFile(musicSeconds));
    music->duration = static_cast<int>(musicSeconds * 1000);
    engine.AddMusic(std::move(music));
  }
}

// The first four lists run in step, with one entry per rendered frame. The sound is joined end to
// end, so a frame's share of it is found by adding up audioBytes.
struct Played {
  std::vector<std::uint32_t> crcs;
  std::vector<std::vector<int>> centre;  // blue, green, red of the centre pixel
  // The engine's time after the frame, which is also the start of the next one: at 25 fps the
  // first entry is 40.
  std::vector<int> times;
  std::vector<int> audioBytes;
  std::vector<std::uint8_t> pcm;
};

// Renders until the engine's clock reaches the duration or maxFrames is used up. Checks inside do
// not stop the run, so callers compare the number of frames before they index into the lists.
Played Play(CTimelineEngine& engine, int width, int height, int maxFrames, int capacity = 32768) {
  Played played;
  CImageBuffer frame(width, height, 32);
  frame.Clear();
  // The 16 extra bytes keep the value 0xEE unless a frame writes past the capacity it was given;
  // the first of them is checked after each frame.
  std::vector<std::uint8_t> audio(static_cast<std::size_t>(capacity) + 16, 0xEE);
  for (int i = 0; i < maxFrames && engine.GetCurrentTime() < engine.GetDuration(); ++i) {
    engine.Update();
    int produced = 0, bytes = 0, reserved = 0, time = 0, unchanged = 0, interval = 0;
    const int result = engine.RenderFrame(&frame, &produced, audio.data(), capacity, &bytes, &reserved, &time,
                                          &unchanged, &interval);
    EXPECT_EQ(result, 0) << "frame " << i;
    EXPECT_NE(produced, 0) << "frame " << i;
    EXPECT_LE(bytes, capacity);
    EXPECT_EQ(audio[static_cast<std::size_t>(capacity)], 0xEE) << "nothing beyond the audio buffer";
    played.crcs.push_back(FrameCrc(frame));
    const BYTE* centre = frame.GetBits() + (height / 2) * frame.GetPitch() + (width / 2) * 4;
    played.centre.push_back({centre[0], centre[1], centre[2]});
    played.times.push_back(time);
    played.audioBytes.push_back(bytes);
    played.pcm.insert(played.pcm.end(), audio.begin(), audio.begin() + bytes);
  }
  return played;
}

// Within 12 of each of blue, green, red (the pictures went through JPEG).
void ExpectColor(const std::vector<int>& pixel, int blue, int green, int red, const std::string& what) {
  // Solid colours leave the centre pixel far from any edge, so JPEG loss stays small there.
  EXPECT_NEAR(pixel[0], blue, 12) << what;
  EXPECT_NEAR(pixel[1], green, 12) << what;
  EXPECT_NEAR(pixel[2], red, 12) << what;
}

TEST(TimelineRenderTest, FrameIntervalAndChunkSizes) {
  struct Row {
    double fps;
    int rate;
    int interval;
    std::vector<int> chunks;
  };
  // A chunk is one frame of 16-bit stereo: 44100 * 4 / 25 = 7056 bytes. Rates of 0 and 1 are
  // expected to behave like 25. At 29.97 fps a frame covers about 1601.6 samples, so chunks
  // alternate between 1601 and 1602 samples; rounding the running total down gives 1601, 3203,
  // 4804, 6406 and 8008, hence the five sizes listed.
  const Row rows[] = {
      {25.0, 44100, 40, {7056, 7056}},  {25.0, 48000, 40, {7680, 7680}}, {0.0, 44100, 40, {7056}},
      {1.0, 44100, 40, {7056}},         {29.9697265625, 48000, 34, {6404, 6408, 6404, 6408, 6408}},
  };
  for (const Row& row : rows) {
    CTimelineEngine engine;
    const COutputPreset format = ShowPreset(64, 48, row.fps, row.rate);
    engine.Open(0, &format, 0, -1, nullptr, nullptr);
    EXPECT_EQ(engine.GetFrameInterval(), row.interval) << row.fps;
    auto clip = std::make_unique<CTextClip>();
    // Far longer than the few frames rendered, so no chunk is cut short by the end of the show.
    clip->duration = 60000;
    engine.InsertClip(std::move(clip), 0);
    ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
    CImageBuffer frame(64, 48, 32);
    std::vector<std::uint8_t> audio(32768);
    for (int expected : row.chunks) {
      // The size is read before the frame is rendered, because it announces the chunk that this
      // frame will deliver.
      EXPECT_EQ(engine.GetChunkBytes(), expected) << row.fps << " " << row.rate;
      engine.Update();
      int produced = 0, bytes = 0;
      engine.RenderFrame(&frame, &produced, audio.data(), 32768, &bytes, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(bytes, expected) << "silence of a chunk";
    }
  }
}

TEST(TimelineRenderTest, PlaysTheShowAt25And2997) {
  struct Row {
    double fps;
    int rate;
    int frames;
  };
  // At 29.97 fps, 10 s hold 299.7 frames, so a 300th is needed to reach the end.
  const Row rows[] = {{25.0, 44100, 250}, {29.9697265625, 48000, 300}};
  for (const Row& row : rows) {
    CTimelineEngine engine;
    BuildShow(engine, 0);
    ASSERT_EQ(engine.GetDuration(), 10000);
    const COutputPreset format = ShowPreset(720, 576, row.fps, row.rate);
    engine.Open(0, &format, 0, -1, nullptr, nullptr);
    ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
    const Played played = Play(engine, 720, 576, 400);
    ASSERT_EQ(static_cast<int>(played.crcs.size()), row.frames) << row.fps;
    const int interval = engine.GetFrameInterval();
    // The frame that shows time t.
    auto at = [&](int ms) {
      // Frame i starts at the time reported after frame i - 1, so this finds the first frame that
      // starts at or after ms: at 25 fps, 1000 gives frame 25. A time past the end gives the last
      // frame.
      int i = 0;
      while (i + 1 < row.frames && (i == 0 ? 0 : played.times[static_cast<std::size_t>(i - 1)]) < ms) ++i;
      return played.centre[static_cast<std::size_t>(i)];
    };
    ExpectColor(played.centre[0], 0, 0, 0, "the leading fade starts from black");
    ExpectColor(at(1000), 0, 0, 255, "red after the fade");
    ExpectColor(at(2000), 0, 0, 255, "the fade into green starts at red");
    ExpectColor(at(3000), 0, 255, 0, "green after the fade");
    ExpectColor(at(6000), 255, 0, 0, "blue");
    ExpectColor(at(8000), 200, 0, 0, "the text card is blue 200");
    // The fixed clip uses the red picture file, so black here shows that its picture is not drawn.
    ExpectColor(at(9500), 0, 0, 0, "the fixed clip is black");
    const std::vector<int> middle = at(2500);
    EXPECT_GT(middle[1], 60) << "half way between red and green";
    EXPECT_GT(middle[2], 60);
    for (int bytes : played.audioBytes) EXPECT_GT(bytes, 0);
    for (std::uint8_t b : played.pcm) ASSERT_EQ(b, 0) << "a show without music is silent";
    // 300 frames at 29.97 fps take about 10010 ms, so the clock ends slightly past the duration;
    // at 40 ms a frame it lands exactly on it.
    EXPECT_EQ(played.times.back(), interval == 40 ? 10000 : 10010);
  }
}

TEST(TimelineRenderTest, FadeProgressOnItsFirstAndTwentyFifthFrame) {
  CTimelineEngine engine;
  BuildShow(engine, 0);
  const COutputPreset format = ShowPreset(72, 54, 25.0, 44100);
  engine.Open(0, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
  // Index 0 on the transition track is the leading fade, so index 1 is the fade from red to green.
  auto* fade = dynamic_cast<CTransitionClip*>(engine.GetTrackElement(3, 1));
  ASSERT_NE(fade, nullptr);
  CImageBuffer frame(72, 54, 32);
  std::vector<int> progress;
  // The 100 frames start at 0 to 3960 ms, which stops just short of the fade into blue at 4000.
  for (int i = 0; i < 100; ++i) {
    engine.Update();
    // Has to be read between Update and RenderFrame, while it still belongs to the frame about to
    // be drawn. The time limit leaves out the leading fade, so 25 frames from 2000 to 2960 remain.
    if (engine.GetClassCode() == kClassTransition && engine.GetCurrentTime() >= 2000) progress.push_back(fade->NextProgress());
    int produced = 0;
    engine.RenderFrame(&frame, &produced, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  ASSERT_EQ(progress.size(), 25u);
  // Both ends are reached within the 25 frames, so the progress is spread over 24 steps, not 25.
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 0x10000);
}

TEST(TimelineRenderTest, SeekRendersTheFramesPlayingGives) {
  for (double fps : {25.0, 29.9697265625}) {
    const COutputPreset format = ShowPreset(160, 128, fps, 48000);
    CTimelineEngine played;
    BuildShow(played, 0);
    played.Open(0, &format, 0, -1, nullptr, nullptr);
    ASSERT_EQ(played.Start(0, 0, 1, 1), 1);
    const Played all = Play(played, 160, 128, 400);
    // At 25 fps these frames start at 2400, 5200 and 8000 ms: within a fade, on blue alone and on
    // the text card. At 29.97 fps frame 130 starts near 4337 ms, inside the fade into blue.
    for (int frame : {60, 130, 200}) {
      CTimelineEngine sought;
      BuildShow(sought, 0);
      sought.Open(0, &format, 0, -1, nullptr, nullptr);
      ASSERT_EQ(sought.Start(0, 0, 1, 1), 1);
      // The time reported after the frame before is the start of the wanted frame.
      const int time = all.times[static_cast<std::size_t>(frame - 1)];
      ASSERT_EQ(sought.Seek(time), 1);
      const Played rest = Play(sought, 160, 128, 30);
      // Also keeps the indexes below in range: the last one used is 229, and the full run has at
      // least 250 frames.
      ASSERT_EQ(rest.crcs.size(), 30u);
      for (std::size_t i = 0; i < rest.crcs.size(); ++i)
        EXPECT_EQ(rest.crcs[i], all.crcs[static_cast<std::size_t>(frame) + i])
            << fps << " frame " << frame + i << " centre " << rest.centre[i][0] << "," << rest.centre[i][1] << ","
            << rest.centre[i][2] << " played " << all.centre[static_cast<std::size_t>(frame) + i][0] << ","
            << all.centre[static_cast<std::size_t>(frame) + i][1] << "," << all.centre[static_cast<std::size_t>(frame) + i][2];
    }
  }
}

TEST(TimelineRenderTest, MusicMixedAndSilenceAfterIt) {
  struct Row {
    int volume;
  };
  for (int volume : {100, 50}) {
    CTimelineEngine engine;
    BuildShow(engine, 2.0);
    engine.GetTrackElement(1, 0)->volume = volume;
    const COutputPreset format = ShowPreset(32, 24, 25.0, 22050);
    engine.Open(0, &format, 0, -1, nullptr, nullptr);
    ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
    const Played played = Play(engine, 32, 24, 400);
    ASSERT_EQ(played.audioBytes.size(), 250u);
    // 22050 * 4 / 25 = 3528 bytes, the same for frames with music and for those after it has
    // ended.
    for (int bytes : played.audioBytes) EXPECT_EQ(bytes, 3528);
    // 2 s of 8-bit mono music come as 16-bit stereo; the rest is silence.
    const std::size_t musicBytes = 2 * 22050 * 4;
    for (std::size_t s = 0; s < played.pcm.size() / 4; ++s) {
      std::int16_t left, right;
      std::memcpy(&left, played.pcm.data() + 4 * s, 2);
      std::memcpy(&right, played.pcm.data() + 4 * s + 2, 2);
      // 8-bit WAV samples are unsigned around 128, so 128 is taken off before scaling to 16 bits.
      // The first sample is 0 - 128 = -128, which becomes -32768 at volume 100 and -16384 at
      // volume 50.
      const int source = (static_cast<int>(s / 7) & 0xFF) - 128;
      const int expected = 4 * s < musicBytes ? source * 256 * volume / 100 : 0;
      ASSERT_EQ(left, expected) << "sample " << s << " at volume " << volume;
      ASSERT_EQ(right, expected);
    }
  }
}

TEST(TimelineRenderTest, AudioKeepsWithinTheCallersBuffer) {
  CTimelineEngine engine;
  BuildShow(engine, 4.0);
  const COutputPreset format = ShowPreset(32, 24, 25.0, 48000);
  engine.Open(0, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
  // A full chunk would be 7680 bytes, so a room of 1000 is the limit on each frame, and Play
  // checks the byte just behind it.
  const Played played = Play(engine, 32, 24, 20, 1000);
  for (int bytes : played.audioBytes) EXPECT_EQ(bytes, 1000);
}

TEST(TimelineRenderTest, NtscShowKeepsItsSoundWithinAFrame) {
  CTimelineEngine engine;
  auto clip = std::make_unique<CMediaClip>(PictureFile("blue.jpg", 0x0000FF));
  // Ten minutes let a small error per frame add up. If each chunk had 6404 bytes instead of the
  // exact 6406.5 or so, the sound would end about 0.23 s early, close to seven frames.
  clip->duration = 600000;
  engine.InsertClip(std::move(clip), 0);
  const double fps = 29.9697265625;
  const COutputPreset format = ShowPreset(352, 240, fps, 48000);
  engine.Open(0, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
  CImageBuffer frame(352, 240, 32);
  std::vector<std::uint8_t> audio(32768);
  long long frames = 0, bytes = 0;
  while (engine.GetCurrentTime() < engine.GetDuration() && frames < 20000) {
    engine.Update();
    int produced = 0, n = 0, unchanged = 0;
    engine.RenderFrame(&frame, &produced, audio.data(), 32768, &n, nullptr, nullptr, &unchanged, nullptr);
    frames += produced ? 1 : 0;
    bytes += n;
  }
  // 600 s * 29.9697265625 gives 17981.8, rounded up to whole frames.
  EXPECT_EQ(frames, 17982);
  const double pictureSeconds = frames / fps;
  const double soundSeconds = bytes / 4.0 / 48000.0;
  EXPECT_LT(std::abs(pictureSeconds - soundSeconds), 1.0 / fps);
}

// Reports success on each render but never a picture, which could keep a caller that waits for one
// in an endless loop.
class CNoFrameClip : public CFakeClip {
 public:
  explicit CNoFrameClip(int durationMs) : CFakeClip(kKindMediaClip, durationMs) {}
  int RenderFrame(CBaseImage*, int* produced, BYTE*, int, int* audioBytes, int*, int*, int*, int*) override {
    if (produced) *produced = 0;
    if (audioBytes) *audioBytes = 0;
    return 1;
  }
  // Gives the size of the show's frame. Unlike the base version it writes without a null check, so
  // the format must be present.
  int GetOutputFormat(COutputPreset* format) override {
    *format = COutputPreset{};
    format->width = 64;
    format->height = 48;
    return 1;
  }
};

TEST(TimelineRenderTest, ARenderThatNeverGivesAFrameEnds) {
  CTimelineEngine engine;
  engine.InsertClip(std::make_unique<CNoFrameClip>(4000), 0);
  // A leading transition has no previous clip, so its picture can come only from the clip that
  // never delivers one.
  engine.InsertTransition(FakeTransition(1000), 0);
  const COutputPreset format = ShowPreset(64, 48, 25.0, 44100);
  engine.Open(0, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
  CImageBuffer frame(64, 48, 32);
  int produced = 0;
  // The call has to come back with an error instead of trying forever.
  EXPECT_EQ(engine.RenderFrame(&frame, &produced, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// Compares the CRC of each frame and of the whole sound with a stored text. Unlike the colour
// checks above this allows no tolerance, so a change of one colour byte or one sample fails it.
TEST(TimelineRenderTest, GoldenFramesAndSound) {
  CTimelineEngine engine;
  BuildShow(engine, 6.0);
  const COutputPreset format = ShowPreset(720, 576, 25.0, 48000);
  engine.Open(0, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
  const Played played = Play(engine, 720, 576, 400);
  std::ostringstream text;
  // The stream stays in hexadecimal once switched, so it is set back before the next frame number
  // is written.
  for (std::size_t i = 0; i < played.crcs.size(); ++i) text << "frame " << i << " " << std::hex << played.crcs[i] << std::dec << "\n";
  text << "pcm " << played.pcm.size() << " " << std::hex << Crc32(played.pcm.data(), played.pcm.size()) << std::dec << "\n";
  const std::string path = std::string(CORVALA_GOLDEN_DIR) + "/timeline_show_25fps.txt";
  // With the variable set, the test stores the current output as the new reference and is skipped,
  // so such a run proves nothing about the output.
  if (std::getenv("CORVALA_WRITE_GOLDEN") != nullptr) {
    std::ofstream(path) << text.str();
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text.str(), golden.str());
}

}  // namespace

namespace {

// 16-bit stereo music at 44100 Hz: a 440 Hz tone.
std::string ToneFile44100(double seconds) {
  const int count = static_cast<int>(44100 * seconds);
  std::string wav = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
  put32(static_cast<std::uint32_t>(36 + count * 4));
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  wav += "data";
  put32(static_cast<std::uint32_t>(count * 4));
  // Both channels get the same sample, with a peak of 8000.
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / 44100));
    put16(static_cast<std::uint16_t>(v));
    put16(static_cast<std::uint16_t>(v));
  }
  return corvala::testing::WriteTempFile("tone44100.wav", wav).string();
}

}  // namespace

// Music of 44100 Hz in a show of 48000 Hz comes resampled a little short
// of a frame's chunk: every frame still gets its whole chunk, so that the
// sound keeps pace with the picture (PAL and NTSC rates).
TEST(TimelineRenderTest, ResampledMusicGivesEveryFrameItsChunk) {
  // Both rates are needed: at 25 fps each chunk has the same size, while at 29.97 fps the size
  // changes from frame to frame.
  for (double fps : {25.0, 29.9697265625}) {
    CTimelineEngine engine;
    // Three clips without transitions do not overlap, so the show lasts 9 s and its last 3 s have
    // no music.
    for (int i = 0; i < 3; ++i) {
      auto clip = std::make_unique<CMediaClip>(PictureFile("red.jpg", 0xFF0000));
      clip->duration = 3000;
      engine.InsertClip(std::move(clip), engine.GetTrack(0)->GetCount());
    }
    // The music ends before the show: silence after it.
    auto music = std::make_unique<CMusicClip>(ToneFile44100(6));
    music->duration = 6000;
    engine.AddMusic(std::move(music));
    const COutputPreset format = ShowPreset(64, 48, fps, 48000);
    engine.Open(0, &format, 0, -1, nullptr, nullptr);
    ASSERT_EQ(engine.Start(0, 0, 1, 1), 1);
    const Played played = Play(engine, 64, 48, 400);
    ASSERT_FALSE(played.audioBytes.empty());
    long long bytes = 0;
    for (std::size_t i = 0; i < played.audioBytes.size(); ++i) {
      // 6404 bytes is the smallest chunk at 29.97 fps. At 25 fps a chunk is 7680, so there this
      // bound is loose and the total below is the stricter test.
      EXPECT_GE(played.audioBytes[i], 6404) << "frame " << i << " at " << fps;
      bytes += played.audioBytes[i];
    }
    const double pictureSeconds = static_cast<double>(played.audioBytes.size()) / fps;
    // Bytes become seconds at 4 bytes per sample pair and 48000 pairs per second; the sum may be
    // off by one frame at most.
    EXPECT_NEAR(bytes / 4.0 / 48000.0, pictureSeconds, 1.0 / fps) << fps;
    // The tone is heard in the first seconds.
    int loud = 0;
    // Looks at one second at most, or less if the run was shorter.
    for (std::size_t s = 0; s < std::min<std::size_t>(played.pcm.size() / 4, 48000); ++s) {
      std::int16_t left;
      std::memcpy(&left, played.pcm.data() + 4 * s, 2);
      // A sine is above half its peak for two thirds of the time, so about 32000 of the 48000
      // samples should count; 10000 leaves ample room for resampling and a late start.
      loud += std::abs(left) > 4000 ? 1 : 0;
    }
    EXPECT_GT(loud, 10000) << fps;
  }
}
