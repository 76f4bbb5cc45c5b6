// The two MP3 readers over files made by ffmpeg and lame, checked against
// what ffprobe counts in the same files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "burning/project/mp3_header_reader.h"
#include "burning/project/mp3_info.h"
#include "components/media/tests/media_test_files.h"
#include "platform/win/message_box.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTestMedia;
using corvala::testing::MakeTempDir;
using corvala::testing::MakeTone;

// Returns what the shell command prints to its standard output, put together from pieces of at
// most 255 characters. Neither a pipe that can't be opened nor a failing command is reported: the
// caller just gets an empty or short string, so it has to check what it finds there.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// The -1 values stay when ffprobe prints no such entry, and the test stops on a frame count that
// is not above 0.
struct Probe {
  int frames = -1;
  double seconds = -1;
};

// The path is put between single quotes for the shell, so it must not contain one itself.
Probe ProbeFile(const std::string& path) {
  Probe p;
  // With -count_frames ffprobe reads through the stream and counts, so the number does not rest on
  // a header in the file. The output form gives plain key=value lines, which the searches below
  // rely on.
  const std::string out = Run("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                              "stream=nb_read_frames,duration -of default=nw=1 '" + path + "'");
  // 15 is the length of "nb_read_frames=" and 9 that of "duration=", so the conversion starts at
  // the value and ends at the line break. A value that is no number, such as "N/A", becomes 0.
  if (auto at = out.find("nb_read_frames="); at != std::string::npos) p.frames = std::atoi(out.c_str() + at + 15);
  if (auto at = out.find("duration="); at != std::string::npos) p.seconds = std::atof(out.c_str() + at + 9);
  return p;
}

// Goes through the stream buffer, which skips no white space. A file that can't be opened gives an
// empty vector.
std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The folder is made at the first call and shared by later ones, so a name used twice overwrites
// the earlier file. The stream is a temporary that closes at the end of its statement; the file is
// complete when its path is returned.
std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  static const auto folder = MakeTempDir("mp3");
  const std::string path = (folder / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A lame VBR file (it carries a Xing header) from an ffmpeg tone.
std::string MakeLameVbr() {
  const std::string wav = MakeTone("lame_src.wav", 3.0, "-c:a pcm_s16le");
  // An empty path is how a fixture reports failure, here and below when lame does not exit with 0.
  // The test then fails on its path check and does not go on without a file.
  if (wav.empty()) return {};
  const std::string out = std::filesystem::path(wav).replace_filename("lame_vbr.mp3").string();
  const std::string command = "lame --quiet -V 2 '" + wav + "' '" + out + "'";
  return std::system(command.c_str()) == 0 ? out : std::string();
}

// Builds the 128 bytes of an ID3v1 tag. With v11 false, trackByte is ignored and the comment has
// all 30 bytes of its field.
std::vector<std::uint8_t> Id3v1(const char* title, const char* artist, const char* album, const char* year,
                                const char* comment, int trackByte, int genre, bool v11) {
  std::vector<std::uint8_t> tag(128, 0);
  tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
  // Text longer than its field is cut, and a text that fills the field gets no terminator. Shorter
  // ones end in the zeros the tag was filled with.
  auto put = [&](int at, const char* text, int max) {
    for (int i = 0; text[i] && i < max; ++i) tag[at + i] = static_cast<std::uint8_t>(text[i]);
  };
  put(3, title, 30);
  put(33, artist, 30);
  put(63, album, 30);
  put(93, year, 4);
  put(97, comment, 30);
  // Bytes 125 and 126 are the last two of the comment field at 97. They are written after the
  // comment, so a version 1.1 tag keeps at most 28 bytes of it: a zero and the track number
  // replace the rest.
  if (v11) {
    tag[125] = 0;
    tag[126] = static_cast<std::uint8_t>(trackByte);
  }
  tag[127] = static_cast<std::uint8_t>(genre);
  return tag;
}

// Without a Xing frame and an ID3v2 tag the file holds nothing but audio frames, so the walk and
// ffprobe must count the same number and extraFrames is 0.
const char* kCbrArgs = "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0";

// One file and what both readers must say about it. The file is made when its test runs, through a
// plain function pointer, so the lambdas in the table may capture nothing.
struct Mp3Case {
  const char* name;
  std::string (*make)();
  int scan;         // CMp3Info::Scan
  int bitrate;      // kbit/s from Scan; 0: the file's average is not fixed
  int walkVersion;  // CMp3HeaderReader: 3 MPEG-1, 2 MPEG-2, 1 MPEG 2.5
  int sampleRate;
  int channels;
  int extraFrames;  // frames the walk sees that ffprobe does not count (a Xing frame)
  bool probe;       // compare frames and time with ffprobe
};

// In the layer2 row Scan answers 4, yet bit rate and sample rate are still compared and the walk
// must count the frames. The last two rows are streams in which the walk must find nothing.
const Mp3Case kCases[] = {
    {"cbr", [] { return MakeTone("cbr.mp3", 3.0, kCbrArgs); }, 0, 128, 3, 44100, 2, 0, true},
    {"vbr_xing", MakeLameVbr, 0, 0, 3, 44100, 2, 1, true},
    // FFmpeg's own tag frame ("Info") at 64 kbit/s before LAME's frames of 128,
    // as it writes it when no rate is asked for.
    {"cbr_info_frame", [] { return MakeTone("cbr_info.mp3", 4.0, "-ac 2 -c:a libmp3lame"); }, 0, 128, 3,
     44100, 2, 1, true},
    {"mono", [] { return MakeTone("mono.mp3", 3.0, "-ac 1 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0"); },
     0, 64, 3, 44100, 1, 0, true},
    {"mpeg2",
     [] { return MakeTone("mpeg2.mp3", 3.0, "-ar 22050 -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0"); },
     0, 64, 2, 22050, 2, 0, true},
    {"mpeg25_8k",
     [] { return MakeTone("mpeg25.mp3", 3.0, "-ar 8000 -c:a libmp3lame -b:a 16k -write_xing 0 -id3v2_version 0"); },
     0, 16, 1, 8000, 2, 0, true},
    {"layer2", [] { return MakeTone("layer2.mp2", 3.0, "-c:a mp2 -b:a 128k"); }, 4, 128, 3,
     44100, 2, 0, true},
    {"junk_prefix",
     [] {
       // The zeros are 1000 bytes longer than kSearchLimit, so the first real header lies past
       // that limit. Scan must answer 4 and the walk must count 0 frames, although good audio
       // follows.
       const std::string cbr = MakeTone("cbr.mp3", 3.0, kCbrArgs);
       std::vector<std::uint8_t> bytes(CMp3Info::kSearchLimit + 1000, 0);
       const auto audio = Bytes(cbr);
       bytes.insert(bytes.end(), audio.begin(), audio.end());
       return Write("junk.mp3", bytes);
     },
     4, 0, 0, 0, 0, 0, false},
    {"free_format",
     [] {
       // Headers with bit-rate index 0 (free format) one after another.
       std::vector<std::uint8_t> bytes;
       // These headers have a valid sync pattern but name no bit rate, so a frame length can't be
       // computed from them. Finding the pattern 4000 times must not be enough for either reader.
       for (int i = 0; i < 4000; ++i) bytes.insert(bytes.end(), {0xFF, 0xFB, 0x00, 0x00});
       return Write("free.mp3", bytes);
     },
     4, 0, 0, 0, 0, 0, false},
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const Mp3Case& c, std::ostream* os) { *os << c.name; }

class Mp3ReadersTest : public ::testing::TestWithParam<Mp3Case> {};

TEST_P(Mp3ReadersTest, AgreesWithWhatFfprobeCounts) {
  const Mp3Case& c = GetParam();
  const std::string path = c.make();
  ASSERT_FALSE(path.empty()) << "fixture " << c.name;

  CMp3Info info;
  EXPECT_EQ(info.Scan(path), c.scan);
  CMp3HeaderReader walk(path);
  EXPECT_EQ(walk.GetPath(), path);
  if (c.probe) {
    // Other status bits may be set, so kFramesRead is masked out here. In the other branch the
    // whole status must be 0.
    EXPECT_EQ(walk.GetStatus() & CMp3HeaderReader::kFramesRead, CMp3HeaderReader::kFramesRead);
    EXPECT_EQ(walk.GetVersion(), c.walkVersion);
    EXPECT_EQ(walk.GetSampleRate(), c.sampleRate);
    EXPECT_EQ(walk.GetChannels(), c.channels);
    EXPECT_EQ(info.GetSampleRate(), c.sampleRate);
  } else {
    EXPECT_EQ(walk.GetFrameCount(), 0);
    EXPECT_EQ(walk.GetStatus(), 0);
  }
  // A 0 in the table leaves the rate unchecked, as for the VBR file, whose average depends on the
  // encoder.
  if (c.bitrate != 0) {
    EXPECT_EQ(info.GetBitrate(), c.bitrate);
  }
  if (!c.probe) return;

  const Probe probe = ProbeFile(path);
  ASSERT_GT(probe.frames, 0);
  // A Layer III frame has 1152 samples in MPEG-1 and 576 in MPEG-2 and 2.5: about 26 ms at 44100
  // or 22050 Hz, but 72 ms at 8000 Hz.
  const double frameSeconds = (c.walkVersion == 3 ? 1152.0 : 576.0) / c.sampleRate;
  EXPECT_EQ(walk.GetFrameCount(), probe.frames + c.extraFrames);
  // The walk is compared with whole seconds: for 3.03 s from ffprobe, anything from 2 to 4 passes.
  EXPECT_NEAR(walk.GetDurationSeconds(), std::floor(probe.seconds), 1.0);
  // The checks below need a successful Scan, so the layer2 case ends here.
  if (c.scan != 0) return;
  // A tag frame alone does not make a file VBR: cbr_info_frame has one too, but a fixed rate of
  // 128, and must answer false.
  EXPECT_EQ(info.IsVbr(), c.bitrate == 0 && c.extraFrames != 0);
  if (info.IsVbr()) {
    EXPECT_EQ(info.GetFrameCount(), probe.frames);
  }
  EXPECT_NEAR(info.GetFrameCount(), probe.frames, 1);
  // One and a half frames of tolerance, about 39 ms at 44100 Hz and 108 ms at 8000 Hz.
  EXPECT_NEAR(info.GetDurationSeconds(), probe.seconds, frameSeconds * 1.5);
}

// The case name becomes the end of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, Mp3ReadersTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3InfoTest, ReadsId3v1TagsOfBothVersions) {
  const std::string cbr = MakeTone("cbr.mp3", 3.0, kCbrArgs);
  ASSERT_FALSE(cbr.empty());
  // The comments are exactly 28 and 30 bytes long, the most each version can hold, so a reader
  // that drops the last byte or runs into the next field is noticed.
  struct {
    bool v11;
    float version;
    int track;
    const char* comment;
  } cases[] = {
      {true, 1.1f, 7, "twenty-eight byte comment .."},
      {false, 1.0f, 0, "a comment of thirty bytes ...!"},
  };
  for (const auto& c : cases) {
    auto bytes = Bytes(cbr);
    // Track 7 is passed both times but written for version 1.1 alone, so the 1.0 row expects 0.
    // The two spaces after "Singer" must be gone from the text Scan gives.
    const auto tag = Id3v1("Song", "Singer  ", "Record", "1999", c.comment, 7, 17, c.v11);
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    const std::string path = Write(c.v11 ? "v11.mp3" : "v10.mp3", bytes);

    CMp3Info info;
    ASSERT_EQ(info.Scan(path), 0);
    EXPECT_TRUE(info.HasTag());
    EXPECT_EQ(info.GetTitle(), "Song");
    EXPECT_EQ(info.GetArtist(), "Singer");
    EXPECT_EQ(info.GetAlbum(), "Record");
    EXPECT_EQ(info.GetYear(), 1999);
    EXPECT_FLOAT_EQ(info.GetTagVersion(), c.version);
    EXPECT_EQ(info.GetTrack(), c.track);
    EXPECT_EQ(info.GetComment(), c.comment);
    EXPECT_EQ(info.GetGenre(), 17);

    CMp3HeaderReader walk(path);
    EXPECT_EQ(walk.GetStatus(), CMp3HeaderReader::kTagRead | CMp3HeaderReader::kFramesRead);
    EXPECT_EQ(walk.GetTitle(), "Song");
    EXPECT_EQ(walk.GetYear(), "1999");
    EXPECT_EQ(walk.GetTrack(), c.v11 ? 7 : 0);
    // The readers differ here: the tag has genre 17 in both versions and Scan gives it for both,
    // while the walk gives 255 and "Unknown" for version 1.0.
    EXPECT_EQ(walk.GetGenre(), c.v11 ? 17 : 255);
    EXPECT_EQ(walk.GetGenreName(), c.v11 ? "Rock" : "Unknown");
  }
}

// ID3v1 texts are ISO-8859-1: both readers give them as UTF-8, each byte
// above 0x7F as its two-byte character, and a full 30-byte field of them
// whole.
TEST(Mp3InfoTest, Id3v1TextsAreLatin1ConvertedToUtf8) {
  const std::string cbr = MakeTone("latin1.mp3", 1.0, kCbrArgs);
  ASSERT_FALSE(cbr.empty());
  // Thirty bytes leave no terminator in the field, and as UTF-8 they become 60 bytes. A buffer or
  // limit of 30 on the converted text would cut it.
  const std::string fullField(30, '\xE9');
  std::string fullUtf8;
  for (int i = 0; i < 30; ++i) fullUtf8 += "\xC3\xA9";
  auto bytes = Bytes(cbr);
  // The byte E9 becomes C3 A9: its top two bits go into the first byte, the lower six into the
  // second. Bytes from 80 to BF, such as A9, get C2 in front instead.
  const auto tag = Id3v1("Caf\xE9 \xC6r\xF8", fullField.c_str(), "Se\xF1or", "2001", "\xA9 na\xEFve", 0, 0, false);
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  const std::string path = Write("latin1_tag.mp3", bytes);

  CMp3Info info;
  ASSERT_EQ(info.Scan(path), 0);
  EXPECT_EQ(info.GetTitle(), "Caf\xC3\xA9 \xC3\x86r\xC3\xB8");
  EXPECT_EQ(info.GetArtist(), fullUtf8);
  EXPECT_EQ(info.GetAlbum(), "Se\xC3\xB1or");
  EXPECT_EQ(info.GetComment(), "\xC2\xA9 na\xC3\xAFve");
  CMp3HeaderReader walk(path);
  EXPECT_EQ(walk.GetTitle(), "Caf\xC3\xA9 \xC3\x86r\xC3\xB8");
}

TEST(Mp3InfoTest, XingFrameCountOfZeroKeepsTheTableRate) {
  // An MPEG-1 stereo header at 128 kbit/s, 44.1 kHz, then a Xing header with
  // the frame flag and a count of 0 (or a negative one).
  for (std::uint32_t count : {0u, 0x80000000u}) {
    // Twenty slots of 418 bytes, 8360 in all, each starting with the same header.
    std::vector<std::uint8_t> bytes(418 * 20, 0);
    for (std::size_t at = 0; at + 418 <= bytes.size(); at += 418) {
      bytes[at] = 0xFF, bytes[at + 1] = 0xFB, bytes[at + 2] = 0x90, bytes[at + 3] = 0x00;
    }
    // Both counts differ from 0 in their top byte at most, so that is the one byte taken from the
    // variable. 0x80000000 is the negative count when read as a signed 32-bit number.
    const std::uint8_t xing[] = {'X', 'i', 'n', 'g', 0, 0, 0, 1, std::uint8_t(count >> 24), 0, 0, 0};
    // 36 is the 4-byte header plus the 32 bytes of side information of an MPEG-1 stereo frame,
    // after which a Xing header is looked for.
    std::copy(std::begin(xing), std::end(xing), bytes.begin() + 36);
    const auto source = CAudioByteSource::OverMemory(bytes.data(), bytes.size());
    CMp3Info info;
    ASSERT_EQ(info.Scan(*source), 0);
    // The Xing header still marks the file as VBR though its count is useless. The rate must stay
    // the 128 of the frame header, and the 20 frames match the slots in the buffer.
    EXPECT_TRUE(info.IsVbr());
    EXPECT_EQ(info.GetBitrate(), 128);
    EXPECT_EQ(info.GetFrameCount(), 20);
    EXPECT_GT(info.GetDurationSeconds(), 0.0);
  }
}

TEST(Mp3InfoTest, OpenFailureIsToldWithThePathAsCaption) {
  std::string text, caption;
  // The handler takes the place of the message box and keeps its texts. It refers to local
  // variables, so the previous one has to be put back before this test ends.
  auto previous = SetMessageBoxHandler([&](HWND, const std::string& t, const std::string& c, UINT) {
    text = t;
    caption = c;
    return IDOK;
  });
  CMp3Info info;
  const std::string missing = (MakeTempDir("mp3") / "none.mp3").string();
  EXPECT_EQ(info.Scan(missing), CMp3Info::kCannotOpen);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(text, "You tried to open a file\nthat didn't work");
  EXPECT_EQ(caption, missing);
  // The walking reader answers 0 for a file it can't open, and an empty path leaves its status at
  // 0.
  EXPECT_EQ(CMp3HeaderReader().Read(missing), 0);
  EXPECT_EQ(CMp3HeaderReader("").GetStatus(), 0);
}

}  // namespace
