#pragma once
// The movie outputs' presets: full D1 (DVD), CIF (video CD) and half D1
// (super video CD), in PAL or NTSC. The caller clears the record first;
// `callerValue` is stored unchanged (as the pixel format code: 0 is 32-bit
// RGB). NTSC runs at 29.9697265625 frames a second exactly.

#include "library/items/media_element.h"

void MakeFullD1Preset(COutputPreset* preset, bool pal, int callerValue);
void MakeCifPreset(COutputPreset* preset, bool pal, int callerValue);
void MakeHalfD1Preset(COutputPreset* preset, bool pal, int callerValue);

constexpr double kNtscPresetFrameRate = 29.9697265625;
constexpr int kPresetFormatAvi = 4;
