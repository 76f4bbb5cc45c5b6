// The program's device windows in a real right pane, offscreen on the
// packed default skin: the installed makers give the web camera, audio CD
// and DV windows, made hidden and never below their skin sizes; the tree
// gains "My Audio CD"; each window's ShowLeft button reaches the pane's
// parent as command 9830;
// the web camera's host reads the picture folder and shows single pages,
// the DV window's host reads the capture folders and the program's
// encoding profiles and shows messages under the program's title.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/frame/capture_device_windows.h"
#include "app/frame/capture_web_camera_window.h"
#include "app/frame/tests/frame_test_support.h"
#include "capture/audiocd/audio_cd_host.h"
#include "capture/audiocd/device_audio_wnd.h"
#include "capture/base/capture_profiles.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_tree.h"
#include "platform/win/message_box.h"
#include "skin/pages/graph_button.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"

namespace {

namespace fs = std::filesystem;
using K = DeviceWindowKind;

// The module container: records the commands the panes send up.
class DeviceWindowsParent : public CWindow {
 public:
  // Keeps the low word, the command id, and drops the notification code in the high word:
  // MAKEWPARAM(9830, BN_CLICKED) is recorded as 9830. TRUE marks the command as handled.
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  std::vector<int> commands;
};

// Each test gets a fresh parent window, device center and right pane. The link lambdas capture the
// fixture and look up the settings and the parent's handle when they are called, so the links can
// be installed before the parent window exists.
class CaptureDeviceWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    InstallGraphButtonMakers();
    m_folder = corvala::testing::MakeTempDir("devicewindows");
    m_settings = std::make_unique<CAppSettings>(m_folder.string());
    m_settings->CaptureVideoPath = (m_folder / "video").string();
    m_settings->CapturePicPath = (m_folder / "pictures").string();
    m_links.settings = [this] { return m_settings.get(); };
    m_links.mainWindow = [this] { return m_parent.GetSafeHwnd(); };
    m_links.programFolder = [] { return std::string(CORVALA_PROGRAM_FOLDER); };
    // Both installers must run before the right pane is created, since a pane made without makers
    // gets no device windows.
    InstallCaptureDeviceWindows(m_links);
    InstallWebCameraWindow(m_links);
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 700}));
    m_center.Init(m_parent.GetSafeHwnd());
    m_right = std::make_unique<CDeviceRightPane>(&m_center);
    ASSERT_TRUE(m_right->CreateAt(&m_parent, WS_CHILD | WS_VISIBLE, 220, 0, 1000, 700));
  }
  // The panes go before the parent window that holds them, and pending events are handled while
  // the settings and folder still exist. The makers and categories are not fixture members, so
  // they have to be taken back here; otherwise the next test would start with makers whose links
  // point into a destroyed fixture.
  void TearDown() override {
    m_left.reset();
    m_right.reset();
    m_parent.DestroyWindow();
    PumpPending();
    RemoveCaptureDeviceWindows();
    ClearDeviceCategories();
    fs::remove_all(m_folder);
  }

  fs::path m_folder;
  std::unique_ptr<CAppSettings> m_settings;
  CaptureDeviceWindowLinks m_links;
  DeviceWindowsParent m_parent;
  CDeviceCenter m_center;
  std::unique_ptr<CDeviceRightPane> m_right;
  std::unique_ptr<CDeviceLeftPane> m_left;
};

// Hidden, and laid out over the pane but never below its skin's size.
::testing::AssertionResult HiddenNotBelowItsDesignSize(IDeviceWindow* window) {
  // Each failure carries its own text, so a failing EXPECT_TRUE tells a missing window from a
  // visible or an undersized one.
  if (window == nullptr || window->GetWindow() == nullptr) return ::testing::AssertionFailure() << "no window";
  const SIZE design = window->GetDesignSize();
  RECT rect{};
  window->GetWindow()->GetWindowRect(&rect);
  // A design size of zero would let any window pass the size check below.
  if (design.cx <= 0 || design.cy <= 0) return ::testing::AssertionFailure() << "no design size";
  if (window->GetWindow()->IsWindowVisible()) return ::testing::AssertionFailure() << "visible";
  // One short side is enough to fail: with a design size of 800x600, a window of 780x700 is
  // reported as "780x700 below 800x600".
  if (rect.right - rect.left < design.cx || rect.bottom - rect.top < design.cy) {
    return ::testing::AssertionFailure() << (rect.right - rect.left) << "x" << (rect.bottom - rect.top) << " below "
                                         << design.cx << "x" << design.cy;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(CaptureDeviceWindowsTest, TheCameraAudioCdDvAndTvWindowsAreMadeHiddenNeverBelowTheirSkinSizes) {
  // The casts check the concrete class as well as the presence of a window: a maker registered
  // under the wrong kind gives null here.
  auto* camera = dynamic_cast<CWebCameraDeviceWindow*>(m_right->GetDeviceWindow(K::kWebCamera));
  auto* audio = dynamic_cast<CAudioCdDeviceWindow*>(m_right->GetDeviceWindow(K::kAudioCD));
  auto* dv = dynamic_cast<CDVDeviceWindow*>(m_right->GetDeviceWindow(K::kDV));
  auto* tv = dynamic_cast<CTVDeviceWindow*>(m_right->GetDeviceWindow(K::kTV));
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(dv, nullptr);
  ASSERT_NE(tv, nullptr);
  EXPECT_TRUE(HiddenNotBelowItsDesignSize(camera));
  EXPECT_TRUE(HiddenNotBelowItsDesignSize(audio));
  EXPECT_TRUE(HiddenNotBelowItsDesignSize(dv));
  EXPECT_TRUE(HiddenNotBelowItsDesignSize(tv));
  // The general accessor and the typed one must return the same window, or the pane would lay out
  // a different window from the one the device code drives.
  EXPECT_EQ(camera->GetWindow(), camera->GetCameraWindow());
  EXPECT_EQ(audio->GetWindow(), audio->GetAudioWindow());
  EXPECT_EQ(dv->GetWindow(), dv->GetDVWindow());
  EXPECT_EQ(tv->GetWindow(), tv->GetTVWindow());
  EXPECT_TRUE(m_right->HasWebCamera());
  EXPECT_TRUE(m_right->HasCamcorder());
  EXPECT_FALSE(tv->IsPreviewRunning());
  // Without a device the camera has no continuous snapshot to stop.
  EXPECT_FALSE(camera->IsContinuousSnapshot());
  camera->StopContinuousSnapshot();
  EXPECT_FALSE(camera->IsContinuousSnapshot());
  // The audio CD kind shows its window, which finds no disc without drives.
  m_center.SetCurrentKind(kDeviceKindAudioCD);
  EXPECT_TRUE(audio->GetWindow()->IsWindowVisible());
  EXPECT_FALSE(dv->GetWindow()->IsWindowVisible());
  // Choosing another kind must hide the previous window as well as show the new one, so both are
  // checked after the switch.
  m_center.SetCurrentKind(kDeviceKindDV);
  EXPECT_FALSE(audio->GetWindow()->IsWindowVisible());
  EXPECT_TRUE(dv->GetWindow()->IsWindowVisible());
  EXPECT_FALSE(dv->IsRecording());
  EXPECT_FALSE(dv->IsPreviewRunning());
  // Taken back, the makers give no windows to the next pane.
  RemoveCaptureDeviceWindows();
  // A second pane on the same center shows the effect of the removal, because the windows of
  // m_right were made before it. The one removal covers the web camera too, although that has its
  // own installer. TearDown removes the makers again, so a repeated call has to be harmless.
  CDeviceRightPane bare(&m_center);
  ASSERT_TRUE(bare.CreateAt(&m_parent, WS_CHILD, 220, 0, 1000, 700));
  EXPECT_EQ(bare.GetDeviceWindow(K::kWebCamera), nullptr);
  EXPECT_EQ(bare.GetDeviceWindow(K::kAudioCD), nullptr);
  EXPECT_EQ(bare.GetDeviceWindow(K::kDV), nullptr);
  EXPECT_EQ(bare.GetDeviceWindow(K::kTV), nullptr);
  bare.DestroyWindow();
  // The local pane dies at the end of this test while the center lives on, so the center is
  // pointed back at the fixture's pane.
  m_center.SetRightPane(m_right.get());
}

TEST_F(CaptureDeviceWindowsTest, TheTreeListsMyTvTunerAndMyAudioCdAfterTheCameraCategories) {
  m_left = std::make_unique<CDeviceLeftPane>(&m_center, [] {});
  RECT rect{0, 0, 220, 700};
  ASSERT_TRUE(m_left->Create(&m_parent, WS_CHILD | WS_VISIBLE, &rect));
  CDeviceTree* tree = m_left->GetTree();
  ASSERT_NE(tree, nullptr);
  // The root item may come only after Create has returned, so events are pumped until it is there;
  // reading the children earlier could find an empty tree.
  ASSERT_TRUE(PumpUntil([tree] { return tree->GetRootItem() != nullptr; }));
  std::vector<std::string> texts;
  for (HTREEITEM item = tree->GetChildItem(tree->GetRootItem()); item; item = tree->GetNextSiblingItem(item)) {
    texts.push_back(tree->GetItemText(item));
  }
  // The siblings are collected in tree order, so this checks the order of the categories as well
  // as their names.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"My Digital Camera", "My DV or WebCam", "My TV", "My Audio CD"}));
  const HTREEITEM category = tree->FindCategory(kDeviceKindAudioCD);
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(tree->GetItemText(category), "My Audio CD");
}

TEST_F(CaptureDeviceWindowsTest, WithoutTvSupportThereIsNoTvWindowNorCategory) {
  // SetUp has already installed everything with TV support. Its makers and categories must go
  // first, or the TV entries would still be there and hide the effect of the changed link.
  RemoveCaptureDeviceWindows();
  ClearDeviceCategories();
  CaptureDeviceWindowLinks links = m_links;
  links.tvSupport = false;
  InstallCaptureDeviceWindows(links);
  CDeviceRightPane pane(&m_center);
  ASSERT_TRUE(pane.CreateAt(&m_parent, WS_CHILD, 220, 0, 1000, 700));
  EXPECT_NE(pane.GetDeviceWindow(K::kDV), nullptr);
  EXPECT_EQ(pane.GetDeviceWindow(K::kTV), nullptr);
  m_left = std::make_unique<CDeviceLeftPane>(&m_center, [] {});
  RECT rect{0, 0, 220, 700};
  ASSERT_TRUE(m_left->Create(&m_parent, WS_CHILD | WS_VISIBLE, &rect));
  CDeviceTree* tree = m_left->GetTree();
  ASSERT_TRUE(PumpUntil([tree] { return tree->GetRootItem() != nullptr; }));
  EXPECT_EQ(tree->FindCategory(kDeviceKindTV), nullptr);
  // Shows that the categories were filled in at all; in an empty tree the missing TV category
  // would prove nothing.
  EXPECT_NE(tree->FindCategory(kDeviceKindAudioCD), nullptr);
  pane.DestroyWindow();
  m_center.SetRightPane(m_right.get());
}

TEST_F(CaptureDeviceWindowsTest, EachWindowsShowLeftButtonReachesThePanesParent) {
  struct Case {
    K kind;
    UINT command;
  };
  for (const Case& c :
       {Case{K::kWebCamera, kCameraCmdShowLeft}, Case{K::kAudioCD, kAudioCdShowLeft}, Case{K::kDV, kDvCmdShowLeft}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Cleared for each window, so the exact comparison below proves that this window sent one
    // command and no other.
    m_parent.commands.clear();
    IDeviceWindow* window = m_right->GetDeviceWindow(c.kind);
    ASSERT_NE(window, nullptr);
    window->ShowLeftButton();
    // Imitates a click on the button. SendMessage returns only after the command has been handled,
    // so the result can be compared at once. For the DV window, kDvCmdShowLeft goes in and 9830
    // must come out at the parent.
    window->GetWindow()->SendMessage(WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED), 0);
    EXPECT_EQ(m_parent.commands, std::vector<int>{9830});
    window->HideLeftButton();
  }
}

TEST_F(CaptureDeviceWindowsTest, TheWebCameraHostReadsThePictureFolderTheLibraryAndTheSinglePage) {
  std::vector<std::string> pages;
  m_links.showSinglePage = [&pages](std::unique_ptr<CWindow> page) { pages.push_back(page ? "page" : "none"); };
  CAppWebCameraHost host(m_links, [] { return nullptr; });
  EXPECT_EQ(host.GetCapturePicPath(), (m_folder / "pictures").string());
  EXPECT_EQ(host.GetMediaLibrary(), nullptr);
  EXPECT_EQ(host.GetViewerHost(), nullptr);
  // The host hands the page on by ownership. The callback records "page" only for a non-null
  // pointer, so a page lost on the way would show up as "none".
  host.ShowSinglePage(std::make_unique<CWindow>());
  EXPECT_EQ(pages, std::vector<std::string>{"page"});
  // The function given to the host returns null, so there is no window to send the request from
  // and the parent must record nothing.
  host.ShowLeftPane();
  EXPECT_TRUE(m_parent.commands.empty());
  // With no links set, the host has to cope with absent callbacks: the path is empty and the page
  // call must still return normally.
  CAppWebCameraHost bare(CaptureDeviceWindowLinks{}, {});
  EXPECT_EQ(bare.GetCapturePicPath(), "");
  bare.ShowSinglePage(std::make_unique<CWindow>());
}

TEST_F(CaptureDeviceWindowsTest, TheDvHostReadsTheSettingsProfilesAndShowsMessagesUnderTheProgramsTitle) {
  CAppDVCamcorderHost host(m_links, [] { return nullptr; });
  EXPECT_EQ(host.CaptureVideoFolder(), (m_folder / "video").string());
  EXPECT_EQ(host.CapturePictureFolder(), (m_folder / "pictures").string());
  EXPECT_FALSE(host.UsesMasterVolume());
  CCaptureProfiles profiles;
  EXPECT_EQ(host.LoadProfiles(profiles), 1);
  // The return value alone would not show that any profile was read, so the count is checked too.
  EXPECT_GT(profiles.GetCount(), 0);
  // Without a library the file is not added, and nothing breaks; without
  // a window the ShowLeft request goes nowhere.
  host.AddFileToLibrary((m_folder / "video" / "none.mpg").string());
  host.ShowLeftTree();
  std::vector<std::string> shown;
  // Replaces the real message box, which would wait for a user, and answers IDOK. The handler
  // refers to the local list, so the old one must be put back before the test ends.
  const MessageBoxHandler old =
      SetMessageBoxHandler([&shown](HWND, const std::string& text, const std::string& title, UINT) {
        shown.push_back(title + ": " + text);
        return IDOK;
      });
  host.ShowMessage(kIdsDvRecordFailed);
  SetMessageBoxHandler(old);
  // The recorded entry is the title, a colon and the text, so one comparison covers both.
  EXPECT_EQ(shown, std::vector<std::string>{"Tervel RodEdu Reriro: Record Failed"});
  // No settings: no folders.
  CAppDVCamcorderHost bare(CaptureDeviceWindowLinks{}, {});
  EXPECT_EQ(bare.CaptureVideoFolder(), "");
  EXPECT_EQ(bare.CapturePictureFolder(), "");
}

}  // namespace
