// The copy control over scripted engines: the engine probe (order, the
// settings each candidate gets, refusals), the calls that need an engine,
// the calls gated on the disc type, Open and Close, and the combined
// answers of the information queries.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "libs/copyengine/control/tamsik_control.h"
#include "libs/copyengine/control/tests/scripted_engine.h"
#include "platform/com/bstr.h"

namespace {

// The tests only compare these handles for equality, so any distinct nonzero number will do and no
// window has to exist.
HWND FakeWindow(std::uintptr_t value) { return reinterpret_cast<HWND>(value); }

// The five engine classes in probe order, each accepting or refusing.
std::vector<EngineScript> FiveEngines(std::vector<HRESULT> answers) {
  const char* names[] = {"cd", "image", "dvd", "vr", "vcd"};
  // The 0xEEEE entry only keeps this array in step with the names: the image script's disc type is
  // cleared after the loop, so the number goes unused.
  const ULONG types[] = {7, 0xEEEE, 0, 6, 1};
  std::vector<EngineScript> scripts;
  // answers is indexed without a size check, so callers must pass five results. The closing S_OK
  // is what the engine answers to ordinary calls forwarded to it.
  for (int i = 0; i < 5; ++i) scripts.push_back({names[i], answers[i], types[i], S_OK});
  scripts[1].discType.reset();  // the image engine answers no disc type
  return scripts;
}

// Builds a control whose probe list makes scripted engines that share one log. The fixture holds
// the log too, so calls and deletions can still be read after an engine is gone.
struct ControlFixture {
  explicit ControlFixture(std::vector<EngineScript> scripts)
      : log(std::make_shared<ScriptedEngineLog>()),
        control(CTamsikControl::Make(ScriptedProbeList(scripts, log))) {}

  // The cast is unchecked; it holds because the probe list makes only scripted engines. A null
  // engine stays null.
  CScriptedEngine* Engine() const { return static_cast<CScriptedEngine*>(control->Engine()); }
  // Empties the log while reading it, so the next check sees only the calls made after this one.
  std::vector<std::string> TakeCalls() { return std::exchange(log->calls, {}); }

  // Must stay declared before control: members are initialized in declaration order, and control's
  // probe list is built from log.
  std::shared_ptr<ScriptedEngineLog> log;
  CComPtr<CTamsikControl> control;
  CComBSTR source{u"/media/disc"};
};

// tried counts the engines asked, the chosen one included: DVD-Video in third place gives 3, five
// refusals give 5.
struct ProbeCase {
  const char* what;
  std::vector<HRESULT> answers;
  HRESULT expected;
  const char* chosen;  // null: no engine
  int tried;
};

// SetSource answers S_OK or E_FAIL whatever code the engine gave. An engine's S_FALSE counts as
// acceptance and comes back as S_OK, while five different failure codes come back as a plain
// E_FAIL.
TEST(CopyControlProbe, FirstAcceptingEngineInFixedOrderWins) {
  const ProbeCase cases[] = {
      {"audio CD", {S_OK, E_FAIL, E_FAIL, E_FAIL, E_FAIL}, S_OK, "cd", 1},
      {"DVD-Video after CD refuses", {E_FAIL, E_FAIL, S_OK, S_OK, S_OK}, S_OK, "dvd", 3},
      {"engine's own success code is not passed on", {E_FAIL, S_FALSE, S_OK, S_OK, S_OK}, S_OK, "image", 2},
      {"VCD last", {E_FAIL, E_FAIL, E_FAIL, E_FAIL, S_OK}, S_OK, "vcd", 5},
      {"all refuse with custom codes", {E_COPY_NO_MEDIUM, E_COPY_NO_TOC, E_COPY_READER_OPEN,
                                        E_COPY_NO_SOURCE_FILE, E_COPY_MEDIUM_UNREADABLE}, E_FAIL, nullptr, 5},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ControlFixture f(FiveEngines(c.answers));
    // No engine exists yet, so the control has to keep the mode and the window and hand them to
    // each candidate it makes later.
    ASSERT_EQ(f.control->Open(0x23), S_OK);
    ASSERT_EQ(f.control->SetNotifyWindow(FakeWindow(0x77)), S_OK);
    EXPECT_EQ(f.control->SetSource(f.source), c.expected);
    if (c.chosen) {
      ASSERT_NE(f.Engine(), nullptr);
      EXPECT_EQ(f.Engine()->Name(), c.chosen);
      EXPECT_EQ(f.Engine()->Window(), FakeWindow(0x77));
      EXPECT_EQ(f.Engine()->Mode(), 0x23u);
    } else {
      EXPECT_EQ(f.Engine(), nullptr);
    }
    // Every candidate got the mode, then the window, then the source; the
    // refused ones are gone.
    const std::vector<std::string> calls = f.TakeCalls();
    // Each candidate logs three calls, so three tries give nine entries and the engines after the
    // chosen one give none. The ASSERT keeps the indexing below inside the list.
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(3 * c.tried));
    const char* names[] = {"cd", "image", "dvd", "vr", "vcd"};
    for (int i = 0; i < c.tried; ++i) {
      // The log writes the mode in decimal: 0x23 is 35.
      EXPECT_EQ(calls[3 * i], std::string(names[i]) + ".SetASPIMode 35");
      EXPECT_EQ(calls[3 * i + 1], std::string(names[i]) + ".SetNotifyWindow");
      EXPECT_EQ(calls[3 * i + 2], std::string(names[i]) + ".SetSource");
    }
    // The chosen engine is still alive here: three tries with the third kept make two deletions,
    // five refusals make five.
    EXPECT_EQ(f.log->destroyed, c.chosen ? c.tried - 1 : c.tried);
  }
}

// A null source fails, yet it still takes the current engine away, so later calls answer as if no
// source had been set.
TEST(CopyControlProbe, NullSourceDropsTheEngineItHad) {
  ControlFixture f(FiveEngines({S_OK, E_FAIL, E_FAIL, E_FAIL, E_FAIL}));
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  ASSERT_NE(f.Engine(), nullptr);
  EXPECT_EQ(f.control->SetSource(nullptr), E_FAIL);
  EXPECT_EQ(f.Engine(), nullptr);
  // Only the old engine was deleted; a candidate made and refused for the null source would have
  // raised the count.
  EXPECT_EQ(f.log->destroyed, 1);
  EXPECT_EQ(f.control->Start(), E_FAIL);
}

// Even the same path is probed afresh instead of keeping the engine. Settings held only by the
// engine, like the option bits, are lost, so a client has to set them again after each SetSource.
TEST(CopyControlProbe, RepeatedSourceDiscardsTheEngineAndItsSettings) {
  ControlFixture f(FiveEngines({S_OK, E_FAIL, E_FAIL, E_FAIL, E_FAIL}));
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  ASSERT_EQ(f.control->SetOption(0x10, TRUE), S_OK);
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  EXPECT_EQ(f.log->destroyed, 1);
  EXPECT_EQ(f.Engine()->Options(), 0u);
}

// The mode reaches an engine during the probe, so Open is refused while an engine exists and the
// stored mode stays untouched. Close drops the engine and makes Open possible again.
TEST(CopyControlLifecycle, OpenOnlyWithoutEngineAndCloseAlwaysSucceeds) {
  ControlFixture f(FiveEngines({S_OK, E_FAIL, E_FAIL, E_FAIL, E_FAIL}));
  EXPECT_EQ(f.control->Close(), S_OK);  // no engine yet
  ASSERT_EQ(f.control->Open(5), S_OK);
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  EXPECT_EQ(f.control->Open(9), E_FAIL);
  EXPECT_EQ(f.Engine()->Mode(), 5u);
  EXPECT_EQ(f.control->Close(), S_OK);
  EXPECT_EQ(f.Engine(), nullptr);
  EXPECT_EQ(f.log->destroyed, 1);
  // The refused Open left the mode as it was: the next engine gets 5.
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  EXPECT_EQ(f.Engine()->Mode(), 5u);
  // After Close, Open is taken again and reaches the next engine.
  ASSERT_EQ(f.control->Close(), S_OK);
  ASSERT_EQ(f.control->Open(9), S_OK);
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  EXPECT_EQ(f.Engine()->Mode(), 9u);
}

// Works without the fixture because the control must be gone before the check: the inner block
// releases it, while the log outside the block keeps the count.
TEST(CopyControlLifecycle, ReleasingTheControlDeletesTheEngine) {
  auto log = std::make_shared<ScriptedEngineLog>();
  {
    CComPtr<CTamsikControl> control =
        CTamsikControl::Make(ScriptedProbeList(FiveEngines({S_OK, E_FAIL, E_FAIL, E_FAIL, E_FAIL}), log));
    CComBSTR source(u"/media/disc");
    ASSERT_EQ(control->SetSource(source), S_OK);
  }
  EXPECT_EQ(log->destroyed, 1);
}

// Without an engine the window is stored and handed over at the next probe; with one, the call
// reaches the current engine at once.
TEST(CopyControlLifecycle, NotifyWindowBeforeAndAfterTheSource) {
  ControlFixture f(FiveEngines({S_OK, E_FAIL, E_FAIL, E_FAIL, E_FAIL}));
  EXPECT_EQ(f.control->SetNotifyWindow(FakeWindow(0x11)), S_OK);  // stored, no engine
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  EXPECT_EQ(f.Engine()->Window(), FakeWindow(0x11));
  EXPECT_EQ(f.control->SetNotifyWindow(FakeWindow(0x22)), S_OK);  // forwarded
  EXPECT_EQ(f.Engine()->Window(), FakeWindow(0x22));
}

// Without an engine the ordinary calls answer E_FAIL. The calls gated on the disc type answer
// E_NOTIMPL instead, because the disc type test is false when there is no engine to ask.
TEST(CopyControlForwarding, CallsNeedAnEngine) {
  ControlFixture f(FiveEngines({E_FAIL, E_FAIL, E_FAIL, E_FAIL, E_FAIL}));
  ASSERT_EQ(f.control->SetSource(f.source), E_FAIL);
  CComBSTR text(u"x");
  ULONG value = 0;
  ULONGLONG big = 0;
  BSTR name = nullptr;
  // The calls run in the order listed, as braced initializers are evaluated left to right. They
  // can share the out variables because only the results are checked.
  const HRESULT answers[] = {
      f.control->SetTarget(text), f.control->SetDiscVolumeName(text), f.control->SetStagingDirectory(text),
      f.control->MarkTitle(1, TRUE), f.control->DeleteTitle(1), f.control->MarkChapter(1, 1, TRUE),
      f.control->MarkAngle(1, 1, TRUE), f.control->MarkAudioStream(1, 1, TRUE),
      f.control->MarkSubPictureStream(1, 1, TRUE), f.control->SetOption(1, TRUE), f.control->SetTitleName(1, text),
      f.control->SetTitleQuality(1, 1), f.control->ResetTitleQuality(), f.control->SetMenuTVSystem(VIDEO_TV_SYSTEM_PAL),
      f.control->Reset(TRUE), f.control->Start(), f.control->StartEx(), f.control->Resume(), f.control->Stop(),
      f.control->Parse(), f.control->EnablePreview(TRUE, nullptr), f.control->SetFileSystem(1),
      f.control->GetDiscType(&value, &value), f.control->GetDiscInfo(&name, &value, &value, &value, &value),
      f.control->GetChapterCount(1, &value), f.control->GetTitleName(1, &name),
      f.control->GetTitleInfo(1, &big, &big), f.control->GetTotalSize(&big), f.control->GetMenuSize(&big, &big),
      f.control->GetReserved(&value, &value),
  };
  for (HRESULT answer : answers) EXPECT_EQ(answer, E_FAIL);
  EXPECT_EQ(f.control->SetBitrate(1, 1, 128), E_NOTIMPL);
  EXPECT_EQ(f.control->GetTitleSetSizes(1, &big, &big), E_NOTIMPL);
  EXPECT_EQ(f.control->StartDiscLookup(0, 0, 0, 0, 0), E_NOTIMPL);
  EXPECT_EQ(f.log->calls.size(), 15u);  // the five probes' three calls, nothing else
}

TEST(CopyControlForwarding, MenuTvSystemArrivesAsZeroOrOne) {
  ControlFixture f(FiveEngines({E_FAIL, E_FAIL, S_OK, E_FAIL, E_FAIL}));
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  // Drops the probe's entries, so the comparison below sees only the two menu calls.
  f.TakeCalls();
  EXPECT_EQ(f.control->SetMenuTVSystem(static_cast<VIDEO_TV_SYSTEM>(5)), S_OK);
  EXPECT_EQ(f.control->SetMenuTVSystem(VIDEO_TV_SYSTEM_NTSC), S_OK);
  EXPECT_EQ(f.TakeCalls(), (std::vector<std::string>{"dvd.SetMenuTVSystem 1", "dvd.SetMenuTVSystem 0"}));
  EXPECT_EQ(f.Engine()->MenuTVSystem(), 0u);
}

// Gated calls: which engine (by accepted position) lets them through.
TEST(CopyControlGating, GatedCallsReachOnlyTheirDiscType) {
  struct Gate {
    // Must match the name the scripted engine logs, since the expected log entry is built from it.
    const char* call;
    ULONG required;
    std::function<HRESULT(CTamsikControl*)> invoke;
  };
  // Some lambdas below hold references to these two, so they must outlive gates.
  ULONG value = 0;
  ULONGLONG big = 0;
  const Gate gates[] = {
      {"ResetBitrate", 7, [](CTamsikControl* c) { return c->ResetBitrate(); }},
      {"SetBitrate", 7, [](CTamsikControl* c) { return c->SetBitrate(1, 1, 192); }},
      {"SetPartitionSize", 7, [](CTamsikControl* c) { return c->SetPartitionSize(650ull << 20); }},
      {"GetBitrate", 7, [&](CTamsikControl* c) { return c->GetBitrate(1, 1, &value); }},
      {"GetPartitionSize", 7, [&](CTamsikControl* c) { return c->GetPartitionSize(&big); }},
      {"StartDiscLookup", 7, [](CTamsikControl* c) { return c->StartDiscLookup(1, 2, 3, 4, 5); }},
      {"GetTitleSetSizes", 0, [&](CTamsikControl* c) { return c->GetTitleSetSizes(1, &big, &big); }},
  };
  const char* names[] = {"cd", "image", "dvd", "vr", "vcd"};
  const ULONG types[] = {7, 0, 0, 6, 1};  // image: writes none
  for (int accepted = 0; accepted < 5; ++accepted) {
    // One engine accepts in each round, so the five rounds try all seven gates against every
    // engine, 35 pairs in all.
    std::vector<HRESULT> answers(5, E_FAIL);
    answers[accepted] = S_OK;
    ControlFixture f(FiveEngines(answers));
    ASSERT_EQ(f.control->SetSource(f.source), S_OK);
    for (const Gate& gate : gates) {
      SCOPED_TRACE(std::string(names[accepted]) + " " + gate.call);
      f.TakeCalls();
      // The image engine has to be excluded by its index: its filler type 0 equals the type
      // GetTitleSetSizes requires, so the comparison alone would expect that gate to open.
      const bool open = accepted != 1 && types[accepted] == gate.required;
      EXPECT_EQ(gate.invoke(f.control.Get()), open ? S_OK : E_NOTIMPL);
      // The disc type is asked anew on each gated call. A closed gate stops after that question,
      // and the operation itself never reaches the engine.
      std::vector<std::string> expected{std::string(names[accepted]) + ".GetDiscType"};
      if (open) expected.push_back(std::string(names[accepted]) + "." + gate.call);
      EXPECT_EQ(f.TakeCalls(), expected);
    }
  }
}

TEST(CopyControlQueries, CombinedQueriesCallInOrderAndOrTheirResults) {
  ControlFixture f({{"dvd", S_OK, 0, S_OK}});
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  f.TakeCalls();
  // type starts at 99 because the expected disc type is 0; starting from 0, a missing write would
  // go unnoticed.
  ULONG type = 99, version = 0, a = 0, b = 0, c = 0, d = 0;
  BSTR name = nullptr;
  ULONGLONG x = 0, y = 0;
  EXPECT_EQ(f.control->GetDiscType(&type, &version), S_OK);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(f.control->GetDiscInfo(&name, &a, &b, &c, &d), S_OK);
  EXPECT_EQ(f.control->GetTitleInfo(1, &x, &y), S_OK);
  EXPECT_EQ(f.control->GetChapterInfo(1, 2, &x, &y), S_OK);
  EXPECT_EQ(f.TakeCalls(),
            (std::vector<std::string>{"dvd.GetDiscType", "dvd.GetDiscVersion", "dvd.GetDiscVolumeName",
                                      "dvd.GetVolumeInfo", "dvd.GetDiscLayout", "dvd.GetTitleCount",
                                      "dvd.GetTitleDuration", "dvd.GetTitleSize", "dvd.GetChapterDuration",
                                      "dvd.GetChapterSize"}));
  // One failing part makes the whole answer a failure: the OR of both.
  f.Engine()->m_titleSizeAnswer = E_COPY_BAD_INDEX;
  // S_OK is zero, so the OR yields the failing part's code unchanged. Two different failure codes
  // would mix their bits into a third value.
  EXPECT_EQ(f.control->GetTitleInfo(1, &x, &y), static_cast<HRESULT>(S_OK | E_COPY_BAD_INDEX));
  // This E_NOTIMPL needs an engine; without one the same call answers E_FAIL, as CallsNeedAnEngine
  // checks.
  EXPECT_EQ(f.control->GetReserved(&a, &b), E_NOTIMPL);
}

// Unlike SetSource, which turns an engine's refusal into E_FAIL, a forwarded call hands the
// engine's own failure code back to the client.
TEST(CopyControlForwarding, ForwardedAnswersComeBackUnchanged) {
  ControlFixture f({{"vcd", S_OK, 1, E_COPY_BAD_INDEX}});
  ASSERT_EQ(f.control->SetSource(f.source), S_OK);
  EXPECT_EQ(f.control->MarkChapter(1, 1, TRUE), E_COPY_BAD_INDEX);
  EXPECT_EQ(f.control->Parse(), E_COPY_BAD_INDEX);
}

}  // namespace
