// The audio CD copy server as its client gets it: merrat.so (and the burn
// engine's tallyra.so, which Init makes by class id) registered in the test
// run's private registry; the settings of AudioCDCopyControl as tables.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "idl/merrat.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"

namespace {

using corvala::registry::ReadString;

// Each test gets a freshly created control object and a second interface on that same object:
// settings go in through `job` and are read back through `info`. The library handles are static,
// so both servers are loaded once for the whole suite, while registration and creation run again
// for each test.
class CdCopyJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves the functions a server needs at load time, so a missing one fails here and
    // not in the middle of a test. RTLD_LOCAL keeps the two servers' equally named exports apart,
    // which is why CallExport is given a handle.
    s_merrat = dlopen(CORVALA_MERRAT_SERVER, RTLD_NOW | RTLD_LOCAL);
    s_tallyra = dlopen(CORVALA_TALLYRA_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_merrat, nullptr) << dlerror();
    ASSERT_NE(s_tallyra, nullptr) << dlerror();
  }
  void SetUp() override {
    // Both servers have to be registered before the object is created, since activation finds the
    // class by its id. The asserts end SetUp at the first failure, and gtest then skips the test
    // body.
    ASSERT_EQ(CallExport(s_merrat, "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallExport(s_tallyra, "DllRegisterServer"), S_OK);
    ASSERT_EQ(CobindCoCreateInstance(CLSID_AudioCDCopyControl, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioCDCopyControl,
                                     reinterpret_cast<void**>(&job.p)),
              S_OK);
    // The second interface holds its own reference to the object, so the object lives until both
    // pointers are released.
    ASSERT_EQ(job->QueryInterface(IID_IAudioCDCopyInfo, reinterpret_cast<void**>(&info.p)), S_OK);
  }

  ULONG Bitrate() {
    // A failed getter is reported but does not stop the test; the caller then sees 0, which
    // matches none of the expected rates.
    ULONG bitrate = 0;
    EXPECT_EQ(info->GetBitrate(&bitrate), S_OK);
    return bitrate;
  }
  double SplitTime() {
    // Starts at -1, a value no test expects, so a getter that leaves its output alone shows up in
    // the comparison too.
    double seconds = -1;
    EXPECT_EQ(info->GetSplitTime(&seconds), S_OK);
    return seconds;
  }

  static void* s_merrat;
  static void* s_tallyra;
  CComPtr<IAudioCDCopyControl> job;
  CComPtr<IAudioCDCopyInfo> info;
};

void* CdCopyJobTest::s_merrat = nullptr;
void* CdCopyJobTest::s_tallyra = nullptr;

TEST_F(CdCopyJobTest, RegistrationWritesTheClassProgIdsAndProgrammableKey) {
  const std::string clsid = FormatGuid(CLSID_AudioCDCopyControl);
  const std::string key = "CLSID\\" + clsid;
  // Pins the id as text, braces and capitals included, because the registry keys below are built
  // from this same string.
  EXPECT_EQ(clsid, "{1835668D-5EF0-47C4-B26C-C6F40C646E33}");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key.c_str(), ""), "AudioCDCopyControl Class");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), "ThreadingModel"), "Apartment");
  // The expected path goes through canonical(), so the registered path must be absolute with
  // symbolic links resolved, however the build spelled it.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), ""),
            std::filesystem::canonical(CORVALA_MERRAT_SERVER).string());
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), ""), "{32E4CFBC-ABAC-43F3-AB5C-D2433257ADD5}");
  // This key is checked by opening it, since it is its presence that counts and not a value. The
  // handle is closed only if the open succeeded.
  HKEY programmable = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, (key + "\\Programmable").c_str(), 0, KEY_READ, &programmable), 0);
  if (programmable) RegCloseKey(programmable);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Merrat.AudioCDCopyControl\\CurVer", ""), "Merrat.AudioCDCopyControl.1");
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Merrat.AudioCDCopyControl.1\\CLSID", ""), clsid);
}

TEST_F(CdCopyJobTest, SplitTimeKeepsItsValueWhenRefused) {
  // The steps run in order on one object, so `stored` depends on the rows before it: 21.9 is
  // refused and the 600 of the first row is still reported.
  struct Step {
    double given;
    HRESULT expected;
    double stored;
  };
  // 22 seconds is accepted and 21.9 is not. Zero and negative values are accepted as well, but are
  // stored as 2^63 seconds, in effect no limit.
  const Step steps[] = {
      {600, S_OK, 600}, {21.9, E_FAIL, 600}, {22, S_OK, 22}, {0, S_OK, 9223372036854775808.0},
      {-5, S_OK, 9223372036854775808.0}, {4440, S_OK, 4440},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(job->SetSplitTime(step.given), step.expected) << step.given;
    EXPECT_EQ(SplitTime(), step.stored) << step.given;
  }
}

TEST_F(CdCopyJobTest, OptionsKeepOneOutputKindAndWmaSetsItsBitrate) {
  EXPECT_EQ(Bitrate(), 1411200u);  // audio CD by default
  // Set first so that the output options that follow are applied while another option is already
  // on.
  ASSERT_EQ(job->SetOption(OPTION_TEMPSOURCE, 1), S_OK);
  ASSERT_EQ(job->SetOption(OPTION_WMA, 1), S_OK);
  // Choosing WMA brings its own rate of 96000 without a call to SetBitrate.
  EXPECT_EQ(Bitrate(), 96000u);
  ASSERT_EQ(job->SetBitrate(64000), S_OK);
  ASSERT_EQ(job->SetOption(OPTION_MP3, 1), S_OK);  // replaces WMA, keeps the flag
  EXPECT_EQ(job->SetBitrate(128000), S_OK);
  EXPECT_EQ(Bitrate(), 128000u);
  // Clearing WMA still sets its bitrate, and leaves no output bit: audio CD.
  ASSERT_EQ(job->SetOption(OPTION_WMA, 0), S_OK);
  // The rate reported for audio CD is the fixed PCM one, 44100 × 2 channels × 16 bits = 1411200,
  // and not the number last stored.
  EXPECT_EQ(Bitrate(), 1411200u);
  ASSERT_EQ(job->SetOption(OPTION_WMA, 1), S_OK);
  ASSERT_EQ(job->SetOption(OPTION_MP3, 1), S_OK);
  EXPECT_EQ(Bitrate(), 96000u);  // MP3 now, carrying the 96000 WMA left
  // A value of 0 names no option bit, so the call succeeds and both the output and its rate stay
  // as they were.
  ASSERT_EQ(job->SetOption(static_cast<AUDIOCD_COPYOPTION>(0), 1), S_OK);  // nothing changes
  EXPECT_EQ(Bitrate(), 96000u);
}

TEST_F(CdCopyJobTest, BitrateByOutputKind) {
  // `reported` is what GetBitrate answers afterwards, which differs from `given` when the rate is
  // refused or the output has a fixed one.
  struct Case {
    AUDIOCD_COPYOPTION output;
    ULONG given;
    HRESULT expected;
    ULONG reported;
  };
  // Audio CD refuses a rate outright, while WAV accepts the call and still reports 1411200. MP3
  // takes 192000 and 320000 but not 150000, and WMA takes even an odd number such as 12345.
  const Case cases[] = {
      {OPTION_AUDIOCD, 128000, E_NOTIMPL, 1411200}, {OPTION_WAV, 1000, S_OK, 1411200},
      {OPTION_MP3, 192000, S_OK, 192000},           {OPTION_MP3, 150000, E_INVALIDARG, 96000},
      {OPTION_MP3, 320000, S_OK, 320000},           {OPTION_WMA, 12345, S_OK, 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.output) + " " + std::to_string(c.given));
    // Each case starts from WMA's 96000, then chooses its output.
    ASSERT_EQ(job->SetOption(OPTION_WMA, 1), S_OK);
    // The order matters because the object is shared by the rows: without the step through WMA,
    // the refused 150000 would leave the 192000 of the row before it, not 96000.
    ASSERT_EQ(job->SetOption(c.output, 1), S_OK);
    EXPECT_EQ(job->SetBitrate(c.given), c.expected);
    EXPECT_EQ(Bitrate(), c.reported);
  }
}

TEST_F(CdCopyJobTest, SplitSizeSetsTheSplitTimeForCompressedOutput) {
  // WMA: time = size × 8 / bitrate.
  ASSERT_EQ(job->SetOption(OPTION_WMA, 1), S_OK);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  EXPECT_EQ(job->SetSplitSize(700ll * 1000 * 1000), S_OK);
  // 700,000,000 bytes × 8 / 128000 bits per second = 43750 seconds.
  EXPECT_DOUBLE_EQ(SplitTime(), 700e6 * 8 / 128000);
  // MP3: below 20 seconds of audio refused, the time kept.
  ASSERT_EQ(job->SetOption(OPTION_MP3, 1), S_OK);
  // Selecting MP3 keeps the rate WMA had; setting it again makes the limits below independent of
  // that.
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  // Twenty seconds at 128000 bits per second are 320000 bytes, so 319999 is one byte short. This
  // limit belongs to the size path: the 20.0 seconds stored below would be under the 22 that
  // SetSplitTime accepts.
  EXPECT_EQ(job->SetSplitSize(128000 * 20 / 8 - 1), E_INVALIDARG);
  EXPECT_DOUBLE_EQ(SplitTime(), 700e6 * 8 / 128000);
  EXPECT_EQ(job->SetSplitSize(128000 * 20 / 8), S_OK);
  EXPECT_DOUBLE_EQ(SplitTime(), 20.0);
  // ≤ 0: no limit.
  EXPECT_EQ(job->SetSplitSize(0), S_OK);
  // The size becomes the largest signed 64-bit number and is then converted like any other, so the
  // result depends on the bitrate and differs from the 2^63 seconds that SetSplitTime(0) stores.
  EXPECT_DOUBLE_EQ(SplitTime(), 9223372036854775807.0 * 8 / 128000);
  // Audio CD and WAV store nothing.
  ASSERT_EQ(job->SetSplitTime(600), S_OK);
  ASSERT_EQ(job->SetOption(OPTION_WAV, 1), S_OK);
  EXPECT_EQ(job->SetSplitSize(1000), S_OK);
  EXPECT_EQ(SplitTime(), 600);
}

TEST_F(CdCopyJobTest, PathsGainASeparatorAndEmptyOnesAreRefused) {
  // One path lacks the final separator and the other has it, so the test sees both that one is
  // added and that none is doubled.
  CComBSTR source(u"/tmp/ripped"), target(u"/media/out/"), empty(u"");
  EXPECT_EQ(job->SetSourcePath(nullptr), E_FAIL);
  EXPECT_EQ(job->SetSourcePath(empty), E_FAIL);
  EXPECT_EQ(job->SetTargetPath(empty), E_FAIL);
  EXPECT_EQ(job->SetSourcePath(source), S_OK);
  EXPECT_EQ(job->SetTargetPath(target), S_OK);
  CComBSTR gotSource, gotTarget;
  EXPECT_EQ(info->GetSourcePath(&gotSource.m_str), S_OK);
  EXPECT_EQ(info->GetTargetPath(&gotTarget.m_str), S_OK);
  EXPECT_EQ(gotSource.ToUtf8(), "/tmp/ripped/");
  EXPECT_EQ(gotTarget.ToUtf8(), "/media/out/");
  EXPECT_EQ(job->SetSourcePath(empty), E_FAIL);  // refused: the old one stays
  // A new string is used because the getter writes through the raw `m_str` pointer; reusing a
  // filled one would overwrite its pointer without freeing the text.
  CComBSTR again;
  EXPECT_EQ(info->GetSourcePath(&again.m_str), S_OK);
  EXPECT_EQ(again.ToUtf8(), "/tmp/ripped/");
  // A null output pointer is accepted here and answers S_OK, unlike a null path given to
  // SetSourcePath.
  EXPECT_EQ(info->GetSourcePath(nullptr), S_OK);
  // Any number will do as a handle, because the test only checks that the same value comes back.
  const HWND window = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(job->SetNotifyWindow(window), S_OK);
  HWND got = nullptr;
  EXPECT_EQ(info->GetNotifyWindow(&got), S_OK);
  EXPECT_EQ(got, window);
  // A null volume name is accepted, whereas a null source path is refused.
  EXPECT_EQ(job->SetVolumeName(nullptr), S_OK);
}

TEST_F(CdCopyJobTest, TimePiecesFillTheTrackListAndCopiesCheckTheIndex) {
  // Each piece becomes one track with its length in seconds, and `nOrgIndex` is the piece's place
  // counted from 0. No file stands behind a piece, so its file size is 0.
  double pieces[] = {61.5, 300.25, 12};
  ASSERT_EQ(job->SetSourceByTimePieces(pieces, 3), S_OK);
  AudioTrackInfo* tracks = nullptr;
  int count = 0;
  ASSERT_EQ(info->GetAudioTracksInfo(&tracks, &count), S_OK);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(tracks[1].dDuration, 300.25);
  EXPECT_EQ(tracks[2].nOrgIndex, 2u);
  EXPECT_EQ(tracks[2].llFileSize, 0);
  AudioTrackInfo one{};
  EXPECT_EQ(info->GetAudioTrackInfo(0, &one), S_OK);
  EXPECT_EQ(one.dDuration, 61.5);
  // Out of range copies nothing.
  AudioTrackInfo untouched;
  // The fill pattern makes a write visible: a refused call must leave the first byte at 0xAB.
  std::memset(&untouched, 0xAB, sizeof untouched);
  // With three tracks the valid indexes are 0 to 2, so 3 is the first one past the end and -1 the
  // first one before the start.
  for (int index : {-1, 3, 1000}) {
    EXPECT_EQ(info->GetAudioTrackInfo(index, &untouched), E_INVALIDARG) << index;
  }
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&untouched)[0], 0xAB);
  AudioCDInfo disc;
  SplittedAudioTrackInfo split;
  // Time pieces create tracks only, so even index 0 is out of range for discs and for split
  // tracks.
  EXPECT_EQ(info->GetAudioCDInfo(0, &disc), E_INVALIDARG);
  EXPECT_EQ(info->GetSplittedAudioTrackInfo(0, &split), E_INVALIDARG);
  // Starts at -1 to show that the call really writes 0; the array pointer may be null when only
  // the count is wanted.
  int discs = -1;
  EXPECT_EQ(info->GetAudioCDsInfo(nullptr, &discs), S_OK);
  EXPECT_EQ(discs, 0);
}

TEST_F(CdCopyJobTest, WmaProfileBitratesEndAtTheirCount) {
  ULONG bitrate = 0;
  ULONG last = 0;
  ULONG count = 0;
  // The number of rates is not known beforehand, so the loop asks for index 0, 1, 2 and so on
  // until the call fails; `count` is then the first invalid index.
  while (SUCCEEDED(info->GetWMABitrate(count, &bitrate))) {
    EXPECT_GT(bitrate, last);  // the table rises
    last = bitrate;
    ++count;
    // Stops the test if the getter keeps succeeding, which would otherwise loop for ever.
    ASSERT_LT(count, 1000u);
  }
  EXPECT_GT(count, 0u);
  // The loop ends on any failure, so the exact code is checked separately, at the first index past
  // the table.
  EXPECT_EQ(info->GetWMABitrate(count, &bitrate), E_INVALIDARG);
  EXPECT_EQ(info->GetWMABitrate(0, nullptr), S_OK);
}

TEST_F(CdCopyJobTest, InitMakesTheBurnEngineAndWaitWithoutWorkerIsFalse) {
  // Asked before Init and again after Stop and Pause: with no copy started there is nothing to
  // wait for, and the answer is S_FALSE, which SUCCEEDED() counts as success.
  EXPECT_EQ(job->WaitForComplete(1), S_FALSE);
  EXPECT_EQ(job->Init(), S_OK);
  EXPECT_EQ(job->Stop(), S_OK);
  EXPECT_EQ(job->Pause(), S_OK);
  EXPECT_EQ(job->WaitForComplete(0), S_FALSE);
  // Both pointers refer to an object inside the server, so both must go before DllCanUnloadNow can
  // answer S_OK.
  job.Release();
  info.Release();
  EXPECT_EQ(CallExport(s_merrat, "DllCanUnloadNow"), S_OK);
}

}  // namespace
