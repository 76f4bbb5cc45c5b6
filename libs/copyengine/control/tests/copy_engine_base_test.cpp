// The engine base: its default bodies, the option bits, the copy thread
// that every engine's destructor stops and joins, and the shared helpers.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "libs/copyengine/control/copy_helpers.h"
#include "libs/copyengine/control/copy_thread.h"
#include "libs/copyengine/control/tests/scripted_engine.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

// Makes an engine outside any control. Its log is held by the engine alone, so tests using this
// helper check state and results, not logged calls.
std::unique_ptr<CScriptedEngine> NewEngine() {
  return std::make_unique<CScriptedEngine>(EngineScript{"e", S_OK, 0, S_OK}, std::make_shared<ScriptedEngineLog>());
}

TEST(CopyEngineBase, SetOptionSetsAndClearsOnlyTheGivenBits) {
  struct Step {
    ULONG option;
    BOOL state;
    ULONG expected;
  };
  // The steps build on each other, so their order matters: 0x101 plus 0x40 gives 0x141, and
  // clearing 0x100 leaves 0x41. Option 0 changes nothing either way. State 7 counts as set, like
  // any nonzero state; read as a clear it would leave 0. Clearing all bits ends at 0.
  const Step steps[] = {
      {0x101, TRUE, 0x101}, {0x40, TRUE, 0x141},  {0x100, FALSE, 0x41},
      {0, TRUE, 0x41},      {0, FALSE, 0x41},     {0x41, 7, 0x41},
      {0x1, FALSE, 0x40},   {0xFFFFFFFF, FALSE, 0},
  };
  // One engine serves all steps; a new one for each step would lose the bits the next step
  // expects.
  auto engine = NewEngine();
  for (const Step& step : steps) {
    EXPECT_EQ(engine->SetOption(step.option, step.state), S_OK);
    EXPECT_EQ(engine->Options(), step.expected) << std::hex << step.option << " " << step.state;
  }
}

// The scripted engine cannot serve here, because it has bodies of its own for several of these
// operations, such as SetBitrate. Plain leaves the ten operations to the base class.
TEST(CopyEngineBase, DefaultBodiesAnswerNotImplemented) {
  // A plain engine keeping the base bodies of slots 46-55.
  struct Plain : CCopyEngine {
    // These bodies only make Plain a complete class that can be instantiated, and the test calls
    // none of them. Overriding one of the operations checked below would hide the base body and
    // make its check meaningless.
    HRESULT SetSource(BSTR) override { return S_OK; }
    HRESULT SetTarget(BSTR) override { return S_OK; }
    HRESULT SetDiscVolumeName(BSTR) override { return S_OK; }
    HRESULT SetStagingDirectory(BSTR) override { return S_OK; }
    HRESULT GetDiscType(ULONG*) override { return S_OK; }
    HRESULT GetDiscVersion(ULONG*) override { return S_OK; }
    HRESULT GetReserved9(ULONG*) override { return E_NOTIMPL; }
    HRESULT GetDiscVolumeName(BSTR*) override { return S_OK; }
    HRESULT GetVolumeInfo(ULONG*, ULONG*) override { return S_OK; }
    HRESULT GetDiscLayout(ULONG*) override { return S_OK; }
    HRESULT GetTitleCount(ULONG*) override { return S_OK; }
    HRESULT GetChapterCount(ULONG, ULONG*) override { return S_OK; }
    HRESULT GetAngleCount(ULONG, ULONG*) override { return S_OK; }
    HRESULT GetReserved16(ULONG*) override { return E_NOTIMPL; }
    HRESULT GetTotalSize(ULONGLONG*) override { return S_OK; }
    HRESULT GetVideoAttributes(ULONG, CopyVideoAttributes*) override { return S_OK; }
    HRESULT GetAudioStreams(ULONG, ULONG*, CopyAudioStream*) override { return S_OK; }
    HRESULT GetSubPictureStreams(ULONG, ULONG*, CopySubPictureStream*) override { return S_OK; }
    HRESULT GetTitleDuration(ULONG, ULONGLONG*) override { return S_OK; }
    HRESULT GetTitleSize(ULONG, ULONGLONG*) override { return S_OK; }
    HRESULT GetChapterDuration(ULONG, ULONG, ULONGLONG*) override { return S_OK; }
    HRESULT GetChapterSize(ULONG, ULONG, ULONGLONG*) override { return S_OK; }
    HRESULT MarkTitle(ULONG, BOOL) override { return S_OK; }
    HRESULT DeleteTitle(ULONG) override { return S_OK; }
    HRESULT MarkChapter(ULONG, ULONG, BOOL) override { return S_OK; }
    HRESULT MarkAngle(ULONG, ULONG, BOOL) override { return S_OK; }
    HRESULT MarkAudioStream(ULONG, ULONG, BOOL) override { return S_OK; }
    HRESULT MarkSubPictureStream(ULONG, ULONG, BOOL) override { return S_OK; }
    HRESULT GetTitleName(ULONG, BSTR*) override { return S_OK; }
    HRESULT GetChapterName(ULONG, ULONG, BSTR*) override { return S_OK; }
    HRESULT SetTitleName(ULONG, BSTR) override { return S_OK; }
    HRESULT Reset(BOOL) override { return S_OK; }
    HRESULT Start() override { return S_OK; }
    HRESULT StartEx() override { return S_OK; }
    HRESULT Resume() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT Parse() override { return S_OK; }
    HRESULT GetMenuSize(ULONGLONG*, ULONGLONG*) override { return S_OK; }
    HRESULT SetTitleQuality(ULONG, ULONG) override { return S_OK; }
    HRESULT GetTitleQuality(ULONG, ULONG*) override { return S_OK; }
    HRESULT ResetTitleQuality() override { return S_OK; }
  } engine;
  ULONG value = 0;
  ULONGLONG big = 0;
  EXPECT_EQ(engine.EnablePreview(TRUE, nullptr), E_NOTIMPL);
  EXPECT_EQ(engine.ResetBitrate(), E_NOTIMPL);
  EXPECT_EQ(engine.SetBitrate(1, 1, 1), E_NOTIMPL);
  EXPECT_EQ(engine.GetBitrate(1, 1, &value), E_NOTIMPL);
  EXPECT_EQ(engine.SetPartitionSize(1), E_NOTIMPL);
  EXPECT_EQ(engine.GetPartitionSize(&big), E_NOTIMPL);
  EXPECT_EQ(engine.StartDiscLookup(1, 2, 3, 4, 5), E_NOTIMPL);
  EXPECT_EQ(engine.GetTitleSetSizes(1, &big, &big), E_NOTIMPL);
  // The null out pointer is acceptable because the base body answers without using its arguments.
  EXPECT_EQ(engine.GetTitlePlaybackType(1, nullptr), E_NOTIMPL);
  EXPECT_EQ(engine.SetFileSystem(1), E_NOTIMPL);
  // The stored settings.
  EXPECT_EQ(engine.SetASPIMode(3), S_OK);
  // Unlike the ten operations above, the setters have a working base body: they store the value
  // and succeed, and the getters below read it back.
  EXPECT_EQ(engine.SetMenuTVSystem(1), S_OK);
  EXPECT_EQ(engine.AspiMode(), 3u);
  EXPECT_EQ(engine.MenuTVSystem(), 1u);
  // Both variables were passed as out arguments above and are still zero: a base body that answers
  // E_NOTIMPL leaves them unwritten.
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(big, 0u);
}

// The body loops until it sees the stop, so the destructor has to raise the stop before it joins;
// joining first would wait forever.
TEST(CopyThread, DestructionStopsAndJoinsARunningThread) {
  // The body captures its own copy of this pointer, so the counter stays valid for as long as the
  // body exists.
  auto alive = std::make_shared<std::atomic<int>>(0);
  std::atomic<bool> started{false};
  {
    // The inner block makes the destructor run before alive is checked.
    CCopyThread thread;
    ASSERT_TRUE(thread.Start([&, alive](const std::atomic<bool>& stop) {
      // Raised before started, so once the wait below ends the count is already 1. A later 0 can
      // then only mean that the body ran to its end, not that it had yet to begin.
      alive->fetch_add(1);
      started.store(true);
      while (!stop.load()) std::this_thread::yield();
      alive->fetch_sub(1);
    }));
    while (!started.load()) std::this_thread::yield();
    // The first body is still looping, so this second Start must be refused and must leave the
    // running thread alone.
    EXPECT_FALSE(thread.Start([](const std::atomic<bool>&) {}));  // one thread at a time
    EXPECT_TRUE(thread.Held());
  }
  EXPECT_EQ(alive->load(), 0);  // the body returned before the owner went
}

TEST(CopyThread, AJoinedThreadCanBeStartedAgainWithTheStopCleared) {
  CCopyThread thread;
  std::atomic<int> runs{0};
  // This body ignores the stop, so it counts its run even if StopAndJoin raises the stop before
  // the body begins.
  ASSERT_TRUE(thread.Start([&](const std::atomic<bool>&) { runs.fetch_add(1); }));
  thread.StopAndJoin();
  EXPECT_TRUE(thread.Finished());
  // Starts as true, so a false at the end proves that the second body ran and read a cleared stop.
  bool sawStop = true;
  ASSERT_TRUE(thread.Start([&](const std::atomic<bool>& stop) {
    sawStop = stop.load();
    runs.fetch_add(1);
  }));
  while (!thread.Finished()) std::this_thread::yield();
  // Waiting for Finished first keeps this call from raising the stop before the body has read it.
  // The join also orders the body's write to the plain bool sawStop before the read below.
  thread.StopAndJoin();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_FALSE(sawStop);
}

TEST(CopyHelpers, CreateDirectoryChainMakesEveryMissingFolder) {
  const std::filesystem::path root = MakeTempDir("copy-chain");
  const std::string deep = (root / "a" / "b" / "c").string();
  EXPECT_TRUE(CreateDirectoryChain(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(CreateDirectoryChain(deep));  // already there: success
  // A trailing separator is accepted and does not count as another, empty folder name.
  EXPECT_TRUE(CreateDirectoryChain((root / "x" / "y").string() + "/"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "x" / "y"));
  // An existing prefix that is a file fails the chain, and nothing is made under it.
  std::ofstream(root / "file") << "data";
  EXPECT_FALSE(CreateDirectoryChain((root / "file" / "sub").string()));
  // Existing is not enough for success: the last part of the path must be a folder, and here it is
  // a file.
  EXPECT_FALSE(CreateDirectoryChain((root / "file").string()));
  std::filesystem::remove_all(root);
}

// The length counts bytes of the input, not characters. The o with umlaut takes two bytes in
// UTF-8, so six bytes give the five characters of the expected word, and the rest of the text is
// left out.
TEST(CopyHelpers, AnsiToBstrConvertsUtf8OfTheGivenLength) {
  const char text[] = "K\xC3\xB6nig und mehr";
  CComBSTR converted;
  // Attach takes over the returned string without copying it, so converted frees it.
  converted.Attach(AnsiToBstr(text, 6));
  EXPECT_EQ(std::u16string(converted.m_str, converted.Length()), u"K\u00f6nig");
  // Null text gives a null string even with a nonzero length, while length 0 on real text gives an
  // allocated empty string. Callers can tell the two apart.
  EXPECT_EQ(AnsiToBstr(nullptr, 3), nullptr);
  CComBSTR empty;
  empty.Attach(AnsiToBstr(text, 0));
  ASSERT_NE(empty.m_str, nullptr);
  EXPECT_EQ(empty.Length(), 0u);
}

TEST(CopyHelpers, NarrowComparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool caseSensitive;
    int expected;
  };
  // Results are exactly -1, 0 or 1. With case respected, capitals sort before small letters, so
  // VIDEO_TS comes before video_ts. Without it, Zeta follows alpha, though byte order would put
  // the capital Z first. A string that is the beginning of another sorts before it.
  const Case cases[] = {
      {"VIDEO_TS", "video_ts", false, 0}, {"VIDEO_TS", "video_ts", true, -1}, {"", "a", false, -1},
      {"a", "", true, 1},                 {"", "", true, 0},                  {"abc", "abd", false, -1},
      {"ab", "abc", true, -1},            {"Zeta", "alpha", false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNarrow(c.a, c.b, c.caseSensitive), c.expected) << c.a << " / " << c.b;
  }
  EXPECT_EQ(WithTrailingSeparator("/tmp/x"), "/tmp/x/");
  // A separator already at the end is not doubled, so applying the helper twice is harmless.
  EXPECT_EQ(WithTrailingSeparator("/tmp/x/"), "/tmp/x/");
}

}  // namespace

#include <gtest/gtest-spi.h>

#include "libs/copyengine/control/tests/engine_answer_matrix.h"

namespace {

// The shared answer table is checked by each engine's tests against its
// engine; here: the rows every engine answers alike, and a checker run
// that finds a wrong answer.
TEST(EngineAnswerMatrix, ReservedSlotsAnswerNotImplementedEverywhere) {
  // Reads only the table and asks no engine: it guards the rows of slots 9 and 16 against an edit
  // that gives one engine a different answer.
  for (const AnswerRow& row : EngineAnswerMatrix()) {
    if (row.slot != 9 && row.slot != 16) continue;
    for (const AnswerCell& cell : row.cells) EXPECT_EQ(cell.answer, FixedAnswer::NotImpl) << row.operation;
  }
}

// Tests the checker itself. The reporter objects collect the failures the checker raises in this
// thread, so those expected failures do not fail this test.
TEST(EngineAnswerMatrix, CheckerCatchesAnEngineAnsweringOtherwise) {
  // An engine answering S_OK everywhere fails the VCD column's fixed cells.
  CScriptedEngine engine(EngineScript{"vcd", S_OK, 1, S_OK}, std::make_shared<ScriptedEngineLog>());
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                         &failures);
    ExpectFixedAnswers(engine, EngineColumn::Vcd);
  }
  // The VCD column has far more than ten cells that want E_NOTIMPL or E_COPY_BAD_INDEX, so this
  // lower bound survives small changes to the table.
  EXPECT_GT(failures.size(), 10);

  // An engine answering E_NOTIMPL everywhere fails the DVD-Video column's
  // own queries too (its title durations, among others).
  CScriptedEngine missing(EngineScript{"dvd", S_OK, 5, E_NOTIMPL}, std::make_shared<ScriptedEngineLog>());
  ::testing::TestPartResultArray missed;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                         &missed);
    ExpectFixedAnswers(missing, EngineColumn::DvdVideo);
  }
  bool ownQueryCaught = false;
  for (int i = 0; i < missed.size(); ++i) {
    // The checker's SCOPED_TRACE puts the operation's name into each failure message, which is
    // what makes this search work. The leading term keeps an earlier hit when later messages do
    // not match.
    ownQueryCaught = ownQueryCaught || std::string(missed.GetTestPartResult(i).message()).find("GetTitleDuration") != std::string::npos;
  }
  EXPECT_TRUE(ownQueryCaught);
}

}  // namespace
