// The media tree's menus and commands on a small real library: the node
// menu's entries and enable states as a table (root against a Folder node,
// filters 0 and 3, a running scan, hidden media), the view menu's rows and
// ids, the grouping commands' effect on the library's tree and the items,
// and the album commands (collapse, hide and show, delete with its
// watched-folder refusal, rename and merge) through the modal driver.

#include <gtest/gtest.h>

#include <QDialog>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "browser/dialogs/album_name_dlg.h"
#include "browser/dialogs/birthday_dlgs.h"
#include "browser/dialogs/delete_media_dlg.h"
#include "browser/tags/tag_icon_cache.h"
#include "browser/tree/media_tree_menus.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "library/storage/age_list.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/window_qt.h"
#include "skin/controls/graph_list_ctrl.h"
#include "platform/ui/window/messages.h"
#include "testing/build_paths.h"
#include "testing/ui/canvas.h"
#include "testing/ui/modal_driver.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"

namespace {

using browser_test::DateTime;

// Sends menu commands to a real media tree view and checks the rows it offers, the library behind
// it and the calls recorded by the host. The fixture holds four pictures in two folders; most
// tests group them first, select an item and then send a command, which acts on the selection. The
// host's flags for a running scan, a watched folder and hidden media are set by the tests to steer
// a command. Commands run to their end before they return, so a test that opens a dialog sets up
// its modal driver beforehand and checks afterwards that the driver acted.
class MenuHost : public browser_test::FakeHost {
 public:
  // Null until a test makes a cache; the birthday test does so before it paints.
  CTagIconCache* GetTagIconCache() override { return icons.get(); }
  std::unique_ptr<CTagIconCache> icons;
  bool IsScanRunning() const override { return scanRunning; }
  bool IsFolderWatched(const std::string& folder) const override {
    // Matches any folder path that contains the name. The empty name is ruled out first, because
    // find would report it in every path.
    return !watched.empty() && folder.find(watched) != std::string::npos;
  }
  bool scanRunning = false;
  std::string watched;
};

// Ids of a row list, submenus flattened after their entry; separators 0.
std::vector<UINT> Ids(const std::vector<TreeMenuRow>& rows) {
  std::vector<UINT> ids;
  for (const TreeMenuRow& row : rows) {
    ids.push_back(row.separator ? 0 : row.id);
    // Goes down before the next row, so the ids come out in the order in which the menu reads.
    for (UINT id : Ids(row.sub)) ids.push_back(id);
  }
  return ids;
}

// Searches depth first and returns the first match, or null. The result points into the given
// rows, so they must outlive it. Separators are passed over, so their id cannot match.
const TreeMenuRow* Find(const std::vector<TreeMenuRow>& rows, UINT id) {
  for (const TreeMenuRow& row : rows) {
    if (!row.separator && row.id == id) return &row;
    if (const TreeMenuRow* found = Find(row.sub, id)) return found;
  }
  return nullptr;
}

class MediaTreeMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_test::UseDefaultSkin();
    ASSERT_NE(m_library.Get(), nullptr);
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("menus").string();
    // The positions in m_media are relied on below: 0 and 1 are Beach, 2 and 3 are Garden. The two
    // Beach pictures share one day, the Garden ones do not.
    m_media = m_library.Add({
        {"Beach", "b1.jpg", false, DateTime(2005, 3, 7)},
        {"Beach", "b2.jpg", false, DateTime(2005, 3, 7)},
        {"Garden", "g1.jpg", false, DateTime(2006, 5, 1)},
        {"Garden", "g2.jpg", false, DateTime(2006, 5, 2)},
    });
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 400}));
    m_view = std::make_unique<CMediaTreeView>(m_host, RGB(250, 251, 252));
    ASSERT_TRUE(m_view->CreateView(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 260, 360}));
    // The view starts from the message queue, so commands wait until it reports that it has
    // started.
    ASSERT_TRUE(PumpUntil([&] { return m_view->IsStarted(); }));
  }
  void TearDown() override {
    // The view is a child window of the parent and has to go while the parent still exists.
    m_view.reset();
    m_parent.DestroyWindow();
  }

  int Folder() const { return m_library.Field(kSlotFolder); }
  // SendMessage returns after the command is done, including any dialog it opened.
  void Command(UINT id) { m_view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  HTREEITEM Root() const { return m_view->GetRootItem(); }
  // Compares only the start of the text, because an album item carries its count: Beach finds
  // "Beach(2)". Null when no child matches.
  HTREEITEM ChildByText(HTREEITEM parent, const std::string& prefix) const {
    for (HTREEITEM i = m_view->GetChildItem(parent); i; i = m_view->GetNextSiblingItem(i)) {
      if (m_view->GetItemText(i).rfind(prefix, 0) == 0) return i;
    }
    return nullptr;
  }
  std::vector<std::string> Texts(HTREEITEM parent) const {
    std::vector<std::string> texts;
    for (HTREEITEM i = m_view->GetChildItem(parent); i; i = m_view->GetNextSiblingItem(i)) {
      texts.push_back(m_view->GetItemText(i));
    }
    return texts;
  }
  // Root grouped by Folder through the command; the Beach item selected.
  HTREEITEM GroupedByFolder() {
    // The grouping command works on the selected item, so the root must be selected for the whole
    // tree to be grouped.
    m_view->SelectItem(Root());
    Command(ID_GROUP_BY_FIRST + static_cast<UINT>(Folder()));
    HTREEITEM beach = ChildByText(Root(), "Beach");
    // An ASSERT cannot be used in a function that returns a value, so callers that need the item
    // check it for null themselves.
    EXPECT_NE(beach, nullptr);
    m_view->SelectItem(beach);
    return beach;
  }

  browser_test::TreeLibrary m_library;
  MenuHost m_host;
  std::vector<int> m_media;
  CWindow m_parent;
  std::unique_ptr<CMediaTreeView> m_view;
  std::vector<std::string> messages;
  // Writes into messages by reference, so it is declared after that vector and destroyed before
  // it.
  CMessageBoxRecorder m_boxRecorder{messages};
};

TEST_F(MediaTreeMenusTest, NodeMenuEntriesAndEnableStates) {
  const CTagTable* tags = m_library.Get()->GetTagTable();
  const int folder = Folder();
  const UINT folderEntry = ID_GROUP_BY_FIRST + static_cast<UINT>(folder);
  const UINT resolutionEntry = ID_GROUP_BY_FIRST + kFieldResolution;
  HTREEITEM beach = GroupedByFolder();
  ASSERT_NE(beach, nullptr);

  struct Case {
    const char* what;
    bool root;
    int filter;
    bool scan;
    bool folderEnabled;
    bool resolution;
    bool collapse;
    bool deleteEnabled;
  };
  // At the root, Folder can be chosen; on a Folder node it is greyed, as the node is already
  // grouped by it. Filter 3 takes the Resolution entry away. Collapse is there just for the root,
  // and a running scan greys Delete on the node.
  const Case cases[] = {
      {"root", true, 0, false, true, true, true, true},
      {"Folder node", false, 0, false, false, true, false, true},
      {"root, music", true, 3, false, true, false, true, true},
      {"Folder node, scan", false, 0, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_library.Get()->SetFilter(c.filter);
    m_host.scanRunning = c.scan;
    // A new filter rebuilds the items.
    beach = ChildByText(Root(), "Beach");
    ASSERT_NE(beach, nullptr);
    const std::vector<TreeMenuRow> rows = m_view->NodeMenuRowsFor(c.root ? Root() : beach);
    ASSERT_FALSE(rows.empty());
    // The full list of group-by fields sits in a submenu. The entry is looked up there and not in
    // all rows, because a quick entry for Folder could carry the same id and be found first.
    const TreeMenuRow* submenu = nullptr;
    for (const TreeMenuRow& row : rows) {
      if (!row.sub.empty()) submenu = &row;
    }
    ASSERT_NE(submenu, nullptr);
    const TreeMenuRow* entry = Find(submenu->sub, folderEntry);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->enabled, c.folderEnabled);
    // Here the presence of the row is tested, while Folder and Delete are tested for being
    // enabled: unavailable entries are left out in one case and greyed in the other.
    EXPECT_EQ(Find(rows, resolutionEntry) != nullptr, c.resolution);
    EXPECT_EQ(Find(rows, ID_COLLAPSE_ALBUMS) != nullptr, c.collapse);
    ASSERT_NE(Find(rows, ID_DELETE_ALBUM_CMD), nullptr);
    EXPECT_EQ(Find(rows, ID_DELETE_ALBUM_CMD)->enabled, c.deleteEnabled);
    // A Folder node is never renamed (the field lacks flag 0x02).
    EXPECT_EQ(Find(rows, ID_RENAME_ALBUM), nullptr);
    // Hide only while something is shown, Show only with hidden media.
    EXPECT_NE(Find(rows, ID_HIDE_ALBUM), nullptr);
    EXPECT_EQ(Find(rows, ID_SHOW_ALBUM), nullptr);
    // Group-by entries carry field + 200 and the field's name.
    EXPECT_EQ(entry->text, *tags->GetFieldName(folder));
  }
  // Undoes the last row of the table, so the checks below run without a filter and without a scan.
  m_library.Get()->SetFilter(0);
  m_host.scanRunning = false;

  // Quick entries: the expand-field list's three with "Categorize by %s".
  const std::vector<TreeMenuRow> rows = m_view->NodeMenuRowsFor(Root());
  int quick = 0;
  for (const TreeMenuRow& row : rows) {
    if (row.text.rfind("Categorize by ", 0) == 0) {
      ++quick;
      EXPECT_GE(row.id, ID_GROUP_BY_FIRST);
    }
  }
  EXPECT_EQ(quick, 3);

  // A renamable album (Location) offers Rename; hidden media offer Show.
  const int location = m_library.Field(kSlotLocation);
  const int park = m_library.Get()->AddTagValue(location, -1, -1, "Park");
  // Puts all four pictures into Park, so hiding that album leaves none of its media shown.
  for (int media : m_media) m_library.Get()->SetFieldValue(media, location, park, nullptr);
  m_view->SelectItem(Root());
  Command(ID_GROUP_BY_FIRST + static_cast<UINT>(location));
  HTREEITEM parkItem = ChildByText(Root(), "Park");
  ASSERT_NE(parkItem, nullptr);
  std::vector<TreeMenuRow> parkRows = m_view->NodeMenuRowsFor(parkItem);
  EXPECT_NE(Find(parkRows, ID_RENAME_ALBUM), nullptr);
  EXPECT_NE(Find(parkRows, ID_HIDE_ALBUM), nullptr);
  EXPECT_EQ(Find(parkRows, ID_SHOW_ALBUM), nullptr);
  m_view->SelectItem(parkItem);
  Command(ID_HIDE_ALBUM);
  // Park is now wholly hidden, so its menu turns round: Show is offered and Hide is gone. The tree
  // is switched to show hidden media and rebuilt first, and the item is looked up anew.
  m_library.Get()->GetMediaTree()->SetShowHidden(true);
  m_view->Rebuild(1);
  parkRows = m_view->NodeMenuRowsFor(ChildByText(Root(), "Park"));
  EXPECT_NE(Find(parkRows, ID_SHOW_ALBUM), nullptr);
  EXPECT_EQ(Find(parkRows, ID_HIDE_ALBUM), nullptr);

  // No menu for the search result item.
  EXPECT_TRUE(m_view->NodeMenuRowsFor(m_view->InsertSearchResultItem()).empty());
}

TEST_F(MediaTreeMenusTest, ViewMenuRowsAndCollectionIdsThatCollideWithNothing) {
  ViewMenuState state;
  state.tags = m_library.Get()->GetTagTable();
  state.folderField = Folder();
  // The numbers have gaps on purpose: Trips must get the first collection id plus 7, so an id
  // counted from the row's position would be caught.
  state.userCollections = {{0, "Mine"}, {7, "Trips"}, {11, "Family"}};
  const std::vector<TreeMenuRow> rows = BuildViewMenuRows(state);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, ID_VIEW_NORMAL);
  EXPECT_EQ(rows[0].picture, "MenuNormal");
  EXPECT_EQ(rows[1].text, "Calendar");
  EXPECT_EQ(Ids(rows[1].sub), (std::vector<UINT>{ID_VIEW_LIST, ID_VIEW_AGE}));
  EXPECT_EQ(rows[2].id, ID_VIEW_FOLDER);
  EXPECT_EQ(rows[2].text, *state.tags->GetFieldName(Folder()));
  // Categorize By never lists Folder, Time or field 10, and a field once.
  const std::vector<UINT> categorize = Ids(rows[3].sub);
  std::set<UINT> seen;
  for (UINT id : categorize) {
    if (id == 0) continue;
    // insert reports false for an id that is already in the set, which catches a field listed
    // twice.
    EXPECT_TRUE(seen.insert(id).second) << id;
    EXPECT_GE(id, ID_CATEGORIZE_FIRST);
    EXPECT_LE(id, ID_CATEGORIZE_LAST);
    EXPECT_NE(id, ID_CATEGORIZE_FIRST + static_cast<UINT>(Folder()));
    EXPECT_NE(id, ID_CATEGORIZE_FIRST + kFieldTime);
    EXPECT_NE(id, ID_CATEGORIZE_FIRST + 10);
  }
  // User collections follow a separator, with ids of their own.
  const std::vector<UINT> all = Ids(rows);
  for (const auto& [index, name] : state.userCollections) {
    const UINT id = ID_USER_COLLECTION_FIRST + static_cast<UINT>(index);
    const TreeMenuRow* row = Find(rows, id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text, name);
    // Counts over the whole menu with its submenus, so a collection id that collides with any
    // other entry gives 2.
    EXPECT_EQ(std::count(all.begin(), all.end(), id), 1);
  }
  EXPECT_TRUE(rows[4].separator);
  // Under the music filter group a needs flag 0x100 as well.
  state.filter = kMusicFilter;
  // Ids returns a vector of its own, so the loop does not depend on the temporary rows built here.
  for (UINT id : Ids(BuildViewMenuRows(state)[3].sub)) {
    if (id == 0) continue;
    const int field = static_cast<int>(id - ID_CATEGORIZE_FIRST);
    // Either flag is enough for a field to be listed under this filter.
    EXPECT_TRUE(state.tags->TestFieldFlag(field, kFieldMenu100) || state.tags->TestFieldFlag(field, kFieldTag)) << field;
  }
}

TEST_F(MediaTreeMenusTest, GroupingCommandsRegroupTheLibraryAndTheItems) {
  HTREEITEM beach = GroupedByFolder();
  ASSERT_NE(beach, nullptr);
  EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"Beach(2)", "Garden(2)"}));
  CMediaTree* tree = m_library.Get()->GetMediaTree();
  EXPECT_EQ(m_view->GetExpandFields().GetMenuField(0), Folder());  // promoted

  // Grouping an album by its own field again folds it back.
  Command(ID_GROUP_BY_FIRST + static_cast<UINT>(Folder()));
  EXPECT_EQ(m_view->GetChildItem(beach), nullptr);

  // Categorize the whole tree by Time: the root's children are years.
  m_host.log.clear();
  Command(ID_CATEGORIZE_FIRST + kFieldTime);
  EXPECT_EQ(tree->GetNode(tree->GetNode(0)->m_firstChild)->m_field, kFieldTime);
  // Four pictures but three dates: the two of Beach share 7 March 2005, and those of Garden lie on
  // 1 and 2 May 2006.
  EXPECT_EQ(Texts(Root()).size(), 3u);  // three days
  // Each pause of the media detection needs its resume; the next line makes sure that the equality
  // is not just 0 against 0.
  EXPECT_EQ(m_host.Count("pause"), m_host.Count("resume"));
  EXPECT_GE(m_host.Count("pause"), 1);
  EXPECT_EQ(m_view->GetMarkedItem(), Root());

  // Resolution splits each size by orientation.
  Command(ID_CATEGORIZE_FIRST + kFieldResolution);
  HTREEITEM size = m_view->GetChildItem(Root());
  ASSERT_NE(size, nullptr);
  // A child below the size item shows the second level of groups.
  EXPECT_NE(m_view->GetChildItem(size), nullptr);

  // List: view mode 0 and Time.
  tree->SetViewMode(1);
  Command(ID_VIEW_LIST);
  EXPECT_EQ(tree->GetViewMode(), 0);
  EXPECT_EQ(tree->GetNode(tree->GetNode(0)->m_firstChild)->m_field, kFieldTime);

  // Normal: the first collection again.
  Command(ID_VIEW_NORMAL);
  EXPECT_NE(Root(), nullptr);
}

TEST_F(MediaTreeMenusTest, AgeWithAnEmptyListAsksForOnePersonAndShowsTheAgeView) {
  CAgeList* ages = m_library.Get()->GetAgeList();
  ASSERT_NE(ages, nullptr);
  // An empty list is what makes the command ask for one person; with an entry in it, the same
  // command opens the list dialog, as the last part of this test shows.
  ages->Clear();
  // Must exist before the command is sent, as Command does not return until the dialog has closed.
  ModalDriver<QDialog> driver([](QDialog& dialog) {
    auto* info = dynamic_cast<CBirthdayInfoDlg*>(WindowFromWidget(&dialog));
    ASSERT_NE(info, nullptr);
    info->GetNameEdit()->SetText("Anna");
    info->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Command(ID_VIEW_AGE);
  // Without this check the test could pass with no dialog opened, since the assertions inside the
  // callback would not have run.
  EXPECT_TRUE(driver.Acted());
  ASSERT_EQ(ages->GetCount(), 1);
  EXPECT_EQ(ages->GetEntry(0)->m_name, "Anna");

  // A birthday group (Anna born on 7 March; two pictures of 7 March 2005)
  // shows the birthday picture.
  SYSTEMTIME birth{};
  birth.wYear = 1990;
  birth.wMonth = 3;
  birth.wDay = 7;
  // Drops the entry made through the dialog, so the person with the known birthday is the first
  // one, which the command below picks.
  ages->Clear();
  ages->Add("Anna", birth);
  TagIconCacheServices services;
  services.library = [this] { return m_library.Get(); };
  services.skinFolder = CORVALA_UI_DIR;
  m_host.icons = std::make_unique<CTagIconCache>(services);
  Command(ID_AGE_PERSON_FIRST);
  CMediaTree* tree = m_library.Get()->GetMediaTree();
  HTREEITEM birthday = nullptr;
  // Stops at the first birthday group; the item data gives the node number that the library's tree
  // is asked about.
  for (HTREEITEM item = m_view->GetChildItem(Root()); item && !birthday; item = m_view->GetNextSiblingItem(item)) {
    if (tree->IsBirthdayNode(static_cast<int>(m_view->GetItemData(item)))) birthday = item;
  }
  ASSERT_NE(birthday, nullptr);
  m_view->Expand(birthday, TVE_COLLAPSE);
  Canvas canvas(260, 360, 32);
  // A colour unlike the red looked for, so a match must come from the painting.
  canvas.Clear(RGB(1, 2, 3));
  m_view->PrintClient(*canvas.dc);
  CMediaTreeView::ItemParts parts;
  ASSERT_TRUE(m_view->GetItemParts(birthday, &parts));
  CBaseImage* cake = m_host.icons->GetBirthdayIcon();
  ASSERT_NE(cake, nullptr);
  // The cake's red band in the middle of the icon box.
  const int cx = (parts.icon.left + parts.icon.right) / 2;
  bool red = false;
  // Walks down the middle column of the icon box; one pixel of exactly this red is enough.
  for (int y = parts.icon.top; y < parts.icon.bottom; ++y) red = red || canvas.At(cx, y) == RGB(0xE7, 0x4C, 0x3C);
  EXPECT_TRUE(red);
  EXPECT_EQ(m_library.Get()->GetMediaTree()->GetViewMode(), 2);
  ASSERT_NE(m_library.Get()->GetMediaTree()->GetAgePerson(), nullptr);
  EXPECT_EQ(m_library.Get()->GetMediaTree()->GetAgePerson()->m_name, "Anna");

  // Cancel on the list throws the edits away: Age.cfg is read again.
  ModalDriver<QDialog> cancel([](QDialog& dialog) {
    auto* list = dynamic_cast<CBirthdayListDlg*>(WindowFromWidget(&dialog));
    ASSERT_NE(list, nullptr);
    list->GetList()->SelectItem(0);
    list->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BIRTHDAY_DELETE, BN_CLICKED), 0);
    list->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  Command(ID_VIEW_AGE);
  EXPECT_TRUE(cancel.Acted());
  ASSERT_EQ(ages->GetCount(), 1);
  EXPECT_EQ(ages->GetEntry(0)->m_name, "Anna");
}

TEST_F(MediaTreeMenusTest, CollapseHideAndShowAlbums) {
  GroupedByFolder();
  m_view->SelectItem(Root());
  m_host.log.clear();
  Command(ID_COLLAPSE_ALBUMS);
  EXPECT_EQ(m_view->GetChildItem(Root()), nullptr);
  // The groups must be gone from the library's tree too, not just from the items in the view.
  EXPECT_EQ(m_library.Get()->GetMediaTree()->GetNode(0)->m_firstChild, kNoNode);
  EXPECT_EQ(m_host.Count("tree 0"), 1);
  // While a scan runs nothing happens.
  HTREEITEM beach = GroupedByFolder();
  m_view->SelectItem(Root());
  m_host.scanRunning = true;
  Command(ID_COLLAPSE_ALBUMS);
  EXPECT_NE(m_view->GetChildItem(Root()), nullptr);
  m_host.scanRunning = false;

  m_view->SelectItem(beach);
  const int node = static_cast<int>(m_view->GetItemData(beach));
  Command(ID_HIDE_ALBUM);
  EXPECT_TRUE(m_library.Get()->IsMediaHidden(m_media[0]));
  EXPECT_TRUE(m_library.Get()->IsMediaHidden(m_media[1]));
  EXPECT_FALSE(m_library.Get()->IsMediaHidden(m_media[2]));
  // The node still counts its two hidden pictures, so the Show command that follows can work on
  // the same selected album.
  EXPECT_EQ(m_library.Get()->GetMediaTree()->CountHidden(node), 2);
  Command(ID_SHOW_ALBUM);
  EXPECT_FALSE(m_library.Get()->IsMediaHidden(m_media[0]));
}

TEST_F(MediaTreeMenusTest, DeleteAlbumAsksWithTheCountAndRefusesWatchedFoldersWithoutTheDisk) {
  HTREEITEM beach = GroupedByFolder();
  ASSERT_NE(beach, nullptr);
  struct Case {
    const char* watched;
    bool disk;
    bool removed;
    std::vector<std::string> messages;
  };
  // The order matters: the refused delete leaves Beach in place, so the second row can delete the
  // same album. With the order reversed, the first delete would leave nothing to refuse.
  const Case cases[] = {
      {"/Beach", false, false,
       {"Failed to delete since you are in the process of deleting Media files in monitored folder, you can only "
        "delete them when you check on 'Also delete from hard disc'."}},
      {"", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.watched);
    m_host.watched = c.watched;
    messages.clear();
    beach = ChildByText(Root(), "Beach");
    ASSERT_NE(beach, nullptr);
    m_view->SelectItem(beach);
    std::string prompt;
    ModalDriver<QDialog> driver([&](QDialog& dialog) {
      auto* confirm = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&dialog));
      ASSERT_NE(confirm, nullptr);
      // Copied out because the dialog is gone when the prompt is compared.
      prompt = confirm->GetPrompt();
      confirm->GetDiskCheck()->SetCheck(c.disk ? TRUE : FALSE);
      confirm->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(ID_DELETE_ALBUM_CMD);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(prompt,
              "There are 2 media files in current album, would you like to delete all these files from Tervel RodEdu "
              "Reriro?");
    EXPECT_EQ(messages, c.messages);
    // A null path means that the record has left the library. The Garden picture checked next must
    // stay in both cases.
    EXPECT_EQ(m_library.Get()->GetMediaPath(m_media[0]) == nullptr, c.removed);
    EXPECT_EQ(m_library.Get()->GetMediaPath(m_media[2]) == nullptr, false);
  }
}

TEST_F(MediaTreeMenusTest, DeleteAlbumCountsAndRemovesOnlyTheMediaTheAlbumShows) {
  // One picture of each album hidden; each album deleted with its files.
  struct Case {
    const char* album;
    int hidden;  // index into m_media
    int shown;
    bool showHidden;
    int count;
    bool hiddenRemoved;
  };
  // Beach hides its first picture and the host does not show hidden media, so the prompt counts 1
  // and the hidden picture stays in the library and on disk. Garden hides one too, but the host
  // shows hidden media, so the count is 2 and both go.
  const Case cases[] = {
      {"Beach", 0, 1, false, 1, false},
      {"Garden", 2, 3, true, 2, true},
  };
  GroupedByFolder();
  CMediaLibrary* library = m_library.Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.album);
    // The paths are copied before the delete, as the library no longer has them once the records
    // are gone.
    const std::string hiddenPath = *library->GetMediaPath(m_media[c.hidden]);
    const std::string shownPath = *library->GetMediaPath(m_media[c.shown]);
    // The first number is the count of media that follow, here one.
    const std::int32_t list[] = {1, m_media[c.hidden]};
    library->SetMediaListHidden(list, true);
    m_host.showHidden = c.showHidden;
    HTREEITEM album = ChildByText(Root(), c.album);
    ASSERT_NE(album, nullptr);
    m_view->SelectItem(album);
    std::string prompt;
    ModalDriver<QDialog> driver([&](QDialog& dialog) {
      auto* confirm = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&dialog));
      ASSERT_NE(confirm, nullptr);
      prompt = confirm->GetPrompt();
      confirm->GetDiskCheck()->SetCheck(TRUE);
      confirm->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(ID_DELETE_ALBUM_CMD);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(prompt, "There are " + std::to_string(c.count) +
                          " media files in current album, would you like to delete all these files from Tervel "
                          "RodEdu Reriro?");
    EXPECT_EQ(library->FindMedia(shownPath), -1);
    EXPECT_FALSE(std::filesystem::exists(shownPath));
    // The hidden picture is checked in the library and on disk, so a delete that removed just one
    // of the two would be caught.
    EXPECT_EQ(library->FindMedia(hiddenPath) == -1, c.hiddenRemoved);
    EXPECT_EQ(std::filesystem::exists(hiddenPath), !c.hiddenRemoved);
  }
}

TEST_F(MediaTreeMenusTest, RenameAlbumMakesANewValueOrMergesIntoAnExistingOne) {
  CMediaLibrary* library = m_library.Get();
  const int location = m_library.Field(kSlotLocation);
  const int park = library->AddTagValue(location, -1, -1, "Park");
  const int zoo = library->AddTagValue(location, -1, -1, "Zoo");
  library->SetFieldValue(m_media[0], location, park, nullptr);
  library->SetFieldValue(m_media[1], location, park, nullptr);
  library->SetFieldValue(m_media[2], location, zoo, nullptr);
  library->SetFieldValue(m_media[3], location, zoo, nullptr);
  m_view->SelectItem(Root());
  Command(ID_GROUP_BY_FIRST + static_cast<UINT>(location));

  // Selects the album, renames it through the dialog and returns when the command is done. The
  // failing ASSERTs leave just this helper or the callback, not the test.
  const auto rename = [&](const std::string& from, const std::string& to) {
    HTREEITEM item = ChildByText(Root(), from);
    ASSERT_NE(item, nullptr);
    m_view->SelectItem(item);
    ModalDriver<QDialog> driver([&](QDialog& dialog) {
      auto* name = dynamic_cast<CAlbumNameDlg*>(WindowFromWidget(&dialog));
      ASSERT_NE(name, nullptr);
      // The dialog starts with the bare album name, without the count that the tree item carries.
      EXPECT_EQ(name->GetNameEdit()->GetText(), from);
      name->GetNameEdit()->SetText(to);
      name->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // Limits the refresh count checked after the first rename to that rename.
    m_host.log.clear();
    Command(ID_RENAME_ALBUM);
    EXPECT_TRUE(driver.Acted());
  };
  // A new name: a new value under the old one's parent, no marks.
  rename("Park", "Meadow");
  const CTagTable* tags = library->GetTagTable();
  const int meadow = tags->FindTagValue(location, "Meadow", -1);
  ASSERT_GE(meadow, 0);
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(m_media[0], location), meadow);
  // A plain rename keeps its media unmarked, in contrast to the merge below.
  EXPECT_FALSE(library->IsMediaMarked(m_media[0]));
  EXPECT_EQ(m_host.Count("tree 0"), 1);
  // An existing name: the album merges and the moved media are marked.
  m_view->Rebuild(1);
  // Written in lower case on purpose: it must find the existing Meadow, so the Zoo pictures get
  // that same value and no second one is made.
  rename("Zoo", "meadow");
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(m_media[2], location), meadow);
  EXPECT_EQ(library->GetMediaTable()->GetFieldValue(m_media[3], location), meadow);
  EXPECT_TRUE(library->IsMediaMarked(m_media[2]));
  EXPECT_TRUE(library->IsMediaMarked(m_media[3]));
}

}  // namespace
