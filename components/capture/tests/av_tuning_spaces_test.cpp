// The tuning spaces of property 318: channel lists per kind whose entries
// outlive the control under the registry path it was opened with.

#include "components/capture/av_tuning_spaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/capture_frame_source.h"
#include "platform/com/task_memory.h"
#include "platform/registry/registry.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// A flat copy of one channel entry. The defaulted equality lets a test compare a whole list with
// its expected contents in one step.
struct Entry {
  int position = 0;
  int channel = 0;
  std::string station;  // "-" for an entry without a station
  bool operator==(const Entry&) const = default;
};

// The station block handed out belongs to the caller, so the name is copied into a string before
// the block is freed. The copy runs to the first zero byte, so it relies on the record holding a
// terminated name.
std::string NameOf(IAvChannelEntry& entry) {
  AvStationInfo info;
  EXPECT_EQ(entry.GetStationInfo(&info), S_OK);
  // A null station gives "-", which keeps an entry without a station apart from one whose station
  // has an empty name.
  if (info.station == nullptr) return "-";
  std::string name(reinterpret_cast<const char*>(info.station + kAvStationNameOffset));
  CoTaskMemFree(info.station);
  return name;
}

// Reads a list back through its public interface only, so it shows what a user of the container
// would get. It checks with EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<Entry> Entries(IAvTuningSpaces& spaces, int kind) {
  std::shared_ptr<IAvChannelList> list;
  EXPECT_EQ(spaces.GetChannelList(kind, &list), S_OK);
  std::vector<Entry> entries;
  int count = 0;
  list->GetCount(&count);
  // Positions in GetEntry count from 1, so the last valid one is count itself.
  for (int i = 1; i <= count; ++i) {
    std::shared_ptr<IAvChannelEntry> entry;
    EXPECT_EQ(list->GetEntry(i, &entry), S_OK);
    Entry e;
    entry->GetPosition(&e.position);
    entry->GetChannel(&e.channel);
    e.station = NameOf(*entry);
    entries.push_back(e);
  }
  return entries;
}

// Adds an entry; an empty name adds one without a station.
void AddEntry(IAvChannelList& list, int position, int channel, const std::string& name) {
  std::shared_ptr<IAvChannelEntry> entry;
  ASSERT_EQ(list.CreateEntry(&entry), S_OK);
  entry->SetPosition(position);
  entry->SetSwitches(1, 1, 1);
  entry->SetChannel(channel);
  std::uint8_t block[kAvStationRecordBytes] = {};
  // Copies at most the room behind the name offset. A name that fills this room leaves no zero
  // byte in the block, and that is how the test below passes in an unterminated name.
  std::memcpy(block + kAvStationNameOffset, name.data(), std::min(name.size(), sizeof block - kAvStationNameOffset));
  AvStationInfo info;
  // The block is a local array, so this pointer is good only until the function returns.
  info.station = name.empty() ? nullptr : block;
  entry->SetStationInfo(info);
  ASSERT_EQ(list.Add(entry), S_OK);
}

TEST(AvTuningSpaces, ListsPerKindAreKeptUnderTheRegistryPath) {
  const std::string path = "software\\Test\\Tuning Keep";
  {
    // The inner scope ends the container and the lists taken from it, so the reads after it cannot
    // be served by these objects.
    auto spaces = MakeAvTuningSpaces(path);
    std::shared_ptr<IAvChannelList> one, again, two;
    ASSERT_EQ(spaces->GetChannelList(1, &one), S_OK);
    ASSERT_EQ(spaces->GetChannelList(1, &again), S_OK);
    // This compares pointers: asking twice for a kind gives the same list object, not two copies
    // that could drift apart.
    EXPECT_EQ(one, again);
    ASSERT_EQ(spaces->GetChannelList(2, &two), S_OK);
    AddEntry(*one, 1, 5, "ALPHA");
    AddEntry(*one, 2, 12, "");
    // A name longer than the record is cut to end inside it.
    AddEntry(*one, 3, 33, std::string(40, 'N'));
    AddEntry(*two, 1, 7, "CABLE");
  }
  // A new container (the next start of the program) reads them back.
  auto spaces = MakeAvTuningSpaces(path);
  // The longest name that fits is the room behind the offset less one byte for the closing zero;
  // the 40 letters stored above must come back at this length.
  const std::string cut(kAvStationRecordBytes - kAvStationNameOffset - 1, 'N');
  EXPECT_EQ(Entries(*spaces, 1), (std::vector<Entry>{{1, 5, "ALPHA"}, {2, 12, "-"}, {3, 33, cut}}));
  EXPECT_EQ(Entries(*spaces, 2), (std::vector<Entry>{{1, 7, "CABLE"}}));
  // RemoveAll empties the stored list too; the other kind stays.
  std::shared_ptr<IAvChannelList> one;
  // The list is emptied and refilled through the container that has just read it from the
  // registry, so stored entries are replaced, not only new ones added.
  ASSERT_EQ(spaces->GetChannelList(1, &one), S_OK);
  ASSERT_EQ(one->RemoveAll(), S_OK);
  AddEntry(*one, 1, 9, "NEW");
  // The earlier container and its list are still alive here, so the new entry must have been
  // stored when it was added, not when they are destroyed. Had RemoveAll left stored entries
  // behind, the old positions 2 and 3 would show up beside "NEW".
  auto later = MakeAvTuningSpaces(path);
  EXPECT_EQ(Entries(*later, 1), (std::vector<Entry>{{1, 9, "NEW"}}));
  EXPECT_EQ(Entries(*later, 2), (std::vector<Entry>{{1, 7, "CABLE"}}));
}

TEST(AvTuningSpaces, RefusalsAndDamagedEntries) {
  auto spaces = MakeAvTuningSpaces("");
  std::shared_ptr<IAvChannelList> list;
  // Kinds 1 and 2 are the ones taken; 0 and 3 are their direct neighbours. A refusal leaves the
  // caller's pointer null.
  for (int kind : {0, 3, -1}) EXPECT_EQ(spaces->GetChannelList(kind, &list), E_INVALIDARG) << kind;
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(spaces->GetChannelList(1, &list), S_OK);
  AddEntry(*list, 1, 4, "FOUR");
  std::shared_ptr<IAvChannelEntry> entry;
  // With one entry in the list only position 1 exists, so 0 and 2 probe both edges.
  for (int position : {0, 2, -5}) EXPECT_EQ(list->GetEntry(position, &entry), E_INVALIDARG) << position;
  // Without a path nothing is stored: another container starts empty.
  EXPECT_TRUE(Entries(*MakeAvTuningSpaces(""), 1).empty());

  // Stored values of the wrong type, or missing, read as 0 / no station.
  const std::string path = "software\\Test\\Tuning Damaged";
  HKEY key = nullptr;
  // Builds a stored entry by hand: below the path come TuningSpaces, the kind and a six-digit
  // entry key. A change to that layout has to be made here too, or the container finds no entry to
  // read.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (path + "\\TuningSpaces\\1\\000001").c_str(), 0, nullptr, 0, KEY_WRITE,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char text[] = "seven";
  // The size counts the closing zero, so "seven" is stored as 6 bytes of text where a number is
  // expected.
  RegSetValueEx(key, "Channel", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  const DWORD word = 3;
  RegSetValueEx(key, "Station", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), sizeof word);
  RegCloseKey(key);
  // The damaged entry is still listed, not dropped. Its position is 0 since no such value was
  // written: the key name 000001 does not stand in for it.
  EXPECT_EQ(Entries(*MakeAvTuningSpaces(path), 1), (std::vector<Entry>{{0, 0, "-"}}));
}

// Goes through the capture control instead of a bare container: the path given to Open decides
// where the lists are kept, and the device decides whether there are any.
TEST(AvTuningSpaces, TheControlHandsOutItsTunersSpaces) {
  PatternDeviceOptions options;
  options.inputTypes = {1, 2};
  auto tuner = RegisterTestDevice("spaces tuner", options);
  auto camera = RegisterTestDevice("spaces camera");
  const std::string path = "software\\Test\\Tuning Control";
  {
    CAvCaptureControl control;
    ASSERT_EQ(control.Open(tuner, nullptr, nullptr, nullptr, 0, path), S_OK);
    int kind = 0;
    EXPECT_EQ(control.GetValue(kAvPropTunerSpaceKind, &kind), S_OK);
    EXPECT_EQ(kind, 1);
    std::shared_ptr<IAvTuningSpaces> spaces;
    // The size must be that of the shared_ptr the control fills in; 4 does not match and is
    // refused.
    EXPECT_EQ(control.GetValueData(kAvPropTuningSpaces, &spaces, 4), E_INVALIDARG);
    ASSERT_EQ(control.GetValueData(kAvPropTuningSpaces, &spaces, sizeof spaces), S_OK);
    ASSERT_NE(spaces, nullptr);
    std::shared_ptr<IAvChannelList> list;
    ASSERT_EQ(spaces->GetChannelList(1, &list), S_OK);
    AddEntry(*list, 1, 21, "KEPT");
    control.Close();
    // A closed control refuses the property, although the same call succeeded while it was open.
    EXPECT_EQ(control.GetValueData(kAvPropTuningSpaces, &spaces, sizeof spaces), E_UNEXPECTED);
  }
  {
    // A second control opened with the same path finds the entry added through the first.
    CAvCaptureControl control;
    ASSERT_EQ(control.Open(tuner, nullptr, nullptr, nullptr, 0, path), S_OK);
    std::shared_ptr<IAvTuningSpaces> spaces;
    ASSERT_EQ(control.GetValueData(kAvPropTuningSpaces, &spaces, sizeof spaces), S_OK);
    EXPECT_EQ(Entries(*spaces, 1), (std::vector<Entry>{{1, 21, "KEPT"}}));
    control.Close();
  }
  {
    // A device without a tuner has no tuning spaces.
    CAvCaptureControl control;
    // The path is the one that now holds a stored channel, so the refusal comes from the device
    // and not from an empty registry.
    ASSERT_EQ(control.Open(camera, nullptr, nullptr, nullptr, 0, path), S_OK);
    std::shared_ptr<IAvTuningSpaces> spaces;
    EXPECT_EQ(control.GetValueData(kAvPropTuningSpaces, &spaces, sizeof spaces), E_NOTIMPL);
    int kind = 0;
    EXPECT_TRUE(FAILED(control.GetValue(kAvPropTunerSpaceKind, &kind)));
    control.Close();
  }
  UnregisterTestDevice("spaces tuner");
  UnregisterTestDevice("spaces camera");
}

}  // namespace
