// The item-id list helpers and the namespace on a private fixture: golden
// item bytes, the utilities with null and damaged lists, display names,
// the Hidden setting, orders, attributes, parsing and the drop list.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/shell/shell_data_object.h"
#include "platform/shell/shell_namespace.h"
#include "platform/shell/shell_pidl.h"
#include "platform/ui/transfer/drop_files.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/user_dirs.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CScopedEnv;

// Copies the whole list with its closing two zero bytes, because ItemIdList_GetSize counts them.
// Expected vectors therefore end in 0x00, 0x00. A null list has size 0 and gives an empty vector.
std::vector<BYTE> Bytes(LPCITEMIDLIST list) {
  const BYTE* p = reinterpret_cast<const BYTE*>(list);
  return std::vector<BYTE>(p, p + ItemIdList_GetSize(list));
}

// A list of the shell allocator from raw bytes; freed with the wrapper.
CShellPidl Owned(const std::vector<BYTE>& bytes) {
  LPITEMIDLIST list = ShellAllocList(bytes);
  CShellPidl pidl(list);
  // The wrapper has made its own copy of the list, so the raw block is still ours to free. Without
  // this the live-block counts compared at the end of several tests would not return to their
  // start.
  ItemIdList_Free(list);
  return pidl;
}

// The drive source of the fixture: C: the root file system, D: a removable
// drive mounted on a folder of the fixture.
class ShellFixture : public ::testing::Test {
 protected:
  // Builds the folder tree first, since both the desktop override and the drive source take paths
  // inside it. The names and nesting are chosen for the order and attribute tests, so adding or
  // removing an entry changes their expected counts.
  void SetUp() override {
    m_root = corvala::testing::MakeTempDir("shellns");
    // The photos folder gives the stick a subfolder for its attribute case and is also the target
    // of the D:\photos parsing test.
    fs::create_directories(m_root / "media/stick/photos");
    // alpha has a subfolder and beta has none, which is what separates their SFGAO_HASSUBFOLDER
    // results.
    fs::create_directories(m_root / "tree/alpha/deep");
    fs::create_directories(m_root / "tree/beta");
    fs::create_directories(m_root / "tree/.hidden");
    // Compared as text, folder10 would sort before folder9 because '1' is below '9'. Compared by
    // value, 9 comes before 10.
    fs::create_directories(m_root / "tree/folder10");
    fs::create_directories(m_root / "tree/folder9");
    std::ofstream(m_root / "tree/a.jpg") << "x";
    // The capital B tests sorting without case: by byte value 'B' (0x42) would come before 'a'
    // (0x61) and put this file ahead of a.jpg.
    std::ofstream(m_root / "tree/B.txt") << "x";
    // A link to a folder that has a subfolder, so the link is expected to show as a folder with
    // children as well as a link.
    fs::create_directory_symlink(m_root / "tree/alpha", m_root / "tree/link");
    fs::create_directories(m_root / "desk/onDesk");
    // Points the desktop at the fixture, so that its listing holds onDesk and not whatever the
    // user running the tests keeps there.
    m_desktop = std::make_unique<CScopedEnv>("XDG_DESKTOP_DIR", (m_root / "desk").string());
    const std::string stick = (m_root / "media/stick").string();
    // The callback runs long after SetUp has returned, so it holds its own copy of the mount path
    // instead of a reference to the local.
    SetShellDriveSource([stick] {
      return std::vector<ShellDrive>{ShellDrive{'C', "/", "", kShellDriveFixed},
                                     ShellDrive{'D', stick, "STICK", kShellDriveRemovable}};
    });
  }
  // Drops the drive source and the desktop override before the folders go, so that neither is left
  // naming a removed directory for the tests that follow.
  void TearDown() override {
    SetShellDriveSource(nullptr);
    m_desktop.reset();
    fs::remove_all(m_root);
  }

  // The children of a folder's list in enumeration order, by name.
  std::vector<std::string> Names(LPCITEMIDLIST absolute, DWORD flags) {
    // A folder that cannot be bound or enumerated gives the same empty vector as a folder without
    // children.
    std::vector<std::string> names;
    CShellFolderPtr folder;
    if (!folder.FromPath(absolute)) return names;
    CShellFolderPtr enumerator;
    if (!enumerator.EnumChildren(folder.Folder(), flags, nullptr)) return names;
    CShellPidl child;
    ULONG fetched = 0;
    // Receive frees the previous child before handing out the slot, so one wrapper serves the
    // whole loop without leaking a list per step.
    while (enumerator.Enum()->Next(1, child.Receive(), &fetched) == S_OK && fetched == 1) {
      CShellStrRet text;
      STRRET* out = text.Prepare(child, STRRET_WSTR);
      // The text holder lives for one pass, so a string returned by the folder is released before
      // the next child is asked. A child whose name cannot be read is left out of the result.
      if (folder.Folder()->GetDisplayNameOf(child, SHGDN_INFOLDER, out) == S_OK) names.push_back(text.ToString());
    }
    return names;
  }

  // Asks the item's parent folder about the last item of the path, as GetAttributesOf takes items
  // relative to the folder it is called on. 0xDEAD stands for a failure at any step: a path that
  // does not parse, a parent that does not bind, or a refused call.
  ULONG Attributes(const std::string& path, ULONG asked) {
    CShellPidl pidl(path, nullptr);
    if (pidl.IsEmpty()) return 0xDEAD;
    CShellPidl parent;
    parent.SetToParent(pidl);
    CShellFolderPtr folder;
    if (!folder.FromPath(parent)) return 0xDEAD;
    // This points into the list held by pidl and owns nothing, so pidl has to stay alive and
    // unchanged until the call is done.
    LPCITEMIDLIST last = pidl.GetLastItem();
    // The mask works both ways: it carries the asked bits in and the bits that hold come back in
    // its place.
    ULONG attributes = asked;
    if (folder.Folder()->GetAttributesOf(1, &last, &attributes) != S_OK) return 0xDEAD;
    return attributes;
  }

  fs::path m_root;
  // Held by pointer because it can only be made once m_root is known, and because TearDown has to
  // end it at a set moment.
  std::unique_ptr<CScopedEnv> m_desktop;
};

TEST(ShellItemBytesTest, GoldenItemsOfEveryKind) {
  // An item is a two-byte count, low byte first, that includes itself, then a kind byte and the
  // data. Here 2 + 1 + 1 = 4, with kind 1 for a root and its CSIDL as data.
  EXPECT_EQ(EncodeShellRootItem(CSIDL_DRIVES), (std::vector<BYTE>{0x04, 0x00, 0x01, 0x11}));
  // Kind 2 holds the drive letter and its mount point with a closing NUL: 2 + 1 + 1 + 2 = 6 bytes.
  EXPECT_EQ(EncodeShellDriveItem('C', "/"), (std::vector<BYTE>{0x06, 0x00, 0x02, 0x43, 0x2F, 0x00}));
  // Kind 3 is a folder and kind 4 a file, each followed by the name and its NUL. For "home" that
  // is 2 + 1 + 4 + 1 = 8, for "a.jpg" 2 + 1 + 5 + 1 = 9.
  EXPECT_EQ(EncodeShellEntryItem(true, "home"), (std::vector<BYTE>{0x08, 0x00, 0x03, 'h', 'o', 'm', 'e', 0x00}));
  EXPECT_EQ(EncodeShellEntryItem(false, "a.jpg"),
            (std::vector<BYTE>{0x09, 0x00, 0x04, 'a', '.', 'j', 'p', 'g', 0x00}));

  // The whole list of a native path.
  const fs::path folder = corvala::testing::MakeTempDir("golden");
  // The file has to exist before its path is parsed, since a path that names nothing gives an
  // empty wrapper.
  std::ofstream(folder / "a.jpg") << "x";
  CShellPidl pidl((folder / "a.jpg").string(), nullptr);
  ASSERT_FALSE(pidl.IsEmpty());
  // The list starts with the My Computer root (4 bytes) and drive C: on "/" (6 bytes). This test
  // sets no drive source of its own, so it relies on the default one giving that drive.
  std::vector<BYTE> expected{0x04, 0x00, 0x01, 0x11, 0x06, 0x00, 0x02, 0x43, 0x2F, 0x00};
  // relative_path leaves out the leading "/", which the drive item already stands for. Each
  // remaining part becomes one folder item.
  for (const auto& part : folder.relative_path()) {
    const std::vector<BYTE> item = EncodeShellEntryItem(true, part.string());
    expected.insert(expected.end(), item.begin(), item.end());
  }
  const std::vector<BYTE> file = EncodeShellEntryItem(false, "a.jpg");
  expected.insert(expected.end(), file.begin(), file.end());
  // A count of 0 closes the list; the encoders return single items without it.
  expected.insert(expected.end(), {0x00, 0x00});
  EXPECT_EQ(Bytes(pidl), expected);
  EXPECT_EQ(pidl.GetPath(), (folder / "a.jpg").string());
  fs::remove_all(folder);
}

TEST(ShellItemBytesTest, DamagedItemsAreRefused) {
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  // The smallest count is 3, the count itself plus the kind. In the second row the count claims 9
  // bytes where 5 are given; in the fifth, count 5 ends right after 'b', leaving no room for the
  // NUL.
  const Case cases[] = {
      {"count below 3", {0x02, 0x00, 0x03}},
      {"count past the bytes", {0x09, 0x00, 0x03, 'a', 0x00}},
      {"unknown kind", {0x04, 0x00, 0x09, 0x00}},
      {"unknown root", {0x04, 0x00, 0x01, 0x07}},
      {"name without its NUL", {0x05, 0x00, 0x03, 'a', 'b'}},
      {"name with a slash", {0x06, 0x00, 0x03, 'a', '/', 0x00}},
      {"dot-dot", {0x06, 0x00, 0x04, '.', '.', 0x00}},
      {"drive on a relative mount point", {0x06, 0x00, 0x02, 'C', 'a', 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeShellItem(c.bytes.data(), c.bytes.size(), nullptr)) << c.what;
  }
  ShellItemFields fields;
  // File names are plain bytes here: 0xFF is not valid UTF-8 and 0x01 is a control character, yet
  // both must come back unchanged.
  const std::vector<BYTE> good = EncodeShellEntryItem(false, "n\xff\x01");
  ASSERT_TRUE(DecodeShellItem(good.data(), good.size(), &fields));
  EXPECT_EQ(fields.text, "n\xff\x01");
  // The text starts after the two count bytes and the kind byte.
  EXPECT_EQ(fields.textOffset, 3u);
}

TEST(ShellPidlUtilitiesTest, SizesWalksAndCopies) {
  // The inner blocks end the life of each wrapper before the count is taken again, so a difference
  // at the end means a leaked or doubly freed list.
  const std::size_t before = ShellAllocatorLiveBlocks();
  {
    // Two items of 4 and 6 bytes plus the 2-byte end: the full size is 12 and the data size 10.
    const CShellPidl two = Owned({0x04, 0x00, 0x01, 0x11, 0x06, 0x00, 0x02, 'C', '/', 0x00, 0x00, 0x00});
    EXPECT_EQ(ItemIdList_GetSize(nullptr), 0u);
    EXPECT_EQ(ItemIdList_GetDataSize(nullptr), 0u);
    EXPECT_EQ(ItemIdList_GetSize(two), 12u);
    EXPECT_EQ(ItemIdList_GetDataSize(two), 10u);
    LPCITEMIDLIST second = ItemIdList_Next(two);
    ASSERT_NE(second, nullptr);
    // Stepping past the last item gives null, not a pointer to the closing zero count, so a loop
    // can test for null alone.
    EXPECT_EQ(ItemIdList_Next(second), nullptr);
    EXPECT_EQ(ItemIdList_Last(two), second);
    EXPECT_EQ(ItemIdList_Last(nullptr), nullptr);

    // Concat with nulls on either side.
    EXPECT_EQ(ItemIdList_Concat(nullptr, nullptr), nullptr);
    CShellPidl combined;
    // second points into the middle of two and is itself a valid list running to the same end, so
    // the result is 6 + 2 = 8 bytes.
    combined.Combine(nullptr, second);
    EXPECT_EQ(Bytes(combined), (std::vector<BYTE>{0x06, 0x00, 0x02, 'C', '/', 0x00, 0x00, 0x00}));
    // Combining nothing still replaces what the wrapper held, so the list from the step before is
    // released and the wrapper ends up null.
    combined.Combine(nullptr, nullptr);
    EXPECT_TRUE(combined.IsEmpty());
    combined.Combine(two, nullptr);
    EXPECT_TRUE(ItemIdList_Equal(combined, two));

    // First item, byte and range copies.
    CShellPidl first(Owned(Bytes(two)));
    // The utilities return raw lists that the caller must free, unlike the wrappers around them.
    LPITEMIDLIST firstOnly = ItemIdList_CopyFirst(two);
    EXPECT_EQ(Bytes(firstOnly), (std::vector<BYTE>{0x04, 0x00, 0x01, 0x11, 0x00, 0x00}));
    // The range runs from the first pointer up to but not including the second, and the copy gets
    // its own closing count: 4 bytes taken here, 6 in the result.
    LPITEMIDLIST range = ItemIdList_CopyRange(two, second);
    EXPECT_TRUE(ItemIdList_Equal(range, firstOnly));
    EXPECT_EQ(ItemIdList_CopyRange(nullptr, second), nullptr);
    // The end lies before the start, which gives null just as a null start does.
    EXPECT_EQ(ItemIdList_CopyRange(second, two), nullptr);
    ItemIdList_Free(firstOnly);
    ItemIdList_Free(range);

    // Equal: sizes and bytes; a relative list is not its absolute one.
    const CShellPidl relative(second);
    // The sizes already differ, 8 bytes against 12, although both lists end in the same drive
    // item.
    EXPECT_FALSE(ItemIdList_Equal(relative, two));
    EXPECT_FALSE(ItemIdList_Equal(two, relative));
    EXPECT_FALSE(ItemIdList_Equal(nullptr, two));
    EXPECT_TRUE(ItemIdList_Equal(first, two));

    // SetToParent of one item gives the empty list; of two items the first.
    CShellPidl parent;
    parent.SetToParent(relative);
    // The parent of a single item is a list of no items, 2 bytes long, and not a null list. That
    // is also the form of the desktop, so the result can still be bound to a folder.
    EXPECT_EQ(Bytes(parent), (std::vector<BYTE>{0x00, 0x00}));
    parent.SetToParent(two);
    EXPECT_EQ(Bytes(parent), (std::vector<BYTE>{0x04, 0x00, 0x01, 0x11, 0x00, 0x00}));

    // Copies are deep; assignment keeps its own copy.
    CShellPidl copy = first;
    EXPECT_NE(copy.Get(), first.Get());
    // Self-assignment has to keep the content: freeing the old list before copying from it would
    // read released memory.
    copy = copy;
    EXPECT_TRUE(ItemIdList_Equal(copy, two));
  }
  {
    // A count below 2 ends a walk; a count past the block is not followed.
    const CShellPidl odd = Owned({0x04, 0x00, 0x01, 0x11, 0x01, 0x00, 0x05, 0x00});
    // The second count is 1, too small to cover even itself, so the walk ends there and only the
    // first 4 bytes count as data.
    EXPECT_EQ(ItemIdList_GetDataSize(odd), 4u);
    EXPECT_EQ(ItemIdList_Next(odd), nullptr);
    // The second count claims 0x40 = 64 bytes where only 3 are left in the 7-byte block. The raw
    // list is used directly, because ItemIdList_Copy drops the bad tail, as the next check shows.
    LPITEMIDLIST longCount = ShellAllocList({0x04, 0x00, 0x01, 0x11, 0x40, 0x00, 0x03});
    EXPECT_EQ(ItemIdList_GetDataSize(longCount), 4u);
    LPITEMIDLIST copied = ItemIdList_Copy(longCount);
    // The copy holds the 4 good bytes and a fresh end mark, so copying turns a damaged list into a
    // well-formed one.
    EXPECT_EQ(Bytes(copied), (std::vector<BYTE>{0x04, 0x00, 0x01, 0x11, 0x00, 0x00}));
    ItemIdList_Free(copied);
    ItemIdList_Free(longCount);
  }
  EXPECT_EQ(ShellAllocatorLiveBlocks(), before);
}

TEST(ShellPidlUtilitiesTest, StrRetOfEveryTypeAndBadOffsets) {
  const std::size_t before = ShellAllocatorLiveBlocks();
  {
    std::vector<BYTE> bytes = EncodeShellEntryItem(true, "Photos");
    // The encoder gives a bare item; the two zero bytes make it a list that can be walked and
    // copied.
    bytes.insert(bytes.end(), {0, 0});
    const CShellPidl item = Owned(bytes);
    CShellStrRet text;
    STRRET* out = text.Prepare(item, STRRET_OFFSET);
    // Offset 3 skips the count and the kind, and so lands on the 'P' of the name stored inside the
    // item.
    out->uOffset = 3;
    EXPECT_EQ(text.ToString(), "Photos");
    // The item is 2 + 1 + 6 + 1 = 10 bytes long, so this offset must be refused before anything is
    // read there.
    out->uOffset = 400;  // past the item
    EXPECT_EQ(text.ToString(), "");
    out = text.Prepare(item, STRRET_CSTR);
    std::strcpy(out->cStr, "In place");
    EXPECT_EQ(text.ToString(), "In place");
    std::memset(out->cStr, 'x', sizeof(out->cStr));  // no NUL in its 260 bytes
    EXPECT_EQ(text.ToString(), "");
    out = text.Prepare(item, STRRET_WSTR);
    // The wide string has to come from the shell allocator, because the text holder frees it
    // there. The allocator reference can be given back at once while the block lives on in the
    // holder.
    IMalloc* allocator = AcquireShellAllocator();
    auto* wide = static_cast<WCHAR*>(allocator->Alloc(4 * sizeof(WCHAR)));
    wide[0] = u'D';
    wide[1] = u'\u00e9';
    wide[2] = u'j';
    wide[3] = 0;
    out->pOleStr = wide;
    ReleaseShellAllocator();
    // U+00E9 becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(text.ToString(), "D\xc3\xa9j");
    // A type outside the three known ones gives no text. The wide string from the step before must
    // also be released, or the live-block check below would fail.
    out = text.Prepare(item, 7);
    EXPECT_EQ(text.ToString(), "");
  }
  EXPECT_EQ(ShellAllocatorLiveBlocks(), before);
}

TEST(ShellPidlUtilitiesTest, HiddenSettingMissingAndEachValue) {
  HKEY key = nullptr;
  // Removes any setting left in the user's registry, so that the missing-key case is really
  // tested.
  RegDeleteTree(HKEY_CURRENT_USER, kExplorerAdvancedKey);
  EXPECT_FALSE(IsExplorerShowingHidden());  // key missing
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kExplorerAdvancedKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  // The key exists now but holds no value, a separate path from the missing key with the same
  // answer.
  EXPECT_FALSE(IsExplorerShowingHidden());  // value missing
  const struct {
    DWORD value;
    bool shown;
  } cases[] = {{0, true}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    RegSetValueEx(key, "Hidden", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.value), sizeof(c.value));
    EXPECT_EQ(IsExplorerShowingHidden(), c.shown) << c.value;
  }
  RegCloseKey(key);
  // Leaves no Hidden value behind for later tests.
  RegDeleteTree(HKEY_CURRENT_USER, kExplorerAdvancedKey);
}

TEST_F(ShellFixture, DesktopFolderIsSharedAndCounted) {
  // Holds only if nothing run before in this process still keeps the desktop folder, so a leaked
  // reference elsewhere shows up here.
  EXPECT_EQ(DesktopFolderReferences(), 0u);
  IShellFolder* desktop = AcquireDesktopFolder();
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(DesktopFolderReferences(), 1u);
  {
    const CShellPidl empty(CSIDL_DESKTOP, nullptr);
    ASSERT_FALSE(empty.IsEmpty());
    // The desktop is the list without items: just the end mark, which is different from a null
    // list and so not IsEmpty.
    EXPECT_EQ(ItemIdList_GetSize(empty), 2u);
    EXPECT_EQ(empty.GetPath(), "");
    CShellFolderPtr holder;
    ASSERT_TRUE(holder.FromPath(empty));
    // Binding the empty list hands out the shared desktop object itself, not a new folder, which
    // is why the count rises by one.
    EXPECT_EQ(holder.Folder(), desktop);
    EXPECT_EQ(DesktopFolderReferences(), 2u);  // one more: the holder's
    EXPECT_EQ(desktop->AddRef(), 3u);  // ours, the holder's, this one
    desktop->Release();
    // A copy adds its own reference; the holder types stay apart.
    CShellFolderPtr copy = holder;
    EXPECT_EQ(copy.Folder(), desktop);
    // The holder remembers which interface it was given, so asking a folder for an enumerator
    // answers null instead of a wrongly cast pointer.
    EXPECT_EQ(copy.Enum(), nullptr);
  }
  ReleaseDesktopFolder();
  EXPECT_EQ(DesktopFolderReferences(), 0u);
  EXPECT_EQ(CShellPidl(CSIDL_DRIVES, nullptr).GetPath(), "");
  // A folder number that is not supported leaves the wrapper null.
  EXPECT_TRUE(CShellPidl(3, nullptr).IsEmpty());
}

TEST_F(ShellFixture, DesktopAndComputerListInTheirOrder) {
  const std::size_t before = ShellAllocatorLiveBlocks();
  {
    const CShellPidl desktop(CSIDL_DESKTOP, nullptr);
    // The fixed roots come first in their own order, and the real folders of the desktop directory
    // follow.
    EXPECT_EQ(Names(desktop, SHCONTF_FOLDERS),
              (std::vector<std::string>{"My Documents", "My Computer", "Home Folder", "Internet", "onDesk"}));
    const CShellPidl computer(CSIDL_DRIVES, nullptr);
    // A drive with a label shows it; C: has an empty label and falls back to a name for its type.
    EXPECT_EQ(Names(computer, SHCONTF_FOLDERS), (std::vector<std::string>{"Local Disk (C:)", "STICK (D:)"}));
    const CShellPidl internet(CSIDL_INTERNET, nullptr);
    EXPECT_TRUE(Names(internet, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS).empty());
    EXPECT_EQ(internet.GetPath(), "");
    EXPECT_EQ(CShellPidl(CSIDL_PROFILE, nullptr).GetPath(), std::getenv("HOME"));
  }
  EXPECT_EQ(ShellAllocatorLiveBlocks(), before);
}

// My Documents and the desktop are the folders xdg-user-dirs names; a
// documents folder that does not exist shows the home folder.
TEST_F(ShellFixture, MyDocumentsAndTheDesktopFollowUserDirs) {
  // Sets both folders through the user-dirs text. The desktop entry names the same folder as the
  // fixture's environment override, so the two cannot disagree.
  const corvala::testing::CUserDirs dirs("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"" +
                                         (m_root / "desk").string() + "\"\n");
  const fs::path home = corvala::testing::CUserDirs::Home();
  fs::create_directories(home / "Papers");
  EXPECT_EQ(CShellPidl(CSIDL_PERSONAL, nullptr).GetPath(), (home / "Papers").string());
  EXPECT_EQ(ShellDocumentsDirectory(), (home / "Papers").string());
  EXPECT_EQ(ShellDesktopDirectory(), (m_root / "desk").string());
  fs::remove_all(home / "Papers");
  // The setting still names Papers, so the new answer shows that the folder's existence is checked
  // on the call and not remembered from before.
  EXPECT_EQ(ShellDocumentsDirectory(), home.string());
}

TEST_F(ShellFixture, FolderEntriesSortFoldersFirstWithDigitRunsByValue) {
  const CShellPidl tree((m_root / "tree").string(), nullptr);
  ASSERT_FALSE(tree.IsEmpty());
  std::vector<std::string> names = Names(tree, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
  // Five folders, counting the link, and two files.
  EXPECT_EQ(names.size(), 7u);  // no hidden folder
  names = Names(tree, SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN);
  // The same five folders and .hidden; the two files drop out because SHCONTF_NONFOLDERS is not
  // asked for.
  EXPECT_EQ(names.size(), 6u);

  // CompareIDs sorts the enumeration: folders first, names without case,
  // digit runs by value; the sign is in the low 16 bits.
  CShellFolderPtr folder;
  ASSERT_TRUE(folder.FromPath(tree));
  CShellFolderPtr enumerator;
  ASSERT_TRUE(enumerator.EnumChildren(folder.Folder(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, nullptr));
  std::vector<CShellPidl> children;
  CShellPidl child;
  while (enumerator.Enum()->Next(1, child.Receive(), nullptr) == S_OK) children.push_back(child);
  // CompareIDs returns its order in the low word of an HRESULT, so it must be narrowed to a signed
  // 16-bit value: 0xFFFF becomes -1, while the plain masked number would be 65535 and never count
  // as less.
  std::sort(children.begin(), children.end(), [&](const CShellPidl& a, const CShellPidl& b) {
    return static_cast<SHORT>(folder.Folder()->CompareIDs(0, a, b) & 0xFFFF) < 0;
  });
  std::vector<std::string> sorted;
  for (const CShellPidl& c : children) {
    CShellStrRet text;
    folder.Folder()->GetDisplayNameOf(c, SHGDN_INFOLDER, text.Prepare(c, STRRET_WSTR));
    sorted.push_back(text.ToString());
  }
  EXPECT_EQ(sorted, (std::vector<std::string>{"alpha", "beta", "folder9", "folder10", "link", "a.jpg", "B.txt"}));
  EXPECT_TRUE(SameShellItem(folder.Folder(), children[0], children[0]));
  EXPECT_FALSE(SameShellItem(folder.Folder(), children[0], children[1]));

  // Roots keep their order, drives go by letter.
  CShellFolderPtr desktop;
  ASSERT_TRUE(desktop.FromPath(CShellPidl(CSIDL_DESKTOP, nullptr)));
  const CShellPidl docs(CSIDL_PERSONAL, nullptr);
  const CShellPidl computer(CSIDL_DRIVES, nullptr);
  // By name "My Computer" would come before "My Documents"; the fixed root order puts the
  // documents first.
  EXPECT_EQ(static_cast<SHORT>(desktop.Folder()->CompareIDs(0, docs, computer) & 0xFFFF), -1);
  EXPECT_EQ(static_cast<SHORT>(desktop.Folder()->CompareIDs(0, computer, docs) & 0xFFFF), 1);
}

// A drive with no file system to show (a recorder without a disc) is a CD
// drive of My Computer that lists nothing, has no path and holds none.
TEST_F(ShellFixture, ADriveWithoutAFileSystemIsAnEmptyFolderWithNoPath) {
  const std::string stick = (m_root / "media/stick").string();
  // Replaces the fixture's source with one that adds Z: with an empty mount point. TearDown clears
  // it like the first.
  SetShellDriveSource([stick] {
    return std::vector<ShellDrive>{ShellDrive{'C', "/", "", kShellDriveFixed},
                                   ShellDrive{'D', stick, "STICK", kShellDriveRemovable},
                                   ShellDrive{'Z', "", "", kShellDriveCdrom}};
  });
  const CShellPidl computer(CSIDL_DRIVES, nullptr);
  EXPECT_EQ(Names(computer, SHCONTF_FOLDERS),
            (std::vector<std::string>{"Local Disk (C:)", "STICK (D:)", "CD Drive (Z:)"}));
  // The item is built by hand because parsing "Z:\" gives an empty wrapper, as checked at the end.
  // With no mount text it is 2 + 1 + 1 + 1 = 5 bytes.
  const std::vector<BYTE> item = EncodeShellDriveItem('Z', "");
  std::vector<BYTE> relative = item;
  relative.push_back(0);
  relative.push_back(0);
  CShellPidl drive;
  // The child bytes live in a vector, outside the shell allocator; Combine copies them, so the
  // wrapper does not depend on that vector.
  drive.Combine(computer, reinterpret_cast<LPCITEMIDLIST>(relative.data()));
  ASSERT_FALSE(drive.IsEmpty());
  EXPECT_EQ(drive.GetPath(), "");
  std::string path = "unchanged";
  EXPECT_FALSE(ShellPathFromIDList(drive, &path));
  // An empty folder, removable, not of the file system.
  CShellFolderPtr bound;
  ASSERT_TRUE(bound.FromPath(drive));
  CShellFolderPtr enumerator;
  ASSERT_TRUE(enumerator.EnumChildren(bound.Folder(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                                      nullptr));
  CShellPidl child;
  ULONG fetched = 0;
  EXPECT_NE(enumerator.Enum()->Next(1, child.Receive(), &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  CShellFolderPtr folder;
  ASSERT_TRUE(folder.FromPath(computer));
  LPCITEMIDLIST last = drive.GetLastItem();
  ULONG attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_REMOVABLE;
  ASSERT_EQ(folder.Folder()->GetAttributesOf(1, &last, &attributes), S_OK);
  // Four bits were asked and two remain: without a file system there is neither a file-system item
  // nor a subfolder to report.
  EXPECT_EQ(attributes, static_cast<ULONG>(SFGAO_FOLDER | SFGAO_REMOVABLE));
  // Its letter names it; no path lies on it.
  EXPECT_EQ(GetShellDriveType("Z:\\"), kShellDriveCdrom);
  EXPECT_EQ(GetShellDriveType((m_root / "tree").string()), kShellDriveFixed);
  // This path lies below "/" as well as below the stick, and the deeper mount point decides the
  // type.
  EXPECT_EQ(GetShellDriveType(stick + "/photos"), kShellDriveRemovable);
  EXPECT_TRUE(CShellPidl("Z:\\", nullptr).IsEmpty());
  EXPECT_TRUE(CShellPidl("Z:\\photos", nullptr).IsEmpty());
}

TEST_F(ShellFixture, AttributesOfFoldersLinksHiddenAndDrives) {
  const std::string tree = (m_root / "tree").string();
  // SFGAO_SHARE is asked but expected in no row, so a folder wrongly reported as shared would
  // fail.
  const ULONG asked = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_LINK | SFGAO_GHOSTED |
                      SFGAO_REMOVABLE | SFGAO_SHARE;
  const struct {
    std::string path;
    ULONG expected;
  } cases[] = {
      {tree + "/alpha", SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER},
      {tree + "/beta", SFGAO_FOLDER | SFGAO_FILESYSTEM},
      {tree + "/link", SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_LINK},
      {tree + "/.hidden", SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_GHOSTED},
      {tree + "/a.jpg", SFGAO_FILESYSTEM},
      {(m_root / "media/stick").string(), SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_REMOVABLE},
  };
  for (const auto& c : cases) EXPECT_EQ(Attributes(c.path, asked), c.expected) << c.path;
  // Only what is asked comes back.
  EXPECT_EQ(Attributes(tree + "/alpha", SFGAO_FOLDER), SFGAO_FOLDER);
}

TEST_F(ShellFixture, ParsingNativeDriveMissingAndLongPaths) {
  const CShellPidl stick("D:\\photos", nullptr);
  ASSERT_FALSE(stick.IsEmpty());
  EXPECT_EQ(stick.GetPath(), (m_root / "media/stick/photos").string());
  // The native path of the same folder names the removable drive too.
  const CShellPidl native((m_root / "media/stick/photos").string(), nullptr);
  // Equality is by bytes, so both spellings have to produce the same drive item and the same
  // entries below it. Otherwise one folder would have two different lists.
  EXPECT_TRUE(ItemIdList_Equal(stick, native));
  EXPECT_TRUE(CShellPidl((m_root / "missing").string(), nullptr).IsEmpty());
  EXPECT_TRUE(CShellPidl("Q:\\x", nullptr).IsEmpty());
  EXPECT_TRUE(CShellPidl("relative/path", nullptr).IsEmpty());

  // A path of 4,000 bytes keeps every byte: nothing is cut at 260.
  fs::path deep = m_root / "long";
  while (deep.string().size() < 4000) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  const CShellPidl longPath(deep.string(), nullptr);
  ASSERT_FALSE(longPath.IsEmpty());
  EXPECT_EQ(longPath.GetPath(), deep.string());
  // The fixed buffer holds 260 bytes. A longer path is refused with an empty string, since a
  // shortened one could name a different folder.
  char buffer[MAX_PATH];
  EXPECT_FALSE(SHGetPathFromIDList(longPath, buffer));
  EXPECT_STREQ(buffer, "");
}

TEST_F(ShellFixture, DropListOfItemsReadsBackAndPathlessItemsHaveNone) {
  const CShellPidl tree((m_root / "tree").string(), nullptr);
  CShellFolderPtr folder;
  ASSERT_TRUE(folder.FromPath(tree));
  const CShellPidl a((m_root / "tree/a.jpg").string(), nullptr);
  const CShellPidl beta((m_root / "tree/beta").string(), nullptr);
  // Both pointers lead into the lists of a and beta, which must outlive the call, and both items
  // are children of the folder that is asked.
  LPCITEMIDLIST items[] = {a.GetLastItem(), beta.GetLastItem()};
  void* out = nullptr;
  ASSERT_EQ(folder.Folder()->GetUIObjectOf(nullptr, 2, items, IID_IDataObject, nullptr, &out), S_OK);
  auto* data = static_cast<IDataObject*>(out);
  FORMATETC format;
  format.cfFormat = kShellFormatHdrop;
  STGMEDIUM medium;
  ASSERT_EQ(data->GetData(&format, &medium), S_OK);
  EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
  // Index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFile(medium.hGlobal, 0xFFFFFFFF, nullptr), 2u);
  std::string path;
  DragQueryFile(medium.hGlobal, 1, &path);
  // Index 1 is the second item passed in, so the drop list keeps the caller's order.
  EXPECT_EQ(path, (m_root / "tree/beta").string());
  // The medium and the data object are released separately, as GetData handed the medium's memory
  // over to the caller.
  ReleaseStgMedium(&medium);
  data->Release();

  CShellFolderPtr desktop;
  ASSERT_TRUE(desktop.FromPath(CShellPidl(CSIDL_DESKTOP, nullptr)));
  const CShellPidl computer(CSIDL_DRIVES, nullptr);
  // The absolute list of My Computer is a single item, so it also serves as an item relative to
  // the desktop.
  LPCITEMIDLIST pathless[] = {computer.Get()};
  ASSERT_EQ(desktop.Folder()->GetUIObjectOf(nullptr, 1, pathless, IID_IDataObject, nullptr, &out), S_OK);
  data = static_cast<IDataObject*>(out);
  // The data object is still made for an item without a path; it is the drop-list format that it
  // cannot supply. A failed GetData leaves no medium to release.
  EXPECT_NE(data->GetData(&format, &medium), S_OK);
  data->Release();
}

}  // namespace
