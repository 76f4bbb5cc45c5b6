// ImageControl as a copy engine gets it from quarnel.so: the engine places
// a DVD-Video title (made by dvdauthor) and a sparse file over 1 GiB in two
// extents on the disc, the control lays out the file system below them,
// and the image is read by isoinfo, xorriso, udfinfo and libdvdread; a
// DVD-VR volume on UDF 2.00 alone is read by udfinfo.

#include <dlfcn.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/server_module.h"
#include "idl/disc_devices.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;
using corvala::testing::RunProcess;

// 3 << 29 is 1,610,612,736 bytes, so PlaceAndWrite splits the file into extents of 1,073,741,824
// and 536,870,912 bytes, 524,288 and 262,144 sectors.
constexpr std::uint64_t kBigFileBytes = (3ull << 29);  // 1.5 GiB

// The shell runs the command with stderr folded into stdout, so a tool's own error text shows up
// in the message of a failed expectation. The exit status is not reported, and a failed popen
// gives an empty string.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char chunk[4096];
    // Appending by fread's count rather than as a C string keeps NUL bytes, which matters when a
    // tool prints a file's content.
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
    ::pclose(pipe);
  }
  return text;
}

// One file the test places: its disc path and its bytes (a sparse file:
// only a mark at each end, the rest zero).
struct PlacedFile {
  std::string discPath;
  std::vector<char> bytes;
  // Nonzero selects the sparse form: the size comes from here and `bytes` is ignored.
  std::uint64_t sparseBytes = 0;
  // Filled by PlaceAndWrite, which appends, so a PlacedFile serves one call only.
  std::vector<DiscFileExtent> extents;
};

class ImageControlTest : public ::testing::Test {
 protected:
  // Registration has to precede SetUp, which creates the control by its class id. The
  // parameterised suite derived from this one inherits the function and runs it again for itself.
  static void SetUpTestSuite() {
    s_server = LoadRegisteredServer(CORVALA_QUARNEL_SERVER);
    ASSERT_NE(s_server, nullptr);
  }
  void SetUp() override {
    dir = MakeTempDir("image-control");
    // The new pointer is stored straight into control.p, past the smart pointer's own bookkeeping,
    // so `control` must be empty at this point.
    ASSERT_EQ(CobindCoCreateInstance(CLSID_ImageControl, nullptr, CLSCTX_INPROC_SERVER, IID_IImageControl,
                                     reinterpret_cast<void**>(&control.p)),
              S_OK);
  }
  void TearDown() override {
    control.Release();
    fs::remove_all(dir);
  }

  // A one-second DVD-Video title set authored by dvdauthor.
  bool AuthorDvd(const fs::path& out) {
    // Missing tools and a failed run both give false, which the caller turns into a skip.
    if (!HaveTool("ffmpeg") || !HaveTool("dvdauthor")) return false;
    const std::string mpeg = (dir / "title.mpg").string();
    // Three steps joined by &&: encode the clip, author the title set, then write the disc's
    // top-level VIDEO_TS files with -T. The last step describes the title set already in the
    // output folder, so it has to come after it.
    const std::string script =
        "ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000"
        " -t 1 -target pal-dvd -y '" + mpeg + "' && VIDEO_FORMAT=PAL dvdauthor -o '" + out.string() + "' -t '" +
        mpeg + "' && VIDEO_FORMAT=PAL dvdauthor -o '" + out.string() + "' -T";
    // The parentheses make the redirection cover all three commands, not just the last.
    return RunProcess("/bin/sh", {"-c", "(" + script + ") >/dev/null 2>&1"}) == 0;
  }

  // Places the files one after another from `firstSector`, builds the file
  // system into a buffer of `bufferBytes` and writes the image.
  void PlaceAndWrite(std::vector<PlacedFile>& files, const std::vector<std::string>& folders, ULONG code,
                     ULONG bufferBytes, const fs::path& image, const char16_t* label = u"MY_DISC") {
    // File data starts right behind the area kept for the file system: a 1 MiB buffer covers
    // sectors 0 to 511, so the first file starts at sector 512.
    std::uint32_t next = bufferBytes / 2048;
    for (PlacedFile& file : files) {
      const std::uint64_t size = file.sparseBytes ? file.sparseBytes : file.bytes.size();
      // A file over 1 GiB in two extents, as a copy engine places it.
      const std::uint64_t first = size > (1ull << 30) ? (1ull << 30) : size;
      // The extent keeps the exact byte length while `next` moves by whole sectors: 5000 bytes are
      // recorded as 5000 but take (5000 + 2047) / 2048 = 3 sectors.
      file.extents.push_back({next, static_cast<std::uint32_t>(first), 1});
      next += static_cast<std::uint32_t>((first + 2047) / 2048);
      if (size > first) {
        // 1 GiB is a whole number of sectors, so the second extent follows the first without a
        // gap. The write loop below relies on this when it uses only the first extent's sector.
        file.extents.push_back({next, static_cast<std::uint32_t>(size - first), 1});
        next += static_cast<std::uint32_t>((size - first + 2047) / 2048);
      }
    }
    // Init comes first and takes the sector after the last file as the volume's size, so placing
    // must be finished before it. ASSERT_EQ returns without a value, which is why this helper has
    // to stay void.
    ASSERT_EQ(control->Init(code, CComBSTR(label), next), S_OK);
    // Only folders that no file implies must be listed, such as an empty AUDIO_TS; EXTRA and DATA
    // come into being through AddFile.
    for (const std::string& folder : folders) ASSERT_EQ(control->AddDirectory(CComBSTR(folder.c_str())), S_OK);
    for (PlacedFile& file : files) {
      // A path has to be added before it can be given extents; SetFileExtent refuses one it does
      // not know.
      ASSERT_EQ(control->AddFile(CComBSTR(file.discPath.c_str()), 0), S_OK);
      ASSERT_EQ(control->SetFileExtent(CComBSTR(file.discPath.c_str()), static_cast<ULONG>(file.extents.size()),
                                       file.extents.data()),
                S_OK);
    }
    std::vector<BYTE> buffer(bufferBytes, 0);
    ASSERT_EQ(control->BuildFileSystem(buffer.data(), bufferBytes), S_OK);

    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, buffer.data(), buffer.size(), 0), static_cast<ssize_t>(buffer.size()));
    for (const PlacedFile& file : files) {
      // The cast comes before the multiplication so that the byte offset is computed in off_t, not
      // in 32 bits.
      const off_t start = static_cast<off_t>(file.extents.front().firstSector) * 2048;
      if (file.sparseBytes) {
        ASSERT_EQ(::pwrite(fd, "HEAD", 4, start), 4);
        // The last four bytes of the file; for the 1.5 GiB file they lie in the second extent.
        ASSERT_EQ(::pwrite(fd, "TAIL", 4, start + static_cast<off_t>(file.sparseBytes) - 4), 4);
      } else {
        ASSERT_EQ(::pwrite(fd, file.bytes.data(), file.bytes.size(), start), static_cast<ssize_t>(file.bytes.size()));
      }
    }
    // Extends the image to the end of the last sector. With 3000 bytes at sector 512 the data ends
    // at byte 1,051,576, and the image becomes 514 sectors, 1,052,672 bytes. Ranges not written
    // read as zeros.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(next) * 2048), 0);
    ::close(fd);
  }

  static void* s_server;
  fs::path dir;
  CComPtr<IImageControl> control;
};

void* ImageControlTest::s_server = nullptr;

// A file that cannot be opened gives an empty vector, so callers check for emptiness.
std::vector<char> WholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

struct BridgeCase {
  ULONG code;
  // Must be a multiple of 2048; it also decides the sector where the first file lands.
  ULONG bufferBytes;
};

class ImageControlBridgeTest : public ImageControlTest, public ::testing::WithParamInterface<BridgeCase> {};

// Builds one image and checks it from both sides: the ISO 9660 tree through isoinfo and xorriso,
// the UDF volume through udfinfo and libdvdread. Agreement shows that both file systems describe
// the same data sectors.
TEST_P(ImageControlBridgeTest, DvdVideoLayoutReadsWithEveryReader) {
  const fs::path authored = dir / "authored";
  if (!AuthorDvd(authored)) GTEST_SKIP() << "ffmpeg or dvdauthor missing";
  std::vector<PlacedFile> files;
  // The VOB has to stay fifth, because files[4] below supplies the expected bytes.
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"}) {
    // Backslashes here and forward slashes in the other tests: the control is expected to take
    // both as separators.
    PlacedFile file{std::string("VIDEO_TS\\") + name, WholeFile(authored / "VIDEO_TS" / name), 0, {}};
    ASSERT_FALSE(file.bytes.empty()) << name;
    files.push_back(std::move(file));
  }
  files.push_back({"EXTRA/Big Movie.bin", {}, kBigFileBytes, {}});
  const fs::path image = dir / "disc.iso";
  PlaceAndWrite(files, {"AUDIO_TS", "VIDEO_TS"}, GetParam().code, GetParam().bufferBytes, image);

  // ISO 9660: every name, the big file as a multi-extent file.
  const std::string listing = Output("isoinfo -l -i " + image.string());
  for (const char* name : {"VIDEO_TS.IFO;1", "VTS_01_1.VOB;1", "BIG_MOVIE.BIN;1", "/AUDIO_TS", "/EXTRA"}) {
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  }
  // The size sought is the whole 1610612736, which appears only if the file's two extents are
  // joined into one file.
  const std::string xorriso = Output("xorriso -indev " + image.string() + " -find /EXTRA -exec lsdl");
  EXPECT_NE(xorriso.find(std::to_string(kBigFileBytes)), std::string::npos) << xorriso;

  // UDF 1.02 with its label and counts.
  const std::string udf = Output("udfinfo " + image.string());
  EXPECT_NE(udf.find("label=MY_DISC"), std::string::npos) << udf;
  EXPECT_NE(udf.find("udfrev=1.02"), std::string::npos) << udf;
  // Five DVD files and the big one; folders are not in this count.
  EXPECT_NE(udf.find("numfiles=6"), std::string::npos) << udf;

  // libdvdread finds the title through UDF and reads what was placed.
  dvd_reader_t* dvd = DVDOpen(image.c_str());
  ASSERT_NE(dvd, nullptr);
  // Title set 0 stands for the video manager, VIDEO_TS.IFO; 1 is VTS_01_0.IFO.
  ifo_handle_t* vmg = ifoOpen(dvd, 0);
  ASSERT_NE(vmg, nullptr);
  EXPECT_EQ(vmg->vmgi_mat->vmg_nr_of_title_sets, 1);
  ifo_handle_t* vts = ifoOpen(dvd, 1);
  // EXPECT rather than ASSERT, so that a null handle still lets the manager be closed below.
  EXPECT_NE(vts, nullptr);
  if (vts) ifoClose(vts);
  ifoClose(vmg);
  dvd_file_t* vob = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS);
  ASSERT_NE(vob, nullptr);
  const std::vector<char>& expected = files[4].bytes;
  EXPECT_EQ(static_cast<std::size_t>(DVDFileSize(vob)) * 2048, expected.size());
  std::vector<unsigned char> block(2048);
  // The last block is compared because it shows that the placement holds to the end of the file. A
  // VOB of 1,048,576 bytes has 512 blocks, so block 511 is read and compared with the bytes from
  // offset 1,046,528.
  const int last = static_cast<int>(expected.size() / 2048) - 1;
  ASSERT_EQ(DVDReadBlocks(vob, last, 1, block.data()), 1);
  EXPECT_EQ(0, std::memcmp(block.data(), expected.data() + std::size_t(last) * 2048, 2048));
  DVDCloseFile(vob);
  DVDClose(dvd);
}

// The two buffer sizes start the file data at sectors 1024 and 512, so the layout is tried at two
// distances. The name generator keeps to letters and digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Codes, ImageControlBridgeTest,
                         ::testing::Values(BridgeCase{kImageUdf102Iso, 2u << 20}, BridgeCase{kImageUdf102IsoAlt, 1u << 20}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(ImageControlTest, DvdVrVolumeOnUdf200AloneForEachCode) {
  for (ULONG code : {kImageUdf200A, kImageUdf200B, kImageUdf200C}) {
    SCOPED_TRACE(code);
    // Built anew for each code, since PlaceAndWrite appends extents to these entries. The data
    // starts at sectors 512, 515 and 518.
    std::vector<PlacedFile> files{{"DVD_RTAV/VR_MANGR.IFO", std::vector<char>(5000, 'M'), 0, {}},
                                  {"DVD_RTAV/VR_MANGR.BUP", std::vector<char>(5000, 'B'), 0, {}},
                                  {"DVD_RTAV/VR_MOVIE.VRO", {}, kBigFileBytes, {}}};
    const fs::path image = dir / "vr.udf";
    PlaceAndWrite(files, {"DVD_RTAV"}, code, 1u << 20, image);
    const std::string udf = Output("udfinfo " + image.string());
    EXPECT_NE(udf.find("label=MY_DISC"), std::string::npos) << udf;
    EXPECT_NE(udf.find("udfrev=2.00"), std::string::npos) << udf;
    EXPECT_NE(udf.find("numfiles=3"), std::string::npos) << udf;
    // The root folder and DVD_RTAV.
    EXPECT_NE(udf.find("numdirs=2"), std::string::npos) << udf;
    // No ISO 9660 volume id may turn up, since these codes lay out UDF alone.
    EXPECT_EQ(Output("isoinfo -d -i " + image.string()).find("Volume id: MY_DISC"), std::string::npos);
    // Each code gets a fresh control. The old one must be released first because the call below
    // overwrites the raw pointer; the last one made is released by TearDown.
    control.Release();
    ASSERT_EQ(CobindCoCreateInstance(CLSID_ImageControl, nullptr, CLSCTX_INPROC_SERVER, IID_IImageControl,
                                     reinterpret_cast<void**>(&control.p)),
              S_OK);
  }
}

// The calls build on each other: the refused Init must not stop the good one after it, and the
// later refusals need the file added in between.
TEST_F(ImageControlTest, RefusesWhatItCannotLayOut) {
  std::vector<BYTE> buffer(1u << 20);
  EXPECT_EQ(control->BuildFileSystem(buffer.data(), 1u << 20), E_FAIL);  // before Init
  EXPECT_EQ(control->Init(0x123, CComBSTR(u"X"), 1000), E_INVALIDARG);
  ASSERT_EQ(control->Init(kImageUdf102Iso, CComBSTR(u"X"), 1000), S_OK);
  ASSERT_EQ(control->AddFile(CComBSTR(u"A/B.DAT"), 0), S_OK);
  EXPECT_EQ(control->AddDirectory(CComBSTR(u"A/B.DAT")), E_INVALIDARG);  // a file already
  EXPECT_EQ(control->SetFileExtent(CComBSTR(u"A/NONE.DAT"), 0, nullptr), E_INVALIDARG);
  // Data placed over the structures' sectors.
  const DiscFileExtent low{260, 2048, 1};
  // The extent itself is accepted; the clash is found only in BuildFileSystem, where sector 260
  // falls inside the 512 sectors of the 1 MiB buffer.
  ASSERT_EQ(control->SetFileExtent(CComBSTR(u"A/B.DAT"), 1, &low), S_OK);
  EXPECT_EQ(control->BuildFileSystem(buffer.data(), 1u << 20), E_FAIL);
  // The clashing extent is still set, so this also shows that the buffer size is judged before the
  // layout.
  EXPECT_EQ(control->BuildFileSystem(buffer.data(), 1000), E_INVALIDARG);  // not whole sectors
}

TEST_F(ImageControlTest, WriteFileSystemGoesThroughADeviceWriter) {
  std::vector<PlacedFile> files{{"DATA/NOTES.TXT", std::vector<char>(3000, 'n'), 0, {}}};
  const fs::path image = dir / "unused.iso";
  // Called to give the control a finished layout; the image it writes is not read.
  PlaceAndWrite(files, {}, kImageUdf102Iso, 1u << 20, image);
  CComPtr<IDeviceWriter> writer;
  ASSERT_EQ(CobindCoCreateInstance(CLSID_DataCDWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceWriter,
                                   reinterpret_cast<void**>(&writer.p)),
            S_OK);
  const fs::path staging = dir / "staging";
  fs::create_directories(staging);
  ASSERT_EQ(writer->Open(CComBSTR(staging.u16string()), 0), S_OK);
  // Sends only the file system through the writer. The file's data follows separately below, at
  // the sector the layout already names.
  ASSERT_EQ(control->WriteFileSystem(writer), S_OK);
  const std::vector<char> data(3000, 'n');
  // The writer is given whole sectors, so 3000 bytes are padded with zeros to 4096.
  std::vector<BYTE> sector(2048 * 2, 0);
  std::memcpy(sector.data(), data.data(), data.size());
  ASSERT_EQ(writer->WriteSectors(files[0].extents[0].firstSector, 4096, sector.data()), S_OK);
  ASSERT_EQ(writer->Close(), S_OK);
  const std::string listing = Output("isoinfo -l -i " + (staging / "disc.img").string());
  EXPECT_NE(listing.find("NOTES.TXT;1"), std::string::npos) << listing;
  // Exactly 3000 bytes must come back: the recorded size is the file's, without the padding.
  EXPECT_EQ(Output("isoinfo -x '/DATA/NOTES.TXT;1' -i " + (staging / "disc.img").string()),
            std::string(data.begin(), data.end()));
}

// ISO 9660 names as isoinfo lists them: d-characters, the extension kept
// when the name is cut, names made unique within their folder; the volume
// id in d-characters. Each name reads back its own file's bytes.
TEST_F(ImageControlTest, IsoNamesKeepTheExtensionAndStayUnique) {
  // Each file has its own fill byte and length, so a name that leads to the wrong file shows in
  // the content.
  std::vector<PlacedFile> files{
      {"docs/long lower-case name with spaces.txt", std::vector<char>(100, 'a'), 0, {}},
      {"docs/long lower-case name with spaces too.txt", std::vector<char>(200, 'b'), 0, {}},
      {"docs/Report.2024.final.pdf", std::vector<char>(300, 'c'), 0, {}},
      {"docs/README", std::vector<char>(400, 'd'), 0, {}},
      {"docs/a+b.txt", std::vector<char>(500, 'e'), 0, {}},
      {"docs/a b.txt", std::vector<char>(600, 'f'), 0, {}},
  };
  const fs::path image = dir / "names.iso";
  PlaceAndWrite(files, {}, kImageUdf102Iso, 1u << 20, image, u"my holiday disc 2024");
  const std::string volume = Output("isoinfo -d -i " + image.string());
  EXPECT_NE(volume.find("Volume id: MY_HOLIDAY_DISC_2024\n"), std::string::npos) << volume;
  // Names are given in the order of their upper-case forms, and ' ' sorts
  // before '.' and '+': "... SPACES TOO.TXT" and "A B.TXT" keep the plain
  // names, the others get "_1".
  const struct {
    // The cut names keep 24 characters before the extension: "LONG_LOWER_CASE_NAME_WIT" has 24,
    // and its twin gives up the last two for "_1". Only the last dot of "Report.2024.final.pdf"
    // separates an extension; the others turn into underscores.
    const char* isoPath;
    char fill;
    std::size_t bytes;
  } expected[] = {
      {"/DOCS/LONG_LOWER_CASE_NAME_WIT.TXT;1", 'b', 200},
      {"/DOCS/LONG_LOWER_CASE_NAME_W_1.TXT;1", 'a', 100},
      {"/DOCS/REPORT_2024_FINAL.PDF;1", 'c', 300},
      {"/DOCS/README.;1", 'd', 400},
      {"/DOCS/A_B.TXT;1", 'f', 600},
      {"/DOCS/A_B_1.TXT;1", 'e', 500},
  };
  const std::string listing = Output("isoinfo -l -i " + image.string());
  for (const auto& e : expected) {
    SCOPED_TRACE(e.isoPath);
    // isoinfo lists names under folder headings, not as full paths, so just the last part is
    // searched for.
    EXPECT_NE(listing.find(fs::path(e.isoPath).filename().string()), std::string::npos) << listing;
    EXPECT_EQ(Output("isoinfo -x '" + std::string(e.isoPath) + "' -i " + image.string()), std::string(e.bytes, e.fill));
  }
}

}  // namespace
