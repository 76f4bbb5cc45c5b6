// Unique file names in a folder and in the temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "library/helpers/unique_name.h"
#include "platform/win/temp_file.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(UniqueName, NumbersFromOneWhenTheNameIsTaken) {
  const fs::path folder = corvala::testing::MakeTempDir("unique");
  std::string out;
  ASSERT_TRUE(MakeUniqueTempName("/elsewhere/x.jpg", out, folder.c_str()));
  EXPECT_EQ(out, (folder / "x.jpg").string());

  std::ofstream(folder / "x.jpg") << "1";
  std::ofstream(folder / "x(1).jpg") << "2";
  ASSERT_TRUE(MakeUniqueTempName("/elsewhere/x.jpg", out, folder.c_str()));
  EXPECT_EQ(out, (folder / "x(2).jpg").string());

  // A folder of that name is taken too; a name without extension works.
  fs::create_directory(folder / "y");
  ASSERT_TRUE(MakeUniqueTempName("y", out, (folder.string() + "/").c_str()));
  EXPECT_EQ(out, (folder / "y(1)").string());
}

TEST(UniqueName, TemporaryFolderWithoutFolderAndNoName) {
  std::string out;
  ASSERT_TRUE(MakeUniqueTempName("C:\\pics\\holiday.png", out, nullptr));
  EXPECT_EQ(out, GetTempPath() + "holiday.png");
  EXPECT_FALSE(MakeUniqueTempName("/pics/", out, nullptr));
  EXPECT_TRUE(out.empty());
}

}  // namespace
