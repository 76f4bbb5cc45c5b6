// The DVD-VR manager file model: built volumes parsed and written back byte
// for byte, refusals of damaged files, the queries and the address rules.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libs/copyengine/dvdvr/tests/vr_test_support.h"

namespace {

using vrfx::Build;
using vrfx::Built;
using vrfx::Volume;

Volume PlaylistCountFF() {
  Volume v = vrfx::FullVolume();
  v.playlistCountByte = 0xFF;
  return v;
}

Volume WithoutTextsAndMakers() {
  Volume v = vrfx::FullVolume();
  v.texts.clear();
  v.makers.clear();
  v.characterSet = 0;
  for (auto& p : v.programs) {
    p.secondary.clear();
    p.textPointer = 0;
  }
  return v;
}

Volume StillsWithoutAudio() {
  Volume v = vrfx::FullVolume();
  v.audioRecords.clear();
  v.audioAttributes.clear();
  return v;
}

struct RoundTripCase {
  const char* name;
  Volume (*make)();
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Parse then Serialize gives the file back: every byte but those a reader
// sets to 0, padded with zeros to whole sectors.
TEST_P(RoundTrip, SerializeReproducesTheFile) {
  const Built built = Build(GetParam().make());
  CVrManager manager;
  ASSERT_EQ(manager.Parse(built.bytes.data(), built.bytes.size()), 1);
  EXPECT_EQ(manager.ComputeFileSize(), built.bytes.size());
  ASSERT_EQ(manager.Serialize(), 1);
  const VrBytes& image = manager.GetFileImage();
  ASSERT_EQ(image.size(), (built.bytes.size() + 2047) / 2048 * 2048);
  std::vector<std::uint8_t> expected = built.bytes;
  for (std::size_t at : built.zeroedOnRead) expected[at] = 0;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
  for (std::size_t at = 0; at < expected.size(); ++at)
    if (expected[at] != image[at]) {
      ADD_FAILURE() << "first difference at " << at;
      break;
    }
  EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(built.bytes.size()), image.end(),
                          [](std::uint8_t b) { return b == 0; }));
  // A copy writes the same file, and the addresses recomputed from the
  // tables are those the builder laid out.
  CVrManager copy;
  copy.CopyFrom(manager);
  copy.Serialize();
  EXPECT_EQ(copy.GetFileImage(), image);
  copy.RecomputeAddresses();
  copy.Serialize();
  EXPECT_EQ(copy.GetFileImage(), image);
}

INSTANTIATE_TEST_SUITE_P(Volumes, RoundTrip,
                         testing::Values(RoundTripCase{"Full", vrfx::FullVolume},
                                         RoundTripCase{"MovieOnly", vrfx::MovieOnlyVolume},
                                         RoundTripCase{"PlaylistCountFF", PlaylistCountFF},
                                         RoundTripCase{"NoTextsNoMakers", WithoutTextsAndMakers},
                                         RoundTripCase{"StillsWithoutAudio", StillsWithoutAudio}),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged file is refused whole and leaves an empty manager.
struct Damage {
  const char* name;
  void (*apply)(Built&);
};

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

const Damage kDamage[] = {
    {"WrongIdentifier", [](Built& b) { b.bytes[11] = '1'; }},
    {"NonZeroByte12", [](Built& b) { b.bytes[12] = 1; }},
    {"ShorterThanTheHeader", [](Built& b) { b.bytes.resize(300); }},
    {"MovieTableOutside", [](Built& b) { Put32(b.bytes, 0x100, 0x7FFFFFF0); }},
    {"ChainOutside", [](Built& b) { Put32(b.bytes, 0x130, static_cast<std::uint32_t>(b.bytes.size())); }},
    {"TooManyVobs", [](Built& b) { b.bytes[b.movieTable + 8 + 120] = 0xFF; }},
    {"VobOffsetOutside", [](Built& b) { Put32(b.bytes, b.movieTable + 8 + 120 + 2, 0xFFFFFFF0); }},
    {"TooManyCells", [](Built& b) { b.bytes[b.mainChain + 2] = 0x7F; }},
    {"CellOffsetOutside", [](Built& b) { Put32(b.bytes, b.mainChain + 4 + 142 * 4, 0x00FFFFFF); }},
    {"EntryCountPastTheEnd",
     [](Built& b) {
       // The last cell of the main chain claims many entry points.
       const std::size_t offsets = b.mainChain + 4 + 142 * 4;
       const std::size_t last = b.mainChain + ((std::size_t{b.bytes[offsets + 16]} << 24) |
                                               (std::size_t{b.bytes[offsets + 17]} << 16) |
                                               (std::size_t{b.bytes[offsets + 18]} << 8) | b.bytes[offsets + 19]);
       b.bytes[last + 4] = 0xFF;
     }},
    {"TruncatedInTheMakerTable", [](Built& b) { b.bytes.resize(b.makerTable + 40); }},
    {"TextItemOverrunsItsText", [](Built& b) { b.bytes[b.textTable + 8 + 8 + 1] = 200; }},
    {"MakerOffsetsDescend", [](Built& b) { b.bytes[b.makerTable + 38 + 3] = 0x10; }},
};

class Refusal : public testing::TestWithParam<Damage> {};

TEST_P(Refusal, RefusesTheFileAndHoldsNothing) {
  Built built = Build(vrfx::FullVolume());
  GetParam().apply(built);
  CVrManager manager;
  EXPECT_EQ(manager.Parse(built.bytes.data(), built.bytes.size()), 0);
  EXPECT_EQ(manager.GetProgramCount(), -1);
  EXPECT_EQ(manager.GetPlaylistCount(), -1);
  EXPECT_EQ(manager.MainChain(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, Refusal, testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VrManagerQueries, CountsKindsAndValidity) {
  auto m = ParseVolume(vrfx::FullVolume());
  EXPECT_EQ(m->GetProgramCount(), 4);
  EXPECT_EQ(m->GetTotalCellCount(), 6);
  EXPECT_EQ(m->GetPlaylistCount(), 2);
  EXPECT_EQ(m->GetFormatVersion(), 0x0110);
  EXPECT_EQ(m->GetMovieVobCount(), 3);
  EXPECT_EQ(m->GetStillGroupCount(), 2);
  const int cells[] = {6, 2, 1, 2, 1, 2, 1, -1};  // programs 0..4, playlists 5 and 6, then nothing
  for (int p = 0; p <= 7; ++p) EXPECT_EQ(m->GetCellCount(p), cells[p]) << p;
  const int kinds[] = {2, 0, 1, 2, 3, -1};
  for (int p = 0; p <= 5; ++p) EXPECT_EQ(m->GetProgramKind(p), kinds[p]) << p;
  EXPECT_EQ(m->IsProgramProtected(4), 1);
  EXPECT_EQ(m->IsProgramProtected(0), 0);
  EXPECT_TRUE(m->IsValidEntryPoint(1, 1, 2));
  EXPECT_FALSE(m->IsValidEntryPoint(1, 1, 3));
  EXPECT_FALSE(m->IsValidCell(1, 3));
  EXPECT_FALSE(m->IsValidProgram(5));  // playlists are not programs to edit
  EXPECT_EQ(m->GetEntryPointCount(1, 1), 2);
  EXPECT_EQ(m->GetEntryPointCount(6, 1), 1);   // the second playlist's cell
  EXPECT_EQ(m->GetEntryPointCount(9, 1), 0);
  EXPECT_EQ(m->GetCellAudioCoding(1, 2), 3);   // VOB 2 uses stream entry 2
  EXPECT_EQ(m->GetCellAudioCoding(1, 1), 0);
  EXPECT_EQ(m->GetCellAudioCoding(0, 2), 0);
}

TEST(VrManagerQueries, CellsVobsAndGroups) {
  auto m = ParseVolume(vrfx::FullVolume());
  VrCellInfo info;
  ASSERT_TRUE(m->GetCellInfo(1, 2, &info));
  EXPECT_EQ(info.vobNumber, 2);
  EXPECT_EQ(info.isStill, 0);
  EXPECT_EQ(info.startTime, 5000);
  EXPECT_EQ(info.endTime, 95000);
  EXPECT_EQ(info.vobStartSector, 31);  // VOB 1 holds 10 + 12 + 9 sectors
  EXPECT_EQ(info.vobEndSector, 56);
  ASSERT_TRUE(m->GetCellInfoByNumber(3, &info));
  EXPECT_EQ(info.isStill, 1);
  EXPECT_EQ(info.startTime, 3);
  EXPECT_EQ(info.endTime, 4);
  EXPECT_EQ(info.vobStartSector, 0);
  EXPECT_EQ(info.vobEndSector, 3 + 300 + 4 + 260);
  ASSERT_TRUE(m->GetCellInfo(5, 2, &info));  // the first playlist's still cell
  EXPECT_EQ(info.vobNumber, 2);
  EXPECT_EQ(info.vobStartSector, 567);
  EXPECT_FALSE(m->GetCellInfoByNumber(7, &info));
  EXPECT_FALSE(m->GetCellInfo(2, 2, &info));

  VrVobInfo vob;
  ASSERT_TRUE(m->GetMovieVobInfo(2, &vob));
  EXPECT_EQ(vob.startSector, 31);
  EXPECT_EQ(vob.endSector, 56);
  EXPECT_EQ(vob.videoAttributes, 0x5100);
  EXPECT_EQ(vob.endTime - vob.startTime, 90000 * 8);
  EXPECT_FALSE(m->GetMovieVobInfo(4, &vob));
  VrGroupInfo group;
  ASSERT_TRUE(m->GetStillGroupInfo(1, &group));
  EXPECT_EQ(group.endSector - group.startSector, 567);
  EXPECT_EQ(group.playTime, 4 * 5 * 90000);
  EXPECT_FALSE(m->GetStillGroupInfo(0, &group));

  std::int64_t start = -1, end = -1;
  ASSERT_TRUE(m->GetProgramTimes(1, &start, &end));
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(end, 95000);
  ASSERT_TRUE(m->GetProgramTimes(0, &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
  ASSERT_TRUE(m->GetProgramAddresses(3, &start, &end));
  EXPECT_EQ(start, 56);   // VOB 3 follows VOBs 1 and 2
  EXPECT_EQ(end, 567 + 4);  // group 2: two pictures of 2 sectors after group 1
}

// The Parts' examples of chapter spans, and the answers for numbers outside.
struct SpanCase {
  int p, c, e;
  bool ok;
  std::int64_t start, end;
};

TEST(VrManagerQueries, EntryPointTimes) {
  Volume v = vrfx::FullVolume();
  // Pictures 3 to 5 of a group of four pictures shown 5 seconds each.
  vrfx::Cell still;
  still.type = 0x20;
  still.number = 1;
  still.start = 3;
  still.end = 5;
  v.programs[1].cells.push_back(still);
  auto m = ParseVolume(v);
  const SpanCase cases[] = {
      {1, 1, 1, true, 1000, 361000},      // (entry 1, entry 2)
      {1, 1, 2, true, 361000, 721000},    // (entry 2, cell end)
      {1, 1, 0, false, 0, 0},             // two entries: no whole-cell span
      {1, 1, 3, false, 0, 0},
      {1, 2, 0, true, 5000, 95000},       // no entries: the cell
      {1, 2, 1, false, 0, 0},
      {2, 2, 0, true, 2 * 450000, 4 * 450000},
      {2, 1, 1, true, 2 * 450000, 4 * 450000},  // pictures 3 and 4 of a 4-picture group
      {2, 1, 2, true, 3 * 450000, 4 * 450000},  // the last entry runs to the cell's last picture
      {3, 1, 1, true, 0, 90000},          // one entry: the cell
      {6, 1, 1, true, 361000, 721000},    // a playlist's cell
  };
  for (const SpanCase& k : cases) {
    std::int64_t start = -1, end = -1;
    EXPECT_EQ(m->GetEntryPointTimes(k.p, k.c, k.e, &start, &end), k.ok) << k.p << "." << k.c << "." << k.e;
    if (!k.ok) continue;
    EXPECT_EQ(start, k.start) << k.p << "." << k.c << "." << k.e;
    EXPECT_EQ(end, k.end) << k.p << "." << k.c << "." << k.e;
  }
}

TEST(VrManagerQueries, ProgramTextFollowsTheJapaneseRule) {
  const Built built = Build(vrfx::FullVolume());
  struct {
    int language;
    const char* expected;
  } cases[] = {{1041, "Yuugata"}, {1033, "Evening news"}};
  for (const auto& k : cases) {
    CVrManager m;
    m.SetSystemLanguage(k.language);
    ASSERT_EQ(m.Parse(built.bytes.data(), built.bytes.size()), 1);
    char text[65];
    ASSERT_EQ(m.GetProgramText(1, text, sizeof text), 1);
    EXPECT_STREQ(text, k.expected);
    EXPECT_EQ(m.GetProgramText(1, text, 5), 0);  // longer than the buffer
    EXPECT_EQ(m.GetProgramText(0, text, sizeof text), 0);
    EXPECT_EQ(m.GetProgramText(2, text, sizeof text), 1);
    EXPECT_STREQ(text, "Holiday");  // an empty secondary text is not chosen... the builder mirrored it
  }
  // Without secondary texts in use the primary one is given.
  std::vector<std::uint8_t> bytes = built.bytes;
  bytes[0x43] = 0;
  CVrManager m;
  m.SetSystemLanguage(1041);
  ASSERT_EQ(m.Parse(bytes.data(), bytes.size()), 1);
  char text[65];
  ASSERT_EQ(m.GetProgramText(1, text, sizeof text), 1);
  EXPECT_STREQ(text, "Evening news");
}

TEST(VrManagerQueries, SystemLanguageFromTheLocale) {
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(VrSystemLanguage(), 1041);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(VrSystemLanguage(), 1033);
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The text rules of writing: 0x12 fills an empty secondary text from the
// primary one; 0 clears a secondary text.
TEST(VrManagerWriting, TextRules) {
  Volume plain = vrfx::FullVolume();
  plain.characterSet = 0;
  for (auto& p : plain.programs) p.secondary.clear();
  Built built = Build(plain);
  built.bytes[0x43] = 0x12;
  CVrManager filled;
  ASSERT_EQ(filled.Parse(built.bytes.data(), built.bytes.size()), 1);
  filled.Serialize();
  auto again = ReadBack(filled);
  const auto& program = again->MainChain()->programs[0];
  EXPECT_EQ(std::memcmp(program.data() + 4, "Evening news", 13), 0);
  EXPECT_EQ(std::memcmp(program.data() + 4 + 64, "Evening news", 13), 0);
  EXPECT_EQ(std::memcmp(again->PlaylistSearch()->entries[0].data() + 8 + 64, "Best of", 8), 0);
  EXPECT_EQ(std::memcmp(again->MainChain()->cells[0].entries[1].text.data() + 64, "Weather", 8), 0);

  Built mirrored = Build(vrfx::FullVolume());
  mirrored.bytes[0x43] = 0;
  CVrManager cleared;
  ASSERT_EQ(cleared.Parse(mirrored.bytes.data(), mirrored.bytes.size()), 1);
  cleared.Serialize();
  auto back = ReadBack(cleared);
  for (const auto& p : back->MainChain()->programs)
    EXPECT_TRUE(std::all_of(p.begin() + 4 + 64, p.begin() + 4 + 128, [](std::uint8_t b) { return b == 0; }));
  // Without a text table the text-data pointer numbers are written as 0.
  Volume noTexts = vrfx::FullVolume();
  noTexts.texts.clear();
  auto m = ParseVolume(noTexts);
  EXPECT_FALSE(m->HasTextTable());
  m->Serialize();
  auto third = ReadBack(*m);
  EXPECT_EQ(VrGet16(third->MainChain()->programs[0].data() + 132), 0);
  EXPECT_EQ(VrGet16(third->PlaylistSearch()->entries[0].data() + 136), 0);
}

TEST(VrManagerWriting, PadsToWholeSectors) {
  // A manager of exactly 3,000 bytes: the manufacturer data fills it up.
  Volume v = vrfx::MovieOnlyVolume();
  v.makers = {{"Maker", {}}};
  const std::size_t bare = Build(v).bytes.size();
  ASSERT_LT(bare, 3000u);
  v.makers[0].data.assign(3000 - bare, 0x5A);
  const Built built = Build(v);
  ASSERT_EQ(built.bytes.size(), 3000u);
  CVrManager m;
  ASSERT_EQ(m.Parse(built.bytes.data(), built.bytes.size()), 1);
  m.Serialize();
  ASSERT_EQ(m.GetFileImage().size(), 4096u);
  EXPECT_TRUE(std::all_of(m.GetFileImage().begin() + 3000, m.GetFileImage().end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(m.GetFileImage()[2999], 0x5A);
}

// The ten address steps after the tables changed size: the file parses again
// and every table sits where the header says.
TEST(VrManagerWriting, RecomputedAddressesFollowTheTables) {
  auto m = ParseVolume(vrfx::FullVolume());
  // The first entry point lies at the cell start: both go, and the cell
  // record shrinks by 7 + 135 bytes.
  ASSERT_EQ(m->DeleteEntryPoint(1, 1, 2, 0), 1);
  m->RecomputeAddresses();
  m->Serialize();
  const VrBytes& image = m->GetFileImage();
  const std::uint8_t* h = image.data();
  const std::size_t size = m->ComputeFileSize();
  EXPECT_EQ(VrGet32(h + 0x0C), size - 1);
  EXPECT_EQ(VrGet32(h + 0x100), 512 + 8 + 2 * 146u);
  EXPECT_EQ(VrGet32(h + 0x1C), 511 + 8 + 2 * 146u);
  EXPECT_EQ(VrGet32(h + 0x104), VrGet32(h + 0x100) + m->MovieFiles()->Size());
  EXPECT_EQ(VrGet32(h + 0x130), VrGet32(h + 0x104) + m->StillFiles()->Size());
  EXPECT_EQ(VrGet32(h + 0x134), VrGet32(h + 0x130) + m->MainChain()->Size());
  EXPECT_EQ(VrGet32(h + 0x160), VrGet32(h + 0x134) + m->Playlists()->Size());
  EXPECT_EQ(VrGet32(h + 0x164), VrGet32(h + 0x160) + m->Texts()->Size());
  EXPECT_EQ(VrGet32(h + 0x164) + m->Manufacturer()->Size(), size);
  auto again = ReadBack(*m);
  EXPECT_EQ(again->GetEntryPointCount(1, 1), 0);
  EXPECT_EQ(again->GetTotalCellCount(), 6);
  EXPECT_EQ(again->Manufacturer()->entries.size(), 2u);
  again->Serialize();
  EXPECT_EQ(again->GetFileImage(), image);
}

// With CORVALA_VR_SEED_DIR set, writes the built volumes as the kept corpus
// of the manager fuzz target (fuzz/corpus/vr_manager).
TEST(VrFixtureSeeds, WritesTheFuzzCorpusWhenAsked) {
  const char* folder = std::getenv("CORVALA_VR_SEED_DIR");
  if (folder == nullptr) GTEST_SKIP() << "CORVALA_VR_SEED_DIR not set";
  const RoundTripCase volumes[] = {{"full", vrfx::FullVolume},
                                   {"movie_only", vrfx::MovieOnlyVolume},
                                   {"playlist_count_ff", PlaylistCountFF},
                                   {"no_texts_no_makers", WithoutTextsAndMakers}};
  for (const auto& v : volumes) {
    const Built built = Build(v.make());
    std::ofstream out(std::string(folder) + "/" + v.name + ".ifo", std::ios::binary);
    out.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
    ASSERT_TRUE(out.good());
  }
}

}  // namespace
