// The metadata steps of an add: file types, dates and camera fields, folder
// values and film rolls, and writing texts back into JPEG files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "imaging/codecs/exif_info.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/core/stream.h"
#include "library/default_field_table.h"
#include "library/items/iptc_jpeg.h"
#include "library/items/media_item_factory.h"
#include "library/storage/iptc_info.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_record.h"
#include "library/storage/tag_field.h"
#include "library/tests/add_test_support.h"
#include "library/whole_file_buffer.h"

namespace fs = std::filesystem;
using corvala::testing::AddArgs;
using corvala::testing::CExifJpegSpec;
using corvala::testing::CLibraryFolder;
using corvala::testing::ValueName;

namespace {

// The fields are converted as they stand, with no time zone applied, so expected and actual times
// compare the same on every machine. Seconds stay zero, and a date the conversion refuses leaves a
// zero time.
FILETIME Date(int year, int month, int day, int hour = 0, int minute = 0) {
  SYSTEMTIME calendar{};
  calendar.wYear = static_cast<WORD>(year);
  calendar.wMonth = static_cast<WORD>(month);
  calendar.wDay = static_cast<WORD>(day);
  calendar.wHour = static_cast<WORD>(hour);
  calendar.wMinute = static_cast<WORD>(minute);
  FILETIME time{};
  SystemTimeToFileTime(&calendar, &time);
  return time;
}

// FILETIME has no comparison of its own; both halves must agree.
bool Same(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test gets a fresh folder and an empty library of its own, so record and value numbers
// never carry over from one test to another.
class MetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_library = m_folder.Make();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use m_library
    // without checking it.
    ASSERT_TRUE(m_library);
  }

  // A record for a path that need not exist.
  int Record(const std::string& path, int kind = kMediaKindPicture) {
    // Puts the record straight into the media table without the steps of AddMedia, so that a test
    // can run one metadata step alone and see its effect.
    CMediaFileInfo info(path);
    return m_library->GetMediaTable()->AddRecord(kind, info, nullptr);
  }

  std::string ValueText(int slot, int value) const {
    const std::string* name = m_library->GetTagTable()->GetTagValueName(DefaultFieldIndex(slot), value);
    return name != nullptr ? *name : std::string("<none>");
  }

  // Gives the raw value number, 0xFFFF when the record has no value in the field. Equal numbers
  // mean the same value, which equal names alone would not prove.
  int Value(int media, int slot) const {
    return m_library->GetMediaTable()->GetFieldValue(media, DefaultFieldIndex(slot));
  }

  // Declared before the library and so destroyed after it: the folder is still there while the
  // library closes.
  CLibraryFolder m_folder;
  std::unique_ptr<CMediaLibrary> m_library;
};

TEST_F(MetadataTest, FileTypesFollowTheItemsTypeCode) {
  struct {
    const char* name;
    const char* value;
    const char* parent;
  } const cases[] = {
      {"a.jpg", "JPEG", "Image"},      {"a.bmp", "BMP", "Image"},       {"a.png", "PNG", "Image"},
      {"a.mpg", "MPEG", "Video"},      {"a.avi", "AVI", "Video"},       {"a.dvr-ms", "DVR-MS", "Video"},
      {"a.mp3", "MP3", "Music"},       {"a.wma", "WMA", "Music"},       {"a.xls", "Excel", "Document"},
      {"a.pdf", "Adobe PDF", "Document"}, {"a.mov", "MOV", "Video"},
  };
  const int field = DefaultFieldIndex(kSlotFileType);
  for (const auto& c : cases) {
    // The item is made from the name alone; none of these files is created.
    std::unique_ptr<CMediaItem> item = CreateMediaItem(c.name, 0, 0, 0);
    ASSERT_TRUE(item) << c.name;
    const int media = Record(c.name, item->GetKind());
    const int value = m_library->ApplyFileType(media, *item);
    EXPECT_EQ(ValueText(kSlotFileType, value), c.value) << c.name;
    // The type is a value below its group: "a.dvr-ms" gets DVR-MS, and the parent of that value is
    // Video.
    EXPECT_EQ(ValueText(kSlotFileType, m_library->GetTagTable()->GetValueParent(field, value)), c.parent) << c.name;
    EXPECT_EQ(Value(media, kSlotFileType), value);
  }
  // Values made on first use are made once.
  std::unique_ptr<CMediaItem> again = CreateMediaItem("b.dvr-ms", 0, 0, 0);
  // Two more records of the same type must get the same value number, not a second value with an
  // equal name.
  const int first = m_library->ApplyFileType(Record("b.dvr-ms", 1), *again);
  EXPECT_EQ(m_library->ApplyFileType(Record("c.dvr-ms", 1), *again), first);
}

// The earliest usable date wins. A zero modified time is passed over, a date taken in 2003 beats
// file dates of 2005, and one in 2006 loses to them. The one from 1899 is ignored although it is
// the earliest, which leaves the creation time of 4 March.
TEST_F(MetadataTest, TimeComesFromTheFileDatesAndTheExifDateTaken) {
  struct {
    const char* name;
    FILETIME created;
    FILETIME modified;
    const char* taken;  // null: a file without Exif
    FILETIME expected;
  } const cases[] = {
      {"later-created.txt", Date(2005, 3, 4, 10), Date(2005, 3, 2, 9), nullptr, Date(2005, 3, 2, 9)},
      {"earlier-created.txt", Date(2005, 3, 1, 10), Date(2005, 3, 2, 9), nullptr, Date(2005, 3, 1, 10)},
      {"no-modified.txt", Date(2005, 3, 4, 10), FILETIME{}, nullptr, Date(2005, 3, 4, 10)},
      {"taken.jpg", Date(2005, 3, 4, 10), Date(2005, 3, 5, 9), "2003:12:24 18:30:00", Date(2003, 12, 24, 18, 30)},
      {"taken-1899.jpg", Date(2005, 3, 4, 10), Date(2005, 3, 5, 9), "1899:12:24 18:30:00", Date(2005, 3, 4, 10)},
      {"taken-later.jpg", Date(2005, 3, 4, 10), Date(2005, 3, 5, 9), "2006:01:01 08:00:00", Date(2005, 3, 4, 10)},
  };
  for (const auto& c : cases) {
    std::string path = c.name;
    // Only cases with a date taken get a real JPEG file; the others are bare names with nothing on
    // disk to read.
    if (c.taken != nullptr) {
      CExifJpegSpec spec;
      spec.dateTaken = c.taken;
      path = m_folder.Jpeg(c.name, spec);
    }
    std::unique_ptr<CMediaItem> item = CreateMediaItem(path, 0, 0, 0);
    if (c.taken != nullptr) {
      ASSERT_EQ(item->MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    }
    const int media = Record(path, item->GetKind());
    CMediaFileInfo* info = m_library->GetFileInfo(media);
    // Replaces the dates of the record with those of the case, so the result does not depend on
    // when the test file was written.
    info->m_created = c.created;
    info->m_modified = c.modified;
    m_library->ExtractDates(*item, media);
    EXPECT_TRUE(Same(info->m_time, c.expected)) << c.name;
    // The chosen time has to reach the item's own info as well as the record's, or the two would
    // disagree.
    EXPECT_TRUE(Same(item->m_info.m_time, c.expected)) << c.name;
  }
}

// Tells apart an Exif block without a model, which gives "Unknown camera", and no Exif block at
// all, which gives no camera value.
TEST_F(MetadataTest, CameraFieldsComeFromTheExifBlock) {
  struct {
    const char* name;
    std::string make;
    std::string model;
    bool exif;
    const char* camera;
  } const cases[] = {
      {"camera.jpg", "ACME", "ACME X1", true, "ACME X1"},
      {"nameless.jpg", "", "", true, "Unknown camera"},
      {"plain.jpg", "", "", false, ""},
  };
  for (const auto& c : cases) {
    CExifJpegSpec spec;
    spec.make = c.make;
    spec.model = c.model;
    // Empty names alone still leave an Exif block, as the second case shows. The date and the
    // shooting values have to go too.
    if (!c.exif) {
      spec.dateTaken.clear();
      spec.shootingValues = false;
    }
    const int media = m_library->AddMedia(AddArgs(m_folder.Jpeg(c.name, spec)));
    ASSERT_GE(media, 0) << c.name;
    EXPECT_EQ(ValueName(*m_library, media, kSlotCameraModel), c.camera) << c.name;
  }
  const int media = m_library->FindMedia(m_folder.Media("camera.jpg"));
  EXPECT_NE(ValueName(*m_library, media, kSlotFNumber).find("2.8"), std::string::npos);
  EXPECT_EQ(ValueName(*m_library, media, kSlotIsoSpeed), "200");
  EXPECT_FALSE(ValueName(*m_library, media, kSlotFocalLength).empty());
  EXPECT_FALSE(ValueName(*m_library, media, kSlotExposureTime).empty());
}

// A leading date is dropped only when a name follows it. A year alone stays ("2004 Holiday"), a
// date alone stays ("2004-07-15"), and so does the date of 1850. Underscores separate as well as
// hyphens.
TEST_F(MetadataTest, FilmRollsAreNamedAfterTheFolder) {
  struct {
    const char* folder;
    const char* roll;
  } const cases[] = {
      {"/p/2004-07-15 Holiday", "Holiday"},   {"/p/2004 Holiday", "2004 Holiday"}, {"/p/2003_12_24 Xmas", "Xmas"},
      {"C:\\p\\1850-01-01 Old", "1850-01-01 Old"}, {"/p/2004-07-15", "2004-07-15"},  {"/p/Trip", "Trip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueText(kSlotFilmRoll, m_library->FilmRollFromFolder(c.folder)), c.roll) << c.folder;
  }
  // Year and month are enough for a date, spaces separate too, and case does not matter: "Holiday"
  // and "holiday" give one value, whatever folder they come from.
  EXPECT_EQ(m_library->FilmRollFromFolder("/q/2004-07-15 Holiday"), m_library->FilmRollFromFolder("/p/2004 08 holiday"));
}

// A folder is first stored as one value with its full path. When a later folder shares its parent,
// that parent becomes a value of its own and both folders hang below it under their last
// component.
TEST_F(MetadataTest, FolderValuesShareTheirCommonParents) {
  const std::string trip = "C:\\P\\2003\\Trip\\a.jpg";
  const std::string home = "C:\\P\\2003\\Home\\b.jpg";
  const int a = Record(trip);
  m_library->SetFolderValues(a, trip, false);
  EXPECT_EQ(ValueText(kSlotFolder, Value(a, kSlotFolder)), "C:\\P\\2003\\Trip");
  const int b = Record(home);
  m_library->SetFolderValues(b, home, false);
  const int field = DefaultFieldIndex(kSlotFolder);
  // Read only after the second folder is set, since that step changes the value the first record
  // shows from the full path to "Trip".
  const int tripValue = Value(a, kSlotFolder);
  const int homeValue = Value(b, kSlotFolder);
  EXPECT_EQ(ValueText(kSlotFolder, tripValue), "Trip");
  EXPECT_EQ(ValueText(kSlotFolder, homeValue), "Home");
  const int parent = m_library->GetTagTable()->GetValueParent(field, tripValue);
  // Compares numbers, so two separate parents with the same name would fail.
  EXPECT_EQ(parent, m_library->GetTagTable()->GetValueParent(field, homeValue));
  EXPECT_EQ(ValueText(kSlotFolder, parent), "C:\\P\\2003");

  // A folder met again after another one splits at its parent.
  const int c = Record("D:\\A\\B\\1.jpg");
  m_library->SetFolderValues(c, "D:\\A\\B\\1.jpg", false);
  // Nothing on drive C: is shared with this path, so it starts again as one value with the full
  // path.
  EXPECT_EQ(ValueText(kSlotFolder, Value(c, kSlotFolder)), "D:\\A\\B");
  const int other = Record("E:\\X\\1.jpg");
  m_library->SetFolderValues(other, "E:\\X\\1.jpg", false);
  const int d = Record("D:\\A\\B\\2.jpg");
  m_library->SetFolderValues(d, "D:\\A\\B\\2.jpg", false);
  // Both records still share one value after the split; "D:\\A\\B" has become "B" below "D:\\A",
  // for the older record as well.
  EXPECT_EQ(Value(c, kSlotFolder), Value(d, kSlotFolder));
  EXPECT_EQ(ValueText(kSlotFolder, Value(d, kSlotFolder)), "B");
  EXPECT_EQ(ValueText(kSlotFolder, m_library->GetTagTable()->GetValueParent(field, Value(d, kSlotFolder))), "D:\\A");

  // POSIX paths group the same way.
  const int e = Record("/home/u/Pictures/x/1.jpg");
  // The two POSIX calls pass true as the last argument, and a Film Roll value is then expected
  // beside the Folder value.
  m_library->SetFolderValues(e, "/home/u/Pictures/x/1.jpg", true);
  const int f = Record("/home/u/Pictures/y/2.jpg");
  m_library->SetFolderValues(f, "/home/u/Pictures/y/2.jpg", true);
  EXPECT_EQ(ValueText(kSlotFolder, Value(f, kSlotFolder)), "y");
  EXPECT_EQ(ValueText(kSlotFolder, m_library->GetTagTable()->GetValueParent(field, Value(f, kSlotFolder))),
            "/home/u/Pictures");
  EXPECT_EQ(ValueText(kSlotFilmRoll, Value(f, kSlotFilmRoll)), "y");
  // A path that is not in the library gets no Folder value.
  const int g = Record("/elsewhere/z/3.jpg");
  // The record g exists, but the path given is not its own. The step must not put the folder of a
  // foreign path on it.
  m_library->SetFolderValues(g, "/not/recorded/3.jpg", false);
  EXPECT_EQ(Value(g, kSlotFolder), 0xFFFF);
}

// Unlike SetFolderValues, which stores a lone folder with its full path, the rebuild names each
// folder by its last component from the start.
TEST_F(MetadataTest, RebuildingFoldersNamesThemAfterTheirLastComponent) {
  const int a = Record("rel/Trip/a.jpg");
  const int b = Record("rel/Trip/b.jpg");
  const int c = Record("rel/Home/c.jpg");
  m_library->RebuildFolderValues();
  EXPECT_EQ(ValueText(kSlotFolder, Value(a, kSlotFolder)), "Trip");
  EXPECT_EQ(Value(a, kSlotFolder), Value(b, kSlotFolder));
  EXPECT_EQ(ValueText(kSlotFolder, Value(c, kSlotFolder)), "Home");
  // With Folder values present nothing changes.
  const int d = Record("rel/Other/d.jpg");
  m_library->RebuildFolderValues();
  // The new record stays without a folder: the rebuild works only on a library that has no Folder
  // values yet and does not fill single gaps.
  EXPECT_EQ(Value(d, kSlotFolder), 0xFFFF);
}

TEST_F(MetadataTest, TextsAreWrittenIntoTheJpegThroughANewFile) {
  CExifJpegSpec spec;
  // The title gets shorter later on, so a rewrite that only overwrote the old text could leave its
  // end behind.
  spec.xpTitle = "Old title with a long text that is longer than the new one";
  const std::string path = m_folder.Jpeg("texts.jpg", spec);
  const int media = m_library->AddMedia(AddArgs(path));
  ASSERT_GE(media, 0);
  // The inode number belongs to the file and not to its name, so it shows whether the name was
  // given to another file.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::vector<std::uint8_t> original = Bytes(path);

  m_library->SetFieldValue(media, DefaultFieldIndex(kSlotArtist),
                           m_library->AddTagValue(DefaultFieldIndex(kSlotArtist), -1, -1, "Ann"), nullptr, 0);
  // The first two changes pass 0 as the last argument and the third passes 1. The file is examined
  // only after the third and must then hold all three texts, not just the title.
  m_library->SetFieldValue(media, 269, 0, "sea sand", 0);
  m_library->SetFieldValue(media, 268, 0, "New title", 1);

  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the name
  auto exif = CExifInfo::Load(path.c_str(), nullptr);
  ASSERT_TRUE(exif && exif->HasData());
  std::string text;
  EXPECT_TRUE(exif->GetTagText(kExifXpTitle, &text));
  EXPECT_EQ(text, "New title");
  EXPECT_TRUE(exif->GetTagText(kExifXpAuthor, &text));
  EXPECT_EQ(text, "Ann");
  EXPECT_TRUE(exif->GetTagText(kExifXpKeywords, &text));
  EXPECT_EQ(text, "sea sand");
  // The camera model was not edited and must survive the rewrite of the block around it.
  EXPECT_TRUE(exif->GetTagText(kExifMakeModel, &text));
  EXPECT_EQ(text, "ACME X1");
  // The image data after the old segment is carried over unchanged.
  const std::vector<std::uint8_t> rewritten = Bytes(path);
  // The comparison below steps back 1000 bytes from the end, which needs at least that many.
  ASSERT_GT(original.size(), 1000u);
  // Compared from the end, because the metadata in front may have changed its length and moved the
  // image data.
  EXPECT_TRUE(std::equal(original.end() - 1000, original.end(), rewritten.end() - 1000));
  CJpegCodec codec;
  ASSERT_TRUE(codec.Open(path.c_str(), 0, nullptr));
  EXPECT_EQ(codec.GetWidth(), 320);

  // The IPTC block is added, then replaced; the file does not grow from one
  // write to the next with texts of the same length.
  auto record = std::make_unique<CIptcInfo>();
  record->SetText(421, "Caption one");
  // The file info takes over the record, so a second caption needs a new CIptcInfo.
  m_library->GetFileInfo(media)->SetIptcRecord(std::move(record));
  EXPECT_TRUE(m_library->SaveMetadataToFile(media, 2));
  const auto size1 = fs::file_size(path);
  auto second = std::make_unique<CIptcInfo>();
  second->SetText(421, "Caption two");
  m_library->GetFileInfo(media)->SetIptcRecord(std::move(second));
  EXPECT_TRUE(m_library->SaveMetadataToFile(media, 3));
  // Both captions have 11 characters. An equal size therefore shows that the second block took the
  // place of the first and was not added beside it.
  EXPECT_EQ(fs::file_size(path), size1);
  CIptcInfo read;
  CWin32FileStream stream(path, 0);
  ASSERT_TRUE(ReadIptcFromJpeg(read, stream));
  std::string caption;
  read.GetText(421, caption);
  EXPECT_EQ(caption, "Caption two");
  // Loaded afresh, to show that the two IPTC writes kept the Exif texts written before them.
  auto again = CExifInfo::Load(path.c_str(), nullptr);
  ASSERT_TRUE(again && again->HasData());
  EXPECT_TRUE(again->GetTagText(kExifXpTitle, &text));
  EXPECT_EQ(text, "New title");
}

TEST_F(MetadataTest, FilesThatCannotTakeTheTextsAreLeftAlone) {
  CExifJpegSpec plain;
  plain.make.clear();
  plain.model.clear();
  plain.dateTaken.clear();
  plain.shootingValues = false;
  const std::string path = m_folder.Jpeg("plain.jpg", plain);
  const int media = m_library->AddMedia(AddArgs(path));
  ASSERT_GE(media, 0);
  const std::vector<std::uint8_t> original = Bytes(path);
  // No Exif block and no IPTC record: nothing to write.
  EXPECT_FALSE(m_library->SaveMetadataToFile(media, 1));
  EXPECT_FALSE(m_library->SaveMetadataToFile(media, 3));
  // A refused save must leave every byte as it was, not write the file again with equal meaning.
  EXPECT_EQ(Bytes(path), original);
  // Not a JPEG picture.
  const int other = Record(m_folder.Media("a.png"));
  EXPECT_FALSE(m_library->SaveMetadataToFile(other, 1));
  // A file that is gone.
  const int gone = Record(m_folder.Media("gone.jpg"));
  EXPECT_FALSE(m_library->SaveMetadataToFile(gone, 1));
  // The refusal must not create an empty file under the missing name either.
  EXPECT_FALSE(fs::exists(m_folder.Media("gone.jpg")));
}

TEST(WholeFileBuffer, WritesANewFileThatReplacesTheOldOnlyOnCommit) {
  const fs::path folder = corvala::testing::MakeTempDir("wholefile");
  const std::string path = (folder / "f.bin").string();
  std::ofstream(path, std::ios::binary) << "0123456789";
  {
    CWholeFileBuffer buffer(path);
    CStream* input = buffer.Load();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(buffer.GetSize(), 10);
    // Reading from the input moves its position; the copies that follow are given as offsets into
    // the file.
    EXPECT_EQ(input->ReadByte(), '0');
    EXPECT_TRUE(buffer.WriteHead(3));
    buffer.Output().Write("abc", 3);
    EXPECT_TRUE(buffer.WriteRange(5, 5));
    EXPECT_TRUE(buffer.WriteTail(7));
    EXPECT_FALSE(buffer.WriteRange(8, 20));  // past the copy: the buffer fails
    // One failed copy spoils the whole buffer: Commit refuses although the earlier writes
    // succeeded, and the old file keeps its ten digits.
    EXPECT_FALSE(buffer.Commit());
  }
  EXPECT_EQ(Bytes(path), (std::vector<std::uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  {
    CWholeFileBuffer buffer(path);
    ASSERT_NE(buffer.Load(), nullptr);
    // The head gives "012", the output adds "abc" and the tail copies from offset 7, "789". The
    // bytes "3456" are thereby replaced.
    buffer.WriteHead(3);
    buffer.Output().Write("abc", 3);
    buffer.WriteTail(7);
    EXPECT_TRUE(buffer.Commit());
  }
  EXPECT_EQ(Bytes(path), (std::vector<std::uint8_t>{'0', '1', '2', 'a', 'b', 'c', '7', '8', '9'}));
  // One entry in the folder means that neither the refused nor the committed buffer left a working
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  CWholeFileBuffer missing((folder / "none").string());
  EXPECT_EQ(missing.Load(), nullptr);
}

TEST_F(MetadataTest, AnIptcBlockBeforeTheExifBlockIsRewrittenInPlace) {
  // SOI, an old APP13 with one caption, then the camera's APP1 and the rest.
  CExifJpegSpec spec;
  spec.xpTitle = "Title";
  const std::vector<std::uint8_t> camera = corvala::testing::MakeExifJpeg(spec);
  ASSERT_FALSE(camera.empty());
  CIptcInfo old;
  old.SetText(421, "Old caption");
  CMemoryStream segment(nullptr, 4096);
  // The returned length marks the end of the segment. It is used for the copy below, as the stream
  // was created with room for 4096 bytes.
  const std::int64_t written = WriteIptcApp13(old, segment);
  ASSERT_GT(written, 0);
  void* block = nullptr;
  segment.GetBuffer(&block);
  const auto* app13 = static_cast<const std::uint8_t*>(block);
  // The first two bytes are the SOI marker, which must open every JPEG file, so the APP13 segment
  // goes in right behind it.
  std::vector<std::uint8_t> bytes(camera.begin(), camera.begin() + 2);
  bytes.insert(bytes.end(), app13, app13 + written);
  bytes.insert(bytes.end(), camera.begin() + 2, camera.end());
  const std::string path = m_folder.Media("iptc-first.jpg");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));

  const int media = m_library->AddMedia(AddArgs(path));
  ASSERT_GE(media, 0);
  auto record = std::make_unique<CIptcInfo>();
  record->SetText(421, "New caption");
  m_library->GetFileInfo(media)->SetIptcRecord(std::move(record));
  // Changes the text in the record only. The file still has the old title until the save that
  // follows.
  m_library->GetFileInfo(media)->SetFieldText(268, "New title");
  // A single save with 3 has to bring both changes into the file: the caption in the IPTC block
  // and the title in the Exif block.
  ASSERT_TRUE(m_library->SaveMetadataToFile(media, 3));

  CIptcInfo read;
  {
    CWin32FileStream stream(path, 0);
    ASSERT_TRUE(ReadIptcFromJpeg(read, stream));
  }
  std::string caption;
  read.GetText(421, caption);
  EXPECT_EQ(caption, "New caption");
  auto exif = CExifInfo::Load(path.c_str(), nullptr);
  ASSERT_TRUE(exif && exif->HasData());
  std::string title;
  EXPECT_TRUE(exif->GetTagText(kExifXpTitle, &title));
  EXPECT_EQ(title, "New title");
  // One APP13 only, before the APP1 as it was.
  const std::vector<std::uint8_t> after = Bytes(path);
  int app13s = 0;
  // Counts the marker FF ED in the first 4096 bytes. A second hit would mean that the new block
  // was added while the old one stayed.
  for (std::size_t i = 0; i + 1 < after.size() && i < 4096; ++i) app13s += after[i] == 0xFF && after[i + 1] == 0xED;
  EXPECT_EQ(app13s, 1);
  // Bytes 2 and 3 follow the SOI marker directly, so the APP13 segment is still the first one in
  // the file.
  EXPECT_EQ(after[2], 0xFF);
  EXPECT_EQ(after[3], 0xED);
  CJpegCodec codec;
  ASSERT_TRUE(codec.Open(path.c_str(), 0, nullptr));
  EXPECT_EQ(codec.GetWidth(), 320);
}

}  // namespace
