// The command line's rules over their lines, and the hand-over file of a
// second instance (round trip, and short, unterminated or missing files).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// What ProcessCommandLine does with a line: the DVD switch first, then a
// project file, else the media files.
struct Outcome {
  bool dvd = false;
  std::optional<std::string> project;
  std::vector<std::string> files;
};

Outcome Process(const std::string& line) {
  Outcome outcome;
  if (HasDvdSwitch(line)) {
    outcome.dvd = true;
  } else if (auto path = FindProjectFilePath(line)) {
    outcome.project = *path;
  } else {
    outcome.files = SplitCommandLineFiles(line);
  }
  return outcome;
}

TEST(CommandLineTest, TheRulesTakeTheLineInOrder) {
  using Files = std::vector<std::string>;
  const struct Case {
    const char* line;
    bool dvd;
    std::optional<std::string> project;
    Files files;
  } cases[] = {
      {"-DVD", true, std::nullopt, {}},
      {" -DVD", true, std::nullopt, {}},
      {"\"-DVD\"", true, std::nullopt, {}},
      {"   -DVD", true, std::nullopt, {}},
      // At position 4 the switch is one more piece of a file list.
      {"    -DVD", false, std::nullopt, {"-DVD"}},
      {"abcd -DVD", false, std::nullopt, {"abcd", "-DVD"}},
      // Case-sensitive.
      {"-dvd", false, std::nullopt, {"-dvd"}},
      // The switch wins over a project file.
      {"-DVD C:\\story.mws", true, std::nullopt, {}},
      {"\"C:\\My Stories\\Trip.MWS\"", false, "C:\\My Stories\\Trip.MWS", {}},
      // A quoted path followed by more arguments.
      {"\"C:\\My Stories\\trip.mws\" \"D:\\a.jpg\"", false, "C:\\My Stories\\trip.mws", {}},
      // Blanks after the drive colon belong to the path, a blank before it
      // ends it.
      {"C:\\My Stories\\trip.mws", false, "C:\\My Stories\\trip.mws", {}},
      {"open C:\\My Stories\\trip.mws -x", false, "C:\\My Stories\\trip.mws", {}},
      // Without a drive colon only a quote or the line's start ends it.
      {"my story.mws", false, "my story.mws", {}},
      {"\"/home/u/my story.mws\" \"/home/u/b.mws\"", false, "/home/u/my story.mws", {}},
      {"\"/media/a b.jpg\" \"/media/c.png\"", false, std::nullopt, {"/media/a b.jpg", "/media/c.png"}},
      // Text outside quotes is dropped.
      {"x \"/media/a.jpg\" y", false, std::nullopt, {"/media/a.jpg"}},
      {"a.jpg b.png", false, std::nullopt, {"a.jpg", "b.png"}},
      {"abc a.jpg", false, std::nullopt, {"a.jpg"}},
      {"", false, std::nullopt, {}},
      {"\"\"", false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Process(c.line);
    EXPECT_EQ(outcome.dvd, c.dvd) << c.line;
    EXPECT_EQ(outcome.project, c.project) << c.line;
    EXPECT_EQ(outcome.files, c.files) << c.line;
  }
}

TEST(CommandLineTest, ArgumentsAreJoinedQuotedAndStayWhole) {
  EXPECT_EQ(JoinCommandLine({}), "");
  EXPECT_EQ(JoinCommandLine({"-DVD"}), "\"-DVD\"");
  const std::string longPath = "/" + std::string(600, 'p') + "/a b.jpg";
  const std::string line = JoinCommandLine({longPath, "/m/c.png"});
  EXPECT_EQ(SplitCommandLineFiles(line), (std::vector<std::string>{longPath, "/m/c.png"}));
  // A project path of any length is kept whole.
  const std::string project = "/" + std::string(700, 's') + "/story.mws";
  EXPECT_EQ(FindProjectFilePath(JoinCommandLine({project, "x"})), project);
}

TEST(CommandLineTest, ProjectPathsAreMadeAbsolute) {
  EXPECT_EQ(MakeAbsolutePath("/a/b/../c.mws"), "/a/c.mws");
  const std::string relative = MakeAbsolutePath("story.mws");
  EXPECT_TRUE(fs::path(relative).is_absolute());
  EXPECT_EQ(fs::path(relative), fs::current_path() / "story.mws");
}

TEST(CommandLineTest, HandOverFileRoundTripsAndIsPrivate) {
  const fs::path folder = corvala::testing::MakeTempDir("hand_over");
  const std::string path = (folder / kHandOverFileName).string();
  ASSERT_TRUE(WriteHandOverFile(path, std::string("\"/a/story.mws\"")));
  HandOverRead read = ReadHandOverFile(path);
  ASSERT_TRUE(read.valid);
  EXPECT_EQ(read.line, "\"/a/story.mws\"");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No command line: the length 0 alone.
  ASSERT_TRUE(WriteHandOverFile(path, std::nullopt));
  EXPECT_EQ(fs::file_size(path), 2u);
  read = ReadHandOverFile(path);
  EXPECT_TRUE(read.valid);
  EXPECT_FALSE(read.line.has_value());
  // Only the file is left in the folder (no temporary names).
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // A line longer than the length field holds is not written, and an older
  // file goes so that nobody reads it instead.
  EXPECT_FALSE(WriteHandOverFile(path, std::string(70000, 'x')));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(ReadHandOverFile(path).valid);
}

TEST(CommandLineTest, ShortOrUnterminatedHandOverBytesAreIgnored) {
  const struct Case {
    std::string bytes;
    bool valid;
    std::optional<std::string> line;
  } cases[] = {
      {std::string("\x04\x00" "abc\0", 6), true, "abc"},
      {std::string("\x00\x00", 2), true, std::nullopt},
      {"", false, std::nullopt},
      {std::string("\x04", 1), false, std::nullopt},
      // Shorter than its length says.
      {std::string("\x10\x00" "abc\0", 6), false, std::nullopt},
      // The length's last byte is no NUL.
      {std::string("\x03\x00" "abc", 5), false, std::nullopt},
      // The length 0xFFFF with a file of 10 bytes.
      {std::string("\xFF\xFF" "abcdefgh", 10), false, std::nullopt},
      // Bytes after the text are ignored; the text ends at its first NUL.
      {std::string("\x05\x00" "ab\0c\0zz", 9), true, "ab"},
  };
  for (const Case& c : cases) {
    const HandOverRead read = DecodeHandOver(c.bytes);
    EXPECT_EQ(read.valid, c.valid) << c.bytes.size();
    EXPECT_EQ(read.line, c.line) << c.bytes.size();
  }
  const fs::path folder = corvala::testing::MakeTempDir("hand_over_bad");
  const std::string path = (folder / kHandOverFileName).string();
  EXPECT_FALSE(ReadHandOverFile(path).valid);
  std::ofstream(path, std::ios::binary) << std::string("\x20\x00" "short", 7);
  EXPECT_FALSE(ReadHandOverFile(path).valid);
}

}  // namespace
