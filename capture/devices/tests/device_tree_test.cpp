// The device tree over a fake capture device enumerator, with recording
// device windows in a real right pane: the categories it builds, the
// selection rules, the question before leaving a recording, the refresh
// after a device change, the mouse and Tab, the DVD operations and the
// painting of its rows.

#include "capture/devices/device_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/tests/device_test_fakes.h"
#include "components/optical/burn_engine.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/canvas.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using K = DeviceWindowKind;

// A window that records the focus ring messages it receives.
class FocusRingOwner : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_FOCUS_RING) rings.push_back(static_cast<int>(wParam));
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::vector<int> rings;
};

// A burn engine whose drives hold audio discs of the given track counts
// (the image recorder first, as the engine lists it).
class TreeFakeBurnEngine : public IBurnDiscEngine {
 public:
  explicit TreeFakeBurnEngine(std::map<int, int>& discs) : m_discs(discs) {}
  HRESULT Init() override { return S_OK; }
  HRESULT EnumRecorders(std::uint8_t* records, int capacity, int* count) override {
    std::vector<int> letters = {'@'};
    for (const auto& [letter, tracks] : m_discs) letters.push_back(letter);
    *count = std::min(capacity, static_cast<int>(letters.size()));
    for (int i = 0; i < *count; ++i) Put(records + static_cast<std::size_t>(i) * kRecorderRecordBytes, letters[i]);
    return S_OK;
  }
  HRESULT Open(int letter) override { return m_discs.count(letter) ? S_OK : E_INVALIDARG; }
  HRESULT DiscInfo(int letter, std::uint8_t* info) override {
    std::fill(info, info + kDiscInfoBytes, 0);
    Put(info + kDiscInfoTrackCountOffset, m_discs.count(letter) ? m_discs[letter] : 0);
    return S_OK;
  }
  HRESULT Tracks(int, int count, std::uint8_t* records) override {
    // Every track is an audio track (type 0).
    std::fill(records, records + static_cast<std::size_t>(count) * kTrackRecordBytes, 0);
    return S_OK;
  }

 private:
  static void Put(std::uint8_t* at, int value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
  }
  std::map<int, int>& m_discs;
};

class DeviceTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    InstallFakeAvDevices(m_devices);
    m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV, K::kTV});
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_questions.push_back(text);
      return m_answer;
    });
  }
  void TearDown() override {
    m_rig.reset();
    PumpPending();
    RecordingWindowMakers::Uninstall();
    SetAvDevicesFactory(nullptr);
    SetMessageBoxHandler(m_previousBox);
    ClearDeviceCategories();
  }

  // Centre, panes and the tree filled by its timer.
  void Start(bool tvSupport = true, DeviceCenterServices services = {}) {
    m_rig.reset();
    PumpPending();
    m_makers.windows.clear();
    m_rig = std::make_unique<Rig>();
    ASSERT_TRUE(m_rig->main.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 400}));
    m_rig->center.SetTVSupport(tvSupport);
    m_rig->center.Init(m_rig->main.GetSafeHwnd(), std::move(services));
    m_rig->right = std::make_unique<CDeviceRightPane>(&m_rig->center);
    ASSERT_TRUE(m_rig->right->CreateAt(&m_rig->main, WS_CHILD | WS_VISIBLE, 220, 0, 800, 400));
    m_rig->left = std::make_unique<CDeviceLeftPane>(&m_rig->center, [] {});
    ASSERT_TRUE(m_rig->left->CreateAt(&m_rig->main, WS_CHILD | WS_VISIBLE, 0, 0, 220, 400));
    ASSERT_TRUE(PumpUntil([this] { return Tree()->GetRootItem() != nullptr; }));
    m_makers.log.clear();
  }

  CDeviceTree* Tree() { return m_rig->left->GetTree(); }
  HTREEITEM Category(DWORD code) { return Tree()->FindCategory(code); }
  std::vector<std::string> Texts(HTREEITEM parent) {
    std::vector<std::string> texts;
    for (HTREEITEM c = Tree()->GetChildItem(parent); c; c = Tree()->GetNextSiblingItem(c)) {
      texts.push_back(Tree()->GetItemText(c) + "=" + Hex(Tree()->GetItemData(c)));
    }
    return texts;
  }
  static std::string Hex(LPARAM value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%X", static_cast<unsigned>(value));
    return text;
  }
  HTREEITEM Child(DWORD category, const std::string& text) {
    for (HTREEITEM c = Tree()->GetChildItem(Category(category)); c; c = Tree()->GetNextSiblingItem(c)) {
      if (Tree()->GetItemText(c) == text) return c;
    }
    return nullptr;
  }
  RecordingDeviceWindow* Window(K kind) { return m_makers.Get(kind); }

  FakeDeviceList m_devices;
  RecordingWindowMakers m_makers;
  // The main window, the centre and the panes of one start.
  struct Rig {
    ~Rig() {
      left.reset();
      right.reset();
      main.DestroyWindow();
    }
    CWindow main;
    CDeviceCenter center;
    std::unique_ptr<CDeviceRightPane> right;
    std::unique_ptr<CDeviceLeftPane> left;
  };
  std::unique_ptr<Rig> m_rig;
  MessageBoxHandler m_previousBox;
  std::vector<std::string> m_questions;
  int m_answer = IDOK;
};

TEST_F(DeviceTreeTest, BuildsTheRootAndBothCameraCategoriesWithTheSameDevices) {
  const struct {
    std::vector<std::string> names;
    std::vector<int> unreadable;
    bool fail;
    std::vector<std::string> webcams;
    std::vector<std::string> dvs;
  } cases[] = {
      {{}, {}, false, {}, {}},
      {{"Cam A", "Cam B"}, {}, false, {"Cam A=F1000001", "Cam B=F1000002"}, {"Cam A=F2000001", "Cam B=F2000002"}},
      // A name that cannot be read is left out; the others keep their index.
      {{"Cam A", "Bad", "Cam C"}, {1}, false, {"Cam A=F1000001", "Cam C=F1000003"},
       {"Cam A=F2000001", "Cam C=F2000003"}},
      // A failed enumeration leaves both categories empty.
      {{"Cam A"}, {}, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.size());
    m_devices.names = c.names;
    m_devices.unreadable = c.unreadable;
    m_devices.failEnumerate = c.fail;
    Start();
    const HTREEITEM root = Tree()->GetRootItem();
    EXPECT_EQ(Tree()->GetItemText(root), "My Device");
    EXPECT_EQ(static_cast<DWORD>(Tree()->GetItemData(root)), kDeviceKindRoot);
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"My Digital Camera=F1000000", "My DV or WebCam=F2000000"}));
    EXPECT_EQ(Texts(Category(kDeviceKindWebCamera)), c.webcams);
    EXPECT_EQ(Texts(Category(kDeviceKindDV)), c.dvs);
    EXPECT_EQ(Tree()->GetSelectedItem(), root);
    EXPECT_EQ(Tree()->GetItemHeight(), 24);
    EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceNone);
    // Nothing is shown before a device is chosen; without any, the right
    // pane says that no device was found.
    for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV, K::kTV}) EXPECT_FALSE(Window(kind)->Visible());
    EXPECT_EQ(m_rig->right->IsNoDeviceShown(), c.webcams.empty());
  }
}

// A camera category without devices says that no device was found, over
// whatever was shown before; one with devices leaves the pane alone.
TEST_F(DeviceTreeTest, ACameraCategoryWithoutDevicesSaysSo) {
  m_devices.names = {"Cam A"};
  Start();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam A"));
  ASSERT_TRUE(Window(K::kDV)->Visible());
  Tree()->SelectItem(Category(kDeviceKindWebCamera));
  EXPECT_FALSE(m_rig->right->IsNoDeviceShown());
  EXPECT_TRUE(Window(K::kDV)->Visible());
  m_devices.names.clear();
  for (DWORD code : {kDeviceKindDV, kDeviceKindWebCamera}) {
    SCOPED_TRACE(code);
    Tree()->SelectItem(Tree()->GetRootItem());
    m_rig->center.SetCurrentKind(kDeviceKindDV);
    Tree()->SelectItem(Category(code));
    EXPECT_TRUE(m_rig->right->IsNoDeviceShown());
    EXPECT_FALSE(Window(K::kDV)->Visible());
    EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceNone);
  }
}

TEST_F(DeviceTreeTest, SelectingDevicesShowsTheirWindows) {
  m_devices.names = {"Cam A", "Cam B"};
  Start();
  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam A"));
  EXPECT_TRUE(Window(K::kWebCamera)->Visible());
  EXPECT_FALSE(Window(K::kDV)->Visible());
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "Cam A");
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceWebCamera);
  EXPECT_EQ(m_rig->center.GetSelectedCamera(), "Cam A");
  EXPECT_EQ(m_rig->right->GetCurrentKind(), kDeviceKindWebCamera);
  const std::vector<std::string> expected = {"dv Stop", "camera SetDevice Cam A", "audio Hide", "camera OnShown"};
  EXPECT_EQ(m_makers.log, expected);

  // The camera already shown: the DV window is stopped, nothing more.
  m_makers.log.clear();
  Tree()->SelectItem(Tree()->GetRootItem());
  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam A"));
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"dv Stop"}));

  // A DV item: the web camera stops, the DV window shows with the name.
  m_makers.log.clear();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam B"));
  EXPECT_EQ(m_makers.log,
            (std::vector<std::string>{"camera Stop", "audio Hide", "dv SetDevice Cam B"}));
  EXPECT_TRUE(Window(K::kDV)->Visible());
  EXPECT_FALSE(Window(K::kWebCamera)->Visible());
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceDV);
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "Cam B");
  EXPECT_EQ(m_rig->right->GetCurrentKind(), kDeviceKindDV);
  EXPECT_TRUE(m_questions.empty());
}

TEST_F(DeviceTreeTest, AnItemPastItsChangedListIsIgnored) {
  m_devices.names = {"Cam A", "Cam B"};
  Start();
  const HTREEITEM stale = Child(kDeviceKindDV, "Cam B");
  // The web camera category refills from a shorter list; the DV
  // category's second item now names nothing.
  m_devices.names = {"Cam A"};
  Tree()->SelectItem(Category(kDeviceKindWebCamera));
  m_makers.log.clear();
  Tree()->SelectItem(stale);
  EXPECT_TRUE(m_makers.log.empty());
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceNone);
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "");
}

TEST_F(DeviceTreeTest, LeavingARecordingAsksFirst) {
  m_devices.names = {"Cam A", "Cam B"};
  Start();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam A"));
  Window(K::kDV)->recording = true;

  // The same DV device while it records: refused without a question.
  Tree()->SelectItem(Tree()->GetRootItem());
  m_makers.log.clear();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam A"));
  EXPECT_TRUE(m_questions.empty());
  EXPECT_TRUE(m_makers.log.empty());

  // Another device: string 24438; Cancel selects the previous item again
  // without running the rules.
  const HTREEITEM shown = Tree()->GetCurrentDeviceItem();
  m_answer = IDCANCEL;
  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam B"));
  ASSERT_EQ(m_questions.size(), 1u);
  EXPECT_EQ(m_questions[0], "If you change to another mode the recording will be stopped");
  EXPECT_EQ(Tree()->GetSelectedItem(), shown);
  EXPECT_TRUE(m_makers.log.empty());
  EXPECT_TRUE(Window(K::kDV)->recording);
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceDV);

  // OK stops the recording and goes on.
  m_answer = IDOK;
  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam B"));
  EXPECT_EQ(m_questions.size(), 2u);
  EXPECT_FALSE(Window(K::kDV)->recording);
  EXPECT_EQ(m_makers.log.front(), "dv StopRecording");
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "Cam B");
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceWebCamera);

  // A continuous snapshot asks 24461, also for the camera already shown.
  Window(K::kWebCamera)->snapshot = true;
  Tree()->SelectItem(Tree()->GetRootItem());
  m_makers.log.clear();
  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam B"));
  ASSERT_EQ(m_questions.size(), 3u);
  EXPECT_EQ(m_questions[2], "If you change to another mode,continue snapshot will be stopped");
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"camera StopContinuousSnapshot", "dv Stop"}));
}

TEST_F(DeviceTreeTest, RebuildKeepsTheShownDeviceAndDropsLostOnes) {
  const struct {
    const char* name;
    std::vector<std::string> after;
    std::vector<std::string> webcams;
    std::string currentName;
    bool cameraVisible;
  } cases[] = {
      // Another camera came: the shown one keeps its item, the rest count on.
      {"added", {"Cam A", "Cam B", "Cam C"}, {"Cam A=F1000001", "Cam B=F1000002", "Cam C=F1000003"}, "Cam A", true},
      // Another camera went: the codes follow the list's indexes.
      {"other went", {"Cam A", "Cam C"}, {"Cam A=F1000001", "Cam C=F1000002"}, "Cam A", true},
      // The shown camera went; the others stay, the name is cleared.
      {"unplugged", {"Cam B"}, {"Cam B=F1000001"}, "", true},
      // Nothing left: both categories empty and the window hidden.
      {"none", {}, {}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_devices.names = {"Cam A", "Cam B"};
    Start();
    const HTREEITEM shown = Child(kDeviceKindWebCamera, "Cam A");
    Tree()->SelectItem(shown);
    ASSERT_TRUE(Window(K::kWebCamera)->Visible());
    m_devices.names = c.after;
    Tree()->Rebuild();
    EXPECT_EQ(Texts(Category(kDeviceKindWebCamera)), c.webcams);
    EXPECT_EQ(Texts(Category(kDeviceKindDV)).size(), c.after.size());
    EXPECT_EQ(Tree()->GetCurrentDeviceName(), c.currentName);
    EXPECT_EQ(Window(K::kWebCamera)->Visible(), c.cameraVisible);
    if (!c.currentName.empty()) {
      EXPECT_EQ(Child(kDeviceKindWebCamera, "Cam A"), shown);
    }
  }
}

TEST_F(DeviceTreeTest, AKeptItemTakesItsNewIndexSoItStaysSelectable) {
  m_devices.names = {"Cam A", "Cam B"};
  Start();
  const HTREEITEM shown = Child(kDeviceKindDV, "Cam B");
  Tree()->SelectItem(shown);
  m_devices.names = {"Cam B", "Cam C"};
  Tree()->Rebuild();
  EXPECT_EQ(Texts(Category(kDeviceKindDV)), (std::vector<std::string>{"Cam B=F2000001", "Cam C=F2000002"}));
  EXPECT_EQ(Child(kDeviceKindDV, "Cam B"), shown);
  // The device after it is selectable.
  m_makers.log.clear();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam C"));
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "Cam C");
  EXPECT_EQ(m_makers.log.back(), "dv SetDevice Cam C");
}

TEST_F(DeviceTreeTest, ALostDVDeviceGoesFromItsCategory) {
  m_devices.names = {"Cam A"};
  Start();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam A"));
  Window(K::kDV)->lost = true;
  Tree()->Rebuild();
  EXPECT_EQ(Texts(Category(kDeviceKindDV)), (std::vector<std::string>{"Cam A=F2000001"}));
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "");
  EXPECT_EQ(Tree()->GetCurrentDeviceItem(), nullptr);
}

TEST_F(DeviceTreeTest, MouseGlyphTogglesAndTextSelectsAndRefills) {
  m_devices.names = {"Cam A"};
  Start();
  const HTREEITEM category = Category(kDeviceKindWebCamera);
  ASSERT_TRUE(Tree()->GetItemState(category, TVIS_EXPANDED) & TVIS_EXPANDED);
  const CDeviceTree::ItemBoxes boxes = Tree()->GetItemBoxes(category);
  EXPECT_EQ(boxes.glyph.left, boxes.row.left + 10);
  EXPECT_EQ(boxes.glyph.right - boxes.glyph.left, 20);
  EXPECT_EQ(boxes.icon.left, boxes.glyph.right + 1);
  EXPECT_EQ(boxes.text.left, boxes.icon.right + 4);
  const POINT glyph{(boxes.glyph.left + boxes.glyph.right) / 2, (boxes.glyph.top + boxes.glyph.bottom) / 2};
  Tree()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(glyph.x, glyph.y));
  EXPECT_FALSE(Tree()->GetItemState(category, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_NE(Tree()->GetSelectedItem(), category);

  const int before = m_devices.enumerations;
  m_devices.names = {"Cam A", "Cam N"};
  const CDeviceTree::ItemBoxes again = Tree()->GetItemBoxes(category);
  Tree()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(again.text.left + 5, (again.text.top + again.text.bottom) / 2));
  EXPECT_EQ(Tree()->GetSelectedItem(), category);
  EXPECT_GT(m_devices.enumerations, before);
  EXPECT_EQ(Texts(category), (std::vector<std::string>{"Cam A=F1000001", "Cam N=F1000002"}));
  EXPECT_TRUE(Tree()->GetItemState(category, TVIS_EXPANDED) & TVIS_EXPANDED);

  // Left of the glyph: nothing.
  Tree()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(again.row.left + 2, (again.row.top + again.row.bottom) / 2));
  EXPECT_EQ(Tree()->GetSelectedItem(), category);
}

TEST_F(DeviceTreeTest, TabGoesToTheFocusRing) {
  Start();
  FocusRingOwner owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  GetGraphFocusManager().SetOwnerWindow(owner.GetSafeHwnd());
  Tree()->SendMessage(WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(owner.rings, (std::vector<int>{VK_TAB}));
  GetGraphFocusManager().SetOwnerWindow(nullptr);
  owner.DestroyWindow();
}

// A DVD start can come before the tree is filled: the category is selected
// once it is, and the DVD window is told to play the drive.
TEST_F(DeviceTreeTest, ADvdStartBeforeTheFillSelectsTheCategoryOnceFilled) {
  RegisterDeviceCategory({kDeviceKindDVD, IDS_DEVICE_ROOT, kCategoryAfterRoot});
  m_makers.Install({DeviceWindowKind::kDVD});
  Start();
  m_rig->left = std::make_unique<CDeviceLeftPane>(&m_rig->center, [] {});
  ASSERT_TRUE(m_rig->left->CreateAt(&m_rig->main, WS_CHILD | WS_VISIBLE, 0, 0, 220, 400));
  ASSERT_EQ(Tree()->GetRootItem(), nullptr);
  Tree()->SelectDVDCategory();
  ASSERT_TRUE(PumpUntil([this] { return Tree()->GetSelectedItem() != nullptr; }));
  EXPECT_EQ(Tree()->GetSelectedItem(), Tree()->GetDVDCategory());
  EXPECT_EQ(m_rig->right->GetCurrentKind(), kDeviceKindDVD);
  const auto& log = m_makers.log;
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.ends_with("PlayDvdSource drive"); }),
            log.end());
}

// The DVD player's drives as the DVD drive list asks them: each drive's
// name and the kind of the disc it holds (0, 1, 6, 7, 12 play).
class TreeFakeDvdDrives : public IDvdDriveSource {
 public:
  std::vector<std::pair<std::string, int>> drives;
  int GetDriveCount() override { return static_cast<int>(drives.size()); }
  std::string GetDriveName(int index) override { return drives[static_cast<std::size_t>(index)].first; }
  int GetDiscType(const std::string& name) override {
    for (const auto& [drive, kind] : drives) {
      if (drive == name) return kind;
    }
    return -1;
  }
};

DeviceCenterServices LabelledDvdServices() {
  DeviceCenterServices services;
  services.volumeLabels = [](const std::string&) { return std::string("MOVIE"); };
  return services;
}

// The DVD category lists the drives whose disc plays before the folder
// item, and selecting it selects (and plays) the first of them.
TEST_F(DeviceTreeTest, TheDvdCategoryListsThePlayableDrivesAndSelectsTheFirst) {
  RegisterDeviceCategory({kDeviceKindDVD, IDS_DEVICE_ROOT, kCategoryAfterRoot});
  m_makers.Install({DeviceWindowKind::kDVD});
  Start(true, LabelledDvdServices());
  TreeFakeDvdDrives drives;
  drives.drives = {{"D:", -1}, {"E:", 0}, {"F:", 8}, {"G:", 1}, {"Default", 0}};
  m_rig->center.GetDVDDrives()->SetPlayer(&drives);
  const HTREEITEM dvd = Tree()->GetDVDCategory();
  ASSERT_NE(dvd, nullptr);
  Tree()->AddDVDFolderItem("/media/film");
  m_makers.log.clear();
  Tree()->SelectDVDCategory();
  // The folder item was selected: a DVD item stays.
  EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelectedItem()), "/media/film");
  Tree()->SelectItem(dvd);
  EXPECT_EQ(Texts(dvd), (std::vector<std::string>{"E:\\MOVIE=F6000001", "G:\\MOVIE=F6000002",
                                                  "/media/film=F6000130"}));
  EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelectedItem()), "E:\\MOVIE");
  EXPECT_EQ(Tree()->GetCurrentDeviceItem(), Tree()->GetSelectedItem());
  ASSERT_NE(m_rig->center.GetDVDDrives()->FindCurrent(), nullptr);
  EXPECT_EQ(m_rig->center.GetDVDDrives()->FindCurrent()->name, "E:");
  EXPECT_EQ(m_rig->right->GetCurrentKind(), kDeviceKindDVD);
  EXPECT_EQ(std::count_if(m_makers.log.begin(), m_makers.log.end(),
                          [](const std::string& line) { return line.ends_with("PlayDvdSource drive"); }),
            1);
  // The second drive plays its own disc.
  Tree()->SelectItem(Tree()->GetNextSiblingItem(Tree()->GetChildItem(dvd)));
  EXPECT_EQ(m_rig->center.GetDVDDrives()->FindCurrent()->name, "G:");
  m_rig->center.GetDVDDrives()->SetPlayer(nullptr);
}

// A disc put in while the category is shown appears after the refresh and
// plays; a selected drive that still plays keeps its item, one taken out
// goes.
TEST_F(DeviceTreeTest, ADiscPutInAppearsAfterTheRefreshAndPlaysWhenTheCategoryWasSelected) {
  RegisterDeviceCategory({kDeviceKindDVD, IDS_DEVICE_ROOT, kCategoryAfterRoot});
  m_makers.Install({DeviceWindowKind::kDVD});
  Start(true, LabelledDvdServices());
  TreeFakeDvdDrives drives;
  drives.drives = {{"E:", -1}, {"F:", -1}};
  m_rig->center.GetDVDDrives()->SetPlayer(&drives);
  const HTREEITEM dvd = Tree()->GetDVDCategory();
  ASSERT_NE(dvd, nullptr);
  Tree()->SelectDVDCategory();
  EXPECT_EQ(Tree()->GetSelectedItem(), dvd);
  EXPECT_TRUE(Texts(dvd).empty());
  m_makers.log.clear();

  drives.drives[1].second = 0;
  Tree()->Rebuild();
  EXPECT_EQ(Texts(dvd), (std::vector<std::string>{"F:\\MOVIE=F6000001"}));
  EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelectedItem()), "F:\\MOVIE");
  EXPECT_EQ(m_rig->center.GetDVDDrives()->FindCurrent()->name, "F:");
  EXPECT_EQ(std::count_if(m_makers.log.begin(), m_makers.log.end(),
                          [](const std::string& line) { return line.ends_with("PlayDvdSource drive"); }),
            1);

  // Another disc before it: the playing drive's item stays selected, with
  // its new index.
  const HTREEITEM playing = Tree()->GetSelectedItem();
  drives.drives[0].second = 12;
  Tree()->Rebuild();
  EXPECT_EQ(Texts(dvd), (std::vector<std::string>{"E:\\MOVIE=F6000001", "F:\\MOVIE=F6000002"}));
  EXPECT_EQ(Tree()->GetSelectedItem(), playing);
  EXPECT_EQ(std::count_if(m_makers.log.begin(), m_makers.log.end(),
                          [](const std::string& line) { return line.ends_with("PlayDvdSource drive"); }),
            1);

  // The playing disc taken out: its item goes.
  drives.drives[1].second = -1;
  Tree()->Rebuild();
  EXPECT_EQ(Texts(dvd), (std::vector<std::string>{"E:\\MOVIE=F6000001"}));
  EXPECT_EQ(Tree()->GetCurrentDeviceItem(), nullptr);
  m_rig->center.GetDVDDrives()->SetPlayer(nullptr);
}

TEST_F(DeviceTreeTest, DVDOperationsAndResetSelection) {
  RegisterDeviceCategory({kDeviceKindDVD, IDS_DEVICE_ROOT, kCategoryAfterRoot});
  m_devices.names = {"Cam A"};
  Start();
  const HTREEITEM dvd = Tree()->GetDVDCategory();
  ASSERT_NE(dvd, nullptr);
  EXPECT_EQ(static_cast<DWORD>(Tree()->GetItemData(dvd)), kDeviceKindDVD);
  Tree()->SelectDVDCategory();
  EXPECT_EQ(Tree()->GetSelectedItem(), dvd);
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceDVD);
  EXPECT_EQ(m_rig->right->GetCurrentKind(), kDeviceKindDVD);

  // Without a DVD window nothing more happens.
  EXPECT_EQ(std::count_if(m_makers.log.begin(), m_makers.log.end(),
                          [](const std::string& line) { return line.ends_with("PlayDvdSource drive"); }),
            0);
  Tree()->AddDVDFolderItem("/media/one");
  Tree()->AddDVDFolderItem("/media/two");
  EXPECT_EQ(Texts(dvd), (std::vector<std::string>{"/media/two=F6000130"}));
  EXPECT_TRUE(Tree()->HasDVDFolderItem());
  EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelectedItem()), "/media/two");
  // A DVD item selected: the category is not selected again.
  Tree()->SelectDVDCategory();
  EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelectedItem()), "/media/two");
  Tree()->DeleteSelectedDVDItem();
  EXPECT_TRUE(Texts(dvd).empty());
  EXPECT_FALSE(Tree()->HasDVDFolderItem());
  Tree()->SelectItem(dvd);
  Tree()->DeleteSelectedDVDItem();
  EXPECT_EQ(Tree()->GetDVDCategory(), dvd);

  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam A"));
  Tree()->ResetSelection();
  EXPECT_EQ(Tree()->GetSelectedItem(), Tree()->GetRootItem());
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "");
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceNone);
  EXPECT_EQ(Tree()->GetCurrentDeviceItem(), nullptr);
}

TEST_F(DeviceTreeTest, RowsPaintTheSelectionFillTextAndIcons) {
  m_devices.names = {"Cam A"};
  Start();
  const HTREEITEM item = Child(kDeviceKindWebCamera, "Cam A");
  Tree()->SelectItem(item);
  RECT client{};
  Tree()->GetClientRect(&client);
  Canvas canvas(client.right, client.bottom, 32);
  canvas.Clear(RGB(255, 0, 255));
  Tree()->PrintClient(*canvas.dc);
  const COLORREF background = Tree()->GetBackground();

  const auto count = [&](const RECT& box, COLORREF colour) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) n += canvas.At(x, y) == colour ? 1 : 0;
    }
    return n;
  };
  const CDeviceTree::ItemBoxes selected = Tree()->GetItemBoxes(item);
  RECT textStart = selected.text;
  textStart.right = textStart.left + 40;
  EXPECT_GT(count(textStart, kDeviceTreeSelectionFill), 50);
  EXPECT_GT(count(textStart, RGB(255, 255, 255)), 0);
  // The row's background reaches the right edge.
  EXPECT_EQ(canvas.At(selected.row.right - 2, selected.row.top + 2), background);
  // The icon: drawn in its box, the key colour gone.
  EXPECT_GT(selected.icon.right - selected.icon.left, 0);
  EXPECT_LT(count(selected.icon, background), (selected.icon.right - selected.icon.left) *
                                                     (selected.icon.bottom - selected.icon.top));
  EXPECT_EQ(count(selected.icon, RGB(255, 0, 255)), 0);

  // An unselected row: black text, no selection fill; its category shows
  // the expanded glyph.
  const HTREEITEM category = Category(kDeviceKindDV);
  const CDeviceTree::ItemBoxes other = Tree()->GetItemBoxes(category);
  EXPECT_EQ(count(other.text, kDeviceTreeSelectionFill), 0);
  EXPECT_GT(count(other.text, RGB(0, 0, 0)), 0);
  EXPECT_LT(count(other.glyph, background), (other.glyph.right - other.glyph.left) *
                                                  (other.glyph.bottom - other.glyph.top));
  EXPECT_EQ(count(other.row, RGB(255, 0, 255)), 0);
}

TEST_F(DeviceTreeTest, AudioCDItemsSelectTheirDriveAndAStaleOneIsIgnored) {
  RegisterDeviceCategory({kDeviceKindAudioCD, IDS_DEVICE_ROOT, 2});
  std::map<int, int> discs = {{'E', 12}, {'F', 3}};
  DeviceCenterServices services;
  services.cdEngine = [&discs] { return std::make_unique<TreeFakeBurnEngine>(discs); };
  services.volumeLabels = [](const std::string&) { return std::string(); };
  Start(true, std::move(services));
  const HTREEITEM category = Category(kDeviceKindAudioCD);
  ASSERT_NE(category, nullptr);
  // The third child of the root, after the camera categories.
  EXPECT_EQ(Tree()->GetNextSiblingItem(Category(kDeviceKindDV)), category);
  // The category lists the drives and shows the first one's disc.
  Tree()->SelectItem(category);
  EXPECT_EQ(Texts(category), (std::vector<std::string>{"E:\\=F4000001", "F:\\=F4000002"}));
  EXPECT_EQ(Tree()->GetSelectedItem(), Tree()->GetChildItem(category));
  EXPECT_EQ(m_rig->center.GetCDDrives()->GetCurrentUnit(), 'E');
  EXPECT_TRUE(Window(K::kAudioCD)->Visible());

  m_makers.log.clear();
  const HTREEITEM drive = Tree()->GetNextSiblingItem(Tree()->GetChildItem(category));
  Tree()->SelectItem(drive);
  EXPECT_EQ(m_rig->center.GetCDDrives()->GetCurrentUnit(), 'F');
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceAudioCD);
  EXPECT_TRUE(Window(K::kAudioCD)->Visible());
  EXPECT_EQ(m_makers.log.back(), "audio LoadDisc");

  // The drive list is read again elsewhere without drive F: its item names
  // nothing and is ignored.
  discs.erase('F');
  m_rig->center.GetCDDrives()->Refresh();
  Tree()->SelectItem(Tree()->GetRootItem());
  m_makers.log.clear();
  Tree()->SelectItem(drive);
  EXPECT_TRUE(m_makers.log.empty());
  EXPECT_EQ(Tree()->GetCurrentDeviceItem(), drive);
}

// Without a drive whose disc is listed the category still shows the audio
// CD window (which tells why there is nothing), not the window shown
// before.
TEST_F(DeviceTreeTest, TheAudioCDCategoryWithoutADiscShowsTheAudioCDWindow) {
  RegisterDeviceCategory({kDeviceKindAudioCD, IDS_DEVICE_ROOT, 2});
  m_devices.names = {"Cam A"};
  std::map<int, int> discs;
  DeviceCenterServices services;
  services.cdEngine = [&discs] { return std::make_unique<TreeFakeBurnEngine>(discs); };
  Start(true, std::move(services));
  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam A"));
  ASSERT_TRUE(Window(K::kWebCamera)->Visible());
  m_makers.log.clear();
  Tree()->SelectItem(Category(kDeviceKindAudioCD));
  EXPECT_EQ(Tree()->GetChildItem(Category(kDeviceKindAudioCD)), nullptr);
  EXPECT_TRUE(Window(K::kAudioCD)->Visible());
  EXPECT_FALSE(Window(K::kWebCamera)->Visible());
  EXPECT_EQ(m_makers.log.back(), "audio LoadDisc");
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceAudioCD);
  EXPECT_EQ(m_rig->center.GetCDDrives()->GetCurrentUnit(), 0);
  EXPECT_EQ(m_rig->center.GetCDDrives()->GetDriveCount(), 0);
}

TEST_F(DeviceTreeTest, TVItemsOnlyWithTheTVSwitch) {
  RegisterDeviceCategory({kDeviceKindTV, IDS_DEVICE_ROOT, 5});
  m_devices.names = {"Tuner"};
  Start(false);
  const HTREEITEM tv = Category(kDeviceKindTV);
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(Window(K::kTV), nullptr);
  const int before = m_devices.enumerations;
  Tree()->SelectItem(tv);
  EXPECT_EQ(m_devices.enumerations, before);
  EXPECT_TRUE(Texts(tv).empty());
}

TEST_F(DeviceTreeTest, TVCategoryFillsAndShowsTheTuner) {
  RegisterDeviceCategory({kDeviceKindTV, IDS_DEVICE_ROOT, 5});
  m_devices.names = {"Tuner"};
  Start(true);
  const HTREEITEM tv = Category(kDeviceKindTV);
  ASSERT_NE(tv, nullptr);
  Tree()->SelectItem(tv);
  EXPECT_EQ(Texts(tv), (std::vector<std::string>{"Tuner=F3000001"}));
  m_makers.log.clear();
  Tree()->SelectItem(Tree()->GetChildItem(tv));
  EXPECT_TRUE(Window(K::kTV)->Visible());
  EXPECT_EQ(m_makers.log.back(), "tv SetDevice Tuner");
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceTV);
}

}  // namespace
