// The engine over real libburn stdio: pseudo-drives, read back with xorriso.

#include "components/burnengine/tallyra_engine.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "components/burnengine/burn_media.h"
#include "components/burnengine/tests/engine_test_support.h"
#include "testing/signal_dispositions.h"

namespace {

using namespace burntest;

// Runs the burn engine end to end against drives that are plain files in the fixture's folder. A
// test writes source files and usually an empty image file, gives MakeEngine a string that ties
// files to drives, and then goes through a begin call, add calls and a burn call. The burn call
// only starts the work, so the outcome is read from WaitDone before the matching end call. What
// was written is then checked twice where possible, through the engine's own disc records and
// through outside tools reading the same file. The first test pins the byte offsets of the records
// that the engine fills through raw pointers.
TEST(TallyraRecords, FieldsLieAtTheirBytes) {
  EXPECT_EQ(offsetof(TallyraRecorderRecord, key), 0u);
  EXPECT_EQ(offsetof(TallyraRecorderRecord, capabilities), 4u);
  EXPECT_EQ(offsetof(TallyraRecorderRecord, ready), 8u);
  EXPECT_EQ(offsetof(TallyraRecorderRecord, product), 32u);
  // Product starts at 32 and vendor at 49, which leaves product at most 17 bytes: 16 characters
  // and the terminator that the string comparisons in the recorder test rely on.
  EXPECT_EQ(offsetof(TallyraRecorderRecord, vendor), 49u);
  EXPECT_EQ(offsetof(TallyraDiscRecord, state), 8u);
  EXPECT_EQ(offsetof(TallyraDiscRecord, trackCount), 16u);
  EXPECT_EQ(offsetof(TallyraDiscRecord, capacitySectors), 28u);
  EXPECT_EQ(offsetof(TallyraDiscRecord, layers), 32u);
  EXPECT_EQ(offsetof(TallyraTrackRecord, session), 4u);
  EXPECT_EQ(offsetof(TallyraTrackRecord, mode), 8u);
  EXPECT_EQ(offsetof(TallyraDiscEntry, isoPath), 512u);
  // With isoPath at 512 and kind at 1024, isoPath has at most 512 bytes, terminator included.
  EXPECT_EQ(offsetof(TallyraDiscEntry, kind), 1024u);
  EXPECT_EQ(offsetof(TallyraDiscEntry, sizeLow), 1056u);
}

// Wraps the begin, add, burn, wait and end sequence so that a test can burn one known tree in a
// single call. Tests vary it through m_deep, which has to be filled before BurnTree because
// AddTree reads it there.
class TallyraEngineTest : public EngineFixture {
 protected:
  std::string Disc(const char* name) const { return (m_dir / name).string(); }
  // The record starts out zeroed, and state 0 is also what a blank disc reports. The call's own
  // result is therefore kept in m_lastDiscResult, for tests that must tell a blank disc from a
  // query that wrote nothing.
  TallyraDiscRecord Read(std::uint32_t key) {
    TallyraDiscRecord disc{};
    // DiscInfo takes a pointer to 32-bit integers, so the compiler cannot check the record's
    // layout here; the offset test above does that instead.
    m_lastDiscResult = m_engine->DiscInfo(key, reinterpret_cast<std::int32_t*>(&disc));
    return disc;
  }
  // A tree of files under `source` with known sizes.
  void MakeTree() {
    WriteFile(m_dir / "src/readme.txt", "hello disc\n");
    WriteFile(m_dir / "src/photos/one.jpg", std::string(70000, 'x'));
    WriteFile(m_dir / "src/photos/Long Name With Spaces.dat", std::string(3000, 'y'));
  }
  // Needs a data disc already begun. It returns void because the ASSERT macros require it, and a
  // failing one leaves only this helper: the caller carries on, with the failure recorded.
  void AddTree() {
    ASSERT_EQ(m_engine->AddDataFolder(CComBSTR("/photos"), nullptr), S_OK);
    // The first path is the place on the disc, the second the file it is read from.
    ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/readme.txt"), CComBSTR((m_dir / "src/readme.txt").string()), nullptr),
              S_OK);
    ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/photos/one.jpg"), CComBSTR((m_dir / "src/photos/one.jpg").string()),
                                    nullptr),
              S_OK);
    ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/photos/Long Name With Spaces.dat"),
                                    CComBSTR((m_dir / "src/photos/Long Name With Spaces.dat").string()), nullptr),
              S_OK);
    // Does nothing unless the test assigned m_deep beforehand.
    for (const TreeFile& file : m_deep) {
      ASSERT_EQ(m_engine->AddDataFile(CComBSTR(file.discPath), CComBSTR(file.source), nullptr), S_OK);
    }
  }
  // Burns the standard tree and returns the final status. EXPECT is used instead of ASSERT because
  // the function returns a value. EndData runs after failed burns too, so the same test can begin
  // another disc.
  TallyraStatus BurnTree(std::uint32_t key, std::uint32_t flags, int importedTracks = 0) {
    EXPECT_EQ(m_engine->BeginData(key, CComBSTR("CORVALA"), kTallyraIso9660 | kTallyraJoliet, importedTracks,
                                  CComBSTR(m_dir.string())),
              S_OK);
    AddTree();
    int result = -1;
    // S_OK here means only that the write was started. The tests of a closed disc and of one too
    // small pass this check as well, and see their failure in the status from WaitDone.
    EXPECT_EQ(m_engine->BurnData(flags, 0, &result), S_OK);
    const TallyraStatus status = WaitDone(m_engine);
    m_engine->EndData();
    return status;
  }
  HRESULT m_lastDiscResult = S_OK;
  std::vector<TreeFile> m_deep;  // added by AddTree when a test made them
};

TEST_F(TallyraEngineTest, ListsImageRecorderPseudoDrivesAndImageWriter) {
  WriteFile(m_dir / "a.img", "");
  // Entries are separated by semicolons and get letters downwards from Z, so a.img is Z and b.img
  // is Y. The last entry has no valid form and must be skipped without harming the others. Only
  // a.img exists as a file.
  MakeEngine("CD-R=" + Disc("a.img") + ";DVD+RW:20000=" + Disc("b.img") + ";nonsense");
  TallyraRecorderRecord records[kTallyraMaxRecorders] = {};
  // The count goes in as the room in the array and comes back as the number of records filled, so
  // it has to be set again before the next call.
  int count = kTallyraMaxRecorders;
  ASSERT_EQ(m_engine->EnumRecorders(&count, records), S_OK);
  // Four records: the one with key 0, the drives Z and Y, and the image writer. The malformed
  // entry adds none.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(records[0].key, 0u);
  EXPECT_EQ(records[1].key, static_cast<std::uint32_t>('Z'));
  // The capability bits use the same values as a disc's medium field: 0x2 for CD-R here and in the
  // blank disc below, 0x40 for DVD+RW here and in the burnt disc of a later test.
  EXPECT_EQ(records[1].capabilities, 0x2u);
  EXPECT_STREQ(records[1].vendor, "YOYODYNE");
  EXPECT_STREQ(records[1].product, "WARP DRIVE");
  EXPECT_EQ(records[2].key, static_cast<std::uint32_t>('Y'));
  EXPECT_EQ(records[2].capabilities, 0x40u);
  EXPECT_EQ(TallyraLetter(records[3].key), kTallyraImageWriterLetter);

  ASSERT_EQ(m_engine->ShowImageWriter(0), S_OK);
  count = kTallyraMaxRecorders;
  ASSERT_EQ(m_engine->EnumRecorders(&count, records), S_OK);
  // Hiding the image writer takes its record off the list: four become three.
  EXPECT_EQ(count, 3);

  // A disc only where the file is: Y has none, Z an empty (blank) one.
  EXPECT_EQ(m_engine->Open('Z'), S_OK);
  EXPECT_EQ(m_engine->Open('Y'), E_FAIL);
  const TallyraDiscRecord blank = Read('Z');
  EXPECT_EQ(m_lastDiscResult, S_OK);
  EXPECT_EQ(blank.medium, 0x2);
  EXPECT_EQ(blank.state, 0);
  EXPECT_EQ(blank.holdsSession, 0);
  EXPECT_EQ(blank.volumeHash, 0);
  EXPECT_EQ(blank.capacitySectors, 359847);
  // On a blank disc the free space is the whole capacity.
  EXPECT_EQ(blank.freeSectors, 359847);
  EXPECT_EQ(blank.layers, 1);
}

// The drive is a CD-R in every case, yet the answers differ, so the result depends on the class
// passed in and not on the drive's own medium.
TEST_F(TallyraEngineTest, SpeedsFollowTheMediumClass) {
  MakeEngine("CD-R=" + Disc("a.img"));
  struct Case {
    int speedClass;
    int kb;
    std::vector<int> speeds;
  };
  // Classes 4 and 6 have a base rate but no speeds: an empty list comes back with S_OK and a count
  // of 0, not as an error.
  const Case cases[] = {{0, 176, {4, 8, 16, 24}}, {2, 1385, {3, 4, 8}}, {5, 4496, {2, 4}}, {4, 1385, {}},
                        {6, 1385, {}}};
  for (const Case& c : cases) {
    int kb = 0;
    // Declared inside the loop because the call overwrites it: a count left over from the previous
    // case would shrink the room offered to the next one.
    int count = 15;
    int speeds[15] = {};
    ASSERT_EQ(m_engine->GetSpeeds('Z', c.speedClass, 0, &kb, &count, speeds), S_OK);
    EXPECT_EQ(kb, c.kb) << c.speedClass;
    // The vector is built from the first count entries, so a wrong count fails as surely as a
    // wrong speed.
    EXPECT_EQ(std::vector<int>(speeds, speeds + count), c.speeds) << c.speedClass;
  }
}

TEST_F(TallyraEngineTest, DataDiscToPseudoDvdPlusRwReadsBackWithNamesSizesAndDates) {
  MakeTree();
  // Must come before BurnTree, which hands these files to the engine through AddTree.
  m_deep = MakeDeepFiles(m_dir / "src");
  WriteFile(m_dir / "b.img", "");
  MakeEngine("DVD+RW=" + Disc("b.img"));
  // The source files have just been created and carry today's date, so the 2021 date looked for in
  // the listing can only come from this call.
  ASSERT_EQ(m_engine->SetFileDate(2021, 3, 4, 5, 6, 7), S_OK);
  const TallyraStatus status = BurnTree('Z', kTallyraTrackAtOnce);
  ASSERT_EQ(status.state, kTallyraFinished);
  EXPECT_GT(status.blocksTotal, 0u);
  // A finished write has to report its full size as written, so that progress ends at the total.
  EXPECT_EQ(status.blocksWritten, status.blocksTotal);

  const std::string listing = RunTool("xorriso -indev stdio:" + Disc("b.img") + " -find / -exec lsdl --");
  EXPECT_NE(listing.find("/readme.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("'/photos/Long Name With Spaces.dat'"), std::string::npos) << listing;
  // The blanks on both sides match the whole size column, so that a longer number such as 170000
  // would not pass.
  EXPECT_NE(listing.find(" 70000 "), std::string::npos) << listing;
  // The listing pads the day to two columns, hence two blanks before the 4.
  EXPECT_NE(listing.find("Mar  4  2021"), std::string::npos) << listing;
  // The Joliet tree holds the deep file and the long name too, with their bytes.
  const std::string joliet = JolietListing(Disc("b.img"));
  for (const TreeFile& file : m_deep) {
    EXPECT_NE(joliet.find(file.discPath + "\n"), std::string::npos) << file.discPath << "\n" << joliet;
    EXPECT_EQ(JolietFileBytes(Disc("b.img"), file.discPath), file.bytes) << file.discPath;
  }

  const TallyraDiscRecord disc = Read('Z');
  EXPECT_EQ(disc.medium, 0x40);
  // State 1 is a disc that holds data and can still take another session, since this burn did not
  // ask for finalizing. Across these tests 0 is blank and 2 is complete.
  EXPECT_EQ(disc.state, 1);
  EXPECT_EQ(disc.holdsSession, 1);
  EXPECT_NE(disc.volumeHash, 0);
  EXPECT_EQ(disc.trackCount, 1);
  EXPECT_GT(disc.usedSectors, 0);
  EXPECT_EQ(disc.freeSectors, disc.capacitySectors - disc.usedSectors);
}

// Only its address matters: a handler that is neither the default nor "ignore" shows whether a
// write replaced it. It has C linkage because it is handed to sigaction.
extern "C" void IgnoreTheEndRequest(int) {}

// The burning libraries are brought in by the first write: the program's
// own handlers stay (its end request on SIGTERM), no signal becomes ignored
// (a crash would pass unseen, and every tool started after a write would
// ignore the requests to end it), for data and UDF writes alike.
TEST_F(TallyraEngineTest, AWriteLeavesTheProgramsSignalsAsTheyWere) {
  struct sigaction handler {};
  handler.sa_handler = &IgnoreTheEndRequest;
  struct sigaction before {};
  // The handler must be in place before the snapshot on the next line, or the snapshot would hold
  // the old one and the later comparison would report this test's own change. The previous handler
  // is kept in `before` and put back at the end.
  ASSERT_EQ(::sigaction(SIGTERM, &handler, &before), 0);
  const corvala::testing::SignalDispositions dispositions;
  MakeTree();
  WriteFile(m_dir / "b.img", "");
  MakeEngine("DVD+RW=" + Disc("b.img"));
  EXPECT_EQ(BurnTree('Z', kTallyraTrackAtOnce).state, kTallyraFinished);
  // Key 0 stands for no drive: this second write goes to an image file, which covers the UDF path
  // in the same process.
  ASSERT_EQ(m_engine->BeginData(0, CComBSTR("UDF"), kTallyraIso9660 | kTallyraUdf | 0x100, 0, CComBSTR(m_dir.string())),
            S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/readme.txt"), CComBSTR(Disc("src/readme.txt")), nullptr), S_OK);
  int result = 0;
  ASSERT_EQ(m_engine->WriteDataIso(CComBSTR(Disc("udf.iso")), &result), S_OK);
  EXPECT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  m_engine->EndData();
  EXPECT_EQ(dispositions.Changed(), "");
  EXPECT_EQ(corvala::testing::SignalDispositions::IgnoredEndSignals(), "");
  ::sigaction(SIGTERM, &before, nullptr);
}

TEST_F(TallyraEngineTest, ImportAppendAndQuickErase) {
  MakeTree();
  WriteFile(m_dir / "b.img", "");
  MakeEngine("DVD+RW=" + Disc("b.img"));
  ASSERT_EQ(BurnTree('Z', kTallyraTrackAtOnce).state, kTallyraFinished);
  const TallyraDiscRecord first = Read('Z');

  // The walk of the last session.
  int code = -1;
  ASSERT_EQ(m_engine->ImportOpen('Z', 1, &code), S_OK);
  EXPECT_EQ(code, 0x3);  // ISO 9660 and Joliet
  std::vector<std::string> seen;
  TallyraDiscEntry entry{};
  // A null parent starts at the root of the disc; passing a folder's entry, as below, starts at
  // its first child.
  ASSERT_EQ(m_engine->ImportFirst(nullptr, &entry), S_OK);
  do {
    // Folders are noted with a trailing slash and files with their size, so one list of strings
    // checks names, kinds, sizes and order together.
    seen.push_back(std::string(entry.path) + (entry.kind == 1 ? "/" : "=" + std::to_string(entry.sizeLow)));
    if (entry.kind == 1) {
      // The children are walked in a record of their own. The outer entry must stay untouched,
      // because ImportNext continues from it once the folder is done.
      TallyraDiscEntry child{};
      if (m_engine->ImportFirst(&entry, &child) == S_OK) {
        do {
          seen.push_back(std::string(child.path) + "=" + std::to_string(child.sizeLow));
        } while (m_engine->ImportNext(&child) == S_OK);
      }
    }
  } while (m_engine->ImportNext(&entry) == S_OK);
  // Asking again after the end gives the same "no more" code, so a caller may repeat the call.
  EXPECT_EQ(m_engine->ImportNext(&entry), kTallyraNoMoreEntries);
  ASSERT_EQ(m_engine->ImportEnd(0), S_OK);
  // Each folder is followed directly by its children. The 11 for readme.txt is the length of
  // "hello disc" plus its newline.
  EXPECT_EQ(seen, (std::vector<std::string>{"/photos/", "/photos/Long Name With Spaces.dat=3000",
                                            "/photos/one.jpg=70000", "/readme.txt=11"}));

  // Appending a session keeps the old files.
  WriteFile(m_dir / "src/new.txt", "second session");
  // The 1 is the number of tracks to import, the single track of the first burn. Only new.txt is
  // added afterwards, so the old files found below must come from that import.
  ASSERT_EQ(m_engine->BeginData('Z', CComBSTR("CORVALA2"), kTallyraIso9660 | kTallyraJoliet, 1, nullptr), S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/new.txt"), CComBSTR((m_dir / "src/new.txt").string()), nullptr), S_OK);
  int result = 0;
  ASSERT_EQ(m_engine->BurnData(kTallyraTrackAtOnce, 0, &result), S_OK);
  ASSERT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  m_engine->EndData();
  const std::string toc = RunTool("xorriso -indev stdio:" + Disc("b.img") + " -toc");
  EXPECT_NE(toc.find("ISO session  :   2"), std::string::npos) << toc;
  RunTool("xorriso -osirrox on -indev stdio:" + Disc("b.img") + " -extract / " + (m_dir / "out").string());
  EXPECT_EQ(ReadFile(m_dir / "out/new.txt"), "second session");
  EXPECT_EQ(ReadFile(m_dir / "out/photos/one.jpg"), std::string(70000, 'x'));
  EXPECT_EQ(ReadFile(m_dir / "out/readme.txt"), "hello disc\n");
  const TallyraDiscRecord second = Read('Z');
  // Each session added one track: 1 after the first burn, 2 now.
  EXPECT_EQ(second.trackCount, 2);
  EXPECT_NE(second.volumeHash, first.volumeHash);

  // A quick erase leaves a blank disc.
  ASSERT_EQ(m_engine->Erase('Z', kTallyraQuickErase), S_OK);
  EXPECT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  // xorriso's own verdict on the file, independent of the engine's state checked on the next line.
  EXPECT_NE(RunTool("xorriso -indev stdio:" + Disc("b.img") + " -toc").find("is blank"), std::string::npos);
  EXPECT_EQ(Read('Z').state, 0);
}

TEST_F(TallyraEngineTest, FinalizedCdRIsCompleteAndCannotBeErased) {
  MakeTree();
  WriteFile(m_dir / "a.img", "");
  MakeEngine("CD-R=" + Disc("a.img"));
  ASSERT_EQ(BurnTree('Z', kTallyraTrackAtOnce | kTallyraFinalize).state, kTallyraFinished);
  EXPECT_EQ(Read('Z').state, 2);
  EXPECT_EQ(Read('Z').freeSectors, 0);
  // The erase is refused by the call itself, and the status already reads failed without any
  // waiting.
  EXPECT_EQ(m_engine->Erase('Z', kTallyraQuickErase), E_FAIL);
  TallyraStatus status{};
  m_engine->GetStatus(&status);
  EXPECT_EQ(status.state, kTallyraFailed);
  // A second write to the closed disc fails.
  EXPECT_EQ(BurnTree('Z', kTallyraTrackAtOnce).state, kTallyraFailed);
}

// A session larger than the pseudo disc's capacity is refused, not written
// past the disc's end.
TEST_F(TallyraEngineTest, ASessionThatDoesNotFitFails) {
  MakeTree();
  WriteFile(m_dir / "b.img", "");
  // The number after the medium name limits the capacity. The three files alone fill 35 + 2 + 1 =
  // 38 sectors of 2,048 bytes; the 16 sectors ISO 9660 reserves at the start, the descriptors,
  // path tables and directories of both trees take the session past 60.
  MakeEngine("DVD+RW:60=" + Disc("b.img"));
  EXPECT_EQ(BurnTree('Z', kTallyraTrackAtOnce).state, kTallyraFailed);
  EXPECT_EQ(Read('Z').state, 0);
  // The refusal has to come before the first byte: an image file that stays empty is still a blank
  // disc.
  EXPECT_EQ(std::filesystem::file_size(m_dir / "b.img"), 0u);
}

TEST_F(TallyraEngineTest, TrayTakesTheDiscOutAndAnEmptyFileIsABlankDisc) {
  MakeTree();
  WriteFile(m_dir / "b.img", "");
  MakeEngine("DVD+RW=" + Disc("b.img"));
  ASSERT_EQ(BurnTree('Z', kTallyraTrackAtOnce).state, kTallyraFinished);
  // Taking the disc out moves the image file aside under the suffix .ejected, so the drive has no
  // disc to open.
  ASSERT_EQ(m_engine->Tray('Z', 1), S_OK);
  EXPECT_EQ(m_engine->Open('Z'), E_FAIL);
  EXPECT_TRUE(std::filesystem::exists(m_dir / "b.img.ejected"));
  EXPECT_EQ(m_engine->Tray('Z', 2), S_OK);
  // Putting the tray back in returns the same disc, with its session, not a new blank one.
  EXPECT_EQ(Read('Z').state, 1);
  ASSERT_EQ(m_engine->Tray('Z', 1), S_OK);
  // With the burnt disc still outside, a new empty file under the old name acts as a fresh blank
  // disc in the drive.
  WriteFile(m_dir / "b.img", "");
  EXPECT_EQ(m_engine->Open('Z'), S_OK);
  EXPECT_EQ(Read('Z').state, 0);
}

// An image file goes to the disc as it stands, from its start; a recorder
// without a disc, a disc too small, the image writer and a missing image
// are refused.
TEST_F(TallyraEngineTest, AnImageFileIsWrittenToTheDiscAsItStands) {
  std::string image;
  // Each sector is filled with one letter that differs from its neighbours' (sector 26 starts
  // again at 'a'), so a shift by a single sector would show in the comparison.
  for (int sector = 0; sector < 40; ++sector) image += std::string(2048, static_cast<char>('a' + sector % 26));
  WriteFile(m_dir / "disc.iso", image);
  WriteFile(m_dir / "b.img", "");
  WriteFile(m_dir / "small.img", "");
  // By letter: Z has a blank disc that is large enough, Y has no file and so no disc, and X has a
  // disc of 20 against an image of 40 sectors.
  MakeEngine("DVD+RW=" + Disc("b.img") + ";DVD+RW=" + Disc("none.img") + ";DVD+RW:20=" + Disc("small.img"));
  const CComBSTR path(Disc("disc.iso"));
  ASSERT_EQ(m_engine->BurnImage('Z', path, kTallyraFinalize), S_OK);
  EXPECT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  // Only the first image.size() bytes are compared, so the test does not depend on what may follow
  // the image on the disc.
  EXPECT_EQ(ReadFile(m_dir / "b.img").substr(0, image.size()), image);
  for (const char letter : {'Y', 'X'}) {
    SCOPED_TRACE(letter);
    // A missing disc and one too small are found only once the write runs: the call succeeds and
    // the status fails. The two calls at the end of the test are refused at once with
    // E_INVALIDARG.
    ASSERT_EQ(m_engine->BurnImage(letter, path, kTallyraFinalize), S_OK);
    EXPECT_EQ(WaitDone(m_engine).state, kTallyraFailed);
  }
  EXPECT_EQ(std::filesystem::file_size(m_dir / "small.img"), 0u);
  EXPECT_EQ(m_engine->BurnImage('A', path, 0), E_INVALIDARG);
  EXPECT_EQ(m_engine->BurnImage('Z', CComBSTR(Disc("gone.iso")), 0), E_INVALIDARG);
}

TEST_F(TallyraEngineTest, UnreadableSourceFailsTheWrite) {
  MakeTree();
  WriteFile(m_dir / "b.img", "");
  MakeEngine("DVD+RW=" + Disc("b.img"));
  ASSERT_EQ(m_engine->BeginData('Z', CComBSTR("V"), kTallyraIso9660, 0, nullptr), S_OK);
  // Adding a file that does not exist succeeds, and so does starting the burn. The missing source
  // shows up only in the final status, and the disc must still be blank then.
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/gone.txt"), CComBSTR((m_dir / "src/gone.txt").string()), nullptr), S_OK);
  int result = 0;
  ASSERT_EQ(m_engine->BurnData(kTallyraTrackAtOnce, 0, &result), S_OK);
  EXPECT_EQ(WaitDone(m_engine).state, kTallyraFailed);
  EXPECT_EQ(Read('Z').state, 0);
}

TEST_F(TallyraEngineTest, AbortEndsAsAbortedAndAStalledWriteAsFailed) {
  MakeEngine("");
  // A large sparse source keeps the write going well past the abort.
  const auto big = m_dir / "big.bin";
  WriteFile(big, "");
  // 400 << 20 is 419,430,400 bytes. Growing the empty file sets its length without the test
  // writing any data.
  std::filesystem::resize_file(big, 400ull << 20);
  for (const bool stall : {false, true}) {
    auto* engine = static_cast<CTallyraEngine*>(m_engine);
    // With a limit of 0 ms the stall check trips without a real hang, while 60 seconds keep it out
    // of the way of the abort case. The setter is called through the concrete class, hence the
    // cast above.
    engine->SetStallTimeout(stall ? std::chrono::milliseconds(0) : std::chrono::milliseconds(60000));
    ASSERT_EQ(m_engine->BeginData(0, CComBSTR("V"), kTallyraIso9660, 0, nullptr), S_OK);
    ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/big.bin"), CComBSTR(big.string()), nullptr), S_OK);
    int result = 0;
    ASSERT_EQ(m_engine->WriteDataIso(CComBSTR((m_dir / "out.iso").string()), &result), S_OK);
    if (!stall) {
      ASSERT_EQ(m_engine->Abort(), S_OK);
    }
    // An abort on request and a stall both cut the write short but must stay apart in the status:
    // only the first counts as aborted.
    EXPECT_EQ(WaitDone(m_engine).state, stall ? kTallyraFailed : kTallyraAborted);
    m_engine->EndData();
  }
}

}  // namespace

namespace {

using namespace burntest;

class TallyraUdfDriveTest : public EngineFixture {};

TEST_F(TallyraUdfDriveTest, UdfDiscToPseudoDvdPlusRwAndUdfAppendRefused) {
  WriteFile(m_dir / "src/readme.txt", "udf on a disc\n");
  WriteFile(m_dir / "b.img", "");
  MakeEngine("DVD+RW=" + (m_dir / "b.img").string());
  ASSERT_EQ(m_engine->BeginData('Z', CComBSTR("UDFDISC"), kTallyraIso9660 | kTallyraJoliet | kTallyraUdf | 0x100, 0,
                                CComBSTR(m_dir.string())),
            S_OK);
  ASSERT_EQ(m_engine->AddDataFile(CComBSTR("/readme.txt"), CComBSTR((m_dir / "src/readme.txt").string()), nullptr),
            S_OK);
  int result = 0;
  ASSERT_EQ(m_engine->BurnData(kTallyraTrackAtOnce, 0, &result), S_OK);
  EXPECT_EQ(WaitDone(m_engine).state, kTallyraFinished);
  m_engine->EndData();
  const std::string info = RunTool("udfinfo " + (m_dir / "b.img").string());
  EXPECT_NE(info.find("udfrev=1.02"), std::string::npos) << info;
  // The same image also has to carry a Joliet tree, for readers that do not use UDF.
  EXPECT_NE(RunTool("isoinfo -l -J -i " + (m_dir / "b.img").string()).find("readme.txt"), std::string::npos);
  // The work folder keeps nothing of the write.
  EXPECT_FALSE(std::filesystem::exists(m_dir / ("corvala-udf-" + std::to_string(::getpid()) + ".iso")));

  // Its import tells ISO 9660, Joliet and UDF (the NSR descriptor).
  int code = -1;
  ASSERT_EQ(m_engine->ImportOpen('Z', 1, &code), S_OK);
  // Bit 0x4 is added to the 0x3 that the import test gets for a disc with ISO 9660 and Joliet
  // alone.
  EXPECT_EQ(code, 0x7);
  TallyraDiscEntry entry{};
  ASSERT_EQ(m_engine->ImportFirst(nullptr, &entry), S_OK);
  EXPECT_STREQ(entry.path, "/readme.txt");
  EXPECT_EQ(entry.sizeLow, 14u);
  m_engine->ImportEnd(0);

  // UDF cannot be appended to an imported session.
  ASSERT_EQ(m_engine->BeginData('Z', CComBSTR("UDFDISC"), kTallyraIso9660 | kTallyraUdf | 0x100, 1, nullptr), S_OK);
  // BeginData accepts UDF together with an imported track; the refusal comes from BurnData itself,
  // so there is no write to wait for.
  EXPECT_EQ(m_engine->BurnData(kTallyraTrackAtOnce, 0, &result), E_NOTIMPL);
  m_engine->EndData();
}

}  // namespace

namespace {

using namespace burntest;

class TallyraAudioDriveTest : public EngineFixture {};

// libburn's stdio: drives refuse audio tracks: the write ends as failed,
// the disc stays blank and the decoded audio leaves the work folder.
TEST_F(TallyraAudioDriveTest, AudioToAPseudoDriveFailsCleanly) {
  WriteFile(m_dir / "a.img", "");
  std::filesystem::create_directories(m_dir / "work");
  RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 " +
          (m_dir / "one.wav").string());
  MakeEngine("CD-R=" + (m_dir / "a.img").string());
  const std::string work = (m_dir / "work").string();
  int number = 0;
  // The -1 is this test's own marker for a plain audio disc, which has its own calls; the other
  // two values are layouts passed to BurnMixed.
  for (const int layout : {-1, kTallyraLayoutMixed, kTallyraLayoutEnhanced}) {
    SCOPED_TRACE(layout);
    int result = 0;
    if (layout < 0) {
      ASSERT_EQ(m_engine->BeginAudio('Z'), S_OK);
      ASSERT_EQ(m_engine->AddAudioTrack(CComBSTR((m_dir / "one.wav").string()), 150, &number), S_OK);
      ASSERT_EQ(m_engine->BurnAudio(kTallyraDiscAtOnce, 0), S_OK);
      EXPECT_EQ(WaitDone(m_engine).state, kTallyraFailed);
      m_engine->EndAudio();
      continue;
    }
    ASSERT_EQ(m_engine->BeginData('Z', CComBSTR("MIXED"), kTallyraIso9660, 0, CComBSTR(work)), S_OK);
    // A mixed disc is built from two begun parts, data and audio. EndMixed closes both, which is
    // why neither EndData nor EndAudio follows.
    ASSERT_EQ(m_engine->BeginAudio('Z'), S_OK);
    ASSERT_EQ(m_engine->AddMixedTrack(CComBSTR((m_dir / "one.wav").string()), 150, &number), S_OK);
    ASSERT_EQ(m_engine->BurnMixed(kTallyraDiscAtOnce, 0, layout, &result), S_OK);
    EXPECT_EQ(WaitDone(m_engine).state, kTallyraFailed);
    m_engine->EndMixed();
    // Checked after EndMixed, by which time the decoded audio must be gone even though the burn
    // failed.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "work"));
  }
  TallyraDiscRecord disc{};
  ASSERT_EQ(m_engine->DiscInfo('Z', reinterpret_cast<std::int32_t*>(&disc)), S_OK);
  EXPECT_EQ(disc.state, 0);
  EXPECT_EQ(m_engine->BurnAudio(0, 0), E_UNEXPECTED);  // no audio disc begun
}

// The image kinds: an audio disc burnt to the image recorder under a letter
// becomes the folder's next cue sheet, which then serves as an image disc
// with its tracks and refuses writes.
TEST_F(TallyraAudioDriveTest, TheImageRecorderUnderALetterWritesCueSheetsThatServeAsImageDiscs) {
  std::filesystem::create_directories(m_dir / "out");
  std::filesystem::create_directories(m_dir / "work");
  RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 " +
          (m_dir / "one.wav").string());
  // The imagewriter: prefix names a folder instead of an image file, and each burn adds a cue
  // sheet there.
  MakeEngine("CD-R=imagewriter:" + (m_dir / "out").string());
  TallyraDiscRecord disc{};
  ASSERT_EQ(m_engine->DiscInfo('Z', reinterpret_cast<std::int32_t*>(&disc)), S_OK);
  EXPECT_EQ(disc.medium, 0x2);
  EXPECT_EQ(disc.state, 0);  // blank
  int number = 0;
  // Two rounds show that the drive takes a new disc after each burn and that the second one
  // becomes disc2.cue instead of replacing disc1.cue.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(m_engine->BeginAudio('Z'), S_OK);
    ASSERT_EQ(m_engine->AddAudioTrack(CComBSTR((m_dir / "one.wav").string()), 150, &number), S_OK);
    ASSERT_EQ(m_engine->AddAudioTrack(CComBSTR((m_dir / "one.wav").string()), 150, &number), S_OK);
    ASSERT_EQ(m_engine->BurnAudio(kTallyraDiscAtOnce, 0), S_OK);
    EXPECT_EQ(WaitDone(m_engine).state, kTallyraFinished);
    m_engine->EndAudio();
  }
  ASSERT_TRUE(std::filesystem::exists(m_dir / "out" / "disc1.cue"));
  ASSERT_TRUE(std::filesystem::exists(m_dir / "out" / "disc2.cue"));

  // The drive string is given when an engine is made, so serving the new cue sheet takes a second
  // one. The first is released and its pointer cleared beforehand, so that no reference to it is
  // left.
  m_engine->Release();
  m_engine = nullptr;
  MakeEngine("CD-R=image:" + (m_dir / "out" / "disc1.cue").string());
  ASSERT_EQ(m_engine->DiscInfo('Z', reinterpret_cast<std::int32_t*>(&disc)), S_OK);
  EXPECT_EQ(disc.state, 2);  // complete
  EXPECT_EQ(disc.trackCount, 2);
  TallyraTrackRecord tracks[4] = {};
  int count = 4;
  ASSERT_EQ(m_engine->GetTracks('Z', &count, tracks), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(tracks[0].mode, 0);
  // CD audio runs at 75 sectors a second, so two seconds make 150 sectors.
  EXPECT_EQ(tracks[1].start - tracks[0].start, 150);  // the first track's two seconds
  EXPECT_EQ(m_engine->Erase('Z', kTallyraFullErase), E_FAIL);
  ASSERT_EQ(m_engine->BeginAudio('Z'), S_OK);
  ASSERT_EQ(m_engine->AddAudioTrack(CComBSTR((m_dir / "one.wav").string()), 150, &number), S_OK);
  // Adding a track still works on an image disc; the burn is what gets refused, by the call itself
  // and not through the status as on the pseudo-drives above.
  EXPECT_EQ(m_engine->BurnAudio(0, 0), E_INVALIDARG);  // read-only
  m_engine->EndAudio();
}

}  // namespace
