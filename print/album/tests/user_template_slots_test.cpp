// The user bound of RoreDoz.cfg: bounded [Default] values, the name list,
// the save slot, the edge style and shape mapping, the photo grid, and
// saves compared with the file they must leave, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "print/album/album_template.h"
#include "print/album/user_template_slots.h"
#include "testing/test_support.h"

namespace {

// Tests how user templates share RoreDoz.cfg with the built-in ones. TemplateNumber counts all
// sections and UserDefineStart is the number of the first user one, so their difference is the
// count of user templates. The usual path is to read and bound these two values, choose a slot
// from the list selection, write the section [Template start + slot], and update the count in the
// file and in the caller's bound. The saving tests compare whole files, so key order and line ends
// matter as much as values.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole content. Binary mode keeps the line ends as given, which the byte comparisons
// rely on.
void WriteAll(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(UserTemplateSlotsTest, DefaultValuesAreBounded) {
  struct Case {
    int templateNumber, userDefineStart;
    int boundNumber, boundStart, users;
  };
  const Case cases[] = {
      {12, 10, 12, 10, 2},       {12, -1, 12, 12, 0},  // missing: no user templates
      {12, 13, 12, 12, 0},       {-5, 3, 0, 0, 0},     {5000, 4998, 1000, 1000, 0},
      {1000, 997, 1000, 997, 3}, {12, 2, 12, 2, 10},  // more than three: damaged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.templateNumber << " " << c.userDefineStart);
    // The count is limited to 0 to 1000 first, then a start below 0 or above that count becomes
    // the count itself. So 5000 and 4998 give 1000 and 1000, with no user templates, though the
    // raw values differ by only 2.
    const UserTemplateSlots bound = BoundUserTemplateSlots(c.templateNumber, c.userDefineStart);
    EXPECT_EQ(bound.templateNumber, c.boundNumber);
    EXPECT_EQ(bound.userDefineStart, c.boundStart);
    EXPECT_EQ(bound.UserCount(), c.users);
  }
}

TEST(UserTemplateSlotsTest, TheNameListHasThreeEntries) {
  const auto name = [](int n) { return "T" + std::to_string(n); };
  struct Case {
    int templateNumber, userDefineStart;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {10, 10, {"User defined1", "User defined2", "User defined3"}},
      {11, 10, {"T10", "User defined2", "User defined3"}},
      {12, 10, {"T10", "T11", "User defined3"}},
      {13, 10, {"T10", "T11", "T12"}},
      {14, 10, {"User defined1", "User defined2", "User defined3"}},  // damaged: no names
  };
  for (const Case& c : cases) {
    const UserTemplateSlots bound = BoundUserTemplateSlots(c.templateNumber, c.userDefineStart);
    // The callback gets the absolute template number, while placeholders are numbered by their
    // place in the list: with 11 and 10, entry 0 asks for name 10 and entry 1 becomes "User
    // defined2".
    EXPECT_EQ(ListUserTemplateEntries(bound, name, "User defined"), c.entries) << c.templateNumber;
  }
}

TEST(UserTemplateSlotsTest, SavesGoToTheUserSlotsOnly) {
  struct Case {
    int templateNumber, userDefineStart, selection;
    int slot, newNumber;
  };
  const Case cases[] = {
      {10, 10, 0, 0, 11}, {10, 10, 2, 0, 11},   // first run: slot 0 from any entry
      {11, 10, 0, 0, 11}, {11, 10, 1, 1, 12},   // an existing one is overwritten, a placeholder appended
      {11, 10, 2, 1, 12}, {12, 10, 1, 1, 12},
      {13, 10, 2, 2, 13}, {13, 10, -1, 0, 13},  // all used: the selected one
      {14, 10, 2, 2, 14}, {14, 10, 7, 2, 14},   // damaged: never past the third
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.templateNumber << " " << c.selection);
    // The slot counts from UserDefineStart. With 11 and 10 one slot is used, so selecting entry 2
    // still gives slot 1 and a count of 12: new templates are appended without leaving a gap.
    const UserTemplateSave save =
        ChooseUserTemplateSlot(BoundUserTemplateSlots(c.templateNumber, c.userDefineStart), c.selection);
    EXPECT_EQ(save.slot, c.slot);
    EXPECT_EQ(save.templateNumber, c.newNumber);
    EXPECT_LE(save.slot, kUserTemplateSlots - 1);
  }
}

TEST(UserTemplateSlotsTest, EdgeStyleAndShapeMapping) {
  // With the first argument false the result is 0x100 alone and shape 5 is dropped. Otherwise the
  // second argument adds 0x400 for a plain colour, the third adds 0x800 for a soft edge, and the
  // shape goes in the low byte.
  EXPECT_EQ(BuildUserEdgeStyle(false, true, true, 5), 0x100);
  EXPECT_EQ(BuildUserEdgeStyle(true, true, false, 5), 0x405);
  EXPECT_EQ(BuildUserEdgeStyle(true, false, true, 0), 0x800);
  struct Case {
    int shapes;
    int entries;
    std::vector<int> indexOfEntry;  // entry 0, 1, ...
  };
  // Eight shapes: all listed, entry n is shape n. Seventeen: shapes 1 to 8.
  const Case cases[] = {{8, 8, {0, 1, 2, 3, 4, 5, 6, 7}}, {17, 8, {1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shapes);
    EXPECT_EQ(EdgeShapeEntryCount(c.shapes), c.entries);
    for (int entry = 0; entry < c.entries; ++entry) {
      const int index = EdgeShapeIndexOfEntry(entry, c.shapes);
      EXPECT_EQ(index, c.indexOfEntry[static_cast<std::size_t>(entry)]);
      EXPECT_LT(index, c.shapes);  // never past the records
      // The way back must undo the way there, or a stored shape would come up as another entry of
      // the list.
      EXPECT_EQ(EdgeShapeEntryOfIndex(index, c.shapes), entry);
    }
  }
  // Indexes the list does not show select its first entry.
  EXPECT_EQ(EdgeShapeEntryOfIndex(8, 8), 0);
  // With seventeen shapes the list starts at shape 1 and ends at shape 8, so neither 0 nor 12 is
  // in it.
  EXPECT_EQ(EdgeShapeEntryOfIndex(0, 17), 0);
  EXPECT_EQ(EdgeShapeEntryOfIndex(12, 17), 0);
}

TEST(UserTemplateSlotsTest, PhotosLieInAGrid) {
  struct Case {
    int n;
    std::vector<RECT> cells;
  };
  // The space left over is split evenly around the photos and rounded down. For four photos of 200
  // x 200 on 800 x 600, the gaps are 400 / 3 = 133 across and 200 / 3 = 66 down, so the second
  // column starts at 133 + 200 + 133 = 466 and the second row at 332. Cells are numbered row by
  // row.
  const Case cases[] = {
      {1, {{250, 150, 550, 450}}},
      {2, {{89, 150, 355, 450}, {444, 150, 710, 450}}},  // 266 wide, 300 high
      {4, {{133, 66, 333, 266}, {466, 66, 666, 266}, {133, 332, 333, 532}, {466, 332, 666, 532}}},
      {6,
       {{50, 66, 250, 266}, {300, 66, 500, 266}, {550, 66, 750, 266}, {50, 332, 250, 532}, {300, 332, 500, 532},
        {550, 332, 750, 532}}},
      {9,
       {{87, 37, 237, 187}, {324, 37, 474, 187}, {561, 37, 711, 187}, {87, 224, 237, 374}, {324, 224, 474, 374},
        {561, 224, 711, 374}, {87, 411, 237, 561}, {324, 411, 474, 561}, {561, 411, 711, 561}}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < c.n; ++k) {
      SCOPED_TRACE(testing::Message() << c.n << " " << k);
      const RECT r = UserTemplateGridCell(c.n, k, kUserTemplateWidth, kUserTemplateHeight);
      const RECT& e = c.cells[static_cast<std::size_t>(k)];
      EXPECT_EQ(r.left, e.left);
      EXPECT_EQ(r.top, e.top);
      EXPECT_EQ(r.right, e.right);
      EXPECT_EQ(r.bottom, e.bottom);
    }
  }
  // Cells count from 0, so cell 3 of 3 is one past the last.
  const RECT none = UserTemplateGridCell(3, 3, 800, 600);
  EXPECT_EQ(none.right, 0);
  struct Clamp {
    int value, shown;
  };
  const Clamp clamps[] = {{0, 1}, {1, 1}, {5, 5}, {9, 9}, {12, 9}, {-3, 1}};
  for (const Clamp& c : clamps) EXPECT_EQ(ClampPhotoCount(c.value, 1, 9), c.shown) << c.value;
}

// ---- saving -----------------------------------------------------------------------------------

// A template of one 300 x 300 photo as the dialog makes it.
std::unique_ptr<CAlbumTemplate> OnePhoto(const std::string& name) {
  auto made = std::make_unique<CAlbumTemplate>();
  // The reference points at the object on the heap, which stays in place when the pointer is
  // returned.
  CAlbumTemplate& t = *made;
  t.SetName(name);
  t.SetBackground("/pictures/back.jpg");
  t.Width = 800;
  t.Height = 600;
  // Set by hand, so it has to agree with the number of frames added below.
  t.MediaNumber = 1;
  auto frame = std::make_unique<CAlbumFrame>();
  // The same rectangle as the single cell of the grid for one photo.
  frame->frameRect = RECT{250, 150, 550, 450};
  frame->edgeStyle = 0x100;
  // Saved as red, green, blue in decimal: 0,0,255.
  frame->edgeColor = 0x0000FF;
  frame->alignment = 1;
  t.frames.SetAtGrow(std::move(frame), -1);
  return made;
}

// UserDefineStart is left out on purpose: the start then falls back to TemplateNumber, 2, which
// means no user templates yet.
const char kBuiltIn[] =
    "[Default]\n"
    "TemplateNumber=2\n"
    "CurrentTemplate=0\n"
    "[Template0]\n"
    "Name=Classic\n"
    "[Template1]\n"
    "Name=Modern\n";

// The keys that OnePhoto("Mine") must produce, in file order. The section header is left out
// because the number depends on the slot. ThumbEdgeType1 is the style 0x100 in decimal.
const char kSavedSection[] =
    "Name=Mine\n"
    "Background=/pictures/back.jpg\n"
    "Width=800\n"
    "Height=600\n"
    "MediaNumber=1\n"
    "FieldNumber=0\n"
    "TextStyle=0\n"
    "Rect1=250,150,550,450\n"
    "ThumbEdgeType1=256\n"
    "ThumbEdgeColor1=0,0,255\n"
    "ThumbAlignMode=1\n"
    "LayoutMode1=1\n"
    "FieldHeight=16\n";

// GoogleTest builds a new fixture object for each test, so the folder is requested anew each time.
// m_file is initialised from m_folder and must stay declared after it.
class UserTemplateSaveTest : public ::testing::Test {
 protected:
  std::filesystem::path m_folder = corvala::testing::MakeTempDir("user_templates");
  std::filesystem::path m_file = m_folder / "RoreDoz.cfg";
};

TEST_F(UserTemplateSaveTest, AFirstSaveAppendsTheTemplateAndRaisesTheCount) {
  WriteAll(m_file, kBuiltIn);
  UserTemplateSlots bound = ReadUserTemplateSlots(m_file.string());
  EXPECT_EQ(bound.userDefineStart, 2);
  UserTemplateSave save;
  // Entry 2 is selected, but with no user templates the save goes to slot 0, which is section 2 +
  // 0 = [Template2].
  ASSERT_TRUE(SaveUserTemplate(m_file.string(), *OnePhoto("Mine"), &bound, 2, &save));
  EXPECT_EQ(save.slot, 0);
  EXPECT_EQ(bound.templateNumber, 3);
  // The count is raised in place, the missing UserDefineStart is added at the end of [Default],
  // and the new section follows the last one. The built-in sections keep their bytes.
  const std::string expected = std::string(
                                   "[Default]\n"
                                   "TemplateNumber=3\n"
                                   "CurrentTemplate=0\n"
                                   "UserDefineStart=2\n"
                                   "[Template0]\n"
                                   "Name=Classic\n"
                                   "[Template1]\n"
                                   "Name=Modern\n"
                                   "[Template2]\n") +
                               kSavedSection;
  EXPECT_EQ(ReadAll(m_file), expected);
  // Listed by name from its section, though numbered below 10.
  EXPECT_EQ(ReadUserTemplateName(m_file.string(), 2), "Mine");
  // Read again from disk, because the save had already updated the copy in memory; this shows that
  // the file itself carries the new bounds.
  bound = ReadUserTemplateSlots(m_file.string());
  EXPECT_EQ(ListUserTemplateEntries(
                bound, [&](int n) { return ReadUserTemplateName(m_file.string(), n); }, "User defined"),
            (std::vector<std::string>{"Mine", "User defined2", "User defined3"}));
}

// Three templates starting at 0 fill all the slots, so entry 1 is section [Template1]. Its extra
// keys, such as TextColor and TitleRect, are there to show that nothing of the old section
// survives.
TEST_F(UserTemplateSaveTest, WithEverySlotUsedTheSelectedOneIsReplacedWhole) {
  WriteAll(m_file,
           "[Default]\n"
           "TemplateNumber=3\n"
           "UserDefineStart=0\n"
           "[Template0]\n"
           "Name=A\n"
           "[Template1]\n"
           "Name=B\n"
           "TextColor=255\n"
           "PageTextMode1=1\n"
           "TitleRect=0,36,800,60\n"
           "[Template2]\n"
           "Name=C\n");
  UserTemplateSlots bound = ReadUserTemplateSlots(m_file.string());
  // The result argument is optional; null is passed when the chosen slot is not needed.
  ASSERT_TRUE(SaveUserTemplate(m_file.string(), *OnePhoto("Mine"), &bound, 1, nullptr));
  EXPECT_EQ(bound.templateNumber, 3);
  // The rewritten section moves to the end, after [Template2]. Sections are found by name, so
  // their order in the file need not follow their numbers.
  const std::string expected = std::string(
                                   "[Default]\n"
                                   "TemplateNumber=3\n"
                                   "UserDefineStart=0\n"
                                   "[Template0]\n"
                                   "Name=A\n"
                                   "[Template2]\n"
                                   "Name=C\n"
                                   "[Template1]\n") +
                               kSavedSection;
  EXPECT_EQ(ReadAll(m_file), expected);
}

TEST_F(UserTemplateSaveTest, AReadOnlyFileIsWrittenAReadOnlyFolderIsReported) {
  WriteAll(m_file, kBuiltIn);
  // On POSIX systems, replacing a file needs write permission on its folder, not on the file, so
  // this save can succeed although the file is read-only.
  ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
  UserTemplateSlots bound = ReadUserTemplateSlots(m_file.string());
  ASSERT_TRUE(SaveUserTemplate(m_file.string(), *OnePhoto("Mine"), &bound, 0, nullptr));
  EXPECT_EQ(bound.templateNumber, 3);

  // A file that cannot be written (a folder that is gone, or read-only
  // for a user other than the superuser): false, and nothing counted.
  const std::filesystem::path gone = m_folder / "gone" / "RoreDoz.cfg";
  // Made directly from numbers, as there is no file to read them from.
  bound = BoundUserTemplateSlots(2, 2);
  EXPECT_FALSE(SaveUserTemplate(gone.string(), *OnePhoto("Mine"), &bound, 0, nullptr));
  // The caller's count must not move on failure, or it would include a template that was never
  // stored.
  EXPECT_EQ(bound.templateNumber, 2);
  // The superuser passes over permission bits, so the read-only folder would not stop the save.
  if (geteuid() != 0) {
    WriteAll(m_file, kBuiltIn);
    ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
    // The folder is locked last, after the file has its content and mode.
    ASSERT_EQ(chmod(m_folder.c_str(), 0555), 0);
    bound = ReadUserTemplateSlots(m_file.string());
    EXPECT_FALSE(SaveUserTemplate(m_file.string(), *OnePhoto("Mine"), &bound, 0, nullptr));
    EXPECT_EQ(bound.templateNumber, 2);
    // Gives the folder back its write permission, without which its files could not be deleted by
    // an ordinary user. The checks before it are EXPECT, so a failed one does not skip this line.
    chmod(m_folder.c_str(), 0755);
    // A failed save leaves the old file whole, with no part of the new section in it.
    EXPECT_EQ(ReadAll(m_file), kBuiltIn);
  }
}

}  // namespace
