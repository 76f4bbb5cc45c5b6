// The structure files checked byte for byte against files laid out by hand
// from the format tables, and the table's numbering rules on small cases.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/discformats/pellorin/contents_file.h"
#include "libs/discformats/pellorin/hmt_file_system.h"
#include "libs/discformats/pellorin/menu_file.h"
#include "libs/discformats/pellorin/playlist_file.h"
#include "libs/discformats/pellorin/text_file.h"

namespace pellorin {
namespace {

// "49 4E 46" -> bytes; blanks and line breaks are ignored.
std::vector<std::uint8_t> Hex(const char* text) {
  // Digits are paired across blanks, so "00000000" and "00 00 00 00" give the same bytes. A single
  // digit left at the end would be dropped.
  std::vector<std::uint8_t> out;
  std::string digits;
  for (const char* p = text; *p; ++p) {
    if (std::isxdigit(static_cast<unsigned char>(*p))) digits.push_back(*p);
    if (digits.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    }
  }
  return out;
}

// at() throws on an offset past the end, which fails the test instead of reading stray memory. The
// top byte is widened before its shift because 24 bits would overflow a signed int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// The table as the writer's Init leaves it.
void InitTable(CHmtFileSystem& files) {
  // PLAYLIST is added before IMAGES but sorts after it, so the numbers end up as root 1, HIGHMAT
  // 2, IMAGES 3 and PLAYLIST 4. The tests below rely on these.
  files.Reset();
  files.AddFolderPath(u"HIGHMAT");
  files.AddFolderPath(u"HIGHMAT\\PLAYLIST");
  files.AddFolderPath(u"HIGHMAT\\IMAGES");
}

// The size adds up as 90 bytes of header and language list, 4 folder entries of 8 bytes, and name
// records of 6, 18, 16 and 20 bytes: 90 + 32 + 60 = 182. Names here are stored high byte first,
// unlike the little-endian numbers around them. A file kind without files has table offset 0,
// while the empty playlist table still points to the end.
TEST(HmtGolden, ContentsAfterInitWithOneLanguageIs182Bytes) {
  CHmtFileSystem files;
  InitTable(files);
  CContentsFile contents(files);
  contents.AddLCID(1033);
  const std::vector<std::uint8_t> expected = Hex(
      "49 4E 46 4F 5F 48 4D 54  64 00  00 00 00 00 00 00 00 00"  // magic, version, zero
      "B6 00 00 00  04 00 00 00  5A 00 00 00"                    // size 182, 4 folders, table at 0x5A
      "00 00 00 00  06 00  B6 00 00 00"                          // no playlists, table at the end
      "00 00 00 00  20 00  00 00 00 00"                          // audio
      "00 00 00 00  08 00  00 00 00 00"                          // menu images
      "00 00 00 00  10 00  00 00 00 00"                          // pictures
      "00 00 00 00  2C 00  00 00 00 00"                          // videos
      "01 00"                                                    // one language
      "02 00 00 00  09 04 00 00"                                 // HIGHMAT, 1033
      "00 00 00 00  7A 00 00 00"                                 // root, name at 122
      "01 00 00 00  80 00 00 00"                                 // HIGHMAT
      "02 00 00 00  92 00 00 00"                                 // IMAGES
      "02 00 00 00  A2 00 00 00"                                 // PLAYLIST
      "02 00  00 5C  00 00"
      "0E 00  00 48 00 49 00 47 00 48 00 4D 00 41 00 54  00 00"
      "0C 00  00 49 00 4D 00 41 00 47 00 45 00 53  00 00"
      "10 00  00 50 00 4C 00 41 00 59 00 4C 00 49 00 53 00 54  00 00");
  // A slip in the hand-written bytes stops the test here, before the comparison.
  ASSERT_EQ(expected.size(), 182u);
  EXPECT_EQ(contents.Build(0).Bytes(), expected);
}

TEST(HmtGolden, PlaylistWithOneAudioGroupOfThreeIs56Bytes) {
  CHmtFileSystem files;
  InitTable(files);
  // Registered out of order on purpose of the sort: the table holds a, b, c as 1, 2, 3, and the
  // one playlist passed to Build shifts them to 2, 3, 4.
  for (const char16_t* name : {u"c.mp3", u"a.mp3", u"b.mp3"}) files.AddFileEntry(name, 1, nullptr, kHmtAudio);
  CPlaylistFile playlist(files);
  playlist.SetNumber(1);
  playlist.AddGroup(kPlAudioGroup);
  for (const char16_t* name : {u"a.mp3", u"b.mp3", u"c.mp3"}) playlist.AddAudio(name);
  // The single group takes number 1 and leaves the counter at 2 for a following playlist.
  std::uint32_t counter = 1;
  const std::vector<std::uint8_t> expected = Hex(
      "50 4C 49 53 54 48 4D 54  64 00  38 00 00 00  01  01  00 00 00 00  01 00 00 00  00 00"
      "00 00 00 00  00 00 00 00  01 00 00 00  00  00"  // last group: next 0, first: previous 0
      "03 00 00 00  02 00 00 00  03 00 00 00  04 00 00 00");
  EXPECT_EQ(playlist.Build(1, counter).Bytes(), expected);
  EXPECT_EQ(counter, 2u);
}

// The 24-byte header and the 30-byte head of the top menu, which is written even without entries.
// The header length field is 0 because no title was set.
TEST(HmtGolden, EmptyMenuIs54Bytes) {
  CHmtFileSystem files;
  InitTable(files);
  CMenuFile menu(files, 1033);
  const std::vector<std::uint8_t> expected = Hex(
      "4D 45 4E 55 5F 48 4D 54  64 00  36 00 00 00  09 04 00 00  00 00  00 00  00 00"
      "1E 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00  00 00  00 00");
  EXPECT_EQ(menu.Build(0).Bytes(), expected);
}

// With no playlists, files or groups the three tables are empty, so their offsets all equal the
// file size, 0x2E.
TEST(HmtGolden, EmptyTextIs46Bytes) {
  CHmtFileSystem files;
  InitTable(files);
  CTextFile text(files, 1033);
  const std::vector<std::uint8_t> expected = Hex(
      "54 45 58 54 5F 48 4D 54  64 00  2E 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
      "2E 00 00 00  2E 00 00 00  2E 00 00 00  09 04 00 00  00 00  00 00");
  EXPECT_EQ(text.Build(0).Bytes(), expected);
}

// Folder numbering: breadth-first, renumbered on every insertion, and the
// file records follow their folders.
TEST(HmtFileTable, FoldersRenumberOnInsertion) {
  CHmtFileSystem files;
  InitTable(files);
  // IMAGES is folder 3 at this point, and the file record stores that number.
  files.AddFileEntry(u"menu.jpg", files.AddFolderPath(u"HIGHMAT\\IMAGES"), nullptr, kHmtMenuImage);
  EXPECT_EQ(files.GetRecord(EHmtKind::kMenuImage, 0).number, 3u);
  // Music has the root as parent and therefore sorts ahead of the folders inside HIGHMAT: it takes
  // number 3 and moves IMAGES to 4 and PLAYLIST to 5.
  EXPECT_EQ(files.AddFolderPath(u"Music"), 3u);
  struct SRow {
    const char16_t* name;
    std::uint32_t parent;
  };
  // A row's own folder number is its index plus one; the second value is the number of its parent,
  // with 0 for the root.
  const SRow rows[] = {{u"\\", 0}, {u"HIGHMAT", 1}, {u"Music", 1}, {u"IMAGES", 2}, {u"PLAYLIST", 2}};
  ASSERT_EQ(files.GetCount(EHmtKind::kFolder), 5u);
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(files.GetRecord(EHmtKind::kFolder, i).name, rows[i].name) << i;
    EXPECT_EQ(files.GetRecord(EHmtKind::kFolder, i).number, rows[i].parent) << i;
  }
  EXPECT_EQ(files.GetRecord(EHmtKind::kMenuImage, 0).number, 4u);
  // Adding a path that exists inserts nothing and answers its current number, 5 instead of the
  // earlier 4.
  EXPECT_EQ(files.AddFolderPath(u"HIGHMAT\\PLAYLIST"), 5u);
}

// Each AddFileEntry answers the position at the time of the call, so several files can get 1 in
// turn as later ones sort ahead. The list ends up as z.mp3 in the root, then a.mp3 and b.mp3 in
// Music.
TEST(HmtFileTable, FilesSortByFolderThenNameAndRegisterOnce) {
  CHmtFileSystem files;
  InitTable(files);
  SFileInfo first{};
  first.lDuration = 1000;
  SFileInfo second{};
  second.lDuration = 2000;
  const std::uint32_t music = files.AddFolderPath(u"Music");
  EXPECT_EQ(files.AddFileEntry(u"b.mp3", music, nullptr, kHmtAudio), 1u);
  EXPECT_EQ(files.AddFileEntry(u"a.mp3", music, &first, kHmtAudio), 1u);
  EXPECT_EQ(files.AddFileEntry(u"a.mp3", music, &second, kHmtAudio), 1u);  // kept once, first entry
  EXPECT_EQ(files.AddFileEntry(u"z.mp3", 1, nullptr, kHmtAudio), 1u);       // root folder sorts first
  // Kind 5 is outside 1..4, so the lists stay as they are, which the count of 3 below confirms.
  EXPECT_EQ(files.AddFileEntry(u"x", 1, nullptr, 5), 0u);
  ASSERT_EQ(files.GetCount(EHmtKind::kAudio), 3u);
  EXPECT_EQ(files.GetRecord(EHmtKind::kAudio, 1).name, u"a.mp3");
  // The duration sits 18 bytes into an audio entry. Finding 1000 and not 2000 shows that the
  // second registration did not overwrite the first.
  EXPECT_EQ(Le32(files.GetRecord(EHmtKind::kAudio, 1).entry, 18), 1000u);
  EXPECT_EQ(Le32(files.GetRecord(EHmtKind::kAudio, 2).entry, 18), 3600000u);  // the default duration
  // The same name in two folders: each lookup finds its own file.
  files.AddFileEntry(u"a.mp3", 1, nullptr, kHmtAudio);
  // The root's a.mp3 is now first, followed by z.mp3, then Music's a.mp3 and b.mp3. With four
  // files, a missing name gives 5.
  EXPECT_EQ(files.FindFileByPath(u"a.mp3", kHmtAudio), 1u);
  EXPECT_EQ(files.FindFileByPath(u"Music\\a.mp3", kHmtAudio), 3u);
  EXPECT_EQ(files.FindFileByPath(u"Music\\none.mp3", kHmtAudio), 5u);  // one past the last
}

// The entries are 32, 8, 16 and 44 bytes long, the same sizes that the contents header states for
// audio, menu images, pictures and videos. The first four bytes are zero here; the contents file
// later holds the offset of the name record there.
TEST(HmtFileTable, EntriesKeepTheirFieldsAndDefaults) {
  struct SRow {
    std::uint32_t kind;
    const char* expected;
  };
  const SRow rows[] = {
      {kHmtAudio, "00000000 0100 0600 00 00 00000000 00000000 80EE3600 00000000 0000 00000000"},
      {kHmtMenuImage, "00000000 0108 0600"},
      {kHmtPicture, "00000000 0008 0600 00000000 0000 0000"},
      {kHmtVideo, "00000000 0004 0600 00 00 00000000 00000000 00000000 0000 0000 00000000 00000000 0000 0000 "
                  "00000000 0000"},
  };
  for (const SRow& row : rows) EXPECT_EQ(BuildFileEntry(row.kind, nullptr), Hex(row.expected)) << row.kind;
  // Once an information structure is given, its zeros are written as they are: the word after the
  // file type becomes 0000 instead of the default 0600.
  SFileInfo info{};
  info.sFileType = 0x22;
  info.sHorzSize = 640;
  info.sVertSize = 480;
  // Wider than 16 bits: the video entry keeps the low word, AC44, stored as 44 AC.
  info.lSampleFreq = 0x1AC44;
  info.lFrameRate = 25;
  EXPECT_EQ(BuildFileEntry(kHmtPicture, &info), Hex("00000000 2200 0000 00000000 8002 E001"));  // width first
  // Unlike in the picture entry, the height (E001, 480) comes before the width (8002, 640).
  EXPECT_EQ(BuildFileEntry(kHmtVideo, &info), Hex("00000000 2200 0000 00 00 00000000 00000000 00000000 44AC 0000 "
                                                  "00000000 00000000 E001 8002 19000000 0000"));
}

// A table whose start falls on 2,048 gets a full 2,048 zero bytes first.
TEST(HmtContents, KindTablesStartAfterAFillToTheNextSector) {
  struct SRow {
    std::uint32_t playlists;
    std::uint32_t audioTable;
  };
  // 182 bytes and 6 a playlist: 311 playlists end exactly at 2,048.
  const SRow rows[] = {{0, 2048}, {310, 2048}, {311, 4096}, {312, 4096}};
  // With 310 playlists the data ends at 182 + 1,860 = 2,042, and six zero bytes reach 2,048. With
  // 311 it ends on 2,048 itself and the table moves on to 4,096, the same place as for 312.
  for (const SRow& row : rows) {
    CHmtFileSystem files;
    InitTable(files);
    files.AddFileEntry(u"a.mp3", 1, nullptr, kHmtAudio);
    CContentsFile contents(files);
    contents.AddLCID(1033);
    for (std::uint32_t i = 0; i < row.playlists; ++i) contents.AddPlaylistType(1);
    const std::vector<std::uint8_t> bytes = contents.Build(row.playlists).Bytes();
    // 0x2E holds the offset of the audio table and 0x42 that of the picture table.
    EXPECT_EQ(Le32(bytes, 0x2E), row.audioTable) << row.playlists;
    EXPECT_EQ(Le32(bytes, 0x42), 0u);  // no pictures: no offset
    // One 32-byte audio entry and its name record of 18 bytes, 10 of them for the five characters
    // of "a.mp3".
    EXPECT_EQ(bytes.size(), row.audioTable + 32 + 4 + 2 + 10 + 2) << row.playlists;
    EXPECT_EQ(Le32(bytes, row.audioTable), row.audioTable + 32);  // the name record follows the entries
  }
}

// Numbers are padded with zeros and use capital letters, so 10 becomes 0000000A and not 00000010,
// which belongs to 16. The name depends on the number alone, so the table needs no folders.
TEST(HmtPlaylist, FileNamesUseEightHexDigits) {
  CHmtFileSystem files;
  CPlaylistFile playlist(files);
  const std::pair<std::uint32_t, const char*> rows[] = {
      {9, "00000009.HMT"}, {10, "0000000A.HMT"}, {16, "00000010.HMT"}, {256, "00000100.HMT"}};
  for (const auto& [number, name] : rows) {
    playlist.SetNumber(number);
    EXPECT_EQ(playlist.FileName(), name);
  }
}

// Covers the parallel group, the chain between two groups, and the handling of elements that do
// not fit their marker. The expected offsets are counted from the start of the file, whose header
// ends at 26.
TEST(HmtPlaylist, GroupShapes) {
  CHmtFileSystem files;
  InitTable(files);
  files.AddFileEntry(u"a.mp3", 1, nullptr, kHmtAudio);
  files.AddFileEntry(u"b.mp3", 1, nullptr, kHmtAudio);
  files.AddFileEntry(u"p.jpg", 1, nullptr, kHmtPicture);
  files.AddFileEntry(u"q.jpg", 1, nullptr, kHmtPicture);
  // P = 2: audio 3, 4; pictures 5, 6.
  {
    // Parallel group: two pictures and one audio, then an audio group.
    CPlaylistFile playlist(files);
    playlist.AddGroup(kPlParallelGroup);
    // Accepted because the marker is still the last element; after the media are added the same
    // call is refused and the size word stays 7.
    EXPECT_TRUE(playlist.SetParallelGroup(7));
    playlist.AddImage(u"p.jpg", 5, 1);
    playlist.AddImage(u"q.jpg", 6, 2);
    playlist.AddAudio(u"a.mp3");
    playlist.AddGroup(kPlAudioGroup);
    playlist.AddAudio(u"b.mp3");
    EXPECT_FALSE(playlist.SetParallelGroup(9));  // not after a parallel marker
    // Numbering continues from earlier playlists: the two groups become 4 and 5, and the counter
    // ends at 6.
    std::uint32_t counter = 4;
    const std::vector<std::uint8_t> bytes = playlist.Build(2, counter).Bytes();
    const std::vector<std::uint8_t> expected = Hex(
        "50 4C 49 53 54 48 4D 54  64 00  68 00 00 00  05  01  00000000  02000000  0000"
        // parallel at 26: block offset 26 + 28 + 20 = 74, next 74 + 4 + 4 = 82
        "52000000 00000000 04000000 03 00  4A000000 0700  02000000 0000 0000"
        "05000000 05000000 0100  06000000 06000000 0200"
        "01000000 03000000"
        // audio group at 82: last, previous 26
        "00000000 1A000000 05000000 00 00  01000000 04000000");
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(counter, 6u);
  }
  {
    // A marker followed by a picture takes it as its audio entry; a marker
    // at the end makes a group of none.
    CPlaylistFile playlist(files);
    // It still sets the audio flag, and together with the picture's 4 the flag byte becomes 05.
    playlist.AddAudio(u"a.mp3");  // before any group: not written
    playlist.AddGroup(kPlAudioGroup);
    playlist.AddImage(u"p.jpg", 0, 0);
    // An unknown type makes no group: the header counts two groups, numbered 1 and 2, and the
    // first one's next offset, 0x30, leads straight to the picture group.
    playlist.AddGroup(0x999);
    playlist.AddGroup(kPlPictureGroup);
    std::uint32_t counter = 1;
    const std::vector<std::uint8_t> bytes = playlist.Build(2, counter).Bytes();
    const std::vector<std::uint8_t> expected = Hex(
        "50 4C 49 53 54 48 4D 54  64 00  46 00 00 00  05  01  00000000  02000000  0000"
        "30000000 00000000 01000000 00 00  01000000 05000000"  // p.jpg is no audio file: one past, 3 + 2
        "00000000 1A000000 02000000 02 00  00000000 0000 0000");
    EXPECT_EQ(bytes, expected);
  }
}

// Two entries of the top menu are given one submenu each. The test checks the links both ways:
// from entry to block and from block to parent.
TEST(HmtMenu, SubmenusLinkFirstInFirstOutAndColoursPack) {
  CHmtFileSystem files;
  InitTable(files);
  CMenuFile menu(files, 1031);
  menu.SetTitle(u"T");
  menu.SetTextColor(0x12, 0x34, 0x56);
  menu.SetBackgroundColor(0x12, 0x34, 0x56);
  menu.AddMenuItem(0, nullptr, nullptr, u"A");
  // AddMenuItem has moved on to A's submenu. Without this step B would become an entry of that
  // submenu and not of the top menu.
  EXPECT_TRUE(menu.SetCurrentSubMenu(0));
  menu.AddMenuItem(0, nullptr, nullptr, u"B");
  // There are three submenus, 0 to 2. The refused index leaves B's submenu, 2, selected.
  EXPECT_FALSE(menu.SetCurrentSubMenu(3));
  EXPECT_EQ(menu.Current(), 2u);
  const std::vector<std::uint8_t> b = menu.Build(0).Bytes();
  const std::size_t top = 26;  // header 24 + "T"
  EXPECT_EQ(b[0x12], 26);
  // In a block, the background colour is at 16 and the text colour at 20, after size, parent,
  // picture and a zero field of 4 bytes each.
  EXPECT_EQ(Le32(b, top + 16), 0xFF123456u);
  EXPECT_EQ(Le32(b, top + 20), 0xFF123456u);
  const std::size_t topSize = Le32(b, top);
  // A head of 30 bytes without a subtitle, and two submenu entries of 18 fixed bytes plus 2 for a
  // one-letter name.
  EXPECT_EQ(topSize, 30u + 2 * 20u);
  const std::size_t first = top + topSize;
  const std::size_t second = first + 30;
  // The block offset follows two single bytes and two picture numbers, so it is 10 bytes into an
  // entry.
  EXPECT_EQ(Le32(b, top + 30 + 10), first);       // entry A -> block 1
  EXPECT_EQ(Le32(b, top + 30 + 20 + 10), second);  // entry B -> block 2
  EXPECT_EQ(Le32(b, first + 4), top);
  EXPECT_EQ(Le32(b, second + 4), top);
  EXPECT_EQ(b.size(), second + 30);
}

// Texts are added as video, picture, audio and must come out in file number order. The second text
// for a.mp3 does not replace the first, and the one for x.mp3, which is not in the table, leaves
// no record.
TEST(HmtText, TextsFollowFileOrderAndDefaultsFillGaps) {
  CHmtFileSystem files;
  InitTable(files);
  files.AddFileEntry(u"a.mp3", 1, nullptr, kHmtAudio);
  files.AddFileEntry(u"p.jpg", 1, nullptr, kHmtPicture);
  files.AddFileEntry(u"v.mpg", 1, nullptr, kHmtVideo);
  CTextFile text(files, 1033);
  text.SetPlaylistName(2, u"Second");
  text.SetGroupCount(1);
  for (const auto& [type, path, title] : {std::tuple{kHmtVideo, u"v.mpg", u"V"}, {kHmtPicture, u"p.jpg", u"P"},
                                          {kHmtAudio, u"a.mp3", u"A"}, {kHmtAudio, u"a.mp3", u"again"},
                                          {kHmtAudio, u"x.mp3", u"unknown"}}) {
    SFileText t;
    t.type = type;
    t.path = path;
    t.title = title;
    text.AddFileText(t);
  }
  const std::vector<std::uint8_t> b = text.Build(2).Bytes();
  const std::uint32_t tableA = Le32(b, 0x1A);
  const std::uint32_t tableC = Le32(b, 0x22);
  // Two playlists and three files share the first table, while the third has a record for each
  // file that was given a text.
  EXPECT_EQ(Le32(b, 0x0E), 5u);
  EXPECT_EQ(Le32(b, 0x16), 3u);
  const auto string = [&](std::uint32_t offset) {
    std::u16string out;
    // The length is in bytes, so the loop takes two at a time and joins them low byte first.
    const std::uint16_t count = static_cast<std::uint16_t>(b.at(offset) | b.at(offset + 1) << 8);
    for (std::uint32_t i = 0; i < count; i += 2)
      out.push_back(static_cast<char16_t>(b.at(offset + 2 + i) | b.at(offset + 3 + i) << 8));
    return out;
  };
  // Playlist names are set by 1-based number, but the default name counts from 0, so the unnamed
  // first playlist is "Playlist 0".
  EXPECT_EQ(string(Le32(b, tableA + 4)), u"Playlist 0");
  EXPECT_EQ(string(Le32(b, tableA + 28 + 4)), u"Second");
  const char16_t* titles[] = {u"A", u"P", u"V"};
  const std::uint32_t numbers[] = {3, 4, 5};
  std::uint32_t record = tableC;
  for (int j = 0; j < 3; ++j) {
    // Entries are 28 bytes long, and the first two belong to the playlists, so file j is at index
    // 2 + j.
    const std::uint32_t entry = tableA + 28 * (2 + j);
    EXPECT_EQ(Le32(b, entry), numbers[j]);
    EXPECT_EQ(string(Le32(b, entry + 4)), titles[j]);
    EXPECT_EQ(Le32(b, entry + 24), record);
    EXPECT_EQ(b[record + 4], j == 1 ? 2 : 3);
    // A picture's record is 18 bytes long, the other two 24; the running offset has to match the
    // link stored in each entry.
    record += j == 1 ? 18 : 24;
  }
  EXPECT_EQ(string(Le32(b, Le32(b, 0x1E) + 4)), u"Group 0");
  EXPECT_EQ(Le32(b, 0x0A), b.size());
}

TEST(HmtText, LongTextsAreCutWithoutSplittingAPair) {
  // 63 letters and one character that needs two code units, 65 units in all. A cut at 64 would
  // leave half of the pair, so 63 remain; at 65 the text fits whole.
  std::u16string text(63, u'x');
  text += u"\U0001F600";
  EXPECT_EQ(CutUnits(text, 64).size(), 63u);
  EXPECT_EQ(CutUnits(text, 65).size(), 65u);
  // Covers sequences of one, two and four bytes, the last becoming a surrogate pair, and a byte
  // that is not valid in UTF-8, which turns into U+FFFD.
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80\xFF"), u"a\u00E9\U0001F600\uFFFD");
}

}  // namespace
}  // namespace pellorin
