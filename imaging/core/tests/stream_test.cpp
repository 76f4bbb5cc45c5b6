/*
 * Runs one set of write, read and seek cases over three CStream implementations: a file handle
 * stream, a C runtime file stream and a memory stream. Kinds() describes each by functions that
 * create and finish its streams, together with the values its typed reads give when data runs out,
 * so the shared cases need no branches per class. A writer is handed to finishWriter, which ends
 * it and returns its bytes. Later tests cover what belongs to a single class, such as failed
 * opens, buffer growth and blocks owned by the caller.
 */
#include "imaging/core/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/file_descriptor.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;
using Bytes = std::vector<std::uint8_t>;

// One stream implementation as the shared cases see it: a writer whose
// bytes can be collected, a reader over given bytes, and what its typed
// reads give at the end of the data.
struct StreamKind {
  std::string name;
  std::function<std::unique_ptr<CStream>(const std::filesystem::path&)> makeWriter;
  // Takes ownership of the writer, since a file stream has to be destroyed before its file is read
  // back.
  std::function<Bytes(std::unique_ptr<CStream>, const std::filesystem::path&)> finishWriter;
  // The byte vector must outlive the reader: the memory stream works directly on its storage,
  // while the file readers work on a copy written to the path.
  std::function<std::unique_ptr<CStream>(Bytes&, const std::filesystem::path&)> makeReader;
  // The C runtime stream gives values with all bits set and -1.0 at the end, and the other two
  // give zeros. A caller can't tell these from real data by the value alone.
  std::uint16_t wordAtEnd;
  std::uint32_t dwordAtEnd;
  std::uint8_t byteAtEnd;
  double doubleAtEnd;
  std::uint16_t halfWord;  // a word read over the single byte 0x34
};

// Destroying the stream first closes the file, so the read sees everything that was written.
Bytes WriteAndCollectFile(std::unique_ptr<CStream> stream, const std::filesystem::path& path) {
  stream.reset();
  return ReadFileBytes(path);
}

// Writes the bytes and closes the file before open runs, so the reader finds the complete content.
// If the file can't be created, open is still called and the caller's checks report the failure.
std::unique_ptr<CStream> FileOver(Bytes& bytes, const std::filesystem::path& path,
                                  const std::function<std::unique_ptr<CStream>(const std::string&)>& open) {
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  return open(path.string());
}

std::vector<StreamKind> Kinds() {
  return {
      {"file handle",
       [](const std::filesystem::path& p) { return std::make_unique<CWin32FileStream>(p.string(), 1); },
       WriteAndCollectFile,
       [](Bytes& b, const std::filesystem::path& p) {
         return FileOver(b, p, [](const std::string& s) { return std::make_unique<CWin32FileStream>(s, 0); });
       },
       0, 0, 0, 0.0, 0x0034},
      {"C runtime",
       [](const std::filesystem::path& p) { return std::make_unique<CCrtFileStream>(p.string(), kFdWriteCreate); },
       WriteAndCollectFile,
       [](Bytes& b, const std::filesystem::path& p) {
         return FileOver(b, p, [](const std::string& s) { return std::make_unique<CCrtFileStream>(s, kFdRead); });
       },
       0xFFFF, 0xFFFFFFFFu, 0xFF, -1.0, 0xFF34},
      {"memory",
       [](const std::filesystem::path&) { return std::make_unique<CMemoryStream>(nullptr, 0); },
       [](std::unique_ptr<CStream> s, const std::filesystem::path&) {
         // The cast is valid because this entry's own makeWriter created the object.
         auto* memory = static_cast<CMemoryStream*>(s.get());
         void* block = nullptr;
         const std::int64_t written = memory->GetBuffer(&block);
         const auto* p = static_cast<const std::uint8_t*>(block);
         // Uses the written count from GetBuffer, not the block's size, which may be larger. The
         // copy is made before s is destroyed at the end of the function.
         return Bytes(p, p + written);
       },
       [](Bytes& b, const std::filesystem::path&) {
         return std::make_unique<CMemoryStream>(b.data(), static_cast<std::int64_t>(b.size()));
       },
       0, 0, 0, 0.0, 0x0034},
  };
}

// Byte 0x12, word 0x3456, double word 0x789ABCDE and the double 1.5, each with its lowest byte
// first, then the text: 1 + 2 + 4 + 8 + 5 = 20 bytes. 1.5 is 0x3FF8000000000000, hence six zeros
// before F8 3F.
const Bytes kRecord = {0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0xF8, 0x3F, 'h',  'e',  'l',  'l',  'o'};

TEST(StreamTest, EveryStreamWritesTheSameLittleEndianRecord) {
  for (const StreamKind& kind : Kinds()) {
    const auto path = MakeTempDir("write") / "record.bin";
    auto stream = kind.makeWriter(path);
    EXPECT_EQ(stream->WriteByte(0x12), 1) << kind.name;
    EXPECT_EQ(stream->WriteWord(0x3456), 2) << kind.name;
    EXPECT_EQ(stream->WriteDword(0x789ABCDEu), 4) << kind.name;
    EXPECT_EQ(stream->WriteDouble(1.5), 8) << kind.name;
    EXPECT_EQ(stream->Write("hello", 5), 5) << kind.name;
    EXPECT_EQ(stream->Tell(), 20) << kind.name;
    // The stream is moved away here, so Tell has to be checked before.
    EXPECT_EQ(kind.finishWriter(std::move(stream), path), kRecord) << kind.name;
  }
}

TEST(StreamTest, EveryStreamReadsTheRecordAndStopsAtTheEnd) {
  for (const StreamKind& kind : Kinds()) {
    const auto path = MakeTempDir("read") / "record.bin";
    Bytes bytes = kRecord;
    auto stream = kind.makeReader(bytes, path);
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(stream->GetSize(), 20);
    EXPECT_EQ(stream->ReadByte(), 0x12);
    // The word begins at offset 1, so typed reads can't rely on aligned positions.
    EXPECT_EQ(stream->ReadWord(), 0x3456);
    EXPECT_EQ(stream->ReadDword(), 0x789ABCDEu);
    EXPECT_EQ(stream->ReadDouble(), 1.5);
    // Zero-filled and longer than the text, so the five bytes read are followed by a terminator
    // for the string comparison.
    char text[8] = {};
    EXPECT_EQ(stream->Read(text, 5), 5);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(stream->Tell(), 20);

    // At the end: no bytes, and the typed reads' end values.
    EXPECT_EQ(stream->Read(text, 4), 0);
    EXPECT_EQ(stream->ReadWord(), kind.wordAtEnd);
    EXPECT_EQ(stream->ReadDword(), kind.dwordAtEnd);
    EXPECT_EQ(stream->ReadByte(), kind.byteAtEnd);
    EXPECT_EQ(stream->ReadDouble(), kind.doubleAtEnd);
    // Reads that find nothing leave the position at 20.
    EXPECT_EQ(stream->Tell(), 20);

    // Seeking from the start and from the position; a read across the end
    // gives what is there.
    EXPECT_EQ(stream->Seek(1, 0), 1);
    EXPECT_EQ(stream->ReadWord(), 0x3456);
    // The word read ended at 3, so two back is 1, and 14 further is 15, where the text starts.
    EXPECT_EQ(stream->Seek(-2, 1), 1);
    EXPECT_EQ(stream->Seek(14, 1), 15);
    char tail[100] = {};
    EXPECT_EQ(stream->Read(tail, sizeof(tail)), 5);
    EXPECT_STREQ(tail, "hello");

    // Positions beyond 4 GiB are kept whole.
    const std::int64_t far = (std::int64_t{5} << 30) + 1;
    EXPECT_EQ(stream->Seek(far, 0), far);
    EXPECT_EQ(stream->Tell(), far);
    EXPECT_EQ(stream->Read(tail, 1), 0);
  }
}

TEST(StreamTest, EveryStreamReadsAHalfValueAtTheEnd) {
  for (const StreamKind& kind : Kinds()) {
    const auto path = MakeTempDir("half") / "half.bin";
    Bytes bytes = {0x34};
    auto stream = kind.makeReader(bytes, path);
    // The single byte becomes the low half. The missing high half is 0xFF for the C runtime stream
    // and 0 for the others, and the position moves by the one byte that was there.
    EXPECT_EQ(stream->ReadWord(), kind.halfWord) << kind.name;
    EXPECT_EQ(stream->Tell(), 1) << kind.name;
  }
}

TEST(StreamTest, FailedOpensGiveInvalidStreams) {
  const auto missing = (MakeTempDir("missing") / "none.bin").string();
  CWin32FileStream handleStream(missing, 0);
  // The two file classes mark a failed open differently: -1 here, but 0 for the C runtime stream,
  // where the later test accepts just handles above 0. Reads and writes on either are harmless
  // calls that report 0 bytes.
  EXPECT_EQ(handleStream.GetHandle(), -1);
  char buffer[4];
  EXPECT_EQ(handleStream.Read(buffer, 4), 0);
  EXPECT_EQ(handleStream.ReadDouble(), 0.0);
  EXPECT_EQ(handleStream.WriteDword(1), 0);
  EXPECT_EQ(CWin32FileStream(missing, 5).GetHandle(), -1);  // modes other than 0 and 1

  CCrtFileStream crtStream(missing, kFdRead);
  EXPECT_EQ(crtStream.GetHandle(), 0);
  EXPECT_EQ(crtStream.Read(buffer, 4), 0);
  EXPECT_EQ(crtStream.ReadWord(), 0xFFFF);
  EXPECT_EQ(crtStream.WriteByte(1), 0);
  EXPECT_EQ(crtStream.GetSize(), -1);
}

TEST(StreamTest, CrtStreamReadsAndWritesOneFileByWidePath) {
  const auto dir = MakeTempDir("crt");
  // The accented letters check that a UTF-16 path reaches the file system correctly.
  const std::u16string path = dir.u16string() + u"/r\u00e9sum\u00e9.bin";
  CCrtFileStream stream(path, kFdReadWrite);
  ASSERT_GT(stream.GetHandle(), 0);
  EXPECT_EQ(stream.WriteDword(0xA1B2C3D4u), 4);
  EXPECT_EQ(stream.GetSize(), 4);
  // The write left the position at 4, so it must go back to 0 before the value can be read.
  EXPECT_EQ(stream.Seek(0, 0), 0);
  EXPECT_EQ(stream.ReadDword(), 0xA1B2C3D4u);
  EXPECT_EQ(stream.WriteWord(0x0102), 2);  // writing after reading
  EXPECT_EQ(stream.Seek(0, 2), 6);
  // Origin 2 adds a signed offset here, so -2 lands two bytes before the end. The memory stream
  // subtracts the offset instead.
  EXPECT_EQ(stream.Seek(-2, 2), 4);
  EXPECT_EQ(stream.ReadWord(), 0x0102);
}

TEST(MemoryStreamTest, GrowsByItsStepAndReportsWrittenBytes) {
  CMemoryStream empty(nullptr, 0);
  EXPECT_EQ(empty.WriteDword(0x11223344u), 4);
  EXPECT_EQ(empty.GetSize(), 8);  // growth step 0: size + 0 + 8
  void* block = nullptr;
  // GetBuffer returns the bytes written, 4, while GetSize gives the 8 bytes allocated.
  EXPECT_EQ(empty.GetBuffer(&block), 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<std::uint8_t*>(block)[0], 0x44);

  CMemoryStream small(nullptr, 4);  // growth step 3
  EXPECT_EQ(small.Write("abcde", 5), 5);
  // 4 old bytes + 5 written + step 3 = 12. The capped case below follows the same sum: 100 + 2 + 8
  // = 110.
  EXPECT_EQ(small.GetSize(), 12);

  CMemoryStream capped(nullptr, 100);  // growth step at most 8
  capped.Seek(99, 0);
  EXPECT_EQ(capped.Write("xy", 2), 2);
  EXPECT_EQ(capped.GetSize(), 110);
}

TEST(MemoryStreamTest, SeekFromTheEndCountsBack) {
  CMemoryStream stream(nullptr, 10);
  // The offset is subtracted from the size, 10 - 2 = 8.
  EXPECT_EQ(stream.Seek(2, 2), 8);
  EXPECT_EQ(stream.Tell(), 8);
  EXPECT_EQ(stream.Seek(3, 9), 8);  // an unknown origin leaves the position
  // Negative positions are refused.
  EXPECT_EQ(stream.Seek(-1, 0), -1);
  // 10 - 11 and, on the next line, 8 - 9 both give -1. A refused seek returns -1 and leaves the
  // position at 8.
  EXPECT_EQ(stream.Seek(11, 2), -1);
  EXPECT_EQ(stream.Seek(-9, 1), -1);
  EXPECT_EQ(stream.Tell(), 8);
}

TEST(MemoryStreamTest, ReadsStopAtTheEndOfTheBlock) {
  Bytes bytes = {0x80, 0x01, 0x02};
  CMemoryStream stream(bytes.data(), 3);
  EXPECT_EQ(stream.ReadWord(), 0x0180);
  EXPECT_EQ(stream.ReadDword(), 0x02u);  // one byte left, the rest 0
  // The position advances by the one byte available, not by the four requested.
  EXPECT_EQ(stream.Tell(), 3);
  EXPECT_EQ(stream.ReadDouble(), 0.0);
  EXPECT_EQ(stream.Tell(), 3);
}

TEST(MemoryStreamTest, CallerBlockIsNeverGrownOrOverrun) {
  // The stream is told of 8 bytes out of 16, so the second half shows any write beyond the block.
  Bytes bytes(16, 0xEE);
  CMemoryStream stream(bytes.data(), 8);
  EXPECT_EQ(stream.Write("0123456789", 10), 8);  // cut at the block's end
  EXPECT_EQ(stream.WriteByte(1), 0);
  EXPECT_EQ(stream.GetSize(), 8);
  EXPECT_EQ(stream.Seek(6, 0), 6);
  // Write stores as much as fits, but a typed write is all or nothing. Four bytes do not fit at 6
  // of 8, and the position stays there, as the word stored next at 6 and 7 proves.
  EXPECT_EQ(stream.WriteDword(0x01020304u), 0);  // does not fit: nothing stored
  EXPECT_EQ(stream.WriteWord(0x0A0B), 2);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{'0', '1', '2', '3', '4', '5', 0x0B, 0x0A}));
  for (std::size_t i = 8; i < bytes.size(); ++i) {
    EXPECT_EQ(bytes[i], 0xEE) << i;
  }
}

TEST(MemoryStreamTest, WriteAfterSeekPastTheEndGrowsToReachIt) {
  CMemoryStream stream(nullptr, 0);
  EXPECT_EQ(stream.Seek(100, 0), 100);
  EXPECT_EQ(stream.WriteDword(0xCAFEBABEu), 4);
  EXPECT_GE(stream.GetSize(), 104);
  EXPECT_EQ(stream.Write("zz", 2), 2);
  void* block = nullptr;
  // The skipped 100 bytes count as written: 100 + 4 + 2 = 106. They must read as zeros, so growth
  // may not expose uninitialised memory.
  EXPECT_EQ(stream.GetBuffer(&block), 106);
  const auto* p = static_cast<const std::uint8_t*>(block);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(p[i], 0) << i;
  }
  EXPECT_EQ(p[100], 0xBE);
  EXPECT_EQ(p[103], 0xCA);
  EXPECT_EQ(p[105], 'z');
}

}  // namespace
