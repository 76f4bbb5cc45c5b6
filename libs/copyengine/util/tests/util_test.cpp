// The copy utilities: the blocking queue (order across the wrap, several
// producers and consumers, close), the ring list, the heap helpers and the
// language rows.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include "libs/copyengine/util/bounded_queue.h"
#include "libs/copyengine/util/heap_text.h"
#include "libs/copyengine/util/language_codes.h"
#include "libs/copyengine/util/ring_list.h"

namespace {

// Turns a number into a pointer that is stored and compared but not dereferenced. The tests number
// items from 1, because 0 would become nullptr, the queue's end marker.
void* Item(std::uintptr_t n) { return reinterpret_cast<void*>(n); }
std::uintptr_t Number(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The longest a test waits for a background thread before it reports a failure.
constexpr auto kBound = std::chrono::seconds(20);

TEST(BoundedQueue, KeepsOrderAcrossTheWrap) {
  CBoundedQueue queue(3);
  std::uintptr_t next = 1, expected = 1;
  for (int round = 0; round < 10; ++round) {
    // Two items per round in three slots make the indexes wrap at changing places: the first round
    // writes slots 0 and 1, the second 2 and 0, the third 1 and 2.
    ASSERT_TRUE(queue.Push(Item(next++)));
    ASSERT_TRUE(queue.Push(Item(next++)));
    EXPECT_EQ(Number(queue.Pop()), expected++);
    EXPECT_EQ(Number(queue.Pop()), expected++);
  }
  EXPECT_EQ(queue.Count(), 0u);
}

TEST(BoundedQueue, FullPushWaitsForPopAndEmptyPopForPush) {
  CBoundedQueue queue(2);
  ASSERT_TRUE(queue.Push(Item(1)));
  ASSERT_TRUE(queue.Push(Item(2)));
  auto third = std::async(std::launch::async, [&] { return queue.Push(Item(3)); });
  // Holds whether or not the third push has started: with both slots taken it can only wait, so
  // the count stays 2.
  EXPECT_EQ(queue.Count(), 2u);
  EXPECT_EQ(Number(queue.Pop()), 1u);
  ASSERT_EQ(third.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(third.get());
  EXPECT_EQ(Number(queue.Pop()), 2u);
  EXPECT_EQ(Number(queue.Pop()), 3u);

  auto popped = std::async(std::launch::async, [&] { return Number(queue.Pop()); });
  // The pop may begin before or after this push; either order must deliver 4.
  ASSERT_TRUE(queue.Push(Item(4)));
  ASSERT_EQ(popped.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(popped.get(), 4u);
}

TEST(BoundedQueue, TwoProducersTwoConsumersHandOverEveryItemOnce) {
  constexpr std::uintptr_t kItems = 100000;
  CBoundedQueue queue(16);
  auto producer = [&](std::uintptr_t from) {
    // Starting from 0 gives the odd numbers 1 to 99999 and from 1 the even numbers 2 to 100000, so
    // the two producers push each number once between them.
    for (std::uintptr_t i = from; i < kItems; i += 2) queue.Push(Item(i + 1));
  };
  std::vector<std::uint8_t> seen(kItems + 1, 0);
  std::mutex seenLock;
  std::atomic<std::uintptr_t> taken{0};
  auto consumer = [&] {
    // Each consumer collects privately and merges under seenLock at the end, so the test's own
    // lock does not serialise the pops being tested.
    std::vector<std::uintptr_t> mine;
    while (void* item = queue.Pop()) {
      mine.push_back(Number(item));
      // fetch_add returns the old value, so just one consumer sees 99999 + 1 equal kItems. Its
      // Close wakes the other one, which may be waiting on an empty queue.
      if (taken.fetch_add(1) + 1 == kItems) queue.Close();
    }
    std::lock_guard<std::mutex> lock(seenLock);
    for (std::uintptr_t n : mine) ++seen[n];
  };
  auto c1 = std::async(std::launch::async, consumer);
  auto c2 = std::async(std::launch::async, consumer);
  auto p1 = std::async(std::launch::async, producer, 0);
  auto p2 = std::async(std::launch::async, producer, 1);
  for (auto* f : {&p1, &p2}) ASSERT_EQ(f->wait_for(kBound), std::future_status::ready);
  ASSERT_EQ(c1.wait_for(kBound), std::future_status::ready);
  ASSERT_EQ(c2.wait_for(kBound), std::future_status::ready);
  // A 0 here means a lost item and a 2 means one handed out twice.
  for (std::uintptr_t n = 1; n <= kItems; ++n) ASSERT_EQ(seen[n], 1) << n;
}

TEST(BoundedQueue, CloseReleasesABlockedProducerAndConsumer) {
  CBoundedQueue full(1);
  ASSERT_TRUE(full.Push(Item(1)));
  auto blockedPush = std::async(std::launch::async, [&] { return full.Push(Item(2)); });
  CBoundedQueue empty(1);
  auto blockedPop = std::async(std::launch::async, [&] { return empty.Pop(); });
  // The close may come before or after the two threads start to wait. The results are the same,
  // because the one slot stays taken and the other queue stays empty.
  full.Close();
  empty.Close();
  ASSERT_EQ(blockedPush.wait_for(kBound), std::future_status::ready);
  ASSERT_EQ(blockedPop.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(blockedPush.get());
  EXPECT_EQ(blockedPop.get(), nullptr);
  // What was stored before the close still comes out, then the end marker.
  EXPECT_EQ(Number(full.Pop()), 1u);
  EXPECT_EQ(full.Pop(), nullptr);
  EXPECT_FALSE(full.Push(Item(3)));
}

// Counts its living instances through the shared integer, which shows whether the list really
// deletes its items through the virtual destructor.
struct CountedItem : CQueueItem {
  explicit CountedItem(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedItem() override { --*alive_; }
  int* alive_;
};

TEST(RingList, WalksAppendsAndOwnsItsItems) {
  int alive = 0;
  {
    CRingList list;
    EXPECT_EQ(list.Append(nullptr), -1);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    auto* a = new CountedItem(&alive);
    auto* b = new CountedItem(&alive);
    auto* c = new CountedItem(&alive);
    EXPECT_EQ(list.Append(a), 0);
    EXPECT_EQ(list.Append(b), 0);
    EXPECT_EQ(list.Append(c), 0);
    EXPECT_EQ(list.First(), a);
    EXPECT_EQ(list.Next(), b);
    EXPECT_EQ(list.Next(), c);
    EXPECT_EQ(list.Next(), nullptr);  // would be the first again
    // The current item is still the last: an append goes after it.
    auto* d = new CountedItem(&alive);
    EXPECT_EQ(list.Append(d), 0);
    EXPECT_EQ(list.First(), a);
    // First moved to a, so these two steps reach b and c and the next one must reach d.
    list.Next();
    list.Next();
    EXPECT_EQ(list.Next(), d);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.RemoveAll(), 0);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(list.First(), nullptr);
    // Left in the list on purpose: the destructor at the end of the block must delete it for alive
    // to return to 0.
    list.Append(new CountedItem(&alive));
  }
  EXPECT_EQ(alive, 0);
}

TEST(HeapHelpers, ZeroFilledAndGrownWithZeros) {
  auto* block = static_cast<unsigned char*>(HeapAllocZero(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0);
  // The pattern separates old bytes from new ones: byte 15 must survive the growth, and bytes 16
  // to 4095 must be zero.
  std::memset(block, 0xAB, 16);
  block = static_cast<unsigned char*>(HeapReAllocZero(block, 4096));
  EXPECT_EQ(block[15], 0xAB);
  for (int i = 16; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(HeapBlockSize(block), 4096u);
  // A size this close to the top of size_t must throw. The old block stays valid, and the next
  // line frees it.
  EXPECT_THROW(HeapReAllocZero(block, SIZE_MAX - 4), std::bad_alloc);
  EXPECT_TRUE(HeapFreeSafe(block));
  EXPECT_FALSE(HeapFreeSafe(nullptr));

  EXPECT_EQ(WideToAnsi(nullptr), nullptr);
  // U+00FC takes the two bytes C3 BC in UTF-8 and U+00DF takes C3 9F.
  char* text = WideToAnsi(u"Gr\u00FC\u00DFe");
  ASSERT_NE(text, nullptr);
  // The literal is split before the e, which is also a hexadecimal digit and would otherwise join
  // the \x9F escape.
  EXPECT_STREQ(text, "Gr\xC3\xBC\xC3\x9F" "e");
  HeapFreeSafe(text);
}

// Packs the letters as the lookup expects them, with the first in the high byte.
constexpr std::uint16_t Lang(char a, char b) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(a) << 8) | static_cast<unsigned char>(b));
}

TEST(LanguageCodes, FirstRowOfEachLanguageAnswers) {
  struct Row {
    const char* code;
    std::uint32_t id;
  };
  // The expected identifiers are written out again here, so a changed table row shows up as a
  // mismatch.
  const Row rows[] = {
      {"af", 0x0436}, {"ar", 0x3801}, {"az", 0x082C}, {"be", 0x0423}, {"bg", 0x0402},  {"ca", 0x0403},
      {"cs", 0x0405}, {"da", 0x0406}, {"de", 0x0C07}, {"el", 0x0408}, {"en", 0x0409},  {"es", 0x2C0A},
      {"et", 0x0425}, {"eu", 0x042D}, {"fa", 0x0429}, {"fi", 0x040B}, {"fo", 0x0438},  {"fr", 0x040C},
      {"hi", 0x0439}, {"hy", 0x042B}, {"hr", 0x041A}, {"hu", 0x1000E}, {"in", 0x0421}, {"is", 0x040F},
      {"it", 0x0810}, {"iw", 0x040D}, {"ja", 0x0411}, {"ka", 0x0437}, {"kk", 0x043F},  {"ko", 0x0412},
      {"lt", 0x0427}, {"lv", 0x0426}, {"mk", 0x042F}, {"mr", 0x044E}, {"ms", 0x083E},  {"nl", 0x0813},
      {"no", 0x0814}, {"pl", 0x0415}, {"pt", 0x0416}, {"ro", 0x0418}, {"ru", 0x0419},  {"sa", 0x044F},
      {"sk", 0x041B}, {"sl", 0x0424}, {"sq", 0x041C}, {"sr", 0x0C1A}, {"sv", 0x081D},  {"sw", 0x0441},
      {"ta", 0x0449}, {"th", 0x041E}, {"tr", 0x041F}, {"tt", 0x0444}, {"uk", 0x0422},  {"ur", 0x0420},
      {"uz", 0x0443}, {"vi", 0x042A}, {"zh", 0x20804},
  };
  EXPECT_EQ(std::size(rows), 57u);
  for (const Row& row : rows) {
    // Starts from a value that no row holds, so an identifier left unwritten is noticed.
    std::uint32_t id = 1;
    EXPECT_TRUE(LanguageCodeToLangId(Lang(row.code[0], row.code[1]), &id)) << row.code;
    EXPECT_EQ(id, row.id) << row.code;
  }
  // "EN" checks that upper case is not folded. The 7 must be replaced by 0 even though the lookup
  // fails.
  for (const char* unknown : {"xx", "EN", "zz"}) {
    std::uint32_t id = 7;
    EXPECT_FALSE(LanguageCodeToLangId(Lang(unknown[0], unknown[1]), &id)) << unknown;
    EXPECT_EQ(id, 0u);
  }
}

}  // namespace
