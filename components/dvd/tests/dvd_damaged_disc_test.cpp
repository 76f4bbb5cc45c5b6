// Damaged discs through the control as the program drives it and through
// the player object directly: copies of the dvdauthor-made test folder
// with one information file emptied, cut, halved, zeroed, with 16 or 256
// bytes flipped at random places (fixed seeds) or every 7th byte flipped,
// each with and without its BUP copy, copies with the IFO whole and its
// BUP damaged, and copies with a VOB cut. Each is
// checked (CheckSource), set, opened and played: every title, chapters,
// time search, the menus and their buttons, speeds. None may end the
// process; a disc refused plays nothing, and the player object refuses
// what the control refuses; a damaged file whose BUP copy is whole plays
// from the copy (title 1's painted frame numbers on show).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "components/dvd/dravionx_control.h"
#include "components/dvd/dravionx_dispatch.h"
#include "components/dvd/dvd_player.h"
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

// One way of driving the player: through the control as the DVD windows
// drive it, or the player object directly. Drive plays a source through
// either the same way.
class DiscDriver {
 public:
  virtual ~DiscDriver() = default;
  // Takes the source as the windows do (checked, set, opened, played);
  // false when it was refused.
  virtual bool Accept(const std::string& path) = 0;
  // After a refusal: nothing is open and nothing plays.
  virtual void ExpectNothingOpen() = 0;
  virtual void DeliverEvents() {}
  virtual DravionXPicture Picture() = 0;
  virtual long Status(int item) = 0;
  virtual long TitleCount() = 0;
  virtual void PlayTitle(int title) = 0;
  virtual void ChaptersAndTimes(int title) = 0;
  virtual void Menu(int kind) = 0;
  virtual void Speeds() = 0;
  virtual void Stop() = 0;

  // Waits for a picture after `serial` (or the end of playing), at most
  // `ms`; the picture on show then.
  DravionXPicture WaitForPictureAfter(std::uint64_t serial, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      DeliverEvents();
      DravionXPicture p = Picture();
      const long state = Status(kDxStatusPlayState);
      if (p.serial > serial || state == kDxStopped || state == kDxNoSource || std::chrono::steady_clock::now() > end)
        return p;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Plays the source; true when it was accepted. `shown` counts the
  // pictures on show, `titleOne` tells that title 1's painted frames were
  // among them.
  bool Drive(const std::string& path, int* shown, bool* titleOne) {
    *shown = 0;
    *titleOne = false;
    titleOneNote.clear();
    if (!Accept(path)) {
      ExpectNothingOpen();
      return false;
    }
    std::uint64_t serial = Picture().serial;
    const auto count = [&](const DravionXPicture& p) {
      if (p.serial > serial) ++*shown;
      serial = std::max(serial, p.serial);
    };
    count(WaitForPictureAfter(serial, 5000));
    const long titles = TitleCount();
    for (long t = 1; t <= std::min(titles, 3L); ++t) {
      PlayTitle(static_cast<int>(t));
      DravionXPicture p = WaitForPictureAfter(serial, 5000);
      if (t == 1) {
        // Title 1 paints its frame numbers: wait for one of its pictures
        // while it plays (a slow machine may take its time).
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::milliseconds(corvala::testing::PatientMs(20000));
        int pictures = 0;
        for (;;) {
          const long state = Status(kDxStatusPlayState);
          const int painted = corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height);
          if (p.serial > serial) ++pictures;
          if (p.serial > serial && painted >= 0) {
            *titleOne = Status(kDxStatusTitle) == 1;
            break;
          }
          const long title = Status(kDxStatusTitle);
          const bool late = std::chrono::steady_clock::now() > end;
          if (state == kDxStopped || state == kDxNoSource || title != 1 || late) {
            // Why title 1's frames were not seen, for the failure's message.
            titleOneNote = "title 1 left after " +
                           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start).count()) +
                           " ms: state " + std::to_string(state) + ", title " + std::to_string(title) +
                           (late ? ", out of time" : "") + ", " + std::to_string(pictures) +
                           " pictures, the last painted " + std::to_string(painted);
            break;
          }
          p = WaitForPictureAfter(p.serial, 1000);
        }
      }
      count(p);
      ChaptersAndTimes(static_cast<int>(t));
      Status(kDxStatusOperations);
      Status(kDxStatusChapter);
      count(WaitForPictureAfter(serial, 3000));
    }
    for (int menu : {2, 1}) {
      Menu(menu);
      count(WaitForPictureAfter(serial, 3000));
    }
    Speeds();
    Stop();
    return true;
  }

  // How the last drive's wait for title 1's frames ended without one.
  std::string titleOneNote;
};

// One control, driven as the DVD windows drive it.
class ControlDriver : public DiscDriver {
 public:
  ControlDriver() {
    RegisterDravionXClass();
    IDravionX* raw = nullptr;
    CoCreateInstance(CLSID_DravionX, nullptr, CLSCTX_INPROC_SERVER, IID_IDravionX, reinterpret_cast<void**>(&raw));
    control.Attach(raw);
    if (control) control->Advise(&events, [] {});
  }
  ~ControlDriver() override {
    if (control) control->Advise(nullptr, {});
  }
  CComVariant Call(int id, std::vector<CComVariant> args = {}) {
    CComVariant result;
    control->Invoke(id, args, &result);
    return result;
  }
  long Int(int id, std::vector<CComVariant> args = {}) { return Call(id, std::move(args)).lVal; }

  bool Accept(const std::string& path) override {
    const long kind = Int(kDxCheckSource, {CComVariant(path)});
    if (Status(kDxStatusPlayState) != kDxStopped && Status(kDxStatusPlayState) != kDxNoSource) Call(kDxStop);
    Call(kDxSetSourcePath, {CComVariant(path)});
    const bool opened = Call(kDxOpenDisc).boolVal != 0;
    Call(kDxPlay);
    EXPECT_EQ(opened, kind >= 0);
    return kind >= 0;
  }
  void ExpectNothingOpen() override {
    EXPECT_EQ(Status(kDxStatusPlayState), kDxNoSource);
    EXPECT_EQ(Int(kDxCheckSource, {CComVariant("")}), -1);
  }
  void DeliverEvents() override { control->DeliverEvents(); }
  DravionXPicture Picture() override {
    DravionXPicture p;
    control->GetPicture(&p);
    return p;
  }
  long Status(int item) override { return Int(kDxGetStatus, {CComVariant(item)}); }
  long TitleCount() override { return Int(kDxGetTitleCount, {CComVariant(false)}); }
  void PlayTitle(int title) override { Call(kDxPlayTitle, {CComVariant(title)}); }
  void ChaptersAndTimes(int title) override {
    Int(kDxGetChapterCount);
    Int(kDxGetTitleChapterCount, {CComVariant(title)});
    Call(kDxPlayChapter, {CComVariant(2)});
    Call(kDxNextChapter);
    Call(kDxPreviousChapter);
    Call(kDxPlayAtTime, {CComVariant(3)});
    Int(kDxGetAudioStreamCount);
    Int(kDxGetSubtitleStreamCount);
    Int(kDxGetAngleCount);
  }
  void Menu(int kind) override {
    Call(kDxShowMenu, {CComVariant(kind)});
    WaitForPictureAfter(Picture().serial, 3000);
    Call(kDxMenuDown);
    control->PointerAt(360, 240, false);
    Call(kDxMenuSelect);
  }
  void Speeds() override {
    Int(kDxGetMenuAvailability);
    Call(kDxSetPlaySpeed, {CComVariant(4000)});
    Call(kDxSetPlaySpeed, {CComVariant(-2000)});
    Call(kDxSetPlaySpeed, {CComVariant(1000)});
  }
  void Stop() override { Call(kDxStop); }

  NoEvents events;
  CComPtr<IDravionX> control;
};

// The player object itself, as a program holding it rather than the
// control would drive it: Open is handed the path as it stands, with no
// CheckSource before it (the player's own check is all there is).
class PlayerDriver : public DiscDriver {
 public:
  PlayerDriver() : player(CDvdPlayer::Create([](int, std::vector<CComVariant>) {})) {}
  ~PlayerDriver() override { player->Shutdown(); }

  bool Accept(const std::string& path) override {
    player->Stop();
    const bool opened = player->Open(path, "");
    player->Play();
    return opened;
  }
  void ExpectNothingOpen() override {
    EXPECT_FALSE(player->IsOpen());
    EXPECT_EQ(player->Status(kDxStatusPlayState), kDxNoSource);
  }
  DravionXPicture Picture() override {
    DravionXPicture p;
    player->GetPicture(&p);
    return p;
  }
  long Status(int item) override { return player->Status(item); }
  long TitleCount() override { return player->TitleCount(); }
  void PlayTitle(int title) override { player->PlayTitle(title); }
  void ChaptersAndTimes(int title) override {
    player->ChapterCount();
    player->TitleChapterCount(title);
    player->PlayChapter(2);
    player->NextChapter();
    player->PreviousChapter();
    player->PlayAtTime(3);
    player->AudioStreamNames();
    player->SubtitleNames();
    player->SelectAudioStream(0);
    player->SelectSubtitleStream(0);
    player->AngleCount();
    player->SelectAngle(1);
    player->ElapsedSeconds();
  }
  void Menu(int kind) override {
    player->ShowMenu(kind);
    WaitForPictureAfter(Picture().serial, 3000);
    player->MenuMove(1);
    player->PointerAt(360, 240, false);
    player->MenuSelect();
  }
  void Speeds() override {
    player->MenuAvailability();
    player->SetSpeed(4000);
    player->SetSpeed(-2000);
    player->SetSpeed(1000);
  }
  void Stop() override {
    player->Stop();
    player->Close();
  }

  std::shared_ptr<CDvdPlayer> player;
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
// without its BUP, and of the BUP alone), or the VOBs cut. The groups run as tests of their own.
// Every copy is driven through the control and through a player object of
// its own.
class DvdDamagedDiscs : public ::testing::TestWithParam<const char*> {
 protected:
  struct Tally {
    int played = 0, refused = 0, silent = 0;
  };
  void SetUp() override {
    if (!TestDvdDisc().Made()) GTEST_SKIP() << TestDvdDisc().why;
    std::string why;
    if (!daemon.Start(&why)) GTEST_SKIP() << why;
    work = corvala::testing::MakeTempDir("damaged_dvd");
    ASSERT_TRUE(control.control);
  }
  void TearDown() override {
    if (number == 0) return;
    for (const auto& [name, tally] : {std::pair<const char*, const Tally&>{"control", byControl},
                                      std::pair<const char*, const Tally&>{"player", byPlayer}}) {
      std::cout << "damaged discs (" << GetParam() << ", through the " << name << "): " << number << " driven, "
                << tally.played << " played, " << tally.refused << " refused, " << tally.silent
                << " accepted without a picture, 0 crashed" << std::endl;
      RecordProperty(std::string(name) + "_played", tally.played);
      RecordProperty(std::string(name) + "_refused", tally.refused);
    }
  }
  // Drives one copy through the control, then through the player object;
  // whether the control accepted it, the pictures it showed and whether
  // title 1's frames were among them. The player takes and refuses what
  // the control does.
  std::tuple<bool, int, bool> Run(const std::string& what, const fs::path& root) {
    SCOPED_TRACE(what);
    ++number;
    const auto drive = [&](DiscDriver& driver, Tally& tally, int* shown, bool* titleOne) {
      const bool accepted = driver.Drive(root.string(), shown, titleOne);
      ++(!accepted ? tally.refused : (*shown > 0 ? tally.played : tally.silent));
      return accepted;
    };
    int shown = 0, playerShown = 0;
    bool titleOne = false, playerTitleOne = false;
    const bool accepted = drive(control, byControl, &shown, &titleOne);
    const bool playerAccepted = drive(player, byPlayer, &playerShown, &playerTitleOne);
    EXPECT_EQ(playerAccepted, accepted) << what;
    EXPECT_EQ(playerTitleOne, titleOne) << what << "; control: " << control.titleOneNote
                                        << "; player: " << player.titleOneNote;
    return {accepted, shown, titleOne};
  }
  corvala::testing::CPulseDaemon daemon;
  fs::path work;
  ControlDriver control;
  PlayerDriver player;
  int number = 0;
  Tally byControl, byPlayer;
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
        EXPECT_TRUE(titleOne) << what << "; " << control.titleOneNote;
      } else if (file == "VIDEO_TS.IFO" && damage.name != "every 7th byte" &&
                 damage.name.find("bytes, seed") == std::string::npos) {
        // Without the manager there is nothing to play.
        EXPECT_FALSE(accepted) << what;
      }
    }
  }
  // The IFO whole and its BUP damaged: the disc plays from the IFO.
  const std::string backupName = file.substr(0, 8) + ".BUP";
  for (const FileDamage& damage : FileDamages()) {
    if (damage.name != "zeros" && damage.name != "256 bytes, seed 1") continue;
    const std::string what = backupName + " " + damage.name + ", IFO whole";
    const auto [accepted, shown, titleOne] = Run(what, MakeCase(work, number, backupName, &damage, true, "", 0));
    EXPECT_TRUE(accepted) << what;
    EXPECT_TRUE(titleOne) << what << "; " << control.titleOneNote;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DvdDamagedDiscs,
                         ::testing::Values("VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_02_0.IFO", "VTS_03_0.IFO", "VOB"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// A disc image whose title set file is damaged is refused, by its path
// and as a drive's disc (the BUP copy stands in for folders only); so is
// one whose IFO file is whole and its BUP copy damaged (the reader would
// take the copy on its own were it to find fault with the IFO).
TEST(DvdDamagedImage, ADamagedFileInAnImageIsRefused) {
  if (!TestDvdDisc().Made()) GTEST_SKIP() << TestDvdDisc().why;
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  const Bytes whole = corvala::testing::ReadFileBytes(TestDvdDisc().iso);
  const Bytes file = corvala::testing::ReadFileBytes(TestDvdDisc().folder / "VIDEO_TS" / "VTS_01_0.IFO");
  ASSERT_GE(file.size(), 2048u);
  // The program map of title 1 names a cell past the chain's cells (the
  // navigation would stop the program on an assertion). The file and its
  // copy lie whole on sector boundaries, the IFO first.
  const std::size_t chains = ((std::size_t{file[0xCC]} << 24) | (file[0xCD] << 16) | (file[0xCE] << 8) | file[0xCF]) * 2048;
  const std::size_t chain = chains + ((file[chains + 12] << 24) | (file[chains + 13] << 16) | (file[chains + 14] << 8) |
                                      file[chains + 15]);
  const std::size_t map = chain + ((file[chain + 0xE6] << 8) | file[chain + 0xE7]);
  std::vector<std::size_t> places;
  for (std::size_t at = 0; at + file.size() <= whole.size(); at += 2048) {
    if (std::equal(file.begin(), file.end(), whole.begin() + static_cast<std::ptrdiff_t>(at))) places.push_back(at);
  }
  ASSERT_EQ(places.size(), 2u);
  const fs::path work = corvala::testing::MakeTempDir("damaged_image");
  const fs::path damaged = work / "disc.iso";
  SetDravionXDrives({[] { return std::vector<std::string>{"E:"}; },
                     [&](const std::string& name) { return name == "E:" ? damaged.string() : std::string(); }, {}});
  ControlDriver control;
  ASSERT_TRUE(control.control);
  PlayerDriver player;
  for (const bool fileToo : {true, false}) {
    SCOPED_TRACE(fileToo ? "the file and its copy damaged" : "the copy damaged");
    Bytes image = whole;
    if (fileToo) image[places[0] + map + 2] = 9;
    image[places[1] + map + 2] = 9;
    {
      std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    for (const std::string& source : {damaged.string(), std::string("E:")}) {
      SCOPED_TRACE(source);
      int shown = 0;
      bool titleOne = false;
      EXPECT_FALSE(control.Drive(source, &shown, &titleOne));
    }
    // The player object handed the image itself.
    int shown = 0;
    bool titleOne = false;
    EXPECT_FALSE(player.Drive(damaged.string(), &shown, &titleOne));
  }
  // The whole image plays.
  {
    std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
  }
  int shown = 0;
  bool titleOne = false;
  EXPECT_TRUE(player.Drive(damaged.string(), &shown, &titleOne));
  EXPECT_TRUE(titleOne);
  SetDravionXDrives({});
}

}  // namespace
