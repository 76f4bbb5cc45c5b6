// Disc writing of an audio CD copy job through the burn engine made by
// class id: audio discs to the image recorder under a letter (cue/bin read
// back by libcdio), MP3 data discs to a stdio: pseudo-drive (ISO read by
// isoinfo and xorriso), the disc change, Stop and Pause, and every checked
// engine call failing in a scripted engine.

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "components/burnengine/tallyra_engine.h"
#include "components/burnengine/tallyra_unimplemented.h"
#include "libs/cdaudio/cd_copy_job.h"
#include "libs/cdaudio/tests/audio_copy_fixtures.h"
#include "platform/com/com_runtime.h"
#include "testing/class_registration.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace audio_copy_test;

// An engine whose answers a test scripts: one recorder 'Y', a write that
// stays busy until released or ends at once, and a chosen call failing.
class CScriptedEngine : public CTallyraTestEngine {
 public:
  // The first record is written whatever the count, so the caller must give room for at least one.
  // Drive Y goes in the second slot only if the count passed in allows it: a count of 1 gets the
  // blank record alone, a count of 2 or more gets both and comes back as 2.
  HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override {
    records[0] = TallyraRecorderRecord{};
    if (*count > 1) {
      records[1] = TallyraRecorderRecord{};
      records[1].key = 'Y';
      records[1].capabilities = 0x2;
    }
    *count = std::min(*count, 2);
    return S_OK;
  }
  // The number given to Call is what a test puts in failSlot to make this call fail. The logged
  // text holds the arguments as decimal numbers, so a drive key of 'Y' shows up as 89.
  HRESULT BeginAudio(std::uint32_t key) override { return Call("BeginAudio " + std::to_string(key), 40); }
  HRESULT AddAudioTrack(BSTR path, int pause, int*) override {
    return Call("AddAudioTrack " + BstrToUtf8(path) + " " + std::to_string(pause), 44);
  }
  HRESULT BurnAudio(std::uint32_t flags, int speed) override {
    return Call("BurnAudio " + std::to_string(flags) + " " + std::to_string(speed), 41);
  }
  HRESULT EndAudio() override { return Call("EndAudio", 43); }
  // The parameter fs hides the namespace alias of the same name inside this function. The work
  // folder is logged only as given or null, which keeps a run-dependent path out of the expected
  // text.
  HRESULT BeginData(std::uint32_t key, BSTR label, std::uint32_t fs, int imported, BSTR work) override {
    return Call("BeginData " + std::to_string(key) + " " + BstrToUtf8(label) + " " + std::to_string(fs) + " " +
                    std::to_string(imported) + " " + (work ? "work" : "null"),
                32);
  }
  // Only the file name of the source path is logged, so the expected line does not depend on the
  // temporary folder of the run.
  HRESULT AddDataFile(BSTR disc, BSTR path, BSTR shortName) override {
    return Call("AddDataFile " + BstrToUtf8(disc) + " " + fs::path(BstrToUtf8(path)).filename().string() + " " +
                    (shortName ? "short" : "null"),
                38);
  }
  // The out value is set before the scripted result is chosen, so it is defined on failure too,
  // and a null pointer is accepted.
  HRESULT BurnData(std::uint32_t flags, int speed, int* out) override {
    if (out) *out = 0;
    return Call("BurnData " + std::to_string(flags) + " " + std::to_string(speed), 33);
  }
  HRESULT EndData() override { return Call("EndData", 36); }
  // Busy is looked at before failWrite, so a write that is to fail still reads as running until
  // busy is cleared. With the default total the answer is 30 of 60 blocks. These reads are counted
  // in polls and kept out of calls, because their number depends on timing and would make the call
  // list impossible to compare.
  HRESULT GetStatus(TallyraStatus* status) override {
    std::lock_guard<std::mutex> lock(mutex);
    *status = TallyraStatus{};
    status->state = busy ? kTallyraRunning : (failWrite ? kTallyraFailed : kTallyraFinished);
    status->blocksWritten = 30;
    status->blocksTotal = total;
    ++polls;
    return S_OK;
  }

  // Logs the line before deciding the result, so a call that fails is in the list as well. The
  // slots passed in run from 32 to 44, so a failSlot of 0 matches none of them. The mutex is not
  // recursive: a method that already holds it must not come here.
  HRESULT Call(const std::string& line, int slot) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(line);
    return slot == failSlot ? E_FAIL : S_OK;
  }
  // Returns a copy made under the lock, so a test can compare it while the job's worker may still
  // be adding lines.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  int Polls() {
    std::lock_guard<std::mutex> lock(mutex);
    return polls;
  }
  void SetBusy(bool value) {
    std::lock_guard<std::mutex> lock(mutex);
    busy = value;
  }

  // Guards the log, the busy flag and the poll count, which the test thread and the job's worker
  // both touch. The tests write the script fields directly, before Start or once a run has
  // completed.
  std::mutex mutex;
  std::vector<std::string> calls;
  int failSlot = 0;
  bool failWrite = false;
  bool busy = false;
  // A test sets this to 0 to stand for a write whose size is not known; the job must then report 0
  // percent and not divide by it.
  std::uint32_t total = 60;
  int polls = 0;
};

// The class object of CLSID_Tallyra in this process: the real engine, or
// the scripted one a test set.
CScriptedEngine* g_scripted = nullptr;

// Made right after a scripted engine of a test's scope: the job lets go of
// the engine before the engine goes, whichever way the scope ends.
class CScriptedEngineScope {
 public:
  // The job is held by reference because it does not exist yet here: MakeJob fills the same
  // pointer later, and that later job is the one to be released.
  CScriptedEngineScope(CScriptedEngine& engine, CComPtr<CCDCopyJob>& job) : m_job(job) { g_scripted = &engine; }
  // Locals are destroyed in reverse order, so this runs while the engine declared before it is
  // still alive. A test that has already released the job itself loses nothing, as releasing an
  // empty CComPtr does nothing.
  ~CScriptedEngineScope() {
    m_job.Release();
    g_scripted = nullptr;
  }
  CScriptedEngineScope(const CScriptedEngineScope&) = delete;
  CScriptedEngineScope& operator=(const CScriptedEngineScope&) = delete;

 private:
  CComPtr<CCDCopyJob>& m_job;
};

// Looks at g_scripted at each creation, not at registration, so one registration serves all the
// tests: setting or clearing the pointer decides what the next job gets.
class CEngineFactory final : public CComObjectBase<CEngineFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    if (g_scripted) {
      // The caller receives a reference of its own, as COM asks of an out pointer. The engine is a
      // local of the test, so that reference has to be given back before the test's scope ends.
      g_scripted->AddRef();
      *out = static_cast<ITallyra*>(g_scripted);
      return S_OK;
    }
    return CTallyraEngine::Create(riid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The static is built on the first call and lives until the process ends, so calling this from
// each SetUp registers the class once.
void RegisterEngineFactory() {
  static const CTestClassRegistration registration(CLSID_Tallyra, CEngineFactory::Make().Get());
}

// Gives each test its own folder tree, settings folders and notification handle. A test writes
// tracks into source, calls MakeJob, starts the job and then follows it through the notices logged
// under its handle; what was written is checked in images or in the scripted engine's call list.
class AudioBurnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("audio-burn");
    source = dir / "rips";
    images = dir / "images";
    fs::create_directories(source);
    fs::create_directories(images);
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    RegisterEngineFactory();
    // The handle is a made-up number that serves only as the key of the notice log. Tests that run
    // several jobs take a new one for each, so that a final notice of the previous job is not
    // taken for one of the next.
    window = reinterpret_cast<HWND>(++s_window);
  }
  // The job goes first, since it may still hold the engine and files in the folder removed at the
  // end.
  void TearDown() override {
    job.Release();
    g_scripted = nullptr;
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  // A job on `recorders` (CORVALA_EXTRA_RECORDERS), writing to `target`.
  void MakeJob(const std::string& recorders, const char* target, AUDIOCD_COPYOPTION output, double splitTime,
               std::uint32_t flags = 0) {
    ::setenv("CORVALA_EXTRA_RECORDERS", recorders.c_str(), 1);
    job = CCDCopyJob::Make();
    // Sends the notices to the log, as the handle given below belongs to no real window.
    job->UsePoster(NoticeLog::Poster());
    ASSERT_EQ(job->SetSourcePath(CComBSTR(source.string())), S_OK);
    ASSERT_EQ(job->SetTargetPath(CComBSTR(target)), S_OK);
    ASSERT_EQ(job->SetVolumeName(CComBSTR("Vol")), S_OK);
    ASSERT_EQ(job->SetNotifyWindow(window), S_OK);
    ASSERT_EQ(job->SetOption(output, 1), S_OK);
    // Flags may be several options joined by OR and set in one call. With 0 the call is left out
    // and only the output kind is set.
    if (flags) {
      ASSERT_EQ(job->SetOption(static_cast<AUDIOCD_COPYOPTION>(flags), 1), S_OK);
    }
    ASSERT_EQ(job->SetSplitTime(splitTime), S_OK);
    // Init comes after the settings above. Tests that need a bitrate or a split size set them on
    // the returned job, before Start.
    ASSERT_EQ(job->Init(), S_OK);
  }
  std::uintptr_t Window() const { return reinterpret_cast<std::uintptr_t>(window); }
  std::vector<std::uint32_t> Codes() { return NoticeLog::Get().Codes(Window()); }
  bool WaitFor(std::uint32_t code) { return NoticeLog::Get().WaitFor(Window(), code); }
  // The codes with runs of progress folded into one 13.
  std::vector<std::uint32_t> Folded() {
    // How many progress notices arrive depends on timing, so exact lists can be compared only
    // after folding: 12, 13, 13, 13, 14, 14 becomes 12, 13, 14, 14. Other codes keep their
    // repeats, because the number of 14s matters.
    std::vector<std::uint32_t> folded;
    for (std::uint32_t code : Codes()) {
      if (code == COPY_NOTIFY_WRITE_PROGRESS && !folded.empty() && folded.back() == code) continue;
      folded.push_back(code);
    }
    return folded;
  }

  // Shared by the whole process and never set back, so no two jobs get the same handle: the first
  // is 0x9001, the next 0x9002.
  static inline std::uintptr_t s_window = 0x9000;
  fs::path dir, source, images;
  CComPtr<CCDCopyJob> job;
  HWND window = nullptr;
};

// The audio of track `number` of a cue sheet, from its first sector on.
std::string CueTrackBytes(const fs::path& cue, int number, std::size_t bytes) {
  CdIo_t* cdio = cdio_open(cue.c_str(), DRIVER_BINCUE);
  if (!cdio) return {};
  const lsn_t start = cdio_get_track_lsn(cdio, static_cast<track_t>(number));
  // Rounds up to whole sectors of 2352 bytes, as the library reads nothing smaller. For 4.5 s,
  // 793,800 bytes are 337.5 sectors, so 338 are read and the surplus is cut off at the return.
  const auto sectors = static_cast<std::uint32_t>((bytes + CDIO_CD_FRAMESIZE_RAW - 1) / CDIO_CD_FRAMESIZE_RAW);
  std::string read(static_cast<std::size_t>(sectors) * CDIO_CD_FRAMESIZE_RAW, '\0');
  const bool ok = cdio_read_audio_sectors(cdio, read.data(), start, sectors) == DRIVER_OP_SUCCESS;
  cdio_destroy(cdio);
  // A failed read gives an empty string, which cannot equal the tone a test expects, so the
  // comparison fails without a separate error path.
  return ok ? read.substr(0, bytes) : std::string();
}

// The same through libcdio-paranoia, as the program's ripper reads a disc.
std::string ParanoiaTrackBytes(const fs::path& cue, int number, std::size_t bytes) {
  CdIo_t* cdio = cdio_open(cue.c_str(), DRIVER_BINCUE);
  if (!cdio) return {};
  std::string read;
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  // Zero means the drive was opened. When a step fails the function falls through to the cleanup
  // with nothing read.
  if (drive && cdio_cddap_open(drive) == 0) {
    if (cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive)) {
      cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL);
      cdio_paranoia_seek(paranoia, cdio_cddap_track_firstsector(drive, static_cast<track_t>(number)), SEEK_SET);
      // Each read yields one sector of 2352 bytes, so the last one may go past the wanted length;
      // the return trims it. A null result ends the loop, which would otherwise never finish on an
      // unreadable track.
      while (read.size() < bytes) {
        const std::int16_t* samples = cdio_paranoia_read(paranoia, nullptr);
        if (!samples) break;
        read.append(reinterpret_cast<const char*>(samples), CDIO_CD_FRAMESIZE_RAW);
      }
      cdio_paranoia_free(paranoia);
    }
  }
  // This variant closes the drive but leaves the cdio handle open, so the destroy below is its one
  // release. The plain close would free it too, and it would then be freed twice.
  if (drive) cdio_cddap_close_no_free_cdio(drive);
  cdio_destroy(cdio);
  return read.size() >= bytes ? read.substr(0, bytes) : std::string();
}

// Gives -1 when the sheet cannot be opened, which differs from any count a test expects.
int CueTrackCount(const fs::path& cue) {
  CdIo_t* cdio = cdio_open(cue.c_str(), DRIVER_BINCUE);
  if (!cdio) return -1;
  const int count = cdio_get_num_tracks(cdio);
  cdio_destroy(cdio);
  return count;
}

TEST_F(AudioBurnTest, OneAudioDiscToTheImageRecorder) {
  WriteWav(source / "Vol_1.wav", {3, 1, false, false});
  WriteWav(source / "Vol_2.wav", {4.5, 2, false, true});
  MakeJob("CD-R=imagewriter:" + images.string(), "Z:", OPTION_AUDIOCD, 4440);
  ASSERT_EQ(job->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
  EXPECT_EQ(job->WaitForComplete(1), S_OK);
  // 12, progress, 13 (100), 14, 14, 19.
  EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_WRITE_STARTED, COPY_NOTIFY_WRITE_PROGRESS,
                                                  COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_WRITE_DONE,
                                                  COPY_NOTIFY_SUCCEEDED}));
  const std::vector<Notice> notices = NoticeLog::Get().Of(Window());
  ASSERT_GE(notices.size(), 3u);
  EXPECT_EQ(notices[notices.size() - 4].value, 100u);
  const fs::path cue = images / "disc1.cue";
  ASSERT_TRUE(fs::exists(cue));
  ASSERT_EQ(CueTrackCount(cue), 2);
  // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which would print both strings on a
  // mismatch, here 529,200 bytes each.
  EXPECT_TRUE(CueTrackBytes(cue, 1, 3 * kCdBytesPerSecond) == ToneBytes(1, 0, 3 * kCdBytesPerSecond));
  EXPECT_TRUE(CueTrackBytes(cue, 2, 9 * kCdBytesPerSecond / 2) == ToneBytes(2, 0, 9 * kCdBytesPerSecond / 2));
}

TEST_F(AudioBurnTest, TwoDiscsWaitForStartBetweenThem) {
  WriteWav(source / "Vol_1.wav", {25, 1, false, false});
  WriteWav(source / "Vol_2.wav", {25, 2, false, false});
  // 13 s of room for track 2: its first 11 s close disc 1, the other 14 s make disc 2.
  MakeJob("CD-R=imagewriter:" + images.string(), "Z:", OPTION_AUDIOCD, 40);
  ASSERT_EQ(job->Start(), S_OK);
  ASSERT_TRUE(WaitFor(COPY_NOTIFY_INSERT_DISC));
  // The worker waits for the client: no second disc yet.
  EXPECT_FALSE(fs::exists(images / "disc2.cue"));
  // One 14 only before the insert notice, where the end of a whole job brings two.
  EXPECT_EQ(Folded(), (std::vector<std::uint32_t>{COPY_NOTIFY_WRITE_STARTED, COPY_NOTIFY_WRITE_PROGRESS,
                                                  COPY_NOTIFY_WRITE_DONE, COPY_NOTIFY_INSERT_DISC}));
  ASSERT_EQ(job->Start(), S_OK);  // the new blank disc is in
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
  ASSERT_EQ(CueTrackCount(images / "disc1.cue"), 2);
  ASSERT_EQ(CueTrackCount(images / "disc2.cue"), 1);
  // Each track of the discs holds its piece's samples.
  EXPECT_TRUE(CueTrackBytes(images / "disc1.cue", 1, 25 * kCdBytesPerSecond) == ToneBytes(1, 0, 25 * kCdBytesPerSecond));
  EXPECT_TRUE(CueTrackBytes(images / "disc1.cue", 2, 11 * kCdBytesPerSecond) == ToneBytes(2, 0, 11 * kCdBytesPerSecond));
  // Track numbers start again at 1 on the second disc. The tone offset counts sample frames, not
  // bytes: the second piece begins 11 s into the track, at frame 485,100, and its 14 s with the
  // first 11 s make up the full 25 s.
  EXPECT_TRUE(CueTrackBytes(images / "disc2.cue", 1, 14 * kCdBytesPerSecond) ==
              ToneBytes(2, 11 * 44100, 14 * kCdBytesPerSecond));
  EXPECT_TRUE(ParanoiaTrackBytes(images / "disc1.cue", 2, 11 * kCdBytesPerSecond) ==
              ToneBytes(2, 0, 11 * kCdBytesPerSecond));
  // The job closed: its pieces are gone, the ripped tracks stay.
  EXPECT_TRUE(fs::exists(source / "Vol_2.wav"));
  EXPECT_FALSE(fs::exists(source / "Vol_2_1.wav"));
}

TEST_F(AudioBurnTest, StopAtTheDiscChangeFailsTheJob) {
  struct Case {
    std::uint32_t flags;
    bool sourceLeft;
  };
  // The two runs differ in OPTION_CANRETRY alone, so the fate of the source folder can be put down
  // to that flag.
  for (const Case& c : {Case{OPTION_TEMPSOURCE, false}, Case{OPTION_TEMPSOURCE | OPTION_CANRETRY, true}}) {
    SCOPED_TRACE(c.flags);
    // The first run ends with the source folder deleted, so it has to be made again for the
    // second.
    fs::create_directories(source);
    WriteWav(source / "Vol_1.wav", {25, 1, true, false});
    WriteWav(source / "Vol_2.wav", {25, 2, true, false});
    CScriptedEngine engine;
    const CScriptedEngineScope scope(engine, job);
    window = reinterpret_cast<HWND>(++s_window);
    MakeJob("", "Y:", OPTION_AUDIOCD, 30, c.flags);
    ASSERT_EQ(job->Start(), S_OK);
    ASSERT_TRUE(WaitFor(COPY_NOTIFY_INSERT_DISC));
    // The worker is waiting for a disc here and writes nothing. Stop in this state ends the job
    // with the failed code, whereas Stop during a write ends it with the stopped code, as the next
    // test shows.
    ASSERT_EQ(job->Stop(), S_OK);
    ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
    EXPECT_EQ(job->WaitForComplete(1), S_OK);
    EXPECT_EQ(Codes().back(), COPY_NOTIFY_FAILED);
    // A temporary source goes with the Close of a failed job, unless it may be retried.
    EXPECT_EQ(fs::exists(source), c.sourceLeft);
    job.Release();
    g_scripted = nullptr;
  }
}

TEST_F(AudioBurnTest, StopWhileWritingOrPausedKeepsTheFiles) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    WriteWav(source / "Vol_1.wav", {5, 1, true, false});
    CScriptedEngine engine;
    // Nothing in this test clears busy, so the write never ends by itself and Stop is the one way
    // out.
    engine.busy = true;
    engine.total = 0;  // no units known: 0 percent
    const CScriptedEngineScope scope(engine, job);
    window = reinterpret_cast<HWND>(++s_window);
    MakeJob("", "Y:", OPTION_AUDIOCD, 4440, OPTION_TEMPSOURCE);
    ASSERT_EQ(job->Start(), S_OK);
    // Waiting for progress makes sure that the write has begun and its status is being read before
    // Pause or Stop is called.
    ASSERT_TRUE(WaitFor(COPY_NOTIFY_WRITE_PROGRESS));
    if (paused) {
      ASSERT_EQ(job->Pause(), S_OK);
      const int polls = engine.Polls();
      // A paused job reads no status; Stop still ends it.
      EXPECT_FALSE(NoticeLog::Get().WaitFor(Window(), COPY_NOTIFY_STOPPED, std::chrono::seconds(2)));
      // The wait above doubles as two seconds in which a job that ignored Pause would go on
      // polling. One more read is allowed for, as the worker may have been in the middle of a
      // round when Pause came.
      EXPECT_LE(engine.Polls(), polls + 1);
    }
    ASSERT_EQ(job->Stop(), S_OK);
    ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_STOPPED);
    EXPECT_EQ(job->WaitForComplete(1), S_OK);
    // Entry 0 is the start notice, so entry 1 is the first progress, with 0 percent for a total of
    // 0.
    EXPECT_EQ(NoticeLog::Get().Of(Window())[1], (Notice{Window(), COPY_NOTIFY_WRITE_PROGRESS, 0}));
    EXPECT_TRUE(fs::exists(source / "Vol_1.wav"));  // nothing deleted after 20
    job.Release();
    g_scripted = nullptr;
  }
}

TEST_F(AudioBurnTest, CallsOnTheEngineAndEachFailure) {
  WriteWav(source / "Vol_1.wav", {5, 1, true, false});
  struct Case {
    AUDIOCD_COPYOPTION output;
    int failSlot;
    bool failWrite;
  };
  // A slot makes the matching engine call fail; failWrite lets the calls succeed but has the
  // status report a failed write. The two rows with slot 0 and no failWrite are the successful
  // runs, one for each kind of disc. WAV output is written as a data disc, hence its slots in the
  // thirties.
  const Case cases[] = {
      {OPTION_AUDIOCD, 0, false}, {OPTION_AUDIOCD, 40, false}, {OPTION_AUDIOCD, 41, false},
      {OPTION_AUDIOCD, 43, false}, {OPTION_AUDIOCD, 0, true},  {OPTION_WAV, 32, false},
      {OPTION_WAV, 33, false},     {OPTION_WAV, 36, false},     {OPTION_WAV, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.output) + " slot " + std::to_string(c.failSlot) + (c.failWrite ? " write" : ""));
    CScriptedEngine engine;
    engine.failSlot = c.failSlot;
    engine.failWrite = c.failWrite;
    const CScriptedEngineScope scope(engine, job);
    window = reinterpret_cast<HWND>(++s_window);
    MakeJob("", "Y:", c.output, 4440, OPTION_CANRETRY);
    ASSERT_EQ(job->Start(), S_OK);
    const bool fails = c.failSlot != 0 || c.failWrite;
    ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), fails ? COPY_NOTIFY_FAILED : COPY_NOTIFY_SUCCEEDED);
    EXPECT_EQ(job->WaitForComplete(1), S_OK);
    if (!fails) {
      const std::string path = (source / "Vol_1.wav").string();
      // This pins both arguments and order: begin, add, burn, end. The 89 is the character code of
      // drive letter Y, and the label Vol_1 is the volume name Vol with a number added. A change
      // in what the job passes to the engine has to be made here too.
      const std::vector<std::string> expected =
          c.output == OPTION_AUDIOCD
              ? std::vector<std::string>{"BeginAudio 89", "AddAudioTrack " + path + " 150", "BurnAudio 512 0", "EndAudio"}
              : std::vector<std::string>{"BeginData 89 Vol_1 2 0 null", "AddDataFile /Vol_1.wav Vol_1.wav null",
                                         "BurnData 1032 0", "EndData"};
      EXPECT_EQ(engine.Calls(), expected);
    }
    job.Release();
    g_scripted = nullptr;
  }
}

TEST_F(AudioBurnTest, RetryRunsTheSamePlanAgain) {
  WriteWav(source / "Vol_1.wav", {25, 1, true, false});
  WriteWav(source / "Vol_2.wav", {25, 2, true, false});
  CScriptedEngine engine;
  // Slot 41 is BurnAudio, so the first run has already added its tracks when it fails, and they
  // stay in the call list checked at the end.
  engine.failSlot = 41;  // the first burn fails
  const CScriptedEngineScope scope(engine, job);
  MakeJob("", "Y:", OPTION_AUDIOCD, 40, OPTION_CANRETRY);
  ASSERT_EQ(job->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
  EXPECT_EQ(job->WaitForComplete(1), S_OK);
  // Track 2 was cut; its pieces stay beside it for the retry.
  EXPECT_TRUE(fs::exists(source / "Vol_2_1.wav"));
  EXPECT_TRUE(fs::exists(source / "Vol_2_2.wav"));
  // The first run has completed by now, so the script can be changed without the worker reading
  // it. The same job is then started again with no new Init, which is what makes it a retry.
  engine.failSlot = 0;
  // A new handle, as the log still holds the failed notice of the first run under the old one.
  window = reinterpret_cast<HWND>(++s_window);
  ASSERT_EQ(job->SetNotifyWindow(window), S_OK);
  ASSERT_EQ(job->Start(), S_OK);
  ASSERT_TRUE(WaitFor(COPY_NOTIFY_INSERT_DISC));
  ASSERT_EQ(job->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
  EXPECT_EQ(job->WaitForComplete(1), S_OK);
  // The same three entries as planned the first time, none twice.
  std::vector<std::string> added;
  for (const std::string& call : engine.Calls()) {
    // Cuts the path out of the logged line: 14 characters for the call name with its space, and 4
    // at the end for the pause " 150", 18 in all.
    if (call.rfind("AddAudioTrack", 0) == 0) added.push_back(fs::path(call.substr(14, call.size() - 18)).filename());
  }
  // The first two entries come from the failed run, which got no further than disc 1. The other
  // three are the retry: the same two, then the second piece on disc 2.
  EXPECT_EQ(added, (std::vector<std::string>{"Vol_1.wav", "Vol_2_1.wav", "Vol_1.wav", "Vol_2_1.wav", "Vol_2_2.wav"}));
  EXPECT_FALSE(fs::exists(source / "Vol_2_1.wav"));  // closed after 19
}

TEST_F(AudioBurnTest, Mp3DiscToAStdioDriveAndAFailingDrive) {
  ASSERT_TRUE(MakeMp3(source / "Vol_1.mp3", 4, 128));
  ASSERT_TRUE(MakeMp3(source / "Vol_2.mp3", 3, 128));
  const fs::path iso = images / "disc.iso";
  std::ofstream(iso).close();  // an empty file: a blank disc
  MakeJob("CD-R=" + iso.string(), "Z:", OPTION_MP3, 0);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  // Far above what is needed: 7 s at 128,000 bit/s are about 112,000 bytes, so both tracks stay
  // whole on one disc.
  ASSERT_EQ(job->SetSplitSize(700ll * 1000 * 1000), S_OK);
  ASSERT_EQ(job->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_SUCCEEDED);
  EXPECT_EQ(job->WaitForComplete(1), S_OK);
  const std::string volume = Capture("isoinfo -d -i " + Quoted(iso));
  EXPECT_NE(volume.find("Volume id: Vol_1"), std::string::npos) << volume;
  // The -J option lists the Joliet names, where the file names keep their case and length. The
  // xorriso run below reads the same image with a second, independent tool.
  const std::string listing = Capture("isoinfo -l -J -i " + Quoted(iso));
  EXPECT_NE(listing.find("Vol_1.mp3"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Vol_2.mp3"), std::string::npos) << listing;
  const std::string found = Capture("xorriso -indev " + Quoted(iso) + " -find / -type f 2>/dev/null");
  EXPECT_NE(found.find("Vol_2.mp3"), std::string::npos) << found;
  // A drive that takes no byte: the job fails.
  job.Release();
  window = reinterpret_cast<HWND>(++s_window);
  // On Linux, /dev/full can be opened but answers each write with "no space left", so the failure
  // comes from the real engine's writing and not from a script.
  MakeJob("CD-R=/dev/full", "Z:", OPTION_MP3, 0, OPTION_CANRETRY);
  ASSERT_EQ(job->SetBitrate(128000), S_OK);
  ASSERT_EQ(job->Start(), S_OK);
  ASSERT_EQ(NoticeLog::Get().WaitFinal(Window()), COPY_NOTIFY_FAILED);
  EXPECT_EQ(job->WaitForComplete(1), S_OK);
}

}  // namespace
