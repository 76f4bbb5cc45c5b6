/*
 * Checks that CCaptureProfiles loads a folder of .prf files, falls back to a second folder, and
 * refuses a set that lacks AVI or MPEG profiles. The shipped set is used for order and display
 * names, and small folders written on the spot for the fallback and the refusals. Load answers 1
 * or 0, and GetAt gives a pointer, or null outside the list.
 */
#include "capture/base/capture_profiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes each pair of file name and text into a new temporary folder and returns that folder. The
// path passed to WriteTempFile is made relative to TestRoot.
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
  // Indexes 0 to 4 are AVI and 5 to 16 are MPEG. Other tests use fixed indexes such as 0 and 16,
  // so a change to the shipped set affects them too.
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

TEST(CaptureProfiles, DisplayNames) {
  const struct {
    const char* name;
    const char* display;
  } cases[] = {
      {"AVI", "320X240"},           {"DV-AVI", "720X480"},          {"DVD PAL 160X120", "160X120"},
      {"DVD PAL 176X144", "176X144"}, {"DVD PAL 352X288", "352X288"}, {"DVD PAL 640X480", "640X480"},
      {"DVD NTSC 320X240", "320X240"}, {"DVD NTSC 640X480", "640X480"}, {"DVD PAL 720X576", ""},
      {"VCD PAL", ""},              {"SVCD PAL", ""},               {"DVD PAL 640X480 ", ""},
      {"", ""},
  };
  // Names are matched whole: "DVD PAL 640X480" has a text, but the same name with a trailing space
  // gives an empty one, as does an unlisted size such as 720X576.
  for (const auto& c : cases) {
    EXPECT_EQ(ProfileDisplayName(c.name), c.display) << c.name;
  }
  // Every MPEG profile of the shipped set but the VCD ones has a text, for
  // both TV systems.
  CCaptureProfiles profiles;
  ASSERT_EQ(profiles.Load(CORVALA_PROFILES_DIR, "/nonexistent"), 1);
  int ntsc = 0, pal = 0;
  for (int i = 0; i < profiles.GetCount(); ++i) {
    const CCaptureProfile* profile = profiles.GetAt(i);
    if (profile->Data().kind != kProfileKindMpeg || ProfileDisplayName(profile->GetName()).empty()) continue;
    (profile->Data().ntsc ? ntsc : pal) += 1;
  }
  EXPECT_EQ(ntsc, 5);
  EXPECT_EQ(pal, 5);
}

TEST(CaptureProfiles, FallsBackToTheCommonFolder) {
  fs::path common = MakeProfileFolder({{"a.prf", "Name=A\nKind=3\nRate=1\n"}, {"m.prf", "Name=M\nKind=2\nRate=1\n"}});
  CCaptureProfiles profiles;
  // The first folder is missing, so both profiles come from the second.
  EXPECT_EQ(profiles.Load((common / "missing").string(), common.string()), 1);
  EXPECT_EQ(profiles.GetCount(), 2);
}

TEST(CaptureProfiles, NeedsBothKinds) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  };
  // Kind=3 is AVI and Kind=2 is MPEG. In the last case one file lacks Rate and the other Name;
  // both are dropped, which leaves neither kind.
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
