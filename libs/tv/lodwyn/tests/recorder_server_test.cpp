// The lodwyn server on the test run's private registry, with the recorder
// filters' server registered beside it: registration and interfaces, the
// disc-format presets, the configuration calls of each format against
// their expected logs, the building errors, and short recordings checked
// with ffprobe (and dvdauthor for the DVD file).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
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
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;

using CallLogFn = int (*)(char*, int, int);
using RefuseFn = void (*)(int);

// Drives the recorder through its COM interface inside the test process and looks at the filters
// beneath it through two exports found with dlsym. A recording test creates a recorder, calls
// InitParameters, SetDiscFormat, SetTarget and Start, pushes raw frames or PCM, calls Stop, and
// then judges either the filters' call log or the file as ffprobe and ffmpeg decode it.
// InitParameters has to come before SetTarget, because it drops a target set earlier. The filters'
// registration, refusal setting and call log outlive a single test, so SetUp puts them back to a
// known state first. The parameterised fixtures further down derive from this one and inherit that
// reset.
class RecorderServerTest : public ::testing::Test {
 protected:
  // Runs once per suite, the derived parameterised suites included, so the handles are assigned
  // again for each of them. Without both modules no test here can work, hence the fatal
  // assertions.
  static void SetUpTestSuite() {
    s_lodwyn = LoadRegisteredServer(CORVALA_LODWYN_SERVER);
    s_filters = LoadRegisteredServer(CORVALA_FILTERS_SERVER);
    ASSERT_NE(s_lodwyn, nullptr);
    ASSERT_NE(s_filters, nullptr);
  }

  // BuildingErrors unregisters single filter classes and switches refusals on. Registering again,
  // clearing the refusal and emptying the log keep a test that broke off halfway from spoiling the
  // next one.
  void SetUp() override {
    ASSERT_EQ(CallExport(s_filters, "DllRegisterServer"), S_OK);
    Refuse(0);
    TakeLog();
  }

  static std::string TakeLog() {
    // A missing export gives an empty log instead of a crash, and the tests that search the log
    // for expected calls then fail on their own assertions.
    auto log = reinterpret_cast<CallLogFn>(dlsym(s_filters, "RecorderFiltersCallLog"));
    if (!log) return {};
    // The first call passes no buffer and learns the length. One byte is added for the terminator,
    // which the resize below cuts off again.
    std::string text(static_cast<std::size_t>(log(nullptr, 0, 0)) + 1, '\0');
    // The last argument, 1 here and 0 in the length query, makes this the reading that also
    // empties the log. Tests comparing the whole log for several cases in a row depend on that.
    log(text.data(), static_cast<int>(text.size()), 1);
    text.resize(text.size() - 1);
    return text;
  }

  // Sets which refusal the filters act out; 0 means none and 1 makes them turn down the video
  // type. The setting stays until changed, so a test that sets it has to put it back to 0.
  static void Refuse(int refusal) {
    auto refuse = reinterpret_cast<RefuseFn>(dlsym(s_filters, "RecorderFiltersRefuse"));
    if (refuse) refuse(refusal);
  }

  static CComPtr<IryxLodwyn2> NewRecorder() {
    CComPtr<IryxLodwyn2> recorder;
    // A failed creation is recorded as a test failure but does not stop the caller, which gets an
    // empty pointer back.
    EXPECT_EQ(CobindCoCreateInstance(CLSID_ryxLodwyn, nullptr, CLSCTX_INPROC_SERVER, IID_IryxLodwyn2,
                                     reinterpret_cast<void**>(&recorder.p)),
              S_OK);
    return recorder;
  }

  // Static members of the base are one object for the derived fixtures too, so the suites share
  // these two handles.
  static void* s_lodwyn;
  static void* s_filters;
};

void* RecorderServerTest::s_lodwyn = nullptr;
void* RecorderServerTest::s_filters = nullptr;

// The result is a temporary. Calling c_str() on it inside an argument list is fine because it
// lives until the end of that full expression, but the pointer must not be kept longer.
std::u16string U16(const std::filesystem::path& path) { return Utf8ToUtf16(path.string()); }

TEST_F(RecorderServerTest, RegistrationAndInterfaces) {
  const std::string key = "CLSID\\" + FormatGuid(CLSID_ryxLodwyn);
  using corvala::registry::ReadString;
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), "ryxLodwyn Class");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), ""),
            std::filesystem::canonical(CORVALA_LODWYN_SERVER).string());
  // The value has to be absent, not merely empty. In COM a class without a ThreadingModel belongs
  // to the main single-threaded apartment, so adding one would change how clients reach the
  // object.
  EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"));
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\ProgID").c_str(), ""), "Lodwyn.ryxLodwyn.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\VersionIndependentProgID").c_str(), ""), "Lodwyn.ryxLodwyn");
  // The version-independent name leads through CurVer to the versioned name, whose CLSID entry on
  // the next line leads back to the class. Both links are needed to resolve the short name.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Lodwyn.ryxLodwyn\\CurVer", ""), "Lodwyn.ryxLodwyn.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Lodwyn.ryxLodwyn.1\\CLSID", ""), FormatGuid(CLSID_ryxLodwyn));

  auto recorder = NewRecorder();
  ASSERT_TRUE(recorder);
  for (const IID& iid : {IID_IUnknown, IID_IryxLodwyn, IID_IryxLodwyn2, IID_IMarshal}) {
    IUnknown* answer = nullptr;
    EXPECT_EQ(recorder->QueryInterface(iid, reinterpret_cast<void**>(&answer)), S_OK) << FormatGuid(iid);
    // A successful QueryInterface hands over a reference, which has to be given back here or the
    // recorder would outlive the test.
    if (answer) answer->Release();
  }
  IUnknown* none = nullptr;
  EXPECT_EQ(recorder->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  // COM requires the out pointer to be null when the interface is not supported.
  EXPECT_EQ(none, nullptr);
  // Stop before any Start.
  EXPECT_EQ(recorder->Stop(), S_OK);

  // The slot order after IUnknown's three: Start, Stop, Pause, SetTarget,
  // PutVideoData, PutAudioData, QueryVideoBuffer, QueryAudioBuffer,
  // SetDiscFormat, InitParameters, SetSyncMode. Called by slot number as a
  // client built against the table would.
  void** slots = *reinterpret_cast<void***>(recorder.p);
  using InitFn = HRESULT (*)(IryxLodwyn2*, int, int, int, int, int, int, int);
  using QueryFn = HRESULT (*)(IryxLodwyn2*, int*);
  using SyncFn = HRESULT (*)(IryxLodwyn2*, LONG);
  using PlainFn = HRESULT (*)(IryxLodwyn2*);
  // InitParameters is the tenth method in the list above, so its slot is 3 + 9 = 12. The arguments
  // are the stream kind, width, height, bits per pixel, sample rate, bits per sample and channels.
  EXPECT_EQ(reinterpret_cast<InitFn>(slots[12])(recorder, 0, 8, 8, 32, 44100, 16, 2), S_OK);
  int queued = 0;
  EXPECT_EQ(reinterpret_cast<QueryFn>(slots[9])(recorder, &queued), S_OK);
  // The queue count is one more than the number of frames waiting, so an empty ring reports 1.
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(reinterpret_cast<SyncFn>(slots[13])(recorder, 1), S_OK);
  EXPECT_EQ(reinterpret_cast<PlainFn>(slots[4])(recorder), S_OK);  // Stop
  // Parameters are set but no target was given, and Start refuses with an argument error instead
  // of building a graph.
  EXPECT_EQ(reinterpret_cast<PlainFn>(slots[3])(recorder), E_INVALIDARG);  // Start without a target
}

// Calls ApplyDiscFormat directly, so neither the registry nor a loaded server is involved.
TEST(RecordingParametersTest, DiscFormatPresets) {
  struct Case {
    // The inputs come first and the expected results after them. A kbps of 0 asks for the format's
    // own rate.
    int format, tv, kbps, width;
    int kind, codedWidth, codedHeight, rate, pack, audioRate, coding;
    // The frame duration in units of 100 ns: 400000 is 1/25 s, and 333667 is 1001/30000 s rounded.
    REFERENCE_TIME frame;
    int frameRateCode, formatCode;
  };
  // Format 2 shows both ways of choosing the rate: 6000 when asked for, 3300 when 0 is passed. In
  // format 4 the rate follows the width instead: 128 for 160, 768 for 352 and 2048 for 720. The
  // coded height of 240 in the MPEG-4 rows is the caller's own height without its sign.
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
    // A negative height marks a top-down picture, as in a Windows bitmap header. ApplyDiscFormat
    // may change it in place, so it is set afresh for each case.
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
  // One parameter block goes through three formats without a Reset in between, so each call has to
  // overwrite the moniker left by the one before. The null height pointer shows that the height is
  // optional.
  RecordingParameters p;
  p.Reset();
  ApplyDiscFormat(p, 6, 0, 0, 352, nullptr);
  // A cm moniker names an installed audio codec by its format tag and name, 1 for PCM and 17 for
  // IMA ADPCM. The sw monikers below name registered filters instead.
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
  // The three inputs go to SetDiscFormat unchanged, and expected is the complete log of one
  // recording.
  struct Case {
    int format, tv, kbps;
    const char* expected;
  };
  // One log line is one configuration call, as filter name, number and value. The input set-up is
  // the same in the three cases (64 x 48 pictures, 44100 Hz sound), so the differences come from
  // the format: 320 and 324 carry the coded size such as 352 and 240, 332 the video rate, 513 the
  // pack size and 261 the recorded sample rate.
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
    // The set-up calls run in this order because InitParameters would discard a target given
    // before it.
    ASSERT_EQ(recorder->SetSyncMode(1), S_OK);
    ASSERT_EQ(recorder->SetDiscFormat(c.format, c.tv, c.kbps), S_OK);
    ASSERT_EQ(recorder->SetTarget(U16(folder / ("calls" + std::to_string(c.format) + ".mpg")).c_str()), S_OK);
    ASSERT_EQ(recorder->Start(), S_OK);
    EXPECT_EQ(recorder->Stop(), S_OK);
    // The comparison covers the whole log, so an extra, missing or reordered call fails. No frame
    // or sound was pushed, and reading the log empties it for the next case.
    EXPECT_EQ(TakeLog(), c.expected);
  }
}

TEST_F(RecorderServerTest, VideoOnlyRecordingChangesTheStreamType) {
  const auto folder = MakeTempDir("videoonly");
  // With sound the same formats give 515 the values 2, 3 and 1, as in the test above. Leaving the
  // sound out turns them into 0, 1 and 1, so format 2 keeps its value. The newline in the pattern
  // stops 1 from matching a longer number.
  const std::pair<int, const char*> cases[] = {{0, "MpegMuxer 515=0\n"}, {1, "MpegMuxer 515=1\n"},
                                               {2, "MpegMuxer 515=1\n"}};
  for (const auto& [format, expected] : cases) {
    auto recorder = NewRecorder();
    // Stream kind 1 is video alone. Sound parameters are still passed, and the log check below
    // shows that they do not bring in an audio encoder.
    ASSERT_EQ(recorder->InitParameters(1, 64, 48, 32, 44100, 16, 2), S_OK);
    ASSERT_EQ(recorder->SetDiscFormat(format, 0, 0), S_OK);
    ASSERT_EQ(recorder->SetTarget(U16(folder / "v.mpg").c_str()), S_OK);
    ASSERT_EQ(recorder->Start(), S_OK);
    // Here the mode is changed while the graph is running, unlike in the other recordings, and the
    // Stop that follows still has to succeed.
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
    // A case breaks the set-up in one way: either it takes a class out of the registry or it sets
    // a refusal. An all-zero class id means that nothing is unregistered.
    const char* what;
    CLSID unregistered;
    int refusal;
    HRESULT expected;
  };
  // A missing video encoder or file writer is reported with the recorder's own error code, while a
  // missing audio encoder passes on the plain COM code for an unregistered class.
  const Case cases[] = {
      {"video encoder missing", CLSID_RyxMpegVideoEncoder, 0, LODWYN_E_VIDEO_ENCODER},
      {"file writer missing", CLSID_RyxMpegFileWriter, 0, LODWYN_E_FILE_WRITER},
      {"audio encoder missing", CLSID_RyxMpegAudioEncoder, 0, REGDB_E_CLASSNOTREG},
      {"video type refused", GUID{}, 1, LODWYN_E_CONNECT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings back the class the previous case removed, so that just one thing is wrong at a time.
    ASSERT_EQ(CallExport(s_filters, "DllRegisterServer"), S_OK);
    if (c.unregistered != GUID{}) UnregisterInprocServer(c.unregistered);
    Refuse(c.refusal);
    auto recorder = NewRecorder();
    ASSERT_EQ(recorder->InitParameters(0, 64, 48, 32, 44100, 16, 2), S_OK);
    ASSERT_EQ(recorder->SetDiscFormat(0, 0, 0), S_OK);
    const auto target = folder / "never.mpg";
    ASSERT_EQ(recorder->SetTarget(U16(target).c_str()), S_OK);
    EXPECT_EQ(recorder->Start(), c.expected);
    // A graph that could not be built must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(target));
    // Cleared within the loop because the setting belongs to the filters' module and not to the
    // recorder, so a new recorder would not reset it.
    Refuse(0);
  }
  // The last case may have left a class unregistered, so the full registration is restored before
  // leaving.
  ASSERT_EQ(CallExport(s_filters, "DllRegisterServer"), S_OK);
}

TEST_F(RecorderServerTest, TargetIsLostToInitParametersAndRunFailuresAreReported) {
  const auto folder = MakeTempDir("target");
  auto recorder = NewRecorder();
  const auto target = folder / "lost.mpg";
  // Deliberately the wrong way round: the target is set first and the InitParameters call below
  // drops it.
  ASSERT_EQ(recorder->SetTarget(U16(target).c_str()), S_OK);
  ASSERT_EQ(recorder->InitParameters(0, 64, 48, 32, 44100, 16, 2), S_OK);
  ASSERT_EQ(recorder->SetDiscFormat(0, 0, 0), S_OK);
  // The same error as for a recorder that was never given a target, and the file named earlier is
  // not created.
  EXPECT_EQ(recorder->Start(), E_INVALIDARG);
  EXPECT_FALSE(std::filesystem::exists(target));

  // A folder that does not exist: the graph builds but cannot run.
  ASSERT_EQ(recorder->SetTarget(U16(folder / "missing" / "x.mpg").c_str()), S_OK);
  // The parameters and format set before the refused Start are still in force, so a new target is
  // enough to try again. Which failure code comes back is left open, and the Stop after it must
  // succeed all the same.
  EXPECT_TRUE(FAILED(recorder->Start()));
  EXPECT_EQ(recorder->Stop(), S_OK);
}

TEST_F(RecorderServerTest, FrameSizesWhoseRingWouldNotFitAreRefused) {
  auto recorder = NewRecorder();
  // Sizes a frame of which fits in an int but whose ring of frames would
  // take gigabytes, or just over the bound (60 frames of 2560 x 1748).
  struct Case {
    // Stream kind 1 is used for the whole table, so the picture size alone decides the result and
    // the sound arguments can be 0.
    int width, height, bits;
    HRESULT expected;
  } cases[] = {{46340, 46340, 8, E_INVALIDARG},
               {8192, 8192, 32, E_INVALIDARG},
               {3840, 2160, 32, E_INVALIDARG},
               {2560, 1748, 32, E_INVALIDARG},
               {640, 480, 32, S_OK},
               {0, 48, 32, E_INVALIDARG},
               {64, 48, 33, E_INVALIDARG},
               // Sides whose product times the bits would pass a long long.
               {INT_MAX, INT_MAX, 32, E_INVALIDARG},
               {1000000000, 1000000000, 25, E_INVALIDARG},
               {INT_MAX, 1, 1, E_INVALIDARG}};
  // One recorder takes the whole table, so refusals are also tried after an accepted size. Worked
  // through for 2560 x 1748 at 32 bits, a frame has 17,899,520 bytes and 60 of them 1,073,971,200,
  // which is 229,376 more than 2^30. At 640 x 480 the ring takes 73,728,000 bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(recorder->InitParameters(1, c.width, c.height, c.bits, 0, 0, 0), c.expected)
        << c.width << " x " << c.height << " x " << c.bits;
  }
  // A refused size takes no frame.
  ASSERT_EQ(recorder->InitParameters(1, 8192, 8192, 32, 0, 0, 0), E_INVALIDARG);
  std::vector<BYTE> small(16);
  // The interface passes raw bytes under an IUnknown pointer type, so the cast does not make the
  // buffer a COM object. It has just 16 bytes, and the call has to be turned down from the length
  // before anything is copied.
  EXPECT_EQ(recorder->PutVideoData(reinterpret_cast<IUnknown*>(small.data()), 16), E_INVALIDARG);
}

TEST_F(RecorderServerTest, TwoRecordersKeepTheirOwnRingsAndSettings) {
  auto first = NewRecorder();
  auto second = NewRecorder();
  ASSERT_EQ(first->InitParameters(0, 8, 8, 32, 44100, 16, 2), S_OK);
  ASSERT_EQ(second->InitParameters(0, 16, 16, 32, 48000, 16, 2), S_OK);
  std::vector<BYTE> small(8 * 8 * 4), large(16 * 16 * 4);
  // A frame's length has to match the set size exactly, here 8 x 8 x 4 = 256 bytes. For the second
  // recorder it is 16 x 16 x 4 = 1024.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(first->PutVideoData(reinterpret_cast<IUnknown*>(small.data()), 256), S_OK);
  // A frame of the other recorder's size is refused.
  EXPECT_EQ(second->PutVideoData(reinterpret_cast<IUnknown*>(small.data()), 256), E_INVALIDARG);
  EXPECT_EQ(second->PutVideoData(reinterpret_cast<IUnknown*>(large.data()), 1024), S_OK);
  int count = 0;
  EXPECT_EQ(first->QueryVideoBuffer(&count), S_OK);
  // Three waiting frames plus the one that the count includes even for an empty ring.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(second->QueryVideoBuffer(&count), S_OK);
  // The refused small frame left no trace: one accepted frame plus one.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first->QueryAudioBuffer(&count), S_OK);
  EXPECT_EQ(count, 1);
  // 100 ms of sound: 4410 sample pairs of 4 bytes.
  std::vector<BYTE> pcm(17640);
  EXPECT_EQ(first->PutAudioData(reinterpret_cast<IUnknown*>(pcm.data()), 17640), S_OK);
  EXPECT_EQ(first->QueryAudioBuffer(&count), S_OK);
  // The sound queue counts bytes, not samples or blocks, and has the same extra one: 17640 + 1.
  EXPECT_EQ(count, 17641);
  EXPECT_EQ(second->QueryAudioBuffer(&count), S_OK);
  EXPECT_EQ(count, 1);
  // Releasing one leaves the other's settings as they were.
  first.Release();
  EXPECT_EQ(second->PutVideoData(reinterpret_cast<IUnknown*>(large.data()), 1024), S_OK);
  EXPECT_EQ(second->QueryVideoBuffer(&count), S_OK);
  EXPECT_EQ(count, 3);
}

// Runs the command through the shell and collects its standard output until the end, keeping zero
// bytes, so it also serves for raw pictures and PCM. The exit status is not looked at; a command
// that fails or cannot start shows up as short or empty output, which callers have to check.
std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// Turns the key=value lines of ffprobe into a map. A key that ffprobe did not print reads as an
// empty string through operator[], so comparisons with it fail. The path stands in single quotes
// for the shell and must not contain one itself.
std::map<std::string, std::string> ProbeRecordedStream(const std::filesystem::path& file, const char* stream) {
  // Counting frames makes ffprobe decode the stream, so nb_read_frames is the number that really
  // comes out and not a figure from the header.
  const std::string text = CommandOutput(std::string("ffprobe -v error -select_streams ") + stream +
                                         " -count_frames -show_entries stream=codec_name,width,height,r_frame_rate,"
                                         "sample_rate,channels,nb_read_frames,start_time -of default=nw=1 '" +
                                         file.string() + "'");
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts: end becomes the text's size, and the step past
    // it ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return values;
}

// The bit rate of one stream of a recorded file over `seconds`: the sum of
// its packets' sizes as ffprobe reads them, in kbit/s; 0 when none.
double StreamKbitPerSecond(const std::filesystem::path& file, const char* stream, double seconds) {
  // Packet sizes leave out the container's own headers, so the result can be compared with the
  // encoder's rate and not with the file size.
  const std::string sizes = CommandOutput(std::string("ffprobe -v error -select_streams ") + stream +
                                          " -show_entries packet=size -of csv=p=0 '" + file.string() + "'");
  long long bytes = 0;
  std::size_t start = 0;
  while (start < sizes.size()) {
    std::size_t end = sizes.find('\n', start);
    if (end == std::string::npos) end = sizes.size();
    if (end > start) bytes += std::atoll(sizes.substr(start, end - start).c_str());
    start = end + 1;
  }
  // For example, 408,750 bytes over 3 s are 3,270,000 bits, which gives 1090 kbit/s.
  return seconds > 0 ? static_cast<double>(bytes) * 8.0 / seconds / 1000.0 : 0.0;
}

// Pushes `seconds` of frames, red above and blue below with one white
// frame at 2.0 s, and 44.1 kHz stereo silence with a 1 kHz beep from
// 2.0 s; returns the frames pushed.
int PushTestMovie(IryxLodwyn2* recorder, int width, int height, double fps, double seconds, bool bottomUp = false) {
  const int frames = static_cast<int>(std::lround(seconds * fps));
  // Rounded to the nearest frame: at 30000/1001 frames a second, 2.0 s is 59.94 and gives frame
  // 60, shown at 2.002 s; at 25 it is frame 50, exactly at 2.0 s.
  const int flash = static_cast<int>(std::lround(2.0 * fps));
  std::vector<BYTE> picture(static_cast<std::size_t>(width * height * 4));
  std::vector<BYTE> white(picture.size(), 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* p = &picture[static_cast<std::size_t>((y * width + x) * 4)];
      // In a bottom-up picture the first row in memory is the lowest one, so the red half has to
      // be written to the later rows to appear above.
      const bool top = bottomUp ? y >= height / 2 : y < height / 2;
      // The bytes of a pixel run blue, green, red and a fourth one.
      p[0] = top ? 0 : 255;              // blue
      p[1] = 0;
      p[2] = top ? 255 : 0;  // red
      p[3] = 255;
    }
  }
  long long samplesSent = 0;
  for (int i = 0; i < frames; ++i) {
    const std::vector<BYTE>& frame = i == flash ? white : picture;
    HRESULT hr = S_FALSE;
    // S_FALSE is treated as not taken yet and the same frame is offered again, four times at most.
    // Any other result ends the loop, and a frame still not taken fails the check below.
    for (int tries = 0; tries < 4 && hr == S_FALSE; ++tries) {
      hr = recorder->PutVideoData(reinterpret_cast<IUnknown*>(const_cast<BYTE*>(frame.data())),
                                  static_cast<int>(frame.size()));
    }
    EXPECT_EQ(hr, S_OK) << "frame " << i;
    // The sound due is worked out from the start of the movie, not added up frame by frame, so
    // rounding does not build up. At 30000/1001 frames a second a frame lasts 1471.47 samples: the
    // first push ends at sample 1471 and the second at 2943, which makes it 1472 long.
    const long long due = std::llround((i + 1) / fps * 44100);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>((due - samplesSent) * 2));
    for (long long k = samplesSent; k < due; ++k) {
      const double t = k / 44100.0;
      // The time comes from the sample's place in the whole movie, so the sine runs on without a
      // jump from one push to the next.
      const auto value = static_cast<std::int16_t>(t >= 2.0 && t < 2.5 ? 12000 * std::sin(2 * M_PI * 1000 * t) : 0);
      pcm[static_cast<std::size_t>((k - samplesSent) * 2)] = value;
      pcm[static_cast<std::size_t>((k - samplesSent) * 2 + 1)] = value;
    }
    samplesSent = due;
    // The vector's size already counts both channels, so two bytes for each value give the length
    // in bytes.
    EXPECT_EQ(recorder->PutAudioData(reinterpret_cast<IUnknown*>(pcm.data()), static_cast<int>(pcm.size() * 2)), S_OK);
  }
  return frames;
}

struct MpegFileCase {
  // Doubles as the file name and as the last part of the test's name. The width, height and rates
  // are those expected in the file, not those pushed.
  const char* name;
  int format, tv;
  const char* codec;
  int width, height;
  const char* rate;
  const char* audioRate;
  int videoKbps;  // the format's video bit rate
  bool variable;  // the video's rate an average (DVD), else constant
};

class RecorderFileTest : public RecorderServerTest, public ::testing::WithParamInterface<MpegFileCase> {};

TEST_P(RecorderFileTest, ShortMovieDecodesWithItsGeometryRatesAndSync) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "ffprobe or ffmpeg missing";
  const MpegFileCase& c = GetParam();
  const auto file = MakeTempDir("movie") / (std::string(c.name) + ".mpg");
  auto recorder = NewRecorder();
  // Differs from the coded size of all four cases, so the expected geometry can only come from
  // scaling.
  const int width = 320, height = 240;
  ASSERT_EQ(recorder->InitParameters(0, width, height, 32, 44100, 16, 2), S_OK);
  ASSERT_EQ(recorder->SetSyncMode(1), S_OK);
  ASSERT_EQ(recorder->SetDiscFormat(c.format, c.tv, 0), S_OK);
  ASSERT_EQ(recorder->SetTarget(U16(file).c_str()), S_OK);
  ASSERT_EQ(recorder->Start(), S_OK);
  // The frames are pushed at the format's own rate, which lets the test expect the same number
  // back, 75 at 25 frames a second and 90 at 30000/1001, with none dropped or repeated.
  const double fps = c.tv == 1 ? 25.0 : 30000.0 / 1001.0;
  const int frames = PushTestMovie(recorder, width, height, fps, 3.0);
  ASSERT_EQ(recorder->Stop(), S_OK);
  // The recorder is let go before the tools open the file, so they read what a finished recording
  // leaves behind.
  recorder.Release();

  auto video = ProbeRecordedStream(file, "v:0");
  EXPECT_EQ(video["codec_name"], c.codec);
  EXPECT_EQ(video["width"], std::to_string(c.width));
  EXPECT_EQ(video["height"], std::to_string(c.height));
  EXPECT_EQ(video["r_frame_rate"], c.rate);
  EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
  auto audio = ProbeRecordedStream(file, "a:0");
  EXPECT_EQ(audio["codec_name"], "mp2");
  EXPECT_EQ(audio["sample_rate"], c.audioRate);
  EXPECT_EQ(audio["channels"], "2");
  // The streams keep the format's rates: a constant video rate within 10 %
  // (even for a still picture); a DVD's video at a variable rate whose
  // average is the format's, never more than a tenth above it (a short
  // movie of still stretches may spend less); Layer II sound of 224
  // kbit/s.
  const double seconds = frames / fps;
  const double videoKbps = StreamKbitPerSecond(file, "v:0", seconds);
  // With 3300 kbit/s the DVD's average has to lie between 2640 and 3630. The constant rate of 1090
  // below has to lie between 981 and 1199.
  if (c.variable) {
    EXPECT_LE(videoKbps, c.videoKbps * 1.1);
    EXPECT_GE(videoKbps, c.videoKbps * 0.8);
  } else {
    EXPECT_NEAR(videoKbps, c.videoKbps, c.videoKbps * 0.1);
  }
  EXPECT_NEAR(StreamKbitPerSecond(file, "a:0", seconds), 224, 22.4);

  // Red above, blue below in the first picture.
  const std::string corners = CommandOutput("ffmpeg -v error -i '" + file.string() +
                                            "' -frames:v 1 -vf scale=2:2:flags=area -f rawvideo -pix_fmt rgb24 -");
  // Area scaling to 2 x 2 averages each quarter of the picture into one pixel, three bytes each.
  // Bytes 0 to 2 are the upper left, 6 to 8 the lower left. The limits of 80 and 180 leave room
  // for compression and colour conversion.
  ASSERT_EQ(corners.size(), 12u);
  const auto at = [&](int i) { return static_cast<int>(static_cast<unsigned char>(corners[static_cast<std::size_t>(i)])); };
  EXPECT_GT(at(0), 180);  // top left: red
  EXPECT_LT(at(2), 80);
  EXPECT_LT(at(6), 80);  // bottom left: blue
  EXPECT_GT(at(8), 180);

  // The white frame and the beep's start within a frame of each other.
  const std::string lumas = CommandOutput("ffmpeg -v error -i '" + file.string() +
                                          "' -vf scale=1:1:flags=area -f rawvideo -pix_fmt gray -");
  int flashFrame = -1;
  for (std::size_t i = 0; i < lumas.size(); ++i) {
    if (static_cast<unsigned char>(lumas[i]) > 200) {
      flashFrame = static_cast<int>(i);
      break;
    }
  }
  ASSERT_GE(flashFrame, 0);
  // Resampled to 48000 Hz and mixed to one channel whatever the file holds, so that a sample's
  // position divided by 48000 is its time.
  const std::string pcm = CommandOutput("ffmpeg -v error -i '" + file.string() +
                                        "' -vn -ac 1 -ar 48000 -f s16le -acodec pcm_s16le -");
  long long onset = -1;
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[i]) | (static_cast<unsigned char>(pcm[i + 1]) << 8));
    // A quarter of the beep's height of 12000. That is above the noise the coding may leave in the
    // silence, and the sine passes it about 0.04 ms after its start.
    if (std::abs(value) > 3000) {
      onset = static_cast<long long>(i / 2);
      break;
    }
  }
  ASSERT_GE(onset, 0);
  // Each decoded stream begins at its own first time stamp.
  const double flashTime = std::stod(video["start_time"]) + flashFrame / fps;
  const double beepTime = std::stod(audio["start_time"]) + onset / 48000.0;
  // One frame and 1 ms may lie between them: about 34.4 ms at 30000/1001 frames a second and 41 ms
  // at 25.
  EXPECT_NEAR(beepTime, flashTime, 1.0 / fps + 0.001) << "flash frame " << flashFrame;

  if (c.format == 2 && HaveTool("dvdauthor")) {
    const auto dvd = MakeTempDir("dvd");
    const std::string tvFormat = c.tv == 1 ? "VIDEO_FORMAT=PAL" : "VIDEO_FORMAT=NTSC";
    // The first run writes the title set from the recording, and the second, with -T, the disc's
    // table of contents, so they have to run in this order. Going through env sets the television
    // format that dvdauthor reads from its environment.
    EXPECT_EQ(corvala::testing::RunProcess("/usr/bin/env", {tvFormat, "dvdauthor", "-o", dvd.string(), "-t", file.string()}), 0);
    EXPECT_EQ(corvala::testing::RunProcess("/usr/bin/env", {tvFormat, "dvdauthor", "-o", dvd.string(), "-T"}), 0);
    EXPECT_TRUE(std::filesystem::exists(dvd / "VIDEO_TS" / "VTS_01_1.VOB"));
  }
}

// The test asks for a rate of 0, so the video rates here are the presets' own. The names may hold
// just letters, digits and underscores, as googletest requires, and must differ.
INSTANTIATE_TEST_SUITE_P(Kinds, RecorderFileTest,
                         ::testing::Values(
                             MpegFileCase{"vcd", 0, 0, "mpeg1video", 352, 240, "30000/1001", "44100", 1090, false},
                             MpegFileCase{"svcd_pal", 1, 1, "mpeg2video", 480, 576, "25/1", "48000", 2200, false},
                             MpegFileCase{"dvd_ntsc", 2, 0, "mpeg2video", 720, 480, "30000/1001", "48000", 3300, true},
                             MpegFileCase{"dvd_pal", 2, 1, "mpeg2video", 720, 576, "25/1", "48000", 3300, true}),
                         [](const ::testing::TestParamInfo<MpegFileCase>& info) { return std::string(info.param.name); });

struct AviFileCase {
  const char* name;
  int format;
  const char* audioCodec;
  // Whether the sound goes through the filter that logs its configuration. That holds for Layer
  // II; the ADPCM and PCM formats use an installed codec, which writes nothing to this log.
  bool audioCalls;
};

class RecorderAviTest : public RecorderServerTest, public ::testing::WithParamInterface<AviFileCase> {};

TEST_P(RecorderAviTest, Mpeg4AviWithEachSoundCoding) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "ffprobe or ffmpeg missing";
  const AviFileCase& c = GetParam();
  const auto file = MakeTempDir("avi") / (std::string(c.name) + ".avi");
  auto recorder = NewRecorder();
  // Unlike the disc formats, MPEG-4 keeps the pushed size, so the same numbers are expected from
  // the file. The width of 352 also selects the rate of 768.
  const int width = 352, height = 288;
  ASSERT_EQ(recorder->InitParameters(0, width, height, 32, 44100, 16, 2), S_OK);
  ASSERT_EQ(recorder->SetSyncMode(1), S_OK);
  ASSERT_EQ(recorder->SetDiscFormat(c.format, 1, 0), S_OK);
  ASSERT_EQ(recorder->SetTarget(U16(file).c_str()), S_OK);
  ASSERT_EQ(recorder->Start(), S_OK);
  // The pictures are pushed bottom-up, as the MPEG-4 formats take them. Top-down ones would come
  // out with blue above and fail the corner check.
  const int frames = PushTestMovie(recorder, width, height, 25.0, 3.0, true);
  ASSERT_EQ(recorder->Stop(), S_OK);
  recorder.Release();

  const std::string log = TakeLog();
  // One unbroken piece of the log, so order matters here too. It ends at an opening quote because
  // the value after it is a path that differs between machines; the next check looks at the end of
  // that path alone.
  EXPECT_NE(log.find("Mpeg4VideoEncoder 5=3\nMpeg4VideoEncoder 6=2\nMpeg4VideoEncoder 7=1\nMpeg4VideoEncoder 9=768\n"
                     "Mpeg4VideoEncoder 18=0\nMpeg4VideoEncoder 11=25000\nMpeg4VideoEncoder 12=1\n"
                     "Mpeg4VideoEncoder 13=32\nMpeg4VideoEncoder 14=32\nMpeg4VideoEncoder 69=0\n"
                     "Mpeg4VideoEncoder 70=1\nMpeg4VideoEncoder 10=1\nMpeg4VideoEncoder 20=0\n"
                     "Mpeg4VideoEncoder 71=0\nMpeg4VideoEncoder 64=0\nMpeg4VideoEncoder 75=0\n"
                     "Mpeg4VideoEncoder 72=0\nMpeg4VideoEncoder 68=0\nMpeg4VideoEncoder 67=0\n"
                     "Mpeg4VideoEncoder 79=1\nMpeg4VideoEncoder 126=1\nMpeg4VideoEncoder 21=\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ryxmpeg4.log\"\n"), std::string::npos) << log;
  if (c.audioCalls) {
    // The sound encoder is set to 64 here and not to 224 as for the disc formats, and it stays at
    // the pushed 44100 Hz.
    EXPECT_NE(log.find("MpegAudioEncoder 257=2\nMpegAudioEncoder 258=64\nMpegAudioEncoder 259=0\n"
                       "MpegAudioEncoder 260=75\nMpegAudioEncoder 261=44100\nMpegAudioEncoder 264=0\n"),
              std::string::npos)
        << log;
  } else {
    EXPECT_EQ(log.find("MpegAudioEncoder"), std::string::npos) << log;
  }

  // Three seconds at 768 kbit/s with at most CD-rate PCM: no empty filler
  // chunks or index entries beyond the packets.
  EXPECT_LT(std::filesystem::file_size(file), 1500000u);
  auto video = ProbeRecordedStream(file, "v:0");
  EXPECT_EQ(video["codec_name"], "mpeg4");
  EXPECT_EQ(video["width"], std::to_string(width));
  EXPECT_EQ(video["height"], std::to_string(height));
  EXPECT_EQ(video["r_frame_rate"], "25/1");
  EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
  auto audio = ProbeRecordedStream(file, "a:0");
  EXPECT_EQ(audio["codec_name"], c.audioCodec);
  EXPECT_EQ(audio["sample_rate"], "44100");
  EXPECT_EQ(CommandOutput("ffprobe -v error -show_entries stream=codec_tag_string -select_streams v:0 -of csv=p=0 '" +
                          file.string() + "'"),
            "XVID\n");
  EXPECT_NE(CommandOutput("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + file.string() + "'")
                .find("Brannock"),
            std::string::npos);
  const std::string corners = CommandOutput("ffmpeg -v error -i '" + file.string() +
                                            "' -frames:v 1 -vf scale=2:2:flags=area -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(corners.size(), 12u);
  // Byte 0 is the red of the upper left quarter and byte 8 the blue of the lower left one.
  EXPECT_GT(static_cast<unsigned char>(corners[0]), 180);  // red above
  EXPECT_GT(static_cast<unsigned char>(corners[8]), 180);  // blue below
  // MPEG-4 spends at most its 768 kbit/s (a still picture takes far less:
  // the rate is an average the encoder aims at, not a constant one).
  const double videoKbps = StreamKbitPerSecond(file, "v:0", frames / 25.0);
  EXPECT_GT(videoKbps, 0.0);
  EXPECT_LE(videoKbps, 768 * 1.1);
}

// The three formats share the video settings and differ in the sound coding alone, which is why
// one body serves them.
INSTANTIATE_TEST_SUITE_P(Codings, RecorderAviTest,
                         ::testing::Values(AviFileCase{"layer2", 4, "mp2", true},
                                           AviFileCase{"ima_adpcm", 5, "adpcm_ima_wav", false},
                                           AviFileCase{"pcm", 6, "pcm_s16le", false}),
                         [](const ::testing::TestParamInfo<AviFileCase>& info) { return std::string(info.param.name); });

struct SoundOnlyCase {
  const char* name;
  int format, tv;
  int sampleRate;  // of the recorded stream
  bool mpeg1;      // an MPEG-1 system stream, else an MPEG-2 program stream
};

class RecorderSoundOnlyTest : public RecorderServerTest, public ::testing::WithParamInterface<SoundOnlyCase> {};

// Sound alone (stream kind 2): 3 s of a 660 Hz tone pushed as a client
// would, read back as a program stream with one Layer II stream.
TEST_P(RecorderSoundOnlyTest, AToneAloneMakesAProgramStreamWithOneAudioStream) {
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "ffprobe or ffmpeg missing";
  const SoundOnlyCase& c = GetParam();
  const auto file = MakeTempDir("soundonly") / (std::string(c.name) + ".mpg");
  auto recorder = NewRecorder();
  // With sound alone a picture size of 0 is accepted, while stream kind 1 refuses it.
  ASSERT_EQ(recorder->InitParameters(2, 0, 0, 0, 44100, 16, 2), S_OK);
  ASSERT_EQ(recorder->SetSyncMode(1), S_OK);
  ASSERT_EQ(recorder->SetDiscFormat(c.format, c.tv, 0), S_OK);
  ASSERT_EQ(recorder->SetTarget(U16(file).c_str()), S_OK);
  ASSERT_EQ(recorder->Start(), S_OK);
  constexpr double kToneHz = 660.0;
  constexpr int kSeconds = 3;
  constexpr int kChunk = 4410;  // 100 ms
  for (int chunk = 0; chunk < kSeconds * 10; ++chunk) {
    std::vector<std::int16_t> pcm(kChunk * 2);
    for (int k = 0; k < kChunk; ++k) {
      // The chunk's offset is part of the time, so the tone runs on in phase across the pushes.
      const double t = (chunk * kChunk + k) / 44100.0;
      const auto value = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * kToneHz * t));
      pcm[static_cast<std::size_t>(k * 2)] = value;
      pcm[static_cast<std::size_t>(k * 2 + 1)] = value;
    }
    ASSERT_EQ(recorder->PutAudioData(reinterpret_cast<IUnknown*>(pcm.data()), static_cast<int>(pcm.size() * 2)), S_OK);
  }
  ASSERT_EQ(recorder->Stop(), S_OK);
  recorder.Release();
  EXPECT_NE(TakeLog().find("MpegAudioEncoder"), std::string::npos);

  // A pack header of the stream's own syntax opens the file.
  FILE* opened = std::fopen(file.c_str(), "rb");
  ASSERT_NE(opened, nullptr);
  unsigned char head[5] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, opened);
  std::fclose(opened);
  ASSERT_EQ(got, sizeof head);
  EXPECT_EQ(head[3], 0xBA);
  // After the start code MPEG-2 opens with the two bits 01 and MPEG-1 with the four bits 0010. So
  // 0x44 shifted by 6 gives 1, and 0x21 shifted by 4 gives 2. Both forms are checked, so a file of
  // the other kind fails twice.
  EXPECT_EQ(head[4] >> 6 == 1, !c.mpeg1) << static_cast<int>(head[4]);
  EXPECT_EQ(head[4] >> 4 == 2, c.mpeg1) << static_cast<int>(head[4]);

  const std::string format = CommandOutput("ffprobe -v error -show_entries format=format_name,nb_streams "
                                           "-of default=nw=1 '" + file.string() + "'");
  EXPECT_NE(format.find("format_name=mpeg\n"), std::string::npos) << format;
  EXPECT_NE(format.find("nb_streams=1\n"), std::string::npos) << format;
  auto audio = ProbeRecordedStream(file, "a:0");
  EXPECT_EQ(audio["codec_name"], "mp2");
  EXPECT_EQ(audio["sample_rate"], std::to_string(c.sampleRate));
  EXPECT_EQ(audio["channels"], "2");

  // The decoded sound lasts as long as what was pushed (the last frame
  // filled up with silence) and is the tone.
  const std::string pcm = CommandOutput("ffmpeg -v error -i '" + file.string() + "' -ac 1 -f s16le -acodec pcm_s16le -");
  const std::size_t samples = pcm.size() / 2;
  // A Layer II frame holds 1152 samples, 26.1 ms at 44100 Hz and 24 ms at 48000 Hz. The length may
  // fall one frame short of three seconds or run two over.
  const double frame = 1152.0 / c.sampleRate;
  EXPECT_GE(samples / static_cast<double>(c.sampleRate), kSeconds - frame);
  EXPECT_LE(samples / static_cast<double>(c.sampleRate), kSeconds + 2 * frame);
  const auto at = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) |
                                     (static_cast<unsigned char>(pcm[2 * i + 1]) << 8));
  };
  // Rising zero crossings over the middle two seconds.
  const auto from = static_cast<std::size_t>(0.5 * c.sampleRate);
  const auto to = static_cast<std::size_t>(2.5 * c.sampleRate);
  ASSERT_LT(to, samples);
  int crossings = 0;
  int peak = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (at(i - 1) < 0 && at(i) >= 0) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(at(i))));
  }
  // The window is two seconds long, so 660 Hz gives 1320 rising crossings, halved to a frequency.
  // One per cent allows about 13 crossings more or less.
  EXPECT_NEAR(crossings / 2.0, kToneHz, kToneHz * 0.01);
  // The tone was pushed at a height of 12000, and a quarter of that is allowed either way. Both
  // channels carry the same signal, so mixing them to one keeps the level.
  EXPECT_GT(peak, 9000);
  EXPECT_LT(peak, 15000);
}

// Sound is pushed at 44100 Hz in the three cases, so the two at 48000 Hz also cover the change of
// sample rate.
INSTANTIATE_TEST_SUITE_P(Formats, RecorderSoundOnlyTest,
                         ::testing::Values(SoundOnlyCase{"vcd", 0, 0, 44100, true},
                                           SoundOnlyCase{"svcd_pal", 1, 1, 48000, false},
                                           SoundOnlyCase{"dvd_ntsc", 2, 0, 48000, false}),
                         [](const ::testing::TestParamInfo<SoundOnlyCase>& info) { return std::string(info.param.name); });

// Taken down while the multiplexer holds pictures that wait for their
// sound: the graph stops at once and the file is left as far as it got.
TEST_F(RecorderServerTest, TeardownWhilePicturesWaitForSound) {
  const auto folder = MakeTempDir("teardown");
  auto recorder = NewRecorder();
  ASSERT_EQ(recorder->InitParameters(0, 64, 48, 32, 44100, 16, 2), S_OK);
  ASSERT_EQ(recorder->SetDiscFormat(0, 0, 0), S_OK);
  ASSERT_EQ(recorder->SetTarget(U16(folder / "t.mpg").c_str()), S_OK);
  ASSERT_EQ(recorder->Start(), S_OK);
  std::vector<BYTE> frame(64 * 48 * 4, 90);
  // Forty frames fit the ring without retrying, so S_OK is required at once. If none had been
  // taken out yet, the count would read 41.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(recorder->PutVideoData(reinterpret_cast<IUnknown*>(frame.data()), 64 * 48 * 4), S_OK);
  // The pictures reach the multiplexer, which holds a few and then waits.
  int queued = 41;
  // Waits up to about five seconds for at least nine pictures to leave the queue, from 41 down to
  // 32. Tearing down sooner could miss the state under test, with pictures already held further
  // down the graph.
  for (int tries = 0; tries < 500 && queued > 32; ++tries) {
    recorder->QueryVideoBuffer(&queued);
    if (queued > 32) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(queued, 32);
  // No sound at all, no Stop: a new set-up takes the graph down.
  EXPECT_EQ(recorder->InitParameters(0, 64, 48, 32, 44100, 16, 2), S_OK);
  EXPECT_EQ(recorder->QueryVideoBuffer(&queued), S_OK);
  EXPECT_EQ(queued, 1);
}

}  // namespace
