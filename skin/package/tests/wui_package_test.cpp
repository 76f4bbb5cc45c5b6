#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/core/my_error.h"
#include "imaging/model/image_buffer.h"
#include "skin/package/wui_package.h"
#include "skin/package/wui_writer.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;

// Pixel byte i of a test picture: a pattern that differs per picture.
std::uint8_t PatternByte(int seed, std::int64_t i) { return static_cast<std::uint8_t>(seed * 37 + i * 11 + 5); }

std::shared_ptr<CImageBuffer> Picture(int width, int height, int bits, int seed) {
  auto image = std::make_shared<CImageBuffer>(width, height, bits);
  for (std::int64_t i = 0; i < image->GetImageSize(); ++i) image->GetBits()[i] = PatternByte(seed, i);
  return image;
}

WuiElementSpec Element(const char* name, std::int32_t kind, int x, int y, int w, int h) {
  WuiElementSpec e;
  e.name = name;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.width = w;
  e.height = h;
  return e;
}

// Offsets in the file written from GoodSpec(): the magic, the header, then
// the group record (picture block of 16 + 16 x 3 bytes), its nested list,
// its first child (a button) and, last in the file, the 60-byte "TreeRect".
constexpr std::size_t kArea = kWuiMagicLength + kWuiHeaderBytes;
constexpr std::size_t kGroupPicture = kArea + 64;
constexpr std::size_t kGroupPictureSize = 16 + 16 * 3;
constexpr std::size_t kGroupList = kGroupPicture + kGroupPictureSize;
constexpr std::size_t kFirstChild = kGroupList + 4;
constexpr std::size_t kFirstChildPicture = kFirstChild + 56;

WuiPackageSpec GoodSpec() {
  WuiPackageSpec spec;
  spec.header = {640, 480, 3, 4};
  WuiElementSpec group = Element("Top", kWuiKindGroup, 10, 20, 100, 30);
  group.stretch = 50;
  group.anchor = kWuiAnchorRight;
  group.orientation = 1;
  group.stretch2 = 70;
  group.pictures = {Picture(5, 3, 24, 1)};
  WuiElementSpec button = Element("CloseLeftTree", kWuiKindButton, 12, 22, 4, 2);
  button.anchor = kWuiAnchorRight | kWuiAnchorCentreY;
  button.pictures = {Picture(4, 2, 24, 2), Picture(4, 2, 32, 3)};
  WuiElementSpec info = Element("Rect_Info", kWuiKindRect, 30, 24, 40, 10);
  info.value = 77;
  WuiElementSpec scroll = Element("Scroll_View", kWuiKindScrollBar, 90, 20, 10, 30);
  scroll.orientation = -1;
  scroll.pictures = {Picture(10, 30, 24, 4), Picture(10, 8, 24, 5)};
  group.children = {button, info, scroll};
  WuiElementSpec tree = Element("TreeRect", kWuiKindRect, 0, 60, 200, 400);
  tree.value = 0x00FFEEDD;
  spec.records = {group, Element("Stray", kWuiKindButton, 0, 0, 1, 1), tree};
  return spec;
}

void SetInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::int32_t GetInt32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

class WuiPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = MakeTempDir("skin");
    SetSkinFolder(m_folder.string());
    FlushWuiPackageCache();
  }
  void TearDown() override { FlushWuiPackageCache(); }

  void Write(const std::string& section, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = m_folder / (section + ".WUI");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
  }

  // Every record, child and picture of an open package, read in full.
  static int WalkEverything(CWuiPackage& package) {
    int seen = 0;
    package.Rewind();
    while (CWuiRecord record = package.NextRecord()) {
      ++seen;
      std::vector<CWuiRecord> all = {record};
      for (const CWuiRecord& child : record.GetChildren()) all.push_back(child);
      for (const CWuiRecord& r : all) {
        (void)r.GetName();
        (void)r.GetRectValue();
        std::vector<WuiPicture> pictures = {r.GetGroupPicture()};
        for (int i = 0; i < kWuiButtonStates; ++i) {
          pictures.push_back(r.GetButtonPicture(i));
          pictures.push_back(r.GetScrollTrackPicture(i));
          pictures.push_back(r.GetScrollThumbPicture(i));
        }
        for (const WuiPicture& p : pictures) {
          if (auto image = CreateImageFromWuiPicture(p)) seen += image->GetBits()[image->GetImageSize() - 1] & 1;
        }
      }
    }
    return seen;
  }

  fs::path m_folder;
};

TEST_F(WuiPackageTest, WrittenPackageReadsBackRecordByRecord) {
  Write("page", EncodeWuiPackage(GoodSpec()));
  CWuiPackage package("page");
  ASSERT_EQ(package.Open(), 1);
  EXPECT_EQ(package.GetDesignWidth(), 640);
  EXPECT_EQ(package.GetDesignHeight(), 480);
  EXPECT_EQ(package.GetHeaderValue(2), 3);
  EXPECT_EQ(package.GetHeaderValue(3), 4);

  const CWuiRecord group = package.NextRecord();
  ASSERT_TRUE(group);
  EXPECT_EQ(group.GetName(), "Top");
  EXPECT_EQ(group.GetKind(), kWuiKindGroup);
  EXPECT_EQ(group.GetX(), 10);
  EXPECT_EQ(group.GetY(), 20);
  EXPECT_EQ(group.GetWidth(), 100);
  EXPECT_EQ(group.GetHeight(), 30);
  EXPECT_EQ(group.GetStretchPos(), 50);
  EXPECT_EQ(group.GetAnchor(), kWuiAnchorRight);
  EXPECT_EQ(group.GetGroupOrientation(), 1);
  EXPECT_EQ(group.GetGroupStretch2(), 70);
  EXPECT_EQ(group.GetChildListOffset(), static_cast<std::int32_t>(kGroupList - kArea));

  // The background picture keeps its pixels and rows.
  const WuiPicture background = group.GetGroupPicture();
  ASSERT_FALSE(background.IsEmpty());
  EXPECT_EQ(background.blockSize, kGroupPictureSize);
  std::unique_ptr<CImageBuffer> image = CreateImageFromWuiPicture(background);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 5);
  EXPECT_EQ(image->GetHeight(), 3);
  EXPECT_EQ(image->GetBitsPerPixel(), 24);
  auto expected = Picture(5, 3, 24, 1);
  EXPECT_EQ(std::memcmp(image->GetBits(), expected->GetBits(), 16 * 3), 0);

  const std::vector<CWuiRecord> children = group.GetChildren();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].GetName(), "CloseLeftTree");
  EXPECT_EQ(children[0].GetAnchor(), kWuiAnchorRight | kWuiAnchorCentreY);
  EXPECT_EQ(children[0].GetButtonPicture(1).bitsPerPixel, 32);
  EXPECT_EQ(children[0].GetButtonPicture(0).width, 4);
  for (int state = 2; state < kWuiButtonStates; ++state) EXPECT_TRUE(children[0].GetButtonPicture(state).IsEmpty());
  EXPECT_EQ(children[1].GetRectValue(), 77);
  EXPECT_EQ(children[2].GetScrollOrientation(), -1);
  EXPECT_EQ(children[2].GetScrollTrackPicture(0).height, 30);
  EXPECT_EQ(children[2].GetScrollThumbPicture(0).height, 8);
  EXPECT_TRUE(children[2].GetScrollTrackPicture(1).IsEmpty());

  // The walk passes over nested records: the stray top-level button, then
  // the rectangle, then the end.
  EXPECT_EQ(package.NextRecord().GetName(), "Stray");
  const CWuiRecord tree = package.NextRecord();
  EXPECT_EQ(tree.GetRectValue(), 0x00FFEEDD);
  EXPECT_FALSE(package.NextRecord());
  EXPECT_FALSE(package.NextRecord());
}

TEST_F(WuiPackageTest, NamesMatchWithoutRegardToCase) {
  Write("page", EncodeWuiPackage(GoodSpec()));
  CWuiPackage package("page");
  ASSERT_EQ(package.Open(), 1);
  EXPECT_EQ(package.NextRecord("treerect").GetName(), "TreeRect");
  package.Rewind();
  EXPECT_EQ(package.NextRecord("TOP").GetName(), "Top");
  // Nested records are found through their group, or by FindRecord.
  EXPECT_FALSE(package.NextRecord("closelefttree"));
  EXPECT_EQ(package.FindRecord("closelefttree").GetName(), "CloseLeftTree");
  package.Rewind();
  EXPECT_EQ(package.NextRecord("top").FindChild("RECT_INFO").GetRectValue(), 77);
  EXPECT_FALSE(package.FindRecord("Absent"));
  EXPECT_TRUE(WuiNamesEqual("Margin1", "mARGIN1"));
  EXPECT_FALSE(WuiNamesEqual("Margin1", "Margin2"));
}

TEST_F(WuiPackageTest, SectionFileFoundWhateverItsCase) {
  Write("Main_Tervel", EncodeWuiPackage(GoodSpec()));
  CWuiPackage package("main_tervel");
  EXPECT_EQ(package.Open(), 1);
  EXPECT_EQ(package.GetPath(), (m_folder / "Main_Tervel.WUI").string());
}

TEST_F(WuiPackageTest, SectionNameOf31CharactersIsAccepted) {
  const std::string name(31, 'n');
  Write(name, EncodeWuiPackage(GoodSpec()));
  CWuiPackage package(name);
  EXPECT_EQ(package.Open(), 1);
  EXPECT_EQ(package.GetSectionName(), name);
}

TEST_F(WuiPackageTest, MissingFileIsNotAnError) {
  CWuiPackage package("absent");
  EXPECT_EQ(package.Open(), 0);
  EXPECT_FALSE(package.IsOpen());
  EXPECT_FALSE(package.NextRecord());
}

TEST_F(WuiPackageTest, MagicAloneOrWithHeaderIsAnEmptyPackage) {
  std::vector<std::uint8_t> magic(kWuiMagic, kWuiMagic + kWuiMagicLength);
  Write("magic", magic);
  CWuiPackage onlyMagic("magic");
  ASSERT_EQ(onlyMagic.Open(), 1);
  EXPECT_FALSE(onlyMagic.NextRecord());
  EXPECT_EQ(onlyMagic.GetDesignWidth(), -1);
  EXPECT_EQ(onlyMagic.GetRecordAreaSize(), 0u);

  WuiPackageSpec empty;
  empty.header = {320, 200, 0, 0};
  Write("header", EncodeWuiPackage(empty));
  CWuiPackage withHeader("header");
  ASSERT_EQ(withHeader.Open(), 1);
  EXPECT_FALSE(withHeader.NextRecord());
  EXPECT_EQ(withHeader.GetDesignWidth(), 320);
  EXPECT_EQ(withHeader.GetDesignHeight(), 200);
}

TEST_F(WuiPackageTest, ButtonWithEightEmptyBlocksHasNoPictures) {
  WuiPackageSpec spec;
  WuiElementSpec group = Element("Group", kWuiKindGroup, 0, 0, 10, 10);
  group.children = {Element("Plain", kWuiKindButton, 1, 1, 8, 8)};
  spec.records = {group};
  Write("plain", EncodeWuiPackage(spec));
  CWuiPackage package("plain");
  ASSERT_EQ(package.Open(), 1);
  const CWuiRecord record = package.NextRecord();
  // A group written without a picture has an empty block: no background.
  EXPECT_TRUE(record.GetGroupPicture().IsEmpty());
  EXPECT_EQ(CreateImageFromWuiPicture(record.GetGroupPicture()), nullptr);
  const CWuiRecord button = record.FindChild("plain");
  ASSERT_TRUE(button);
  EXPECT_EQ(button.GetLength(), 56 + 8 * 4);
  for (int state = 0; state < kWuiButtonStates; ++state) EXPECT_TRUE(button.GetButtonPicture(state).IsEmpty());
}

TEST_F(WuiPackageTest, PackageIsReadOnceAndShared) {
  Write("shared", EncodeWuiPackage(GoodSpec()));
  CWuiPackage first("shared");
  ASSERT_EQ(first.Open(), 1);
  ASSERT_TRUE(first.NextRecord());

  // Opening again only rewinds.
  EXPECT_EQ(first.Open(), 1);
  EXPECT_EQ(first.NextRecord().GetName(), "Top");

  // Another package of the section shares the bytes read before: a changed
  // file is not read again.
  WuiPackageSpec other;
  other.header = {1, 2, 0, 0};
  Write("shared", EncodeWuiPackage(other));
  CWuiPackage second("shared");
  ASSERT_EQ(second.Open(), 1);
  EXPECT_EQ(second.GetDesignWidth(), 640);
  EXPECT_EQ(second.NextRecord().GetName(), "Top");

  // Each package walks with its own cursor.
  EXPECT_EQ(first.NextRecord().GetName(), "Stray");
  EXPECT_EQ(second.NextRecord().GetName(), "Stray");

  // After the cache is flushed the file is read anew.
  FlushWuiPackageCache();
  CWuiPackage third("shared");
  ASSERT_EQ(third.Open(), 1);
  EXPECT_EQ(third.GetDesignWidth(), 1);
  EXPECT_EQ(first.GetDesignWidth(), 640);
}

TEST_F(WuiPackageTest, RecordsStayValidAfterTheirPackageIsFreed) {
  Write("page", EncodeWuiPackage(GoodSpec()));
  CWuiRecord group;
  {
    CWuiPackage package("page");
    ASSERT_EQ(package.Open(), 1);
    group = package.NextRecord();
    package.Free();
    EXPECT_FALSE(package.IsOpen());
    EXPECT_FALSE(package.NextRecord());
  }
  FlushWuiPackageCache();
  EXPECT_EQ(group.GetChildren().at(1).GetRectValue(), 77);
  EXPECT_TRUE(CreateImageFromWuiPicture(group.GetGroupPicture()));
}

TEST_F(WuiPackageTest, BadMagicThrowsAndLeavesNothingLoaded) {
  std::vector<std::uint8_t> bytes = EncodeWuiPackage(GoodSpec());
  bytes[kWuiMagicLength - 1] = '2';
  Write("bad", bytes);
  CWuiPackage package("bad");
  try {
    package.Open();
    FAIL() << "no error for a bad magic";
  } catch (const EMyUIError& error) {
    EXPECT_STREQ(error.GetMessage(), "UI Component error");
  }
  EXPECT_FALSE(package.IsOpen());
  EXPECT_FALSE(package.NextRecord());
}

struct CorruptCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
};

TEST_F(WuiPackageTest, DamagedPackagesAreRefused) {
  const std::vector<std::uint8_t> good = EncodeWuiPackage(GoodSpec());
  const std::size_t treeRect = good.size() - 60;
  ASSERT_EQ(GetInt32(good, treeRect), 60);
  ASSERT_EQ(GetInt32(good, kGroupPicture), static_cast<std::int32_t>(kGroupPictureSize));
  ASSERT_EQ(GetInt32(good, kGroupList), 3);
  const std::vector<CorruptCase> cases = {
      {"bad magic", [](auto& b) { b[0] = 'X'; }},
      {"empty file", [](auto& b) { b.clear(); }},
      {"magic cut short", [](auto& b) { b.resize(kWuiMagicLength - 1); }},
      {"header cut short", [](auto& b) { b.resize(kWuiMagicLength + 7); }},
      {"zero record length", [](auto& b) { SetInt32(b, kArea, 0); }},
      {"negative record length", [](auto& b) { SetInt32(b, kArea, -56); }},
      {"record length below its header", [](auto& b) { SetInt32(b, kArea, 55); }},
      {"record length past the end",
       [](auto& b) { SetInt32(b, kArea, static_cast<std::int32_t>(b.size() - kArea + 1)); }},
      {"picture block size 0", [](auto& b) { SetInt32(b, kGroupPicture, 0); }},
      {"picture block size 3", [](auto& b) { SetInt32(b, kGroupPicture, 3); }},
      {"picture block shorter than its header", [](auto& b) { SetInt32(b, kGroupPicture, 8); }},
      {"picture block past its record", [](auto& b) { SetInt32(b, kGroupPicture, 0x7FFFFFF0); }},
      {"picture block size negative", [](auto& b) { SetInt32(b, kGroupPicture, -4); }},
      {"picture width 0", [](auto& b) { SetInt32(b, kGroupPicture + 4, 0); }},
      {"picture height negative", [](auto& b) { SetInt32(b, kGroupPicture + 8, -3); }},
      {"picture of 8 bits", [](auto& b) { SetInt32(b, kGroupPicture + 12, 8); }},
      {"picture rows beyond its block", [](auto& b) { SetInt32(b, kGroupPicture + 8, 1000); }},
      {"picture width overflowing", [](auto& b) { SetInt32(b, kGroupPicture + 4, 0x7FFFFFFF); }},
      {"huge nested count", [](auto& b) { SetInt32(b, kGroupList, 0x7FFFFFFF); }},
      {"negative nested count", [](auto& b) { SetInt32(b, kGroupList, -1); }},
      {"nested count one too many", [](auto& b) { SetInt32(b, kGroupList, 4); }},
      {"nested record past its group", [](auto& b) { SetInt32(b, kFirstChild, 10000); }},
      {"nested record of length 0", [](auto& b) { SetInt32(b, kFirstChild, 0); }},
      {"nested button block size 0", [](auto& b) { SetInt32(b, kFirstChildPicture, 0); }},
      {"group too short for its list",
       [](auto& b) { SetInt32(b, kArea, static_cast<std::int32_t>(kGroupList - kArea) + 2); }},
      {"rectangle without its value",
       [treeRect](auto& b) {
         SetInt32(b, treeRect, 56);
         b.resize(b.size() - 4);
       }},
      {"stray bytes after the last record", [](auto& b) { b.insert(b.end(), 3, std::uint8_t{0}); }},
      {"zero-length record at the end", [](auto& b) { b.insert(b.end(), 56, std::uint8_t{0}); }},
  };
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    FlushWuiPackageCache();
    Write("damaged", bytes);
    CWuiPackage package("damaged");
    std::string why;
    EXPECT_FALSE(CheckWuiPackageFile(package.GetPath(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_THROW(package.Open(), EMyUIError);
    EXPECT_FALSE(package.IsOpen());
    // Damage after the header is named by the area check too.
    if (bytes.size() > kArea && std::memcmp(bytes.data(), kWuiMagic, kWuiMagicLength) == 0) {
      std::string reason;
      EXPECT_FALSE(CheckWuiRecordArea({bytes.data() + kArea, bytes.size() - kArea}, &reason));
      EXPECT_FALSE(reason.empty());
    }
  }
}

// The start-up check reads a package as Open does but keeps nothing: a
// file damaged after its check is refused by the next check and by Open;
// a package already read answers from the cache.
TEST_F(WuiPackageTest, TheCheckOfAPackageFileKeepsNothing) {
  const std::vector<std::uint8_t> good = EncodeWuiPackage(GoodSpec());
  const std::string path = (m_folder / "checked.WUI").string();
  std::string why;
  EXPECT_FALSE(CheckWuiPackageFile(path, &why));
  EXPECT_EQ(why, "cannot be opened");
  Write("checked", good);
  why.clear();
  EXPECT_TRUE(CheckWuiPackageFile(path, &why));
  EXPECT_TRUE(why.empty());
  Write("checked", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  EXPECT_FALSE(CheckWuiPackageFile(path, &why));
  EXPECT_FALSE(why.empty());
  CWuiPackage package("checked");
  EXPECT_THROW(package.Open(), EMyUIError);
  Write("checked", good);
  ASSERT_EQ(package.Open(), 1);
  Write("checked", {});
  EXPECT_TRUE(CheckWuiPackageFile(path, nullptr));
}

TEST_F(WuiPackageTest, EveryTruncationIsRefusedUnlessItEndsOnARecord) {
  const std::vector<std::uint8_t> good = EncodeWuiPackage(GoodSpec());
  std::vector<std::size_t> ends = {kWuiMagicLength, kArea};
  for (std::size_t pos = kArea; pos < good.size(); pos += static_cast<std::size_t>(GetInt32(good, pos))) {
    ends.push_back(pos + static_cast<std::size_t>(GetInt32(good, pos)));
  }
  for (std::size_t length = 0; length <= good.size(); ++length) {
    SCOPED_TRACE(length);
    FlushWuiPackageCache();
    Write("cut", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    CWuiPackage package("cut");
    if (std::find(ends.begin(), ends.end(), length) != ends.end()) {
      EXPECT_EQ(package.Open(), 1);
      WalkEverything(package);
    } else {
      EXPECT_THROW(package.Open(), EMyUIError);
    }
  }
}

TEST_F(WuiPackageTest, RandomDamageNeverReadsOutsideThePackage) {
  const std::vector<std::uint8_t> good = EncodeWuiPackage(GoodSpec());
  std::mt19937 random(20240611);
  int opened = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<std::uint8_t> bytes = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = kArea + random() % (bytes.size() - kArea);
      bytes[at] = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
    }
    FlushWuiPackageCache();
    Write("noise", bytes);
    CWuiPackage package("noise");
    try {
      if (package.Open() == 1) {
        ++opened;
        WalkEverything(package);
      }
    } catch (const EMyUIError&) {
      EXPECT_FALSE(package.IsOpen());
    }
  }
  // Flips inside pixel bytes leave a readable package.
  EXPECT_GT(opened, 0);
}

TEST(WuiWriterTest, RefusesWhatThePackageCannotHold) {
  const auto encodeOne = [](WuiElementSpec element) {
    WuiPackageSpec spec;
    spec.records = {std::move(element)};
    return EncodeWuiPackage(spec);
  };
  const std::string name32(32, 'n');
  const std::string name31(31, 'n');
  EXPECT_THROW(encodeOne(Element(name32.c_str(), kWuiKindRect, 0, 0, 1, 1)), std::runtime_error);
  EXPECT_NO_THROW(encodeOne(Element(name31.c_str(), kWuiKindRect, 0, 0, 1, 1)));
  EXPECT_THROW(encodeOne(Element("wide", kWuiKindRect, 0, 0, 70000, 1)), std::runtime_error);
  EXPECT_THROW(encodeOne(Element("left", kWuiKindRect, -1, 0, 1, 1)), std::runtime_error);
  WuiElementSpec outer = Element("outer", kWuiKindGroup, 0, 0, 1, 1);
  outer.children = {Element("inner", kWuiKindGroup, 0, 0, 1, 1)};
  EXPECT_THROW(encodeOne(outer), std::runtime_error);
  WuiElementSpec button = Element("button", kWuiKindButton, 0, 0, 1, 1);
  auto eight = std::make_shared<CImageBuffer>(2, 2, 8);
  button.pictures = {eight};
  WuiElementSpec group = Element("group", kWuiKindGroup, 0, 0, 1, 1);
  group.children = {button};
  EXPECT_THROW(encodeOne(group), std::runtime_error);

  std::string error;
  WuiPackageSpec spec;
  EXPECT_FALSE(WriteWuiPackage(spec, "/nonexistent-folder/x.WUI", &error));
  EXPECT_FALSE(error.empty());
}

TEST(WuiWriterTest, PictureBlockRowsArePaddedToFourBytes) {
  auto image = Picture(3, 2, 24, 9);  // 9 bytes a row, stored as 12
  const std::vector<std::uint8_t> block = EncodeWuiPicture(image.get());
  ASSERT_EQ(block.size(), 16u + 12u * 2u);
  EXPECT_EQ(GetInt32(block, 0), 40);
  EXPECT_EQ(GetInt32(block, 4), 3);
  EXPECT_EQ(GetInt32(block, 8), 2);
  EXPECT_EQ(GetInt32(block, 12), 24);
  EXPECT_EQ(block[16 + 12], image->GetBits()[image->GetPitch()]);  // second row starts at byte 12
  EXPECT_EQ(EncodeWuiPicture(nullptr), (std::vector<std::uint8_t>{4, 0, 0, 0}));
}

}  // namespace
