// The guide's block file: what a write puts in the file byte for byte
// (header, nested blocks, patched lengths, a file larger than the write
// buffer), the refusals and their traces, blocks left open, a write that
// is not closed; reading back, a file of the header alone, a file cut
// inside a block, lengths that cannot be right.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/teletext/guide/epg_block_file.h"
#include "libs/teletext/guide/epg_records.h"
#include "testing/test_support.h"

namespace epg_block_file_test {

using Bytes = std::vector<BYTE>;
namespace fs = std::filesystem;

// The buffer iterator hands over raw characters, whitespace included, and binary mode keeps line
// ends as they are, so the result can be compared byte for byte. A file that cannot be opened
// gives an empty vector, not an error.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes when it goes out of scope here, so the bytes have been handed to the file
// before the caller opens it for reading.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file written by hand: the header and blocks appended in order.
struct SFileImage {
  // Grows only at the end, so its size is also the file offset of whatever is appended next; Block
  // relies on this.
  Bytes bytes;
  // Appends the low byte first whatever the host's byte order: 0x32030150 becomes 50 01 03 32.
  void Long(DWORD value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
  }
  // Must come first, on an empty image, since the resize would cut off anything longer than 68
  // bytes. The 27 characters of text are padded with zeros to 68, the root count lies at 68 and
  // the total length at 72, which makes 76 bytes.
  void Header(DWORD roots, DWORD total) {
    const std::string text = "Brannock EPG Scheduler Data";
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.resize(68, 0);
    Long(roots);
    Long(total);
  }
  // A block header at the current end; the length counts the header.
  void Block(DWORD id, DWORD length, DWORD synch = kEpgBlockSynch) {
    // Taken before the first word is appended, because the header records where it starts itself.
    // A root straight after the file header gets 76, and the block following the root's header
    // gets 104.
    const DWORD offset = static_cast<DWORD>(bytes.size());
    Long(synch);
    Long(id);
    Long(0);
    // Written as the caller gives it and never checked against the data, so a test can announce a
    // length that does not fit. For a correct image the caller adds 28 for the header plus
    // everything nested inside.
    Long(length);
    Long(offset);
    Long(0);
    Long(0);
  }
  // Adds bytes without touching any length; the lengths of the block and of the groups around it
  // must already count them.
  void Data(const std::string& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
};

// Collects the trace texts while it lives. The observer holds a plain pointer to this object, so
// the destructor has to take it off again. The tests declare it before the CEPGBlockFile, which is
// therefore destroyed first, while the observer is still in place.
struct STraces {
  STraces() { SetEpgTraceObserver(&Collect, this); }
  ~STraces() { SetEpgTraceObserver(nullptr, nullptr); }
  // A static function because the observer is a plain callback; the object comes back through
  // self. The text is copied into a string, so it need not outlive the call.
  static void Collect(const char* text, void* self) { static_cast<STraces*>(self)->texts.push_back(text); }
  std::vector<std::string> texts;
};

// The image writes the same seven header words for a group as for a data block, with nothing to
// mark the difference, so the reading loops below tell them apart by these ids.
constexpr DWORD kLeafA = 0x32030150;
constexpr DWORD kLeafB = 0x32030151;
constexpr DWORD kGroup = 0x32030152;

// A block's length is known only once its contents are written, so the header has to be completed
// on closing. Two levels of nesting check that each length counts its own header and all the
// blocks inside it.
TEST(EpgBlockFileTest, AWriteGivesTheFileByteForByte) {
  const fs::path path = corvala::testing::MakeTempDir("blocks") / "file.dat";
  CEPGBlockFile file;
  ASSERT_EQ(file.EPG_FileWrite(path.c_str(), 0), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kEpgBlockRoot), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kLeafA), S_OK);
  ASSERT_EQ(file.EPG_FileBlockWrite(kLeafA, "abc", 3), S_OK);
  ASSERT_EQ(file.EPG_FileBlockClose(kLeafA, false), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kGroup), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kLeafB), S_OK);
  // A null pointer with a length is accepted and stands for that many zero bytes.
  ASSERT_EQ(file.EPG_FileBlockWrite(kLeafB, nullptr, 5), S_OK);  // zeros
  ASSERT_EQ(file.EPG_FileBlockClose(kLeafB, false), S_OK);
  ASSERT_EQ(file.EPG_FileBlockClose(kGroup, false), S_OK);
  ASSERT_EQ(file.EPG_FileBlockClose(kEpgBlockRoot, false), S_OK);
  ASSERT_EQ(file.EPG_FileWriteClose(), S_OK);

  // The parts start at 76 (root), 104 (first leaf), 135 (group) and 163 (second leaf), and the
  // file ends at 196. The root's length is 120, which is 196 less the 76 bytes of the file header.
  SFileImage want;
  want.Header(1, 76 + 28 + 31 + 28 + 33);
  want.Block(kEpgBlockRoot, 28 + 31 + 28 + 33);
  want.Block(kLeafA, 31);
  want.Data("abc");
  want.Block(kGroup, 28 + 33);
  want.Block(kLeafB, 33);
  want.Data(std::string(5, '\0'));
  const Bytes written = ReadFile(path);
  EXPECT_EQ(written, want.bytes);
  // Checks the total at offset 72 against the real file size, independently of the sums written by
  // hand above.
  EXPECT_EQ(GetLE32(written.data() + 72), written.size());
  // No scratch file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

// A file larger than the write buffer: headers of blocks that went to the
// file before they closed (a group of many data blocks, a block with one
// large write, the root, the file header) are put in place all the same;
// read back, blocks across the read window and larger than it are whole.
TEST(EpgBlockFileTest, AFileLargerThanTheWriteBufferByteForByte) {
  const fs::path path = corvala::testing::MakeTempDir("large") / "file.dat";
  constexpr int kLeaves = 2100;
  constexpr std::size_t kLeafBytes = 100;
  constexpr std::size_t kLargeBytes = 300000;
  // Neighbouring leaves start 7 apart in value, so a leaf that is swapped, dropped or shifted
  // shows up in the comparison.
  auto leafData = [](int leaf) {
    std::string data(kLeafBytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(leaf * 7 + static_cast<int>(i));
    return data;
  };
  std::string large(kLargeBytes, '\0');
  // The first term repeats every 256 bytes; adding i / 256 makes each stretch of 256 differ from
  // the one before, so data displaced by one whole stretch is noticed too.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + i / 256);

  CEPGBlockFile file;
  ASSERT_EQ(file.EPG_FileWrite(path.c_str(), 0), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kEpgBlockRoot), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kGroup), S_OK);
  for (int leaf = 0; leaf < kLeaves; ++leaf) {
    const std::string data = leafData(leaf);
    // One call does the work of open, write and close; the expected image holds an ordinary header
    // and data for each leaf.
    ASSERT_EQ(file.EPG_FileBlockLeaf(kLeafA, data.data(), static_cast<DWORD>(data.size())), S_OK);
  }
  ASSERT_EQ(file.EPG_FileBlockClose(kGroup, false), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kLeafB), S_OK);
  ASSERT_EQ(file.EPG_FileBlockWrite(kLeafB, large.data(), static_cast<DWORD>(large.size())), S_OK);
  ASSERT_EQ(file.EPG_FileBlockClose(kLeafB, false), S_OK);
  ASSERT_EQ(file.EPG_FileBlockClose(kEpgBlockRoot, false), S_OK);
  ASSERT_EQ(file.EPG_FileWriteClose(), S_OK);

  // Each leaf takes 128 bytes, so the group is 28 + 2100 * 128 = 268828 bytes. With the large
  // block of 300028 the root comes to 568884 and the file to 568960.
  const DWORD group = 28 + kLeaves * (28 + kLeafBytes);
  const DWORD largeBlock = 28 + kLargeBytes;
  SFileImage want;
  want.Header(1, 76 + 28 + group + largeBlock);
  want.Block(kEpgBlockRoot, 28 + group + largeBlock);
  want.Block(kGroup, group);
  for (int leaf = 0; leaf < kLeaves; ++leaf) {
    want.Block(kLeafA, 28 + kLeafBytes);
    want.Data(leafData(leaf));
  }
  want.Block(kLeafB, largeBlock);
  want.Data(large);
  const Bytes written = ReadFile(path);
  ASSERT_EQ(written.size(), want.bytes.size());
  // Compared one byte at a time so that a failure stops at the first difference and names its
  // offset, where comparing the vectors would print both.
  for (std::size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], want.bytes[i]) << "byte " << i;

  // Read back through the read window: every data block, the large one
  // (larger than the window) included.
  ASSERT_EQ(file.EPG_FileRead(path.c_str()), S_OK);
  // The file header is read like a block, under its own id, before the first block can be reached.
  DWORD id = kEpgBlockFileHeader;
  std::unique_ptr<BYTE[]> data;
  DWORD length = 0;
  ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
  std::vector<std::string> blocks;
  for (;;) {
    DWORD peeked = 0;
    if (file.EPG_FileBlockReadHeader(peeked, length) != S_OK) break;
    // Peeking again after a group's header goes on to the first block inside it, so no read is
    // needed to enter one.
    if (peeked == kEpgBlockRoot || peeked == kGroup) continue;
    const BYTE* view = nullptr;
    // An id of 0 accepts whichever block comes next and is replaced by that block's id. It must
    // equal the peeked one, since a peek does not use the block up.
    id = 0;
    ASSERT_EQ(file.EPG_FileBlockView(id, view, length), S_OK);
    ASSERT_EQ(id, peeked);
    // Here the length counts the data alone, without the 28 header bytes. The bytes are copied at
    // once, so the comparisons after the close do not depend on the view.
    blocks.emplace_back(reinterpret_cast<const char*>(view), length);
  }
  EXPECT_EQ(file.EPG_FileReadClose(), S_OK);
  ASSERT_EQ(blocks.size(), static_cast<std::size_t>(kLeaves) + 1);
  for (int leaf = 0; leaf < kLeaves; ++leaf) ASSERT_EQ(blocks[static_cast<std::size_t>(leaf)], leafData(leaf));
  EXPECT_EQ(blocks.back(), large);
}

// Calls that need an open file give E_FAIL without one; a null path, an empty write, a wrong id or
// no open block give S_FALSE. Only the two wrong ids leave a trace, which names both the id passed
// and the id of the innermost open block.
TEST(EpgBlockFileTest, RefusalsAndTheirTraces) {
  const fs::path path = corvala::testing::MakeTempDir("blocks") / "file.dat";
  STraces traces;
  CEPGBlockFile file;
  EXPECT_EQ(file.EPG_FileBlockOpen(kLeafA), E_FAIL);  // no file
  EXPECT_EQ(file.EPG_FileWriteClose(), E_FAIL);
  EXPECT_EQ(file.EPG_FileWrite(nullptr, 0), S_FALSE);
  ASSERT_EQ(file.EPG_FileWrite(path.c_str(), 0), S_OK);
  EXPECT_EQ(file.EPG_FileBlockWrite(kLeafA, "x", 1), S_FALSE);  // nothing open
  ASSERT_EQ(file.EPG_FileBlockOpen(kLeafA), S_OK);
  EXPECT_EQ(file.EPG_FileBlockWrite(kLeafA, "x", 0), S_FALSE);
  EXPECT_EQ(file.EPG_FileBlockWrite(kLeafB, "x", 1), S_FALSE);
  EXPECT_EQ(file.EPG_FileBlockClose(kLeafB, false), S_FALSE);
  // The refused calls have not closed or replaced the open block, so the matching close below
  // still succeeds.
  EXPECT_EQ(file.OpenDepth(), 1u);
  ASSERT_EQ(file.EPG_FileBlockClose(kLeafA, false), S_OK);
  EXPECT_EQ(file.EPG_FileBlockClose(kLeafA, false), S_FALSE);  // nothing open
  ASSERT_EQ(file.EPG_FileWriteClose(), S_OK);
  EXPECT_EQ(traces.texts,
            (std::vector<std::string>{
                "EPG_FileBlockWrite: Error - attempting to write with an incorrect BlockID 0x32030151, should be "
                "0x32030150!",
                "EPG_FileBlockClose: Error - attempting to close an incorrect BlockID 0x32030151, should be "
                "0x32030150!"}));
  // Only the file header and one empty block: the refused writes added nothing.
  EXPECT_EQ(ReadFile(path).size(), 76u + 28u);
}

TEST(EpgBlockFileTest, BlocksLeftOpenAreClosedWithAWarningEach) {
  const fs::path path = corvala::testing::MakeTempDir("blocks") / "file.dat";
  STraces traces;
  CEPGBlockFile file;
  ASSERT_EQ(file.EPG_FileWrite(path.c_str(), 0), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kEpgBlockRoot), S_OK);
  ASSERT_EQ(file.EPG_FileBlockOpen(kLeafA), S_OK);
  ASSERT_EQ(file.EPG_FileBlockWrite(kLeafA, "abcd", 4), S_OK);
  ASSERT_EQ(file.EPG_FileWriteClose(), S_OK);
  // Closed from the innermost outwards, the leaf before the root, so that the root's length can
  // count the finished leaf: 28 + 4 = 32, then 28 + 32 = 60.
  EXPECT_EQ(traces.texts, (std::vector<std::string>{
                              "EPG_FileWriteClose: Warning - Block ID 0x32030150 was not properly closed!",
                              "EPG_FileWriteClose: Warning - Block ID 0x32030121 was not properly closed!"}));
  SFileImage want;
  want.Header(1, 76 + 28 + 32);
  want.Block(kEpgBlockRoot, 28 + 32);
  want.Block(kLeafA, 32);
  want.Data("abcd");
  EXPECT_EQ(ReadFile(path), want.bytes);
}

TEST(EpgBlockFileTest, AWriteNotClosedLeavesTheFileAsItWas) {
  const fs::path folder = corvala::testing::MakeTempDir("blocks");
  const fs::path path = folder / "file.dat";
  WriteFile(path, {1, 2, 3});
  {
    STraces traces;
    CEPGBlockFile file;
    ASSERT_EQ(file.EPG_FileWrite(path.c_str(), 0), S_OK);
    ASSERT_EQ(file.EPG_FileBlockOpen(kEpgBlockRoot), S_OK);
    // A second write drops the first.
    ASSERT_EQ(file.EPG_FileWrite(path.c_str(), 0), S_OK);
    // The second call succeeds with a warning and starts afresh, so the root opened before it no
    // longer counts as open.
    EXPECT_EQ(traces.texts, std::vector<std::string>{"EPG_FileWrite: Warning - Already had a file handle!"});
    EXPECT_EQ(file.OpenDepth(), 0u);
  }
  // The object went out of scope without EPG_FileWriteClose, so the old three bytes must still be
  // there, and the folder must hold this one file and nothing left over from either write.
  EXPECT_EQ(ReadFile(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  CEPGBlockFile file;
  // A missing folder is not created; the write fails at once.
  EXPECT_EQ(file.EPG_FileWrite((folder / "missing" / "file.dat").c_str(), 0), E_FAIL);
}

TEST(EpgBlockFileTest, ReadingPeeksStepIntoGroups) {
  SFileImage image;
  // The total is left at 0 here, and the reads below are still expected to succeed.
  image.Header(1, 0);
  image.Block(kEpgBlockRoot, 28 + 31 + 28 + 30);
  image.Block(kLeafA, 31);
  image.Data("abc");
  image.Block(kGroup, 28 + 30);
  image.Block(kLeafB, 30);
  image.Data("de");
  const fs::path path = corvala::testing::MakeTempDir("blocks") / "file.dat";
  WriteFile(path, image.bytes);

  CEPGBlockFile file;
  DWORD id = 0;
  DWORD length = 0;
  std::unique_ptr<BYTE[]> data;
  EXPECT_EQ(file.EPG_FileBlockReadHeader(id, length), E_FAIL);  // nothing open
  ASSERT_EQ(file.EPG_FileRead(path.c_str()), S_OK);
  id = kEpgBlockFileHeader;
  ASSERT_EQ(file.EPG_FileBlockReadHeader(id, length), S_OK);
  EXPECT_EQ(length, 76u);
  // The peek before this left the header in place, so the same block can now be read. For the file
  // header both calls give 76, while for other blocks the peek counts the 28 header bytes and the
  // read does not.
  ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
  EXPECT_EQ(length, 76u);
  EXPECT_EQ(std::memcmp(data.get(), "Brannock EPG Scheduler Data", 27), 0);
  id = kEpgBlockRoot;
  ASSERT_EQ(file.EPG_FileBlockReadHeader(id, length), S_OK);
  EXPECT_EQ(length, 28u + 31 + 28 + 30);
  id = 0;
  ASSERT_EQ(file.EPG_FileBlockReadHeader(id, length), S_OK);  // steps inside
  EXPECT_EQ(id, kLeafA);
  // The peek has put the leaf's id here; 0 again asks for whatever is next.
  id = 0;
  ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
  EXPECT_EQ(id, kLeafA);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), length), "abc");
  // The leaf has been read, so the next block is the group; naming the block inside it does not
  // skip ahead.
  id = kLeafB;  // another id than the block's
  EXPECT_EQ(file.EPG_FileBlockReadHeader(id, length), E_FAIL);
  EXPECT_EQ(file.EPG_FileReadClose(), S_OK);
  EXPECT_EQ(file.EPG_FileReadClose(), E_FAIL);

  // Walked to the end: the peek after the last block reports the end.
  ASSERT_EQ(file.EPG_FileRead(path.c_str()), S_OK);
  id = kEpgBlockFileHeader;
  ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
  std::vector<DWORD> leaves;
  for (;;) {
    // Must be reset on every pass, since the last call left the id of the block it found, and the
    // next block would be refused for having another one.
    id = 0;
    if (file.EPG_FileBlockReadHeader(id, length) != S_OK) break;
    if (id == kEpgBlockRoot || id == kGroup) continue;
    ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
    leaves.push_back(id);
  }
  EXPECT_EQ(leaves, (std::vector<DWORD>{kLeafA, kLeafB}));
}

TEST(EpgBlockFileTest, AFileOfTheHeaderAloneHasNoBlocks) {
  SFileImage image;
  image.Header(0, 76);
  const fs::path path = corvala::testing::MakeTempDir("blocks") / "file.dat";
  WriteFile(path, image.bytes);
  CEPGBlockFile file;
  ASSERT_EQ(file.EPG_FileRead(path.c_str()), S_OK);
  DWORD id = kEpgBlockFileHeader;
  DWORD length = 0;
  std::unique_ptr<BYTE[]> data;
  ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
  id = 0;
  EXPECT_EQ(file.EPG_FileBlockReadHeader(id, length), E_FAIL);
}

// Lengths that cannot be right are refused before anything is allocated:
// shorter than a header, past the file's end (a file cut inside a block),
// past the group around the block. Blocks before them read as they are.
TEST(EpgBlockFileTest, LengthsThatCannotBeRightAreRefused) {
  struct SCase {
    const char* name;
    DWORD leafLength;
    // The same 58 in every case, so that only the leaf's length or the cut decides the outcome.
    DWORD groupLength;
    std::size_t cut;  // bytes kept of the file, 0 all
    // Whether the second leaf is expected; the first one is expected in every case.
    bool leafRead;
  };
  const SCase cases[] = {
      {"whole", 30, 28 + 30, 0, true},
      {"shorter than its header", 27, 28 + 30, 0, false},
      {"zero", 0, 28 + 30, 0, false},
      {"past the group", 31, 28 + 30, 0, false},
      {"huge", 0xFFFFFFF0u, 28 + 30, 0, false},
      {"cut inside the block", 30, 28 + 30, 76 + 28 + 31 + 28 + 28 + 1, false},
  };
  for (const SCase& c : cases) {
    SFileImage image;
    image.Header(1, 0);
    // The two extra bytes put the root's end at 195 and the group's at 193. The leaf at 163 with
    // length 31 ends at 194, inside both root and file, so only the group's limit can refuse it.
    // For the huge length, 163 + 0xFFFFFFF0 in 32 bits wraps to 147, which would look as if it
    // fitted.
    image.Block(kEpgBlockRoot, 28 + 31 + 28 + 30 + 2);
    image.Block(kLeafA, 31);
    image.Data("abc");
    image.Block(kGroup, c.groupLength);
    image.Block(kLeafB, c.leafLength);
    image.Data("de");
    image.Data("zz");  // what follows the group inside the root
    // The cut at 192 keeps the last leaf's whole header, which ends at 191, and one of its two
    // data bytes. The root then also reaches past the end of the file, yet the first leaf must
    // still be read.
    if (c.cut) image.bytes.resize(c.cut);
    const fs::path path = corvala::testing::MakeTempDir("blocks") / "file.dat";
    WriteFile(path, image.bytes);

    STraces traces;
    CEPGBlockFile file;
    ASSERT_EQ(file.EPG_FileRead(path.c_str()), S_OK);
    DWORD id = kEpgBlockFileHeader;
    DWORD length = 0;
    std::unique_ptr<BYTE[]> data;
    ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
    std::vector<std::string> read;
    // A refusal may come from the peek or from the read; either ends the walk, and the test does
    // not mind which.
    for (;;) {
      id = 0;
      if (file.EPG_FileBlockReadHeader(id, length) != S_OK) break;
      if (id == kEpgBlockRoot || id == kGroup) continue;
      if (file.EPG_FileBlockRead(id, data, length) != S_OK) break;
      read.emplace_back(reinterpret_cast<const char*>(data.get()), length);
    }
    const std::vector<std::string> expected =
        c.leafRead ? std::vector<std::string>{"abc", "de"} : std::vector<std::string>{"abc"};
    EXPECT_EQ(read, expected) << c.name;
    if (!c.leafRead) {
      EXPECT_FALSE(traces.texts.empty()) << c.name;
    }
  }
}

TEST(EpgBlockFileTest, AWrongSynchronisationWordEndsTheRead) {
  SFileImage image;
  image.Header(1, 0);
  // Only the synchronisation word is wrong; id and length are right, so the word alone must cause
  // the refusal. The trace shows the values found, with the length 28 + 31 = 59 as 0x3b.
  image.Block(kEpgBlockRoot, 28 + 31, 0x12345678);
  image.Block(kLeafA, 31);
  image.Data("abc");
  const fs::path path = corvala::testing::MakeTempDir("blocks") / "file.dat";
  WriteFile(path, image.bytes);
  STraces traces;
  CEPGBlockFile file;
  ASSERT_EQ(file.EPG_FileRead(path.c_str()), S_OK);
  DWORD id = kEpgBlockFileHeader;
  DWORD length = 0;
  std::unique_ptr<BYTE[]> data;
  ASSERT_EQ(file.EPG_FileBlockRead(id, data, length), S_OK);
  id = 0;
  EXPECT_EQ(file.EPG_FileBlockReadHeader(id, length), E_FAIL);
  EXPECT_EQ(traces.texts, std::vector<std::string>{"EPG_FileBlockRead Failed! dwSynch = 0x12345678 dwBlockID = "
                                                   "0x32030121 dwBlockSize = 0x0000003b."});
}

}  // namespace epg_block_file_test
