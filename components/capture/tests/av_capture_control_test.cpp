/*
 * Tests the capture side from the painted test picture up to whole recordings. Most tests register
 * a pattern device, open a CAvCaptureControl on it, pump the event loop until a condition holds
 * and read what a CRecordingSink has gathered. Recordings are judged from outside, by decoding the
 * finished file with ffprobe or ffmpeg. Tests that need a tool, a sound daemon or a real node skip
 * when it is absent. Devices are registered by name for the whole process, so a test uses names of
 * its own and unregisters them after closing the control.
 */
#include "components/capture/av_capture_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "components/capture/av_device_moniker.h"
#include "components/capture/av_recorder.h"
#include "components/capture/capture_frame_source.h"
#include "components/capture/capture_profile.h"
#include "components/capture/device_lock.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/window/window.h"
#include "testing/pulse_daemon.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;

// Reads as text, so a NUL byte would cut a chunk short; use CaptureCommandBytes for samples. The
// exit status is not looked at: a command that fails shows only through its output, which is empty
// if it could not be started.
std::string CaptureCommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// fread with a byte count keeps zero bytes, which fill silent PCM.
std::vector<std::uint8_t> CaptureCommandBytes(const std::string& command) {
  std::vector<std::uint8_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::uint8_t buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + got);
  pclose(pipe);
  return out;
}

// key=value lines of ffprobe for one stream.
std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const char* stream) {
  // "default=nw=1" prints bare key=value lines without section marks, which is all the loop below
  // can split. A stream that does not exist leaves the map empty, and the callers' lookups then
  // compare against "".
  const std::string text = CaptureCommandOutput(std::string("ffprobe -v error -select_streams ") + stream +
                                                " -show_entries stream=width,height,avg_frame_rate,r_frame_rate,"
                                                "sample_rate,channels,codec_name,duration,nb_frames "
                                                "-of default=nw=1 '" + file.string() + "'");
  std::map<std::string, std::string> values;
  std::size_t start = 0;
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

// Relative energy of `hz` in mono 48 kHz samples (Goertzel against the
// whole signal's power).
double ToneShare(const std::vector<std::int16_t>& samples, double hz) {
  if (samples.empty()) return 0;
  // `w` is the tone's phase step per sample: 1000 Hz at 48000 samples a second is a 48th of a
  // turn.
  const double w = 2 * M_PI * hz / 48000.0, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0, power = 0;
  for (std::int16_t v : samples) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
    power += static_cast<double>(v) * v;
  }
  // The squared magnitude of the signal's component at `hz`, from the last two states of the
  // recursion.
  const double tone = s1 * s1 + s2 * s2 - c * s1 * s2;
  // Scaled so that a pure tone gives 1. A sine of amplitude A over N samples has tone (A*N/2)^2
  // and power N*A*A/2, and 2 * tone / (N * power) cancels to 1. Silence has no power and gives 0
  // instead of a division by zero.
  return power > 0 ? 2 * tone / (static_cast<double>(samples.size()) * power) : 0;
}

// Keeps a copy of each event, because the span is only a view of the sender's bytes. The list has
// no lock, so events must arrive on the thread that reads it, which is the one that pumps the
// loop.
class CRecordingSink : public IAvControlEvents {
 public:
  void OnEvent(UINT code, int value, std::span<const std::uint8_t> data) override {
    events.push_back(Event{code, value, std::vector<std::uint8_t>(data.begin(), data.end())});
  }
  struct Event {
    UINT code;
    int value;
    std::vector<std::uint8_t> data;
  };
  int Count(UINT code) const {
    int n = 0;
    for (const Event& e : events) n += e.code == code ? 1 : 0;
    return n;
  }
  std::vector<Event> events;
};

// Little-endian. The top byte is widened to unsigned before the shift, since 0x80 or more shifted
// by 24 does not fit an int. The caller makes sure that four bytes exist at `at`.
std::uint32_t ReadCaptureU32(const std::vector<std::uint8_t>& data, std::size_t at) {
  return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

// The tolerance per channel absorbs the rounding of the trip from RGB to YUV and back.
bool NearColor(std::uint32_t rgb, int r, int g, int b, int tolerance = 4) {
  return std::abs(static_cast<int>((rgb >> 16) & 0xFF) - r) <= tolerance &&
         std::abs(static_cast<int>((rgb >> 8) & 0xFF) - g) <= tolerance &&
         std::abs(static_cast<int>(rgb & 0xFF) - b) <= tolerance;
}

// Finds a profile by its display name among the shipped files, AVI kinds first. An unknown name
// marks the test as failed but does not end it; the caller goes on with an empty record.
CaptureProfileData ShippedProfile(const std::string& name) {
  CProfileManager manager;
  int count = 0;
  EXPECT_EQ(manager.LoadProfiles(CORVALA_PROFILES_DIR, &count), S_OK);
  for (int kind : {kProfileKindAvi, kProfileKindMpeg}) {
    std::vector<std::shared_ptr<CCaptureProfile>> profiles;
    manager.GetProfiles(kind, &profiles);
    for (const auto& p : profiles) {
      if (p->GetName() == name) return p->Data();
    }
  }
  ADD_FAILURE() << "no profile " << name;
  return {};
}

// A registered device, a visible window and a control opened on both, with the sink already
// advised. The constructor uses EXPECT, so a failed step is reported and the test body still runs.
struct OpenPattern {
  std::string name;
  std::shared_ptr<CAvDeviceMoniker> moniker;
  CWindow window;
  CAvCaptureControl control;
  std::shared_ptr<CRecordingSink> sink = std::make_shared<CRecordingSink>();

  explicit OpenPattern(const std::string& deviceName, int width = 640, int height = 480,
                       const PatternDeviceOptions& options = {})
      : name(deviceName) {
    moniker = RegisterTestDevice(name, options);
    EXPECT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 450}));
    EXPECT_EQ(control.Open(moniker, nullptr, nullptr, window.GetSafeHwnd(), 0, "software\\Test"), S_OK);
    // The size travels as one int with the width in the upper 16 bits: 640x480 is 41943520.
    EXPECT_EQ(control.SetValue(26, (width << 16) | height), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(control.Advise(sink, &cookie), S_OK);
  }
  ~OpenPattern() {
    // The control was opened on the window's handle and on the registered device, so it is closed
    // before either goes away.
    control.Close();
    window.DestroyWindow();
    UnregisterTestDevice(name);
  }
};

TEST(PatternDevice, PaintsBarsAndTheFrameNumber) {
  const int w = 64, h = 32;
  std::vector<std::uint8_t> yuyv(w * 2 * h);
  // Frame number 5 is binary 101, so the counter blocks differ in their first three positions.
  PaintPatternFrame(yuyv.data(), w, h, 0x5);
  // Top rows: eight bars of four pixel pairs each, the luma falling from
  // white to black.
  int lastY = 256;
  // Starting from 256, above any byte, lets the first bar pass the same "darker than the one
  // before" check as the others.
  for (int bar = 0; bar < 8; ++bar) {
    const int y = yuyv[static_cast<std::size_t>(bar * 8 * 2)];
    EXPECT_LT(y, lastY) << bar;
    lastY = y;
  }
  EXPECT_EQ(yuyv[7 * 8 * 2], 16);  // black
  // Bottom rows: blocks of four pixels (8 bytes), bit 0 first: 1, 0, 1, 0.
  const std::uint8_t* bottom = yuyv.data() + static_cast<std::size_t>(w * 2 * (h - 1));
  // Bits 0 to 4 of the number 5 as luma: 235 is white and 16 is black.
  const int expected[] = {235, 16, 235, 16, 16};
  for (int bit = 0; bit < 5; ++bit) {
    EXPECT_EQ(bottom[bit * 8], expected[bit]) << bit;
    // Byte 6 is the second luma of the block's second pair, its last pixel; together with byte 0
    // this shows that the block is filled from edge to edge.
    EXPECT_EQ(bottom[bit * 8 + 6], expected[bit]) << bit;
  }
}

TEST(PatternDevice, NearestSizeAndTheOfferedSizes) {
  const auto sizes = PatternDeviceSizes();
  // Each case is the request and the size expected for it. For 350x290 the winner 352x288 is 4
  // away; for 100x100 the smallest size is 80 away and 176x144 is 120; 4000x3000 is beyond all
  // sizes and gets the largest.
  const struct {
    int w, h, expectW, expectH;
  } cases[] = {{640, 480, 640, 480}, {650, 470, 640, 480}, {100, 100, 160, 120}, {4000, 3000, 1280, 960},
               {350, 290, 352, 288}};
  for (const auto& c : cases) {
    const auto got = NearestCaptureSize(sizes, c.w, c.h);
    EXPECT_EQ(got.first, c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(got.second, c.expectH) << c.w << "x" << c.h;
  }
  EXPECT_EQ(NearestCaptureSize({}, 1, 1).first, 0);
}

TEST(AvCaptureControl, OpenRefusesUnknownMissingAndHeldDevices) {
  CAvCaptureControl control;
  EXPECT_EQ(control.Open(nullptr, nullptr, nullptr, nullptr, 0, ""), E_INVALIDARG);
  // A device that is not there fails Open with its own result.
  auto gone = std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kPattern, "never registered", "x");
  EXPECT_EQ(control.Open(gone, nullptr, nullptr, nullptr, 0, ""), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  auto node = std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kV4l2, "/sys/none", "y", "/dev/corvala-no-video");
  EXPECT_EQ(control.Open(node, nullptr, nullptr, nullptr, 0, ""), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A second control on an open device is refused while the first holds it.
  auto moniker = RegisterTestDevice("held camera");
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  // S_OK here means that the device is held. The question goes through the same lock file that the
  // open control has locked, and it works within one process because each open of the file counts
  // separately.
  std::unique_ptr<CDeviceMutex> held;
  EXPECT_EQ(OpenDeviceMutex(moniker->LockId(), &held), S_OK);
  CAvCaptureControl second;
  EXPECT_EQ(second.Open(moniker, nullptr, nullptr, nullptr, 0, ""), HRESULT_FROM_WIN32(ERROR_DEVICE_BUSY));
  control.Close();
  // The control that was refused can be opened as soon as the first lets go, so a failed Open
  // leaves the object usable.
  EXPECT_EQ(second.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  second.Close();
  UnregisterTestDevice("held camera");
}

TEST(AvCaptureControl, PropertiesOfThePatternDevice) {
  PatternDeviceOptions options;
  options.inputTypes = {1, 2, 3};
  auto moniker = RegisterTestDevice("tuner card", options);
  CAvCaptureControl control;
  int value = 0;
  // Before Open no property can be read; the same call succeeds right after it.
  EXPECT_EQ(control.GetValue(17, &value), E_UNEXPECTED);
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  EXPECT_EQ(control.GetValue(17, &value), S_OK);
  EXPECT_EQ(value, 3);
  int type = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(control.GetVideoInputType(i, &type), S_OK);
    EXPECT_EQ(type, options.inputTypes[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(control.GetVideoInputType(3, &type), E_INVALIDARG);
  // Setting the input type selects the first input of that type.
  EXPECT_EQ(control.SetValue(18, 3), S_OK);
  EXPECT_EQ(control.GetValue(19, &value), S_OK);
  // Type 3 stands at index 2 of {1, 2, 3}: one property takes the type, the other reports the
  // index.
  EXPECT_EQ(value, 2);
  EXPECT_EQ(control.GetValue(18, &value), S_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(control.SetValue(19, 5), E_INVALIDARG);
  EXPECT_EQ(control.GetValue(19, &value), S_OK);
  EXPECT_EQ(value, 2);  // a failed set keeps the old value
  // Sizes: the nearest offered one.
  EXPECT_EQ(control.SetValue(26, (700 << 16) | 560), S_OK);
  // 720x576 is 20 + 16 = 36 away from the requested 700x560, while 640x480 is 140 away, so the
  // size read back is not the one that was set.
  EXPECT_EQ(control.GetValue(26, &value), S_OK);
  EXPECT_EQ(value, (720 << 16) | 576);
  // Volumes are 0..255.
  EXPECT_EQ(control.SetValue(96, 256), E_INVALIDARG);
  EXPECT_EQ(control.SetValue(96, 128), S_OK);
  EXPECT_EQ(control.GetValue(96, &value), S_OK);
  EXPECT_EQ(value, 128);
  // The pattern device's own sound is its one audio input.
  EXPECT_EQ(control.GetValue(88, &value), S_OK);
  EXPECT_EQ(value, 1);
  std::string name;
  EXPECT_EQ(control.GetAudioInputName(0, &name), S_OK);
  EXPECT_EQ(name, "tuner card");
  // This property and property 1 are read again in the tuner and tape test, where the device with
  // a transport answers 1 and 0 instead of 0 and a negative value.
  EXPECT_EQ(control.GetValue(100, &value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(control.GetValue(1, &value), S_OK);
  EXPECT_LT(value, 0);
  control.Close();
  UnregisterTestDevice("tuner card");
}

TEST(AvCaptureControl, ThePatternDevicesTunerAndTape) {
  PatternDeviceOptions options;
  options.inputTypes = {1, 2};
  options.transport = true;
  auto moniker = RegisterTestDevice("tape and tuner", options);
  CAvCaptureControl control;
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  std::shared_ptr<IAvTuner> tuner = control.QueryTuner();
  ASSERT_NE(tuner, nullptr);
  std::vector<std::string> list;
  ASSERT_EQ(tuner->GetStandardList(&list), S_OK);
  // The order matters: GetStandard and property 59 answer with positions in this list.
  EXPECT_EQ(list, (std::vector<std::string>{"NTSC_M", "PAL_B", "PAL_D", "SECAM_L"}));
  ASSERT_EQ(tuner->GetCountryList(&list), S_OK);
  EXPECT_EQ(list.size(), 4u);
  int index = -1;
  EXPECT_EQ(tuner->SetCountry(1), S_OK);
  EXPECT_EQ(tuner->GetCountry(&index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(tuner->GetStandard(&index), S_OK);
  EXPECT_EQ(index, 1);  // Germany: PAL_B
  // There are four countries, so 9 is out of range; the next lines check that the refusal keeps
  // country 1.
  EXPECT_EQ(tuner->SetCountry(9), E_INVALIDARG);
  EXPECT_EQ(tuner->GetCountry(&index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_NE(control.QueryTransport(), nullptr);
  int value = 0;
  EXPECT_EQ(control.GetValue(100, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(control.GetValue(1, &value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(control.GetValue(101, &value), S_OK);
  EXPECT_EQ(value, 4297);
  // Modes set through the property. 4299 and 4302 lie among accepted codes and are refused, so a
  // plain range check in the control would fail here. The last accepted one is 4301, which leaves
  // the tape moving for the Stop that follows.
  const struct {
    int mode;
    HRESULT result;
  } modes[] = {{4296, S_OK}, {4298, S_OK}, {4299, E_INVALIDARG}, {4300, S_OK}, {4301, S_OK}, {4302, E_INVALIDARG}};
  for (const auto& m : modes) EXPECT_EQ(control.SetValue(101, m.mode), m.result) << m.mode;
  // The transport's operations move the tape; winding at play speed only
  // starts from play.
  std::shared_ptr<IAvTransport> tape = control.QueryTransport();
  // Reads the mode through the control while the calls below go through the transport object, so
  // each check also shows that the two share one state.
  const auto mode = [&] {
    int now = 0;
    EXPECT_EQ(control.GetValue(101, &now), S_OK);
    return now;
  };
  EXPECT_EQ(tape->Stop(), S_OK);
  EXPECT_EQ(mode(), 4297);
  // Refused from stop, and the mode must not move. After Play the same call is accepted.
  EXPECT_EQ(tape->PlayFastForward(kAvTransportPlaySpeed), E_UNEXPECTED);
  EXPECT_EQ(mode(), 4297);
  EXPECT_EQ(tape->Play(), S_OK);
  EXPECT_EQ(mode(), 4296);
  // Refused for its speed alone, since the tape is playing at this point.
  EXPECT_EQ(tape->PlayRewind(100), E_INVALIDARG);
  EXPECT_EQ(tape->PlayRewind(kAvTransportPlaySpeed), S_OK);
  EXPECT_EQ(mode(), 4301);
  EXPECT_EQ(tape->Play(), S_OK);
  EXPECT_EQ(tape->PlayFastForward(kAvTransportPlaySpeed), S_OK);
  EXPECT_EQ(mode(), 4300);
  EXPECT_EQ(tape->Pause(), S_OK);
  EXPECT_EQ(mode(), 4298);
  // The plain winding calls need no play first: this one starts from pause and reaches the same
  // mode code as PlayRewind.
  EXPECT_EQ(tape->Rewind(), S_OK);
  EXPECT_EQ(mode(), 4301);
  EXPECT_EQ(tape->FastForward(), S_OK);
  EXPECT_EQ(mode(), 4300);
  EXPECT_EQ(tape->Stop(), S_OK);
  // The tape's time code once a second while the device runs.
  auto sink = std::make_shared<CRecordingSink>();
  DWORD cookie = 0;
  ASSERT_EQ(control.Advise(sink, &cookie), S_OK);
  ASSERT_EQ(control.StartPreview(), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return sink->Count(4100) >= 2; }));
  int second = 0;
  // Seconds must start at 0 and rise by one with each event, so a lost or repeated time code
  // fails. The fields are read as 16-bit little-endian values.
  for (const auto& e : sink->events) {
    if (e.code != 4100) continue;
    ASSERT_EQ(e.data.size(), 32u);
    EXPECT_EQ(e.data[28] | e.data[29] << 8, second) << second;  // seconds
    EXPECT_EQ(e.data[24] | e.data[25] << 8, 0);                 // hours
    ++second;
  }
  control.Close();
  // The transport of a closed control drives nothing.
  EXPECT_EQ(tape->Play(), E_UNEXPECTED);
  // A device without a TV input or tape has neither.
  auto plain = RegisterTestDevice("plain camera");
  ASSERT_EQ(control.Open(plain, nullptr, nullptr, nullptr, 0, ""), S_OK);
  EXPECT_EQ(control.QueryTuner(), nullptr);
  EXPECT_EQ(control.QueryTransport(), nullptr);
  EXPECT_EQ(control.SetValue(101, 4296), E_NOTIMPL);
  control.Close();
  UnregisterTestDevice("tape and tuner");
  UnregisterTestDevice("plain camera");
}

// Takes the interface rather than the control class. The buffer is exactly one record long and
// starts as zeros, so a failed read gives zeros and not leftovers.
std::vector<std::uint8_t> ReadDeviceRecord(IAvControl& control) {
  std::vector<std::uint8_t> record(kAvDeviceRecordBytes, 0);
  EXPECT_EQ(control.GetValueData(kAvPropDeviceRecord, record.data(), record.size()), S_OK);
  return record;
}

TEST(AvCaptureControl, TheDeviceRecordDescribesTheDevice) {
  // The two devices differ in every option, so a field filled from the wrong option shows up:
  // sound decides the number of audio inputs, and the MPEG option decides the stream kind.
  const struct {
    const char* name;
    int kind;
    std::vector<int> inputs;
    bool sound;
    bool mpeg;
    std::uint32_t audioInputs;
    std::uint32_t streamKind;
  } cases[] = {
      {"record camera", kAvDeviceKindUsb, {2, 3}, true, false, 1, 0},
      {"record encoder card", kAvDeviceKindUsbOther, {1, 2, 3}, false, true, 0, 4500},
  };
  for (const auto& c : cases) {
    PatternDeviceOptions options;
    options.kind = c.kind;
    options.inputTypes = c.inputs;
    options.sound = c.sound;
    options.mpegStream = c.mpeg;
    auto moniker = RegisterTestDevice(c.name, options);
    CAvCaptureControl control;
    ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK) << c.name;
    const std::vector<std::uint8_t> record = ReadDeviceRecord(control);
    EXPECT_EQ(ReadCaptureU32(record, 0), kAvDeviceRecordBytes) << c.name;
    EXPECT_EQ(ReadCaptureU32(record, kAvDeviceRecordKindOffset), static_cast<std::uint32_t>(c.kind)) << c.name;
    EXPECT_EQ(ReadCaptureU32(record, kAvDeviceRecordVideoInputsOffset), c.inputs.size()) << c.name;
    EXPECT_EQ(ReadCaptureU32(record, kAvDeviceRecordAudioInputsOffset), c.audioInputs) << c.name;
    // The fifth 32-bit word: 4500 marks a device that records MPEG.
    EXPECT_EQ(ReadCaptureU32(record, 16), c.streamKind) << c.name;
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + kAvDeviceRecordNameOffset), c.name);
    control.Close();
    UnregisterTestDevice(c.name);
  }
  // A name longer than the record is cut, its NUL still inside.
  const std::string longName(3000, 'n');
  // The registered name is short and only the moniker's display name has 3000 letters. The record
  // must therefore carry the display name, cut to the space behind the name offset less one byte
  // for the NUL.
  RegisterTestDevice("record long name");
  auto moniker = std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kPattern, "record long name", longName);
  CAvCaptureControl control;
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  const std::vector<std::uint8_t> record = ReadDeviceRecord(control);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + kAvDeviceRecordNameOffset)),
            std::string(kAvDeviceRecordBytes - kAvDeviceRecordNameOffset - 1, 'n'));
  control.Close();
  UnregisterTestDevice("record long name");
}

TEST(AvCaptureControl, TheDeviceRecordsLengthsAreChecked) {
  PatternDeviceOptions options;
  options.mpegStream = true;
  auto moniker = RegisterTestDevice("record lengths", options);
  CAvCaptureControl control;
  // The 0xAA filling makes any byte that is written visible, both after a refused read and behind
  // the end of a record that was read.
  std::vector<std::uint8_t> buffer(4096, 0xAA);
  EXPECT_EQ(control.GetValueData(kAvPropDeviceRecord, buffer.data(), buffer.size()), E_UNEXPECTED);
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  // Reading: a buffer short by one byte gets nothing; a larger one gets the
  // record and nothing past it.
  EXPECT_EQ(control.GetValueData(kAvPropDeviceRecord, nullptr, buffer.size()), E_POINTER);
  EXPECT_EQ(control.GetValueData(kAvPropDeviceRecord, buffer.data(), kAvDeviceRecordBytes - 1), E_INVALIDARG);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xAA; }));
  EXPECT_EQ(control.GetValueData(kAvPropDeviceRecord, buffer.data(), buffer.size()), S_OK);
  EXPECT_EQ(ReadCaptureU32(buffer, 0), kAvDeviceRecordBytes);
  EXPECT_TRUE(std::all_of(buffer.begin() + kAvDeviceRecordBytes, buffer.end(), [](std::uint8_t b) { return b == 0xAA; }));
  // The record is not an int property.
  int value = 0;
  EXPECT_EQ(control.GetValue(kAvPropDeviceRecord, &value), E_INVALIDARG);
  EXPECT_EQ(control.SetValue(kAvPropDeviceRecord, 4500), E_INVALIDARG);
  // Writing: every malformed record is refused and the stream kind stays.
  std::vector<std::uint8_t> good = ReadDeviceRecord(control);
  // Copies the valid record and replaces the 32-bit word at offset 16, low byte first: 4500 is
  // 0x1194 and becomes 94 11 00 00.
  auto withKind = [&](std::uint32_t kind) {
    std::vector<std::uint8_t> r = good;
    for (int i = 0; i < 4; ++i) r[16 + i] = static_cast<std::uint8_t>(kind >> (8 * i));
    return r;
  };
  // The records malformed in length, size or name carry kind 0 while the device is at 4500. Had
  // one been accepted, the stream kind would have changed and the check after the call would show
  // it.
  std::vector<std::uint8_t> longer = withKind(0);
  longer.push_back(0);
  std::vector<std::uint8_t> wrongSize = withKind(0);
  // Byte 0 is the low byte of the size that the record states at its start.
  wrongSize[0] = 0x13;
  std::vector<std::uint8_t> unterminated = withKind(0);
  // Fills the name up to the record's last byte, so no NUL is left in it.
  std::fill(unterminated.begin() + kAvDeviceRecordNameOffset, unterminated.end(), 'x');
  // The length passed is separate from the vector's own, so "one byte short" hands over a whole
  // record with a smaller length.
  const struct {
    const char* what;
    std::vector<std::uint8_t> record;
    std::size_t size;
    HRESULT result;
  } refused[] = {
      {"one byte short", withKind(0), kAvDeviceRecordBytes - 1, E_INVALIDARG},
      {"one byte long", longer, longer.size(), E_INVALIDARG},
      {"size field", wrongSize, kAvDeviceRecordBytes, E_INVALIDARG},
      {"name without its end", unterminated, kAvDeviceRecordBytes, E_INVALIDARG},
      {"unknown stream kind", withKind(7), kAvDeviceRecordBytes, E_INVALIDARG},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(control.SetValueData(kAvPropDeviceRecord, r.record.data(), r.size), r.result) << r.what;
    EXPECT_EQ(ReadCaptureU32(ReadDeviceRecord(control), 16), 4500u) << r.what;
  }
  // A whole record switches the stream kind both ways.
  const std::vector<std::uint8_t> raw = withKind(0);
  EXPECT_EQ(control.SetValueData(kAvPropDeviceRecord, raw.data(), raw.size()), S_OK);
  EXPECT_EQ(ReadCaptureU32(ReadDeviceRecord(control), 16), 0u);
  const std::vector<std::uint8_t> mpeg = withKind(4500);
  EXPECT_EQ(control.SetValueData(kAvPropDeviceRecord, mpeg.data(), mpeg.size()), S_OK);
  EXPECT_EQ(ReadCaptureU32(ReadDeviceRecord(control), 16), 4500u);
  control.Close();
  // A device without an MPEG stream cannot be asked for one.
  auto plain = RegisterTestDevice("record plain");
  ASSERT_EQ(control.Open(plain, nullptr, nullptr, nullptr, 0, ""), S_OK);
  // The record itself is well formed, as the first device accepted the same bytes; the refusal
  // comes from what this device can do, hence E_FAIL and not E_INVALIDARG.
  EXPECT_EQ(control.SetValueData(kAvPropDeviceRecord, mpeg.data(), mpeg.size()), E_FAIL);
  EXPECT_EQ(ReadCaptureU32(ReadDeviceRecord(control), 16), 0u);
  control.Close();
  UnregisterTestDevice("record lengths");
  UnregisterTestDevice("record plain");
}

TEST(AvCaptureControl, TheVideoStandardIsAppliedToTheDevice) {
  auto moniker = RegisterTestDevice("standard camera");
  CAvCaptureControl control;
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
  int value = -1;
  EXPECT_EQ(control.GetValue(59, &value), S_OK);
  EXPECT_EQ(value, 0);
  // The control reports index 0 right after Open although the device has not been given a
  // standard; only a set reaches the device.
  EXPECT_EQ(TestDeviceStandard("standard camera"), 0u);  // nothing applied yet
  // Each index reaches the device as its V4L2 standard id.
  const struct {
    const char* name;
    std::uint64_t id;
  } expected[] = {{"NTSC_M", 0x00001000}, {"PAL_B", 0x00000001}, {"PAL_D", 0x00000020}, {"SECAM_L", 0x00400000}};
  // An ASSERT because the loop indexes both lists by the same number.
  ASSERT_EQ(AvVideoStandards().size(), std::size(expected));
  // Runs downwards so that the first set, index 3, is a real change from the reported 0. It also
  // ends at index 0, the state that the refused sets below must leave alone.
  for (int i = static_cast<int>(std::size(expected)) - 1; i >= 0; --i) {
    const auto& e = expected[i];
    EXPECT_STREQ(AvVideoStandards()[static_cast<std::size_t>(i)].name, e.name);
    ASSERT_EQ(control.SetValue(59, i), S_OK) << e.name;
    EXPECT_EQ(TestDeviceStandard("standard camera"), e.id) << e.name;
    EXPECT_EQ(control.GetValue(59, &value), S_OK);
    EXPECT_EQ(value, i);
  }
  // An index outside the list changes nothing.
  for (int bad : {-1, static_cast<int>(std::size(expected))}) {
    EXPECT_EQ(control.SetValue(59, bad), E_INVALIDARG) << bad;
    EXPECT_EQ(control.GetValue(59, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TestDeviceStandard("standard camera"), 0x00001000u);
  }
  control.Close();
  UnregisterTestDevice("standard camera");
}

TEST(AvCaptureControl, PreviewShowsTheBarsInTheLetterboxedRectangle) {
  OpenPattern p("preview camera");
  // The 4:3 rectangle of an 800 x 450 window: 600 x 450 at x 100.
  const RECT video{100, 0, 700, 450};
  ASSERT_EQ(p.control.SetValueData(11, &video, sizeof video), S_OK);
  ASSERT_EQ(p.control.StartPreview(), S_OK);
  QImage shown;
  const auto showsBars = [&] {
    shown = ComposeDisplayWindow(p.window.GetSafeHwnd());
    if (shown.isNull()) return false;
    for (int bar = 0; bar < 8; ++bar) {
      // Each bar is 600 / 8 = 75 pixels wide and is sampled in its middle: x is 137 for the first
      // and 662 for the last. Row 150 lies within the bars, which end near row 337.
      const int x = 100 + (bar * 75 + 37);
      const std::uint32_t c = kPatternBarColors[bar];
      if (!NearColor(shown.pixel(x, 150) & 0xFFFFFF, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)) return false;
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil(showsBars));
  // The bars beside the rectangle stay black.
  EXPECT_TRUE(NearColor(shown.pixel(50, 200) & 0xFFFFFF, 0, 0, 0, 0));
  EXPECT_TRUE(NearColor(shown.pixel(750, 200) & 0xFFFFFF, 0, 0, 0, 0));
  // The bottom quarter counts frames: it changes while the preview runs.
  const auto blocks = [&] {
    QImage now = ComposeDisplayWindow(p.window.GetSafeHwnd());
    int n = 0;
    for (int bit = 0; bit < 16; ++bit) {
      // A block is 37.5 pixels wide, and 18 more reaches about its middle: bit 0 is read at x 118
      // and bit 15 at x 680. Row 420 is in the bottom quarter.
      if (qGray(now.pixel(100 + bit * 600 / 16 + 18, 420)) > 128) n |= 1 << bit;
    }
    return n;
  };
  // The comparison for a larger number holds as long as the 16-bit counter does not wrap, which
  // takes 65536 frames.
  const int first = blocks();
  EXPECT_TRUE(PumpUntil([&] { return blocks() > first; }));
  EXPECT_GT(p.control.FramesDelivered(), 0);
}

TEST(AvCaptureControl, GrabStillIsThePictureAsABottomUpDib) {
  OpenPattern p("still camera", 320, 240);
  std::vector<std::uint8_t> dib;
  EXPECT_EQ(p.control.GrabStill(&dib), E_FAIL);  // no picture yet
  ASSERT_EQ(p.control.StartPreview(), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return p.control.GrabStill(&dib) == S_OK; }));
  ASSERT_GE(dib.size(), 40u);
  // The BITMAPINFOHEADER fields: header size at 0, width at 4, height at 8, bits per pixel at 14,
  // image bytes at 20. A positive height is what marks the rows as bottom-up.
  EXPECT_EQ(ReadCaptureU32(dib, 0), 40u);
  EXPECT_EQ(ReadCaptureU32(dib, 4), 320u);
  EXPECT_EQ(ReadCaptureU32(dib, 8), 240u);
  EXPECT_EQ(dib[14], 24);
  // 960 bytes is already a multiple of four, so the rows have no padding and the size check can be
  // exact.
  const std::size_t row = 320 * 3;
  ASSERT_EQ(dib.size(), 40 + row * 240);
  EXPECT_EQ(ReadCaptureU32(dib, 20), row * 240);
  const auto pixel = [&](int x, int y) {  // y from the top
    // Row 0 of the picture is the last one in memory, hence 239 - y. Each pixel is stored as blue,
    // green, red.
    const std::uint8_t* p = dib.data() + 40 + row * static_cast<std::size_t>(239 - y) + static_cast<std::size_t>(x) * 3;
    return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
  };
  // Every pixel of the bars (away from the edges, where chroma is shared
  // with the neighbour) is its bar's colour.
  for (int y = 0; y < 180; y += 7) {
    // At 320 pixels a bar is 40 wide; starting 2 pixels in and ending before 38 keeps clear of its
    // edges. The bars end at row 180, three quarters of 240.
    for (int bar = 0; bar < 8; ++bar) {
      const std::uint32_t c = kPatternBarColors[bar];
      for (int x = bar * 40 + 2; x < bar * 40 + 38; x += 3) {
        ASSERT_TRUE(NearColor(pixel(x, y), (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)) << x << "," << y;
      }
    }
  }
  // The counter blocks are white or black, nothing between.
  for (int bit = 0; bit < 16; ++bit) {
    // A block is 20 pixels wide, so this is its middle column, and row 220 is in the counter's
    // quarter.
    const std::uint32_t c = pixel(bit * 20 + 10, 220);
    EXPECT_TRUE(NearColor(c, 255, 255, 255) || NearColor(c, 0, 0, 0)) << bit;
  }
}

// The recording's progress records and its drain come as fast as the
// encoder writes: a sanitizer build encodes far slower than the device
// delivers (the pictures that find the queue full are skipped), so the
// waits fail only when nothing moves for the bound, not on their length.
bool WaitForProgressRecords(OpenPattern& p, int count) {
  return PumpWhileMoving([&] { return p.sink->Count(kAvEventProgress) >= count; },
                         [&] { return p.sink->Count(kAvEventProgress); });
}

bool WaitForDrained(OpenPattern& p) {
  int percent = 0;
  // The first function writes `percent` and the second reports it as the sign of movement, so both
  // have to use the same variable.
  return PumpWhileMoving([&] { return p.control.GetRecordPercent(&percent) == S_OK && percent == 100; },
                         [&] { return percent; });
}

// One recording to make and what ffprobe should say about it: the profile's display name, the
// output file, the two codec names and the picture size.
struct RecordCase {
  const char* profile;
  const char* file;
  const char* videoCodec;
  const char* audioCodec;
  int width, height;
};

// GoogleTest finds this by argument type and prints the profile's name for a failed case instead
// of raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.profile; }

class AvCaptureRecording : public ::testing::TestWithParam<RecordCase> {};

TEST_P(AvCaptureRecording, FiveSecondsWithTheToneAndProgressEachSecond) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "ffprobe or ffmpeg missing";
  const RecordCase& c = GetParam();
  // The file name makes the device name differ between the cases.
  OpenPattern p(std::string("recording camera ") + c.file);
  ASSERT_EQ(p.control.StartPreview(), S_OK);
  const std::filesystem::path file = MakeTempDir("record") / c.file;
  const CaptureProfileData profile = ShippedProfile(c.profile);
  ASSERT_EQ(p.control.StartRecord(file.string(), profile), S_OK);
  // A second start during a recording is refused and must not disturb the first, whose file is
  // checked below.
  EXPECT_EQ(p.control.StartRecord(file.string(), profile), E_UNEXPECTED);
  ASSERT_TRUE(WaitForProgressRecords(p, 5));
  // Stopping returns before the file is finished: queued pictures are still being encoded, so the
  // file may only be probed once the drain has reached 100 percent.
  ASSERT_EQ(p.control.StopRecord(), kAvStopDraining);
  ASSERT_TRUE(WaitForDrained(p));
  EXPECT_TRUE(p.control.LastRecordComplete());
  // With the recording over there is nothing left to stop, which is S_FALSE and not an error.
  EXPECT_EQ(p.control.StopRecord(), S_FALSE);
  // One progress record a second: elapsed ms, pictures written, 100 x 25.
  int second = 0;
  // The records are checked in order, so a skipped or doubled second fails: the third must say
  // 3000 ms and 75 pictures.
  for (const auto& e : p.sink->events) {
    if (e.code != kAvEventProgress) continue;
    ++second;
    ASSERT_EQ(e.data.size(), kAvProgressRecordBytes);
    EXPECT_EQ(ReadCaptureU32(e.data, 12), static_cast<std::uint32_t>(second * 1000));
    EXPECT_EQ(ReadCaptureU32(e.data, 44), static_cast<std::uint32_t>(second * 25));
    EXPECT_EQ(ReadCaptureU32(e.data, 52), 2500u);
  }
  const std::int64_t frames = p.control.LastRecordProgress().framesWritten;
  // Five progress records at 25 pictures a second make 125, and the recording runs on until
  // StopRecord.
  EXPECT_GE(frames, 125);

  auto video = ProbeStream(file, "v:0");
  EXPECT_EQ(video["codec_name"], c.videoCodec);
  EXPECT_EQ(video["width"], std::to_string(c.width));
  EXPECT_EQ(video["height"], std::to_string(c.height));
  EXPECT_EQ(video["r_frame_rate"], "25/1");
  auto audio = ProbeStream(file, "a:0");
  EXPECT_EQ(audio["codec_name"], c.audioCodec);
  EXPECT_EQ(audio["sample_rate"], "48000");
  EXPECT_EQ(audio["channels"], "2");
  // The pictures decode to the frame count written: the length within a
  // frame.
  const std::string decoded = CaptureCommandOutput("ffprobe -v error -count_frames -select_streams v:0 "
                                                   "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                                   file.string() + "'");
  EXPECT_NEAR(std::atof(decoded.c_str()), static_cast<double>(frames), 1.0) << decoded;
  // The sound is the device's 1 kHz tone, as long as the pictures.
  const std::vector<std::uint8_t> pcm =
      CaptureCommandBytes("ffmpeg -v error -i '" + file.string() + "' -map 0:a:0 -ac 1 -f s16le -ar 48000 -");
  std::vector<std::int16_t> mono(pcm.size() / 2);
  std::memcpy(mono.data(), pcm.data(), mono.size() * 2);
  // One channel was asked for, so samples / 48000 is the length in seconds; 125 pictures would be
  // 5 s.
  EXPECT_NEAR(static_cast<double>(mono.size()) / 48000.0, frames / 25.0, 0.1);
  // The middle half only, so that the start and the end of the recording do not affect the tone
  // measurement.
  const std::vector<std::int16_t> middle(mono.begin() + static_cast<std::ptrdiff_t>(mono.size() / 4),
                                         mono.begin() + static_cast<std::ptrdiff_t>(mono.size() * 3 / 4));
  // A pure tone would give 1; the margin leaves room for what lossy coding adds.
  EXPECT_GT(ToneShare(middle, 1000.0), 0.8);
}

// The cases need names of their own because the profile names hold spaces, which test names may
// not. The function knows two cases only: a third would also be called "DvdPal640", and duplicate
// names are refused, so extend it along with the list.
INSTANTIATE_TEST_SUITE_P(Profiles, AvCaptureRecording,
                         ::testing::Values(RecordCase{"AVI", "avi.avi", "mjpeg", "pcm_s16le", 640, 480},
                                           RecordCase{"DVD PAL 640X480", "dvd.mpg", "mpeg2video", "mp2", 640, 480}),
                         [](const auto& info) { return std::string(info.index == 0 ? "Avi" : "DvdPal640"); });

TEST(AvCaptureControl, MpegFromADeviceWithoutSoundHasSilence) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "ffprobe or ffmpeg missing";
  PatternDeviceOptions options;
  options.sound = false;
  OpenPattern p("silent camera", 640, 480, options);
  int audioInputs = -1;
  EXPECT_EQ(p.control.GetValue(88, &audioInputs), S_OK);
  // Without sound the device offers no audio input, so the sound stream found below cannot come
  // from a source.
  EXPECT_EQ(audioInputs, 0);
  ASSERT_EQ(p.control.StartPreview(), S_OK);
  const std::filesystem::path file = MakeTempDir("silent") / "silent.mpg";
  ASSERT_EQ(p.control.StartRecord(file.string(), ShippedProfile("DVD PAL 640X480")), S_OK);
  ASSERT_TRUE(WaitForProgressRecords(p, 2));
  ASSERT_EQ(p.control.StopRecord(), kAvStopDraining);
  ASSERT_TRUE(WaitForDrained(p));
  EXPECT_TRUE(p.control.LastRecordComplete());
  const std::int64_t frames = p.control.LastRecordProgress().framesWritten;
  EXPECT_GE(frames, 50);
  // The file still has its sound stream, as long as the pictures and silent.
  auto audio = ProbeStream(file, "a:0");
  EXPECT_EQ(audio["codec_name"], "mp2");
  EXPECT_EQ(audio["sample_rate"], "48000");
  EXPECT_EQ(audio["channels"], "2");
  const std::vector<std::uint8_t> pcm =
      CaptureCommandBytes("ffmpeg -v error -i '" + file.string() + "' -map 0:a:0 -f s16le -ar 48000 -");
  std::vector<std::int16_t> samples(pcm.size() / 2);
  std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
  // The samples are still interleaved stereo here, hence the extra division by 2.
  EXPECT_NEAR(static_cast<double>(samples.size()) / 2 / 48000.0, frames / 25.0, 0.1);
  int loudest = 0;
  for (std::int16_t v : samples) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  // Not exactly zero, because decoding lossy mp2 may leave a step or two of noise.
  EXPECT_LE(loudest, 2);
}

TEST(AvCaptureControl, ARemovedDeviceFinishesTheFileAndReportsIt) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  OpenPattern p("unplugged camera", 320, 240);
  ASSERT_EQ(p.control.StartPreview(), S_OK);
  const std::filesystem::path file = MakeTempDir("removed") / "cut.avi";
  ASSERT_EQ(p.control.StartRecord(file.string(), ShippedProfile("AVI")), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return p.sink->Count(kAvEventProgress) >= 1; }));
  // StopRecord is not called in this test: the removal alone must end the recording and finish the
  // file.
  UnplugTestDevice("unplugged camera");
  ASSERT_TRUE(PumpUntil([&] { return p.sink->Count(kAvEventDeviceState) >= 1; }));
  for (const auto& e : p.sink->events) {
    if (e.code == kAvEventDeviceState) {
      EXPECT_EQ(e.value, kCaptureEndRemoved);
    }
  }
  int percent = 0;
  ASSERT_TRUE(PumpUntil([&] { return p.control.GetRecordPercent(&percent) == S_OK && percent == 100; }));
  EXPECT_TRUE(p.control.LastRecordComplete());
  // The file reads whole.
  const std::string errors =
      CaptureCommandOutput("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1");
  // At this log level ffmpeg prints errors only, and 2>&1 brings them into the pipe, so empty
  // output means that the file decoded to its end.
  EXPECT_EQ(errors, "");
  // The device was unplugged only after the first progress record, which stands for one second or
  // 25 pictures.
  EXPECT_GE(p.control.LastRecordProgress().framesWritten, 25);
}

TEST(AvRecorder, InputReadFromAFileWaitsForRoomInsteadOfSkipping) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::filesystem::path file = MakeTempDir("from_file") / "read.avi";
  std::unique_ptr<CAvRecorder> recorder;
  ASSERT_EQ(CAvRecorder::Create(file.string(), ShippedProfile("AVI 320X240"), CaptureFormat{320, 240, 25, 1}, false,
                                nullptr, &recorder),
            S_OK);
  recorder->SetWaitForRoom(true);
  // Far more than the two seconds the queue holds, pushed at once.
  for (int n = 0; n < 150; ++n) {
    // A new picture each time, because the recorder takes shared ownership and may not have
    // encoded the earlier ones yet.
    auto frame = std::make_shared<CaptureVideoFrame>();
    frame->width = 320;
    frame->height = 240;
    frame->index = n;
    frame->yuyv.resize(320 * 2 * 240);
    PaintPatternFrame(frame->yuyv.data(), 320, 240, n);
    recorder->PushVideo(std::move(frame));
  }
  recorder->EndInput();
  ASSERT_TRUE(recorder->Join());
  // 150 pictures are six seconds at 25 a second, three times what the queue holds, so a full count
  // with none skipped shows that PushVideo waited.
  EXPECT_EQ(recorder->Progress().framesWritten, 150);
  EXPECT_EQ(recorder->Progress().framesSkipped, 0);
  EXPECT_EQ(recorder->DrainPercent(), 100);
  const std::string decoded = CaptureCommandOutput("ffprobe -v error -count_frames -select_streams v:0 "
                                                   "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                                   file.string() + "'");
  EXPECT_EQ(std::atoi(decoded.c_str()), 150) << decoded;
  // A profile without a usable size or codec is refused.
  CaptureProfileData bad = ShippedProfile("AVI 320X240");
  // The profile parser would never let this codec through; setting it directly reaches the
  // recorder's own check.
  bad.codec = "h264";
  EXPECT_EQ(CAvRecorder::Create(file.string(), bad, CaptureFormat{}, false, nullptr, &recorder), E_INVALIDARG);
  bad = ShippedProfile("AVI 320X240");
  bad.width = 0;
  EXPECT_EQ(CAvRecorder::Create(file.string(), bad, CaptureFormat{}, false, nullptr, &recorder), E_INVALIDARG);
  EXPECT_EQ(CAvRecorder::Create("/nonexistent/dir/x.avi", ShippedProfile("AVI 320X240"), CaptureFormat{}, false,
                                nullptr, &recorder),
            E_FAIL);
}

TEST(AvCaptureControl, TheSoundServersSourceIsRecordedWithThePictures) {
  if (!HaveTool("ffmpeg") || !HaveTool("pacat")) GTEST_SKIP() << "ffmpeg or pacat missing";
  corvala::testing::CPulseDaemon daemon;
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  // A 440 Hz tone plays into the server's null sink; its monitor is the
  // recording's source.
  std::vector<std::int16_t> tone(48000 * 2 * 30);
  // `k` counts stereo frames, and both channels get the same value. The buffer holds 30 seconds of
  // sound.
  for (std::size_t k = 0; k < tone.size() / 2; ++k) {
    tone[2 * k] = tone[2 * k + 1] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * k / 48000.0));
  }
  const std::filesystem::path raw = MakeTempDir("server_tone") / "tone.raw";
  {
    // Written and closed in a scope of its own, so the file is complete before the player opens
    // it.
    FILE* out = std::fopen(raw.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(tone.data(), 2, tone.size(), out);
    std::fclose(out);
  }
  // The player runs in the background and "echo $!" prints its process id. Its output goes to
  // /dev/null because it would otherwise keep the pipe open, and reading the id would last as long
  // as the tone plays.
  const std::string pid = CaptureCommandOutput("PULSE_SERVER='" + daemon.ServerAddress() +
                                               "' pacat --raw --format=s16le --rate=48000 --channels=2 -d test '" +
                                               raw.string() + "' >/dev/null 2>&1 & echo $!");
  const int player = std::atoi(pid.c_str());
  // An empty answer turns into 0, and kill with 0 would signal the test's whole process group.
  ASSERT_GT(player, 0);
  // On a busy machine the player may take a while to connect; until it plays,
  // the monitor carries silence and the recording would hold no tone.
  ASSERT_TRUE(PumpUntil([&] {
    int code = 0;
    const std::string streams = daemon.Pactl("list short sink-inputs", &code);
    return code == 0 && streams.find("s16le") != std::string::npos;
  }));
  OpenPattern p("camera with a microphone", 320, 240);
  // OpenPattern opens the control without a sound source, so it is closed and opened again with
  // the monitor; the sink is then advised on the reopened control.
  p.control.Close();
  auto monitor = std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kPulseSource, "test.monitor", "Monitor");
  ASSERT_EQ(p.control.Open(p.moniker, monitor, nullptr, p.window.GetSafeHwnd(), 0, ""), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(p.control.Advise(p.sink, &cookie), S_OK);
  int lines = 0;
  ASSERT_EQ(p.control.GetValue(88, &lines), S_OK);
  EXPECT_EQ(lines, 2);  // the device's own and the server's source
  EXPECT_EQ(p.control.SetValue(96, 255), S_OK);
  // Full scale, 255, corresponds to PA_VOLUME_NORM, which the server reports as 100 percent.
  EXPECT_NE(daemon.Pactl("get-source-volume test.monitor").find("100%"), std::string::npos);
  ASSERT_EQ(p.control.StartPreview(), S_OK);
  const std::filesystem::path file = MakeTempDir("server_record") / "server.avi";
  ASSERT_EQ(p.control.StartRecord(file.string(), ShippedProfile("AVI 320X240")), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return p.sink->Count(kAvEventProgress) >= 3; }));
  ASSERT_EQ(p.control.StopRecord(), kAvStopDraining);
  int percent = 0;
  ASSERT_TRUE(PumpUntil([&] { return p.control.GetRecordPercent(&percent) == S_OK && percent == 100; }));
  EXPECT_TRUE(p.control.LastRecordComplete());
  const std::vector<std::uint8_t> pcm =
      CaptureCommandBytes("ffmpeg -v error -i '" + file.string() + "' -map 0:a:0 -ac 1 -f s16le -ar 48000 -");
  std::vector<std::int16_t> mono(pcm.size() / 2);
  std::memcpy(mono.data(), pcm.data(), mono.size() * 2);
  // More than one second of samples must exist before the middle half is worth measuring.
  ASSERT_GT(mono.size(), 48000u);
  const std::vector<std::int16_t> middle(mono.begin() + static_cast<std::ptrdiff_t>(mono.size() / 4),
                                         mono.begin() + static_cast<std::ptrdiff_t>(mono.size() * 3 / 4));
  // The server's tone, not the device's own 1 kHz.
  EXPECT_GT(ToneShare(middle, 440.0), 0.8);
  // Checking for the absence of the other tone rules out a mix of both sources.
  EXPECT_LT(ToneShare(middle, 1000.0), 0.05);

  // Line 0 chosen: the device's own sound is recorded instead.
  EXPECT_EQ(p.control.SetValue(355, 2), E_INVALIDARG);
  // With two lines the valid choices are 0 and 1, so the 2 above was refused. The choice is made
  // between recordings and applies to the next one.
  ASSERT_EQ(p.control.SetValue(355, 0), S_OK);
  const std::filesystem::path own = MakeTempDir("server_record") / "own.avi";
  // The sink still holds the first recording's events, so the wait below counts from here.
  const int before = p.sink->Count(kAvEventProgress);
  ASSERT_EQ(p.control.StartRecord(own.string(), ShippedProfile("AVI 320X240")), S_OK);
  ASSERT_TRUE(PumpUntil([&] { return p.sink->Count(kAvEventProgress) >= before + 3; }));
  ASSERT_EQ(p.control.StopRecord(), kAvStopDraining);
  ASSERT_TRUE(PumpUntil([&] { return p.control.GetRecordPercent(&percent) == S_OK && percent == 100; }));
  const std::vector<std::uint8_t> ownPcm =
      CaptureCommandBytes("ffmpeg -v error -i '" + own.string() + "' -map 0:a:0 -ac 1 -f s16le -ar 48000 -");
  std::vector<std::int16_t> ownMono(ownPcm.size() / 2);
  std::memcpy(ownMono.data(), ownPcm.data(), ownMono.size() * 2);
  ASSERT_GT(ownMono.size(), 48000u);
  const std::vector<std::int16_t> ownMiddle(ownMono.begin() + static_cast<std::ptrdiff_t>(ownMono.size() / 4),
                                            ownMono.begin() + static_cast<std::ptrdiff_t>(ownMono.size() * 3 / 4));
  ::kill(player, SIGTERM);
  // The player was still sending 440 Hz until the kill, or had played its 30 seconds; either way
  // the file must hold the device's tone and next to nothing of the server's.
  EXPECT_GT(ToneShare(ownMiddle, 1000.0), 0.8);
  EXPECT_LT(ToneShare(ownMiddle, 440.0), 0.05);
}

TEST(AvCaptureControl, ARealNodeWhenOneIsNamed) {
  const char* node = std::getenv("CORVALA_TEST_V4L2");
  if (node == nullptr || *node == 0) GTEST_SKIP() << "CORVALA_TEST_V4L2 names no capture node";
  // The node's path serves as path, display name and device node alike.
  auto moniker = std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kV4l2, node, node, node);
  CWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}));
  CAvCaptureControl control;
  ASSERT_EQ(control.Open(moniker, nullptr, nullptr, window.GetSafeHwnd(), 0, ""), S_OK);
  ASSERT_EQ(control.StartPreview(), S_OK);
  std::vector<std::uint8_t> dib;
  // What the camera sees is unknown, so the test asks only that some picture arrives.
  EXPECT_TRUE(PumpUntil([&] { return control.GrabStill(&dib) == S_OK; }));
  control.Close();
  window.DestroyWindow();
}

}  // namespace
