/*
 * Makes and reads videos whose pictures carry their frame number as eight black or white stripes.
 * The MP4 pattern is a formula evaluated by ffmpeg, the program stream pattern is painted by
 * PatternLuma, and both must agree with the stripe layout ReadFrameNumber samples.
 */
#include "components/media/tests/video_pattern_files.h"

#include <memory>
#include <mutex>
#include <vector>

#include "components/media/tests/media_test_files.h"
#include "mpeg/testing/tone_program_stream.h"
#include "testing/test_support.h"

namespace corvala::testing {

namespace {

// For frame 37 at x = 90 the stripe is 90 / 40 = 2, and bit 2 of 37 is set, so the result is 235.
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
  ToneStreamSpec spec;
  spec.width = kPatternWidth;
  spec.height = kPatternHeight;
  spec.frames = frames;
  spec.bitRate = 2000000;
  const std::vector<std::uint8_t> stream =
      EncodeToneProgramStream(spec, [](int index, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
        for (int row = 0; row < kPatternHeight; ++row) {
          for (int x = 0; x < kPatternWidth; ++x) y[row * kPatternWidth + x] = PatternLuma(index, x);
        }
      });
  if (stream.empty()) return {};
  return WriteTempFile(name, std::string(stream.begin(), stream.end())).string();
}

int ReadFrameNumber(const std::uint8_t* rows, std::int64_t stride) {
  int number = 0;
  // Samples the middle row at the centre of each stripe, away from edges that compression blurs.
  const std::uint8_t* row = rows + stride * (kPatternHeight / 2);
  for (int bit = 0; bit < 8; ++bit) {
    const std::uint8_t* pixel = row + (bit * 40 + 20) * 4;
    const int light = (pixel[0] + pixel[1] + pixel[2]) / 3;
    // Above 170 counts as white and up to 80 as black, which leaves room for coding loss.
    if (light > 170) {
      number |= 1 << bit;
    } else if (light > 80) {
      return -1;
    }
  }
  return number;
}

}  // namespace corvala::testing
