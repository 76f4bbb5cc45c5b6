// haskel.so's table, disc and space queries through its C exports, over
// simulated drives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "components/optical/optical_drive_table.h"
#include "libs/devmgr/engine/engine_interfaces.h"
#include "libs/devmgr/engine/engine_object.h"
#include "libs/devmgr/tests/haskel_fixture.h"
#include "platform/registry/registry.h"

namespace {

// What DvdWriterProfiles must yield: ten profiles give eight bits, because CD-ROM (0x08) has no
// bit and the two DVD-RW profiles 0x13 and 0x14 share one.
constexpr std::uint32_t kWriterCaps = UBS_CAP_CD_R | UBS_CAP_CD_RW | UBS_CAP_DVD_ROM | UBS_CAP_DVD_R | UBS_CAP_DVD_RW |
                                      UBS_CAP_DVD_PLUS_RW | UBS_CAP_DVD_PLUS_R | UBS_CAP_DVD_PLUS_R_DL;

// A table of four different drives: a plain reader, a writer, a DVD-RAM drive and a writer without
// a letter. Tests rely on this order, as it fixes the indexes 0 to 3.
class DeviceTableTest : public HaskelTest {
 protected:
  void SetUp() override {
    // The base runs first because it empties the drive source and sets h. InitDevice comes last,
    // since it builds the table from the drives present at that moment.
    HaskelTest::SetUp();
    AddDrive("sim0", 'E', CdRomReaderProfiles(), "SIM READER");
    AddDrive("sim1", 'F', DvdWriterProfiles(), "SIM WRITER");
    AddDrive("sim2", 'G', DvdRamProfiles(), "SIM RAM");
    AddDrive("sim3", 0, DvdWriterProfiles(), "SIM HIDDEN");
    ASSERT_EQ(h->InitDevice(), S_OK);
  }
};

TEST_F(DeviceTableTest, RecordsLettersNamesAndAddresses) {
  struct Row {
    int letter;
    std::uint32_t caps;
    const char* name;
  };
  // A name is the letter in brackets, then vendor, product and revision; the drive without a
  // letter has no prefix. The reader's capabilities are 0 because CD-ROM alone sets no bit.
  const Row rows[] = {{'E', 0, "<E:> CORVALA SIM READER 1.00"},
                      {'F', kWriterCaps, "<F:> CORVALA SIM WRITER 1.00"},
                      {'G', UBS_CAP_DVD_ROM | UBS_CAP_DVD_RAM, "<G:> CORVALA SIM RAM 1.00"},
                      {0, kWriterCaps, "CORVALA SIM HIDDEN 1.00"}};
  ASSERT_EQ(h->GetTotalDevice(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h->GetDriveLetter(i), rows[i].letter);
    EXPECT_EQ(h->GetDeviceCap(i), rows[i].caps);
    char name[64];
    ASSERT_TRUE(h->GetDeviceName(i, name, sizeof(name)));
    EXPECT_STREQ(name, rows[i].name);
    // Starting from -1 shows that the call really wrote the zeros expected for lun and reserved.
    int adapter = -1, target = -1, lun = -1, reserved = -1;
    ASSERT_TRUE(h->GetDeviceAddr(i, &adapter, &target, &lun, &reserved));
    EXPECT_EQ(adapter, 1);
    EXPECT_EQ(target, i);
    EXPECT_EQ(lun, 0);
    EXPECT_EQ(reserved, 0);
  }
}

TEST_F(DeviceTableTest, LettersMapToIndexes) {
  // Lookup ignores case. 'Z' is a letter no drive has, '[' is the character just after 'Z', and 0
  // must not match the drive at index 3 that has no letter.
  const std::pair<int, int> cases[] = {{'E', 0}, {'e', 0}, {'f', 1}, {'G', 2}, {'Z', -1}, {'1', -1}, {0, -1}, {'[', -1}};
  for (const auto& [letter, index] : cases) EXPECT_EQ(h->GetDeviceIndex(letter), index) << letter;
}

TEST_F(DeviceTableTest, CountersAndSharedBits) {
  // Counts of combined bits are not sums: 0x2000 gives 3 and 0x40000000 gives 1, yet together they
  // give 3, as a drive matching both is counted once. Adding 0x1, which matches nothing, leaves
  // 0x3000000 at 2.
  const std::pair<unsigned, int> cases[] = {{0x2000, 3},       {0xFF000000u, 3}, {0x3000000, 2}, {0xFC000000u, 3},
                                            {0x40000000, 1},   {0x80000000u, 2}, {0x1000000, 2}, {0x3000001, 2},
                                            {0x40002000, 3},   {0x1, 0}};
  for (const auto& [kind, count] : cases) EXPECT_EQ(h->GetDeviceNum(kind), count) << std::hex << kind;
}

TEST_F(DeviceTableTest, BadIndexesAndBuffers) {
  // Filled with 'x' so that the empty string expected below can only come from the library.
  char name[8] = "xxxxxxx";
  EXPECT_FALSE(h->GetDeviceName(0, nullptr, 8));
  EXPECT_FALSE(h->GetDeviceName(0, name, 0));
  // Index 4 is one past the last drive: the call fails but still leaves an empty string, so a
  // caller that ignores the result reads no old text.
  EXPECT_FALSE(h->GetDeviceName(4, name, 8));
  EXPECT_STREQ(name, "");
  ASSERT_TRUE(h->GetDeviceName(0, name, 1));
  EXPECT_STREQ(name, "");
  // The size counts the terminator: five bytes hold the four characters of "<E:>" and the zero,
  // and a shortened name still counts as success. A size of 1 leaves room for the zero alone.
  ASSERT_TRUE(h->GetDeviceName(0, name, 5));
  EXPECT_STREQ(name, "<E:>");
  EXPECT_EQ(h->GetDeviceCap(-1), 0u);
  EXPECT_EQ(h->GetDeviceCap(4), 0u);
  EXPECT_EQ(h->GetDriveLetter(4), 0);
  EXPECT_FALSE(h->GetDeviceAddr(4, nullptr, nullptr, nullptr, nullptr));
  // Null outputs are allowed; the index alone decides the result here.
  EXPECT_TRUE(h->GetDeviceAddr(1, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(DeviceTableTest, ReleaseEmptiesTheTableAndInitRebuildsIt) {
  h->ReleaseDevice();
  EXPECT_EQ(h->GetTotalDevice(), 0);
  EXPECT_EQ(h->GetDeviceNum(0x2000), 0);
  EXPECT_EQ(h->GetDeviceIndex('E'), -1);
  // The error code tells whether an engine exists: E_NOINTERFACE after the release, E_NOTIMPL once
  // InitDevice has built it again.
  EXPECT_EQ(h->ShowEngineAboutBox(nullptr), E_NOINTERFACE);
  EXPECT_EQ(h->GetDiscInfo(0), 0);
  SimulatedDrives().Clear();
  AddDrive("sim9", 'K', DvdRamProfiles());
  ASSERT_EQ(h->InitDevice(), S_OK);
  EXPECT_EQ(h->GetTotalDevice(), 1);
  // The new drive sits at index 0, so InitDevice replaces the old table rather than adding to it.
  EXPECT_EQ(h->GetDeviceIndex('K'), 0);
  EXPECT_EQ(h->ShowEngineAboutBox(nullptr), E_NOTIMPL);
}

// A rebuild never frees the table under a reader on another thread.
TEST_F(DeviceTableTest, RebuildsWhileAnotherThreadReads) {
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread reader([&] {
    char name[64];
    while (!stop) {
      for (int i = 0; i < 4; ++i) {
        // A failed read is tolerated while the table is being replaced. A successful one must
        // return a whole name: the first three start with '<' and the fourth, without a letter,
        // does not.
        if (h->GetDeviceName(i, name, sizeof(name))) {
          EXPECT_EQ(name[0] == '<', i < 3) << name;
        }
        h->GetDeviceCap(i);
        h->GetDeviceAddr(i, nullptr, nullptr, nullptr, nullptr);
      }
      // An upper bound, because a read during a rebuild may find fewer drives, but must not count
      // one twice.
      EXPECT_LE(h->GetDeviceNum(0x2000), 3);
      h->GetDeviceIndex('G');
      ++rounds;
    }
  });
  // At least 100 rebuilds, and on until the reader has made 20 rounds
  // among them (bounded: a reader that never runs fails the test).
  int rebuilds = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Goes on until both goals are met or the deadline passes. With 100 rebuilds done but 12 reader
  // rounds, for example, it keeps rebuilding.
  while ((rebuilds < 100 || rounds < 20) && std::chrono::steady_clock::now() < deadline) {
    // EXPECT rather than ASSERT: an early return would destroy a thread that is still joinable,
    // which terminates the program.
    EXPECT_EQ(h->InitDevice(), S_OK);
    ++rebuilds;
  }
  // Must come before the join, as the reader loops until it sees this flag.
  stop = true;
  reader.join();
  EXPECT_GE(rounds.load(), 20);
  EXPECT_EQ(h->GetTotalDevice(), 4);
}

// Without a program's drive source the table holds udev's optical drives
// (none on a machine without one), each named by its letter when it has one.
TEST_F(HaskelTest, SystemDrivesAreUdevOpticalNodes) {
  // Has to precede InitDevice, which asks for the drive source; TearDown switches back to the
  // simulated drives.
  UseSystemDrives(true);
  EXPECT_EQ(h->InitDevice(), S_OK);
  const auto nodes = EnumerateUdevOpticalNodes();
  EXPECT_EQ(h->GetTotalDevice(), static_cast<int>(nodes.size()));
  for (int i = 0; i < h->GetTotalDevice(); ++i) {
    char name[128];
    ASSERT_TRUE(h->GetDeviceName(i, name, sizeof(name)));
    const int letter = h->GetDriveLetter(i);
    if (letter != 0) {
      // Compares the first five characters, such as "<E:> ", since the rest depends on the
      // machine's hardware.
      EXPECT_EQ(std::string(name, 5), std::string("<") + static_cast<char>(letter) + ":> ");
    }
  }
}

// ---- discs --------------------------------------------------------------------------------------

struct DiscCase {
  const char* name;
  SimulatedDisc (*make)(const TestImage&);
  int flags;
  HRESULT bookResult;
  int bookType;
  BOOL spaceResult;
  std::int64_t capacity;  // -1: the image's block count
  std::int64_t freeBlocks;  // -2: capacity minus the image's blocks
  // When false, the used count must be 0.
  bool usedIsImage;
  int infoFlags;
  // When true, GetInfo's capacity is 2 KB per image block, otherwise 0.
  bool infoCapacityIsImage;
  // How many times the drive still answers "becoming ready"; rows that leave it out are ready at
  // once.
  int becomingReady = 0;
};

// gtest finds this by argument-dependent lookup and prints the case's name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

// With an image of 500 blocks, -1 becomes 500 and -2 becomes capacity - 500, so 2295104 gives
// 2294604. Other values pass unchanged.
std::int64_t Resolve(std::int64_t v, std::uint32_t blocks, std::int64_t capacity) {
  if (v == -1) return blocks;
  if (v == -2) return capacity - blocks;
  return v;
}

// A default disc has profile 0, which the simulated drive treats as no medium.
SimulatedDisc NoDisc(const TestImage&) { return SimulatedDisc{}; }
SimulatedDisc Blank(const TestImage&) { return BlankCdR(); }
SimulatedDisc Closed(const TestImage& i) { return ClosedCdR(i.path, i.blocks); }
SimulatedDisc Pressed(const TestImage& i) { return CdRom(i.path, i.blocks); }
SimulatedDisc Appendable(const TestImage& i) { return AppendableDvdPlusR(i.path, i.blocks); }
SimulatedDisc Erasable(const TestImage& i) { return ErasableDvdRw(i.path, i.blocks); }
SimulatedDisc DualLayer(const TestImage& i) { return DvdPlusRDualLayer(i.path, i.blocks); }
// The same disc marked as 80 mm, which must change both the size bits of the book type and the
// capacity.
SimulatedDisc SmallDualLayer(const TestImage& i) {
  SimulatedDisc d = DvdPlusRDualLayer(i.path, i.blocks);
  d.discSize = 1;
  return d;
}
SimulatedDisc Ram(const TestImage& i) { return FormattedDvdRam(i.path, i.blocks); }

// Finished discs report the image's size as capacity with nothing free; the recordable and
// rewritable rows with a fixed capacity report the rest as free. The last row is the closed CD-R
// in a drive still becoming ready: its flags become 0x80000, while the other answers stay those of
// the closed disc.
const DiscCase kDiscs[] = {
    {"blank CD-R", Blank, 0x808B, S_OK, 2, TRUE, 359847, 359847, false, 0, false},
    {"closed CD-R", Closed, 0x8030, S_OK, 2, TRUE, -1, 0, true, 0x100, true},
    {"pressed CD", Pressed, 0x10, S_OK, 1, TRUE, -1, 0, true, 0x100, true},
    {"appendable DVD+R", Appendable, 0x8047, S_OK, 0x20100000, TRUE, 2295104, -2, true, 0x100, true},
    {"erasable DVD-RW", Erasable, 0x414, S_OK, 0x20080000, TRUE, -1, 0, true, 0x100, true},
    {"DVD+R DL", DualLayer, 0x8047, S_OK, 0x30400000, TRUE, 4173824, -2, true, 0x100, true},
    {"80 mm DVD+R DL", SmallDualLayer, 0x8047, S_OK, 0x10400000, TRUE, 1318360, -2, true, 0x100, true},
    {"formatted DVD-RAM", Ram, 0x415, S_OK, 0x20020000, TRUE, 2236704, -2, true, 0x100, true},
    {"empty drive", NoDisc, 0x40000, E_FAIL, 0, FALSE, 0, 0, false, 0, false},
    {"becoming ready", Closed, 0x80000, S_OK, 2, TRUE, -1, 0, true, 0x100, true, 1000},
};

class DiscQueryTest : public HaskelTest, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(DiscQueryTest, FlagsBookTypeSpaceAndInfo) {
  const DiscCase& c = GetParam();
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  drive->Insert(c.make(image));
  drive->SetBecomingReady(c.becomingReady);
  ASSERT_EQ(h->InitDevice(), S_OK);

  EXPECT_EQ(h->GetDiscInfo(0), c.flags) << std::hex << h->GetDiscInfo(0);
  int flags = -1, book = -1;
  EXPECT_EQ(h->GetDiscInfoWithBookType(0, &flags, &book), c.bookResult);
  EXPECT_EQ(flags, c.flags);
  EXPECT_EQ(book, c.bookType) << std::hex << book;

  int capacity = -1, freeBlocks = -1, used = -1, blockSize = -1;
  EXPECT_EQ(h->GetDiscSpaceInfo(0, &capacity, &freeBlocks, &used, &blockSize), c.spaceResult);
  // Resolved first because the free count may be derived from it; the 0 passed here goes unused,
  // as no row gives -2 for a capacity.
  const std::int64_t wantCapacity = Resolve(c.capacity, image.blocks, 0);
  EXPECT_EQ(capacity, wantCapacity);
  EXPECT_EQ(freeBlocks, Resolve(c.freeBlocks, image.blocks, wantCapacity));
  EXPECT_EQ(used, c.usedIsImage ? static_cast<int>(image.blocks) : 0);
  // Expected for the empty drive too, although its space query returns FALSE.
  EXPECT_EQ(blockSize, 2048);

  ubsDiscInfoRecord record;
  std::memset(&record, 0xAB, sizeof(record));
  // Before InitVRControl the info query has no recorder control to work with and answers
  // E_POINTER.
  EXPECT_EQ(h->GetInfo(0, &record), E_POINTER);
  ASSERT_EQ(h->InitVRControl(), S_OK);
  // Filled again so that the checks below see just what the second call wrote.
  std::memset(&record, 0xAB, sizeof(record));
  EXPECT_EQ(h->GetInfo(0, &record), S_OK);
  EXPECT_EQ(record.flags, c.infoFlags);
  EXPECT_EQ(record.count, 0);
  // A block of 2048 bytes is 2 KB, so 500 blocks would give 1000. Count and recorded size stay 0
  // because this test supplies no recorder.
  EXPECT_EQ(record.capacityKB, c.infoCapacityIsImage ? 2.0 * image.blocks : 0.0);
  EXPECT_EQ(record.recordedKB, 0.0);
  // The 0xAB fill must survive here: the library leaves the record's unused fields as the caller
  // had them.
  EXPECT_EQ(record.unused0[0], 0xAB);
  EXPECT_EQ(record.unused12[3], 0xAB);
}

INSTANTIATE_TEST_SUITE_P(Discs, DiscQueryTest, ::testing::ValuesIn(kDiscs),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // "80 mm DVD+R DL" becomes "80_mm_DVD_R_DL". Names in the table must
                           // still differ after this replacement.
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

// Every book type of a DVD's physical format, and the CD kinds.
TEST_F(HaskelTest, BookTypesOfDvdsAndKindsOfCds) {
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  ASSERT_EQ(h->InitDevice(), S_OK);
  // Pairs of book type and expected bit; 5 and 15 have none, which leaves the 120 mm bit alone.
  const std::pair<std::uint8_t, int> books[] = {{0, 0x10000}, {1, 0x20000}, {2, 0x40000}, {3, 0x80000}, {9, 0x200000},
                                                {10, 0x100000}, {14, 0x400000}, {5, 0}, {15, 0}};
  for (const auto& [book, bits] : books) {
    SimulatedDisc disc = AppendableDvdPlusR(image.path, image.blocks);
    disc.bookType = book;
    // Discs are swapped without another InitDevice, so the queries must read the disc now in the
    // drive and not a remembered one.
    drive->Insert(disc);
    int flags = 0, type = -1;
    EXPECT_EQ(h->GetDiscInfoWithBookType(0, &flags, &type), S_OK);
    // Book type 15 puts byte 4 at 240 or above: no book bit.
    EXPECT_EQ(type, UBS_BOOK_120MM | bits) << int(book);
  }
  // A closed CD-R turned into a CD-RW by its profile and erasable flag, the two values that set it
  // apart from kind 2.
  SimulatedDisc rewritable = ClosedCdR(image.path, image.blocks);
  rewritable.profile = 0x0A;
  rewritable.erasable = true;
  const std::pair<SimulatedDisc, int> cds[] = {
      {CdRom(image.path, image.blocks), 1}, {ClosedCdR(image.path, image.blocks), 2}, {rewritable, 4}};
  for (const auto& [disc, kind] : cds) {
    drive->Insert(disc);
    int flags = 0, type = -1;
    EXPECT_EQ(h->GetDiscInfoWithBookType(0, &flags, &type), S_OK);
    EXPECT_EQ(type, kind);
  }
}

TEST_F(HaskelTest, DiscQueriesRefuseBadIndexes) {
  AddDrive("sim0", 'E', DvdWriterProfiles());
  ASSERT_EQ(h->InitDevice(), S_OK);
  // The outputs start non-zero in this test to show that a refused call still resets them.
  int flags = 7;
  EXPECT_EQ(h->GetDiscInfoEx(1, &flags), E_NOINTERFACE);
  EXPECT_EQ(flags, 0);
  ubsDiscInfoRecord record{};
  record.count = 9;
  // No InitVRControl has run, yet the answer is E_INVALIDARG and not E_POINTER: the index is
  // checked before the recorder control.
  EXPECT_EQ(h->GetInfo(-1, &record), E_INVALIDARG);
  EXPECT_EQ(record.count, 0);
  int capacity = 5, blockSize = 0;
  EXPECT_FALSE(h->GetDiscSpaceInfo(1, &capacity, nullptr, nullptr, &blockSize));
  EXPECT_EQ(capacity, 0);
  // The block size gets its default of 2048 even when the index is refused.
  EXPECT_EQ(blockSize, 2048);
}

// The used count read from the disc's ISO 9660 volume when the drive cannot
// tell it: by cooked sectors from the session start, or raw 2352-byte
// sectors of a mode 2 track.
TEST_F(HaskelTest, UsedBlocksFallBackToTheIsoVolume) {
  const TestImage& image = SmallIsoImage();
  struct Case {
    std::uint8_t refused;
    std::uint8_t mode;
    int blockSize;
  };
  // The first case refuses READ TRACK INFORMATION (0x52) on a mode 1 track, the second READ DISC
  // INFORMATION (0x51) on a mode 2 track. Both leave the library to find the used count in the
  // volume itself.
  for (const Case c : {Case{0x52, 1, 2048}, Case{0x51, 2, 2352}}) {
    SCOPED_TRACE(c.blockSize);
    // Emptied on each pass so that the new drive is again at index 0.
    SimulatedDrives().Clear();
    auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
    SimulatedDisc disc = ClosedCdR(image.path, image.blocks);
    disc.tracks[0].dataMode = c.mode;
    drive->Insert(disc);
    drive->Refuse(c.refused);
    ASSERT_EQ(h->InitDevice(), S_OK);
    int used = -1, blockSize = -1;
    EXPECT_TRUE(h->GetDiscSpaceInfo(0, nullptr, nullptr, &used, &blockSize));
    EXPECT_EQ(used, static_cast<int>(image.blocks));
    EXPECT_EQ(blockSize, c.blockSize);
    // Mode 2 has to be read with READ CD (0xBE), which can return raw sectors; mode 1 uses
    // READ(10).
    const auto reads = drive->CommandsOf(c.mode == 2 ? 0xBE : 0x28);
    ASSERT_FALSE(reads.empty());
    // Both commands carry the block address in bytes 2 to 5, highest byte first, so byte 5 is its
    // low part. ISO 9660 volume descriptors start at sector 16.
    EXPECT_EQ(reads.back()[5], 16);  // from sector 16
  }
}

// Replies cut short are read only as far as they arrived: a configuration
// without its profile list gives no capabilities, an inquiry without its
// strings no product name, and nothing stale is taken for an answer.
TEST_F(HaskelTest, ShortRepliesReadNothingPastWhatArrived) {
  const TestImage& image = SmallIsoImage();
  // Cuts chosen around the configuration reply's 8-byte header, whose last two bytes hold the
  // current profile: nothing at all, inside the length field, one byte short of the profile, and
  // past the header but before the first entry of the profile list.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{7}, std::size_t{12}}) {
    SCOPED_TRACE(cut);
    SimulatedDrives().Clear();
    auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
    drive->Insert(AppendableDvdPlusR(image.path, image.blocks));
    drive->CutReplies(cut);
    ASSERT_EQ(h->InitDevice(), S_OK);
    EXPECT_EQ(h->GetDeviceCap(0), 0u);
    char name[64];
    ASSERT_TRUE(h->GetDeviceName(0, name, sizeof(name)));
    // The letter prefix, with its trailing space, comes from the table and not from the drive, so
    // it remains when no product text arrived.
    EXPECT_STREQ(name, "<E:> ");
    int flags = -1;
    const HRESULT hr = h->GetDiscInfoEx(0, &flags);
    // With 12 bytes the current profile did arrive, so that pass leaves the result open.
    if (cut < 8) {
      // No current profile arrived.
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(flags, 0);
    }
    int capacity = -1, freeBlocks = -1, used = -1, blockSize = -1;
    // The result is ignored on purpose: what counts is that the outputs hold no leftover or
    // negative numbers.
    h->GetDiscSpaceInfo(0, &capacity, &freeBlocks, &used, &blockSize);
    EXPECT_EQ(used, 0);
    EXPECT_GE(freeBlocks, 0);
    EXPECT_EQ(blockSize, 2048);
  }
}

// A recorder control that offers the video recorder's view.
class CScriptedRecorder final
    : public CEngineObject<CScriptedRecorder, IUbsRecorderControl, IUbsVrRecorder> {
 public:
  // Records the index so the test can check which drive the library selected and how often.
  HRESULT SelectDevice(int index) override {
    selected.push_back(index);
    return S_OK;
  }
  HRESULT EndSelection() override {
    ++ended;
    return S_OK;
  }
  HRESULT GetDiscKind(int* kind) override {
    *kind = 2;
    return S_OK;
  }
  // Reports the scripted state and kind 5, the value the test expects to find in the record's
  // flags.
  HRESULT GetState(int* a, int* kind, int* b) override {
    *a = stateA;
    *kind = 5;
    *b = 3;
    return S_OK;
  }
  HRESULT GetCount(int* count) override {
    *count = 7;
    return S_OK;
  }
  HRESULT GetSizeBytes(std::uint64_t* bytes) override {
    *bytes = 300ull << 20;
    return S_OK;
  }
  // The 5 extra bytes show the rounding: a block of 2048 * 1024 + 5 bytes counts as 2048 whole KB,
  // so 1000 blocks give 2048000 KB and not about 2048005.
  HRESULT GetBlocks(std::uint32_t* count, std::uint32_t* size) override {
    *count = 1000;
    *size = 2048 * 1024 + 5;
    return S_OK;
  }
  std::vector<int> selected;
  int ended = 0;
  // Set by the test between calls: 0 lets the library use the recorder's numbers, 0x21 makes it
  // ignore them.
  int stateA = 0;
};

TEST_F(HaskelTest, RecorderViewGivesCountSizesAndKind) {
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  drive->Insert(ErasableDvdRw(image.path, image.blocks));
  auto* recorder = new CScriptedRecorder;
  // The cast picks one of the recorder's two interface bases, since a direct conversion to
  // IUnknown would be ambiguous. The recorder is handed over before InitVRControl so that the
  // library can obtain it.
  SimulatedDrives().SetRecorderControl(static_cast<IUbsRecorderControl*>(recorder));
  ASSERT_EQ(h->InitDevice(), S_OK);
  ASSERT_EQ(h->InitVRControl(), S_OK);
  ubsDiscInfoRecord record{};
  EXPECT_EQ(h->GetInfo(0, &record), S_OK);
  EXPECT_EQ(record.count, 7);
  // 0x104 | 5 is 0x105: the file system bit 0x100 seen in the disc table, joined with the
  // recorder's kind.
  EXPECT_EQ(record.flags, 0x104 | 5);
  EXPECT_EQ(record.recordedKB, 300.0 * 1024);
  EXPECT_EQ(record.capacityKB, 2048.0 * 1000);
  // One query selects the drive once and ends that selection once, so the recorder is not left
  // selected afterwards.
  EXPECT_EQ(recorder->selected, std::vector<int>{0});
  EXPECT_EQ(recorder->ended, 1);

  // A recorder busy with its own work (state 0x21) leaves the disc reader's answer.
  recorder->stateA = 0x21;
  EXPECT_EQ(h->GetInfo(0, &record), S_OK);
  // The 7 from the previous call must be gone from the reused record, and the capacity comes from
  // the disc again.
  EXPECT_EQ(record.count, 0);
  EXPECT_EQ(record.flags, 0x100);
  EXPECT_EQ(record.capacityKB, 2.0 * image.blocks);

  // A UDF bridge disc shows both file systems in the recorder's answer.
  const TestImage& udf = SmallUdfImage();
  drive->Insert(ErasableDvdRw(udf.path, udf.blocks));
  recorder->stateA = 0;
  EXPECT_EQ(h->GetInfo(0, &record), S_OK);
  // Compared with the first answer, the UDF file system adds 0x200, giving 0x305.
  EXPECT_EQ(record.flags, 0x304 | 5);
  // References are dropped in turn: the library's, the drive source's, and last the one the test
  // got from new.
  h->ReleaseVRControl();
  SimulatedDrives().SetRecorderControl(nullptr);
  static_cast<IUbsRecorderControl*>(recorder)->Release();
}

// ---- the engine's library path ------------------------------------------------------------------

TEST_F(HaskelTest, EngineDllPathReadsTheClassKeyWithinItsBuffer) {
  constexpr GUID clsid = MakeGuid("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  // Must spell the same class id as clsid above, because the library builds its key from the GUID
  // it is given.
  const std::string key = "CLSID\\{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}\\InProcServer32";
  // ASSERT needs a function returning void and leaves just this lambda, not the test.
  const auto setValue = [&](const std::string& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    // A null value name writes the key's default value; the size includes the terminating zero, as
    // REG_SZ expects.
    RegSetValueEx(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
  };
  // Larger than the longest value written below, so stray writes by the library would land inside
  // the array, where the 'x' fill can reveal them.
  char out[400];
  std::memset(out, 'x', sizeof(out));
  EXPECT_EQ(h->GetEngineDllPath(&clsid, nullptr), S_FALSE);
  // The key has not been written yet, so this must fail and still leave an empty string. A null
  // output, as in the call before, gives S_FALSE instead.
  EXPECT_EQ(h->GetEngineDllPath(&clsid, out), E_FAIL);
  EXPECT_EQ(out[0], 0);

  setValue("/opt/engine/libburnengine.so");
  EXPECT_EQ(h->GetEngineDllPath(&clsid, out), S_OK);
  EXPECT_STREQ(out, "/opt/engine/libburnengine.so");

  // 259 characters and the terminator make 260 bytes, the longest path expected to come back
  // whole.
  const std::string longest(259, 'p');
  setValue(longest);
  EXPECT_EQ(h->GetEngineDllPath(&clsid, out), S_OK);
  EXPECT_EQ(std::string(out), longest);

  std::memset(out, 'x', sizeof(out));
  setValue(std::string(300, 'q'));
  EXPECT_EQ(h->GetEngineDllPath(&clsid, out), E_FAIL);
  EXPECT_EQ(out[0], 0);
  // The second byte is still 'x', so a value that is too long is refused outright and not copied
  // in part.
  EXPECT_EQ(out[1], 'x');
}

}  // namespace
