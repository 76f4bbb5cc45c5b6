// The disc image engine writing a movie file or a volume list onto libburn
// stdio: pseudo-drives through the device servers (loaded by path): the
// file system in sectors 0-511 read by isoinfo, the files' bytes from
// sector 512 on, the notice order, refusals and Stop.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <random>

#include "testing/server_module.h"
#include "libs/cdaudio/tests/audio_copy_fixtures.h"
#include "libs/copyengine/cd/image_copy_engine.h"
#include "libs/copyengine/cd/volume_list.h"
#include "libs/copyengine/control/tests/engine_answer_matrix.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using audio_copy_test::NoticeLog;

namespace {

// Each call gives a new value, 0x9101 first. No real window stands behind it: it is the key under
// which NoticeLog keeps a run's notices, so a test that takes a new one before MakeEngine does not
// see the codes of an earlier run.
HWND NextWindow() {
  static std::uintptr_t s_window = 0x9100;
  return reinterpret_cast<HWND>(++s_window);
}

// The same size and seed give the same bytes on each run, and different seeds keep two files
// distinguishable when they are read back from a disc.
std::string Pattern(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(bytes, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// Replaces what the file held. The stream is a temporary, so the data is flushed and the file
// closed before the next statement opens it.
void WriteFile(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A range running past the end of the file comes back cut to the bytes really read, and a file
// that does not open gives an empty string, so a comparison fails on length instead of matching
// zero padding.
std::string ReadRange(const fs::path& path, std::uint64_t offset, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string data(bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(bytes));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

// The codes with runs of progress folded into one.
std::vector<std::uint32_t> Folded(const std::vector<std::uint32_t>& codes) {
  std::vector<std::uint32_t> folded;
  for (std::uint32_t code : codes) {
    const bool progress = code == COPY_NOTIFY_IMAGE_PROGRESS || code == COPY_NOTIFY_WRITE_PROGRESS ||
                          code == COPY_NOTIFY_ERASE_PROGRESS;
    // Only a progress code directly after itself is dropped: started, progress, progress, done
    // becomes started, progress, done. Other repeated codes stay, so a notice sent twice still
    // shows up in a comparison.
    if (progress && !folded.empty() && folded.back() == code) continue;
    folded.push_back(code);
  }
  return folded;
}

}  // namespace

// Tests call UseDrive first, then MakeEngine, then set the source and target and call Start. The
// drive list lives in the process environment, so TearDown has to clear it for the next test.
class ImageEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* module : {CORVALA_QUARNEL_SERVER, CORVALA_TALLYRA_SERVER}) {
      ASSERT_NE(LoadRegisteredServer(module), nullptr);
    }
  }
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("image-engine");
    window = NextWindow();
  }
  void TearDown() override {
    // The engine goes first, while its drive entry and the files it may have open still exist.
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  // The drive of `entry`; its file made empty (a blank disc) when missing.
  void UseDrive(const std::string& entry) {
    // An entry reads medium:sectors=path, so "DVD-R:600=/x/small.img" gives "/x/small.img". A file
    // already there keeps its content, which is how a disc with data on it stays one.
    const fs::path file = entry.substr(entry.find('=') + 1);
    if (!fs::exists(file)) std::ofstream(file, std::ios::binary).flush();
    ::setenv("CORVALA_EXTRA_RECORDERS", entry.c_str(), 1);
  }
  // The engine takes the window as it is now, so a new window must be chosen before this call. An
  // engine made earlier is destroyed by the assignment.
  void MakeEngine() {
    engine = std::make_unique<CImageCopyEngine>(NoticeLog::Poster());
    engine->SetNotifyWindow(window);
  }
  std::uintptr_t Window() const { return reinterpret_cast<std::uintptr_t>(window); }
  std::vector<std::uint32_t> Codes() { return NoticeLog::Get().Codes(Window()); }

  fs::path dir;
  HWND window = nullptr;
  std::unique_ptr<CImageCopyEngine> engine;
};

TEST_F(ImageEngineTest, FixedAnswers) {
  WriteFile(dir / "holiday.mpg", "x");
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR((dir / "holiday.mpg").string())), S_OK);
  ExpectFixedAnswers(*engine, EngineColumn::Image);
}

TEST_F(ImageEngineTest, SourcesAndVolumeLists) {
  WriteFile(dir / "holiday.mpg", "movie");
  WriteFile(dir / "b.vol", "two");
  WriteFile(dir / "c.vol", "three");
  const struct {
    const char* what;
    // Written to disc.LST when not empty.
    std::string list;  // empty: the movie file itself
    HRESULT result;
    // The number of the first volume in the list that opens; 0 for a single movie and for a
    // refused source.
    int firstVolume;
    // A single movie goes into a folder named after it, with the extension wmv; the volumes of a
    // list go into the root under their own names.
    std::vector<std::string> discPaths;
  } cases[] = {
      {"single file", "", S_OK, 0, {"\\holiday\\holiday.wmv"}},
      {"volume 1 missing", "[VOL1]\nTotal=3\n002=" + (dir / "b.vol").string() + "\n003=" + (dir / "c.vol").string() + "\n",
       S_OK, 2, {"\\b.vol", "\\c.vol"}},
      {"Total 0", "[VOL1]\nTotal=0\n001=" + (dir / "b.vol").string() + "\n", E_FAIL, 0, {}},
      {"nothing opens", "[VOL1]\nTotal=2\n001=/nonexistent/a\n002=\n", E_FAIL, 0, {}},
      {"no section", "Total=2\n", E_FAIL, 0, {}},
      // A path ends at a NUL: the volume opened is the one its disc path names.
      {"NUL in a path", "[VOL1]\nTotal=1\n001=" + (dir / "b.vol").string() + std::string("\0\0x", 3) + "\n", S_OK, 1,
       {"\\b.vol"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each case, so a refused source cannot appear to succeed through the volumes
    // of the case before.
    MakeEngine();
    fs::path source = dir / "holiday.mpg";
    if (!c.list.empty()) {
      // The extension is in upper case here and in lower case in the other tests; both have to be
      // taken as a list.
      source = dir / "disc.LST";
      WriteFile(source, c.list);
    }
    EXPECT_EQ(engine->SetSource(CComBSTR(source.string())), c.result);
    EXPECT_EQ(engine->FirstVolume(), c.firstVolume);
    std::vector<std::string> paths;
    for (const auto* v : engine->VolumesToWrite()) paths.push_back(engine->DiscPathOf(*v));
    EXPECT_EQ(paths, c.discPaths);
  }
  MakeEngine();
  EXPECT_EQ(engine->SetSource(CComBSTR((dir / "missing.mpg").string())), E_FAIL);
  // With its only source refused, the engine has nothing to write and Start fails at once.
  EXPECT_EQ(engine->Start(), E_FAIL);
  EXPECT_EQ(engine->SetTarget(CComBSTR("")), E_FAIL);
  EXPECT_EQ(engine->SetStagingDirectory(CComBSTR("")), E_FAIL);

  // Total beyond the two-digit keys is held at 99.
  WriteFile(dir / "big.lst", "[VOL1]\nTotal=150\n");
  EXPECT_EQ(ReadVolumeList((dir / "big.lst").string()).total, kMaxVolumes);
}

// A movie file onto each kind of disc: placed at sector 512 under
// \holiday\holiday.wmv, its bytes there, the notices in order.
TEST_F(ImageEngineTest, MovieOntoEachMedium) {
  // The length is no multiple of 2048: 1,536 full sectors and one holding the last 123 bytes, so a
  // partly filled final sector is covered too.
  const std::string movie = Pattern(3 * 1024 * 1024 + 123, 7);
  WriteFile(dir / "holiday.mpg", movie);
  const struct {
    const char* medium;
    bool erased;  // holds data from an earlier copy, so it is erased first
  } cases[] = {{"DVD-R", false}, {"DVD+RW", true}, {"CD-RW", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.medium);
    const fs::path disc = dir / (std::string(c.medium) + ".img");
    UseDrive(std::string(c.medium) + ":8000=" + disc.string());
    // Round 0 writes onto the blank file; round 1 finds that copy on the disc and must erase it.
    // The write-once disc gets one round only.
    for (int round = 0; round < (c.erased ? 2 : 1); ++round) {
      window = NextWindow();
      MakeEngine();
      ASSERT_EQ(engine->SetSource(CComBSTR((dir / "holiday.mpg").string())), S_OK);
      ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
      engine->SetDiscVolumeName(CComBSTR("HOLIDAY"));
      ASSERT_EQ(engine->Start(), S_OK);
      // Start returns while the copy is still running; the result is known only from the final
      // notice.
      ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED)
          << ::testing::PrintToString(Folded(Codes()));
      std::vector<std::uint32_t> expected = {COPY_NOTIFY_STARTED};
      if (round == 1) {
        expected.insert(expected.end(),
                        {COPY_NOTIFY_ERASE_STARTED, COPY_NOTIFY_ERASE_PROGRESS, COPY_NOTIFY_ERASE_DONE});
      }
      expected.insert(expected.end(), {COPY_NOTIFY_IMAGE_STARTED, COPY_NOTIFY_IMAGE_PROGRESS, COPY_NOTIFY_IMAGE_DONE,
                                       COPY_NOTIFY_WRITE_STARTED});
      std::vector<std::uint32_t> folded = Folded(Codes());
      // Write progress is removed wherever it falls, so the comparison does not depend on whether
      // or when it arrives. Image and erase progress stay in, each expected as one run.
      folded.erase(std::remove(folded.begin(), folded.end(), COPY_NOTIFY_WRITE_PROGRESS), folded.end());
      expected.insert(expected.end(), {COPY_NOTIFY_COMPLETED, COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_SUCCEEDED});
      EXPECT_EQ(folded, expected);
      engine.reset();
    }
    // Sector 512 begins at byte 1,048,576. On a rewritable disc these are the bytes of the second
    // copy.
    EXPECT_EQ(ReadRange(disc, 512ull * 2048, movie.size()), movie);
    const std::string listing = audio_copy_test::Capture("isoinfo -l -i " + audio_copy_test::Quoted(disc) + " 2>&1");
    EXPECT_NE(listing.find("HOLIDAY.WMV"), std::string::npos) << listing;
    // The bracketed number is the file's first sector as its directory entry gives it, so the file
    // system must point to the place where the bytes were just found.
    EXPECT_NE(listing.find("[    512 00]"), std::string::npos) << listing;
  }
}

TEST_F(ImageEngineTest, VolumeListFromItsFirstVolume) {
  const std::string second = Pattern(5000, 2), third = Pattern(70000, 3);
  WriteFile(dir / "part2.wmv", second);
  WriteFile(dir / "part3.wmv", third);
  // part1.wmv is listed but never created, so the copy has to begin with volume 2.
  WriteFile(dir / "movie.lst", "[VOL1]\nTotal=3\n001=" + (dir / "part1.wmv").string() + "\n002=" +
                                   (dir / "part2.wmv").string() + "\n003=" + (dir / "part3.wmv").string() + "\n");
  const fs::path disc = dir / "dvd.img";
  UseDrive("DVD+RW:8000=" + disc.string());
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR((dir / "movie.lst").string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
  EXPECT_EQ(ReadRange(disc, 512ull * 2048, second.size()), second);
  // The second part leaves 1,144 bytes of its last sector unused; the third begins on the next
  // sector boundary, not right after the data.
  EXPECT_EQ(ReadRange(disc, 515ull * 2048, third.size()), third);  // 5,000 bytes take 3 sectors
  const std::string listing = audio_copy_test::Capture("isoinfo -l -i " + audio_copy_test::Quoted(disc) + " 2>&1");
  EXPECT_NE(listing.find("PART2.WMV"), std::string::npos) << listing;
  EXPECT_NE(listing.find("PART3.WMV"), std::string::npos) << listing;
  // The volume that did not open leaves neither a name on the disc nor a gap before part2 at
  // sector 512.
  EXPECT_EQ(listing.find("PART1"), std::string::npos) << listing;
}

TEST_F(ImageEngineTest, RefusedTargets) {
  // 300,000 bytes take 147 sectors, 659 with the 512 in front, far below the disc's 8,000. The
  // second copy is therefore refused for the data on the disc, not for lack of room.
  const std::string movie = Pattern(300000, 9);
  WriteFile(dir / "holiday.mpg", movie);
  const fs::path disc = dir / "cdr.img";
  UseDrive("CD-R:8000=" + disc.string());
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR((dir / "holiday.mpg").string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
  // The write-once disc now holds data.
  window = NextWindow();
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR((dir / "holiday.mpg").string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);
  // The refusal comes from Start itself, with its single notice already logged, so there is no
  // final notice to wait for and no COPY_NOTIFY_STARTED.
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{COPY_NOTIFY_FAILED}));

  // Files that do not fit with the file system in front of them.
  window = NextWindow();
  UseDrive("DVD-R:600=" + (dir / "small.img").string());
  // 100 sectors would fit on the 600-sector disc alone, but 512 + 100 = 612 do not.
  WriteFile(dir / "big.mpg", std::string(100 * 2048, 'b'));
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR((dir / "big.mpg").string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{COPY_NOTIFY_FAILED}));
}

TEST_F(ImageEngineTest, StopDuringTheDataWrite) {
  WriteFile(dir / "holiday.mpg", Pattern(4 * 1024 * 1024, 4));
  UseDrive("DVD+RW:20000=" + (dir / "dvd.img").string());
  // The stop comes as the data write starts: from the notice itself.
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::uint32_t> codes;
  // The callback needs the engine's address before the engine exists, so it reads this pointer,
  // which must be set before Start.
  CImageCopyEngine* running = nullptr;
  engine = std::make_unique<CImageCopyEngine>([&](HWND, UINT, WPARAM code, LPARAM) {
    // RequestStop only asks for the end. Stop joins the copy thread, which could not finish while
    // it waits inside its own notice. The call is made before the mutex is taken, so no lock is
    // held inside the engine.
    if (code == COPY_NOTIFY_IMAGE_STARTED) running->RequestStop();
    std::lock_guard<std::mutex> lock(mutex);
    codes.push_back(static_cast<std::uint32_t>(code));
    ended.notify_all();
    return TRUE;
  });
  running = engine.get();
  engine->SetNotifyWindow(window);
  ASSERT_EQ(engine->SetSource(CComBSTR((dir / "holiday.mpg").string())), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Z:")), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is checked under the lock before waiting, so a final notice that came early is
    // not missed. The time limit turns a copy that hangs into a failed test.
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(60), [&] {
      return !codes.empty() && IsFinalCopyNotify(codes.back());
    }));
  }
  // After this join the codes can be read without the mutex, and the callback no longer runs when
  // the locals it refers to go out of scope.
  ASSERT_EQ(engine->Stop(), S_OK);  // joins the thread
  EXPECT_EQ(codes.back(), COPY_NOTIFY_STOPPED) << ::testing::PrintToString(Folded(codes));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_IMAGE_STARTED), 1);
  // The write phase that follows the image phase must never have begun.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_WRITE_STARTED), 0);
}
