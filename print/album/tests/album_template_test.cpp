// Album templates and the template set over RoreDoz.cfg and its print
// variants.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "print/album/album_page_layout.h"
#include "print/album/album_template.h"
#include "print/album/album_template_set.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

// Replaces whatever the path held. The stream is a temporary, so it is flushed and closed at the
// end of its statement, before the path goes back to a caller who reads the file at once. Binary
// mode keeps "\n" as one byte on every platform.
std::string WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Binary as in WriteFile, so that two files compare byte for byte, line ends included.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Template0 gives its first frame edge and layout keys and leaves its second with a rectangle
// alone, so one section covers both read values and defaults. Template1 has no frames but has page
// texts, with a valid mode placed after a negative one.
const char kTwoTemplates[] =
    "[Default]\n"
    "TemplateNumber=2\n"
    "CurrentTemplate=1\n"
    "[Template0]\n"
    "Name=One\n"
    "Width=400\nHeight=300\nMediaNumber=2\nFieldNumber=1\n"
    "FieldID1=268\n"
    "Rect1=10,20,210,170\nThumbEdgeType1=261\nThumbEdgeColor1=255,128,0\nLayoutMode1=0\n"
    "Rect2=220,20,390,170\n"
    "TitleRect=5,6,7,8\n"
    "[Template1]\n"
    "Name=Empty\nWidth=100\nHeight=100\nMediaNumber=0\n"
    "PageTextMode1=0\nPageTextField1=268\nPageTextRect1=1,2,3,4\n"
    "PageTextMode2=-1\nPageTextMode3=0\n";

TEST(AlbumTemplateTest, ReadTakesKeysAndDefaults) {
  const fs::path dir = MakeTempDir("tpl");
  const std::string file = WriteFile(dir / "RoreDoz.cfg", kTwoTemplates);
  CAlbumTemplate t;
  // Read takes the number of the section, counted from 0, and returns 1 on success.
  ASSERT_EQ(t.Read(file, 0), 1);
  EXPECT_EQ(t.Name, "One");
  EXPECT_EQ(t.Width, 400);
  EXPECT_EQ(t.MediaNumber, 2);
  ASSERT_EQ(t.GetFrameCount(), 2);
  const CAlbumFrame* first = t.GetFrame(0);
  EXPECT_EQ(first->edgeStyle, 261);
  // The first of the three numbers lands in the highest byte: 255,128,0 becomes 0xFF8000.
  EXPECT_EQ(first->edgeColor, 0xFF8000);
  // The section has no key for the photo's alignment, so 12 is the default.
  EXPECT_EQ(first->alignment, 12);
  ASSERT_EQ(first->GetLineCount(), 1);
  EXPECT_EQ(first->GetLine(0)->fieldId, 268);
  // The photo's rectangle is relative to its frame: Rect1 runs from 10 to 210, which gives 200
  // here and not 210.
  EXPECT_EQ(first->photoRect.right, 200);  // mode 0: the whole frame
  EXPECT_EQ(t.GetFrame(1)->frameRect.left, 220);
  EXPECT_EQ(t.titleRect.left, 5);
  EXPECT_EQ(t.titleRect.bottom, 8);

  // PageTextMode3=0 would be a text of its own, but it stands after the -1 of mode 2 and so is not
  // reached; one text remains.
  CAlbumTemplate empty;
  ASSERT_EQ(empty.Read(file, 1), 1);
  EXPECT_EQ(empty.GetFrameCount(), 0);
  // The page texts end at the first negative mode.
  ASSERT_EQ(empty.pageTexts.GetCount(), 1);
  EXPECT_EQ(empty.pageTexts.GetAt(0)->fieldId, 268);
  EXPECT_EQ(empty.pageTexts.GetAt(0)->rect.right, 3);
  // TitleRect missing: 0, 36, Width, 60.
  EXPECT_EQ(empty.titleRect.top, 36);
  EXPECT_EQ(empty.titleRect.right, 100);
  EXPECT_EQ(empty.titleRect.bottom, 60);

  CAlbumTemplate missing;
  // A section that does not exist is no error: Read returns 1 and fills in defaults. Only the
  // empty path below gives 0.
  EXPECT_EQ(missing.Read(file, 7), 1);
  EXPECT_EQ(missing.Name, "Template");
  EXPECT_EQ(missing.Read("", 0), 0);
}

// A missing or keyless section is filled without a lookup per key: it
// must read as a section whose keys are all absent does, also into a
// template that held another section before.
TEST(AlbumTemplateTest, MissingSectionsReadAsSectionsWithoutTheirKeys) {
  const fs::path dir = MakeTempDir("tpl");
  const std::string file = WriteFile(dir / "RoreDoz.cfg", std::string(kTwoTemplates) +
                                                              "[Template2]\nUnused=1\n"
                                                              "[Template3]\n; nothing\n");
  // The reference: section 2 exists and has a key, but none that a template knows, so its values
  // are the defaults for absent keys.
  CAlbumTemplate absent;
  ASSERT_EQ(absent.Read(file, 2), 1);
  // Section 3 holds nothing but a comment line and section 9 is not in the file at all.
  for (int section : {3, 9}) {
    SCOPED_TRACE(section);
    CAlbumTemplate t;
    // Fills t with two frames and the name One first. Anything the second Read failed to reset
    // would differ from the reference below.
    ASSERT_EQ(t.Read(file, 0), 1);
    ASSERT_EQ(t.Read(file, section), 1);
    EXPECT_EQ(t.Name, absent.Name);
    EXPECT_EQ(t.Background, absent.Background);
    EXPECT_EQ(t.Width, absent.Width);
    EXPECT_EQ(t.Height, absent.Height);
    EXPECT_EQ(t.MediaNumber, absent.MediaNumber);
    EXPECT_EQ(t.FieldNumber, absent.FieldNumber);
    EXPECT_EQ(t.TextStyle, absent.TextStyle);
    EXPECT_EQ(t.TextColor, absent.TextColor);
    EXPECT_EQ(t.GetFrameCount(), 0);
    EXPECT_EQ(t.pageTexts.GetCount(), 0);
    EXPECT_EQ(t.titleRect.left, absent.titleRect.left);
    EXPECT_EQ(t.titleRect.top, absent.titleRect.top);
    EXPECT_EQ(t.titleRect.right, absent.titleRect.right);
    EXPECT_EQ(t.titleRect.bottom, absent.titleRect.bottom);
  }
}

// Three fields share the text block under the photo. With mode 0 they stack, with mode 1 they
// share one row, and layout modes 1 and 5 must both leave the photo the same height.
TEST(AlbumTemplateTest, TextHeightFollowsFieldAlignMode) {
  const fs::path dir = MakeTempDir("tpl");
  for (int alignMode : {0, 1}) {
    const std::string file = WriteFile(dir / "a.cfg",
                                       "[Template0]\nWidth=300\nHeight=300\nMediaNumber=2\nFieldNumber=3\n"
                                       "FieldAlignMode=" + std::to_string(alignMode) +
                                           "\nRect1=0,0,200,200\nLayoutMode1=1\nRect2=0,0,200,200\nLayoutMode2=5\n");
    CAlbumTemplate t;
    t.Read(file, 0);
    ASSERT_EQ(t.GetFrameCount(), 2);
    // A row is 16 high: three rows take 48 and leave the photo 200 - 48 = 152, while one row
    // leaves it 184.
    const int block = alignMode == 0 ? 48 : 16;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(t.GetFrame(i)->photoRect.bottom, 200 - block) << alignMode << " frame " << i;
      ASSERT_EQ(t.GetFrame(i)->GetLineCount(), 3);
      EXPECT_EQ(t.GetFrame(i)->GetLine(0)->alignment, alignMode);
    }
  }
}

// Counts from the file decide how many frames and lines are created, so Read must hold them
// between 0 and the limits: 5000 and 100000 come down to the maximum, -4 and -1 go up to 0.
TEST(AlbumTemplateTest, DamagedCountsAreBounded) {
  const fs::path dir = MakeTempDir("tpl");
  const std::string file = WriteFile(dir / "RoreDoz.cfg",
                                     "[Default]\nTemplateNumber=99999999\n"
                                     "[Template0]\nMediaNumber=5000\nFieldNumber=100000\n"
                                     "[Template1]\nMediaNumber=-4\nFieldNumber=-1\n");
  CAlbumTemplate big;
  big.Read(file, 0);
  EXPECT_EQ(big.MediaNumber, kMaxTemplateFrames);
  EXPECT_EQ(big.FieldNumber, kMaxTemplateFields);
  EXPECT_EQ(big.GetFrameCount(), kMaxTemplateFrames);
  EXPECT_EQ(big.GetFrame(0)->GetLineCount(), kMaxTemplateFields);
  CAlbumTemplate negative;
  negative.Read(file, 1);
  EXPECT_EQ(negative.MediaNumber, 0);
  EXPECT_EQ(negative.FieldNumber, 0);
  CAlbumTemplateSet set(file.c_str());
  // LoadTemplate works without an earlier Load; it takes TemplateNumber from the file itself and
  // bounds it as well.
  EXPECT_EQ(set.LoadTemplate(0) != nullptr, true);
  EXPECT_EQ(set.TemplateNumber, kMaxTemplateCount);
}

// Rect1 is 4000000000 wide, more than a 32-bit int can hold. Sizes, scaling and offsets must
// therefore be held to the range, since a signed overflow is undefined behaviour.
TEST(AlbumTemplateTest, RectanglesAtTheEndsOfTheRangeDoNotOverflow) {
  const fs::path dir = MakeTempDir("tpl");
  const std::string file = WriteFile(dir / "a.cfg",
                                     "[Template0]\nWidth=600\nHeight=800\nMediaNumber=2\nFieldNumber=2\n"
                                     "Rect1=-2000000000,-2000000000,2000000000,2000000000\nLayoutMode1=3\n"
                                     "Rect2=0,2147483000,2147483647,2147483647\nLayoutMode2=5\n");
  CAlbumTemplate t;
  t.Read(file, 0);
  ASSERT_EQ(t.GetFrameCount(), 2);
  // Mode 3 of a frame 4e9 wide: the photo's right edge is held to the range.
  const CAlbumFrame* first = t.GetFrame(0);
  EXPECT_EQ(first->photoRect.right, INT32_MAX);
  EXPECT_EQ(first->photoRect.top, 10);
  EXPECT_EQ(first->GetLine(0)->rect.left, 1);
  EXPECT_EQ(t.FitToSize(300, 400), 1);
  CAlbumPageLayout page(&t);
  page.AddFrame(1, nullptr, nullptr, 48);
  // The two calls below act on selected frames, so the mark must be set before them.
  page.GetFrame(0)->selected = 1;
  // Adding INT32_MAX to a positive edge leaves the range; the right edge must stop at INT32_MAX
  // and not wrap to a negative value.
  EXPECT_EQ(page.OffsetSelected(INT32_MAX, INT32_MAX), 1);
  EXPECT_EQ(page.GetFrame(0)->frameRect.right, INT32_MAX);
  EXPECT_TRUE(page.MoveSelected(1, INT32_MAX));
}

// A cut in the middle of a UTF-8 character would leave a broken byte sequence in the name. The
// whole character goes instead, and nothing after it is kept.
TEST(AlbumTemplateTest, NamesAreCutOnACharacterBoundary) {
  const fs::path dir = MakeTempDir("tpl");
  // 62 ASCII bytes and a two-byte character: the character does not fit.
  const std::string name = std::string(62, 'n') + "\xC3\xA9" + "tail";
  // 258 bytes and a three-byte character make 261, too long for the background, so the result ends
  // after the 258.
  const std::string background = std::string(258, 'b') + "\xE2\x82\xAC";
  const std::string file = WriteFile(dir / "a.cfg", "[Template0]\nName=" + name + "\nBackground=" + background + "\n");
  CAlbumTemplate t;
  t.Read(file, 0);
  EXPECT_EQ(t.Name, std::string(62, 'n'));
  EXPECT_EQ(t.Background, std::string(258, 'b'));
}

// w and h are the size asked for, result is the return value, and the rest is the frame and the
// template size expected afterwards. A refused or needless fit must leave the original values.
struct FitCase {
  int w, h;
  int result;
  RECT frame;
  int width, height;
};

// Worked for 350 x 500 on a template of 400 x 300: top 60 * 500 / 300 = 100, bottom 200 * 500 /
// 300 = 333, left 40 * 350 / 400 = 35, right 140 * 350 / 400 = 122. Fractions are dropped.
TEST(AlbumTemplateTest, FitToSizeScalesVerticallyThenHorizontally) {
  const FitCase cases[] = {
      {350, 500, 1, {35, 100, 122, 333}, 350, 500},  // 5/3 down, then 7/8 across
      {800, 600, 1, {40, 60, 140, 200}, 400, 300},   // larger in both: nothing
      {0, 500, 0, {40, 60, 140, 200}, 400, 300},
  };
  for (const FitCase& c : cases) {
    CAlbumTemplate t;
    t.Width = 400;
    t.Height = 300;
    auto frame = std::make_unique<CAlbumFrame>();
    frame->frameRect = RECT{40, 60, 140, 200};
    // Index -1 appends, and the array takes over ownership of the frame.
    t.frames.SetAtGrow(std::move(frame), -1);
    auto picture = std::make_unique<CAlbumPicture>();
    picture->rect = RECT{0, 0, 400, 300};
    t.pictures.SetAtGrow(std::move(picture), -1);
    EXPECT_EQ(t.FitToSize(c.w, c.h), c.result);
    const RECT& r = t.GetFrame(0)->frameRect;
    EXPECT_EQ(r.left, c.frame.left) << c.w;
    EXPECT_EQ(r.top, c.frame.top) << c.w;
    EXPECT_EQ(r.right, c.frame.right) << c.w;
    EXPECT_EQ(r.bottom, c.frame.bottom) << c.w;
    EXPECT_EQ(t.Width, c.width);
    EXPECT_EQ(t.Height, c.height);
  }
  CAlbumTemplate flat;  // a template of no size cannot be fitted
  EXPECT_EQ(flat.FitToSize(100, 100), 0);
  EXPECT_EQ(flat.Width, 0);
}

// W and H are the page, cw and ch the cell. cols, rows and gapX are expected values; gapX is the
// space left of the first column.
struct GridCase {
  int W, H, cw, ch;
  bool single;
  int result, cols, rows, gapX;
};

// What the columns leave over is split into cols + 1 equal gaps, rounded down: (1000 - 900) / 4 =
// 25 and (950 - 900) / 4 = 12. At 610 two cells would fit with only 10 to spare; one column is
// expected instead, with (610 - 300) / 2 = 155 on each side. A single cell does not follow this
// split: its gap is 50.
TEST(AlbumTemplateTest, BuildGridSpreadsTheRemainder) {
  const GridCase cases[] = {
      {1000, 430, 300, 200, false, 1, 3, 2, 25},
      {950, 430, 300, 200, false, 1, 3, 2, 12},
      {610, 430, 300, 200, false, 1, 1, 2, 155},
      {200, 100, 300, 200, false, 1, 1, 1, 0},   // no column fits: one, no gap
      {1000, 400, 300, 200, true, 1, 1, 1, 50},
      {200, 400, 300, 200, true, 0, 0, 0, 0},    // single and no cell fits
      {1000, 400, 0, 200, false, 0, 0, 0, 0},    // a cell of no width
      {100000, 100000, 1, 1, false, 0, 0, 0, 0}, // more cells than a template holds
  };
  for (const GridCase& c : cases) {
    AlbumGridLayout layout;
    layout.width = c.cw;
    layout.height = c.ch;
    layout.thumbPosX = 5;
    layout.thumbWidth = 100;
    layout.thumbHeight = 80;
    layout.thumbAlignMode = 48;
    layout.lines.push_back({268, 2, 0, 80, 100, 17});
    CAlbumTemplate t;
    // Set beforehand to show that a successful BuildGrid clears the background.
    t.Background = "x.jp";
    EXPECT_EQ(t.BuildGrid(&layout, c.W, c.H, c.single), c.result) << c.W;
    if (c.result == 0) {
      // A refused grid leaves the template without frames, so there is nothing further to compare.
      EXPECT_EQ(t.GetFrameCount(), 0);
      continue;
    }
    EXPECT_EQ(t.MediaNumber, c.cols * c.rows) << c.W;
    EXPECT_EQ(t.FieldNumber, 1);
    EXPECT_TRUE(t.Background.empty());
    const CAlbumFrame* first = t.GetFrame(0);
    EXPECT_EQ(first->frameRect.left, c.gapX) << c.W;
    EXPECT_EQ(first->frameRect.right - first->frameRect.left, c.cw) << c.W;
    EXPECT_EQ(first->photoRect.left, 5);
    EXPECT_EQ(first->photoRect.bottom, 80);
    EXPECT_EQ(first->alignment, 48);
    ASSERT_EQ(first->GetLineCount(), 1);
    // A line is given by position and size: top 80 plus height 17 makes 97.
    EXPECT_EQ(first->GetLine(0)->rect.bottom, 97);
    if (c.cols > 1) {
      // The second column follows a gap, a cell and another gap: 25 + 300 + 25 = 350 in the first
      // case.
      EXPECT_EQ(t.GetFrame(1)->frameRect.left, 2 * c.gapX + c.cw) << c.W;
    }
  }
  CAlbumTemplate t;
  EXPECT_EQ(t.BuildGrid(nullptr, 100, 100, false), 0);
}

TEST(AlbumTemplateTest, SetEdgeStyleAndFrameStyle) {
  CAlbumTemplate t;
  for (int i = 0; i < 3; ++i) {
    auto frame = std::make_unique<CAlbumFrame>();
    frame->frameRect = RECT{0, 0, 100, 100};
    frame->photoRect = RECT{0, 0, 100, 80};
    t.frames.SetAtGrow(std::move(frame), -1);
  }
  // A negative style is refused and changes nothing. Otherwise the return value is the number of
  // frames set.
  EXPECT_EQ(t.SetEdgeStyle(-1), 0);
  EXPECT_EQ(t.GetFrame(0)->edgeStyle, 0);
  EXPECT_EQ(t.SetEdgeStyle(256), 3);
  EXPECT_EQ(t.GetFrame(2)->edgeStyle, 256);
  // Each pair is a field and its alignment. The frames had no lines before; two lines make them
  // taller, from a bottom of 100 to 134.
  EXPECT_EQ(t.ApplyFrameStyle({{268, 0}, {3, 0}}), 1);
  EXPECT_EQ(t.FieldNumber, 2);
  EXPECT_EQ(t.GetFrame(1)->GetLineCount(), 2);
  EXPECT_EQ(t.GetFrame(1)->frameRect.bottom, 134);
}

TEST(AlbumTemplateTest, WriteGivesTheExpectedSectionAndReadsBack) {
  const fs::path dir = MakeTempDir("tpl");
  // The section exists before the write. Its three keys must survive it, which the checks on
  // TextColor, titleRect and pageTexts at the end confirm.
  const std::string file = WriteFile(dir / "RoreDoz.cfg",
                                     "[Template3]\nTextColor=1,2,3\nTitleRect=0,30,500,70\nPageTextMode1=0\n");
  CAlbumTemplate t;
  t.SetName("Mine");
  t.SetBackground("back.jp");
  t.Width = 500;
  t.Height = 400;
  t.MediaNumber = 2;
  t.FieldNumber = 2;
  for (int i = 0; i < 2; ++i) {
    auto frame = std::make_unique<CAlbumFrame>();
    frame->frameRect = RECT{10 + 200 * i, 20, 200 + 200 * i, 300};
    // Edge style and alignment differ between the frames on purpose: the style has a key per frame
    // and comes back as written, while the alignment has one key for all.
    frame->edgeStyle = 0x100 + i;
    frame->edgeColor = 0x0080FF;
    frame->alignment = 12 + i;
    frame->AppendLine(268, 0, RECT{});
    frame->AppendLine(3, 1, RECT{});
    t.frames.SetAtGrow(std::move(frame), -1);
  }
  ASSERT_EQ(t.Write(file, 3), 1);
  // The whole file is compared, so a change in the order of keys, the spacing or the line ends
  // that Write produces also needs a new fixture file.
  EXPECT_EQ(ReadText(file), ReadText(corvala::testing::FixturePath("written_template.cfg")));

  CAlbumTemplate back;
  back.Read(file, 3);
  EXPECT_EQ(back.Name, "Mine");
  EXPECT_EQ(back.Background, "back.jp");
  ASSERT_EQ(back.GetFrameCount(), 2);
  EXPECT_EQ(back.GetFrame(0)->alignment, 13);  // the shared key holds the last frame's
  EXPECT_EQ(back.GetFrame(1)->edgeStyle, 0x101);
  EXPECT_EQ(back.GetFrame(1)->edgeColor, 0x0080FF);
  EXPECT_EQ(back.GetFrame(0)->GetLine(0)->alignment, 1);  // and the last line's alignment
  // LayoutMode 1: a photo above the text block of 16 (alignment 1).
  EXPECT_EQ(back.GetFrame(0)->photoRect.bottom, 280 - 16);
  EXPECT_EQ(back.TextColor, 0x010203);
  EXPECT_EQ(back.titleRect.top, 30);
  EXPECT_EQ(back.pageTexts.GetCount(), 1);
  EXPECT_EQ(t.Write("", 0), 0);
}

class AlbumTemplateSetTest : public ::testing::Test {
 protected:
  // Runs before each test and rewrites all five files, so a test may overwrite the main file
  // without affecting the next.
  void SetUp() override {
    m_dir = MakeTempDir("set");
    m_main = WriteFile(m_dir / "RoreDoz.cfg", kTwoTemplates);
    const char* names[] = {"_Prn", "_Prn2", "_PrnR", "_Prn2R"};
    for (const char* name : names) {
      // Each variant has only section 1, named after its suffix. The name of a loaded template
      // thus tells which file it came from, and section 0 is lacking on purpose.
      WriteFile(m_dir / (std::string("RoreDoz") + name + ".cfg"),
                std::string("[Template1]\nName=") + name + "\nMediaNumber=1\nRect1=0,0,10,10\n");
    }
  }
  fs::path m_dir;
  std::string m_main;
};

TEST_F(AlbumTemplateSetTest, LoadReadsEveryTemplate) {
  CAlbumTemplateSet set(m_main.c_str());
  EXPECT_EQ(set.Load(), 1);
  EXPECT_EQ(set.TemplateNumber, 2);
  EXPECT_EQ(set.CurrentTemplate, 1);
  EXPECT_EQ(set.UserDefineStart, 2);  // missing: TemplateNumber
  ASSERT_EQ(set.GetCount(), 2);
  EXPECT_EQ(set.GetTemplate(0)->Name, "One");
  EXPECT_EQ(set.GetTemplate(1)->Name, "Empty");
  // Reload replaces the templates and does not append to them: the count stays at 2.
  EXPECT_EQ(set.Reload(), 1);
  EXPECT_EQ(set.GetCount(), 2);
  set.DestroyAll();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set.GetTemplate(0), nullptr);

  CAlbumTemplateSet none((m_dir / "missing.cfg").string().c_str());
  none.Load();
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(none.LoadTemplate(0), nullptr);
}

struct VariantCase {
  int w, h;
  const char* name;
};

// Paper more than twice as long as it is wide takes the _Prn2 files, other oblong paper the _Prn
// files, and an R marks the landscape ones. Exactly twice, 100 x 200, is still _Prn. Square paper
// uses the main file.
TEST_F(AlbumTemplateSetTest, PrintVariantByPaperShape) {
  CAlbumTemplateSet set(m_main.c_str());
  // Sets CurrentTemplate to 1 from the file, the section that LoadPrintTemplate then reads from
  // the chosen variant.
  set.Load();
  const VariantCase cases[] = {
      {100, 201, "_Prn2"}, {100, 200, "_Prn"}, {201, 100, "_Prn2R"}, {150, 100, "_PrnR"}, {100, 100, "Empty"},
  };
  for (const VariantCase& c : cases) {
    auto t = set.LoadPrintTemplate(c.w, c.h);
    ASSERT_NE(t, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(t->Name, c.name) << c.w << "x" << c.h;
  }
  EXPECT_EQ(set.PrintVariantPath(100, 200), (m_dir / "RoreDoz_Prn.cfg").string());

  // A section the variant lacks: a template without frames.
  set.CurrentTemplate = 0;
  auto lacking = set.LoadPrintTemplate(100, 200);
  ASSERT_NE(lacking, nullptr);
  EXPECT_EQ(lacking->GetFrameCount(), 0);
  EXPECT_EQ(lacking->Name, "Template");

  // A square page reads the main file: nothing at or past TemplateNumber.
  set.CurrentTemplate = 2;
  EXPECT_EQ(set.LoadPrintTemplate(100, 100), nullptr);
  // The set is not reloaded: LoadTemplate reads TemplateNumber again, so index 2 becomes valid at
  // once. The new file has no such section, yet a template is returned.
  WriteFile(m_main, "[Default]\nTemplateNumber=3\n");
  EXPECT_NE(set.LoadTemplate(2), nullptr);
  EXPECT_EQ(set.TemplateNumber, 3);
  EXPECT_EQ(set.LoadTemplate(-1), nullptr);
}

}  // namespace
