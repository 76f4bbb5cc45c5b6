/*
 * Exercises reading and writing of INI-style settings files through the private profile calls. A
 * typical test puts exact bytes in a file with WriteText, makes the call under test, then compares
 * the value it returned, by way of ReadString or SplitList, or the whole file text by way of
 * ReadText. Error codes are read with GetLastError straight after the call they belong to, before
 * another call can change them. Later tests cover replacement on disk, changes made by others,
 * concurrent writers and the checksummed binary form.
 */
#include "platform/win/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/last_error.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

namespace {

// Returns the bytes unconverted, so CR LF line ends and a byte-order mark count in the
// comparisons.
std::string ReadText(const fs::path& path) {
  auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Binary mode and an explicit length let line ends and embedded NULs reach the file as given. A
// failed ASSERT_NE returns from this helper only; the calling test goes on.
void WriteText(const fs::path& path, std::string_view text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The list of a double-NUL-terminated buffer.
std::vector<std::string> SplitList(const char* buffer) {
  std::vector<std::string> items;
  // Each step skips one string and its NUL; an empty string, which is the second NUL, ends the
  // list. "Width\0Height\0\0" gives two items, and a buffer that starts with NUL gives none.
  for (const char* p = buffer; *p; p += std::strlen(p) + 1) items.emplace_back(p);
  return items;
}

// Reads one value through a buffer of the given size and hands it back as a string. The optional
// length receives the call's own return value, so a test can check the reported count apart from
// the text.
std::string ReadString(const char* section, const char* key, const char* def, const std::string& file,
                       DWORD size = 260, DWORD* length = nullptr) {
  // The X fill means the string can end only where the call wrote a NUL, not at a zero left over
  // from the buffer's creation.
  std::vector<char> buffer(size + 1, 'X');
  DWORD n = GetPrivateProfileString(section, key, def, buffer.data(), size, file.c_str());
  if (length) *length = n;
  return std::string(buffer.data());
}

// A file with the layouts the readers must cope with: a byte-order mark,
// CR LF line ends, text before the first section, comments, blanks, quoted
// values, duplicate sections and keys and lines that are neither.
constexpr std::string_view kSample =
    "\xEF\xBB\xBF"
    "orphan=before any section\r\n"
    "; a comment\r\n"
    "[General]\r\n"
    "  Width = 640  \r\n"
    "Height=480\r\n"
    "Name=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "nothing but text\r\n"
    "=no key\r\n"
    "[broken header\r\n"
    ";Hidden=1\r\n"
    "Height=999\r\n"
    "\r\n"
    "[ Spaced Section ]\r\n"
    "Key=spaced\r\n"
    "[general]\r\n"
    "Width=1\r\n"
    "Later=only in the second copy\r\n"
    "[Unicode]\r\n"
    "Text=\xC3\xA9t\xC3\xA9\r\n"
    "[Last]\r\n"
    "NoNewline=end";

// Gives each test a folder and the path of a settings file in it. SetUp only names the file and
// does not create it, which the tests of refused writes rely on when they check that no file
// appeared.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("profile");
    file_ = (dir_ / "settings.cfg").string();
  }
  fs::path dir_;
  std::string file_;
};

// Each row looks up one key in kSample. Getting "d" back means the key was not found, while an
// empty result means it was there without a value. The unclosed "[broken header" starts no
// section, so the lines after it still belong to [General].
TEST_F(ProfileTest, ReadsValuesWithWindowsRules) {
  WriteText(file_, kSample);
  const struct {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } cases[] = {
      {"General", "Width", "d", "640"},
      {"GENERAL", "width", "d", "640"},             // case-insensitive names
      {"General", "Height", "d", "480"},            // the first of two keys
      {"General", "Name", "d", "  quoted  "},       // quotes removed, inner blanks kept
      {"General", "Single", "d", "x"},
      {"General", "Half", "d", "\"open"},           // unmatched quote stays
      {"General", "Empty", "d", ""},                // present but empty: no default
      {"General", "Later", "d", "d"},               // only the first [General] is read
      {"General", "Hidden", "d", "d"},              // commented out
      {"General", ";Hidden", "d", "d"},
      {"General", "nothing but text", "d", "d"},    // not a key line
      {"General", "", "d", "d"},
      {"General", "orphan", "d", "d"},              // text before any section
      {"Spaced Section", "key", "d", "spaced"},
      {"  Spaced Section  ", "  key ", "d", "spaced"},  // caller's names are trimmed too
      {"broken header", "Hidden", "d", "d"},
      {"Unicode", "Text", "d", "\xC3\xA9t\xC3\xA9"},
      {"Last", "NoNewline", "d", "end"},
      {"Missing", "Width", "fallback   ", "fallback"},  // trailing blanks of the default dropped
      {"General", "Missing", nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadString(c.section, c.key, c.def, file_), c.expected) << c.section << "/" << c.key;
  }
}

// Section names are listed once although [general] comes twice in the sample, while a key repeated
// inside one section is listed each time.
TEST_F(ProfileTest, ListsSectionsKeysAndSectionLines) {
  WriteText(file_, kSample);
  char buffer[512];
  DWORD n = GetPrivateProfileSectionNames(buffer, sizeof buffer, file_.c_str());
  EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"General", "Spaced Section", "Unicode", "Last"}));
  // The count takes in the NUL after each name but not the extra one that ends the list: 8 + 15 +
  // 8 + 5 = 36.
  EXPECT_EQ(n, std::string("General").size() + 1 + std::string("Spaced Section").size() + 1 + 8 + 5);

  // A null key asks for the key names of the section. Later is missing from the list because it
  // stands in the second copy of the section.
  GetPrivateProfileString("general", nullptr, nullptr, buffer, sizeof buffer, file_.c_str());
  EXPECT_EQ(SplitList(buffer),
            (std::vector<std::string>{"Width", "Height", "Name", "Single", "Half", "Empty", "Height"}));

  // Lines come back with the blanks around key and value removed but with their quotes kept,
  // unlike a read of the single value. Comments and lines without a key are left out.
  GetPrivateProfileSection("General", buffer, sizeof buffer, file_.c_str());
  EXPECT_EQ(SplitList(buffer), (std::vector<std::string>{"Width=640", "Height=480", "Name=\"  quoted  \"",
                                                         "Single='x'", "Half=\"open", "Empty=", "Height=999"}));

  // The buffer still holds the previous list, so the check of its first byte shows that a missing
  // section empties it.
  EXPECT_EQ(GetPrivateProfileSection("Nowhere", buffer, sizeof buffer, file_.c_str()), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(ProfileTest, TruncatesValuesAndListsWithinTheBuffer) {
  WriteText(file_, "[S]\nLong=abcdefghij\nUtf=a\xC3\xA9\xC3\xA9\n[T]\n[U]\n");
  DWORD n = 0;
  // Size 5 leaves room for four characters and the NUL; the count leaves the NUL out.
  EXPECT_EQ(ReadString("S", "Long", nullptr, file_, 5, &n), "abcd");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  // Never inside a UTF-8 sequence: "a" + half of "é" becomes "a".
  EXPECT_EQ(ReadString("S", "Utf", nullptr, file_, 3, &n), "a");
  EXPECT_EQ(n, 1u);
  // Utf holds five bytes. With size 4 three of them fit, which is "a" and one whole two-byte
  // character.
  EXPECT_EQ(ReadString("S", "Utf", nullptr, file_, 4, &n), "a\xC3\xA9");
  // A default is cut to the buffer just as a stored value is.
  EXPECT_EQ(ReadString("S", "Missing", "defaultvalue", file_, 4, &n), "def");
  EXPECT_EQ(n, 3u);

  // Lists: cut to size - 2 and ended with two NULs.
  char buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  // The full list is "S\0T\0U\0", six bytes before its closing NUL. Size 5 keeps 5 - 2 = 3 of
  // them, "S\0T", and then adds two NULs.
  n = GetPrivateProfileSectionNames(buffer, 5, file_.c_str());
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buffer, 5), std::string("S\0T\0\0", 5));
  EXPECT_EQ(buffer[5], 'X');  // nothing past the buffer
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  // Size 7 holds the six bytes and the closing NUL exactly, so nothing is cut and the count is
  // size - 1 rather than size - 2.
  n = GetPrivateProfileSectionNames(buffer, 7, file_.c_str());
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buffer, 7), std::string("S\0T\0U\0\0", 7));

  // A size of zero or a null buffer leaves no room even for a NUL, and the answer is 0.
  EXPECT_EQ(GetPrivateProfileString("S", "Long", "", buffer, 0, file_.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileString("S", "Long", "", nullptr, 10, file_.c_str()), 0u);
}

// Reading stops at the first character that is no digit, so 55zz gives 55 and abc gives 0. The
// default 77 is used when the key is missing or its value is empty. Big is 2^32 + 1 and wraps to 1
// in 32 bits.
TEST_F(ProfileTest, ReadsIntegers) {
  WriteText(file_,
            "[I]\nDec=42\nNeg=-7\nHex=0x1F\nUpper=0XfF\nTrail=55zz\nWord=abc\nEmpty=\nSpaces=  12 \n"
            "Plus=+3\nQuoted=\"9\"\nBig=4294967297\nHexOnly=0x\n");
  const struct {
    const char* key;
    UINT expected;
  } cases[] = {
      {"Dec", 42},        {"Neg", static_cast<UINT>(-7)}, {"Hex", 31},   {"Upper", 255}, {"Trail", 55},
      {"Word", 0},        {"Empty", 77},                  {"Spaces", 12}, {"Plus", 3},   {"Quoted", 9},
      {"Big", 1},         {"HexOnly", 0},                 {"Missing", 77},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileInt("I", c.key, 77, file_.c_str()), c.expected) << c.key;
  }
  // The default is an int but the result is unsigned, so -1 comes back as the largest UINT.
  EXPECT_EQ(GetPrivateProfileInt("I", "Dec", -1, (dir_ / "none.cfg").c_str()), static_cast<UINT>(-1));
}

TEST_F(ProfileTest, MissingFileGivesDefaultsAndIsNotCreatedByDeletes) {
  const std::string missing = (dir_ / "missing.cfg").string();
  EXPECT_EQ(ReadString("S", "K", "def", missing), "def");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  char buffer[16] = {'X', 'X'};
  EXPECT_EQ(GetPrivateProfileSectionNames(buffer, sizeof buffer, missing.c_str()), 0u);
  EXPECT_EQ(buffer[0], '\0');
  // A null value deletes the key and a null key deletes the section. With no file there is nothing
  // to delete, which counts as success.
  EXPECT_TRUE(WritePrivateProfileString("S", "K", nullptr, missing.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, missing.c_str()));
  EXPECT_FALSE(fs::exists(missing));
}

// The steps build on each other: every row starts from the file the row before it left, so rows
// can't be reordered or dropped without changing the expected texts that follow.
TEST_F(ProfileTest, WritesAddReplaceAndDelete) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* expected;  // the whole file afterwards
  } steps[] = {
      {"Main", "Width", "640", "[Main]\nWidth=640\n"},
      {"Main", "Height", "480", "[Main]\nWidth=640\nHeight=480\n"},
      {"MAIN", "WIDTH", "800", "[Main]\nWidth=800\nHeight=480\n"},  // replaced in place, spelling kept
      {"Other", "A", "1", "[Main]\nWidth=800\nHeight=480\n[Other]\nA=1\n"},
      {"Main", "Depth", "  32", "[Main]\nWidth=800\nHeight=480\nDepth=  32\n[Other]\nA=1\n"},
      {"main", "height", nullptr, "[Main]\nWidth=800\nDepth=  32\n[Other]\nA=1\n"},
      {"MAIN", nullptr, nullptr, "[Other]\nA=1\n"},
      {"Other", "B", "\xC3\xA9", "[Other]\nA=1\nB=\xC3\xA9\n"},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(WritePrivateProfileString(s.section, s.key, s.value, file_.c_str()))
        << (s.key ? s.key : "(section)");
    EXPECT_EQ(ReadText(file_), s.expected) << (s.key ? s.key : "(section)");
  }
  EXPECT_EQ(ReadString("Other", "B", "", file_), "\xC3\xA9");
  // The section was deleted in the steps above, so the default comes back.
  EXPECT_EQ(ReadString("Main", "Depth", "gone", file_), "gone");
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
  WriteText(file_,
            "\xEF\xBB\xBF; header comment\r\n[A]\r\nX=1\r\n; note\r\n\r\n[B]\r\nodd line\r\nY=2\r\n");
  // The new key goes after the last key line of its section, ahead of the note and the blank line,
  // and takes the CR LF ending the file already uses.
  ASSERT_TRUE(WritePrivateProfileString("A", "Z", "3", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("B", "Y", "4", file_.c_str()));
  EXPECT_EQ(ReadText(file_),
            "\xEF\xBB\xBF; header comment\r\n[A]\r\nX=1\r\nZ=3\r\n; note\r\n\r\n[B]\r\nodd line\r\nY=4\r\n");
  // A key in a section with no keys goes right after its header.
  WriteText(file_, "[A]\n\n[B]\nY=2\n");
  ASSERT_TRUE(WritePrivateProfileString("A", "X", "1", file_.c_str()));
  EXPECT_EQ(ReadText(file_), "[A]\nX=1\n\n[B]\nY=2\n");
}

// Writing a value that is already there must not replace the file. The second call spells section
// and key in another case and still has to find the same entry.
TEST_F(ProfileTest, UnchangedValueLeavesTheFileAlone) {
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", file_.c_str()));
  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", file_.c_str()));
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  // A file put in place of the old one would have another inode number, so equal numbers show that
  // no replacement took place.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// Each row would change meaning once written: a line break would start a new line, "S]" would
// close the header early, "K=" would move the split between key and value, and a leading ";" or
// "[" would turn the key into a comment or a header.
TEST_F(ProfileTest, RefusesWhatWouldBreakTheFile) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {nullptr, "K", "v"},   {"S\n", "K", "v"}, {"S]", "K", "v"},  {"S", "K=", "v"},
      {"S", "[K", "v"},      {"S", ";K", "v"},  {"S", "", "v"},    {"S", "K", "two\nlines"},
      {"S", "K", "cr\rhere"}, {"S", "K\r", "v"},
  };
  for (const auto& c : cases) {
    // Clearing the error first shows that each row's code was set by its own call and not left
    // from the row before.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file_.c_str()))
        << (c.section ? c.section : "null") << "/" << c.key << "/" << c.value;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // A refused write must not even create an empty file.
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", nullptr));
  // Everything null only flushes.
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, file_.c_str()));
}

TEST_F(ProfileTest, WriteErrorsAreReported) {
  const std::string no_folder = (dir_ / "absent" / "x.cfg").string();
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", no_folder.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // Root passes permission checks whatever the mode says, so the read-only case can be tested only
  // as another user.
  if (geteuid() != 0) {
    WriteText(file_, "[S]\nK=old\n");
    // Only the file is made read-only; its folder stays writable. Renaming a new file over it
    // needs just the folder's permission, so the refusal has to come from the mode of the file
    // itself.
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "new", file_.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadText(file_), "[S]\nK=old\n");
    chmod(file_.c_str(), 0644);
  }
  // A folder where the file should be is not overwritten.
  const fs::path folder = dir_ / "folder.cfg";
  fs::create_directory(folder);
  // The path exists but is a folder, so the write has to fail and leave it as it is.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", folder.c_str()));
  EXPECT_TRUE(fs::is_directory(folder));
}

// A replaced file starts with a mode of its own, so the old one has to be carried over; 0600 is
// used because files are not usually created with it.
TEST_F(ProfileTest, WritesAtomicallyKeepingModeAndFollowingLinks) {
  WriteText(file_, "[S]\nK=1\n");
  ASSERT_EQ(chmod(file_.c_str(), 0600), 0);
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "2", file_.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const fs::path link = dir_ / "link.cfg";
  fs::create_symlink(file_, link);
  // Writing through the link must change the file it points to. Renaming a new file over the
  // link's own path would turn the link into a plain file and leave the target without L.
  ASSERT_TRUE(WritePrivateProfileString("S", "L", "3", link.c_str()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadText(file_), "[S]\nK=2\nL=3\n");

  // No temporary files are left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++entries;
  // The two entries are the settings file and the link.
  EXPECT_EQ(entries, 2);
}

TEST_F(ProfileTest, SeesChangesMadeBehindItsBack) {
  // Same size, same second: the cache must not answer with the old text.
  WriteText(file_, "[S]\nK=aaaa\n");
  EXPECT_EQ(ReadString("S", "K", "", file_), "aaaa");
  // WriteText truncates the file in place, so the inode stays the same as well as the size. A
  // check of those and of whole seconds would miss the change.
  WriteText(file_, "[S]\nK=bbbb\n");
  EXPECT_EQ(ReadString("S", "K", "", file_), "bbbb");
  // After the file is removed the old value must not be served either.
  fs::remove(file_);
  EXPECT_EQ(ReadString("S", "K", "gone", file_), "gone");
}

// Four threads write 25 keys each, 100 in all, into one section of one file. A write has to carry
// over the keys already there, so writers that overlapped without a lock would lose each other's
// keys.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. The key T2K7, for example, gets the value 7.
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
        WritePrivateProfileString("Shared", key.c_str(), std::to_string(k).c_str(), file_.c_str());
      }
    });
  }
  // The threads must be joined before the check, or keys not yet written would look lost.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
      // A lost key gives the default -1, which as a UINT matches no value of k.
      EXPECT_EQ(GetPrivateProfileInt("Shared", key.c_str(), -1, file_.c_str()), static_cast<UINT>(k)) << key;
    }
  }
}

TEST_F(ProfileTest, StructFormCarriesAChecksum) {
  const BYTE data[] = {0x01, 0xAB, 0xFF, 0x10};  // sum 0x1BB -> checksum BB
  // Each byte becomes two hex digits and the low byte of the sum follows, so four bytes take ten
  // digits.
  ASSERT_TRUE(WritePrivateProfileStruct("Bin", "Data", data, sizeof data, file_.c_str()));
  EXPECT_EQ(ReadText(file_), "[Bin]\nData=01ABFF10BB\n");
  BYTE back[4] = {};
  ASSERT_TRUE(GetPrivateProfileStruct("bin", "data", back, sizeof back, file_.c_str()));
  EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);

  // Each row damages the stored text in one way. Reading four bytes calls for exactly ten digits:
  // 8, 12 or none give a length error, while ten digits with a wrong sum or a character that is
  // not hex give a data error.
  const struct {
    const char* text;
    LONG error;
  } corrupt[] = {
      {"01ABFF10BC", ERROR_INVALID_DATA},  // checksum off by one
      {"01ABFF10", ERROR_BAD_LENGTH},      // checksum missing
      {"01ABFF10BB00", ERROR_BAD_LENGTH},  // one byte too many
      {"01ABFG10BB", ERROR_INVALID_DATA},  // not hex
      {"", ERROR_BAD_LENGTH},
  };
  for (const auto& c : corrupt) {
    ASSERT_TRUE(WritePrivateProfileString("Bin", "Data", c.text, file_.c_str()));
    // Filled with 9 so that a partly decoded result would show; the output may be written only
    // once the whole text has passed.
    BYTE out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(GetPrivateProfileStruct("Bin", "Data", out, sizeof out, file_.c_str())) << c.text;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.text;
    EXPECT_EQ(out[0], 9) << "buffer left alone for " << c.text;
  }
  // Lower-case hex reads too.
  ASSERT_TRUE(WritePrivateProfileString("Bin", "Data", "01abff10bb", file_.c_str()));
  EXPECT_TRUE(GetPrivateProfileStruct("Bin", "Data", back, sizeof back, file_.c_str()));

  BYTE out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(GetPrivateProfileStruct("Bin", "Missing", out, sizeof out, file_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(out[0], 9);
  // Null data deletes the key but leaves the section header standing.
  ASSERT_TRUE(WritePrivateProfileStruct("Bin", "Data", nullptr, 4, file_.c_str()));
  EXPECT_EQ(ReadText(file_), "[Bin]\n");
}

TEST_F(ProfileTest, WritesAndReplacesWholeSections) {
  WriteText(file_, "[A]\nX=1\nodd\nY=2\n\n[B]\nZ=3\n");
  // The literal ends in an explicit NUL and the compiler adds another, which together close the
  // list. The names and values are trimmed, the old lines go, "odd" included, and the header keeps
  // its spelling and the blank line before [B] its place.
  ASSERT_TRUE(WritePrivateProfileSection("a", "P=1\0 Q = two \0", file_.c_str()));
  EXPECT_EQ(ReadText(file_), "[A]\nP=1\nQ=two\n\n[B]\nZ=3\n");
  // A section that does not exist yet is added at the end of the file.
  ASSERT_TRUE(WritePrivateProfileSection("C", "R=4\0", file_.c_str()));
  EXPECT_EQ(ReadText(file_), "[A]\nP=1\nQ=two\n\n[B]\nZ=3\n[C]\nR=4\n");
  // An item without an equals sign is refused, and [C] keeps R=4, as the last comparison shows.
  EXPECT_FALSE(WritePrivateProfileSection("C", "no equals\0", file_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A null list removes the section together with its header.
  ASSERT_TRUE(WritePrivateProfileSection("B", nullptr, file_.c_str()));
  EXPECT_EQ(ReadText(file_), "[A]\nP=1\nQ=two\n\n[C]\nR=4\n");
}

// The results of the four reads are ignored on purpose: they only have to return. What is checked
// is that a key can still be added to each damaged file and read back.
TEST_F(ProfileTest, CorruptFilesReadWithoutHarm) {
  const std::string_view corrupt[] = {
      std::string_view("\0\0\0\0", 4),
      "[",
      "]]]]\n[[[[",
      "[S]\n=\n==\n=v\n",
      "\xFF\xFE[\0S\0]\0",  // a UTF-16 file is not read as one
      "[S]\nK=v\r\r\r\n",
      std::string_view("[S]\nK=a\0b\n", 10),
      "[S\nK=v\n",
  };
  for (std::string_view bytes : corrupt) {
    WriteText(file_, bytes);
    char buffer[64];
    GetPrivateProfileString("S", "K", "d", buffer, sizeof buffer, file_.c_str());
    GetPrivateProfileSectionNames(buffer, sizeof buffer, file_.c_str());
    GetPrivateProfileSection("S", buffer, sizeof buffer, file_.c_str());
    GetPrivateProfileInt("S", "K", 0, file_.c_str());
    EXPECT_TRUE(WritePrivateProfileString("S", "New", "1", file_.c_str()));
    EXPECT_EQ(ReadString("S", "New", "", file_), "1");
  }
  WriteText(file_, "[S]\nK=v\r\r\r\n");
  EXPECT_EQ(ReadString("S", "K", "", file_), "v\r\r");  // only the line end's CR goes
  // Without its closing bracket "[S" opens no section, so K belongs to none and the default is
  // returned.
  WriteText(file_, "[S\nK=v\n");
  EXPECT_EQ(ReadString("S", "K", "d", file_), "d");
}

}  // namespace
