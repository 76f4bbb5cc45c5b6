// The task allocator: blocks written whole and freed; a zero-byte request
// still gives a block of its own; null frees nothing.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/task_memory.h"

namespace {

TEST(TaskMemoryTest, BlocksAreWritableDistinctAndFreed) {
  auto* first = static_cast<unsigned char*>(CoTaskMemAlloc(4096));
  auto* second = static_cast<unsigned char*>(CoTaskMemAlloc(4096));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::memset(first, 0xA5, 4096);
  std::memset(second, 0x5A, 4096);
  EXPECT_EQ(first[4095], 0xA5);
  EXPECT_EQ(second[0], 0x5A);
  CoTaskMemFree(first);
  CoTaskMemFree(second);

  void* empty = CoTaskMemAlloc(0);
  void* other = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  EXPECT_NE(empty, other);
  CoTaskMemFree(empty);
  CoTaskMemFree(other);
  CoTaskMemFree(nullptr);
}

}  // namespace
