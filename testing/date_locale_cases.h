#pragma once
// Environment settings of the locale variables and whether dates are then
// written year first (the system's default language is Chinese). Shared by
// the tests of everything that writes or reads date texts, so that they
// all hold to the same rule.

#include <array>

#include "testing/scoped_env.h"

namespace corvala::testing {

struct DateLocaleCase {
  const char* name;
  const char* lcAll;
  const char* lcTime;
  const char* lcMessages;
  const char* lang;
  bool yearFirst;
};

inline constexpr std::array<DateLocaleCase, 7> kDateLocaleCases = {{
    {"TimeChineseLangEnglish", "", "zh_CN.UTF-8", "", "en_US.UTF-8", true},
    {"TimeEnglishMessagesChinese", "", "en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", false},
    {"OnlyMessagesChinese", "", "", "zh_TW.UTF-8", "en_US.UTF-8", false},
    {"LangChinese", "", "", "", "zh_CN.UTF-8", true},
    {"AllWinsOverTime", "en_GB.UTF-8", "zh_CN.UTF-8", "", "zh_CN.UTF-8", false},
    {"AllChinese", "zh_HK.UTF-8", "", "", "", true},
    {"NothingSet", "", "", "", "", false},
}};

// Sets the four variables for its lifetime (an empty value clears one).
class CScopedDateLocale {
 public:
  explicit CScopedDateLocale(const DateLocaleCase& c)
      : m_all("LC_ALL", *c.lcAll ? c.lcAll : nullptr),
        m_time("LC_TIME", *c.lcTime ? c.lcTime : nullptr),
        m_messages("LC_MESSAGES", *c.lcMessages ? c.lcMessages : nullptr),
        m_lang("LANG", *c.lang ? c.lang : nullptr) {}

 private:
  CScopedEnv m_all;
  CScopedEnv m_time;
  CScopedEnv m_messages;
  CScopedEnv m_lang;
};

}  // namespace corvala::testing
