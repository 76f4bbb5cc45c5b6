// The encoder gives the same bytes for the same frames, encode after encode
// and whatever the number of threads taking a picture's rows (motion search,
// prediction, transform, reconstruction): the DVD program stream of the
// pictures with their sound, coded as frame and as field pictures, and the
// reconstructed pictures the references are made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/memory_mux_output.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/encoder/tests/synthetic_video.h"
#include "mpeg/mux/program_multiplexer.h"

namespace {

constexpr int kWidth = 720, kHeight = 480, kFrames = 16;

using CCollectOutput = CMemoryMuxOutput;

// The frames (yuv420p, one after the other) and a 440 Hz tone as an NTSC DVD
// program stream, through the encoder object as the recorder's multiplexer
// drives it: each picture, then the sound due by its end.
// reconstructions: every coded picture's planes, in coding order.
std::vector<std::uint8_t> EncodeProgram(const std::vector<std::uint8_t>& frames, int fieldPictures, int threads,
                                        std::vector<std::uint8_t>* reconstructions = nullptr) {
  constexpr int kSlotValues = 3840;
  CEncoderAudioQueue audioQueue(16, kSlotValues);
  CEncoderFrameQueue frameQueue(4, kWidth, kHeight);
  audioQueue.Allocate();
  frameQueue.Allocate();
  CCollectOutput output;
  auto core = std::make_unique<CMpegEncoderCore>(&audioQueue, &frameQueue, &output);
  SVideoEncoderSettings video;
  video.muxType = 4;
  video.horizontalSize = kWidth;
  video.verticalSize = kHeight;
  video.frameRateCode = 4;
  video.frameRate = 30000.0 / 1001.0;
  video.gopSize = 15;
  video.referenceDistance = 3;
  video.fieldPictures = fieldPictures;
  video.threads = threads;
  if (reconstructions != nullptr) {
    video.reconstructionObserver = [reconstructions](int, const std::uint8_t* y, const std::uint8_t* cb,
                                                     const std::uint8_t* cr, int width, int height) {
      const std::size_t luma = static_cast<std::size_t>(width) * height;
      reconstructions->insert(reconstructions->end(), y, y + luma);
      reconstructions->insert(reconstructions->end(), cb, cb + luma / 4);
      reconstructions->insert(reconstructions->end(), cr, cr + luma / 4);
    };
  }
  core->SetupVideo(video);
  SAudioEncoderSettings sound;
  sound.layer = 2;
  sound.sampleRateIndex = 1;
  sound.bitRateIndex = 11;
  core->SetupAudio(sound);
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, SMuxSettings::Dvd(video.bitRate, sound.bitRateIndex)));
  {
    CMpegEncoder encoder(std::move(core));
    const std::size_t lumaSize = static_cast<std::size_t>(kWidth) * kHeight;
    const std::size_t frameSize = lumaSize * 3 / 2;
    std::vector<std::int16_t> slot(kSlotValues);
    long long sample = 0;
    double due = 0;
    for (int i = 0; i < kFrames; ++i) {
      const std::uint8_t* y = frames.data() + frameSize * static_cast<std::size_t>(i);
      EXPECT_EQ(encoder.SubmitFrame(y, y + lumaSize, y + lumaSize * 5 / 4, kWidth, kWidth / 2, i), CMpegEncoder::kGoingOn);
      due += 48000.0 * 1001.0 / 30000.0;
      while (sample + kSlotValues / 2 <= due) {
        for (int k = 0; k < kSlotValues / 2; ++k, ++sample) {
          const auto v = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * sample / 48000.0)));
          slot[static_cast<std::size_t>(2 * k)] = slot[static_cast<std::size_t>(2 * k + 1)] = v;
        }
        encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false);
      }
    }
    encoder.Finish(false);
  }  // the encoder's end flushes the multiplexer and ends the stream
  return output.data;
}

// The video elementary stream of a program stream: the payloads of its
// video packets (stream 0xE0) in order. A start code may be split between
// two packets, and pack headers and sound may hold the bytes of one, so
// pictures are counted in the joined payloads, not in the multiplex.
std::vector<std::uint8_t> VideoPayload(const std::vector<std::uint8_t>& stream) {
  std::vector<std::uint8_t> video;
  std::size_t i = 0;
  while (i + 4 <= stream.size()) {
    if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) {
      ADD_FAILURE() << "no start code at " << i;
      break;
    }
    const std::uint8_t id = stream[i + 3];
    if (id == 0xB9) break;  // end of the program stream
    if (id == 0xBA) {       // pack header: 14 bytes and its stuffing
      if (i + 14 > stream.size()) break;
      i += 14 + (stream[i + 13] & 7);
      continue;
    }
    if (i + 6 > stream.size()) break;
    const std::size_t length = static_cast<std::size_t>(stream[i + 4]) << 8 | stream[i + 5];
    const std::size_t end = i + 6 + length;
    if (end > stream.size()) {
      ADD_FAILURE() << "packet at " << i << " runs past the stream";
      break;
    }
    if (id == 0xE0 && length >= 3) {
      const std::size_t payload = i + 9 + stream[i + 8];
      if (payload <= end) video.insert(video.end(), stream.begin() + static_cast<std::ptrdiff_t>(payload),
                                       stream.begin() + static_cast<std::ptrdiff_t>(end));
    }
    i = end;
  }
  return video;
}

// Picture start codes (00 00 01 00) in the video of a program stream.
int CountPictures(const std::vector<std::uint8_t>& stream) {
  const std::vector<std::uint8_t> video = VideoPayload(stream);
  int count = 0;
  for (std::size_t i = 0; i + 3 < video.size(); ++i) {
    if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0) ++count;
  }
  return count;
}

TEST(EncoderDeterminism, TheSameFramesGiveTheSameProgramStream) {
  // Scene cuts: predicted pictures coded mostly intra, with the rate
  // control's restarts.
  enctest::SSyntheticOptions options;
  options.sceneLength = 6;
  const std::vector<std::uint8_t> frames =
      enctest::MakeSyntheticVideo(enctest::ESyntheticContent::kCuts, kWidth, kHeight, kFrames, options);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kWidth) * kHeight * 3 / 2 * kFrames);
  for (const int fieldPictures : {0, 1}) {
    SCOPED_TRACE(fieldPictures ? "field pictures" : "frame pictures");
    std::vector<std::uint8_t> firstPictures;
    const std::vector<std::uint8_t> first = EncodeProgram(frames, fieldPictures, 1, &firstPictures);
    ASSERT_GT(first.size(), 100000u);
    EXPECT_EQ(CountPictures(first), kFrames * (fieldPictures ? 2 : 1));
    ASSERT_FALSE(firstPictures.empty());
    // Once more alone, then with kept threads taking rows, then on every core.
    for (const int threads : {1, 2, 4, 0}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      std::vector<std::uint8_t> pictures;
      const std::vector<std::uint8_t> again = EncodeProgram(frames, fieldPictures, threads, &pictures);
      ASSERT_EQ(again.size(), first.size());
      const auto differ = std::mismatch(first.begin(), first.end(), again.begin());
      EXPECT_TRUE(differ.first == first.end()) << "first difference at byte " << (differ.first - first.begin());
      ASSERT_EQ(pictures.size(), firstPictures.size());
      const auto differs = std::mismatch(firstPictures.begin(), firstPictures.end(), pictures.begin());
      EXPECT_TRUE(differs.first == firstPictures.end())
          << "reconstructions differ at sample " << (differs.first - firstPictures.begin());
    }
  }
}

}  // namespace
