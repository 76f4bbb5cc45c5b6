/*
 * Turns a LOGFONT into a QFont: fontconfig settles the family first, then size, weight, style and
 * antialiasing are set on top. Family answers stay in one mutex-guarded cache for the life of the
 * process, so a font installed later does not change a face already answered. Each CFont keeps the
 * request as given beside the resolved data its getters read.
 */
#include "platform/ui/gdi/font.h"

#include <fontconfig/fontconfig.h>

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/ui/gdi/gdi_private.h"

namespace {

constexpr int kDefaultPixelSize = 12;
constexpr const char* kFallbackPattern = "sans-serif";

bool FontconfigHasFamily(const std::string& face) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  // The list of properties ends at a null pointer; the cast matters because variadic arguments get
  // no conversion to a pointer type.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
  // Listing returns only fonts that have this family, whereas FcFontMatch would offer a nearest
  // substitute, so an empty set means the face is absent.
  FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  const bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

std::string FontconfigFallbackFamily() {
  std::string family;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFallbackPattern));
  if (!pattern) return kFallbackPattern;
  // Both substitutions must run before FcFontMatch, which expects a pattern completed by the
  // configuration and defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
      // The name belongs to the match, so it is copied before that pattern is destroyed.
      family = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family.empty() ? std::string(kFallbackPattern) : family;
}

}  // namespace

std::string ResolveFontFamily(std::string_view face) {
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = cache.find(face); it != cache.end()) return it->second;
  std::string family;
  if (FcInit()) {
    const std::string name(face);
    family = !name.empty() && FontconfigHasFamily(name) ? name : FontconfigFallbackFamily();
  } else {
    // Without fontconfig the face is taken unchecked, and this answer is cached too.
    family = face.empty() ? std::string(kFallbackPattern) : std::string(face);
  }
  cache.emplace(std::string(face), family);
  return family;
}

CFont::CFont(const LOGFONT& logFont, std::unique_ptr<Data> data)
    : m_logFont(logFont), m_data(std::move(data)) {}
CFont::~CFont() = default;

std::unique_ptr<CFont> CFont::CreateFontIndirect(const LOGFONT& logFont) {
  auto data = std::make_unique<Data>();
  // The face may fill all 32 bytes without a terminator.
  const std::string face(logFont.lfFaceName,
                         std::find(logFont.lfFaceName, logFont.lfFaceName + LF_FACESIZE, '\0'));
  data->family = ResolveFontFamily(face);
  QFont font;
  font.setFamilies({QString::fromStdString(data->family)});
  int pixelSize = kDefaultPixelSize;
  if (logFont.lfHeight < 0) {
    pixelSize = -logFont.lfHeight;
  } else if (logFont.lfHeight > 0) {
    // A cell height: scale the em height so that ascent + descent fits.
    QFont probe = font;
    probe.setPixelSize(logFont.lfHeight);
    const QFontMetrics metrics(probe);
    const int cell = metrics.ascent() + metrics.descent();
    // For height 20 whose probe measures a cell of 24, 20 * 20 / 24 rounds to 17 pixels. The floor
    // of 1 matters for tiny heights, as QFont needs a pixel size above zero.
    pixelSize = cell > logFont.lfHeight
                    ? std::max(1, static_cast<int>(std::lround(
                                      double(logFont.lfHeight) * logFont.lfHeight / cell)))
                    : logFont.lfHeight;
  }
  font.setPixelSize(pixelSize);
  data->pixelSize = pixelSize;
  // Clamping keeps the cast within QFont's weight range: 1200 becomes 1000.
  const int weight = logFont.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(logFont.lfWeight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(logFont.lfItalic != 0);
  font.setUnderline(logFont.lfUnderline != 0);
  font.setStrikeOut(logFont.lfStrikeOut != 0);
  font.setStyleStrategy(logFont.lfQuality == NONANTIALIASED_QUALITY
                            ? QFont::NoAntialias
                            : QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  data->font = font;
  return std::unique_ptr<CFont>(new CFont(logFont, std::move(data)));
}

std::string CFont::GetFamily() const { return m_data->family; }
int CFont::GetPixelSize() const { return m_data->pixelSize; }
