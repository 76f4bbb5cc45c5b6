#include "components/media/tests/video_pattern_files.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "components/media/tests/media_test_files.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"
#include "testing/test_support.h"

namespace corvala::testing {

namespace {

class CPatternStream : public CMuxOutput {
 public:
  int Write(int size, const std::uint8_t* bytes) override {
    data.insert(data.end(), bytes, bytes + size);
    return size;
  }
  void End() override {}
  std::vector<std::uint8_t> data;
};

std::uint8_t PatternLuma(int frame, int x) { return (frame >> (x / 40)) & 1 ? 235 : 16; }

}  // namespace

std::string MakeFrameNumberMp4(const std::string& name, int frames) {
  const std::string seconds = std::to_string(frames / static_cast<double>(kPatternFps));
  return MakeTestMedia(name, "-f lavfi -i \"nullsrc=s=320x240:r=25:d=" + seconds +
                                 ",geq=lum=if(bitand(N\\,pow(2\\,floor(X/40)))\\,235\\,16):cb=128:cr=128\""
                                 " -f lavfi -i \"sine=frequency=1000:sample_rate=48000:duration=" + seconds +
                                 "\" -ac 2 -c:v libx264 -pix_fmt yuv420p -g 12 -c:a aac -shortest");
}

std::string MakeFrameNumberMpeg(const std::string& name, int frames) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  constexpr int kSlotValues = 3840;  // 1/25 s of 48 kHz stereo
  CPatternStream output;
  CEncoderAudioQueue audio(16, kSlotValues);
  if (audio.Allocate() <= 0) return {};
  CEncoderFrameQueue queue(4, kPatternWidth, kPatternHeight);
  if (queue.Allocate() <= 0) return {};
  auto core = std::make_unique<CMpegEncoderCore>(&audio, &queue, &output);
  SVideoEncoderSettings video;
  video.horizontalSize = kPatternWidth;
  video.verticalSize = kPatternHeight;
  video.bitRate = 2000000;
  core->SetupVideo(video);
  SAudioEncoderSettings sound;
  sound.layer = 2;
  sound.sampleRateIndex = 1;
  sound.bitRateIndex = 10;
  core->SetupAudio(sound);
  SMuxSettings mux;
  mux.muxType = 2;
  mux.videoBitRate = 2000000;
  mux.audioBitRateIndex = 10;
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, mux));
  {
    CMpegEncoder encoder(std::move(core));
    std::vector<std::uint8_t> y(kPatternWidth * kPatternHeight);
    std::vector<std::uint8_t> cb(kPatternWidth * kPatternHeight / 4, 128);
    std::vector<std::uint8_t> cr(kPatternWidth * kPatternHeight / 4, 128);
    std::vector<std::int16_t> slot(kSlotValues);
    for (int i = 0; i < frames; ++i) {
      for (int row = 0; row < kPatternHeight; ++row) {
        for (int x = 0; x < kPatternWidth; ++x) y[static_cast<std::size_t>(row * kPatternWidth + x)] = PatternLuma(i, x);
      }
      for (;;) {
        const int result = encoder.SubmitFrame(y.data(), cb.data(), cr.data(), kPatternWidth, kPatternWidth / 2, i);
        if (result == CMpegEncoder::kGoingOn) break;
        encoder.Finish(false);
      }
      for (int k = 0; k < kSlotValues / 2; ++k) {
        const double t = (i * (kSlotValues / 2) + k) / 48000.0;
        slot[static_cast<std::size_t>(2 * k)] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 1000 * t));
        slot[static_cast<std::size_t>(2 * k + 1)] = slot[static_cast<std::size_t>(2 * k)];
      }
      encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(slot.data()), kSlotValues * 2, false);
    }
    encoder.Finish(false);
  }
  return WriteTempFile(name, std::string(output.data.begin(), output.data.end())).string();
}

int ReadFrameNumber(const std::uint8_t* rows, std::int64_t stride) {
  int number = 0;
  const std::uint8_t* row = rows + stride * (kPatternHeight / 2);
  for (int bit = 0; bit < 8; ++bit) {
    const std::uint8_t* pixel = row + (bit * 40 + 20) * 4;
    const int light = (pixel[0] + pixel[1] + pixel[2]) / 3;
    if (light > 170) {
      number |= 1 << bit;
    } else if (light > 80) {
      return -1;
    }
  }
  return number;
}

}  // namespace corvala::testing
