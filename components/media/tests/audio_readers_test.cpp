// The decoded-audio reader and the Windows Media header reader on files
// made with ffmpeg.

#include <gtest/gtest.h>

#include <vector>

#include "components/media/pcm_stream_reader.h"
#include "components/media/tests/media_test_files.h"
#include "components/media/wm_header_editor.h"
#include "platform/win/text.h"
#include "testing/test_support.h"

using corvala::testing::MakeTone;

namespace {

// Reads to the end in blocks and returns the number of bytes. A call with S_OK must bring at least
// one byte and at most a block; the end has its own code, and bytes of that last call are not
// counted.
std::int64_t ReadAll(CPcmStreamReader& reader, int block) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(block));
  std::int64_t total = 0;
  // Bounds the loop, so a reader that never reports its end fails the test instead of hanging it.
  for (int calls = 0; calls < 100000; ++calls) {
    int bytes = 0;
    const HRESULT hr = reader.Read(buffer.data(), block, &bytes);
    if (hr == MS_S_ENDOFSTREAM) return total;
    EXPECT_EQ(hr, S_OK);
    EXPECT_GT(bytes, 0);
    EXPECT_LE(bytes, block);
    total += bytes;
  }
  ADD_FAILURE() << "the reader never reached the end";
  return total;
}

}  // namespace

TEST(PcmStreamReader, DecodesWavAndMp3WithDurationAndFormat) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {{"tone.wav", "-c:a pcm_s16le"}, {"tone.mp3", "-c:a libmp3lame -b:a 64k"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeTone(c.name, 2.0, c.options);
    ASSERT_FALSE(path.empty());
    CPcmStreamReader reader;
    ASSERT_EQ(reader.Open(path), S_OK);
    EXPECT_EQ(reader.Format().wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(reader.Format().nChannels, 2);
    EXPECT_EQ(reader.Format().nSamplesPerSec, 44100u);
    EXPECT_EQ(reader.Format().wBitsPerSample, 16);
    EXPECT_EQ(reader.Format().nBlockAlign, 4);
    // DurationHns counts 100 ns units; divided by 10000 it gives milliseconds, here 2000 give or
    // take 60.
    EXPECT_NEAR(reader.DurationHns() / 10000, 2000, 60);
    const std::int64_t total = ReadAll(reader, 2048);
    // Two seconds of stereo 16-bit audio (MP3 adds decoder delay padding).
    EXPECT_NEAR(static_cast<double>(total), 2.0 * 44100 * 4, 0.05 * 44100 * 4);
  }
}

// Asked for a rate and at most two channels, every source comes out at
// that rate and channel count, as long as the source plays (the
// resampler's delayed samples included at the end), and a seek lands on
// the target in the new rate.
TEST(PcmStreamReader, ResamplesAndMixesDownToTheAskedFormat) {
  struct Case {
    const char* name;
    const char* options;
    // The 2 passed to Open is an upper limit: six channels are mixed down to two, but a mono
    // source stays mono.
    int channels;  // expected
  } cases[] = {{"r48.wav", "-ar 48000 -ac 2 -c:a pcm_s16le", 2},
               {"r22.wav", "-ar 22050 -ac 1 -c:a pcm_s16le", 1},
               {"r8.mp3", "-ar 8000 -ac 1 -c:a libmp3lame", 1},
               {"six.wav", "-ar 32000 -ac 6 -c:a pcm_s16le", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeTone(c.name, 2.0, c.options);
    ASSERT_FALSE(path.empty());
    CPcmStreamReader reader;
    ASSERT_EQ(reader.Open(path, nullptr, 44100, 2), S_OK);
    EXPECT_EQ(reader.Format().nSamplesPerSec, 44100u);
    EXPECT_EQ(reader.Format().nChannels, c.channels);
    EXPECT_EQ(reader.Format().nBlockAlign, 2 * c.channels);
    // Bytes divided by the frame size, 2 bytes for each channel, so mono and stereo cases compare
    // against the same frame count.
    const std::int64_t frames = ReadAll(reader, 4096) / (2 * c.channels);
    EXPECT_NEAR(static_cast<double>(frames), 2.0 * 44100, 0.06 * 44100);
    // The reader has just run to its end, so this also shows that a seek makes it readable again.
    ASSERT_EQ(reader.Seek(10000000), S_OK);  // 1 s
    const std::int64_t rest = ReadAll(reader, 4096) / (2 * c.channels);
    EXPECT_NEAR(static_cast<double>(rest), 44100, 0.06 * 44100);
  }
  CPcmStreamReader reader;
  // A negative rate is refused as an argument error.
  EXPECT_EQ(reader.Open(MakeTone("neg.wav", 0.5, "-c:a pcm_s16le"), nullptr, -1, 2), E_INVALIDARG);
}

TEST(PcmStreamReader, SeekStartsAtTheTarget) {
  const std::string path = MakeTone("seek.wav", 2.0, "-c:a pcm_s16le");
  ASSERT_FALSE(path.empty());
  CPcmStreamReader reader;
  ASSERT_EQ(reader.Open(path), S_OK);
  ASSERT_EQ(reader.Seek(15000000), S_OK);  // 1.5 s
  const std::int64_t rest = ReadAll(reader, 4096);
  // Half a second is left: 22050 frames of 4 bytes, 88200 in all. The comparison is exact because
  // PCM in a WAV file has no padding and is not resampled here.
  EXPECT_EQ(rest, 44100 / 2 * 4);
}

// One reader goes through an empty file, junk bytes and a missing path in turn, and a failed open
// must leave it closed.
TEST(PcmStreamReader, RefusesWhatIsNotAudio) {
  CPcmStreamReader reader;
  EXPECT_EQ(reader.Open(corvala::testing::WriteTempFile("empty.wav", std::string_view()).string()), E_INVALIDARG);
  EXPECT_EQ(reader.Open(corvala::testing::WriteTempFile("junk.mp3", std::string(5000, 'x')).string()),
            E_INVALIDARG);
  EXPECT_EQ(reader.Open("/nonexistent/file.wav"), E_INVALIDARG);
  int bytes = 0;
  std::uint8_t buffer[16];
  // With nothing open, Read and Seek fail with E_FAIL and not with the end-of-stream code, so a
  // caller cannot mistake this for an empty stream.
  EXPECT_EQ(reader.Read(buffer, 16, &bytes), E_FAIL);
  EXPECT_EQ(reader.Seek(0), E_FAIL);
}

TEST(WMHeaderEditor, ReadsDurationAndAudioFormatOfWma) {
  const std::string path = MakeTone("tone.wma", 3.0, "-c:a wmav2 -b:a 64k -ar 22050");
  ASSERT_FALSE(path.empty());
  CWMHeaderEditor editor;
  ASSERT_EQ(editor.CreateEditor(), S_OK);
  ASSERT_EQ(editor.Open(Utf8ToUtf16(path)), S_OK);
  // In milliseconds, with a wider margin of 150 than the PCM and MP3 test allows.
  EXPECT_NEAR(static_cast<double>(editor.GetDuration()) / 10000, 3000, 150);
  WAVEFORMATEX format;
  ASSERT_EQ(editor.GetStreamInfo(&format), S_OK);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(editor.GetStreamInfo(nullptr), E_FAIL);

  CWMHeaderEditor other;
  other.CreateEditor();
  // A failing HRESULT is negative, so this accepts whichever error code is returned.
  EXPECT_LT(other.Open(Utf8ToUtf16(MakeTone("not.wav", 1.0, "-c:a pcm_s16le"))), 0);
  // The refused open leaves no format behind; format still holds the values of the first editor
  // here, so the result code is what counts.
  EXPECT_EQ(other.GetStreamInfo(&format), E_FAIL);
}
