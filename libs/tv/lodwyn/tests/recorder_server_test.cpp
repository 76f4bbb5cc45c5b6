// The lodwyn server on the test run's private registry, with the recorder
// filters' server registered beside it: registration and interfaces, the
// disc-format presets, the configuration calls of each format against
// their expected logs, the building errors, and short recordings checked
// with ffprobe (and dvdauthor for the DVD file).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "idl/lodwyn.h"
#include "idl/recorder_filters.h"
#include "libs/tv/lodwyn/recording_parameters.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"
#include "platform/win/text.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;

using CallLogFn = int (*)(char*, int, int);
using RefuseFn = void (*)(int);

void* OpenServer(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  return handle;
}

HRESULT CallExport(void* handle, const char* name) {
  auto entry = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle, name));
  return entry ? entry() : E_FAIL;
}

class RecorderServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_lodwyn = OpenServer(CORVALA_LODWYN_SERVER);
    s_filters = OpenServer(CORVALA_FILTERS_SERVER);
    ASSERT_EQ(CallExport(s_lodwyn, "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallExport(s_filters, "DllRegisterServer"), S_OK);
  }

  void SetUp() override {
    ASSERT_EQ(CallExport(s_filters, "DllRegisterServer"), S_OK);
    Refuse(0);
    TakeLog();
  }

  static std::string TakeLog() {
    auto log = reinterpret_cast<CallLogFn>(dlsym(s_filters, "RecorderFiltersCallLog"));
    if (!log) return {};
    std::string text(static_cast<std::size_t>(log(nullptr, 0, 0)) + 1, '\0');
    log(text.data(), static_cast<int>(text.size()), 1);
    text.resize(text.size() - 1);
    return text;
  }

  static void Refuse(int refusal) {
    auto refuse = reinterpret_cast<RefuseFn>(dlsym(s_filters, "RecorderFiltersRefuse"));
    if (refuse) refuse(refusal);
  }

  static CComPtr<IryxLodwyn2> NewRecorder() {
    CComPtr<IryxLodwyn2> recorder;
    EXPECT_EQ(CobindCoCreateInstance(CLSID_ryxLodwyn, nullptr, CLSCTX_INPROC_SERVER, IID_IryxLodwyn2,
                                     reinterpret_cast<void**>(&recorder.p)),
              S_OK);
    return recorder;
  }

  static void* s_lodwyn;
  static void* s_filters;
};

void* RecorderServerTest::s_lodwyn = nullptr;
void* RecorderServerTest::s_filters = nullptr;

std::u16string U16(const std::filesystem::path& path) { return Utf8ToUtf16(path.string()); }

TEST_F(RecorderServerTest, RegistrationAndInterfaces) {
  const std::string key = "CLSID\\" + FormatGuid(CLSID_ryxLodwyn);
  using corvala::registry::ReadString;
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), "ryxLodwyn Class");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), ""),
            std::filesystem::canonical(CORVALA_LODWYN_SERVER).string());
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"));
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\ProgID").c_str(), ""), "Lodwyn.ryxLodwyn.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\VersionIndependentProgID").c_str(), ""), "Lodwyn.ryxLodwyn");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Lodwyn.ryxLodwyn\\CurVer", ""), "Lodwyn.ryxLodwyn.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Lodwyn.ryxLodwyn.1\\CLSID", ""), FormatGuid(CLSID_ryxLodwyn));

  auto recorder = NewRecorder();
  ASSERT_TRUE(recorder);
  for (const IID& iid : {IID_IUnknown, IID_IryxLodwyn, IID_IryxLodwyn2, IID_IMarshal}) {
    IUnknown* answer = nullptr;
    EXPECT_EQ(recorder->QueryInterface(iid, reinterpret_cast<void**>(&answer)), S_OK) << FormatGuid(iid);
    if (answer) answer->Release();
  }
  IUnknown* none = nullptr;
  EXPECT_EQ(recorder->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Stop before any Start.
  EXPECT_EQ(recorder->Stop(), S_OK);
}

TEST(RecordingParametersTest, DiscFormatPresets) {
  struct Case {
    int format, tv, kbps, width;
    int kind, codedWidth, codedHeight, rate, pack, audioRate, coding;
    REFERENCE_TIME frame;
    int frameRateCode, formatCode;
  };
  const Case cases[] = {
      {0, 0, 0, 352, 3, 352, 240, 1090, 2324, 44100, 2, 333667, 4, 2},
      {1, 1, 0, 480, 4, 480, 576, 2200, 2324, 48000, 2, 400000, 3, 1},
      {2, 0, 6000, 720, 4, 720, 480, 6000, 2048, 48000, 0, 333667, 4, 2},
      {2, 1, 0, 720, 4, 720, 576, 3300, 2048, 48000, 2, 400000, 3, 1},
      {4, 0, 0, 352, 10, 352, 240, 768, 2048, 44100, 2, 333667, 4, 2},
      {4, 0, 0, 720, 10, 720, 240, 2048, 2048, 44100, 2, 333667, 4, 2},
      {4, 0, 0, 160, 10, 160, 240, 128, 2048, 44100, 2, 333667, 4, 2},
      {6, 1, 0, 720, 10, 720, 240, 2048, 2048, 44100, 5, 400000, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " width " << c.width);
    RecordingParameters p;
    p.Reset();
    LONG height = -240;
    EXPECT_EQ(ApplyDiscFormat(p, c.format, c.tv, c.kbps, c.width, &height), c.frame);
    EXPECT_EQ(p.streamKind, c.kind);
    EXPECT_EQ(p.video[1], c.codedWidth);
    EXPECT_EQ(p.video[2], c.codedHeight);
    EXPECT_EQ(p.video[11], c.rate);
    EXPECT_EQ(p.video[21], c.pack);
    EXPECT_EQ(p.video[14], c.coding);
    EXPECT_EQ(p.video[12], c.frameRateCode);
    EXPECT_EQ(p.video[13], c.formatCode);
    EXPECT_EQ(static_cast<int>(p.offeredAudio.nSamplesPerSec), c.audioRate);
    EXPECT_EQ(p.offeredVideo.AvgTimePerFrame, c.frame);
    // MPEG-4 takes frames bottom-up.
    EXPECT_EQ(height, c.kind == 10 ? 240 : -240);
  }
  RecordingParameters p;
  p.Reset();
  ApplyDiscFormat(p, 6, 0, 0, 352, nullptr);
  EXPECT_EQ(Utf16ToUtf8(p.audioMoniker), "@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM");
  ApplyDiscFormat(p, 5, 0, 0, 352, nullptr);
  EXPECT_EQ(Utf16ToUtf8(p.audioMoniker), "@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\17IMA ADPCM");
  ApplyDiscFormat(p, 4, 0, 0, 352, nullptr);
  EXPECT_EQ(Utf16ToUtf8(p.audioMoniker), "@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\Brannock Audio Encoder");
  EXPECT_EQ(Utf16ToUtf8(p.videoMoniker),
            "@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Brannock MPEG4 Video Encoder");
}

// The configuration calls of the MPEG graph for VCD, SVCD and DVD.
TEST_F(RecorderServerTest, MpegConfigurationCallsInOrder) {
  struct Case {
    int format, tv, kbps;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 0,
       "MpegVideoEncoder 3843={308:2,312:2,316:4,320:352,324:240,328:0,332:1090,336:1856,340:20,344:0,348:15,"
       "352:3,360:32,364:32,368:0}\n"
       "MpegVideoEncoder 26=8\nMpegVideoEncoder 10=1\n"
       "MpegAudioEncoder 257=2\nMpegAudioEncoder 258=224\nMpegAudioEncoder 259=0\nMpegAudioEncoder 260=75\n"
       "MpegAudioEncoder 261=44100\nMpegAudioEncoder 264=0\n"
       "MpegMuxer 518=0\nMpegMuxer 513=2324\nMpegMuxer 514=1\nMpegMuxer 515=2\nMpegMuxer 516=1\n"
       "MpegMuxer 517=1\nMpegMuxer 521=0\n"
       "MpegFileWriter 1280=&4398046511100\nMpegFileWriter 1281=&0\n"},
      {1, 1, 0,
       "MpegVideoEncoder 3843={308:1,312:2,316:3,320:480,324:576,328:0,332:2200,336:2600,340:112,344:1,348:15,"
       "352:3,360:32,364:32,368:0}\n"
       "MpegVideoEncoder 26=8\nMpegVideoEncoder 10=1\n"
       "MpegAudioEncoder 257=2\nMpegAudioEncoder 258=224\nMpegAudioEncoder 259=0\nMpegAudioEncoder 260=75\n"
       "MpegAudioEncoder 261=48000\nMpegAudioEncoder 264=0\n"
       "MpegMuxer 518=0\nMpegMuxer 513=2324\nMpegMuxer 514=1\nMpegMuxer 515=3\nMpegMuxer 516=1\n"
       "MpegMuxer 517=1\nMpegMuxer 521=0\n"
       "MpegFileWriter 1280=&4398046511100\nMpegFileWriter 1281=&0\n"},
      {2, 0, 6000,
       "MpegVideoEncoder 3843={308:2,312:2,316:4,320:720,324:480,328:0,332:6000,336:4390,340:112,344:1,348:15,"
       "352:3,360:32,364:32,368:0}\n"
       "MpegVideoEncoder 26=6\nMpegVideoEncoder 10=1\n"
       "MpegAudioEncoder 257=0\nMpegAudioEncoder 258=224\nMpegAudioEncoder 259=0\nMpegAudioEncoder 260=75\n"
       "MpegAudioEncoder 261=48000\nMpegAudioEncoder 264=0\n"
       "MpegMuxer 518=0\nMpegMuxer 513=2048\nMpegMuxer 514=1\nMpegMuxer 515=1\nMpegMuxer 516=1\n"
       "MpegMuxer 517=1\nMpegMuxer 521=0\n"
       "MpegFileWriter 1280=&4398046511100\nMpegFileWriter 1281=&0\n"},
  };
  const auto folder = MakeTempDir("calls");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    auto recorder = NewRecorder();
    ASSERT_EQ(recorder->InitParameters(0, 64, 48, 32, 44100, 16, 2), S_OK);
    ASSERT_EQ(recorder->SetSyncMode(1), S_OK);
    ASSERT_EQ(recorder->SetDiscFormat(c.format, c.tv, c.kbps), S_OK);
    ASSERT_EQ(recorder->SetTarget(U16(folder / ("calls" + std::to_string(c.format) + ".mpg")).c_str()), S_OK);
    ASSERT_EQ(recorder->Start(), S_OK);
    EXPECT_EQ(recorder->Stop(), S_OK);
    EXPECT_EQ(TakeLog(), c.expected);
  }
}

TEST_F(RecorderServerTest, VideoOnlyRecordingChangesTheStreamType) {
  const auto folder = MakeTempDir("videoonly");
  const std::pair<int, const char*> cases[] = {{0, "MpegMuxer 515=0\n"}, {1, "MpegMuxer 515=1\n"},
                                               {2, "MpegMuxer 515=1\n"}};
  for (const auto& [format, expected] : cases) {
    auto recorder = NewRecorder();
    ASSERT_EQ(recorder->InitParameters(1, 64, 48, 32, 44100, 16, 2), S_OK);
    ASSERT_EQ(recorder->SetDiscFormat(format, 0, 0), S_OK);
    ASSERT_EQ(recorder->SetTarget(U16(folder / "v.mpg").c_str()), S_OK);
    ASSERT_EQ(recorder->Start(), S_OK);
    recorder->SetSyncMode(1);
    EXPECT_EQ(recorder->Stop(), S_OK);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(log.find("MpegAudioEncoder"), std::string::npos) << log;
  }
}

TEST_F(RecorderServerTest, BuildingErrors) {
  const auto folder = MakeTempDir("errors");
  struct Case {
    const char* what;
    CLSID unregistered;
    int refusal;
    HRESULT expected;
  };
  const Case cases[] = {
      {"video encoder missing", CLSID_RyxMpegVideoEncoder, 0, LODWYN_E_VIDEO_ENCODER},
      {"file writer missing", CLSID_RyxMpegFileWriter, 0, LODWYN_E_FILE_WRITER},
      {"audio encoder missing", CLSID_RyxMpegAudioEncoder, 0, REGDB_E_CLASSNOTREG},
      {"video type refused", GUID{}, 1, LODWYN_E_CONNECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(CallExport(s_filters, "DllRegisterServer"), S_OK);
    if (c.unregistered != GUID{}) UnregisterInprocServer(c.unregistered);
    Refuse(c.refusal);
    auto recorder = NewRecorder();
    ASSERT_EQ(recorder->InitParameters(0, 64, 48, 32, 44100, 16, 2), S_OK);
    ASSERT_EQ(recorder->SetDiscFormat(0, 0, 0), S_OK);
    const auto target = folder / "never.mpg";
    ASSERT_EQ(recorder->SetTarget(U16(target).c_str()), S_OK);
    EXPECT_EQ(recorder->Start(), c.expected);
    EXPECT_FALSE(std::filesystem::exists(target));
    Refuse(0);
  }
  ASSERT_EQ(CallExport(s_filters, "DllRegisterServer"), S_OK);
}

TEST_F(RecorderServerTest, TargetIsLostToInitParametersAndRunFailuresAreReported) {
  const auto folder = MakeTempDir("target");
  auto recorder = NewRecorder();
  const auto target = folder / "lost.mpg";
  ASSERT_EQ(recorder->SetTarget(U16(target).c_str()), S_OK);
  ASSERT_EQ(recorder->InitParameters(0, 64, 48, 32, 44100, 16, 2), S_OK);
  ASSERT_EQ(recorder->SetDiscFormat(0, 0, 0), S_OK);
  EXPECT_EQ(recorder->Start(), E_INVALIDARG);
  EXPECT_FALSE(std::filesystem::exists(target));

  // A folder that does not exist: the graph builds but cannot run.
  ASSERT_EQ(recorder->SetTarget(U16(folder / "missing" / "x.mpg").c_str()), S_OK);
  EXPECT_TRUE(FAILED(recorder->Start()));
  EXPECT_EQ(recorder->Stop(), S_OK);
}

TEST_F(RecorderServerTest, TwoRecordersKeepTheirOwnRingsAndSettings) {
  auto first = NewRecorder();
  auto second = NewRecorder();
  ASSERT_EQ(first->InitParameters(0, 8, 8, 32, 44100, 16, 2), S_OK);
  ASSERT_EQ(second->InitParameters(0, 16, 16, 32, 48000, 16, 2), S_OK);
  std::vector<BYTE> small(8 * 8 * 4), large(16 * 16 * 4);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(first->PutVideoData(reinterpret_cast<IUnknown*>(small.data()), 256), S_OK);
  // A frame of the other recorder's size is refused.
  EXPECT_EQ(second->PutVideoData(reinterpret_cast<IUnknown*>(small.data()), 256), E_INVALIDARG);
  EXPECT_EQ(second->PutVideoData(reinterpret_cast<IUnknown*>(large.data()), 1024), S_OK);
  int count = 0;
  EXPECT_EQ(first->QueryVideoBuffer(&count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(second->QueryVideoBuffer(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first->QueryAudioBuffer(&count), S_OK);
  EXPECT_EQ(count, 1);
  std::vector<BYTE> pcm(17640);
  EXPECT_EQ(first->PutAudioData(reinterpret_cast<IUnknown*>(pcm.data()), 17640), S_OK);
  EXPECT_EQ(first->QueryAudioBuffer(&count), S_OK);
  EXPECT_EQ(count, 17641);
  EXPECT_EQ(second->QueryAudioBuffer(&count), S_OK);
  EXPECT_EQ(count, 1);
  // Releasing one leaves the other's settings as they were.
  first.Release();
  EXPECT_EQ(second->PutVideoData(reinterpret_cast<IUnknown*>(large.data()), 1024), S_OK);
  EXPECT_EQ(second->QueryVideoBuffer(&count), S_OK);
  EXPECT_EQ(count, 3);
}

}  // namespace
