/*
 * Checks how locale names become Windows language ids and which locale each query follows. The
 * user interface language comes from the locale of messages, while GetSystemDefaultLangID and
 * IsChineseSystemDefaultLanguage follow the locale of dates.
 */
#include "platform/win/ui_language.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"

TEST(UiLanguage, LocaleNamesGiveTheirLanguageIds) {
  // The encoding and the @ modifier do not affect the id, C and POSIX count as US English, and an
  // unknown language gives 0; "eng" is not taken for "en".
  const struct {
    const char* locale;
    LANGID id;
  } cases[] = {
      {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809}, {"en", 0x0409},   {"C", 0x0409},       {"POSIX", 0x0409},
      {"C.UTF-8", 0x0409},     {"zh_TW.UTF-8", 1028}, {"zh_CN.GB18030", 0x0804}, {"de_DE@euro", 0x0407},
      {"eng_XX", 0},           {"xx_YY", 0},      {"", 0x0409},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(UiLanguage, MessagesLocaleFollowsTheVariableOrder) {
  corvala::testing::CScopedEnv all("LC_ALL", "");
  corvala::testing::CScopedEnv messages("LC_MESSAGES", "zh_TW.UTF-8");
  corvala::testing::CScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(GetSystemDefaultUILanguage(), 1028);
  // A non-empty LC_ALL outranks LC_MESSAGES and LANG, so French replaces Chinese.
  corvala::testing::CScopedEnv all2("LC_ALL", "fr_FR");
  EXPECT_EQ(PRIMARYLANGID(GetSystemDefaultUILanguage()), 0x0C);
}

#include "testing/date_locale_cases.h"

TEST(UiLanguage, DatesFollowTheLocaleOfDates) {
  for (const auto& c : corvala::testing::kDateLocaleCases) {
    const corvala::testing::CScopedDateLocale locale(c);
    EXPECT_EQ(IsChineseSystemDefaultLanguage(), c.yearFirst) << c.name;
    EXPECT_EQ(PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_CHINESE, c.yearFirst) << c.name;
  }
  {
    const corvala::testing::CScopedDateLocale locale(corvala::testing::kDateLocaleCases[0]);
    EXPECT_EQ(GetSystemDefaultLocale(), "zh_CN.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0804);
    // The user interface keeps the locale of messages.
    EXPECT_EQ(GetSystemDefaultUILanguage(), 0x0409);
    // The override wins over the locale of dates; clearing it with nullopt brings back the Chinese
    // locale, which is still in scope.
    SetSystemDefaultLocaleOverride("de_DE");
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0407);
    SetSystemDefaultLocaleOverride(std::nullopt);
    EXPECT_TRUE(IsChineseSystemDefaultLanguage());
  }
}
