// DeviceWriter, DataCDWriter and DeviceReader as a copy engine gets them
// from quarnel.so: sectors staged in a folder and read back, and sectors
// written through libburn to stdio: pseudo-drives of random-access,
// write-once and two-layer media, and to a disc whose file cannot grow (a full disc).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/server_module.h"
#include "idl/disc_devices.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "testing/build_paths.h"
#include "testing/file_size_limit.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

// Writes known sectors through the writer objects and compares the bytes that reach the files. A
// target given as a folder path stages the sectors in disc.img there; a target given as a letter
// is a pseudo-drive from the fixture's list, whose file holds sector n at byte n * 2048. Sectors
// makes the pattern data, FileBytes reads a range back without the COM objects, and AsText gives
// both sides of a comparison the same type. On the write-once drive a track must be reserved
// before the first write.
std::vector<BYTE> Sectors(ULONG count, BYTE seed) {
  std::vector<BYTE> data(count * 2048);
  // Steps of 7 repeat after 256 bytes, so every sector would be identical without the i / 2048
  // term. With seed 1, sector 0 starts with 1 and sector 1 with 2, and swapped sectors show up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(seed + i * 7 + i / 2048);
  return data;
}

std::string FileBytes(const std::filesystem::path& path, std::size_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string data(size, '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  // Cuts the result to what was read: a file that is missing or ends early gives a shorter string,
  // and the comparison fails.
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

std::string AsText(const std::vector<BYTE>& data) { return std::string(data.begin(), data.end()); }

class DeviceWriterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_server = LoadRegisteredServer(CORVALA_QUARNEL_SERVER);
    ASSERT_NE(s_server, nullptr);
  }
  void SetUp() override {
    dir = MakeTempDir("device-writer");
    for (const char* name : {"rw.img", "r.img", "dl.img"}) std::ofstream(dir / name).flush();
    // Z: DVD+RW, Y: DVD+R, X: DVD+R DL.
    const std::string recorders = "DVD+RW:4000=" + (dir / "rw.img").string() + ";DVD+R:4000=" +
                                  (dir / "r.img").string() + ";DVD+R DL:8000=" + (dir / "dl.img").string();
    ::setenv("CORVALA_EXTRA_RECORDERS", recorders.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    std::filesystem::remove_all(dir);
  }

  // Uses EXPECT because a fatal assertion cannot return from a function with a result; the caller
  // may therefore get a null pointer. The interface id comes from the template argument, so it
  // matches the pointer's type.
  template <class Interface>
  CComPtr<Interface> Make(REFCLSID clsid) {
    CComPtr<Interface> object;
    EXPECT_EQ(CobindCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_OF<Interface>(),
                                     reinterpret_cast<void**>(&object.p)),
              S_OK);
    return object;
  }

  static void* s_server;
  std::filesystem::path dir;
};

void* DeviceWriterTest::s_server = nullptr;

TEST_F(DeviceWriterTest, StagedSectorsReadBackAndTheReaderDeletesTheImage) {
  auto writer = Make<IDeviceWriter>(CLSID_DataCDWriter);
  ASSERT_TRUE(writer);
  CComPtr<IDeviceWriter2> second;
  EXPECT_EQ(writer->QueryInterface(IID_IDeviceWriter2, reinterpret_cast<void**>(&second.p)), E_NOINTERFACE);
  ASSERT_EQ(writer->Open(CComBSTR(dir.u16string()), 0), S_OK);
  ULONG bytes = 0, value = 0;
  EXPECT_EQ(writer->GetSectorSize(&bytes, &value), S_OK);
  EXPECT_EQ(bytes, 2048u);
  // Sectors 5 to 7 are written first, then 0 and 1, which leaves 2 to 4 as a gap.
  const std::vector<BYTE> late = Sectors(3, 1), early = Sectors(2, 9);
  ASSERT_EQ(writer->WriteSectors(5, static_cast<ULONG>(late.size()), late.data()), S_OK);
  ASSERT_EQ(writer->WriteSectors(0, static_cast<ULONG>(early.size()), early.data()), S_OK);  // a file: anywhere
  EXPECT_EQ(writer->WriteSectors(8, 100, late.data()), E_INVALIDARG);  // not whole sectors
  EXPECT_EQ(writer->WaitReady(1000), S_OK);
  EXPECT_EQ(writer->Close(), S_OK);

  auto reader = Make<IDeviceReader>(CLSID_DeviceReader);
  ASSERT_EQ(reader->Open(CComBSTR(dir.u16string() + u"/"), 0), S_OK);
  ULONG size = 0;
  ASSERT_EQ(reader->GetSize(&size), S_OK);
  // The size runs to the highest sector written and so counts the gap: 5 + 3 = 8.
  EXPECT_EQ(size, 8u);
  std::vector<BYTE> back(5 * 2048);
  ASSERT_EQ(reader->ReadSectors(0, 2 * 2048, back.data()), S_OK);
  ASSERT_EQ(reader->ReadSectors(5, 3 * 2048, back.data() + 2 * 2048), S_OK);
  std::vector<BYTE> expected = early;
  expected.insert(expected.end(), late.begin(), late.end());
  EXPECT_TRUE(back == expected);
  // Sector 7 exists but 8 does not: a read that crosses the end fails instead of coming back
  // short.
  EXPECT_EQ(reader->ReadSectors(7, 2 * 2048, back.data()), E_FAIL);  // past the end
  EXPECT_TRUE(std::filesystem::exists(dir / "disc.img"));
  EXPECT_EQ(reader->Close(), S_OK);
  // The writer's Close left the image in place; the reader's Close removes it, so a staged image
  // has to be read before that.
  EXPECT_FALSE(std::filesystem::exists(dir / "disc.img"));
}

TEST_F(DeviceWriterTest, RandomAccessMediumTakesWritesAnywhere) {
  auto writer = Make<IDeviceWriter2>(CLSID_DeviceWriter);
  ASSERT_EQ(writer->Open(CComBSTR(u"Z:\\"), 0), S_OK);
  const std::vector<BYTE> a = Sectors(2, 3), b = Sectors(1, 77);
  ASSERT_EQ(writer->WriteSectors(100, static_cast<ULONG>(a.size()), a.data()), S_OK);
  ASSERT_EQ(writer->WriteSectors(10, static_cast<ULONG>(b.size()), b.data()), S_OK);
  EXPECT_EQ(writer->SetLayerBreak(2000), E_FAIL);  // one layer
  // Sector 3999 is the last of 4000, so a two-sector write is refused although its first sector
  // fits.
  EXPECT_EQ(writer->WriteSectors(3999, static_cast<ULONG>(a.size()), a.data()), E_FAIL);  // past the capacity
  EXPECT_EQ(writer->Close(), S_OK);
  EXPECT_EQ(FileBytes(dir / "rw.img", 100 * 2048, a.size()), AsText(a));
  EXPECT_EQ(FileBytes(dir / "rw.img", 10 * 2048, b.size()), AsText(b));
}

TEST_F(DeviceWriterTest, ImageRecorderWritesEachDiscToANewIsoFile) {
  const std::filesystem::path out = dir / "out";
  std::filesystem::create_directories(out);
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW:4000=imagewriter:" + out.string()).c_str(), 1);
  auto writer = Make<IDeviceWriter2>(CLSID_DeviceWriter);
  const std::vector<BYTE> a = Sectors(3, 5), b = Sectors(1, 9);
  // One writer object serves both rounds, and each cycle from Open to Close must produce the next
  // numbered file.
  for (const char* name : {"disc1.iso", "disc2.iso"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(writer->Open(CComBSTR(u"Z:\\"), 0), S_OK);
    ASSERT_EQ(writer->WriteSectors(20, static_cast<ULONG>(a.size()), a.data()), S_OK);
    ASSERT_EQ(writer->WriteSectors(0, static_cast<ULONG>(b.size()), b.data()), S_OK);
    EXPECT_EQ(writer->WriteSectors(3999, static_cast<ULONG>(a.size()), a.data()), E_FAIL);  // past the capacity
    EXPECT_EQ(writer->CloseDisc(1), S_OK);
    EXPECT_EQ(writer->Close(), S_OK);
    // Sectors 20 to 22 set the length at 23; the refused write at 3999 must not have stretched the
    // file.
    EXPECT_EQ(std::filesystem::file_size(out / name), 23u * 2048);
    EXPECT_EQ(FileBytes(out / name, 20 * 2048, a.size()), AsText(a));
    EXPECT_EQ(FileBytes(out / name, 0, b.size()), AsText(b));
  }
}

TEST_F(DeviceWriterTest, WriteOnceMediumTakesOneTrackInAscendingOrder) {
  auto writer = Make<IDeviceWriter2>(CLSID_DeviceWriter);
  ASSERT_EQ(writer->Open(CComBSTR(u"Y:\\"), 0), S_OK);
  const std::vector<BYTE> first = Sectors(16, 5), second = Sectors(16, 50);
  EXPECT_EQ(writer->WriteSectors(0, static_cast<ULONG>(first.size()), first.data()), E_FAIL);  // no track yet
  ASSERT_EQ(writer->ReserveTrack(CComBSTR(u"Y:\\"), 1, 8, 40), S_OK);  // 48 sectors
  EXPECT_EQ(writer->ReserveTrack(CComBSTR(u"Y:\\"), 1, 8, 40), E_FAIL);
  ASSERT_EQ(writer->WriteSectors(0, static_cast<ULONG>(first.size()), first.data()), S_OK);
  ASSERT_EQ(writer->WriteSectors(16, static_cast<ULONG>(second.size()), second.data()), S_OK);
  EXPECT_EQ(writer->WriteSectors(8, static_cast<ULONG>(first.size()), first.data()), E_FAIL);   // backward
  // This moves forward and fits the disc, but 40 + 16 = 56 passes the 48 reserved sectors.
  EXPECT_EQ(writer->WriteSectors(40, static_cast<ULONG>(first.size()), first.data()), E_FAIL);  // past the track
  ULONG free = 0;
  ASSERT_EQ(writer->GetCapacity(&free), S_OK);
  // Free space falls by the 32 sectors written, not by the 48 reserved, and the refused writes do
  // not count.
  EXPECT_EQ(free, 4000u - 32u);
  EXPECT_EQ(writer->CloseDisc(1), S_OK);
  EXPECT_EQ(writer->EjectDisc(), S_OK);
  EXPECT_EQ(writer->Close(), S_OK);
  EXPECT_EQ(FileBytes(dir / "r.img", 0, first.size()), AsText(first));
  EXPECT_EQ(FileBytes(dir / "r.img", 16 * 2048, second.size()), AsText(second));
  EXPECT_TRUE(std::filesystem::exists(dir / "r.img.closed"));
}

TEST_F(DeviceWriterTest, LayerBreakOnlyOnATwoLayerDisc) {
  auto writer = Make<IDeviceWriter2>(CLSID_DeviceWriter);
  ASSERT_EQ(writer->Open(CComBSTR(u"X:"), 0), S_OK);
  EXPECT_EQ(writer->SetLayerBreak(4000), S_OK);
  // A bad argument and an unsuitable disc give different errors: 0 is E_INVALIDARG even with two
  // layers, while the one-layer disc below answers E_FAIL to a break inside its 4000 sectors.
  EXPECT_EQ(writer->SetLayerBreak(0), E_INVALIDARG);
  EXPECT_EQ(writer->Close(), S_OK);
  ASSERT_EQ(writer->Open(CComBSTR(u"Y:"), 0), S_OK);
  EXPECT_EQ(writer->SetLayerBreak(2000), E_FAIL);
}

TEST_F(DeviceWriterTest, AWriteTheDiscCannotTakeFails) {
  auto writer = Make<IDeviceWriter2>(CLSID_DeviceWriter);
  const std::vector<BYTE> data = Sectors(4, 1);
  ASSERT_EQ(writer->Open(CComBSTR(u"Z:\\"), 0), S_OK);
  auto staged = Make<IDeviceWriter>(CLSID_DataCDWriter);
  // Both writers are opened before the limit applies, so that the writes meet it and not Open.
  ASSERT_EQ(staged->Open(CComBSTR(dir.u16string()), 0), S_OK);
  {
    // The files may not grow past 64 KiB, as on a full disc: libburn's
    // write and the staged image's write both meet the failure for real.
    corvala::testing::FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.IsSet());
    // 64 KiB is 32 sectors. Sector 100 starts at byte 204800, beyond that, while the four sectors
    // written at 0 end at 8192; the same open writer must accept them after its failure.
    EXPECT_EQ(writer->WriteSectors(100, static_cast<ULONG>(data.size()), data.data()), E_FAIL);
    EXPECT_EQ(staged->WriteSectors(100, static_cast<ULONG>(data.size()), data.data()), E_FAIL);
    EXPECT_EQ(writer->WriteSectors(0, static_cast<ULONG>(data.size()), data.data()), S_OK);  // within the limit
  }
  EXPECT_EQ(FileBytes(dir / "rw.img", 0, data.size()), AsText(data));
  // Unknown letters and folders that are not there are refused at Open,
  // and a writer that is not open writes nothing.
  EXPECT_EQ(writer->Open(CComBSTR(u"Q:\\"), 0), E_FAIL);
  EXPECT_EQ(writer->Open(CComBSTR((dir / "missing").u16string()), 0), E_FAIL);
  // Z was opened above and not closed, so a failed Open must also let go of the earlier disc for
  // this write to be refused.
  EXPECT_EQ(writer->WriteSectors(0, static_cast<ULONG>(data.size()), data.data()), E_FAIL);
}

}  // namespace
