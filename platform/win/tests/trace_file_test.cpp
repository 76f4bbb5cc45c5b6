// The trace file: where it lives, indentation, line bounds, the first trace
// of the process emptying it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/trace_file.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

using corvala::testing::CScopedEnv;

std::string TraceFileText(const std::string& path) {
  auto bytes = corvala::testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(TraceFile, AppendsIndentedLinesToTheUserDataFolder) {
  const fs::path data = corvala::testing::MakeTempDir("tracedata");
  CScopedEnv env("XDG_DATA_HOME", data.string());
  const std::string path = GetTraceFilePath();
  EXPECT_EQ(path, (data / "Tervel ZUZ OdaDuv" / "RodEdu Reriro" / "trace.txt").string());
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "left over from an earlier run";

  EXPECT_EQ(WriteTrace(0, "Video Encode Time (ms):%d\r\n", 12), 0);  // the first trace empties the file
  EXPECT_EQ(WriteTrace(60, "deep"), 0);                             // capped at 50 levels
  EXPECT_EQ(WriteTrace(-3, "%s", "none"), 0);
  EXPECT_EQ(TraceFileText(path), "Video Encode Time (ms):12\r\n" + std::string(800, ' ') + "deep" + "none");

  // A line is at most 2047 bytes, indentation included, never cut inside a
  // character.
  fs::remove(path);
  const std::string text = std::string(1246, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(WriteTrace(50, "%s", text.c_str()), 0);
  const std::string line = TraceFileText(path);
  EXPECT_EQ(line.size(), 2046u);
  EXPECT_EQ(line.substr(800), std::string(1246, 'x'));
}

TEST(TraceFile, MissingDataFolderIsCreated) {
  const fs::path data = corvala::testing::MakeTempDir("tracefresh") / "not" / "yet";
  CScopedEnv env("XDG_DATA_HOME", data.string());
  EXPECT_EQ(WriteTrace(1, "x"), 0);
  EXPECT_EQ(TraceFileText(GetTraceFilePath()), std::string(16, ' ') + "x");
}

}  // namespace
