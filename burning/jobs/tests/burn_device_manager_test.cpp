// The device manager over a scripted engine: the recorder table's edge
// cases, the media predicates, eject and erase calls, the same-disc test.

#include "burning/jobs/burn_device_manager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "burning/burn_services.h"
#include "components/burnengine/tallyra_unimplemented.h"

namespace {

// An engine that lives in memory: tests fill its recorders, discs and result codes, and the
// manager's calls read them. Init, ShowImageWriter, Tray and Erase write to the log, so a test can
// compare their exact order; the reading calls leave no entry.
class ScriptedEngine : public CTallyraTestEngine {
 public:
  HRESULT Init() override {
    log.push_back("init");
    return initResult;
  }
  HRESULT ShowImageWriter(int show) override {
    log.push_back("show " + std::to_string(show));
    return S_OK;
  }
  HRESULT EnumRecorders(int* count, TallyraRecorderRecord* records) override {
    // The count is the caller's capacity on the way in and the number of records copied on the way
    // out. The records are filled in even when enumResult is a failure.
    const int n = std::min(*count, static_cast<int>(recorders.size()));
    std::copy_n(recorders.begin(), n, records);
    *count = n;
    return enumResult;
  }
  // A disc listed as unreadable still opens as long as it is in the map; its DiscInfo is what
  // fails.
  HRESULT Open(std::uint32_t key) override { return discs.count(key) ? S_OK : E_FAIL; }
  HRESULT DiscInfo(std::uint32_t key, std::int32_t* values) override {
    // Zeroed before the checks, so a failed read leaves state 0, the same as a blank disc. The
    // caller has to go by the result code and not by the values.
    std::fill(values, values + 9, 0);
    if (unreadable.count(key)) return E_FAIL;
    auto found = discs.find(key);
    if (found == discs.end()) return E_FAIL;
    std::memcpy(values, &found->second, sizeof(TallyraDiscRecord));
    return S_OK;
  }
  HRESULT GetTracks(std::uint32_t, int* count, TallyraTrackRecord* tracks) override {
    // Answers for any key and numbers the sessions from 1, so a test can tell the tracks apart:
    // track index 1 carries session 2.
    for (int index = 0; index < *count; ++index) {
      tracks[index] = TallyraTrackRecord{};
      tracks[index].session = index + 1;
      tracks[index].mode = 1;
    }
    return S_OK;
  }
  HRESULT Tray(std::uint32_t key, int mode) override {
    // Logged before the result is returned, so a refused tray call is in the log too.
    log.push_back(std::string("tray ") + TallyraLetter(key) + " " + std::to_string(mode));
    return trayResult;
  }
  HRESULT Erase(std::uint32_t key, int mode) override {
    log.push_back(std::string("erase ") + TallyraLetter(key) + " " + std::to_string(mode));
    return S_OK;
  }

  // The key is the drive letter's character code, and 0 stands for a recorder without a letter.
  // The record starts zeroed, so the copied texts are followed by zeros.
  static TallyraRecorderRecord Record(char letter, std::uint32_t caps) {
    TallyraRecorderRecord record{};
    record.key = static_cast<std::uint8_t>(letter);
    record.capabilities = caps;
    std::memcpy(record.vendor, "VENDOR", 6);
    std::memcpy(record.product, "PRODUCT", 7);
    return record;
  }
  static TallyraDiscRecord Disc(std::int32_t medium, std::int32_t state, std::int32_t tracks) {
    TallyraDiscRecord disc{};
    disc.medium = medium;
    disc.state = state;
    disc.trackCount = tracks;
    disc.capacitySectors = 2295104;
    disc.layers = 1;
    return disc;
  }

  HRESULT initResult = S_OK;
  HRESULT enumResult = S_OK;
  HRESULT trayResult = S_OK;
  // By default there is just the image recorder: key 0, no drive.
  std::vector<TallyraRecorderRecord> recorders{Record(0, 0x2)};
  // Looked up by recorder key, so 'E' as a map key puts a disc into drive E. A drive without an
  // entry does not open.
  std::map<std::uint32_t, TallyraDiscRecord> discs;
  std::set<std::uint32_t> unreadable;  // opens, but its disc cannot be read
  std::vector<std::string> log;
};

class DeviceManagerTest : public ::testing::Test {
 protected:
  // Replaces both ways out of the manager, engine creation and volume broadcasts. Broadcasts go
  // into the engine's own log, which lets a test check how they interleave with tray calls.
  void SetUp() override {
    m_devices.SetEngineFactory([this](ITallyra** engine) {
      ++m_made;
      if (m_refuse) return E_FAIL;
      // The pointer handed out carries a reference of its own, as COM expects, and the manager
      // gives it back with Release.
      m_engine.AddRef();
      *engine = &m_engine;
      return S_OK;
    });
    m_devices.SetVolumeBroadcast([this](std::uint32_t event, std::uint32_t mask, std::uint16_t flags) {
      m_engine.log.push_back("broadcast " + std::to_string(event) + " " + std::to_string(mask) + " " +
                             std::to_string(flags));
    });
  }
  // Declared before the manager and so destroyed after it: the manager can still release its
  // reference to a living engine.
  ScriptedEngine m_engine;
  CBurnDeviceManager m_devices;
  int m_made = 0;
  bool m_refuse = false;
};

TEST_F(DeviceManagerTest, ImageRecorderAloneIsCurrentAndHasNoDisc) {
  ASSERT_EQ(m_devices.EnumRecorders(1), S_OK);
  // The log is compared whole, so the image writer setting must come before Init and neither may
  // be called twice.
  EXPECT_EQ(m_engine.log, (std::vector<std::string>{"show 0", "init"}));
  EXPECT_EQ(m_devices.GetRecorderCount(), 1);
  EXPECT_EQ(m_devices.GetCurrentRecorder(), 0);
  DiscRecord disc{};
  // Preset to a value the call has to clear: a lookup that answers 0 still resets the caller's
  // record. The track below is checked the same way.
  disc.medium = 7;
  EXPECT_EQ(m_devices.GetDiscInfo(0, &disc), 0);
  EXPECT_EQ(disc.medium, 0);
  TrackRecord track{};
  track.mode = 9;
  EXPECT_EQ(m_devices.GetTrackInfo(0, 0, &track), 0);
  EXPECT_EQ(track.mode, 0);
  EXPECT_TRUE(m_devices.IsWriter(0));
  EXPECT_TRUE(m_devices.IsDvdWriter(0));
  EXPECT_FALSE(m_devices.IsDoubleLayerWriter(0));
  EXPECT_EQ(m_devices.GetCurrentDriveLetter(), 0u);
  // The image recorder is current here and has no tray or disc, so both calls answer 0.
  EXPECT_EQ(m_devices.EjectDisc(1), 0);
  EXPECT_EQ(m_devices.EraseDisc(0), 0);
  RecorderRecord record{};
  EXPECT_EQ(m_devices.GetRecorderInfo(1, &record), 0);
  EXPECT_EQ(m_devices.GetRecorderInfo(0, &record), 1);
}

TEST_F(DeviceManagerTest, EnumerationTable) {
  struct Case {
    const char* name;
    std::vector<TallyraRecorderRecord> recorders;
    std::map<std::uint32_t, TallyraDiscRecord> discs;
    // The index selected before the listing under test; 0 means there is no earlier listing.
    int currentBefore;
    int requireLetters;
    HRESULT result;
    int count;
    int current;
    // One entry per recorder, in list order; both stay empty for the row that fails.
    std::vector<int> ready;
    std::vector<int> states;
  };
  const auto R = ScriptedEngine::Record;
  const auto D = ScriptedEngine::Disc;
  const Case cases[] = {
      {"first writer with a disc becomes current", {R(0, 2), R('E', 0x1), R('F', 0x40)},
       {{'E', D(0x1, 2, 1)}, {'F', D(0x40, 0, 0)}}, 5, 0, S_OK, 3, 2, {0, 1, 1}, {0, 2, 0}},
      {"current index inside the count is kept", {R(0, 2), R('E', 0x40), R('F', 0x40)},
       {{'F', D(0x40, 0, 0)}}, 1, 0, S_OK, 3, 1, {0, 0, 1}, {0, 255, 0}},
      {"no writer: index 0", {R(0, 2), R('E', 0x1)}, {{'E', D(0x1, 2, 1)}}, 9, 0, S_OK, 2, 0, {0, 1}, {0, 2}},
      {"no disc: No Disc state, not ready", {R(0, 2), R('E', 0x40)}, {}, 4, 0, S_OK, 2, 0, {0, 0}, {0, 255}},
      {"a recorder without letter drops the engine", {R(0, 2), R(0, 0x40)}, {}, 0, 1, E_FAIL, 0, 0, {}, {}},
      {"without the flag it is listed", {R(0, 2), R(0, 0x40)}, {}, 0, 0, S_OK, 2, 0, {0, 0}, {0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEngine engine;
    engine.recorders = c.recorders;
    engine.discs = c.discs;
    CBurnDeviceManager devices;
    devices.SetEngineFactory([&](ITallyra** out) {
      engine.AddRef();
      *out = &engine;
      return S_OK;
    });
    // The current index before: selected in a first, longer listing.
    if (c.currentBefore > 0) {
      // SelectRecorder refuses an index outside the list, so the first listing is padded with
      // read-only drives until the index exists. With three recorders and index 5, three are
      // added. The real list then comes back shorter, and index 5 falls outside it.
      std::vector<TallyraRecorderRecord> wide = c.recorders;
      while (static_cast<int>(wide.size()) <= c.currentBefore) wide.push_back(R('W', 0x1));
      engine.recorders = wide;
      ASSERT_EQ(devices.EnumRecorders(0), S_OK);
      devices.SelectRecorder(c.currentBefore);
      engine.recorders = c.recorders;
    }
    EXPECT_EQ(devices.EnumRecorders(c.requireLetters), c.result);
    if (FAILED(c.result)) {
      // One count is left while the manager is still alive, so the failing enumeration itself gave
      // back the reference and did not leave that to the destructor.
      EXPECT_EQ(engine.refs, 1u);  // the engine was let go
      continue;
    }
    EXPECT_EQ(devices.GetRecorderCount(), c.count);
    EXPECT_EQ(devices.GetCurrentRecorder(), c.current);
    for (int index = 0; index < c.count; ++index) {
      RecorderRecord record{};
      devices.GetRecorderInfo(index, &record);
      EXPECT_EQ(record.ready, c.ready[index]) << index;
      // Index 0 is the image recorder, which has no disc to look up, so the comparison of states
      // starts at 1.
      if (index > 0) {
        DiscRecord disc{};
        devices.GetDiscInfo(index, &disc);
        EXPECT_EQ(disc.state, c.states[index]) << index;
      }
    }
  }
}

// A recorder that opens but whose disc cannot be read stays "No Disc"
// (255), not the blank state of the zeroes the engine leaves.
TEST_F(DeviceManagerTest, AnUnreadableDiscStaysNoDisc) {
  m_engine.recorders = {ScriptedEngine::Record(0, 2), ScriptedEngine::Record('E', 0x40)};
  // The disc is in the map so that opening E succeeds; the unreadable set then makes only the read
  // fail.
  m_engine.discs = {{'E', ScriptedEngine::Disc(0x40, 1, 1)}};
  m_engine.unreadable = {'E'};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  DiscRecord disc{};
  EXPECT_EQ(m_devices.GetDiscInfo(1, &disc), 0);
  EXPECT_EQ(disc.state, kNoDiscState);
  EXPECT_EQ(m_devices.GetCurrentRecorder(), 0);
  m_devices.SelectRecorder(1);
  // The refresh takes its own way to the engine and passes the failure code on. The lookup after
  // it shows that the zeroed values did not replace the No Disc state.
  EXPECT_EQ(m_devices.RefreshDiscInfo(1), E_FAIL);
  EXPECT_EQ(m_devices.GetDiscInfo(1, &disc), 0);
  EXPECT_EQ(disc.state, kNoDiscState);
}

// A new listing keeps the current index as long as it is inside the new count, even if another
// drive now sits there. Otherwise the first writer with a readable disc is taken, and index 0 when
// there is none.
TEST_F(DeviceManagerTest, CurrentOutsideTheNewCountFallsBackToFirstWriterOrZero) {
  const auto R = ScriptedEngine::Record;
  const auto D = ScriptedEngine::Disc;
  m_engine.recorders = {R(0, 2), R('E', 0x1), R('F', 0x40), R('G', 0x40)};
  m_engine.discs = {{'E', D(0x1, 2, 1)}, {'G', D(0x40, 1, 2)}};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  EXPECT_EQ(m_devices.GetCurrentRecorder(), 0);  // 0 was inside the count
  EXPECT_EQ(m_devices.SelectRecorder(3), 1);
  // Without G the list has three entries, so the selected index 3 is outside it and the search for
  // a replacement runs.
  m_engine.recorders = {R(0, 2), R('E', 0x1), R('F', 0x40)};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  EXPECT_EQ(m_devices.GetCurrentRecorder(), 0);  // F has no disc, E writes nothing
  // G is listed again and selected, so that index 3 is current once more before the next, shorter
  // list.
  m_engine.recorders = {R(0, 2), R('E', 0x1), R('F', 0x40), R('G', 0x40)};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  EXPECT_EQ(m_devices.SelectRecorder(3), 1);
  // G moves from index 3 to 2. The old index is outside the count, E cannot write, and G is found
  // at its new place.
  m_engine.recorders = {R(0, 2), R('E', 0x1), R('G', 0x40)};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  EXPECT_EQ(m_devices.GetCurrentRecorder(), 2);  // the first writer whose disc was read
  // Tracks are read for a disc that has them.
  TrackRecord track{};
  // G's disc was scripted with two tracks: indexes 0 and 1 exist, while 2 answers 0 and clears the
  // record.
  EXPECT_EQ(m_devices.GetTrackInfo(2, 1, &track), 1);
  EXPECT_EQ(track.session, 2);
  EXPECT_EQ(m_devices.GetTrackInfo(2, 2, &track), 0);
  EXPECT_EQ(track.session, 0);
}

TEST_F(DeviceManagerTest, SelectRecorderAndPredicatesByIndex) {
  const auto R = ScriptedEngine::Record;
  // The capabilities are bit masks. E and H have read bits alone, F adds DVD and double-layer bits
  // to a CD writing bit, and G has one Blu-ray writing bit.
  m_engine.recorders = {R(0, 2), R('E', 0x1), R('F', 0x2 | 0xE00), R('G', 0x2000), R('H', 0x8)};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  // SelectRecorder answers 1 just for a real change: the index already current gives 0, the same
  // as one outside the list.
  EXPECT_EQ(m_devices.SelectRecorder(0), 0);  // already current
  EXPECT_EQ(m_devices.SelectRecorder(5), 0);
  EXPECT_EQ(m_devices.SelectRecorder(-1), 0);
  EXPECT_EQ(m_devices.SelectRecorder(2), 1);
  EXPECT_EQ(m_devices.SelectRecorder(2), 0);
  EXPECT_EQ(m_devices.GetCurrentDriveLetter(), static_cast<std::uint32_t>('F'));
  const struct {
    int index;
    bool writer, dvdWriter, doubleLayer, bluRay, letter;
  } cases[] = {
      {1, false, false, false, false, true}, {2, true, true, true, false, true},
      {3, true, true, false, true, true},    {4, false, false, false, false, true},
      {5, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_devices.IsWriter(c.index), c.writer) << c.index;
    EXPECT_EQ(m_devices.IsDvdWriter(c.index), c.dvdWriter) << c.index;
    EXPECT_EQ(m_devices.IsDoubleLayerWriter(c.index), c.doubleLayer) << c.index;
    EXPECT_EQ(m_devices.IsBluRayDrive(c.index), c.bluRay) << c.index;
    EXPECT_EQ(m_devices.HasDriveLetter(c.index), c.letter) << c.index;
  }
}

TEST(DiscMediaTypes, PredicatesAndSpeedClasses) {
  // One bit per row, plus 0 for no medium, which counts as read-only. The speed class does not
  // follow the other columns: 0x8 and 0x20 share class 1 though one is read-only and the other
  // rewritable, and 0x10 has class 3 to itself.
  const struct {
    std::uint32_t medium;
    bool cd, bluRay, readOnly, rewritable, dvdClass;
    int speedClass;
  } cases[] = {
      {0, false, false, true, false, false, 0},           {0x1, true, false, true, false, false, 0},
      {0x2, true, false, false, false, false, 0},         {0x4, true, false, false, true, false, 0},
      {0x8, false, false, true, false, false, 1},         {0x10, false, false, false, false, true, 3},
      {0x20, false, false, false, true, true, 1},         {0x40, false, false, false, true, true, 2},
      {0x80, false, false, false, true, true, 4},         {0x100, false, false, false, false, true, 2},
      {0x200, false, false, false, true, true, 4},        {0x1000, false, true, true, false, false, 5},
      {0x2000, false, true, false, false, true, 5},       {0x4000, false, true, false, true, true, 5},
      {0x8000, false, false, true, false, false, 6},       {0x10000, false, false, false, false, true, 6},
      {0x20000, false, false, false, true, true, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCdMedia(c.medium), c.cd) << std::hex << c.medium;
    EXPECT_EQ(IsBluRayMedia(c.medium), c.bluRay) << std::hex << c.medium;
    EXPECT_EQ(IsReadOnlyMedia(c.medium), c.readOnly) << std::hex << c.medium;
    EXPECT_EQ(IsRewritableMedia(c.medium), c.rewritable) << std::hex << c.medium;
    EXPECT_EQ(IsDvdClassMedia(c.medium), c.dvdClass) << std::hex << c.medium;
    EXPECT_EQ(GetMediaSpeedClass(c.medium), c.speedClass) << std::hex << c.medium;
  }
  // 0x2 alone is not DVD class, as its row shows, so a single matching bit in the mask is enough.
  EXPECT_TRUE(IsDvdClassMedia(0x2 | 0x400));  // a capability mask
}

TEST_F(DeviceManagerTest, CheckDvdMediaFollowsTheCurrentDisc) {
  const auto R = ScriptedEngine::Record;
  m_engine.recorders = {R(0, 2), R('E', 0x40)};
  // The drive's capability is 0x40 but the disc in it is 0x2, so the last check can tell which of
  // the two decides: it is the disc.
  m_engine.discs = {{'E', ScriptedEngine::Disc(0x2, 0, 0)}};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  // Recorder 0 is still current, and both media values are accepted there.
  EXPECT_EQ(m_devices.CheckDvdMedia(0x8), 1);
  EXPECT_EQ(m_devices.CheckDvdMedia(0x40), 1);  // image recorder current
  m_devices.SelectRecorder(1);
  EXPECT_EQ(m_devices.CheckDvdMedia(0x40), 0);  // a CD-R is in
}

TEST_F(DeviceManagerTest, EjectBroadcastsAroundTheTrayAndEraseModes) {
  const auto R = ScriptedEngine::Record;
  m_engine.recorders = {R(0, 2), R('E', 0x40)};
  m_engine.discs = {{'E', ScriptedEngine::Disc(0x40, 1, 1)}};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  ASSERT_EQ(m_devices.SelectRecorder(1), 1);
  // Drops the entries of the enumeration, so that the comparison below starts with the eject.
  m_engine.log.clear();
  // The argument picks the tray mode: 1 ejects with tray mode 1 between two broadcasts, 0 uses
  // tray mode 2 and sends none. EraseDisc likewise turns 0 into mode 16 and 1 into mode 32.
  EXPECT_EQ(m_devices.EjectDisc(1), S_OK);
  EXPECT_EQ(m_devices.EjectDisc(0), S_OK);
  EXPECT_EQ(m_devices.EraseDisc(0), S_OK);
  EXPECT_EQ(m_devices.EraseDisc(1), S_OK);
  // One bit per drive letter counted from A: E is 4 places on, so the mask is 1 << 4 = 16.
  const std::string mask = std::to_string(1u << ('E' - 'A'));
  EXPECT_EQ(m_engine.log, (std::vector<std::string>{"broadcast 32771 " + mask + " 1", "tray E 1",
                                                    "broadcast 32772 " + mask + " 1", "tray E 2", "erase E 16",
                                                    "erase E 32"}));
  // A failed eject sends no second broadcast; a disc that will not open
  // cannot be prepared for erasing.
  m_engine.log.clear();
  m_engine.trayResult = E_FAIL;
  EXPECT_EQ(m_devices.EjectDisc(1), E_FAIL);
  // The first broadcast goes out before the tray moves, so it stays in the log even though the
  // eject then failed.
  EXPECT_EQ(m_engine.log, (std::vector<std::string>{"broadcast 32771 " + mask + " 1", "tray E 1"}));
  m_engine.discs.clear();
  EXPECT_EQ(m_devices.EraseDisc(0), kEraseNotReady);
}

TEST_F(DeviceManagerTest, SameDiscComparesAllNineValues) {
  const auto R = ScriptedEngine::Record;
  m_engine.recorders = {R(0, 2), R('E', 0x40)};
  TallyraDiscRecord disc = ScriptedEngine::Disc(0x40, 1, 1);
  // Set to values other than zero so that these fields take part in the comparison with real
  // content.
  disc.holdsSession = 1;
  disc.volumeHash = 0x1234;
  m_engine.discs = {{'E', disc}};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  ASSERT_EQ(m_devices.SelectRecorder(1), 1);
  // This is the remembered side of the comparison. The other side is read from the engine at each
  // call, which is why the loop can change the disc without a new enumeration.
  m_devices.SetLastDiscInfo(disc);
  EXPECT_EQ(m_devices.IsSameDisc(), 1);
  for (int value = 0; value < 9; ++value) {
    // Copied afresh from the original in each round, so exactly one of the nine 32-bit values
    // differs; a comparison that skipped a field would fail at that index.
    TallyraDiscRecord changed = disc;
    reinterpret_cast<std::int32_t*>(&changed)[value] += 1;
    m_engine.discs['E'] = changed;
    EXPECT_EQ(m_devices.IsSameDisc(), 0) << value;
  }
}

TEST_F(DeviceManagerTest, EngineFailuresAndRefreshAllAnswersOneOrZero) {
  ITallyra* engine = nullptr;
  EXPECT_EQ(m_devices.GetEngine(nullptr), E_POINTER);
  EXPECT_EQ(m_devices.RefreshAll(), 0);  // before the engine was initialised
  m_refuse = true;
  EXPECT_EQ(m_devices.EnumRecorders(0), E_FAIL);
  EXPECT_EQ(m_devices.GetEngine(&engine), E_FAIL);
  EXPECT_EQ(m_devices.IsSameDisc(), 0);
  // The refusal is not remembered: the next GetEngine asks the factory again and now gets as far
  // as Init.
  m_refuse = false;
  m_engine.initResult = static_cast<HRESULT>(0x80040001);
  // Init's own code comes back unchanged and is not turned into E_FAIL.
  EXPECT_EQ(m_devices.GetEngine(&engine), static_cast<HRESULT>(0x80040001));
  m_engine.initResult = S_OK;
  const auto R = ScriptedEngine::Record;
  m_engine.recorders = {R(0, 2), R('E', 0x40)};
  m_engine.discs = {{'E', ScriptedEngine::Disc(0x40, 0, 0)}};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  EXPECT_EQ(m_devices.RefreshAll(), 1);
  m_engine.enumResult = E_FAIL;
  EXPECT_EQ(m_devices.RefreshAll(), 0);  // never a negative code through the int
  ASSERT_EQ(m_devices.GetEngine(&engine), S_OK);
  EXPECT_EQ(engine, &m_engine);
  // GetEngine hands out a reference to its caller, who has to release it.
  engine->Release();
}

TEST_F(DeviceManagerTest, RecorderTextsAreReadWithinTheirFieldsAndListedVendorFirst) {
  TallyraRecorderRecord full = ScriptedEngine::Record('E', 0x40);
  // With no NUL in either field, a read that looked for one would run into the bytes behind it.
  // The expected lengths, 17 for the product and 39 for the vendor, show where the reading has to
  // stop.
  std::memset(full.product, 'P', sizeof(full.product));  // no terminating NUL
  std::memset(full.vendor, 'V', sizeof(full.vendor));
  m_engine.recorders = {ScriptedEngine::Record(0, 2), full};
  ASSERT_EQ(m_devices.EnumRecorders(0), S_OK);
  RecorderInfo info;
  ASSERT_TRUE(m_devices.GetRecorderInfo(1, &info));
  EXPECT_EQ(info.model, std::string(17, 'P'));
  EXPECT_EQ(info.vendor, std::string(39, 'V'));
  EXPECT_EQ(info.driveLetter, 'E');
  // Takes the raw record, so it needs the same limits as the lookup above. The vendor comes before
  // the product here, after the drive letter.
  EXPECT_EQ(RecorderListText(full), "E: " + std::string(39, 'V') + " " + std::string(17, 'P'));
}

}  // namespace
