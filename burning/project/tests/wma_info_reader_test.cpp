// Windows Media attributes through CWmaInfoReader and its file stream, and
// the media information record of WMA and MP3 files, on ffmpeg-made files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "burning/project/audio_track_item.h"
#include "burning/project/media_info_reader.h"
#include "burning/project/wma_info_reader.h"
#include "components/media/tests/asf_test_files.h"
#include "components/media/tests/media_test_files.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTone;

// The four tags are the ones the text getters are compared with; callers check for an empty path
// before using the file.
std::string MakeTaggedWma() {
  return MakeTone("tagged.wma", 3.0,
                  "-ar 44100 -c:a wmav2 -b:a 128k -metadata title=Tune -metadata album=Record "
                  "-metadata album_artist=Band -metadata genre=Jazz");
}

TEST(WmaInfoReader, ReadsTheAttributesOfAnFfmpegFile) {
  const std::string path = MakeTaggedWma();
  ASSERT_FALSE(path.empty());
  CWmaInfoReader reader;
  ASSERT_EQ(reader.Open(path), S_OK);
  // No folder was passed, so Open takes the part before the last separator and puts the slash
  // back.
  EXPECT_EQ(reader.GetFolder(), std::filesystem::path(path).parent_path().string() + "/");
  std::int64_t hns = 0;
  ASSERT_EQ(reader.GetDuration(&hns), S_OK);
  // Durations count 100-ns units, so 3 s is about 30,000,000.
  EXPECT_NEAR(hns * 1e-7, 3.0, 0.1);
  int bitrate = 0;
  ASSERT_EQ(reader.GetBitrate(&bitrate), S_OK);
  EXPECT_NEAR(bitrate, 128000, 128000 * 0.1);
  std::string text;
  // The text getters share one signature, so a table of member pointers runs them all through the
  // same check.
  const struct {
    HRESULT (CWmaInfoReader::*get)(std::string*) const;
    const char* expected;
  } texts[] = {{&CWmaInfoReader::GetTitle, "Tune"},
               {&CWmaInfoReader::GetAlbumTitle, "Record"},
               {&CWmaInfoReader::GetAlbumArtist, "Band"},
               {&CWmaInfoReader::GetGenre, "Jazz"}};
  for (const auto& t : texts) {
    ASSERT_EQ((reader.*t.get)(&text), S_OK);
    EXPECT_EQ(text, t.expected);
  }
  WAVEFORMATEX format{};
  ASSERT_EQ(reader.GetAudioFormat(&format), S_OK);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nChannels, 2);

  // An attribute the file lacks leaves the value alone.
  const std::string plain = MakeTone("plain.wma", 1.0, "-c:a wmav2");
  // Opening again on the same reader closes the first file, so its "Jazz" must not show through
  // below.
  ASSERT_EQ(reader.Open(plain, nullptr), S_OK);
  text = "kept";
  EXPECT_EQ(reader.GetGenre(&text), ASF_E_NOTFOUND);
  EXPECT_EQ(text, "kept");
  // A folder given by the caller wins over the one in the path, and gets the closing slash it
  // lacks.
  const std::string folder = "/some/where";
  ASSERT_EQ(reader.Open(plain, &folder), S_OK);
  EXPECT_EQ(reader.GetFolder(), "/some/where/");
}

// A damaged File Properties object: a play duration past the signed range
// reads as the longest length, never a negative one; a preroll too large
// for 100-ns units (once multiplied, it would wrap round to a few
// thousand) leaves nothing to play.
TEST(WmaInfoReader, DamagedDurationsStayInRange) {
  const std::string plain = MakeTone("durations.wma", 1.0, "-c:a wmav2");
  ASSERT_FALSE(plain.empty());
  std::ifstream in(plain, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The explicit length is needed because the identifier contains a zero byte, at which a plain
  // literal would end.
  const std::string fileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
  const std::size_t object = original.find(fileProperties);
  ASSERT_NE(object, std::string::npos);
  // Overwrites eight bytes in place, low byte first, so the file's size and all later offsets stay
  // as they were.
  const auto put64 = [](std::string& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  // The first value would read as -16 if merely cast to signed. In the second, 1844674407370956 ms
  // times 10000 passes 2^64 by 8384, so a wrapped preroll would leave almost all of the 5 s
  // instead of 0.
  const struct {
    std::uint64_t playDuration, preroll;
    std::int64_t expected;
  } cases[] = {{0xFFFFFFFFFFFFFFF0u, 0, INT64_MAX}, {50000000, 1844674407370956u, 0}};
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one case's damage does not carry into the next.
    std::string damaged = original;
    // Offsets count from the start of the object: 16 bytes of identifier, 8 of size, 16 of file
    // identifier and three 8-byte fields come to 64. The send duration lies between, which puts
    // the preroll at 80.
    put64(damaged, object + 64, c.playDuration);
    put64(damaged, object + 80, c.preroll);
    const std::string path = std::filesystem::path(plain).parent_path() / "damaged.wma";
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // Open reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    CWmaInfoReader reader;
    ASSERT_EQ(reader.Open(path), S_OK);
    std::int64_t hns = -1;
    ASSERT_EQ(reader.GetDuration(&hns), S_OK);
    EXPECT_EQ(hns, c.expected);
  }
}

TEST(WmaInfoReader, RefusesWhatItCannotRead) {
  CWmaInfoReader reader;
  std::string text;
  // Starts at 5 to show that GetDuration clears the result even when no file is open.
  std::int64_t hns = 5;
  int bitrate = 0;
  EXPECT_EQ(reader.GetDuration(&hns), E_FAIL);
  EXPECT_EQ(hns, 0);
  EXPECT_EQ(reader.GetBitrate(&bitrate), E_FAIL);
  EXPECT_EQ(reader.GetTitle(&text), E_FAIL);
  EXPECT_EQ(reader.Open(""), E_INVALIDARG);
  // The scheme is matched without regard to case, before any file is touched.
  EXPECT_EQ(reader.Open("HTTP://host/a.wma"), E_INVALIDARG);
  const auto dir = corvala::testing::MakeTempDir("wma");
  // The errno value for a missing file, 2, in the low bits of a Win32-style HRESULT.
  EXPECT_EQ(reader.Open((dir / "missing.wma").string()), static_cast<HRESULT>(0x80070002u));
  // A directory can be opened for reading, so it is the check for a regular file that turns it
  // down.
  EXPECT_EQ(reader.Open(dir.string()), E_FAIL);
  const std::string text_file = (dir / "text.wma").string();
  // At 45 bytes the text fills the 30-byte fixed part, so it is not refused for being short. Its
  // bytes 16 to 23, "just tex", read as a header size far beyond the file.
  std::ofstream(text_file) << "no header here, just text that is long enough";
  EXPECT_EQ(reader.Open(text_file), NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(reader.GetTitle(&text), E_FAIL);
}

TEST(WmaInfoReader, FileStreamRules) {
  const auto dir = corvala::testing::MakeTempDir("wma");
  const std::string path = (dir / "ten.bin").string();
  std::ofstream(path) << "0123456789";
  CComPtr<IStream> stream;
  ASSERT_EQ(CreateReadOnlyFileStream(path, &stream), S_OK);
  std::uint64_t at = 0;
  EXPECT_EQ(stream->Seek(-3, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at, 7u);
  char buffer[8] = {};
  ULONG done = 0;
  // Reading 8 bytes at position 7 of 10 gives 3; a short read at the end is still S_OK, so callers
  // must look at the count.
  EXPECT_EQ(stream->Read(buffer, 8, &done), S_OK);
  EXPECT_EQ(std::string(buffer, done), "789");
  EXPECT_EQ(stream->Seek(2, STREAM_SEEK_SET, &at), S_OK);
  EXPECT_EQ(stream->Seek(1, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at, 3u);
  // Origins 0 to 2 are the start, the current position and the end; 3 is none of them.
  EXPECT_EQ(stream->Seek(0, 3, &at), E_INVALIDARG);
  STATSTG stat;
  // Only the form without a name is supported.
  EXPECT_EQ(stream->Stat(&stat, 0), E_INVALIDARG);
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, 10u);
  EXPECT_EQ(stream->Write("x", 1, &done), E_NOTIMPL);
  EXPECT_EQ(stream->SetSize(1), E_NOTIMPL);
}

TEST(MediaInfoReader, WmaAndMp3Records) {
  CMediaInfoReader reader;
  MediaInfo info;
  ASSERT_EQ(reader.GetMediaInfo(MakeTaggedWma(), CMediaInfoReader::kWma, &info), S_OK);
  EXPECT_NEAR(info.duration, 3.0, 0.1);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.title, "Tune");
  EXPECT_EQ(info.album, "Record");
  EXPECT_EQ(info.artist, "Band");
  EXPECT_EQ(info.genre, "Jazz");

  // A video without sound has no first audio stream.
  const std::string silent = corvala::testing::MakeTestSilentWmv();
  ASSERT_FALSE(silent.empty());
  EXPECT_EQ(reader.GetMediaInfo(silent, CMediaInfoReader::kWma, &info), E_FAIL);

  // 1,000,000 bytes of a 128 kbit/s MP3 play 62.5 s.
  const std::string cbr = MakeTone("info.mp3", 10.0, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0");
  ASSERT_FALSE(cbr.empty());
  const auto padded = std::filesystem::path(cbr).replace_filename("million.mp3");
  std::filesystem::copy_file(cbr, padded, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(padded, 1000000);
  MediaInfo mp3;
  ASSERT_EQ(reader.GetMediaInfo(padded.string(), CMediaInfoReader::kMp3, &mp3), S_OK);
  EXPECT_EQ(mp3.bitrate, 128000);
  EXPECT_DOUBLE_EQ(mp3.duration, 62.5);
  EXPECT_EQ(mp3.sampleRate, 44100);
  EXPECT_EQ(mp3.channels, 2);
  EXPECT_EQ(mp3.genre, "Unknown");

  const auto text = corvala::testing::MakeTempDir("info") / "notes.mp3";
  std::ofstream(text) << "plain text, no frames";
  EXPECT_EQ(reader.GetMediaInfo(text.string(), CMediaInfoReader::kMp3, &mp3), E_FAIL);
  MediaInfo untouched;
  untouched.title = "same";
  // The same file fails as kMp3, but a kind the reader does not handle returns S_OK and leaves the
  // record alone.
  EXPECT_EQ(reader.GetMediaInfo(text.string(), 7, &untouched), S_OK);
  EXPECT_EQ(untouched.title, "same");
}

TEST(AudioTrackItem, NewRecordHasNoKindAndNothingElse) {
  const CAudioTrackItem item;
  // 255 stands for no kind, so a zero-filled record would not equal a new one.
  EXPECT_EQ(item.kind, 255);
  EXPECT_EQ(item.id, 0);
  EXPECT_EQ(item.fileStatus, FileStatus());
  for (const std::uint8_t b : item.fileInfo) EXPECT_EQ(b, 0);
  for (const std::string* text : {&item.discPath, &item.sourcePath, &item.title, &item.artist, &item.date,
                                  &item.album, &item.genre, &item.note, &item.copyright, &item.albumArtist,
                                  &item.extra}) {
    EXPECT_TRUE(text->empty());
  }
}

}  // namespace
