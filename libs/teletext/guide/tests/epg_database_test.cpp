// The guide database: the file it saves byte for byte, saving and loading
// again, damaged and short files, networks in another order, networks
// added by a later AI, loading twice, programmes that ended before the
// save, station times, queries, window notices and the C callback, the
// networks' limit, the decoder's records by the whole road from sliced and
// raw lines, cleaned texts in the file and programme records refilled.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/guide/tests/guide_database_support.h"
#include "libs/teletext/guide/tests/guide_test_support.h"
#include "platform/win/module_path.h"
#include "testing/test_support.h"

namespace epg_database_test {

using namespace guide_test;
using Bytes = std::vector<BYTE>;
namespace fs = std::filesystem;

// The Modified Julian Date fits in 16 bits, so a start time packs the date into the high word and
// the hour and minute as BCD into the low word: kDay | 0x2015 is 20:15 on this day. Packed like
// this, plain integer comparison sorts by date and then by time.
constexpr DWORD kMjd = 54277;
constexpr DWORD kDay = kMjd << 16;

// A file that can't be opened reads as an empty vector and raises no error, so tests that compare
// two files also need a check on size or contents.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The "db" folder is only named here, not created. Init has to create it, as the golden test
// checks, and a test that puts a file there beforehand must call create_directories itself.
fs::path GuidePath(const char* stem) { return corvala::testing::MakeTempDir(stem) / "db" / "EPGData.dat"; }

// ---- the file as it must be ----------------------------------------------------------------------

// A guide file written field by field: blocks opened and closed, their
// lengths and offsets filled in on close.
class CGuideFileImage {
 public:
  // The header is 76 bytes long: 27 characters of text, then zeros. The last two longs, at 68 and
  // 72, stay zero until Finish knows their values.
  CGuideFileImage() {
    const std::string text = "Brannock EPG Scheduler Data";
    m_bytes.assign(text.begin(), text.end());
    m_bytes.resize(76, 0);
  }
  // Writes a block header of seven longs, 28 bytes. The start offset goes on the stack m_open, so
  // blocks can nest, and is also stored in the header itself at +16. The length at +12 stays zero
  // until the matching Close.
  void Open(DWORD id) {
    m_open.push_back(m_bytes.size());
    Long(0xFCDE0203);
    Long(id);
    Long(0);
    Long(0);  // length, on close
    Long(static_cast<DWORD>(m_open.back()));
    Long(0);
    Long(0);
    // Blocks with this id are counted for the file header. Nested blocks carry other ids and don't
    // add to the count.
    if (id == 0x32030121) ++m_roots;
  }
  // Closes the block opened last, so calls must pair up like brackets. The length counts the 28
  // header bytes and everything nested inside: a leaf of 8 data bytes gets 36, and a group gets
  // the sum of its children plus 28.
  void Close() {
    const std::size_t at = m_open.back();
    m_open.pop_back();
    Put(at + 12, static_cast<DWORD>(m_bytes.size() - at));
  }
  void Leaf(DWORD id, const Bytes& data) {
    Open(id);
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    Close();
  }
  // Call it once all blocks are closed, since a block still open would keep the length zero. It
  // fills in the number of root blocks at 68 and the size of the whole file at 72.
  Bytes Finish() {
    Put(68, m_roots);
    Put(72, static_cast<DWORD>(m_bytes.size()));
    return m_bytes;
  }

 private:
  // Appends the low byte first whatever the byte order of the host, so the image depends on no
  // struct layout. Put writes the same order over bytes that already exist.
  void Long(DWORD value) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
  }
  void Put(std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) m_bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
  }
  Bytes m_bytes;
  std::vector<std::size_t> m_open;
  DWORD m_roots = 0;
};

// A record of fixed size, zeroed at the start, whose setters return the object so that fields can
// be chained by offset. Bytes never set remain zero, which is how padding and unused fields get
// their expected value. Offsets aren't checked: a field must fit into the size given to the
// constructor.
struct SBytes {
  Bytes bytes;
  explicit SBytes(std::size_t size) : bytes(size, 0) {}
  SBytes& Byte(std::size_t at, BYTE value) {
    bytes[at] = value;
    return *this;
  }
  SBytes& Word(std::size_t at, WORD value) {
    bytes[at] = static_cast<BYTE>(value);
    bytes[at + 1] = static_cast<BYTE>(value >> 8);
    return *this;
  }
  SBytes& Long(std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    return *this;
  }
  // Copies the characters without a terminator; the zeros already in the record end the text as
  // long as the field is longer than it.
  SBytes& Text(std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
  }
};

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The guide of the golden file: two networks, three programmes with all
// their texts, a station time.
const std::vector<SNetworkSpec> kNetworks = {{0x1DC1, "ERSTE"}, {0x1DC2, "ZWEITE"}};
// Listed on purpose out of order of time: the 20:15 programme of network 0 comes after its 22:00
// one, so adding them makes the database insert in front of an existing node. "Nacht" stops at
// 00:30, a stop earlier than its start, which means the next day.
const std::vector<SProgrammeSpec> kProgrammes = {
    {0, kDay | 0x2200, 0x2330, "Film", "Ein Film", "Lang", 0x000, 0},
    {1, kDay | 0x2300, 0x0030, "Nacht", "Kurz", "Lang und breit", 0x101, 3},
    {0, kDay | 0x2015, 0x2145, "Tagesschau", "Nachrichten", "Die Nachrichten des Tages.", 0x086, 8},
};

// The application information must come before the programmes, because a programme names its
// network by position and is refused while no network list is known. An ASSERT here leaves this
// helper only, not the calling test, which then goes on with a partly filled database.
void FillGoldenGuide(CEPGDatabase& database) {
  const Bytes time = StationTime(kMjd, 18, 30);
  ASSERT_EQ(database.Process(0, kGuideStationTime, reinterpret_cast<std::uintptr_t>(time.data())), S_OK);
  CAIRecord ai;
  MakeApplication(ai, kNetworks, "Guide TV");
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get())), S_OK);
  // Programmes get block numbers 10, 11 and 12 in order of arrival. GoldenFile relies on that to
  // tell which record is which after sorting.
  WORD block = 10;
  for (const SProgrammeSpec& spec : kProgrammes) {
    CPIRecord pi;
    MakeProgramme(pi, spec, block++);
    ASSERT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
  }
}

// Builds the expected file from the specs alone, without touching the database, so an error in
// saving can't hide in both sides of the comparison. One root block holds the time, a block of
// zeros, the group of the application information with its networks, and then one group per
// programme.
Bytes GoldenFile() {
  CGuideFileImage file;
  file.Open(0x32030121);
  // The time is the 18:30 that FillGoldenGuide sends, in the same packed form as the programmes'
  // starts.
  file.Leaf(0x32030122, SBytes(24).Long(0, 0).Long(4, kDay | 0x1830).bytes);
  file.Leaf(0x32030123, Bytes(8, 0));
  file.Open(0x32030124);
  SBytes ai(100);
  ai.Byte(8, 3).Byte(9, 4);
  for (WORD i = 0; i < 6; ++i) ai.Word(10 + 2 * i, static_cast<WORD>(0x100 + i));
  // Byte 24 is the length of the text at 36: "Guide TV" has 8 characters. The same text is written
  // again, without padding, as a block of its own.
  ai.Byte(22, 2).Byte(23, 0).Byte(24, 8).Long(32, 1).Text(36, "Guide TV");
  file.Leaf(0x32030125, ai.bytes);
  file.Leaf(0x32030126, TextBytes("Guide TV"));
  Bytes table;
  for (const SNetworkSpec& network : kNetworks) {
    // A network takes 84 bytes: the CNI at 0, the length of the name at 6 and the name itself from
    // 16, padded with zeros. The entries are joined in one leaf, so two networks give 168 bytes of
    // data and a block length of 196.
    SBytes entry(84);
    entry.Long(0, network.cni).Byte(4, 2).Byte(5, 7).Byte(6, static_cast<BYTE>(network.name.size())).Byte(7, 1);
    entry.Word(8, 1).Word(10, 99).Word(12, 98).Word(14, 0).Text(16, network.name).Long(80, 0);
    table.insert(table.end(), entry.bytes.begin(), entry.bytes.end());
  }
  file.Leaf(0x32030127, table);
  file.Open(0x32030128);
  // The names appear a second time, one leaf per network at exactly the length of the name, in the
  // order of the table.
  for (const SNetworkSpec& network : kNetworks) file.Leaf(0x32030129, TextBytes(network.name));
  file.Close();
  file.Close();
  // Network 0's programmes by start, then network 1's; block numbers as
  // they were added (10, 11, 12).
  const int order[] = {2, 0, 1};
  for (int index : order) {
    const SProgrammeSpec& spec = kProgrammes[static_cast<std::size_t>(index)];
    SBytes pi(88);
    // With the order 2, 0, 1 the block numbers in the file run 12, 10, 11: they show arrival,
    // while the position in the file shows network and start.
    pi.Word(0, static_cast<WORD>(10 + index)).Word(2, spec.features).Byte(4, spec.network);
    pi.Long(8, spec.start).Word(12, spec.stop).Long(20, 0x12345);
    pi.Byte(24, spec.rating).Byte(25, 2).Byte(26, 1);
    // The lengths at 31, 35 and 39 are single bytes and must agree with the text leaves that
    // follow this record: "Tagesschau" gives 10 at byte 31 and a title block of 38 bytes.
    pi.Byte(31, static_cast<BYTE>(spec.title.size())).Byte(35, static_cast<BYTE>(spec.shortInfo.size()));
    pi.Byte(39, static_cast<BYTE>(spec.longInfo.size())).Byte(49, 0x21);
    // Four longs are marked with 1, but three text leaves follow: the information text has its
    // mark and no block of its own.
    pi.Long(72, 1).Long(76, 1).Long(80, 1).Long(84, 1);  // title, information text, short, long
    file.Open(0x32030130);
    file.Leaf(0x32030131, pi.bytes);
    file.Leaf(0x32030132, TextBytes(spec.title));
    file.Leaf(0x32030133, TextBytes(spec.shortInfo));
    file.Leaf(0x32030134, TextBytes(spec.longInfo));
    file.Close();
  }
  file.Close();
  return file.Finish();
}

TEST(EpgDatabaseTest, TheSavedFileByteForByte) {
  const fs::path path = GuidePath("golden");
  CEPGDatabase database;
  ASSERT_EQ(database.Init(0, path.c_str(), nullptr, 0), S_OK);  // no file yet
  EXPECT_TRUE(fs::is_directory(path.parent_path()));
  FillGoldenGuide(database);
  ASSERT_EQ(database.Save(), S_OK);
  const Bytes saved = ReadFile(path);
  const Bytes golden = GoldenFile();
  // Checking the size first keeps the loop inside both vectors. The loop then stops at the first
  // byte that differs and names its offset, which can be looked up in the layout of GoldenFile.
  ASSERT_EQ(saved.size(), golden.size());
  for (std::size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(saved[i], golden[i]) << "byte " << i;
}

TEST(EpgDatabaseTest, SaveLoadSaveGivesTheSameFile) {
  const fs::path first = GuidePath("first");
  {
    // The inner scope ends this database before the next one is made, so what the second one knows
    // can come from the file alone.
    CEPGDatabase database;
    database.Init(0, first.c_str(), nullptr, 0);
    FillGoldenGuide(database);
    // Done saves an initialised database.
    ASSERT_EQ(database.Done(false), S_OK);
  }
  const fs::path second = GuidePath("second");
  // copy_file doesn't create missing folders, so the "db" folder must exist first. The copy gives
  // the second database a path of its own and leaves the first file untouched for the comparison.
  fs::create_directories(second.parent_path());
  fs::copy_file(first, second);
  CEPGDatabase loaded;
  ASSERT_EQ(loaded.Init(0, second.c_str(), nullptr, 0), S_OK);
  EXPECT_EQ(loaded.CurrentTime(), kDay | 0x1830);
  EXPECT_EQ(ChainTitles(loaded, 0), (std::vector<std::string>{"Tagesschau", "Film"}));
  EXPECT_EQ(ChainTitles(loaded, 1), (std::vector<std::string>{"Nacht"}));
  // Without removing the copy, a Save that wrote nothing would still pass, since the copied file
  // already has the right bytes.
  fs::remove(second);
  ASSERT_EQ(loaded.Save(), S_OK);
  EXPECT_EQ(ReadFile(second), ReadFile(first));
  EXPECT_EQ(ReadFile(second), GoldenFile());
}

// A programme's texts share one allocation in its node: a title that
// cleaning shortened is still saved with zeros up to its length, also when
// the node is refilled with storage a longer text used before.
TEST(EpgDatabaseTest, ACleanedTextIsSavedWithZerosToItsLength) {
  const fs::path path = GuidePath("cleaned");
  CEPGDatabase database;
  ASSERT_EQ(database.Init(0, path.c_str(), nullptr, 0), S_OK);
  CAIRecord ai;
  MakeApplication(ai, kNetworks);
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get())), S_OK);
  const std::string cleaned = "Titel ";
  // 7 characters, 28 spaces and 5 control characters make 40 bytes as sent; cleaning leaves the 6
  // of "Titel ". The saved title must therefore be those 6 bytes followed by 34 zeros.
  const std::string sent = "  Titel" + std::string(28, ' ') + "\x01\x02\x03\x04\x05";
  // Both titles have 40 characters and the programmes share start and stop, so the second lands in
  // the node of the first. Any storage not cleared on refilling would show up in the file as the
  // letter X.
  for (const std::string& title : {std::string(sent.size(), 'X'), sent}) {  // the second refills the node
    CPIRecord pi;
    MakeProgramme(pi, {0, kDay | 0x2015, 0x2100, title, "Kurz", "Lang"});
    ASSERT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
  }
  EXPECT_EQ(ChainTitles(database, 0), (std::vector<std::string>{cleaned}));
  ASSERT_EQ(database.Save(), S_OK);
  const Bytes saved = ReadFile(path);
  // These are the longs 0xFCDE0203 and 0x32030132, low byte first. The guide has one programme, so
  // the first match is its title block.
  const Bytes header = {0x03, 0x02, 0xDE, 0xFC, 0x32, 0x01, 0x03, 0x32};  // synch, title block id
  const auto at = std::search(saved.begin(), saved.end(), header.begin(), header.end());
  ASSERT_NE(at, saved.end());
  const std::size_t offset = static_cast<std::size_t>(at - saved.begin());
  // The length at +12 counts the 28 header bytes plus the length as sent, here 28 + 40 = 68, not
  // the cleaned length.
  ASSERT_EQ(GetLE32(&saved[offset + 12]), 28u + sent.size());
  Bytes expected(sent.size(), 0);
  std::copy(cleaned.begin(), cleaned.end(), expected.begin());
  EXPECT_EQ(Bytes(saved.begin() + static_cast<std::ptrdiff_t>(offset + 28),
                  saved.begin() + static_cast<std::ptrdiff_t>(offset + 28 + sent.size())),
            expected);
}

// A programme record keeps its text storage from record to record: a
// shorter text leaves nothing of a longer one, a copy from the record's own
// texts (in another order) is right, a text removed is null.
TEST(EpgDatabaseTest, AProgrammeRecordRefilledHoldsOnlyItsNewTexts) {
  CPIRecord record;
  CPIRecord source;
  MakeProgramme(source, {0, kDay | 0x2015, 0x2100, "Eine lange Sendung", "Kurzinfo", "Langinfo"});
  record.CopyFrom(source.Get());
  // The new texts are shorter than those held before, and the short information is empty: it must
  // come back as null, not as an empty string or the old "Kurzinfo".
  MakeProgramme(source, {0, kDay | 0x2015, 0x2100, "Kurz", "", "L"});
  record.CopyFrom(source.Get());
  EXPECT_STREQ(record.Get().title, "Kurz");
  EXPECT_EQ(record.Get().shortInfo, nullptr);
  EXPECT_EQ(record.Text(CPIRecord::kShortInfo), nullptr);
  EXPECT_STREQ(record.Get().longInfo, "L");
  EXPECT_EQ(record.Get().titleLength, 4);

  // This copies the structure, so its pointers still point into the storage of the record itself.
  // CopyFrom must have both texts in hand before it overwrites either: writing "L" over the title
  // first would destroy the "Kurz" that the long information is to be taken from.
  tPI swapped = record.Get();
  swapped.title = record.Get().longInfo;
  swapped.longInfo = record.Get().title;
  record.CopyFrom(swapped);
  EXPECT_STREQ(record.Get().title, "L");
  EXPECT_STREQ(record.Get().longInfo, "Kurz");

  // Asking for 3 characters gives a zeroed buffer with room for a terminator as well, so the check
  // covers 4 bytes. Filling in exactly 3 then leaves a valid string, and the record already points
  // at the buffer.
  char* text = record.TextBuffer(CPIRecord::kShortInfo, 3);
  EXPECT_EQ(std::string(text, 4), std::string("\0\0\0\0", 4));
  std::memcpy(text, "abc", 3);
  EXPECT_STREQ(record.Get().shortInfo, "abc");
  record.SetText(CPIRecord::kTitle, nullptr);
  EXPECT_EQ(record.Get().title, nullptr);
  record.ReleaseTexts();
  EXPECT_EQ(record.Get().shortInfo, nullptr);
  EXPECT_EQ(record.Get().longInfo, nullptr);
}

TEST(EpgDatabaseTest, ShortAndDamagedFiles) {
  const Bytes golden = GoldenFile();
  // The third programme's group begins 4 x (28 + 88 + ...) before the end:
  // find its record block and cut inside it.
  std::size_t lastPI = 0;
  // Tries each byte offset rather than walking from block to block, and keeps the last match. The
  // bound at + 8 leaves room for both reads. The last record in the golden file is "Nacht", the
  // one programme of network 1, so the cases below lose that and keep both titles of network 0.
  for (std::size_t at = 0; at + 8 <= golden.size(); ++at) {
    if (GetLE32(&golden[at]) == 0xFCDE0203 && GetLE32(&golden[at + 4]) == 0x32030131) lastPI = at;
  }
  ASSERT_GT(lastPI, 0u);
  struct SCase {
    const char* name;
    Bytes bytes;
    std::size_t networks;
    std::vector<std::string> first;
    std::vector<std::string> second;
  };
  // Gives a well-formed file without blocks: the root count at 68 becomes 0 and the total size at
  // 72 becomes 76, the header alone.
  Bytes header(golden.begin(), golden.begin() + 76);
  PutLE32(header.data() + 68, 0);
  PutLE32(header.data() + 72, 76);
  Bytes damaged = golden;
  // Breaks the mark at the start of the record block, while the group around it and its lengths
  // stay as they were. The reader has to notice the damage inside a group that looks sound.
  PutLE32(&damaged[lastPI], 0x12345678);
  // The cut leaves 40 bytes of the last record block: its 28 byte header and 12 of the 88 data
  // bytes. A reader that took the block length at its word would run past the end of the file.
  const std::vector<SCase> cases = {
      {"header alone", header, 0, {}, {}},
      {"cut inside the last programme", Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(lastPI) + 40), 2,
       {"Tagesschau", "Film"}, {}},
      {"a damaged block", damaged, 2, {"Tagesschau", "Film"}, {}},
      {"empty", {}, 0, {}, {}},
  };
  for (const SCase& c : cases) {
    const fs::path path = GuidePath("damaged");
    fs::create_directories(path.parent_path());
    WriteFile(path, c.bytes);
    CEPGDatabase database;
    // A damaged or empty file is no error to Init: what can be read is kept and the rest is left
    // out.
    ASSERT_EQ(database.Init(0, path.c_str(), nullptr, 0), S_OK) << c.name;
    const tAI* ai = nullptr;
    EXPECT_EQ(database.GetAI(&ai), c.networks ? S_OK : E_FAIL) << c.name;
    // The chain count follows the table of networks, not the programmes. After the cut it is still
    // 2 although the chain of network 1 is empty.
    EXPECT_EQ(database.ChainCount(), c.networks) << c.name;
    EXPECT_EQ(ChainTitles(database, 0), c.first) << c.name;
    EXPECT_EQ(ChainTitles(database, 1), c.second) << c.name;
    database.Enable(false);
    database.Done(false);
  }
  // A missing file leaves the database empty; Init succeeds.
  CEPGDatabase missing;
  EXPECT_EQ(missing.Init(0, GuidePath("missing").c_str(), nullptr, 0), S_OK);
  EXPECT_EQ(missing.ChainCount(), 0u);
}

// ---- networks ------------------------------------------------------------------------------------

TEST(EpgDatabaseTest, AProgrammeLandsInTheChainOfItsNetworksCni) {
  STraceLog traces;
  CEPGDatabase database;
  CAIRecord stored;
  MakeApplication(stored, {{0x1001, "A"}, {0x1002, "B"}, {0x1003, "C"}});
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&stored.Get())), S_OK);
  EXPECT_EQ(traces.Matching("Added network"),
            (std::vector<std::string>{"Added network 1 (1001): [A]", "Added network 2 (1002): [B]",
                                      "Added network 3 (1003): [C]"}));
  // The first AI's own positions are the table's.
  CPIRecord pi;
  MakeProgramme(pi, {2, kDay | 0x1200, 0x1300, "On C"});
  ASSERT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
  // Another service lists them as C, A, B and a fourth, D, at position 3.
  CAIRecord other;
  // Positions in a programme refer to the last application information received, while the
  // database keeps its own table in order of first arrival. The two are joined by CNI: here
  // position 0 leads to chain 2, 1 to chain 0, 2 to chain 1, and the new network D is appended as
  // chain 3.
  MakeApplication(other, {{0x1003, "C"}, {0x1001, ""}, {0x1002, "B2"}, {0x1004, "D"}});
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&other.Get())), S_OK);
  EXPECT_EQ(traces.Matching("Added network").size(), 4u);
  EXPECT_EQ(traces.Matching("Added network").back(), "Added network 4 (1004): [D]");
  struct SCase {
    BYTE position;
    DWORD chain;
    const char* title;
  };
  // Each of these starts at 14:00, later than "On C" at 12:00, so the programme just added must be
  // the last of its chain and back() finds it.
  const SCase cases[] = {{0, 2, "C again"}, {1, 0, "A"}, {2, 1, "B"}, {3, 3, "D"}};
  for (const SCase& c : cases) {
    MakeProgramme(pi, {c.position, kDay | 0x1400, 0x1500, c.title});
    ASSERT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
    EXPECT_EQ(ChainTitles(database, c.chain).back(), c.title);
  }
  EXPECT_EQ(ChainTitles(database, 2), (std::vector<std::string>{"On C", "C again"}));
  // Names: an empty name keeps the stored one, another replaces it.
  const tAI* ai = nullptr;
  ASSERT_EQ(database.GetAI(&ai), S_OK);
  ASSERT_EQ(ai->networkCount, 4);
  EXPECT_STREQ(ai->networks[0].name, "A");
  EXPECT_STREQ(ai->networks[1].name, "B2");
  EXPECT_EQ(database.ChainCount(), 4u);
  // A position past the last AI's networks is dropped.
  MakeProgramme(pi, {4, kDay | 0x1400, 0x1500, "Nowhere"});
  EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), E_FAIL);
  // A programme naming its network by CNI.
  MakeProgramme(pi, {0, kDay | 0x1600, 0x1700, "By CNI"});
  // With this flag the CNI decides and the position is ignored: position 0 would lead to network
  // C, but CNI 1004 leads to D in chain 3. An unknown CNI is refused and adds no network.
  pi.Get().flags = kPINetworkByCni;
  pi.Get().cni = 0x1004;
  ASSERT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
  EXPECT_EQ(ChainTitles(database, 3).back(), "By CNI");
  pi.Get().cni = 0x7777;
  EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), E_FAIL);
}

// The query returns a pointer to the first node as an integer, or 0 when there is no chain, in
// which case the result is empty. The nodes belong to the database, so the guard must be held for
// the whole walk; only the copied starts leave this function.
std::vector<DWORD> StartsOf(CEPGDatabase& database, DWORD network) {
  CEPGDatabase::ReadGuard guard(database);
  std::vector<DWORD> starts;
  for (auto* node = reinterpret_cast<CEPGProgramming*>(database.Query(kGuideQueryChain, network)); node;
       node = node->GetNext()) {
    starts.push_back(node->GetData()->start);
  }
  return starts;
}

// The database walks on from the node it filled last when a programme
// starts later; in every order of arrival its chain is the chain the same
// programmes make when each is added from the head, sorted by start. A
// programme without a start is dropped.
TEST(EpgDatabaseTest, ProgrammesInAnyOrderMakeTheChainOfTheirStarts) {
  struct SCase {
    const char* name;
    std::vector<SProgrammeSpec> programmes;
  };
  auto at = [](DWORD time, WORD stop, const char* title) { return SProgrammeSpec{0, kDay | time, stop, title}; };
  const std::vector<SCase> cases = {
      {"in order", {at(0x0600, 0x0700, "A"), at(0x0700, 0x0800, "B"), at(0x0800, 0x0900, "C")}},
      {"backwards", {at(0x0800, 0x0900, "C"), at(0x0700, 0x0800, "B"), at(0x0600, 0x0700, "A")}},
      {"an earlier one, then later again",
       {at(0x0600, 0x0700, "A"), at(0x0900, 0x1000, "D"), at(0x0700, 0x0800, "B"), at(0x0800, 0x0900, "C"),
        at(0x1000, 0x1100, "E")}},
      {"refreshes before and at the last",
       {at(0x0600, 0x0700, "A"), at(0x0700, 0x0800, "B"), at(0x0600, 0x0700, "A2"), at(0x0800, 0x0900, "C"),
        at(0x0800, 0x0900, "C2"), at(0x0900, 0x1000, "D")}},
      {"the same start with other stops",
       {at(0x0600, 0x0700, "A"), at(0x0600, 0x0630, "A short"), at(0x0600, 0x0800, "A long"),
        at(0x0600, 0x0700, "A again"), at(0x0700, 0x0800, "B")}},
      {"a programme of no start first",
       {SProgrammeSpec{0, 0, 0, "none"}, at(0x0600, 0x0700, "A"), at(0x0700, 0x0800, "B"),
        at(0x0500, 0x0600, "early"), at(0x0800, 0x0900, "C")}},
      {"a programme of no start later",
       {at(0x0600, 0x0700, "A"), at(0x0700, 0x0800, "B"), SProgrammeSpec{0, 0, 0, "none"}, at(0x0800, 0x0900, "C"),
        at(0x0900, 0x1000, "D")}},
  };
  for (const SCase& test : cases) {
    CEPGDatabase database;
    CAIRecord ai;
    MakeApplication(ai, {kNetworks[0]});
    ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get())), S_OK);
    // The reference is a bare head node: programmes hang behind it, so reading begins at GetNext.
    // Its Add searches from the head on each call and so has no remembered position that could be
    // wrong.
    CEPGProgramming reference;
    for (const SProgrammeSpec& spec : test.programmes) {
      CPIRecord pi;
      MakeProgramme(pi, spec);
      if (spec.start == 0) {
        // No start: dropped (in a chain it would be filled by the next
        // programme in front of the others).
        EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), E_FAIL)
            << test.name;
        continue;
      }
      ASSERT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK)
          << test.name;
      reference.Add(&pi.Get(), false);
    }
    std::vector<std::string> expected;
    for (CEPGProgramming* node = reference.GetNext(); node; node = node->GetNext()) {
      const tProgramming* data = node->GetData();
      expected.push_back(data && data->title ? data->title : "");
    }
    EXPECT_EQ(ChainTitles(database, 0), expected) << test.name;
    // Equality with the reference would also hold if both chains were out of order in the same
    // way, so the order of the starts is checked separately.
    const std::vector<DWORD> starts = StartsOf(database, 0);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end())) << test.name;
    reference.Done();
  }
}

TEST(EpgDatabaseTest, ProgrammesBeforeAnyApplicationInformationAreDropped) {
  CEPGDatabase database;
  CPIRecord pi;
  MakeProgramme(pi, {0, kDay | 0x1200, 0x1300, "Early"});
  // Position 0 means nothing without a list of networks, so the programme is refused rather than
  // kept for later, and no chain is made.
  EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), E_FAIL);
  EXPECT_EQ(database.ChainCount(), 0u);
}

TEST(EpgDatabaseTest, AtMost255Networks) {
  STraceLog traces;
  CEPGDatabase database;
  auto networks = [](WORD first, int count) {
    std::vector<SNetworkSpec> list;
    for (int i = 0; i < count; ++i) list.push_back({static_cast<WORD>(first + i), "N" + std::to_string(i)});
    return list;
  };
  const Bytes time = StationTime(kMjd, 0, 0);
  // The time is saved with the file, and loading skips programmes that had ended by then. Midnight
  // lies before the 12:00 programme used below, so that one survives the reload.
  database.Process(0, kGuideStationTime, reinterpret_cast<std::uintptr_t>(time.data()));
  CAIRecord ai;
  MakeApplication(ai, networks(0x2000, 200));
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get())), S_OK);
  // The two lists share no CNI, so they ask for 300 networks: the first 200 fill the table, the
  // next 55 reach the limit of 255 and 45 are dropped. The record as a whole is still accepted.
  MakeApplication(ai, networks(0x3000, 100));
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get())), S_OK);
  EXPECT_EQ(database.ChainCount(), 255u);
  EXPECT_EQ(traces.Matching("Added network").size(), 255u);
  EXPECT_EQ(traces.Matching("Dropped network").size(), 45u);
  CPIRecord pi;
  // Position 54 of the second list is table index 200 + 54 = 254, the last that fits. Position 55
  // belongs to a dropped network, so its programme must be refused rather than land in some other
  // chain.
  MakeProgramme(pi, {54, kDay | 0x1200, 0x1300, "Last kept"});
  EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
  EXPECT_EQ(ChainTitles(database, 254), std::vector<std::string>{"Last kept"});
  MakeProgramme(pi, {55, kDay | 0x1200, 0x1300, "Dropped"});
  EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), E_FAIL);
  // The file holds every kept network.
  const fs::path path = GuidePath("many");
  database.SetPath(path.c_str());
  ASSERT_EQ(database.Save(), S_OK);
  CEPGDatabase loaded;
  loaded.Init(0, path.c_str(), nullptr, 0);
  EXPECT_EQ(loaded.ChainCount(), 255u);
  EXPECT_EQ(ChainTitles(loaded, 254), std::vector<std::string>{"Last kept"});
  loaded.Enable(false);
}

TEST(EpgDatabaseTest, FindNetworkByCni) {
  CEPGDatabase database;
  CAIRecord ai;
  MakeApplication(ai, {{0x1001, "A"}, {0x1002, "B"}});
  database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&ai.Get()));
  CPIRecord pi;
  MakeProgramme(pi, {1, kDay | 0x1200, 0x1300, "B's"});
  database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get()));
  EXPECT_EQ(database.FindNetworkByCNI(0x1002), 1);
  // The trace log begins only here, so it holds nothing but the messages of the two failed
  // searches. The first CNI is unknown; the second is in the table but has no programme yet, which
  // also counts as not found.
  STraceLog traces;
  EXPECT_EQ(database.FindNetworkByCNI(0x0BAD), -1);
  EXPECT_EQ(database.FindNetworkByCNI(0x1001), -1);  // no chain yet
  EXPECT_EQ(traces.texts, (std::vector<std::string>{"*** EPG Index: Unable to find a station with CNI 0bad.",
                                                    "*** EPG Index: Unable to find a station with CNI 1001."}));
  std::string folder;
  GetTeletextFolder(folder);
  // The whole log file is compared, so it must hold nothing from before this test. Messages are
  // appended without a line break, which is why the expected text runs them together.
  const Bytes log = ReadFile(fs::path(folder) / "EPG_Chan.log");
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "*** EPG Index: Unable to find a station with CNI 0bad.*** EPG Index: Unable to find a station with CNI "
            "1001.");
}

// ---- loading -------------------------------------------------------------------------------------

TEST(EpgDatabaseTest, LoadingTwiceAddsNothing) {
  const fs::path path = GuidePath("twice");
  {
    // Nothing in this scope calls Save or Done, so the file must have been written by the time the
    // database goes out of scope. The rest of the test loads that file.
    CEPGDatabase database;
    database.Init(0, path.c_str(), nullptr, 0);
    FillGoldenGuide(database);
  }
  STraceLog traces;
  CRecordingWindow window;
  CEPGDatabase database;
  ASSERT_EQ(database.Init(0, path.c_str(), nullptr, 0), S_OK);
  EXPECT_EQ(traces.Matching("Added network").size(), 2u);
  // Setting a window sends it notices at once, so they are cleared before Reload; whatever is
  // recorded afterwards comes from the reload.
  database.SetWindow(&window);
  window.notices.clear();
  ASSERT_EQ(database.Reload(), S_OK);
  EXPECT_EQ(traces.Matching("Added network").size(), 2u);
  EXPECT_EQ(window.Codes(), std::vector<DWORD>{});  // no new chain or programme
  EXPECT_EQ(window.repaints, 1);
  EXPECT_EQ(database.ChainCount(), 2u);
  EXPECT_EQ(ChainTitles(database, 0), (std::vector<std::string>{"Tagesschau", "Film"}));
  EXPECT_EQ(ChainTitles(database, 1), (std::vector<std::string>{"Nacht"}));
  database.SetWindow(nullptr);
}

// Programmes that had ended at the file's time are not loaded; one that
// runs past midnight ends the next day.
TEST(EpgDatabaseTest, ProgrammesThatEndedBeforeTheFilesTimeAreSkipped) {
  const fs::path path = GuidePath("expired");
  {
    CEPGDatabase database;
    database.Init(0, path.c_str(), nullptr, 0);
    FillGoldenGuide(database);
    // The station's time moves to 00:10 the next day.
    const Bytes time = StationTime(kMjd + 1, 0, 10);
    ASSERT_EQ(database.Process(0, kGuideStationTime, reinterpret_cast<std::uintptr_t>(time.data())), S_OK);
  }
  CEPGDatabase database;
  database.Init(0, path.c_str(), nullptr, 0);
  EXPECT_EQ(database.CurrentTime(), (kMjd + 1) << 16 | 0x0010);
  EXPECT_EQ(ChainTitles(database, 0), std::vector<std::string>{});
  // A stop has no date of its own. "Nacht" starts at 23:00 and stops at 00:30, earlier on the
  // clock, so its end counts as the next day and lies after 00:10. Taken on the day of its start,
  // it would be skipped like "Film", which ended at 23:30.
  EXPECT_EQ(ChainTitles(database, 1), std::vector<std::string>{"Nacht"});  // until 00:30
  database.Enable(false);
}

// The decoder's positions of a service that lists its networks in another
// order than the file survive a reload of the file.
TEST(EpgDatabaseTest, AReloadKeepsTheDecodersNetworkPositions) {
  const fs::path path = GuidePath("reload");
  {
    CEPGDatabase database;
    database.Init(0, path.c_str(), nullptr, 0);
    FillGoldenGuide(database);  // ERSTE, ZWEITE
  }
  CEPGDatabase database;
  database.Init(0, path.c_str(), nullptr, 0);
  CAIRecord station;
  // The station lists the two networks the other way round, so its position 0 is chain 1. Had
  // Reload replaced that mapping with the order of the file, "Second's" would end up in chain 0.
  MakeApplication(station, {{0x1DC2, "ZWEITE"}, {0x1DC1, "ERSTE"}});
  ASSERT_EQ(database.Process(0, kGuideApplicationInfo, reinterpret_cast<std::uintptr_t>(&station.Get())), S_OK);
  ASSERT_EQ(database.Reload(), S_OK);
  CPIRecord pi;
  MakeProgramme(pi, {0, kDay | 0x2359, 0x0100, "Second's"});
  ASSERT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), S_OK);
  EXPECT_EQ(ChainTitles(database, 1), (std::vector<std::string>{"Nacht", "Second's"}));
  database.Enable(false);
}

// ---- time, queries, notices ----------------------------------------------------------------------

TEST(EpgDatabaseTest, StationTimes) {
  CRecordingWindow window;
  CEPGDatabase database;
  database.SetWindow(&window);
  window.notices.clear();
  const Bytes time = StationTime(kMjd, 20, 15);
  ASSERT_EQ(database.Process(0, kGuideStationTime, reinterpret_cast<std::uintptr_t>(time.data())), S_OK);
  EXPECT_EQ(database.Query(kGuideQueryTime, 0), kDay | 0x2015);  // hour and minute as BCD
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0].code, kGuideNoticeTime);
  EXPECT_EQ(window.notices[0].datum, kDay | 0x2015);
  EXPECT_FALSE(window.notices[0].flag);
  Bytes format2 = time;
  format2[0] = 2;  // a packet 8/30 format 2 block
  EXPECT_EQ(database.Process(0, kGuideStationTime, reinterpret_cast<std::uintptr_t>(format2.data())), E_FAIL);
  // The short form holds the date in the first two bytes, low byte first, the minute at 5 and the
  // hour at 6, as plain numbers: 59 and 23 become 0x2359 in BCD.
  const BYTE shortTime[7] = {static_cast<BYTE>(kMjd), static_cast<BYTE>(kMjd >> 8), 0, 0, 0, 59, 23};
  ASSERT_EQ(database.Process(0, kGuideShortTime, reinterpret_cast<std::uintptr_t>(shortTime)), S_OK);
  EXPECT_EQ(database.Query(kGuideQueryTime, 0), kDay | 0x2359);
  // Process refuses an unknown code, the code 0 and a null record with E_FAIL.
  EXPECT_EQ(database.Process(0, 0x999, reinterpret_cast<std::uintptr_t>(shortTime)), E_FAIL);
  EXPECT_EQ(database.Process(0, 0, reinterpret_cast<std::uintptr_t>(shortTime)), E_FAIL);
  EXPECT_EQ(database.Process(0, kGuideShortTime, 0), E_FAIL);
  database.SetWindow(nullptr);
}

TEST(EpgDatabaseTest, QueriesNoticesAndTheCallback) {
  SCallbackLog callbacks;
  CRecordingWindow window;
  CEPGDatabase database;
  ASSERT_EQ(database.Init(0, GuidePath("queries").c_str(), &SCallbackLog::Callback, 0), S_OK);
  // Starts at 1 to prove that a failed call still writes 0 to the result.
  DWORD earliest = 1;
  EXPECT_EQ(database.GetEarliestStart(&earliest), E_FAIL);
  EXPECT_EQ(earliest, 0u);
  database.SetWindow(&window);
  // A window attached later is told of all three kinds at once, even though the database is still
  // empty, so it can draw its first state without asking.
  EXPECT_EQ(window.Codes(), (std::vector<DWORD>{kGuideNoticeAI, kGuideNoticeChains, kGuideNoticeTime}));
  window.notices.clear();
  FillGoldenGuide(database);
  // The time, the networks of the first AI (a window open before it makes
  // its rows from them), one new chain per network, one new programme each.
  EXPECT_EQ(window.Codes(), (std::vector<DWORD>{kGuideNoticeTime, kGuideNoticeAI, kGuideNoticeChains,
                                                kGuideNoticeProgramme, kGuideNoticeChains, kGuideNoticeProgramme,
                                                kGuideNoticeProgramme}));
  // Each with the last AI's network count (none before the AI).
  EXPECT_EQ(window.notices[0].networkCount, 0);
  for (std::size_t i = 1; i < window.notices.size(); ++i) EXPECT_EQ(window.notices[i].networkCount, 2);
  // The C callback hears of the three programmes, in order of arrival, but not of the time or the
  // application information.
  ASSERT_EQ(callbacks.calls.size(), 3u);
  EXPECT_EQ(callbacks.calls[0].code, kGuideProgrammeInfo);
  EXPECT_EQ(callbacks.calls[0].zero1, 0u);
  EXPECT_EQ(callbacks.calls[2].start, kDay | 0x2015);
  // The same programme again refreshes it: no programme notice.
  window.notices.clear();
  CPIRecord pi;
  MakeProgramme(pi, kProgrammes[2]);
  database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get()));
  EXPECT_EQ(window.Codes(), std::vector<DWORD>{});
  // The callback is called for a refresh too, unlike the window, which hears only of programmes
  // that are new.
  EXPECT_EQ(callbacks.calls.size(), 4u);

  // The earliest start of any date.
  ASSERT_EQ(database.GetEarliestStart(&earliest), S_OK);
  EXPECT_EQ(earliest, kDay | 0x2015);
  {
    // The queries below return pointers into the database, so they are used while the guard is
    // held.
    CEPGDatabase::ReadGuard guard(database);
    const auto* ai = reinterpret_cast<const tAI*>(database.Query(kGuideQueryAI, 0));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->networkCount, 2);
    const auto* first = reinterpret_cast<const tPI*>(database.Query(kGuideQueryFirstPI, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->title, "Tagesschau");
    EXPECT_STREQ(first->info, "Tagesschau (ST,WS,WH,16+)");
    // The database remembers where the last query stood: the first query sets the place and this
    // one moves on from it, until the end of the chain gives 0.
    const auto* next = reinterpret_cast<const tPI*>(database.Query(kGuideQueryNextPI, 0));
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->title, "Film");
    EXPECT_EQ(database.Query(kGuideQueryNextPI, 0), 0u);
    auto* chain = reinterpret_cast<CEPGProgramming*>(database.Query(kGuideQueryChain, 1));
    ASSERT_NE(chain, nullptr);
    EXPECT_STREQ(chain->GetData()->title, "Nacht");
    EXPECT_EQ(database.Query(kGuideQueryChain, 2), 0u);  // the number of chains
    EXPECT_EQ(database.Query(kGuideQueryFirstPI, 7), 0u);
    EXPECT_EQ(database.Query(0x777, 0), 0u);
    CEPGProgramming* programme = nullptr;
    EXPECT_EQ(database.GetFirstProgramme(1, &programme), S_OK);
    EXPECT_EQ(programme, chain);
    EXPECT_EQ(database.GetFirstProgramme(5, &programme), E_FAIL);
    // A change under the thread's own read guard is refused.
    EXPECT_EQ(database.Process(0, kGuideProgrammeInfo, reinterpret_cast<std::uintptr_t>(&pi.Get())), E_FAIL);
  }
  // Serialised records are ignored; a disabled database takes nothing.
  EXPECT_EQ(database.OnRecord(kGuideSerialisedPI, 0, 0, reinterpret_cast<std::uintptr_t>(&pi.Get()), 88), S_OK);
  database.Enable(false);
  // The guard's scope has ended by now, so this refusal comes from Enable(false) and not from a
  // held guard.
  EXPECT_EQ(database.OnRecord(kGuideProgrammeInfo, 0, 0, reinterpret_cast<std::uintptr_t>(&pi.Get()), 100), E_FAIL);
  database.SetWindow(nullptr);
}

TEST(EpgDatabaseTest, TheProcessDatabaseAndDone) {
  const fs::path path = GuidePath("done");
  BYTE record[64] = {};
  // Held by pointer so that the test can choose when the object ends. Constructing a database
  // already makes it the one of the process, before Init.
  auto database = std::make_unique<CEPGDatabase>();
  EXPECT_EQ(CEPGDatabase::ProcessDatabase(), database.get());
  database->Init(0, path.c_str(), nullptr, 0);
  const Bytes time = StationTime(kMjd, 1, 2);
  // The callback has no argument for a database and finds it through ProcessDatabase, which is how
  // a decoder reaches it.
  EXPECT_EQ(EPGDatabaseDecoderCallback(kGuideStationTime, 0, 0, reinterpret_cast<std::uintptr_t>(time.data()), 100),
            S_OK);
  EXPECT_EQ(database->CurrentTime(), kDay | 0x0102);
  // Without an AI nothing is saved.
  EXPECT_EQ(database->Done(true), S_OK);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(CEPGDatabase::ProcessDatabase(), nullptr);
  EXPECT_EQ(EPGDatabaseDecoderCallback(kGuideStationTime, 0, 0, reinterpret_cast<std::uintptr_t>(record), 100), S_OK);
  EXPECT_EQ(database->Done(true), S_OK);  // once is enough
  database.reset();

  // An empty path is the program's folder.
  const fs::path programFolder = GetProgramFolder();
  // Remembers whether the folder was there before, so that the test removes only a folder made
  // while it ran.
  const bool hadFolder = fs::exists(programFolder / "db");
  CEPGDatabase other;
  other.SetPath("");
  EXPECT_EQ(other.Path(), (programFolder / "db" / "EPGData.dat").string());
  if (!hadFolder) fs::remove(programFolder / "db");
  other.Enable(false);
}

// ---- the whole road ------------------------------------------------------------------------------

// A guide sent on page 1DF, through the VBI decoder and the block decoder
// into the database, saved: sliced and raw lines give the same file, which
// holds the guide as sent.
TEST(EpgDatabaseTest, TheWholeRoadFromLinesToTheFile) {
  const SEpgGuide guide = MakeGuide(4, 24, kMjd);
  const std::vector<SlicedFrame> frames = GuideFrames(GuidePackets(GuideBlocks(guide), true, kMjd, 5, 0));
  // Both runs use the same frames and separate paths. The database lives inside the lambda, so the
  // first is gone before the second becomes the process database that the decoder's callback
  // writes to.
  auto run = [&](const char* stem, bool raw) {
    const fs::path path = GuidePath(stem);
    CEPGDatabase database;
    database.Init(0, path.c_str(), nullptr, 0);
    CEPGBlockDecoder decoder;
    decoder.SetCallback(&EPGDatabaseDecoderCallback, 0);
    if (raw) {
      DecodeRaw(frames, RawFormat1600(), decoder);
    } else {
      DecodeSliced(frames, decoder);
    }
    EXPECT_EQ(database.CurrentTime(), kDay | 0x0500) << stem;
    EXPECT_EQ(database.ChainCount(), 4u) << stem;
    for (DWORD network = 0; network < 4; ++network) {
      const std::vector<std::string> titles = ChainTitles(database, network);
      EXPECT_EQ(titles.size(), 6u) << stem;
      for (std::size_t i = 0; i < titles.size() && i < 6; ++i) {
        // The guide deals its 24 programmes out to the 4 networks in turn, so programme i of a
        // network has index network + 4 * i: the third of network 1 is number 9.
        EXPECT_EQ(titles[i], guide.programmes[network + 4 * i].title) << stem;
      }
    }
    // Done must come before the file is read, because the return value is formed while the
    // database still exists and its destructor hasn't run.
    database.Done(false);
    return ReadFile(path);
  };
  const Bytes sliced = run("sliced", false);
  const Bytes raw = run("raw", true);
  // Two missing files would also compare equal, both being empty. The saved file must therefore
  // exceed the 76 byte header plus 24 records of 88 bytes, 2188 bytes in all.
  EXPECT_GT(sliced.size(), 76u + 24 * 88);
  EXPECT_EQ(raw, sliced);
}

}  // namespace epg_database_test
