#pragma once
// The title effect's case of the overlay composition benchmark: a line of
// DejaVu Sans at 48 pixels, 80 % opaque, with a shadow 2 pixels right and
// down at half that opacity, composed over the same BGRA frames as
// libavfilter's drawtext (same face file, size, colours, opacities and
// shadow offset), once with the same text every frame and once with a
// text that changes every frame ("Frame <n>"). Ours composes its cached
// surfaces when the text stays and renders again when it changes.

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/ffmpeg_filter_frames.h"
#include "libs/overlay/effects/title/text_plate.h"

namespace corvala::bench {

struct TitleCaseResult {
  const char* name;
  double ours;
  double theirs;
};

// ms per frame, median of `runs` runs of `frames` frames, each side on the
// same BGRA frame `input` (its pixels also in `picture`).
inline std::vector<TitleCaseResult> RunTitleCases(const std::vector<std::uint32_t>& picture, AVFrame* input,
                                                  int frames, int runs) {
  const int w = input->width;
  const int h = input->height;
  const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  overlay::CTextPlate plate;
  LOGFONTA font = plate.Font();
  std::strcpy(font.lfFaceName, "DejaVu Sans");
  font.lfHeight = -48;
  font.lfWeight = 400;
  plate.PutFont(font);
  plate.Setup(w, h);
  overlay::TextPlateBlock& block = plate.block();
  block.posX = w / 4;
  block.posY = h / 4;
  block.color1 = 0xFF0000;  // blue
  block.color2 = 0x00FF00;  // green
  block.alpha1 = 80;
  block.alpha2 = 50;
  block.offsetX = 2;
  block.offsetY = 2;
  block.soft = 0;
  std::vector<std::uint32_t> frame(picture.size());
  const auto ours = [&](const std::function<void(int)>& perFrame) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> perRun;
    perFrame(0);
    for (int run = 0; run < runs; ++run) {
      const auto start = Clock::now();
      for (int f = 0; f < frames; ++f) perFrame(f + 1);
      perRun.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames);
    }
    return Median(perRun);
  };
  const auto compose = [&] {
    std::memcpy(frame.data(), picture.data(), picture.size() * sizeof(std::uint32_t));
    plate.Work(overlay::ArgbTarget{frame.data(), w, h, w});
  };
  const std::string common = ":fontfile=" + face + ":fontsize=48:fontcolor=blue@0.8:shadowcolor=green@0.4" +
                             ":shadowx=2:shadowy=2:x=" + std::to_string(w / 4) + ":y=" + std::to_string(h / 4);
  std::vector<TitleCaseResult> results;
  std::strcpy(block.text, "Corvala Title");
  results.push_back({"title, the same text", ours([&](int) { compose(); }),
                     FfmpegFilterMsPerFrame("drawtext=text='Corvala Title'" + common, input, frames, runs, false)});
  results.push_back({"title, a new text every frame", ours([&](int f) {
                       std::snprintf(block.text, sizeof block.text, "Frame %d", f);
                       compose();
                     }),
                     FfmpegFilterMsPerFrame("drawtext=text='Frame %{n}'" + common, input, frames, runs, false)});
  return results;
}

}  // namespace corvala::bench
