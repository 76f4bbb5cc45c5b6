// The audio CD calls of the engine on disc images the tests write: disc
// and track text from CD-Text, rips to WAV (compared with the image's
// bytes), MP3 and WMA (read back with ffprobe), abort, a rip that stalls, a
// track that cannot be read, the tray of an image's drive, and the
// "cdaudio" device playing a track into the private sound server and
// stopping while a read of the drive hangs.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/media/audio_file_writer.h"
#include "components/optical/cd_audio_device.h"
#include "components/optical/cdio_burn_engine.h"
#include "components/optical/optical_drive_table.h"
#include "components/optical/tests/test_cd_image.h"
#include "platform/win/drive_model.h"
#include "platform/ui/window/window.h"
#include "testing/pulse_daemon.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::MakeTempDir;
using corvala::testing::WriteTempFile;

// A disc image on disk with the drive table and engine that read it. The engine shares `table`, so
// a test reaches the image through `letter`, while `cue` and `disc` stay at hand to work out the
// bytes and text that the engine should return.
struct ImageDrive {
  std::filesystem::path cue;
  cd_test::Disc disc;
  std::shared_ptr<COpticalDriveTable> table = std::make_shared<COpticalDriveTable>();
  std::unique_ptr<CCdioBurnEngine> engine;
  int letter = 0;
};

// Writes the image into a temp folder, registers it as a drive and opens it. The drive model gets
// a mount table with only the root, so the letters do not depend on the machine's own mounts. The
// letter must be known before Open can be called with it.
std::unique_ptr<ImageDrive> MakeImageDrive(const cd_test::Disc& disc) {
  auto drive = std::make_unique<ImageDrive>();
  drive->disc = disc;
  drive->cue = cd_test::WriteImage(MakeTempDir("cdimage"), "disc", disc);
  const CDriveModel model(WriteTempFile("mounts_root", "/dev/sda1 / ext4 rw 0 0\n").string(), "/nonexistent");
  drive->letter = drive->table->RegisterImage(model, drive->cue.string());
  drive->engine = std::make_unique<CCdioBurnEngine>(drive->table);
  // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and does not
  // compile in a function that returns one.
  EXPECT_EQ(drive->engine->Init(), S_OK);
  EXPECT_EQ(drive->engine->Open(drive->letter), S_OK);
  return drive;
}

// Polls the rip's status until it leaves busy (bounded); the final state.
int WaitForRip(IBurnDiscEngine& engine, std::int64_t* done = nullptr, std::int64_t* total = nullptr) {
  // Starting as busy makes the loop ask at least once.
  int state = kRipBusy;
  std::int64_t d = 0;
  std::int64_t t = 0;
  // 6000 polls of 10 ms give about a minute. If the rip is still busy then, the busy state is
  // returned and the caller's comparison with a final state fails.
  for (int i = 0; i < 6000 && (state & kRipBusy) != 0; ++i) {
    engine.RipStatus(&state, &d, &t);
    if ((state & kRipBusy) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done != nullptr) *done = d;
  if (total != nullptr) *total = t;
  return state;
}

// A file that cannot be opened gives an empty vector, so callers check the size before they
// compare contents.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Returns the command's standard output. The exit status is dropped, so a command that cannot run
// and one that prints nothing both give an empty string.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Finds the value in ffprobe's key=value lines, matching the key only at the start of a line. In
// "codec_name=mp3\nsample_rate=44100\n" the key sample_rate is found after the newline at 14, so
// `at` is 15, the line ends at 32, and 32 - 15 - 12 leaves the five characters "44100". A key that
// is absent gives an empty string.
std::string ProbeValue(const std::string& probe, const std::string& key) {
  const std::string tag = key + "=";
  std::size_t at = probe.find("\n" + tag);
  if (at == std::string::npos) {
    // The first line has no newline before it, so it is tested apart; rfind from position 0
    // matches only a prefix.
    if (probe.rfind(tag, 0) != 0) return {};
    at = 0;
  } else {
    at += 1;
  }
  const std::size_t end = probe.find('\n', at);
  return probe.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size());
}

TEST(CdAudioText, DiscAndTrackTextComeFromCdTextWhereverTheDataTrackLies) {
  struct Case {
    const char* what;
    bool dataFirst;
  };
  for (const Case& c : {Case{"data first", true}, Case{"data last", false}}) {
    SCOPED_TRACE(c.what);
    cd_test::Disc disc = cd_test::AudioDisc(3, 1);
    disc.title = "Album/Name: One";
    // A data track of 20 sectors without text. Put first, it shifts each audio track's number up
    // by one.
    const cd_test::Track data{20, true, "", ""};
    if (c.dataFirst) {
      disc.tracks.insert(disc.tracks.begin(), data);
    } else {
      disc.tracks.push_back(data);
    }
    auto drive = MakeImageDrive(disc);
    IBurnDiscEngine& engine = *drive->engine;
    ASSERT_EQ(engine.OpenDiscText(drive->letter), S_OK);
    // Filled beforehand, so that a string the call leaves untouched shows up as a mismatch.
    std::string title = "keep";
    std::string artist = "keep";
    std::string composer = "keep";
    ASSERT_EQ(engine.DiscText(drive->letter, &title, &artist, &composer), S_OK);
    EXPECT_EQ(title, "Album/Name: One");
    EXPECT_EQ(artist, "Test Band");
    EXPECT_EQ(composer, "Test Writer");
    int flag = 0;
    ASSERT_EQ(engine.PrepareTrackText(drive->letter, &flag), S_OK);
    EXPECT_EQ(flag, 1);
    // Track numbers count the data track too: with data first the audio tracks are 2 to 4, with
    // data last 1 to 3. The expected text is taken from the same position in `disc`, so a text
    // block that is off by one fails here.
    for (int t = 1; t <= 4; ++t) {
      std::string album;
      std::string singer;
      std::string name;
      const cd_test::Track& track = disc.tracks[static_cast<std::size_t>(t - 1)];
      const HRESULT got = engine.TrackText(drive->letter, t, &album, &singer, &name);
      if (track.data) {
        EXPECT_NE(got, S_OK) << t;
        continue;
      }
      ASSERT_EQ(got, S_OK) << t;
      EXPECT_EQ(album, "Album/Name: One");
      EXPECT_EQ(singer, track.performer);
      EXPECT_EQ(name, track.title);
    }
  }
  // A disc without text lines has no disc text.
  cd_test::Disc plain = cd_test::AudioDisc(2, 1);
  plain.title.clear();
  plain.performer.clear();
  plain.songwriter.clear();
  for (cd_test::Track& t : plain.tracks) t.title.clear(), t.performer.clear();
  auto drive = MakeImageDrive(plain);
  EXPECT_NE(drive->engine->OpenDiscText(drive->letter), S_OK);
}

TEST(CdAudioRip, WavHoldsTheTracksBytesAfterItsHeader) {
  auto drive = MakeImageDrive(cd_test::AudioDisc(3, 2));
  const std::filesystem::path out = MakeTempDir("rip") / "two.wav";
  // The -1 values cannot be mistaken for an answer: an engine that has not ripped yet must itself
  // write state 0.
  int state = -1;
  std::int64_t done = -1;
  std::int64_t total = -1;
  ASSERT_EQ(drive->engine->RipStatus(&state, &done, &total), S_OK);
  EXPECT_EQ(state, 0);
  ASSERT_EQ(drive->engine->RipTrack(drive->letter, 2, out.string()), S_OK);
  ASSERT_EQ(WaitForRip(*drive->engine, &done, &total), kRipDone);
  // Progress counts sectors: two seconds at 75 sectors a second make 150.
  EXPECT_EQ(total, 150);
  EXPECT_EQ(done, 150);
  const std::vector<std::uint8_t> file = ReadFileBytes(out);
  // TrackBytes counts tracks from 0 while RipTrack counts from 1, so index 1 is the track ripped
  // as 2.
  const std::vector<std::uint8_t> track = cd_test::TrackBytes(drive->cue, drive->disc, 1);
  // 150 sectors of 2352 bytes are 352800 bytes, and with the 44-byte header the file has 352844.
  ASSERT_EQ(file.size(), 44 + track.size());
  std::uint8_t header[44];
  MakeCdWavHeader(static_cast<std::uint32_t>(track.size()), header);
  EXPECT_TRUE(std::equal(header, header + 44, file.begin()));
  // The comparison above takes MakeCdWavHeader at its word; these checks read the fields at their
  // fixed offsets in the WAV format instead.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(file[22], 2);                            // stereo
  // The rate is stored low byte first: 0x44 | 0xAC << 8 is 44100. The shift binds tighter than the
  // or.
  EXPECT_EQ(file[24] | file[25] << 8, 44100);        // rate
  EXPECT_EQ(file[34], 16);                           // bits
  EXPECT_TRUE(std::equal(track.begin(), track.end(), file.begin() + 44));
}

TEST(CdAudioRip, Mp3AndWmaCarryTheCodecRateDurationAndTags) {
  // Standard error is discarded, so without ffprobe the output is empty and the test is skipped.
  if (RunCommand("ffprobe -version 2>/dev/null").empty()) GTEST_SKIP() << "no ffprobe";
  struct Case {
    const char* ext;
    const char* codec;
    double frameSeconds;
    const char* artistKey;
  };
  // The tolerance is one encoder frame, since an encoder can only write whole frames: 1152 / 44100
  // is about 0.026 s for MP3 and 2048 / 44100 about 0.046 s for WMA.
  const Case cases[] = {{".mp3", "mp3", 1152.0 / 44100, "artist"}, {".wma", "wmav2", 2048.0 / 44100, "artist"}};
  auto drive = MakeImageDrive(cd_test::AudioDisc(2, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const std::filesystem::path out = MakeTempDir("rip") / (std::string("one") + c.ext);
    ASSERT_EQ(drive->engine->RipTrack(drive->letter, 1, out.string()), S_OK);
    // The wait also clears the way for the next case, as the engine refuses a rip while another
    // runs.
    ASSERT_EQ(WaitForRip(*drive->engine), kRipDone);
    // With nw=1 ffprobe leaves out the section wrappers and prints bare key=value lines, the form
    // ProbeValue searches.
    const std::string probe = RunCommand(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate:format=duration,start_time:format_tags=title,artist,album,"
        "author,WM/AlbumTitle -of default=nw=1 '" + out.string() + "'");
    EXPECT_EQ(ProbeValue(probe, "codec_name"), c.codec) << probe;
    EXPECT_EQ(ProbeValue(probe, "sample_rate"), "44100") << probe;
    // The encoder's priming samples before the sound are the stream's
    // start time.
    const double seconds =
        std::atof(ProbeValue(probe, "duration").c_str()) - std::atof(ProbeValue(probe, "start_time").c_str());
    // AudioDisc(2, 3) makes tracks of three seconds.
    EXPECT_NEAR(seconds, 3.0, c.frameSeconds) << probe;
    EXPECT_EQ(ProbeValue(probe, "TAG:title"), "Song 1") << probe;
    EXPECT_EQ(ProbeValue(probe, "TAG:artist"), "Singer 1") << probe;
    EXPECT_EQ(ProbeValue(probe, "TAG:album"), "Test Album") << probe;
  }
}

// Holds the rip at one sector until released.
struct RipGate {
  // Guards both flags: the rip's thread sets `reached`, the test sets `open`.
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;
  // Called on the rip's thread from the sector hook. The wait gives up the lock, so WaitReached
  // and Open can get in, and its condition sees an Open that came first. After 20 seconds the rip
  // goes on by itself, so a failed test does not hold it for ever.
  void Wait() {
    std::unique_lock<std::mutex> hold(lock);
    reached = true;
    changed.notify_all();
    changed.wait_for(hold, std::chrono::seconds(20), [this] { return open; });
  }
  // False when the rip has not come to the gate within 20 seconds.
  bool WaitReached() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [this] { return reached; });
  }
  // The gate stays open: a later Wait returns at once.
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

TEST(CdAudioRip, AbortMidRipEndsAbortedAndRemovesTheFile) {
  auto drive = MakeImageDrive(cd_test::AudioDisc(2, 2));
  RipGate gate;
  // Sector 40 lies well inside the 150 of the track, so the rip is surely unfinished when it is
  // held.
  drive->engine->Ripper().SetSectorHook([&](std::int64_t sector) {
    if (sector == 40) gate.Wait();
  });
  const std::filesystem::path out = MakeTempDir("rip") / "cut.wav";
  ASSERT_EQ(drive->engine->RipTrack(drive->letter, 1, out.string()), S_OK);
  ASSERT_TRUE(gate.WaitReached());
  int state = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  drive->engine->RipStatus(&state, &done, &total);
  EXPECT_EQ(state, kRipBusy);
  // The hook runs before its sector is counted: sectors 0 to 39 are done. The number is exact
  // because the rip stands still at the gate.
  EXPECT_EQ(done, 40);
  EXPECT_EQ(total, 150);
  // A second rip while one runs is refused.
  EXPECT_EQ(drive->engine->RipTrack(drive->letter, 2, (out.parent_path() / "b.wav").string()),
            kEngineBusy);
  // The abort must come before the gate opens; the other way round the rip could run to its end
  // and report done.
  EXPECT_EQ(drive->engine->AbortRip(), S_OK);
  gate.Open();
  EXPECT_EQ(WaitForRip(*drive->engine), kRipAborted);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CdAudioRip, ARipWithoutProgressIsGivenUpAsFailed) {
  auto drive = MakeImageDrive(cd_test::AudioDisc(1, 1));
  RipGate gate;
  // Far below the 20 seconds the gate holds, so it is the stall limit that ends the rip and not
  // the gate.
  drive->engine->Ripper().SetStallLimit(std::chrono::milliseconds(30));
  drive->engine->Ripper().SetSectorHook([&](std::int64_t sector) {
    if (sector == 10) gate.Wait();
  });
  const std::filesystem::path out = MakeTempDir("rip") / "stall.wav";
  ASSERT_EQ(drive->engine->RipTrack(drive->letter, 1, out.string()), S_OK);
  ASSERT_TRUE(gate.WaitReached());
  // The status turns to failed while the read still hangs.
  EXPECT_EQ(WaitForRip(*drive->engine), kRipFailed);
  // Lets the thread of the abandoned rip go on rather than sit out the gate's time.
  gate.Open();
  drive->engine->Ripper().SetSectorHook(nullptr);
  // With 30 ms an ordinary pause of a busy machine could fail the next rip.
  drive->engine->Ripper().SetStallLimit(std::chrono::milliseconds(60000));
  // The next rip runs on a state of its own.
  const std::filesystem::path next = out.parent_path() / "next.wav";
  ASSERT_EQ(drive->engine->RipTrack(drive->letter, 1, next.string()), S_OK);
  EXPECT_EQ(WaitForRip(*drive->engine), kRipDone);
  EXPECT_TRUE(std::filesystem::exists(next));
}

TEST(CdAudioRip, DataTracksMissingSectorsAndUnknownExtensionsFail) {
  cd_test::Disc disc = cd_test::AudioDisc(2, 1);
  disc.tracks.push_back({30, true, "", ""});
  auto drive = MakeImageDrive(disc);
  const std::filesystem::path folder = MakeTempDir("rip");
  // An unknown extension is refused by the call itself. The data track below is accepted first and
  // fails only in the rip's status.
  EXPECT_EQ(drive->engine->RipTrack(drive->letter, 1, (folder / "x.ogg").string()), E_INVALIDARG);
  ASSERT_EQ(drive->engine->RipTrack(drive->letter, 3, (folder / "data.wav").string()), S_OK);
  EXPECT_EQ(WaitForRip(*drive->engine), kRipFailed);
  EXPECT_FALSE(std::filesystem::exists(folder / "data.wav"));
  // The bin file cut in the middle of track 2: track 1 still rips, track 2
  // ends failed.
  std::filesystem::path bin = drive->cue;
  bin.replace_extension(".bin");
  // Keeps 95 sectors: all 75 of track 1 and the first 20 of track 2. The rip of track 2 thus
  // starts well and runs out of data midway.
  std::filesystem::resize_file(bin, 75 * cd_test::kRawSectorBytes + 20 * cd_test::kRawSectorBytes);
  ASSERT_EQ(drive->engine->RipTrack(drive->letter, 1, (folder / "one.wav").string()), S_OK);
  EXPECT_EQ(WaitForRip(*drive->engine), kRipDone);
  ASSERT_EQ(drive->engine->RipTrack(drive->letter, 2, (folder / "two.wav").string()), S_OK);
  EXPECT_EQ(WaitForRip(*drive->engine), kRipFailed);
  // A failed rip leaves no partial file, just as an aborted one.
  EXPECT_FALSE(std::filesystem::exists(folder / "two.wav"));
}

TEST(CdAudioTray, OpeningAnImagesTrayEmptiesItsDriveUntilItCloses) {
  auto drive = MakeImageDrive(cd_test::AudioDisc(2, 1));
  std::uint8_t info[kDiscInfoBytes];
  // 1 opens the tray and 0 closes it.
  ASSERT_EQ(drive->engine->Tray(drive->letter, 1), S_OK);
  // Opening the drive still succeeds with its tray out; the disc info then shows no tracks, as for
  // an empty drive.
  ASSERT_EQ(drive->engine->Open(drive->letter), S_OK);
  ASSERT_EQ(drive->engine->DiscInfo(drive->letter, info), S_OK);
  EXPECT_EQ(info[kDiscInfoTrackCountOffset], 0);
  EXPECT_EQ(drive->engine->OpenAudioDevice(drive->letter, 1), nullptr);
  EXPECT_NE(drive->engine->RipTrack(drive->letter, 1, (MakeTempDir("rip") / "a.wav").string()), S_OK);
  ASSERT_EQ(drive->engine->Tray(drive->letter, 0), S_OK);
  ASSERT_EQ(drive->engine->Open(drive->letter), S_OK);
  ASSERT_EQ(drive->engine->DiscInfo(drive->letter, info), S_OK);
  EXPECT_EQ(info[kDiscInfoTrackCountOffset], 2);
  EXPECT_EQ(drive->engine->Tray('Q', 1), E_INVALIDARG);
}

// Keeps the MM_MCINOTIFY messages a play posts, in order: the outcome in wParam and the number
// given to OpenAudioDevice in lParam. Each message still goes on to the base class.
class NoticeWindow : public CWindow {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> notices;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == MM_MCINOTIFY) notices.emplace_back(wParam, lParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST(CdAudioDevice, PlaysATrackBitExactIntoTheServerAndNotifiesAtItsEnd) {
  // The server runs at the CD's own rate, since resampling would change the samples and spoil the
  // exact comparison.
  corvala::testing::CPulseDaemon daemon(44100);
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  auto drive = MakeImageDrive(cd_test::AudioDisc(3, 2));
  std::unique_ptr<CCdAudioDevice> device = drive->engine->OpenAudioDevice(drive->letter, 7);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->FirstTrack(), 1);
  EXPECT_EQ(device->TrackCount(), 3);
  std::int64_t first = 0;
  std::int64_t sectors = 0;
  ASSERT_TRUE(device->TrackRange(2, &first, &sectors));
  // Sectors count from 0 across the disc, so track 2 starts after the 150 sectors of track 1.
  EXPECT_EQ(first, 150);
  EXPECT_EQ(sectors, 150);
  NoticeWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  // Recording starts before the play, or the track's beginning could be missed.
  ASSERT_TRUE(daemon.StartRecording());
  ASSERT_TRUE(device->Play(first, first + sectors, window.GetSafeHwnd()));
  // The notice arrives as a window message, so the test has to pump messages while it waits.
  ASSERT_TRUE(PumpUntil([&] { return !window.notices.empty(); }, 20000));
  EXPECT_TRUE(device->PlayedToServer());
  EXPECT_EQ(window.notices[0].first, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(window.notices[0].second, 7);
  // The end of a range is exclusive: a play of 150 to 300 finishes with the position at 300.
  EXPECT_EQ(device->Position(), first + sectors);
  EXPECT_FALSE(device->IsPlaying());

  // Find the middle of the track in the recording and compare from there
  // on: the server may render a stream's first and last moments twice.
  const std::vector<std::int16_t> track = cd_test::TrackSamples(drive->cue, drive->disc, 1);
  ASSERT_TRUE(daemon.WaitForRecorded(track.size(), 10000));
  std::vector<std::int16_t> recorded = daemon.Recorded();
  // The track has 176400 samples over both channels. A quarter is 44100, half a second in, and the
  // 64 samples searched for are 32 stereo frames.
  const std::size_t probeAt = track.size() / 4;
  const std::size_t probeLength = 64;
  long found = -1;
  // Steps by a whole stereo frame, so that left is never compared with right.
  for (std::size_t i = 0; i + probeLength <= recorded.size(); i += 2) {
    if (std::equal(track.begin() + static_cast<long>(probeAt), track.begin() + static_cast<long>(probeAt + probeLength),
                   recorded.begin() + static_cast<long>(i))) {
      found = static_cast<long>(i);
      break;
    }
  }
  ASSERT_GE(found, 0) << "track 2 not found at the monitor";
  // Half the track, one second, is compared: from 0.5 s to 1.5 s, clear of both ends.
  const std::size_t compare = track.size() / 2;
  ASSERT_GE(recorded.size(), static_cast<std::size_t>(found) + compare);
  for (std::size_t i = 0; i < compare; ++i) {
    // ASSERT stops at the first wrong sample, where EXPECT could print thousands of lines.
    ASSERT_EQ(recorded[static_cast<std::size_t>(found) + i], track[probeAt + i]) << "sample " << i;
  }
}

TEST(CdAudioDevice, WithoutAServerTheClockPacesASilentPlayAndPauseKeepsThePosition) {
  const auto missing = corvala::testing::TestRoot() / "no-server" / "native";
  // Points the client at a socket path under the test folder where no server listens. It is set
  // before the device is opened and lasts until the test ends.
  corvala::testing::CScopedEnv env("PULSE_SERVER", "unix:" + missing.string());
  cd_test::Disc disc = cd_test::AudioDisc(2, 1);
  // The 20 data sectors put track 2 at sectors 20 to 94 and track 3 at 95 to 169, the ranges
  // played below.
  disc.tracks.insert(disc.tracks.begin(), cd_test::Track{20, true, "", ""});
  auto drive = MakeImageDrive(disc);
  std::unique_ptr<CCdAudioDevice> device = drive->engine->OpenAudioDevice(drive->letter, 3);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->IsAudioTrack(1));
  EXPECT_TRUE(device->IsAudioTrack(2));
  // The disc has three tracks; a number past the last is simply no audio track.
  EXPECT_FALSE(device->IsAudioTrack(4));
  NoticeWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  // A short range: 15 sectors, a fifth of a second.
  ASSERT_TRUE(device->Play(20, 35, window.GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return !window.notices.empty(); }, 10000));
  EXPECT_FALSE(device->PlayedToServer());
  EXPECT_EQ(device->Position(), 35);
  // Pause keeps where it was; seek moves without playing.
  ASSERT_TRUE(device->Play(95, 170, window.GetSafeHwnd()));
  // The range lasts one second, so a position just past 96 shows the clock running with most of
  // the range still ahead for the pause.
  ASSERT_TRUE(PumpUntil([&] { return device->Position() > 96; }, 10000));
  device->Pause();
  const std::int64_t paused = device->Position();
  EXPECT_GT(paused, 95);
  EXPECT_LT(paused, 170);
  EXPECT_FALSE(device->IsPlaying());
  device->Seek(120);
  EXPECT_EQ(device->Position(), 120);
  // Delivers whatever is already posted, so that a stray notice would be counted.
  PumpPending();
  EXPECT_EQ(window.notices.size(), 1u);  // the paused play posted nothing
}

// Holds one read of the drive until released (at most a minute, so that a
// failing test cannot leave a thread behind for ever).
struct HangingRead {
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false;
  bool released = false;
  // Holds only the first read that comes; later reads pass at once. The lock is free during the
  // wait, so WaitReached and Release can take it.
  void Hang() {
    std::unique_lock<std::mutex> hold(lock);
    if (reached) return;
    reached = true;
    changed.notify_all();
    changed.wait_for(hold, std::chrono::seconds(60), [this] { return released; });
  }
  bool WaitReached() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [this] { return reached; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
};

TEST(CdAudioDevice, AStopDoesNotWaitForAReadThatHangsAndThePlayEndsOnItsOwn) {
  corvala::testing::CPulseDaemon daemon(44100);
  std::string why;
  if (!daemon.Start(&why)) GTEST_SKIP() << why;
  auto drive = MakeImageDrive(cd_test::AudioDisc(2, 2));
  std::unique_ptr<CCdAudioDevice> device = drive->engine->OpenAudioDevice(drive->letter, 4);
  ASSERT_NE(device, nullptr);
  // Shared, because the play's thread may still be inside Hang after the device is gone.
  auto hanging = std::make_shared<HangingRead>();
  // The hook goes with the play's own state: when the thread has let go of
  // that state, nothing holds the hook any more.
  std::weak_ptr<HangingRead> held = hanging;
  device->SetStopLimit(std::chrono::milliseconds(200));
  // The hook captures the pointer by value and so keeps the object alive for as long as a copy of
  // the hook exists.
  device->SetReadHook([hanging](std::int64_t) { hanging->Hang(); });
  NoticeWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  std::int64_t first = 0;
  std::int64_t sectors = 0;
  ASSERT_TRUE(device->TrackRange(1, &first, &sectors));
  ASSERT_TRUE(device->Play(first, first + sectors, window.GetSafeHwnd()));
  ASSERT_TRUE(hanging->WaitReached());
  // Drops the device's copy of the hook. The running play keeps its own, which `held` watches
  // further down.
  device->SetReadHook(nullptr);

  // Stop runs aside so that a stop waiting for the read fails the test
  // instead of hanging it.
  CCdAudioDevice* raw = device.get();
  std::future<void> stopped = std::async(std::launch::async, [raw] { raw->Stop(); });
  const bool returned = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!returned) {
    // A future from std::async waits for its task when destroyed. The read is therefore released
    // before the failing ASSERT leaves the test, or the exit would hang along with Stop.
    hanging->Release();
    stopped.wait();
  }
  ASSERT_TRUE(returned) << "Stop waited for the read";
  EXPECT_FALSE(device->IsPlaying());
  // The hanging drive is given up: nothing later waits on it.
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(device->TrackCount(), 0);
  EXPECT_FALSE(device->Play(first, first + sectors, window.GetSafeHwnd()));
  // The device goes while its read still hangs, so the thread can use nothing but its own state
  // from here on.
  device.reset();

  // Released: the thread finishes on its own state and tells nobody.
  hanging->Release();
  // Gives up the test's own reference; what is left belongs to the play's thread, so `held`
  // expires only when that thread lets go.
  hanging.reset();
  EXPECT_TRUE(PumpUntil([&] { return held.expired(); }, 20000)) << "the play's thread never ended";
  // Delivers any message the ending thread posted before the check that there is none.
  PumpPending();
  EXPECT_TRUE(window.notices.empty());
}

}  // namespace
