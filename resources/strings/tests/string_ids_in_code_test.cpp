// Every string id the program's code loads has a text in the table: the
// sources are read for the loaders' arguments (string_id_scan.h), and the
// reader itself is checked on a small tree of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "resources/strings/string_table.h"
#include "resources/strings/tests/string_id_scan.h"
#include "testing/build_paths.h"

namespace {

using string_scan::ScanResult;

std::set<std::pair<unsigned, std::string>> IdsAndFiles(const ScanResult& result) {
  std::set<std::pair<unsigned, std::string>> ids;
  for (const auto& load : result.loads) ids.insert({load.id, load.file});
  return ids;
}

TEST(StringIdScan, FindsIdsThroughNamesWrappersAndTables) {
  const std::map<std::string, std::string> sources = {
      {"a/ids.h",
       "#pragma once\n"
       "constexpr UINT kTitleText = 500;\n"
       "enum : UINT { IDS_ONE = 501, IDS_TWO = 502 };\n"
       "#define IDS_MACRO (503)\n"
       "constexpr UINT kNotShown{507};\n"},
      {"a/page.cpp",
       "#include \"a/ids.h\"\n"
       "void Page::Paint(CDC& dc) { dc.DrawText(LoadSkinText(kTitleText), &r, 0); }\n"
       "void Page::Tell(UINT textId, UINT flags) {\n"
       "  MessageBox(nullptr, LoadResString(textId), kAppTitle, flags);\n"
       "}\n"
       "void Page::Warn(int id) { Tell(id, 1); }\n"
       "void Page::Other(const std::string& text) {\n"
       "  Tell(IDS_ONE, 0);\n"
       "  Tell(text, 0);\n"
       "  Warn(505);\n"
       "  // LoadResString(999) in a comment\n"
       "  const char* s = \"LoadResString(998)\";\n"
       "  const char* raw = R\"x(LoadResString(997))x\";\n"
       "  constexpr UINT kCaptions[] = {IDS_TWO, 504};\n"
       "  for (int i = 0; i < 2; ++i) Add(LoadResString(kCaptions[i]));\n"
       "  Add(LoadResString(static_cast<UINT>(IDS_MACRO)));\n"
       "}\n"
       "void Make(UINT id) { Build(id); }\n"
       "void Later(const std::vector<UINT>& ids) { for (UINT id : ids) Add(LoadResString(id)); Make(506); }\n"
       "std::string Loaded(UINT id);\n"
       "void Use(const Row& row) { Add(LoadResString(row.textId)); Add(LoadTextFrom(loader, 508)); }\n"},
      {"b/x.cpp", "constexpr UINT kDup = 1;\n"},
      {"c/y.cpp", "constexpr UINT kDup = 2;\n"},
      {"d/z.cpp", "void Z() { LoadResString(kDup); }\n"},
      {"e/e.cpp", "constexpr UINT kTitleText = 600;\nvoid E() { LoadSkinText(kTitleText); }\n"},
      // Two classes with a member of one name: a member function takes its
      // own class's, other code names the class.
      {"f/one.h", "class COne : public CBase {\n public:\n  static constexpr UINT kText = 700;\n"
                  "  void Show() { LoadResString(kText); }\n};\n"},
      {"f/two.h", "struct CTwo {\n  enum { kText = 701 };\n};\n"},
      {"f/two.cpp",
       "#include \"f/one.h\"\n#include \"f/two.h\"\n"
       "void CTwo::Run(int n) {\n  if (std::filesystem::exists(p)) { LoadResString(kText); }\n}\n"
       "void Free() { LoadResString(COne::kText); }\n"},
  };
  const ScanResult result = string_scan::ScanSources(sources);

  const std::set<std::pair<unsigned, std::string>> expected = {
      {500, "a/page.cpp"}, {501, "a/page.cpp"}, {502, "a/page.cpp"}, {503, "a/page.cpp"},
      {504, "a/page.cpp"}, {505, "a/page.cpp"}, {508, "a/page.cpp"}, {600, "e/e.cpp"},
      {700, "f/one.h"},    {701, "f/two.cpp"},  {700, "f/two.cpp"}};
  EXPECT_EQ(IdsAndFiles(result), expected);

  // Tell and Warn load their first parameter; Make, which only shares a
  // parameter name with a loop variable, does not.
  EXPECT_EQ(result.loaders.at("Tell"), std::set<int>{0});
  EXPECT_EQ(result.loaders.at("Warn"), std::set<int>{0});
  EXPECT_EQ(result.loaders.count("Make"), 0u);
  EXPECT_EQ(result.loaders.count("Loaded"), 0u);

  // kDup means 1 in one folder and 2 in another: the use is reported.
  ASSERT_EQ(result.ambiguous.size(), 1u);
  EXPECT_EQ(result.ambiguous[0].name, "kDup");
  EXPECT_EQ(result.ambiguous[0].file, "d/z.cpp");
  EXPECT_EQ(result.ambiguous[0].values, (std::set<unsigned>{1, 2}));
}

TEST(StringIdsInCode, EveryIdTheProgramLoadsHasAText) {
  const auto sources = string_scan::ReadProgramSources(CORVALA_SOURCE_DIR);
  ASSERT_TRUE(sources.count("viewers/video/preview_video_wnd.cpp")) << "the source tree was not found";
  const ScanResult result = string_scan::ScanSources(sources);

  // The reader sees the program's loaders: the page title and a progress
  // window's caption id among them.
  EXPECT_TRUE(std::any_of(result.loads.begin(), result.loads.end(),
                          [](const auto& load) { return load.name == "kVideoPageTitleText"; }));
  EXPECT_TRUE(result.loaders.count("SetCaptionId"));

  std::ostringstream missing;
  std::set<unsigned> missingIds;
  for (const auto& load : result.loads) {
    if (FindResString(load.id)) continue;
    missingIds.insert(load.id);
    missing << "\n  " << load.id << " (" << load.name << ") " << load.file << ":" << load.line << " via "
            << load.loader;
  }
  EXPECT_TRUE(missingIds.empty()) << "string ids the code loads that the table lacks:" << missing.str();

  std::ostringstream ambiguous;
  for (const auto& name : result.ambiguous) {
    ambiguous << "\n  " << name.name << " at " << name.file << ":" << name.line << " is";
    for (unsigned value : name.values) ambiguous << " " << value;
  }
  EXPECT_TRUE(result.ambiguous.empty()) << "string id names with more than one value where they are used:"
                                        << ambiguous.str();
}

}  // namespace
