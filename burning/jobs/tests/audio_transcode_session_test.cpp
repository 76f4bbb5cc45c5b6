// The transcode session: its encoder settings, the messages it posts to a
// recording window (order, percent clamps, one finish per end), its
// interfaces, and real conversions of WAV, FLAC and Ogg files to MP3 at
// 128 kbit/s and WMA at quality 19 checked with ffprobe; a stop in the
// middle of a file ends in bounded time and leaves no file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "burning/jobs/audio_transcode_session.h"
#include "components/media/class_table.h"
#include "components/media/tests/media_test_files.h"
#include "idl/messages.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using corvala::testing::MakeTone;

namespace {

// Records WM_TRANSCODE_NOTIFY as (wParam, lParam).
class RecordingWindow : public CWindow {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> notices;

 protected:
  // Notes the pair and still passes the message on to the base class. Code 0 in lParam is a start
  // and 1 a finish, both with the session's address in wParam; code 2 is progress with the percent
  // there.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TRANSCODE_NOTIFY) notices.emplace_back(wParam, lParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Collects standard output and drops the exit status, so a command that fails shows up as empty or
// short text. Lines longer than the buffer arrive in pieces and are joined again.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// Asks for the bare value of one field, without section wrapper or key, and trims the line end so
// that it compares directly with a literal.
std::string ProbeField(const std::string& path, const std::string& field) {
  std::string out = Run("ffprobe -v error -select_streams a:0 -show_entries " + field +
                        " -of default=nw=1:nk=1 '" + path + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A session as the dialog keeps one: created, counted once, recreated.
struct SessionHolder {
  // The session is reference counted: the holder takes one count and gives it back with Release
  // instead of deleting the object.
  SessionHolder() {
    session = new CAudioTranscodeSession();
    session->AddRef();
  }
  ~SessionHolder() { session->Release(); }
  CAudioTranscodeSession* session;
};

// A real window with a session bound to it. Notices are posted, so a test sees them only after it
// has let events run.
class AudioTranscodeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    holder.session->SetNotifyWindow(window.GetSafeHwnd());
  }
  // Handles posted notices until one with lParam `code` arrives (bounded).
  bool WaitFor(LPARAM code, int boundMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < boundMs) {
      // The whole list is searched in every round, so a notice that arrived before the call also
      // counts. A test that waits for the same code twice has to clear the list in between.
      for (const auto& notice : window.notices) {
        if (notice.second == code) return true;
      }
      // Posted messages reach WindowProc while events are processed; the short limit returns
      // control so that the time bound is checked again.
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
  }

  // Declared before the holder and so destroyed after it: the session is released while its notify
  // window still exists.
  RecordingWindow window;
  SessionHolder holder;
};

TEST_F(AudioTranscodeSessionTest, SetFormatKeepsOnlyTheRatesItKnows) {
  CAudioTranscodeSession& session = *holder.session;
  const TranscodeParams defaults;
  EXPECT_EQ(defaults.words[0], 1);
  EXPECT_EQ(defaults.words[11], 2);
  EXPECT_EQ(defaults.words[12], 1250000);
  EXPECT_EQ(defaults.words[24], 1);
  EXPECT_EQ(defaults.words[25], 1);
  // All rows run on one session, which shows that the fallback is fixed and not the last good
  // value: 130000 comes after 320000 and yields 128000, 14 comes after 21 and yields 19.
  const struct {
    std::int32_t type;
    std::int32_t rate;
    std::int32_t kept;
  } cases[] = {{17, 0, 128000},    {17, 192000, 192000}, {17, 320000, 320000}, {17, 130000, 128000},
               {7, 22, 19},        {7, 15, 15},          {7, 21, 21},          {7, 14, 19}};
  for (const auto& c : cases) {
    TranscodeParams params;
    params.FormatType() = c.type;
    params.FormatValue() = c.type == 17 ? 19 : 8;
    params.Rate() = c.rate;
    params.words[12] = 7;  // ignored
    EXPECT_EQ(session.SetFormat(params), 1);
    EXPECT_EQ(session.GetParams().Rate(), c.kept) << c.type << "/" << c.rate;
    EXPECT_EQ(session.GetParams().FormatType(), c.type);
    EXPECT_EQ(session.GetParams().words[12], 1250000);
  }
  // Another type leaves the rate word alone.
  TranscodeParams other;
  other.FormatType() = 5;
  other.Rate() = 1;
  session.SetFormat(other);
  // The 19 is left from the last row of the table, so this check depends on running after the
  // loop.
  EXPECT_EQ(session.GetParams().Rate(), 19);
}

TEST_F(AudioTranscodeSessionTest, ReportsArePostedInOrderWithClampedPercents) {
  CAudioTranscodeSession& session = *holder.session;
  const std::string tone = MakeTone("session_tone.wav", 2.0, "-c:a pcm_s16le");
  ASSERT_FALSE(tone.empty());
  ASSERT_EQ(session.Open(tone), S_OK);  // no burner yet: the probe's result
  // Two seconds at ten million units per second.
  EXPECT_EQ(session.GetTotal(), 20000000);
  const WPARAM self = reinterpret_cast<WPARAM>(&session);
  // Progress counts in units of 1024: 1000 * 1024 is 1,024,000 of 20,000,000, or 5.12 percent,
  // posted as 5.
  session.OnProgress(1000, 0);  // state 0: posted
  session.OnStatus(0, 0);
  // Integer division gives 9765, and 9765 * 1024 is 9,999,360, just under half, so 49 is expected
  // and not 50.
  session.OnProgress(20000000 / 1024 / 2, 0);        // half
  session.OnProgress(40000000 / 1024, 0);            // past the end: 100
  session.OnProgress(static_cast<LONG>(0xFFFFFFFF), 0);  // unsigned: huge, clamped
  session.OnEvent(1, 2);
  session.OnEventEx(1, 2, 3, 4);
  session.OnComplete();
  session.OnComplete();  // a second end posts nothing
  session.OnProgress(100, 0);  // state 3: ignored
  EXPECT_EQ(session.GetState(), 3);
  EXPECT_EQ(session.GetLastCode(), 1);
  HWND target = nullptr;
  BYTE record[16];
  // Filled with a value other than zero, so the sixteen zeros found afterwards must have been
  // written by the call.
  std::memset(record, 0xAB, sizeof record);
  EXPECT_EQ(session.GetNotifyTarget(&target, record), S_OK);
  EXPECT_EQ(target, window.GetSafeHwnd());
  EXPECT_EQ(std::count(record, record + 16, 0), 16);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  // Six notices for ten calls: OnEvent, OnEventEx, the second OnComplete and the progress after it
  // post nothing.
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {
      {5, 2}, {self, 0}, {49, 2}, {100, 2}, {100, 2}, {self, 1}};
  EXPECT_EQ(window.notices, expected);
}

TEST_F(AudioTranscodeSessionTest, ZeroTotalGivesZeroPercentAndOnlyTwoInterfacesAnswer) {
  CAudioTranscodeSession& session = *holder.session;
  // No file was opened, so the total is 0 and the percent has to come out as 0 without a division
  // by it.
  session.OnStatus(0, 0);
  session.OnProgress(5000, 0);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  ASSERT_EQ(window.notices.size(), 2u);
  EXPECT_EQ(window.notices[1], (std::pair<WPARAM, LPARAM>{0, 2}));

  // Starts as a non-null value to prove that a refused query clears the pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(session.QueryInterface(IID_IWyvFileBurn, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(session.QueryInterface(IID_IWyvTranscodeCallback, &out), S_OK);
  // A successful QueryInterface adds a reference, which is given back here so that the holder's
  // count is the last one.
  static_cast<IUnknown*>(out)->Release();
  // Without a burner: Stop fails, Start cannot run.
  EXPECT_EQ(session.Stop(), E_FAIL);
  EXPECT_EQ(session.Start(), E_FAIL);
}

TEST_F(AudioTranscodeSessionTest, OpenRefusesWhatHasNoLength) {
  CAudioTranscodeSession& session = *holder.session;
  ASSERT_EQ(session.Recreate(), S_OK);
  const fs::path dir = MakeTempDir("transcode_open");
  // The name ends in .wav but the content is plain text, so the refusal has to come from reading
  // the file.
  const std::string junk = (dir / "junk.wav").string();
  std::FILE* file = std::fopen(junk.c_str(), "wb");
  std::fputs("not audio at all", file);
  std::fclose(file);
  EXPECT_TRUE(FAILED(session.Open(junk)));
  EXPECT_TRUE(FAILED(session.Open((dir / "missing.wav").string())));
  // A class that cannot be made leaves no burner: Stop fails.
  CScopedMediaClass broken(CLSID_FileBurn, FailingMediaClass(REGDB_E_CLASSNOTREG));
  // The first Recreate succeeded, so this also shows that a failing one does not keep the earlier
  // burner, and that the class's own error code comes through.
  EXPECT_EQ(session.Recreate(), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(session.GetBurner(), nullptr);
  EXPECT_EQ(session.Stop(), E_FAIL);
}

TEST_F(AudioTranscodeSessionTest, ConvertsToMp3AndWmaAt44100Stereo) {
  CAudioTranscodeSession& session = *holder.session;
  ASSERT_EQ(session.Recreate(), S_OK);
  const fs::path dir = MakeTempDir("transcode_out");
  // The sources differ in channels and sample rate, while each output must be 44100 Hz stereo. For
  // type 7 the rate is a quality step: 19 is expected to give 128 kbit/s and 21 to give 192.
  const struct {
    const char* source;
    const char* options;
    std::int32_t type;
    std::int32_t rate;
    const char* target;
    const char* codec;
    int bitRate;
  } cases[] = {
      {"tc_mono22.wav", "-ac 1 -ar 22050 -c:a pcm_s16le", 17, 128000, "a.mp3", "mp3", 128000},
      {"tc_tone.flac", "-ac 2 -ar 48000 -c:a flac", 17, 128000, "b.mp3", "mp3", 128000},
      {"tc_tone.ogg", "-ac 2 -ar 44100 -c:a libvorbis", 7, 19, "c.wma", "wmav2", 128000},
      {"tc_tone32.wav", "-ac 2 -ar 32000 -c:a pcm_s16le", 7, 21, "d.wma", "wmav2", 192000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Without this the finish notice of the row before would satisfy WaitFor at once.
    window.notices.clear();
    const std::string source = MakeTone(c.source, 6.0, c.options);
    ASSERT_FALSE(source.empty());
    const std::string target = (dir / c.target).string();
    ASSERT_EQ(session.Open(source), S_OK);
    session.SetTarget(target);
    TranscodeParams params;
    params.FormatType() = c.type;
    params.FormatValue() = c.type == 17 ? 19 : 8;
    params.Rate() = c.rate;
    session.SetFormat(params);
    ASSERT_EQ(session.Start(), S_OK);
    ASSERT_TRUE(WaitFor(1));
    // Started first, progress only between, finished last.
    ASSERT_GE(window.notices.size(), 2u);
    EXPECT_EQ(window.notices.front().second, 0);
    EXPECT_EQ(window.notices.back().second, 1);
    for (std::size_t i = 1; i + 1 < window.notices.size(); ++i) {
      EXPECT_EQ(window.notices[i].second, 2);
      EXPECT_LE(window.notices[i].first, 100u);
    }
    EXPECT_EQ(ProbeField(target, "stream=codec_name"), c.codec);
    EXPECT_EQ(ProbeField(target, "stream=sample_rate"), "44100");
    EXPECT_EQ(ProbeField(target, "stream=channels"), "2");
    const double seconds = std::atof(ProbeField(target, "format=duration").c_str());
    EXPECT_NEAR(seconds, 6.0, 0.08);  // within a few encoder frames
    const double rate = std::atof(ProbeField(target, "stream=bit_rate").c_str());
    // Two percent either way: 2560 around 128000, 3840 around 192000.
    EXPECT_NEAR(rate, c.bitRate, c.bitRate * 0.02);
  }
}

TEST_F(AudioTranscodeSessionTest, StopInTheMiddleEndsSoonAndLeavesNoFile) {
  CAudioTranscodeSession& session = *holder.session;
  ASSERT_EQ(session.Recreate(), S_OK);
  // Ten minutes of sound, so that the conversion is still running when Stop is called.
  const std::string source = MakeTone("tc_long.wav", 600.0, "-ac 2 -ar 44100 -c:a pcm_s16le");
  ASSERT_FALSE(source.empty());
  const std::string target = (MakeTempDir("transcode_stop") / "long.mp3").string();
  ASSERT_EQ(session.Open(source), S_OK);
  session.SetTarget(target);
  TranscodeParams params;
  params.FormatType() = 17;
  params.Rate() = 128000;
  session.SetFormat(params);
  ASSERT_EQ(session.Start(), S_OK);
  ASSERT_TRUE(WaitFor(2));  // converting
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(session.Stop(), S_OK);
  EXPECT_LT(clock.elapsed(), 5000);
  // Checked right after Stop returns, so the partial file must be gone by then and not at some
  // later event.
  EXPECT_FALSE(fs::exists(target));
  // Lets notices that are still queued arrive first; otherwise a late finish would go unseen by
  // the loop below.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  for (const auto& notice : window.notices) EXPECT_NE(notice.second, 1);
}

}  // namespace
