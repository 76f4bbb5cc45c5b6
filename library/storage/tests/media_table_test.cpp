// The media table and its file Media.hmd: hand-made files byte for byte,
// round trips, damaged files, columns, paths and the comparison with the
// disk.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "imaging/core/my_error.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "library/storage/tests/storage_test_support.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_payloads.h"
#include "imaging/model/image_buffer.h"
#include "testing/test_support.h"

using storage_test::Bytes;
using storage_test::FileInfoRecord;
namespace fs = std::filesystem;

namespace {

// Builds the start of a media file: a 256-byte text field, the column count in 16 bits, the size
// of the column list in bytes, the number of slots, the field number of each column, and the flag
// for relative paths. With three columns the list takes 6 bytes and the header 276. The count and
// the byte size are derived together, so a case that needs them to disagree or be out of range
// writes them by hand.
Bytes Header(const char* text, std::vector<int> columns, int slotCount, int relative = 0) {
  Bytes b;
  b.Text(text, 256).U16(static_cast<int>(columns.size())).I32(2 * static_cast<int>(columns.size())).I32(slotCount);
  for (int c : columns) b.U16(c);
  b.I32(relative);
  return b;
}

// Builds an occupied slot: the byte 1, kind, small thumbnail id, two integers of -1, the number of
// values, the 16-bit values and the file information. The flags exist in version 2 alone. An empty
// slot is a single zero byte, which the tests append themselves. The values must be in the order
// of the header's columns.
Bytes Record(int kind, int small, std::vector<int> values, int flags, const std::string& path, int size,
             int version = 2) {
  Bytes b;
  b.U8(1).I32(kind).I32(small).I32(-1).I32(-1).I32(static_cast<int>(values.size()));
  for (int v : values) b.U16(v);
  if (version == 2) b.I32(flags);
  b.Append(FileInfoRecord(path, size, version));
  return b;
}

// Makes the folder when needed and replaces a file of the same name, so the damage loops can write
// case after case to one path.
std::string WriteMediaTable(const fs::path& folder, const Bytes& bytes, const char* name = "Media.hmd") {
  fs::create_directories(folder);
  const fs::path path = folder / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  return corvala::testing::ReadFileBytes(path);
}

// The size is fixed at 100 so that a test can write down the exact bytes a save must produce for
// such a record.
CMediaFileInfo Info(const std::string& path) {
  CMediaFileInfo info(path);
  info.m_size = 100;
  return info;
}

}  // namespace

TEST(MediaTable, LoadsAndWritesBackAHandMadeFileByteForByte) {
  // The columns belong to fields 0, 1 and 7, so a value's position differs from its field number:
  // the third value, 3, is read back through field 7.
  const Bytes file = Header(kMediaTableHeader11, {0, 1, 7}, 3)
                         .Append(Record(0, 5, {1, 0xFFFF, 3}, 1, "/pics/a.jpg", 10))
                         .U8(0)
                         .Append(Record(2, -1, {0xFFFF, 2, 0xFFFF}, 0, "/music/b.mp3", 20));
  const fs::path folder = corvala::testing::MakeTempDir("media");
  const std::string path = WriteMediaTable(folder, file);
  CMediaTable table(path, nullptr);
  ASSERT_EQ(table.Load(), 1);
  // GetRecordCount covers the slots up to the last record, the empty one included, while GetCount
  // covers the records themselves. A loop over indexes must use the first and expect a null
  // record.
  EXPECT_EQ(table.GetRecordCount(), 3);
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_EQ(table.GetFieldCount(), 3);
  EXPECT_EQ(table.GetKind(0), 0);
  // An empty slot reports kind 255, so code that switches on the kind needs no separate check for
  // a record.
  EXPECT_EQ(table.GetKind(1), 255);
  EXPECT_EQ(table.GetRecord(1), nullptr);
  EXPECT_EQ(*table.GetPath(2), "/music/b.mp3");
  EXPECT_EQ(table.FindByPath("/pics/a.jpg"), 0);
  // Paths are compared with case.
  EXPECT_EQ(table.FindByPath("/PICS/a.jpg"), -1);
  EXPECT_TRUE(table.IsHidden(0));
  EXPECT_FALSE(table.IsHidden(2));
  EXPECT_EQ(table.GetFieldValue(0, 0), 1);
  // 0xFFFF is the stored mark for a column without a value. The -1 results below mean that there
  // is no such column or no record.
  EXPECT_EQ(table.GetFieldValue(0, 1), 0xFFFF);
  EXPECT_EQ(table.GetFieldValue(0, 7), 3);
  EXPECT_EQ(table.GetFieldValue(0, 2), -1);  // no column
  EXPECT_EQ(table.GetFieldValue(1, 0), -1);  // no record
  ASSERT_TRUE(table.Save());
  EXPECT_EQ(ReadBytes(path), file.data);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(MediaTable, Version10LoadsAndIsWrittenAsVersion11) {
  // A version 1.0 record has neither flags nor audio fields. The load fills them with 0 flags and
  // a frame rate of -1, and the next save writes them out in the 1.1 form. Saving thus upgrades
  // the file.
  const Bytes v10 = Header(kMediaTableHeader10, {0}, 1).Append(Record(1, 3, {4}, 0, "/v/a.mpg", 5, 1));
  const fs::path folder = corvala::testing::MakeTempDir("media10");
  const std::string path = WriteMediaTable(folder, v10);
  CMediaTable table(path, nullptr);
  ASSERT_EQ(table.Load(), 1);
  EXPECT_EQ(table.GetFileInfo(0)->m_frameRate, -1);
  EXPECT_EQ(table.GetFieldValue(0, 0), 4);
  ASSERT_TRUE(table.Save());
  const Bytes v11 = Header(kMediaTableHeader11, {0}, 1).Append(Record(1, 3, {4}, 0, "/v/a.mpg", 5, 2));
  EXPECT_EQ(ReadBytes(path), v11.data);
}

TEST(MediaTable, TrailingEmptySlotsAndShortEndings) {
  const fs::path folder = corvala::testing::MakeTempDir("slots");
  // N = 5, slots 3 and 4 empty: record count 3.
  Bytes five = Header(kMediaTableHeader11, {}, 5);
  // Trailing empty slots are dropped on load, so the count is the last record's index plus one,
  // not the number in the header.
  for (int i = 0; i < 3; ++i) five.Append(Record(0, -1, {}, 0, "/p/" + std::to_string(i), 1));
  five.U8(0).U8(0);
  CMediaTable table(WriteMediaTable(folder, five), nullptr);
  ASSERT_EQ(table.Load(), 1);
  EXPECT_EQ(table.GetRecordCount(), 3);
  // A file that ends right after an empty slot loads the rest as empty,
  // even with a huge count.
  Bytes endsEmpty = Header(kMediaTableHeader11, {}, 0x7FFFFFFF);
  endsEmpty.Append(Record(0, -1, {}, 0, "/p/x", 1)).U8(0);
  CMediaTable table2(WriteMediaTable(folder, endsEmpty), nullptr);
  ASSERT_EQ(table2.Load(), 1);
  EXPECT_EQ(table2.GetRecordCount(), 1);
}

TEST(MediaTable, DamagedFilesAreRefused) {
  const fs::path folder = corvala::testing::MakeTempDir("damaged");
  const Bytes good = Header(kMediaTableHeader11, {0}, 1).Append(Record(0, -1, {1}, 0, "/a", 1));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong header", Header("Vantro 1.2 media tag file", {0}, 0)});
  cases.push_back({"short header", Bytes().Text(kMediaTableHeader11, 100)});
  Bytes f = Header(kMediaTableHeader11, {}, 0);
  // The column count is at offset 256, right behind the text field.
  f.data[256] = 0xFF;
  f.data[257] = 0xFF;
  cases.push_back({"field count 0xFFFF", f});
  Bytes many;
  // The 300 columns are consistent with their 600 bytes and the data is there, so the limit of 256
  // columns is what refuses the file.
  many.Text(kMediaTableHeader11, 256).U16(300).I32(600).I32(0).Zeros(600).I32(0);
  cases.push_back({"field count past the column list", many});
  cases.push_back({"negative record count", Header(kMediaTableHeader11, {}, -1)});
  // The kind takes 32 bits in the file but has to fit in 0 to 255. Cutting it to a byte would turn
  // 256 into kind 0 without notice.
  cases.push_back({"kind 256", Header(kMediaTableHeader11, {0}, 1).Append(Record(256, -1, {1}, 0, "/a", 1))});
  cases.push_back({"kind -1", Header(kMediaTableHeader11, {0}, 1).Append(Record(-1, -1, {1}, 0, "/a", 1))});
  Bytes negative = Header(kMediaTableHeader11, {0}, 1);
  negative.U8(1).I32(0).I32(-1).I32(-1).I32(-1).I32(-5);
  cases.push_back({"negative value count", negative});
  Bytes huge = Header(kMediaTableHeader11, {0}, 1);
  // 0x10000000 values would need 512 MB, while the file holds a single one. The count has to be
  // checked against the remaining bytes before space is made.
  huge.U8(1).I32(0).I32(-1).I32(-1).I32(-1).I32(0x10000000).U16(1);
  cases.push_back({"value count past the end", huge});
  Bytes cut = good;
  cut.data.resize(cut.size() - 30);
  cases.push_back({"cut inside the file info", cut});
  // 260 path bytes without a NUL: loaded, the path could never be saved.
  cases.push_back({"path field without an end",
                   Header(kMediaTableHeader11, {0}, 1).Append(Record(0, -1, {1}, 0, "/" + std::string(259, 'p'), 1))});
  // Slot 1 lacks even its leading byte. After a record this is damage, whereas an end after an
  // empty slot is accepted.
  Bytes afterRecord = Header(kMediaTableHeader11, {0}, 2).Append(Record(0, -1, {1}, 0, "/a", 1));
  cases.push_back({"ends after a record", afterRecord});
  for (const auto& c : cases) {
    CMediaTable table(WriteMediaTable(folder, c.bytes), nullptr);
    // A damaged file throws and leaves the table empty. A file that does not exist returns 0
    // without an exception, so a new library can start with no file.
    EXPECT_THROW(table.Load(), EMyUserDataError) << c.name;
    EXPECT_EQ(table.GetCount(), 0) << c.name;
  }
  CMediaTable missing((folder / "none.hmd").string(), nullptr);
  EXPECT_EQ(missing.Load(), 0);
}

// A file cut at any length: the load refuses it (and holds nothing) unless
// the cut falls where the rest of the indexes can be taken as empty: right
// after the header, right after an empty slot's byte, or at the file's end.
TEST(MediaTable, AFileCutAtAnyLengthIsRefusedOrReadsOnlyWhole) {
  const fs::path folder = corvala::testing::MakeTempDir("mediacut");
  // A record with a caption (a counted string inside the file information).
  Bytes withCaption;
  // The record is written out by hand because Record has no caption. Cuts then also fall inside a
  // counted string, both between its two count bytes and within its text.
  withCaption.U8(1).I32(0).I32(4).I32(-1).I32(-1).I32(2).U16(7).U16(0xFFFF).I32(1);
  withCaption.Text("/pics/a.jpg", 260).I32(10).Zeros(24).I32(0).I32(0).I32(0).I32(0).U16(0).U16(0);
  withCaption.Counted("sea!").Counted(nullptr).Counted(nullptr).U16(0).U16(0).U16(0).U8(0).U16(0xFFFF).U8(0);
  Bytes file = Header(kMediaTableHeader11, {0, 2}, 3);
  const std::size_t afterHeader = file.size();
  file.Append(withCaption).U8(0);
  const std::size_t afterEmpty = file.size();
  file.Append(Record(1, -1, {0xFFFF, 3}, 0, "/video/b.mpg", 20));
  {
    CMediaTable whole(WriteMediaTable(folder, file), nullptr);
    ASSERT_EQ(whole.Load(), 1);
    ASSERT_EQ(whole.GetCount(), 2);
    EXPECT_EQ(whole.GetFileInfo(0)->m_caption, std::optional<std::string>("sea!"));
    EXPECT_EQ(whole.GetFieldValue(2, 2), 3);
  }
  // The loop stops one short of the full size, since the whole file is checked above. A cut after
  // the header gives an empty table, and one after the empty slot keeps the first record.
  for (std::size_t length = 0; length < file.size(); ++length) {
    Bytes cut = file;
    cut.data.resize(length);
    CMediaTable table(WriteMediaTable(folder, cut), nullptr);
    if (length == afterHeader || length == afterEmpty) {
      EXPECT_EQ(table.Load(), 1);
      EXPECT_EQ(table.GetCount(), length == afterEmpty ? 1 : 0);
      EXPECT_EQ(table.GetRecordCount(), length == afterEmpty ? 1 : 0);
      continue;
    }
    EXPECT_THROW(table.Load(), EMyUserDataError) << "cut at " << length;
    EXPECT_EQ(table.GetCount(), 0) << "cut at " << length;
    // The path index must be empty as well. A path left over from a record read before the damage
    // would return an index with nothing behind it.
    EXPECT_EQ(table.FindByPath("/pics/a.jpg"), -1) << "cut at " << length;
  }
}

// A table larger than the loader's read window: every record is read whole
// across the window's edges, and the save writes the same bytes back.
TEST(MediaTable, ALargeFileReadsAcrossTheReadWindowByteForByte) {
  const int count = 1500;
  Bytes file = Header(kMediaTableHeader11, {0, 1, 2}, count + 1);
  for (int i = 0; i < count; ++i) {
    // Each seventh slot is empty, which shifts the records against the window's edges and makes
    // sure indexes are not renumbered.
    if (i % 7 == 3) {
      file.U8(0);
      continue;
    }
    file.Append(Record(i % 3, i, {i % 5, 0xFFFF, i % 11}, i % 2, "/library/folder " + std::to_string(i % 40) +
                                                                    "/picture " + std::to_string(i) + ".jpg",
                       1000 + i));
  }
  // This repeats the path of record 0 at the last index, 1500.
  file.Append(Record(0, -1, {1, 2, 3}, 0, "/library/folder 0/picture 0.jpg", 5));  // a path held twice
  // Keeps the test meaningful: were the window enlarged beyond this file, the reads would no
  // longer cross an edge and the test would pass without checking that.
  ASSERT_GT(file.size(), static_cast<std::size_t>(CFileReadStream::kWindowBytes));
  const fs::path folder = corvala::testing::MakeTempDir("medialarge");
  const std::string path = WriteMediaTable(folder, file);
  CMediaTable table(path, nullptr);
  ASSERT_EQ(table.Load(), 1);
  EXPECT_EQ(table.GetRecordCount(), count + 1);
  for (int i = 0; i < count; ++i) {
    const std::string expected = "/library/folder " + std::to_string(i % 40) + "/picture " + std::to_string(i) + ".jpg";
    if (i % 7 == 3) {
      EXPECT_EQ(table.GetRecord(i), nullptr) << i;
      continue;
    }
    ASSERT_NE(table.GetPath(i), nullptr) << i;
    EXPECT_EQ(*table.GetPath(i), expected);
    EXPECT_EQ(table.FindByPath(expected), i);
    EXPECT_EQ(table.GetFileInfo(i)->m_size, 1000 + i);
    EXPECT_EQ(table.GetFieldValue(i, 2), i % 11);
  }
  // The path held twice keeps its first index.
  EXPECT_EQ(table.FindByPath("/library/folder 0/picture 0.jpg"), 0);
  ASSERT_TRUE(table.Save());
  EXPECT_EQ(ReadBytes(path), file.data);
}

// Records the loader cannot read from the bytes it reads ahead (a caption
// longer than those bytes, an IPTC record) among ordinary ones: each reads
// whole, and the save writes the same bytes back.
TEST(MediaTable, LongAndIptcRecordsAmongOrdinaryOnesReadWhole) {
  const fs::path folder = corvala::testing::MakeTempDir("medialong");
  const std::string path = (folder / "Media.hmd").string();
  struct Case {
    const char* path;
    std::size_t captionBytes;  // 0: none
    const char* iptcDate;      // null: no IPTC record
  };
  // The long captions and the IPTC records stand between short ones, so a reader that stops at the
  // wrong byte after a long record would spoil the next one.
  const Case cases[] = {
      {"/p/plain.jpg", 0, nullptr},        {"/p/long caption.jpg", 9000, nullptr},
      {"/p/short caption.jpg", 12, nullptr}, {"/p/iptc.jpg", 0, "20040101"},
      {"/p/both.jpg", 5000, "19991231"},   {"/p/last.jpg", 3, nullptr},
  };
  {
    CMediaTable table(path, nullptr);
    table.AddColumn(0);
    table.AddColumn(3);
    for (const Case& c : cases) {
      CMediaFileInfo info(c.path);
      info.m_size = static_cast<std::int32_t>(std::strlen(c.path));
      if (c.captionBytes > 0) info.m_caption = std::string(c.captionBytes, 'c');
      if (c.iptcDate != nullptr) info.SetFieldText(425, c.iptcDate);
      const int index = table.AddRecord(1, info, nullptr);
      const int fields[] = {3};
      // Each record gets a value of its own, so a record paired with a neighbour's values would
      // show.
      const std::uint16_t values[] = {static_cast<std::uint16_t>(index + 7)};
      table.SetValues(index, 1, fields, values);
    }
    ASSERT_TRUE(table.Save());
  }
  const std::vector<std::uint8_t> saved = ReadBytes(path);
  CMediaTable table(path, nullptr);
  ASSERT_EQ(table.Load(), 1);
  ASSERT_EQ(table.GetCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < table.GetCount(); ++i) {
    const Case& c = cases[i];
    const CMediaFileInfo* info = table.GetFileInfo(i);
    ASSERT_NE(info, nullptr) << c.path;
    EXPECT_EQ(info->m_path, c.path);
    EXPECT_EQ(table.FindByPath(c.path), i);
    EXPECT_EQ(info->m_size, static_cast<std::int32_t>(std::strlen(c.path)));
    EXPECT_EQ(info->m_caption, c.captionBytes > 0 ? std::optional<std::string>(std::string(c.captionBytes, 'c'))
                                                  : std::nullopt)
        << c.path;
    std::string date;
    info->GetFieldText(425, date, 0);
    // Without an IPTC record the call leaves the string as it was, here empty.
    EXPECT_EQ(date, c.iptcDate != nullptr ? c.iptcDate : "") << c.path;
    EXPECT_EQ(table.GetFieldValue(i, 3), i + 7);
  }
  ASSERT_TRUE(table.Save());
  EXPECT_EQ(ReadBytes(path), saved);
}

TEST(MediaTable, RelativePathsReadAgainstTheMediaFolder) {
  const fs::path folder = corvala::testing::MakeTempDir("relative");
  // The last header argument marks the paths as relative. The load puts the table's folder and
  // "Medias" before them, so callers see whole paths, while the table still remembers how the file
  // was written.
  const Bytes file = Header(kMediaTableHeader11, {}, 1, 1).Append(Record(0, -1, {}, 0, "a/b.jpg", 1));
  CMediaTable table(WriteMediaTable(folder, file), nullptr);
  ASSERT_EQ(table.Load(), 1);
  EXPECT_EQ(*table.GetPath(0), (folder / "Medias" / "a" / "b.jpg").string());
  EXPECT_TRUE(table.UsesRelativePaths());
}

TEST(MediaTable, ARelativePathTooLongOnceWholeFailsTheSaveAndKeepsTheFile) {
  // Saving writes whole paths: a relative one that fits its field may not
  // once the library's folder is put before it.
  const fs::path folder = corvala::testing::MakeTempDir("relative_long") / std::string(120, 'f');
  // The stored path has 206 characters and fits its 260-byte field. With the 120-character folder
  // and "Medias" before it, it no longer does.
  const Bytes file =
      Header(kMediaTableHeader11, {}, 1, 1).Append(Record(0, -1, {}, 0, "a/" + std::string(200, 'n') + ".jpg", 1));
  const std::string path = WriteMediaTable(folder, file);
  CMediaTable table(path, nullptr);
  ASSERT_EQ(table.Load(), 1);
  ASSERT_GE(table.GetPath(0)->size(), CMediaFileInfo::kPathBytes);
  // The save must fail before the old file is touched. The two checks below confirm that its bytes
  // are the same and that no partly written file is left beside it.
  EXPECT_FALSE(table.Save());
  EXPECT_EQ(ReadBytes(path), file.data);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(MediaTable, RecordsColumnsAndIndexes) {
  const fs::path folder = corvala::testing::MakeTempDir("records");
  CMediaTable table((folder / "Media.hmd").string(), nullptr);
  table.AddColumn(0);
  table.AddColumn(3);
  EXPECT_EQ(table.AddRecord(0, Info("/a/1.jpg"), nullptr), 0);
  // The table accepts the same path twice, but the path index keeps the first record. Removing the
  // second must therefore not erase the entry that belongs to the first.
  EXPECT_EQ(table.AddRecord(0, Info("/a/1.jpg"), nullptr), 1);  // same path twice
  EXPECT_EQ(table.FindByPath("/a/1.jpg"), 0);
  table.RemoveRecord(1);
  EXPECT_EQ(table.FindByPath("/a/1.jpg"), 0);
  // A path that could not be saved is refused when it is added, so it cannot make a later save
  // fail.
  EXPECT_EQ(table.AddRecord(0, Info(std::string(300, 'x')), nullptr), -1);

  const int fields[] = {3, 9};
  const std::uint16_t values[] = {7, 8};
  // Field 9 has no column, so its value is skipped, while the pair for field 3 is still stored.
  table.SetValues(0, 2, fields, values);
  EXPECT_EQ(table.GetFieldValue(0, 3), 7);
  EXPECT_EQ(table.GetFieldValue(0, 9), -1);
  // A new column reaches existing records with no value.
  table.AddColumn(5);
  EXPECT_EQ(table.GetFieldValue(0, 5), 0xFFFF);
  const std::uint16_t removed[] = {7};
  table.ClearTagValues(3, removed, 1);
  EXPECT_EQ(table.GetFieldValue(0, 3), 0xFFFF);

  // 0xFFFF can be searched for like a value, which finds the records that have none in the given
  // field.
  const std::vector<std::uint16_t> wanted = {0xFFFF};
  const int matchFields[] = {5};
  EXPECT_TRUE(table.GetRecord(0)->MatchValues(table.GetColumnList(), table.GetFieldCount(), 1, matchFields,
                                              wanted.data(), nullptr));

  // The column list holds 256 columns; no more.
  CMediaTable wide((folder / "w.hmd").string(), nullptr);
  // Columns past the limit are ignored without an error, so a caller has to look at the field
  // count to notice.
  for (int f = 0; f < 300; ++f) wide.AddColumn(f);
  EXPECT_EQ(wide.GetFieldCount(), kMaxColumns);
  EXPECT_EQ(wide.GetColumn(255), 255);
  EXPECT_EQ(wide.GetColumn(256), -1);
}

TEST(MediaTable, AddsFillTheFirstFreeIndex) {
  CMediaTable table("/nowhere/Media.hmd", nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(table.AddRecord(0, Info("/f/" + std::to_string(i)), nullptr), i);
  // Index 2 is freed before 1, yet the next record goes to 1. The lowest free index counts, not
  // the one freed last, and the end grows once the gaps are filled.
  table.RemoveRecord(2);
  table.RemoveRecord(1);
  EXPECT_EQ(*table.GetPath(3), "/f/3");  // never renumbered
  EXPECT_EQ(table.AddRecord(0, Info("/f/a"), nullptr), 1);
  EXPECT_EQ(table.AddRecord(0, Info("/f/b"), nullptr), 2);
  EXPECT_EQ(table.AddRecord(0, Info("/f/c"), nullptr), 4);
  EXPECT_EQ(table.GetRecordCount(), 5);
}

TEST(MediaTable, ClearKeepsTheUpperAndSaveWritesEmptySlots) {
  const fs::path folder = corvala::testing::MakeTempDir("clear");
  const std::string path = (folder / "Media.hmd").string();
  CMediaTable table(path, nullptr);
  for (int i = 0; i < 7; ++i) table.AddRecord(0, Info("/c/" + std::to_string(i)), nullptr);
  // Clearing removes the records but keeps the count of 7. The single new record is therefore
  // saved with six empty slots behind it.
  table.Clear();
  EXPECT_EQ(table.AddRecord(0, Info("/c/new"), nullptr), 0);
  EXPECT_EQ(table.GetRecordCount(), 7);
  ASSERT_TRUE(table.Save());
  const Bytes expected =
      Header(kMediaTableHeader11, {}, 7).Append(Record(0, -1, {}, 0, "/c/new", 100)).Zeros(6);
  EXPECT_EQ(ReadBytes(path), expected.data);
}

TEST(MediaTable, ReadOnlyTableWritesNothing) {
  const fs::path folder = corvala::testing::MakeTempDir("readonly");
  const std::string path = (folder / "Media.hmd").string();
  CMediaTable table(path, nullptr);
  table.AddRecord(0, Info("/r/a"), nullptr);
  // Read-only stops the save and not the change in memory: the record is added, Save returns false
  // and no file is created.
  table.SetReadOnly(true);
  EXPECT_FALSE(table.Save());
  EXPECT_FALSE(fs::exists(path));
}

TEST(MediaTable, RenameMedia) {
  const fs::path folder = corvala::testing::MakeTempDir("rename");
  const std::string a = (folder / "a.jpg").string(), b = (folder / "b.jpg").string(),
                    c = (folder / "c.jpg").string();
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  CMediaTable table((folder / "Media.hmd").string(), nullptr);
  const int index = table.AddRecord(0, Info(a), nullptr);
  // The move is refused when a file already has the new name, and neither the disk nor the table
  // changes. On success both the record's path and the path index follow, so the old path is no
  // longer found.
  EXPECT_EQ(table.RenameMedia(index, b, true), 0);  // b exists
  EXPECT_EQ(*table.GetPath(index), a);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(table.RenameMedia(index, c, true), 1);
  EXPECT_EQ(*table.GetPath(index), c);
  EXPECT_EQ(table.FindByPath(a), -1);
  EXPECT_EQ(table.FindByPath(c), index);
  EXPECT_TRUE(fs::exists(c));
}

TEST(MediaTable, APathAnotherRecordHoldsIsRefused) {
  for (const bool moveFile : {false, true}) {
    SCOPED_TRACE(moveFile ? "moving the file" : "path only");
    const fs::path folder = corvala::testing::MakeTempDir("renameheld");
    const std::string a = (folder / "a.jpg").string(), b = (folder / "b.jpg").string();
    std::ofstream(a) << "a";
    CMediaTable table((folder / "Media.hmd").string(), nullptr);
    const int first = table.AddRecord(0, Info(a), nullptr);
    // The second record names a file that is not there (any more).
    const int second = table.AddRecord(0, Info(b), nullptr);
    // No file is at the new path, so the disk cannot object; the table's own index has to refuse.
    // Otherwise two records would claim one path and a look-up would find just one of them.
    EXPECT_EQ(table.RenameMedia(first, b, moveFile), 0);
    EXPECT_EQ(*table.GetPath(first), a);
    EXPECT_EQ(table.FindByPath(a), first);
    EXPECT_EQ(table.FindByPath(b), second);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    // A record may take its own path again.
    EXPECT_EQ(table.RenameMedia(second, b, false), 1);
  }
}

TEST(MediaTable, CompareWithDiskMatchesWatchedFoldersOnSeparators) {
  CMediaTable table("/nowhere/Media.hmd", nullptr);
  const int kept = table.AddRecord(0, Info("/data/Pics/a.jpg"), nullptr);
  const int gone = table.AddRecord(0, Info("/data/Pics/b.jpg"), nullptr);
  const int other = table.AddRecord(0, Info("/data/Pics2/c.jpg"), nullptr);
  const int deep = table.AddRecord(0, Info("/data/Pics/sub/d.jpg"), nullptr);
  (void)kept;
  (void)other;
  CPathIndex disk(true);
  disk.Insert("/data/Pics/a.jpg", 0);
  disk.Insert("/data/Pics/new.jpg", 1);
  disk.Insert("/data/Pics/sub/e.jpg", 2);
  std::vector<std::int32_t> missing;
  std::vector<std::string> found;
  // Matching goes by whole folder names, subfolders included: the "Pics2" record shares the
  // letters of "Pics" but is not under it, so it is not reported. A record under the folder that
  // the disk index lacks is missing; a disk path that the table lacks is found.
  table.CompareWithDisk(disk, {"/data/Pics/"}, missing, found);
  EXPECT_EQ(missing, (std::vector<std::int32_t>{gone, deep}));
  EXPECT_EQ(found, (std::vector<std::string>{"/data/Pics/new.jpg", "/data/Pics/sub/e.jpg"}));
  // Windows-style stored paths compare the same way.
  CMediaTable win("/nowhere/Media.hmd", nullptr);
  win.AddRecord(0, Info("C:\\Pics2\\x.jpg"), nullptr);
  const int w = win.AddRecord(0, Info("C:\\Pics\\y.jpg"), nullptr);
  CPathIndex empty(true);
  // The folder is given without a trailing separator this time and must still match. The result
  // lists are reused, so the call has to replace their earlier contents and not add to them.
  win.CompareWithDisk(empty, {"C:\\Pics"}, missing, found);
  EXPECT_EQ(missing, (std::vector<std::int32_t>{w}));
  EXPECT_TRUE(found.empty());
}

TEST(MediaTable, RebuildColumnsKeepsValuesInTheirFields) {
  CTagTable tags("/nowhere/Tag.tab");
  ASSERT_EQ(tags.AddField("A", 0), 0);
  ASSERT_EQ(tags.AddField("B", 0), 1);
  ASSERT_EQ(tags.AddField("C", 0), 2);
  CMediaTable table("/nowhere/Media.hmd", nullptr);
  // The tag table is connected to the media table before any field is deleted, and the columns are
  // rebuilt after each change of the fields.
  tags.SetMediaTable(&table);
  table.RebuildColumns(tags);
  const int index = table.AddRecord(0, Info("/x"), nullptr);
  const int fields[] = {0, 1, 2};
  const std::uint16_t values[] = {10, 11, 12};
  table.SetValues(index, 3, fields, values);
  // Columns now stand for fields 0 and 2. The value 12 moves from the third position to the second
  // and is still read through field 2, while the value 11 goes with its field.
  tags.DeleteField(1);  // a gap at field 1
  table.RebuildColumns(tags);
  EXPECT_EQ(table.GetFieldCount(), 2);
  EXPECT_EQ(table.GetFieldValue(index, 0), 10);
  EXPECT_EQ(table.GetFieldValue(index, 2), 12);
  EXPECT_EQ(table.GetFieldValue(index, 1), -1);
}

TEST(MediaTable, ThumbnailsGoIntoTheSmallCache) {
  const fs::path folder = corvala::testing::MakeTempDir("thumbs");
  CThumbnailCache cache((folder / "Thumbnail").string(), true, true, 9, false);
  CMediaTable table((folder / "Media.hmd").string(), &cache);
  CSmallThumbnailPayload payload;
  auto image = std::make_unique<CImageBuffer>(4, 3, 24);
  image->Clear();
  payload.m_image = std::move(image);
  // The thumbnail goes into the cache, and the record keeps just its id, 0 for the first one. The
  // id ties the two together, so removing the record must also remove the cache entry.
  const int index = table.AddRecord(0, Info("/t/a.jpg"), &payload);
  EXPECT_EQ(table.GetRecord(index)->m_smallThumbId, 0);
  EXPECT_EQ(cache.GetTotalCount(), 1);
  CSmallThumbnailPayload back;
  CMediaFileInfo info;
  EXPECT_EQ(table.FillItem(index, 2, &back, &info), 1);
  ASSERT_NE(back.m_image, nullptr);
  EXPECT_EQ(back.m_image->GetWidth(), 4);
  EXPECT_EQ(info.m_path, "/t/a.jpg");
  table.RemoveRecord(index);
  EXPECT_EQ(cache.GetTotalCount(), 0);
  // For an index without a record, FillItem returns 0.
  EXPECT_EQ(table.FillItem(index, 0, &back, nullptr), 0);
}

TEST(MediaTable, ASmallCacheThatCannotBeFlushedFailsTheSave) {
  const fs::path folder = corvala::testing::MakeTempDir("thumbsfail");
  CThumbnailCache cache((folder / "Thumbnail").string(), true, true, 9, false);
  CMediaTable table((folder / "Media.hmd").string(), &cache);
  CSmallThumbnailPayload payload;
  auto image = std::make_unique<CImageBuffer>(4, 3, 24);
  image->Clear();
  payload.m_image = std::move(image);
  const int index = table.AddRecord(0, Info("/t/a.jpg"), &payload);
  ASSERT_EQ(table.GetRecord(index)->m_smallThumbId, 0);
  // The cache's state cannot be written: a folder is in its place.
  fs::create_directories(folder / "Thumbnail" / "thumb.cfg" / "inside");
  // A false result does not mean that nothing was written: the table file is complete and loads,
  // and the cache alone failed. The changes stay pending, so a later save can finish the work.
  EXPECT_FALSE(table.Save());
  // The table itself was written all the same.
  CMediaTable loaded((folder / "Media.hmd").string(), nullptr);
  ASSERT_EQ(loaded.Load(), 1);
  EXPECT_EQ(loaded.FindByPath("/t/a.jpg"), index);
  // Once the cache can be written again, so can the table.
  fs::remove_all(folder / "Thumbnail" / "thumb.cfg");
  EXPECT_TRUE(table.Save());
}

TEST(PathIndex, OrdersBytewiseAndWalksWithACursor) {
  CPathIndex index(true);
  EXPECT_EQ(index.First(), -1);
  // The order is by byte value, so "C" (0x43) comes before "c" (0x63) and the two drive spellings
  // are different keys.
  EXPECT_TRUE(index.Insert("c:\\b", 1));
  EXPECT_TRUE(index.Insert("C:\\b", 2));
  EXPECT_TRUE(index.Insert("C:\\a", 3));
  EXPECT_FALSE(index.Insert("C:\\a", 9));  // the present entry stays
  std::string path;
  EXPECT_EQ(index.First(&path), 3);
  EXPECT_EQ(path, "C:\\a");
  EXPECT_EQ(index.Next(&path), 2);
  EXPECT_EQ(index.Next(&path), 1);  // lower-case drive after upper-case
  EXPECT_EQ(path, "c:\\b");
  EXPECT_EQ(index.Next(&path), -1);
  // Seek sets the cursor that First and Next share, so the walk continues behind the found path.
  // Two walks over one index cannot run side by side.
  EXPECT_EQ(index.Seek("C:\\b"), 2);
  EXPECT_EQ(index.Next(&path), 1);
  index.Erase("C:\\b");
  EXPECT_EQ(index.Find("C:\\b"), -1);
  EXPECT_EQ(index.GetCount(), 2u);
  index.Clear();
  EXPECT_EQ(index.First(), -1);
}

// Many entries, erased and put in again across the table's growth: every
// look-up, the unordered walk and the key order agree with a plain ordered
// map, before and after the key order was first asked for.
TEST(PathIndex, AgreesWithAnOrderedMapThroughGrowthAndErasures) {
  CPathIndex index(true);
  std::map<std::string, std::int32_t> expected;
  auto path = [](int i) { return "/library/f" + std::to_string(i % 37) + "/picture " + std::to_string(i) + ".jpg"; };
  // Compares the index with the model map in three ways: the count, a walk in no set order that
  // also checks the stored hashes, and look-ups. The 3000 look-ups include paths that are not
  // held, so an erased entry that is still found would show.
  auto check = [&](const char* when) {
    ASSERT_EQ(index.GetCount(), expected.size()) << when;
    std::size_t visited = 0;
    index.ForEach([&](std::string_view key, std::int32_t value, std::uint32_t hash) {
      ++visited;
      const auto at = expected.find(std::string(key));
      ASSERT_NE(at, expected.end()) << when << ": " << key;
      EXPECT_EQ(value, at->second) << when;
      EXPECT_EQ(hash, CPathIndex::Hash(key)) << when;
    });
    EXPECT_EQ(visited, expected.size()) << when;
    for (int i = 0; i < 3000; ++i) {
      const auto at = expected.find(path(i));
      EXPECT_EQ(index.Find(path(i)), at == expected.end() ? -1 : at->second) << when << ": " << path(i);
    }
  };
  for (int i = 0; i < 2000; ++i) {
    EXPECT_TRUE(index.Insert(path(i), i));
    expected.emplace(path(i), i);
  }
  EXPECT_FALSE(index.Insert(path(5), 99));  // the present entry stays
  check("filled");
  // Erasing every third entry takes out 667 of 2000. Entries that had shared a stretch of the
  // table with an erased one must still be found.
  for (int i = 0; i < 2000; i += 3) {
    index.Erase(path(i));
    expected.erase(path(i));
  }
  // Erasing a path that is not held changes nothing.
  index.Erase("/not/there");
  check("erased");
  for (int i = 1500; i < 3000; ++i) {
    // The map changes just when the index accepted the path. From 1500 to 1999 the erased
    // multiples of 3 go in again and the others keep their old value; from 2000 on the paths are
    // new.
    if (index.Insert(path(i), i + 10000)) expected.emplace(path(i), i + 10000);
  }
  check("put in again");
  const std::map<std::string, std::int32_t, std::less<>> ordered(expected.begin(), expected.end());
  EXPECT_EQ(index.Entries(), ordered);
  // Changes once the order exists keep it up to date.
  for (int i = 0; i < 3000; i += 7) {
    index.Erase(path(i));
    expected.erase(path(i));
  }
  // This path sorts before those under "/library", so the order already built has to take it at
  // its front. The negative value also shows that results other than -1 may be below zero.
  EXPECT_TRUE(index.Insert("/a first", -5));
  expected.emplace("/a first", -5);
  check("after the order");
  EXPECT_EQ(index.Entries(), (std::map<std::string, std::int32_t, std::less<>>(expected.begin(), expected.end())));
  std::string first;
  EXPECT_EQ(index.First(&first), -5);
  EXPECT_EQ(first, "/a first");
  // Emptied one by one, then used again.
  for (const auto& [key, value] : std::map<std::string, std::int32_t>(expected)) index.Erase(key);
  expected.clear();
  check("emptied");
  EXPECT_EQ(index.First(), -1);
  EXPECT_TRUE(index.Insert(path(1), 1));
  expected.emplace(path(1), 1);
  check("used again");
}

TEST(MediaRecord, MatchValuesWithASelectionTable) {
  CMediaRecord record(0, CMediaFileInfo("/x"), 3, -1);
  // The record now holds 4, no value and 9, which belong to fields 10, 11 and 12 by position in
  // the column list.
  record.SetValue(0, 4);
  record.SetValue(2, 9);
  record.SetValue(7, 1);  // outside the values: ignored
  const std::uint16_t columns[] = {10, 11, 12};
  const int fields[] = {12, 11};
  // The selection has 65536 bytes for each field asked for, in the order of that request and not
  // of the columns. Field 12 is asked first, so its value 9 is looked up at 9; field 11 is second,
  // and its mark for no value is at 65536 + 65535. Each field must hit a nonzero byte.
  std::vector<std::uint8_t> selection(2 * 65536, 0);
  selection[0 * 65536 + 9] = 1;
  selection[1 * 65536 + 0xFFFF] = 1;  // field 11 has no value
  EXPECT_TRUE(record.MatchValues(columns, 3, 2, fields, nullptr, selection.data()));
  selection[1 * 65536 + 0xFFFF] = 0;
  EXPECT_FALSE(record.MatchValues(columns, 3, 2, fields, nullptr, selection.data()));
  // The wanted values run parallel to the requested fields, so 9 is compared with field 12 and
  // 0xFFFF with field 11.
  const std::uint16_t wanted[] = {9, 0xFFFF};
  EXPECT_TRUE(record.MatchValues(columns, 3, 2, fields, wanted, nullptr));
  const int unknown[] = {13};
  EXPECT_FALSE(record.MatchValues(columns, 3, 1, unknown, wanted, nullptr));
  CMediaRecord empty;
  // With zero fields nothing could fail to match, yet a record that was constructed empty is still
  // refused.
  EXPECT_FALSE(empty.MatchValues(columns, 3, 0, fields, wanted, nullptr));
  // Zero is stored as a real value, so the length becomes 0, and the 500 goes to the duration.
  record.SetTimes(-1, 500, 0, -1);
  record.SetDimensions(0, 20);
  record.SetModified(FILETIME{});
  EXPECT_EQ(record.m_info.m_duration, 500);
  EXPECT_EQ(record.m_info.m_length, 0);
  EXPECT_EQ(record.m_info.m_height, 20);
}
