// The burn jobs of every project kind against a recording engine: one
// table of projects to the exact engine calls a write makes, with the
// result and the failure reason left in the project.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "burning/jobs/burn_manager.h"
#include "burning/jobs/highmat_burn_job.h"
#include "burning/project/disc_fill.h"
#include "burning/project/file_status.h"
#include "burning/project/job_documents.h"
#include "burning/jobs/tests/recording_engine.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// A document of an MPV project as its burn job sees it.
class CRecordingMpvDocument : public IMpvJobDocument {
 public:
  explicit CRecordingMpvDocument(std::string index) : m_index(std::move(index)) {}
  std::uint64_t GetSize() override { return 0; }
  int GetFileCount() override { return 0; }
  // The flags go into the shared call list, so a test can check that the file systems are set
  // before the manifest is generated. The MPV test below expects "fs 4" followed by "manifest".
  HRESULT SetFileSystems(int flags) override {
    calls.push_back("fs " + std::to_string(flags));
    return S_OK;
  }
  // The index file is written whatever manifestResult holds, so a failing case differs from a good
  // one in the returned code and not in what is on disk. The temporary stream closes at the end of
  // its statement, so the file is complete before the method returns.
  HRESULT GenerateManifest() override {
    calls.push_back("manifest");
    std::ofstream(m_index) << "<pvm/>";
    return manifestResult;
  }
  std::string GetIndexFilePath() override { return m_index; }
  // Each source of files has its own names, which lets the expected calls show the order they are
  // taken in: index, items, composite members, background items, and the player page last.
  std::vector<JobDocumentFile> GetItems() override { return {{"a.jpg", "/src/a.jpg"}, {"b.mp3", "/src/b.mp3"}}; }
  std::vector<JobDocumentFile> GetCompositeMembers() override { return {{"c1.jpg", "/src/c1.jpg"}}; }
  std::vector<JobDocumentFile> GetBackgroundItems() override { return {{"bg.mp3", "/src/bg.mp3"}}; }
  JobDocumentFile GetPlayerPage() override { return {"Player.htm", "/src/player.htm"}; }

  // The documents are made inside the project by the maker that SetUp registers, so a test holds
  // no pointer to one. Static members let it preset a result and read the calls. They outlive a
  // test, so SetUp has to reset them.
  static inline std::vector<std::string> calls;
  static inline HRESULT manifestResult = S_OK;

 private:
  std::string m_index;
};

// A document of a HighMAT project: Generate writes a small structure.
class CRecordingHighMatDocument : public IHighMatJobDocument {
 public:
  explicit CRecordingHighMatDocument(std::string work) : m_work(std::move(work)) {}
  std::uint64_t GetSize() override { return 0; }
  int GetFileCount() override { return 0; }
  // The attempt is recorded before the result is looked at. A failing generateResult returns
  // before any folder or file is made.
  HRESULT Generate() override {
    calls.push_back("generate");
    if (FAILED(generateResult)) return generateResult;
    const fs::path root = CHighMatBurnJob::StructureFolder(m_work);
    // DEEP stays empty. It gives the clean-up test a nested folder that must still be there after
    // the generated files are deleted.
    fs::create_directories(root / "MENU" / "DEEP");
    std::ofstream(root / "CONTENTS.HMT") << "c";
    std::ofstream(root / "pic0001.jpg") << "j";
    std::ofstream(root / "MENU" / "MENU.HMT") << "m";
    // This picture lies one level below pic0001.jpg. The HighMAT case expects pic0001.jpg among
    // the added files but not this one, while the clean-up test expects both to exist on disk and
    // this one to be deleted.
    std::ofstream(root / "MENU" / "logo.jpg") << "l";
    return S_OK;
  }
  std::vector<JobDocumentFile> GetItems() override { return {{"Music\\song.mp3", "/src/song.mp3"}}; }
  // A path that does not exist still gives S_OK, because fs::remove just returns false for it.
  // Other file system errors throw, since no error code is passed.
  HRESULT DeleteGeneratedFile(const std::string& path) override {
    fs::remove(path);
    return S_OK;
  }
  static inline std::vector<std::string> calls;
  static inline HRESULT generateResult = S_OK;

 private:
  std::string m_work;
};

enum class Action { kBurn, kIso, kCdi, kCreate, kBurnAbortEnd };

// One row of the table: build shapes the project and the engine, action picks the manager call,
// and the remaining fields are what must come out of it. For kBurnAbortEnd the result is the one
// StartBurn returned, not that of the abort or the end.
struct JobCase {
  const char* name;
  int kind;
  // Run by the test body after the project has its volume name, date mode and capacity, so a case
  // can override them. The word class names the fixture ahead of its definition further down.
  std::function<void(CBurnProject&, class JobCallsTest&)> build;
  Action action;
  HRESULT result;
  // The whole log must match, in order, so an extra call fails a case as surely as a lacking one.
  // A $ stands for the test's temporary folder, as in $/src/a.txt for a file made by Source.
  std::vector<std::string> calls;
  int reason = -1;  // the project's failure reason afterwards, -1 unchecked
};

class JobCallsTest : public ::testing::TestWithParam<JobCase> {
 public:
  void SetUp() override {
    dir = corvala::testing::MakeTempDir("jobs");
    engine.folder = dir.string();
    manager.CreateMembers();
    manager.GetDevices()->SetEngineFactory([this](ITallyra** out) {
      // The engine is a member of the fixture, yet each receiver gets its own reference, as COM
      // expects of an interface handed out through a pointer.
      engine.AddRef();
      *out = &engine;
      return S_OK;
    });
    manager.GetOptions()->SetWorkFolder((dir / "work").string());
    // These two values come back in the expected calls, as in BurnData(0x408,16). The audio and
    // mixed burns with CD-Text expect 0x448 instead, the same flags with 0x40 added.
    manager.GetOptions()->SetWriteFlags(0x408);
    manager.GetOptions()->SetWriteSpeed(16);
    fs::create_directories(dir / "work");
    // A fixed clock makes the file date predictable. tm_year counts from 1900 and tm_mon from 0,
    // so 126 and 11 become the 2026 and 12 in kDate.
    manager.SetClock([](std::tm* t) {
      *t = std::tm{};
      t->tm_year = 126, t->tm_mon = 11, t->tm_mday = 14, t->tm_hour = 21, t->tm_min = 5, t->tm_sec = 9;
      return true;
    });
    const std::string work = (dir / "work").string() + "/";
    // The work path is captured by value because the maker is called after SetUp has returned,
    // when the local string is gone.
    SetDocumentMaker(kBurnKindMpv, [work](CBurnProject*) {
      return std::make_unique<CRecordingMpvDocument>(work + "Index.pvm");
    });
    // Unlike the MPV maker, this one reads highMatWork at the moment a document is made. A test
    // must therefore set the member before it creates the project, or have the document made
    // again.
    SetDocumentMaker(kBurnKindHighMat, [this](CBurnProject*) {
      return std::make_unique<CRecordingHighMatDocument>(highMatWork);
    });
    CRecordingMpvDocument::calls.clear();
    CRecordingMpvDocument::manifestResult = S_OK;
    CRecordingHighMatDocument::calls.clear();
    CRecordingHighMatDocument::generateResult = S_OK;
  }

  // A source file of `bytes` (sparse) in the test folder.
  std::string Source(const std::string& name, std::uint64_t bytes) {
    // The path depends on the name alone, not on the disc folder, so a file in \docs still comes
    // from $/src. Two nodes of the same name would share one source file and the size of the later
    // call.
    const fs::path path = dir / "src" / name;
    fs::create_directories(path.parent_path());
    // resize_file works on an existing file, so an empty one is created and closed first.
    std::ofstream(path).close();
    fs::resize_file(path, bytes);
    return path.string();
  }
  // The audio flag decides the class of the node; other flags give a plain CBurnNode. The parent
  // takes ownership, and the returned pointer is for further set-up while the tree lives.
  static CBurnNode* Node(CBurnNode* parent, const std::string& name, std::uint32_t flags,
                         const std::string& source = "") {
    std::unique_ptr<CBurnNode> node;
    if (flags & kNodeAudio) node = std::make_unique<CAudioTrackNode>(parent, nullptr);
    else node = std::make_unique<CBurnNode>(parent, nullptr);
    node->SetDiscName(name);
    node->SetFlags(flags);
    node->SetSourcePath(source);
    CBurnNode* raw = node.get();
    parent->AddChild(std::move(node));
    return raw;
  }
  CBurnNode* File(CBurnNode* parent, const std::string& name, std::uint64_t bytes) {
    return Node(parent, name, kNodeFile | kNodeData, Source(name, bytes));
  }
  static CBurnNode* Folder(CBurnNode* parent, const std::string& name) {
    return Node(parent, name, kNodeFolder | kNodeData);
  }

  fs::path dir;
  std::string highMatWork;
  // Declared before the manager, so it is destroyed after it. The manager's members are handed
  // pointers to this object, which must still exist while they are torn down.
  CRecordingEngine engine;
  CBurnManager manager;
};

// For nodes given straight to Node with a made-up source path. File is used where a real source of
// a known size is needed.
constexpr std::uint32_t kFile = kNodeFile | kNodeData;
constexpr std::uint32_t kTrack = kNodeFile | kNodeAudio;
const std::string kDate = "SetFileDate(2026,12,14,21,5,9)";
// The strings defined here must stay above kCases: objects in one source file are initialized in
// order of definition, and the table copies them. The fourth argument is 0 without an import; the
// import cases expect the second number given to SetImportedSession there.
const std::string kDataDisc = "SetDataDisc(90,\"VOL\",0x2,0,\"$/work/\")";

void CdText(CBurnProject& p) {
  const std::string texts[6] = {"Album", "Band", "c", "p", "code", "note"};
  p.SetCdText(1, texts);
}

// The rows with kCreate expect no SetFileDate and no burn call: CreateJob stops once the disc
// content is handed over. The rows with kBurn have no end call, because nothing ends the job in
// them.
const JobCase kCases[] = {
    {"DataFoldersThenFiles", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       CBurnNode* docs = t.Folder(p.GetRootNode(), "docs");
       // The alternate name arrives as the second argument of AddFolder. The nodes without one,
       // such as the files here, pass an empty string.
       docs->SetAlternateName("DOCS");
       t.File(docs, "a.txt", 1000);
       t.File(p.GetRootNode(), "b.txt", 5000);
     },
     Action::kBurnAbortEnd, S_OK,
     {kDataDisc, "AddFolder(\"\\docs\",\"DOCS\")", "AddFile(\"\\docs\\a.txt\",\"$/src/a.txt\",\"\")",
      "AddFile(\"\\b.txt\",\"$/src/b.txt\",\"\")", kDate, "BurnData(0x408,16)", "Abort()", "EndData()"}},
    {"StoredDateOtherwise", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       t.File(p.GetRootNode(), "b.txt", 1);
       const int date[6] = {2001, 2, 3, 4, 5, 6};
       p.SetSpecifiedDate(date);
       // Mode 2 takes the stored date. The test body sets mode 1 beforehand, which gives the
       // clock's date seen in kDate.
       p.SetDateMode(2);
     },
     Action::kIso, S_OK,
     {kDataDisc, "AddFile(\"\\b.txt\",\"$/src/b.txt\",\"\")", "SetFileDate(2001,2,3,4,5,6)",
      "WriteDataImageIso(\"$/out.iso\")"}},
    {"FirstFileOverAnEmptyDisc", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       p.SetDiscCapacity(1);  // 1024 KB less 520 KB for one file: 504 KB
       // One KB more than the 504 that are free. The disc has been set up by then, but no file is
       // added, and the failure reason becomes 0.
       t.File(p.GetRootNode(), "big.bin", 505 * 1024);
     },
     Action::kBurn, E_FAIL, {kDataDisc}, 0},
    {"FileExactlyFillingTheDiscIsWritten", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       p.SetDiscCapacity(1);
       // Exactly 504 KB, the largest size that is still accepted, so the comparison with the free
       // space must let equality through.
       t.File(p.GetRootNode(), "fits.bin", 504 * 1024);
     },
     Action::kBurn, S_OK, {kDataDisc, "AddFile(\"\\fits.bin\",\"$/src/fits.bin\",\"\")", kDate, "BurnData(0x408,16)"}},
    {"UnreadableSourceEndsTheWrite", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       t.File(p.GetRootNode(), "a.txt", 10);
       // This source is never created. The file before it has already been added when the status
       // query fails, so the log ends there without a date or a burn call, and the reason is 2.
       t.Node(p.GetRootNode(), "gone.txt", kFile, (t.dir / "gone.txt").string());
     },
     Action::kBurn, BURN_E_FILE_STATUS, {kDataDisc, "AddFile(\"\\a.txt\",\"$/src/a.txt\",\"\")"}, 2},
    {"DvdMediaLoseMultisession", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       p.SetMode2(1);
       // Mode2 would give file system flags of 0x22, as in the next case. With this medium the
       // 0x20 is dropped and 0x2 is left.
       t.engine.disc.medium = 0x10;
       t.File(p.GetRootNode(), "a.txt", 10);
     },
     Action::kCreate, S_OK,
     {"SetDataDisc(90,\"VOL\",0x2,0,\"$/work/\")", "AddFile(\"\\a.txt\",\"$/src/a.txt\",\"\")"}},
    {"CdMediaKeepMultisession", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       p.SetMode2(1);
       t.File(p.GetRootNode(), "a.txt", 10);
     },
     Action::kCreate, S_OK,
     {"SetDataDisc(90,\"VOL\",0x22,0,\"$/work/\")", "AddFile(\"\\a.txt\",\"$/src/a.txt\",\"\")"}},
    {"BluRayDriveWithBluRayDiscForcesUdf", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       // The drive's capabilities are the same in this case and the next, and the medium alone
       // differs. 0x2000 turns the flags from 0x2 into 0x106, while 0x100 leaves them at 0x2.
       t.engine.capabilities = 0x7000;
       t.engine.disc.medium = 0x2000;
       t.File(p.GetRootNode(), "a.txt", 10);
     },
     Action::kCreate, S_OK,
     {"SetDataDisc(90,\"VOL\",0x106,0,\"$/work/\")", "AddFile(\"\\a.txt\",\"$/src/a.txt\",\"\")"}},
    {"BluRayDriveWithDvdKeepsTheFileSystem", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       t.engine.capabilities = 0x7000;
       t.engine.disc.medium = 0x100;
       t.File(p.GetRootNode(), "a.txt", 10);
     },
     Action::kCreate, S_OK, {kDataDisc, "AddFile(\"\\a.txt\",\"$/src/a.txt\",\"\")"}},
    {"AnotherDiscAfterAnImport", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       // No last disc info is stored here, so the disc in the drive does not count as the imported
       // one. The write is refused before the first engine call.
       p.SetImportedSession(1, 1);
       t.File(p.GetRootNode(), "a.txt", 10);
     },
     Action::kBurn, BURN_E_NOT_PREVIOUS_DISC, {}, 1},
    {"ImportedNodesWalkedNotAdded", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       p.SetImportedSession(1, 3);
       // Storing the engine's own disc as the last one seen makes it pass as the imported disc, so
       // the job goes on.
       t.manager.GetDevices()->SetLastDiscInfo(t.engine.disc);
       CBurnNode* old = t.Node(p.GetRootNode(), "old", kNodeFolder | kNodeData | kNodeImported, "Z:/old");
       t.Node(old, "kept.txt", kFile | kNodeImported, "Z:/old/kept.txt");
       // A new file inside an imported folder. The walk must enter the folder to find it, but must
       // not send AddFolder for the folder or AddFile for kept.txt.
       t.File(old, "new.txt", 10);
     },
     Action::kCreate, S_OK,
     {"SetDataDisc(90,\"VOL\",0x2,3,\"$/work/\")", "AddFile(\"\\old\\new.txt\",\"$/src/new.txt\",\"\")"}},
    {"RefusedDiscSetUpEndsPrepare", kBurnKindData,
     [](CBurnProject& p, JobCallsTest& t) {
       t.engine.beginResult = E_INVALIDARG;
       t.File(p.GetRootNode(), "a.txt", 10);
     },
     Action::kBurn, E_INVALIDARG, {kDataDisc}},
    {"BootableImageFirstNoCapacity", kBurnKindBootable,
     [](CBurnProject& p, JobCallsTest& t) {
       // The file below is 4 MB against a capacity of 1 MB and is still added, so this kind of job
       // does not stop at the capacity. The boot image has to come before the first folder.
       p.SetDiscCapacity(1);
       p.SetBootParameters({"/img/boot.img", "Brannock", 2, 0x7C0, 1});
       CBurnNode* f = t.Folder(p.GetRootNode(), "tools");
       t.File(f, "big.bin", 4 * 1024 * 1024);
     },
     Action::kCdi, S_OK,
     {kDataDisc, "AddBootImage(\"/img/boot.img\",\"Brannock\",2,0x7C0,1)", "AddFolder(\"\\tools\",\"\")",
      "AddFile(\"\\tools\\big.bin\",\"$/src/big.bin\",\"\")", kDate, "WriteDataImageCdi(\"$/out.cdi\")"}},
    {"AudioStopsAtTheFirstFolder", kBurnKindAudioCd,
     [](CBurnProject& p, JobCallsTest& t) {
       CdText(p);
       for (int i = 1; i <= 3; ++i) {
         CBurnNode* track = t.Node(p.GetRootNode(), "Song " + std::to_string(i), kTrack, "/m/" + std::to_string(i) + ".mp3");
         track->SetArtist("Band");
       }
       // The walk ends here without an error: Song 4 is not in the expected calls and the result
       // is S_OK. The disc's CD-Text follows after the last track that was added.
       t.Folder(p.GetRootNode(), "extra");
       t.Node(p.GetRootNode(), "Song 4", kTrack, "/m/4.mp3");
     },
     Action::kBurnAbortEnd, S_OK,
     {"BeginAudio(90)", "AddAudioTrack(\"/m/1.mp3\",150)", "SetTrackCdText(1,\"Song 1\",\"Band\",\"\")",
      "AddAudioTrack(\"/m/2.mp3\",150)", "SetTrackCdText(2,\"Song 2\",\"Band\",\"\")", "AddAudioTrack(\"/m/3.mp3\",150)",
      "SetTrackCdText(3,\"Song 3\",\"Band\",\"\")",
      "SetDiscCdText(\"Album\",\"Band\",\"c\",\"p\",\"code\",\"note\")", "BurnAudio(0x448,16)", "Abort()",
      "EndAudio()"}},
    {"AudioIsoImageRefused", kBurnKindAudioCd,
     [](CBurnProject& p, JobCallsTest& t) { t.Node(p.GetRootNode(), "Song", kTrack, "/m/1.mp3"); },
     Action::kIso, E_FAIL, {"BeginAudio(90)", "AddAudioTrack(\"/m/1.mp3\",150)"}},
    {"AudioCueImageWithoutCdText", kBurnKindAudioCd,
     [](CBurnProject& p, JobCallsTest& t) { t.Node(p.GetRootNode(), "Song", kTrack, "/m/1.mp3"); },
     Action::kCdi, S_OK, {"BeginAudio(90)", "AddAudioTrack(\"/m/1.mp3\",150)", "WriteAudioImage(\"$/out.cdi\")"}},
    {"RefusedAudioStartAddsNoTrack", kBurnKindAudioCd,
     [](CBurnProject& p, JobCallsTest& t) {
       t.engine.beginResult = E_ACCESSDENIED;
       t.Node(p.GetRootNode(), "Song", kTrack, "/m/1.mp3");
     },
     Action::kBurn, E_ACCESSDENIED, {"BeginAudio(90)"}},
    {"MixedModeDataPartFirst", kBurnKindMixedMode,
     [](CBurnProject& p, JobCallsTest& t) {
       CdText(p);
       // In a mixed mode project child 0 is the data part and child 1 the audio part. The enhanced
       // CD case has them the other way round, and the last argument of its image call is 0 where
       // BurnMixed has 1.
       CBurnNode* data = p.GetRootNode()->GetChild(0);
       CBurnNode* docs = t.Folder(data, "docs");
       t.Node(docs, "a.txt", kFile, "/d/a.txt");
       t.Node(p.GetRootNode()->GetChild(1), "Song", kTrack, "/m/1.wav")->SetArtist("Band");
     },
     Action::kBurn, S_OK,
     {"BeginMixed(90,\"VOL\",0x2)", "AddMixedFolder(\"\\docs\",\"\")", "AddMixedFile(\"\\docs\\a.txt\",\"/d/a.txt\",\"\")",
      "AddMixedAudioTrack(\"/m/1.wav\",150)", "SetMixedTrackCdText(1,\"Song\",\"Band\",\"\")",
      "SetMixedDiscCdText(\"Album\",\"Band\",\"c\",\"p\",\"code\",\"note\")", kDate, "BurnMixed(0x448,16,1)"}},
    {"EnhancedImageAudioSessionFirst", kBurnKindEnhancedCd,
     [](CBurnProject& p, JobCallsTest& t) {
       // The data file is put in first on purpose of the check: the calls follow the order of the
       // parts, not of insertion. The CDPLUS and PICTURES folders are expected although this case
       // does not add them.
       t.Node(p.GetRootNode()->GetChild(1), "a.txt", kFile, "/d/a.txt");
       t.Node(p.GetRootNode()->GetChild(0), "Song", kTrack, "/m/1.wav");
     },
     Action::kCdi, S_OK,
     {"BeginMixed(90,\"VOL\",0x2)", "AddMixedAudioTrack(\"/m/1.wav\",150)", "AddMixedFolder(\"\\CDPLUS\",\"\")",
      "AddMixedFolder(\"\\PICTURES\",\"\")", "AddMixedFile(\"\\a.txt\",\"/d/a.txt\",\"\")",
      "WriteMixedImage(\"$/out.cdi\",0)"}},
    {"RefusedMixedStartAddsNothing", kBurnKindMixedMode,
     [](CBurnProject& p, JobCallsTest& t) {
       t.engine.beginResult = E_INVALIDARG;
       t.Node(p.GetRootNode()->GetChild(1), "Song", kTrack, "/m/1.wav");
     },
     Action::kBurn, E_INVALIDARG, {"BeginMixed(90,\"VOL\",0x2)"}},
    {"FolderInTheAudioPartFails", kBurnKindMixedMode,
     [](CBurnProject& p, JobCallsTest& t) {
       t.Node(p.GetRootNode()->GetChild(1), "Song", kTrack, "/m/1.wav");
       // Here a folder among the tracks is an error, where the plain audio job simply stops. The
       // track before it has already reached the engine.
       t.Folder(p.GetRootNode()->GetChild(1), "nested");
     },
     Action::kBurn, E_FAIL, {"BeginMixed(90,\"VOL\",0x2)", "AddMixedAudioTrack(\"/m/1.wav\",150)"}},
    {"Mp3DisplayNamesNumberedOnAClash", kBurnKindMp3,
     [](CBurnProject& p, JobCallsTest& t) {
       CBurnNode* music = t.Folder(p.GetRootNode(), "Music");
       for (const char* src : {"/a/song.wav", "/b/song.wav"}) {
         CBurnNode* n = t.Node(music, "song.mp3", kFile, src);
         // The old extension is replaced by the one of the kind, so SONG.WAV is expected as
         // SONG.MP3. The folder has no alternate name and gets a bare .MP3.
         n->SetAlternateName("SONG.WAV");
         n->SetReady(1);
       }
       // This node is never marked ready, so it is passed over without failing the job.
       t.Node(music, "late.mp3", kFile, "/c/late.wav");  // still transcoding
     },
     Action::kCreate, S_OK,
     {"SetDataDisc(90,\"VOL\",0x2,0,\"$/work/\")", "AddFolder(\"\\Music\",\".MP3\")",
      "AddFile(\"\\Music\\song_#.mp3\",\"/a/song.wav\",\"SONG.MP3\")",
      "AddFile(\"\\Music\\song_#.mp3\",\"/b/song.wav\",\"SONG.MP3\")"}},
    {"Mp3NameWithABackslashStaysOneName", kBurnKindMp3,
     [](CBurnProject& p, JobCallsTest& t) {
       // A backslash separates folders in disc paths, so the one in the name must become an
       // underscore or the file would land in a folder called AC. The source path keeps its
       // backslash.
       CBurnNode* n = t.Node(p.GetRootNode(), "AC\\DC - Song.mp3", kFile, "/m/AC\\DC - Song.wav");
       n->SetAlternateName("ACDC.WAV");
       n->SetReady(1);
     },
     Action::kCreate, S_OK, {kDataDisc, "AddFile(\"\\AC_DC - Song.mp3\",\"/m/AC\\DC - Song.wav\",\"ACDC.MP3\")"}},
    {"WmaThirdArgument", kBurnKindWma,
     [](CBurnProject& p, JobCallsTest& t) {
       CBurnNode* n = t.Node(p.GetRootNode(), "tune.wma", kFile, "/a/tune.wav");
       // Just the last extension is exchanged: TUNE.X.WAV becomes TUNE.X.WMA, with the inner .X
       // kept.
       n->SetAlternateName("TUNE.X.WAV");
       n->SetReady(1);
     },
     Action::kCreate, S_OK, {kDataDisc, "AddFile(\"\\tune.wma\",\"/a/tune.wav\",\"TUNE.X.WMA\")"}},
    {"MpvIndexFirstPlayerPageLast", kBurnKindMpv, [](CBurnProject&, JobCallsTest&) {}, Action::kBurnAbortEnd, S_OK,
     {kDataDisc, "AddFile(\"\\Index.pvm\",\"$/work/Index.pvm\",null)", "AddFile(\"\\a.jpg\",\"/src/a.jpg\",null)",
      "AddFile(\"\\b.mp3\",\"/src/b.mp3\",null)", "AddFile(\"\\c1.jpg\",\"/src/c1.jpg\",null)",
      "AddFile(\"\\bg.mp3\",\"/src/bg.mp3\",null)", "AddFile(\"\\Player.htm\",\"/src/player.htm\",null)", kDate,
      "BurnData(0x408,16)", "Abort()", "EndData()"}},
    {"MpvManifestFailureEndsPrepare", kBurnKindMpv,
     [](CBurnProject&, JobCallsTest&) { CRecordingMpvDocument::manifestResult = E_OUTOFMEMORY; }, Action::kBurn,
     E_OUTOFMEMORY, {kDataDisc}},
    {"HighMatGenerationFailureEndsPrepare", kBurnKindHighMat,
     [](CBurnProject&, JobCallsTest&) { CRecordingHighMatDocument::generateResult = E_ACCESSDENIED; }, Action::kBurn,
     E_ACCESSDENIED, {kDataDisc}},
    {"HighMatWorkFolderWithSeparator", kBurnKindHighMat,
     [](CBurnProject&, JobCallsTest& t) { t.highMatWork = (t.dir / "work").string() + "/"; }, Action::kBurnAbortEnd,
     S_OK,
     {kDataDisc, "AddFile(\"\\Music\\song.mp3\",\"/src/song.mp3\",null)",
      "AddFile(\"\\HIGHMAT\\CONTENTS.HMT\",\"$/work/HIGHMAT/CONTENTS.HMT\",null)",
      "AddFile(\"\\HIGHMAT\\MENU\\MENU.HMT\",\"$/work/HIGHMAT/MENU/MENU.HMT\",null)",
      "AddFile(\"\\HIGHMAT\\pic0001.jpg\",\"$/work/HIGHMAT/pic0001.jpg\",null)", kDate, "BurnData(0x408,16)",
      "Abort()", "EndData()"}},
};

TEST_P(JobCallsTest, EngineCallsInOrder) {
  const JobCase& c = GetParam();
  manager.NewTaskProject(c.kind);
  CBurnProject& project = *manager.GetBurnProject();
  project.SetVolumeName("VOL", 0);
  project.SetDateMode(1);
  // Some kinds may bring their own capacity, which is left alone. 650 fills in where it is 0.
  if (project.GetDiscCapacity() == 0) project.SetDiscCapacity(650);
  highMatWork = (dir / "work").string();
  c.build(project, *this);
  // The document was made with the kind; a HighMAT case may move its work folder.
  if (c.kind == kBurnKindHighMat) {
    manager.GetOptions()->SetWorkFolder(highMatWork);
    // Going to another kind and back makes the document afresh, so the maker sees the folder that
    // build chose. Name and date mode are given again so that the expected calls do not depend on
    // what a change of kind keeps.
    project.SetKind(kBurnKindData, "");
    project.SetKind(kBurnKindHighMat, "");
    project.SetVolumeName("VOL", 0);
    project.SetDateMode(1);
  }
  // Done after build, so the engine already reports the capabilities and the disc that the case
  // gave it.
  manager.GetDevices()->EnumRecorders(0);
  manager.GetDevices()->SelectRecorder(1);
  // Cleared so that a reason found later was set by the action under test.
  project.SetFailureReason(-1);

  // No row expects this value, so an action the switch does not handle fails the comparison.
  HRESULT hr = E_UNEXPECTED;
  int out = 0;
  switch (c.action) {
    case Action::kBurn: hr = manager.StartBurn(); break;
    case Action::kIso: hr = manager.WriteImageFile(kImageFormatIso, (dir / "out.iso").string(), &out); break;
    case Action::kCdi: hr = manager.WriteImageFile(kImageFormatCdi, (dir / "out.cdi").string(), &out); break;
    case Action::kCreate: hr = manager.CreateJob(); break;
    case Action::kBurnAbortEnd:
      hr = manager.StartBurn();
      manager.AbortBurn();
      manager.EndBurn();
      break;
  }
  EXPECT_EQ(hr, c.result);
  std::vector<std::string> calls;
  static const std::regex numbered("song_[0-9]+\\.mp3");
  // The number in a clashing name is not fixed, so song_17.mp3 would be compared as song_#.mp3.
  // That two numbers differ is checked in a separate test below.
  for (const std::string& call : engine.log) calls.push_back(std::regex_replace(call, numbered, "song_#.mp3"));
  EXPECT_EQ(calls, c.calls);
  // 0 is a real reason, the one for a full disc, so the test is for not negative rather than for
  // not zero.
  if (c.reason >= 0) {
    EXPECT_EQ(project.GetFailureReason(), c.reason);
  }
}

// The case names become test names, so they must be unique and hold just letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Projects, JobCallsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

using JobEdgesTest = JobCallsTest;

// The edge tests borrow the fixture without a parameter, so they must not call GetParam. With no
// job at hand, abort and end both return 1 and do not reach the engine.
TEST_F(JobEdgesTest, NoJobForOtherKindsAndOneWithout) {
  EXPECT_EQ(manager.AbortBurn(), 1);
  EXPECT_EQ(manager.EndBurn(), 1);
  for (int kind : {kBurnKindNone, 1, 8, 129, 258}) {
    manager.SetProject(std::make_unique<CBurnProject>());
    if (kind != kBurnKindNone) manager.GetBurnProject()->SetKind(kind, "");
    EXPECT_EQ(manager.CreateJob(), E_FAIL) << kind;
    EXPECT_EQ(manager.GetJob(), nullptr);
    EXPECT_EQ(manager.EndBurn(), 1);
  }
  EXPECT_TRUE(engine.log.empty());
}

// A spanned project: the second job adds only the file left over and its
// folder again, not the folder whose files all went on the first disc; as
// many jobs as SplitAcrossDiscs predicts.
TEST_F(JobEdgesTest, SpannedProjectSecondDiscTakesWhatIsLeft) {
  manager.NewTaskProject(kBurnKindData);
  CBurnProject& project = *manager.GetBurnProject();
  project.SetVolumeName("VOL", 0);
  project.SetDiscCapacity(2);  // 2048 KB
  CBurnNode* a = Folder(project.GetRootNode(), "A");
  File(a, "a1", 700 * 1024);
  CBurnNode* b = Folder(project.GetRootNode(), "B");
  File(b, "b1", 700 * 1024);
  // Two files take 1400 of the 2048 KB and leave 648, less than the 700 of this one even before
  // any overhead. It has to go on the second disc.
  File(b, "b2", 700 * 1024);
  for (CBurnNode* file : {a->GetChild(0), b->GetChild(0), b->GetChild(1)}) {
    // The File helper sets just the source path. The file records are filled here because the
    // prediction is made before any job has looked at the sources.
    QueryFileStatus(file->GetSourcePath(), &file->FileRecord());
  }
  manager.GetDevices()->EnumRecorders(0);
  manager.GetDevices()->SelectRecorder(1);
  float free = 0;
  EXPECT_EQ(project.SplitAcrossDiscs(2, &free, nullptr), 2);
  ASSERT_EQ(manager.CreateJob(), S_OK);
  EXPECT_EQ(engine.log, (std::vector<std::string>{kDataDisc, "AddFolder(\"\\A\",\"\")",
                                                  "AddFile(\"\\A\\a1\",\"$/src/a1\",\"\")",
                                                  "AddFolder(\"\\B\",\"\")",
                                                  "AddFile(\"\\B\\b1\",\"$/src/b1\",\"\")"}));
  // The project is left as it is, and the log alone is cleared. CreateJob has marked its files as
  // written, which is how the second call knows to go on with b2.
  engine.log.clear();
  ASSERT_EQ(manager.CreateJob(), S_OK);
  EXPECT_EQ(engine.log, (std::vector<std::string>{kDataDisc, "AddFolder(\"\\B\",\"\")",
                                                  "AddFile(\"\\B\\b2\",\"$/src/b2\",\"\")"}));
  EXPECT_FALSE(HasUnwrittenFile(project.GetRootNode()));
}

// Imported folders are on the disc already: neither the write nor the
// prediction counts them in the size estimate, so 50 of them leave room
// for both new files on one disc.
TEST_F(JobEdgesTest, ImportedFoldersDoNotCountInTheEstimate) {
  manager.NewTaskProject(kBurnKindData);
  CBurnProject& project = *manager.GetBurnProject();
  project.SetVolumeName("VOL", 0);
  project.SetDiscCapacity(2);
  project.SetImportedSession(1, 1);
  manager.GetDevices()->EnumRecorders(0);
  manager.GetDevices()->SelectRecorder(1);
  // Without this the job would be refused as being on another disc, as in the table's case of an
  // import with no stored disc.
  manager.GetDevices()->SetLastDiscInfo(engine.disc);
  for (int i = 0; i < 50; ++i) {
    Node(project.GetRootNode(), "old" + std::to_string(i), kNodeFolder | kNodeData | kNodeImported);
  }
  for (const char* name : {"n1", "n2"}) {
    // Together 1400 KB of 2048, which leaves 648 KB for the estimate's overhead. Counting the 50
    // folders would push the second file to another disc.
    CBurnNode* file = File(project.GetRootNode(), name, 700 * 1024);
    QueryFileStatus(file->GetSourcePath(), &file->FileRecord());
  }
  float free = 0;
  EXPECT_EQ(project.SplitAcrossDiscs(2, &free, nullptr), 1);
  ASSERT_EQ(manager.CreateJob(), S_OK);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"SetDataDisc(90,\"VOL\",0x2,1,\"$/work/\")",
                                                  "AddFile(\"\\n1\",\"$/src/n1\",\"\")",
                                                  "AddFile(\"\\n2\",\"$/src/n2\",\"\")"}));
  EXPECT_FALSE(HasUnwrittenFile(project.GetRootNode()));
}

TEST_F(JobEdgesTest, UnreadableSourceKeepsItsPath) {
  manager.NewTaskProject(kBurnKindData);
  CBurnProject& project = *manager.GetBurnProject();
  project.SetDiscCapacity(650);
  const std::string gone = (dir / "gone.txt").string();
  Node(project.GetRootNode(), "gone.txt", kFile, gone);
  EXPECT_EQ(manager.StartBurn(), BURN_E_FILE_STATUS);
  EXPECT_EQ(project.GetFailedPath(), gone);
}

TEST_F(JobEdgesTest, MixedNumbersDifferAndMpvIndexIsDeleted) {
  manager.NewTaskProject(kBurnKindMp3);
  CBurnProject& project = *manager.GetBurnProject();
  for (const char* src : {"/a/x.wav", "/b/x.wav"}) Node(project.GetRootNode(), "x.mp3", kFile, src)->SetReady(1);
  ASSERT_EQ(manager.CreateJob(), S_OK);
  ASSERT_EQ(engine.log.size(), 3u);
  // The sources differ too, so whole lines would be unequal even with equal numbers. Twenty
  // characters cover the disc name and end before that difference: in
  // AddFile("\x_1.mp3","/a/x.wav" the a is the 22nd character.
  EXPECT_NE(engine.log[1].substr(0, 20), engine.log[2].substr(0, 20));

  manager.NewTaskProject(kBurnKindMpv);
  ASSERT_EQ(manager.StartBurn(), S_OK);
  // The index has to stay on disc while the burn may still read it, so it is EndBurn that deletes
  // it and not StartBurn.
  EXPECT_TRUE(fs::exists(dir / "work" / "Index.pvm"));
  EXPECT_EQ(CRecordingMpvDocument::calls, (std::vector<std::string>{"fs 4", "manifest"}));
  manager.EndBurn();
  EXPECT_FALSE(fs::exists(dir / "work" / "Index.pvm"));
}

TEST_F(JobEdgesTest, HighMatPatternAndCleanUp) {
  EXPECT_EQ(CHighMatBurnJob::StructureFolder("/w/"), "/w/HIGHMAT");
  EXPECT_EQ(CHighMatBurnJob::StructureFolder("/w"), "/w/HIGHMAT");
  // An empty work folder gives an empty result rather than /HIGHMAT, which would lie in the root
  // of the file system.
  EXPECT_EQ(CHighMatBurnJob::StructureFolder(""), "");
  // Set before the project is made, because the document maker reads it at that moment.
  highMatWork = (dir / "work").string();
  manager.NewTaskProject(kBurnKindHighMat);
  ASSERT_EQ(manager.StartBurn(), S_OK);
  const fs::path root = dir / "work" / "HIGHMAT";
  EXPECT_TRUE(fs::exists(root / "MENU" / "logo.jpg"));
  manager.EndBurn();
  // Every generated file goes, the folders stay.
  EXPECT_FALSE(fs::exists(root / "CONTENTS.HMT"));
  // The logo was not among the files added to the disc in the table's case, yet it goes too: the
  // clean-up covers the generated structure and not just the files that were burned.
  EXPECT_FALSE(fs::exists(root / "MENU" / "logo.jpg"));
  EXPECT_TRUE(fs::is_directory(root / "MENU" / "DEEP"));
}

}  // namespace
