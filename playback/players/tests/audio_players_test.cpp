// The audio graph players against a private sound server running at the
// files' rate: what they play reaches the monitor as ffmpeg decodes it,
// their notices, the edge cases of playing, stopping, seeking and
// stepping, the picture with its texts, and the graph player's toggle,
// span and completion.

#include "playback/players/dshow_audio_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "components/media/class_table.h"
#include "components/media/tests/asf_test_files.h"
#include "imaging/model/base_image.h"
#include "library/items/audio_item.h"
#include "platform/win/message_box.h"
#include "playback/player/tests/player_fakes.h"
#include "playback/players/graph_player.h"
#include "playback/players/tests/audio_test_support.h"
#include "testing/pulse_daemon.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::CPulseDaemon;
using namespace players_test;

// Gives each test its own sound server and a fake 640 x 400 window. A player reaches the window
// through its PlayerServices, so the test can still read the notices and presents after the player
// is gone.
class AudioPlayersTest : public ::testing::Test {
 protected:
  AudioPlayersTest() : m_daemon(kTestRate) {}
  void SetUp() override {
    std::string why;
    // Without a sound server there is nothing to listen to, so the test is skipped with the reason
    // instead of failing. A skip in SetUp also keeps the test body from running.
    if (!m_daemon.Start(&why)) GTEST_SKIP() << why;
    m_window = std::make_shared<player_test::FakeWindow>();
    m_window->clientWidth = 640;
    m_window->clientHeight = 400;
  }

  // A measured music item of the file.
  std::unique_ptr<CAudioItem> MakeItem(const std::string& path) {
    auto item = std::make_unique<CAudioItem>(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(item->MakeThumbnail(0, 0, 0, 0, 0, 0), 1) << path;
    return item;
  }
  PlayerServices Services() {
    PlayerServices services;
    services.window = m_window;
    return services;
  }
  // Plays to the end; the notices.
  std::vector<std::pair<long, long>> PlayToEnd(CDShowAudioPlayer& player) {
    EXPECT_EQ(player.Play(), 1);
    // The end is taken from the progress thread having finished, not from the state, so the last
    // notice is already in the list when it is read. The window keeps collecting notices, so a
    // test that plays more than once clears them first.
    EXPECT_TRUE(WaitFor([&] { return !player.IsProgressThreadRunning(); }, 30000));
    return m_window->Notices();
  }

  CPulseDaemon m_daemon;
  std::shared_ptr<player_test::FakeWindow> m_window;
};

TEST(AudioPlayerRulesTest, FileKindsVolumesAndOutputSize) {
  const struct {
    const char* path;
    int kind;
  } kinds[] = {{"a.wav", 6}, {"B.MP3", 4}, {"c.Wma", 5}, {"d.ogg", 0}, {"noextension", 0}, {"dir.wav/file", 0}};
  // Only the extension of the last path component counts, in any case: "dir.wav/file" has none and
  // gives 0, the same as an unknown extension.
  for (const auto& k : kinds) EXPECT_EQ(AudioFileKindOf(k.path), k.kind) << k.path;
  const struct {
    int volume;
    long level;
  } volumes[] = {{100, 0}, {99, 0}, {75, -156}, {50, -1250}, {33, -3007}, {0, -10000}, {-5, -10000}, {150, 0}};
  // The expected levels follow -(100 - volume)^3 / 100 cut toward zero. For 33 that is 67^3 =
  // 300763, so -3007; for 99 it is 1 / 100, so 0. Volumes below 0 or above 100 give the level of
  // the nearer end.
  for (const auto& v : volumes) EXPECT_EQ(GraphVolumeOf(v.volume), v.level) << v.volume;
  EXPECT_TRUE(IsMp3Path("x.Mp3"));
  EXPECT_FALSE(IsMp3Path("x.mp3.wav"));

  PlayerServices services;
  services.window = std::make_shared<player_test::FakeWindow>();
  // A null item is allowed here because only the size, the state and the volume setting are used;
  // nothing is opened or played.
  CDShowAudioPlayer player(nullptr, services);
  int width = 0;
  int height = 0;
  player.GetOutputSize(&width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(player.GetState(), 2);
  // The stored volume is the value + 1, clamped.
  const struct {
    int set;
    int stored;
  } stored[] = {{0, 1}, {50, 51}, {99, 100}, {100, 100}, {-1, 0}, {-20, 0}};
  for (const auto& s : stored) {
    // Because of the added 1, setting 0 stores 1 and both 99 and 100 store 100. A stored 0 comes
    // only from a negative value: -1 gives 0, and -20 is clamped to it.
    player.SetVolume(s.set);
    EXPECT_EQ(player.GetVolumeSetting(), s.stored) << s.set;
  }
}

// The search for a decode in a recording: the frames whole and in order,
// parted only by the silence a late stream gets from the sound server and
// the few frames the monitor loses right after such a gap; wrong, changed,
// swapped, doubled or otherwise missing sound is not found.
TEST(AudioPlayerRulesTest, ADecodeIsFoundAcrossTheServersGapsAndNotWhenTheSoundIsWrong) {
  // One second of two chirps (never repeating), one on each side, as a
  // decode gives it; `speed` plays them faster.
  const std::size_t length = kTestRate;
  // The phase 2 pi (300 + 400 t) t makes the left side sweep from 300 to 1100 Hz in the second,
  // and the right side from 700 to 1300 Hz. The changing pitch is what gives each moment its own
  // place in the search. With speed 1.01, frame 10000 holds the sound the reference has at frame
  // 10100, so the copy drifts further off with every frame.
  const auto chirps = [&](double speed) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i < length; ++i) {
      const double t = speed * static_cast<double>(i) / kTestRate;
      out.push_back(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * (300 + 400 * t) * t)));
      out.push_back(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * (700 + 300 * t) * t)));
    }
    return out;
  };
  const std::vector<std::int16_t> reference = chirps(1.0);
  // The search is for frames 4410 to 19845; it answers where frame 4410
  // lies (or the first frame after it found).
  const std::size_t from = 4410;
  const std::size_t to = 19845;
  // A stretch of the reference from frame first up to but not including last. Positions are
  // doubled because the samples of the two sides alternate.
  const auto frames = [&](std::size_t first, std::size_t last) {
    return std::vector<std::int16_t>(reference.begin() + static_cast<long>(2 * first),
                                     reference.begin() + static_cast<long>(2 * last));
  };
  const auto silence = [](std::size_t count) { return std::vector<std::int16_t>(count * 2, 0); };
  const auto join = [](std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // A steady 1000 Hz on both sides: loud sound that is not in the reference, so it can pass
  // neither for a gap nor for a part of the chirps.
  const auto tone = [](std::size_t count) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i < count; ++i) {
      const auto v = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / kTestRate));
      out.insert(out.end(), {v, v});
    }
    return out;
  };
  const auto swapped = [&] {
    std::vector<std::int16_t> out = join({silence(100), reference});
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
  };
  // The limit on frames lost after a gap is tested from both sides: after 3000 silent frames,
  // resuming at 9000 + lost is still found, resuming one frame later is not.
  const long lost = static_cast<long>(kLostAfterGapFrames);
  // at is the frame of the recording where the range begins, or -1 when the search must fail. In
  // the case that resumes at 9280 after frame 9000, 280 frames are lost in a gap of 958, which is
  // accepted; 300 lost in a gap of 100 is not. When frames 3900 to 4609 are lost, frame 4410 is
  // among them, so the answer is the place of frame 4610, at 3900 + 800 = 4700.
  const struct {
    const char* what;
    std::vector<std::int16_t> recording;
    long at;
  } cases[] = {
      {"exact copy", join({silence(300), reference, silence(100)}), 300 + 4410},
      {"silent gaps", join({silence(50), frames(0, 6000), silence(700), frames(6000, 15000), silence(20),
                            frames(15000, length)}),
       50 + 4410},
      {"frames lost after a gap, fewer than its silence",
       join({silence(50), frames(0, 9000), silence(958), frames(9280, 14000), silence(2300),
             frames(14258, length)}),
       50 + 4410},
      {"as many lost as a gap may lose", join({frames(0, 9000), silence(3000), frames(9000 + lost, length)}), 4410},
      {"the range's first frames lost after a gap", join({frames(0, 3900), silence(800), frames(4610, length)}),
       3900 + 800},
      {"a wrong stretch", join({frames(0, 9000), tone(2205), frames(11205, length)}), -1},
      {"a wrong stretch after a gap", join({frames(0, 9000), silence(500), tone(300), frames(9300, length)}), -1},
      {"a click", [&] {
         auto r = reference;
         // Changes one left sample of frame 12000, inside the searched range, by far more than the
         // tolerance of 1. A single wrong sample must be enough to refuse the recording.
         r[2 * 12000] = static_cast<std::int16_t>(r[2 * 12000] + 3000);
         return r;
       }(),
       -1},
      {"played faster", join({silence(100), chirps(1.01)}), -1},
      {"played slower", join({silence(100), chirps(0.99)}), -1},
      {"a stretch played twice", join({frames(0, 12000), frames(9795, length)}), -1},
      {"a stretch played twice after a gap", join({frames(0, 12000), silence(1000), frames(11900, length)}), -1},
      {"channels swapped", swapped(), -1},
      {"frames missing without a gap", join({frames(0, 10000), frames(10010, length)}), -1},
      {"more lost than the gap's silence", join({frames(0, 10000), silence(100), frames(10300, length)}), -1},
      {"more lost than a gap may lose", join({frames(0, 9000), silence(3000), frames(9001 + lost, length)}), -1},
      {"the range's first frames lost without a gap", join({frames(0, 3900), frames(4610, length)}), -1},
      {"silence only", silence(length), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindInRecording(c.recording, reference, 2, from, to, 1), c.at);
  }

  // A mono reference is looked for on both sides.
  std::vector<std::int16_t> mono;
  // The mono reference is the left side alone. The recording has two sides in any case, so it
  // matches when both carry that sound; the stereo chirps have it only on the left and must not
  // match.
  for (std::size_t i = 0; i < length; ++i) mono.push_back(reference[2 * i]);
  std::vector<std::int16_t> both;
  for (const std::int16_t v : mono) both.insert(both.end(), {v, v});
  EXPECT_EQ(FindInRecording(join({silence(10), both}), mono, 1, from, to, 1), 10 + 4410);
  EXPECT_EQ(FindInRecording(reference, mono, 1, from, to, 1), -1);
}

TEST_F(AudioPlayersTest, EveryFormPlaysToTheMonitorAsFfmpegDecodesIt) {
  const struct {
    const char* name;
    const char* options;
    int channels;
    int tolerance;
  } forms[] = {
      {"chirp8.wav", "-ac 1 -c:a pcm_u8", 1, 1},
      {"chirp16.wav", "-ac 2 -c:a pcm_s16le", 2, 1},
      {"chirp.mp3", "-ac 2 -c:a libmp3lame -b:a 64k", 2, 1},
      {"chirp.wma", "-ac 2 -c:a wmav2 -b:a 64k", 2, 1},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string path = MakeChirp(form.name, 1.5, form.options);
    ASSERT_FALSE(path.empty());
    // The reference is decoded from the encoded file, not taken from the chirp it was made of, so
    // losses of the MP3 and WMA encoding are in both and do not count as differences.
    const std::vector<std::int16_t> reference = DecodeWithFfmpeg(path);
    ASSERT_FALSE(reference.empty());
    auto item = MakeItem(path);
    m_window->notices.clear();
    // Recording starts before the player exists, so the beginning of the sound cannot be missed.
    ASSERT_TRUE(m_daemon.StartRecording());
    {
      // The inner block ends the player's life before the recording is searched, so what is found
      // does not depend on the player still running.
      CDShowAudioPlayer player(item.get(), Services());
      const auto notices = PlayToEnd(player);
      ASSERT_FALSE(notices.empty());
      // Notices every 50 ms with the step 40, rising, the length last.
      const long length = player.GetLength();
      EXPECT_GT(length, 1400);
      // Asks for only a third of the notices a 50 ms rhythm would give, to leave room for a busy
      // machine: a length of 1500 ms needs 1500 / 50 / 3 = 10.
      EXPECT_GE(notices.size(), static_cast<std::size_t>(length / 50 / 3));
      for (std::size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].second, 40);
        if (i > 0) {
          // Equal neighbours are allowed; only a step backwards is wrong.
          EXPECT_GE(notices[i].first, notices[i - 1].first);
        }
      }
      EXPECT_EQ(notices.back().first, length);
      EXPECT_EQ(player.GetPosition(), static_cast<unsigned>(length));
    }
    // The whole middle of the file, as ffmpeg decodes it (the server may
    // render the first and last moments of a stream twice).
    const std::size_t frames = reference.size() / static_cast<std::size_t>(form.channels);
    std::vector<std::int16_t> recorded;
    long at = -1;
    // Sound may still be on its way to the monitor after the player has finished, so the whole
    // recording is fetched and searched again until it matches or time runs out. The result of
    // WaitFor is not used, since at stays -1 on failure and is checked below, after the recording
    // has been stopped.
    WaitFor(
        [&] {
          recorded = m_daemon.Recorded();
          // Searches from one fifth to nine tenths of the file; for 1.5 s that is from 0.3 s to
          // 1.35 s.
          at = FindInRecording(recorded, reference, form.channels, frames / 5, frames * 9 / 10, form.tolerance);
          return at >= 0;
        },
        15000);
    m_daemon.StopRecording();
    EXPECT_GE(at, 0) << "recorded " << recorded.size() / 2 << " frames of " << frames;
  }
}

// One player goes through all the cases, so each part starts in the state the one before it left.
// The notices are cleared between the parts so that front() and back() speak of the latest play.
TEST_F(AudioPlayersTest, EdgeCasesOfPlayingStoppingSeekingAndStepping) {
  const std::string path = MakeChirp("edges.wav", 1.0, "-ac 2 -c:a pcm_s16le");
  ASSERT_FALSE(path.empty());
  auto item = MakeItem(path);
  std::vector<UINT> beeps;
  // The beep handler is not tied to a player, so the former one is kept and put back at the end.
  // The replacement refers to the local beeps.
  const MessageBeepHandler previous = SetMessageBeepHandler([&](UINT type) { beeps.push_back(type); });
  CDShowAudioPlayer player(item.get(), Services());
  // The length is known before any graph is built: it is read here, and IsGraphBuilt is still
  // false after the steps below.
  const long length = player.GetLength();
  ASSERT_GT(length, 900);

  // Steps only beep.
  player.StepForward();
  player.StepBackward();
  EXPECT_EQ(beeps, (std::vector<UINT>{0, 0}));
  EXPECT_TRUE(m_window->Notices().empty());
  EXPECT_FALSE(player.IsGraphBuilt());

  // Seek while stopped: (ms, 40), still stopped; Play continues from there.
  ASSERT_EQ(player.SetOutputSize(0, 0, FALSE), 1);
  EXPECT_EQ(player.Seek(600, TRUE), 1);
  EXPECT_EQ(m_window->Notices().back(), (std::pair<long, long>(600, 40)));
  EXPECT_EQ(player.GetState(), 2);
  EXPECT_EQ(player.GetPosition(), 600u);
  m_window->notices.clear();
  auto notices = PlayToEnd(player);
  ASSERT_FALSE(notices.empty());
  // A first notice at 600 or later shows that playing went on from the sought place and did not
  // restart.
  EXPECT_GE(notices.front().first, 600);
  EXPECT_EQ(notices.back().first, length);

  // Play at the end starts again from the beginning.
  m_window->notices.clear();
  notices = PlayToEnd(player);
  ASSERT_FALSE(notices.empty());
  // The first notice may come somewhat late, so anything under 300 counts as the beginning. With a
  // length over 900 it cannot be mistaken for a notice near the end.
  EXPECT_LT(notices.front().first, 300);
  EXPECT_EQ(notices.back().first, length);

  // Seek to the end, then Play: from the beginning too.
  EXPECT_EQ(player.Seek(static_cast<int>(length), FALSE), 1);
  m_window->notices.clear();
  notices = PlayToEnd(player);
  ASSERT_FALSE(notices.empty());
  EXPECT_LT(notices.front().first, 300);

  // Pause keeps the position; Stop with rewind posts (0, 40).
  m_window->notices.clear();
  ASSERT_EQ(player.Play(), 1);
  // Waits until the position has moved well away from 0, so that the rewind below has something to
  // undo.
  ASSERT_TRUE(WaitFor([&] { return player.GetPosition() > 100; }, 30000));
  player.Pause();
  EXPECT_EQ(player.GetState(), 1);
  player.Stop(TRUE);
  EXPECT_EQ(player.GetState(), 2);
  EXPECT_FALSE(player.IsProgressThreadRunning());
  // The progress thread has ended by the time Stop returns, so (0, 40) is the last notice and no
  // older position can follow it.
  EXPECT_EQ(m_window->Notices().back(), (std::pair<long, long>(0, 40)));
  SetMessageBeepHandler(previous);
}

// A graph over a real one whose input cannot be positioned (as a pipe):
// every call goes to the real graph, but it offers no absolute seeking.
class CUnseekableGraph final : public IGraphBuilder,
                               public IMediaControl,
                               public IMediaSeeking,
                               public IMediaPosition,
                               public IBasicAudio,
                               public IMediaEventEx {
 public:
  // The real graph comes from CreateAudioGraphInstance and is not asked for by CLSID_FilterGraph:
  // the test puts this class under that id, so asking for it here would lead back to this
  // constructor. The other pointers are interfaces of that same graph, so all forwarded calls act
  // on one object.
  CUnseekableGraph() {
    CreateAudioGraphInstance(IID_IGraphBuilder, reinterpret_cast<void**>(&m_graph));
    m_graph.QueryInterface(m_control);
    m_graph.QueryInterface(m_seeking);
    m_graph.QueryInterface(m_position);
    m_graph.QueryInterface(m_audio);
    m_graph.QueryInterface(m_events);
  }
  // Answers with this object's own bases and does not pass unknown ids on, since a pointer into
  // the real graph would bypass the wrapper. IUnknown is given as the IGraphBuilder base each
  // time, because COM compares that pointer to tell whether two interfaces belong to one object.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IGraphBuilder) {
      *object = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IMediaControl) {
      *object = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IMediaSeeking) {
      *object = static_cast<IMediaSeeking*>(this);
    } else if (riid == IID_IMediaPosition) {
      *object = static_cast<IMediaPosition*>(this);
    } else if (riid == IID_IBasicAudio) {
      *object = static_cast<IBasicAudio*>(this);
    } else if (riid == IID_IMediaEventEx) {
      *object = static_cast<IMediaEventEx*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after delete.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT AddFilter(IBaseFilter* filter, const WCHAR* name) override { return m_graph->AddFilter(filter, name); }
  HRESULT RenderFile(const WCHAR* file, const WCHAR* list) override { return m_graph->RenderFile(file, list); }
  HRESULT Run() override { return m_control->Run(); }
  HRESULT Pause() override { return m_control->Pause(); }
  HRESULT Stop() override { return m_control->Stop(); }
  HRESULT GetState(LONG ms, FILTER_STATE* state) override { return m_control->GetState(ms, state); }
  // Only the reported ability is changed; SetPositions still reaches the real graph and would
  // work. A refused seek in the test therefore shows that the player asked for the ability first.
  HRESULT GetCapabilities(DWORD* capabilities) override {
    const HRESULT hr = m_seeking->GetCapabilities(capabilities);
    *capabilities &= ~static_cast<DWORD>(AM_SEEKING_CanSeekAbsolute);
    return hr;
  }
  HRESULT GetDuration(LONGLONG* duration) override { return m_seeking->GetDuration(duration); }
  HRESULT GetCurrentPosition(LONGLONG* current) override { return m_seeking->GetCurrentPosition(current); }
  HRESULT GetStopPosition(LONGLONG* stop) override { return m_seeking->GetStopPosition(stop); }
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
    return m_seeking->SetPositions(current, currentFlags, stop, stopFlags);
  }
  HRESULT get_Duration(REFTIME* seconds) override { return m_position->get_Duration(seconds); }
  HRESULT put_CurrentPosition(REFTIME seconds) override { return m_position->put_CurrentPosition(seconds); }
  HRESULT get_CurrentPosition(REFTIME* seconds) override { return m_position->get_CurrentPosition(seconds); }
  HRESULT put_Volume(long volume) override { return m_audio->put_Volume(volume); }
  HRESULT get_Volume(long* volume) override { return m_audio->get_Volume(volume); }
  HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, long ms) override { return m_events->GetEvent(code, p1, p2, ms); }
  HRESULT FreeEventParams(long code, LONG_PTR p1, LONG_PTR p2) override { return m_events->FreeEventParams(code, p1, p2); }

 private:
  // Private, so that the object can be neither placed on the stack nor deleted from outside;
  // Release is the one place that ends it.
  ~CUnseekableGraph() = default;
  std::atomic<ULONG> m_refs{0};
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IMediaControl> m_control;
  CComPtr<IMediaSeeking> m_seeking;
  CComPtr<IMediaPosition> m_position;
  CComPtr<IBasicAudio> m_audio;
  CComPtr<IMediaEventEx> m_events;
};

TEST_F(AudioPlayersTest, SeekingIsRefusedWhenTheInputCannotBePositioned) {
  // Stays in force to the end of the test, so both the audio player and the graph player below get
  // the wrapped graph.
  CScopedMediaClass unseekable(CLSID_FilterGraph, [](REFIID riid, void** out) {
    auto* graph = new CUnseekableGraph();  // owned by its reference count from here on
    // The count starts at 0, so this reference keeps the object alive during the query. On success
    // the count goes 1, 2 and, after Release, 1, which belongs to the caller. If the interface is
    // refused, Release brings it to 0 and the object is deleted.
    graph->AddRef();
    const HRESULT hr = graph->QueryInterface(riid, out);
    graph->Release();
    return hr;
  });
  const std::string path = MakeChirp("unseekable.wav", 1.0, "-ac 2 -c:a pcm_s16le");
  auto item = MakeItem(path);
  CDShowAudioPlayer player(item.get(), Services());
  ASSERT_EQ(player.SetOutputSize(0, 0, FALSE), 1);
  // A refused seek leaves no trace: it answers 0, posts no notice and keeps the position.
  EXPECT_EQ(player.Seek(500, FALSE), 0);
  EXPECT_TRUE(m_window->Notices().empty());
  EXPECT_EQ(player.GetPosition(), 0u);
  // Time 0 is always taken.
  EXPECT_EQ(player.Seek(0, FALSE), 1);
  EXPECT_EQ(m_window->Notices().back(), (std::pair<long, long>(0, 40)));
  // The graph player refuses the same way.
  CDShowGraphPlayer graph;
  ASSERT_EQ(graph.CreateGraph(), S_OK);
  ASSERT_EQ(graph.Open(path.c_str()), S_OK);
  // The graph player counts in 100-ns units, so this asks for 100 ms, and it reports the refusal
  // as an HRESULT instead of 0.
  EXPECT_EQ(graph.Seek(1000000), E_FAIL);
  EXPECT_EQ(graph.Seek(0), S_OK);
}

// A class that cannot be made leaves the player silent, yet Play answers 1.
TEST_F(AudioPlayersTest, AGraphThatCannotBeBuiltPlaysNothing) {
  const std::string path = MakeChirp("unbuilt.mp3", 0.5, "-ac 2 -c:a libmp3lame");
  ASSERT_FALSE(path.empty());
  auto item = MakeItem(path);
  const struct {
    const char* what;
    CLSID clsid;
  } broken[] = {{"no graph", CLSID_FilterGraph}, {"no splitter for an MP3", CLSID_MPEG1Splitter}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.what);
    // Declared before the player, so the class goes on failing until the player has been
    // destroyed, and is restored before the next round.
    CScopedMediaClass failing(b.clsid, FailingMediaClass(REGDB_E_CLASSNOTREG));
    CDShowAudioPlayer player(item.get(), Services());
    // The failure shows in this 0. Play still answers 1, so a caller has to look at the state,
    // which remains 2, to see that nothing is playing.
    EXPECT_EQ(player.SetOutputSize(0, 0, FALSE), 0);
    EXPECT_EQ(player.Play(), 1);
    EXPECT_FALSE(player.IsGraphBuilt());
    EXPECT_FALSE(player.IsProgressThreadRunning());
    EXPECT_EQ(player.GetState(), 2);
  }
  // The splitter is not needed for other files.
  CScopedMediaClass failing(CLSID_MPEG1Splitter, FailingMediaClass(REGDB_E_CLASSNOTREG));
  const std::string wav = MakeChirp("unbuilt.wav", 0.5, "-ac 2 -c:a pcm_s16le");
  auto wavItem = MakeItem(wav);
  CDShowAudioPlayer player(wavItem.get(), Services());
  EXPECT_EQ(player.SetOutputSize(0, 0, FALSE), 1);
}

TEST_F(AudioPlayersTest, ThePictureCarriesTitleAndArtistAndIsFittedWithBands) {
  // A plain white picture of the player's own 320 x 240, so pixels in the text colour can come
  // only from the drawn texts.
  const std::string picture =
      corvala::testing::MakeTestMedia("musicBigThumbnail.jp", "-f lavfi -i color=white:s=320x240 -frames:v 1 -f mjpeg");
  ASSERT_FALSE(picture.empty());
  SetMusicBigThumbnailPath(picture);
  const std::string path = corvala::testing::MakeTestWma();
  ASSERT_FALSE(path.empty());
  auto item = MakeItem(path);
  // Four letters for the title and seven for the artist put the starts of the texts at 160 - 12 =
  // 148 and 160 - 21 = 139.
  item->m_info.m_caption = "Tune";
  ASSERT_EQ(item->GetArtist(), "Someone");
  CDShowAudioPlayer player(item.get(), Services());
  ASSERT_EQ(player.SetOutputSize(0, 0, FALSE), 1);
  CBaseImage* shown = player.GetPicture();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->GetWidth(), 320);
  ASSERT_EQ(shown->GetHeight(), 240);
  BYTE* bits = nullptr;
  ASSERT_EQ(shown->LockBits(&bits), S_OK);
  // Pixels of exactly 0x1B5DAC by band: the title's from y = 2, the
  // artist's from y = 16; each text starts at width / 2 - 3 x its length.
  auto colouredIn = [&](int top, int bottom, int left, int right) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      // Rows are reached through the pitch, which need not equal four bytes times the width.
      const BYTE* row = bits + y * shown->GetPitch();
      for (int x = left; x < right; ++x) {
        const BYTE* pixel = row + 4 * x;
        // The bytes of a pixel lie in the order blue, green, red, so 0x1B5DAC is compared from its
        // last byte to its first.
        if (pixel[0] == 0xAC && pixel[1] == 0x5D && pixel[2] == 0x1B) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(colouredIn(2, 16, 160 - 12, 320), 0);
  EXPECT_EQ(colouredIn(0, 240, 0, 160 - 12 - 1), colouredIn(0, 240, 0, 160 - 21 - 1));
  EXPECT_GT(colouredIn(16, 34, 160 - 21, 320), 0);
  // Nothing in the text colour may lie below the two lines of text.
  EXPECT_EQ(colouredIn(40, 240, 0, 320), 0);
  shown->UnlockBits();

  // Paint: the largest 4:3 rectangle of 640 x 400, bands around it.
  m_window->presents.clear();
  m_window->bands.clear();
  // The record of bands was just emptied, so the borders are marked as unpainted to have this
  // Paint draw them again.
  player.InvalidateBorders();
  RECT out{};
  player.Paint(&out, TRUE);
  ASSERT_FALSE(m_window->presents.empty());
  const RECT target = m_window->presents.back().target;
  // The height is the limit: 640 wide would need 480 rows, and only 400 are there. So the width is
  // 400 x 4 / 3 = 533, and the 107 columns left over split into 53 on the left and 54 on the
  // right.
  EXPECT_EQ(target.right - target.left, 533);
  EXPECT_EQ(target.bottom - target.top, 400);
  EXPECT_EQ(target.left, (640 - 533) / 2);
  ASSERT_FALSE(m_window->bands.empty());
  // The rectangle handed back is the whole client area with its bands, not just the picture.
  EXPECT_EQ(out.right, 640);
  EXPECT_EQ(out.bottom, 400);
  SetMusicBigThumbnailPath("");
}

TEST_F(AudioPlayersTest, GraphPlayerTogglesPlaysItsSpanAndCompletes) {
  const std::string path = MakeChirp("graph.wav", 1.0, "-ac 2 -c:a pcm_s16le");
  ASSERT_FALSE(path.empty());
  CDShowGraphPlayer player;
  EXPECT_EQ(player.Open(nullptr), E_POINTER);
  EXPECT_EQ(player.PlayPause(), E_FAIL);
  IBaseFilter* filter = nullptr;
  // The null result pointer is reported even though there is no graph yet, so the arguments are
  // checked first.
  EXPECT_EQ(player.AddFilterByClsid(CLSID_MPEG1Splitter, u"x", nullptr), E_POINTER);
  ASSERT_EQ(player.CreateGraph(), S_OK);
  EXPECT_EQ(player.AddFilterByClsid(CLSID_MPEG1Splitter, u"x", &filter), S_OK);
  ASSERT_NE(filter, nullptr);
  // The filter comes with a reference that belongs to the caller and has to be given back.
  filter->Release();
  player.Release();

  // Length 0: the whole file, paused at the start.
  ASSERT_EQ(player.CreateGraph(), S_OK);
  // Opening leaves the graph paused, so the first PlayPause starts it. Here state 1 is paused and
  // 0 is stopped, unlike the audio player, whose stopped state is 2.
  ASSERT_EQ(player.Open(path.c_str()), S_OK);
  EXPECT_EQ(player.GetState(), 1);
  // One second is 10000000 units of 100 ns; the allowed difference is 10 ms.
  EXPECT_NEAR(static_cast<double>(player.GetLength()), 1e7, 1e5);
  EXPECT_EQ(player.IsComplete(), 1);  // not running
  EXPECT_EQ(player.PlayPause(), S_OK);
  EXPECT_TRUE(player.IsRunning());
  EXPECT_EQ(player.IsComplete(), 0);
  EXPECT_EQ(player.PlayPause(), S_OK);
  EXPECT_EQ(player.GetState(), 1);
  EXPECT_EQ(player.PlayPause(), S_OK);
  // IsComplete also answers 1 for a paused graph, so waiting for it means something only because
  // the graph has just been set running again.
  EXPECT_TRUE(WaitFor([&] { return player.IsComplete() == 1; }, 30000));
  EXPECT_EQ(player.Stop(), S_OK);
  EXPECT_EQ(player.GetState(), 0);

  // A span inside the file: 300 ms from 200 ms, then a seek inside it.
  CDShowGraphPlayer span;
  // The span is a start and a length, set before the file is opened: 2000000 + 3000000 puts the
  // stop at 5000000.
  span.SetSpan(2000000, 3000000);
  ASSERT_EQ(span.CreateGraph(), S_OK);
  ASSERT_EQ(span.Open(path.c_str()), S_OK);
  LONGLONG current = 0;
  LONGLONG stop = 0;
  span.GetSeeking()->GetCurrentPosition(&current);
  span.GetSeeking()->GetStopPosition(&stop);
  EXPECT_EQ(current, 2000000);
  EXPECT_EQ(stop, 5000000);
  // Seek counts from the start of the span, not of the file: 1000000 lands at 2000000 + 1000000 =
  // 3000000. The graph stays paused.
  EXPECT_EQ(span.Seek(1000000), S_OK);
  span.GetSeeking()->GetCurrentPosition(&current);
  EXPECT_EQ(current, 3000000);
  EXPECT_EQ(span.GetState(), 1);
  ASSERT_EQ(span.PlayPause(), S_OK);
  EXPECT_TRUE(WaitFor([&] { return span.IsComplete() == 1; }, 30000));
  span.GetSeeking()->GetCurrentPosition(&current);
  // Play ended at the stop of the span, although the file goes on to about 10000000.
  EXPECT_EQ(current, 5000000);
  // A span past the end is clamped to the file.
  CDShowGraphPlayer late;
  // The asked stop would be 17000000, but the file ends near 10000000, so about 2000000 remain
  // from the start at 8000000.
  late.SetSpan(8000000, 9000000);
  ASSERT_EQ(late.CreateGraph(), S_OK);
  ASSERT_EQ(late.Open(path.c_str()), S_OK);
  EXPECT_NEAR(static_cast<double>(late.GetLength()), 2e6, 1e5);
  // A file that does not decode fails to open.
  CDShowGraphPlayer broken;
  ASSERT_EQ(broken.CreateGraph(), S_OK);
  const std::string text = corvala::testing::WriteTempFile("not_music.wav", std::string("hello")).string();
  // The name ends in .wav but the content is plain text. Any failing HRESULT will do, since
  // failures are negative; which one is left open.
  EXPECT_LT(broken.Open(text.c_str()), 0);
}

}  // namespace
