// The CD burn onto a machine drive through libburn, on files libburn takes
// as `stdio:` drives: the address of a node, the tracks gathered in a work
// folder that goes with the writer, and libburn's refusals in words (its
// `stdio:` drives carry no CD profile and take neither audio nor raw
// tracks) with the drive's file left as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/drosk/drosk_burn_writer.h"
#include "platform/win/temp_file.h"
#include "testing/signal_dispositions.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(DroskBurn, AddressOfANode) {
  EXPECT_EQ(DroskBurnAddress("/dev/null"), "/dev/null");  // a device: libburn's own address
  const fs::path dir = corvala::testing::MakeTempDir("drosk-burn");
  const fs::path file = dir / "drive.img";
  std::ofstream(file).flush();
  EXPECT_EQ(DroskBurnAddress(file.string()), "stdio:" + file.string());
  EXPECT_EQ(DroskBurnAddress((dir / "none").string()), "stdio:" + (dir / "none").string());
  fs::remove_all(dir);
}

TEST(DroskBurn, RefusalsComeBackInWordsAndLeaveTheDriveAndNoWorkFolder) {
  const fs::path dir = corvala::testing::MakeTempDir("drosk-burn");
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const std::string oldTmp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  // The user's own temporary folder below TMPDIR, where the work folder goes.
  const fs::path work = GetTempPath();
  const std::vector<std::uint8_t> sectors(4 * 2352, 0x5A);
  const struct {
    const char* what;
    std::vector<bool> rawTracks;  // per track: raw data, else audio
    std::string drive;            // the drive file's bytes
    const char* reason;
  } cases[] = {
      {"audio", {false, false}, "", "audio track prohibited by non-CD"},
      {"raw data", {true}, "", "prohibited by non-CD"},
      {"raw data on a written file", {true}, std::string(8 * 2048, 'w'), "prohibited by non-CD"},
      {"no track", {}, "", "no track to write"},
  };
  const corvala::testing::SignalDispositions dispositions;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path drive = dir / "drive.img";
    std::ofstream(drive, std::ios::binary | std::ios::trunc) << c.drive;
    std::string why;
    bool burned = true;
    {
      CDroskCdBurn burn;
      ASSERT_TRUE(burn.Open());
      EXPECT_FALSE(fs::is_empty(work));  // the work folder
      for (bool raw : c.rawTracks) {
        ASSERT_TRUE(burn.BeginTrack(raw));
        ASSERT_TRUE(burn.Write(sectors.data(), 4));
      }
      burn.SetText({"Album", "Band", "", {"One"}, {"Band"}});
      burned = burn.Burn(DroskBurnAddress(drive.string()), [] { return false; }, &why);
    }
    EXPECT_FALSE(burned);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_TRUE(FileText(drive) == c.drive);
    EXPECT_TRUE(fs::is_empty(work));  // gone with the writer
  }
  // libburn, brought in by the first burn, changed no signal of the process.
  EXPECT_EQ(dispositions.Changed(), "");
  EXPECT_EQ(corvala::testing::SignalDispositions::IgnoredEndSignals(), "");
  // A write before any track, or after the folder could not be made.
  CDroskCdBurn unopened;
  EXPECT_FALSE(unopened.BeginTrack());
  const std::uint8_t sector[2352] = {};
  EXPECT_FALSE(unopened.Write(sector, 1));
  ::setenv("TMPDIR", oldTmp.c_str(), 1);
  fs::remove_all(dir);
}
