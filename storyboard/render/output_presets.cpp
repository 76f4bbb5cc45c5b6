/*
 * Fills the movie presets through one shared function: the callers give it picture sizes, stream
 * class, audio rate and format id, while `pal` chooses the height, frame rate and TV system.
 */
#include "storyboard/render/output_presets.h"

namespace {

void FillMoviePreset(COutputPreset* p, bool pal, int callerValue, std::uint32_t width, std::uint32_t palHeight,
                     std::uint32_t ntscHeight, int kind, int audioRate, int formatId) {
  p->width = width;
  p->height = pal ? palHeight : ntscHeight;
  p->frameRate = pal ? 25.0 : kNtscPresetFrameRate;
  p->pixelFormat = callerValue;
  p->sourceKind = 0;
  p->streamClass = kind;
  // PAL is 1 here, whereas the export dialog counts NTSC as 1 and PAL as 2.
  p->tvSystem = pal ? 1 : 2;
  p->channels = 2;
  p->bits = 16;
  p->streamChannels = 2;
  p->audioRate = audioRate;
  p->formatId = formatId;
}

}  // namespace

void MakeFullD1Preset(COutputPreset* preset, bool pal, int callerValue) {
  FillMoviePreset(preset, pal, callerValue, 720, 576, 480, 1, 48000, 2);
}

void MakeCifPreset(COutputPreset* preset, bool pal, int callerValue) {
  FillMoviePreset(preset, pal, callerValue, 352, 288, 240, 2, 44100, 0);
}

void MakeHalfD1Preset(COutputPreset* preset, bool pal, int callerValue) {
  FillMoviePreset(preset, pal, callerValue, 480, 576, 480, 1, 44100, 1);
}
