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
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/video_clip.h"
#include "testing/test_support.h"

namespace {

class CCollectStream : public CMuxOutput {
 public:
  int Write(int size, const std::uint8_t* bytes) override {
    data.insert(data.end(), bytes, bytes + size);
    return size;
  }
  void End() override {}
  std::vector<std::uint8_t> data;
};

// 2 s of a full-D1 PAL program stream with 48 kHz Layer II sound, made by
// the program's own encoder and multiplexer: moving bars and a tone.
std::string PassClip() {
  constexpr int kWidth = 720, kHeight = 576, kFrames = 50;
  constexpr int kSlotValues = 3840;  // 1/25 s of 48 kHz stereo
  CCollectStream output;
  CEncoderAudioQueue audio(16, kSlotValues);
  if (audio.Allocate() <= 0) return {};
  CEncoderFrameQueue frames(4, kWidth, kHeight);
  if (frames.Allocate() <= 0) return {};
  auto core = std::make_unique<CMpegEncoderCore>(&audio, &frames, &output);
  SVideoEncoderSettings video;
  video.bitRate = 4000000;
  core->SetupVideo(video);
  SAudioEncoderSettings sound;
  sound.layer = 2;
  sound.sampleRateIndex = 1;
  sound.bitRateIndex = 10;
  core->SetupAudio(sound);
  SMuxSettings mux;
  mux.muxType = 2;
  mux.videoBitRate = 4000000;
  mux.audioBitRateIndex = 10;
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));
  {
    CMpegEncoder encoder(std::move(core));
    std::vector<std::uint8_t> y(kWidth * kHeight), cb(kWidth * kHeight / 4), cr(kWidth * kHeight / 4);
    std::vector<std::int16_t> slot(kSlotValues);
    for (int i = 0; i < kFrames; ++i) {
      for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
          y[static_cast<std::size_t>(row * kWidth + x)] = static_cast<std::uint8_t>(((x + 8 * i) / 40 % 2) ? 200 : 40);
      std::fill(cb.begin(), cb.end(), static_cast<std::uint8_t>(100 + i));
      std::fill(cr.begin(), cr.end(), static_cast<std::uint8_t>(150 - i));
      for (;;) {
        const int result = encoder.SubmitFrame(y.data(), cb.data(), cr.data(), kWidth, kWidth / 2, i);
        if (result == CMpegEncoder::kGoingOn) break;
        encoder.Finish(false);
      }
      for (int k = 0; k < kSlotValues / 2; ++k) {
        const double t = (i * (kSlotValues / 2) + k) / 48000.0;
        slot[static_cast<std::size_t>(2 * k)] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * t));
        slot[static_cast<std::size_t>(2 * k + 1)] = slot[static_cast<std::size_t>(2 * k)];
      }
      encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false);
    }
    encoder.Finish(false);
  }
  std::string bytes(output.data.begin(), output.data.end());
  return corvala::testing::WriteTempFile("pass.mpg", bytes).string();
}

std::string SilentStereoWav(int rate, double seconds) {
  const int bytes = static_cast<int>(rate * seconds) * 4;
  std::string wav = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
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
  std::vector<std::uint8_t> video(0x100000);
  item->SetPassThroughBuffers(video.data(), static_cast<int>(video.size()));

  CTimelineEngine engine;
  engine.InsertClip(std::move(clip), 0);
  auto music = std::make_unique<CMusicClip>(SilentStereoWav(48000, 3.0));
  music->duration = 3000;
  engine.AddMusic(std::move(music));
  engine.Open(1, &format, 0, -1, nullptr, nullptr);
  ASSERT_EQ(engine.Start(1, 0, 1, 1), 1);
  EXPECT_EQ(engine.GetPassThrough(), 1);

  std::vector<std::uint8_t> mixed;
  std::vector<std::uint8_t> audio(32768);
  int pictures = 0;
  for (int i = 0; i < 200 && engine.GetCurrentTime() < engine.GetDuration(); ++i) {
    engine.Update();
    int produced = 0, bytes = 0, reserved = 0, time = 0, unchanged = 0, interval = 0;
    const int result = engine.RenderFrame(nullptr, &produced, audio.data(), 32768, &bytes, &reserved, &time,
                                          &unchanged, &interval);
    if (result < 0) break;
    EXPECT_EQ(result, 1) << "frame " << i;
    pictures += produced ? 1 : 0;
    mixed.insert(mixed.end(), audio.begin(), audio.begin() + bytes);
  }
  EXPECT_GT(pictures, 40);

  // The same sound read through a second item and decoded whole.
  CMpegItem reference(path);
  COutputPreset same{};
  reference.GetOutputFormat(&same);
  int start = 0, length = 0;
  ASSERT_EQ(reference.SetOutputFormat(CMpegItem::kModePassThrough, &same, 0, -1, &start, &length), 1);
  ASSERT_EQ(reference.Prepare(CMpegItem::kModePassThrough, start, 0, 0), 1);
  reference.SetPassThroughBuffers(video.data(), static_cast<int>(video.size()));
  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> block(60000);
  for (int i = 0; i < 400; ++i) {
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
  ASSERT_GT(mixed.size(), 48000u * 4);
  ASSERT_LE(mixed.size(), static_cast<std::size_t>(decoded));
  EXPECT_EQ(std::memcmp(mixed.data(), pcm.data(), mixed.size()), 0)
      << "the mix of the decoded sound and silent music is the decoded sound";
}

}  // namespace
