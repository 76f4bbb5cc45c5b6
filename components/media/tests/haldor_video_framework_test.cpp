// The video framework class over the frame-number pattern: created by class
// id, it opens an MP4 (FFmpeg) and a program stream (the program's MPEG
// readers), shows the picture at the start position at once (read back as
// a bottom-up DIB and seen in the output window), plays the range it is
// given against the private sound server, which hears the tone, reports
// every picture in units of 1024 x 100 ns and the end once; without a
// server it plays on the monotonic clock.

#include "components/media/haldor_video_framework.h"

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "components/media/tests/video_pattern_files.h"
#include "components/media/video_sound_clock.h"
#include "platform/com/com_ptr.h"
#include "platform/com/local_object.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/window/window.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using namespace corvala::testing;

// Records what the framework reports. The list is guarded by the mutex and the end counter is
// atomic, so a test can read both while reports arrive on another thread.
class CRecordingCallback final : public CLocalComObject<CRecordingCallback, IWyvPlayerCallback> {
 public:
  HRESULT OnOpened() override { return S_OK; }
  HRESULT OnPosition(DWORD time, DWORD) override {
    std::lock_guard<std::mutex> guard(mutex);
    positions.push_back(time);
    return S_OK;
  }
  HRESULT OnStateChanged(LONG) override { return S_OK; }
  HRESULT OnError(HRESULT) override { return S_OK; }
  HRESULT OnEndOfPlay() override {
    ++ends;
    return S_OK;
  }
  HRESULT GetOutputWindow(HWND* window, RECT* rect) override {
    // Names no window and an empty rectangle; either pointer may be null.
    if (window) *window = nullptr;
    if (rect) *rect = RECT{};
    return S_OK;
  }
  // Returns a copy taken under the lock, so the caller can walk it while further pictures are
  // being reported.
  std::vector<DWORD> Positions() {
    std::lock_guard<std::mutex> guard(mutex);
    return positions;
  }

  std::mutex mutex;
  std::vector<DWORD> positions;
  std::atomic<int> ends{0};
};

// The class registered for the test's life.
class CFrameworkClass {
 public:
  // The check is an EXPECT because gtest's ASSERT macros return from the function and cannot be
  // used in a constructor. Tests declare this object before the framework pointers, so those are
  // released before the class is revoked.
  CFrameworkClass() { EXPECT_EQ(RegisterHaldorVideoFramework(&m_cookie), S_OK); }
  ~CFrameworkClass() { CoRevokeClassObject(m_cookie); }

 private:
  DWORD m_cookie = 0;
};

struct OpenFramework {
  CComPtr<IWyvDSDVD> main;
  CComPtr<IWyvPlaybackControl> control;
  CComPtr<IWyvReadVideo3> reader;
  CComPtr<CRecordingCallback> callback;
};

// Creates the framework, opens the file and only then sets the callback. The checks here do not
// stop the caller: when creation fails the pointers come back null, which is why the tests assert
// `control` and `reader` before using them.
OpenFramework Open(const std::string& path) {
  OpenFramework f;
  EXPECT_EQ(CoCreateInstance(CLSID_HaldorVideoFramework, nullptr, kHaldorFrameworkClassContext, IID_IWyvDSDVD,
                             reinterpret_cast<void**>(&f.main)),
            S_OK);
  if (!f.main) return f;
  CComBSTR name(path);
  EXPECT_EQ(f.main->OpenFile(name), S_OK);
  f.callback = new CRecordingCallback();
  f.main->SetCallback(f.callback.Get());
  f.main->QueryInterface(IID_IWyvPlaybackControl, reinterpret_cast<void**>(&f.control));
  f.main->QueryInterface(IID_IWyvReadVideo3, reinterpret_cast<void**>(&f.reader));
  return f;
}

// The number the current frame shows, read from the DIB; -1 without one.
int CurrentNumber(IWyvReadVideo3& reader) {
  // Asks twice: a null buffer gives only the size, the second call fills a buffer of that size.
  LONG size = 0;
  if (reader.GetCurrentImage(&size, nullptr) != S_OK) return -1;
  std::vector<BYTE> dib(static_cast<std::size_t>(size));
  if (reader.GetCurrentImage(&size, dib.data()) != S_OK) return -1;
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof header);
  // A positive biHeight marks a bottom-up DIB, so a top-down picture, whose height would be
  // negative, is refused here as well as one of the wrong size or depth.
  if (header.biHeight != kPatternHeight || header.biWidth != kPatternWidth || header.biBitCount != 32) return -1;
  // Bottom-up: the last row of the buffer is the top of the picture.
  const std::int64_t stride = kPatternWidth * 4;
  // The top row starts at 40 + 1280 * 239 = 305960. With the negative stride each step down the
  // picture goes back one row in the buffer, so the reader made for top-down rows works unchanged.
  const BYTE* top = dib.data() + sizeof header + stride * (kPatternHeight - 1);
  return ReadFrameNumber(top, -stride);
}

std::string PatternPath(bool mpeg) {
  // 60 frames at 25 a second last 2.4 s, and the highest number shown is 59.
  return mpeg ? MakeFrameNumberMpeg("framework.mpg", 60) : MakeFrameNumberMp4("framework.mp4", 60);
}

TEST(HaldorVideoFramework, FilesItCannotReadFailToOpen) {
  CFrameworkClass registered;
  CComPtr<IWyvDSDVD> main;
  ASSERT_EQ(CoCreateInstance(CLSID_HaldorVideoFramework, nullptr, kHaldorFrameworkClassContext, IID_IWyvDSDVD,
                             reinterpret_cast<void**>(&main)),
            S_OK);
  CComBSTR missing((TestRoot() / "missing.mp4").string());
  EXPECT_EQ(main->OpenFile(missing), E_FAIL);
  EXPECT_EQ(main->OpenFile(nullptr), E_POINTER);
  CComPtr<IWyvPlaybackControl> control;
  ASSERT_EQ(main->QueryInterface(IID_IWyvPlaybackControl, reinterpret_cast<void**>(&control)), S_OK);
  // After the failed opens the interfaces can still be queried, but playing, positioning and
  // reading a picture all answer E_UNEXPECTED.
  EXPECT_EQ(control->Run(), E_UNEXPECTED);
  LONGLONG start = 0;
  LONGLONG stop = 0;
  EXPECT_EQ(control->SetPositions(&start, &stop), E_UNEXPECTED);
  CComPtr<IWyvReadVideo3> reader;
  ASSERT_EQ(main->QueryInterface(IID_IWyvReadVideo3, reinterpret_cast<void**>(&reader)), S_OK);
  LONG size = 0;
  EXPECT_EQ(reader->GetCurrentImage(&size, nullptr), E_UNEXPECTED);
}

TEST(HaldorVideoFramework, ShowsThePictureAtTheStartPositionAndHandsItOutBottomUp) {
  CFrameworkClass registered;
  for (const bool mpeg : {false, true}) {
    SCOPED_TRACE(mpeg ? "program stream" : "MP4");
    const std::string path = PatternPath(mpeg);
    ASSERT_FALSE(path.empty());
    OpenFramework f = Open(path);
    ASSERT_TRUE(f.control && f.reader);
    CComPtr<IWyvStreamInfo> streams;
    ASSERT_EQ(f.main->QueryInterface(IID_IWyvStreamInfo, reinterpret_cast<void**>(&streams)), S_OK);
    const WyvVideoInfo* info = nullptr;
    ASSERT_EQ(streams->GetVideoInfo(&info), S_OK);
    // Times are in units of 100 ns: 400000 of them are 40 ms, one frame at 25 a second.
    EXPECT_EQ(info->averageFrameTime, 400000);
    EXPECT_EQ(info->width, kPatternWidth);
    EXPECT_EQ(info->height, kPatternHeight);
    EXPECT_EQ(f.control->SetRenderOption(1), S_OK);

    LONG size = 0;
    ASSERT_EQ(f.reader->GetCurrentImage(&size, nullptr), S_OK);
    // The 40-byte header and 320 * 240 * 4 bytes of pixels make 307240.
    EXPECT_EQ(size, 40 + kPatternWidth * kPatternHeight * 4);
    // One byte too few must be refused.
    LONG small = size - 1;
    std::vector<BYTE> buffer(static_cast<std::size_t>(size));
    EXPECT_EQ(f.reader->GetCurrentImage(&small, buffer.data()), E_OUTOFMEMORY);
    // No position has been set yet, so this is the first picture, available straight after
    // opening.
    EXPECT_EQ(CurrentNumber(*f.reader), 0);

    // The order covers a jump forward, one back, and the last picture of the file. Each must be
    // readable as soon as SetPositions returns, without Run.
    for (const int frame : {33, 7, 59}) {
      LONGLONG start = frame * 400000LL;
      LONGLONG stop = 60 * 400000LL;
      ASSERT_EQ(f.control->SetPositions(&start, &stop), S_OK);
      EXPECT_EQ(CurrentNumber(*f.reader), frame);
      LONGLONG current = -1;
      LONGLONG end = -1;
      ASSERT_EQ(f.control->GetPositions(&current, &end), S_OK);
      EXPECT_EQ(current, start);
      EXPECT_EQ(end, stop);
    }
  }
}

TEST(HaldorVideoFramework, PresentsIntoTheGivenRectangleFittedWithBlackBands) {
  CFrameworkClass registered;
  const std::string path = PatternPath(false);
  ASSERT_FALSE(path.empty());
  CWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 300}));
  OpenFramework f = Open(path);
  ASSERT_TRUE(f.control);
  ASSERT_EQ(f.control->SetOutputWindow(window.GetSafeHwnd()), S_OK);
  // The rectangle (20, 10)-(480, 290): a 4:3 picture of 373 x 280 centred.
  const RECT rect{20, 10, 480, 290};
  ASSERT_EQ(f.control->SetOutputRect(&rect), S_OK);
  LONGLONG start = 37 * 400000LL;
  LONGLONG stop = 60 * 400000LL;
  ASSERT_EQ(f.control->SetPositions(&start, &stop), S_OK);
  QImage shown;
  // Each call leaves its capture in `shown`, so the band checks further down look at the same
  // capture in which the number was recognised.
  const auto shows = [&](int number) {
    shown = ComposeDisplayWindow(window.GetSafeHwnd());
    if (shown.isNull()) return false;
    // Sample the picture's stripes, scaled into the fitted rectangle.
    const int left = 20 + (460 - 373) / 2;
    int read = 0;
    for (int bit = 0; bit < 8; ++bit) {
      // The picture starts at 20 + 43 = 63. The centre of stripe 0 lies at 63 + 20 * 373 / 320 =
      // 86 and that of stripe 7 at 63 + 300 * 373 / 320 = 412. Row 150 is the middle of the
      // rectangle. Frame 37 is binary 100101, so stripes 0, 2 and 5 must be light.
      const int x = left + (bit * 40 + 20) * 373 / 320;
      if (qGray(shown.pixel(x, 150)) > 170) read |= 1 << bit;
    }
    return read == number;
  };
  ASSERT_TRUE(PumpUntil([&] { return shows(37); }));
  // The picture covers x from 63 to 436, so 30 and 470 lie inside the output rectangle but beside
  // the picture.
  EXPECT_EQ(qGray(shown.pixel(30, 150)), 0);   // the left band
  EXPECT_EQ(qGray(shown.pixel(470, 150)), 0);  // the right band
  start = 12 * 400000LL;
  ASSERT_EQ(f.control->SetPositions(&start, &stop), S_OK);
  EXPECT_TRUE(PumpUntil([&] { return shows(12); }));
  // Releases the framework while its output window still exists; the window is destroyed after it.
  f = OpenFramework{};
  window.DestroyWindow();
}

// Plays frames 20..40 and returns what the callback saw.
void PlayRange(OpenFramework& f) {
  // A failed ASSERT in this helper leaves only the helper, and the calling test goes on.
  // SetPositions already shows picture 20, so the reports begin with 21.
  LONGLONG start = 20 * 400000LL;
  LONGLONG stop = 40 * 400000LL;
  ASSERT_EQ(f.control->SetPositions(&start, &stop), S_OK);
  ASSERT_EQ(f.control->Run(), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return f.callback->ends > 0; }));
  const std::vector<DWORD> positions = f.callback->Positions();
  ASSERT_FALSE(positions.empty());
  // Every picture after the start up to the stop, in order, in 1024 x 100 ns.
  EXPECT_GE(positions.size(), 15u);
  // Pictures 21 to 39 make 19 reports; the lower bound of 15 leaves room for four missing ones,
  // while the strict rise rules out repeats and steps back.
  for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_GT(positions[i], positions[i - 1]);
  // 21 * 400000 = 8400000, shifted right by 10 gives 8203; the fraction is dropped.
  EXPECT_EQ(positions.front(), static_cast<DWORD>(21 * 400000LL >> 10));
  // The picture at the stop itself is not shown: the last one is 39, reported as 15600000 >> 10 =
  // 15234.
  EXPECT_EQ(positions.back(), static_cast<DWORD>(39 * 400000LL >> 10));
  EXPECT_EQ(CurrentNumber(*f.reader), 39);
  EXPECT_EQ(f.callback->ends, 1);
  // Play ended at the stop.
  LONGLONG current = 0;
  ASSERT_EQ(f.control->GetPositions(&current, nullptr), S_OK);
  // The position ends at the stop, one frame time after the start of the last picture.
  EXPECT_EQ(current, 40 * 400000LL);
}

TEST(HaldorVideoFramework, PlaysTheRangeToTheSoundServerAndEndsOnceAtTheStop) {
  CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  CFrameworkClass registered;
  for (const bool mpeg : {false, true}) {
    SCOPED_TRACE(mpeg ? "program stream" : "MP4");
    const std::string path = PatternPath(mpeg);
    ASSERT_FALSE(path.empty());
    // Recording starts before the file is opened and is stopped after each file, so that the
    // tone's beginning is caught and each pass has a recording of its own.
    ASSERT_TRUE(daemon.StartRecording());
    OpenFramework f = Open(path);
    ASSERT_TRUE(f.control && f.reader);
    PlayRange(f);
    // The monitor heard the 1 kHz tone: about two zero crossings a ms.
    ASSERT_TRUE(daemon.WaitForRecorded(48000, 5000));
    const std::vector<std::int16_t> recorded = daemon.Recorded();
    daemon.StopRecording();
    std::size_t first = recorded.size();
    // Steps by two to stay on the left channel of the interleaved stereo samples, and skips the
    // silence recorded before the tone begins.
    for (std::size_t i = 0; i < recorded.size(); i += 2) {
      if (std::abs(recorded[i]) > 1000) {
        first = i;
        break;
      }
    }
    ASSERT_LT(first + 24000, recorded.size());
    int crossings = 0;
    // 24000 values are 12000 stereo frames, a quarter of a second at 48 kHz. A 1 kHz tone changes
    // sign 2000 times a second, hence about 500 crossings.
    for (std::size_t i = first + 2; i < first + 24000; i += 2) {
      if ((recorded[i - 2] < 0) != (recorded[i] < 0)) ++crossings;
    }
    EXPECT_NEAR(crossings, 500, 40);
  }
}

TEST(HaldorVideoFramework, WithoutASoundServerItPlaysOnTheMonotonicClock) {
  const auto missing = TestRoot() / "no-server" / "native";
  // Points at a socket in a folder that was not made, so no server can be reached. It is set
  // before the framework exists and restored after it is gone.
  CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  CFrameworkClass registered;
  OpenFramework f = Open(PatternPath(false));
  ASSERT_TRUE(f.control && f.reader);
  PlayRange(f);
}

TEST(HaldorVideoFramework, PauseHoldsThePictureAndRunGoesOn) {
  const auto missing = TestRoot() / "no-server" / "native";
  CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  CFrameworkClass registered;
  OpenFramework f = Open(PatternPath(true));
  ASSERT_TRUE(f.control && f.reader);
  ASSERT_EQ(f.control->Run(), S_OK);
  // Five reports of rising pictures mean that number 4 at least has been reached, which the check
  // on `held` relies on.
  ASSERT_TRUE(PumpUntil([&] { return f.callback->Positions().size() >= 5; }));
  ASSERT_EQ(f.control->Pause(), S_OK);
  const int held = CurrentNumber(*f.reader);
  const std::size_t reported = f.callback->Positions().size();
  EXPECT_GE(held, 4);
  // The condition is never true, so this just runs the event loop for 200 ms, five frame times, in
  // which a player that had not paused would move on.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(CurrentNumber(*f.reader), held);
  EXPECT_EQ(f.callback->Positions().size(), reported);
  // Run without new positions continues from the pause; with no stop set, play goes on to the
  // file's last picture, 59.
  ASSERT_EQ(f.control->Run(), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return f.callback->ends > 0; }));
  EXPECT_EQ(CurrentNumber(*f.reader), 59);
}

TEST(HaldorVideoFramework, AFileThatEndsBeforeTheStopEndsPlayAtTheStop) {
  const auto missing = TestRoot() / "no-server" / "native";
  CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  CFrameworkClass registered;
  OpenFramework f = Open(PatternPath(false));
  ASSERT_TRUE(f.control && f.reader);
  // The stop at 4 s lies beyond the file's 2.4 s. The last picture stays, yet the position must
  // reach the stop at 40000000 and not the file's end at 24000000, and the end is still reported
  // once.
  LONGLONG start = 50 * 400000LL;
  LONGLONG stop = 100 * 400000LL;
  ASSERT_EQ(f.control->SetPositions(&start, &stop), S_OK);
  ASSERT_EQ(f.control->Run(), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return f.callback->ends > 0; }));
  EXPECT_EQ(CurrentNumber(*f.reader), 59);
  LONGLONG current = 0;
  ASSERT_EQ(f.control->GetPositions(&current, nullptr), S_OK);
  EXPECT_EQ(current, stop);
  EXPECT_EQ(f.callback->ends, 1);
}

TEST(HaldorVideoFramework, VolumeFollowsTheCubicRule) {
  // The loss is 100 * ((100 - volume) / 100)^3 decibels: volume 50 gives 100 * 0.125 = 12.5,
  // volume 90 gives 0.1. Values outside 0 to 100 act like the nearer limit.
  const struct {
    int volume;
    double decibels;
  } cases[] = {{100, 0.0}, {0, -100.0}, {50, -12.5}, {90, -0.1}, {-5, -100.0}, {120, 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(CVideoSoundClock::VolumeToDecibels(c.volume), c.decibels, 1e-9) << c.volume;
}

}  // namespace
