/*
 * Converts element properties into display text, either by formatting numbers or by choosing a
 * string table entry. The functions keep no state of their own. Type codes without an entry of
 * their own fall back to the unknown text, while negative styles, effects and transitions mean
 * that there is none.
 */
#include "browser/dialogs/clips/clip_texts.h"

#include <cmath>
#include <cstdio>

#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kUnknown = 24368;
constexpr UINT kNone = 24376;
}  // namespace

std::string FormatClipKilobytes(std::int64_t bytes) {
  // Adding 1023 before the division rounds up: 0 stays 0, 1 and 1024 give 1, 1025 gives 2.
  const std::int64_t kilobytes = (bytes + 1023) / 1024;
  char text[32];
  std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(kilobytes));
  return text;
}

std::string FormatClipSourceLength(std::uint32_t ms) {
  const unsigned hours = ms / 3600000u;
  // For 3725480 ms: 1 hour, rest 125 and 480 ms left over, which is 12 frames, so the text is
  // "01:02:05.12".
  const unsigned rest = (ms / 1000u) % 3600u;
  const auto frames = static_cast<unsigned>(std::lround((ms % 1000u) * 25.0 / 1000.0));
  char text[48];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hours, rest / 60u, rest % 60u, frames);
  return text;
}

std::string PictureTypeName(int imageType) {
  // The string numbers do not follow the order of the codes (16 is 24372, 17 is 24370), so each
  // code is listed.
  switch (imageType) {
    case 0: return LoadSkinText(24367);
    case 1: return LoadSkinText(24369);
    case 4: return LoadSkinText(24373);
    case 5: return LoadSkinText(24374);
    case 16: return LoadSkinText(24372);
    case 17: return LoadSkinText(24370);
    case 18: return LoadSkinText(24371);
    default: return LoadSkinText(kUnknown);
  }
}

std::string VideoTypeName(int typeCode, int mpegVariant, bool isScene) {
  switch (typeCode) {
    case 256: {
      std::string name = mpegVariant == 1 ? LoadSkinText(24389) : mpegVariant == 2 ? LoadSkinText(24388)
                                                                                  : LoadSkinText(kUnknown);
      // The scene suffix is added even when the variant is unknown.
      if (isScene) name += LoadSkinText(24387);
      return name;
    }
    case 257: return LoadSkinText(24385);
    case 258: return LoadSkinText(24391);
    case 289: return LoadSkinText(24390);
    default: return LoadSkinText(kUnknown);
  }
}

std::string AudioFormatName(int format) {
  switch (format) {
    case 1: return LoadSkinText(24380);
    case 2: return LoadSkinText(24383);
    case 3: return LoadSkinText(24384);
    default: return LoadSkinText(kUnknown);
  }
}

std::string AudioAttributesText(int sampleRate, int bitsPerSample, int channels) {
  char text[64];
  std::snprintf(text, sizeof text, "%dHz, %dBit, ", sampleRate, bitsPerSample);
  // Any channel count other than 1 gets the second text, 6 channels included.
  return text + LoadSkinText(channels == 1 ? 24381 : 24382);
}

std::string TitleKindName(int style) {
  if (style < 0) return LoadSkinText(kNone);
  // Styles 0 to 17, 18 to 25 and from 26 up form the three groups.
  if (style <= 17) return LoadSkinText(24377);
  if (style <= 25) return LoadSkinText(24378);
  return LoadSkinText(24379);
}

std::string EffectName(int type) {
  // Tested before the cast, which would wrap a negative type; type 5 loads 24205.
  if (type < 0) return LoadSkinText(kNone);
  return LoadSkinText(24200 + static_cast<UINT>(type));
}

// Unlike EffectName, a negative type gives an empty string here.
std::string TransitionName(int type) { return type < 0 ? std::string() : LoadSkinText(24300 + static_cast<UINT>(type)); }

