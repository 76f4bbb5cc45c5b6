// The Windows Media audio player against a private sound server: a WMA
// reaches the monitor as ffmpeg decodes it, its notices carry 1000, a seek
// while paused only moves the resume position (samples still on their way
// from before the pause move nothing and are dropped once Play starts at
// the new position), a start in the last second
// moves to one second before the end (never before 0), Play after the end
// starts again, and a reader that never answers makes Play fail within
// the wait bound.

#include "playback/players/wm_audio_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/media/class_table.h"
#include "components/media/tests/asf_test_files.h"
#include "components/media/wm_reader.h"
#include "library/items/audio_item.h"
#include "playback/player/tests/player_fakes.h"
#include "playback/players/music_players.h"
#include "playback/players/tests/audio_test_support.h"
#include "testing/pulse_daemon.h"
#include "platform/com/local_object.h"

namespace {

using corvala::testing::CPulseDaemon;
using namespace players_test;

// Gives each test its own sound server at kTestRate and a window that collects the player's
// notices. The players a test makes are locals of its body, so they close their wave device while
// the server is still running.
class WMAudioPlayerTest : public ::testing::Test {
 protected:
  WMAudioPlayerTest() : m_daemon(kTestRate) {}
  void SetUp() override {
    std::string why;
    // GTEST_SKIP returns from SetUp and the test body is not run, so a machine without a usable
    // server reports a skip and m_window stays null.
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
    m_window = std::make_shared<player_test::FakeWindow>();
  }
  // MakeThumbnail reads the file's header through a reader of its own. A test that puts another
  // reader class in place must therefore call this first.
  std::unique_ptr<CAudioItem> MakeItem(const std::string& path) {
    auto item = std::make_unique<CAudioItem>(path);
    EXPECT_EQ(item->MakeThumbnail(0, 0, 0, 0, 0, 0), 1) << path;
    return item;
  }
  // SetOutputSize ignores the size and creates the Windows Media reader, so this is the moment at
  // which a replaced reader class is picked up. Without that call Play finds no reader and fails.
  // The tests declare the item before the player, so the item is destroyed after it.
  std::unique_ptr<CWMAudioPlayer> MakePlayer(CAudioItem* item) {
    PlayerServices services;
    services.window = m_window;
    auto player = std::make_unique<CWMAudioPlayer>(item, services);
    EXPECT_EQ(player->SetOutputSize(0, 0, FALSE), 1);
    return player;
  }
  // The positions of the sample notices since `from` (index into the notices).
  std::vector<long> PositionsSince(std::size_t from) {
    // A `from` at or past the end gives an empty list, so callers that use front() first make sure
    // that notices have come.
    std::vector<long> positions;
    const auto notices = m_window->Notices();
    for (std::size_t i = from; i < notices.size(); ++i) {
      EXPECT_EQ(notices[i].second, 1000);
      positions.push_back(notices[i].first);
    }
    return positions;
  }

  CPulseDaemon m_daemon;
  std::shared_ptr<player_test::FakeWindow> m_window;
};

TEST_F(WMAudioPlayerTest, PlaysToTheMonitorAsFfmpegDecodesIt) {
  const std::string path = MakeChirp("wm_chirp.wma", 2.0, "-ac 2 -c:a wmav2 -b:a 64k");
  ASSERT_FALSE(path.empty());
  const std::vector<std::int16_t> reference = DecodeWithFfmpeg(path);
  ASSERT_FALSE(reference.empty());
  auto item = MakeItem(path);
  // Recording begins before Play so that the start of the sound is not missed.
  ASSERT_TRUE(m_daemon.StartRecording());
  auto player = MakePlayer(item.get());
  // The two states use different numbers. GetState gives 2 for stopped, 0 for playing and 1 for
  // paused, while GetPlayState gives 0 before the first Play, 2 for paused and 1 for ended.
  EXPECT_EQ(player->GetState(), 2);
  EXPECT_EQ(player->GetPlayState(), 0);
  ASSERT_EQ(player->Play(), 1);
  EXPECT_EQ(player->GetState(), 0);
  EXPECT_EQ(player->IsSeekable(), 1);
  EXPECT_EQ(player->IsBroadcast(), 0);
  // Play has replaced the item's length with the header's Duration by now; the tolerance allows
  // for a file slightly longer or shorter than the chirp asked for.
  EXPECT_NEAR(player->GetLength(), 2000, 100);
  // With no stop asked for, state 1 needs both the reader's end of file and the last wave block
  // handed back. That is why the pending count can be checked right after it.
  ASSERT_TRUE(WaitFor([&] { return player->GetPlayState() == 1; }, 30000));
  EXPECT_EQ(player->GetPendingBuffers(), 0);
  const std::vector<long> positions = PositionsSince(0);
  ASSERT_GT(positions.size(), 10u);
  EXPECT_EQ(positions.front(), 0);  // the attributes were read
  // Equal neighbours are allowed: the attributes' notice and the first sample both report 0.
  for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
  // A notice carries the time at which its sample begins, so the last one falls short of the full
  // length.
  EXPECT_GE(positions.back(), player->GetLength() - 200);
  // The decoded data is interleaved stereo, so two values make one frame.
  const std::size_t frames = reference.size() / 2;
  std::vector<std::int16_t> recorded;
  long at = -1;
  // The recording can lag behind the player's end state, so the search is repeated on fresh
  // copies. The result of the wait is dropped because the check on `at` below reports the frame
  // counts as well.
  WaitFor(
      [&] {
        recorded = m_daemon.Recorded();
        at = FindInRecording(recorded, reference, 2, frames / 5, frames * 9 / 10, 1);
        return at >= 0;
      },
      15000);
  EXPECT_GE(at, 0) << "recorded " << recorded.size() / 2 << " frames of " << frames;
  player->Stop(TRUE);
  EXPECT_EQ(player->GetState(), 2);
  // Stop makes the stream's samples stale before it sends its 0, so no late sample can put a
  // notice after it.
  EXPECT_EQ(m_window->Notices().back(), (std::pair<long, long>(0, 1000)));
}

TEST_F(WMAudioPlayerTest, SeekWhilePausedOnlyMovesTheResumePosition) {
  const std::string path = MakeChirp("wm_seek.wma", 3.0, "-ac 2 -c:a wmav2 -b:a 64k");
  auto item = MakeItem(path);
  auto player = MakePlayer(item.get());
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return player->GetPosition() >= 300; }, 30000));
  player->Pause();
  EXPECT_EQ(player->GetPlayState(), 2);
  EXPECT_EQ(player->GetState(), 1);
  // Pause has set the paused state under the samples' lock, so this position can no longer move
  // and is fit to compare after the seek.
  const unsigned played = player->GetPosition();
  EXPECT_EQ(player->Seek(1800, FALSE), 1);
  EXPECT_EQ(player->GetResumePosition(), 1800u);
  EXPECT_EQ(m_window->Notices().back(), (std::pair<long, long>(1800, 1000)));
  EXPECT_EQ(player->GetPosition(), played);
  // Taken after the seek's own notice, so what follows the mark comes from the restarted stream.
  const std::size_t mark = m_window->Notices().size();
  // The resume position (1800) differs from the play position, so Play starts the reader anew
  // instead of resuming it. In a file of about 3000 ms the latest start allowed is about 2000, so
  // 1800 is not moved.
  ASSERT_EQ(player->Play(), 1);
  EXPECT_EQ(player->GetState(), 0);
  ASSERT_TRUE(WaitFor([&] { return m_window->Notices().size() > mark + 2; }, 30000));
  const std::vector<long> after = PositionsSince(mark);
  EXPECT_GE(after.front(), 1800);
  // The reader begins at a sample boundary, which may lie a little after the time asked for.
  EXPECT_LT(after.front(), 1800 + 200);
  player->Stop(TRUE);
}

// A reader the test drives: the open, close, starts and stop are answered
// at once; samples come only when the test hands them over, with the
// context of the start they belong to. The file is three seconds long.
class CScriptedReader final : public IWMReader, public IWMHeaderInfo {
 public:
  // Both interfaces lead back to IUnknown, so that request is answered through one fixed base,
  // which keeps the object's identity the same for every caller.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IWMReader) {
      *object = static_cast<IWMReader*>(this);
    } else if (riid == IID_IWMHeaderInfo) {
      *object = static_cast<IWMHeaderInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  // The count starts at 0, so whoever creates the reader must call AddRef before anything can call
  // Release. The result is taken from the decrement itself, because the object may be gone after
  // it.
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Open(const WCHAR*, IWMReaderCallback* callback, void*) override {
    m_callback = callback;
    m_open = true;
    // Answering inside the call sets the player's event before its wait begins, so the wait ends
    // at once. The player resets the event before Open, not after it.
    callback->OnStatus(WMT_OPENED, S_OK, WMT_TYPE_DWORD, nullptr, nullptr);
    return S_OK;
  }
  HRESULT Close() override {
    // The player closes the reader before each open. Failing here when nothing is open keeps it
    // from waiting for a closed notice that would not come.
    if (!m_open) return NS_E_INVALID_REQUEST;
    m_open = false;
    // The local reference keeps the callback alive through its last notice, and the reader holds
    // none afterwards.
    CComPtr<IWMReaderCallback> callback = std::move(m_callback);
    callback->OnStatus(WMT_CLOSED, S_OK, WMT_TYPE_DWORD, nullptr, nullptr);
    return S_OK;
  }
  HRESULT GetOutputCount(DWORD* outputs) override {
    *outputs = 1;
    return S_OK;
  }
  HRESULT GetOutputFormat(DWORD, GUID* major, WAVEFORMATEX* format) override {
    *major = WMMEDIATYPE_Audio;
    *format = Format();
    return S_OK;
  }
  HRESULT Start(QWORD start, QWORD, float, void* context) override {
    // The context is the player's stream number. Keeping it lets a test hand over samples as part
    // of this start or of an earlier one.
    m_starts.emplace_back(start, context);
    m_callback->OnStatus(WMT_STARTED, S_OK, WMT_TYPE_DWORD, nullptr, context);
    return S_OK;
  }
  HRESULT Stop() override {
    m_callback->OnStatus(WMT_STOPPED, S_OK, WMT_TYPE_DWORD, nullptr, nullptr);
    return S_OK;
  }
  // Neither call reports a status, and the player does not wait for one after them.
  HRESULT Pause() override { return S_OK; }
  HRESULT Resume() override { return S_OK; }
  HRESULT GetAttributeByName(WORD*, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) override {
    if (std::u16string_view(name) != u"Duration") return ASF_E_NOTFOUND;
    // 30000000 units of 100 ns are 3 s. This replaces the length of the item's 1 s file, which
    // puts the latest start at 20000000 and lets a start at 18000000 through unchanged.
    const QWORD duration = 30000000;
    if (type) *type = WMT_TYPE_QWORD;
    // A caller may pass no buffer to learn the size first, so the length is set in both cases.
    if (value != nullptr) std::memcpy(value, &duration, sizeof(duration));
    *length = sizeof(duration);
    return S_OK;
  }

  // A 100 ms sample of silence at `time` (100-ns units) for a start.
  void Deliver(QWORD time, void* context) {
    const WAVEFORMATEX format = Format();
    // A tenth of the bytes per second is 100 ms, matching the duration of 1000000 passed below.
    // The player copies the bytes into its own block, so a local buffer is enough.
    std::vector<BYTE> data(format.nAvgBytesPerSec / 10);
    m_callback->OnSample(0, time, 1000000, 0, data.data(), static_cast<DWORD>(data.size()), context);
  }
  const std::vector<std::pair<QWORD, void*>>& Starts() const { return m_starts; }

 private:
  static WAVEFORMATEX Format() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kTestRate;
    format.wBitsPerSample = 16;
    // Two channels of 16 bits make 4 bytes a frame, and the bytes per second follow from that.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kTestRate * 4;
    return format;
  }

  std::atomic<ULONG> m_refs{0};
  bool m_open = false;
  CComPtr<IWMReaderCallback> m_callback;
  std::vector<std::pair<QWORD, void*>> m_starts;
};

TEST_F(WMAudioPlayerTest, SamplesOnTheirWayWhenPausedMoveNoPositionAndAreDroppedAfterASeek) {
  const std::string path = MakeChirp("wm_scripted.wma", 1.0, "-ac 2 -c:a wmav2 -b:a 64k");
  auto item = MakeItem(path);
  // Does not own the reader; it stays valid as long as the player holds its reference.
  CScriptedReader* script = nullptr;
  CScopedMediaClass scripted(CLSID_WMReaderStandIn, [&script](REFIID riid, void** out) {
    auto* reader = new CScriptedReader();  // owned by its reference count from here on
    script = reader;
    // This reference holds the object during QueryInterface. On success the count goes 1, 2, 1 and
    // the caller owns the last one; on failure the Release deletes the reader.
    reader->AddRef();
    const HRESULT hr = reader->QueryInterface(riid, out);
    reader->Release();
    return hr;
  });
  auto player = MakePlayer(item.get());
  ASSERT_NE(script, nullptr);
  ASSERT_EQ(player->Play(), 1);
  ASSERT_EQ(script->Starts().size(), 1u);
  // The first start's stream number, to be used for samples that arrive too late.
  void* const first = script->Starts().back().second;
  script->Deliver(0, first);
  script->Deliver(1000000, first);
  // Samples are handled inside Deliver on this thread, so no wait is needed. The time 1000000
  // divided by 10000 gives 100 ms.
  EXPECT_EQ(player->GetPosition(), 100u);
  player->Pause();
  // A sample already on its way when the pause was asked for.
  script->Deliver(2000000, first);
  // While paused the sample is still written to the device, to be heard on resume, but it leaves
  // both positions alone.
  EXPECT_EQ(player->GetPosition(), 100u);
  EXPECT_EQ(player->GetResumePosition(), 100u);
  EXPECT_EQ(player->Seek(1800, FALSE), 1);
  script->Deliver(3000000, first);
  // The late sample changes neither the play position nor the resume position the seek has just
  // set.
  EXPECT_EQ(player->GetPosition(), 100u);
  EXPECT_EQ(player->GetResumePosition(), 1800u);
  EXPECT_EQ(m_window->Notices().back(), (std::pair<long, long>(1800, 1000)));
  const std::size_t mark = m_window->Notices().size();
  ASSERT_EQ(player->Play(), 1);
  ASSERT_EQ(script->Starts().size(), 2u);
  // 1800 ms times 10000, below the limit of 20000000 that the three-second Duration gives.
  EXPECT_EQ(script->Starts().back().first, 18000000u);
  void* const second = script->Starts().back().second;
  // Play raises the number once when it leaves the pause and again in the start itself, so the
  // contexts go from 1 to 3. What matters is that they differ.
  EXPECT_NE(second, first);
  // The paused stream's last sample comes after the new start: dropped.
  script->Deliver(4000000, first);
  script->Deliver(18000000, second);
  // Exactly one notice: a restart sends none of its own and the stale sample is dropped before it
  // can report 400.
  EXPECT_EQ(PositionsSince(mark), std::vector<long>{1800});
  player->Stop(TRUE);
}

TEST_F(WMAudioPlayerTest, AStartInTheLastSecondMovesToOneSecondBeforeTheEndAndPlayAfterTheEndRestarts) {
  const std::string path = MakeChirp("wm_end.wma", 3.0, "-ac 2 -c:a wmav2 -b:a 64k");
  auto item = MakeItem(path);
  auto player = MakePlayer(item.get());
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return player->GetPosition() >= 200; }, 30000));
  const long length = player->GetLength();
  std::size_t mark = m_window->Notices().size();
  // The player is playing, so the seek starts the reader at once. With a length of 3000 the
  // request for 2700 is moved back to 2000.
  EXPECT_EQ(player->Seek(static_cast<int>(length) - 300, FALSE), 1);
  ASSERT_TRUE(WaitFor([&] { return player->GetPlayState() == 1; }, 30000));
  std::vector<long> after = PositionsSince(mark);
  // Samples still on their way before the new start may come first.
  while (!after.empty() && after.front() < length - 1500) after.erase(after.begin());
  ASSERT_FALSE(after.empty());
  EXPECT_GE(after.front(), length - 1000 - 5);
  EXPECT_LT(after.front(), length - 1000 + 120);

  // Ended: Play starts again from 0.
  mark = m_window->Notices().size();
  // The last sample left the resume and play positions equal, which in the ended state means a
  // start from 0. A seek after the end would have made them differ.
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window->Notices().size() > mark + 2; }, 30000));
  after = PositionsSince(mark);
  EXPECT_LT(after.front(), 120);
  player->Stop(TRUE);
}

// For a length of 600 ms, one second before the end would be -400, so the limit is held at 0 and
// the whole file plays.
TEST_F(WMAudioPlayerTest, AFileShorterThanASecondStartsAtZero) {
  const std::string path = MakeChirp("wm_short.wma", 0.6, "-ac 2 -c:a wmav2 -b:a 64k");
  auto item = MakeItem(path);
  auto player = MakePlayer(item.get());
  ASSERT_EQ(player->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return player->GetPlayState() == 1; }, 30000));
  const std::vector<long> positions = PositionsSince(0);
  // Guards the index below, as EXPECT alone would let the test run on.
  ASSERT_GT(positions.size(), 2u);
  EXPECT_EQ(positions[1], 0);  // the first sample (after the attributes' notice)
}

TEST_F(WMAudioPlayerTest, FilesThatCannotPlayMakePlayFail) {
  const std::string protectedPath = corvala::testing::MakeTestProtectedWma();
  const std::string silent = corvala::testing::MakeTestSilentWmv();
  ASSERT_FALSE(protectedPath.empty());
  for (const std::string& path : {protectedPath, silent}) {
    SCOPED_TRACE(path);
    CAudioItem item(path);
    // The length is set by hand because the item is made without MakeItem, which would expect its
    // header read to succeed.
    item.m_info.m_length = item.m_info.m_duration = 1000;
    auto player = MakePlayer(&item);
    EXPECT_EQ(player->Play(), 0);
    // A failed open puts the state back to 0, so a later Play tries the file again.
    EXPECT_EQ(player->GetPlayState(), 0);
  }
}

// A reader that takes every request and never answers.
class CSilentReader final : public CLocalComObject<CSilentReader, IWMReader> {
 public:
  // Success without a status notice: the player goes on to wait for an event that nothing sets.
  HRESULT Open(const WCHAR*, IWMReaderCallback*, void*) override { return S_OK; }
  // Close succeeds silently too, so the close that precedes the open also waits out its bound.
  // Play here takes about two bounds, and destroying the player waits once more.
  HRESULT Close() override { return S_OK; }
  HRESULT GetOutputCount(DWORD*) override { return E_UNEXPECTED; }
  HRESULT GetOutputFormat(DWORD, GUID*, WAVEFORMATEX*) override { return E_UNEXPECTED; }
  HRESULT Start(QWORD, QWORD, float, void*) override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Resume() override { return S_OK; }
};

TEST_F(WMAudioPlayerTest, AReaderThatNeverAnswersMakesPlayFailWithinTheBound) {
  // The item's header is read (with a reader of its own) before the silent
  // reader takes the class.
  const std::string path = MakeChirp("wm_silent.wma", 1.0, "-ac 2 -c:a wmav2 -b:a 64k");
  // Made while the real reader class is still in place; with the silent reader the header could
  // not be read.
  auto item = MakeItem(path);
  CScopedMediaClass silent(CLSID_WMReaderStandIn, [](REFIID riid, void** out) {
    auto* reader = new CSilentReader();  // owned by its reference count from here on
    reader->AddRef();
    const HRESULT hr = reader->QueryInterface(riid, out);
    reader->Release();
    return hr;
  });
  auto player = MakePlayer(item.get());
  int pumped = 0;
  // The pump runs between waits of 10 ms, so a bound of 300 ms leaves room for many calls. It
  // shows that messages are still handled while Play blocks.
  player->SetMessagePump([&] { ++pumped; });
  player->SetWaitBound(300);
  EXPECT_EQ(player->Play(), 0);
  EXPECT_GT(pumped, 0);
  EXPECT_EQ(player->GetPlayState(), 0);
  // A reader that cannot be made leaves nothing to play.
  CScopedMediaClass missing(CLSID_WMReaderStandIn, FailingMediaClass(REGDB_E_CLASSNOTREG));
  // Built by hand because MakePlayer expects SetOutputSize to succeed, and here creating the
  // reader fails. No reader is stored, so Play fails without waiting.
  PlayerServices services;
  services.window = m_window;
  CWMAudioPlayer none(item.get(), services);
  EXPECT_EQ(none.SetOutputSize(0, 0, FALSE), 0);
  EXPECT_EQ(none.Play(), 0);
}

}  // namespace

namespace {

TEST(MusicPlayerChoice, OnlyProtectedWmaFilesGoToTheWindowsMediaPlayer) {
  std::vector<std::string> asked;
  // Builds a header reader that gives a fixed answer and notes each path it is asked about. It
  // refers to `asked`, so it must not outlive the list.
  const auto answer = [&asked](bool isProtected) -> WmaProtectionReader {
    return [&asked, isProtected](const std::string& path) {
      asked.push_back(path);
      return isProtected;
    };
  };
  // The cases fix that the extension counts in either letter case, that other extensions are
  // settled without opening the file even if the answer would be true, and that a ".wma" in a
  // directory name does not count.
  const struct {
    const char* path;
    bool isProtected;
    bool windowsMedia;
    bool readerAsked;
  } cases[] = {
      {"/m/song.wma", true, true, true},   {"/m/SONG.WMA", true, true, true},   {"/m/song.wma", false, false, true},
      {"/m/song.mp3", true, false, false}, {"/m/song.wav", true, false, false}, {"/m.wma/song", true, false, false},
  };
  for (const auto& c : cases) {
    // Cleared for each case, or an earlier question would hide that this path was not asked about.
    asked.clear();
    EXPECT_EQ(UsesWindowsMediaPlayer(c.path, answer(c.isProtected)), c.windowsMedia) << c.path;
    EXPECT_EQ(!asked.empty(), c.readerAsked) << c.path;
  }
  // Without a header reader even a .wma file is taken as not protected.
  EXPECT_FALSE(UsesWindowsMediaPlayer("/m/song.wma", nullptr));
}

TEST(MusicPlayerChoice, TheHeaderReaderSeesTheProtectedFlag) {
  const std::string plain = corvala::testing::MakeTestWma();
  const std::string locked = corvala::testing::MakeTestProtectedWma();
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(locked.empty());
  EXPECT_FALSE(ReadWmaProtection(plain));
  EXPECT_TRUE(ReadWmaProtection(locked));
  // A file that cannot be opened counts as not protected, so the choice falls to the other player.
  EXPECT_FALSE(ReadWmaProtection(plain + ".missing"));
}

// The same file is used for both answers, so the kind of player made can depend on nothing but the
// injected reader.
TEST_F(WMAudioPlayerTest, CreateMusicPlayerFollowsTheInjectedHeaderAnswer) {
  const std::string path = corvala::testing::MakeTestWma();
  ASSERT_FALSE(path.empty());
  std::unique_ptr<CAudioItem> item = MakeItem(path);
  for (const bool isProtected : {true, false}) {
    PlayerServices services;
    services.window = m_window;
    std::unique_ptr<CDShowAudioPlayer> player =
        CreateMusicPlayer(item.get(), services, [isProtected](const std::string&) { return isProtected; });
    ASSERT_NE(player, nullptr);
    // Comparing with isProtected covers both ways: the Windows Media player must appear for true
    // and must not for false, where another player is still returned.
    EXPECT_EQ(dynamic_cast<CWMAudioPlayer*>(player.get()) != nullptr, isProtected);
  }
}

}  // namespace
