// The big-endian output file: unbuffered and buffered sinks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "library/items/big_endian_file_writer.h"
#include "testing/test_support.h"

namespace {

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(BigEndianFileWriter, UnbufferedWritesGoStraightToTheFile) {
  const auto path = corvala::testing::MakeTempDir("be") / "out.mpg";
  {
    CBigEndianFileWriter sink(path.string(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));  // opened by the first write
    EXPECT_EQ(sink.WriteBE32(442), 4);
    const std::uint8_t bytes[3] = {7, 8, 9};
    EXPECT_EQ(sink.Write(3, bytes), 3);
    std::uint8_t* pointer = nullptr;
    int space = -1;
    EXPECT_EQ(sink.GetWritePointer(&pointer, &space), 0);
    sink.Close();  // leaves the file open: later writes still land
    EXPECT_EQ(sink.Write(1, bytes), 1);
    EXPECT_TRUE(sink.Good());
  }
  EXPECT_EQ(FileBytes(path), (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0xBA, 7, 8, 9, 7}));
}

TEST(BigEndianFileWriter, ANewSinkReplacesAnEarlierFile) {
  const auto path = corvala::testing::WriteTempFile("be_old.bin", std::string(10, 'x'));
  {
    CBigEndianFileWriter sink(path.string(), 0);
    sink.WriteBE32(0x01020304);
  }
  EXPECT_EQ(FileBytes(path), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(BigEndianFileWriter, BufferedSinkCollectsAndFlushes) {
  const auto path = corvala::testing::MakeTempDir("beb") / "out.bin";
  CBigEndianFileWriter sink(path.string(), 8);
  const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(sink.Write(3, bytes), 3);     // fill 3
  EXPECT_EQ(sink.WriteBE32(0xA0B0C0D0), 7);
  EXPECT_TRUE(FileBytes(path).empty());   // nothing written yet
  // 7 + 6 does not fit: the buffer, then the new bytes, go out.
  EXPECT_EQ(sink.Write(6, bytes), 0);
  EXPECT_EQ(FileBytes(path).size(), 13u);

  std::uint8_t* pointer = nullptr;
  int space = 0;
  ASSERT_EQ(sink.GetWritePointer(&pointer, &space), 1);
  EXPECT_EQ(space, 8);
  for (int i = 0; i < 8; ++i) pointer[i] = static_cast<std::uint8_t>(0x10 + i);
  sink.Advance(100);  // only the free space counts: the full buffer goes out once
  EXPECT_EQ(FileBytes(path).size(), 21u);
  sink.Write(2, bytes);
  sink.Close();
  sink.Write(1, bytes + 5);  // after Close the sink appends to its own bytes
  sink.Close();
  const std::vector<std::uint8_t> expected = {1, 2, 3, 0xA0, 0xB0, 0xC0, 0xD0, 1, 2, 3, 4, 5, 6,
                                              0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 1, 2, 6};
  EXPECT_EQ(FileBytes(path), expected);
}

TEST(BigEndianFileWriter, UnwritablePathReportsFailure) {
  CBigEndianFileWriter sink("/nonexistent/folder/out.bin", 0);
  EXPECT_EQ(sink.WriteBE32(1), 0);
  EXPECT_FALSE(sink.Good());
}
