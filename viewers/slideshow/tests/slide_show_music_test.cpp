// The show's music list and AudioAlbum.cfg (loaded from fixtures, saved and
// compared byte for byte), the list operations, and the music thread: with
// fake players (order, skipped files, pause, a player that never returns)
// and with the audio graph player against a private sound server (the
// tones heard in order, the loop, silence while paused).

#include "viewers/slideshow/slide_show_driver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "playback/players/tests/audio_test_support.h"
#include "testing/pulse_daemon.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CPulseDaemon;
using corvala::testing::TestRoot;

// Binary mode keeps every byte as it is, which the byte-for-byte comparisons need. A missing file
// reads as an empty string, the same as an empty one.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole content. The stream closes when the function returns, so a driver created
// afterwards reads the complete text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Every file measures 3000 ms at 22050 Hz without being opened.
bool FixedProbe(const std::string&, int* durationMs, int* rate) {
  *durationMs = 3000;
  *rate = 22050;
  return true;
}

// Gives each test an empty folder with three small files and a path for the list file, which does
// not exist until a test or the driver writes it.
class MusicListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = TestRoot() / "music";
    // Clears what an earlier test left, such as a saved list or the extra A.MP3, which would
    // change the results of the next one.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_file = (m_folder / "AudioAlbum.cfg").string();
    // The files only have to exist. Their content is no real audio, which is enough because these
    // tests pass in FixedProbe.
    for (const char* name : {"a.mp3", "b.wav", "c.wma"}) WriteText(Path(name), "audio");
  }
  std::string Path(const std::string& name) const { return (m_folder / name).string(); }

  std::filesystem::path m_folder;
  std::string m_file;
};

TEST_F(MusicListTest, FixturesLoadWhatIsValidAndSaveByteForByte) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> loaded;
    std::string saved;
  };
  const std::string a = Path("a.mp3");
  const std::string b = Path("b.wav");
  const std::string c = Path("c.wma");
  // Each case gives a list file, the names that survive loading and the exact text of the next
  // save. Entries that are duplicates, have no duration, or name no existing file are dropped, and
  // the rest are numbered again from 0: Audio0 and Audio2 become Audio0 and Audio1. In the case of
  // the huge total, Audio7 is still found behind the gap.
  const std::vector<Case> cases = {
      {"duplicates",
       "[Main]\nTotal=3\n[Audio0]\nPath=" + a + "\nDuration=1000\nFrequency=48000\n[Audio1]\nPath=" + a +
           "\nDuration=1000\n[Audio2]\nPath=" + b + "\nDuration=2000\nFrequency=22050\n",
       {"a.mp3", "b.wav"},
       "[Main]\nTotal=2\n[Audio0]\nPath=" + a + "\nDuration=1000\nFrequency=48000\n[Audio1]\nPath=" + b +
           "\nDuration=2000\nFrequency=22050\n"},
      {"sparse sections",
       "[Main]\nTotal=3\n[Audio0]\nPath=" + a + "\nDuration=1000\nFrequency=44100\n[Audio2]\nPath=" + c +
           "\nDuration=3000\nFrequency=44100\n",
       {"a.mp3", "c.wma"},
       "[Main]\nTotal=2\n[Audio0]\nPath=" + a + "\nDuration=1000\nFrequency=44100\n[Audio1]\nPath=" + c +
           "\nDuration=3000\nFrequency=44100\n"},
      {"duration missing or 0, frequency missing",
       "[Main]\nTotal=3\n[Audio0]\nPath=" + a + "\n[Audio1]\nPath=" + b + "\nDuration=0\n[Audio2]\nPath=" + c +
           "\nDuration=2500\n",
       {"c.wma"},
       "[Main]\nTotal=1\n[Audio0]\nPath=" + c + "\nDuration=2500\nFrequency=44100\n"},
      {"missing files and empty paths",
       "[Main]\nTotal=3\n[Audio0]\nPath=" + Path("gone.mp3") + "\nDuration=1000\n[Audio1]\nPath=\nDuration=5\n"
       "[Audio2]\nPath=" + b + "\nDuration=700\n",
       {"b.wav"},
       "[Main]\nTotal=1\n[Audio0]\nPath=" + b + "\nDuration=700\nFrequency=44100\n"},
      {"a huge total and an overlong path",
       "[Main]\nTotal=2147483647\n[Audio0]\nPath=" + std::string(600, 'x') + "\nDuration=1000\n[Audio7]\nPath=" + a +
           "\nDuration=900\n",
       {"a.mp3"},
       "[Main]\nTotal=1\n[Audio0]\nPath=" + a + "\nDuration=900\nFrequency=44100\n"},
      {"the empty list", "", {}, "[Main]\nTotal=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(m_file, c.file);
    // FixedProbe would report 3000 ms and 22050 Hz. The expected texts show that loading does not
    // fall back on it: a missing frequency becomes 44100, and an entry without a duration is
    // dropped instead of being measured.
    CSlideShowDriver driver(m_file, FixedProbe);
    driver.LoadMusicList();
    std::vector<std::string> names;
    // GetMusicName returns null past the last entry, which ends the loop.
    for (int i = 0; const char* name = driver.GetMusicName(i); ++i) names.push_back(name);
    EXPECT_EQ(names, c.loaded);
    ASSERT_TRUE(driver.SaveMusicList());
    EXPECT_EQ(ReadText(m_file), c.saved);
  }
}

// Saving does not renumber around a file that vanished after it was listed: a.mp3 stays Audio0,
// c.wma stays Audio2 and Total stays 3. Loading copes with that gap and counts two entries.
TEST_F(MusicListTest, AGoneFileKeepsItsPlaceInTotalButLosesItsSection) {
  CSlideShowDriver driver(m_file, FixedProbe);
  for (const char* name : {"a.mp3", "b.wav", "c.wma"}) ASSERT_TRUE(driver.AddMusicFile(Path(name), true));
  std::filesystem::remove(Path("b.wav"));
  ASSERT_TRUE(driver.SaveMusicList());
  const std::string a = Path("a.mp3");
  const std::string c = Path("c.wma");
  EXPECT_EQ(ReadText(m_file), "[Main]\nTotal=3\n[Audio0]\nPath=" + a + "\nDuration=3000\nFrequency=22050\n[Audio2]\nPath=" +
                                  c + "\nDuration=3000\nFrequency=22050\n");
  CSlideShowDriver again(m_file, FixedProbe);
  again.LoadMusicList();
  EXPECT_EQ(again.GetMusicCount(), 2);
}

TEST_F(MusicListTest, AReadOnlyFileIsReplaced) {
  WriteText(m_file, "[Main]\nTotal=9\n");
  // Mode 0444 keeps an ordinary user from opening the file for writing, while replacing it needs
  // write permission on the folder only. The old Total=9 must be gone after the save.
  ASSERT_EQ(::chmod(m_file.c_str(), 0444), 0);
  CSlideShowDriver driver(m_file, FixedProbe);
  ASSERT_TRUE(driver.AddMusicFile(Path("a.mp3"), true));
  ASSERT_TRUE(driver.SaveMusicList());
  EXPECT_EQ(ReadText(m_file), "[Main]\nTotal=1\n[Audio0]\nPath=" + Path("a.mp3") + "\nDuration=3000\nFrequency=22050\n");
}

TEST_F(MusicListTest, TheDriverDoesNotSaveTheListWhenItGoes) {
  WriteText(m_file, "");
  {
    // The inner block ends the driver's life before the file is read. Whoever changes the list has
    // to call SaveMusicList, or the change is lost.
    CSlideShowDriver driver(m_file, FixedProbe);
    ASSERT_TRUE(driver.AddMusicFile(Path("a.mp3"), true));
  }
  EXPECT_EQ(ReadText(m_file), "");
}

TEST_F(MusicListTest, ListOperations) {
  CSlideShowDriver driver(m_file, FixedProbe);
  EXPECT_TRUE(driver.AddMusicFile(Path("a.mp3"), true));
  // The second argument decides whether the file goes into the play list: b.wav is listed with
  // false and is absent from GetPlayList below.
  EXPECT_TRUE(driver.AddMusicFile(Path("b.wav"), false));
  EXPECT_TRUE(driver.AddMusicFile(Path("c.wma"), true));
  // Listed already, missing, empty; paths compare byte for byte.
  EXPECT_FALSE(driver.AddMusicFile(Path("a.mp3"), true));
  EXPECT_FALSE(driver.AddMusicFile(Path("gone.mp3"), true));
  EXPECT_FALSE(driver.AddMusicFile("", true));
  EXPECT_TRUE(driver.IsListedOrMissing(Path("a.mp3")));
  // True at first because no file has this name in capitals on a case-sensitive file system. Once
  // the file is written it is neither missing nor listed, since a.mp3 is a different path.
  EXPECT_TRUE(driver.IsListedOrMissing(Path("A.MP3")));
  WriteText(Path("A.MP3"), "audio");
  EXPECT_FALSE(driver.IsListedOrMissing(Path("A.MP3")));
  // A file without a duration is not added.
  CSlideShowDriver silent(m_file, [](const std::string&, int* d, int* r) {
    *d = 0;
    *r = 44100;
    return true;
  });
  EXPECT_FALSE(silent.AddMusicFile(Path("a.mp3"), true));

  driver.RebuildPlayList();
  EXPECT_EQ(driver.GetPlayList(), (std::vector<std::string>{Path("a.mp3"), Path("c.wma")}));
  // Moving entry 2 up turns a, b, c into a, c, b. The next three calls change nothing: the first
  // entry cannot go up, the last cannot go down, and there is no entry 7.
  driver.MoveMusic(2, true);
  driver.MoveMusic(0, true);
  driver.MoveMusic(2, false);
  driver.MoveMusic(7, false);
  std::vector<std::string> names;
  for (int i = 0; const char* name = driver.GetMusicName(i); ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.mp3", "c.wma", "b.wav"}));
  driver.RemoveMusicAt(1);
  // An index past the end is ignored, so a.mp3 and b.wav remain after the removal of entry 1.
  driver.RemoveMusicAt(5);
  EXPECT_EQ(driver.GetMusicCount(), 2);
  EXPECT_EQ(driver.MusicAt(1)->path, Path("b.wav"));
  EXPECT_EQ(driver.MusicAt(2), nullptr);
  EXPECT_EQ(driver.GetMusicName(2), nullptr);
  driver.ClearMusicList();
  EXPECT_EQ(driver.GetMusicCount(), 0);
}

// ---- the music thread with fake players -------------------------------------------------------

struct FakePlayerLog {
  // Guards the opened list, which the music thread writes while the test reads it. It is also the
  // mutex of the release condition.
  std::mutex mutex;
  std::vector<std::string> opened;
  std::set<std::string> failing;
  std::atomic<bool> block{false};
  std::atomic<bool> blocked{false};
  std::condition_variable release;
  // Players inside Open: a thread the driver left behind may still be in
  // there after its stop timed out, and the log must outlive it.
  std::atomic<int> inside{0};

  // Returns a copy made under the lock, so the test can examine it while the music thread goes on
  // adding paths.
  std::vector<std::string> Opened() {
    std::lock_guard<std::mutex> guard(mutex);
    return opened;
  }
};

// Stands in for a real player: it notes each path it is asked to open, can fail or block on
// demand, and plays without sound. All it shares with the test goes through the log, which must
// live longer than the player.
class FakeMusicPlayer : public ISlideShowMusicPlayer {
 public:
  FakePlayerLog* log;
  explicit FakeMusicPlayer(FakePlayerLog* l) : log(l) {}
  bool Open(const std::string& path) override {
    // Counted before the lock is taken, so a thread still waiting for the mutex is already visible
    // as a user of the log.
    ++log->inside;
    std::unique_lock<std::mutex> guard(log->mutex);
    // Noted before the outcome is decided, so files that fail to open appear in the log as well.
    log->opened.push_back(path);
    if (log->block) {
      log->blocked = true;
      // The wait releases the mutex, so Opened() still works while a player is blocked. The
      // predicate makes it sleep again after a spurious wake-up.
      log->release.wait(guard, [this] { return !log->block.load(); });
    }
    const bool opened = log->failing.count(path) == 0;
    // Unlocked by hand so that the mutex is no longer in use when the count drops. Left to the
    // destructor, the unlock would come after the decrement and could touch a log the test has
    // already destroyed.
    guard.unlock();
    --log->inside;  // the last use of the log
    return opened;
  }
  void PlayPause() override { m_running = !m_running; }
  bool IsRunning() const override { return m_running; }
  // A file plays for a few polls.
  bool IsComplete() override { return !m_running || ++m_polls > 3; }
  void Stop() override { m_running = false; }

 private:
  bool m_running = false;
  // Counts polls while playing: the first three say not complete, the fourth says complete.
  // Neither Open nor Stop resets it, so one player is good for one file.
  int m_polls = 0;
};

class MusicThreadTest : public MusicListTest {
 protected:
  // All three files are added with true and the play list is rebuilt, so the driver is ready for
  // StartMusic. The players write to m_log, which belongs to the fixture and so outlives a driver
  // held in a test body.
  std::unique_ptr<CSlideShowDriver> MakeDriver() {
    auto driver = std::make_unique<CSlideShowDriver>(m_file, FixedProbe, [this] {
      return std::make_unique<FakeMusicPlayer>(&m_log);
    });
    for (const char* name : {"a.mp3", "b.wav", "c.wma"}) driver->AddMusicFile(Path(name), true);
    driver->RebuildPlayList();
    return driver;
  }
  FakePlayerLog m_log;
};

TEST_F(MusicThreadTest, FilesPlayInOrderAndLoopAndOneThatDoesNotOpenIsSkipped) {
  m_log.failing.insert(Path("b.wav"));
  auto driver = MakeDriver();
  driver->StartMusic(true);
  // Five opened files are enough to see the list go round: three for the first pass and two for
  // the second.
  EXPECT_TRUE(players_test::WaitFor([&] { return m_log.Opened().size() >= 5; }, 20000));
  EXPECT_TRUE(driver->StopMusic());
  const std::vector<std::string> opened = m_log.Opened();
  ASSERT_GE(opened.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(opened.begin(), opened.begin() + 5),
            (std::vector<std::string>{Path("a.mp3"), Path("b.wav"), Path("c.wma"), Path("a.mp3"), Path("b.wav")}));
  EXPECT_FALSE(driver->IsMusicThreadRunning());
  // Control value 2 is the stopped state, after 0 for playing and 1 for paused.
  EXPECT_EQ(driver->GetMusicControl(), 2);
}

TEST_F(MusicThreadTest, PausedMusicDoesNotAdvanceAndResumesWhereItWas) {
  // Starts paused, resumes, pauses again and resumes again. The number of opened files tells
  // whether the thread moved on.
  auto driver = MakeDriver();
  driver->StartMusic(false);
  EXPECT_EQ(driver->GetMusicControl(), 1);
  // Paused from the start: nothing opens while the thread polls.
  for (int i = 0; i < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(m_log.Opened().empty());
  driver->ResumeMusic();
  EXPECT_TRUE(players_test::WaitFor([&] { return !m_log.Opened().empty(); }, 20000));
  driver->PauseMusic();
  EXPECT_EQ(driver->GetMusicControl(), 1);
  // Whatever was opening when the pause came is the last for now.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Counted only after the short sleep above, which lets a file that was being opened at the
  // moment of the pause reach the log. The count must then hold for another 400 ms.
  const std::size_t atPause = m_log.Opened().size();
  for (int i = 0; i < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m_log.Opened().size(), atPause);
  driver->ResumeMusic();
  EXPECT_TRUE(players_test::WaitFor([&] { return m_log.Opened().size() > atPause; }, 20000));
  EXPECT_TRUE(driver->StopMusic());
}

TEST_F(MusicThreadTest, APlayerThatNeverReturnsMakesTheStopReportItsTimeOut) {
  auto driver = MakeDriver();
  // Shortens the time StopMusic waits to 200 ms, so the time-out comes quickly.
  driver->SetMusicStopBound(200);
  m_log.block = true;
  driver->StartMusic(true);
  // Without this wait the stop could arrive before the player is inside Open, and would then end
  // in time.
  ASSERT_TRUE(players_test::WaitFor([&] { return m_log.blocked.load(); }, 20000));
  // False reports that the thread did not end within the bound. The driver lets go of it all the
  // same, so it counts as not running and a new one can be started.
  EXPECT_FALSE(driver->StopMusic());
  EXPECT_FALSE(driver->IsMusicThreadRunning());
  // The thread left behind ends once its player returns; a new one starts.
  {
    // The flag is changed under the mutex, so the change cannot fall between the player's check of
    // it and its going to sleep. Otherwise the notification could be lost and the player would
    // sleep on.
    std::lock_guard<std::mutex> guard(m_log.mutex);
    m_log.block = false;
  }
  m_log.release.notify_all();
  driver->StartMusic(true);
  EXPECT_TRUE(driver->IsMusicThreadRunning());
  EXPECT_TRUE(driver->StopMusic());
  // The log outlives the thread left behind.
  EXPECT_TRUE(players_test::WaitFor([&] { return m_log.inside.load() == 0; }, 20000));
}

TEST_F(MusicThreadTest, AnEmptyPlayListStartsNoThread) {
  CSlideShowDriver driver(m_file, FixedProbe, [this] { return std::make_unique<FakeMusicPlayer>(&m_log); });
  // Listed but left out of the play list, so there is an entry and still nothing to play. Stopping
  // without a thread counts as success.
  driver.AddMusicFile(Path("a.mp3"), false);
  driver.RebuildPlayList();
  driver.StartMusic(true);
  EXPECT_FALSE(driver.IsMusicThreadRunning());
  EXPECT_TRUE(driver.StopMusic());
}

// ---- the music through the sound server ------------------------------------------------------

class MusicServerTest : public ::testing::Test {
 protected:
  MusicServerTest() : m_daemon(players_test::kTestRate) {}
  void SetUp() override {
    std::string why;
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
    for (const int tone : {440, 880}) {
      // Two tones of one second an octave apart, far enough from each other to be told apart by
      // frequency alone.
      m_files.push_back(players_test::MakeTone("show" + std::to_string(tone) + ".wav", tone, 1.0, "-c:a pcm_s16le"));
      ASSERT_FALSE(m_files.back().empty());
    }
    m_list = (TestRoot() / "ServerAudioAlbum.cfg").string();
  }

  // Tones heard in order, in stretches of 100 ms whose halves agree;
  // repeats folded. 0 stands for silence.
  std::vector<int> Heard(bool withSilence) {
    const std::vector<std::int16_t> recorded = m_daemon.Recorded();
    // Half a stretch, a twentieth of a second in frames. The recording interleaves two channels,
    // so frame i starts at sample 2 * i and there are half as many frames as samples.
    const std::size_t half = players_test::kTestRate / 20;
    auto toneOf = [&](std::size_t at) {
      double energy = 0;
      for (std::size_t i = at; i < at + half; ++i) energy += std::abs(recorded[2 * i]);
      // The mean level of the first channel decides between sound and silence before any frequency
      // is measured, since silence has none.
      if (energy / static_cast<double>(half) < 1000) return 0;
      const double frequency = players_test::FrequencyOf(recorded, at, half, players_test::kTestRate);
      for (const int tone : {440, 880}) {
        // Ten percent to either side gives 396 to 484 for the low tone and 792 to 968 for the high
        // one, so the ranges cannot overlap. Anything else is -1.
        if (std::abs(frequency - tone) < tone * 0.1) return tone;
      }
      return -1;
    };
    std::vector<int> heard;
    for (std::size_t at = 0; at + 2 * half <= recorded.size() / 2; at += 2 * half) {
      const int tone = toneOf(at);
      // A stretch across a change from one tone to another has halves that disagree and is
      // dropped, so it cannot add a false entry.
      if (tone < 0 || toneOf(at + half) != tone || (tone == 0 && !withSilence)) continue;
      // Folding works across dropped stretches: without silence, 440, a pause and 440 again count
      // as one 440, while 440, 880, 440 stay three entries.
      if (heard.empty() || heard.back() != tone) heard.push_back(tone);
    }
    return heard;
  }

  CPulseDaemon m_daemon;
  std::vector<std::string> m_files;
  std::string m_list;
};

TEST_F(MusicServerTest, TheListPlaysInOrderAndStartsAgainAfterTheLast) {
  CSlideShowDriver driver(m_list);
  for (const std::string& file : m_files) ASSERT_TRUE(driver.AddMusicFile(file, true));
  // No probe is passed in here, so the driver's own measurement must find the tone's one second
  // and its rate.
  EXPECT_EQ(driver.MusicAt(0)->duration, 1000);
  EXPECT_EQ(driver.MusicAt(0)->rate, players_test::kTestRate);
  driver.RebuildPlayList();
  ASSERT_TRUE(m_daemon.StartRecording());
  driver.StartMusic(true);
  // The third entry can only be the low tone again, which shows that the list started over after
  // its last file.
  EXPECT_TRUE(players_test::WaitFor([&] { return Heard(false).size() >= 3; }, 30000));
  EXPECT_TRUE(driver.StopMusic());
  const std::vector<int> heard = Heard(false);
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 3), (std::vector<int>{440, 880, 440}));
}

TEST_F(MusicServerTest, PausedMusicIsSilentAndGoesOnWhenResumed) {
  CSlideShowDriver driver(m_list);
  for (const std::string& file : m_files) ASSERT_TRUE(driver.AddMusicFile(file, true));
  driver.RebuildPlayList();
  ASSERT_TRUE(m_daemon.StartRecording());
  driver.StartMusic(true);
  ASSERT_TRUE(players_test::WaitFor([&] { return !Heard(false).empty(); }, 30000));
  driver.PauseMusic();
  // Taken after the pause, so the same count further down shows that no other file was opened
  // during the silence.
  const int opened = driver.GetMusicFilesOpened();
  // Silence follows the first tone while paused.
  EXPECT_TRUE(players_test::WaitFor(
      [&] {
        const std::vector<int> heard = Heard(true);
        return !heard.empty() && heard.back() == 0;
      },
      30000));
  EXPECT_EQ(driver.GetMusicFilesOpened(), opened);
  driver.ResumeMusic();
  EXPECT_TRUE(players_test::WaitFor([&] { return Heard(false).size() >= 2; }, 30000));
  EXPECT_TRUE(driver.StopMusic());
  const std::vector<int> heard = Heard(false);
  ASSERT_GE(heard.size(), 2u);
  // The first tone may sound on both sides of the pause, but with silence left out it folds into
  // one entry, so 880 comes second.
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 2), (std::vector<int>{440, 880}));
}

}  // namespace
