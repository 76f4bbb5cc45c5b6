#include "capture/base/capture_profiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path MakeProfileFolder(const std::vector<std::pair<std::string, std::string>>& files) {
  fs::path folder = corvala::testing::MakeTempDir("profiles");
  for (const auto& [name, text] : files) {
    corvala::testing::WriteTempFile((folder / name).lexically_relative(corvala::testing::TestRoot()).string(), text);
  }
  return folder;
}

TEST(CaptureProfiles, ShippedSetGivesAviThenMpeg) {
  CCaptureProfiles profiles;
  ASSERT_EQ(profiles.Load(CORVALA_PROFILES_DIR, "/nonexistent"), 1);
  ASSERT_EQ(profiles.GetCount(), 17);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(profiles.GetAt(i)->Data().kind, kProfileKindAvi) << i;
  }
  for (int i = 5; i < 17; ++i) {
    EXPECT_EQ(profiles.GetAt(i)->Data().kind, kProfileKindMpeg) << i;
  }
  EXPECT_EQ(profiles.GetAt(0)->GetName(), "AVI");
  EXPECT_EQ(profiles.GetAt(16)->GetName(), "DVD PAL 640X480");
  EXPECT_EQ(profiles.GetAt(-1), nullptr);
  EXPECT_EQ(profiles.GetAt(17), nullptr);
}

TEST(CaptureProfiles, FallsBackToTheCommonFolder) {
  fs::path common = MakeProfileFolder({{"a.prf", "Name=A\nKind=3\nRate=1\n"}, {"m.prf", "Name=M\nKind=2\nRate=1\n"}});
  CCaptureProfiles profiles;
  EXPECT_EQ(profiles.Load((common / "missing").string(), common.string()), 1);
  EXPECT_EQ(profiles.GetCount(), 2);
}

TEST(CaptureProfiles, NeedsBothKinds) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const Case cases[] = {
      {"no files", {}},
      {"no AVI profile", {{"m.prf", "Name=M\nKind=2\nRate=1\n"}}},
      {"no MPEG profile", {{"a.prf", "Name=A\nKind=3\nRate=1\n"}}},
      {"only bad files", {{"a.prf", "Name=A\nKind=3\n"}, {"m.prf", "Kind=2\nRate=1\n"}}},
  };
  for (const Case& c : cases) {
    fs::path folder = MakeProfileFolder(c.files);
    CCaptureProfiles profiles;
    EXPECT_EQ(profiles.Load(folder.string(), "/nonexistent"), 0) << c.what;
  }
  CCaptureProfiles none;
  EXPECT_EQ(none.Load("/nonexistent/a", "/nonexistent/b"), 0);
  EXPECT_EQ(none.GetAt(0), nullptr);
}

}  // namespace
