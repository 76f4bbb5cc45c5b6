// The DV camcorder window on the packed skin and the pattern test device
// (offscreen): the button tables by device mode, recordings at a fixed
// local time into .mpg and .avi files probed with ffprobe, snapshots and
// their names, CaptureTo 1, Stop in camera mode, the same device picked
// twice, a device removed during a recording, a second recording in the
// same second, a device held elsewhere, a failed start and a failed
// snapshot, the bounded wait for the writer and the volume steps.

#include "capture/camera/dv_camcorder_wnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/base/av_control_wrapper.h"
#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/av_devices.h"
#include "components/capture/device_lock.h"
#include "idl/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;

// Each name serves twice: SetUp registers a pattern device under it, and Pick gives it to the
// window to find that device again.
constexpr char kDvTapeDevice[] = "DV tape camcorder";
constexpr char kDvCameraDevice[] = "DV camera-mode camcorder";
constexpr char kDvUsbDevice[] = "USB capture stick";
constexpr char kDvMpegDevice[] = "MPEG camcorder";

// tm_year counts from 1900 and tm_mon from 0, so this is 2024-03-05 07:08:09, which names
// recordings "AV20240305_070809" and snapshots "20240305_070809". The clock stands still, so a
// second file in the same test runs into the first one's name.
std::tm DvTestTime() {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_hour = 7;
  time.tm_min = 8;
  time.tm_sec = 9;
  return time;
}

// Stands in for the program around the window. Requests are logged in public lists and counters,
// and answers come from public fields, so a test sets the fields before it sends a command and
// reads the logs afterwards.
class CDvTestHost : public IDVCamcorderHost {
 public:
  std::string CaptureVideoFolder() override { return videoFolder; }
  std::string CapturePictureFolder() override { return pictureFolder; }
  void AddFileToLibrary(const std::string& file) override { library.push_back(file); }
  void ShowMessage(UINT id) override { messages.push_back(id); }
  std::tm LocalTime() override { return DvTestTime(); }
  // The free space comes from a field, so a test can play a nearly full drive without filling one.
  void RefreshFreeSpace(CCaptureSettings& settings) override { settings.FreeBytes = freeBytes; }
  // Acts as OK when sheetVolume is 0 or more and as Cancel when it is negative. The settings are
  // touched only for OK, and the control is noted in both cases.
  bool RunSettingsSheet(CWindow*, CCaptureSettings& edited, CAVControl* control, const CCaptureProfiles&) override {
    ++sheets;
    sheetControl = control;
    if (sheetVolume >= 0) edited.RecordVolume = sheetVolume;
    return sheetVolume >= 0;
  }
  // The calls are kept in order, so the last entry tells whether the screen saver is allowed now.
  void AllowScreenSaver(bool allow) override { screenSaver.push_back(allow); }
  void ShowLeftTree() override { ++leftTreeRequests; }
  int LoadProfiles(CCaptureProfiles& profiles) override {
    return profiles.Load(CORVALA_PROFILES_DIR, CORVALA_PROFILES_DIR);
  }

  std::string videoFolder;
  std::string pictureFolder;
  std::vector<std::string> library;
  std::vector<UINT> messages;
  std::vector<bool> screenSaver;
  // 100 GiB, ample for the short test recordings. The ull suffix matters, because the shifted
  // value does not fit into 32 bits.
  ULONGLONG freeBytes = 100ull << 30;
  int sheets = 0;
  int leftTreeRequests = 0;
  CAVControl* sheetControl = nullptr;
  // The volume the sheet sets before OK; -1: the sheet is cancelled.
  int sheetVolume = -1;
};

// The program's operations with a log of the names recordings start with;
// `acceptEmptyName` records nothing for an empty name (a recording the
// control writes where it chooses), `failStart` refuses every start.
class CLoggingOps : public IDVCaptureOps {
 public:
  // Name and profile are logged before anything is decided, so a refused start still shows what
  // the window chose. failStart is looked at first and therefore wins over acceptEmptyName.
  HRESULT StartRecord(IAvControl* control, const CCaptureProfile* profile, const std::string& file) override {
    started.push_back(file);
    // A missing profile is logged as an empty string, which keeps this list in step with the list
    // of names.
    profiles.push_back(profile != nullptr ? profile->GetName() : std::string());
    if (failStart) return E_FAIL;
    if (file.empty() && acceptEmptyName) return S_OK;
    return m_real->StartRecord(control, profile, file);
  }
  // While neverFinishes is set, the answer is 7 and the real control is not stopped. A slow writer
  // gets that answer for the first stop only: m_slowSince is set then, and the next stop goes
  // through to the real control.
  HRESULT Stop(IAvControl* control) override {
    ++stops;
    if (neverFinishes) return 7;
    if (slowWriter && !m_slowSince) {
      m_slowSince = std::chrono::steady_clock::now();
      return 7;
    }
    return m_real->Stop(control);
  }
  // The window asks this while it waits for the writer. The answer is a fixed 50 for a stuck
  // writer, a value computed from the clock for a slow one, and otherwise the real control's own.
  HRESULT RecordPercent(IAvControl* control, int* percent) override {
    // The member is emptied before the callback runs. The callback pumps messages, and a nested
    // call arriving here must not start it a second time.
    if (onFirstPercent) std::exchange(onFirstPercent, nullptr)();
    if (neverFinishes) {
      *percent = 50;
      return S_OK;
    }
    if (m_slowSince) {
      // Taken out of the member first as well, because the callback feeds an event back into the
      // window while the wait is still going on.
      if (whileWriting) std::exchange(whileWriting, nullptr)();
      // 20 more every 300 ms: done after 1.5 s.
      const auto steps = (std::chrono::steady_clock::now() - *m_slowSince) / std::chrono::milliseconds(300);
      *percent = static_cast<int>(std::min<std::int64_t>(100, 20 * steps));
      // Set when the window itself has been told 100, so it proves that the window kept asking
      // until the end.
      if (*percent == 100) slowWriterDone = true;
      return S_OK;
    }
    return m_real->RecordPercent(control, percent);
  }
  HRESULT GrabStill(IAvControl* control, std::vector<std::uint8_t>* dib) override {
    return m_real->GrabStill(control, dib);
  }

  std::vector<std::string> started;
  std::vector<std::string> profiles;
  // Run on the first look at the writer's progress (inside the window's
  // wait for the writer).
  std::function<void()> onFirstPercent;
  int stops = 0;
  bool acceptEmptyName = false;
  bool failStart = false;
  bool neverFinishes = false;
  // The first stop leaves a writer whose percent moves slowly to 100
  // (`slowWriterDone` once it was seen there).
  bool slowWriter = false;
  bool slowWriterDone = false;
  // Run once while the slow writer is waited for, as an event the control
  // queued meanwhile is dispatched then.
  std::function<void()> whileWriting;

 private:
  // The program's own operations, which receive the calls that no flag intercepts.
  std::unique_ptr<IDVCaptureOps> m_real = MakeDVCaptureOps();
  // Empty until the first slow stop. It then holds the start of the drain and also marks that the
  // busy answer has been given.
  std::optional<std::chrono::steady_clock::time_point> m_slowSince;
};

// Runs a shell command and returns what it wrote to standard output, gathered in pieces of up to
// 4096 bytes. The result is empty when the command cannot be started or prints nothing.
std::string DvCommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// codec_name and sample_rate of the file's first stream of a kind.
std::map<std::string, std::string> DvProbe(const std::string& file, const char* stream) {
  // Asks for bare "key=value" lines without section wrappers. The quotes keep a path with spaces
  // in one argument.
  const std::string text = DvCommandOutput(std::string("ffprobe -v error -select_streams ") + stream +
                                           " -show_entries stream=codec_name,sample_rate -of default=nw=1 '" + file +
                                           "'");
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  // Splits the text into lines and each line at its first "=", so "codec_name=dvvideo" becomes the
  // entry codec_name with the value dvvideo. Lines without "=" are passed over, and a last line
  // without a line break is still read.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return values;
}

// Gives each test a shown window in an 800 x 520 parent, four registered pattern devices and a
// logging layer over the capture operations. No device is open yet; a test opens one with Pick and
// then works through window messages.
class DvCamcorderWndTest : public ::testing::Test {
 protected:
  // The order matters: skin and control factory come first, then the devices, then the enumeration
  // that has to find them, and last the window that uses all of these.
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    // Each opening asks this factory for a control. Tests that need a special control replace it
    // before they call Pick.
    SetAvControlFactory([](std::shared_ptr<IAvControl>* out) {
      *out = std::shared_ptr<IAvControl>(CreateAvCaptureControl());
      return S_OK;
    });
    PatternDeviceOptions tape;
    tape.kind = 1;
    tape.transport = true;
    RegisterTestDevice(kDvTapeDevice, tape);
    PatternDeviceOptions camera;
    // The same kind as the tape but without a transport, which the window takes as a camcorder in
    // camera mode.
    camera.kind = 1;
    // The moniker is kept because the test of a device held elsewhere needs its lock id.
    m_cameraMoniker = RegisterTestDevice(kDvCameraDevice, camera);
    PatternDeviceOptions usb;
    usb.kind = kAvDeviceKindUsb;
    RegisterTestDevice(kDvUsbDevice, usb);
    PatternDeviceOptions mpeg;
    mpeg.kind = 1;
    mpeg.mpegStream = true;
    RegisterTestDevice(kDvMpegDevice, mpeg);
    const fs::path root = corvala::testing::MakeTempDir("dv_window");
    // The two folders are named but not made. The snapshot test that must fail relies on this when
    // it puts a file in the picture folder's place.
    m_host.videoFolder = (root / "Video").string();
    m_host.pictureFolder = (root / "Pictures").string();
    ASSERT_EQ(m_devices.Enumerate(kAvDeviceMaskAll), S_OK);
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    m_wnd = std::make_unique<CDVCamcorderWnd>(m_host);
    ASSERT_TRUE(m_wnd->CreateInPane(&m_parent, RECT{0, 0, 800, 520}));
    m_wnd->ShowInPane();
    auto ops = std::make_unique<CLoggingOps>();
    // The window takes ownership two lines below, so this plain pointer is valid only as long as
    // m_wnd holds these operations.
    m_ops = ops.get();
    m_wnd->SetCaptureOps(std::move(ops));
  }

  // The window goes first because it may still hold an open control on one of the devices. Only
  // then are its parent, the factory and the devices taken away.
  void TearDown() override {
    m_wnd.reset();
    m_parent.DestroyWindow();
    SetAvControlFactory(nullptr);
    for (const char* name : {kDvTapeDevice, kDvCameraDevice, kDvUsbDevice, kDvMpegDevice}) UnregisterTestDevice(name);
  }

  // The name has to be set first: SetDevice is the step that opens, and it looks for that name in
  // the list.
  void Pick(const char* name) {
    m_wnd->SetDeviceName(name);
    m_wnd->SetDevice(&m_devices);
  }

  // Null when no device is open, which PumpPictures checks before it uses the result.
  CAvCaptureControl* Capture() const { return dynamic_cast<CAvCaptureControl*>(m_wnd->GetCurrentControl()); }

  // Lets the device deliver pictures into the recording.
  void PumpPictures(int count) {
    CAvCaptureControl* capture = Capture();
    ASSERT_NE(capture, nullptr);
    // Counting from the present number makes the helper usable several times in one test. A failed
    // ASSERT here leaves the helper only, and the calling test goes on.
    const std::int64_t start = capture->FramesDelivered();
    ASSERT_TRUE(PumpUntil([&] { return capture->FramesDelivered() >= start + count; }));
  }

  // A button that does not exist counts as disabled, so a test that expects false does not need
  // the button to be there.
  bool Enabled(const char* name) const {
    CGraphButton* button = m_wnd->GetButton(name);
    return button != nullptr && button->IsWindowEnabled();
  }

  bool Checked(const char* name) const {
    CGraphButton* button = m_wnd->GetButton(name);
    return button != nullptr && button->GetCheck();
  }

  // The window works with this object for its whole life, so it is declared before m_wnd and
  // destroyed after it.
  CDvTestHost m_host;
  CAvDevices m_devices;
  CWindow m_parent;
  std::unique_ptr<CDVCamcorderWnd> m_wnd;
  CLoggingOps* m_ops = nullptr;
  std::shared_ptr<CAvDeviceMoniker> m_cameraMoniker;
};

TEST_F(DvCamcorderWndTest, ButtonsFollowTheDeviceMode) {
  struct Row {
    const char* device;
    // The expected enabled state of the buttons. The rows share one window, so each pick also
    // shows that nothing is left over from the device before.
    bool playPause, stop, rewind, forward, snapshot, record;
    int kind;
    bool cameraMode;
  } rows[] = {
      // A tape at stop: transport on, snapshot and record off.
      {kDvTapeDevice, true, true, true, true, false, false, kDvKindCamcorder, false},
      // Camera mode: no transport, snapshot and record on.
      {kDvCameraDevice, false, false, false, false, true, true, kDvKindCamcorder, true},
      // A USB capture device: no transport either.
      {kDvUsbDevice, false, false, false, false, true, true, kDvKindUsbCapture, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    Pick(row.device);
    ASSERT_NE(m_wnd->GetCurrentControl(), nullptr);
    EXPECT_EQ(m_wnd->GetDeviceKind(), row.kind);
    EXPECT_EQ(m_wnd->IsCameraMode(), row.cameraMode);
    EXPECT_EQ(Enabled("DVPlayPause"), row.playPause);
    EXPECT_EQ(Enabled("Stop"), row.stop);
    EXPECT_EQ(Enabled("FastBackward"), row.rewind);
    EXPECT_EQ(Enabled("FastForward"), row.forward);
    EXPECT_EQ(Enabled("SnapShot"), row.snapshot);
    EXPECT_EQ(Enabled("Record"), row.record);
    // These hold in all three modes: settings can be opened, Play is not checked, and the preview
    // runs.
    EXPECT_TRUE(Enabled("Setting"));
    EXPECT_FALSE(Checked("DVPlayPause"));
    EXPECT_TRUE(m_wnd->IsPreviewRunning());
  }
  EXPECT_TRUE(m_host.messages.empty());
}

TEST_F(DvCamcorderWndTest, PlayOnTheTapeChecksPlayPauseAndOffersRecording) {
  Pick(kDvTapeDevice);
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportStopped);
  // One command serves both Play and Pause, and the tape's present state decides which. That is
  // why the same message gives Playing here and Paused further down.
  m_wnd->SendMessage(WM_COMMAND, kDvCmdPlayPauseButton, 0);
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportPlaying);
  EXPECT_TRUE(Checked("DVPlayPause"));
  EXPECT_EQ(m_wnd->GetButton("DVPlayPause")->GetToolTipId(), static_cast<int>(kIdsPause));
  // For a tape, snapshot and recording become available with playback; at stop they are off, as
  // the table test shows.
  EXPECT_TRUE(Enabled("SnapShot"));
  EXPECT_TRUE(Enabled("Record"));
  // Pause freezes the tape; fast forward and rewind wind it; Stop stops it.
  m_wnd->SendMessage(WM_COMMAND, kDvCmdPlayPauseButton, 0);
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportPaused);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdFastForwardButton, 0);
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportFastForward);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRewindButton, 0);
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportRewind);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdStopButton, 0);
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportStopped);
  EXPECT_FALSE(Checked("DVPlayPause"));
}

TEST_F(DvCamcorderWndTest, RecordingsAreNamedAfterTheLocalTimeAndProbeAsTheirFormat) {
  if (!corvala::testing::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  Pick(kDvCameraDevice);
  struct Case {
    // Format 1 gives an .mpg file with MPEG-2 video and format 0 an .avi file with DV video. The
    // sound is expected at 48000 Hz in both.
    int videoFormat;
    const char* name;
    const char* videoCodec;
  } cases[] = {{1, "AV20240305_070809.mpg", "mpeg2video"}, {0, "AV20240305_070809.avi", "dvvideo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_wnd->GetSettings()->VideoFormat = c.videoFormat;
    // Set again in each pass because starting a recording can write another profile id into the
    // settings.
    m_wnd->GetSettings()->ProfileId = 16;
    m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
    ASSERT_TRUE(m_wnd->IsRecording());
    const std::string file = (fs::path(m_host.videoFolder) / c.name).string();
    EXPECT_EQ(m_wnd->GetRecordedFile(), file);
    EXPECT_FALSE(Enabled("Record"));
    EXPECT_TRUE(Enabled("Stop"));
    // Pictures have to reach the writer before the stop, or there would be no stream to probe.
    PumpPictures(50);
    // Record again ends the recording and adds the file.
    m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
    EXPECT_FALSE(m_wnd->IsRecording());
    ASSERT_FALSE(m_host.library.empty());
    EXPECT_EQ(m_host.library.back(), file);
    EXPECT_TRUE(Enabled("Record"));
    EXPECT_FALSE(Enabled("Stop"));
    const auto video = DvProbe(file, "v:0");
    const auto audio = DvProbe(file, "a:0");
    // The maps are const, so at() is the way in, and it throws for a missing key. The count check
    // turns a missing stream into an empty string and thus into an ordinary failed comparison.
    EXPECT_EQ(video.count("codec_name") ? video.at("codec_name") : "", c.videoCodec);
    EXPECT_EQ(audio.count("sample_rate") ? audio.at("sample_rate") : "", "48000");
  }
}

TEST_F(DvCamcorderWndTest, ASecondRecordingInTheSameSecondGetsASuffix) {
  Pick(kDvCameraDevice);
  m_wnd->GetSettings()->VideoFormat = 1;
  // Both recordings start at the same fixed time, so the second finds its name taken. The suffix
  // goes before the extension.
  for (const char* name : {"AV20240305_070809.mpg", "AV20240305_070809_2.mpg"}) {
    m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
    ASSERT_TRUE(m_wnd->IsRecording());
    EXPECT_EQ(fs::path(m_wnd->GetRecordedFile()).filename(), name);
    PumpPictures(10);
    m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  }
  ASSERT_EQ(m_host.library.size(), 2u);
  EXPECT_NE(m_host.library[0], m_host.library[1]);
  // Both files must have content, which shows that the second recording did not simply take over
  // the first one's file.
  EXPECT_GT(fs::file_size(m_host.library[0]), 0u);
  EXPECT_GT(fs::file_size(m_host.library[1]), 0u);
}

TEST_F(DvCamcorderWndTest, StopInCameraModeEndsTheRecordingAddsItAndRestartsThePreview) {
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  PumpPictures(10);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdStopButton, 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_EQ(fs::path(m_host.library[0]).filename(), "AV20240305_070809.mpg");
  // Ending a recording clears its name and its time text, so a test that needs the name reads it
  // while the recording runs.
  EXPECT_TRUE(m_wnd->GetRecordedFile().empty());
  EXPECT_TRUE(m_wnd->GetTimeText().empty());
  ASSERT_NE(Capture(), nullptr);
  EXPECT_TRUE(Capture()->IsPreviewRunning());
  // New pictures must arrive as well, which proves more than the running flag alone.
  PumpPictures(3);
}

TEST_F(DvCamcorderWndTest, CaptureToOneRecordsWithoutANameAndAddsNothing) {
  m_ops->acceptEmptyName = true;
  Pick(kDvCameraDevice);
  // Changed after Pick, because picking a device reads the saved settings.
  m_wnd->GetSettings()->CaptureTo = 1;
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  ASSERT_EQ(m_ops->started.size(), 1u);
  // With CaptureTo 1 the window passes an empty name. It then knows of no file, so nothing is
  // added to the library when the recording stops.
  EXPECT_EQ(m_ops->started[0], "");
  m_wnd->SendMessage(WM_COMMAND, kDvCmdStopButton, 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  EXPECT_TRUE(m_host.library.empty());
}

TEST_F(DvCamcorderWndTest, AUsbCaptureDeviceRecordsIntoAFileEvenWithCaptureToOne) {
  Pick(kDvUsbDevice);
  m_wnd->GetSettings()->CaptureTo = 1;
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  // CaptureTo 1 has no effect for this kind of device, which still gets a named file that is added
  // afterwards.
  EXPECT_EQ(fs::path(m_ops->started.at(0)).filename(), "AV20240305_070809.mpg");
  PumpPictures(5);
  m_wnd->StopRecording();
  EXPECT_EQ(m_host.library.size(), 1u);
}

TEST_F(DvCamcorderWndTest, SnapshotsAreNamedAfterTheSecondAndAdded) {
  Pick(kDvCameraDevice);
  PumpPictures(2);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdSnapshot, 0);
  // The device's own snapshot message does the same as the button. It falls into the same second,
  // so its picture gets the suffix "_2".
  m_wnd->SendMessage(WM_DEVICE_ACTION, 1, 0);
  ASSERT_EQ(m_host.library.size(), 2u);
  EXPECT_EQ(m_host.library[0], (fs::path(m_host.pictureFolder) / "20240305_070809.bmp").string());
  EXPECT_EQ(m_host.library[1], (fs::path(m_host.pictureFolder) / "20240305_070809_2.bmp").string());
  std::ifstream bmp(m_host.library[0], std::ios::binary);
  char magic[2] = {};
  bmp.read(magic, 2);
  // A BMP file begins with the two letters BM. The array has no terminating zero, so the length is
  // given.
  EXPECT_EQ(std::string(magic, 2), "BM");
}

TEST_F(DvCamcorderWndTest, ASnapshotThatCannotBeWrittenIsNotAdded) {
  // A file stands where the picture folder should be.
  std::ofstream(m_host.pictureFolder) << "not a folder";
  Pick(kDvCameraDevice);
  PumpPictures(2);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdSnapshot, 0);
  // Neither the library nor GetLastSnapshot may name a picture that was not written.
  EXPECT_TRUE(m_host.library.empty());
  EXPECT_TRUE(m_wnd->GetLastSnapshot().empty());
}

TEST_F(DvCamcorderWndTest, TheSameDevicePickedTwiceIsNotReopened) {
  Pick(kDvCameraDevice);
  IAvControl* first = m_wnd->GetCurrentControl();
  ASSERT_NE(first, nullptr);
  Pick(kDvCameraDevice);
  // A new control could by chance have the old address, so the number of openings is checked
  // besides the pointer.
  EXPECT_EQ(m_wnd->GetOpenCount(), 1);
  EXPECT_EQ(m_wnd->GetCurrentControl(), first);
  EXPECT_NE(m_wnd->GetVideoWindow(), nullptr);
  // Another device closes the first and opens itself.
  Pick(kDvTapeDevice);
  EXPECT_EQ(m_wnd->GetOpenCount(), 2);
}

TEST_F(DvCamcorderWndTest, ADeviceRemovedDuringARecordingHidesTheWindowAndKeepsTheFile) {
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  // Read before the device goes, because the window forgets the name once the recording has ended.
  const std::string file = m_wnd->GetRecordedFile();
  PumpPictures(25);
  UnplugTestDevice(kDvCameraDevice);
  // Losing the device is handled through the message queue, so the test pumps until the window is
  // hidden and the control released.
  ASSERT_TRUE(PumpUntil([&] { return !m_wnd->IsWindowVisible() && m_wnd->GetCurrentControl() == nullptr; }));
  EXPECT_FALSE(m_wnd->IsRecording());
  EXPECT_TRUE(m_wnd->IsDeviceRemoved());
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_EQ(m_host.library[0], file);
  if (corvala::testing::HaveTool("ffprobe")) {
    EXPECT_EQ(DvProbe(file, "v:0")["codec_name"], "mpeg2video");
  }
  // A lost device ends the recording without a message to the user.
  EXPECT_TRUE(m_host.messages.empty());
}

// A window that counts the marker messages posted to it: a marker posted
// after another message has arrived once that message has been handled.
class CDvMarkerWnd : public CWindow {
 public:
  // WM_APP begins the range that Windows leaves to applications, so the marker is not mistaken for
  // a system message.
  static constexpr UINT kMarker = WM_APP + 0x52;
  int seen = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMarker) {
      ++seen;
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// The device goes away while the window waits for the writer after Stop:
// the wait goes on with the control alive, and the close that the loss
// asked for is done once it returned (not dropped).
TEST_F(DvCamcorderWndTest, ADeviceRemovedWhileTheWriterIsAwaitedIsClosedAfterTheWait) {
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  const std::string file = m_wnd->GetRecordedFile();
  PumpPictures(25);
  bool inside = false;
  // Runs inside the Stop command below, while the window waits for its writer. A failed ASSERT
  // leaves only the lambda, so `inside` is set as its last step to prove that the whole body ran.
  m_ops->onFirstPercent = [&] {
    UnplugTestDevice(kDvCameraDevice);
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->IsDeviceRemoved(); }));
    CDvMarkerWnd marker;
    ASSERT_TRUE(marker.Create(nullptr, WS_POPUP, RECT{0, 0, 1, 1}));
    ::PostMessage(marker.GetSafeHwnd(), CDvMarkerWnd::kMarker, 0, 0);
    // The marker was posted after the loss had been noted, so it stands in the queue behind the
    // message that hides the window. Seeing it means that the hide has been handled.
    ASSERT_TRUE(PumpUntil([&] { return marker.seen > 0; }));
    marker.DestroyWindow();
    // The hide has run; the control stays until the wait is over.
    EXPECT_NE(m_wnd->GetCurrentControl(), nullptr);
    inside = true;
  };
  m_wnd->SendMessage(WM_COMMAND, kDvCmdStopButton, 0);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(m_wnd->IsRecording());
  // Only now, with the wait over, may the control be released.
  EXPECT_TRUE(PumpUntil([&] { return !m_wnd->IsWindowVisible() && m_wnd->GetCurrentControl() == nullptr; }));
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_EQ(m_host.library[0], file);
}

TEST_F(DvCamcorderWndTest, ADeviceHeldElsewhereOpensNothingSilently) {
  std::unique_ptr<CDeviceLock> lock;
  // Taking the lock under the device's own id plays another user of the device, so the window
  // cannot open it.
  ASSERT_EQ(CDeviceLock::Acquire(m_cameraMoniker->LockId(), &lock), S_OK);
  Pick(kDvCameraDevice);
  EXPECT_EQ(m_wnd->GetCurrentControl(), nullptr);
  EXPECT_TRUE(m_host.messages.empty());
  lock.reset();
  // The failed pick must not count as the current device, or this second pick would be passed over
  // as a repetition.
  Pick(kDvCameraDevice);
  EXPECT_NE(m_wnd->GetCurrentControl(), nullptr);
}

TEST_F(DvCamcorderWndTest, NoMatchingDeviceOpensNothing) {
  Pick("no such camcorder");
  EXPECT_EQ(m_wnd->GetCurrentControl(), nullptr);
  EXPECT_TRUE(m_host.messages.empty());
  EXPECT_TRUE(m_host.library.empty());
}

TEST_F(DvCamcorderWndTest, ARecordThatDoesNotStartSaysSo) {
  m_ops->failStart = true;
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  // Exactly one message for the refused start, and no file is listed.
  ASSERT_EQ(m_host.messages.size(), 1u);
  EXPECT_EQ(m_host.messages[0], kIdsDvRecordFailed);
  EXPECT_TRUE(m_host.library.empty());
}

TEST_F(DvCamcorderWndTest, TheWaitForTheWriterIsBounded) {
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  const std::string file = m_wnd->GetRecordedFile();
  m_ops->neverFinishes = true;
  // The writer reports 50 again and again, so without a bound the Stop command below would not
  // return. A bound of 20 ms keeps the test short.
  m_wnd->SetWriterWaitBound(std::chrono::milliseconds(20));
  m_wnd->SendMessage(WM_COMMAND, kDvCmdStopButton, 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  // The file stays the user's and is listed.
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_EQ(m_host.library[0], file);
  // Cleared so that a stop during teardown reaches the real control again.
  m_ops->neverFinishes = false;
}

TEST_F(DvCamcorderWndTest, AWriterThatKeepsMovingIsWaitedForPastTheBound) {
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  const std::string file = m_wnd->GetRecordedFile();
  // Each step comes well within the bound, the whole drain takes longer.
  m_ops->slowWriter = true;
  // The percent moves every 300 ms and needs 1500 ms to reach 100. A bound of 1000 ms on the whole
  // wait would cut it off, so the test passes only if the bound starts anew with each change.
  m_wnd->SetWriterWaitBound(std::chrono::milliseconds(1000));
  m_wnd->SendMessage(WM_COMMAND, kDvCmdStopButton, 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  EXPECT_TRUE(m_ops->slowWriterDone);
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_EQ(m_host.library[0], file);
  EXPECT_TRUE(Enabled("Record"));
}

TEST_F(DvCamcorderWndTest, SwitchingDevicesWhileRecordingEndsTheRecordingWithAWarning) {
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  PumpPictures(5);
  // The pick itself ends the recording: one warning is shown, and the file made so far is kept and
  // listed.
  Pick(kDvTapeDevice);
  EXPECT_FALSE(m_wnd->IsRecording());
  ASSERT_EQ(m_host.messages.size(), 1u);
  EXPECT_EQ(m_host.messages[0], kIdsDvModeChangeStopsRecording);
  EXPECT_EQ(m_host.library.size(), 1u);
}

TEST_F(DvCamcorderWndTest, VolumeStepsKeepTheBarWithinItsRange) {
  Pick(kDvCameraDevice);
  CGraphScrollBar* bar = m_wnd->GetVolumeBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetRangeMin(), 0);
  EXPECT_EQ(bar->GetRangeMax(), 100);
  // Close enough to the end that a step would pass 100. The position 3 below does the same at the
  // lower end, where the bar has to stop at 0.
  bar->SetPos(98, FALSE);
  m_wnd->StepVolume(true);
  EXPECT_EQ(bar->GetPos(), 100);
  m_wnd->StepVolume(true);
  EXPECT_EQ(bar->GetPos(), 100);
  bar->SetPos(3, FALSE);
  m_wnd->StepVolume(false);
  EXPECT_EQ(bar->GetPos(), 0);
}

TEST_F(DvCamcorderWndTest, HidingClosesTheDeviceAndGivesTheScreenSaverBack) {
  Pick(kDvCameraDevice);
  ASSERT_NE(m_wnd->GetCurrentControl(), nullptr);
  ASSERT_FALSE(m_host.screenSaver.empty());
  // While a device is open the last request forbids the screen saver; hiding the window has to
  // allow it again.
  EXPECT_FALSE(m_host.screenSaver.back());
  m_wnd->HideInPane();
  EXPECT_EQ(m_wnd->GetCurrentControl(), nullptr);
  EXPECT_EQ(m_wnd->GetVideoWindow(), nullptr);
  EXPECT_TRUE(m_host.screenSaver.back());
  EXPECT_EQ(m_wnd->GetPaneFlag(), 1);
}

TEST_F(DvCamcorderWndTest, TheTapesTimeCodeReachesTheTimeText) {
  Pick(kDvTapeDevice);
  // The sink hands the control's time code to the events; the text is the
  // tape's position.
  ASSERT_TRUE(PumpUntil([&] { return !m_wnd->GetTimeText().empty(); }));
  // Only hours and minutes are compared, because the seconds depend on how long the pumping took.
  EXPECT_EQ(m_wnd->GetTimeText().substr(0, 6), "00:00:");
}

TEST_F(DvCamcorderWndTest, MediaKeysOfTheVideoWindowRunTheWindowsCommands) {
  Pick(kDvCameraDevice);
  CCaptureVideoWnd* video = m_wnd->GetVideoWindow();
  ASSERT_NE(video, nullptr);
  // WM_APPCOMMAND carries its command in the high word of lParam, so 48 becomes 48 << 16 =
  // 3145728.
  const auto key = [](int command) { return static_cast<LPARAM>(static_cast<std::uint32_t>(command) << 16); };
  // Record (48) starts a recording, a second one is not taken while it
  // runs, Stop (13) ends it.
  EXPECT_EQ(m_wnd->SendMessage(WM_APPCOMMAND, 0, key(48)), 1);
  EXPECT_TRUE(m_wnd->IsRecording());
  // 0 means that the key was not taken. The Record button would end the recording at this point,
  // but the key leaves it running.
  EXPECT_EQ(m_wnd->SendMessage(WM_APPCOMMAND, 0, key(48)), 0);
  PumpPictures(5);
  EXPECT_EQ(m_wnd->SendMessage(WM_APPCOMMAND, 0, key(13)), 1);
  EXPECT_FALSE(m_wnd->IsRecording());
  EXPECT_EQ(m_host.library.size(), 1u);
  // Volume up (10) and mute (8).
  m_wnd->GetVolumeBar()->SetPos(50, FALSE);
  EXPECT_EQ(m_wnd->SendMessage(WM_APPCOMMAND, 0, key(10)), 1);
  EXPECT_EQ(m_wnd->GetVolumeBar()->GetPos(), 55);
  EXPECT_EQ(m_wnd->SendMessage(WM_APPCOMMAND, 0, key(8)), 1);
  EXPECT_TRUE(m_wnd->IsMuted());
  EXPECT_TRUE(Checked("Audio"));
}

TEST_F(DvCamcorderWndTest, SettingsOkAppliesTheRecordWithoutReopeningTheSameDevice) {
  Pick(kDvCameraDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdSettings, 0);
  // sheetVolume is still -1, so this first sheet counts as cancelled, though it was opened with
  // the window's current control.
  EXPECT_EQ(m_host.sheets, 1);
  EXPECT_EQ(m_host.sheetControl, m_wnd->GetCurrentWrapper());
  m_host.sheetVolume = 77;
  m_wnd->SendMessage(WM_COMMAND, kDvCmdSettings, 0);
  EXPECT_EQ(m_wnd->GetSettings()->RecordVolume, 77);
  int volume = 0;
  // Read from the open control itself, which shows that the new volume reached it and not just the
  // settings.
  ASSERT_EQ(m_wnd->GetCurrentControl()->GetValue(96, &volume), S_OK);
  EXPECT_EQ(volume, 77);
  EXPECT_EQ(m_wnd->GetOpenCount(), 1);
  // The record was saved: a new pick reads it back.
  CCaptureSettings saved(kCaptureDeviceDV, 1);
  EXPECT_EQ(saved.RecordVolume, 77);
}

TEST_F(DvCamcorderWndTest, ADeviceNotificationEndsTheRecording) {
  Pick(kDvUsbDevice);
  // A USB capture device has no transport, and the window reports it as playing.
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportPlaying);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  PumpPictures(5);
  // This message ends the recording as Stop does, and the file is added.
  m_wnd->SendMessage(WM_DEVICE_NOTIFY, 0, 0);
  EXPECT_FALSE(m_wnd->IsRecording());
  EXPECT_EQ(m_host.library.size(), 1u);
  // A snapshot request during a recording is not taken.
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  m_wnd->SendMessage(WM_DEVICE_ACTION, 1, 0);
  // The count is still 1: a snapshot taken now would have added a second entry.
  EXPECT_EQ(m_host.library.size(), 1u);
  m_wnd->StopRecording();
  EXPECT_EQ(m_host.library.size(), 2u);
}

TEST_F(DvCamcorderWndTest, TheShowLeftButtonAsksForTheTree) {
  // The button does not exist before it is first shown.
  EXPECT_EQ(m_wnd->GetShowLeftButton(), nullptr);
  m_wnd->ShowLeftButton();
  CGraphButton* button = m_wnd->GetShowLeftButton();
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsWindowVisible());
  EXPECT_EQ(button->GetToolTipId(), 12735);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdShowLeft, 0);
  EXPECT_EQ(m_host.leftTreeRequests, 1);
  m_wnd->HideLeftButton();
  EXPECT_FALSE(button->IsWindowVisible());
  EXPECT_FALSE(button->IsWindowEnabled());
  m_wnd->ShowLeftButton();
  // Hiding keeps the button's window, so showing it again gives the same object. The pointer taken
  // above stays usable for that reason.
  EXPECT_EQ(m_wnd->GetShowLeftButton(), button);
  EXPECT_TRUE(button->IsWindowVisible());
}

TEST_F(DvCamcorderWndTest, TheProfileOfARecordingFollowsFormatKindAndStream) {
  m_ops->failStart = true;  // only the choice is looked at
  // For format 0 a DV camera changes profile 16 to 1, and a USB device changes it to 0 and takes
  // the picture size from the combination index. Format 1 keeps 16. A device with an MPEG stream
  // ends up with 7 in both formats.
  struct Case {
    const char* device;
    int videoFormat, profileId, combIndex;
    int expectedId;
    int mpegDevice;
    // The width is in the high word and the height in the low word: 176 x 144 is 176 * 65536 + 144
    // = 11534480.
    int recordSize;  // property 29, 0: not set
  } cases[] = {
      {kDvCameraDevice, 0, 16, 4, 1, 0, 0},
      {kDvUsbDevice, 0, 16, 1, 0, 0, (176 << 16) | 144},
      {kDvUsbDevice, 0, 16, 9, 0, 0, (320 << 16) | 240},
      {kDvCameraDevice, 1, 16, 4, 16, 0, 0},
      {kDvMpegDevice, 1, 1, 4, 7, 1, 0},
      {kDvMpegDevice, 0, 16, 4, 7, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.videoFormat) + " " + std::to_string(c.profileId));
    Pick(c.device);
    ASSERT_NE(m_wnd->GetCurrentControl(), nullptr);
    EXPECT_EQ(m_wnd->IsMpegDevice(), c.mpegDevice);
    CCaptureSettings* settings = m_wnd->GetSettings();
    // Written anew for each case because a start puts the chosen profile id back into the
    // settings.
    settings->VideoFormat = c.videoFormat;
    settings->ProfileId = c.profileId;
    settings->ProfileCombIndex = c.combIndex;
    m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
    EXPECT_EQ(settings->ProfileId, c.expectedId);
    EXPECT_EQ(settings->MpegDevice, c.mpegDevice);
    ASSERT_NE(settings->CurrentProfile, nullptr);
    EXPECT_EQ(m_ops->profiles.back(), settings->CurrentProfile->GetName());
    int size = 0;
    // The result is judged only for cases that expect a size; for the others the value need not be
    // readable.
    const HRESULT read = m_wnd->GetCurrentControl()->GetValue(29, &size);
    if (c.recordSize != 0) {
      ASSERT_EQ(read, S_OK);
      EXPECT_EQ(size, c.recordSize);
    }
  }
  // The log follows the order of the cases, so entry 0 belongs to the DV camera and entry 1 to the
  // first USB case.
  EXPECT_EQ(m_ops->profiles[0], "DV-AVI");
  EXPECT_EQ(m_ops->profiles[1], "AVI");
}

// A progress record of the control: elapsed milliseconds at 12.
std::vector<std::uint8_t> DvProgressRecord(std::uint32_t elapsedMs) {
  std::vector<std::uint8_t> record(kProgressRecordBytes, 0);
  for (int i = 0; i < 4; ++i) {
    record[static_cast<std::size_t>(12 + i)] = static_cast<std::uint8_t>(elapsedMs >> (8 * i));
  }
  return record;
}

TEST_F(DvCamcorderWndTest, ARecordingPastTheSizeLimitContinuesInANewFile) {
  Pick(kDvCameraDevice);
  m_wnd->GetSettings()->VideoFormat = 1;
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  const std::string first = m_wnd->GetRecordedFile();
  PumpPictures(5);
  // Hours of MPEG pass the split estimate at once.
  m_wnd->OnControlEvent(AV_EVENT_PROGRESS, 0, DvProgressRecord(10000000));
  ASSERT_TRUE(m_wnd->IsRecording());
  ASSERT_EQ(m_host.library.size(), 1u);
  EXPECT_EQ(m_host.library[0], first);
  // The change of file happens within the one event call. The clock has not moved, so the new file
  // gets the suffix.
  EXPECT_EQ(fs::path(m_wnd->GetRecordedFile()).filename(), "AV20240305_070809_2.mpg");
  PumpPictures(5);
  m_wnd->StopRecording();
  EXPECT_EQ(m_host.library.size(), 2u);
}

TEST_F(DvCamcorderWndTest, ARecordingDriveRunningOutOfSpaceEndsTheRecording) {
  Pick(kDvCameraDevice);
  // 111 MiB lets the recording start, but the first progress report finds it too little and ends
  // the recording.
  m_host.freeBytes = 111ull << 20;
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  PumpPictures(5);
  // The writer is still busy when the recording ends (as on a loaded
  // machine), and another progress report of the control arrives while it
  // is waited for: the recording ends once, with one message.
  m_ops->slowWriter = true;
  int reportsWhileWriting = 0;
  m_ops->whileWriting = [&] {
    // Counts the runs, so the check for 1 below proves that the second report really came during
    // the wait.
    ++reportsWhileWriting;
    m_wnd->OnControlEvent(AV_EVENT_PROGRESS, 0, DvProgressRecord(1200));
  };
  m_wnd->OnControlEvent(AV_EVENT_PROGRESS, 0, DvProgressRecord(1000));
  EXPECT_EQ(reportsWhileWriting, 1);
  EXPECT_FALSE(m_wnd->IsRecording());
  ASSERT_EQ(m_host.messages.size(), 1u);
  EXPECT_EQ(m_host.messages[0], kIdsDiskSpaceNotEnough);
  EXPECT_EQ(m_host.library.size(), 1u);
  // The second report carried a later time. An empty text shows that it did not write that time
  // after the recording had been cleared.
  EXPECT_TRUE(m_wnd->GetTimeText().empty());
}

// The program's control whose preview never starts.
class CDvNoPreviewControl : public CAvCaptureControl {
 public:
  // The rest works as in the base class, so the window has already opened the device when this
  // fails and has to let it go again.
  HRESULT StartPreview() override { return E_FAIL; }
};

TEST_F(DvCamcorderWndTest, APreviewThatDoesNotStartSaysSoAndHidesTheWindow) {
  // Replaced before Pick, because the control is made when the device is opened.
  SetAvControlFactory([](std::shared_ptr<IAvControl>* out) {
    *out = std::make_shared<CDvNoPreviewControl>();
    return S_OK;
  });
  Pick(kDvCameraDevice);
  EXPECT_EQ(m_wnd->GetCurrentControl(), nullptr);
  EXPECT_EQ(m_wnd->GetVideoWindow(), nullptr);
  EXPECT_FALSE(m_wnd->IsWindowVisible());
  ASSERT_EQ(m_host.messages.size(), 1u);
  EXPECT_EQ(m_host.messages[0], kIdsDvOpenDeviceFailed);
  // The device was let go: a working control opens it again.
  SetAvControlFactory([](std::shared_ptr<IAvControl>* out) {
    *out = std::shared_ptr<IAvControl>(CreateAvCaptureControl());
    return S_OK;
  });
  // The failed preview hid the window, so it is shown again before the next pick.
  m_wnd->ShowInPane();
  Pick(kDvCameraDevice);
  EXPECT_NE(m_wnd->GetCurrentControl(), nullptr);
}

// The pattern tape behind a log of the transport's operations.
class CDvLoggingTransport : public IAvTransport {
 public:
  // The log is shared with the control and the test, so entries stay readable whatever becomes of
  // this object.
  CDvLoggingTransport(std::shared_ptr<IAvTransport> tape, std::shared_ptr<std::vector<std::string>> log)
      : m_tape(std::move(tape)), m_log(std::move(log)) {}
  // The tape's call is an argument and so runs first. Note then logs the name with the result and
  // hands the result on unchanged.
  HRESULT Play() override { return Note("Play", m_tape->Play()); }
  HRESULT Pause() override { return Note("Pause", m_tape->Pause()); }
  HRESULT Stop() override { return Note("Stop", m_tape->Stop()); }
  HRESULT FastForward() override { return Note("FastForward", m_tape->FastForward()); }
  HRESULT Rewind() override { return Note("Rewind", m_tape->Rewind()); }
  HRESULT PlayFastForward(int speed) override {
    return Note("PlayFastForward " + std::to_string(speed), m_tape->PlayFastForward(speed));
  }
  HRESULT PlayRewind(int speed) override {
    return Note("PlayRewind " + std::to_string(speed), m_tape->PlayRewind(speed));
  }

 private:
  HRESULT Note(const std::string& call, HRESULT result) {
    // The added word makes a failed call differ from the plain name a test expects.
    m_log->push_back(call + (FAILED(result) ? " failed" : ""));
    return result;
  }
  std::shared_ptr<IAvTransport> m_tape;
  std::shared_ptr<std::vector<std::string>> m_log;
};

class CDvLoggingTapeControl : public CAvCaptureControl {
 public:
  explicit CDvLoggingTapeControl(std::shared_ptr<std::vector<std::string>> log) : m_log(std::move(log)) {}
  // Each query wraps the tape anew, but all wrappers write into the one log.
  std::shared_ptr<IAvTransport> QueryTransport() override {
    std::shared_ptr<IAvTransport> tape = CAvCaptureControl::QueryTransport();
    // A device without a transport must still report none, or the window would take it for a tape.
    if (!tape) return nullptr;
    return std::make_shared<CDvLoggingTransport>(tape, m_log);
  }

 private:
  std::shared_ptr<std::vector<std::string>> m_log;
};

TEST_F(DvCamcorderWndTest, WindingFromPlayKeepsPlaySpeedOtherwiseTheTapeTakesItsFastestWind) {
  auto log = std::make_shared<std::vector<std::string>>();
  SetAvControlFactory([log](std::shared_ptr<IAvControl>* out) {
    *out = std::make_shared<CDvLoggingTapeControl>(log);
    return S_OK;
  });
  Pick(kDvTapeDevice);
  ASSERT_NE(m_wnd->GetCurrentControl(), nullptr);
  // Each step starts from the state the one before it left, so the order of the rows matters.
  // Winding out of Play uses the calls with a speed, while winding out of a wind, a pause or a
  // stop uses the plain ones.
  struct Step {
    UINT command;
    const char* call;
    int state;
  } steps[] = {
      {kDvCmdPlayPauseButton, "Play", kTransportPlaying},
      {kDvCmdFastForwardButton, "PlayFastForward 105", kTransportFastForward},
      {kDvCmdPlayPauseButton, "Play", kTransportPlaying},
      {kDvCmdRewindButton, "PlayRewind 105", kTransportRewind},
      // Already winding: the fastest wind.
      {kDvCmdRewindButton, "Rewind", kTransportRewind},
      {kDvCmdFastForwardButton, "FastForward", kTransportFastForward},
      {kDvCmdPlayPauseButton, "Play", kTransportPlaying},
      {kDvCmdPlayPauseButton, "Pause", kTransportPaused},
      {kDvCmdFastForwardButton, "FastForward", kTransportFastForward},
      {kDvCmdStopButton, "Stop", kTransportStopped},
      {kDvCmdRewindButton, "Rewind", kTransportRewind},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.call);
    // Emptied before each command, so comparing the whole list also catches an additional call.
    log->clear();
    m_wnd->SendMessage(WM_COMMAND, step.command, 0);
    EXPECT_EQ(*log, std::vector<std::string>{step.call});
    // The tape's own mode, read back through the control.
    EXPECT_EQ(m_wnd->GetTransportState(), step.state);
  }
}

TEST_F(DvCamcorderWndTest, ACamcorderPluggedInDuringARecordingEndsItAndStopsTheTape) {
  Pick(kDvTapeDevice);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdPlayPauseButton, 0);
  m_wnd->SendMessage(WM_COMMAND, kDvCmdRecordButton, 0);
  ASSERT_TRUE(m_wnd->IsRecording());
  const std::string file = m_wnd->GetRecordedFile();
  PumpPictures(10);
  // The enumerator the window was given tells it of the new device.
  PatternDeviceOptions other;
  other.kind = 1;
  other.transport = true;
  RegisterTestDevice("second camcorder", other);
  // The result is stored and judged only after the second device is unregistered. An ASSERT here
  // would leave the test with that device still registered.
  const bool ended = PumpUntil([&] { return !m_wnd->IsRecording(); });
  UnregisterTestDevice("second camcorder");
  ASSERT_TRUE(ended);
  // Ending the recording is not enough: the tape was playing for it and has to stand still too.
  EXPECT_EQ(m_wnd->GetTransportState(), kTransportStopped);
  EXPECT_FALSE(Checked("DVPlayPause"));
  ASSERT_EQ(m_host.library, std::vector<std::string>{file});
  ASSERT_TRUE(fs::exists(file));
  EXPECT_GT(fs::file_size(file), 0u);
  if (corvala::testing::HaveTool("ffprobe")) {
    EXPECT_EQ(DvProbe(file, "v:0")["codec_name"], "mpeg2video");
  }
  EXPECT_TRUE(m_host.messages.empty());
}

// The window as the user sees it before a device is picked, against a
// reviewed golden image: its design size in the pane, on the program's
// look.
TEST_F(DvCamcorderWndTest, AsDrawnBeforeADeviceIsPicked) {
  const ProgramLookScope look(CORVALA_UI_DIR);
  // The window from SetUp was made before the look was in force, so a new one is built under it.
  // The operations that m_ops points to are gone from here on.
  m_wnd.reset();
  m_wnd = std::make_unique<CDVCamcorderWnd>(m_host);
  ASSERT_TRUE(m_wnd->CreateInPane(&m_parent, RECT{0, 0, 800, 520}));
  m_wnd->ShowInPane();
  EXPECT_TRUE(WindowMatchesGolden(*m_wnd, "dv_camcorder_window"));
}

}  // namespace
