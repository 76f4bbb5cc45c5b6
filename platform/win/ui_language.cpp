/*
 * Finds a locale name and turns it into a language id through a prefix table. The user interface
 * language goes straight to the environment, while the language of dates first looks at a
 * process-wide override kept under a mutex; the override therefore never changes the interface
 * language. The environment is read again at each call, with nothing cached.
 */
#include "platform/win/ui_language.h"

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>

namespace {

struct LocaleEntry {
  const char* prefix;  // language, or language_territory
  LANGID id;
};

// Longer prefixes first, so a territory wins over its language.
constexpr LocaleEntry kLocales[] = {
    {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_CN", 0x0804}, {"zh", 0x0804},
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en", 0x0409},    {"ja", 0x0411},
    {"ko", 0x0412},    {"de", 0x0407},    {"fr", 0x040C},    {"es", 0x0C0A},    {"it", 0x0410},
    {"nl", 0x0413},    {"pt_BR", 0x0416}, {"pt", 0x0816},    {"ru", 0x0419},    {"sv", 0x041D},
};

std::mutex g_localeMutex;
std::optional<std::string> g_localeOverride;

// The first non-empty of the variables, "C" when none is set.
std::string LocaleFrom(std::initializer_list<const char*> variables) {
  // A variable that is set but empty is passed over like an unset one.
  for (const char* variable : variables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

LANGID LanguageIdFromLocale(std::string_view locale) {
  // Drops the encoding and modifier: "zh_TW.UTF-8" becomes "zh_TW". With neither present, end is
  // npos and substr keeps the whole name.
  const std::size_t end = locale.find_first_of(".@");
  const std::string_view name = locale.substr(0, end);
  if (name.empty() || name == "C" || name == "POSIX") return 0x0409;
  for (const LocaleEntry& entry : kLocales) {
    const std::string_view prefix = entry.prefix;
    // The first match wins: "zh_MO" fails the four Chinese territories, then matches "zh" because
    // '_' follows, and gives 0x0804.
    if (name.substr(0, prefix.size()) != prefix) continue;
    // "en" must not match "eng...": the prefix ends the name or meets '_'.
    if (name.size() == prefix.size() || name[prefix.size()] == '_') return entry.id;
  }
  return 0;
}

LANGID GetSystemDefaultUILanguage() { return LanguageIdFromLocale(LocaleFrom({"LC_ALL", "LC_MESSAGES", "LANG"})); }

std::string GetSystemDefaultLocale() {
  {
    std::lock_guard lock(g_localeMutex);
    if (g_localeOverride) return *g_localeOverride;
  }
  return LocaleFrom({"LC_ALL", "LC_TIME", "LANG"});
}

LANGID GetSystemDefaultLangID() { return LanguageIdFromLocale(GetSystemDefaultLocale()); }

// The table's Chinese ids 0x0404, 0x0804, 0x0C04 and 0x1004 share the low byte 4.
bool IsChineseSystemDefaultLanguage() { return (GetSystemDefaultLangID() & 0xFF) == LANG_CHINESE; }

void SetSystemDefaultLocaleOverride(std::optional<std::string> locale) {
  std::lock_guard lock(g_localeMutex);
  g_localeOverride = std::move(locale);
}
