/*
 * Checks which drives COpticalDriveList and CDVDDriveList offer, using made-up discs and players.
 * CFakeBurnEngine answers in the same byte records a burning engine fills, so the list's parsing
 * is exercised too, and CFakeDvdSource also logs which drives were asked for their disc type. The
 * burn list gets its engine from a factory and owns it, and the DVD list needs SetPlayer before
 * Refresh finds anything. FakeLabel gives only drive E a label, so both forms of the entry text
 * appear.
 */
#include "capture/base/optical_drive_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Stores the value low byte first, the byte order of the fields in the records.
void PutDriveListU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An engine over made-up discs: per drive letter the track types (0 audio).
class CFakeBurnEngine : public IBurnDiscEngine {
 public:
  HRESULT Init() override { return initResult; }
  HRESULT EnumRecorders(std::uint8_t* records, int capacity, int* count) override {
    *count = 0;
    for (int letter : recorders) {
      // Stops at the caller's capacity, so the buffer is never written past its end.
      if (*count == capacity) break;
      PutDriveListU32(records + static_cast<std::size_t>(*count) * kRecorderRecordBytes,
                      static_cast<std::uint32_t>(letter));
      ++*count;
    }
    return S_OK;
  }
  // The default failOpen of 0 matches no drive letter, so every drive opens unless a test names
  // one.
  HRESULT Open(int letter) override { return letter == failOpen ? E_FAIL : S_OK; }
  HRESULT DiscInfo(int letter, std::uint8_t* info) override {
    auto it = discs.find(letter);
    if (it == discs.end()) return E_FAIL;
    // A nonzero override makes the disc claim a track count its records do not have; 0 reports the
    // real number.
    PutDriveListU32(info + kDiscInfoTrackCountOffset, trackCountOverride ? trackCountOverride
                                                                          : static_cast<std::uint32_t>(it->second.size()));
    return S_OK;
  }
  HRESULT Tracks(int letter, int count, std::uint8_t* records) override {
    auto it = discs.find(letter);
    // A count other than the one on the disc fails, so a caller must pass on what DiscInfo
    // reported.
    if (it == discs.end() || count != static_cast<int>(it->second.size())) return E_FAIL;
    for (int i = 0; i < count; ++i) {
      PutDriveListU32(records + static_cast<std::size_t>(i) * kTrackRecordBytes + kTrackRecordTypeOffset,
                      static_cast<std::uint32_t>(it->second[static_cast<std::size_t>(i)]));
    }
    return S_OK;
  }

  HRESULT initResult = S_OK;
  std::vector<int> recorders{'@'};
  std::map<int, std::vector<int>> discs;
  int failOpen = 0;
  std::uint32_t trackCountOverride = 0;
};

// Starts with the audio tracks and inserts each data track as a pair of position and type.
// Positions count earlier insertions: with 10 audio tracks, {0, 1} makes 11, and {11, 2} then
// lands at the end.
std::vector<int> Tracks(int audio, std::vector<std::pair<int, int>> data = {}) {
  std::vector<int> types(static_cast<std::size_t>(audio), 0);
  for (auto [at, type] : data) types.insert(types.begin() + at, type);
  return types;
}

std::string FakeLabel(const std::string& root) { return root == "E:\\" ? "MUSIC" : ""; }

// A disc is listed when it has audio tracks and at most one data track, which must be first or
// last. An unlisted disc is no error: Refresh still succeeds, with no entry for it.
TEST(OpticalDriveList, ClassifiesDiscs) {
  const struct {
    const char* what;
    std::vector<int> tracks;
    int kind;
  } cases[] = {
      {"12 audio tracks", Tracks(12), kDiscAudio},
      {"data last", Tracks(11, {{11, 1}}), kDiscDataLast},
      {"data first", Tracks(11, {{0, 1}}), kDiscDataFirst},
      {"two data tracks", Tracks(10, {{0, 1}, {11, 2}}), kDiscUnlisted},
      {"data in the middle", Tracks(10, {{5, 1}}), kDiscUnlisted},
      {"data only", Tracks(0, {{0, 1}}), kDiscUnlisted},
      {"one audio track", Tracks(1), kDiscAudio},
  };
  for (const auto& c : cases) {
    auto engine = std::make_unique<CFakeBurnEngine>();
    engine->discs['E'] = c.tracks;
    engine->recorders = {'@', 'E'};
    // The factory can hand over its engine just once, so Refresh has to reuse the one that
    // ClassifyDisc caused to be made.
    COpticalDriveList list([&engine] { return std::move(engine); }, FakeLabel);
    EXPECT_EQ(list.ClassifyDisc('E', static_cast<int>(c.tracks.size())), c.kind) << c.what;
    EXPECT_EQ(list.Refresh(), S_OK) << c.what;
    EXPECT_EQ(list.Entries().size(), c.kind == kDiscUnlisted ? 0u : 1u) << c.what;
  }
}

TEST(OpticalDriveList, ListsDrivesAfterTheImageRecorder) {
  auto made = std::make_unique<CFakeBurnEngine>();
  // The list takes ownership, so this pointer is kept to change the engine afterwards and is valid
  // as long as the list holds it.
  CFakeBurnEngine* engine = made.get();
  engine->recorders = {'E', 'E', 'F', 'G', 'H', 'I'};
  engine->discs['E'] = Tracks(12);
  engine->discs['F'] = {};  // blank
  engine->discs['G'] = Tracks(3, {{3, 1}});
  engine->discs['H'] = Tracks(2);
  engine->failOpen = 'H';
  COpticalDriveList list([&made] { return std::move(made); }, FakeLabel);
  ASSERT_EQ(list.Refresh(), S_OK);
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_EQ(list.Entries()[0].letter, 'E');
  EXPECT_EQ(list.Entries()[0].text, "E:\\MUSIC");
  EXPECT_EQ(list.Entries()[0].tracks, 12);
  EXPECT_EQ(list.Entries()[1].text, "G:\\");
  EXPECT_EQ(list.Entries()[1].tracks, 4);
  list.SetCurrent(1);
  EXPECT_EQ(list.GetCurrentUnit(), 'G');
  list.SetCurrent(5);
  // An index past the end is ignored and keeps the earlier choice.
  EXPECT_EQ(list.GetCurrentUnit(), 'G');

  // A track count past a compact disc's is refused, not allocated.
  engine->trackCountOverride = 0xFFFFFFFFu;
  ASSERT_EQ(list.Refresh(), S_OK);
  EXPECT_TRUE(list.Entries().empty());
  // The chosen drive is no longer listed, so the current unit falls back to 0.
  EXPECT_EQ(list.GetCurrentUnit(), 0);

  // With the image recorder alone there is no real drive, which is a failure and not an empty
  // success.
  engine->recorders = {'@'};
  EXPECT_EQ(list.Refresh(), E_FAIL);
}

TEST(OpticalDriveList, WithoutAnEngineRefreshFailsAndMakesItAgain) {
  int made = 0;
  COpticalDriveList list(
      [&made]() -> std::unique_ptr<IBurnDiscEngine> {
        if (made++ == 0) return nullptr;
        auto engine = std::make_unique<CFakeBurnEngine>();
        engine->recorders = {'@', 'E'};
        engine->discs['E'] = Tracks(2);
        return engine;
      },
      FakeLabel);
  EXPECT_EQ(list.GetEngine(), nullptr);
  // Without an engine a disc counts as unlisted; with the second engine these two audio tracks
  // would be an audio disc.
  EXPECT_EQ(list.ClassifyDisc('E', 2), kDiscUnlisted);
  EXPECT_EQ(list.Refresh(), S_OK);
  EXPECT_EQ(list.Entries().size(), 1u);
  // Everything before Refresh used up just the null result, and Refresh made the engine by asking
  // the factory again.
  EXPECT_EQ(made, 2);
}

class CFakeDvdSource : public IDvdDriveSource {
 public:
  int GetDriveCount() override { return static_cast<int>(drives.size()); }
  std::string GetDriveName(int index) override { return drives[static_cast<std::size_t>(index)].first; }
  int GetDiscType(const std::string& name) override {
    // Logged before the lookup, so names without a drive count as asked too.
    asked.push_back(name);
    for (const auto& [drive, type] : drives) {
      if (drive == name) return type;
    }
    return -1;
  }
  std::vector<std::pair<std::string, int>> drives;
  std::vector<std::string> asked;
};

TEST(DVDDriveList, ListsPlayableDrives) {
  CFakeDvdSource player;
  // Disc types 0, 1, 6, 7 and 12 are listed, while 2 and 3 are not. A name must be a letter and a
  // colon, which rules out "K", "LM" and the empty one.
  player.drives = {{"Default", 0}, {"E:", 0}, {"F:", 1}, {"G:", 6}, {"H:", 7}, {"I:", 12},
                   {"J:", 2},      {"K", 0},  {"LM", 0}, {"", 0},   {"N:", 3}};
  CDVDDriveList list(FakeLabel);
  // Without a player Refresh returns 0 and does not fail in any other way.
  EXPECT_EQ(list.Refresh(), 0);
  list.SetPlayer(&player);
  EXPECT_EQ(list.Refresh(), 1);
  std::vector<std::string> names;
  for (const auto& entry : list.Entries()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"E:", "F:", "G:", "H:", "I:"}));
  EXPECT_EQ(list.Entries()[0].text, "E:\\MUSIC");
  EXPECT_EQ(list.Entries()[1].text, "F:\\");
  // Names that are not drives are skipped before asking for the disc type.
  EXPECT_EQ(std::count(player.asked.begin(), player.asked.end(), "Default"), 0);
  EXPECT_EQ(std::count(player.asked.begin(), player.asked.end(), "K"), 0);

  // The choice is made by the shown text, root and label together, and not by the drive name.
  list.SetCurrentText("G:\\");
  ASSERT_NE(list.FindCurrent(), nullptr);
  EXPECT_EQ(list.FindCurrent()->name, "G:");
  list.SetCurrentText("Z:\\");
  EXPECT_EQ(list.FindCurrent(), nullptr);
}

TEST(DVDDriveList, StopsAtTwentyFour) {
  CFakeDvdSource player;
  // Letters repeat after 26, so the 40 entries are all well-formed names with a playable type.
  for (int i = 0; i < 40; ++i) player.drives.push_back({std::string(1, static_cast<char>('A' + i % 26)) + ":", 0});
  CDVDDriveList list(FakeLabel);
  list.SetPlayer(&player);
  EXPECT_EQ(list.Refresh(), 1);
  EXPECT_EQ(list.Entries().size(), static_cast<std::size_t>(kMaxListedDrives));
  // The limit bounds the queries as well: drives behind the last listed one are never asked for
  // their disc type.
  EXPECT_EQ(player.asked.size(), static_cast<std::size_t>(kMaxListedDrives));
}

}  // namespace
