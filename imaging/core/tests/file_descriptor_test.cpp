/*
 * Tests the descriptor functions on real temporary files: open modes, typed reads, counted
 * strings, 64-bit positions and clearing the read-only state. Tests that write close the
 * descriptor before they read the file back by path, and read tests mostly go through ReadFd,
 * which writes the given bytes and opens them. A counted string is a little-endian 16-bit count,
 * which includes the terminating NUL, followed by the text and that NUL. Failed opens are expected
 * to give 0, so a usable descriptor is greater than 0.
 */
#include "imaging/core/file_descriptor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using corvala::testing::WriteTempFile;
using Bytes = std::vector<std::uint8_t>;

// A descriptor open for reading over the given bytes; closed at the end.
class ReadFd {
 public:
  explicit ReadFd(const Bytes& bytes) {
    // Shared by all instances, so each one gets its own file name and cannot overwrite the bytes
    // of another that is still open.
    static int counter = 0;
    m_path = WriteTempFile("fd_read_" + std::to_string(counter++) + ".bin", bytes);
    m_fd = FdOpen(m_path.string(), kFdRead);
  }
  ~ReadFd() { FdClose(m_fd); }
  int fd() const { return m_fd; }

 private:
  std::filesystem::path m_path;
  int m_fd = 0;
};

TEST(FileDescriptorTest, OpenModes) {
  const auto dir = MakeTempDir("fdopen");
  const std::string path = (dir / "data.bin").string();

  EXPECT_EQ(FdOpen(path, kFdRead), 0);  // missing file
  EXPECT_EQ(FdOpen(nullptr, kFdRead), 0);

  int fd = FdOpen(path, kFdWriteCreate);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(FdWriteBytes(fd, "abcdef", 6), 6);
  FdClose(fd);

  fd = FdOpen(path, kFdWriteKeep);  // contents kept, writing from the start
  ASSERT_GT(fd, 0);
  EXPECT_EQ(FdWriteBytes(fd, "XY", 2), 2);
  FdClose(fd);
  EXPECT_EQ(ReadFileBytes(path), (Bytes{'X', 'Y', 'c', 'd', 'e', 'f'}));

  fd = FdOpen(path, kFdReadWrite);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(FdReadByte(fd), 'X');
  // The length covers the whole file and does not depend on the byte just read.
  EXPECT_EQ(FdLength64(fd), 6);
  FdClose(fd);

  fd = FdOpen(path, kFdWriteCreate);  // truncates
  ASSERT_GT(fd, 0);
  EXPECT_EQ(FdLength64(fd), 0);
  FdClose(fd);

  // A UTF-16 path names the same file as its UTF-8 form.
  const std::u16string wide = std::u16string(dir.u16string()) + u"/\u00fcber.bin";
  fd = FdOpenW(wide, kFdWriteCreate);
  ASSERT_GT(fd, 0);
  FdClose(fd);
  // U+00FC is C3 BC in UTF-8. The literal is split because the b and e of "ber" are hex digits and
  // would otherwise join the \xBC escape.
  EXPECT_TRUE(std::filesystem::exists(dir / "\xC3\xBC" "ber.bin"));
}

TEST(FileDescriptorTest, TypedReadsGiveFallbacksAtTheEnd) {
  {
    ReadFd file(Bytes{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB});
    // The low byte comes first, so 34 12 reads as 0x1234. The word, dword and byte use up all
    // seven bytes, and the reads after them meet the end of the file.
    EXPECT_EQ(FdReadWord(file.fd()), 0x1234);
    EXPECT_EQ(FdReadDword(file.fd()), 0x12345678);
    EXPECT_EQ(FdReadByte(file.fd()), 0xAB);
    EXPECT_EQ(FdReadWord(file.fd()), 0xFFFF);
    EXPECT_EQ(FdReadByte(file.fd()), 0xFF);
    EXPECT_EQ(FdReadDword(file.fd()), -1);
    EXPECT_EQ(FdReadDouble(file.fd()), -1.0);
  }
  {
    // A partly read value keeps the fallback's remaining bytes.
    ReadFd file(Bytes{0x34});
    EXPECT_EQ(FdReadWord(file.fd()), 0xFF34);
  }
  {
    ReadFd file(Bytes{0x01, 0x02});
    // The two bytes read fill the low half, 0x0201, and the fallback's FF FF stays in the high
    // half.
    EXPECT_EQ(static_cast<std::uint32_t>(FdReadDword(file.fd())), 0xFFFF0201u);
  }
}

TEST(FileDescriptorTest, CountedStringsAreWrittenByteExact) {
  const auto dir = MakeTempDir("counted");
  const std::string path = (dir / "strings.bin").string();
  const int fd = FdOpen(path, kFdWriteCreate);
  ASSERT_GT(fd, 0);
  // An empty string still stores its NUL: count 1 plus one byte makes 3. A null pointer writes
  // only the count 0, so the two stay distinct when read back.
  EXPECT_EQ(FdWriteCountedString(fd, ""), 3);
  EXPECT_EQ(FdWriteCountedString(fd, nullptr), 2);
  EXPECT_EQ(FdWriteCountedString(fd, "abc"), 6);
  // Longer than the format holds: refused, nothing written.
  const std::string tooLong(kMaxCountedStringLength + 1, 'z');
  EXPECT_EQ(FdWriteCountedString(fd, tooLong.c_str()), -1);
  FdClose(fd);
  EXPECT_EQ(ReadFileBytes(path), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 'a', 'b', 'c', 0x00}));
}

TEST(FileDescriptorTest, LongestCountedStringRoundTrips) {
  const auto dir = MakeTempDir("longest");
  const std::string path = (dir / "long.bin").string();
  const std::string longest(kMaxCountedStringLength, 'q');
  int fd = FdOpen(path, kFdWriteCreate);
  ASSERT_GT(fd, 0);
  // Two count bytes, the text and the NUL make 65,536, so the longest text has 65,533 characters.
  // Its count is 0xFFFE, the last one below 0xFFFF, which reads as no string.
  EXPECT_EQ(FdWriteCountedString(fd, longest.c_str()), 65536);
  FdClose(fd);
  fd = FdOpen(path, kFdRead);
  // Starts as true so that the check below proves a good read clears it.
  bool damaged = true;
  const auto text = FdReadCountedString(fd, &damaged);
  FdClose(fd);
  EXPECT_FALSE(damaged);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, longest);
}

TEST(FileDescriptorTest, CountedStringReadsCheckCountAndTerminator) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> text;
    bool damaged;
    std::int64_t positionAfter;
  };
  // The positions show how far a read goes: a count larger than the remaining bytes leaves the
  // position just after the count, while a missing terminator is noticed only after the text has
  // been consumed.
  const std::vector<Case> cases = {
      {"empty string", {0x01, 0x00, 0x00}, std::string(), false, 3},
      {"no string", {0x00, 0x00, 'x'}, std::nullopt, false, 2},
      {"no string 0xFFFF", {0xFF, 0xFF, 'x'}, std::nullopt, false, 2},
      {"text", {0x04, 0x00, 'a', 'b', 'c', 0x00, 0x09}, std::string("abc"), false, 6},
      {"inner NUL ends the text", {0x03, 0x00, 'a', 0x00, 0x00}, std::string("a"), false, 5},
      {"count past the end", {0x05, 0x00, 'a', 'b'}, std::nullopt, true, 2},
      {"huge count", {0xFE, 0xFF, 'a', 0x00}, std::nullopt, true, 2},
      {"missing terminator", {0x03, 0x00, 'a', 'b', 'c'}, std::nullopt, true, 5},
      {"half a count", {0x01}, std::nullopt, true, 1},
      {"nothing", {}, std::nullopt, true, 0},
  };
  for (const Case& c : cases) {
    ReadFd file(c.bytes);
    // Starts as the opposite of the expected value, so a call that leaves the flag alone fails the
    // case.
    bool damaged = !c.damaged;
    EXPECT_EQ(FdReadCountedString(file.fd(), &damaged), c.text) << c.name;
    EXPECT_EQ(damaged, c.damaged) << c.name;
    EXPECT_EQ(FdTell64(file.fd()), c.positionAfter) << c.name;
  }
}

TEST(FileDescriptorTest, PositionsAre64Bit) {
  const auto dir = MakeTempDir("seek64");
  const int fd = FdOpen((dir / "sparse.bin").string(), kFdReadWrite);
  ASSERT_GT(fd, 0);
  // 5 x 2^30 + 3 = 5,368,709,123, which does not fit in 32 bits; a truncated offset would come
  // back as a different position.
  const std::int64_t far = (std::int64_t{5} << 30) + 3;
  EXPECT_EQ(FdSeek64(fd, far, 0), far);
  EXPECT_EQ(FdTell64(fd), far);
  EXPECT_EQ(FdSeek64(fd, -3, 1), far - 3);
  EXPECT_EQ(FdSeek64(fd, 0, 7), -1);  // unknown origin
  // Seeking past the end moves only the position; with nothing written the file stays empty.
  EXPECT_EQ(FdLength64(fd), 0);
  FdClose(fd);
  EXPECT_EQ(FdLength64(-1), -1);
}

TEST(FileDescriptorTest, ClearReadOnly) {
  const auto path = WriteTempFile("readonly.bin", std::string("x"));
  // Takes write permission from everyone, so the owner's write bit found below must come from
  // ClearReadOnly.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(ClearReadOnly(path.c_str()), 1);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(ClearReadOnly(path.c_str()), 1);  // already writable
  EXPECT_EQ(ClearReadOnly((path.string() + ".missing").c_str()), 0);
  EXPECT_EQ(ClearReadOnly(nullptr), 0);
}

}  // namespace
