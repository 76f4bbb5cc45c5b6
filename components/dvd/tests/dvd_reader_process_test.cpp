// The navigation in its reader process: copies of the DVD play fuzz
// target's corpus with 16 bytes flipped at random places (fixed seeds),
// each opened by the player object, driven through every operation and
// played through the reader as the reading thread plays it, never end
// this process. A reader that crashes while the control plays a disc with
// its threads, as the program plays it, ends in "no source" told as an
// event, with the reason in words, and the same control then plays the
// disc again. The exchange is checked against a reader that is missing,
// one that never answers and one killed while reading.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "components/dvd/dravionx_control.h"
#include "components/dvd/dravionx_dispatch.h"
#include "components/dvd/dvd_navigation.h"
#include "components/dvd/dvd_player.h"
#include "components/dvd/dvd_source_kind.h"
#include "components/dvd/tests/dvd_fuzz_disc.h"
#include "components/dvd/tests/dvd_test_disc.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The outcome of one disc: refused by the player's check, played whole, or
// ended the reader (with the player's words for it).
struct Outcome {
  bool accepted = false;
  bool readerEnded = false;
  std::string why;
};

Outcome PlayInput(const fs::path& disc, const Bytes& input) {
  Outcome outcome;
  if (!dvd_fuzz_disc::LayInput(disc, input.data(), input.size())) return outcome;
  outcome.accepted = dvd_fuzz_disc::DrivePlayer(disc.string());
  std::string path;
  if (PrepareDvdNavigation(disc.string(), DvdWorkFolder(), &path, nullptr))
    outcome.readerEnded = !dvd_fuzz_disc::PlayDisc(path, 96, &outcome.why);
  return outcome;
}

Bytes Flipped(const Bytes& source, unsigned seed) {
  Bytes bytes = source;
  if (bytes.size() < 2) return bytes;
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> place(1, bytes.size() - 1);
  std::uniform_int_distribution<int> value(1, 255);
  for (int i = 0; i < 16; ++i) bytes[place(random)] ^= static_cast<std::uint8_t>(value(random));
  return bytes;
}

fs::path FreshDisc(const std::string& name) {
  const fs::path disc = corvala::testing::MakeTempDir(name) / "disc";
  dvd_fuzz_disc::MakeDiscFolder(disc);
  return disc;
}

class FlippedCorpus : public ::testing::TestWithParam<int> {};

// Copies per shard; the shards run as tests of their own, side by side.
constexpr unsigned kCopiesPerShard = 500;
constexpr int kShards = 4;

TEST_P(FlippedCorpus, SixteenFlippedBytesNeverEndTheProcess) {
  const auto corpus = FilesIn(CORVALA_DVD_PLAY_CORPUS);
  ASSERT_FALSE(corpus.empty());
  const fs::path disc = FreshDisc("dvd_reader_flipped_" + std::to_string(GetParam()));
  int accepted = 0, ended = 0;
  for (unsigned copy = 0; copy < kCopiesPerShard; ++copy) {
    const unsigned seed = static_cast<unsigned>(GetParam()) * kCopiesPerShard + copy;
    const fs::path& source = corpus[seed % corpus.size()];
    const Outcome outcome = PlayInput(disc, Flipped(corvala::testing::ReadFileBytes(source), seed));
    accepted += outcome.accepted ? 1 : 0;
    if (outcome.readerEnded) {
      ++ended;
      EXPECT_FALSE(outcome.why.empty()) << source.filename() << " seed " << seed;
      std::printf("reader ended on %s seed %u: %s\n", source.filename().c_str(), seed, outcome.why.c_str());
    }
  }
  std::printf("copies %u accepted %d reader ended %d\n", kCopiesPerShard, accepted, ended);
  // Most copies are whole enough for the player to take.
  EXPECT_GT(accepted, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, FlippedCorpus, ::testing::Range(0, kShards));

class RecordingEvents : public IDravionXEvents {
 public:
  void OnControlEvent(int id, const std::vector<CComVariant>& args) override {
    if (id == kDxEventPlayState && !args.empty()) states.push_back(args[0].lVal);
  }
  std::vector<long> states;
};

CComVariant Call(IDravionX* control, int id, std::vector<CComVariant> args = {}) {
  CComVariant result;
  control->Invoke(id, args, &result);
  return result;
}

long Status(IDravionX* control, int item) { return Call(control, kDxGetStatus, {CComVariant(item)}).lVal; }

// A reader standing in for one that crashes on a damaged disc: the real
// reader, sent SIGSEGV once the test has the disc playing.
fs::path CrashingReader(const fs::path& folder, const fs::path& trigger) {
  const fs::path script = folder / "crashing-reader";
  {
    std::ofstream out(script);
    // The reader in the background keeps the socket as its input (a
    // background job's input is otherwise /dev/null).
    out << "#!/bin/sh\nexec 3<&0\n\"" << DvdReaderProgram() << "\" <&3 3<&- & reader=$!\nexec 3<&-\n"
        << "while [ ! -e \"" << trigger.string() << "\" ]; do sleep 0.02; done\n"
        << "kill -SEGV $reader\nwait $reader\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Puts the reader program back as it was when the test ends.
class ReaderProgramKept {
 public:
  ReaderProgramKept() : m_program(DvdReaderProgram()) {}
  ~ReaderProgramKept() { SetDvdReaderProgram(m_program); }
  const std::string& Program() const { return m_program; }

 private:
  std::string m_program;
};

TEST(DvdReaderProcess, AReaderCrashWhileTheControlPlaysEndsInNoSourceAndTheControlPlaysOn) {
  const auto& whole = corvala::testing::TestDvdDisc();
  if (!whole.Made()) GTEST_SKIP() << whole.why;
  const ReaderProgramKept kept;
  const std::string reader = kept.Program();
  const fs::path work = corvala::testing::MakeTempDir("dvd_reader_crash");
  const fs::path trigger = work / "crash-now";
  SetDvdReaderProgram(CrashingReader(work, trigger).string());

  RegisterDravionXClass();
  IDravionX* raw = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DravionX, nullptr, CLSCTX_INPROC_SERVER, IID_IDravionX,
                             reinterpret_cast<void**>(&raw)),
            S_OK);
  CComPtr<IDravionX> control;
  control.Attach(raw);
  RecordingEvents events;
  control->Advise(&events, [] {});
  const auto waitFor = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
      control->DeliverEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    control->DeliverEvents();
    return done();
  };
  // A picture of title 1 shown after `serial`.
  std::uint64_t serial = 0;
  const auto titlePicture = [&] {
    DravionXPicture picture;
    control->GetPicture(&picture);
    return picture.serial > serial &&
           corvala::testing::ReadPaintedFrameNumber(picture.bgra.data(), picture.width, picture.height) >= 0;
  };
  Call(control, kDxSetSourcePath, {CComVariant(whole.folder.string())});
  ASSERT_TRUE(Call(control, kDxOpenDisc).boolVal != 0);
  Call(control, kDxPlayTitle, {CComVariant(1)});
  ASSERT_TRUE(waitFor(titlePicture));

  // The reader crashes in the middle of the title.
  { std::ofstream touch(trigger); }
  ASSERT_TRUE(waitFor([&] { return Status(control, kDxStatusPlayState) == kDxNoSource; }));
  ASSERT_FALSE(events.states.empty());
  EXPECT_EQ(events.states.back(), kDxNoSource);
  // Nothing plays on: calls that need the disc refuse.
  EXPECT_EQ(Call(control, kDxGetTitleCount, {CComVariant(false)}).lVal, 0);

  // The program goes on: with a reader that stays, the same control plays
  // the disc again.
  SetDvdReaderProgram(reader);
  {
    DravionXPicture last;
    control->GetPicture(&last);
    serial = last.serial;
  }
  Call(control, kDxSetSourcePath, {CComVariant(whole.folder.string())});
  ASSERT_TRUE(Call(control, kDxOpenDisc).boolVal != 0);
  Call(control, kDxPlayTitle, {CComVariant(1)});
  EXPECT_TRUE(waitFor(titlePicture));
  Call(control, kDxStop);
  control->Advise(nullptr, {});
}

// A reader that is not there, one that stops answering, one that is
// killed: each call fails in bounded time with words for the user.
TEST(DvdReaderProcess, AMissingHungOrKilledReaderFailsEveryCallInTime) {
  const auto& whole = corvala::testing::TestDvdDisc();
  if (!whole.Made()) GTEST_SKIP() << whole.why;
  const ReaderProgramKept kept;
  const std::string reader = kept.Program();
  {
    SetDvdReaderProgram("/nonexistent/corvala-dvd-reader");
    CDvdNavigation nav(2000);
    int titles = 0;
    EXPECT_FALSE(nav.Open(whole.folder.string(), &titles));
    EXPECT_TRUE(nav.Failed());
    EXPECT_NE(nav.FailureText().find("could not be started"), std::string::npos) << nav.FailureText();
  }
  {
    // A reader that reads nothing and answers nothing.
    const fs::path silent = corvala::testing::MakeTempDir("dvd_reader_silent") / "silent-reader";
    {
      std::ofstream script(silent);
      script << "#!/bin/sh\nexec sleep 60\n";
    }
    fs::permissions(silent, fs::perms::owner_all);
    SetDvdReaderProgram(silent.string());
    CDvdNavigation nav(300);
    int titles = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(nav.Open(whole.folder.string(), &titles));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(nav.Failed());
    EXPECT_EQ(nav.FailureText(), "The disc did not answer in time: it may be damaged or the drive may not respond.");
  }
  SetDvdReaderProgram(reader);
  CDvdNavigation nav(10000);
  int titles = 0;
  ASSERT_TRUE(nav.Open(whole.folder.string(), &titles));
  EXPECT_EQ(titles, 3);
  CDvdNavigation::Block block;
  ASSERT_TRUE(nav.NextBlock(&block));
  ASSERT_GT(nav.ReaderProcess(), 0);
  ::kill(nav.ReaderProcess(), SIGKILL);
  EXPECT_FALSE(nav.NextBlock(&block));
  EXPECT_TRUE(nav.Failed());
  EXPECT_FALSE(nav.TitlePlay(1));
  EXPECT_EQ(nav.FailureText(), "The disc could not be read: it may be damaged.");
}

}  // namespace
