// warning_clips: writes the DVD-Video copy's warning clips beside the copy
// server: "ntsc_" and "pal_" + "content", "nextdisc", "previousdisc" +
// "_warning.mpg". Each is one still picture with a line of text, coded by
// the program's MPEG-2 encoder and multiplexed as DVD-Video: one VOBU of at
// most ten sectors that starts with its NAV pack.
//
//   warning_clips <folder>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/menutemplate/image_buf32.h"
#include "components/menutemplate/text_raster.h"
#include "mpeg/encoder/encoder_queues.h"
#include "mpeg/encoder/memory_mux_output.h"
#include "mpeg/encoder/mpeg_encoder.h"
#include "mpeg/mux/program_multiplexer.h"

namespace {

constexpr std::size_t kSector = 2048;
// 20480 bytes; main rejects a longer clip before it opens the output file.
constexpr std::size_t kClipLimit = 10 * kSector;

using CCollect = CMemoryMuxOutput;

struct Planes {
  // y holds width x height bytes, cb and cr a quarter of that each, with rows of width / 2, so
  // both dimensions must be even.
  int width = 0, height = 0;
  std::vector<std::uint8_t> y, cb, cr;
};

// The line of text, centred in white on black, as 4:2:0 planes.
bool Paint(const std::string& text, int width, int height, Planes* planes) {
  // The deleter frees the buffer on every return path, including a failed layout.
  std::unique_ptr<K32Buffer, void (*)(K32Buffer*)> picture(NewBuf32(32, width, height), &buf32Free);
  if (!picture) return false;
  TextLayout layout;
  const int pixels = 30;
  // The layout gets 80 pixels less than the picture, which leaves 40 on either side once the text
  // is centred.
  if (!LayoutText("DejaVu Sans", pixels, kTextBold, text, width - 80, layout)) return false;
  DrawTextLayout(*picture, (width - layout.width) / 2, (height - layout.height) / 2, layout, "DejaVu Sans", pixels,
                 kTextBold, 0x00FFFFFF, 2);
  planes->width = width;
  planes->height = height;
  planes->y.assign(static_cast<std::size_t>(width) * height, 16);
  // 128 is neutral chroma. These planes are never computed from the picture, so text in any colour
  // but white or grey would lose its colour.
  planes->cb.assign(static_cast<std::size_t>(width / 2) * (height / 2), 128);
  planes->cr.assign(planes->cb.size(), 128);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* line = picture->Row(row);
    for (int x = 0; x < width; ++x) {
      // Four bytes per pixel, blue first. The weights add up to 219, so black becomes 16 and white
      // 235, the limits of video-range luma.
      const double b = line[4 * x], g = line[4 * x + 1], r = line[4 * x + 2];
      planes->y[static_cast<std::size_t>(row) * width + x] =
          static_cast<std::uint8_t>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
    }
  }
  return true;
}

// One picture coded and multiplexed for DVD-Video at a low rate, so that
// the whole clip is one small VOBU.
std::vector<std::uint8_t> Encode(const Planes& planes, bool ntsc) {
  const double frameRate = ntsc ? 30000.0 / 1001 : 25.0;
  // Audio values for one frame, two per sample period: 48000 / 29.97 rounds to 1602, giving 3204
  // for NTSC, and 25 frames a second give 3840.
  const int slotValues = 2 * static_cast<int>(std::lround(48000.0 / frameRate));
  CEncoderAudioQueue audio(16, slotValues);
  CEncoderFrameQueue frames(4, planes.width, planes.height);
  // The empty result fails the NAV pack test in main, which then reports 0 bytes.
  if (audio.Allocate() <= 0 || frames.Allocate() <= 0) return {};
  CCollect output;
  // The core keeps using these three objects by pointer. They are declared before the encoder that
  // takes over the core, so they are destroyed after it.
  auto core = std::make_unique<CMpegEncoderCore>(&audio, &frames, &output);
  SVideoEncoderSettings video;
  video.horizontalSize = planes.width;
  video.verticalSize = planes.height;
  video.bitRate = 400000;
  if (ntsc) {
    video.frameRateCode = 4;
    video.frameRate = frameRate;
  }
  core->SetupVideo(video);
  SAudioEncoderSettings sound;
  sound.layer = 2;
  sound.sampleRateIndex = 1;
  sound.bitRateIndex = 10;
  core->SetupAudio(sound);
  // The multiplexer is given the same bit rate as the video settings, so a change to video.bitRate
  // reaches both.
  core->SetMultiplexer(std::make_unique<CProgramMultiplexer>(*core, SMuxSettings::Dvd(video.bitRate, 10)));
  CMpegEncoder encoder(std::move(core));
  const int count = 2;
  std::vector<std::int16_t> silence(static_cast<std::size_t>(slotValues), 0);
  for (int i = 0; i < count; ++i) {
    // The same frame is offered again, with a Finish between attempts, until it is accepted; only
    // then does its slot of silence follow. The size of that slot is passed in bytes, hence twice
    // the number of 16-bit values.
    while (encoder.SubmitFrame(planes.y.data(), planes.cb.data(), planes.cr.data(), planes.width, planes.width / 2, i) !=
           CMpegEncoder::kGoingOn) {
      encoder.Finish(false);
    }
    encoder.EncodeAudio(reinterpret_cast<const std::uint8_t*>(silence.data()), slotValues * 2, false);
  }
  encoder.Finish(false);
  // A member of a local is not moved implicitly, so without std::move the whole stream would be
  // copied.
  return std::move(output.data);
}

bool IsNavPackStart(const std::vector<std::uint8_t>& data) {
  static const std::uint8_t pci[6] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4};
  // The size test must come first: it keeps the indexing and the comparison at offset 38 inside
  // the data, also for an empty stream.
  return data.size() >= kSector && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBA &&
         std::memcmp(data.data() + 38, pci, sizeof pci) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: warning_clips <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  struct Clip {
    const char* kind;
    const char* text;
  };
  const Clip clips[] = {{"content", "Some content of this disc was not copied"},
                        {"nextdisc", "Please insert the next disc"},
                        {"previousdisc", "Please insert the previous disc"}};
  // Makes six clips, the three texts first for NTSC and then for PAL. The first failure ends the
  // run with 1, and clips already written remain.
  for (const bool ntsc : {true, false}) {
    for (const Clip& clip : clips) {
      const std::string name = folder + "/" + (ntsc ? "ntsc_" : "pal_") + clip.kind + "_warning.mpg";
      Planes planes;
      if (!Paint(clip.text, 720, ntsc ? 480 : 576, &planes)) {
        std::fprintf(stderr, "warning_clips: the text of %s could not be drawn\n", name.c_str());
        return 1;
      }
      const std::vector<std::uint8_t> stream = Encode(planes, ntsc);
      // Checked before the file is opened, so a stream that does not qualify never replaces an
      // existing clip.
      if (!IsNavPackStart(stream) || stream.size() > kClipLimit) {
        std::fprintf(stderr, "warning_clips: %s is not one VOBU of at most ten sectors (%zu bytes)\n", name.c_str(),
                     stream.size());
        return 1;
      }
      std::FILE* file = std::fopen(name.c_str(), "wb");
      if (!file || std::fwrite(stream.data(), 1, stream.size(), file) != stream.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "warning_clips: %s could not be written\n", name.c_str());
        return 1;
      }
    }
  }
  return 0;
}
