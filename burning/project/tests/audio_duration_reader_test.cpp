// Durations of audio files made by ffmpeg and lame: MP3 through the scanner,
// the others through the audio-duration class and, without it, through the
// audio graph; and tracks added to an audio CD project with what they read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "burning/project/audio_duration_reader.h"
#include "burning/project/burn_project.h"
#include "components/media/class_table.h"
#include "components/media/tests/media_test_files.h"
#include "testing/pulse_daemon.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTone;

// The copy lands in the directory of the source, since just the file name is replaced. Overwriting
// lets a name left by an earlier run be used again.
std::string Copy(const std::string& from, const std::string& name) {
  const auto to = std::filesystem::path(from).replace_filename(name);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  return to.string();
}

// The type depends on exactly the last four characters, compared without regard to case. "x.mp3 "
// ends in "mp3 " and gives 2, "mp3" is one character too short, and "/a.mp3/b" has the extension
// in a folder name.
TEST(AudioDurationReader, FileTypeFromTheLastFourCharacters) {
  const struct {
    const char* path;
    int type;
  } cases[] = {
      {"/a/b.mp3", 0}, {"/a/B.MP3", 0}, {"x.mp3 ", 2}, {"/a/b.wav", 1}, {"b.Wav", 1},
      {"b.wma", 2},    {"mp3", 2},      {"", 2},       {"/a.mp3/b", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CAudioDurationReader::FileTypeOf(c.path), c.type) << c.path;
}

struct DurationCase {
  const char* name;
  const char* options;
  double seconds;
};

const DurationCase kDurations[] = {
    {"tone.wav", "-c:a pcm_s16le", 2.5},
    {"tone.flac", "-c:a flac", 2.5},
    {"tone.ogg", "-c:a libvorbis", 2.5},
    {"tone.m4a", "-c:a aac", 2.5},
};

// Runs the same files twice: first with the duration class registered, then with its creation made
// to fail, so that the reader has to get the length from the graph.
TEST(AudioDurationReader, NonMp3FilesThroughTheDurationClassAndTheGraph) {
  // The graph renders to the sound server.
  corvala::testing::CPulseDaemon pulse;
  std::string why;
  ASSERT_TRUE(pulse.Start(&why)) << why;
  for (const bool registered : {true, false}) {
    std::unique_ptr<CScopedMediaClass> failing;
    DWORD cookie = 0;
    if (registered) {
      cookie = RegisterAudioDurationClass();
    } else {
      // While this object lives, creating the class fails with REGDB_E_CLASSNOTREG. It is declared
      // outside the file loop's body so that it covers each reader made in this pass, including
      // the one for the damaged file.
      failing = std::make_unique<CScopedMediaClass>(CLSID_AudioDuration, FailingMediaClass(REGDB_E_CLASSNOTREG));
    }
    for (const auto& c : kDurations) {
      const std::string path = MakeTone(c.name, c.seconds, c.options);
      ASSERT_FALSE(path.empty()) << c.name;
      CAudioDurationReader reader;
      EXPECT_EQ(reader.HasDurationObject(), registered);
      ASSERT_EQ(reader.GetAudioDuration(path), 1) << c.name << (registered ? " class" : " graph");
      // Within 30 ms: containers round their last packet differently.
      EXPECT_NEAR(reader.GetDurationMs(), c.seconds * 1000, 30) << c.name;
      EXPECT_EQ(reader.GetTitle(), "");
    }
    CAudioDurationReader reader;
    // The name ends in .wav but the content is text, so the extension alone must not yield a
    // length. The temporary stream closes at the end of its statement, which puts the text on disk
    // before the reader opens it.
    const std::string text = (corvala::testing::MakeTempDir("dur") / "text.wav").string();
    std::ofstream(text) << "not a sound file";
    EXPECT_EQ(reader.GetAudioDuration(text), 0);
    EXPECT_EQ(reader.GetDurationMs(), 0);
    if (registered) RevokeMediaClass(cookie);
  }
}

TEST(AudioDurationReader, Mp3ByTheScannerWhateverTheCaseOfItsExtension) {
  // A constant bit rate without a Xing frame or an ID3v2 tag leaves a file of plain audio frames,
  // so the length can be worked out from the file size.
  const std::string cbr = MakeTone("dur.mp3", 4.0, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0");
  ASSERT_FALSE(cbr.empty());
  const std::string upper = Copy(cbr, "UPPER.MP3");
  CAudioDurationReader reader;
  ASSERT_EQ(reader.GetAudioDuration(upper), 1);
  EXPECT_EQ(reader.GetFileType(), CAudioDurationReader::kMp3);
  const auto size = std::filesystem::file_size(upper);
  // Bytes become kilobits, then seconds, then milliseconds: 64,000 bytes are 512 kbit, which at
  // 128 kbit/s last 4 s or 4000 ms. The cast drops the fraction and the comparison is exact, so
  // the order of the floating-point steps matters.
  EXPECT_EQ(reader.GetDurationMs(), static_cast<int>(size * 8 * 0.001 / 128 * 1000));

  // A Layer II stream named .mp3 is refused.
  const std::string mp2 = Copy(MakeTone("dur.mp2", 1.0, "-c:a mp2 -b:a 128k"), "layer2.mp3");
  // The reader still holds the length of the previous file here. A refused file must set it back
  // to 0 and not leave the old value standing.
  EXPECT_EQ(reader.GetAudioDuration(mp2), 0);
  EXPECT_EQ(reader.GetDurationMs(), 0);
}

TEST(AudioDurationReader, TracksOfAnAudioCdProjectTakeTheirLengthsAndTitles) {
  const DWORD cookie = RegisterAudioDurationClass();
  // The project asks this hook for the length and title of an added track. It outlives the
  // project, so the test sets it back to null at the end.
  SetAudioInfoReader(ReadAudioTrackInfo);
  const std::string mp3 = MakeTone("song.mp3", 3.0, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0");
  const std::string wav = MakeTone("song.wav", 2.0, "-c:a pcm_s16le");
  ASSERT_FALSE(mp3.empty());
  ASSERT_FALSE(wav.empty());
  // An ID3v1.1 title on a copy of the MP3.
  const std::string tagged = Copy(mp3, "tagged.mp3");
  {
    // An ID3v1 tag is the last 128 bytes of a file: "TAG", the title from offset 3 and the artist
    // from offset 33. The 11 bytes copied first are the 3 of the marker and the 8 of "My Title";
    // unused bytes stay zero.
    std::vector<char> tag(128, 0);
    std::string("TAGMy Title").copy(tag.data(), 11);
    std::string("My Singer").copy(tag.data() + 33, 9);
    std::ofstream(tagged, std::ios::binary | std::ios::app).write(tag.data(), 128);
  }
  CBurnProject project;
  project.SetKind(kBurnKindAudioCd, "");
  CBurnNode* root = project.GetRootNode();
  CBurnNode* added = nullptr;
  ASSERT_EQ(project.InsertNode(root, tagged, 0, nullptr, &added), S_OK);
  EXPECT_EQ(added->GetName(0), "My Title");
  std::uint64_t ms = 0;
  added->GetTrackLength(&ms);
  // Even if the tag were counted as audio, its 128 bytes would add just 8 ms at 128 kbit/s, well
  // inside the 40 ms allowed.
  EXPECT_NEAR(static_cast<double>(ms), 3000, 40);
  ASSERT_EQ(project.InsertNode(root, wav, 0, nullptr, &added), S_OK);
  // The WAV brings no title, so the track is named after the file without its extension.
  EXPECT_EQ(added->GetName(0), "song");
  added->GetTrackLength(&ms);
  EXPECT_NEAR(static_cast<double>(ms), 2000, 30);
  EXPECT_EQ(root->GetChildCount(), 2u);
  SetAudioInfoReader(nullptr);
  RevokeMediaClass(cookie);
}

}  // namespace

namespace {

// A PCM WAV header with an empty data chunk.
std::string EmptyWave(const std::filesystem::path& dir) {
  // The header is 44 bytes long and so passes the 36-byte minimum; the file has to be refused for
  // its zero length, a different reason from the cut file's.
  const unsigned char header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    16,  0,   0,   0,   1,  0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                    4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
  const std::string path = (dir / "empty.wav").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
  return path;
}

// A track file needs a usable format and a length above zero, and its name must end in an accepted
// extension. "pcm.wav.txt" holds good samples and is still refused for its name, while "LOUD.MP3"
// shows that case does not matter.
TEST(AudioDurationReader, SupportedTrackFiles) {
  const DWORD cookie = RegisterAudioDurationClass();
  const auto dir = corvala::testing::MakeTempDir("tracks");
  const std::string pcm = MakeTone("pcm.wav", 1.0, "-c:a pcm_s16le");
  const std::string shortWave = Copy(pcm, "short.wav");
  // Cutting to 30 bytes ends the file inside its header, though the copy began as a valid wave.
  std::filesystem::resize_file(shortWave, 30);
  const std::string mp3 = MakeTone("ok.mp3", 1.0, "-c:a libmp3lame -b:a 128k");
  const struct {
    std::string path;
    bool supported;
  } cases[] = {
      {pcm, true},
      {MakeTone("float.wav", 1.0, "-c:a pcm_f32le"), false},  // format tag 3
      {shortWave, false},                                     // shorter than 36 bytes
      {EmptyWave(dir), false},                                // no samples: 0 ms
      {mp3, true},
      {Copy(mp3, "LOUD.MP3"), true},
      {MakeTone("tune.wma", 1.0, "-c:a wmav2"), true},
      {MakeTone("tune.ogg", 1.0, "-c:a libvorbis"), false},
      {Copy(pcm, "pcm.wav.txt"), false},
      {(dir / "missing.wav").string(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSupportedAudioTrackFile(c.path), c.supported) << c.path;
  RevokeMediaClass(cookie);
}

}  // namespace
