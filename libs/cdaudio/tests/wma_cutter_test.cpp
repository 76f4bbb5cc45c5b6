// Cutting WMA tone files made by ffmpeg: the parts' lengths as ffprobe
// reads them, their names, and the refusals.

#include "libs/cdaudio/wma_cutter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/test_support.h"

namespace {

constexpr std::int64_t kCutSecond = 10000000;

// Runs a shell command and returns its standard output, read in blocks until the pipe is at its
// end. The exit status is not looked at: a command that could not run simply gives an empty or
// short string.
std::string CaptureTool(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

double ProbeSeconds(const std::string& path) {
  // atof turns empty or unreadable output into 0, so a failed probe shows as a wrong length. The
  // path stands in single quotes for the shell and must not contain one itself.
  return std::atof(CaptureTool("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'").c_str());
}

// Makes a new 20-second stereo tone for each test in its own folder, so the part names start from
// a clean state and the expected lengths can be worked out from 20.
class WmaCutterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without ffmpeg the fixture fails rather than skips, since no source file could be made.
    ASSERT_TRUE(corvala::testing::HaveTool("ffmpeg"));
    dir = corvala::testing::MakeTempDir("wma-cut");
    source = (dir / "song.wma").string();
    const std::string make = "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 20 "
                             "-c:a wmav2 -b:a 128k '" + source + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::string source;
};

TEST_F(WmaCutterTest, PartsHaveTheirLengthsAndTheRestGoesLast) {
  struct Case {
    std::vector<std::int64_t> cuts;
    std::vector<double> seconds;
  };
  // The final 0 stands for the rest, 20 - 8 = 12 seconds in the first row and 20 - 16 = 4 in the
  // second. In the third, 8 + 15 = 23 passes the end, so the second part is shortened to 12.
  const Case cases[] = {
      {{8 * kCutSecond, 0}, {8, 12}},
      {{8 * kCutSecond, 8 * kCutSecond, 0}, {8, 8, 4}},
      {{8 * kCutSecond, 15 * kCutSecond, 0}, {8, 12}},  // the sum passes the end: the list ends there
  };
  for (const Case& c : cases) {
    CWmaCutter cutter;
    ASSERT_EQ(cutter.Open(source.c_str(), ""), S_OK);
    EXPECT_NEAR(static_cast<double>(cutter.Duration()) / kCutSecond, 20.0, 0.1);
    ASSERT_EQ(cutter.SetCuts(c.cuts.data(), static_cast<int>(c.cuts.size())), S_OK);
    ASSERT_EQ(cutter.Start(), S_OK);
    // The cutting must be finished before the result, the names and the files are examined.
    ASSERT_EQ(cutter.Wait(120000, TRUE), S_OK);
    ASSERT_EQ(cutter.Result(), S_OK);
    const std::vector<std::string> names = cutter.OutputNames();
    ASSERT_EQ(names.size(), c.seconds.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i], (dir / ("song_" + std::to_string(i + 1) + ".wma")).string());
      // Compressed audio is stored in packets of some length, so a part is allowed to differ from
      // its cut by 0.1 seconds.
      EXPECT_NEAR(ProbeSeconds(names[i]), c.seconds[i], 0.1) << names[i];
      // Checks that a part still holds WMA version 2 audio and is not merely a file of the right
      // name.
      EXPECT_NE(CaptureTool("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + names[i] + "'")
                    .find("wmav2"),
                std::string::npos);
    }
    // The parts are removed because names in use are skipped: left in place, they would make the
    // next case start at a higher number than song_1.
    for (const std::string& name : names) std::filesystem::remove(name);
  }
}

TEST_F(WmaCutterTest, ExistingPartNamesAreSkipped) {
  std::ofstream(dir / "song_1.wma").flush();
  CWmaCutter cutter;
  ASSERT_EQ(cutter.Open(source.c_str(), ""), S_OK);
  // A single 0 means the whole file as one part.
  const std::int64_t cuts[] = {0};
  ASSERT_EQ(cutter.SetCuts(cuts, 1), S_OK);
  ASSERT_EQ(cutter.Start(), S_OK);
  ASSERT_EQ(cutter.Wait(120000, TRUE), S_OK);
  ASSERT_EQ(cutter.OutputNames().size(), 1u);
  EXPECT_EQ(cutter.OutputNames()[0], (dir / "song_2.wma").string());
}

TEST_F(WmaCutterTest, Refusals) {
  CWmaCutter cutter;
  EXPECT_EQ(cutter.Open(nullptr, ""), E_INVALIDARG);
  EXPECT_EQ(cutter.Open("", ""), E_INVALIDARG);
  EXPECT_EQ(cutter.Open("http://localhost/a.wma", ""), E_INVALIDARG);
  // The file exists and has the right extension, so the refusal must come from its content. Only
  // failure is checked, not a particular code.
  std::ofstream(dir / "text.wma") << "not a media file at all";
  EXPECT_TRUE(FAILED(cutter.Open((dir / "text.wma").string().c_str(), "")));
  EXPECT_EQ(cutter.SetCuts(nullptr, 1), E_INVALIDARG);
  // The pointer is valid here, so the negative count alone causes the refusal.
  const std::int64_t cuts[] = {kCutSecond};
  EXPECT_EQ(cutter.SetCuts(cuts, -1), E_INVALIDARG);
  EXPECT_EQ(cutter.Wait(10, TRUE), E_FAIL);  // nothing started
}

}  // namespace

namespace {

TEST_F(WmaCutterTest, ProbeTellsTheFormatAndLengthOfAsfFilesOnly) {
  AudioFormatRecord format{};
  std::int64_t duration = 0;
  // The answer is 1 for a file that was recognised and 0 otherwise, not an HRESULT.
  ASSERT_EQ(ProbeWmaFile(source, &format, &duration), 1);
  EXPECT_NEAR(static_cast<double>(duration) / kCutSecond, 20.0, 0.1);
  EXPECT_EQ(format.wformattag, 0x161);  // WMA version 2
  EXPECT_EQ(format.wchannels, 2);
  EXPECT_EQ(format.dwsamplespersec, 44100u);
  // 128000 bits per second / 8 = 16000 bytes per second, with some room for what the encoder
  // really writes.
  EXPECT_NEAR(format.dwavgbytespersec, 16000u, 500u);
  // An MP3 file is no ASF file.
  const std::string mp3 = (dir / "song.mp3").string();
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440 -t 2 '" + mp3 + "'").c_str()), 0);
  EXPECT_EQ(ProbeWmaFile(mp3, &format, &duration), 0);
  // `duration` still held about 20 seconds from the first probe, so this shows that a failed probe
  // resets it.
  EXPECT_EQ(duration, 0);
  EXPECT_EQ(ProbeWmaFile((dir / "missing.wma").string(), nullptr, &duration), 0);
}

}  // namespace
