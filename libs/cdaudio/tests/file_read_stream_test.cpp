// The read-only file stream the WMA reader takes its source through.

#include "libs/cdaudio/file_read_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;

// Owns one raw stream reference and a temporary folder. A test that takes further references has
// to give them back, because TearDown expects its own Release to be the last.
class FileReadStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("file-stream");
    stream = CFileReadStream::Create();
    ASSERT_NE(stream, nullptr);
  }
  void TearDown() override {
    // gtest runs TearDown even when an assert in SetUp failed, so the stream may still be null
    // here.
    if (stream) {
      EXPECT_EQ(stream->Release(), 0u);
    }
    std::filesystem::remove_all(dir);
  }
  std::string ReadBytes(ULONG size) {
    std::string data(size, '\0');
    ULONG done = 0;
    EXPECT_EQ(stream->Read(data.data(), size, &done), S_OK);
    // A read that reaches the end of the file still answers S_OK, with fewer bytes in `done`; the
    // string is cut to that count, without the zero padding.
    data.resize(done);
    return data;
  }
  std::filesystem::path dir;
  CFileReadStream* stream = nullptr;
};

TEST_F(FileReadStreamTest, OpensOnlyExistingRegularFiles) {
  // Win32 error 2 is "file not found", so a missing file can be told from a path that exists but
  // is no regular file, which gives E_FAIL.
  EXPECT_EQ(stream->Open((dir / "missing.wma").string()), HRESULT_FROM_WIN32(2));
  EXPECT_EQ(stream->Open(dir.string()), E_FAIL);  // a folder
  EXPECT_EQ(stream->Open("/dev/null"), E_FAIL);   // a device
  // The temporary stream is destroyed at the end of the statement, so the ten bytes are written
  // and the file closed before Open.
  std::ofstream(dir / "a.wma") << "0123456789";
  EXPECT_EQ(stream->Open((dir / "a.wma").string()), S_OK);
  STATSTG stat;
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, 10u);
  // Only a call with STATFLAG_NONAME is answered; flag 0 would ask for the name as well and is
  // refused.
  EXPECT_EQ(stream->Stat(&stat, 0), E_INVALIDARG);
  EXPECT_EQ(stream->Stat(nullptr, STATFLAG_NONAME), E_INVALIDARG);
  EXPECT_EQ(stream->Write("x", 1, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream->SetSize(3), E_NOTIMPL);
}

TEST_F(FileReadStreamTest, ReleaseAnswersZeroOnlyWhenFreed) {
  EXPECT_EQ(stream->AddRef(), 2u);
  // While references remain, Release answers the marker 0xBAD and not the real count, so callers
  // may only test the result for zero.
  EXPECT_EQ(stream->Release(), 0xBADu);
  IStream* asStream = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_OF<IStream>(), reinterpret_cast<void**>(&asStream)), S_OK);
  EXPECT_EQ(asStream->Release(), 0xBADu);
  // Starts non-null so that the check below proves a failed query clears the pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(stream->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(FileReadStreamTest, SeeksByEachOriginWithSixtyFourBitMoves) {
  const std::filesystem::path big = dir / "big.wma";
  // Just over 5 GiB, so positions need more than 32 bits. The file is made with ftruncate, and the
  // parts not written below read as zeros without taking disk space.
  const std::uint64_t size = (5ull << 30) + 6;
  {
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse
    ASSERT_EQ(::pwrite(fd, "HEAD", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "FAR", 3, static_cast<off_t>(4ull << 30)), 3);
    ASSERT_EQ(::pwrite(fd, "END!", 4, static_cast<off_t>(size - 4)), 4);
    ::close(fd);
  }
  ASSERT_EQ(stream->Open(big.string()), S_OK);
  std::uint64_t at = 0;
  EXPECT_EQ(ReadBytes(4), "HEAD");
  // A move past 4 GiB keeps its high bits: the spot at 4 GiB, not at 0.
  ASSERT_EQ(stream->Seek(static_cast<std::int64_t>(4ull << 30), STREAM_SEEK_SET, &at), S_OK);
  EXPECT_EQ(at, 4ull << 30);
  EXPECT_EQ(ReadBytes(3), "FAR");
  ASSERT_EQ(stream->Seek(-4, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at, size - 4);
  // Asks for 100 bytes with four left, which also leaves the position at the very end for the
  // relative move that follows.
  EXPECT_EQ(ReadBytes(100), "END!");
  // From the end at 5 GiB + 6, moving back 1 GiB + 7 lands at 4 GiB - 1, one byte before "FAR".
  ASSERT_EQ(stream->Seek(-(static_cast<std::int64_t>(1ull << 30) + 7), STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at, (4ull << 30) - 1);
  // The length is given because the expected text begins with a zero byte, which would end an
  // ordinary C string.
  EXPECT_EQ(ReadBytes(4), std::string("\0FAR", 4));
  // The three origins are 0, 1 and 2, so 3 is the first unknown one.
  EXPECT_EQ(stream->Seek(0, 3, &at), E_INVALIDARG);
  EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, nullptr), E_INVALIDARG);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, size);
}

}  // namespace
