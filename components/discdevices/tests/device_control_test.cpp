// DeviceControl as a copy engine gets it: quarnel.so and the burn engine's
// tallyra.so registered in the test run's private registry, the control
// made by class id, over libburn stdio: pseudo-drives of several media.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "components/burnengine/tallyra.h"
#include "idl/disc_devices.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

// Checks disc queries, erasing, TOC reading and image writing through COM against pseudo-drives
// listed in CORVALA_EXTRA_RECORDERS. The fixture registers both servers, sets that variable and
// creates the control; a test may replace the list before it opens the control. Letters follow the
// order of the list, from Z downward, so a test picks its medium by position. WriteData burns a
// session through the second server, and the tests then look at the result through the control or
// in the image written.
HRESULT CallQuarnelExport(void* handle, const char* name) {
  // One function type serves DllRegisterServer and DllCanUnloadNow, as both take no arguments and
  // return an HRESULT. A name the library lacks gives E_FAIL, which the callers' comparison with
  // S_OK reports.
  auto entry = reinterpret_cast<PFN_DllRegisterServer>(dlsym(handle, name));
  return entry ? entry() : E_FAIL;
}

class DeviceControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_quarnel = dlopen(CORVALA_QUARNEL_SERVER, RTLD_NOW | RTLD_LOCAL);
    s_tallyra = dlopen(CORVALA_TALLYRA_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_quarnel, nullptr) << dlerror();
    ASSERT_NE(s_tallyra, nullptr) << dlerror();
  }
  void SetUp() override {
    ASSERT_EQ(CallQuarnelExport(s_quarnel, "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallQuarnelExport(s_tallyra, "DllRegisterServer"), S_OK);
    dir = MakeTempDir("device-control");
    // Z: a blank CD-R, Y: a blank DVD+R DL, X: a DVD-RW, W: no disc.
    for (const char* name : {"cd.img", "dl.img", "rw.img"}) std::ofstream(dir / name).flush();
    // An entry is MEDIUM=FILE or MEDIUM:SECTORS=FILE, with semicolons between entries. none.img is
    // not among the files created above, which leaves W without a disc.
    const std::string recorders = "CD-R=" + (dir / "cd.img").string() + ";DVD+R DL=" + (dir / "dl.img").string() +
                                  ";DVD-RW:20000=" + (dir / "rw.img").string() +
                                  ";DVD+RW=" + (dir / "none.img").string();
    ::setenv("CORVALA_EXTRA_RECORDERS", recorders.c_str(), 1);
    ASSERT_EQ(CobindCoCreateInstance(CLSID_DeviceControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceControl,
                                     reinterpret_cast<void**>(&control.p)),
              S_OK);
  }
  void TearDown() override {
    // Drops the control while its list and image files still exist. One test has released it
    // already, so this call must also accept an empty pointer.
    control.Release();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    std::filesystem::remove_all(dir);
  }

  // Writes a small data session to the pseudo-drive `letter` through the
  // burn engine, as a recorder would hold a disc with data.
  void WriteData(char letter) {
    // A failed ASSERT returns from this helper alone, so the calling test still runs on. The
    // engine's reference goes when the helper returns.
    CComPtr<ITallyra> engine;
    ASSERT_EQ(CobindCoCreateInstance(CLSID_Tallyra, nullptr, CLSCTX_INPROC_SERVER, IID_OF<ITallyra>(),
                                     reinterpret_cast<void**>(&engine.p)),
              S_OK);
    ASSERT_EQ(engine->Init(), S_OK);
    std::ofstream(dir / "file.txt") << "data on the disc\n";
    ASSERT_EQ(engine->BeginData(static_cast<std::uint32_t>(letter), CComBSTR("DATA"), kTallyraIso9660, 0,
                                CComBSTR(dir.string())),
              S_OK);
    ASSERT_EQ(engine->AddDataFile(CComBSTR("/file.txt"), CComBSTR((dir / "file.txt").string()), nullptr), S_OK);
    int result = -1;
    ASSERT_EQ(engine->BurnData(0, 0, &result), S_OK);
    TallyraStatus status{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // S_OK from BurnData is not taken as the end of the burn: the loop polls every 5 ms until the
    // running bit clears, and gives up after 120 seconds.
    do {
      ASSERT_EQ(engine->GetStatus(&status), S_OK);
      if ((status.state & kTallyraRunning) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    // One check covers three outcomes: after a timeout the running bit is still set, and a failed
    // or aborted burn shows its own bit.
    ASSERT_EQ(status.state & (kTallyraRunning | kTallyraFailed | kTallyraAborted), 0u);
    engine->EndData();
  }

  static void* s_quarnel;
  static void* s_tallyra;
  std::filesystem::path dir;
  CComPtr<IDeviceControl> control;
};

void* DeviceControlTest::s_quarnel = nullptr;
void* DeviceControlTest::s_tallyra = nullptr;

TEST_F(DeviceControlTest, DiscInfoWordsPerMedium) {
  DiscInfoRecord info{};
  EXPECT_EQ(control->GetDiscInfo(CComBSTR(u"Z:\\"), &info), E_FAIL);  // not open
  ASSERT_EQ(control->Open(0), S_OK);
  struct Case {
    const char16_t* drive;
    std::uint32_t medium;
    std::uint32_t layers;
  };
  // Three spellings of a drive must be understood: with a backslash, in lower case with a colon,
  // and as a bare letter. X stays last because the capacity check after the loop reads the record
  // it leaves in info.
  const Case cases[] = {
      {u"Z:\\", DISC_MEDIUM_CD_R, 1}, {u"y:", DISC_MEDIUM_DVD_PLUS_R, 2}, {u"X", DISC_MEDIUM_DVD_RW, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CComBSTR(c.drive).ToUtf8());
    ASSERT_EQ(control->GetDiscInfo(CComBSTR(c.drive), &info), S_OK);
    EXPECT_EQ(info.Medium(), c.medium);
    EXPECT_FALSE(info.HoldsData());
    EXPECT_EQ(info.Layout(), c.layers);
    ULONG free = 0;
    EXPECT_EQ(control->GetCapacity(CComBSTR(c.drive), &free), S_OK);
    EXPECT_EQ(free, info.words[7]);  // blank: all of it free
    EXPECT_EQ(control->LockDrive(CComBSTR(c.drive), TRUE), S_OK);
    EXPECT_EQ(control->SetSpeed(CComBSTR(c.drive), 1000.0f), S_OK);
  }
  EXPECT_EQ(info.words[7], 20000u);  // the DVD-RW's listed capacity
  // No disc, an unknown letter, no letter at all.
  for (const char16_t* drive : {u"W:\\", u"Q:\\", u"", u"1:"}) {
    // info still holds the DVD-RW record when this loop starts, so a medium of 0 shows that a
    // failing query clears the record.
    EXPECT_EQ(control->GetDiscInfo(CComBSTR(drive), &info), E_FAIL);
    EXPECT_EQ(info.Medium(), 0u);
  }
  EXPECT_EQ(control->LockDrive(CComBSTR(u"Q:\\"), TRUE), E_FAIL);
}

TEST_F(DeviceControlTest, ARewritableDiscWithDataIsErased) {
  WriteData('X');
  ASSERT_EQ(control->Open(0), S_OK);
  DiscInfoRecord info{};
  ASSERT_EQ(control->GetDiscInfo(CComBSTR(u"X:\\"), &info), S_OK);
  EXPECT_TRUE(info.HoldsData());
  ULONG free = 0;
  ASSERT_EQ(control->GetCapacity(CComBSTR(u"X:\\"), &free), S_OK);
  EXPECT_LT(free, 20000u);

  ASSERT_EQ(control->EraseDisc(CComBSTR(u"X:\\"), CComBSTR(u"LABEL"), 1), S_OK);
  ULONG done = 0, total = 0;
  // Polls at most 1000 times until done equals total. 0 of 0 would also end the loop, so the disc
  // queries below are what prove the disc blank.
  for (int polls = 0; polls < 1000; ++polls) {
    ASSERT_GE(control->WaitErase(CComBSTR(u"X:\\"), 100, &done, &total), 0);
    if (done == total) break;
  }
  EXPECT_EQ(done, total);
  ASSERT_EQ(control->GetDiscInfo(CComBSTR(u"X:\\"), &info), S_OK);
  EXPECT_FALSE(info.HoldsData());
  ASSERT_EQ(control->GetCapacity(CComBSTR(u"X:\\"), &free), S_OK);
  EXPECT_EQ(free, 20000u);
  EXPECT_EQ(control->Close(), S_OK);
  // DllCanUnloadNow answers S_OK when no object of the server is alive, so the fixture's reference
  // has to go before the call.
  control.Release();
  EXPECT_EQ(CallQuarnelExport(s_quarnel, "DllCanUnloadNow"), S_OK);
}

TEST_F(DeviceControlTest, AListFileChangesTheDiscAtTheNextQuery) {
  // The list in a file, named by "@FILE": rewriting it changes the disc.
  const std::filesystem::path list = dir / "recorders.txt";
  std::ofstream(list) << "CD-R=" << (dir / "cd.img").string() << "\n";
  ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str(), 1);
  ASSERT_EQ(control->Open(0), S_OK);
  DiscInfoRecord info{};
  ASSERT_EQ(control->GetDiscInfo(CComBSTR(u"Z:\\"), &info), S_OK);
  EXPECT_EQ(info.Medium(), DISC_MEDIUM_CD_R);
  std::ofstream(list) << "DVD-RW:20000=" << (dir / "rw.img").string() << "\n";
  // No Open comes between the two queries, so the control has to read the list again by itself. Z
  // is now the DVD-RW because that entry is first.
  ASSERT_EQ(control->GetDiscInfo(CComBSTR(u"Z:\\"), &info), S_OK);
  EXPECT_EQ(info.Medium(), DISC_MEDIUM_DVD_RW);
  std::ofstream(list).flush();  // no recorders left
  EXPECT_EQ(control->GetDiscInfo(CComBSTR(u"Z:\\"), &info), E_FAIL);
}

// The MSF address of a TOC descriptor as minutes, seconds, frames.
std::array<int, 3> MsfAt(const std::vector<BYTE>& toc, std::size_t descriptor) {
  // A 4-byte header comes first, then 8-byte descriptors with the address in bytes 5 to 7.
  // Descriptor 1 starts at 12, so its address is at 17, 18 and 19.
  const BYTE* at = toc.data() + 4 + 8 * descriptor + 5;
  return {at[0], at[1], at[2]};
}

TEST_F(DeviceControlTest, ImageDiscsGiveTheirTocAndTheImageRecorderWritesIntoItsFolder) {
  // Z: an audio CD as cue/bin (two tracks, 10 s each), Y: an ISO image,
  // X: the image recorder writing into a folder.
  {
    std::ofstream bin(dir / "audio.bin", std::ios::binary);
    // One second of CD audio: 75 frames of 2352 bytes, 176400 in all. Twenty of them put the
    // second track's 00:10:00 index exactly halfway.
    const std::string second(75 * 2352, '\0');
    for (int s = 0; s < 20; ++s) bin << second;
  }
  std::ofstream(dir / "audio.cue") << "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                      "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n";
  ASSERT_EQ(corvala::testing::RunProcess("/bin/sh", {"-c", "genisoimage -quiet -V IMG -o '" + (dir / "data.iso").string() +
                                                              "' '" + dir.string() + "/audio.cue' >/dev/null 2>&1"}),
            0);
  const std::uintmax_t isoSectors = std::filesystem::file_size(dir / "data.iso") / 2048;
  std::filesystem::create_directories(dir / "out");
  const std::string recorders = "CD-R=image:" + (dir / "audio.cue").string() + ";DVD-R=image:" +
                                (dir / "data.iso").string() + ";DVD+R:9000=imagewriter:" + (dir / "out").string();
  ::setenv("CORVALA_EXTRA_RECORDERS", recorders.c_str(), 1);
  ASSERT_EQ(control->Open(0), S_OK);

  struct Case {
    const char16_t* drive;
    std::uint32_t medium;
    bool holdsData;
  };
  for (const Case& c : {Case{u"Z:", DISC_MEDIUM_CD_R, true}, Case{u"Y:", DISC_MEDIUM_DVD_R, true},
                        Case{u"X:", DISC_MEDIUM_DVD_PLUS_R, false}}) {
    SCOPED_TRACE(CComBSTR(c.drive).ToUtf8());
    DiscInfoRecord info{};
    ASSERT_EQ(control->GetDiscInfo(CComBSTR(c.drive), &info), S_OK);
    EXPECT_EQ(info.Medium(), c.medium);
    EXPECT_EQ(info.HoldsData(), c.holdsData);
  }

  // Filled with 0xEE so that the zero in the length's high byte must come from ReadTOC, not from
  // the buffer.
  std::vector<BYTE> toc(kDiscTocBytes, 0xEE);
  ASSERT_EQ(control->ReadTOC(CComBSTR(u"Z:\\"), toc.data()), S_OK);
  // The big-endian length leaves out its own two bytes: 2 for the first and last track numbers
  // plus 8 for each of two tracks and the lead-out make 26.
  EXPECT_EQ((toc[0] << 8) | toc[1], 2 + 8 * 3);
  EXPECT_EQ(toc[2], 1);
  EXPECT_EQ(toc[3], 2);
  EXPECT_EQ(toc[4 + 1], 0x10);  // audio
  EXPECT_EQ(toc[4 + 8 + 2], 2);
  EXPECT_EQ(toc[4 + 16 + 2], 0xAA);
  // MSF addresses start at 2 seconds, not 0, so tracks at 0 and 10 s show as 0:02:00 and 0:12:00,
  // and the end at 20 s as 0:22:00.
  EXPECT_EQ(MsfAt(toc, 0), (std::array<int, 3>{0, 2, 0}));
  EXPECT_EQ(MsfAt(toc, 1), (std::array<int, 3>{0, 12, 0}));
  EXPECT_EQ(MsfAt(toc, 2), (std::array<int, 3>{0, 22, 0}));

  ASSERT_EQ(control->ReadTOC(CComBSTR(u"Y:"), toc.data()), S_OK);
  EXPECT_EQ(toc[3], 1);
  EXPECT_EQ(toc[4 + 1], 0x14);  // data
  // 150 frames are those 2 seconds, and a minute has 4500. An image of 180 sectors would end at
  // frame 330: 0 minutes, 4 seconds, 30 frames.
  const std::uintmax_t leadOut = isoSectors + 150;
  EXPECT_EQ(MsfAt(toc, 1), (std::array<int, 3>{int(leadOut / 4500), int(leadOut / 75 % 60), int(leadOut % 75)}));
  EXPECT_EQ(control->ReadTOC(CComBSTR(u"X:"), toc.data()), E_FAIL);  // blank
  EXPECT_EQ(toc[0], 0);

  // An image disc is read-only; the image recorder's disc becomes a file.
  EXPECT_EQ(control->EraseCD(CComBSTR(u"Z:"), 1), E_FAIL);
  CComPtr<IDeviceWriter> writer;
  ASSERT_EQ(CobindCoCreateInstance(CLSID_DataCDWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceWriter,
                                   reinterpret_cast<void**>(&writer.p)),
            S_OK);
  EXPECT_EQ(writer->Open(CComBSTR(u"Z:"), 0), E_FAIL);
  ASSERT_EQ(writer->Open(CComBSTR(u"X:"), 0), S_OK);
  ULONG capacity = 0;
  EXPECT_EQ(writer->GetCapacity(&capacity), S_OK);
  EXPECT_EQ(capacity, 9000u);
  const std::vector<BYTE> sector(2048, 0x5A);
  ASSERT_EQ(writer->WriteSectors(3, 2048, sector.data()), S_OK);
  EXPECT_EQ(writer->Close(), S_OK);
  // Writing sector 3 alone still gives a file of four sectors, 0 to 3, or 8192 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / "out" / "disc1.iso"), 4u * 2048);
  // A data disc burnt by the engine to the image recorder: the next file.
  WriteData('X');
  std::string listing;
  // The tool's error output joins the listing, so the failure message below shows why an image
  // could not be read.
  if (FILE* pipe = ::popen(("isoinfo -f -i '" + (dir / "out" / "disc2.iso").string() + "' 2>&1").c_str(), "r")) {
    char chunk[512];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) listing.append(chunk, got);
    ::pclose(pipe);
  }
  EXPECT_NE(listing.find("FILE.TXT"), std::string::npos) << listing;
}

}  // namespace
