#pragma once
// The texts the storyboard clip dialogs show for an element: file type
// names, sizes, the source length as a time code, audio and title kinds.
// Texts come from the string table by number.

#include <cstdint>
#include <string>

#include "browser/dialogs/clips/clip_package.h"

// "%d KB" with the size rounded up to whole kilobytes.
std::string FormatClipKilobytes(std::int64_t bytes);
// "%02d:%02d:%02d.%02d": hours (not limited to 24), minutes, seconds and
// frames at 25 per second rounded to the nearest (999 ms past a second
// shows 25).
std::string FormatClipSourceLength(std::uint32_t ms);
// A picture clip's type by image type code.
std::string PictureTypeName(int imageType);
// A video clip's type: MPEG by its variant (followed by "(Scene)" for a
// scene), AVI, WMV, QuickTime; others "Unknown".
std::string VideoTypeName(int typeCode, int mpegVariant, bool isScene);
std::string AudioFormatName(int format);
// "%dHz, %dBit, " and "Mono" or "Stereo".
std::string AudioAttributesText(int sampleRate, int bitsPerSample, int channels);
// "None" without a title (-1); else one, two or multi line by the style.
std::string TitleKindName(int style);
// "None" without an effect (-1); else the effect's name.
std::string EffectName(int type);
std::string TransitionName(int type);

