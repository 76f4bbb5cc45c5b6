/*
 * Checks how options are read out of object names: FindOption looks up a key in a name and yields
 * whether it is present and up to two values, and SlotNumber turns such an option into a slot
 * number.
 */
#include "libs/menurender/name_options.h"

#include <gtest/gtest.h>

TEST(NameOptions, GrammarTable) {
  struct Case {
    const char* name;
    const char* key;
    bool present;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"IMG_BG /S1:FF0000,50", "/S1", true, "FF0000", "50"},
      {"img_bg /s1:ff0000,50", "/S1", true, "ff0000", "50"},  // keys in any case, values as written
      {"IMG_BG /S1_  FF0000, 50 /A1:1", "/S1", true, "FF0000", "50"},
      {"IMG_BG /S1FF0000", "/S1", true, "FF0000", ""},
      {"IMG_BG /S1", "/S1", true, "", ""},
      {"IMG_BG /S1 /A1:00FF00,5", "/S1", true, "", ""},
      {"IMG_BG /A1:00FF00,5", "/S1", false, "", ""},
      {"X /HL:CP2", "/HL", true, "CP2", ""},
      {"SCENE_12 /HL:I", "SCENE_", true, "12", ""},
      {"BTN_PREVIOUS /HL:CP1", "BTN_", true, "PREVIOUS", ""},
      {"X /V:123456789012345", "/V", true, "12345678901", ""},  // cut to 11
  };
  // Prefixes such as SCENE_ go through the same lookup as slash keys. An option without a value
  // stays empty even when another one follows it.
  for (const Case& c : cases) {
    const NameOption option = FindOption(c.name, c.key);
    EXPECT_EQ(option.present, c.present) << c.name;
    EXPECT_EQ(option.first, c.first) << c.name;
    EXPECT_EQ(option.second, c.second) << c.name;
  }
}

TEST(NameOptions, ValuesAreCutAtACharacter) {
  // Ten ASCII bytes and a two-byte character: the 11-byte cut drops it whole.
  const NameOption option = FindOption("X /V:0123456789\xC3\xA9", "/V");
  EXPECT_EQ(option.first, "0123456789");
  // The last character takes bytes 39 to 41; the limit falls inside it, so it goes entirely.
  const std::string name = "IMG_TEMPLATE /NAME:" + std::string(38, 'n') + "\xE2\x82\xAC";
  EXPECT_EQ(FindOption(name, "/NAME", kTemplateNameLimit).first, std::string(38, 'n'));
}

TEST(NameOptions, SlotNumbers) {
  const std::pair<const char*, int> cases[] = {{"SCENE_1", 1},   {"SCENE_99", 99}, {"SCENE_0", 0},
                                               {"SCENE_100", 0}, {"SCENE_X", 0},   {"SCENE_", 0},
                                               {"SCENE_7 /HL:I", 7}, {"scene_05", 5}};
  // Valid slots are 1 to 99; 0 stands for anything else, and a leading zero is accepted.
  for (const auto& [name, slot] : cases) EXPECT_EQ(SlotNumber(FindOption(name, "SCENE_")), slot) << name;
}
