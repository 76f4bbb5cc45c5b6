#include "components/dvd/dravionx_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "components/dvd/dravionx_dispatch.h"
#include "components/dvd/dvd_drive_table.h"
#include "components/dvd/dvd_player.h"
#include "components/optical/optical_drive_table.h"
#include "platform/win/drive_model.h"
#include "components/dvd/tests/dvd_test_disc.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "testing/pulse_daemon.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using corvala::testing::TestDvdDisc;

namespace {

// Records the events the control delivers.
class RecordingSink : public IDravionXEvents {
 public:
  void OnControlEvent(int id, const std::vector<CComVariant>& args) override {
    std::lock_guard<std::mutex> lock(mutex);
    ids.push_back(id);
    if (id == kDxEventChapter && !args.empty()) chapters.push_back(args[0].lVal);
    if (id == kDxEventTime && args.size() == 2) totals.push_back(args[1].lVal);
  }
  bool Saw(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  std::mutex mutex;
  std::vector<int> ids;
  std::vector<long> chapters;
  std::vector<long> totals;
};

class ControlHarness {
 public:
  ControlHarness() {
    RegisterDravionXClass();
    CoCreateInstance(CLSID_DravionX, nullptr, CLSCTX_INPROC_SERVER, IID_IDravionX, reinterpret_cast<void**>(&raw));
    control.Attach(raw);
    if (control) control->Advise(&sink, [this] { ++wakes; });
  }
  ~ControlHarness() {
    if (control) control->Advise(nullptr, {});
  }
  CComVariant Call(int id, std::vector<CComVariant> args = {}) {
    CComVariant result;
    last = control->Invoke(id, args, &result);
    return result;
  }
  long Int(int id, std::vector<CComVariant> args = {}) { return Call(id, std::move(args)).lVal; }
  std::string Text(int id, std::vector<CComVariant> args = {}) {
    const CComVariant v = Call(id, std::move(args));
    return v.vt == VT_BSTR ? BstrToUtf8(v.bstrVal) : std::string();
  }
  long Status(int item) { return Int(kDxGetStatus, {CComVariant(item)}); }
  // Pumps events until `done` holds, at most `ms`.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(corvala::testing::PatientMs(ms));
    while (std::chrono::steady_clock::now() < end) {
      control->DeliverEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    control->DeliverEvents();
    return done();
  }
  DravionXPicture Picture() {
    DravionXPicture p;
    control->GetPicture(&p);
    return p;
  }
  // The picture's pixel (B, G, R).
  static std::array<int, 3> Pixel(const DravionXPicture& p, int x, int y) {
    if (p.bgra.empty()) return {0, 0, 0};
    const auto* px = &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4];
    return {px[0], px[1], px[2]};
  }
  bool WaitForPicture(const std::function<bool(const DravionXPicture&)>& test, int ms) {
    return WaitFor([&] { return test(Picture()); }, ms);
  }

  IDravionX* raw = nullptr;
  CComPtr<IDravionX> control;
  RecordingSink sink;
  HRESULT last = S_OK;
  // How often the control woke its container (events and pictures).
  std::atomic<int> wakes{0};
};

bool IsYellow(const std::array<int, 3>& p) { return p[2] > 150 && p[1] > 150 && p[0] < 100; }

// Frame `n` of a video file as ffmpeg decodes it, BGRA rows of 720 x 576.
std::vector<std::uint8_t> FfmpegFrame(const fs::path& file, int n) {
  const fs::path out = corvala::testing::MakeTempDir("frame") / "frame.bgra";
  if (corvala::testing::RunProcess("/usr/bin/ffmpeg",
                                   {"-loglevel", "error", "-y", "-i", file.string(), "-vf",
                                    "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f", "rawvideo",
                                    "-pix_fmt", "bgra", out.string()}) != 0) {
    return {};
  }
  return corvala::testing::ReadFileBytes(out);
}

// The mean difference of the colour channels of a picture of the player
// and one of ffmpeg, both in full-range RGB.
double MeanDifferenceToFfmpeg(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& ffmpeg) {
  if (ours.size() != ffmpeg.size() || ours.empty()) return 255.0;
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < ours.size(); i += 4) {
    for (int c = 0; c < 3; ++c) sum += std::abs(ours[i + c] - ffmpeg[i + c]);
    count += 3;
  }
  return sum / static_cast<double>(count);
}

// The dominant frequency of left-channel samples by zero crossings.
double ToneFrequency(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t count) {
  int crossings = 0;
  std::size_t frames = 0;
  for (std::size_t i = from + 1; i < from + count && 2 * i < stereo.size(); ++i, ++frames)
    if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0)) ++crossings;
  return frames == 0 ? 0.0 : crossings * 48000.0 / 2.0 / frames;
}

TEST(DravionXControl, SourceKindsOfPaths) {
  const auto& disc = TestDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const fs::path work = corvala::testing::MakeTempDir("kinds");
  // A folder holding VIDEO_TS.IFO under another name, an empty one and a file.
  fs::copy(disc.folder / "VIDEO_TS", work / "MyDisc");
  fs::create_directories(work / "empty");
  std::ofstream(work / "note.txt") << "not a disc";
  SetDravionXDrives({[] { return std::vector<std::string>{"E:", "F:"}; },
                     [&](const std::string& name) { return name == "E:" ? disc.iso.string() : std::string(); },
                     {}});
  ControlHarness h;
  ASSERT_TRUE(h.control);
  const struct {
    std::string path;
    long kind;
  } cases[] = {
      {disc.iso.string(), 0},
      {"E:", 0},
      {"e:\\", 0},
      {"F:", -1},
      {disc.folder.string(), 8},
      {(disc.folder / "VIDEO_TS").string(), 9},
      {(work / "MyDisc").string(), 10},
      {(work / "empty").string(), -1},
      {(work / "note.txt").string(), -1},
      {(work / "missing").string(), -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(h.Int(kDxCheckSource, {CComVariant(c.path)}), c.kind) << c.path;
  EXPECT_EQ(h.Int(kDxGetDriveCount), 2);
  EXPECT_EQ(h.Text(kDxGetDriveName, {CComVariant(1)}), "F:");
  // A folder of another name plays too.
  h.Call(kDxSetSourcePath, {CComVariant((work / "MyDisc").string())});
  EXPECT_TRUE(h.Call(kDxOpenDisc).boolVal);
  EXPECT_EQ(h.Int(kDxCheckSource, {CComVariant("")}), 10);
  EXPECT_EQ(h.Int(kDxGetTitleCount, {CComVariant(false)}), 3);
  EXPECT_EQ(h.Int(kDxGetTitleChapterCount, {CComVariant(1)}), 3);
  EXPECT_EQ(h.Int(kDxGetTitleChapterCount, {CComVariant(2)}), 1);
  EXPECT_EQ(h.Int(kDxGetMenuAvailability) & 0x0C, 0x0C);  // title and root menus
  SetDravionXDrives({});
}

TEST(DravionXControl, DispatchRefusesUnknownIdsAndWrongArguments) {
  ControlHarness h;
  ASSERT_TRUE(h.control);
  CComVariant r;
  EXPECT_EQ(h.control->Invoke(4242, {}, &r), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(h.control->Invoke(kDxPlayTitle, {}, &r), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(h.control->Invoke(kDxPlayTitle, {CComVariant("one")}, &r), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(h.control->Invoke(kDxCheckSource, {CComVariant(3)}, &r), DISP_E_TYPEMISMATCH);
  // Without a source: state -1, nothing plays, nothing fails.
  EXPECT_EQ(h.Status(kDxStatusPlayState), -1);
  h.Call(kDxPlay);
  EXPECT_EQ(h.last, S_OK);
  EXPECT_EQ(h.Int(kDxGetTitleCount, {CComVariant(true)}), 0);
  EXPECT_EQ(h.Text(kDxGetSubtitleStreamName, {CComVariant(0)}), "Off");
}

class DravionXPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestDvdDisc().Made()) GTEST_SKIP() << TestDvdDisc().why;
    std::string why;
    if (!daemon.Start(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(h.control);
  }
  void Open(const fs::path& path) {
    h.Call(kDxSetSourcePath, {CComVariant(path.string())});
    ASSERT_TRUE(h.Call(kDxOpenDisc).boolVal);
    h.Call(kDxPlay);
  }
  bool WaitForMenu() {
    const bool menu = h.WaitFor([&] { return h.Status(kDxStatusMenu) > 0; }, 10000);
    return menu &&
           h.WaitForPicture([](const DravionXPicture& p) { return IsYellow(ControlHarness::Pixel(p, 200, 130)); },
                            10000);
  }
  corvala::testing::CPulseDaemon daemon;
  ControlHarness h;
};

TEST_F(DravionXPlayback, MenuButtonsTitlesChaptersAndTimeSearch) {
  Open(TestDvdDisc().iso);
  ASSERT_TRUE(WaitForMenu()) << "the menu with its first button highlighted";
  EXPECT_EQ(h.Status(kDxStatusPlayState), kDxPlaying);
  EXPECT_EQ(h.Status(kDxStatusTitle), 0);
  // The highlight moves down to the second button.
  h.Call(kDxMenuDown);
  EXPECT_TRUE(h.WaitForPicture(
      [](const DravionXPicture& p) {
        return IsYellow(ControlHarness::Pixel(p, 200, 330)) && !IsYellow(ControlHarness::Pixel(p, 200, 130));
      },
      5000));
  h.Call(kDxMenuUp);
  EXPECT_TRUE(h.WaitForPicture([](const DravionXPicture& p) { return IsYellow(ControlHarness::Pixel(p, 200, 130)); },
                               5000));
  // The first button plays title 1 from chapter 2 (10 s in: frame 250 on).
  h.Call(kDxMenuSelect);
  ASSERT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusTitle) == 1 && h.Status(kDxStatusChapter) == 2; }, 10000));
  EXPECT_EQ(h.Status(kDxStatusMenu), 0);
  EXPECT_TRUE(h.WaitForPicture(
      [](const DravionXPicture& p) {
        const int n = corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height);
        return n >= 250 && n < 400;
      },
      10000));
  EXPECT_TRUE(h.WaitFor([&] { return h.sink.Saw(kDxEventChapter) && h.sink.Saw(kDxEventTime); }, 5000));
  {
    std::lock_guard<std::mutex> lock(h.sink.mutex);
    ASSERT_FALSE(h.sink.chapters.empty());
    EXPECT_EQ(h.sink.chapters.back(), 2);
    ASSERT_FALSE(h.sink.totals.empty());
    EXPECT_NEAR(h.sink.totals.back(), 30, 1);
  }
  EXPECT_EQ(h.Int(kDxGetChapterCount), 3);
  EXPECT_EQ(h.Int(kDxGetAngleCount), 1);
  EXPECT_EQ(h.Text(kDxGetAngleName, {CComVariant(-1)}), "1");
  EXPECT_EQ(h.Text(kDxGetAngleName, {CComVariant(1)}), "Angle 1");
  // Operations permitted in a title: chapters, time search, pause.
  const long ops = h.Status(kDxStatusOperations);
  EXPECT_TRUE(ops & (1 << 7));
  EXPECT_TRUE(ops & (1 << 19));
  EXPECT_EQ(ops & 0x21, 0x21);
  // Time search to 15 s lands within a group of pictures of frame 375.
  h.Call(kDxPlayAtTime, {CComVariant(15)});
  EXPECT_TRUE(h.WaitForPicture(
      [](const DravionXPicture& p) {
        const int n = corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height);
        return n >= 360 && n < 420;
      },
      10000));
  // Next chapter: 3.
  h.Call(kDxNextChapter);
  EXPECT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusChapter) == 3; }, 10000));
  // Speeds: the state and item 39 follow; backwards steps reach chapter 2.
  h.Call(kDxSetPlaySpeed, {CComVariant(4000)});
  EXPECT_EQ(h.Status(kDxStatusPlayState), kDxForward);
  EXPECT_EQ(h.Status(kDxStatusSpeed), 4000);
  h.Call(kDxSetPlaySpeed, {CComVariant(-4000)});
  EXPECT_EQ(h.Status(kDxStatusSpeed), -4000);
  EXPECT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusChapter) == 2; }, 15000));
  h.Call(kDxSetPlaySpeed, {CComVariant(1000)});
  EXPECT_EQ(h.Status(kDxStatusPlayState), kDxPlaying);
  h.Call(kDxPlayChapter, {CComVariant(1)});
  EXPECT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusChapter) == 1; }, 10000));
  // Pause and play.
  h.Call(kDxPause);
  EXPECT_EQ(h.Status(kDxStatusPlayState), kDxPaused);
  h.Call(kDxPlay);
  EXPECT_EQ(h.Status(kDxStatusPlayState), kDxPlaying);
  // The title menu again; its second button plays title 2.
  h.Call(kDxShowMenu, {CComVariant(1)});
  ASSERT_TRUE(WaitForMenu());
  h.Call(kDxMenuDown);
  h.WaitForPicture([](const DravionXPicture& p) { return IsYellow(ControlHarness::Pixel(p, 200, 330)); }, 5000);
  h.Call(kDxMenuSelect);
  EXPECT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusTitle) == 2; }, 10000));
  h.Call(kDxStop);
  EXPECT_EQ(h.Status(kDxStatusPlayState), kDxStopped);
}

TEST_F(DravionXPlayback, StreamsSoundVolumeMuteSubtitleAndSnapshot) {
  Open(TestDvdDisc().folder);
  ASSERT_TRUE(WaitForMenu());
  h.Call(kDxPlayTitle, {CComVariant(2)});
  ASSERT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusTitle) == 2; }, 10000));
  ASSERT_EQ(h.Int(kDxGetAudioStreamCount), 2);
  EXPECT_EQ(h.Text(kDxGetAudioStreamName, {CComVariant(0)}), "English (AC3 2ch)");
  EXPECT_EQ(h.Text(kDxGetAudioStreamName, {CComVariant(1)}), "German (AC3 2ch)");
  ASSERT_EQ(h.Int(kDxGetSubtitleStreamCount), 2);
  EXPECT_EQ(h.Text(kDxGetSubtitleStreamName, {CComVariant(0)}), "Off");
  EXPECT_EQ(h.Text(kDxGetSubtitleStreamName, {CComVariant(1)}).substr(0, 8), "English ");

  // The first stream's 440 Hz at the monitor, then the second's 880 Hz.
  ASSERT_TRUE(daemon.StartRecording());
  auto toneNow = [&](double hz) {
    return h.WaitFor(
        [&] {
          const auto samples = daemon.Recorded();
          const std::size_t frames = samples.size() / 2;
          return frames > 9600 && std::abs(ToneFrequency(samples, frames - 4800, 4800) - hz) < 20;
        },
        8000);
  };
  EXPECT_TRUE(toneNow(440.0));
  h.Call(kDxSelectAudioStream, {CComVariant(1)});
  EXPECT_TRUE(toneNow(880.0));
  h.Call(kDxSelectAudioStream, {CComVariant(0)});
  EXPECT_TRUE(toneNow(440.0));
  EXPECT_TRUE(h.sink.Saw(kDxEventAudioStream));

  // Title 3's LPCM is converted: its 660 Hz reaches the monitor.
  h.Call(kDxPlayTitle, {CComVariant(3)});
  ASSERT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusTitle) == 3; }, 10000));
  EXPECT_EQ(h.Text(kDxGetAudioStreamName, {CComVariant(0)}), "English (LPCM 2ch)");
  EXPECT_TRUE(toneNow(660.0));
  h.Call(kDxPlayTitle, {CComVariant(2)});
  ASSERT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusTitle) == 2; }, 10000));
  EXPECT_TRUE(toneNow(440.0));

  // Volume 8 of 16 is half the level: -6 dB at the server.
  h.Call(kDxSetVolume, {CComVariant(8)});
  EXPECT_EQ(h.Int(kDxGetVolume), 8);
  EXPECT_NE(daemon.Pactl("list sink-inputs").find("-6.02 dB"), std::string::npos);
  h.Call(kDxToggleMute);
  EXPECT_EQ(h.Status(kDxStatusMute), 1);
  h.Call(kDxToggleMute);
  EXPECT_EQ(h.Status(kDxStatusMute), 0);
  EXPECT_TRUE(h.WaitFor([&] { return h.sink.Saw(kDxEventVolume) && h.sink.Saw(kDxEventMute); }, 2000));

  // The subtitle: red over the lower part of the picture (1 s to 15 s).
  h.Call(kDxSelectSubtitleStream, {CComVariant(0)});
  EXPECT_TRUE(h.WaitForPicture(
      [](const DravionXPicture& p) {
        const auto px = ControlHarness::Pixel(p, 360, 475);
        return px[2] > 180 && px[1] < 80 && px[0] < 80;
      },
      10000));

  // Two snapshots in the same second never share a name.
  const fs::path shots = corvala::testing::MakeTempDir("shots");
  h.Call(kDxSaveSnapshot, {CComVariant(shots.string())});
  ASSERT_EQ(h.last, S_OK);
  const std::string first = h.Text(kDxGetSnapshotFileName);
  h.Call(kDxSaveSnapshot, {CComVariant(shots.string())});
  const std::string second = h.Text(kDxGetSnapshotFileName);
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(fs::path(first).filename().string().substr(0, 4), "DVD_");
  EXPECT_EQ(fs::path(first).extension(), ".jpg");
}

TEST_F(DravionXPlayback, ResumeModeKeepsEachDiscsTitleAndTimeAndRepeatHoldsTheChapter) {
  const fs::path settings = corvala::testing::MakeTempDir("settings");
  SetDravionXSettingsFolder(settings.string());
  {
    ControlHarness first;
    first.Call(kDxSetResumeMode, {CComVariant(1)});
    EXPECT_EQ(first.Int(kDxGetResumeMode), 1);
    first.Call(kDxSetSourcePath, {CComVariant(TestDvdDisc().iso.string())});
    ASSERT_TRUE(first.Call(kDxOpenDisc).boolVal);
    first.Call(kDxPlay);
    first.Call(kDxPlayTitle, {CComVariant(1)});
    ASSERT_TRUE(first.WaitFor([&] { return first.Status(kDxStatusTitle) == 1; }, 10000));
    first.Call(kDxPlayAtTime, {CComVariant(15)});
    ASSERT_TRUE(first.WaitFor([&] { return first.sink.totals.size() > 0 && first.Status(kDxStatusChapter) == 2; },
                              10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.Call(kDxStop);
  }
  std::ifstream in(settings / "DvdResume.cfg");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[CORVALA_TEST]"), std::string::npos) << text;
  EXPECT_NE(text.find("Title=1"), std::string::npos) << text;
  EXPECT_NE(text.find("Time=1"), std::string::npos) << text;

  // A new control in resume mode starts there instead of at the menu.
  ControlHarness second;
  second.Call(kDxSetResumeMode, {CComVariant(1)});
  second.Call(kDxSetSourcePath, {CComVariant(TestDvdDisc().iso.string())});
  ASSERT_TRUE(second.Call(kDxOpenDisc).boolVal);
  second.Call(kDxPlay);
  EXPECT_TRUE(second.WaitForPicture(
      [](const DravionXPicture& p) {
        const int n = corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height);
        return n >= 350 && n < 450;
      },
      10000));
  EXPECT_EQ(second.Status(kDxStatusTitle), 1);

  // Repeat chapter: the end of chapter 1 goes back to its start.
  second.Call(kDxSetRepeatMode, {CComVariant(1)});
  EXPECT_EQ(second.Status(kDxStatusRepeat), 1);
  second.Call(kDxPlayChapter, {CComVariant(1)});
  ASSERT_TRUE(second.WaitFor([&] { return second.Status(kDxStatusChapter) == 1; }, 10000));
  second.Call(kDxPlayAtTime, {CComVariant(9)});
  EXPECT_TRUE(second.WaitForPicture(
      [](const DravionXPicture& p) {
        const int n = corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height);
        return n >= 0 && n < 100;
      },
      10000));
  EXPECT_EQ(second.Status(kDxStatusChapter), 1);
  second.Call(kDxSetRepeatMode, {CComVariant(0)});
  second.Call(kDxStop);
  SetDravionXSettingsFolder("");
}

TEST_F(DravionXPlayback, EjectEmptiesAnImageDriveAndDamagedCopiesEndCleanly) {
  bool ejected = false;
  SetDravionXDrives({[] { return std::vector<std::string>{"E:"}; },
                     [&](const std::string& name) {
                       return name == "E:" && !ejected ? TestDvdDisc().iso.string() : std::string();
                     },
                     [&](const std::string&) { return ejected = true; }});
  Open("E:");
  ASSERT_TRUE(WaitForMenu());
  h.Call(kDxEject);
  EXPECT_TRUE(ejected);
  EXPECT_EQ(h.Status(kDxStatusPlayState), -1);
  EXPECT_EQ(h.Int(kDxCheckSource, {CComVariant("E:")}), -1);
  SetDravionXDrives({});

  // A copy whose title VOB is cut short plays to the cut and stops.
  const fs::path cut = corvala::testing::MakeTempDir("cut");
  fs::copy(TestDvdDisc().folder, cut, fs::copy_options::recursive);
  fs::resize_file(cut / "VIDEO_TS" / "VTS_02_1.VOB", 1 << 20);
  Open(cut);
  ASSERT_TRUE(WaitForMenu());
  h.Call(kDxPlayTitle, {CComVariant(2)});
  EXPECT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusPlayState) == kDxStopped || h.Status(kDxStatusMenu) > 0; },
                        20000));

  // A copy whose manager information is garbled is no source.
  const fs::path flipped = corvala::testing::MakeTempDir("flipped");
  fs::copy(TestDvdDisc().folder, flipped, fs::copy_options::recursive);
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
    std::fstream f(flipped / "VIDEO_TS" / name, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0x20; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_EQ(h.Int(kDxCheckSource, {CComVariant(flipped.string())}), -1);
  h.Call(kDxSetSourcePath, {CComVariant(flipped.string())});
  EXPECT_FALSE(h.Call(kDxOpenDisc).boolVal);
  h.Call(kDxPlay);
  EXPECT_EQ(h.Status(kDxStatusPlayState), -1);
}

}  // namespace

namespace {

TEST(DvdPlayerThreads, ShutdownEndsBothThreadsAndSilencesEvents) {
  int events = 0;
  auto player = CDvdPlayer::Create([&events](int, std::vector<CComVariant>) { ++events; });
  player->SetVolume(4);
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(player->Shutdown());
  player->SetVolume(5);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(player.use_count(), 1);  // the threads let go of it
}

// The test disc starts on a menu that holds its picture until the user
// acts; a title chosen from the title list then plays (the navigator left
// reporting the menu's still in the new title stopped playback for good).
TEST(DvdPlayerStill, ATitleChosenWhileTheMenuHoldsItsStillPlays) {
  if (!TestDvdDisc().Made()) GTEST_SKIP() << TestDvdDisc().why;
  auto player = CDvdPlayer::Create([](int, std::vector<CComVariant>) {});
  ASSERT_TRUE(player->Open(TestDvdDisc().folder.string(), ""));
  player->Play();
  const auto waitFor = [](const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(corvala::testing::PatientMs(ms));
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  ASSERT_TRUE(waitFor([&] { return player->InStill(); }, 10000));
  ASSERT_TRUE(player->PlayTitle(1));
  EXPECT_TRUE(waitFor(
      [&] {
        DravionXPicture p;
        player->GetPicture(&p);
        return corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height) >= 0;
      },
      10000));
  EXPECT_EQ(player->Status(kDxStatusTitle), 1);
  EXPECT_FALSE(player->InStill());
  EXPECT_TRUE(player->Shutdown());
}

}  // namespace

namespace {

TEST(DravionXDriveTable, AnImageRegisteredAsADrivePlaysAndEjectTakesItOut) {
  const auto& disc = TestDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  const CDriveModel model(corvala::testing::WriteTempFile("mounts_dvd", "/dev/sda1 / ext4 rw 0 0\n").string(),
                          "/nonexistent");
  auto table = std::make_shared<COpticalDriveTable>();
  const int letter = table->RegisterImage(model, disc.iso.string());
  ASSERT_NE(letter, 0);
  const std::string name = std::string(1, static_cast<char>(letter)) + ":";
  SetDravionXDrives(DravionXDrivesOver(table));
  ControlHarness h;
  EXPECT_EQ(h.Int(kDxGetDriveCount), 1);
  EXPECT_EQ(h.Text(kDxGetDriveName, {CComVariant(0)}), name);
  EXPECT_EQ(h.Int(kDxCheckSource, {CComVariant(name)}), 0);
  h.Call(kDxSetSourcePath, {CComVariant(name)});
  ASSERT_TRUE(h.Call(kDxOpenDisc).boolVal);
  EXPECT_EQ(h.Int(kDxGetTitleCount, {CComVariant(true)}), 3);
  h.Call(kDxEject);
  EXPECT_EQ(table->FindDrive(letter), nullptr);
  EXPECT_EQ(h.Int(kDxGetDriveCount), 0);
  EXPECT_EQ(h.Int(kDxCheckSource, {CComVariant(name)}), -1);
  EXPECT_EQ(h.Status(kDxStatusPlayState), -1);
  SetDravionXDrives({});
}

// A folder made as users make one (ffmpeg -target pal-dvd, dvdauthor) whose
// title starts with video packets that carry no time stamp: its menu shows
// and takes the mouse (the highlight follows the pointer, a click runs the
// button under it, a point outside every button does nothing), every new
// picture wakes the container, also with no event to deliver, and the
// title shows its pictures from its first frame on, each as ffmpeg
// decodes it, with its tone at the sound server.
TEST_F(DravionXPlayback, AStamplessStartFolderShowsItsMenuByMouseAndItsPicturesWithSound) {
  const auto& disc = corvala::testing::StamplessStartDvdDisc();
  if (!disc.Made()) GTEST_SKIP() << disc.why;
  ASSERT_TRUE(daemon.StartRecording());
  EXPECT_EQ(h.Int(kDxCheckSource, {CComVariant(disc.folder.string())}), 8);
  Open(disc.folder);
  ASSERT_TRUE(WaitForMenu()) << "the menu with its first button highlighted";
  // The pointer over the second button moves the highlight there: a new
  // picture, which wakes the container although no event is queued.
  h.control->DeliverEvents();
  const int wakes = h.wakes;
  const std::size_t events = [&] {
    std::lock_guard<std::mutex> lock(h.sink.mutex);
    return h.sink.ids.size();
  }();
  const std::uint64_t serial = h.Picture().serial;
  EXPECT_EQ(h.control->PointerAt(700, 500, false), S_FALSE);
  EXPECT_EQ(h.control->PointerAt(200, 330, false), S_OK);
  EXPECT_GT(h.wakes.load(), wakes);
  EXPECT_GT(h.Picture().serial, serial);
  h.control->DeliverEvents();
  {
    std::lock_guard<std::mutex> lock(h.sink.mutex);
    EXPECT_EQ(h.sink.ids.size(), events) << "the picture came with an event";
  }
  EXPECT_TRUE(IsYellow(ControlHarness::Pixel(h.Picture(), 200, 330)));
  EXPECT_FALSE(IsYellow(ControlHarness::Pixel(h.Picture(), 200, 130)));
  // A click outside the buttons runs nothing; one on the second runs it:
  // title 1 from chapter 2 (3 s in: frame 75 on).
  EXPECT_EQ(h.control->PointerAt(500, 230, true), S_FALSE);
  EXPECT_GT(h.Status(kDxStatusMenu), 0);
  EXPECT_EQ(h.control->PointerAt(150, 320, true), S_OK);
  ASSERT_TRUE(h.WaitFor([&] { return h.Status(kDxStatusTitle) == 1 && h.Status(kDxStatusChapter) == 2; }, 10000));
  EXPECT_TRUE(h.WaitForPicture(
      [](const DravionXPicture& p) {
        const int n = corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height);
        return n >= 75 && n < corvala::testing::kStamplessFrames;
      },
      10000));

  // The title from its start: the frames without time stamps show first,
  // then the rest in order, to the title's end.
  h.Call(kDxPlayTitle, {CComVariant(1)});
  // Pictures of the title's new start have later serials.
  const std::uint64_t before = h.Picture().serial;
  std::vector<int> seen;
  DravionXPicture kept;
  // Fetched as the window fetches: into the picture it holds, which the
  // control leaves alone until a new picture is on show.
  DravionXPicture held;
  h.WaitFor(
      [&] {
        if (!h.control->GetPicture(&held)) return false;
        const DravionXPicture& p = held;
        if (p.serial <= before) return false;
        const int n = corvala::testing::ReadPaintedFrameNumber(p.bgra.data(), p.width, p.height);
        if (n >= 0 && (seen.empty() || n != seen.back())) {
          seen.push_back(n);
          if (n >= 40 && kept.bgra.empty()) kept = p;
        }
        return n >= corvala::testing::kStamplessFrames - 10;
      },
      30000);
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(seen.front(), corvala::testing::kStamplessUnstampedFrames) << "the first pictures were not shown";
  EXPECT_GE(seen.back(), corvala::testing::kStamplessFrames - 10);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.size(), 20u);
  // A picture is the frame ffmpeg decodes at its number.
  ASSERT_FALSE(kept.bgra.empty());
  const int number = corvala::testing::ReadPaintedFrameNumber(kept.bgra.data(), kept.width, kept.height);
  const auto reference = FfmpegFrame(disc.folder / "VIDEO_TS" / "VTS_01_1.VOB", number);
  EXPECT_LT(MeanDifferenceToFfmpeg(kept.bgra, reference), 6.0) << "frame " << number;
  // The title's tone reached the sound server.
  const auto samples = daemon.Recorded();
  bool tone = false;
  for (std::size_t at = 0; at + 4800 <= samples.size() / 2 && !tone; at += 4800)
    tone = std::abs(ToneFrequency(samples, at, 4800) - corvala::testing::kStamplessToneHz) < 20;
  EXPECT_TRUE(tone);
}

}  // namespace
