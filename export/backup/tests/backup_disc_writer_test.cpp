// The backup disc writer on the burning engine: pseudo-drives (libburn
// stdio: drives on files) written and read back with xorriso, a disc with
// data erased first, cancels, image files; a scripted engine only for the
// recorder list's filter and for statuses a real write does not hold long
// enough to meet (lead-in, finalising, a stall).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "components/burnengine/tallyra_engine.h"
#include "components/burnengine/tallyra_unimplemented.h"
#include "export/backup/backup_disc_writer.h"
#include "idl/messages.h"
#include "platform/com/server.h"
#include "platform/ui/window/window.h"
#include "skin/pages/progress_window.h"
#include "testing/class_registration.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::CommandOutput;
using corvala::testing::HaveTool;
using corvala::testing::MakeTempDir;

namespace {

// ---- the engine: the real one, or the scripted one a test set ----------------------------------

class CScriptedEngine;
CScriptedEngine* g_scripted = nullptr;

class CEngineFactory final : public CComObjectBase<CEngineFactory, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT LockServer(BOOL) override { return S_OK; }
};

void RegisterEngineFactory() {
  static const CTestClassRegistration registration(CLSID_Tallyra, CEngineFactory::Make().Get());
}

// Answers the calls of a backup from a script: the recorder records, the
// disc, and one status per poll (the last one repeats). Abort turns the
// next status into "aborted". Calls are logged by name.
class CScriptedEngine : public CTallyraTestEngine {
 public:
  HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override {
    const int filled = std::min<int>(*count, static_cast<int>(recorders.size()));
    for (int i = 0; i < filled; ++i) records[i] = recorders[i];
    *count = filled;
    return S_OK;
  }
  HRESULT Open(std::uint32_t) override { return Log("Open", S_OK); }
  HRESULT DiscInfo(std::uint32_t, std::int32_t* values) override {
    std::fill(values, values + kTallyraDiscValues, 0);
    values[1] = blank ? 0 : 1;
    values[2] = blank ? 0 : 1;
    return S_OK;
  }
  HRESULT GetStatus(TallyraStatus* status) override {
    std::lock_guard<std::mutex> lock(mutex);
    *status = TallyraStatus{};
    if (aborted) {
      status->state = kTallyraAborted;
      return S_OK;
    }
    if (!statuses.empty()) {
      current = statuses.front();
      if (statuses.size() > 1) statuses.pop_front();
    }
    status->state = current;
    status->blocksWritten = ++polls;
    status->blocksTotal = stallAt != 0 && polls >= stallAt ? 0 : 100;
    if (stallAt != 0 && polls >= stallAt) status->blocksWritten = 0;  // nothing moves any more
    return S_OK;
  }
  HRESULT Abort() override {
    std::lock_guard<std::mutex> lock(mutex);
    aborted = true;
    log.push_back("Abort");
    return S_OK;
  }
  HRESULT Erase(std::uint32_t, int) override { return Log("Erase", eraseResult); }
  HRESULT BeginData(std::uint32_t, BSTR, std::uint32_t, int, BSTR) override { return Log("SetDiscParams", S_OK); }
  HRESULT AddDataFolder(BSTR, BSTR) override { return Log("AddFolder", S_OK); }
  HRESULT AddDataFile(BSTR, BSTR, BSTR) override { return Log("AddFile", S_OK); }
  HRESULT BurnData(std::uint32_t, int, int*) override { return Log("StartWrite", S_OK); }
  HRESULT WriteDataIso(BSTR, int*) override { return Log("WriteIsoImage", imageResult); }
  HRESULT WriteDataCdi(BSTR, int*) override { return Log("WriteImage", imageResult); }
  HRESULT EndData() override { return Log("End", S_OK); }
  HRESULT Tray(std::uint32_t, int) override { return Log("Tray", S_OK); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }
  int Count(const std::string& call) {
    const std::vector<std::string> calls = Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  std::vector<TallyraRecorderRecord> recorders;
  std::deque<std::uint32_t> statuses;
  bool blank = true;
  HRESULT eraseResult = S_OK;
  HRESULT imageResult = S_OK;
  int stallAt = 0;  // from this poll on the status stands still

 private:
  HRESULT Log(const char* call, HRESULT result) {
    std::lock_guard<std::mutex> lock(mutex);
    log.emplace_back(call);
    return result;
  }
  std::mutex mutex;
  std::vector<std::string> log;
  std::uint32_t current = 0;
  int polls = 0;
  bool aborted = false;
};

HRESULT CEngineFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  if (outer) return CLASS_E_NOAGGREGATION;
  if (g_scripted) {
    g_scripted->AddRef();
    *out = static_cast<ITallyra*>(g_scripted);
    return S_OK;
  }
  return CTallyraEngine::Create(riid, out);
}

TallyraRecorderRecord Recorder(char letter, std::uint32_t mask, const std::string& vendor = "V",
                               const std::string& model = "M") {
  TallyraRecorderRecord record{};
  record.key = static_cast<std::uint8_t>(letter);
  record.capabilities = mask;
  std::memcpy(record.product, model.data(), std::min(model.size(), sizeof(record.product)));
  std::memcpy(record.vendor, vendor.data(), std::min(vendor.size(), sizeof(record.vendor)));
  return record;
}

// ---- the window and the progress window the writer reports to -----------------------------------

class COwnerWindow : public CWindow {
 public:
  std::vector<LPARAM> results;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_EXPORT_BURN_DONE) {
      results.push_back(lParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// Records what the worker shows. While `pressing` holds, the user keeps
// pressing Esc: every position answers "cancelled". The user stops when
// the caption `releaseOn` comes (set before the write starts).
class CRecordingProgress : public CProgressWindow {
 public:
  CRecordingProgress() : CProgressWindow(nullptr) {}
  BOOL SetPos(DWORD current, DWORD total) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    positions.emplace_back(current, total);
    return pressing ? FALSE : TRUE;
  }
  BOOL Reset(std::string_view caption) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    captions.emplace_back(caption);
    if (!releaseOn.empty() && caption == releaseOn) pressing = false;
    return TRUE;
  }
  void ClearCancel() override { ++cleared; }

  std::vector<std::string> Captions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return captions;
  }
  std::pair<DWORD, DWORD> LastPosition() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return positions.empty() ? std::pair<DWORD, DWORD>{} : positions.back();
  }

  std::atomic<bool> pressing{false};
  std::string releaseOn;
  std::atomic<int> cleared{0};

 private:
  std::mutex m_mutex;
  std::vector<std::string> captions;
  std::vector<std::pair<DWORD, DWORD>> positions;
};

BackupWriterTimings FastTimings() {
  BackupWriterTimings timings;
  timings.discPoll = std::chrono::milliseconds(10);
  timings.imagePoll = std::chrono::milliseconds(5);
  timings.settle = std::chrono::milliseconds(20);
  return timings;
}

class DiscWriterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEngineFactory();
    dir = MakeTempDir("backup-disc");
    list = dir / "recorders.txt";
    std::ofstream(list).close();
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str(), 1);
    ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  }
  void TearDown() override {
    owner.DestroyWindow();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
  }

  // The writer's end as the owner learns it: the one result, after the
  // worker has gone and whatever else was posted has arrived.
  LPARAM WaitResult(CBackupDiscWriter& writer) {
    EXPECT_TRUE(PumpUntil([&] { return !owner.results.empty() && !writer.IsWorking(); }));
    PumpPending();
    EXPECT_EQ(owner.results.size(), 1u);
    return owner.results.empty() ? -1 : owner.results.front();
  }

  fs::path dir;
  fs::path list;
  COwnerWindow owner;
};

// ---- on the real engine -------------------------------------------------------------------------

class DiscWriterEngineTest : public DiscWriterFixture {
 protected:
  void SetUp() override {
    DiscWriterFixture::SetUp();
    if (!HaveTool("xorriso")) GTEST_SKIP() << "xorriso is needed to read the discs back";
    sources = dir / "media";
    fs::create_directories(sources);
    for (const char* name : {"beach.jpg", "party.mp4", "song.mp3", "letter.txt", "scene.mpg", "unknown.bin"}) {
      std::ofstream(sources / name) << "bytes of " << name << "\n";
    }
  }
  // A disc drive Z: of `medium` over `disc` (made blank when missing).
  void InsertDisc(const fs::path& disc, const std::string& medium = "CD-RW:20000") {
    if (!fs::exists(disc)) std::ofstream(disc).close();
    std::ofstream(list) << medium << "=" << disc.string() << "\n";
  }
  // Describes the disc in Z: as the Export dialog stages a backup: the
  // label, the folders, one file of each kind, a scene and an item the
  // library does not know (the root), and a file that has gone (skipped).
  void Stage(CBackupDiscWriter& writer, const std::string& label, const std::string& recorder = "Z:") {
    ASSERT_TRUE(writer.Init(owner.GetSafeHwnd()));
    writer.SetTimings(FastTimings());
    if (recorder.empty()) {
      writer.SelectImageRecorder();
    } else {
      writer.SetTarget(recorder);
    }
    ASSERT_TRUE(writer.SetDiscParams(label));
    ASSERT_TRUE(writer.CreateMediaFolders());
    const std::pair<const char*, int> files[] = {
        {"beach.jpg", 0}, {"party.mp4", 1}, {"song.mp3", 2}, {"letter.txt", 4}, {"scene.mpg", 3}, {"unknown.bin", 255}};
    for (const auto& [name, kind] : files) {
      ASSERT_TRUE(writer.AddFile((sources / name).string(), name, kind)) << name;
    }
    EXPECT_TRUE(writer.AddFile((sources / "gone.jpg").string(), nullptr, 0));
  }
  static std::string Find(const fs::path& disc) {
    return CommandOutput("xorriso -indev stdio:'" + disc.string() + "' -find / 2>/dev/null");
  }
  static std::string VolumeId(const fs::path& disc) {
    return CommandOutput("xorriso -indev stdio:'" + disc.string() + "' -pvd_info 2>/dev/null");
  }
  static const std::vector<std::string>& StagedPaths() {
    static const std::vector<std::string> paths = {
        "'/Picture'", "'/Video'", "'/Music'", "'/Document'", "'/Picture/beach.jpg'", "'/Video/party.mp4'",
        "'/Music/song.mp3'", "'/Document/letter.txt'", "'/scene.mpg'", "'/unknown.bin'"};
    return paths;
  }

  fs::path sources;
};

TEST_F(DiscWriterEngineTest, ABlankDiscIsWrittenEjectedAndReadsBackWithTheFoldersFilesAndLabel) {
  const fs::path disc = dir / "blank.img";
  InsertDisc(disc);
  CBackupDiscWriter writer;
  Stage(writer, "HOLIDAY");
  std::vector<BackupDriveRecord> drives;
  ASSERT_TRUE(writer.ListRecorders(&drives));
  ASSERT_EQ(drives.size(), 1u);  // the pseudo-drive; the image recorder is no drive
  EXPECT_EQ(drives[0].letter, 'Z');

  bool erasable = true;
  bool blank = false;
  ASSERT_TRUE(writer.GetDiscState(&erasable, &blank));
  EXPECT_TRUE(blank);
  EXPECT_FALSE(erasable);
  CRecordingProgress progress;
  ASSERT_TRUE(writer.StartDiscWrite(&progress));
  EXPECT_EQ(writer.GetPhase(), 1);
  EXPECT_EQ(WaitResult(writer), kBackupBurnComplete);
  EXPECT_EQ(progress.Captions(), std::vector<std::string>{"Burning"});

  // The disc left the drive (the pseudo-drive's tray moves the file).
  EXPECT_FALSE(fs::exists(disc));
  const fs::path ejected = disc.string() + ".ejected";
  ASSERT_TRUE(fs::exists(ejected));
  const std::string found = Find(ejected);
  for (const std::string& path : StagedPaths()) EXPECT_NE(found.find(path), std::string::npos) << path << found;
  EXPECT_EQ(found.find("gone.jpg"), std::string::npos);
  EXPECT_NE(VolumeId(ejected).find("Volume Id    : HOLIDAY"), std::string::npos) << VolumeId(ejected);
}

TEST_F(DiscWriterEngineTest, ADiscWithDataIsErasedWhenTheUserSaysYesAndKeptWhenNo) {
  // An earlier backup on the rewritable disc.
  const fs::path disc = dir / "rw.img";
  InsertDisc(disc);
  {
    CBackupDiscWriter writer;
    Stage(writer, "OLDBACKUP");
    CRecordingProgress progress;
    ASSERT_TRUE(writer.StartDiscWrite(&progress));
    ASSERT_EQ(WaitResult(writer), kBackupBurnComplete);
    fs::rename(disc.string() + ".ejected", disc);
    owner.results.clear();
  }
  fs::remove(sources / "song.mp3");
  std::ofstream(sources / "new.txt") << "new\n";

  // The Export dialog's disc check asks before the disc is erased.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    CBackupDiscWriter writer;
    Stage(writer, "NEWBACKUP");
    ASSERT_TRUE(writer.AddFile((sources / "new.txt").string(), nullptr, 4));
    ASSERT_TRUE(writer.OpenRecorder());
    bool erasable = false;
    bool blank = true;
    ASSERT_TRUE(writer.GetDiscState(&erasable, &blank));
    EXPECT_TRUE(erasable);
    EXPECT_FALSE(blank);
    if (!yes) {
      // No: nothing is written; the disc keeps the earlier backup.
      EXPECT_NE(VolumeId(disc).find("OLDBACKUP"), std::string::npos);
      EXPECT_NE(Find(disc).find("'/Music/song.mp3'"), std::string::npos);
      continue;
    }
    // Yes, and the user presses Esc while the disc is erased: refused, the
    // write follows.
    CRecordingProgress progress;
    progress.pressing = true;
    progress.releaseOn = "Burning";
    ASSERT_TRUE(writer.StartDiscWrite(&progress));
    EXPECT_EQ(writer.GetPhase(), 10);
    EXPECT_EQ(WaitResult(writer), kBackupBurnComplete);
    EXPECT_EQ(progress.Captions(), (std::vector<std::string>{"Erasing", "Burning"}));
    const fs::path ejected = disc.string() + ".ejected";
    ASSERT_TRUE(fs::exists(ejected));
    const std::string found = Find(ejected);
    EXPECT_NE(found.find("'/Document/new.txt'"), std::string::npos) << found;
    EXPECT_EQ(found.find("song.mp3"), std::string::npos) << found;  // the old session is gone
    EXPECT_NE(VolumeId(ejected).find("NEWBACKUP"), std::string::npos);
  }
}

TEST_F(DiscWriterEngineTest, CancellingTheWriteAbortsItAndReportsTheCancel) {
  // A large sparse file keeps the write going well past the cancel.
  const fs::path big = sources / "big.mpg";
  std::ofstream(big).close();
  fs::resize_file(big, 400ull << 20);
  const fs::path disc = dir / "dvd.img";
  InsertDisc(disc, "DVD+RW");
  CBackupDiscWriter writer;
  Stage(writer, "CANCELLED");
  ASSERT_TRUE(writer.AddFile(big.string(), nullptr, 1));
  CRecordingProgress progress;
  progress.pressing = true;
  ASSERT_TRUE(writer.StartDiscWrite(&progress));
  EXPECT_EQ(WaitResult(writer), kBackupBurnCancelled);
  EXPECT_TRUE(fs::exists(disc));  // a cancelled disc is not ejected
}

TEST_F(DiscWriterEngineTest, ImageFilesAreIsoByTheirExtensionInAnyCaseElseTheCdImage) {
  struct Case {
    const char* name;
    int formatFlag;  // as the Export dialog passes it
  };
  for (const Case& c : {Case{"backup.iso", 0}, Case{"BACKUP2.ISO", 0}, Case{"backup3.cdi", 1}}) {
    SCOPED_TRACE(c.name);
    owner.results.clear();
    CBackupDiscWriter writer;
    Stage(writer, "IMAGED", "");
    EXPECT_EQ(writer.GetDriveLetter(), 0);
    const fs::path image = dir / c.name;
    CRecordingProgress progress;
    std::int32_t value = 0;
    ASSERT_TRUE(writer.StartImageWrite(&progress, c.formatFlag, image.string(), &value));
    EXPECT_EQ(WaitResult(writer), kBackupBurnComplete);
    EXPECT_EQ(progress.Captions(), std::vector<std::string>{"Write to Image File"});
    EXPECT_EQ(progress.LastPosition(), (std::pair<DWORD, DWORD>{100, 100}));
    ASSERT_TRUE(fs::exists(image));
    if (c.formatFlag == 0) {
      const std::string found = Find(image);
      for (const std::string& path : StagedPaths()) EXPECT_NE(found.find(path), std::string::npos) << path;
      EXPECT_NE(VolumeId(image).find("IMAGED"), std::string::npos);
    } else {
      // A cue sheet with one Mode 1 data track in raw sectors; the ISO
      // volume descriptor sits in sector 16 after its 16-byte header.
      std::ifstream cue(image);
      const std::string sheet((std::istreambuf_iterator<char>(cue)), {});
      EXPECT_NE(sheet.find("MODE1/2352"), std::string::npos) << sheet;
      const fs::path bin = dir / "backup3.bin";
      ASSERT_TRUE(fs::exists(bin));
      EXPECT_EQ(fs::file_size(bin) % 2352, 0u);
      std::ifstream raw(bin, std::ios::binary);
      raw.seekg(16 * 2352 + 16);
      char descriptor[6] = {};
      raw.read(descriptor, 6);
      EXPECT_EQ(std::string(descriptor + 1, 5), "CD001");
    }
  }
}

// ---- on the scripted engine ---------------------------------------------------------------------

class DiscWriterScriptedTest : public DiscWriterFixture {
 protected:
  void SetUp() override {
    DiscWriterFixture::SetUp();
    engine.recorders = {Recorder(0, 0x2 | 0x4), Recorder('Z', 0x4)};
    g_scripted = &engine;
  }
  void TearDown() override {
    g_scripted = nullptr;
    DiscWriterFixture::TearDown();
  }
  void Stage(CBackupDiscWriter& writer, const BackupWriterTimings& timings = FastTimings()) {
    ASSERT_TRUE(writer.Init(owner.GetSafeHwnd()));
    writer.SetTimings(timings);
    writer.SetTarget("Z:");
    ASSERT_TRUE(writer.SetDiscParams("X"));
  }

  CScriptedEngine engine;
};

TEST_F(DiscWriterScriptedTest, OnlyRecordersOfRewritableOrDvdPlusRMediaAreOffered) {
  // The texts fill their fields to the end: read within 17 and 39 bytes.
  const std::string model(17, 'M');
  const std::string vendor(39, 'V');
  engine.recorders = {Recorder(0, 0xFFFF)};
  const std::pair<std::uint32_t, bool> masks[] = {{0x2, false},  {0x4, true},   {0x10, false}, {0x20, true},
                                                  {0x40, true},  {0x80, true},  {0x100, true}, {0x200, true},
                                                  {0x12, false}, {0x402, false}};
  std::vector<char> offered;
  char letter = 'D';
  for (const auto& [mask, offer] : masks) {
    engine.recorders.push_back(Recorder(letter, mask, vendor, model));
    if (offer) offered.push_back(letter);
    ++letter;
  }
  CBackupDiscWriter writer;
  ASSERT_TRUE(writer.Init(owner.GetSafeHwnd()));
  std::vector<BackupDriveRecord> drives;
  ASSERT_TRUE(writer.ListRecorders(&drives));
  std::vector<char> letters;
  for (const BackupDriveRecord& drive : drives) {
    letters.push_back(drive.letter);
    EXPECT_EQ(drive.model, model);
    EXPECT_EQ(drive.vendor, vendor);
  }
  EXPECT_EQ(letters, offered);

  // The image recorder alone: no drive entries.
  engine.recorders = {Recorder(0, 0xFFFF)};
  CBackupDiscWriter alone;
  ASSERT_TRUE(alone.Init(owner.GetSafeHwnd()));
  EXPECT_FALSE(alone.ListRecorders(&drives));
  EXPECT_TRUE(drives.empty());
}

TEST_F(DiscWriterScriptedTest, CancelIsRefusedWhileErasingInLeadInAndFinalisingElseTheWriteIsAborted) {
  // Erasing (busy), erased; then the write: lead-in, finalising, writing.
  engine.blank = false;
  engine.statuses = {kTallyraRunning, kTallyraRunning, kTallyraFinished, kTallyraLeadIn,
                     kTallyraFinalising, kTallyraWritingTrack};
  CBackupDiscWriter writer;
  Stage(writer);
  CRecordingProgress progress;
  progress.pressing = true;
  ASSERT_TRUE(writer.StartDiscWrite(&progress));
  EXPECT_EQ(WaitResult(writer), kBackupBurnCancelled);
  EXPECT_EQ(progress.cleared, 4);  // two while erasing, lead-in, finalising
  const std::vector<std::string> calls = engine.Calls();
  const std::vector<std::string> tail(calls.end() - 4, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Erase", "StartWrite", "Abort", "End"}));
  EXPECT_EQ(engine.Count("Tray"), 0);
}

TEST_F(DiscWriterScriptedTest, ACancelledImageWriteIsAbortedOutsideLeadInAndFinalising) {
  engine.statuses = {kTallyraLeadIn, kTallyraFinalising, kTallyraWritingTrack};
  CBackupDiscWriter writer;
  Stage(writer);
  CRecordingProgress progress;
  progress.pressing = true;
  std::int32_t value = 0;
  ASSERT_TRUE(writer.StartImageWrite(&progress, 0, (dir / "x.iso").string(), &value));
  EXPECT_EQ(WaitResult(writer), kBackupBurnCancelled);
  EXPECT_EQ(progress.cleared, 2);
  const std::vector<std::string> calls = engine.Calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"WriteIsoImage", "Abort", "End"}));
}

TEST_F(DiscWriterScriptedTest, FailuresToStartEndAsFailedWithoutTrustingAnOlderStatus) {
  // The engine's status still tells of an earlier operation that ended well.
  engine.statuses = {kTallyraFinished};
  {
    // An image write the engine refuses: no worker, the run ends as failed.
    engine.imageResult = E_FAIL;
    CBackupDiscWriter writer;
    Stage(writer);
    CRecordingProgress progress;
    std::int32_t value = 0;
    for (const char* name : {"x.iso", "x.cdi"}) {
      owner.results.clear();
      EXPECT_TRUE(writer.StartImageWrite(&progress, name[2] == 'c' ? 1 : 0, (dir / name).string(), &value));
      EXPECT_FALSE(writer.IsWorking());
      EXPECT_EQ(WaitResult(writer), kBackupBurnFailed) << name;
    }
    owner.results.clear();
  }
  {
    // An erase the engine refuses.
    engine.blank = false;
    engine.eraseResult = E_FAIL;
    CBackupDiscWriter writer;
    Stage(writer);
    CRecordingProgress progress;
    EXPECT_FALSE(writer.StartDiscWrite(&progress));
    EXPECT_FALSE(writer.IsWorking());
    EXPECT_EQ(engine.Count("StartWrite"), 0);
  }
  PumpPending();
  EXPECT_TRUE(owner.results.empty());
  EXPECT_EQ(engine.Count("End"), 3);
}

TEST_F(DiscWriterScriptedTest, AnEngineWhoseStatusStandsStillIsAbortedAsFailed) {
  engine.statuses = {kTallyraWritingTrack};
  engine.stallAt = 3;
  BackupWriterTimings timings = FastTimings();
  timings.stall = std::chrono::milliseconds(200);
  CBackupDiscWriter writer;
  Stage(writer, timings);
  CRecordingProgress progress;
  ASSERT_TRUE(writer.StartDiscWrite(&progress));
  EXPECT_EQ(WaitResult(writer), kBackupBurnFailed);
  EXPECT_EQ(engine.Count("Abort"), 1);
  EXPECT_EQ(engine.Count("Tray"), 0);
}

TEST_F(DiscWriterScriptedTest, AWriterThatGoesMidRunStopsItsWorkerFirst) {
  engine.statuses = {kTallyraWritingTrack};
  BackupWriterTimings timings = FastTimings();
  timings.discPoll = std::chrono::seconds(1);  // the stop cuts the wait short
  CRecordingProgress progress;
  {
    CBackupDiscWriter writer;
    Stage(writer, timings);
    ASSERT_TRUE(writer.StartDiscWrite(&progress));
    ASSERT_TRUE(writer.IsWorking());
  }
  EXPECT_EQ(engine.Count("Abort"), 1);
  ASSERT_TRUE(PumpUntil([&] { return !owner.results.empty(); }));
  PumpPending();
  EXPECT_EQ(owner.results, std::vector<LPARAM>{kBackupBurnCancelled});
}

TEST_F(DiscWriterScriptedTest, ASuccessfulDiscIsEjectedAfterTheEngineEndsIt) {
  engine.statuses = {kTallyraLeadIn, kTallyraWritingTrack, kTallyraFinished};
  CBackupDiscWriter writer;
  Stage(writer);
  CRecordingProgress progress;
  ASSERT_TRUE(writer.StartDiscWrite(&progress));
  EXPECT_EQ(WaitResult(writer), kBackupBurnComplete);
  const std::vector<std::string> calls = engine.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), (std::vector<std::string>{"End", "Tray"}));
  EXPECT_EQ(CBackupDiscWriter::LastDiscPercent(), 2u);  // 2 of 100 at the last busy poll
}

}  // namespace
