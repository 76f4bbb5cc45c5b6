// The page store file ".vtx": what a save writes, field by field; a load
// into a new store saving the same bytes again; another file tag; files
// cut inside each part; loaded pages against received ones; station names
// as file names; damaged TOP blocks; files that cannot be opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/teletext/pages/tests/page_test_support.h"
#include "libs/teletext/pages/ttx_archive.h"
#include "testing/test_support.h"

namespace page_file_test {

using page_test::SDisplayLog;
using page_test::SendPage;
using page_test::SendReset;
using page_test::SendStation;
using page_test::SPage;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPageBytes = 4 + 68 + 1000;

// A .vtx file made by hand.
struct SFileMaker {
  Bytes bytes;
  void Raw(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
  void Long(std::int32_t value) {
    BYTE at[4];
    PutLongAt(at, value);
    bytes.insert(bytes.end(), at, at + 4);
  }
  void Tag(const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }
  void Station(WORD cni, const std::string& name) {
    Long(0x55AA);
    bytes.push_back(static_cast<BYTE>(cni));
    bytes.push_back(static_cast<BYTE>(cni >> 8));
    std::string field = name;
    field.resize(34, '\0');
    Raw(field);
  }
  void Top(int count, const std::vector<std::int32_t>& order, const std::vector<std::pair<int, std::string>>& titles) {
    Tag("TOP");
    Long(0x12345678);  // a reference: never read
    Long(0);
    Long(count);
    Long(0);
    Long(0);
    for (int i = 0; i < 100; ++i) Long(i < static_cast<int>(order.size()) ? order[static_cast<std::size_t>(i)] : 0);
    for (const auto& [number, title] : titles) {
      Long(number);
      std::string field = title;
      field.resize(16, '\0');
      Raw(field);
    }
  }
  void Page(const SPage& page) {
    Tag("TTX");
    BYTE header[kTextpageFileBytes];
    WriteTextpageFileForm(page.record, header);
    bytes.insert(bytes.end(), header, header + sizeof header);
    bytes.insert(bytes.end(), page.cells.begin(), page.cells.end());
  }
};

class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("vtx");
    store = std::make_unique<CTtxPageDB>();
    store->SetDataFolder(m_folder.c_str());
    display.Attach(*store);
  }
  void TearDown() override { store.reset(); }

  std::string Path(const std::string& name) const { return (m_folder / name).string(); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = Path(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    return path;
  }
  static Bytes Read(const std::string& path) { return corvala::testing::ReadFileBytes(path); }
  std::vector<int> StoredPages(CTtxPageDB& of) const {
    std::vector<int> pages;
    for (int number = 0x100; number <= 0x899; ++number) {
      if (of.GetSubpageCountOf(number) != 0) pages.push_back(number);
    }
    return pages;
  }

  std::filesystem::path m_folder;
  std::unique_ptr<CTtxPageDB> store;
  SDisplayLog display;
};

// An AIT page with no entries: TOP counts as seen, titles come from AddTitle.
void MarkAitSeen(CTtxPageDB& store) {
  SPage ait(0x1F2);
  ait.record.rowMask = kRowMaskOpened;
  SendPage(store, ait);
}

TEST_F(PageFileTest, EightHundredPagesWithTitlesSaveLoadAndSaveTheSameBytes) {
  ASSERT_EQ(SendStation(*store, 0x0123, "Corvala Teletext"), S_OK);
  for (auto [number, title] : {std::pair{0x300, "SPORT"}, {0x100, "INDEX"}, {0x777, "LUCKY"}, {0x200, "NEWS"}}) {
    ASSERT_EQ(store->AddTitle(number >> 8, number & 0xFF, title), S_OK);
  }
  MarkAitSeen(*store);
  // The TOP state keeps the titled pages of the last TOP row: both stores
  // show page 250.
  ASSERT_EQ(store->Navigate(0x250, kNavGoTo), E_FAIL);
  int sent = 0;
  for (int magazine = 8; magazine >= 1; --magazine) {  // in reverse: the file is sorted all the same
    for (int tens = 0; tens <= 9; ++tens) {
      for (int units = 0; units <= 9; ++units) {
        const int number = magazine * 256 + tens * 16 + units;
        for (int subcode : number % 7 == 0 ? std::vector<int>{1, 2, 3} : std::vector<int>{0}) {
          SPage page(number, subcode, number % 11 == 0 ? kControlSubtitle : 0);
          page.record.nationalOption = number % 8;
          page.record.flofLinks[0] = number % 5 == 0 ? 0x100 + (number & 0xFF) : 0;
          page.record.linkControl = number % 3;
          if (number % 4 == 0) page.record.rowMask = kRowMaskOpened | 0x3F0;
          ASSERT_EQ(SendPage(*store, page), S_OK);
        }
        ++sent;
      }
    }
  }
  ASSERT_EQ(sent, 800);
  const std::string first = Path("first.vtx");
  ASSERT_EQ(store->SaveFile(first.c_str()), S_OK);
  const Bytes bytes = Read(first);
  ASSERT_EQ(bytes.size(), 4 + 40 + (4 + 420 + 4 * 20) + 800 * kPageBytes);

  SDisplayLog loadedDisplay;  // outlives the store, which calls it while it goes
  CTtxPageDB loaded;
  loadedDisplay.Attach(loaded);
  ASSERT_EQ(loaded.Navigate(0x250, kNavGoTo), E_FAIL);
  ASSERT_EQ(loaded.LoadFile(first.c_str()), S_OK);
  // The pending request is shown once its page has been read.
  ASSERT_FALSE(loadedDisplay.shown.empty());
  EXPECT_EQ(loadedDisplay.Last().pageNumber, 0x250);
  EXPECT_EQ(StoredPages(loaded).size(), 800u);
  EXPECT_EQ(loaded.TitleOf(0x777), "LUCKY");
  char name[40];
  ASSERT_EQ(loaded.GetStationName(name, sizeof name), S_OK);
  EXPECT_STREQ(name, "Corvala Teletext");
  const std::string second = Path("second.vtx");
  ASSERT_EQ(loaded.SaveFile(second.c_str()), S_OK);
  EXPECT_EQ(Read(second), bytes);

  // The same through Serialize.
  CTtxArchive archive;
  ASSERT_TRUE(archive.Open(Path("third.vtx"), CTtxArchive::EMode::kStore));
  ASSERT_EQ(loaded.Serialize(archive), S_OK);
  ASSERT_TRUE(archive.Close());
  EXPECT_EQ(Read(Path("third.vtx")), bytes);
}

TEST_F(PageFileTest, APageIsWrittenFieldByField) {
  ASSERT_EQ(SendStation(*store, 0xBEEF, "Station"), S_OK);
  SPage page(0x345, 0x0102, kControlSubtitle | kControlSerial);
  page.record.nationalOption = 5;
  for (int i = 0; i < 6; ++i) page.record.flofLinks[i] = 0x101 + i;
  page.record.linkDesignation = 0;
  page.record.linkControl = 0x0F;
  page.record.rowMask = kRowMaskOpened | (1u << 7);
  page.cells[7 * 40 + 3] = 0xC1;  // parity bits are kept
  ASSERT_EQ(SendPage(*store, page), S_OK);
  const std::string path = Path("one.vtx");
  ASSERT_EQ(store->SaveFile(path.c_str()), S_OK);
  const Bytes bytes = Read(path);
  ASSERT_EQ(bytes.size(), 4 + 40 + kPageBytes);
  auto longAt = [&bytes](std::size_t at) { return ReadLongAt(bytes.data() + at); };
  auto wordAt = [&bytes](std::size_t at) { return ReadWordAt(bytes.data() + at); };
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'R', 'Y', 'X', 0}));
  EXPECT_EQ(longAt(4), 0);  // reserved, zeroed when the station was named
  EXPECT_EQ(wordAt(8), 0xBEEF);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 10), "Station");
  EXPECT_EQ(Bytes(bytes.begin() + 10 + 7, bytes.begin() + 44), Bytes(27, 0));
  const std::size_t at = 44;
  EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 4), (Bytes{'T', 'T', 'X', 0}));
  const std::size_t h = at + 4;
  EXPECT_EQ(longAt(h + 0), 3);
  EXPECT_EQ(longAt(h + 4), 0x45);
  EXPECT_EQ(longAt(h + 8), 0x0102);  // as sent
  EXPECT_EQ(longAt(h + 12), 2);      // its subpage number
  EXPECT_EQ(longAt(h + 16), 5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(longAt(h + 20 + 4 * static_cast<std::size_t>(i)), 0x101 + i);
  EXPECT_EQ(longAt(h + 44), 0);
  EXPECT_EQ(longAt(h + 48), 0x0F);
  EXPECT_EQ(wordAt(h + 52), 0);
  EXPECT_EQ(wordAt(h + 54), kControlSubtitle | kControlSerial);
  EXPECT_EQ(static_cast<DWORD>(longAt(h + 56)), kRowMaskOpened | (1u << 7));
  EXPECT_EQ(longAt(h + 60), 0);
  EXPECT_EQ(longAt(h + 64), 0);
  // Only the rows of the mask were taken; the others are zero.
  const std::size_t cells = h + 68;
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(cells + 7 * 40),
                  bytes.begin() + static_cast<std::ptrdiff_t>(cells + 8 * 40)),
            Bytes(page.cells.begin() + 7 * 40, page.cells.begin() + 8 * 40));
  EXPECT_EQ(bytes[cells + 7 * 40 + 3], 0xC1);
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(cells + 40),
                  bytes.begin() + static_cast<std::ptrdiff_t>(cells + 80)),
            Bytes(40, 0));
}

TEST_F(PageFileTest, AnotherTagStoresNothing) {
  SFileMaker maker;
  maker.Raw(std::string("RYY\0", 4));
  maker.Station(0x0101, "Other");
  maker.Page(SPage(0x100));
  ASSERT_EQ(SendStation(*store, 0x0202, "Mine"), S_OK);
  for (const Bytes& file : {maker.bytes, Bytes{}, Bytes{'R', 'Y'}}) {
    EXPECT_EQ(store->LoadFile(Write("other.vtx", file).c_str()), S_OK);
    EXPECT_TRUE(StoredPages(*store).empty());
    char name[16];
    ASSERT_EQ(store->GetStationName(name, sizeof name), S_OK);
    EXPECT_STREQ(name, "Mine");
  }
}

// A file cut inside each of its parts loads the pages before the cut; so
// does a file with an unknown tag where a page should begin.
TEST_F(PageFileTest, CutFilesKeepThePagesBeforeTheCut) {
  SFileMaker maker;
  maker.Tag("RYX");
  maker.Station(0x0101, "Cut");
  const std::size_t topAt = maker.bytes.size();
  maker.Top(2, {1, 0}, {{0x200, "NEWS"}, {0x100, "INDEX"}});
  const std::size_t pagesAt = maker.bytes.size();
  for (int number : {0x100, 0x200, 0x300}) maker.Page(SPage(number));
  struct SCase {
    const char* where;
    std::size_t size;
    std::vector<int> pages;
    int titles;
    bool named;
  };
  const SCase cases[] = {
      {"tag", 2, {}, 0, false},
      {"station block", 4 + 20, {}, 0, false},
      {"TOP tag", topAt + 2, {}, 0, true},
      {"TOP state", topAt + 4 + 200, {}, 0, true},
      {"TOP entries", topAt + 4 + 420 + 30, {}, 0, true},
      {"first header", pagesAt + 4 + 30, {}, 2, true},
      {"second cells", pagesAt + kPageBytes + 4 + 68 + 500, {0x100}, 2, true},
      {"third tag", pagesAt + 2 * kPageBytes + 3, {0x100, 0x200}, 2, true},
      {"whole", maker.bytes.size(), {0x100, 0x200, 0x300}, 2, true},
  };
  for (const SCase& c : cases) {
    CTtxPageDB fresh;
    const Bytes cut(maker.bytes.begin(), maker.bytes.begin() + static_cast<std::ptrdiff_t>(c.size));
    EXPECT_EQ(fresh.LoadFile(Write("cut.vtx", cut).c_str()), S_OK) << c.where;
    EXPECT_EQ(StoredPages(fresh), c.pages) << c.where;
    EXPECT_EQ(fresh.TitleCount(), c.titles) << c.where;
    char name[8] = {};
    EXPECT_EQ(fresh.GetStationName(name, sizeof name), c.named ? S_OK : E_FAIL) << c.where;
  }
  // An unknown tag in place of the second page ends loading there; a TOP
  // block after pages is read where it stands.
  SFileMaker odd;
  odd.Tag("RYX");
  odd.Station(0x0101, "Odd");
  odd.Page(SPage(0x100));
  odd.Top(1, {0}, {{0x300, "LATE"}});
  odd.Page(SPage(0x200));
  odd.Tag("XXX");
  odd.Page(SPage(0x300));
  CTtxPageDB fresh;
  EXPECT_EQ(fresh.LoadFile(Write("odd.vtx", odd.bytes).c_str()), S_OK);
  EXPECT_EQ(StoredPages(fresh), (std::vector<int>{0x100, 0x200}));
  EXPECT_EQ(fresh.TitleOf(0x300), "LATE");
}

// A TOP block with more than 100 titles or an entry index outside its
// entries ends loading there (neither is trusted); the pages before stay.
TEST_F(PageFileTest, ADamagedTopBlockEndsLoading) {
  struct SCase {
    const char* what;
    int count;
    std::vector<std::int32_t> order;
  };
  const SCase cases[] = {
      {"count above 100", 101, {0}},
      {"negative count", -1, {0}},
      {"index past the entries", 2, {0, 2}},
      {"negative index", 2, {-1, 0}},
  };
  for (const SCase& c : cases) {
    SFileMaker maker;
    maker.Tag("RYX");
    maker.Station(0x0101, "Top");
    maker.Page(SPage(0x100));
    // As many entries as the count says (at least two).
    std::vector<std::pair<int, std::string>> titles = {{0x200, "NEWS"}, {0x100, "INDEX"}};
    while (static_cast<int>(titles.size()) < c.count) titles.push_back({0x300 + static_cast<int>(titles.size()), "T"});
    maker.Top(c.count, c.order, titles);
    maker.Page(SPage(0x200));
    CTtxPageDB fresh;
    EXPECT_EQ(fresh.LoadFile(Write("top.vtx", maker.bytes).c_str()), S_OK) << c.what;
    EXPECT_EQ(StoredPages(fresh), std::vector<int>{0x100}) << c.what;
    EXPECT_EQ(fresh.TitleCount(), 0) << c.what;
  }
}

TEST_F(PageFileTest, ALoadedPageNeverReplacesAReceivedOne) {
  SPage received(0x100);
  received.SetRow(1, "RECEIVED");
  ASSERT_EQ(SendPage(*store, received), S_OK);
  SFileMaker maker;
  maker.Tag("RYX");
  maker.Station(0x0101, "Old");
  SPage old(0x100);
  old.SetRow(1, "FROM THE FILE");
  maker.Page(old);
  maker.Page(SPage(0x101));
  ASSERT_EQ(store->LoadFile(Write("old.vtx", maker.bytes).c_str()), S_OK);
  EXPECT_EQ(StoredPages(*store), (std::vector<int>{0x100, 0x101}));
  SPage out;
  ASSERT_EQ(store->DB_PageRetrieve(1, 0x00, 0, out.get()), S_OK);
  EXPECT_EQ(out.Row(1).substr(0, 8), "RECEIVED");
}

// The station's name from the broadcast becomes a file name in "db/":
// never a path out of it, never a hidden or empty name.
TEST_F(PageFileTest, StationNamesBecomeSafeFileNames) {
  struct SCase {
    const char* name;
    const char* file;
  };
  const SCase cases[] = {
      {"../x", ".._x.vtx"}, {"a/b", "a_b.vtx"}, {"a\\b", "a_b.vtx"}, {"..", "_.vtx"},
      {".", "_.vtx"},       {"tab\tx", "tab_x.vtx"}, {"Rundfunk 1", "Rundfunk 1.vtx"},
  };
  for (const SCase& c : cases) {
    ASSERT_EQ(SendStation(*store, 0x0101, c.name), S_OK) << c.name;
    std::string path;
    ASSERT_EQ(store->MakeFilePath(path), S_OK);
    EXPECT_EQ(path, (m_folder / "db" / c.file).string());
    SPage page(0x100);
    ASSERT_EQ(SendPage(*store, page), S_OK);
    ASSERT_EQ(SendReset(*store), S_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_folder / "db" / c.file)) << c.name;
    std::filesystem::remove(m_folder / "db" / c.file);
  }
  // Nothing was written beside "db/".
  for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
    EXPECT_EQ(entry.path().filename(), "db");
  }
  // No name: no path, nothing saved.
  std::string path = "unchanged";
  EXPECT_EQ(store->MakeFilePath(path), S_FALSE);
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(CTtxPageDB::SafeFileName(""), "");
  // At most 255 bytes, never inside a UTF-8 sequence.
  const std::string longName = std::string(254, 'a') + "\xC3\xA9" + "b";
  EXPECT_EQ(CTtxPageDB::SafeFileName(longName), std::string(254, 'a'));
  EXPECT_EQ(CTtxPageDB::SafeFileName(std::string(300, 'z')).size(), 255u);
}

TEST_F(PageFileTest, FilesThatCannotBeOpenedLeaveTheStoreAsItWas) {
  SPage page(0x100);
  ASSERT_EQ(SendPage(*store, page), S_OK);
  EXPECT_EQ(store->LoadFile(Path("missing.vtx").c_str()), E_FAIL);
  EXPECT_EQ(store->LoadFile(m_folder.c_str()), E_FAIL);
  EXPECT_EQ(store->LoadFile(nullptr), E_FAIL);
  EXPECT_EQ(StoredPages(*store), std::vector<int>{0x100});

  EXPECT_EQ(store->SaveFile(Path("no/such/folder.vtx").c_str()), E_FAIL);
  // A save that cannot take the target's place leaves it and no scratch
  // file behind.
  std::filesystem::create_directories(m_folder / "taken.vtx" / "inside");
  EXPECT_EQ(store->SaveFile(Path("taken.vtx").c_str()), E_FAIL);
  EXPECT_TRUE(std::filesystem::is_directory(m_folder / "taken.vtx" / "inside"));
  for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
  // A store without pages writes no file; nor does one whose only page
  // lies in magazine 9, which no file holds (a file without pages would
  // not save again once loaded).
  CTtxPageDB empty;
  EXPECT_EQ(empty.SaveFile(Path("empty.vtx").c_str()), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(Path("empty.vtx")));
  SPage nine(0x923);
  ASSERT_EQ(empty.DB_PageStore(nine.get()), S_OK);
  EXPECT_EQ(empty.SaveFile(Path("empty.vtx").c_str()), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(Path("empty.vtx")));
}

}  // namespace page_file_test
