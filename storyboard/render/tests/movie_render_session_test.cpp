// The render session with the stream recorder and its filters registered
// on the test run's private registry, over a timeline that paints red above
// blue below with a tone: whole movies, parts at chapter starts, cancel
// inside and outside the asked window, the AVI path with its finish.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "imaging/model/image_buffer.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "playback/engine/still_element.h"
#include "playback/engine/timeline_element.h"
#include "storyboard/model/story_project.h"
#include "storyboard/render/movie_render_session.h"
#include "storyboard/render/output_presets.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

class CPaintedTimeline : public CTimelineElement {
 public:
  CPaintedTimeline(int lengthMs, double fps, int audioRate) : m_fps(fps), m_rate(audioRate) { duration = lengthMs; }
  // Every `every`-th call gives neither picture nor sound and stays on its
  // frame (0: none), as a clip of a higher frame rate does when it passes
  // over a picture of its own; from frame `stuckAt` on every call does.
  void GiveNothing(int every, int stuckAt = -1) {
    m_nothingEvery = every;
    m_stuckAt = stuckAt;
  }
  // Pictures of frames [from, to) come without their sound (from -1:
  // never); the frames after give the missing sound late, as fast as the
  // caller's buffer takes it.
  void SoundGap(int from, int to) {
    m_gapFrom = from;
    m_gapTo = to;
  }
  int Seek(int ms) override {
    m_frame = static_cast<int>(ms * m_fps / 1000);
    m_samples = 0;
    return 1;
  }
  int GetFrameInterval() override { return static_cast<int>(1000 / m_fps); }
  int GetAudioRate() override { return m_rate; }
  int Open(int, const COutputPreset*, int, int, int*, int*) override { return 1; }
  int GetOutputFormat(COutputPreset*) override { return 1; }
  int Start(int, int, int, int) override { return 1; }
  int Update() override { return 1; }
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int*,
                  int* timeMs, int*, int*) override {
    const int end = static_cast<int>(std::lround((m_frame + 1) * 1000 / m_fps));
    if (m_frame * 1000 / m_fps >= duration) return -1;
    ++m_calls;
    if ((m_nothingEvery > 0 && m_calls % m_nothingEvery == 0) || (m_stuckAt >= 0 && m_frame >= m_stuckAt)) {
      *produced = 0;
      *audioBytes = 0;
      *timeMs = static_cast<int>(std::lround(m_frame * 1000 / m_fps));
      return 0;
    }
    auto* image = static_cast<CImageBuffer*>(frame);
    LONG width = 0, height = 0;
    image->GetSize(&width, &height);
    BYTE* bits = image->GetBits();
    for (LONG y = 0; y < height; ++y) {
      for (LONG x = 0; x < width; ++x) {
        BYTE* p = bits + (static_cast<std::size_t>(y) * width + x) * 4;
        const bool top = y < height / 2;
        p[0] = top ? 0 : 255;
        p[1] = 0;
        p[2] = top ? 255 : 0;
        p[3] = 255;
      }
    }
    *produced = 1;
    if (m_gapFrom >= 0 && m_frame >= m_gapFrom && m_frame < m_gapTo) {
      *audioBytes = 0;
      *timeMs = end;
      ++m_frame;
      return 1;
    }
    const long long due = static_cast<long long>(std::llround((m_frame + 1) * m_rate / m_fps));
    const int count = static_cast<int>(std::min<long long>(due - m_samples, audioCapacity / 4));
    auto* pcm = reinterpret_cast<std::int16_t*>(audio);
    for (int i = 0; i < count; ++i) {
      const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 1000 * (m_samples + i) / m_rate));
      pcm[2 * i] = pcm[2 * i + 1] = v;
    }
    m_samples += count;
    *audioBytes = count * 4;
    *timeMs = end;
    ++m_frame;
    return 1;
  }
  int Close() override { return 1; }
  int GetFrameSize(int*, int*) override { return 0; }
  int GetClassCode() override { return 0; }
  int GetCurrentFrame(CBaseImage*) override { return -1; }
  int GetAspectRatio(int*, int*) override { return 0; }
  int IsStill() override { return 0; }

 private:
  double m_fps;
  int m_rate;
  int m_frame = 0;
  long long m_samples = 0;
  int m_calls = 0;
  int m_nothingEvery = 0;
  int m_stuckAt = -1;
  int m_gapFrom = -1;
  int m_gapTo = -1;
};

// Cancel pressed on every frame whose position lies in [from, to).
class CCancellingProgress : public IRenderProgress {
 public:
  CCancellingProgress(unsigned from, unsigned to) : m_from(from), m_to(to) {}
  BOOL SetPos(DWORD current, DWORD) override { return current >= m_from && current < m_to ? FALSE : TRUE; }
  bool ConfirmStop() override {
    ++asked;
    return true;
  }
  int asked = 0;

 private:
  unsigned m_from, m_to;
};

struct EndSeen {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  int parts = 0;
  int result = -1;
  // Whether the end came within two minutes.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::minutes(2), [&] { return done; });
  }
};

class MovieRenderSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* path : {CORVALA_LODWYN_SERVER, CORVALA_FILTERS_SERVER}) {
      ASSERT_NE(LoadRegisteredServer(path), nullptr);
    }
  }

  int Render(const COutputPreset& preset, const std::filesystem::path& file, int lengthMs, IRenderProgress* progress,
             std::vector<std::uint64_t> chapters = {}, int* parts = nullptr) {
    CPaintedTimeline timeline(lengthMs, preset.frameRate, preset.audioRate);
    timeline.GiveNothing(m_nothingEvery, m_stuckAt);
    timeline.SoundGap(m_gapFrom, m_gapTo);
    CMovieRenderSession session(nullptr, &timeline, file.string(), progress, &preset);
    if (!chapters.empty()) session.SetChapterStarts(std::move(chapters));
    session.SetHeaderPath((std::filesystem::path(CORVALA_LODWYN_SERVER).parent_path() / "header.bin").string());
    EndSeen end;
    session.SetEndNotice([&](int count, int result) {
      std::lock_guard<std::mutex> guard(end.mutex);
      end.parts = count;
      end.result = result;
      end.done = true;
      end.cv.notify_all();
    });
    if (session.Start() != 1) return -1;
    if (!end.Wait()) {
      ADD_FAILURE() << "the render did not end";
      return -1;
    }
    if (parts) *parts = end.parts;
    return end.result;
  }

  // How the painted timeline of the next Render gives nothing (GiveNothing).
  int m_nothingEvery = 0;
  int m_stuckAt = -1;
  // Frames whose pictures come without their sound (SoundGap).
  int m_gapFrom = -1;
  int m_gapTo = -1;
};

TEST(OutputPresetTest, ThreePresets) {
  struct Case {
    void (*make)(COutputPreset*, bool, int);
    bool pal;
    std::uint32_t width, height;
    double rate;
    int kind, audio, format, tv;
  };
  const Case cases[] = {
      {MakeFullD1Preset, true, 720, 576, 25.0, 1, 48000, 2, 1},
      {MakeFullD1Preset, false, 720, 480, 29.9697265625, 1, 48000, 2, 2},
      {MakeCifPreset, true, 352, 288, 25.0, 2, 44100, 0, 1},
      {MakeCifPreset, false, 352, 240, 29.9697265625, 2, 44100, 0, 2},
      {MakeHalfD1Preset, true, 480, 576, 25.0, 1, 44100, 1, 1},
      {MakeHalfD1Preset, false, 480, 480, 29.9697265625, 1, 44100, 1, 2},
  };
  for (const Case& c : cases) {
    COutputPreset p{};
    c.make(&p, c.pal, 0);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.frameRate, c.rate);
    EXPECT_EQ(p.streamClass, c.kind);
    EXPECT_EQ(p.audioRate, c.audio);
    EXPECT_EQ(p.formatId, c.format);
    EXPECT_EQ(p.tvSystem, c.tv);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.bits, 16);
    EXPECT_EQ(p.streamChannels, 2);
    EXPECT_EQ(p.sourceKind, 0);
  }
}

TEST_F(MovieRenderSessionTest, WholeMovieFinishes) {
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  const auto file = MakeTempDir("whole") / "movie.mpg";
  CCancellingProgress progress(0, 0);
  EXPECT_EQ(Render(preset, file, 2000, &progress), 1);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

// Sound that stops while the pictures go on (music that gave nothing)
// neither stalls the recorder nor changes the movie's length: silence takes
// the place of what is missing, and sound that comes late after all is
// left out as far as silence stood in for it, so the sound stream ends
// with the pictures. Without the silence the recorder's multiplexer holds
// the pictures for sound that never comes and the render stalls.
TEST_F(MovieRenderSessionTest, PicturesWithoutTheirSoundStillMakeTheWholeMovie) {
  struct Case {
    const char* name;
    int gapFrom, gapTo;
  };
  const Case cases[] = {
      {"stops", 25, INT_MAX},
      // Four seconds without sound, then the missing sound all at once.
      {"comes_late", 25, 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COutputPreset preset{};
    MakeCifPreset(&preset, true, 0);
    const auto file = MakeTempDir(c.name) / "movie.mpg";
    m_gapFrom = c.gapFrom;
    m_gapTo = c.gapTo;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Render(preset, file, 6000, nullptr), 1);
    // Well inside one of the recorder's 30 s waits for room.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
    ASSERT_TRUE(std::filesystem::exists(file));
    if (!corvala::testing::HaveTool("ffprobe")) continue;
    // The first and last time stamps of each stream: the pictures last the
    // movie, the sound ends with them.
    double last[2] = {};
    for (int i = 0; i < 2; ++i) {
      const std::string out = corvala::testing::CommandOutput(
          std::string("ffprobe -v error -select_streams ") + (i == 0 ? "v:0" : "a:0") +
          " -show_entries packet=pts_time -of csv=p=0 '" + file.string() + "' | grep -v N/A | sort -g | sed -n '1p;$p'");
      double first = 0;
      ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &first, &last[i]), 2) << out;
      if (i == 0) {
        EXPECT_NEAR(last[0] - first, 6.0, 0.2);
      }
    }
    EXPECT_NEAR(last[1], last[0], 0.2);
  }
}

TEST_F(MovieRenderSessionTest, ChaptersCutTheMovieIntoParts) {
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  const auto folder = MakeTempDir("parts");
  const auto file = folder / "movie.mpg";
  int parts = 0;
  EXPECT_EQ(Render(preset, file, 3000, nullptr, {0, 10000000, 20000000}, &parts), 1);
  EXPECT_EQ(parts, 3);
  for (const char* name : {"movie.mpg", "Bur101.mpg", "Bur102.mpg"}) {
    ASSERT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_GT(std::filesystem::file_size(folder / name), 10000u) << name;
  }
}

TEST_F(MovieRenderSessionTest, CancelIsAskedOnlyAwayFromTheEnds) {
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  const auto folder = MakeTempDir("cancel");
  // Pressed only within the first 1 %: the render goes on.
  CCancellingProgress early(0, 20);
  EXPECT_EQ(Render(preset, folder / "early.mpg", 4000, &early), 1);
  EXPECT_EQ(early.asked, 0);
  // Pressed mid-way: asked, and Yes ends it as stopped.
  CCancellingProgress middle(1000, 4000);
  EXPECT_EQ(Render(preset, folder / "middle.mpg", 4000, &middle), 2);
  EXPECT_EQ(middle.asked, 1);
}

TEST_F(MovieRenderSessionTest, AviOutputIsFinishedBehindTheTemplate) {
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  preset.formatId = kPresetFormatAvi;
  const auto file = MakeTempDir("avi") / "movie.avi";
  EXPECT_EQ(Render(preset, file, 2000, nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".avi"));
  const auto bytes = corvala::testing::ReadFileBytes(file);
  ASSERT_GT(bytes.size(), 8208u);
  EXPECT_EQ(std::memcmp(&bytes[8192], "LIST", 4), 0);
  EXPECT_EQ(std::memcmp(&bytes[8200], "movi", 4), 0);
  EXPECT_EQ(std::memcmp(&bytes[172 + 16], "XVID", 4), 0);
}

// A storyboard of three cards: one chapter each, so three parts.
TEST_F(MovieRenderSessionTest, StoryboardCardsGoToOnePartEach) {
  CStoryProject project;
  for (int i = 0; i < 3; ++i) {
    auto card = std::make_unique<CTextClip>();
    card->duration = 1000;
    ASSERT_GE(project.InsertClip(std::move(card), i), 0);
  }
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  const auto folder = MakeTempDir("story");
  CMovieRenderSession session(nullptr, &project, (folder / "story.mpg").string(), nullptr, &preset);
  session.SetChapters(&project);
  EXPECT_EQ(session.GetPartCount(), 3);
  EndSeen end;
  session.SetEndNotice([&](int count, int result) {
    std::lock_guard<std::mutex> guard(end.mutex);
    end.parts = count;
    end.result = result;
    end.done = true;
    end.cv.notify_all();
  });
  ASSERT_EQ(session.Start(), 1);
  ASSERT_TRUE(end.Wait());
  EXPECT_EQ(end.result, 1);
  EXPECT_EQ(end.parts, 3);
  for (const char* name : {"story.mpg", "Bur101.mpg", "Bur102.mpg"}) {
    ASSERT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_GT(std::filesystem::file_size(folder / name), 4096u) << name;
    if (!corvala::testing::HaveTool("ffprobe")) continue;
    FILE* pipe = popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=codec_name,nb_read_frames -of csv=p=0 '" + (folder / name).string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read) << name;
    int frames = 0;
    char codec[64] = {};
    ASSERT_EQ(std::sscanf(line, "%63[^,],%d", codec, &frames), 2) << line;
    EXPECT_STREQ(codec, "mpeg1video");
    // A second of pictures at 25 a second, give or take the frame at the cut.
    EXPECT_NEAR(frames, 25, 2) << name;
  }
}

// A recorder that answers S_FALSE to the first `refusals` of each Put in a
// row (every Put when negative) and counts what it took.
class CRefusingRecorder final : public CComObjectBase<CRefusingRecorder, IryxLodwyn2> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IryxLodwyn) {
      *out = static_cast<IryxLodwyn*>(this);
      AddRef();
      return S_OK;
    }
    return CComObjectBase::QueryInterface(riid, out);
  }
  HRESULT Start() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT SetTarget(const WCHAR*) override { return S_OK; }
  HRESULT PutVideoData(IUnknown*, int) override { return Answer(&videoTaken); }
  HRESULT PutAudioData(IUnknown*, int) override { return Answer(&audioTaken); }
  HRESULT QueryVideoBuffer(int* n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT QueryAudioBuffer(int* n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT SetDiscFormat(int, int, int) override { return S_OK; }
  HRESULT InitParameters(int, int, int, int, int, int, int) override { return S_OK; }
  HRESULT SetSyncMode(LONG) override { return S_OK; }

  static inline int refusals = 0;
  static inline std::atomic<int> videoTaken{0};
  static inline std::atomic<int> audioTaken{0};
  static inline std::atomic<int> calls{0};

 private:
  HRESULT Answer(std::atomic<int>* taken) {
    ++calls;
    if (refusals < 0 || m_inRow < refusals) {
      ++m_inRow;
      return S_FALSE;
    }
    m_inRow = 0;
    ++*taken;
    return S_OK;
  }
  int m_inRow = 0;
};

class CRefusingRecorderFactory final : public CComObjectBase<CRefusingRecorderFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) override { return CRefusingRecorder::Create(riid, out); }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST_F(MovieRenderSessionTest, FullRecorderAnswersAreRepeatedThenGiveUp) {
  CComPtr<IClassFactory> factory = CRefusingRecorderFactory::Make();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ryxLodwyn, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  const auto folder = MakeTempDir("refusing");
  struct Case {
    int refusals;
    int result;
  };
  for (const Case& c : {Case{3, 1}, Case{-1, 0}}) {
    CRefusingRecorder::refusals = c.refusals;
    CRefusingRecorder::videoTaken = 0;
    CRefusingRecorder::audioTaken = 0;
    CRefusingRecorder::calls = 0;
    EXPECT_EQ(Render(preset, folder / "m.mpg", 1000, nullptr), c.result) << c.refusals;
    if (c.result == 1) {
      // Every frame and piece of sound was taken after three refusals each.
      EXPECT_EQ(CRefusingRecorder::videoTaken, 25);
      EXPECT_EQ(CRefusingRecorder::audioTaken, 25);
      EXPECT_EQ(CRefusingRecorder::calls, 50 * 4);
    } else {
      EXPECT_EQ(CRefusingRecorder::videoTaken, 0);
      EXPECT_EQ(CRefusingRecorder::calls, CMovieRenderSession::kRepeatLimit);
    }
  }
  CoRevokeClassObject(cookie);
}

// A timeline call that gives neither picture nor sound (a 29.97 fps clip in
// a 25 fps movie passes over one picture in six) is not the end of the
// movie: the next call gives the frame, and every frame and piece of sound
// reaches the recorder. A timeline that gives nothing again and again fails
// the render instead of holding it for ever.
TEST_F(MovieRenderSessionTest, CallsGivingNothingArePassedOver) {
  CComPtr<IClassFactory> factory = CRefusingRecorderFactory::Make();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ryxLodwyn, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  const auto folder = MakeTempDir("nothing");
  struct Case {
    int every, stuckAt, result, frames;
  };
  for (const Case& c : {Case{6, -1, 1, 25}, Case{2, -1, 1, 25}, Case{0, 10, 0, 10}}) {
    SCOPED_TRACE(testing::Message() << "every " << c.every << ", stuck at " << c.stuckAt);
    CRefusingRecorder::refusals = 0;
    CRefusingRecorder::videoTaken = 0;
    CRefusingRecorder::audioTaken = 0;
    m_nothingEvery = c.every;
    m_stuckAt = c.stuckAt;
    EXPECT_EQ(Render(preset, folder / "m.mpg", 1000, nullptr), c.result);
    EXPECT_EQ(CRefusingRecorder::videoTaken, c.frames);
    EXPECT_EQ(CRefusingRecorder::audioTaken, c.frames);
  }
  m_nothingEvery = 0;
  m_stuckAt = -1;
  CoRevokeClassObject(cookie);
}

// Deleting a session whose thread still renders stops the thread and
// joins it; the render ends as stopped.
TEST_F(MovieRenderSessionTest, DestructorStopsARunningRender) {
  COutputPreset preset{};
  MakeCifPreset(&preset, true, 0);
  const auto folder = MakeTempDir("destroyed");
  CPaintedTimeline timeline(600000, preset.frameRate, preset.audioRate);
  std::atomic<int> result{-1};
  struct CountingProgress : IRenderProgress {
    std::atomic<int> frames{0};
    BOOL SetPos(DWORD, DWORD) override {
      ++frames;
      return TRUE;
    }
    bool ConfirmStop() override { return false; }
  } progress;
  {
    CMovieRenderSession session(nullptr, &timeline, (folder / "long.mpg").string(), &progress, &preset);
    session.SetEndNotice([&](int, int r) { result = r; });
    ASSERT_EQ(session.Start(), 1);
    while (progress.frames < 10 && result == -1) std::this_thread::yield();
  }
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(std::filesystem::exists(folder / "long.mpg"));
}

}  // namespace
