// The key frame streams "KeyInfo" and "KeyInfo2": the bytes a save writes
// (read back by an independent reader of compound files), and loads of
// short, empty and damaged streams.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "libs/overlay/contract/key_frame_track.h"
#include "libs/overlay/effects/effect_stream.h"
#include "libs/overlay/effects/tests/stream_bytes.h"
#include "libs/overlay/tests/host/test_host.h"
#include "platform/com/com_ptr.h"
#include "testing/test_support.h"

namespace overlay {
namespace {

using overlay::testing::Concat;
using overlay::testing::Le32;

// Checks the bytes a key track saves against hand-built words, then feeds crafted streams back
// through LoadKeys. The save test uses a real file twice: an external Python reader yields the raw
// bytes, and a second track reloads them. The load tests share a fixture with one open storage and
// one track, where PutStream replaces a stream and the next LoadKeys reads it. A load needs both
// streams, so the tests of cut and damaged data put KeyInfo2 in place before they vary KeyInfo.
CComPtr<IStorage> NewDocfile(const std::filesystem::path& path) {
  CComPtr<IStorage> storage;
  EXPECT_EQ(StgCreateDocfile(path.string(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
  return storage;
}

// STGM_CREATE replaces a stream of the same name, so a loop can rewrite KeyInfo. Empty input still
// creates a stream of length zero, which is a different case from a missing one.
void PutStream(IStorage* storage, const char* name, const std::vector<std::uint8_t>& bytes) {
  CComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p), S_OK);
  if (!bytes.empty()) {
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
  }
}

// The stream's bytes as the system's python reader of compound files sees them (hex).
std::string OlefileHex(const std::filesystem::path& file, const char* stream) {
  // Standard error is merged into the output, so a Python failure shows up as text in the failed
  // comparison instead of as a bare empty string.
  const std::string command = "/usr/bin/python3 -c \"import olefile,sys; "
                              "print(olefile.OleFileIO(sys.argv[1]).openstream(sys.argv[2]).read().hex())\" '" +
                              file.string() + "' '" + stream + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

bool OlefileAvailable() { return std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") == 0; }

TEST(KeyStreams, SaveWritesKeysFieldModeAndRangeReadByOlefile) {
  if (!OlefileAvailable()) GTEST_SKIP() << "python3-olefile is not installed";
  const auto dir = corvala::testing::MakeTempDir("keystreams");
  const auto file = dir / "effect.stg";
  overlay_test::TestUndoManager manager;
  overlay_test::TestSite site;
  site.manager = &manager;
  site.rangeStart = 12;
  site.rangeEnd = 480;
  std::int32_t value = 25;
  CValueKeyTrack track{&value};
  track.SetTimelineSite(&site, nullptr, "Blur");
  track.SetFieldMode(1);
  // The later key goes in first, while the value is 25; the key at 12 then takes -3. The saved
  // stream must still be in time order.
  track.AddKey(480);
  value = -3;
  track.AddKey(12);
  track.SetReferenceSize(720, 576);
  {
    // The inner scope releases the storage before Python reads the file and before it is reopened
    // for exclusive use.
    CComPtr<IStorage> storage = NewDocfile(file);
    ASSERT_EQ(track.SaveKeys(storage), S_OK);
  }
  // Key count 2, then time and value of each key (12 and -3, 480 and 25), then the field mode 1
  // after the last key.
  const auto keyInfo = Le32({2, 12, static_cast<std::uint32_t>(-3), 480, 25, 1});
  EXPECT_EQ(OlefileHex(file, "KeyInfo"), Hex(keyInfo));
  EXPECT_EQ(OlefileHex(file, "KeyInfo2"), Hex(Le32({12, 480, 720, 576})));

  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(file.string(), STGM_READ | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
  std::int32_t loadedValue = 0;
  CValueKeyTrack loaded{&loadedValue};
  ASSERT_EQ(loaded.LoadKeys(storage, 4), S_OK);
  ASSERT_EQ(loaded.Keys().size(), 2u);
  EXPECT_EQ(loaded.Keys()[0].time, 12);
  EXPECT_EQ(loaded.Keys()[1].time, 480);
  EXPECT_EQ(loaded.FieldMode(), 1);
  EXPECT_EQ(loaded.RangeStart(), 12);
  EXPECT_EQ(loaded.RangeEnd(), 480);
  EXPECT_EQ(loaded.ReferenceWidth(), 720);
  EXPECT_EQ(loaded.ReferenceHeight(), 576);
}

class KeyStreamLoad : public ::testing::Test {
 protected:
  void SetUp() override { storage = NewDocfile(corvala::testing::MakeTempDir("keyload") / "load.stg"); }
  CComPtr<IStorage> storage;
  std::int32_t value = 0;
  CValueKeyTrack track{&value};
};

TEST_F(KeyStreamLoad, CountZeroLoadsAnEmptyTrackAndTheRange) {
  // With a count of 0 the field mode follows the count directly.
  PutStream(storage, "KeyInfo", Le32({0, 1}));
  PutStream(storage, "KeyInfo2", Le32({5, 50, 320, 240}));
  ASSERT_EQ(track.LoadKeys(storage, 0), S_OK);
  EXPECT_TRUE(track.Keys().empty());
  EXPECT_EQ(track.FieldMode(), 1);
  EXPECT_EQ(track.RangeEnd(), 50);
  EXPECT_EQ(track.ReferenceWidth(), 320);
}

TEST_F(KeyStreamLoad, MissingStreamsReturnTheStorageError) {
  EXPECT_EQ(track.LoadKeys(storage, 4), STG_E_FILENOTFOUND);
  // KeyInfo alone is not enough: the error now comes from the missing KeyInfo2.
  PutStream(storage, "KeyInfo", Le32({0, 0}));
  EXPECT_EQ(track.LoadKeys(storage, 4), STG_E_FILENOTFOUND);
}

TEST_F(KeyStreamLoad, ACutAtEveryByteIsShortAndKeepsWhatWasRead) {
  const auto whole = Le32({3, 10, 1, 20, 2, 30, 3, 0});
  PutStream(storage, "KeyInfo2", Le32({0, 100, 160, 120}));
  // The whole stream is 32 bytes: 4 for the count, 3 keys of 8, and 4 for the field mode. A cut at
  // 19 leaves (19 - 4) / 8 = 1 whole key. Cuts from 28 to 31 hold all three keys but are still
  // short, because the field mode is incomplete.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    PutStream(storage, "KeyInfo", std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
    EXPECT_EQ(track.LoadKeys(storage, 4), E_EFFECT_STREAM_SHORT) << cut;
    const std::size_t whole_keys = cut < 4 ? 0 : (cut - 4) / 8;
    EXPECT_EQ(track.Keys().size(), whole_keys) << cut;
  }
  PutStream(storage, "KeyInfo", whole);
  EXPECT_EQ(track.LoadKeys(storage, 4), S_OK);
  EXPECT_EQ(track.Keys().size(), 3u);
}

TEST_F(KeyStreamLoad, DamagedCountsAndRecordSizesLoadSafely) {
  PutStream(storage, "KeyInfo2", Le32({0, 100, 160, 120}));
  struct Case {
    std::vector<std::uint8_t> bytes;
    int recordSize;
    HRESULT expected;
    std::vector<int> times;
  } const cases[] = {
      {Le32({0xFFFFFFFF, 0}), 4, S_OK, {}},                      // a negative count loads nothing
      {Le32({0x7FFFFFFF, 10, 1, 0}), 4, E_EFFECT_STREAM_SHORT, {10}},  // more than the stream holds
      {Le32({2, 10, 1, 2, 20, 3, 4, 0}), 8, S_OK, {10, 20}},      // longer records: the rest skipped
      {Le32({3, 10, 1, 10, 2, 5, 3, 0}), 4, S_OK, {10}},          // times not ascending are dropped
  };
  // One track serves all cases, so the expected times also show that a load replaces the keys of
  // the load before.
  for (const Case& c : cases) {
    PutStream(storage, "KeyInfo", c.bytes);
    EXPECT_EQ(track.LoadKeys(storage, c.recordSize), c.expected);
    std::vector<int> times;
    for (const KeyFrame& key : track.Keys()) times.push_back(key.time);
    EXPECT_EQ(times, c.times);
  }
  // The last case has time 10 twice, with values 1 and 2. The value 1 shows that the first key
  // stays and the duplicate does not overwrite it.
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(track.Keys()[0].record), 1);
}

}  // namespace
}  // namespace overlay
