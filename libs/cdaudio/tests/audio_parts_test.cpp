// The files of an audio CD copy job with a folder target: the pieces of
// cut tracks (WAV header and slice, MP3 byte ranges on frames, WMA parts),
// their free names, the move into target/volume/ with its notices, and
// what Close deletes by the options.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "libs/cdaudio/cd_copy_job.h"
#include "libs/cdaudio/job_cleanup.h"
#include "libs/cdaudio/part_files.h"
#include "libs/cdaudio/tests/audio_copy_fixtures.h"
#include "libs/cdaudio/track_list.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace audio_copy_test;

std::uint32_t Le32At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class AudioPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("audio-parts");
    source = dir / "rips";
    target = dir / "out";
    fs::create_directories(source);
    job = CCDCopyJob::Make();
    job->UsePoster(NoticeLog::Poster());
    window = reinterpret_cast<HWND>(++s_window);
  }
  void TearDown() override {
    job.Release();
    fs::remove_all(dir);
  }
  void Configure(AUDIOCD_COPYOPTION output, double splitTime, std::uint32_t flags = 0) {
    ASSERT_EQ(job->SetSourcePath(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(job->SetTargetPath(CComBSTR(target.string())), S_OK);
    ASSERT_EQ(job->SetVolumeName(CComBSTR("Vol")), S_OK);
    ASSERT_EQ(job->SetNotifyWindow(window), S_OK);
    ASSERT_EQ(job->SetOption(output, 1), S_OK);
    if (flags) {
      ASSERT_EQ(job->SetOption(static_cast<AUDIOCD_COPYOPTION>(flags), 1), S_OK);
    }
    ASSERT_EQ(job->SetSplitTime(splitTime), S_OK);
  }
  // Vol_1.wav of 10 s and Vol_2.wav of 30 s (a LIST chunk before its
  // data) on 25-second discs: track 2 is cut after 11 s.
  void TwoWavTracks() {
    WriteWav(source / "Vol_1.wav", {10, 1, false, false});
    WriteWav(source / "Vol_2.wav", {30, 2, false, true});
  }
  std::vector<std::uint32_t> Codes() { return NoticeLog::Get().Codes(reinterpret_cast<std::uintptr_t>(window)); }

  static inline std::uintptr_t s_window = 0x5000;
  fs::path dir, source, target;
  CComPtr<CCDCopyJob> job;
  HWND window = nullptr;
};

TEST_F(AudioPartsTest, WavPiecesAreHeaderedSlicesMovedIntoTheVolumeFolder) {
  TwoWavTracks();
  Configure(OPTION_AUDIOCD, 25);
  ASSERT_EQ(job->Start(), S_OK);
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_SUCCEEDED}));
  const fs::path folder = target / "Vol";
  // The piece named Vol_2.wav finds the unsplit file there: Vol_2_1.wav, then Vol_2_2.wav.
  EXPECT_EQ(Names(folder), (std::set<std::string>{"Vol_1.wav", "Vol_2_1.wav", "Vol_2_2.wav"}));
  EXPECT_EQ(Names(source), (std::set<std::string>{"Vol_2.wav"}));  // the unsplit file stays
  struct Piece {
    const char* name;
    long firstFrame;
    double seconds;
  };
  const Piece pieces[] = {{"Vol_2_1.wav", 0, 11}, {"Vol_2_2.wav", 11 * 44100, 19}};
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.name);
    const std::string bytes = ReadFile(folder / piece.name);
    const auto size = static_cast<std::uint32_t>(piece.seconds * kCdBytesPerSecond);
    ASSERT_EQ(bytes.size(), 44u + size);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32At(bytes, 4), size + 36);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32At(bytes, 16), 16u);
    EXPECT_EQ(Le32At(bytes, 24), 44100u);
    EXPECT_EQ(Le32At(bytes, 28), kCdBytesPerSecond);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(Le32At(bytes, 40), size);
    EXPECT_TRUE(bytes.substr(44) == ToneBytes(2, piece.firstFrame, size)) << "the audio is the source's slice";
  }
  EXPECT_EQ(fs::file_size(folder / "Vol_1.wav"), 44u + 10 * kCdBytesPerSecond);  // moved whole
}

TEST_F(AudioPartsTest, KeepIntermediateDeletesTheUnsplitFile) {
  TwoWavTracks();
  Configure(OPTION_AUDIOCD, 25, OPTION_KEEPINTERMEDIATE);
  ASSERT_EQ(job->Parse(), S_OK);
  SplittedAudioTrackInfo* splits = nullptr;
  int count = 0;
  ASSERT_EQ(job->GetSplittedAudioTracksInfo(&splits, &count), S_OK);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(job->Start(), S_OK);
  EXPECT_FALSE(fs::exists(source / "Vol_2.wav"));
  ASSERT_EQ(job->GetSplittedAudioTracksInfo(&splits, &count), S_OK);
  EXPECT_EQ(count, 0);  // its entry went with it
  EXPECT_EQ(Names(target / "Vol"), (std::set<std::string>{"Vol_1.wav", "Vol_2_1.wav", "Vol_2_2.wav"}));
}

TEST_F(AudioPartsTest, Mp3PiecesJoinToTheSourceAndEachStartsOnAFrame) {
  ASSERT_TRUE(MakeMp3(source / "Vol_1.mp3", 60, 128));
  const std::string original = ReadFile(source / "Vol_1.mp3");
  Configure(OPTION_MP3, 0);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  ASSERT_EQ(job->SetSplitSize(128000 / 8 * 25), S_OK);
  ASSERT_EQ(job->Start(), S_OK);
  const std::vector<std::string> names = {"Vol_1_1.mp3", "Vol_1_2.mp3", "Vol_1_3.mp3"};
  EXPECT_EQ(Names(target / "Vol"), std::set<std::string>(names.begin(), names.end()));
  std::string joined;
  long frames = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadFile(target / "Vol" / name);
    ASSERT_GT(bytes.size(), 4u);
    if (!joined.empty()) {
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
      EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0);
    }
    // ffprobe reads every piece as MP3; its frames make whole seconds.
    const long pieceFrames = Mp3Frames(target / "Vol" / name);
    EXPECT_GT(pieceFrames * 1152 / 44100, 5) << pieceFrames;
    frames += pieceFrames;
    joined += bytes;
  }
  // The source's information frame (it states the whole file's length) is
  // left out of the first piece; the rest join to the source.
  const FileByteSource file((source / "Vol_1.mp3").string());
  const std::optional<Mp3ByteRange> info = FindMp3InfoFrame(file);
  ASSERT_TRUE(info.has_value());  // ffmpeg writes one
  std::string expected = original;
  expected.erase(static_cast<std::size_t>(info->offset), static_cast<std::size_t>(info->bytes));
  EXPECT_TRUE(joined == expected);
  // No frame is lost or split at a cut (within one frame for each cut).
  EXPECT_NEAR(frames, Mp3Frames(source / "Vol_1.mp3"), static_cast<long>(names.size()));
  // Players take each piece's length from the piece itself.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const double bytesSeconds = static_cast<double>(fs::file_size(target / "Vol" / name)) * 8 / 128000;
    EXPECT_NEAR(ProbeSeconds(target / "Vol" / name), bytesSeconds, 0.5);
  }
}

TEST_F(AudioPartsTest, WmaPiecesAreCutByTheCutter) {
  ASSERT_TRUE(MakeWma(source / "Vol_1.wma", 30));
  Configure(OPTION_WMA, 0);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  ASSERT_EQ(job->SetSplitSize(128000 / 8 * 12), S_OK);
  ASSERT_EQ(job->Start(), S_OK);
  const std::set<std::string> names = Names(target / "Vol");
  ASSERT_EQ(names.size(), 3u);
  const double expected[] = {12, 12, 6};
  std::size_t k = 0;
  for (const std::string& name : names) {
    EXPECT_NEAR(ProbeSeconds(target / "Vol" / name), expected[k], 0.2) << name;
    ++k;
  }
}

TEST_F(AudioPartsTest, PieceThatCannotBeMadeFailsAndIsRemoved) {
  TwoWavTracks();
  PlanSettings settings;
  settings.output = AudioCopyOutput::AudioCd;
  settings.splitTime = 25;
  settings.bitrate = 1411200;
  settings.volumeName = "Vol";
  settings.sourcePath = source.string() + "/";
  struct Case {
    const char* name;
    std::function<void(AudioCopyPlan&)> spoil;
    HRESULT expected;
  };
  const Case cases[] = {
      // The last piece asks for more bytes than the source holds: the short read fails the piece.
      {"short read", [](AudioCopyPlan& plan) { plan.tracks[2].nActualDataSize += 8192; }, E_FAIL},
      {"piece in no folder", [](AudioCopyPlan& plan) { SetTrackPath(plan.tracks[2], "/no/such/folder/Vol_2.wav"); },
       E_FAIL},
      {"unsplit file gone", [&](AudioCopyPlan& plan) { SetTrackPath(plan.splits[0].cSplittedTrack, (source / "gone.wav").string()); },
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioCopyPlan plan;
    ASSERT_EQ(ScanSourceFolder(settings, plan.tracks), S_OK);
    ASSERT_EQ(PlanSplits(plan, settings), S_OK);
    ASSERT_EQ(plan.splits.size(), 1u);
    c.spoil(plan);
    EXPECT_EQ(ProduceParts(plan, settings), c.expected);
    // Nothing half-written is left: at most the first, whole piece.
    for (const std::string& name : Names(source)) {
      if (name == "Vol_2_2.wav") ADD_FAILURE() << "the failed piece stayed";
    }
    for (const char* name : {"Vol_2_1.wav", "Vol_2_2.wav"}) fs::remove(source / name);
  }
}

TEST_F(AudioPartsTest, FolderTargetOutcomes) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool blockFolder;  // the volume folder's name taken by a file: every move fails
    std::vector<std::uint32_t> codes;
    std::set<std::string> left;  // in the source folder afterwards
  };
  const Case cases[] = {
      {"moved", 0, false, {COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_SUCCEEDED}, {"Vol_2.wav"}},
      // A failed move closes the job (its pieces deleted) and reports 3.
      {"failed move", 0, true, {COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_FAILED}, {"Vol_1.wav", "Vol_2.wav"}},
      // With retry allowed everything stays for the next Start.
      {"failed move, retry", OPTION_CANRETRY, true, {COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_FAILED},
       {"Vol_1.wav", "Vol_2.wav", "Vol_2_1.wav", "Vol_2_2.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(source);
    fs::remove_all(target);
    fs::create_directories(source);
    TwoWavTracks();
    job = CCDCopyJob::Make();
    job->UsePoster(NoticeLog::Poster());
    window = reinterpret_cast<HWND>(++s_window);
    target = dir / "out" / "deeper" / "still";  // made level by level
    if (c.blockFolder) {
      fs::create_directories(target);
      std::ofstream(target / "Vol") << "a file";
    }
    Configure(OPTION_AUDIOCD, 25, c.flags);
    ASSERT_EQ(job->Start(), S_OK);
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(Names(source), c.left);
    if (!c.blockFolder) {
      EXPECT_EQ(Names(target / "Vol").size(), 3u);
    }
  }
}

TEST_F(AudioPartsTest, EntryWithoutFileNameEndsStartUnreported) {
  double pieces[] = {30, 40};
  Configure(OPTION_AUDIOCD, 4440);
  ASSERT_EQ(job->SetSourceByTimePieces(pieces, 2), S_OK);
  EXPECT_EQ(job->Start(), E_FAIL);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(AudioPartsTest, DriveLetterTargetNeedsTheEngine) {
  TwoWavTracks();
  Configure(OPTION_AUDIOCD, 25);
  ASSERT_EQ(job->SetTargetPath(CComBSTR("Q:")), S_OK);
  EXPECT_EQ(job->Start(), E_FAIL);  // no Init: no engine to ask whether Q: records
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(Names(source), (std::set<std::string>{"Vol_1.wav", "Vol_2.wav"}));
}

TEST_F(AudioPartsTest, CloseDeletesByTheOptions) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::set<std::string> left;
    bool folderLeft;
  };
  const Case cases[] = {
      {"no option: the pieces go", 0, {"Vol_1.wav", "Vol_2.wav"}, true},
      {"keep intermediate: the unsplit file goes", OPTION_KEEPINTERMEDIATE, {"Vol_1.wav", "Vol_2_1.wav", "Vol_2_2.wav"}, true},
      {"temporary source: everything and the folder", OPTION_TEMPSOURCE, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(source);
    fs::create_directories(source);
    TwoWavTracks();
    AudioCopyPlan plan;
    PlanSettings settings;
    settings.output = AudioCopyOutput::AudioCd;
    settings.splitTime = 25;
    settings.bitrate = 1411200;
    settings.volumeName = "Vol";
    settings.sourcePath = source.string() + "/";
    settings.options = c.flags & ~OPTION_KEEPINTERMEDIATE;  // the pieces are written keeping the original
    ASSERT_EQ(ScanSourceFolder(settings, plan.tracks), S_OK);
    ASSERT_EQ(PlanSplits(plan, settings), S_OK);
    ASSERT_EQ(ProduceParts(plan, settings), S_OK);
    EXPECT_EQ(Names(source), (std::set<std::string>{"Vol_1.wav", "Vol_2.wav", "Vol_2_1.wav", "Vol_2_2.wav"}));
    settings.options = c.flags;
    CleanUpJob(plan, settings);
    EXPECT_EQ(Names(source), c.left);
    EXPECT_EQ(fs::exists(source), c.folderLeft);
  }
}

}  // namespace
