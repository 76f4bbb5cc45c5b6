// The audio CD engine on cue/bin images as `image:` drives: its records,
// option and bitrate tables, and rips handed to the audio CD copy control
// (made in this process), read back and compared with the disc's samples.
#include <cdio/cdio.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "components/burnengine/tallyra_engine.h"
#include "components/discdevices/device_control.h"
#include "components/drosk/drosk_devices.h"
#include "components/optical/tests/test_cd_image.h"
#include "libs/cdaudio/cd_copy_job.h"
#include "libs/cdaudio/tests/audio_copy_fixtures.h"
#include "libs/copyengine/cd/cd_copy_engine.h"
#include "libs/copyengine/control/tests/engine_answer_matrix.h"
#include "libs/copyengine/dvdvideo/dvd_copy_records.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"
#include "platform/win/temp_file.h"
#include "testing/class_registration.h"

namespace fs = std::filesystem;
using audio_copy_test::NoticeLog;

namespace {

cd_test::Disc ThreeTrackDisc() {
  cd_test::Disc disc;
  disc.title = "Harbour Songs";
  disc.performer = "The Pilots";
  disc.tracks = {{150, false, "Low Tide", "The Pilots"},
                 {225, false, "Gulls", "The Pilots"},
                 {90, false, "Anchor", "The Pilots"}};
  return disc;
}

// The burn engine the audio CD copy control makes by class id, here in
// this process.
class CBurnEngineFactory final : public CComObjectBase<CBurnEngineFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return CTallyraEngine::Create(riid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Each run its own notify window: the notice log is the process's.
HWND NextWindow() {
  static std::uintptr_t s_window = 0x5100;
  return reinterpret_cast<HWND>(++s_window);
}

void RegisterBurnEngine() {
  static const CTestClassRegistration registration(CLSID_Tallyra, CBurnEngineFactory::Make().Get());
}

// The device control Resume asks, here in this process over the burn
// engine above.
void RegisterDeviceControl() {
  static const CTestClassRegistration registration(CLSID_DeviceControl,
                                                   CComClassFactory<CDeviceControl>::Make().Get());
}

// The samples of track `number` of a cue sheet read through
// libcdio-paranoia with full checking, `bytes` long; empty when it cannot
// be read that far.
std::string ParanoiaTrackBytes(const fs::path& cue, int number, std::size_t bytes) {
  CdIo_t* cdio = cdio_open(cue.c_str(), DRIVER_BINCUE);
  if (cdio == nullptr) return {};
  std::string read;
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  if (drive != nullptr && cdio_cddap_open(drive) == 0) {
    if (cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive)) {
      cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL);
      cdio_paranoia_seek(paranoia, cdio_cddap_track_firstsector(drive, static_cast<track_t>(number)), SEEK_SET);
      while (read.size() < bytes) {
        const std::int16_t* samples = cdio_paranoia_read(paranoia, nullptr);
        if (samples == nullptr) break;
        read.append(reinterpret_cast<const char*>(samples), CDIO_CD_FRAMESIZE_RAW);
      }
      cdio_paranoia_free(paranoia);
    }
  }
  if (drive != nullptr) cdio_cddap_close_no_free_cdio(drive);
  cdio_destroy(cdio);
  return read.size() >= bytes ? read.substr(0, bytes) : std::string();
}

// The sector count of every track of a cue sheet; empty when it cannot be
// opened.
std::vector<int> CueTrackSectors(const fs::path& cue) {
  std::vector<int> sectors;
  CdIo_t* cdio = cdio_open(cue.c_str(), DRIVER_BINCUE);
  if (cdio == nullptr) return sectors;
  const track_t first = cdio_get_first_track_num(cdio);
  const int count = cdio_get_num_tracks(cdio);
  for (int i = 0; i < count; ++i) {
    sectors.push_back(static_cast<int>(cdio_get_track_sec_count(cdio, static_cast<track_t>(first + i))));
  }
  cdio_destroy(cdio);
  return sectors;
}

int CueTrackCount(const fs::path& cue) {
  CdIo_t* cdio = cdio_open(cue.c_str(), DRIVER_BINCUE);
  if (cdio == nullptr) return -1;
  const int count = cdio_get_num_tracks(cdio);
  cdio_destroy(cdio);
  return count;
}

}  // namespace

class CdEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("cd_engine_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    window = NextWindow();
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    RegisterBurnEngine();
    RegisterDeviceControl();
  }
  void TearDown() override {
    engine.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    ::unsetenv("TMPDIR");
    fs::remove_all(dir);
  }
  // The drives as a list file ("@FILE"): rewriting it changes the disc in a
  // drive at the next query.
  void UseDriveList(const std::string& list) {
    const fs::path file = dir / "drives.txt";
    std::ofstream(file) << list << "\n";
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + file.string()).c_str(), 1);
  }
  // An engine copying drive Z: onto itself as an audio CD, its staging
  // folder under `dir`/tmp.
  void MakeSameDriveEngine() {
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetOption(0x100, TRUE), S_OK);
  }

  // Start's same-drive road on drive Z: (the audio CD option, the staging
  // folder under `dir`/tmp), up to its notice 6.
  void StartSameDriveUntilTheDiscChange() {
    ASSERT_NO_FATAL_FAILURE(MakeSameDriveEngine());
    ASSERT_EQ(engine->Start(), S_OK);
    ASSERT_TRUE(NoticeLog::Get().WaitFor(Window(), COPY_NOTIFY_INSERT_DISC));
    EXPECT_EQ(engine->StagingFolder().rfind((dir / "tmp").string(), 0), 0u) << engine->StagingFolder();
    EXPECT_EQ(FilesUnder(engine->StagingFolder(), ".wav").size(), 3u);
  }
  // The image as drive Z:, a second drive Y: when given.
  fs::path UseDisc(const cd_test::Disc& disc, const std::string& extra = {}) {
    const fs::path cue = cd_test::WriteImage(dir, "disc", disc);
    std::string recorders = "CD-R=image:" + cue.string();
    if (!extra.empty()) recorders += ";" + extra;
    ::setenv("CORVALA_EXTRA_RECORDERS", recorders.c_str(), 1);
    return cue;
  }
  void MakeEngine() {
    engine = std::make_unique<CCDCopyEngine>(NoticeLog::Poster(), [](IAudioCDCopyControl** out) {
      CComPtr<CCDCopyJob> job = CCDCopyJob::Make();
      job->UsePoster(NoticeLog::Poster());
      *out = static_cast<IAudioCDCopyControl*>(job.Detach());
      return S_OK;
    });
    engine->SetNotifyWindow(window);
  }
  std::uintptr_t Window() const { return reinterpret_cast<std::uintptr_t>(window); }
  std::vector<std::uint32_t> Codes() { return NoticeLog::Get().Codes(Window()); }
  // The codes with runs of progress folded into one.
  std::vector<std::uint32_t> Folded() {
    std::vector<std::uint32_t> folded;
    for (std::uint32_t code : Codes()) {
      if ((code == COPY_NOTIFY_CD_READ_PROGRESS || code == COPY_NOTIFY_WRITE_PROGRESS) && !folded.empty() &&
          folded.back() == code) {
        continue;
      }
      folded.push_back(code);
    }
    return folded;
  }
  std::vector<fs::path> FilesUnder(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().extension() == extension) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  bool StagingGone() { return !engine->StagingFolder().empty() && !fs::exists(engine->StagingFolder()); }

  fs::path dir;
  HWND window = nullptr;
  std::unique_ptr<CCDCopyEngine> engine;
};

TEST_F(CdEngineTest, RecordsFromTheTableOfContentsAndCdText) {
  UseDisc(ThreeTrackDisc());
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("z:\\")), S_OK);  // lower case raised
  ULONG count = 0;
  ASSERT_EQ(engine->GetTitleCount(&count), S_OK);
  ASSERT_EQ(count, 3u);
  const struct { std::uint32_t sectors; const char* title; } expected[] = {
      {150, "Low Tide"}, {225, "Gulls"}, {90, "Anchor"}};
  for (ULONG t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    ULONGLONG ms = 0, bytes = 0;
    ASSERT_EQ(engine->GetTitleDuration(t, &ms), S_OK);
    EXPECT_EQ(ms, expected[t - 1].sectors * 1000ull / 75);
    ASSERT_EQ(engine->GetTitleSize(t, &bytes), S_OK);
    EXPECT_EQ(bytes, expected[t - 1].sectors * 2352ull);
    BSTR name = nullptr;
    ASSERT_EQ(engine->GetTitleName(t, &name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), expected[t - 1].title);
    SysFreeString(name);
    ULONG chapters = 9;
    EXPECT_EQ(engine->GetChapterCount(t, &chapters), S_OK);
    EXPECT_EQ(chapters, 0u);
  }
  ULONGLONG total = 0;
  ASSERT_EQ(engine->GetTotalSize(&total), S_OK);
  EXPECT_EQ(total, 465ull * 2352);
  EXPECT_EQ(engine->GetTotalSize(nullptr), S_OK);
  ULONG value = 0;
  EXPECT_EQ(engine->GetTitleDuration(0, nullptr), E_INVALIDARG);
  BSTR name = nullptr;
  EXPECT_EQ(engine->GetTitleName(0, &name), E_INVALIDARG);
  EXPECT_EQ(engine->GetTitleName(4, &name), E_INVALIDARG);
  EXPECT_EQ(engine->MarkTitle(4, TRUE), E_INVALIDARG);
  EXPECT_EQ(engine->GetDiscType(&value), S_OK);
  EXPECT_EQ(value, 7u);

  // The volume name is a copy the caller owns.
  BSTR volume = nullptr;
  ASSERT_EQ(engine->GetDiscVolumeName(&volume), S_OK);
  EXPECT_EQ(BstrToUtf8(volume), "Harbour Songs");
  SysFreeString(volume);
  ASSERT_EQ(engine->GetDiscVolumeName(&volume), S_OK);
  EXPECT_EQ(BstrToUtf8(volume), "Harbour Songs");
  SysFreeString(volume);

  ULONG streams = 0;
  CopyAudioStream stream{};
  ASSERT_EQ(engine->GetAudioStreams(7, &streams, &stream), S_OK);
  EXPECT_EQ(streams, 1u);
  EXPECT_EQ(stream.words[0], 1u);
  EXPECT_EQ(stream.words[1], 4u);
  EXPECT_EQ(stream.words[2], 0u);
}

TEST_F(CdEngineTest, SourcesRefused) {
  struct Case {
    const char* what;
    cd_test::Disc disc;
    const char* source;
    HRESULT result;
    ULONG records;
  };
  cd_test::Disc dataOnly;
  dataOnly.tracks = {{300, true, "", ""}};
  cd_test::Disc mixed;
  mixed.tracks = {{300, true, "", ""}, {150, false, "", ""}, {75, false, "", ""}};
  const Case cases[] = {
      {"not a CD device", ThreeTrackDisc(), "c:\\", E_FAIL, 0},
      {"a data-only disc", dataOnly, "Z:\\", E_FAIL, 0},
      {"a mixed-mode disc", mixed, "Z:\\", S_OK, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseDisc(c.disc);
    MakeEngine();
    EXPECT_EQ(engine->SetSource(CComBSTR(c.source)), c.result);
    ULONG count = 99;
    engine->GetTitleCount(&count);
    EXPECT_EQ(count, c.records);
  }
  // No CD-Text: the record by the track's number within the session, the
  // title name by the title's number.
  EXPECT_EQ(engine->Records()[0].title, "Track 02");
  BSTR name = nullptr;
  ASSERT_EQ(engine->GetTitleName(1, &name), S_OK);
  EXPECT_EQ(BstrToUtf8(name), "Track 01");
  SysFreeString(name);
}

TEST_F(CdEngineTest, ReaderFailuresAreNamed) {
  // A drive whose disc file is missing: the medium does not get ready.
  ::setenv("CORVALA_EXTRA_RECORDERS", ("CD-R=image:" + (dir / "gone.cue").string()).c_str(), 1);
  MakeEngine();
  EXPECT_EQ(engine->SetSource(CComBSTR("Z:")), E_COPY_MEDIUM_UNREADABLE);
  // A file that is no disc.
  std::ofstream(dir / "junk.cue") << "nothing here\n";
  ::setenv("CORVALA_EXTRA_RECORDERS", ("CD-R=image:" + (dir / "junk.cue").string()).c_str(), 1);
  MakeEngine();
  EXPECT_EQ(engine->SetSource(CComBSTR("Z:")), E_COPY_NO_MEDIUM);
}

TEST_F(CdEngineTest, FixedAnswers) {
  UseDisc(ThreeTrackDisc());
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ExpectFixedAnswers(*engine, EngineColumn::Cd);
}

TEST_F(CdEngineTest, OutputOptionsFormOneGroup) {
  MakeEngine();
  const struct {
    ULONG option;
    BOOL state;
    HRESULT result;
    ULONG options;
  } steps[] = {
      {0x800, TRUE, S_OK, 0x800},   {0x400, TRUE, S_OK, 0x400}, {0x500, TRUE, E_FAIL, 0x400},
      {0x1, TRUE, S_OK, 0x401},     {0x100, TRUE, S_OK, 0x101}, {0x100, FALSE, S_OK, 0x1},
      {0x200 | 0x2, TRUE, S_OK, 0x203}, {0xC00, TRUE, E_FAIL, 0x203},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.option);
    EXPECT_EQ(engine->SetOption(step.option, step.state), step.result);
    EXPECT_EQ(engine->Options(), step.options);
  }
}

TEST_F(CdEngineTest, BitrateTable) {
  MakeEngine();
  ULONG rate = 0;
  EXPECT_EQ(engine->GetBitrate(0, 0, &rate), S_OK);  // no root: nothing written
  EXPECT_EQ(rate, 0u);
  EXPECT_EQ(engine->SetBitrate(2, 0, 96000), E_FAIL);
  ASSERT_EQ(engine->ResetBitrate(), S_OK);
  EXPECT_EQ(engine->GetBitrate(0, 0, &rate), S_FALSE);
  EXPECT_EQ(rate, 1411200u);
  EXPECT_EQ(engine->SetBitrate(2, 0, 96000), S_OK);
  EXPECT_EQ(engine->SetBitrate(2, 0, 160000), E_FAIL);
  EXPECT_EQ(engine->GetBitrate(2, 0, &rate), S_FALSE);
  EXPECT_EQ(rate, 96000u);
  EXPECT_EQ(engine->SetBitrate(3, 1, 64000), E_FAIL);  // no title node 3
  EXPECT_EQ(engine->SetBitrate(2, 1, 64000), S_OK);
  EXPECT_EQ(engine->GetBitrate(2, 1, &rate), S_FALSE);
  EXPECT_EQ(rate, 64000u);
  rate = 7;
  EXPECT_EQ(engine->GetBitrate(2, 2, &rate), S_OK);
  EXPECT_EQ(rate, 7u);
  EXPECT_EQ(engine->SetBitrate(5, 0, 1), S_OK);
  EXPECT_EQ(engine->SetBitrate(1, 0, 1), S_OK);
  EXPECT_EQ(engine->SetBitrate(0, 0, 192000), S_OK);
  EXPECT_EQ(engine->GetBitrate(0, 0, &rate), S_FALSE);
  EXPECT_EQ(rate, 192000u);
  EXPECT_EQ(engine->GetBitrate(2, 0, &rate), S_FALSE);  // the nodes stay
  EXPECT_EQ(rate, 96000u);

  CBitrateTree tree;
  tree.SetRoot(1);
  for (std::uint32_t key : {2u, 5u, 1u, 3u}) tree.Add(key, 0, key);
  EXPECT_EQ(tree.TitleKeys(), (std::vector<std::uint32_t>{5, 3, 2, 1}));
}

TEST_F(CdEngineTest, StartRefusals) {
  UseDisc(ThreeTrackDisc());
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR((dir / "out").string())), S_OK);
  ASSERT_EQ(engine->SetOption(0x100, TRUE), S_OK);
  EXPECT_EQ(engine->Start(), E_FAIL);  // an audio CD into a folder
  EXPECT_EQ(engine->Resume(), E_FAIL);
  ASSERT_EQ(engine->SetOption(0x200, FALSE), S_OK);
  ASSERT_EQ(engine->SetOption(0x100, FALSE), S_OK);
  EXPECT_EQ(engine->StartEx(), E_FAIL);  // without the audio CD option
}

// Rips into a folder through the audio CD copy control: the files of each
// kind, and WAV samples equal to the disc's.
TEST_F(CdEngineTest, RipsToFolderOfEachKind) {
  const fs::path cue = UseDisc(ThreeTrackDisc());
  const std::string bin = audio_copy_test::ReadFile(dir / "disc.bin");
  const struct {
    ULONG option;
    const char* extension;
  } kinds[] = {{0x200, ".wav"}, {0x800, ".mp3"}, {0x400, ".wma"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.extension);
    window = NextWindow();
    const fs::path out = dir / (std::string("out") + kind.extension);
    fs::create_directories(out);
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
    ASSERT_EQ(engine->SetOption(kind.option, TRUE), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
    EXPECT_EQ(engine->Start(), S_FALSE);
    const std::vector<std::uint32_t> folded = Folded();
    ASSERT_GE(folded.size(), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(folded.begin(), folded.begin() + 3),
              (std::vector<std::uint32_t>{COPY_NOTIFY_CD_READ_STARTED, COPY_NOTIFY_CD_READ_PROGRESS,
                                          COPY_NOTIFY_CD_READ_DONE}));
    const auto progress = NoticeLog::Get().Of(Window());
    for (const auto& n : progress) {
      if (n.code == COPY_NOTIFY_CD_READ_DONE) break;
      if (n.code == COPY_NOTIFY_CD_READ_PROGRESS) {
        EXPECT_LE(n.value, 100u);
      }
    }
    EXPECT_EQ(folded.back(), COPY_NOTIFY_SUCCEEDED);
    const std::vector<fs::path> files = FilesUnder(out, kind.extension);
    ASSERT_EQ(files.size(), 3u);
    if (std::string(kind.extension) == ".wav") {
      std::size_t at = 0;
      for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string wav = audio_copy_test::ReadFile(files[i]);
        ASSERT_GT(wav.size(), 44u);
        const std::string samples = wav.substr(wav.size() - (wav.size() - 44));
        const std::size_t bytes = ThreeTrackDisc().tracks[i].sectors * 2352u;
        ASSERT_EQ(samples.size(), bytes) << files[i];
        EXPECT_TRUE(samples == bin.substr(at, bytes)) << files[i];
        // The header, written again over the first once the samples are
        // in, gives their count.
        const auto le32 = [&wav](std::size_t offset) {
          return static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[offset]) |
                                            static_cast<std::uint8_t>(wav[offset + 1]) << 8 |
                                            static_cast<std::uint8_t>(wav[offset + 2]) << 16 |
                                            static_cast<std::uint32_t>(static_cast<std::uint8_t>(wav[offset + 3])) << 24);
        };
        EXPECT_EQ(wav.substr(0, 4), "RIFF") << files[i];
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ") << files[i];
        EXPECT_EQ(wav.substr(36, 4), "data") << files[i];
        EXPECT_EQ(le32(4), 36 + bytes) << files[i];
        EXPECT_EQ(le32(40), bytes) << files[i];
        at += bytes;
      }
    } else {
      for (std::size_t i = 0; i < files.size(); ++i) {
        const double seconds = audio_copy_test::ProbeSeconds(files[i]);
        EXPECT_NEAR(seconds, ThreeTrackDisc().tracks[i].sectors / 75.0, 0.1) << files[i];
      }
    }
    EXPECT_TRUE(StagingGone());
  }
}

// Endings before the hand-over: a stop, a disc whose bin is cut short, the
// engine released mid-copy. None ends as a success; the staging folder
// goes.
TEST_F(CdEngineTest, EndingsBeforeTheHandOver) {
  cd_test::Disc longDisc = ThreeTrackDisc();
  for (auto& track : longDisc.tracks) track.sectors = 3000;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  auto begin = [&](const cd_test::Disc& disc) {
    window = NextWindow();
    UseDisc(disc);
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
    ASSERT_EQ(engine->SetOption(0x200, TRUE), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
  };
  {
    SCOPED_TRACE("stop");
    begin(longDisc);
    ASSERT_EQ(engine->Stop(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_STOPPED);
    engine->Stop();
    const std::string staging = engine->StagingFolder();
    engine.reset();  // joins the thread
    const auto codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_SUCCEEDED), 0);
    EXPECT_FALSE(fs::exists(staging));
  }
  {
    SCOPED_TRACE("cut bin");
    begin(ThreeTrackDisc());
    engine->Stop();
    engine.reset();
    window = NextWindow();
    // The cue sheet still names three tracks; the bin ends inside the second.
    fs::resize_file(dir / "disc.bin", (150 + 100) * 2352);
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
    ASSERT_EQ(engine->SetOption(0x200, TRUE), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
    engine->Stop();
    const std::string staging = engine->StagingFolder();
    engine.reset();
    const auto codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_SUCCEEDED), 0);
    // The other tracks were still read: the rip reached its end.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_CD_READ_DONE), 1);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(FilesUnder(out, ".wav").empty());
  }
  {
    SCOPED_TRACE("released mid-copy");
    begin(longDisc);
    const std::string staging = engine->StagingFolder();
    engine.reset();
    const auto codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_SUCCEEDED), 0);
    EXPECT_FALSE(fs::exists(staging));
  }
}

// Source and target the same drive: the rip asks for a blank disc (6) and
// waits; Resume is taken only while it waits, a Stop ends it (20).
TEST_F(CdEngineTest, SameDriveWaitsForTheBlankDisc) {
  UseDisc(ThreeTrackDisc());
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("z:\\")), S_OK);
  ASSERT_EQ(engine->SetOption(0x200, TRUE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_TRUE(NoticeLog::Get().WaitFor(Window(), COPY_NOTIFY_INSERT_DISC));
  EXPECT_EQ(engine->StagingFolder().rfind(tmp.string(), 0), 0u) << engine->StagingFolder();
  EXPECT_EQ(FilesUnder(engine->StagingFolder(), ".wav").size(), 3u);
  EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_CD_READ_STARTED, COPY_NOTIFY_CD_READ_PROGRESS,
                                                  COPY_NOTIFY_CD_READ_DONE, COPY_NOTIFY_INSERT_DISC}));
  ASSERT_EQ(engine->Stop(), S_OK);
  EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_STOPPED);
  EXPECT_EQ(engine->Resume(), E_FAIL);
  const std::string staging = engine->StagingFolder();
  engine.reset();
  EXPECT_FALSE(fs::exists(staging));
  ::unsetenv("TMPDIR");
}

// Source and target the same drive: at 6 the test puts a blank disc in the
// drive; Resume finds it and the audio CD copy control writes the rips onto
// it, the tracks read back equal to the source's.
TEST_F(CdEngineTest, SameDriveResumesOntoTheBlankDisc) {
  const fs::path cue = cd_test::WriteImage(dir, "disc", ThreeTrackDisc());
  const std::string bin = audio_copy_test::ReadFile(dir / "disc.bin");
  const fs::path recorder = dir / "recorder";
  fs::create_directories(recorder);
  UseDriveList("CD-R=image:" + cue.string());
  StartSameDriveUntilTheDiscChange();
  UseDriveList("CD-R=imagewriter:" + recorder.string());
  ASSERT_EQ(engine->Resume(), S_OK);
  EXPECT_EQ(engine->Resume(), E_FAIL);  // no longer waiting
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
  const std::string staging = engine->StagingFolder();
  engine.reset();  // joins the copy thread
  EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_CD_READ_STARTED, COPY_NOTIFY_CD_READ_PROGRESS,
                                                  COPY_NOTIFY_CD_READ_DONE, COPY_NOTIFY_INSERT_DISC,
                                                  COPY_NOTIFY_WRITE_STARTED, COPY_NOTIFY_WRITE_PROGRESS,
                                                  COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_WRITE_DONE,
                                                  COPY_NOTIFY_SUCCEEDED}));
  const fs::path written = recorder / "disc1.cue";
  ASSERT_TRUE(fs::exists(written));
  ASSERT_EQ(CueTrackCount(written), 3);
  std::size_t at = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::size_t bytes = ThreeTrackDisc().tracks[i].sectors * 2352u;
    const std::string samples = ParanoiaTrackBytes(written, static_cast<int>(i + 1), bytes);
    ASSERT_EQ(samples.size(), bytes);
    EXPECT_TRUE(samples == bin.substr(at, bytes));
    at += bytes;
  }
  EXPECT_FALSE(fs::exists(staging));  // the copy control's to remove
}

// Source and target the same drive, rips longer than one disc: Resume
// answers every request for a blank disc (6), the one before the hand-over
// and the audio CD copy control's for its next disc, and is refused while
// a written disc is in the drive. Every disc is written; the
// discs' tracks, read back in order and joined, are the source's samples.
TEST_F(CdEngineTest, SameDriveCopyGoesOnOntoTheSecondDisc) {
  cd_test::Disc disc = ThreeTrackDisc();
  for (auto& track : disc.tracks) track.sectors = 3000;  // 40 s each
  const fs::path cue = cd_test::WriteImage(dir, "disc", disc);
  const std::string bin = audio_copy_test::ReadFile(dir / "disc.bin");
  UseDriveList("CD-R=image:" + cue.string());
  ASSERT_NO_FATAL_FAILURE(MakeSameDriveEngine());
  ASSERT_EQ(engine->SetPartitionSize(4500ull * 2048), S_OK);  // 60 s a disc
  ASSERT_EQ(engine->Start(), S_OK);
  std::vector<fs::path> recorders;
  for (std::size_t n = 1; n <= 4 && NoticeLog::Get().WaitForNth(Window(), COPY_NOTIFY_INSERT_DISC, n); ++n) {
    SCOPED_TRACE(n);
    // A written disc in the drive is refused, before the hand-over and
    // after it alike.
    UseDriveList("CD-R=image:" + cue.string());
    EXPECT_EQ(engine->Resume(), E_FAIL);
    const fs::path recorder = dir / ("recorder" + std::to_string(n));
    fs::create_directories(recorder);
    UseDriveList("CD-R=imagewriter:" + recorder.string());
    ASSERT_EQ(engine->Resume(), S_OK);
    recorders.push_back(recorder);
  }
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
  EXPECT_EQ(engine->Resume(), E_FAIL);  // the copy is over
  const std::string staging = engine->StagingFolder();
  engine.reset();
  // Every disc written into the recorder that was in the drive when it was
  // asked for (each its first disc), in the order of the drives.
  std::vector<fs::path> written;
  for (const fs::path& recorder : recorders) {
    const std::vector<fs::path> discs = FilesUnder(recorder, ".cue");
    written.insert(written.end(), discs.begin(), discs.end());
    EXPECT_EQ(discs, std::vector<fs::path>{recorder / "disc1.cue"}) << recorder;
  }
  ASSERT_GE(recorders.size(), 2u);
  ASSERT_GE(written.size(), 2u);
  std::string joined;
  for (const fs::path& cueWritten : written) {
    SCOPED_TRACE(cueWritten.string());
    const std::vector<int> sectors = CueTrackSectors(cueWritten);
    ASSERT_FALSE(sectors.empty());
    for (std::size_t t = 0; t < sectors.size(); ++t) {
      const std::size_t bytes = static_cast<std::size_t>(sectors[t]) * 2352u;
      const std::string samples = ParanoiaTrackBytes(cueWritten, static_cast<int>(t + 1), bytes);
      ASSERT_EQ(samples.size(), bytes);
      joined += samples;
    }
  }
  ASSERT_EQ(joined.size(), bin.size());
  EXPECT_TRUE(joined == bin);
  EXPECT_FALSE(fs::exists(staging));
}

// Resume refused: with no copy, with a copy that is not waiting, and while
// the target drive holds no disc that takes the copy (none, the ripped
// disc still there, a written CD-R, a blank CD too small for the rips, a
// DVD): then the copy still waits, and a Stop ends it (20) with the rips
// removed.
TEST_F(CdEngineTest, ResumeRefusals) {
  const fs::path cue = cd_test::WriteImage(dir, "disc", ThreeTrackDisc());
  const std::string source = "CD-R=image:" + cue.string();
  // A CD-R holding a data session, written through the burn engine's
  // recorder over a file.
  const fs::path written = dir / "written.img";
  const fs::path content = dir / "content";
  fs::create_directories(content);
  std::ofstream(content / "a.txt") << "data";
  const std::string burn = "xorriso -outdev stdio:" + audio_copy_test::Quoted(written) + " -map " +
                           audio_copy_test::Quoted(content) + " / -commit > /dev/null 2>&1";
  ASSERT_EQ(std::system(burn.c_str()), 0) << burn;
  for (const char* folder : {"small", "dvd"}) fs::create_directories(dir / folder);
  enum class Road { kNoCopy, kEnded, kWaiting };
  const struct {
    const char* what;
    Road road;
    std::string drivesAtTheChange;
  } cases[] = {
      {"no copy", Road::kNoCopy, ""},
      {"a copy that ended", Road::kEnded, ""},
      {"no disc in the drive", Road::kWaiting, "CD-R=image:" + (dir / "none.cue").string()},
      {"the drive gone", Road::kWaiting, ""},
      {"the ripped disc still there", Road::kWaiting, source},
      {"a written CD-R", Road::kWaiting, "CD-R=" + written.string()},
      // The three tracks take 465 sectors.
      {"a blank CD too small", Road::kWaiting, "CD-R:400=imagewriter:" + (dir / "small").string()},
      {"a blank DVD", Road::kWaiting, "DVD-R=imagewriter:" + (dir / "dvd").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window = NextWindow();
    UseDriveList(source);
    if (c.road == Road::kNoCopy) {
      MakeEngine();
      ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
      ASSERT_EQ(engine->SetTarget(CComBSTR("Z:\\")), S_OK);
      EXPECT_EQ(engine->Resume(), E_FAIL);
      continue;
    }
    if (c.road == Road::kEnded) {
      const fs::path out = dir / "out";
      fs::create_directories(out);
      MakeEngine();
      ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
      ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
      ASSERT_EQ(engine->SetOption(0x200, TRUE), S_OK);
      ASSERT_EQ(engine->Start(), S_OK);
      ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
      EXPECT_EQ(engine->Resume(), E_FAIL);
      continue;
    }
    StartSameDriveUntilTheDiscChange();
    UseDriveList(c.drivesAtTheChange);
    EXPECT_EQ(engine->Resume(), E_FAIL);
    EXPECT_EQ(Codes().back(), COPY_NOTIFY_INSERT_DISC);  // still waiting
    ASSERT_EQ(engine->Stop(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_STOPPED);
    const std::string staging = engine->StagingFolder();
    engine.reset();
    const auto codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_WRITE_STARTED), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), COPY_NOTIFY_SUCCEEDED), 0);
    EXPECT_FALSE(fs::exists(staging));
  }
}

// The partition the copy control is given: without one from the client an
// 80-minute CD-R (359,847 sectors, 75 a second), else the client's at
// 153,600 bytes a second. The same-drive copy takes a blank disc exactly as
// large as the rips when the partition is larger, one partition's worth
// when it is smaller.
TEST_F(CdEngineTest, PartitionHandedToTheCopyControl) {
  cd_test::Disc disc = ThreeTrackDisc();
  for (auto& track : disc.tracks) track.sectors = 3000;
  const fs::path cue = cd_test::WriteImage(dir, "disc", disc);
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const struct {
    const char* what;
    ULONGLONG partition;  // 0: none set
    double seconds;
    ULONG discSectors;    // the smallest blank disc Resume takes
  } cases[] = {
      {"default", 0, 359847 / 75.0, 9000},
      {"the client's", 1800ull * 2048, 1800 / 75.0, 1800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Through a folder: the split time the copy control was given.
    window = NextWindow();
    UseDriveList("CD-R=image:" + cue.string());
    CComPtr<CCDCopyJob> job;
    engine = std::make_unique<CCDCopyEngine>(NoticeLog::Poster(), [&job](IAudioCDCopyControl** out) {
      job = CCDCopyJob::Make();
      job->UsePoster(NoticeLog::Poster());
      *out = static_cast<IAudioCDCopyControl*>(job.Get());
      (*out)->AddRef();
      return S_OK;
    });
    engine->SetNotifyWindow(window);
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
    ASSERT_EQ(engine->SetOption(0x200, TRUE), S_OK);
    if (c.partition != 0) {
      ASSERT_EQ(engine->SetPartitionSize(c.partition), S_OK);
    }
    ASSERT_EQ(engine->Start(), S_OK);
    NoticeLog::Get().WaitFinal(Window());
    engine.reset();
    ASSERT_NE(job, nullptr);
    double seconds = 0;
    ASSERT_EQ(job->GetSplitTime(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, c.seconds);
    job.Release();

    // The same drive: a blank disc one sector short is refused, one of the
    // size taken.
    window = NextWindow();
    UseDriveList("CD-R=image:" + cue.string());
    ASSERT_NO_FATAL_FAILURE(MakeSameDriveEngine());
    if (c.partition != 0) {
      ASSERT_EQ(engine->SetPartitionSize(c.partition), S_OK);
    }
    ASSERT_EQ(engine->Start(), S_OK);
    ASSERT_TRUE(NoticeLog::Get().WaitFor(Window(), COPY_NOTIFY_INSERT_DISC));
    const fs::path recorder = dir / (std::string("recorder-") + (c.partition != 0 ? "client" : "default"));
    fs::create_directories(recorder);
    UseDriveList("CD-R:" + std::to_string(c.discSectors - 1) + "=imagewriter:" + recorder.string());
    EXPECT_EQ(engine->Resume(), E_FAIL);
    UseDriveList("CD-R:" + std::to_string(c.discSectors) + "=imagewriter:" + recorder.string());
    EXPECT_EQ(engine->Resume(), S_OK);
    ASSERT_EQ(engine->Stop(), S_OK);
    NoticeLog::Get().WaitFinal(Window());
    engine.reset();
  }
}

// A drive of the machine, here from a stand-in drive table whose node is a
// cue sheet: it is listed under a letter beside the pseudo-drives, SetSource
// on its root reads its tracks, and a rip takes the drive: while another
// holder has it the copy fails (3) and nothing is ripped; once free, a rip
// reads it and gives it back.
TEST_F(CdEngineTest, MachineDrivesAreListedReadAndTaken) {
  const fs::path cue = cd_test::WriteImage(dir, "disc", ThreeTrackDisc());
  const fs::path recorder = dir / "recorder";
  fs::create_directories(recorder);
  UseDriveList("CD-R=imagewriter:" + recorder.string());
  CDroskCdxDeviceMgr::UseDriveNodes(std::vector<OpticalNode>{{cue.string(), "Stand-in Drive"}});
  struct Restore {
    ~Restore() { CDroskCdxDeviceMgr::UseDriveNodes(std::nullopt); }
  } restore;
  char letter = 0;
  bool pseudoDrive = false;
  {
    const CDroskCdxDeviceMgr devices;
    for (int i = 0; i < devices.DeviceTot(); ++i) {
      CDroskCdxDeviceInfo info;
      ASSERT_TRUE(devices.DeviceGet(i, &info));
      if (info.machineDrive) {
        letter = info.letter;
        EXPECT_EQ(info.path, cue.string());
        EXPECT_EQ(info.product, "Stand-in Drive");
        EXPECT_TRUE(info.ReaderCD());
      } else if (info.letter == 'Z') {
        pseudoDrive = true;
      }
    }
  }
  ASSERT_GE(letter, 'D');
  EXPECT_LT(letter, 'Z');
  EXPECT_TRUE(pseudoDrive);
  const std::string root = std::string(1, letter) + ":\\";
  const fs::path out = dir / "out";
  fs::create_directories(out);
  auto prepare = [&] {
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR(root)), S_OK);
    ULONG titles = 0;
    ASSERT_EQ(engine->GetTitleCount(&titles), S_OK);
    EXPECT_EQ(titles, 3u);
    ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
    ASSERT_EQ(engine->SetOption(0x200, TRUE), S_OK);
  };
  {
    const int held = ::open(cue.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_EQ(engine->Start(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
    engine.reset();
    ::close(held);
  }
  EXPECT_TRUE(FilesUnder(out, ".wav").empty());
  window = NextWindow();
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_EQ(engine->Start(), S_OK);
  EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
  engine.reset();
  EXPECT_EQ(FilesUnder(out, ".wav").size(), 3u);
  const int after = ::open(cue.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(after, 0);
  EXPECT_EQ(::flock(after, LOCK_EX | LOCK_NB), 0);  // given back
  ::close(after);
}

// One name for the rips and the audio CD copy control: the client's (with
// '/' made '-'), else the CD-Text title, else none ("_00.wav").
TEST_F(CdEngineTest, RipNames) {
  cd_test::Disc plain = ThreeTrackDisc();
  plain.title.clear();
  plain.performer.clear();
  const struct {
    const char* what;
    cd_test::Disc disc;
    const char* clientName;
    const char* ripName;
  } cases[] = {
      {"client's", ThreeTrackDisc(), "Mix/Tape\x01", "Mix-Tape-"},
      {"CD-Text", ThreeTrackDisc(), nullptr, "Harbour Songs"},
      {"none", plain, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window = NextWindow();
    const fs::path out = dir / (std::string("out_") + c.what);
    fs::create_directories(out);
    UseDisc(c.disc);
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    if (c.clientName != nullptr) engine->SetDiscVolumeName(CComBSTR(c.clientName));
    EXPECT_EQ(engine->RipName(), c.ripName);
    ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
    ASSERT_EQ(engine->SetOption(0x200, TRUE), S_OK);
    ASSERT_EQ(engine->Start(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED) << ::testing::PrintToString(Folded());
    const auto files = FilesUnder(out, ".wav");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].filename().string(), std::string(c.ripName) + "_00.wav");
  }
}

// Start with the audio CD option and a CD target in another drive copies
// disc to disc: the selected tracks' samples onto the recorder's next disc
// with the album's CD-Text; the thread always ends 34, 12, 14, 19 (a
// failure before them is the first final code).
TEST_F(CdEngineTest, DirectCopyToAnotherDrive) {
  const fs::path out = dir / "recorder";
  fs::create_directories(out);
  const fs::path cue = UseDisc(ThreeTrackDisc(), "CD-R=imagewriter:" + out.string());
  const std::string bin = audio_copy_test::ReadFile(dir / "disc.bin");
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("y:\\")), S_OK);
  ASSERT_EQ(engine->SetOption(0x100, TRUE), S_OK);
  ASSERT_EQ(engine->MarkTitle(2, TRUE), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
  engine.reset();
  EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_CD_READ_PROGRESS, COPY_NOTIFY_CD_READ_DONE,
                                                  COPY_NOTIFY_WRITE_STARTED, COPY_NOTIFY_WRITE_DONE,
                                                  COPY_NOTIFY_SUCCEEDED}));
  const std::string copy = audio_copy_test::ReadFile(out / "disc1.bin");
  ASSERT_EQ(copy.size(), (150u + 90u) * 2352u);
  EXPECT_TRUE(copy.substr(0, 150 * 2352) == bin.substr(0, 150 * 2352));
  EXPECT_TRUE(copy.substr(150 * 2352) == bin.substr((150 + 225) * 2352, 90 * 2352));
  const std::string info =
      audio_copy_test::Capture("cd-info --no-header --no-device-info --cue-file " + audio_copy_test::Quoted(out / "disc1.cue") + " 2>&1");
  EXPECT_NE(info.find("Harbour Songs"), std::string::npos) << info;
  EXPECT_NE(info.find("Anchor"), std::string::npos) << info;

  // The source's disc gone after SetSource: 3 first, then the closing codes.
  window = NextWindow();
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR("Y:\\")), S_OK);
  ASSERT_EQ(engine->SetOption(0x100, TRUE), S_OK);
  fs::remove(cue);
  ASSERT_EQ(engine->StartEx(), S_OK);
  EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
  EXPECT_EQ(engine->StartEx(), S_FALSE);
  engine.reset();
  EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_FAILED, COPY_NOTIFY_CD_READ_DONE, COPY_NOTIFY_WRITE_STARTED,
                                                  COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_SUCCEEDED}));
}

// A drive of the machine as the direct copy's target (a stand-in drive
// table whose node is a file, which libburn takes as a `stdio:` drive): the
// tracks are read and handed to libburn, which writes audio onto CD media
// alone and refuses this drive, so the copy fails (3) with the reason in
// words, the drive's file is left as it was and the work folder is gone.
TEST_F(CdEngineTest, DirectCopyToAMachineDriveGoesThroughLibburn) {
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const std::string oldTmp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  // The user's own temporary folder below TMPDIR, where the rips and the
  // burn's work folder go.
  const fs::path work = GetTempPath();
  UseDisc(ThreeTrackDisc());
  const struct {
    const char* what;
    std::string content;
    const char* reason;
  } cases[] = {
      {"blank", "", "audio track prohibited"},
      {"holding bytes", std::string(64 * 2048, 'd'), "audio track prohibited"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window = NextWindow();
    const fs::path node = dir / "drive.img";
    std::ofstream(node, std::ios::binary | std::ios::trunc) << c.content;
    CDroskCdxDeviceMgr::UseDriveNodes(std::vector<OpticalNode>{{node.string(), "Stand-in Writer"}});
    struct Restore {
      ~Restore() { CDroskCdxDeviceMgr::UseDriveNodes(std::nullopt); }
    } restore;
    char letter = 0;
    {
      const CDroskCdxDeviceMgr devices;
      for (int i = 0; i < devices.DeviceTot(); ++i) {
        CDroskCdxDeviceInfo info;
        if (devices.DeviceGet(i, &info) && info.machineDrive) {
          letter = info.letter;
          EXPECT_TRUE(info.WriterCD());
        }
      }
    }
    ASSERT_GE(letter, 'D');
    MakeEngine();
    ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
    ASSERT_EQ(engine->SetTarget(CComBSTR(std::string(1, letter) + ":\\")), S_OK);
    ASSERT_EQ(engine->SetOption(0x100, TRUE), S_OK);
    ASSERT_EQ(engine->StartEx(), S_OK);
    EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED) << ::testing::PrintToString(Folded());
    engine->Stop();
    const std::string reason = engine->WriteFailure();
    engine.reset();
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_TRUE(audio_copy_test::ReadFile(node) == c.content);
    EXPECT_TRUE(fs::is_empty(work));
    // The tracks were all read before the write was asked for.
    const std::vector<std::uint32_t> folded = Folded();
    ASSERT_FALSE(folded.empty());
    EXPECT_EQ(folded.front(), COPY_NOTIFY_CD_READ_PROGRESS);
  }
  ::setenv("TMPDIR", oldTmp.c_str(), 1);
}

// A bitrate the audio CD copy control refuses fails the copy at the
// hand-over (the rate is given before the split size and checked).
TEST_F(CdEngineTest, RefusedBitrateFailsTheHandOver) {
  UseDisc(ThreeTrackDisc());
  const fs::path out = dir / "out";
  fs::create_directories(out);
  MakeEngine();
  ASSERT_EQ(engine->SetSource(CComBSTR("Z:\\")), S_OK);
  ASSERT_EQ(engine->SetTarget(CComBSTR(out.string())), S_OK);
  ASSERT_EQ(engine->SetOption(0x800, TRUE), S_OK);
  ASSERT_EQ(engine->SetBitrate(0, 0, 12345), S_OK);
  ASSERT_EQ(engine->Start(), S_OK);
  EXPECT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED) << ::testing::PrintToString(Folded());
  engine->Stop();
  const std::string staging = engine->StagingFolder();
  engine.reset();
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(FilesUnder(out, ".mp3").empty());
}
