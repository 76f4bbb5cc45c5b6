// DiscControl as a copy engine gets it: ryxdisc.so registered in the test
// run's private registry, the object made by class id, reading the files
// of a folder source, a sparse file past 4 GiB among them.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "idl/disc_devices.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"
#include "testing/build_paths.h"
#include "testing/server_module.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

class DiscControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_server = dlopen(CORVALA_RYXDISC_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_server, nullptr) << dlerror();
  }
  void SetUp() override {
    ASSERT_EQ(CallExport(s_server, "DllRegisterServer"), S_OK);
    ASSERT_EQ(CobindCoCreateInstance(CLSID_DiscControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDiscControl,
                                     reinterpret_cast<void**>(&disc.p)),
              S_OK);
    root = MakeTempDir("disc-source") / "MY_DISC";
    std::filesystem::create_directories(root / "VIDEO_TS");
    std::ofstream(root / "VIDEO_TS" / "VIDEO_TS.IFO") << "DVDVIDEO-VMG and more";
  }
  void TearDown() override {
    disc.Release();
    std::filesystem::remove_all(root.parent_path());
  }

  std::string ReadAll(DiscFileHandle handle, ULONG bytes) {
    std::string data(bytes, '\0');
    ULONG got = 0;
    EXPECT_EQ(disc->ReadFile(handle, reinterpret_cast<BYTE*>(data.data()), bytes, &got), S_OK);
    data.resize(got);
    return data;
  }

  static void* s_server;
  CComPtr<IDiscControl> disc;
  std::filesystem::path root;
};

void* DiscControlTest::s_server = nullptr;

TEST_F(DiscControlTest, ReadsFilesBelowTheFolderWithEitherSeparator) {
  EXPECT_EQ(corvala::registry::ReadString(HKEY_CLASSES_ROOT, "RyxDisc.DiscControl.2\\CLSID", ""),
            "{9C7632D9-A3E4-4E63-ABDA-354EB64445A1}");
  DiscFileHandle handle = 0;
  EXPECT_EQ(disc->OpenFile(CComBSTR(u"\\VIDEO_TS\\VIDEO_TS.IFO"), 0x80000000u, 1, 3, 0, &handle), E_FAIL);  // not open
  ASSERT_EQ(disc->Open(CComBSTR(root.u16string() + u"/"), 0), S_OK);
  CComBSTR label;
  ULONG value = 7;
  ASSERT_EQ(disc->GetVolumeLabel(&label.m_str, &value), S_OK);
  EXPECT_EQ(label.ToUtf8(), "MY_DISC");

  for (const char16_t* path : {u"\\VIDEO_TS\\VIDEO_TS.IFO", u"VIDEO_TS/VIDEO_TS.IFO", u"/VIDEO_TS//./VIDEO_TS.IFO"}) {
    ASSERT_EQ(disc->OpenFile(CComBSTR(path), 0x80000000u, 1, 3, 0, &handle), S_OK);
    ULONGLONG size = 0;
    EXPECT_EQ(disc->GetFileSize(handle, &size), S_OK);
    EXPECT_EQ(size, 21u);
    EXPECT_EQ(ReadAll(handle, 12), "DVDVIDEO-VMG");
    EXPECT_EQ(ReadAll(handle, 100), " and more");  // short at the end
    EXPECT_EQ(ReadAll(handle, 100), "");
    EXPECT_EQ(disc->SeekFile(handle, -4, -1, 2), S_OK);  // 4 before the end
    EXPECT_EQ(ReadAll(handle, 100), "more");
    EXPECT_EQ(disc->CloseFile(handle), S_OK);
  }
  // Nothing outside the folder, no folders as files, no unknown handles.
  std::ofstream(root.parent_path() / "outside.txt") << "secret";
  EXPECT_EQ(disc->OpenFile(CComBSTR(u"..\\outside.txt"), 0x80000000u, 1, 3, 0, &handle), E_INVALIDARG);
  EXPECT_EQ(disc->OpenFile(CComBSTR(u"VIDEO_TS"), 0x80000000u, 1, 3, 0, &handle), E_FAIL);
  EXPECT_TRUE(FAILED(disc->OpenFile(CComBSTR(u"VIDEO_TS\\VTS_01_1.VOB"), 0x80000000u, 1, 3, 0, &handle)));
  EXPECT_TRUE(FAILED(disc->CloseFile(999)));
  BYTE byte = 0;
  ULONG got = 5;
  EXPECT_TRUE(FAILED(disc->ReadFile(999, &byte, 1, &got)));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(disc->Close(), S_OK);
  label.Empty();  // the next call writes over the pointer
  EXPECT_EQ(disc->GetVolumeLabel(&label.m_str, &value), E_FAIL);
}

TEST_F(DiscControlTest, SizesAndSeeksPastFourGigabytes) {
  const std::filesystem::path big = root / "VIDEO_TS" / "VTS_01_1.VOB";
  const std::uint64_t size = 5ull << 30;
  {
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no disc space taken
    ASSERT_EQ(::pwrite(fd, "TAIL", 4, static_cast<off_t>(size - 4)), 4);
    ASSERT_EQ(::pwrite(fd, "MID!", 4, static_cast<off_t>(4ull << 30)), 4);
    ::close(fd);
  }
  ASSERT_EQ(disc->Open(CComBSTR(root.u16string()), 0), S_OK);
  DiscFileHandle handle = 0;
  ASSERT_EQ(disc->OpenFile(CComBSTR(u"VIDEO_TS\\VTS_01_1.VOB"), 0x80000000u, 1, 3, 0, &handle), S_OK);
  ULONGLONG got = 0;
  ASSERT_EQ(disc->GetFileSize(handle, &got), S_OK);
  EXPECT_EQ(got, size);
  // 4 GiB: low 0, high 1.
  ASSERT_EQ(disc->SeekFile(handle, 0, 1, 0), S_OK);
  EXPECT_EQ(ReadAll(handle, 4), "MID!");
  // The last four bytes, from the start: low 0xFFFFFFFC of the high word 1.
  ASSERT_EQ(disc->SeekFile(handle, static_cast<LONG>(0x3FFFFFFCu), 1, 0), S_OK);
  EXPECT_EQ(ReadAll(handle, 8), "TAIL");
  // Back 1 GiB from the end, relative to where the read stopped.
  ASSERT_EQ(disc->SeekFile(handle, -(1 << 30), -1, 1), S_OK);
  EXPECT_EQ(ReadAll(handle, 4), "MID!");
  EXPECT_EQ(disc->SeekFile(handle, -8, -1, 0), E_INVALIDARG);  // before the start
  EXPECT_EQ(disc->CloseFile(handle), S_OK);
}

}  // namespace

namespace {

TEST_F(DiscControlTest, ReadsFilesOfAnIso9660Image) {
  ASSERT_TRUE(corvala::testing::HaveTool("genisoimage"));
  std::string payload;
  for (int i = 0; i < 5000; ++i) payload += "line " + std::to_string(i) + "\n";  // several sectors
  std::ofstream(root / "VIDEO_TS" / "VTS_01_0.IFO") << payload;
  const std::filesystem::path image = root.parent_path() / "disc.iso";
  const std::string command = "genisoimage -quiet -V DISC_LABEL -o '" + image.string() + "' '" + root.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  ASSERT_EQ(disc->Open(CComBSTR(image.u16string()), 0), S_OK);
  CComBSTR label;
  ULONG value = 0;
  ASSERT_EQ(disc->GetVolumeLabel(&label.m_str, &value), S_OK);
  EXPECT_EQ(label.ToUtf8(), "DISC_LABEL");
  DiscFileHandle handle = 0;
  ASSERT_EQ(disc->OpenFile(CComBSTR(u"\\video_ts\\vts_01_0.ifo"), 0x80000000u, 1, 3, 0, &handle), S_OK);
  ULONGLONG size = 0;
  ASSERT_EQ(disc->GetFileSize(handle, &size), S_OK);
  EXPECT_EQ(size, payload.size());
  EXPECT_EQ(ReadAll(handle, static_cast<ULONG>(payload.size()) + 100), payload);
  // Across a sector boundary from a seek.
  ASSERT_EQ(disc->SeekFile(handle, 2040, 0, 0), S_OK);
  EXPECT_EQ(ReadAll(handle, 20), payload.substr(2040, 20));
  ASSERT_EQ(disc->SeekFile(handle, -10, -1, 2), S_OK);
  EXPECT_EQ(ReadAll(handle, 100), payload.substr(payload.size() - 10));
  EXPECT_EQ(disc->CloseFile(handle), S_OK);
  EXPECT_TRUE(FAILED(disc->OpenFile(CComBSTR(u"VIDEO_TS\\NONE.IFO"), 0x80000000u, 1, 3, 0, &handle)));
  EXPECT_EQ(disc->OpenFile(CComBSTR(u"VIDEO_TS"), 0x80000000u, 1, 3, 0, &handle), E_FAIL);
  EXPECT_EQ(disc->Close(), S_OK);
}

// A damaged image's folder record that claims more bytes than the image
// holds: the lookup fails at once instead of the ISO 9660 reader taking
// gigabytes for the folder and scanning them; a sound image still reads.
TEST_F(DiscControlTest, RefusesIso9660FoldersLargerThanTheImage) {
  ASSERT_TRUE(corvala::testing::HaveTool("genisoimage"));
  std::ofstream(root / "VIDEO_TS" / "VTS_01_0.IFO") << "title set";
  const std::filesystem::path image = root.parent_path() / "damaged.iso";
  const std::string command = "genisoimage -quiet -V DAMAGED -o '" + image.string() + "' '" + root.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  // The VIDEO_TS record in the root folder (whose record is in the primary
  // volume descriptor at sector 16).
  const std::size_t rootFolder = static_cast<std::size_t>(le32(16 * 2048 + 156 + 2)) * 2048;
  std::size_t record = 0;
  for (std::size_t at = rootFolder; at < rootFolder + 2048 && bytes[at] != 0;
       at += static_cast<unsigned char>(bytes[at])) {
    if (std::string(&bytes[at + 33], static_cast<unsigned char>(bytes[at + 32])) == "VIDEO_TS") record = at;
  }
  ASSERT_NE(record, 0u);

  const auto openTitleSet = [&] {
    EXPECT_EQ(disc->Open(CComBSTR(image.u16string()), 0), S_OK);
    DiscFileHandle handle = 0;
    const HRESULT hr = disc->OpenFile(CComBSTR(u"VIDEO_TS\\VTS_01_0.IFO"), 0x80000000u, 1, 3, 0, &handle);
    if (hr == S_OK) disc->CloseFile(handle);
    disc->Close();
    return hr;
  };
  EXPECT_EQ(openTitleSet(), S_OK);
  // Both halves of the size field: 2 GiB less a sector.
  const char huge[8] = {0, '\xF8', '\xFF', '\x7F', '\x7F', '\xFF', '\xF8', 0};
  file.seekp(static_cast<std::streamoff>(record + 10));
  file.write(huge, sizeof huge);
  file.flush();
  EXPECT_EQ(openTitleSet(), E_FAIL);
  // The root's own record in the volume descriptor.
  file.seekp(static_cast<std::streamoff>(16 * 2048 + 156 + 10));
  file.write(huge, sizeof huge);
  file.close();
  EXPECT_EQ(openTitleSet(), E_FAIL);
}

// Reads the whole of `path` from an open control.
std::string ReadDiscFile(IDiscControl* disc, const char16_t* path, ULONG bytes) {
  DiscFileHandle handle = 0;
  if (disc->OpenFile(CComBSTR(path), 0x80000000u, 1, 3, 0, &handle) != S_OK) return "(not opened)";
  std::string data(bytes, '\0');
  ULONG got = 0;
  disc->ReadFile(handle, reinterpret_cast<BYTE*>(data.data()), bytes, &got);
  disc->CloseFile(handle);
  data.resize(got);
  return data;
}

TEST_F(DiscControlTest, ReadsUdfImagesMadeByGenisoimage) {
  ASSERT_TRUE(corvala::testing::HaveTool("genisoimage"));
  std::string payload;
  for (int i = 0; i < 3000; ++i) payload += "udf line " + std::to_string(i) + "\n";
  std::ofstream(root / "VIDEO_TS" / "Mixed Case.dat") << payload;
  const std::filesystem::path image = root.parent_path() / "udf.iso";
  const std::string command =
      "genisoimage -quiet -udf -V UDF_LABEL -o '" + image.string() + "' '" + root.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(disc->Open(CComBSTR(image.u16string()), 0), S_OK);
  CComBSTR label;
  ULONG value = 0;
  ASSERT_EQ(disc->GetVolumeLabel(&label.m_str, &value), S_OK);
  EXPECT_EQ(label.ToUtf8(), "UDF_LABEL");
  // The UDF name keeps its case and space (ISO 9660 alone has none of them).
  EXPECT_EQ(ReadDiscFile(disc, u"VIDEO_TS\\Mixed Case.dat", 100000), payload);
  EXPECT_EQ(ReadDiscFile(disc, u"\\video_ts\\video_ts.ifo", 100), "DVDVIDEO-VMG and more");  // through ISO 9660
}

// The output of a shell command.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    ::pclose(pipe);
  }
  return out;
}

// What the entries of a UDF image hold, by a scan of its sectors: how many
// extended file entries, and how many keep their data inside the entry.
struct UdfEntryCounts {
  int extended = 0;
  int embedded = 0;
};
UdfEntryCounts CountUdfEntries(const std::filesystem::path& image) {
  std::ifstream in(image, std::ios::binary);
  UdfEntryCounts counts;
  std::vector<unsigned char> block(2048);
  while (in.read(reinterpret_cast<char*>(block.data()), 2048)) {
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += i == 4 ? 0 : block[i];
    const int id = block[0] | block[1] << 8;
    if ((sum & 0xFF) != block[4] || (id != 261 && id != 266)) continue;
    counts.extended += id == 266;
    counts.embedded += (block[34] & 7) == 3;
  }
  return counts;
}

// A UDF 2.01 volume written by udfclient (udftools' newfs_udf makes it,
// udfclient puts the files): extended file entries, the small files' and
// the folders' data inside their entries, the large file in long
// allocation descriptors, and anchors at 256, N-256 and N, any one of which
// finds the volume.
TEST_F(DiscControlTest, ReadsAUdf201VolumeWithExtendedEntriesAndEmbeddedData) {
  ASSERT_TRUE(corvala::testing::HaveTool("newfs_udf"));
  ASSERT_TRUE(corvala::testing::HaveTool("udfclient"));
  const std::filesystem::path local = root.parent_path() / "local";
  std::filesystem::create_directories(local);
  const std::string small = "a small file\n";
  std::string large;
  for (int i = 0; large.size() < 300000; ++i) large += "block " + std::to_string(i * 7919 % 100003) + ";";
  const std::string inner = "inside the folder\n";
  std::ofstream(local / "small.txt") << small;
  std::ofstream(local / "large.bin", std::ios::binary) << large;
  std::ofstream(local / "inner.txt") << inner;
  const std::filesystem::path image = root.parent_path() / "udfclient.udf";
  constexpr std::uint64_t kSectors = 8000;
  std::ofstream(image, std::ios::binary).close();
  std::filesystem::resize_file(image, kSectors * 2048);
  const std::string quoted = "'" + image.string() + "'";
  ASSERT_EQ(std::system(("timeout 60 newfs_udf -b 2048 -P UDF_CLIENT -L UDF_CLIENT " + quoted + " >/dev/null 2>&1").c_str()), 0);
  // udfclient shows the volume as a folder named by its ids.
  const std::string listing = CommandOutput("echo ls | timeout 60 udfclient -b 2048 " + quoted + " 2>/dev/null");
  const std::size_t end = listing.find(":fileset");
  ASSERT_NE(end, std::string::npos) << listing;
  const std::size_t begin = listing.find_last_of(" \t\n", end) + 1;
  const std::string volume = listing.substr(begin, end + 8 - begin);
  const std::string commands = "cd " + volume + "\nmkdir Sub_Folder\nput small.txt\nput large.bin\ncd Sub_Folder\n"
                               "put inner.txt\nsync\nquit\n";
  std::ofstream(local / "commands") << commands;
  ASSERT_EQ(std::system(("cd '" + local.string() + "' && timeout 120 udfclient -W -b 2048 " + quoted +
                         " < commands >/dev/null 2>&1").c_str()),
            0);
  const UdfEntryCounts counts = CountUdfEntries(image);
  ASSERT_GE(counts.extended, 4);  // the root, the folder and three files
  ASSERT_GE(counts.embedded, 3);  // the folders and the small files

  const std::vector<std::uint64_t> anchors = {256, kSectors - 257, kSectors - 1};
  const struct {
    const char* what;
    std::size_t cleared;  // the anchors wiped, from the first
    HRESULT open;
  } cases[] = {
      {"all anchors", 0, S_OK},
      {"the anchor at 256 wiped", 1, S_OK},
      {"only the last anchor", 2, S_OK},
      {"no anchor", 3, E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path copy = root.parent_path() / "copy.udf";
    std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
    {
      std::fstream out(copy, std::ios::binary | std::ios::in | std::ios::out);
      const std::string zeros(2048, '\0');
      for (std::size_t i = 0; i < c.cleared; ++i) {
        out.seekp(static_cast<std::streamoff>(anchors[i] * 2048));
        out.write(zeros.data(), 2048);
      }
    }
    ASSERT_EQ(disc->Open(CComBSTR(copy.u16string()), 0), c.open);
    if (c.open != S_OK) continue;
    CComBSTR label;
    ULONG value = 0;
    ASSERT_EQ(disc->GetVolumeLabel(&label.m_str, &value), S_OK);
    EXPECT_EQ(label.ToUtf8(), "UDF_CLIENT");
    EXPECT_EQ(ReadDiscFile(disc, u"small.txt", 1000), small);
    EXPECT_EQ(ReadDiscFile(disc, u"\\large.bin", 400000), large);
    EXPECT_EQ(ReadDiscFile(disc, u"Sub_Folder\\inner.txt", 1000), inner);
    EXPECT_EQ(ReadDiscFile(disc, u"sub_folder\\inner.txt", 1000), "(not opened)");  // names exact
    DiscFileHandle handle = 0;
    ASSERT_EQ(disc->OpenFile(CComBSTR(u"small.txt"), 0x80000000u, 1, 3, 0, &handle), S_OK);
    ULONGLONG size = 0;
    ASSERT_EQ(disc->GetFileSize(handle, &size), S_OK);
    EXPECT_EQ(size, small.size());
    ASSERT_EQ(disc->SeekFile(handle, 2, 0, 0), S_OK);
    EXPECT_EQ(ReadAll(handle, 5), small.substr(2, 5));
    ASSERT_EQ(disc->SeekFile(handle, -3, -1, 2), S_OK);
    EXPECT_EQ(ReadAll(handle, 100), small.substr(small.size() - 3));
    EXPECT_EQ(disc->CloseFile(handle), S_OK);
    ASSERT_EQ(disc->OpenFile(CComBSTR(u"large.bin"), 0x80000000u, 1, 3, 0, &handle), S_OK);
    ASSERT_EQ(disc->SeekFile(handle, 250001, 0, 0), S_OK);
    EXPECT_EQ(ReadAll(handle, 4096), large.substr(250001, 4096));
    EXPECT_EQ(disc->CloseFile(handle), S_OK);
    EXPECT_EQ(disc->OpenFile(CComBSTR(u"Sub_Folder"), 0x80000000u, 1, 3, 0, &handle), E_FAIL);
    EXPECT_EQ(disc->Close(), S_OK);
  }
}

TEST_F(DiscControlTest, ReadsASparseFilePastFourGigabytesFromItsUdfExtents) {
  // A UDF 2.00 volume laid out by quarnel.so's ImageControl: a 5 GiB file in
  // five extents of 1 GiB, with marks at 4 GiB and at its end.
  void* quarnel = LoadRegisteredServer(CORVALA_QUARNEL_SERVER);
  ASSERT_NE(quarnel, nullptr);
  CComPtr<IImageControl> control;
  ASSERT_EQ(CobindCoCreateInstance(CLSID_ImageControl, nullptr, CLSCTX_INPROC_SERVER, IID_IImageControl,
                                   reinterpret_cast<void**>(&control.p)),
            S_OK);
  const std::uint64_t size = 5ull << 30;
  std::vector<DiscFileExtent> extents;
  for (std::uint32_t i = 0; i < 5; ++i) extents.push_back({512 + i * (1u << 19), 1u << 30, 1});
  const std::uint32_t sectors = 512 + 5 * (1u << 19);
  ASSERT_EQ(control->Init(kImageUdf200A, CComBSTR(u"Big Volume"), sectors), S_OK);
  ASSERT_EQ(control->AddFile(CComBSTR(u"DVD_RTAV\\VR_MOVIE.VRO"), 0), S_OK);
  ASSERT_EQ(control->SetFileExtent(CComBSTR(u"DVD_RTAV\\VR_MOVIE.VRO"), 5, extents.data()), S_OK);
  std::vector<BYTE> buffer(1u << 20);
  ASSERT_EQ(control->BuildFileSystem(buffer.data(), static_cast<ULONG>(buffer.size())), S_OK);
  control.Release();
  const std::filesystem::path image = root.parent_path() / "big.udf";
  {
    const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, buffer.data(), buffer.size(), 0), static_cast<ssize_t>(buffer.size()));
    ASSERT_EQ(::ftruncate(fd, off_t{sectors} * 2048), 0);
    const off_t data = off_t{512} * 2048;
    ASSERT_EQ(::pwrite(fd, "MID!", 4, data + static_cast<off_t>(4ull << 30)), 4);
    ASSERT_EQ(::pwrite(fd, "TAIL", 4, data + static_cast<off_t>(size - 4)), 4);
    ::close(fd);
  }
  ASSERT_EQ(disc->Open(CComBSTR(image.u16string()), 0), S_OK);
  CComBSTR label;
  ULONG value = 0;
  ASSERT_EQ(disc->GetVolumeLabel(&label.m_str, &value), S_OK);
  EXPECT_EQ(label.ToUtf8(), "Big Volume");  // no ISO 9660: the UDF volume id
  DiscFileHandle handle = 0;
  ASSERT_EQ(disc->OpenFile(CComBSTR(u"DVD_RTAV\\VR_MOVIE.VRO"), 0x80000000u, 1, 3, 0, &handle), S_OK);
  ULONGLONG got = 0;
  ASSERT_EQ(disc->GetFileSize(handle, &got), S_OK);
  EXPECT_EQ(got, size);
  ASSERT_EQ(disc->SeekFile(handle, 0, 1, 0), S_OK);
  EXPECT_EQ(ReadAll(handle, 4), "MID!");
  ASSERT_EQ(disc->SeekFile(handle, -6, -1, 2), S_OK);
  EXPECT_EQ(ReadAll(handle, 100), std::string("\0\0TAIL", 6));
  // A read across the boundary of two extents.
  ASSERT_EQ(disc->SeekFile(handle, (1 << 30) - 2, 0, 0), S_OK);
  EXPECT_EQ(ReadAll(handle, 4), std::string(4, '\0'));
  EXPECT_EQ(disc->CloseFile(handle), S_OK);
}

TEST_F(DiscControlTest, LettersNameAPseudoDriveImageOrAMountedFolder) {
  // D: mounted at the source folder in a fake mount table; Z: an ISO image
  // held by a pseudo-drive.
  auto useMounts = reinterpret_cast<void (*)(const char*)>(dlsym(s_server, "RyxDiscUseMountTable"));
  ASSERT_NE(useMounts, nullptr);
  const std::filesystem::path mounts = root.parent_path() / "mounts";
  std::ofstream(mounts) << "/dev/sda1 / ext4 rw 0 0\n/dev/sdz1 " << root.string() << " ext4 rw 0 0\n";
  useMounts(mounts.c_str());
  const std::filesystem::path image = root.parent_path() / "held.iso";
  ASSERT_EQ(std::system(("genisoimage -quiet -V HELD -o '" + image.string() + "' '" + root.string() + "'").c_str()), 0);
  ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD-R=image:" + image.string()).c_str(), 1);

  struct Case {
    const char16_t* drive;
    const char* label;
  };
  for (const Case& c : {Case{u"D:\\", "MY_DISC"}, Case{u"z:", "HELD"}}) {
    SCOPED_TRACE(CComBSTR(c.drive).ToUtf8());
    ASSERT_EQ(disc->Open(CComBSTR(c.drive), 0), S_OK);
    CComBSTR label;
    ULONG value = 0;
    ASSERT_EQ(disc->GetVolumeLabel(&label.m_str, &value), S_OK);
    EXPECT_EQ(label.ToUtf8(), c.label);
    EXPECT_EQ(ReadDiscFile(disc, u"VIDEO_TS\\VIDEO_TS.IFO", 100), "DVDVIDEO-VMG and more");
  }
  EXPECT_EQ(disc->Open(CComBSTR(u"Q:"), 0), E_FAIL);  // no such drive
  ::unsetenv("CORVALA_EXTRA_RECORDERS");
  useMounts(nullptr);
}

}  // namespace
