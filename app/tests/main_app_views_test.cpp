// The application object's library view services, against a real library
// opened by start-up in the private test folder and fake browser panes that
// write down what they were asked.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/app_system.h"
#include "app/browser_panes.h"
#include "app/main_app.h"
#include "app/tests/main_app_test_support.h"
#include "app/main_frame_host.h"
#include "components/media/tests/media_test_files.h"
#include "imaging/model/image_buffer.h"
#include "library/items/audio_item.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/recognition/face_index.h"
#include "library/recognition/face_payload.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_kind.h"
#include "library/storage/media_record.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/helpers/library_host.h"
#include "library/helpers/library_pictures.h"
#include "library/helpers/media_links.h"
#include "library/helpers/media_rotation.h"
#include "library/tests/exif_jpeg_maker.h"
#include "import/detect/excluded_media_list.h"
#include "import/detect/media_detect_manager.h"
#include "library/tree/media_tree.h"
#include "platform/win/message_box.h"
#include "platform/win/system_flags.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

using corvala::testing::CAppStartPlace;
using corvala::testing::CExifJpegSpec;
using corvala::testing::MakeTempDir;
using corvala::testing::WriteExifJpeg;
using Log = std::vector<std::string>;
using Ids = std::vector<std::int32_t>;

// ---- fake panes ------------------------------------------------------------------

class FakeMediaTreeView : public IMediaTreeView {
 public:
  // The log is shared by reference with the other pane fakes and the application object, so one
  // vector holds the calls in the order they were made across the panes. The tests compare it as a
  // whole: an extra call, a lost one or a changed order each fails. The vector must outlive the
  // fake.
  explicit FakeMediaTreeView(Log& log) : m_log(log) {}
  void SuspendDisplay() override { m_log.push_back("tree hide"); }
  void ResumeDisplay() override { m_log.push_back("tree show"); }
  void UpdateNodeCounts() override { m_log.push_back("tree counts"); }
  // RefreshMediaTree asks this before it moves the view: on false it updates the node counts but
  // neither navigates the pane nor repaints the frame.
  bool HasSelectedItem() const override { return hasSelection; }
  int GetSelectionKind() const override { return selectionKind; }
  void SelectNode(int node, int keep) override {
    m_log.push_back("tree select " + std::to_string(node) + " " + std::to_string(keep));
  }
  void Rebuild(int flag) override { m_log.push_back("tree rebuild " + std::to_string(flag)); }
  bool hasSelection = true;
  // Zero stands for an ordinary node. With 1, SelectTreeMedia sends the tree pane to the root
  // ("show node -1") even for a node inside the current branch.
  int selectionKind = 0;

 private:
  Log& m_log;
};

// Stands in for the tag tree by recording requests only. AttachTag does not touch the library, so
// a test can tell a value handed to this view from one the application object stored itself.
class FakeTagTreeView : public ITagTreeView {
 public:
  explicit FakeTagTreeView(Log& log) : m_log(log) {}
  bool IsVisible() const override { return visible; }
  // The field 6 and the value 2 are arbitrary fixed answers. TagTreeQuestionsAndForwards expects
  // the same pair from GetCurrentTag, so change them together.
  int GetCurrentField() const override { return 6; }
  int GetCurrentValue() const override { return 2; }
  void AttachTag(std::int32_t media, int update, int field, int value) override {
    m_log.push_back("attach " + std::to_string(media) + " " + std::to_string(update) + " " + std::to_string(field) +
                    " " + std::to_string(value));
  }
  void InsertTagItem(int field, int value) override {
    m_log.push_back("insert tag " + std::to_string(field) + " " + std::to_string(value));
  }
  void Rebuild() override { m_log.push_back("tag rebuild"); }
  int ApplyTagFilter() override {
    m_log.push_back("tag filter");
    return 0;
  }
  bool visible = true;

 private:
  Log& m_log;
};

// Owns the media tree and tag tree fakes and hands out plain pointers to them, which stay valid as
// long as the pane lives. Tests reach the two through the public members to set their switches.
class FakeLeftPane : public ILeftTreePane {
 public:
  explicit FakeLeftPane(Log& log) : tree(log), tags(log), m_log(log) {}
  IMediaTreeView* GetMediaTreeView() override { return &tree; }
  ITagTreeView* GetTagTreeView() override { return hasTagTree ? &tags : nullptr; }
  void ShowMediaNode(int node) override { m_log.push_back("show node " + std::to_string(node)); }
  void UpdateTagButtons(std::int32_t media) override { m_log.push_back("tag buttons " + std::to_string(media)); }
  void ShowSearchResult() override { m_log.push_back("show result"); }
  FakeMediaTreeView tree;
  FakeTagTreeView tags;
  bool hasTagTree = true;

 private:
  Log& m_log;
};

class FakeThumbnailView : public IThumbnailView {
 public:
  explicit FakeThumbnailView(Log& log) : m_log(log) {}
  bool IsVisible() const override { return visible; }
  void Redraw() override { m_log.push_back("view redraw"); }
  void NotifySelectionChanged(int count) override { m_log.push_back("view selection " + std::to_string(count)); }
  void OnThumbnailReady(std::int32_t media) override { m_log.push_back("view thumbnail " + std::to_string(media)); }
  bool visible = true;

 private:
  Log& m_log;
};

class FakeToolBar : public IThumbnailToolBar {
 public:
  explicit FakeToolBar(Log& log) : m_log(log) {}
  void EnableEdit(bool enable) override { m_log.push_back(std::string("edit ") + (enable ? "on" : "off")); }
  void EnableDelete(bool enable) override { m_log.push_back(std::string("delete ") + (enable ? "on" : "off")); }

 private:
  Log& m_log;
};

class FakeMediaPane : public IMediaPane {
 public:
  explicit FakeMediaPane(Log& log) : view(log), bar(log), m_log(log) {}
  IThumbnailView* GetThumbnailView() override { return &view; }
  IThumbnailToolBar* GetToolBar() override { return &bar; }
  void RefreshForLibraryView() override { m_log.push_back("pane layout"); }
  void Navigate(int mode) override { m_log.push_back("pane navigate " + std::to_string(mode)); }
  void SelectMedia(std::int32_t media, bool redraw) override {
    // The word " redraw" is added just when the flag is set, so an entry such as "pane select -1"
    // also proves that the caller did not ask for a redraw here.
    m_log.push_back("pane select " + std::to_string(media) + (redraw ? " redraw" : ""));
  }
  void RefreshMediaCell(std::int32_t media) override { m_log.push_back("pane cell " + std::to_string(media)); }
  std::int32_t GetCurrentMediaId() const override { return 4; }
  // The pane's own address serves as a non-null marker. It does not point to an item list, so
  // nothing may be read through it; the tests merely compare it with null.
  CMediaItemList* GetItemList() override { return reinterpret_cast<CMediaItemList*>(this); }
  void FocusThumbnailView() override { m_log.push_back("pane focus"); }
  FakeThumbnailView view;
  FakeToolBar bar;

 private:
  Log& m_log;
};

class FakeCollection : public ICollectionContainer {
 public:
  explicit FakeCollection(Log& log) : m_log(log) {}
  void EnableAddFile(bool enable) override { m_log.push_back(std::string("add file ") + (enable ? "on" : "off")); }
  void SelectAllBurnItems() override { m_log.push_back("burn select all"); }
  void SelectAllExportItems() override { m_log.push_back("export select all"); }
  void ClearCollectionSelection() override { m_log.push_back("collection clear"); }
  void RepaintBody() override { m_log.push_back("body repaint"); }

 private:
  Log& m_log;
};

// Root of the fakes: the application object gets to the panes through this one interface. Each
// has... switch makes its getter return null, which is how a test takes away a single pane while
// the others stay.
class FakePanes : public IBrowserPanes {
 public:
  explicit FakePanes(Log& log) : left(log), pane(log), collection(log), m_log(log) {}
  ILeftTreePane* GetLeftTreePane() override { return hasLeft ? &left : nullptr; }
  IMediaPane* GetMediaPane() override { return hasPane ? &pane : nullptr; }
  ICollectionContainer* GetCollectionContainer() override { return hasCollection ? &collection : nullptr; }
  void RepaintFrame() override { m_log.push_back("frame repaint"); }
  void RunFrameCommand(UINT command) override { m_log.push_back("command " + std::to_string(command)); }
  void ShowWaitCursor(bool wait) override { m_log.push_back(wait ? "wait" : "arrow"); }
  // The fake keeps ownership of the pictures and lends plain pointers. An unset picture gives
  // null. The thumbnail test relies on this one being shared: it checks that an item gets a copy
  // and that the original keeps its pixels.
  CBaseImage* GetMusicThumbnail() override { return music.get(); }
  CBaseImage* GetMissingBadge() override { return missing.get(); }
  // Kind 1 is the one kind with an icon; the other kinds get null.
  CBaseImage* GetMediaKindIcon(int kind) override { return kind == 1 ? video.get() : nullptr; }
  FakeLeftPane left;
  FakeMediaPane pane;
  FakeCollection collection;
  bool hasLeft = true;
  bool hasPane = true;
  bool hasCollection = true;
  std::unique_ptr<CImageBuffer> music;
  std::unique_ptr<CImageBuffer> missing;
  std::unique_ptr<CImageBuffer> video;

 private:
  Log& m_log;
};

class FakeProject : public ICollectionProject {
 public:
  // Returns whatever the test put in result, 1 for a loaded project or 0 for a failed one, and
  // notes the path first, so failed attempts appear in the list as well.
  int LoadProjectFile(const std::string& path) override {
    loaded.push_back(path);
    return result;
  }
  int result = 1;
  std::vector<std::string> loaded;
};

// The application object with its panes and scan pauses in the test's hands.
class ViewsApp : public CMainApp {
 public:
  ViewsApp(Services services, Log& log) : CMainApp(std::move(services)), m_log(log) {}
  IBrowserPanes* GetBrowserPanes() const override { return panes; }
  ICollectionProject* GetCollectionProject() const override { return project; }
  // Replaces the pausing of a scan with a log entry. Because it goes to the same log as the pane
  // calls, the tests can check that a refresh lies between "scan pause" and "scan run".
  void PauseMediaDetection(bool pause) override { m_log.push_back(pause ? "scan pause" : "scan run"); }
  bool IsDesktopSearchAvailable() const override { return desktopSearch; }
  IBrowserPanes* panes = nullptr;
  ICollectionProject* project = nullptr;
  bool desktopSearch = true;

 private:
  Log& m_log;
};

// Starts a real application object and library for each test, and attaches the panes afterwards.
// Start-up therefore runs without panes here, unlike in MainAppHelperHostTest, where they must be
// present earlier.
class MainAppViewsTest : public ::testing::Test {
 public:
  MainAppViewsTest()
      : m_place("appviews", m_log), m_root(m_place.Root()), m_panes(m_log) {
    m_app = std::make_unique<ViewsApp>(m_place.Services(), m_log);
    EXPECT_TRUE(m_app->InitInstance());
    m_library = m_app->GetMediaLibrary();
    // Every media shows, whatever its kind.
    m_library->SetFilter(0);
    m_app->panes = &m_panes;
    // Drops what start-up wrote, such as its scan pauses or message boxes, so that a test's
    // expected log begins with its own first call.
    m_log.clear();
  }
  ~MainAppViewsTest() override {
    // Exit runs while the panes, the start-up place and the log still exist. The application
    // object holds pointers and references to them, so it has to be gone before those members are
    // destroyed.
    m_app->ExitInstance();
    m_app.reset();
  }

  // Records for the names (pictures), all in the tree's root.
  void AddMedia(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      // The records go straight into the table and the named files are not created. In an empty
      // library the ids follow the order of the names, 0, 1, 2 and so on, and the tests use these
      // numbers directly. Each record is a picture whatever its extension, "c.avi" included.
      m_library->GetMediaTable()->AddRecord(kMediaKindPicture, CMediaFileInfo((m_root / name).string()), nullptr);
    }
    // The table was filled behind the tree's back, so the tree is rebuilt to take the new records
    // into its root before a test asks for nodes or their media.
    m_library->GetMediaTree()->Rebuild();
    m_library->SetModified();
  }
  // Field indexes are looked up through the slot instead of being written as numbers, so the tests
  // do not depend on the position a default field has in the tag table.
  int Field(int slot) const { return m_library->GetTagTable()->GetFieldIndexBySlot(slot); }
  int Value(int field, const std::string& name) { return m_library->AddTagValue(field, -1, -1, name); }
  // A media without a value in the field reads as 0xFFFF, not as -1. The tests compare with that
  // number to see that a tag is absent.
  std::int32_t ValueOf(int media, int field) const { return m_library->GetMediaTable()->GetFieldValue(media, field); }

  // The order of the members matters. The start-up place captures the log for its message boxes
  // and the panes keep references to it, so the log is declared first: it is built before them and
  // destroyed after them.
  Log m_log;
  CAppStartPlace m_place;
  fs::path m_root;
  FakePanes m_panes;
  std::unique_ptr<ViewsApp> m_app;
  CMediaLibrary* m_library = nullptr;
};

// Runs the view services with no browser panes at all. Each must accept the missing interface, the
// questions must answer with -1 or null, and storing a tag must still reach the library.
TEST_F(MainAppViewsTest, WithoutPanesOnlyTheLibraryIsTouched) {
  m_app->panes = nullptr;
  AddMedia({"a.jpg", "b.jpg"});
  const int people = Field(kSlotPeople);
  const int anna = Value(people, "Anna");
  m_app->RefreshMediaPane();
  m_app->RefreshMediaTree(3);
  m_app->RefreshMediaView();
  m_app->ClearViewSelection();
  m_app->SelectTreeNode(0);
  m_app->InsertTagTreeValue(people, anna);
  m_app->RefreshTagTreeIfVisible();
  m_app->RefreshTaskPanel();
  // The values are the selected count and the media, here one selected item with the id 0. The
  // call must leave the log alone because there is no toolbar to update.
  const CMainApp::CViewSelection selection{1, 0};
  m_app->UpdateToolbarForSelection(&selection);
  EXPECT_EQ(m_app->GetCurrentMediaId(), -1);
  EXPECT_EQ(m_app->GetCurrentViewItems(), nullptr);
  int field = 0, tag = 0;
  m_app->GetCurrentTag(&field, &tag);
  EXPECT_EQ(field, -1);
  EXPECT_EQ(tag, -1);
  // Only the scan pauses of the two refreshes.
  EXPECT_EQ(m_log, (Log{"scan pause", "scan run", "scan pause", "scan run"}));
  // With no tag tree the value goes straight to the library.
  m_app->SetMediaFieldValue(1, people, anna);
  // The tag went to media 1 alone: media 0 still reads 0xFFFF, the mark for no value.
  EXPECT_EQ(ValueOf(1, people), anna);
  EXPECT_EQ(ValueOf(0, people), 0xFFFF);
  // No collection: nothing to open.
  EXPECT_EQ(m_app->OpenCollectionFile("story.mws"), 0);
}

// Checks which media of the current node the application object reports: the hidden setting and
// the library's filter both narrow the list, and an empty library gives an empty one.
TEST_F(MainAppViewsTest, CurrentNodeIdsFollowTheFilterAndTheHiddenSetting) {
  EXPECT_TRUE(m_app->GetCurrentNodeMediaIds().empty());
  AddMedia({"a.jpg", "b.jpg", "c.avi"});
  // Media 1 is hidden in its record. It drops out of the list while ShowHiddenMedia is 0, giving 0
  // and 2, and comes back once the setting is 1, giving 0, 1 and 2.
  m_library->GetMediaTable()->SetHidden(1, true);
  m_app->GetSettings()->ShowHiddenMedia = 0;
  EXPECT_EQ(m_app->GetCurrentNodeMediaIds(), (Ids{0, 2}));
  m_app->GetSettings()->ShowHiddenMedia = 1;
  EXPECT_EQ(m_app->GetCurrentNodeMediaIds(), (Ids{0, 1, 2}));
  // The Show Photos filter leaves the video without its File Type out.
  const int fileType = Field(kSlotFileType);
  m_library->SetFieldValue(0, fileType, 0, nullptr);
  m_library->SetFieldValue(1, fileType, 0, nullptr);
  m_library->SetFilter(1);
  // ShowHiddenMedia is still 1 from the step before, so the hidden media 1 remains in the list.
  // Only media 2, which was given no File Type, is filtered out.
  EXPECT_EQ(m_app->GetCurrentNodeMediaIds(), (Ids{0, 1}));
}

// Covers setting a tag on the whole current node and toggling it. The toggle works as a removal:
// it clears the value from media that have it, and neither gives it to others nor touches a
// different value.
TEST_F(MainAppViewsTest, FieldValuesForTheWholeNodeSetAndToggle) {
  AddMedia({"a.jpg", "b.jpg", "c.jpg"});
  const int people = Field(kSlotPeople);
  const int anna = Value(people, "Anna");
  const int ben = Value(people, "Ben");
  m_library->SetFieldValue(1, people, ben, nullptr);
  m_app->ToggleFieldValueForNode(people, anna);
  // Nobody had Anna: the toggle leaves every media alone.
  EXPECT_EQ(ValueOf(0, people), 0xFFFF);
  EXPECT_EQ(ValueOf(1, people), ben);

  // The media id -1 means the whole current node. Media 1 had Ben until now, so the loop below
  // also shows that the new value replaces an old one in the same field.
  m_app->ApplyFieldValue(-1, people, anna, false);
  for (int media = 0; media < 3; ++media) EXPECT_EQ(ValueOf(media, people), anna) << media;
  // Gives one media another value, so the toggle meets a mixed node: media 0 and 1 have Anna and
  // lose her, media 2 keeps Ben.
  m_library->SetFieldValue(2, people, ben, nullptr);
  m_log.clear();
  m_app->ToggleFieldValueForNode(people, anna);
  EXPECT_EQ(ValueOf(0, people), 0xFFFF);
  EXPECT_EQ(ValueOf(1, people), 0xFFFF);
  EXPECT_EQ(ValueOf(2, people), ben);
  // The tag icons are drawn again; the tree groups by nothing, so it stays.
  EXPECT_EQ(m_log, (Log{"view redraw", "tree hide", "tree show"}));
}

// Follows a tag change in the field the tree is grouped by. The media must leave its old node for
// the node of the new value, and the panes must be told where it went.
TEST_F(MainAppViewsTest, AFieldThatGroupsTheTreeMovesTheMediaToItsNewNode) {
  AddMedia({"a.jpg", "b.jpg", "c.jpg"});
  const int people = Field(kSlotPeople);
  const int anna = Value(people, "Anna");
  const int ben = Value(people, "Ben");
  // All three start under one value, so that after regrouping they share a single node and a later
  // change of one media has to create or fill a second node.
  for (int media = 0; media < 3; ++media) m_library->SetFieldValue(media, people, anna, nullptr);
  m_library->RegroupTree(0, people);
  CMediaTree& tree = *m_library->GetMediaTree();
  const int annaNode = tree.FindMediaNode(0);
  // Node 0 is the root. An index above it proves that the regrouping moved the media into a node
  // of its own value.
  ASSERT_GT(annaNode, 0);
  m_library->SetCurrentNode(annaNode);
  // With the tag tree hidden, SetMediaFieldValue stores the value itself and updates the tree.
  // With it visible, as further down, the call is handed to the tag tree instead.
  m_panes.left.tags.visible = false;

  m_app->SetMediaFieldValue(2, people, ben);
  EXPECT_EQ(ValueOf(2, people), ben);
  const int benNode = tree.FindMediaNode(2);
  ASSERT_GT(benNode, 0);
  EXPECT_NE(benNode, tree.FindMediaNode(0));
  EXPECT_EQ(tree.GetNode(benNode)->m_value, ben);
  EXPECT_EQ(tree.GetNodeMedia(tree.FindMediaNode(0)), (std::vector<std::int32_t>{0, 1}));
  // The Anna node is still the current one, and Ben's node lies outside it:
  // the tree pane goes to the root, the tree view marks the new node.
  EXPECT_EQ(tree.GetNode(tree.GetCurrentNode())->m_value, anna);
  EXPECT_EQ(m_log, (Log{"view redraw", "tree hide", "show node -1", "tree select " + std::to_string(benNode) + " 0",
                        "tree show"}));

  // While the tag tree shows, it attaches the tag itself.
  m_panes.left.tags.visible = true;
  m_log.clear();
  m_app->SetMediaFieldValue(1, people, ben);
  EXPECT_EQ(m_log, (Log{"attach 1 1 " + std::to_string(people) + " " + std::to_string(ben)}));
  // The fake tag tree just logs the request, so the library still holds Anna. The application
  // object must not store the value a second time on its own when the tag tree takes the job.
  EXPECT_EQ(ValueOf(1, people), anna);
}

// A change of the time field has to refresh a tree grouped by Year, although the two are different
// fields. A change of Location, which this grouping does not use, leads to nothing but the outer
// hide and show of the tree.
TEST_F(MainAppViewsTest, ChangingTimeRegroupsAYearTree) {
  AddMedia({"a.jpg", "b.jpg"});
  const int year = Field(kSlotYear);
  m_library->SetFieldValue(0, year, Value(year, "2004"), nullptr);
  m_library->SetFieldValue(1, year, Value(year, "2005"), nullptr);
  m_library->RegroupTree(0, year);
  m_log.clear();
  m_app->RefreshTreeAfterFieldChange(kFieldTime, -1);
  // The Year grouping applies: the tree refreshes in place (the real view
  // ignores the nested hide and show).
  EXPECT_EQ(m_log, (Log{"tree hide", "scan pause", "tree hide", "tree counts", "pane navigate 0", "frame repaint",
                        "tree show", "scan run", "tree show"}));
  m_log.clear();
  m_app->RefreshTreeAfterFieldChange(Field(kSlotLocation), -1);
  EXPECT_EQ(m_log, (Log{"tree hide", "tree show"}));
}

// The argument of RefreshMediaTree is passed on as the mode of the media pane's Navigate, here 2.
// Hiding the tree, updating its counts and showing it again happen with or without a selected
// item, between the scan pause and its end.
TEST_F(MainAppViewsTest, RefreshingTheTreeMovesTheViewOnlyWithASelectedItem) {
  m_app->RefreshMediaTree(2);
  EXPECT_EQ(m_log, (Log{"scan pause", "tree hide", "tree counts", "pane navigate 2", "frame repaint", "tree show",
                        "scan run"}));
  m_log.clear();
  m_panes.left.tree.hasSelection = false;
  m_app->RefreshMediaTree(2);
  EXPECT_EQ(m_log, (Log{"scan pause", "tree hide", "tree counts", "tree show", "scan run"}));
  m_log.clear();
  m_app->RefreshMediaPane();
  m_app->RefreshMediaView();
  EXPECT_EQ(m_log, (Log{"scan pause", "pane layout", "scan run", "pane focus"}));
}

TEST_F(MainAppViewsTest, MovingMediaWithinANodeAndAcrossNodes) {
  AddMedia({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
  CMediaTree& tree = *m_library->GetMediaTree();
  // The first media takes the place just behind the second: from 0, 1, 2, 3 moving 0 onto 2 gives
  // 1, 2, 0, 3. The pane is then navigated with mode 3.
  m_app->MoveTreeNode(0, 2);
  EXPECT_EQ(tree.GetNodeMedia(0), (std::vector<std::int32_t>{1, 2, 0, 3}));
  EXPECT_EQ(m_log, (Log{"scan pause", "tree hide", "tree counts", "pane navigate 3", "frame repaint", "tree show",
                        "scan run"}));

  const int people = Field(kSlotPeople);
  // Only media 0 and 3 get a People value, and different ones, so the regrouping puts them into
  // separate nodes. That sets up a move across nodes.
  m_library->SetFieldValue(0, people, Value(people, "Anna"), nullptr);
  m_library->SetFieldValue(3, people, Value(people, "Ben"), nullptr);
  m_library->RegroupTree(0, people);
  const int annaNode = tree.FindMediaNode(0);
  m_library->SetCurrentNode(annaNode);
  // This takes a copy of the root's list. Comparing with it after the refused move would show any
  // change made to the tree's own list.
  const auto before = tree.GetNodeMedia(0);
  m_log.clear();
  // Different nodes: nothing moves; Ben's node is outside the current
  // branch, so the tree pane is asked to select.
  m_app->MoveTreeNode(0, 3);
  EXPECT_EQ(tree.GetNodeMedia(0), before);
  EXPECT_EQ(m_log, (Log{"show node -1"}));
  // Within the current branch the tree refreshes keeping the view; not
  // while the tree shows a special item.
  m_log.clear();
  // SelectTreeMedia takes a node index, not a media id. The current node counts as part of its own
  // branch, so this refreshes with mode 4 and does not go to the root.
  m_app->SelectTreeMedia(annaNode);
  EXPECT_EQ(m_log, (Log{"scan pause", "tree hide", "tree counts", "pane navigate 4", "frame repaint", "tree show",
                        "scan run"}));
  // A node below the current one lies in its branch.
  m_library->SetCurrentNode(0);
  m_log.clear();
  m_app->SelectTreeMedia(tree.FindMediaNode(3));
  EXPECT_EQ(m_log, (Log{"scan pause", "tree hide", "tree counts", "pane navigate 4", "frame repaint", "tree show",
                        "scan run"}));
  m_log.clear();
  // The node is the same kind of target as before and lies below the current root, so the special
  // item in the tree is the only reason for the different result.
  m_panes.left.tree.selectionKind = 1;
  m_app->SelectTreeMedia(annaNode);
  EXPECT_EQ(m_log, (Log{"show node -1"}));
}

// A table of module, selected count and update flag against the exact calls. It shows that the tag
// buttons and the add-file state follow the selection in each listed module, while the edit and
// delete buttons also depend on the module.
TEST_F(MainAppViewsTest, SelectionDrivesTheToolBarTagButtonsAndAddFile) {
  struct Case {
    int module;
    int count;
    int update;
    Log expected;
  };
  // With the update flag (tags just given to the media) the view redraws
  // its cells too.
  const std::vector<Case> cases = {
      {0, 0, 0, {"edit off", "delete off", "tag buttons -1", "add file off"}},
      {0, 2, 0, {"edit on", "delete on", "tag buttons 7", "add file on"}},
      {0, 2, 1, {"edit on", "delete on", "tag buttons 7", "add file on", "view redraw"}},
      {2, 1, 0, {"edit off", "delete on", "tag buttons 7", "add file on"}},
      {3, 0, 0, {"edit off", "delete off", "tag buttons -1", "add file off"}},
      {6, 1, 0, {"tag buttons 7", "add file on"}},
  };
  for (const Case& c : cases) {
    m_log.clear();
    m_app->SetCurrentModule(c.module);
    // The media is 7 in each case, also when the count is 0. The expected "tag buttons -1" then
    // shows that the count decides: with nothing selected the media in the structure is ignored.
    const CMainApp::CViewSelection selection{c.count, 7, c.update};
    // Module 2 with one item leaves edit off but turns delete on. Module 6 touches neither button,
    // so its log holds just the tag buttons and the add-file state.
    m_app->UpdateToolbarForSelection(&selection);
    EXPECT_EQ(m_log, c.expected) << c.module << " " << c.count << " " << c.update;
  }
  m_log.clear();
  m_app->UpdateToolbarForSelection(nullptr);
  m_panes.hasLeft = false;
  // The module is still 6 from the last case, where one selected item logged the tag buttons and
  // "add file on". The empty log therefore means that without the left pane the collection is not
  // updated either.
  const CMainApp::CViewSelection one{1, 7};
  m_app->UpdateToolbarForSelection(&one);
  EXPECT_TRUE(m_log.empty());
}

// Clearing the selection tells the media pane, the visible thumbnail view and the collection, each
// only if it is there. The second half maps project types to what the task panel selects before
// its body is repainted.
TEST_F(MainAppViewsTest, ClearingTheSelectionAndTheTaskPanel) {
  m_app->ClearViewSelection();
  EXPECT_EQ(m_log, (Log{"pane select -1", "view redraw", "view selection 0", "add file off"}));
  m_log.clear();
  // With the view hidden and the collection gone, just the media pane's own selection is cleared;
  // no redraw, selection notice or add-file change may follow.
  m_panes.pane.view.visible = false;
  m_panes.hasCollection = false;
  m_app->ClearViewSelection();
  EXPECT_EQ(m_log, (Log{"pane select -1"}));

  m_panes.hasCollection = true;
  const std::vector<std::pair<int, Log>> panels = {
      {33, {"burn select all", "body repaint"}},   {197, {"burn select all", "body repaint"}},
      {36, {"collection clear", "body repaint"}},  {160, {"collection clear", "body repaint"}},
      {199, {"export select all", "body repaint"}}, {224, {"export select all", "body repaint"}},
      {96, {}},                                     {-1, {}},
  };
  // Types outside the three groups, here 96 and -1, must leave the log empty: not even the body is
  // repainted for them.
  for (const auto& [type, expected] : panels) {
    m_log.clear();
    m_app->SetCurrentProjectType(type);
    m_app->RefreshTaskPanel();
    EXPECT_EQ(m_log, expected) << type;
  }
}

TEST_F(MainAppViewsTest, TagTreeQuestionsAndForwards) {
  // The start value -5 is neither the fake's answer nor the -1 used for no tag, so a result that
  // was left unwritten cannot pass for a right one.
  int field = -5, tag = -5;
  m_app->GetCurrentTag(&field, &tag);
  EXPECT_EQ(field, 6);
  EXPECT_EQ(tag, 2);
  // A caller may pass null for the field when it does not need it; the call has to cope with that.
  m_app->GetCurrentTag(nullptr, &tag);
  m_app->InsertTagTreeValue(6, 3);
  m_app->RefreshTagTreeIfVisible();
  EXPECT_EQ(m_log, (Log{"insert tag 6 3", "tag rebuild"}));
  m_panes.left.tags.visible = false;
  m_log.clear();
  // Both variables still hold values from the visible tree. A hidden tag tree counts as no current
  // tag, so they must be overwritten with -1 and not left as they were.
  m_app->GetCurrentTag(&field, &tag);
  m_app->RefreshTagTreeIfVisible();
  EXPECT_EQ(field, -1);
  EXPECT_EQ(tag, -1);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(m_app->GetCurrentMediaId(), 4);
  EXPECT_NE(m_app->GetCurrentViewItems(), nullptr);
}

// Goes through the sources of an item's thumbnail: the library's small and large pictures, the
// shared music picture with the file name on it, and the cover art inside a music file.
TEST_F(MainAppViewsTest, ThumbnailsOfPicturesAndMusic) {
  const std::string path = (m_root / "p.jpg").string();
  CExifJpegSpec spec;
  // The picture is larger than both the small and the large thumbnail, so neither size is limited
  // by the source. A width of 96 is the line the checks use to tell the two apart.
  spec.width = 200;
  spec.height = 150;
  ASSERT_TRUE(WriteExifJpeg(path, spec));
  CMediaLibrary::CAddMediaArgs args;
  args.path = path;
  // The add keeps a large thumbnail too.
  args.largeSize = 160;
  const int media = m_library->AddMedia(args);
  ASSERT_GE(media, 0);

  auto item = m_library->CreateItem(media);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(m_app->LoadItemThumbnail(*item, false, 0), 1);
  ASSERT_NE(item->GetThumbnail(), nullptr);
  EXPECT_LE(item->GetThumbnail()->GetWidth(), 96);

  auto large = m_library->CreateItem(media);
  EXPECT_EQ(m_app->LoadItemThumbnail(*large, true, 0), 1);
  ASSERT_NE(large->GetThumbnail(), nullptr);
  EXPECT_GT(large->GetThumbnail()->GetWidth(), 96);
  // A picture has nothing in place of its large thumbnail: the views take
  // the library's from the loader.
  auto substitute = m_library->CreateItem(media);
  EXPECT_FALSE(m_app->LoadItemSubstituteThumbnail(*substitute, true));
  EXPECT_EQ(substitute->GetThumbnail(), nullptr);

  // An audio item shows its own copy of the music picture.
  const RgbChannels red{255, 0, 0};
  m_panes.music = CImageBufferFilled(40, 30, 24, &red);
  item->SetKind(kMediaKindAudio);
  EXPECT_EQ(m_app->LoadItemThumbnail(*item, false, 0), 1);
  ASSERT_NE(item->GetThumbnail(), nullptr);
  // The item must have a picture of its own. If it held the shared one, drawing a file name on it
  // would mark the picture for each later item, and the item and the pane would both claim
  // ownership.
  EXPECT_NE(item->GetThumbnail(), m_panes.music.get());
  EXPECT_EQ(item->GetThumbnail()->GetWidth(), 40);
  EXPECT_EQ(item->GetThumbnail()->GetHeight(), 30);
  // With the text hook installed, each copy carries the item's file name;
  // the shared picture stays clean.
  std::vector<std::string> written;
  // The hook blackens the first pixel in place of drawing text. That makes it easy to tell a
  // marked copy from the untouched original by one colour byte.
  SetMusicPictureTextHook([&written](CBaseImage& picture, const std::string& text) {
    written.push_back(text);
    CImageLock lock(picture);
    if (lock.Bits() != nullptr) lock.Bits()[0] = lock.Bits()[1] = lock.Bits()[2] = 0;
  });
  item->m_info.m_path = "/music/Song One.mp3";
  EXPECT_EQ(m_app->LoadItemThumbnail(*item, false, 0), 1);
  // The hook is global and captures a local vector by reference, so it is removed right after the
  // one call that needs it and cannot run once the vector is gone.
  SetMusicPictureTextHook(nullptr);
  EXPECT_EQ(written, (std::vector<std::string>{"Song One.mp3"}));
  ASSERT_NE(item->GetThumbnail(), nullptr);
  const auto firstRed = [](CBaseImage& image) {
    CImageLock lock(image);
    // Pixels are stored blue, green, red, so index 2 is red. It reads 0 in the marked copy and 255
    // in the shared picture; -1 means the pixels could not be locked and fits neither expectation.
    return lock.Bits() != nullptr ? lock.Bits()[2] : -1;
  };
  EXPECT_EQ(firstRed(*item->GetThumbnail()), 0);
  EXPECT_EQ(firstRed(*m_panes.music), 255);
  // The same picture in a large box, in place of a large thumbnail.
  substitute->SetKind(kMediaKindAudio);
  EXPECT_TRUE(m_app->LoadItemSubstituteThumbnail(*substitute, true));
  ASSERT_NE(substitute->GetThumbnail(), nullptr);
  // The width stays 40, so the music picture is not stretched to fill the large box.
  EXPECT_EQ(substitute->GetThumbnail()->GetWidth(), 40);

  m_log.clear();
  m_app->UpdateMediaFromItem(*item);
  m_app->RebuildMediaThumbnails(media);
  EXPECT_EQ(m_log, (Log{"pane cell " + std::to_string(media), "pane cell " + std::to_string(media)}));

  // Music whose file carries cover art (a blue picture attached by ffmpeg)
  // shows it, in the small box and from the loader in a large one, never
  // the music picture.
  const std::string tone = corvala::testing::MakeTone("views_cover_tone.mp3", 1.0, "-c:a libmp3lame -b:a 64k");
  // The colour 0x1E28DC is red 0x1E, green 0x28 and blue 0xDC, and the size is 64 x 48. Neither
  // matches the red 40 x 30 music picture, so the checks below can tell which of the two was
  // shown.
  const std::string cover =
      corvala::testing::MakeTestMedia("views_cover.png", "-f lavfi -i color=c=0x1E28DC:s=64x48 -frames:v 1");
  const std::string song = corvala::testing::MakeTestMedia(
      "views_cover.mp3", "-i '" + tone + "' -i '" + cover + "' -map 0 -map 1 -c copy -disposition:v attached_pic");
  ASSERT_FALSE(song.empty());
  CMediaLibrary::CAddMediaArgs songArgs;
  songArgs.path = song;
  const int music = m_library->AddMedia(songArgs);
  ASSERT_GE(music, 0);
  auto withCover = m_library->CreateItem(music);
  ASSERT_EQ(withCover->GetKind(), kMediaKindAudio);
  // False means there is nothing to put in place of the file's own large thumbnail. A file with
  // cover art must take this way, or the music picture would hide its cover.
  EXPECT_FALSE(m_app->LoadItemSubstituteThumbnail(*withCover, true));
  EXPECT_EQ(m_app->LoadItemThumbnail(*withCover, false, 0), 1);
  ASSERT_NE(withCover->GetThumbnail(), nullptr);
  EXPECT_EQ(withCover->GetThumbnail()->GetWidth(), 64);
  EXPECT_EQ(withCover->GetThumbnail()->GetHeight(), 48);
  {
    CImageLock lock(*withCover->GetThumbnail());
    ASSERT_NE(lock.Bits(), nullptr);
    // Points at the middle of the 64 x 48 cover: 24 rows down and 32 pixels across, with the pixel
    // size taken from the image. The bytes run blue, green, red, hence 0xDC first. A difference of
    // up to 16 allows for small colour shifts in decoding and conversion.
    const BYTE* middle = lock.Bits() + 24 * withCover->GetThumbnail()->GetPitch() +
                         32 * (withCover->GetThumbnail()->GetBitsPerPixel() / 8);
    EXPECT_NEAR(middle[0], 0xDC, 16);
    EXPECT_NEAR(middle[1], 0x28, 16);
    EXPECT_NEAR(middle[2], 0x1E, 16);
  }
}

TEST_F(MainAppViewsTest, SearchResultsLibraryFilesAndProjects) {
  AddMedia({"a.jpg", "b.jpg", "c.jpg"});
  const std::int32_t ids[] = {2, 0};
  // The ids are given as 2, 0 and are expected back in that order, so a search result keeps the
  // caller's ranking and is not sorted by id.
  m_app->ShowSearchResult(ids, 2, nullptr, false);
  EXPECT_EQ(m_library->GetViewSource(), kViewSearchResult);
  EXPECT_EQ(m_library->GetViewIds(true), (Ids{2, 0}));
  EXPECT_EQ(m_log, (Log{"show result"}));
  m_log.clear();
  // No ids (after the library's own text search): the result stays, the
  // tree shows it again.
  m_app->ShowSearchResult(nullptr, 0, nullptr, false);
  EXPECT_EQ(m_library->GetViewIds(true), (Ids{2, 0}));
  EXPECT_EQ(m_log, (Log{"show result"}));

  m_app->SetCurrentModule(3);
  // Both conditions are needed: module 3 and an available desktop search. The steps below take
  // away one at a time and expect false.
  EXPECT_TRUE(m_app->IsDesktopSearchView());
  m_app->desktopSearch = false;
  EXPECT_FALSE(m_app->IsDesktopSearchView());
  m_app->desktopSearch = true;
  m_app->SetCurrentModule(0);
  EXPECT_FALSE(m_app->IsDesktopSearchView());

  // Another library beside its own Media.hmd.
  const fs::path other = MakeTempDir("otherlib");
  {
    // This library lives in its own block, so it is flushed and destroyed before the application
    // object opens the same folder.
    CMediaLibrary library(other.string());
    // The hook supplies the default fields for a library that has none yet, so it has to be set
    // before Open creates the new one.
    library.GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
    library.SetLibraryName("Other views library");
    ASSERT_EQ(library.Open(), 1);
    library.GetMediaTable()->AddRecord(kMediaKindPicture, CMediaFileInfo("x.jpg"), nullptr);
    library.GetMediaTree()->Rebuild();
    // The record was added directly to the table, so the library is marked as modified by hand
    // before Flush is asked to write it.
    library.SetModified();
    ASSERT_TRUE(library.Flush());
  }
  m_log.clear();
  m_app->SetCurrentModule(2);
  // A null path is ignored before anything begins: not even the wait cursor appears.
  m_app->OpenLibraryFile(nullptr);
  EXPECT_TRUE(m_log.empty());
  m_app->OpenLibraryFile((other / "Media.hmd").string().c_str());
  // The three records added earlier are gone and the single one of the other library is there,
  // read through the same library pointer. Opening a file replaces the content and keeps the
  // object, so pointers to the library stay usable.
  EXPECT_EQ(m_library->GetMediaTable()->GetCount(), 1);
  // The module was set to 2 just before, so the -1 shows that opening a library resets it.
  EXPECT_EQ(m_app->GetCurrentModule(), -1);
  EXPECT_EQ(m_log, (Log{"wait", "tree rebuild 1", "command 500", "scan pause", "pane layout", "scan run",
                        "tag rebuild", "arrow"}));

  // Storyboard projects: a failed load shows its notice.
  FakeProject project;
  m_app->project = &project;
  m_log.clear();
  EXPECT_EQ(m_app->OpenCollectionFile("good.mws"), 1);
  EXPECT_TRUE(m_log.empty());
  project.result = 0;
  EXPECT_EQ(m_app->OpenCollectionFile("damaged.mws"), 0);
  // Both paths arrive unchanged, the failing one included. The notice appears after the project
  // was asked to load, not in place of it.
  EXPECT_EQ(project.loaded, (std::vector<std::string>{"good.mws", "damaged.mws"}));
  EXPECT_EQ(m_log, (Log{"box Fail to open current project file!"}));
}

// In a tree grouped by Auto Categorize, an item with the value 0 shows the picture of its face,
// resized where it is too small for the view. An item with the value 1 does not.
TEST_F(MainAppViewsTest, AutoCategorizedFacesShowTheirFacePicture) {
  AddMedia({"a.jpg", "b.jpg"});
  const int autoField = Field(kSlotAutoCategorize);
  m_library->SetFieldValue(0, autoField, 0, nullptr);
  m_library->SetFieldValue(1, autoField, 1, nullptr);
  m_library->RegroupTree(0, autoField);
  m_library->SetCurrentNode(0);
  ASSERT_EQ(m_library->GetGroupField(), autoField);

  struct Case {
    // Sizes of the stored face picture and of the thumbnail expected from it. The ratio is kept:
    // 60 x 50 grows by 96 / 60 = 1.6 to 96 x 80, 120 x 95 shrinks by 0.8 to 96 x 76, and 300 x 200
    // grows by 400 / 300 to 400 x 266.67, rounded to 267.
    int width, height;
    bool large;
    int expectedWidth, expectedHeight;
  };
  const std::vector<Case> cases = {
      {60, 50, false, 96, 80},      // narrower than a cell: fitted into 96 x 96
      {120, 95, false, 96, 76},     // not higher than 95: fitted too
      {120, 120, false, 120, 120},  // large enough: unchanged
      {300, 200, true, 400, 267},   // the large view wants 400 wide
      {500, 400, true, 500, 400},
  };
  for (const Case& c : cases) {
    CFacePayload record;
    FaceEntry face;
    face.width = static_cast<std::uint16_t>(c.width);
    face.height = static_cast<std::uint16_t>(c.height);
    const RgbChannels grey{90, 90, 90};
    face.picture = CImageBufferFilled(c.width, c.height, 24, &grey);
    record.m_faces.push_back(std::move(face));
    const int faceId = m_library->GetFaceIndex()->GetCache().Put(record);
    ASSERT_GE(faceId, 0);
    // Both records get the same face, so the different thumbnails of media 0 and 1 can come from
    // their group values alone. The items are created after this and thus from records that
    // already carry the face.
    m_library->GetMediaTable()->GetRecord(0)->m_faceId = faceId;
    m_library->GetMediaTable()->GetRecord(1)->m_faceId = faceId;

    auto item = m_library->CreateItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(m_app->LoadItemThumbnail(*item, c.large, 0), 1);
    ASSERT_NE(item->GetThumbnail(), nullptr) << c.width;
    EXPECT_EQ(item->GetThumbnail()->GetWidth(), c.expectedWidth) << c.width;
    EXPECT_EQ(item->GetThumbnail()->GetHeight(), c.expectedHeight) << c.width;

    // Another group value shows the media's own (here missing) thumbnail.
    auto other = m_library->CreateItem(1);
    m_app->LoadItemThumbnail(*other, c.large, 0);
    EXPECT_TRUE(other->GetThumbnail() == nullptr ||
                other->GetThumbnail()->GetWidth() != c.expectedWidth) << c.width;
  }
}

// ---- the library helpers' host -------------------------------------------------

std::unique_ptr<CImageBuffer> SolidPicture(int side, std::int32_t red, std::int32_t green, std::int32_t blue) {
  const RgbChannels colour{red, green, blue};
  return CImageBufferFilled(side, side, 32, &colour);
}

// Blue, green, red of a pixel.
std::array<int, 3> ColourAt(CBaseImage& image, int x, int y) {
  CImageLock lock(image);
  if (!lock) return {-1, -1, -1};
  // The offset is whole rows by the pitch, which may include padding, plus x times the bytes of a
  // pixel. The row product is calculated in 64 bits so that it cannot overflow an int on a large
  // image.
  const BYTE* p = lock.Bits() + static_cast<std::int64_t>(y) * image.GetPitch() + x * (image.GetBitsPerPixel() / 8);
  return {p[0], p[1], p[2]};
}

// Start-up with the panes in place, so that the main window's badges are
// there when start-up copies them.
class MainAppHelperHostTest : public ::testing::Test {
 public:
  MainAppHelperHostTest() : m_place("apphelpers", m_log), m_root(m_place.Root()), m_panes(m_log) {
    // The missing-file badge is 16 x 16 and red, the video badge 4 x 4 and blue. The sizes differ
    // from each other and from a 96-pixel thumbnail, so both size and pixel colour tell what was
    // drawn.
    m_panes.missing = SolidPicture(16, 255, 0, 0);
    m_panes.video = SolidPicture(4, 0, 0, 255);
    m_app = std::make_unique<ViewsApp>(m_place.Services(), m_log);
    m_app->panes = &m_panes;
    EXPECT_TRUE(m_app->InitInstance());
    m_library = m_app->GetMediaLibrary();
    m_log.clear();
  }
  ~MainAppHelperHostTest() override {
    m_app->ExitInstance();
    m_app.reset();
  }

  Log m_log;
  CAppStartPlace m_place;
  fs::path m_root;
  FakePanes m_panes;
  std::unique_ptr<ViewsApp> m_app;
  CMediaLibrary* m_library = nullptr;
};

// Follows the host that links the library helpers to the application object: excluded files and
// badges, pane updates, scan pauses and folder watching while the application runs, then the
// return to the default host at exit.
TEST_F(MainAppHelperHostTest, StartUpInstallsTheHostOfTheLibraryHelpersAndExitRemovesIt) {
  ASSERT_NE(m_library, nullptr);
  const fs::path watched = m_root / "media";
  fs::create_directories(watched);
  CExifJpegSpec spec;
  const std::string excluded = (watched / "excluded.jpg").string();
  const std::string other = (watched / "other.jpg").string();
  const std::string rotated = (watched / "rotated.jpg").string();
  for (const std::string& path : {excluded, other, rotated}) ASSERT_TRUE(WriteExifJpeg(path, spec));
  // The exclusion is entered before a thumbnail is asked for. The file itself is a valid picture,
  // so getting the badge for it can only come from this list.
  m_app->GetExcludedMediaList()->Add(excluded, false);

  // Thumbnails of files outside the library: the excluded file is never
  // opened and shows the missing-file badge, like a file that cannot be
  // read; a video's badge sits at the top-left corner; any other file is
  // drawn.
  struct Case {
    std::string path;
    bool badge;
    // The order is blue, green, red as ColourAt returns it: {0, 0, 255} is the red missing-file
    // badge and {255, 0, 0} the blue video badge. The entry for the drawn file is not compared.
    std::array<int, 3> corner;
  };
  const Case cases[] = {
      {excluded, true, {0, 0, 255}},
      {(watched / "gone.mpg").string(), true, {255, 0, 0}},
      {other, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<CBaseImage> thumbnail = GetMediaThumbnail(*m_library, c.path.c_str(), 96, 96);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetWidth() == 16 && thumbnail->GetHeight() == 16, c.badge);
    if (!c.badge) continue;
    EXPECT_EQ(ColourAt(*thumbnail, 0, 0), c.corner);
    // Pixel 15, 15 lies outside the 4 x 4 video badge, so it is red in both badge cases. For the
    // missing video this proves that the small badge was laid over the red one and did not replace
    // it.
    EXPECT_EQ(ColourAt(*thumbnail, 15, 15), (std::array<int, 3>{0, 0, 255}));
  }

  // The views: a refreshed record redraws its cell, a cleared missing state
  // the media pane's view; a one-file import pauses the running scan.
  CMediaLibrary::CAddMediaArgs add;
  add.path = rotated;
  const std::int32_t media = m_library->AddMedia(add);
  ASSERT_GE(media, 0);
  // The reference is taken while the application runs. After exit the test uses its address alone,
  // to see that another host has taken its place.
  ILibraryHelperHost& host = GetLibraryHelperHost();
  m_log.clear();
  host.OnMediaUpdated(media);
  // The media is marked missing first, so that ClearMissingState has a state to clear and the view
  // is redrawn.
  m_library->SetLinkState(media, kLinkMissing);
  ClearMissingState(*m_library, media, true, false);
  host.PauseMediaDetection(true);
  host.PauseMediaDetection(false);
  EXPECT_EQ(m_log, (Log{"pane cell " + std::to_string(media), "view redraw", "scan pause", "scan run"}));

  // Folder watching of the detection manager: stopped and started by the
  // host, and running again after a picture of the watched folder turned.
  {
    // The stream sits in its own block, so the file is closed and fully written before LoadConfig
    // reads it.
    std::ofstream config(fs::path(m_app->GetUserDataFolder()) / "MediaDetect.cfg");
    config << "[Main]\nTotal=1\n[Node0]\nPath=" << watched.string() << "\nStatus=2\n";
  }
  CMediaDetectManager* manager = m_app->CreateMediaDetectManager();
  ASSERT_NE(manager, nullptr);
  manager->LoadConfig(true, false);
  manager->StartWatching();
  ASSERT_TRUE(manager->IsWatching());
  EXPECT_TRUE(host.IsWatching());
  // The result tells whether watching was running. The first call returns true and stops it, the
  // second finds nothing to stop and returns false, so a caller can restart watching just when it
  // was on before.
  EXPECT_TRUE(host.StopWatching());
  EXPECT_FALSE(manager->IsWatching());
  EXPECT_FALSE(host.StopWatching());
  host.StartWatching();
  EXPECT_TRUE(manager->IsWatching());
  // The file lies in the watched folder. Watching must be on again after the rotation, whatever
  // the helper does with it meanwhile.
  EXPECT_NE(RotateMediaFile(*m_library, rotated, media, false, 64, 64), nullptr);
  EXPECT_TRUE(manager->IsWatching());

  // Exit: the helpers are on their own again.
  m_app->ExitInstance();
  EXPECT_NE(&GetLibraryHelperHost(), &host);
  // The file was on the exclusion list until exit. The host now in place knows neither that list
  // nor a badge, so it answers false and null.
  EXPECT_FALSE(GetLibraryHelperHost().IsExcludedMedia(excluded));
  EXPECT_EQ(GetLibraryHelperHost().GetMissingBadge(), nullptr);
}

}  // namespace
