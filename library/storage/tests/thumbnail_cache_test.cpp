// Thumbnail files and caches: the on-disk layout, ids, deletions and
// rewrites, compaction, the state, damaged files, locking, the library's
// two payloads, and the thumbnail request queues.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "library/storage/tests/storage_test_support.h"
#include "library/storage/thumb_request_queues.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_file.h"
#include "library/storage/thumbnail_payloads.h"
#include "platform/win/sync.h"
#include "testing/file_size_limit.h"
#include "testing/test_support.h"

using storage_test::Bytes;
namespace fs = std::filesystem;

namespace {

// A payload of raw bytes; Load answers 1 + the bytes read.
class CBytesPayload : public CThumbnailPayload {
 public:
  CBytesPayload() = default;
  explicit CBytesPayload(std::string text) : m_bytes(std::move(text)) {}
  int Load(CStream& stream) override {
    // Takes what is left between the position and the end of the stream, so the text comes back
    // right only if the stream ends where this payload ends.
    m_bytes.assign(static_cast<std::size_t>(stream.GetSize() - stream.Tell()), '\0');
    const std::int64_t got = stream.Read(m_bytes.data(), static_cast<std::int64_t>(m_bytes.size()));
    // A failed read may give a negative number; it counts as no bytes.
    m_bytes.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    // The 1 keeps an empty payload (1) apart from 0, the answer for an entry that is not there.
    // "xy" gives 3.
    return 1 + static_cast<int>(m_bytes.size());
  }
  std::int64_t Save(CStream& stream) override {
    return stream.Write(m_bytes.data(), static_cast<std::int64_t>(m_bytes.size()));
  }
  std::string m_bytes;
};

// Reads a little-endian 32-bit number. The top byte is shifted as unsigned, so that a byte of 0x80
// or more does not shift into the sign of an int; four bytes of 0xFF give -1.
std::int32_t I32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                   (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

std::string Get(CThumbnailCache& cache, int id, int* result = nullptr) {
  CBytesPayload payload;
  const int r = cache.Get(id, payload);
  if (result != nullptr) *result = r;
  return r > 0 ? payload.m_bytes : std::string("<none>");
}


// Makes an image whose bytes depend on both row and position, so swapped or shifted rows show in a
// comparison: byte 1 of row 2 is 7 + 26 = 33. x counts bytes, not pixels, and rows advance by the
// pitch, which may be larger than the bytes used.
std::unique_ptr<CImageBuffer> Gradient(int width, int height, int bits) {
  auto image = std::make_unique<CImageBuffer>(width, height, bits);
  BYTE* row = image->GetBits();
  for (int y = 0; y < height; ++y, row += image->GetPitch()) {
    for (std::int64_t x = 0; x < image->GetRowBytes(); ++x) row[x] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
  }
  return image;
}

}  // namespace

TEST(ThumbnailFile, NewFileLayoutAndIndexOnClose) {
  const fs::path folder = corvala::testing::MakeTempDir("tlb");
  const std::string base = (folder / "set").string();
  {
    // The block ends the life of the file object, and the closing at its end writes the used count
    // and the index. The checks after it read the finished file.
    CThumbnailFile file(base, 0, false, 16, false);
    CBytesPayload a("hello"), b("xy");
    EXPECT_EQ(file.Append(a), 0);
    EXPECT_EQ(file.Append(b), 1);
    const auto before = corvala::testing::ReadFileBytes(base + ".tlb");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(before.data())), kThumbnailFileHeader);
    // The used count and the index are not on disk before the close.
    EXPECT_TRUE(before.size() < 260 || I32At(before, 256) == 0);
  }
  const auto bytes = corvala::testing::ReadFileBytes(base + ".tlb");
  // The header block (256), the used count (4), 16 index entries of 12 bytes and the 7 payload
  // bytes make 459. The index has its full size from the start, although only two entries are
  // used.
  ASSERT_EQ(bytes.size(), 260u + 16 * 12 + 7);
  EXPECT_EQ(I32At(bytes, 256), 2);
  // An entry is offset, size and a deleted flag. The first payload starts right after the index at
  // 452 with size 5, so the second starts at 457.
  EXPECT_EQ(I32At(bytes, 260), 260 + 16 * 12);
  EXPECT_EQ(I32At(bytes, 264), 5);
  EXPECT_EQ(I32At(bytes, 268), 0);
  EXPECT_EQ(I32At(bytes, 272), 260 + 16 * 12 + 5);
  EXPECT_EQ(std::string(bytes.begin() + 452, bytes.end()), "helloxy");
  CThumbnailFile again(base, 0, false, 16, false);
  CBytesPayload back;
  // The answer is that of the payload's Load: 1 + 2 bytes.
  EXPECT_EQ(again.Read(1, back, true), 3);
  EXPECT_EQ(back.m_bytes, "xy");
  // Entry 2 is at the used count, so it does not exist even though the index has room for it.
  EXPECT_EQ(again.Read(2, back, true), 0);
}

TEST(ThumbnailFile, ReadOnlyFilesUseTheCompactIndex) {
  const fs::path folder = corvala::testing::MakeTempDir("compact");
  Bytes file;
  // Here an index entry is only a 4-byte offset. Four entries end at 260 + 16 = 276, which is
  // where the first one points.
  file.Text(kThumbnailFileHeader, 256).I32(1).I32(260 + 4 * 4).Zeros(12).Text("abc", 3);
  std::ofstream((folder / "icons.tlb").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data.data()), static_cast<std::streamsize>(file.size()));
  CThumbnailFile icons((folder / "icons").string(), 0, false, 4, true);
  EXPECT_EQ(icons.GetEntryBytes(), 4);
  CBytesPayload payload;
  EXPECT_EQ(icons.Read(0, payload, true), 4);
  EXPECT_EQ(payload.m_bytes, "abc");
  CBytesPayload more("x");
  // A file opened read-only takes no payloads and answers -1.
  EXPECT_EQ(icons.Append(more), -1);
}

TEST(ThumbnailCache, IdsNameFileAndSlot) {
  const fs::path folder = corvala::testing::MakeTempDir("ids");
  // With 9 bits for the slot, a file holds 512 payloads and an id is file number * 512 + slot.
  CThumbnailCache cache((folder / "Thumbnail").string(), true, true, 9, false);
  int result = 0;
  // 1536 is 3 * 512, so this looks for slot 0 of file 3. The read finds nothing, yet it leaves the
  // file there.
  EXPECT_EQ(Get(cache, 1536, &result), "<none>");
  EXPECT_EQ(result, 0);
  const fs::path third = folder / "Thumbnail" / "thumb00003.tlb";
  ASSERT_TRUE(fs::exists(third));
  cache.Flush();
  // Only the header block was written: with no payload there is no used count or index to store.
  EXPECT_EQ(fs::file_size(third), 256u);
  // A negative id names no file, so the answer is -1 and not the 0 of an empty slot.
  Get(cache, -1, &result);
  EXPECT_EQ(result, -1);

  CBytesPayload one("one"), two("two");
  EXPECT_EQ(cache.Put(one), 0);
  EXPECT_EQ(cache.Put(two), 1);
  EXPECT_EQ(Get(cache, 1), "two");
  Get(cache, 2, &result);
  EXPECT_EQ(result, 0);  // at the used count
  // A deletion lowers the total count but frees no id; 1 still leads to "two".
  cache.Delete(0);
  Get(cache, 0, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cache.GetTotalCount(), 1);
  cache.Close();
  // The state file holds the total count and the file count.
  const auto state = corvala::testing::ReadFileBytes(folder / "Thumbnail" / "thumb.cfg");
  // Two payloads less one deleted give the total 1. The file count is 1 as well, so the file 3
  // left by the first read is not counted.
  EXPECT_EQ(state, (Bytes().I32(1).I32(1).data));
  CThumbnailCache reopened((folder / "Thumbnail").string(), true, true, 9, false);
  EXPECT_EQ(reopened.GetTotalCount(), 1);
  EXPECT_EQ(Get(reopened, 1), "two");
}

// Reads that move between files (which keep files open) see every change
// the cache makes: deletions, new payloads and removed files.
TEST(ThumbnailCache, ReadsMovingBetweenFilesSeeEveryChange) {
  const fs::path folder = corvala::testing::MakeTempDir("moving");
  // One bit for the slot means two payloads a file: ids 0 and 1 are in file 0, id 6 is in file 3.
  // Seven payloads need four files.
  CThumbnailCache cache((folder / "Thumbnail").string(), true, true, 1, false);
  std::vector<std::string> texts;
  for (int i = 0; i < 7; ++i) {
    texts.push_back("payload " + std::to_string(i));
    CBytesPayload payload(texts.back());
    ASSERT_EQ(cache.Put(payload), i);
  }
  ASSERT_EQ(cache.GetFileCount(), 4);
  // Each id lies in a different file from the one before it, so each read has to change files, and
  // the later ones return to files read earlier.
  const int order[] = {0, 6, 3, 1, 5, 2, 4, 0, 6, 2};
  for (int id : order) EXPECT_EQ(Get(cache, id), texts[static_cast<std::size_t>(id)]) << id;
  // A deletion in a file that the reads left open.
  cache.Delete(2);
  int result = 0;
  EXPECT_EQ(Get(cache, 2, &result), "<none>");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Get(cache, 3), texts[3]);
  // A new payload in the last file, read back between reads of others.
  CBytesPayload added("added");
  // Id 7 is the free slot 1 of file 3, so the payload goes into a file that already exists.
  ASSERT_EQ(cache.Put(added), 7);
  EXPECT_EQ(Get(cache, 0), texts[0]);
  EXPECT_EQ(Get(cache, 7), "added");
  EXPECT_EQ(Get(cache, 6), texts[6]);
  // File 0 emptied and removed by a compaction, after reads left it open.
  cache.Delete(0);
  cache.Delete(1);
  EXPECT_EQ(Get(cache, 5), texts[5]);
  // Ids 0 and 1 were all of file 0. The later files keep their numbers, or ids 3 to 7 would lead
  // to other payloads.
  cache.Compact();
  EXPECT_FALSE(fs::exists(folder / "Thumbnail" / "thumb00000.tlb"));
  EXPECT_EQ(Get(cache, 1, &result), "<none>");
  EXPECT_EQ(result, 0);
  for (int id : {3, 4, 5, 6, 7}) EXPECT_EQ(Get(cache, id), id == 7 ? "added" : texts[static_cast<std::size_t>(id)]);
  ASSERT_TRUE(cache.Flush());
  // A second cache, opened after the flush, has only the disk to go by, so it shows that the state
  // was written and not just held in memory.
  CThumbnailCache reader((folder / "Thumbnail").string(), true, true, 1, true);
  for (int id : {7, 3, 6, 4, 5}) EXPECT_EQ(Get(reader, id), id == 7 ? "added" : texts[static_cast<std::size_t>(id)]);
}

namespace {

// Waits until the files' times of last change lie far enough in the past
// for the cache to keep them open (it never keeps a file changed in the
// last moments).
void WaitUntilSettled(const std::vector<fs::path>& files) {
  // 400 ms in nanoseconds. It has to be longer than the time for which the cache regards a file as
  // freshly changed, or the tests below would not reach the case of a file kept open.
  constexpr long long kSettledNs = 400LL * 1000000LL;
  for (;;) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    bool settled = true;
    for (const fs::path& file : files) {
      // Uses the status change time (ctime), which moves with writes and renames, and compares it
      // with the same real-time clock. An ASSERT that fails here leaves only this helper, not the
      // test that called it.
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
      const long long changed = static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec;
      if (nowNs - changed < kSettledNs) settled = false;
    }
    // Each round looks at all the files again, so a file that changes during the wait starts its
    // time anew.
    if (settled) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// A file that reads left open and that another cache (another process, as
// far as the files tell) changes meanwhile is read anew: an index written
// in place, a payload appended and a file rewritten under its name by a
// compaction all show.
TEST(ThumbnailCache, AFileKeptOpenThatAnotherCacheChangesIsReadAnew) {
  const fs::path folder = corvala::testing::MakeTempDir("keptchanged");
  const std::string base = (folder / "Thumbnail").string();
  std::vector<std::string> texts;
  {
    // Four payloads a file: ids 0 to 3 in file 0, 4 to 7 in file 1, 8 and 9 in file 2. The writer
    // is closed at the end of the block, so the files are complete before the wait.
    CThumbnailCache writer(base, true, true, 2, false);
    for (int i = 0; i < 10; ++i) {
      texts.push_back("payload " + std::to_string(i));
      CBytesPayload payload(texts.back());
      ASSERT_EQ(writer.Put(payload), i);
    }
  }
  WaitUntilSettled({folder / "Thumbnail" / "thumb00000.tlb", folder / "Thumbnail" / "thumb00001.tlb",
                    folder / "Thumbnail" / "thumb00002.tlb"});
  CThumbnailCache reader(base, true, true, 2, true);
  // Every file read, each left open while the others are read; the reads
  // end in file 2, so files 0 and 1 are kept.
  for (int id : {0, 4, 8, 1, 5, 9}) EXPECT_EQ(Get(reader, id), texts[static_cast<std::size_t>(id)]) << id;
  // Makes a change through a cache of its own and flushes it, so the reader can learn of it only
  // from the files. The other cache is gone again when this returns.
  const auto change = [&](const std::function<void(CThumbnailCache&)>& work) {
    CThumbnailCache other(base, true, true, 2, false);
    work(other);
    ASSERT_TRUE(other.Flush());
  };
  int result = 0;
  // File 0: its index written in place.
  change([](CThumbnailCache& other) { other.Delete(1); });
  EXPECT_EQ(Get(reader, 1, &result), "<none>");
  EXPECT_EQ(result, 0);
  // File 2 (kept now): a payload appended.
  change([](CThumbnailCache& other) {
    CBytesPayload added("added");
    // Id 10 is slot 2 of file 2. The reader knew a used count of 2 for that file, so it finds the
    // payload only if it reads the count again.
    EXPECT_EQ(other.Put(added), 10);
  });
  EXPECT_EQ(Get(reader, 10), "added");
  // File 1 (kept all along): rewritten by a compaction and renamed over.
  change([](CThumbnailCache& other) {
    // Compaction drops the payload of id 4, which moves the ones behind it. The old file, still
    // open in the reader, would go on giving the old content after the rename.
    other.Delete(4);
    other.Compact();
  });
  EXPECT_EQ(Get(reader, 4, &result), "<none>");
  EXPECT_EQ(result, 0);
  // Ids 1 and 4 are the deleted ones; the rest must read unchanged from all three files.
  for (int id : {0, 2, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(Get(reader, id), texts[static_cast<std::size_t>(id)]) << id;
}

// The file the last read left open is the one another cache changes: a
// payload appended, a deletion written in place and a rewrite under its name
// all show at the next read, and reads between the changes (made without
// taking the mutex) give what the file holds.
TEST(ThumbnailCache, TheFileLeftOpenThatAnotherCacheChangesIsReadAnew) {
  const fs::path folder = corvala::testing::MakeTempDir("openchanged");
  const std::string base = (folder / "Thumbnail").string();
  std::vector<std::string> texts;
  {
    // Three bits give 8 slots, so all the payloads, the added one included, are in file 0 and the
    // reader never changes files.
    CThumbnailCache writer(base, true, true, 3, false);
    for (int i = 0; i < 4; ++i) {
      texts.push_back("payload " + std::to_string(i));
      CBytesPayload payload(texts.back());
      ASSERT_EQ(writer.Put(payload), i);
    }
  }
  WaitUntilSettled({folder / "Thumbnail" / "thumb00000.tlb"});
  CThumbnailCache reader(base, true, true, 3, true);
  // The first round opens the file; the second reads it while it is already open and unchanged.
  for (int round = 0; round < 2; ++round) {
    for (int id : {0, 1, 2, 3}) EXPECT_EQ(Get(reader, id), texts[static_cast<std::size_t>(id)]) << id;
  }
  const auto change = [&](const std::function<void(CThumbnailCache&)>& work) {
    CThumbnailCache other(base, true, true, 3, false);
    work(other);
    ASSERT_TRUE(other.Flush());
  };
  int result = 0;
  change([](CThumbnailCache& other) {
    CBytesPayload added("added");
    // The four payloads took slots 0 to 3, so this one gets id 4 in the same file.
    EXPECT_EQ(other.Put(added), 4);
  });
  EXPECT_EQ(Get(reader, 4), "added");
  EXPECT_EQ(Get(reader, 0), texts[0]);
  change([](CThumbnailCache& other) { other.Delete(2); });
  EXPECT_EQ(Get(reader, 2, &result), "<none>");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Get(reader, 1), texts[1]);
  // By now ids 1 and 2 are both deleted, so the rewrite leaves three payloads at new offsets. An
  // index kept from before would lead to the wrong bytes.
  change([](CThumbnailCache& other) {
    other.Delete(1);
    other.Compact();
  });
  EXPECT_EQ(Get(reader, 1, &result), "<none>");
  EXPECT_EQ(result, 0);
  for (int id : {0, 3, 4}) EXPECT_EQ(Get(reader, id), id == 4 ? "added" : texts[static_cast<std::size_t>(id)]) << id;
}

// A thread that holds the caches' mutex across many reads (as a check of
// the library does) still sees a change that another cache made meanwhile
// under the same hold.
TEST(ThumbnailCache, ReadsUnderAHeldMutexSeeChangesMadeUnderIt) {
  const fs::path folder = corvala::testing::MakeTempDir("heldreads");
  const std::string base = (folder / "Thumbnail").string();
  std::vector<std::string> texts;
  {
    // Ids 0 to 3 are in file 0, 4 and 5 in file 1.
    CThumbnailCache writer(base, true, true, 2, false);
    for (int i = 0; i < 6; ++i) {
      texts.push_back("payload " + std::to_string(i));
      CBytesPayload payload(texts.back());
      ASSERT_EQ(writer.Put(payload), i);
    }
  }
  WaitUntilSettled({folder / "Thumbnail" / "thumb00000.tlb", folder / "Thumbnail" / "thumb00001.tlb"});
  auto mutex = CNamedMutex::Create(kThumbnailMutexName, false);
  ASSERT_TRUE(mutex);
  // A mutex can be taken again by the thread that owns it, so both caches below, used on this same
  // thread, can work while it is held.
  ASSERT_EQ(mutex->Wait(INFINITE), WAIT_OBJECT_0);
  CThumbnailCache reader(base, true, true, 2, true);
  for (int id : {0, 4, 1, 5, 2}) EXPECT_EQ(Get(reader, id), texts[static_cast<std::size_t>(id)]) << id;
  {
    CThumbnailCache other(base, true, true, 2, false);
    // One deletion in each file: 1 is in file 0 and 5 is in file 1, so both the open file and the
    // other one have changed.
    other.Delete(1);
    other.Delete(5);
    ASSERT_TRUE(other.Flush());
  }
  int result = 0;
  EXPECT_EQ(Get(reader, 1, &result), "<none>");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Get(reader, 5, &result), "<none>");
  EXPECT_EQ(result, 0);
  // One Release matches the one Wait above. The reads after it take place without the outer hold.
  ASSERT_TRUE(mutex->Release());
  for (int id : {0, 2, 3, 4}) EXPECT_EQ(Get(reader, id), texts[static_cast<std::size_t>(id)]) << id;
}

TEST(ThumbnailCache, FullFilesMoveOnAndDeletionsRewrite) {
  const fs::path folder = corvala::testing::MakeTempDir("full");
  CThumbnailCache cache((folder / "T").string(), false, true, 6, false);  // 64 slots
  std::vector<int> ids;
  for (int i = 0; i < 64; ++i) {
    CBytesPayload p("p" + std::to_string(i));
    ids.push_back(cache.Put(p));
  }
  EXPECT_EQ(ids.back(), 63);
  cache.Delete(5);
  CBytesPayload next("next");
  // Slot 5 is free but is not used again: the id 5 may still be stored somewhere, and a new
  // payload under it would show the wrong picture. Id 64 is slot 0 of file 1.
  EXPECT_EQ(cache.Put(next), 64);  // a full file stays full after deletions
  EXPECT_EQ(cache.GetFileCount(), 2);

  // The 50th deletion in file 0 rewrites it through its _bck copy.
  for (int i = 6; i < 55; ++i) cache.Delete(i);
  EXPECT_FALSE(fs::exists(folder / "T" / "thumb00000.tlb_bck"));
  // Takes the ids on both sides of the deleted range and the last one, because the rewrite moved
  // the payloads behind the gap to new offsets.
  for (int i : {0, 4, 55, 63}) EXPECT_EQ(Get(cache, i), "p" + std::to_string(i));
  cache.Flush();
  const auto bytes = corvala::testing::ReadFileBytes(folder / "T" / "thumb00000.tlb");
  EXPECT_EQ(I32At(bytes, 260 + 5 * 12), 0);      // deleted: offset 0
  EXPECT_EQ(I32At(bytes, 260 + 5 * 12 + 4), 0);  // size 0
  EXPECT_EQ(I32At(bytes, 260 + 5 * 12 + 8), 1);
  // Ids 0 to 4 have 2 bytes each and 55 to 63 have 3, together 37. The index keeps all 64 entries,
  // so ids do not change.
  EXPECT_EQ(bytes.size(), 260u + 64 * 12 + 5 * 2 + 9 * 3);  // live payloads only
  // 64 payloads in file 0 and one in file 1, less the 50 deleted.
  EXPECT_EQ(cache.GetTotalCount(), 65 - 50);
}

TEST(ThumbnailCache, AFileRewrittenOnceIsNotRewrittenAtEveryLaterDeletion) {
  const fs::path folder = corvala::testing::MakeTempDir("rewrite");
  const fs::path file = folder / "T" / "thumb00000.tlb";
  {
    // Seven bits give 128 slots, so the 120 payloads stay in one file.
    CThumbnailCache cache((folder / "T").string(), false, true, 7, false);
    for (int i = 0; i < 120; ++i) {
      CBytesPayload p("p" + std::to_string(i));
      cache.Put(p);
    }
    for (int i = 0; i < 50; ++i) cache.Delete(i);  // the 50th rewrites
    ASSERT_TRUE(cache.Flush());
  }
  // Reopened, the 50 emptied slots are no reason for another rewrite: the
  // next deletion flags one slot in place (the file keeps its inode).
  CThumbnailCache cache((folder / "T").string(), false, true, 7, false);
  // Taken after the reopening, so the size already lacks the 50 payloads dropped by the rewrite.
  // It must not change again: a flagged payload stays in the file.
  const auto before = corvala::testing::ReadFileBytes(file).size();
  struct stat first {};
  ASSERT_EQ(::stat(file.c_str(), &first), 0);
  cache.Delete(60);
  ASSERT_TRUE(cache.Flush());
  struct stat second {};
  ASSERT_EQ(::stat(file.c_str(), &second), 0);
  // A rewrite goes through a second file renamed over the first, which would give the name another
  // inode.
  EXPECT_EQ(first.st_ino, second.st_ino);
  EXPECT_EQ(corvala::testing::ReadFileBytes(file).size(), before);
  EXPECT_EQ(Get(cache, 61), "p61");
}

TEST(ThumbnailCache, CompactionRemovesEmptyFilesAndKeepsNumbers) {
  const fs::path folder = corvala::testing::MakeTempDir("compaction");
  CThumbnailCache cache((folder / "T").string(), true, true, 2, false);  // 4 slots
  for (int i = 0; i < 9; ++i) {
    CBytesPayload p("x" + std::to_string(i));
    cache.Put(p);
  }
  // The explicit Compact below still does its work after this call.
  cache.SuspendCompaction();
  // Ids 0 to 3 empty file 0, while 5 is only one of the four in file 1. The first file goes and
  // the second stays.
  for (int id : {0, 1, 2, 3, 5}) cache.Delete(id);
  cache.Compact();
  EXPECT_FALSE(fs::exists(folder / "T" / "thumb00000.tlb"));
  EXPECT_TRUE(fs::exists(folder / "T" / "thumb00001.tlb"));
  EXPECT_EQ(Get(cache, 4), "x4");
  EXPECT_EQ(Get(cache, 8), "x8");
  // Still 3 although file 0 is gone: the count is one past the highest file number, since ids
  // contain that number.
  EXPECT_EQ(cache.GetFileCount(), 3);
  cache.Clear();
  // The state file has gone as well; only the folder itself is left.
  EXPECT_TRUE(fs::is_empty(folder / "T"));
  EXPECT_EQ(cache.GetTotalCount(), 0);
}

TEST(ThumbnailCache, SingleFileStateLivesInTheHeader) {
  const fs::path folder = corvala::testing::MakeTempDir("single");
  const std::string base = (folder / "scene0001").string();
  {
    // With the third argument false, the path is the beginning of a file name and not a folder, so
    // the payload goes to scene0001.tlb.
    CThumbnailCache cache(base, false, false, 12, false);
    CBytesPayload p("pic");
    EXPECT_EQ(cache.Put(p), 0);
  }
  const auto bytes = corvala::testing::ReadFileBytes(base + ".tlb");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), kThumbnailFileHeader);
  // There is no thumb.cfg here. The total count takes the last four bytes of the 256-byte header
  // block, behind the header text.
  EXPECT_EQ(I32At(bytes, 252), 1);
  CThumbnailCache again(base, false, false, 12, false);
  EXPECT_EQ(again.GetTotalCount(), 1);
  EXPECT_EQ(Get(again, 0), "pic");
  // Clearing a single-file cache removes only its own files.
  std::ofstream((folder / "other.txt").string()) << "keep";
  again.Clear();
  EXPECT_FALSE(fs::exists(base + ".tlb"));
  EXPECT_TRUE(fs::exists(folder / "other.txt"));
}

TEST(ThumbnailCache, APrivateCacheFindsAllItsFilesAfterAReopen) {
  const fs::path folder = corvala::testing::MakeTempDir("singlefiles");
  const std::string base = (folder / "set").string();
  {
    CThumbnailCache cache(base, false, false, 1, false);  // 2 slots a file
    for (int i = 0; i < 5; ++i) {
      CBytesPayload p("s" + std::to_string(i));
      EXPECT_EQ(cache.Put(p), i);
    }
    // Two slots a file, so five payloads need three files. The first has the plain name and the
    // later ones end in _1 and _2.
    EXPECT_EQ(cache.GetFileCount(), 3);
  }
  for (const char* name : {"set.tlb", "set_1.tlb", "set_2.tlb"}) ASSERT_TRUE(fs::exists(folder / name)) << name;
  // Shares the beginning of the name, but x is not a number. It must be neither counted on
  // reopening nor removed by Clear.
  std::ofstream((folder / "set_x.tlb").string()) << "not one of its files";

  CThumbnailCache reopened(base, false, false, 1, false);
  EXPECT_EQ(reopened.GetFileCount(), 3);
  EXPECT_EQ(Get(reopened, 4), "s4");
  // Compaction reaches the last file: emptied, it goes.
  reopened.Delete(4);
  reopened.Compact();
  EXPECT_FALSE(fs::exists(folder / "set_2.tlb"));
  EXPECT_EQ(Get(reopened, 3), "s3");
  // Clearing removes every file of the cache, and only those.
  reopened.Clear();
  for (const char* name : {"set.tlb", "set_1.tlb", "set_2.tlb"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(fs::exists(folder / "set_x.tlb"));
}

TEST(ThumbnailCache, AFolderCacheWithoutItsStateFindsItsFiles) {
  const fs::path folder = corvala::testing::MakeTempDir("nostate");
  {
    CThumbnailCache cache((folder / "T").string(), true, true, 1, false);
    for (int i = 0; i < 5; ++i) {
      CBytesPayload p("f" + std::to_string(i));
      cache.Put(p);
    }
  }
  // Without the state file, the number of files can only come from the files that are there: ids 0
  // to 4, two a file, give three.
  fs::remove(folder / "T" / "thumb.cfg");
  CThumbnailCache reopened((folder / "T").string(), true, true, 1, false);
  EXPECT_EQ(reopened.GetFileCount(), 3);
  reopened.Clear();
  EXPECT_TRUE(fs::is_empty(folder / "T"));
}

TEST(ThumbnailFile, AnIndexThatCannotBeWrittenIsReportedByClose) {
  const fs::path folder = corvala::testing::MakeTempDir("fullindex");
  CThumbnailFile file((folder / "set").string(), 0, false, 16, false);
  ASSERT_TRUE(file.IsOpen());
  CBytesPayload payload("payload");
  // Starts as true, so the check below fails if Close was not reached or did not report the error.
  bool closed = true;
  {
    // Nothing past the header block fits on the "disk".
    corvala::testing::FileSizeLimit limit(kThumbnailHeaderBytes);
    ASSERT_TRUE(limit.IsSet());
    // Append still answers with the id 0. The error comes out only at the close, so a caller that
    // ignores the answer of Close would take the payload as stored.
    EXPECT_EQ(file.Append(payload), 0);
    closed = file.Close();
  }
  EXPECT_FALSE(closed);
  // The file counts as closed even though its index could not be written.
  EXPECT_FALSE(file.IsOpen());

  // A file whose index reaches the disk closes with true.
  CThumbnailFile whole((folder / "whole").string(), 0, false, 16, false);
  EXPECT_EQ(whole.Append(payload), 0);
  EXPECT_TRUE(whole.Close());
}

TEST(ThumbnailCache, FlushReportsWhatCouldNotBeWritten) {
  struct Case {
    const char* name;
    // Makes the next flush fail; returns what undoes it.
    std::function<std::function<void()>(const fs::path& cacheFolder, CThumbnailCache& cache)> breakIt;
  };
  const Case cases[] = {
      {"a folder in place of the state file",
       [](const fs::path& cacheFolder, CThumbnailCache&) -> std::function<void()> {
         fs::remove(cacheFolder / "thumb.cfg");
         // The folder is given a content because an empty one could simply be removed or replaced.
         fs::create_directories(cacheFolder / "thumb.cfg" / "inside");
         return [cacheFolder] { fs::remove_all(cacheFolder / "thumb.cfg"); };
       }},
      {"the open file's index past the file size limit",
       [](const fs::path&, CThumbnailCache& cache) -> std::function<void()> {
         // Held by a shared_ptr because std::function needs a callable that can be copied; the
         // limit lasts until the returned function resets it.
         auto limit = std::make_shared<corvala::testing::FileSizeLimit>(kThumbnailHeaderBytes);
         // A new file, whose index and payload do not fit under the limit.
         CBytesPayload p("late");
         // File 0 is full with two payloads, so these go into a new file, whose index does not fit
         // under the limit.
         for (int i = 0; i < 2; ++i) cache.Put(p);
         return [limit]() mutable { limit.reset(); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = corvala::testing::MakeTempDir("flushfail");
    const fs::path cacheFolder = folder / "T";
    CThumbnailCache cache(cacheFolder.string(), true, true, 1, false);  // 2 slots a file
    CBytesPayload first("a"), second("b");
    ASSERT_EQ(cache.Put(first), 0);
    ASSERT_EQ(cache.Put(second), 1);
    ASSERT_TRUE(cache.Flush());
    std::function<void()> undo = c.breakIt(cacheFolder, cache);
    CBytesPayload third("c");
    // Gives the flush something new to write in both cases; its answer is not checked, since it
    // may differ between them.
    cache.Put(third);
    const bool flushed = cache.Flush();
    // Repairs first and checks afterwards, so a failed check cannot leave the limit or the folder
    // in place.
    undo();
    EXPECT_FALSE(flushed);
    // The state was kept for the next flush, which writes it.
    EXPECT_TRUE(cache.Flush());
    EXPECT_TRUE(fs::is_regular_file(cacheFolder / "thumb.cfg"));
  }
}

TEST(ThumbnailCache, DamagedFilesAreReportedNotOverwritten) {
  const fs::path folder = corvala::testing::MakeTempDir("damagedtlb");
  fs::create_directories(folder / "T");
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"no version dot", Bytes().Text("garbage without version", 256).I32(0)});
  cases.push_back({"header cut short", Bytes().Text("Tessaly", 40)});
  cases.push_back({"version 1", Bytes().Text("Tessaly Thumbnail File .001", 256).I32(0).Zeros(512 * 12)});
  // The index has 512 entries, so a used count of 513 would lead reads past its end.
  cases.push_back({"used count past capacity", Bytes().Text(kThumbnailFileHeader, 256).I32(513).Zeros(512 * 12)});
  cases.push_back({"negative used count", Bytes().Text(kThumbnailFileHeader, 256).I32(-1).Zeros(512 * 12)});
  // An index of 512 entries takes 6144 bytes; here only 100 follow the used count.
  cases.push_back({"index cut short", Bytes().Text(kThumbnailFileHeader, 256).I32(1).Zeros(100)});
  for (const auto& c : cases) {
    const fs::path path = folder / "T" / "thumb00000.tlb";
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data.data()), static_cast<std::streamsize>(c.bytes.size()));
    CThumbnailCache cache((folder / "T").string(), true, true, 9, false);
    // Starts with a number that is no expected answer, so the check shows that Get set it.
    int result = 7;
    Get(cache, 0, &result);
    EXPECT_EQ(result, 0) << c.name;
    CBytesPayload p("new");
    // The new payload must be refused. Starting the damaged file afresh would destroy payloads
    // that might still be recovered.
    EXPECT_EQ(cache.Put(p), -1) << c.name;
    cache.Delete(0);
    cache.Compact();
    EXPECT_NE(cache.GetLastDamage().find("thumb00000.tlb"), std::string::npos) << c.name;
    // Close comes before the comparison because it is the step that writes an index; the damaged
    // file must come through Put, Delete, Compact and Close with the same bytes.
    cache.Close();
    EXPECT_EQ(corvala::testing::ReadFileBytes(path), c.bytes.data) << c.name;
    // Used directly, the file class throws for the same bytes that the cache only records as
    // damage.
    EXPECT_THROW(CThumbnailFile file((folder / "T").string(), 0, true, 512, false), EMyUserDataError) << c.name;
  }
  // An entry pointing past the end of the file reads as nothing.
  Bytes bad;
  // The offset 260 + 48 = 308 is right, but the size of 1000 goes far past the file's 311 bytes.
  // The index itself is complete, so the file opens and only this read gives nothing.
  bad.Text(kThumbnailFileHeader, 256).I32(1).I32(260 + 4 * 12).I32(1000).I32(0).Zeros(36).Text("abc", 3);
  std::ofstream((folder / "bad.tlb").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data.data()), static_cast<std::streamsize>(bad.size()));
  CThumbnailFile file((folder / "bad").string(), 0, false, 4, false);
  CBytesPayload payload;
  EXPECT_EQ(file.Read(0, payload, true), 0);
}

TEST(ThumbnailCache, WaitsForTheSharedMutex) {
  const fs::path folder = corvala::testing::MakeTempDir("locked");
  CThumbnailCache cache((folder / "T").string(), true, true, 9, false);
  CBytesPayload p("x");
  ASSERT_EQ(cache.Put(p), 0);
  std::atomic<bool> held{false}, release{false};
  // The mutex must be held by another thread, since the thread that owns it could take it again
  // and would not have to wait.
  std::thread holder([&] {
    auto mutex = CNamedMutex::Create(kThumbnailMutexName, false);
    // The flag is set only after the wait has succeeded, so Get cannot run before the mutex is
    // really taken.
    mutex->Wait(INFINITE);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    mutex->Release();
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int result = 0;
  Get(cache, 0, &result);
  // The answer is -1 and not 0: the payload could not be looked for, which does not mean it is
  // missing. The wait has to end by itself, because release is set only further down.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(cache.Put(p), -1);
  release = true;
  holder.join();
  // The same cache reads again once the mutex is free; the failed attempts left nothing behind.
  EXPECT_EQ(Get(cache, 0), "x");
}

TEST(ThumbnailPayloads, SmallThumbnailWithFeatures) {
  CSmallThumbnailPayload payload;
  payload.m_image = Gradient(96, 72, 24);
  CSmallThumbnailPayload::Features features{};
  // The pattern repeats after 256 bytes, as only the low eight bits are kept.
  for (std::size_t i = 0; i < features.size(); ++i) features[i] = static_cast<std::uint8_t>(i);
  payload.m_features = features;
  CMemoryStream stream(nullptr, 1024);
  const std::int64_t written = payload.Save(stream);
  // 10 bytes of head, 72 rows of 96 * 3 = 288 bytes, a 2-byte marker and 1520 bytes of features
  // make 22268.
  EXPECT_EQ(written, 10 + 72 * 288 + 2 + 1520);
  void* block = nullptr;
  const std::int64_t length = stream.GetBuffer(&block);
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // The marker 0xFE 0xFF stands directly behind the pixels, ahead of the features.
  EXPECT_EQ(bytes[10 + 72 * 288], 0xFE);
  EXPECT_EQ(bytes[10 + 72 * 288 + 1], 0xFF);
  CMemoryStream in(block, length);
  CSmallThumbnailPayload back;
  ASSERT_EQ(back.Load(in), 1);
  ASSERT_TRUE(back.m_features.has_value());
  EXPECT_EQ(*back.m_features, features);
  EXPECT_EQ(back.m_image->GetWidth(), 96);
  // A row of 288 bytes is a multiple of 4 and needs no padding, so the pixels can be compared as
  // one block.
  EXPECT_EQ(std::memcmp(static_cast<CImageBuffer*>(back.m_image.get())->GetBits(),
                        static_cast<CImageBuffer*>(payload.m_image.get())->GetBits(), 72 * 288),
            0);
  // A record cut short is no image.
  CMemoryStream cut(block, 200);
  EXPECT_EQ(back.Load(cut), 0);
  EXPECT_EQ(back.m_image, nullptr);
}

TEST(ThumbnailPayloads, LargeThumbnailAsJpeg) {
  const fs::path folder = corvala::testing::MakeTempDir("large");
  CThumbnailCache cache((folder / "Thumbnail2").string(), true, true, 9, false);
  CThumbnailJpegIO payload;
  payload.m_image = Gradient(320, 240, 24);
  const int id = cache.Put(payload);
  ASSERT_EQ(id, 0);
  CThumbnailJpegIO empty;
  // A payload without an image still gets an id, but reading it answers 0, as checked below.
  EXPECT_EQ(cache.Put(empty), 1);
  CThumbnailJpegIO back;
  ASSERT_EQ(cache.Get(id, back), 1);
  EXPECT_EQ(back.m_image->GetWidth(), 320);
  EXPECT_EQ(back.m_image->GetHeight(), 240);
  // The same object held the picture of id 0 until now; a read without an image clears it.
  EXPECT_EQ(cache.Get(1, back), 0);
  EXPECT_EQ(back.m_image, nullptr);
  cache.Flush();
  const auto bytes = corvala::testing::ReadFileBytes(folder / "Thumbnail2" / "thumb00000.tlb");
  // The first payload follows the full index: 260 + 6144 = 6404.
  const std::size_t at = 260 + 512 * 12;
  // A small head stands before the JPEG data, with the width as a 16-bit number at its start and
  // the bits per pixel at byte 4. The JPEG begins at byte 6.
  EXPECT_EQ(bytes[at] | (bytes[at + 1] << 8), 320);
  EXPECT_EQ(bytes[at + 4] | (bytes[at + 5] << 8), 24);
  EXPECT_EQ(bytes[at + 6], 0xFF);  // the JPEG's SOI
  EXPECT_EQ(bytes[at + 7], 0xD8);
}

TEST(ThumbRequestQueues, RequestArrayKeepsTheNewest) {
  CThumbRequestArray requests(25);
  EXPECT_EQ(requests.Pop(), -1);
  // One more than the 25 places: the oldest request, 1, is dropped, and the rest come out in the
  // order they went in.
  for (int id = 1; id <= 26; ++id) requests.Push(id);
  EXPECT_EQ(requests.GetCount(), 25);
  for (int id = 2; id <= 26; ++id) EXPECT_EQ(requests.Pop(), id);
  EXPECT_EQ(requests.Pop(), -1);
  CThumbRequestArray one(1);
  one.Push(5);
  // With a single place, the new request replaces the one waiting.
  one.Push(6);
  EXPECT_EQ(one.Pop(), 6);
  EXPECT_EQ(one.Pop(), -1);
  // The array has been filled, overrun and emptied by now, so these two show that it still works
  // after its positions have wrapped round.
  requests.Push(7);
  requests.Push(8);
  EXPECT_TRUE(requests.Contains(8));
  EXPECT_FALSE(requests.Contains(9));
  EXPECT_EQ(requests.CountWaiting(), 2);
  EXPECT_EQ(requests.Pop(), 7);
  EXPECT_FALSE(requests.Contains(7));
}

TEST(ThumbRequestQueues, ResultQueueHandsPicturesOver) {
  CThumbRequestQueue queue(20);
  EXPECT_EQ(queue.Take(3), nullptr);
  for (int id = 0; id < 21; ++id) {
    // The width id + 1 marks each picture, so the checks can tell two pictures with the same id
    // apart.
    std::unique_ptr<CBaseImage> image = std::make_unique<CImageBuffer>(id + 1, 1, 24);
    // The ids run from 0 to 19 and the 21st picture has id 0 again. Push takes the picture over
    // and leaves the caller's pointer empty.
    ASSERT_TRUE(queue.Push(id % 20, image));
    EXPECT_EQ(image, nullptr);
  }
  // The 21st picture did not fit into 20 places. Unlike the request array, the queue grows and
  // drops nothing.
  EXPECT_EQ(queue.GetCapacity(), 35);  // grew by 15
  // With two pictures under id 0, the older one (width 1) comes first and the next call gives the
  // one of width 21. Each picture is handed over once, which leaves 21 - 2 = 19.
  auto first = queue.Take(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetWidth(), 1);
  auto second = queue.Take(0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetWidth(), 21);
  EXPECT_EQ(queue.Take(0), nullptr);
  EXPECT_EQ(queue.GetCount(), 19);
  // What is left goes with the queue (checked under the sanitizers).
}
