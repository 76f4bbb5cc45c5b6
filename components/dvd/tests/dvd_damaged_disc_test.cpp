// Damaged discs through the control as the program drives it: copies of
// the dvdauthor-made test folder with one information file emptied, cut,
// halved, zeroed, with 16 or 256 bytes flipped at random places (fixed
// seeds) or every 7th byte flipped, each with and without its BUP copy, and
// copies with a VOB cut. Each is checked (CheckSource), set, opened and
// played: every title, chapters, time search, the menus and their buttons.
// None may end the process; a disc refused reads -1 and plays nothing; a
// damaged file whose BUP copy is whole plays from the copy (title 1's
// painted frame numbers on show).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "components/dvd/dravionx_control.h"
#include "components/dvd/dravionx_dispatch.h"
#include "components/dvd/tests/dvd_test_disc.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "testing/pulse_daemon.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using corvala::testing::TestDvdDisc;

namespace {

using Bytes = std::vector<std::uint8_t>;

class NoEvents : public IDravionXEvents {
 public:
  void OnControlEvent(int, const std::vector<CComVariant>&) override {}
};

// One control, driven as the DVD windows drive it.
class DamagedDiscDriver {
 public:
  DamagedDiscDriver() {
    RegisterDravionXClass();
    IDravionX* raw = nullptr;
    CoCreateInstance(CLSID_DravionX, nullptr, CLSCTX_INPROC_SERVER, IID_IDravionX, reinterpret_cast<void**>(&raw));
    control.Attach(raw);
    if (control) control->Advise(&events, [] {});
  }
  ~DamagedDiscDriver() {
    if (control) control->Advise(nullptr, {});
  }
  CComVariant Call(int id, std::vector<CComVariant> args = {}) {
    CComVariant result;
    control->Invoke(id, args, &result);
    return result;
  }
  long Int(int id, std::vector<CComVariant> args = {}) { return Call(id, std::move(args)).lVal; }
  long Status(int item) { return Int(kDxGetStatus, {CComVariant(item)}); }
  DravionXPicture Picture() {
    DravionXPicture p;
    control->GetPicture(&p);
    return p;
  }
  // Waits for a picture after `serial` (or the end of playing), at most
  // `ms`; the picture on show then.
  DravionXPicture WaitForPictureAfter(std::uint64_t serial, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      control->DeliverEvents();
      DravionXPicture p = Picture();
      const long state = Status(kDxStatusPlayState);
      if (p.serial > serial || state == kDxStopped || state == kDxNoSource || std::chrono::steady_clock::now() > end)
        return p;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Plays the source the way the windows do; true when it was accepted.
  // `shown` counts the pictures on show, `titleOne` tells that title 1's
  // painted frames were among them.
  bool Drive(const std::string& path, int* shown, bool* titleOne) {
    *shown = 0;
    *titleOne = false;
    const long kind = Int(kDxCheckSource, {CComVariant(path)});
    if (Status(kDxStatusPlayState) != kDxStopped && Status(kDxStatusPlayState) != kDxNoSource) Call(kDxStop);
    Call(kDxSetSourcePath, {CComVariant(path)});
    const bool opened = Call(kDxOpenDisc).boolVal != 0;
    Call(kDxPlay);
    if (kind < 0) {
      // Refused: nothing opens, nothing plays.
      EXPECT_FALSE(opened);
      EXPECT_EQ(Status(kDxStatusPlayState), kDxNoSource);
      EXPECT_EQ(Int(kDxCheckSource, {CComVariant("")}), -1);
      return false;
    }
    EXPECT_TRUE(opened);
    std::uint64_t serial = Picture().serial;
    const auto count = [&](const DravionXPicture& p) {
      if (p.serial > serial) ++*shown;
      serial = std::max(serial, p.serial);
    };
    count(WaitForPictureAfter(serial, 5000));
    const long titles = Int(kDxGetTitleCount, {CComVariant(false)});
    for (long t = 1; t <= std::min(titles, 3L); ++t) {
      Call(kDxPlayTitle, {CComVariant(static_cast<int>(t))});
      DravionXPicture p = WaitForPictureAfter(serial, 5000);
      if (t == 1) {
        // Title 1 paints its frame numbers: wait for one of its pictures
        // while it plays (a slow machine may take its time).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
          const long state = Status(kDxStatusPlayState);
          if (p.serial > serial && corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height) >= 0) {
            *titleOne = Status(kDxStatusTitle) == 1;
            break;
          }
          if (state == kDxStopped || state == kDxNoSource || Status(kDxStatusTitle) != 1 ||
              std::chrono::steady_clock::now() > end)
            break;
          p = WaitForPictureAfter(p.serial, 1000);
        }
      }
      count(p);
      Int(kDxGetChapterCount);
      Int(kDxGetTitleChapterCount, {CComVariant(static_cast<int>(t))});
      Call(kDxPlayChapter, {CComVariant(2)});
      Call(kDxNextChapter);
      Call(kDxPreviousChapter);
      Call(kDxPlayAtTime, {CComVariant(3)});
      Int(kDxGetAudioStreamCount);
      Int(kDxGetSubtitleStreamCount);
      Int(kDxGetAngleCount);
      Status(kDxStatusOperations);
      count(WaitForPictureAfter(serial, 3000));
    }
    for (int menu : {2, 1}) {
      Call(kDxShowMenu, {CComVariant(menu)});
      count(WaitForPictureAfter(serial, 3000));
      Call(kDxMenuDown);
      Call(kDxMenuSelect);
      count(WaitForPictureAfter(serial, 3000));
    }
    Int(kDxGetMenuAvailability);
    Call(kDxSetPlaySpeed, {CComVariant(4000)});
    Call(kDxSetPlaySpeed, {CComVariant(-2000)});
    Call(kDxSetPlaySpeed, {CComVariant(1000)});
    Call(kDxStop);
    return true;
  }

  NoEvents events;
  CComPtr<IDravionX> control;
};

// The ways a file is damaged, each a function of the file's bytes.
struct FileDamage {
  std::string name;
  std::function<void(Bytes&)> apply;
};

void Flip(Bytes& b, int count, unsigned seed) {
  std::mt19937 random(seed);
  if (b.empty()) return;
  std::uniform_int_distribution<std::size_t> place(0, b.size() - 1);
  std::uniform_int_distribution<int> value(1, 255);
  for (int i = 0; i < count; ++i) b[place(random)] ^= static_cast<std::uint8_t>(value(random));
}

std::vector<FileDamage> FileDamages() {
  std::vector<FileDamage> list = {
      {"emptied", [](Bytes& b) { b.clear(); }},
      {"cut", [](Bytes& b) { b.resize(b.size() > 3000 ? b.size() - 3000 : 0); }},
      {"half", [](Bytes& b) { b.resize(b.size() / 2); }},
      {"zeros", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }},
      {"every 7th byte", [](Bytes& b) {
         for (std::size_t i = 6; i < b.size(); i += 7) b[i] ^= 0x5A;
       }},
  };
  for (unsigned seed = 1; seed <= 6; ++seed)
    list.push_back({"16 bytes, seed " + std::to_string(seed), [seed](Bytes& b) { Flip(b, 16, seed); }});
  for (unsigned seed = 1; seed <= 3; ++seed)
    list.push_back({"256 bytes, seed " + std::to_string(seed), [seed](Bytes& b) { Flip(b, 256, 100 + seed); }});
  return list;
}

// A copy of the test folder: the information files copied (the named one
// damaged, its BUP left out unless kept), the VOBs linked (the named one
// cut to `vobBytes`).
fs::path MakeCase(const fs::path& work, int number, const std::string& file, const FileDamage* damage, bool keepBackup,
                  const std::string& vob, std::uintmax_t vobBytes) {
  const fs::path source = TestDvdDisc().folder / "VIDEO_TS";
  const fs::path root = work / ("case-" + std::to_string(number));
  fs::create_directories(root / "VIDEO_TS");
  for (const auto& entry : fs::directory_iterator(source)) {
    const std::string name = entry.path().filename().string();
    const fs::path target = root / "VIDEO_TS" / name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".VOB") {
      if (name == vob) {
        fs::copy_file(entry.path(), target);
        fs::resize_file(target, vobBytes);
      } else {
        fs::create_symlink(entry.path(), target);
      }
      continue;
    }
    const bool backup = name.substr(name.size() - 4) == ".BUP";
    if (damage != nullptr && backup && !keepBackup && name.substr(0, 8) == file.substr(0, 8)) continue;
    Bytes bytes = corvala::testing::ReadFileBytes(entry.path());
    if (damage != nullptr && name == file) damage->apply(bytes);
    std::ofstream out(target, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return root;
}

// One group of the table: the damages of one information file (with and
// without its BUP), or the VOBs cut. The groups run as tests of their own.
class DvdDamagedDiscs : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!TestDvdDisc().Made()) GTEST_SKIP() << TestDvdDisc().why;
    std::string why;
    if (!daemon.Start(&why)) GTEST_SKIP() << why;
    work = corvala::testing::MakeTempDir("damaged_dvd");
    ASSERT_TRUE(driver.control);
  }
  void TearDown() override {
    if (number == 0) return;
    std::cout << "damaged discs (" << GetParam() << "): " << number << " driven, " << played << " played, " << refused
              << " refused, " << (number - played - refused) << " accepted without a picture, 0 crashed" << std::endl;
    RecordProperty("played", played);
    RecordProperty("refused", refused);
  }
  // Drives one copy; whether it was accepted, the pictures it showed and
  // whether title 1's frames were among them.
  std::tuple<bool, int, bool> Run(const std::string& what, const fs::path& root) {
    SCOPED_TRACE(what);
    int shown = 0;
    bool titleOne = false;
    const bool accepted = driver.Drive(root.string(), &shown, &titleOne);
    ++number;
    if (!accepted) {
      ++refused;
    } else if (shown > 0) {
      ++played;
    }
    return {accepted, shown, titleOne};
  }
  corvala::testing::CPulseDaemon daemon;
  fs::path work;
  DamagedDiscDriver driver;
  int number = 0, played = 0, refused = 0;
};

TEST_P(DvdDamagedDiscs, NoDamagedCopyEndsTheProgram) {
  const std::string file = GetParam();
  if (file == "VOB") {
    // VOBs cut: the disc plays up to the cut.
    const struct {
      const char* vob;
      std::uintmax_t bytes;
    } cuts[] = {{"VIDEO_TS.VOB", 20000}, {"VTS_01_0.VOB", 10000}, {"VTS_01_1.VOB", 1 << 20}, {"VTS_02_1.VOB", 0},
                {"VTS_03_1.VOB", 300000}};
    for (const auto& cut : cuts) {
      const std::string what = std::string(cut.vob) + " cut to " + std::to_string(cut.bytes) + " bytes";
      const auto [accepted, shown, titleOne] = Run(what, MakeCase(work, number, "", nullptr, true, cut.vob, cut.bytes));
      EXPECT_TRUE(accepted) << what;
      EXPECT_GT(shown, 0) << what;
    }
    return;
  }
  for (const FileDamage& damage : FileDamages()) {
    for (bool keepBackup : {true, false}) {
      const std::string what = file + " " + damage.name + (keepBackup ? ", BUP whole" : ", no BUP");
      const auto [accepted, shown, titleOne] = Run(what, MakeCase(work, number, file, &damage, keepBackup, "", 0));
      if (keepBackup) {
        // The whole copy stands in for the damaged file.
        EXPECT_TRUE(accepted) << what;
        EXPECT_TRUE(titleOne) << what;
      } else if (file == "VIDEO_TS.IFO" && damage.name != "every 7th byte" &&
                 damage.name.find("bytes, seed") == std::string::npos) {
        // Without the manager there is nothing to play.
        EXPECT_FALSE(accepted) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DvdDamagedDiscs,
                         ::testing::Values("VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_02_0.IFO", "VTS_03_0.IFO", "VOB"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// A disc image whose title set file is damaged is refused, by its path
// and as a drive's disc (the BUP copy stands in for folders only).
TEST(DvdDamagedImage, ADamagedFileInAnImageIsRefused) {
  if (!TestDvdDisc().Made()) GTEST_SKIP() << TestDvdDisc().why;
  Bytes image = corvala::testing::ReadFileBytes(TestDvdDisc().iso);
  const Bytes file = corvala::testing::ReadFileBytes(TestDvdDisc().folder / "VIDEO_TS" / "VTS_01_0.IFO");
  ASSERT_GE(file.size(), 2048u);
  // The program map of title 1 names a cell past the chain's cells (the
  // navigation would stop the program on an assertion), in the file and
  // in its copy, each whole on sector boundaries.
  const std::size_t chains = ((std::size_t{file[0xCC]} << 24) | (file[0xCD] << 16) | (file[0xCE] << 8) | file[0xCF]) * 2048;
  const std::size_t chain = chains + ((file[chains + 12] << 24) | (file[chains + 13] << 16) | (file[chains + 14] << 8) |
                                      file[chains + 15]);
  const std::size_t map = chain + ((file[chain + 0xE6] << 8) | file[chain + 0xE7]);
  int places = 0;
  for (std::size_t at = 0; at + file.size() <= image.size(); at += 2048) {
    if (!std::equal(file.begin(), file.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) continue;
    image[at + map + 2] = 9;
    ++places;
  }
  ASSERT_EQ(places, 2);
  const fs::path damaged = corvala::testing::MakeTempDir("damaged_image") / "disc.iso";
  {
    std::ofstream out(damaged, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  SetDravionXDrives({[] { return std::vector<std::string>{"E:"}; },
                     [&](const std::string& name) { return name == "E:" ? damaged.string() : std::string(); }, {}});
  DamagedDiscDriver driver;
  ASSERT_TRUE(driver.control);
  for (const std::string& source : {damaged.string(), std::string("E:")}) {
    SCOPED_TRACE(source);
    int shown = 0;
    bool titleOne = false;
    EXPECT_FALSE(driver.Drive(source, &shown, &titleOne));
  }
  SetDravionXDrives({});
}

}  // namespace
