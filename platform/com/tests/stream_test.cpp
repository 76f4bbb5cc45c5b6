/*
 * Exercises the in-memory IStream. One test drives a single stream through write, stat, seek, read
 * and resize, so each check relies on the position and size left by the step before; the other
 * checks the limit given at creation.
 */
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/com_ptr.h"

namespace {

TEST(MemoryStreamTest, WritesReadsSeeksAndSizes) {
  CComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream(&stream.p), S_OK);
  ULONG done = 0;
  ASSERT_EQ(stream->Write("abcdef", 6, &done), S_OK);
  EXPECT_EQ(done, 6u);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, 6u);

  std::uint64_t position = 99;
  ASSERT_EQ(stream->Seek(2, STREAM_SEEK_SET, &position), S_OK);
  EXPECT_EQ(position, 2u);
  char buffer[8] = {};
  ASSERT_EQ(stream->Read(buffer, 8, &done), S_OK);
  // Position 2 of 6 leaves 4 bytes: a short read still succeeds.
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::memcmp(buffer, "cdef", 4), 0);
  // At the end a read gives nothing and still succeeds.
  ASSERT_EQ(stream->Read(buffer, 8, &done), S_OK);
  EXPECT_EQ(done, 0u);
  // Seven back from the end of six bytes would be position -1.
  EXPECT_NE(stream->Seek(-7, STREAM_SEEK_END, nullptr), S_OK);

  // Growing fills with zeros; the block is reachable directly.
  ASSERT_EQ(stream->SetSize(10), S_OK);
  CComPtr<IMemoryStreamBlock> block;
  ASSERT_EQ(stream->QueryInterface(IID_OF<IMemoryStreamBlock>(), reinterpret_cast<void**>(&block.p)), S_OK);
  ASSERT_EQ(block->Size(), 10u);
  EXPECT_EQ(block->Data()[0], 'a');
  EXPECT_EQ(block->Data()[9], 0);
}

TEST(MemoryStreamTest, RefusesSizesAboveItsLimit) {
  CComPtr<IStream> stream;
  ASSERT_EQ(CreateMemoryStream(&stream.p, 16), S_OK);
  EXPECT_EQ(stream->SetSize(17), STG_E_MEDIUMFULL);
  ULONG done = 1;
  EXPECT_EQ(stream->Write("0123456789abcdefg", 17, &done), STG_E_MEDIUMFULL);
  // A refused write stores nothing, so the count goes from 1 to 0.
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(stream->SetSize(16), S_OK);
}

}  // namespace
