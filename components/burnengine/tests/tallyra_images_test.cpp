// The image recorder's files read back by the tools: ISO (isoinfo), UDF
// (udfinfo), El Torito (isoinfo, xorriso), cue sheets (cd-info,
// cd-paranoia, libcdio).

#include <cdio/cdio.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "components/burnengine/cd_image_plan.h"
#include "components/burnengine/genisoimage_output.h"
#include "components/burnengine/tallyra_engine.h"
#include "components/burnengine/tests/engine_test_support.h"

namespace {

using namespace burntest;

class TallyraImageTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    MakeEngine("");
    WriteFile(m_dir / "src/readme.txt", "hello image\n");
    WriteFile(m_dir / "src/docs/Report 2021.txt", std::string(5000, 'r'));
    m_deep = MakeDeepFiles(m_dir / "src");
  }
  std::string Path(const char* name) const { return (m_dir / name).string(); }
  void BeginTree(std::uint32_t fileSystem) {
    ASSERT_EQ(m_engine->BeginData(0, CComBSTR("CORVALA"), fileSystem, 0, nullptr), S_OK);
    ASSERT_EQ(m_engine->AddDataFolder(CComBSTR("/docs"), nullptr), S_OK);
    ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/readme.txt"), CComBSTR(Path("src/readme.txt")), nullptr), S_OK);
    ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/docs/Report 2021.txt"), CComBSTR(Path("src/docs/Report 2021.txt")),
                                    nullptr),
              S_OK);
    for (const TreeFile& file : m_deep) {
      ASSERT_EQ(m_engine->AddDataFile(CComBSTR(file.discPath), CComBSTR(file.source), nullptr), S_OK);
    }
  }
  // Every file of the tree is in the image's Joliet tree with its bytes.
  void ExpectWholeJolietTree(const std::string& image) {
    const std::string listing = JolietListing(image);
    EXPECT_NE(listing.find("/readme.txt\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/docs/Report 2021.txt\n"), std::string::npos) << listing;
    for (const TreeFile& file : m_deep) {
      EXPECT_NE(listing.find(file.discPath + "\n"), std::string::npos) << file.discPath << "\n" << listing;
      EXPECT_EQ(JolietFileBytes(image, file.discPath), file.bytes) << file.discPath;
    }
  }
  TallyraStatus WriteIso(const std::string& path) {
    int result = -1;
    EXPECT_EQ(m_engine->WriteDataIso(CComBSTR(path), &result), S_OK);
    const TallyraStatus status = WaitDone(m_engine);
    m_engine->EndData();
    return status;
  }
  // A sine of `seconds` made by ffmpeg as WAV, MP3 or WMA at 44,100 Hz stereo.
  std::string MakeAudio(const std::string& name, double seconds, int frequency) {
    const std::string path = Path(name.c_str());
    RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) +
            ":sample_rate=44100:duration=" + std::to_string(seconds) + " -ac 2 -ar 44100 " + path);
    return path;
  }
  // The source decoded by ffmpeg as little-endian 16-bit stereo PCM.
  std::string Decoded(const std::string& path) {
    const std::string raw = path + ".raw";
    RunTool("ffmpeg -nostdin -loglevel error -y -i " + path + " -f s16le -ac 2 -ar 44100 " + raw);
    return ReadFile(raw);
  }
  std::vector<TreeFile> m_deep;
};

TEST_F(TallyraImageTest, IsoImageListsIso9660JolietAndRockRidgeNames) {
  BeginTree(kTallyraIso9660 | kTallyraJoliet);
  ASSERT_EQ(WriteIso(Path("data.iso")).state, kTallyraFinished);
  const std::string rock = RunTool("isoinfo -l -R -i " + Path("data.iso"));
  EXPECT_NE(rock.find("Report 2021.txt"), std::string::npos) << rock;
  EXPECT_NE(rock.find("5000"), std::string::npos) << rock;
  const std::string joliet = RunTool("isoinfo -l -J -i " + Path("data.iso"));
  EXPECT_NE(joliet.find("Report 2021.txt"), std::string::npos) << joliet;
  const std::string plain = RunTool("isoinfo -l -i " + Path("data.iso"));
  EXPECT_NE(plain.find("README.TXT;1"), std::string::npos) << plain;
  EXPECT_NE(RunTool("isoinfo -d -i " + Path("data.iso")).find("Volume id: CORVALA"), std::string::npos);
  // A path past 240 characters and a name past 64 are in the Joliet tree.
  ExpectWholeJolietTree(Path("data.iso"));
}

// Two files for one place would keep only the second: the write fails and
// says where, never reporting success.
TEST_F(TallyraImageTest, TwoFilesForOnePlaceFailTheImage) {
  WriteFile(Path("src/cam1/IMG_0001.JPG"), "first camera");
  WriteFile(Path("src/cam2/IMG_0001.JPG"), "second camera");
  ASSERT_EQ(m_engine->BeginData(0, CComBSTR("TWO"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr), S_OK);
  for (const char* source : {"src/cam1/IMG_0001.JPG", "src/cam2/IMG_0001.JPG"}) {
    ASSERT_EQ(m_engine->AddDataFile(CComBSTR("\\Picture\\IMG_0001.JPG"), CComBSTR(Path(source)), nullptr), S_OK);
  }
  ::testing::internal::CaptureStderr();
  const TallyraStatus status = WriteIso(Path("two.iso"));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.state, kTallyraFailed);
  EXPECT_NE(trace.find("two files for one place on the disc: /Picture/IMG_0001.JPG"), std::string::npos) << trace;
  // The caller is told the same reason in words.
  EXPECT_EQ(TallyraFailureReason(m_engine), "two files for one place on the disc: /Picture/IMG_0001.JPG");
  // Nor does a file take the place of a folder and everything in it.
  ASSERT_EQ(m_engine->BeginData(0, CComBSTR("TWO"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr), S_OK);
  ASSERT_EQ(m_engine->AddDataFolder(CComBSTR("\\Picture"), nullptr), S_OK);
  const CComBSTR first(Path("src/cam1/IMG_0001.JPG"));
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("\\Picture\\IMG_0001.JPG"), first, nullptr), S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("\\Picture"), CComBSTR(Path("src/cam2/IMG_0001.JPG")), nullptr), S_OK);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WriteIso(Path("folder.iso")).state, kTallyraFailed);
  const std::string folderTrace = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(folderTrace.find("a file and a folder for one place on the disc: /Picture"), std::string::npos)
      << folderTrace;
  EXPECT_EQ(TallyraFailureReason(m_engine), "a file and a folder for one place on the disc: /Picture");
  // A write that succeeds leaves no reason behind.
  ASSERT_EQ(m_engine->BeginData(0, CComBSTR("ONE"), kTallyraIso9660 | kTallyraJoliet, 0, nullptr), S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("\\Picture\\IMG_0001.JPG"), first, nullptr), S_OK);
  EXPECT_EQ(WriteIso(Path("one.iso")).state, kTallyraFinished);
  EXPECT_EQ(TallyraFailureReason(m_engine), "");
}

TEST_F(TallyraImageTest, UdfImageIsUdf102) {
  BeginTree(kTallyraIso9660 | kTallyraJoliet | kTallyraUdf | 0x100);
  ASSERT_EQ(WriteIso(Path("udf.iso")).state, kTallyraFinished);
  const std::string info = RunTool("udfinfo " + Path("udf.iso"));
  EXPECT_NE(info.find("udfrev=1.02"), std::string::npos) << info;
  EXPECT_NE(RunTool("isoinfo -l -J -i " + Path("udf.iso")).find("Report 2021.txt"), std::string::npos);
  ExpectWholeJolietTree(Path("udf.iso"));
}

// genisoimage's output in pieces: its progress lines and the reason of a
// failure in its own words, without its notes of renamed entries.
TEST(GenisoimageOutput, ProgressAndTheReasonOfAFailure) {
  const std::string text =
      "I: -input-charset not specified, using utf-8\n  9.98% done, estimate finish Wed Dec 16 13:40:35 2026\n"
      " 42.50% done, estimate\nUsing AAAAA000.TXT;1 for  /a first.txt\nJoliet tree sort failed. The -joliet-long "
      "switch may help you.";
  CGenisoimageOutput output;
  for (std::size_t at = 0; at < text.size(); at += 7) {
    output.Add(text.data() + at, std::min<std::size_t>(7, text.size() - at));
  }
  EXPECT_EQ(output.Hundredths(), 4250);
  output.End();
  EXPECT_EQ(output.Reason(),
            "I: -input-charset not specified, using utf-8 / Joliet tree sort failed. The -joliet-long switch may help "
            "you.");
  // Only the last four lines are kept.
  CGenisoimageOutput many;
  for (int line = 0; line < 10; ++line) {
    const std::string one = "line " + std::to_string(line) + "\n";
    many.Add(one.data(), one.size());
  }
  EXPECT_EQ(many.Reason(), "line 6 / line 7 / line 8 / line 9");
}

// Copies what is written into the FIFO at `fifo` to `copy`, leaving holes
// for blocks of zeros, so that a large image costs neither disc space nor
// disc time; the bytes read in all.
std::uint64_t CopySparse(const std::string& fifo, const std::string& copy) {
  const int in = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::uint64_t at = 0;
  if (in >= 0 && out >= 0) {
    ::fcntl(in, F_SETPIPE_SZ, 1 << 20);
    std::vector<char> buffer(1 << 20);
    static const char zeros[4096] = {};
    for (;;) {
      const ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t piece = 0; piece < got; piece += 4096) {
        const auto length = static_cast<std::size_t>(std::min<ssize_t>(4096, got - piece));
        if (std::memcmp(buffer.data() + piece, zeros, length) != 0) {
          if (::pwrite(out, buffer.data() + piece, length, static_cast<off_t>(at + piece)) < 0) break;
        }
      }
      at += static_cast<std::uint64_t>(got);
    }
    if (::ftruncate(out, static_cast<off_t>(at)) != 0) at = 0;
  }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return at;
}

// A private folder for the sparse source: in /dev/shm where there is one,
// whose holes read back without a page cache filled with zeros (measured
// under load: 4 s against 30 s for the same file on disc); removed at the end.
struct SparseFolder {
  std::filesystem::path path;
  explicit SparseFolder(const std::filesystem::path& fallback) {
    char pattern[] = "/dev/shm/corvala-sparse-XXXXXX";
    path = ::mkdtemp(pattern) != nullptr ? std::filesystem::path(pattern) : fallback;
    std::filesystem::create_directories(path);
  }
  ~SparseFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A file of 4 GiB or more and long names that share their first 64
// characters both fail a plain genisoimage run; the UDF image holds them.
// The 4.5 GB file is sparse and the image goes through a FIFO into a sparse
// copy: the test reads and writes no 4.5 GB of disc (a few seconds of
// copying in memory).
TEST_F(TallyraImageTest, UdfImageHoldsAFileOf4GiBAndLongNamesSharingTheirStart) {
  constexpr std::uint64_t kBig = 4'500'000'000ull;
  const SparseFolder sparse(m_dir / "sparse");
  const std::string big = (sparse.path / "big.bin").string();
  WriteFile(big, "");
  std::filesystem::resize_file(big, kBig);
  {
    std::fstream tail(big, std::ios::in | std::ios::out | std::ios::binary);
    tail.seekp(static_cast<std::streamoff>(kBig - 4));
    tail << "TAIL";
  }
  const std::string prefix(70, 'p');
  WriteFile(Path("src/first.txt"), "first");
  WriteFile(Path("src/second.txt"), "second");
  ASSERT_EQ(m_engine->BeginData(0, CComBSTR("BIGUDF"), kTallyraIso9660 | kTallyraJoliet | kTallyraUdf | 0x100, 0,
                                nullptr),
            S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/big.bin"), CComBSTR(big), nullptr), S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/" + prefix + " first.txt"), CComBSTR(Path("src/first.txt")), nullptr),
            S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/" + prefix + " second.txt"), CComBSTR(Path("src/second.txt")), nullptr),
            S_OK);
  const std::string fifo = Path("udf.fifo");
  const std::string image = Path("udf.iso");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::uint64_t copied = 0;
  std::thread reader([&] { copied = CopySparse(fifo, image); });
  const TallyraStatus status = WriteIso(fifo);
  // A run that failed before opening the FIFO leaves the reader waiting in
  // its open: a writer that comes and goes ends it.
  if (const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); unblock >= 0) ::close(unblock);
  reader.join();
  ASSERT_EQ(status.state, kTallyraFinished);
  EXPECT_GT(copied, kBig);

  // UDF sees a volume of the file's size; Joliet lists both long names whole.
  const std::string info = RunTool("udfinfo " + image);
  EXPECT_NE(info.find("udfrev=1.02"), std::string::npos) << info;
  const std::size_t blocksAt = info.find("\nblocks=");
  ASSERT_NE(blocksAt, std::string::npos) << info;
  EXPECT_GT(std::stoull(info.substr(blocksAt + 8)), kBig / 2048) << info;
  const std::string joliet = JolietListing(image);
  EXPECT_NE(joliet.find("/big.bin\n"), std::string::npos) << joliet;
  EXPECT_EQ(JolietFileBytes(image, "/" + prefix + " first.txt"), "first");
  EXPECT_EQ(JolietFileBytes(image, "/" + prefix + " second.txt"), "second");
  // The file's last bytes lie where its extent says, 4.5 GB on.
  const std::string listing = RunTool("isoinfo -l -J -i " + image);
  const std::size_t line = listing.find("big.bin");
  ASSERT_NE(line, std::string::npos) << listing;
  const std::size_t open = listing.rfind('[', line);
  ASSERT_NE(open, std::string::npos) << listing;
  const std::uint64_t extent = std::stoull(listing.substr(open + 1));
  std::ifstream read(image, std::ios::binary);
  read.seekg(static_cast<std::streamoff>(extent * 2048 + kBig - 4));
  char last[4] = {};
  read.read(last, 4);
  EXPECT_EQ(std::string(last, 4), "TAIL");
  // The progress went past its start while genisoimage worked.
  EXPECT_GT(status.blocksWritten, 1u);
}

// Names the same in Joliet's 103 characters cannot both be written: the
// run fails (never reports success) and its reason is genisoimage's own.
TEST_F(TallyraImageTest, UdfImageThatGenisoimageRefusesFailsWithItsWords) {
  const std::string prefix(110, 'q');
  WriteFile(Path("src/one.txt"), "1");
  WriteFile(Path("src/two.txt"), "2");
  ASSERT_EQ(m_engine->BeginData(0, CComBSTR("SAME"), kTallyraIso9660 | kTallyraJoliet | kTallyraUdf | 0x100, 0,
                                nullptr),
            S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/" + prefix + " one.txt"), CComBSTR(Path("src/one.txt")), nullptr), S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/" + prefix + " two.txt"), CComBSTR(Path("src/two.txt")), nullptr), S_OK);
  ::testing::internal::CaptureStderr();
  const TallyraStatus status = WriteIso(Path("same.iso"));
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.state, kTallyraFailed);
  EXPECT_NE(trace.find("burn engine: failed: genisoimage cannot make the UDF image: "), std::string::npos) << trace;
  EXPECT_NE(trace.find("have the same Joliet name"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Joliet tree sort failed"), std::string::npos) << trace;
}

TEST_F(TallyraImageTest, ElToritoEmulationsAndWrongFloppySize) {
  struct Case {
    int emulation;
    std::int64_t bytes;
    const char* media;
  };
  const Case cases[] = {{0, 4 * 512, "Boot media 0 "},
                        {1, 1228800, "Boot media 1 "},
                        {2, 1474560, "Boot media 2 "},
                        {3, 2949120, "Boot media 3 "},
                        {4, 1 << 20, "Boot media 4 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    std::string image(static_cast<std::size_t>(c.bytes), '\0');
    image[510] = '\x55';
    image[511] = '\xAA';
    if (c.emulation == 4) {
      // One partition, from sector 1 to the end of the image.
      unsigned char* entry = reinterpret_cast<unsigned char*>(image.data()) + 446;
      entry[0] = 0x80;
      entry[4] = 0x06;
      const std::uint32_t start = 1;
      const std::uint32_t count = static_cast<std::uint32_t>(c.bytes / 512 - 1);
      std::memcpy(entry + 8, &start, 4);
      std::memcpy(entry + 12, &count, 4);
      entry[1] = 0; entry[2] = 2; entry[3] = 0;
      entry[5] = 0xFE; entry[6] = 0xFF; entry[7] = 0xFF;
    }
    const std::string bootPath = Path(("boot" + std::to_string(c.emulation) + ".img").c_str());
    WriteFile(bootPath, image);
    BeginTree(kTallyraIso9660 | kTallyraJoliet);
    ASSERT_EQ(m_engine->SetBootImage(CComBSTR(bootPath), CComBSTR("Brannock"), c.emulation, 0x7C0, 4), S_OK);
    const std::string iso = Path(("boot" + std::to_string(c.emulation) + ".iso").c_str());
    ASSERT_EQ(WriteIso(iso).state, kTallyraFinished);
    const std::string info = RunTool("isoinfo -d -i " + iso);
    EXPECT_NE(info.find("ID 'Brannock'"), std::string::npos) << info;
    EXPECT_NE(info.find(c.media), std::string::npos) << info;
    if (c.emulation == 0) {
      const std::string report = RunTool("xorriso -indev " + iso + " -report_el_torito plain");
      EXPECT_NE(report.find("Ld_seg"), std::string::npos) << report;
      EXPECT_NE(report.find("none  0x07c0  0x00      4 "), std::string::npos) << report;
    }
  }
  // A floppy emulation whose image is not the floppy's size is refused.
  WriteFile(Path("short.img"), std::string(1000, 'x'));
  BeginTree(kTallyraIso9660);
  EXPECT_EQ(m_engine->SetBootImage(CComBSTR(Path("short.img")), CComBSTR("Brannock"), 2, 0, 0), E_INVALIDARG);
  m_engine->EndData();
}

// libcdio's reading of an image: the tracks, their formats and sectors.
struct CueTrack {
  track_format_t format;
  lsn_t start;
  lsn_t end;  // exclusive
};

std::vector<CueTrack> CueTracks(CdIo_t* cdio) {
  std::vector<CueTrack> tracks;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  for (track_t track = first; track < first + count; ++track) {
    tracks.push_back({cdio_get_track_format(cdio, track), cdio_get_track_lsn(cdio, track),
                      track + 1 < first + count ? cdio_get_track_lsn(cdio, track + 1)
                                                : cdio_get_disc_last_lsn(cdio)});
  }
  return tracks;
}

TEST_F(TallyraImageTest, AudioCueBinTracksCdTextAndSamples) {
  const std::string wav = MakeAudio("one.wav", 2.5, 440);
  const std::string mp3 = MakeAudio("two.mp3", 1.7, 660);
  const std::string wma = MakeAudio("three.wma", 1.3, 880);
  ASSERT_EQ(m_engine->BeginAudio(0), S_OK);
  for (const std::string& source : {wav, mp3, wma}) {
    int number = 0;
    ASSERT_EQ(m_engine->AddAudioTrack(CComBSTR(source), 150, &number), S_OK);
  }
  ASSERT_EQ(m_engine->SetDiscCdText(CComBSTR("Album"), CComBSTR("Band"), CComBSTR("Writer"), CComBSTR("Maker"),
                                    CComBSTR("0123456789012"), CComBSTR("Notes")),
            S_OK);
  ASSERT_EQ(m_engine->SetTrackCdText(2, CComBSTR("Second"), CComBSTR("Singer"), CComBSTR("")), S_OK);
  int result = -1;
  ASSERT_EQ(m_engine->WriteAudioImage(CComBSTR(Path("audio.cue")), &result), S_OK);
  ASSERT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  m_engine->EndAudio();

  const std::string info = RunTool("cd-info --no-device-info --cue-file " + Path("audio.cue"));
  EXPECT_NE(info.find("Track List (1 - 3)"), std::string::npos) << info;
  EXPECT_NE(info.find("Album"), std::string::npos) << info;
  EXPECT_NE(info.find("Second"), std::string::npos) << info;
  EXPECT_NE(info.find("Singer"), std::string::npos) << info;
  EXPECT_NE(info.find("0123456789012"), std::string::npos) << info;
  const std::string cue = ReadFile(Path("audio.cue"));
  EXPECT_NE(cue.find("FILE \"audio.bin\" BINARY"), std::string::npos) << cue;
  EXPECT_NE(cue.find("PREGAP 00:02:00"), std::string::npos) << cue;

  // Each track reads back as its decoded source, padded to whole sectors.
  int number = 1;
  for (const std::string& source : {wav, mp3, wma}) {
    SCOPED_TRACE(source);
    const std::string raw = Path(("track" + std::to_string(number) + ".raw").c_str());
    RunTool("cd-paranoia -d " + Path("audio.cue") + " -r " + std::to_string(number) + " " + raw);
    std::string read = ReadFile(raw);
    std::string expected = Decoded(source);
    ASSERT_FALSE(expected.empty());
    expected.resize((expected.size() + kCdSectorBytes - 1) / kCdSectorBytes * kCdSectorBytes, '\0');
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
    ++number;
  }
}

// Sources at other rates and channel counts become CD audio: a 48 kHz
// stereo MP3 and a 22,050 Hz mono WAV ripped back match ffmpeg's own
// resampling to 44,100 Hz (the mono one on both channels) within a few
// steps, at the resampled length; CD-Text with accents reads back through
// libcdio as the same characters, and characters ISO-8859-1 lacks as
// their plain forms or '?'.
TEST_F(TallyraImageTest, AudioCueBinResamplesAnyRateAndCarriesLatin1CdText) {
  struct Source {
    std::string path;
    double seconds;
    const char* expectFilter;  // how ffmpeg makes the expected CD audio
  };
  const Source sources[] = {
      {Path("film.mp3"), 2.0, "-ac 2"},
      {Path("voice.wav"), 1.5, "-af 'pan=stereo|c0=c0|c1=c0'"},
  };
  RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 -ac 2 "
          "-c:a libmp3lame -b:a 192k " + sources[0].path);
  RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1.5 -ac 1 "
          "-c:a pcm_s16le " + sources[1].path);
  ASSERT_EQ(m_engine->BeginAudio(0), S_OK);
  for (const Source& source : sources) {
    int number = 0;
    ASSERT_EQ(m_engine->AddAudioTrack(CComBSTR(source.path), 150, &number), S_OK);
  }
  ASSERT_EQ(m_engine->SetDiscCdText(CComBSTR("Caf\u00e9 \u00c6r\u00f8"), CComBSTR("Zo\u00eb \u201clive\u201d \u2013 \u6771"),
                                    CComBSTR(""), CComBSTR(""), CComBSTR(""), CComBSTR("")),
            S_OK);
  ASSERT_EQ(m_engine->SetTrackCdText(1, CComBSTR("Se\u00f1or\u2026"), CComBSTR("Ren\u00e9e"), CComBSTR("")), S_OK);
  int result = -1;
  ASSERT_EQ(m_engine->WriteAudioImage(CComBSTR(Path("any.cue")), &result), S_OK);
  ASSERT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  m_engine->EndAudio();

  const std::string info = RunTool("cd-info --no-device-info --cue-file " + Path("any.cue"));
  EXPECT_NE(info.find("TITLE: Caf\u00e9 \u00c6r\u00f8\n"), std::string::npos) << info;
  // (A cue sheet's quoted text cannot hold '"': it becomes '\''.)
  EXPECT_NE(info.find("PERFORMER: Zo\u00eb 'live' - ?\n"), std::string::npos) << info;
  EXPECT_NE(info.find("TITLE: Se\u00f1or...\n"), std::string::npos) << info;
  EXPECT_NE(info.find("PERFORMER: Ren\u00e9e\n"), std::string::npos) << info;
  EXPECT_EQ(info.find("\u00c3"), std::string::npos) << info;

  CdIo_t* cdio = cdio_open(Path("any.cue").c_str(), DRIVER_BINCUE);
  ASSERT_NE(cdio, nullptr);
  const std::vector<CueTrack> tracks = CueTracks(cdio);
  cdio_destroy(cdio);
  ASSERT_EQ(tracks.size(), 2u);
  int number = 1;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.path);
    // The track is as long as the source at 44,100 Hz (an MP3 adds its
    // decoder's padding, under a tenth of a second).
    const CueTrack& track = tracks[static_cast<std::size_t>(number - 1)];
    const double seconds = (track.end - track.start) / 75.0;
    EXPECT_NEAR(seconds, source.seconds, 0.1);
    const std::string raw = Path(("any" + std::to_string(number) + ".raw").c_str());
    RunTool("cd-paranoia -d " + Path("any.cue") + " -r " + std::to_string(number) + " " + raw);
    const std::string read = ReadFile(raw);
    const std::string expectedPath = source.path + ".cd.raw";
    RunTool("ffmpeg -nostdin -loglevel error -y -i " + source.path + " -f s16le -ar 44100 " + source.expectFilter +
            " '" + expectedPath + "'");
    std::string expected = ReadFile(expectedPath);
    ASSERT_FALSE(expected.empty());
    const std::size_t sectors = (expected.size() + kCdSectorBytes - 1) / kCdSectorBytes;
    EXPECT_NEAR(static_cast<double>(read.size()), static_cast<double>(sectors * kCdSectorBytes), kCdSectorBytes);
    // Sample by sample over what both hold.
    const std::size_t samples = std::min(read.size(), expected.size()) / 2;
    ASSERT_GT(samples, 44100u);
    int worst = 0;
    for (std::size_t at = 0; at < samples; ++at) {
      const auto value = [](const std::string& bytes, std::size_t index) {
        return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[index * 2]) |
                                                          (static_cast<std::uint8_t>(bytes[index * 2 + 1]) << 8)));
      };
      worst = std::max(worst, std::abs(value(read, at) - value(expected, at)));
    }
    EXPECT_LE(worst, 8);
    ++number;
  }
}

// GF(2^8) with the CD's polynomial x^8 + x^4 + x^3 + x^2 + 1.
std::uint8_t GfTimesAlpha(std::uint8_t value, int power) {
  for (int step = 0; step < power; ++step) {
    value = static_cast<std::uint8_t>((value << 1) ^ ((value & 0x80) != 0 ? 0x1D : 0));
  }
  return value;
}

// The two syndromes of the Reed-Solomon words of one parity (P: 86 words of
// 24 + 2 bytes, Q: 52 words of 43 + 2) over the sector from its header.
bool ParitySyndromesZero(const std::uint8_t* sector, int majors, int minors, int majorMult, int minorInc,
                         int parityAt) {
  const std::uint8_t* from = sector + 12;
  const int size = majors * minors;
  for (int major = 0; major < majors; ++major) {
    int index = (major >> 1) * majorMult + (major & 1);
    std::uint8_t s0 = 0;
    std::uint8_t s1 = 0;
    for (int minor = 0; minor < minors; ++minor) {
      s0 ^= from[index];
      s1 ^= GfTimesAlpha(from[index], minors + 1 - minor);
      index += minorInc;
      if (index >= size) index -= size;
    }
    const std::uint8_t p0 = sector[parityAt + major];
    const std::uint8_t p1 = sector[parityAt + major + majors];
    s0 ^= p0 ^ p1;
    s1 ^= GfTimesAlpha(p0, 1) ^ p1;
    if (s0 != 0 || s1 != 0) return false;
  }
  return true;
}

// Every Mode 1 sector of the range of the bin: sync, its disc address
// (its place in the bin plus `discOffset`), EDC residue zero, P and Q
// syndromes zero.
void ExpectSoundSectors(const std::string& bin, lsn_t start, lsn_t end, lsn_t discOffset = 0) {
  int bad = 0;
  for (lsn_t lsn = start; lsn < end; ++lsn) {
    const auto* sector =
        reinterpret_cast<const std::uint8_t*>(bin.data()) + static_cast<std::size_t>(lsn) * kCdSectorBytes;
    const lsn_t address = lsn + discOffset + 150;
    const auto bcd = [](lsn_t value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); };
    const bool header = sector[0] == 0 && sector[11] == 0 && sector[1] == 0xFF && sector[10] == 0xFF &&
                        sector[12] == bcd(address / 4500) && sector[13] == bcd(address / 75 % 60) &&
                        sector[14] == bcd(address % 75) && sector[15] == 1;
    if (!header || CdEdc(sector, 0x814) != 0 || !ParitySyndromesZero(sector, 86, 24, 2, 86, 0x81C) ||
        !ParitySyndromesZero(sector, 52, 43, 86, 88, 0x8C8)) {
      ++bad;
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(end, start);
}

TEST_F(TallyraImageTest, MixedAndEnhancedImagesCarryTheTreeInSoundSectors) {
  const std::string wav = MakeAudio("one.wav", 1.0, 440);
  // One date for every write: the same tree gives the same bytes.
  ASSERT_EQ(m_engine->SetFileDate(2020, 5, 6, 7, 8, 9), S_OK);
  BeginTree(kTallyraIso9660 | kTallyraJoliet);
  ASSERT_EQ(WriteIso(Path("tree.iso")).state, kTallyraFinished);
  const std::string tree = ReadFile(Path("tree.iso"));

  for (const int layout : {kTallyraLayoutMixed, kTallyraLayoutEnhanced}) {
    SCOPED_TRACE(layout);
    ASSERT_EQ(m_engine->BeginMixed(0, CComBSTR("CORVALA"), kTallyraIso9660 | kTallyraJoliet), S_OK);
    ASSERT_EQ(m_engine->AddMixedFolder(CComBSTR("/docs"), nullptr), S_OK);
    ASSERT_EQ(m_engine->AddMixedFile(CComBSTR("/readme.txt"), CComBSTR(Path("src/readme.txt")), nullptr), S_OK);
    ASSERT_EQ(m_engine->AddMixedFile(CComBSTR("/docs/Report 2021.txt"), CComBSTR(Path("src/docs/Report 2021.txt")),
                                     nullptr),
              S_OK);
    for (const TreeFile& file : m_deep) {
      ASSERT_EQ(m_engine->AddMixedFile(CComBSTR(file.discPath), CComBSTR(file.source), nullptr), S_OK);
    }
    int number = 0;
    ASSERT_EQ(m_engine->AddMixedTrack(CComBSTR(wav), 150, &number), S_OK);
    const std::string cuePath = Path(layout == kTallyraLayoutMixed ? "mixed.cue" : "enhanced.cue");
    int result = -1;
    ASSERT_EQ(m_engine->WriteMixedImage(CComBSTR(cuePath), layout, &result), S_OK);
    ASSERT_EQ(WaitDone(m_engine).state, kTallyraFinished);
    m_engine->EndMixed();

    CdIo_t* cdio = cdio_open(cuePath.c_str(), DRIVER_BINCUE);
    ASSERT_NE(cdio, nullptr);
    const std::vector<CueTrack> tracks = CueTracks(cdio);
    ASSERT_EQ(tracks.size(), 2u);
    const CueTrack& data = layout == kTallyraLayoutMixed ? tracks[0] : tracks[1];
    const CueTrack& audio = layout == kTallyraLayoutMixed ? tracks[1] : tracks[0];
    EXPECT_EQ(data.format, TRACK_FORMAT_DATA);
    EXPECT_EQ(audio.format, TRACK_FORMAT_AUDIO);
    std::string read(static_cast<std::size_t>(data.end - data.start) * 2048, '\0');
    ASSERT_EQ(cdio_read_mode1_sectors(cdio, read.data(), data.start, false, data.end - data.start), DRIVER_OP_SUCCESS);
    cdio_destroy(cdio);
    if (layout == kTallyraLayoutMixed) {
      // The same file system as the ISO of the tree (Rock Ridge's serial
      // numbers aside, which libisofs gives in no fixed order).
      WriteFile(m_dir / "track.iso", read);
      EXPECT_EQ(read.size(), tree.size());
      EXPECT_EQ(read.substr(16 * 2048, 2048), tree.substr(16 * 2048, 2048));  // the volume descriptor
      for (const char* flags : {"-l -R", "-l -J", "-l"}) {
        EXPECT_EQ(RunTool(std::string("isoinfo ") + flags + " -i " + Path("track.iso")),
                  RunTool(std::string("isoinfo ") + flags + " -i " + Path("tree.iso")))
            << flags;
      }
      EXPECT_EQ(RunTool("isoinfo -R -i " + Path("track.iso") + " -x '/docs/Report 2021.txt'"), std::string(5000, 'r'));
    } else {
      // The bin holds the sessions back to back; a burn of the cue puts
      // the second one after the first one's lead-out, its own lead-in and
      // pregap. Laid out as on such a disc (every sector at its address,
      // the gap empty), the session read from its start as a multi-session
      // disc's (isoinfo -T) gives the tree and files back: its extents
      // point at the disc's sectors.
      const lsn_t discStart = data.start + static_cast<lsn_t>(kCdSecondSessionGap);
      std::string disc(static_cast<std::size_t>(discStart) * 2048, '\0');
      disc += read;
      WriteFile(m_dir / "disc.iso", disc);
      const std::string session = " -T " + std::to_string(discStart) + " -i " + Path("disc.iso");
      const std::string listing = RunTool("isoinfo -l -R" + session);
      EXPECT_NE(listing.find("Report 2021.txt"), std::string::npos) << listing;
      EXPECT_EQ(RunTool("isoinfo -R" + session + " -x /readme.txt"), "hello image\n");
      // Read flat from the bin as a session at its bin place, it is not.
      WriteFile(m_dir / "track.iso", read);
      EXPECT_NE(RunTool("isoinfo -R -N " + std::to_string(data.start) + " -i " + Path("track.iso") +
                        " -x /readme.txt 2>/dev/null"),
                "hello image\n");
    }
    ExpectSoundSectors(ReadFile(CdBinPathOf(cuePath)), data.start, data.end,
                       layout == kTallyraLayoutMixed ? 0 : static_cast<lsn_t>(kCdSecondSessionGap));
  }
}

TEST(CdSectors, KnownZeroSectorEncoding) {
  // A zero-filled Mode 1 sector at LBA 0: header 00:02:00, and EDC and ECC
  // of the header bytes alone.
  std::vector<std::uint8_t> data(2048, 0);
  std::vector<std::uint8_t> sector(kCdSectorBytes);
  EncodeMode1Sector(sector.data(), data.data(), 0);
  EXPECT_EQ(sector[12], 0x00);
  EXPECT_EQ(sector[13], 0x02);
  EXPECT_EQ(sector[14], 0x00);
  EXPECT_EQ(sector[15], 0x01);
  // Corrupting one data byte changes the EDC and the parities.
  std::vector<std::uint8_t> other(kCdSectorBytes);
  data[100] = 1;
  EncodeMode1Sector(other.data(), data.data(), 0);
  EXPECT_NE(std::memcmp(sector.data() + 0x810, other.data() + 0x810, 4), 0);
  EXPECT_NE(std::memcmp(sector.data() + 0x81C, other.data() + 0x81C, 276), 0);
}

}  // namespace
