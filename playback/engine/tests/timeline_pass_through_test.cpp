// A plain MPEG video clip in render mode is passed through: its pictures
// are copied, and its compressed sound is decoded into the main ring and
// mixed with the music. The clip is a D1 program stream made by the
// program's own encoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "mpeg/audio/audio_decoder.h"
#include "mpeg/testing/tone_program_stream.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/video_clip.h"
#include "testing/test_support.h"

namespace {

// 2 s of a full-D1 PAL program stream with 48 kHz Layer II sound, made by
// the program's own encoder and multiplexer: moving bars and a tone.
std::string PassClip() {
  constexpr int kWidth = 720, kHeight = 576;
  corvala::testing::ToneStreamSpec spec;
  spec.toneHz = 440.0;
  const std::vector<std::uint8_t> stream =
      corvala::testing::EncodeToneProgramStream(spec, [](int index, std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr) {
        // Bars 40 pixels wide shift by 8 pixels per picture, so the pattern repeats only after 80
        // / 8 = 10 pictures and neighbouring pictures always differ.
        for (int row = 0; row < kHeight; ++row) {
          for (int x = 0; x < kWidth; ++x) y[row * kWidth + x] = ((x + 8 * index) / 40 % 2) ? 200 : 40;
        }
        // Each chroma plane holds a quarter of the luma samples, and its single value drifts by
        // one per picture.
        std::fill(cb, cb + kWidth * kHeight / 4, static_cast<std::uint8_t>(100 + index));
        std::fill(cr, cr + kWidth * kHeight / 4, static_cast<std::uint8_t>(150 - index));
      });
  return corvala::testing::WriteTempFile("pass.mpg", std::string(stream.begin(), stream.end())).string();
}

std::string SilentStereoWav(int rate, double seconds) {
  // One sample of both channels takes 4 bytes, so 3 s at 48000 Hz give 576000 bytes.
  const int bytes = static_cast<int>(rate * seconds) * 4;
  std::string wav = "RIFF";
  // WAV numbers are stored low byte first, whatever the byte order of the machine.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
  // The RIFF size leaves out its own first 8 bytes: of the 44 header bytes, 36 are counted, plus
  // the samples.
  put32(static_cast<std::uint32_t>(36 + bytes));
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(2);
  put32(static_cast<std::uint32_t>(rate));
  put32(static_cast<std::uint32_t>(rate * 4));
  put16(4);
  put16(16);
  wav += "data";
  put32(static_cast<std::uint32_t>(bytes));
  wav.append(static_cast<std::size_t>(bytes), '\0');
  return corvala::testing::WriteTempFile("silence.wav", wav).string();
}

// Plays the clip through the engine with silent music, then decodes the same compressed sound on
// its own. Silence adds nothing in the mix, so both results must agree byte for byte.
TEST(TimelinePassThroughTest, CompressedSoundIsDecodedIntoTheMainRing) {
  const std::string path = PassClip();
  ASSERT_FALSE(path.empty());
  auto clip = std::make_unique<CVideoClip>(path, 0, 0);
  ASSERT_TRUE(clip->IsValid());
  CMpegItem* item = clip->GetVideoItem();
  COutputPreset format{};
  ASSERT_EQ(item->GetOutputFormat(&format), 1);
  ASSERT_EQ(format.streamChannels, 2);
  EXPECT_EQ(format.width, 720u);
  EXPECT_EQ(format.height, 576u);
  EXPECT_EQ(format.streamClass, 1);
  EXPECT_EQ(format.audioRate, 48000);
  clip->duration = item->GetDuration();
  ASSERT_GT(clip->duration, 1500);
  // Declared before the engine, so the buffer is destroyed after the engine that plays into it.
  std::vector<std::uint8_t> video(0x100000);
  item->SetPassThroughBuffers(video.data(), static_cast<int>(video.size()));

  CTimelineEngine engine;
  engine.InsertClip(std::move(clip), 0);
  auto music = std::make_unique<CMusicClip>(SilentStereoWav(48000, 3.0));
  // Longer than the 2 s clip, so there is music to mix under every frame of it.
  music->duration = 3000;
  engine.AddMusic(std::move(music));
  engine.Open(1, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(engine.Start(1, 0, 1, 1), 1);
  EXPECT_EQ(engine.GetPassThrough(), 1);

  std::vector<std::uint8_t> mixed;
  std::vector<std::uint8_t> audio(32768);
  int pictures = 0;
  // The limit of 200 passes ends the loop even if the engine's clock stops moving.
  for (int i = 0; i < 200 && engine.GetCurrentTime() < engine.GetDuration(); ++i) {
    engine.Update();
    int produced = 0, bytes = 0, reserved = 0, time = 0, unchanged = 0, interval = 0;
    const int result = engine.RenderFrame(nullptr, &produced, audio.data(), 32768, &bytes, &reserved, &time,
                                          &unchanged, &interval);
    if (result < 0) break;
    EXPECT_EQ(result, 1) << "frame " << i;
    pictures += produced ? 1 : 0;
    // Only the bytes reported for this frame are new; the rest of the buffer is left from earlier
    // frames.
    mixed.insert(mixed.end(), audio.begin(), audio.begin() + bytes);
  }
  EXPECT_GT(pictures, 40);

  // The same sound read through a second item and decoded whole.
  CMpegItem reference(path);
  COutputPreset same{};
  reference.GetOutputFormat(&same);
  int start = 0, length = 0;
  // SetOutputFormat fills in the start that Prepare needs, so the order of these two calls
  // matters.
  ASSERT_EQ(reference.SetOutputFormat(CMpegItem::kModePassThrough, &same, 0, -1, &start, &length), 1);
  ASSERT_EQ(reference.Prepare(CMpegItem::kModePassThrough, start, 0, 0), 1);
  reference.SetPassThroughBuffers(video.data(), static_cast<int>(video.size()));
  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> block(60000);
  for (int i = 0; i < 400; ++i) {
    // The sound count goes in as the room in the block and comes back as the bytes written, so it
    // has to be set again on each pass.
    int videoBytes = 0, audioBytes = static_cast<int>(block.size());
    if (reference.RenderVideo(nullptr, &videoBytes, block.data(), &audioBytes, nullptr, nullptr) != 1) break;
    compressed.insert(compressed.end(), block.begin(), block.begin() + audioBytes);
  }
  CAudioDecoder decoder(CAudioDecoder::kMpegAudio);
  decoder.Reset();
  std::vector<std::uint8_t> pcm(compressed.size() * 16 + 65536);
  const int decoded = decoder.Decode(compressed.data(), static_cast<int>(compressed.size()), pcm.data(),
                                     static_cast<int>(pcm.size()));
  ASSERT_GT(decoded, 0);
  // More than one second of 16-bit stereo, so that a nearly empty mix cannot pass the comparison.
  ASSERT_GT(mixed.size(), 48000u * 4);
  // The engine may stop before the last decoded sample, so the mix is compared as a prefix. This
  // check also keeps memcmp from reading past the decoded sound.
  ASSERT_LE(mixed.size(), static_cast<std::size_t>(decoded));
  EXPECT_EQ(std::memcmp(mixed.data(), pcm.data(), mixed.size()), 0)
      << "the mix of the decoded sound and silent music is the decoded sound";
}

}  // namespace
