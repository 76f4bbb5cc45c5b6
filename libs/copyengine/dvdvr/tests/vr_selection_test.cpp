// What a DVD-VR copy keeps: titles and chapters over the source's programs
// and cells, durations and sizes, the size of the copy, the edit of the
// working manager, and the layout of the written volume.

#include <gtest/gtest.h>

#include <string>

#include "libs/copyengine/dvdvr/tests/vr_test_support.h"
#include "libs/copyengine/dvdvr/vr_layout.h"
#include "libs/copyengine/dvdvr/vr_selection.h"

namespace {

using vrfx::Volume;

// A chapter starts at each entry point of a cell, and a cell without entry points is one chapter
// by itself. Title 1 has two entries in cell 1 and none in cell 2, which gives 2 + 1 = 3 chapters.
TEST(VrSelection, ChaptersComeFromEntryPoints) {
  auto m = ParseVolume(vrfx::FullVolume());
  CVrSelection s(*m);
  ASSERT_TRUE(s.Fits());
  ASSERT_EQ(s.TitleCount(), 4);
  // Indexed by title number. Titles start at 1, so 0 and 5 lie outside the four titles and must
  // answer 0.
  const int chapters[] = {0, 3, 2, 2, 1, 0};
  for (int t = 0; t <= 5; ++t) EXPECT_EQ(s.ChapterCount(t), chapters[t]) << t;
  // Entry 0 beside a real cell number means the chapter is the whole cell. Cell 0 with entry 0 is
  // the answer for a chapter or title that does not exist, as in the last two rows.
  struct {
    int t, c, cell, entry;
  } map[] = {{1, 1, 1, 1}, {1, 2, 1, 2}, {1, 3, 2, 0}, {3, 1, 1, 1}, {3, 2, 2, 0}, {1, 4, 0, 0}, {5, 1, 0, 0}};
  for (const auto& k : map) {
    EXPECT_EQ(s.CellOfChapter(k.t, k.c), k.cell) << k.t << "." << k.c;
    EXPECT_EQ(s.EntryOfChapter(k.t, k.c), k.entry) << k.t << "." << k.c;
  }
  EXPECT_EQ(s.ChaptersBeforeCell(1, 2), 2);
}

TEST(VrSelection, DurationsAndSizes) {
  auto m = ParseVolume(vrfx::FullVolume());
  CVrSelection s(*m);
  std::uint64_t v = 0;
  // Times in the manager count 90 ticks to the millisecond: chapter 1 of title 1 runs from 1000 to
  // 361000, and 360000 / 90 = 4000 ms. Chapter 3 is cell 2, from 5000 to 95000, hence 1000 ms.
  const struct {
    int t, c;
    std::uint64_t ms;
  } durations[] = {{1, 1, 4000}, {1, 2, 4000}, {1, 3, 1000}, {3, 1, 1000}};
  for (const auto& k : durations) {
    ASSERT_TRUE(s.ChapterDuration(k.t, k.c, &v));
    EXPECT_EQ(v, k.ms) << k.t << "." << k.c;
  }
  ASSERT_TRUE(s.TitleDuration(1, &v));
  EXPECT_EQ(v, 9000u);
  EXPECT_FALSE(s.ChapterDuration(1, 4, &v));
  // Chapter 3 is the whole of cell 2, which shows VOB 2 in sectors 31 to 56. The end sector is
  // exclusive, so the size is 25 sectors.
  ASSERT_TRUE(s.ChapterSize(1, 3, &v));
  EXPECT_EQ(v, 25u * 2048);
  ASSERT_TRUE(s.TitleSize(1, &v));  // movie title: VOBs 1 and 2, sectors 0 to 56
  EXPECT_EQ(v, 56u * 2048);
  ASSERT_TRUE(s.TitleSize(3, &v));  // mixed title: VOB 3 and group 2
  EXPECT_EQ(v, (7u + 4u) * 2048);
  // The call still succeeds for a protected title and reports 0 bytes, unlike a number outside the
  // title, which returns false.
  ASSERT_TRUE(s.TitleSize(4, &v));  // protected
  EXPECT_EQ(v, 0u);
}

TEST(VrSelection, TotalSizeCountsKeptCellsOnly) {
  auto m = ParseVolume(vrfx::FullVolume());
  CVrSelection s(*m);
  const std::uint64_t manager = 2857, audio = 5000;
  // The manager and audio sizes count only once some cell is kept, so the total here is 0 and not
  // their sum.
  EXPECT_EQ(s.TotalBytes(manager, true, audio), 0u);  // nothing kept after construction
  ASSERT_TRUE(s.MarkTitle(4, true));                   // a protected title adds nothing
  EXPECT_EQ(s.TotalBytes(manager, true, audio), 0u);
  ASSERT_TRUE(s.MarkChapter(1, 2, true));  // keeps cell 1 (VOB 1, 31 sectors) whole
  EXPECT_FALSE(s.IsCellDropped(1, 1));
  EXPECT_TRUE(s.IsCellDropped(1, 2));
  // The manager is rounded up to whole sectors: 2857 bytes take two, or 4096 bytes. The flag
  // selects the lead of 9088 or 1024 sectors before the manager, the same starts the layout cases
  // below expect. The audio bytes are added as given.
  EXPECT_EQ(s.TotalBytes(manager, true, audio), 31u * 2048 + 4096 + 9088u * 2048 + audio);
  EXPECT_EQ(s.TotalBytes(manager, false, audio), 31u * 2048 + 4096 + 1024u * 2048 + audio);
  EXPECT_FALSE(s.MarkChapter(1, 4, true));
  EXPECT_FALSE(s.MarkTitle(5, true));
}

TEST(VrSelection, RefusesMoreTitlesOrChaptersThanTheTableHolds) {
  Volume v = vrfx::MovieOnlyVolume();
  v.programs.resize(100, v.programs[0]);
  EXPECT_FALSE(CVrSelection(*ParseVolume(v)).Fits());
  Volume w = vrfx::MovieOnlyVolume();
  // The first cell brings three chapters and each of the 96 copies of the second cell brings one.
  // The cell pushed below makes 100, one more than fits.
  w.programs[0].cells.resize(97, w.programs[0].cells[1]);  // 3 + 96 = 99 chapters
  EXPECT_TRUE(CVrSelection(*ParseVolume(w)).Fits());
  w.programs[0].cells.push_back(w.programs[0].cells[1]);
  EXPECT_FALSE(CVrSelection(*ParseVolume(w)).Fits());
}

// A dropped chapter inside a three-entry cell: the cell is copied whole and
// loses that entry point; every preparation starts from the source.
TEST(VrSelection, ApplyMarksDropsAChapterInsideACell) {
  auto m = ParseVolume(vrfx::MovieOnlyVolume());
  CVrSelection s(*m);
  s.MarkAll(true);
  ASSERT_TRUE(s.MarkChapter(1, 2, false));
  CVrManager working;
  ASSERT_TRUE(s.ApplyMarks(working));
  auto r = ReadBack(working);
  // Three entry points less the dropped one. The former third entry is now number 2, which is why
  // its start is read below under that number.
  ASSERT_EQ(r->GetEntryPointCount(1, 1), 2);
  std::int64_t start = 0, end = 0;
  ASSERT_TRUE(r->GetEntryPointTimes(1, 1, 2, &start, &end));
  EXPECT_EQ(start, 360000);
  EXPECT_EQ(r->GetMovieVobCount(), 2);
  // Held by value, because the next preparation writes into the same manager. Were the marks
  // applied to the already edited manager, chapter 2 would now be the former third entry and would
  // be lost as well.
  const VrBytes first = working.GetFileImage();
  ASSERT_TRUE(s.ApplyMarks(working));
  EXPECT_EQ(working.GetFileImage(), first);
}

TEST(VrSelection, ProtectedProgramsLeaveTheCopy) {
  auto m = ParseVolume(vrfx::FullVolume());
  CVrSelection s(*m);
  s.MarkAll(true);
  CVrManager working;
  ASSERT_TRUE(s.ApplyMarks(working));
  auto r = ReadBack(working);
  // Marking everything does not bring the protected program 4 along, so three of the four programs
  // remain.
  EXPECT_EQ(r->GetProgramCount(), 3);
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(r->IsProgramProtected(p), 0);
  EXPECT_EQ(r->GetMovieVobCount(), 3);  // VOB 1 stays: a kept cell of title 1 shows it
}

// Three movie VOBs of 10, 25 and 8 sectors, lying at sectors 0, 10 and 35 of the source. Titles 1,
// 2 and 3 show VOBs 3, 1 and 2, so an order taken from the programs differs from that of the
// table.
Volume OutOfOrderVolume() {
  Volume v;
  vrfx::Vob a;
  a.vobus = {10};
  vrfx::Vob b;
  b.vobus = {20, 5};
  vrfx::Vob c;
  c.vobus = {8};
  v.vobs = {a, b, c};
  v.stillTable = false;
  auto program = [](std::uint16_t vob) {
    vrfx::Program p;
    vrfx::Cell cell;
    cell.number = vob;
    cell.end = 90000;
    p.cells = {cell};
    return p;
  };
  v.programs = {program(3), program(1), program(2)};  // the programs use the VOBs out of table order
  return v;
}

TEST(VrLayout, KeptRangesFollowTheTableOrderOfTheEditedManager) {
  auto m = ParseVolume(OutOfOrderVolume());
  CVrSelection s(*m);
  s.MarkAll(true);
  ASSERT_TRUE(s.MarkTitle(2, false));  // VOB 1 goes
  CVrManager working;
  ASSERT_TRUE(s.ApplyMarks(working));
  // The ranges are positions in the source's movie file, while the edited manager decides which
  // VOBs remain and in what order. Following the programs instead would put VOB 3 first.
  const auto ranges = VrKeptMovieRanges(*m, working);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].firstSector, 10u);  // VOB 2
  EXPECT_EQ(ranges[0].sectors, 25u);
  EXPECT_EQ(ranges[1].firstSector, 35u);  // VOB 3
  EXPECT_EQ(ranges[1].sectors, 8u);
  // The edited manager places them where the copy writes them.
  VrVobInfo vob;
  // The remaining VOBs are renumbered and closed up: the source's VOB 2 becomes number 1 at sector
  // 0, and VOB 3 follows at 25. These positions must match the order in which the ranges are
  // copied, or cells would point at the wrong sectors.
  ASSERT_TRUE(working.GetMovieVobInfo(1, &vob));
  EXPECT_EQ(vob.startSector, 0);
  EXPECT_EQ(vob.endSector, 25);
  ASSERT_TRUE(working.GetMovieVobInfo(2, &vob));
  EXPECT_EQ(vob.startSector, 25);
  const CVrLayout layout = CVrLayout::For(working, kVrMediumDvdRam, 0);
  EXPECT_EQ(layout.movieSectors, 33u);
}

// The values expected for one medium; the start is in sectors, and the name becomes part of the
// test's name.
struct LayoutCase {
  const char* name;
  std::uint32_t medium;
  std::uint64_t managerStart;
  std::uint32_t fileSystem;
};

class VrLayoutMedia : public testing::TestWithParam<LayoutCase> {};

TEST_P(VrLayoutMedia, FilesFollowTheManagerAndTheGap) {
  auto m = ParseVolume(vrfx::FullVolume());
  CVrSelection s(*m);
  s.MarkAll(true);
  CVrManager working;
  ASSERT_TRUE(s.ApplyMarks(working));
  const CVrLayout layout = CVrLayout::For(working, GetParam().medium, 5000);
  EXPECT_EQ(layout.managerStart, GetParam().managerStart);
  EXPECT_EQ(layout.fileSystem, GetParam().fileSystem);
  EXPECT_EQ(layout.managerSectors, working.GetFileImage().size() / 2048);
  // A gap of 16384 sectors (32 MiB) separates the manager from the movie file.
  EXPECT_EQ(layout.movieStart, layout.managerStart + layout.managerSectors + 16384);
  EXPECT_EQ(layout.movieSectors, 31u + 25u + 7u);
  EXPECT_EQ(layout.stillSectors, 567u + 4u);
  // 5000 bytes of audio need three sectors, since two hold only 4096.
  EXPECT_EQ(layout.audioSectors, 3u);
  ASSERT_EQ(layout.files.size(), 4u);
  const char* names[] = {"/DVD_RTAV/VR_MANGR.IFO", "/DVD_RTAV/VR_MOVIE.VRO", "/DVD_RTAV/VR_STILL.VRO",
                         "/DVD_RTAV/VR_AUDIO.VRO"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(layout.files[i].path, names[i]);
    ASSERT_EQ(layout.files[i].extents.size(), 1u);
    EXPECT_EQ(layout.files[i].extents[0].bytes, layout.files[i].sectors * 2048);
  }
  // No gap lies between the still and audio files, and the layout's end is the first sector after
  // the last file.
  EXPECT_EQ(layout.files[3].startSector, layout.stillStart + layout.stillSectors);
  EXPECT_EQ(layout.end, layout.files[3].startSector + 3);
}

INSTANTIATE_TEST_SUITE_P(Media, VrLayoutMedia,
                         testing::Values(LayoutCase{"DvdRw", kVrMediumDvdRw, 9088, 0x11200},
                                         LayoutCase{"DvdRam", kVrMediumDvdRam, 1024, 0x40200},
                                         LayoutCase{"DvdR", kVrMediumDvdR, 1024, 0x20300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VrLayout, MovieOnlySourceHasNoStillOrAudioFile) {
  auto m = ParseVolume(vrfx::MovieOnlyVolume());
  CVrSelection s(*m);
  s.MarkAll(true);
  CVrManager working;
  ASSERT_TRUE(s.ApplyMarks(working));
  // An audio size is passed on purpose: without stills in the manager it must yield neither a file
  // nor sectors.
  const CVrLayout layout = CVrLayout::For(working, kVrMediumDvdRam, 100000);
  ASSERT_EQ(layout.files.size(), 2u);
  EXPECT_EQ(layout.files[1].path, "/DVD_RTAV/VR_MOVIE.VRO");
  EXPECT_EQ(layout.stillSectors + layout.audioSectors, 0u);
  EXPECT_EQ(layout.end, layout.movieStart + 72);
}

// A VOB of 1 GiB is written in five extents; one sector less in one.
TEST(VrLayout, FilesOfOneGibOrMoreTakeFiveExtents) {
  struct {
    std::uint16_t lastVobu;
    std::size_t extents;
  } cases[] = {{512, 5}, {511, 1}};
  for (const auto& k : cases) {
    Volume v = vrfx::MovieOnlyVolume();
    v.vobs.resize(1);
    v.vobs[0].vobus.assign(512, 1023);
    // The other case ends in 511 and stays one sector below 1 GiB, so both sides of the limit are
    // covered.
    v.vobs[0].vobus.push_back(k.lastVobu);  // 512 x 1023 + 512 = 524,288 sectors
    v.programs[0].cells.resize(1);
    auto m = ParseVolume(v);
    CVrSelection s(*m);
    s.MarkAll(true);
    CVrManager working;
    ASSERT_TRUE(s.ApplyMarks(working));
    const CVrLayout layout = CVrLayout::For(working, kVrMediumDvdRw, 0);
    ASSERT_EQ(layout.files.size(), 2u);
    const auto& extents = layout.files[1].extents;
    ASSERT_EQ(extents.size(), k.extents);
    // The extents must join without a hole or overlap, each starting where the one before ended,
    // and together cover the whole file.
    std::uint64_t bytes = 0, next = layout.movieStart;
    for (const auto& e : extents) {
      EXPECT_EQ(e.firstSector, next);
      next += e.bytes / 2048;
      bytes += e.bytes;
    }
    EXPECT_EQ(bytes, layout.movieSectors * 2048);
  }
  // A size that five does not divide: 524289 / 5 gives 104857 sectors for each of the first four
  // extents, and the last takes the remaining 104861.
  const auto five = CVrLayout::Extents(100, 524289);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[1].firstSector, 100u + 104857);
  EXPECT_EQ(five[4].bytes, (524289u - 4 * 104857u) * 2048);
}

}  // namespace
