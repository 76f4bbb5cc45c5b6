#include "capture/tv/tv_channel_scan.h"

#include <gtest/gtest.h>

#include "components/capture/av_capture_control.h"
#include "components/capture/av_tuning_spaces.h"
#include "components/capture/simulated_tuners.h"
#include "platform/com/task_memory.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// A simulated tuner opened through the capture control.
struct OpenTuner {
  explicit OpenTuner(const std::string& spec) {
    const auto tuners = ParseSimulatedTuners(spec);
    name = tuners.at(0).name;
    moniker = RegisterTestDevice(name, tuners[0].options);
    EXPECT_EQ(control.Open(moniker, nullptr, nullptr, nullptr, 0, ""), S_OK);
    tuner = control.QueryTuner();
  }
  ~OpenTuner() {
    control.Close();
    UnregisterTestDevice(name);
  }
  std::string name;
  std::shared_ptr<CAvDeviceMoniker> moniker;
  CAvCaptureControl control;
  std::shared_ptr<IAvTuner> tuner;
};

std::shared_ptr<IAvChannelList> MemoryList() {
  std::shared_ptr<IAvChannelList> list;
  EXPECT_EQ(MakeAvTuningSpaces("")->GetChannelList(1, &list), S_OK);
  return list;
}

// The list's entries as (position, channel, station name).
struct StoredEntry {
  int position = 0;
  int channel = 0;
  std::string name;
  bool operator==(const StoredEntry&) const = default;
};
std::vector<StoredEntry> Entries(IAvChannelList& list) {
  std::vector<StoredEntry> entries;
  int count = 0;
  list.GetCount(&count);
  for (int i = 1; i <= count; ++i) {
    std::shared_ptr<IAvChannelEntry> entry;
    if (FAILED(list.GetEntry(i, &entry))) break;
    StoredEntry e;
    entry->GetPosition(&e.position);
    entry->GetChannel(&e.channel);
    AvStationInfo info;
    entry->GetStationInfo(&info);
    e.name = StationRecordName(info);
    CoTaskMemFree(info.station);
    entries.push_back(e);
  }
  return entries;
}

// A memory list whose CreateEntry fails for the n-th call and whose Add
// fails for the m-th (counted from 1; 0: never).
class CFailingList : public IAvChannelList {
 public:
  CFailingList(int failCreate, int failAdd) : m_failCreate(failCreate), m_failAdd(failAdd) {}
  HRESULT RemoveAll() override { return m_list->RemoveAll(); }
  HRESULT CreateEntry(std::shared_ptr<IAvChannelEntry>* entry) override {
    return ++m_creates == m_failCreate ? E_OUTOFMEMORY : m_list->CreateEntry(entry);
  }
  HRESULT Add(const std::shared_ptr<IAvChannelEntry>& entry) override {
    return ++m_adds == m_failAdd ? E_FAIL : m_list->Add(entry);
  }
  HRESULT GetEntry(int position, std::shared_ptr<IAvChannelEntry>* entry) override {
    return m_list->GetEntry(position, entry);
  }
  HRESULT GetCount(int* count) override { return m_list->GetCount(count); }
  IAvChannelList& Inner() { return *m_list; }

 private:
  std::shared_ptr<IAvChannelList> m_list = MemoryList();
  int m_failCreate;
  int m_failAdd;
  int m_creates = 0;
  int m_adds = 0;
};

TEST(TvChannelScan, FindsTheStationsOfTheRangeAndNamesTheNamelessOnes) {
  const struct {
    bool teletext;  // property 77 is 2: a nameless station is asked 15 times
    int waits;
  } cases[] = {{false, 0}, {true, 14}};
  for (const auto& c : cases) {
    OpenTuner t("Scan Tuner:1-40:5=ALPHA,12=BETA,33=,40=LAST");
    ASSERT_NE(t.tuner, nullptr);
    if (c.teletext) {
      ASSERT_EQ(t.control.SetValue(77, 2), S_OK);
    }
    std::vector<int> steps;
    int waits = 0;
    std::vector<TvChannel> announced;
    TvScanHooks hooks;
    hooks.step = [&](int n, int total) {
      EXPECT_EQ(total, 39);
      steps.push_back(n);
      return false;
    };
    hooks.wait = [&](int ms) {
      EXPECT_EQ(ms, 100);
      ++waits;
    };
    hooks.found = [&](const TvChannel& channel) { announced.push_back(channel); };
    std::vector<TvChannel> found;
    const auto list = MemoryList();
    ASSERT_EQ(ScanTvChannels(t.control, *t.tuner, *list, hooks, &found), S_OK);
    // 40 is the range's end and is not scanned.
    const std::vector<TvChannel> want = {{5, "ALPHA"}, {12, "BETA"}, {33, "Channel  33"}};
    EXPECT_EQ(found, want) << c.teletext;
    EXPECT_EQ(announced, want);
    // The tuning space's list holds them by position, the nameless one
    // under the name the scan gave it.
    EXPECT_EQ(Entries(*list), (std::vector<StoredEntry>{{1, 5, "ALPHA"}, {2, 12, "BETA"}, {3, 33, "Channel  33"}}));
    EXPECT_EQ(waits, c.waits);
    // Every channel of the range gets its step, the found ones too.
    ASSERT_EQ(steps.size(), 39u);
    EXPECT_EQ(steps.front(), 1);
    EXPECT_EQ(steps.back(), 39);
  }
}

TEST(TvChannelScan, ACancelKeepsWhatWasFound) {
  OpenTuner t("Cancel Tuner:1-40:5=ALPHA,12=BETA,33=GAMMA");
  TvScanHooks hooks;
  hooks.step = [](int n, int) { return n == 20; };
  std::vector<TvChannel> found;
  ASSERT_EQ(ScanTvChannels(t.control, *t.tuner, *MemoryList(), hooks, &found), S_OK);
  EXPECT_EQ(found, (std::vector<TvChannel>{{5, "ALPHA"}, {12, "BETA"}}));
}

TEST(TvChannelScan, EntriesThatCannotBeMadeOrAddedSkipTheirChannel) {
  // Channels 1-9; creates are counted per channel tried, adds per station.
  const struct {
    int failCreate, failAdd;
    std::vector<StoredEntry> entries;
    int steps;
  } cases[] = {
      {0, 0, {{1, 2, "TWO"}, {2, 5, "FIVE"}, {3, 7, "SEVEN"}}, 8},
      // Channel 2's entry cannot be made: stepped past, not kept.
      {2, 0, {{1, 5, "FIVE"}, {2, 7, "SEVEN"}}, 8},
      // Five's cannot be added: skipped without its step; positions stay whole.
      {0, 2, {{1, 2, "TWO"}, {2, 7, "SEVEN"}}, 7},
  };
  for (const auto& c : cases) {
    OpenTuner t("Entry Tuner:1-9:2=TWO,5=FIVE,7=SEVEN");
    CFailingList list(c.failCreate, c.failAdd);
    int steps = 0;
    TvScanHooks hooks;
    hooks.step = [&](int, int) {
      ++steps;
      return false;
    };
    std::vector<TvChannel> found;
    ASSERT_EQ(ScanTvChannels(t.control, *t.tuner, list, hooks, &found), S_OK);
    EXPECT_EQ(Entries(list), c.entries) << c.failCreate << c.failAdd;
    EXPECT_EQ(found.size(), c.entries.size());
    EXPECT_EQ(steps, c.steps) << c.failCreate << c.failAdd;
  }
}

TEST(TvChannelScan, StopsAtTheMostChannelsTheWindowKeeps) {
  std::string spec = "Full Tuner:0-1100:";
  for (int n = 0; n < 1100; ++n) spec += std::to_string(n) + "=S" + std::to_string(n) + ",";
  OpenTuner t(spec);
  std::vector<TvChannel> found;
  ASSERT_EQ(ScanTvChannels(t.control, *t.tuner, *MemoryList(), {}, &found), S_OK);
  ASSERT_EQ(found.size(), 1024u);
  EXPECT_EQ(found.back().channel, 1023);
}

}  // namespace
