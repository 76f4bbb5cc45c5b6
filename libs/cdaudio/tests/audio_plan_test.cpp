// The plan of an audio CD copy job on source folders the tests make: the
// track list read from the folder (names, WAV chunks, MP3 headers), the
// cuts where a disc ends inside a track, and the disc list.

#include <gtest/gtest.h>

#include <cmath>

#include "libs/cdaudio/cd_copy_job.h"
#include "libs/cdaudio/tests/audio_copy_fixtures.h"
#include "libs/cdaudio/track_list.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace audio_copy_test;

class AudioPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("audio-plan");
    source = dir / "rips";
    fs::create_directories(source);
    job = CCDCopyJob::Make();
  }
  void TearDown() override {
    job.Release();
    fs::remove_all(dir);
  }

  void Configure(AUDIOCD_COPYOPTION output, double splitTime, const char* volume = "Vol") {
    ASSERT_EQ(job->SetSourcePath(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(job->SetVolumeName(CComBSTR(volume)), S_OK);
    ASSERT_EQ(job->SetOption(output, 1), S_OK);
    ASSERT_EQ(job->SetSplitTime(splitTime), S_OK);
  }
  void Wav(const std::string& name, double seconds) { WriteWav(source / name, {seconds, 1, true, false}); }

  std::vector<AudioTrackInfo> Tracks() {
    AudioTrackInfo* list = nullptr;
    int count = 0;
    EXPECT_EQ(job->GetAudioTracksInfo(&list, &count), S_OK);
    return std::vector<AudioTrackInfo>(list, list + count);
  }
  std::vector<AudioCDInfo> Discs() {
    AudioCDInfo* list = nullptr;
    int count = 0;
    EXPECT_EQ(job->GetAudioCDsInfo(&list, &count), S_OK);
    return std::vector<AudioCDInfo>(list, list + count);
  }
  std::vector<SplittedAudioTrackInfo> Splits() {
    SplittedAudioTrackInfo* list = nullptr;
    int count = 0;
    EXPECT_EQ(job->GetSplittedAudioTracksInfo(&list, &count), S_OK);
    return std::vector<SplittedAudioTrackInfo>(list, list + count);
  }

  fs::path dir;
  fs::path source;
  CComPtr<CCDCopyJob> job;
};

struct DiscRow {
  int first, last, count;
  double seconds;
  std::uint32_t size;
  int orgFirst, orgLast;
};

TEST_F(AudioPlanTest, DiscListsOfSourceFolders) {
  struct Case {
    const char* name;
    AUDIOCD_COPYOPTION output;
    double splitTime;
    std::vector<double> tracks;  // seconds, Vol_1.wav, Vol_2.wav, ...
    std::vector<double> pieces;  // the durations of the planned list
    std::vector<DiscRow> discs;
  };
  const Case cases[] = {
      // Two 40-minute tracks on 74-minute discs: the second is cut, its
      // first piece taking 4440 - 2402 - 2 seconds.
      {"forty and forty", OPTION_AUDIOCD, 4440, {2400, 2400}, {2400, 2036, 364},
       {{0, 1, 2, 4436, 783216000, 0, 1}, {2, 2, 1, 364, 64562400, 0xFFFF, 0xFFFF}}},
      // 9 seconds of room: the track moves whole to the next disc.
      {"nine seconds left", OPTION_AUDIOCD, 600, {589, 100}, {589, 100},
       {{0, 0, 1, 589, 104252400, 0, 0}, {1, 1, 1, 100, 17992800, 1, 1}}},
      // 11 seconds: cut, its first piece 9 seconds (the gap takes 2).
      {"eleven seconds left", OPTION_AUDIOCD, 600, {587, 100}, {587, 9, 91},
       {{0, 1, 2, 596, 105840000, 0, 1}, {2, 2, 1, 91, 16405200, 0xFFFF, 0xFFFF}}},
      // A rest that is an exact multiple of a disc makes no empty piece.
      {"exact multiple, audio CD", OPTION_AUDIOCD, 600, {1196}, {598, 598},
       {{0, 0, 1, 598, 105840000, 0, 0}, {1, 1, 1, 598, 105840000, 0xFFFF, 0xFFFF}}},
      {"exact multiple, WAV", OPTION_WAV, 600, {1198}, {598, 600},
       {{0, 0, 1, 598, 105487244, 0, 0}, {1, 1, 1, 600, 105840044, 0xFFFF, 0xFFFF}}},
      // Sizes are summed in 64 bits: an hour of WAV is 635 MB, not wrapped.
      {"an hour of WAV", OPTION_WAV, 0, {3600}, {3600}, {{0, 0, 1, 3600, 635040044, 0, 0}}},
      // Past 4 GiB the size stays at its largest value.
      {"over 4 GiB", OPTION_AUDIOCD, 0, {12500, 12500}, {12500, 12500},
       {{0, 1, 2, 25000, 0xFFFFFFFF, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(source);
    fs::create_directories(source);
    job = CCDCopyJob::Make();
    for (std::size_t i = 0; i < c.tracks.size(); ++i) Wav("Vol_" + std::to_string(i + 1) + ".wav", c.tracks[i]);
    Configure(c.output, c.splitTime);
    ASSERT_EQ(job->Parse(), S_OK);
    const std::vector<AudioTrackInfo> tracks = Tracks();
    ASSERT_EQ(tracks.size(), c.pieces.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) EXPECT_NEAR(tracks[i].dDuration, c.pieces[i], 1e-6) << i;
    const std::vector<AudioCDInfo> discs = Discs();
    ASSERT_EQ(discs.size(), c.discs.size());
    for (std::size_t k = 0; k < discs.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(discs[k].nFirstIndex, c.discs[k].first);
      EXPECT_EQ(discs[k].nLastIndex, c.discs[k].last);
      EXPECT_EQ(discs[k].nTrackNs, c.discs[k].count);
      EXPECT_NEAR(discs[k].dDuration, c.discs[k].seconds, 1e-6);
      EXPECT_EQ(discs[k].ulSize, c.discs[k].size);
      EXPECT_EQ(discs[k].nOrgFirstIndex, c.discs[k].orgFirst);
      EXPECT_EQ(discs[k].nOrgLastIndex, c.discs[k].orgLast);
    }
  }
}

TEST_F(AudioPlanTest, CutTrackBecomesNumberedPiecesOfWholeBlocks) {
  Wav("Vol_1.wav", 2400);
  Wav("Vol_2.wav", 2400);
  Configure(OPTION_AUDIOCD, 4440);
  ASSERT_EQ(job->Parse(), S_OK);
  const std::vector<AudioTrackInfo> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  const std::int64_t whole = 2400ll * kCdBytesPerSecond;
  // Piece 0: whole blocks of its 2036 seconds; piece 1 the rest.
  EXPECT_EQ(tracks[1].nActualDataSize, 2036ll * kCdBytesPerSecond);
  EXPECT_EQ(tracks[2].nActualDataSize, whole - 2036ll * kCdBytesPerSecond);
  EXPECT_EQ(tracks[1].llFileSize, tracks[1].nActualDataSize + 44);
  struct Field {
    int border, newFile, sub, splitIndex;
  };
  const Field fields[] = {{0, 0, 0xFFFF, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}};  // the last entry closes the last disc
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tracks[i].bAudioCDBorder, fields[i].border) << i;
    EXPECT_EQ(tracks[i].bNewFile, fields[i].newFile) << i;
    EXPECT_EQ(tracks[i].usSubOrd, fields[i].sub) << i;
    EXPECT_EQ(tracks[i].usSplittedIndex, fields[i].splitIndex) << i;
    EXPECT_EQ(tracks[i].usMainOrd, i == 0 ? 1 : 2) << i;
  }
  EXPECT_EQ(std::string(tracks[1].szFileName), (source / "Vol_2.wav").string());
  const std::vector<SplittedAudioTrackInfo> splits = Splits();
  ASSERT_EQ(splits.size(), 1u);
  EXPECT_EQ(splits[0].nFirstTrackIndex, 1);
  EXPECT_EQ(splits[0].nLastTrackIndex, 2);
  EXPECT_EQ(splits[0].TracksCnt, 2);
  EXPECT_EQ(splits[0].bDeleted, 0);
  EXPECT_EQ(splits[0].cSplittedTrack.nActualDataSize, whole);
  EXPECT_EQ(splits[0].cSplittedTrack.nOrgIndex, 1u);
}

TEST_F(AudioPlanTest, HundredTwentyShortTracksFillNinetyNineThenTwentyOne) {
  for (int i = 1; i <= 120; ++i) Wav("Vol_" + std::to_string(i) + ".wav", 1);
  Configure(OPTION_AUDIOCD, 4440);
  ASSERT_EQ(job->Parse(), S_OK);
  const std::vector<AudioCDInfo> discs = Discs();
  ASSERT_EQ(discs.size(), 2u);
  EXPECT_EQ(discs[0].nTrackNs, 99);
  EXPECT_EQ(discs[1].nTrackNs, 21);
  EXPECT_EQ(discs[1].nOrgFirstIndex, 99);
  EXPECT_EQ(discs[1].nOrgLastIndex, 119);
}

TEST_F(AudioPlanTest, NamesGiveTrackNumbersAndOrder) {
  for (const char* name : {"Vol_3.wav", "Vol_3_2.wav", "Vol_1.wav", "Vol_2.WAV", "Other_4.wav", "Vol_x.wav",
                           "Vol_5.mp3", "Vol.wav"}) {
    Wav(name, 1);
  }
  Configure(OPTION_AUDIOCD, 4440);
  ASSERT_EQ(job->Parse(), S_OK);
  const std::vector<AudioTrackInfo> tracks = Tracks();
  const std::vector<std::pair<int, int>> expected = {{1, 0xFFFF}, {2, 0xFFFF}, {3, 2}, {3, 0xFFFF}};
  ASSERT_EQ(tracks.size(), expected.size());
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    EXPECT_EQ(tracks[i].usMainOrd, expected[i].first) << i;
    EXPECT_EQ(tracks[i].usSubOrd, expected[i].second) << i;
    EXPECT_EQ(tracks[i].nOrgIndex, i);
  }
  // A volume name with an underscore: the numbers follow the whole name.
  job = CCDCopyJob::Make();
  Wav("My_Vol_7.wav", 1);
  Configure(OPTION_AUDIOCD, 4440, "My_Vol");
  ASSERT_EQ(job->Parse(), S_OK);
  ASSERT_EQ(Tracks().size(), 1u);
  EXPECT_EQ(Tracks()[0].usMainOrd, 7);
}

TEST_F(AudioPlanTest, WavChunksAreWalkedByIdAndCheckedAgainstTheFile) {
  const std::uint32_t data = WriteWav(source / "Vol_1.wav", {2.5, 1, false, true});  // LIST before data
  WriteWav(source / "Vol_2.wav", {1, 2, false, false});
  // A data chunk that claims more than the file holds: not a track.
  WriteWav(source / "Vol_3.wav", {1, 3, false, false});
  fs::resize_file(source / "Vol_3.wav", 1000);
  std::ofstream(source / "Vol_4.wav") << "not a wave file at all, just text";
  Configure(OPTION_AUDIOCD, 4440);
  ASSERT_EQ(job->Parse(), S_OK);
  const std::vector<AudioTrackInfo> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].nActualDataSize, data);
  EXPECT_DOUBLE_EQ(tracks[0].dDuration, 2.5);
  EXPECT_EQ(tracks[0].nFmtHeadSize, 16u);
  EXPECT_EQ(tracks[0].cFmtInfo.wblockalign, 4);
  EXPECT_EQ(tracks[0].llFileSize, static_cast<std::int64_t>(fs::file_size(source / "Vol_1.wav")));
}

TEST_F(AudioPlanTest, RefusalsOfParse) {
  // An MP3 of 128 kbit/s in a 192 kbit/s job.
  ASSERT_TRUE(MakeMp3(source / "Vol_1.mp3", 3, 128));
  Configure(OPTION_MP3, 0);
  ASSERT_EQ(job->SetBitrate(192000), S_OK);
  EXPECT_EQ(job->Parse(), E_FAIL);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  ASSERT_EQ(job->Parse(), S_OK);
  ASSERT_EQ(Tracks().size(), 1u);
  // The tag is skipped; the length from the bytes at the job's bitrate.
  EXPECT_NEAR(Tracks()[0].dDuration, fs::file_size(source / "Vol_1.mp3") * 8.0 / 128000, 1e-6);
  // A path longer than the record holds is refused, never cut.
  job = CCDCopyJob::Make();
  const fs::path deep = source / std::string(200, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  WriteWav(deep / "Vol_1.wav", {1, 1, false, false});
  ASSERT_EQ(job->SetSourcePath(CComBSTR(deep.string())), S_OK);
  ASSERT_EQ(job->SetVolumeName(CComBSTR("Vol")), S_OK);
  EXPECT_EQ(job->Parse(), E_FAIL);
  // No source, or an output kind of two bits.
  job = CCDCopyJob::Make();
  EXPECT_EQ(job->Parse(), E_FAIL);
}

TEST_F(AudioPlanTest, Mp3CutsStartOnFrames) {
  ASSERT_TRUE(MakeMp3(source / "Vol_1.mp3", 60, 128));
  Configure(OPTION_MP3, 0);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  ASSERT_EQ(job->SetSplitSize(128000 / 8 * 25), S_OK);  // 25 seconds a disc
  ASSERT_EQ(job->Parse(), S_OK);
  const std::vector<AudioTrackInfo> tracks = Tracks();
  ASSERT_GE(tracks.size(), 3u);
  const std::string bytes = ReadFile(source / "Vol_1.mp3");
  const FileByteSource file((source / "Vol_1.mp3").string());
  // The first piece leaves the source's information frame out.
  const std::optional<Mp3ByteRange> info = FindMp3InfoFrame(file);
  ASSERT_TRUE(info.has_value());
  const auto dropped = static_cast<std::int64_t>(info->bytes);
  std::int64_t at = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      // A frame header starts every piece after the first.
      EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]), 0xFF);
      EXPECT_EQ(NextMp3FrameAt(file, static_cast<std::uint64_t>(at)), static_cast<std::uint64_t>(at));
    }
    // No piece passes the disc's size: a cut goes back to a frame start.
    EXPECT_LE(tracks[i].nActualDataSize, 128000 / 8 * 25);
    EXPECT_NEAR(tracks[i].dDuration, tracks[i].nActualDataSize * 8.0 / 128000, 1e-9);
    at += tracks[i].nActualDataSize + (i == 0 ? dropped : 0);
  }
  EXPECT_EQ(at, static_cast<std::int64_t>(bytes.size()));
}

TEST_F(AudioPlanTest, WmaCutsInSecondsWithEstimatedSizes) {
  ASSERT_TRUE(MakeWma(source / "Vol_1.wma", 30));
  Configure(OPTION_WMA, 0);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  ASSERT_EQ(job->SetSplitSize(128000 / 8 * 12), S_OK);  // 12 seconds a disc
  ASSERT_EQ(job->Parse(), S_OK);
  const std::vector<AudioTrackInfo> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  const double total = tracks[0].dDuration + tracks[1].dDuration + tracks[2].dDuration;
  EXPECT_NEAR(total, 30, 0.1);
  EXPECT_DOUBLE_EQ(tracks[0].dDuration, 12);
  EXPECT_DOUBLE_EQ(tracks[1].dDuration, 12);
  EXPECT_EQ(tracks[0].nActualDataSize, static_cast<std::int64_t>(128000 * 12 * 0.1275));
  EXPECT_EQ(Discs().size(), 3u);
}

TEST_F(AudioPlanTest, GivenDurationsArePlannedWithoutSizes) {
  double pieces[] = {300, 500};
  Configure(OPTION_AUDIOCD, 600);
  ASSERT_EQ(job->SetSourceByTimePieces(pieces, 2), S_OK);
  ASSERT_EQ(job->Parse(), S_OK);
  const std::vector<AudioTrackInfo> tracks = Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_DOUBLE_EQ(tracks[1].dDuration, 600 - 302 - 2);
  for (const AudioTrackInfo& track : tracks) {
    EXPECT_EQ(track.nActualDataSize, 0);
    EXPECT_EQ(track.llFileSize, 0);
  }
}

}  // namespace
