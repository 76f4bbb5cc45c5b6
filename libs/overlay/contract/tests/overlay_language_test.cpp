// The server's language chosen by the registry values, on the test run's
// private registry, with the test language module.
#include "libs/overlay/contract/overlay_language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "libs/overlay/contract/overlay_texts.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace overlay {
namespace {

void SetValues(const std::string& language, const std::string& path) {
  RegDeleteTree(HKEY_LOCAL_MACHINE, kLanguageKey);
  if (!language.empty()) corvala::registry::WriteString(HKEY_LOCAL_MACHINE, kLanguageKey, "LANGUAGE_OVERLAY", language);
  if (!path.empty()) corvala::registry::WriteString(HKEY_LOCAL_MACHINE, kLanguageKey, "PATH", path);
}

TEST(OverlayLanguage, TheRegistryChoosesTheModuleOrTheBuiltInTexts) {
  const std::filesystem::path module = CORVALA_OVERLAY_TEST_LANG;
  const std::string folder = module.parent_path().string();
  const std::string name = module.stem().string();
  struct Case {
    std::string language, path;
    bool loads;
  } const cases[] = {
      {name, folder, true},
      {"OVERLAY_RCENU", folder, false},        // the built-in language even with a path
      {name, "", false},                       // no path
      {"", folder, false},                     // no language
      {name, folder + "/missing", false},      // a module that does not load
  };
  for (const Case& c : cases) {
    SetValues(c.language, c.path);
    COverlayLanguage language;
    EXPECT_EQ(language.Load(), c.loads) << c.language << " " << c.path;
    EXPECT_EQ(language.Lookup(15101), c.loads ? "Schlüssel auf %1 setzen" : "Add keyframe on %1");
    EXPECT_EQ(language.Lookup(15102), "Delete keyframe on %1");  // the module's gap: built in
  }
  // The same folder through links whose paths take 99 bytes (100 with the
  // terminator: read) and 100 bytes (cut: read as empty).
  const std::filesystem::path base = corvala::testing::MakeTempDir("lang");
  for (std::size_t length : {99u, 100u}) {
    ASSERT_LT(base.string().size() + 2, length);
    const std::filesystem::path link = base / std::string(length - base.string().size() - 1, 'x');
    std::filesystem::create_directory_symlink(folder, link);
    ASSERT_EQ(link.string().size(), length);
    SetValues(name, link.string());
    COverlayLanguage limited;
    EXPECT_EQ(limited.Load(), length == 99u) << length;
  }
  SetValues(name, folder);
  COverlayLanguage language;
  ASSERT_TRUE(language.Load());
  SetOverlayLanguage(&language);
  EXPECT_EQ(FormatOverlayText(kTextAddKeyframe, "Blur"), "Schlüssel auf Blur setzen");
  SetOverlayLanguage(nullptr);
  EXPECT_EQ(FormatOverlayText(kTextAddKeyframe, "Blur"), "Add keyframe on Blur");
  RegDeleteTree(HKEY_LOCAL_MACHINE, kLanguageKey);
}

}  // namespace
}  // namespace overlay
