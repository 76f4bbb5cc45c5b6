// The tag table and its file Tag.tab: the default fields, value forests,
// folder paths, deletions, hand-made files byte for byte and damaged files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/storage/tests/storage_test_support.h"
#include "platform/win/message_box.h"
#include "testing/test_support.h"

using storage_test::Bytes;
namespace fs = std::filesystem;

namespace {

std::string WriteTagTable(const fs::path& folder, const Bytes& bytes) {
  fs::create_directories(folder);
  const fs::path path = folder / "Tag.tab";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Builds one used value slot without an icon, 271 bytes long: the marker 1, 256 bytes of name, a
// 32-bit zero, then 16-bit numbers for own index, parent, next sibling, first child and an icon
// width of 0. The own index starts at byte 261 and the first child at byte 267. Links are value
// indexes, with 0xFFFF for none.
Bytes ValueSlot(const std::string& name, int own, int parent, int next, int child) {
  Bytes b;
  b.U8(1).Text(name, 256).I32(0).U16(own).U16(parent).U16(next).U16(child).U16(0);
  return b;
}

// One field "Places" at slot 0 (flags 0x3FE) with "Home" and its child
// "Kitchen", no icons.
Bytes SmallFile(const char* header, bool slotTable) {
  Bytes b;
  // The header and two 16-bit numbers take 260 bytes. The field count is the number at byte 256
  // and the field's marker is byte 260; the damage cases patch the file by these positions.
  b.Text(header, 256).U16(1).U16(1);
  // After marker and name come the icon width, the number of value slots, the flags and the index
  // of the first top-level value. The first value slot therefore starts at 260 + 1 + 256 + 2 + 2 +
  // 4 + 2 = 527.
  b.U8(1).Text("Places", 256).U16(0).U16(2).I32(0x3FE).U16(0);
  b.Append(ValueSlot("Home", 0, 0xFFFF, 0xFFFF, 1));
  b.Append(ValueSlot("Kitchen", 1, 0, 0xFFFF, 0xFFFF));
  if (slotTable) {
    // Slot s leads to field s, the same mapping a table gets when it loads a file without this
    // part.
    for (int s = 0; s < 256; ++s) b.I32(s);
  }
  return b;
}

class TagTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes are recorded and answered with OK, so a refused deletion can be checked
    // without a dialog. The handler captures this, so TearDown has to put the previous one back
    // before the fixture is destroyed.
    m_previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_messages.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(m_previous); }

  MessageBoxHandler m_previous;
  // The texts shown during one test, oldest first.
  std::vector<std::string> m_messages;
};

TEST_F(TagTableTest, DefaultFieldsAndBuiltins) {
  CTagTable tags("/nowhere/Tag.tab");
  tags.SetNameProvider([](int id, std::string& name) { name = BuiltinFieldEnglishName(id); });
  // With no file at the path, Load alone would answer 0 and leave the table empty. The hook fills
  // the table instead, and Load passes on success as 1.
  tags.SetDefaultHook([](CTagTable& t) { return CreateDefaultFields(t); });
  ASSERT_EQ(tags.Load(), 1);
  EXPECT_EQ(tags.GetFieldCount(), 22);
  struct Field {
    int slot;
    const char* name;
    std::uint32_t flags;
  };
  // A sample of the 22 default fields, looked up by slot. The flags are compared as whole numbers,
  // so one changed bit fails the test.
  const Field fields[] = {{0, "File Type", 469}, {1, "Artist", 799},   {2, "Year", 449},
                          {4, "Rating", 1015},   {7, "Folder", 453},   {9, "Status", 1},
                          {18, "Audio Album", 259}, {19, "Genre", 259}, {20, "Auto Categorize", 71},
                          {21, "FaceCount", 1}};
  for (const auto& f : fields) {
    const CTagField* field = tags.GetFieldBySlot(f.slot);
    ASSERT_NE(field, nullptr) << f.name;
    EXPECT_EQ(field->m_name, f.name);
    EXPECT_EQ(field->m_flags, f.flags) << f.name;
  }
  // File Type value indexes in creation order.
  const char* fileTypes[] = {"Image", "Video", "Music", "Document", "BMP",   "JPEG",
                             "MPEG",  "AVI",   "WAV",   "MP3",      "Word"};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(*tags.GetTagValueName(0, i), fileTypes[i]);
  EXPECT_EQ(*tags.GetTagValueName(0, 17), "Adobe PDF");
  // The fourth argument-free value, Document, has index 3, and its children run from Word at 10 to
  // Adobe PDF at 17. Child 7 is therefore 17, and child 8 is one past the end.
  EXPECT_EQ(tags.GetNthChild(0, 3, 7), 17);
  EXPECT_EQ(tags.GetNthChild(0, 3, 8), -1);
  EXPECT_EQ(tags.GetNthChild(0, 0, 1), 5);
  // On an empty level, child 0 gives the stored "no value" link 0xFFFF, while a position further
  // on gives -1. A caller has to treat both as no value.
  EXPECT_EQ(tags.GetNthChild(1, -1, 0), 0xFFFF);
  EXPECT_EQ(tags.GetNthChild(1, -1, 1), -1);
  // Built-in fields are numbered from 256 to 270, above the highest index a field of the table can
  // have. 271 is past the last one and has no name.
  EXPECT_EQ(*tags.GetFieldName(256), "Filename");
  EXPECT_EQ(*tags.GetFieldName(270), "Age");
  EXPECT_EQ(tags.GetFieldName(271), nullptr);
  EXPECT_EQ(tags.GetBuiltinField(267)->m_flags, 477);
  EXPECT_TRUE(tags.TestFieldFlag(256, 0x01));   // names no user field
  EXPECT_FALSE(tags.TestFieldFlag(256, 0x20));
  EXPECT_TRUE(tags.TestFieldFlag(256, 0x08));   // 473 = 0x1D9
  EXPECT_FALSE(tags.TestFieldFlag(262, 0x08));  // 145 = 0x91
  EXPECT_TRUE(tags.TestFieldFlag(0, 0x01));
  EXPECT_EQ(tags.FindFieldByName("file type"), 0);
  // The last argument limits the search to what lies below one value. MP3 is value 9 of the field,
  // but it is not found below value 0, Image. Case is ignored.
  EXPECT_EQ(tags.FindTagValue(0, "mp3", -1), 9);
  EXPECT_EQ(tags.FindTagValue(0, "mp3", 0), -1);
}

TEST_F(TagTableTest, WritesAndReadsAHandMadeFileByteForByte) {
  const fs::path folder = corvala::testing::MakeTempDir("tags");
  const Bytes file = SmallFile(kTagTableHeader11, true);
  const std::string path = WriteTagTable(folder, file);
  CTagTable tags(path);
  // Starts as true so that the check below proves that Load wrote false.
  bool old = true;
  ASSERT_EQ(tags.Load(&old), 1);
  EXPECT_FALSE(old);
  EXPECT_EQ(tags.GetFieldCount(), 1);
  EXPECT_EQ(tags.GetValueCount(), 2);
  EXPECT_EQ(tags.GetValueParent(0, 1), 0);
  EXPECT_EQ(tags.GetValueParent(0, 0), 0xFFFF);
  ASSERT_TRUE(tags.Save());
  // Saving an unchanged table must give back the same bytes, so a change to the order or width of
  // anything written shows here.
  EXPECT_EQ(corvala::testing::ReadFileBytes(path), file.data);

  // A 1.0 file has no slot table; it is written back as 1.1 with one.
  const fs::path folder10 = corvala::testing::MakeTempDir("tags10");
  const std::string path10 = WriteTagTable(folder10, SmallFile(kTagTableHeader10, false));
  CTagTable tags10(path10);
  ASSERT_EQ(tags10.Load(&old), 1);
  EXPECT_TRUE(old);
  // Load fills in the missing slot table with slot s leading to field s, which is why the saved
  // file can equal the 1.1 file, header included.
  EXPECT_EQ(tags10.GetSlotEntry(200), 200);
  ASSERT_TRUE(tags10.Save());
  EXPECT_EQ(corvala::testing::ReadFileBytes(path10), file.data);
}

TEST_F(TagTableTest, RoundTripWithIconsAndGaps) {
  const fs::path folder = corvala::testing::MakeTempDir("roundtrip");
  CTagTable tags((folder / "Tag.tab").string());
  ASSERT_EQ(tags.AddField("A", 5, 0), 0);
  // The third argument asks for index 2, which leaves index 1 empty. The gap must survive the
  // file, or the index of every later field would shift.
  ASSERT_EQ(tags.AddField("C", 7, 2), 2);
  auto icon = std::make_unique<CImageBuffer>(3, 2, 24);
  icon->Clear();
  tags.GetField(2)->m_icon = std::move(icon);
  // The values get indexes 0, 1 and 2 in the order they are added: "one", its child, then "two" at
  // top level. The second top-level value is therefore index 2.
  const int v = tags.AddTagValue(2, -1, -1, "one");
  tags.AddTagValue(2, v, -1, "child");
  tags.AddTagValue(2, -1, -1, "two");
  // Slot 5 now leads to field 2, although no field has index 5. Slot and field index are separate
  // numbers, and GetFieldBySlot goes through the mapping.
  tags.SetSlotEntry(5, 2);
  ASSERT_TRUE(tags.Save());
  CTagTable back((folder / "Tag.tab").string());
  ASSERT_EQ(back.Load(), 1);
  EXPECT_EQ(back.GetField(1), nullptr);
  ASSERT_NE(back.GetFieldIcon(2), nullptr);
  EXPECT_EQ(back.GetFieldIcon(2)->GetWidth(), 3);
  EXPECT_EQ(back.GetNthChild(2, -1, 1), 2);
  EXPECT_EQ(*back.GetTagValueName(2, back.GetNthChild(2, v, 0)), "child");
  EXPECT_EQ(back.GetFieldBySlot(5)->m_name, "C");
  EXPECT_EQ(back.GetValueCount(), 3);
}

TEST_F(TagTableTest, ValueLandsAtItsOwnIndex) {
  Bytes b;
  b.Text(kTagTableHeader11, 256).U16(1).U16(1);
  // Three value slots follow, and the first top-level value is index 7, which is larger than the
  // number of slots.
  b.U8(1).Text("F", 256).U16(0).U16(3).I32(0).U16(7);
  // An empty slot is a single zero byte. The used slot stands third in the file but names 7 as its
  // own index, and Load must go by that index and not by the position, because links refer to it.
  b.U8(0).U8(0).Append(ValueSlot("seven", 7, 0xFFFF, 0xFFFF, 0xFFFF));
  for (int s = 0; s < 256; ++s) b.I32(s);
  CTagTable tags(WriteTagTable(corvala::testing::MakeTempDir("own"), b));
  ASSERT_EQ(tags.Load(), 1);
  EXPECT_EQ(*tags.GetTagValueName(0, 7), "seven");
  EXPECT_EQ(tags.GetTagValueName(0, 2), nullptr);
}

TEST_F(TagTableTest, DamagedFilesAreRefused) {
  const fs::path folder = corvala::testing::MakeTempDir("tagdamage");
  const Bytes good = SmallFile(kTagTableHeader11, true);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  Bytes header = good;
  // Changes one character of the header text, which is enough to refuse the file.
  header.data[7] = '2';
  cases.push_back({"wrong header", header});
  Bytes zero = good;
  zero.data[256] = 0;
  cases.push_back({"field count 0", zero});
  Bytes marker = good;
  // Byte 260 is the field's marker; 0 and 1 are the markers used for empty and used slots.
  marker.data[260] = 2;
  cases.push_back({"field marker 2", marker});
  Bytes cut = good;
  // The first value runs from byte 527 to byte 797, so 600 bytes end within its name.
  cut.data.resize(600);
  cases.push_back({"cut in a value", cut});
  Bytes noTable = good;
  // Leaves 255 of the 256 entries of the slot table.
  noTable.data.resize(noTable.size() - 4);
  cases.push_back({"slot table cut short", noTable});
  Bytes icon;
  icon.Text(kTagTableHeader11, 256).U16(1).U16(1).U8(1).Text("F", 256);
  icon.U16(4).U16(4).U16(24).I32(1000000);  // pixels past the end
  cases.push_back({"icon past the end", icon});
  Bytes loop;
  loop.Text(kTagTableHeader11, 256).U16(1).U16(1).U8(1).Text("F", 256).U16(0).U16(2).I32(0).U16(0);
  // "a" names value 1 as its next sibling and "b" names value 0, so a walk along the siblings
  // would never end. Load has to find this before other code follows the links.
  loop.Append(ValueSlot("a", 0, 0xFFFF, 1, 0xFFFF)).Append(ValueSlot("b", 1, 0xFFFF, 0, 0xFFFF));
  for (int s = 0; s < 256; ++s) loop.I32(s);
  cases.push_back({"sibling loop", loop});
  Bytes dangling = good;
  // The sum is 527, where Home starts, plus 267, its first child link: byte 794. The link changes
  // from 1 to 9, and the field holds only values 0 and 1.
  dangling.data[260 + 1 + 256 + 2 + 2 + 4 + 2 + 1 + 256 + 4 + 6] = 9;  // Home's first child -> 9
  cases.push_back({"link to a missing value", dangling});
  Bytes twice;
  twice.Text(kTagTableHeader11, 256).U16(1).U16(1).U8(1).Text("F", 256).U16(0).U16(2).I32(0).U16(0);
  // Both values claim index 0, so one would have to replace the other.
  twice.Append(ValueSlot("a", 0, 0xFFFF, 0xFFFF, 0xFFFF)).Append(ValueSlot("b", 0, 0xFFFF, 0xFFFF, 0xFFFF));
  cases.push_back({"two values at one index", twice});
  for (const auto& c : cases) {
    // Each case overwrites the Tag.tab of the one before. After the exception field 0 must be
    // missing, so that a half-read table cannot be used or saved.
    CTagTable tags(WriteTagTable(folder, c.bytes));
    EXPECT_THROW(tags.Load(), EMyUserDataError) << c.name;
    EXPECT_EQ(tags.GetField(0), nullptr) << c.name;
  }
  // A missing file is not damage: without a default hook Load answers 0 and throws nothing.
  CTagTable missing((folder / "none" / "Tag.tab").string());
  EXPECT_EQ(missing.Load(), 0);
  // An empty table is not saved over a good file.
  const std::string path = WriteTagTable(folder, good);
  CTagTable empty(path);
  EXPECT_FALSE(empty.Save());
  EXPECT_EQ(corvala::testing::ReadFileBytes(path), good.data);
}

// A file cut at any length is refused whole, whatever it was cut in: the
// header, a field, a value, an icon or the slot table.
TEST_F(TagTableTest, AFileCutAtAnyLengthIsRefused) {
  const fs::path folder = corvala::testing::MakeTempDir("tagcut");
  Bytes good;
  good.Text(kTagTableHeader11, 256).U16(1).U16(1).U8(1).Text("Places", 256);
  // A row of two 24-bit pixels is 6 bytes, padded to 8, so two rows take 16.
  good.U16(2).U16(2).U16(24).I32(2 * 8).Zeros(2 * 8);  // a 2 x 2 icon of 24 bits
  good.U16(2).I32(0x3FE).U16(0);
  good.Append(ValueSlot("Home", 0, 0xFFFF, 0xFFFF, 1)).Append(ValueSlot("Kitchen", 1, 0, 0xFFFF, 0xFFFF));
  for (int s = 0; s < 256; ++s) good.I32(s);
  {
    // The whole file must load first; otherwise the refusals below could come from some other
    // mistake in its bytes.
    CTagTable whole(WriteTagTable(folder, good));
    ASSERT_EQ(whole.Load(), 1);
    ASSERT_NE(whole.GetFieldIcon(0), nullptr);
    EXPECT_EQ(*whole.GetTagValueName(0, 1), "Kitchen");
  }
  // Runs from 0 to one byte short of the full 2117 bytes. Length 0 counts as damage too, unlike a
  // file that does not exist.
  for (std::size_t length = 0; length < good.size(); ++length) {
    Bytes cut = good;
    cut.data.resize(length);
    CTagTable tags(WriteTagTable(folder, cut));
    EXPECT_THROW(tags.Load(), EMyUserDataError) << "cut at " << length;
    EXPECT_EQ(tags.GetField(0), nullptr) << "cut at " << length;
  }
}

TEST_F(TagTableTest, ValuesWithIconsAmongPlainValuesAndEmptySlots) {
  // Slots: "A" plain, an empty slot, "B" with a 2 x 1 icon, "C" plain; the
  // values after an icon must read in step.
  Bytes b;
  b.Text(kTagTableHeader11, 256).U16(1).U16(1).U8(1).Text("F", 256).U16(0);
  b.U16(4).I32(0x3FE).U16(0);
  // The next sibling of "A" is 2, because index 1 is the empty slot.
  b.Append(ValueSlot("A", 0, 0xFFFF, 2, 0xFFFF));
  b.U8(0);
  Bytes withIcon = ValueSlot("B", 2, 0xFFFF, 3, 0xFFFF);
  withIcon.data.resize(withIcon.size() - 2);  // the icon replaces the empty width
  // Width, height, bits and byte count, then the pixels: 2 x 3 bytes padded to 8. The slot grows
  // from 271 to 287 bytes, so a reader that missed any part of the icon would take "C" from the
  // wrong place.
  withIcon.U16(2).U16(1).U16(24).I32(8).Zeros(8);
  b.Append(withIcon);
  b.Append(ValueSlot("C", 3, 0xFFFF, 0xFFFF, 0xFFFF));
  for (int s = 0; s < 256; ++s) b.I32(s);
  const fs::path folder = corvala::testing::MakeTempDir("valueicons");
  CTagTable tags(WriteTagTable(folder, b));
  ASSERT_EQ(tags.Load(), 1);
  EXPECT_EQ(tags.GetValueCount(), 3);
  EXPECT_EQ(*tags.GetTagValueName(0, 0), "A");
  EXPECT_EQ(*tags.GetTagValueName(0, 3), "C");
  const CTagValue* withPicture = tags.GetField(0)->GetValue(2);
  ASSERT_NE(withPicture, nullptr);
  ASSERT_NE(withPicture->m_icon, nullptr);
  EXPECT_EQ(withPicture->m_icon->GetWidth(), 2);
  EXPECT_EQ(tags.GetField(0)->GetValue(1), nullptr);

  // Values read by the load and values added later live side by side; a
  // second load over an edited table starts from a clean table.
  std::vector<std::uint16_t> removed;
  // "A" has no children, so one value goes. With "D" added the count is 3 again, and the names
  // below tell the new state from the old one.
  EXPECT_EQ(tags.DeleteTagValue(0, 0, &removed), 1);
  EXPECT_GE(tags.AddTagValue(0, -1, -1, "D"), 0);
  ASSERT_TRUE(tags.Save());
  // Loads into the same object. Values left over from before would raise the count above 3.
  ASSERT_EQ(tags.Load(), 1);
  EXPECT_EQ(tags.GetValueCount(), 3);
  EXPECT_EQ(tags.FindTagValue(0, "A", -1), -1);
  EXPECT_GE(tags.FindTagValue(0, "D", -1), 0);
  ASSERT_NE(tags.GetField(0)->GetValue(2)->m_icon, nullptr);
}

TEST_F(TagTableTest, RefusedIconRecordIsSkipped) {
  // An 8-bit icon is not taken, but the value after it still reads.
  Bytes b;
  b.Text(kTagTableHeader11, 256).U16(1).U16(1).U8(1).Text("F", 256);
  // Two rows of 2 bytes, each padded to 4, make 8 bytes. The stored byte count lets Load step over
  // pixels it does not keep.
  b.U16(2).U16(2).U16(8).I32(8).Zeros(8);
  b.U16(1).I32(0).U16(0).Append(ValueSlot("v", 0, 0xFFFF, 0xFFFF, 0xFFFF));
  for (int s = 0; s < 256; ++s) b.I32(s);
  CTagTable tags(WriteTagTable(corvala::testing::MakeTempDir("icon8"), b));
  ASSERT_EQ(tags.Load(), 1);
  EXPECT_EQ(tags.GetFieldIcon(0), nullptr);
  EXPECT_EQ(*tags.GetTagValueName(0, 0), "v");
}

TEST_F(TagTableTest, AddingValues) {
  CTagTable tags("/nowhere/Tag.tab");
  const int f = tags.AddField("F", 0);
  // The arguments are field, parent and the sibling to insert after; -1 means top level for the
  // parent and the end of the level for the sibling.
  const int a = tags.AddTagValue(f, -1, -1, "a");
  const int c = tags.AddTagValue(f, -1, -1, "c");
  // Indexes follow creation (a 0, c 1, b 2) while the sibling links give the order a, b, c, so an
  // insertion never renumbers values.
  const int b = tags.AddTagValue(f, -1, a, "b");  // right after a
  EXPECT_EQ(tags.GetNthChild(f, -1, 0), a);
  EXPECT_EQ(tags.GetNthChild(f, -1, 1), b);
  EXPECT_EQ(tags.GetNthChild(f, -1, 2), c);
  const int x = tags.AddTagValue(f, a, -1, "x");
  const int y = tags.AddTagValue(f, a, -1, "y");
  EXPECT_EQ(tags.GetNthChild(f, a, 1), y);
  EXPECT_EQ(tags.GetField(f)->GetDepth(y), 1);
  EXPECT_EQ(tags.GetField(f)->IsValueUnder(y, a), 1);
  // Indexes that name no value of the field are refused.
  EXPECT_EQ(tags.AddTagValue(f, 500, -1, "z"), -1);
  EXPECT_EQ(tags.AddTagValue(f, -1, 500, "z"), -1);
  EXPECT_EQ(tags.AddTagValue(f, -1, x, "z"), -1);  // x is not top level
  EXPECT_EQ(tags.AddTagValue(9, -1, -1, "z"), -1);
  // Finds the existing "x" below a whatever the case, so the count stays at 5.
  EXPECT_EQ(tags.FindOrAddValue("X", f, a), x);
  EXPECT_EQ(tags.GetValueCount(), 5);
  // A value cannot move below itself.
  tags.MoveTagValue(f, a, x);
  EXPECT_EQ(tags.GetValueParent(f, a), 0xFFFF);
  // A move takes y out of the children of a as well as adding it below c.
  tags.MoveTagValue(f, y, c);
  EXPECT_EQ(tags.GetNthChild(f, c, 0), y);
  EXPECT_EQ(tags.GetNthChild(f, a, 1), -1);
}

TEST_F(TagTableTest, FolderPathsShareTheirCommonPrefix) {
  CTagTable tags("/nowhere/Tag.tab");
  const int f = tags.AddField("Folder", 453);
  bool changed = true;
  const int abc = tags.AddFolderPath(f, "C:\\A\\B\\C", '\\', &changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(*tags.GetTagValueName(f, abc), "C:\\A\\B\\C");
  // The new path is the parent folder of an existing value, so it is put above it. abc keeps its
  // index, its name shrinks to "C", and changed reports that an existing value was altered.
  const int ab = tags.AddFolderPath(f, "C:\\A\\B", '\\', &changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(*tags.GetTagValueName(f, ab), "C:\\A\\B");
  EXPECT_EQ(tags.GetValueParent(f, abc), ab);
  EXPECT_EQ(*tags.GetTagValueName(f, abc), "C");
  const int d = tags.AddFolderPath(f, "C:\\A\\B\\D", '\\', &changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(*tags.GetTagValueName(f, d), "D");
  EXPECT_EQ(tags.GetValueParent(f, d), ab);
  EXPECT_EQ(tags.AddFolderPath(f, "c:\\a\\b\\c", '\\', &changed), abc);
  // C:\A\BX begins with the letters of C:\A\B but is not inside that folder, so a match must end
  // at a separator. The shared C:\A has no value of its own and none is made; the path goes to top
  // level.
  const int bx = tags.AddFolderPath(f, "C:\\A\\BX", '\\', &changed);
  EXPECT_EQ(tags.GetNthChild(f, -1, 1), bx);
  EXPECT_EQ(tags.GetValueParent(f, bx), 0xFFFF);
}

TEST_F(TagTableTest, DeletingValuesAndFields) {
  CTagTable tags("/nowhere/Tag.tab");
  CMediaTable media("/nowhere/Media.hmd", nullptr);
  // Connects the tables so that deleting a field also reaches the values stored for the media
  // records.
  tags.SetMediaTable(&media);
  ASSERT_EQ(CreateDefaultFields(tags), 1);
  const int f = tags.AddField("Mine", kUserFieldFlags);
  EXPECT_EQ(f, 22);
  const int p = tags.AddTagValue(f, -1, -1, "p");
  const int c1 = tags.AddTagValue(f, p, -1, "c1");
  const int c2 = tags.AddTagValue(f, p, -1, "c2");
  const int q = tags.AddTagValue(f, -1, -1, "q");
  std::vector<std::uint16_t> removed;
  EXPECT_EQ(tags.DeleteTagValue(f, p, &removed), 3);
  // Children come before their parent in the list: c1, c2, then p.
  EXPECT_EQ(removed, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(c1), static_cast<std::uint16_t>(c2),
                                                  static_cast<std::uint16_t>(p)}));
  EXPECT_EQ(tags.GetNthChild(f, -1, 0), q);
  // p is already gone, so a second deletion does nothing and answers 0.
  EXPECT_EQ(tags.DeleteTagValue(f, p, &removed), 0);

  // Default fields stay, by either way of deleting.
  const int before = tags.GetFieldCount();
  EXPECT_EQ(tags.DeleteField(0), 0);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], kDefaultFieldMessage);
  // A value of -1 stands for the whole field, so the protection of default fields has to hold here
  // as well.
  EXPECT_EQ(tags.DeleteTagValue(0, -1, &removed), 0);
  EXPECT_NE(tags.GetField(0), nullptr);
  EXPECT_EQ(tags.GetFieldCount(), before);

  const int index = media.AddRecord(0, CMediaFileInfo("/m"), nullptr);
  const int fields[] = {f};
  const std::uint16_t values[] = {static_cast<std::uint16_t>(q)};
  // Gives a record the value q, so the deletion of the field has something to clear; afterwards
  // the record must read 0xFFFF, no value.
  media.SetValues(index, 1, fields, values);
  EXPECT_EQ(tags.DeleteTagValue(f, -1, &removed), 1);
  EXPECT_EQ(tags.GetField(f), nullptr);
  EXPECT_EQ(tags.GetFieldCount(), before - 1);
  EXPECT_EQ(media.GetFieldValue(index, f), 0xFFFF);
}

TEST_F(TagTableTest, FieldLimitIsConsistentWithTheColumns) {
  CTagTable tags("/nowhere/Tag.tab");
  CMediaTable media("/nowhere/Media.hmd", nullptr);
  tags.SetMediaTable(&media);
  // Indexes 0 to 255 are all there are, since 256 is already the built-in field Filename. The next
  // AddField must fail without adding a column to the media table.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(tags.AddField("f" + std::to_string(i), kUserFieldFlags), i);
  EXPECT_EQ(tags.AddField("f256", kUserFieldFlags), -1);
  EXPECT_EQ(media.GetFieldCount(), 256);
  EXPECT_EQ(media.GetColumn(255), 255);
  // Index 3 is taken, and the table is full as well, so nothing is added.
  EXPECT_EQ(tags.AddField("taken", 0, 3), -1);
}

}  // namespace
