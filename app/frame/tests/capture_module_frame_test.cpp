// The Capture module's real panes in the main frame, offscreen on the
// default skin, over a device centre with a fake capture device enumerator
// and recording device windows: device manager events replayed through the
// session's device change source rebuild the tree once through the frame's
// timer 1000 with the enumerator's new list; leaving the module and coming
// back stops and restarts a running DV preview; closing the left tree shows
// the ShowLeft buttons of the pane and its windows, and the pane's button
// brings the tree back; the task area's DVD playback selects the DVD
// category; a session change stops the devices and resets the tree; Tool >
// Image Capture Settings reaches the web camera window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/capture_module_panes.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/tests/frame_test_support.h"
#include "capture/devices/device_center.h"
#include "capture/devices/device_left_pane.h"
#include "capture/devices/device_right_pane.h"
#include "capture/devices/device_tree.h"
#include "capture/devices/tests/device_test_fakes.h"
#include "idl/messages.h"
#include "platform/session/device_change_source.h"
#include "platform/session/system_events.h"
#include "skin/pages/graph_button.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"

namespace {

namespace fs = std::filesystem;
using K = DeviceWindowKind;

// The real Capture panes; recording panes for the other modules.
class CaptureFrameFactory : public frame_test::RecordingFactory {
 public:
  std::unique_ptr<CModulePane> CreatePane(ModulePaneId id, CWuiPackage* package) override {
    if (id == ModulePaneId::kCaptureLeft) {
      return std::make_unique<CCaptureModuleLeftPane>(center, [this] {
        if (frame) frame->ShowLeftPane(FALSE);
      });
    }
    if (id == ModulePaneId::kCaptureRight) return std::make_unique<CCaptureModuleRightPane>(center, [] {});
    return RecordingFactory::CreatePane(id, package);
  }
  CDeviceCenter center;
  CMainFrame* frame = nullptr;
};

// The frame's events come from a device change source alone (no device
// manager, an empty mount table).
class CaptureFrameHost : public CFrameHostState {
 public:
  std::unique_ptr<CSystemEvents> CreateSystemEvents() override {
    auto events = std::make_unique<CSystemEvents>();
    DeviceChangeSourceOptions options;
    options.useUdev = false;
    options.mountsFile = mounts;
    options.sysBlockFolder = mounts + ".none";
    auto source = std::make_unique<CDeviceChangeSource>(options);
    deviceSource = source.get();
    events->AddSource(std::move(source));
    return events;
  }
  std::string mounts;
  CDeviceChangeSource* deviceSource = nullptr;
};

class CaptureModuleFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_test::UseDefaultSkin();
    InstallGraphButtonMakers();
    InstallFakeAvDevices(m_devices);
    m_makers.Install({K::kWebCamera, K::kAudioCD, K::kDV});
    RegisterDeviceCategory({kDeviceKindDVD, IDS_DEVICE_ROOT, kCategoryAfterRoot});
    m_folder = corvala::testing::MakeTempDir("captureframe");
    m_host.mounts = (m_folder / "mounts").string();
    std::ofstream(m_host.mounts).close();
    m_host.currentModule = kModulePhoto;
    m_frame = std::make_unique<CMainFrame>("main_tervel", m_host, m_factory);
    m_factory.frame = m_frame.get();
    ASSERT_TRUE(m_frame->CreateFrame(RECT{40, 40, 840, 640}, WS_POPUP | WS_CLIPCHILDREN));
    m_frame->ShowWindow(SW_SHOW);
    m_factory.center.Init(m_frame->GetSafeHwnd());
    ASSERT_NE(m_host.deviceSource, nullptr);
  }
  void TearDown() override {
    m_frame.reset();
    PumpPending();
    RecordingWindowMakers::Uninstall();
    SetAvDevicesFactory(nullptr);
    ClearDeviceCategories();
    fs::remove_all(m_folder);
  }
  void Command(UINT id) { m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  CDeviceTree* Tree() {
    CDeviceLeftPane* left = m_factory.center.GetLeftPane();
    return left ? left->GetTree() : nullptr;
  }
  CDeviceRightPane* Right() { return m_factory.center.GetRightPane(); }
  std::vector<std::string> Names(DWORD category) {
    std::vector<std::string> names;
    const HTREEITEM parent = Tree()->FindCategory(category);
    for (HTREEITEM c = parent ? Tree()->GetChildItem(parent) : nullptr; c; c = Tree()->GetNextSiblingItem(c)) {
      names.push_back(Tree()->GetItemText(c));
    }
    return names;
  }
  HTREEITEM Child(DWORD category, const std::string& text) {
    for (HTREEITEM c = Tree()->GetChildItem(Tree()->FindCategory(category)); c; c = Tree()->GetNextSiblingItem(c)) {
      if (Tree()->GetItemText(c) == text) return c;
    }
    return nullptr;
  }
  void EnterCapture() {
    Command(ID_MODULE_CAPTURE);
    ASSERT_NE(Tree(), nullptr);
    ASSERT_TRUE(PumpUntil([this] { return Tree()->GetRootItem() != nullptr; }));
  }
  // A device manager event as its monitor reports it.
  void Udev(const char* action) {
    UdevEventRecord event;
    event.action = action;
    event.subsystem = "video4linux";
    event.devNode = "/dev/video0";
    m_host.deviceSource->FeedUdevEvent(event);
  }

  FakeDeviceList m_devices;
  RecordingWindowMakers m_makers;
  CaptureFrameHost m_host;
  CaptureFrameFactory m_factory;
  std::unique_ptr<CMainFrame> m_frame;
  fs::path m_folder;
};

TEST_F(CaptureModuleFrameTest, DeviceManagerEventsRebuildTheTreeOnceThroughTheTimer) {
  m_devices.names = {"Cam A"};
  EnterCapture();
  EXPECT_EQ(Names(kDeviceKindWebCamera), (std::vector<std::string>{"Cam A"}));
  Tree()->SelectItem(Child(kDeviceKindWebCamera, "Cam A"));
  ASSERT_TRUE(m_makers.Get(K::kWebCamera)->Visible());

  // A camera is plugged in: the frame arms its timer; when it fires, one
  // rebuild reads the new list.
  m_devices.names = {"Cam A", "Cam B"};
  const int before = m_devices.enumerations;
  Udev("add");
  EXPECT_EQ(m_devices.enumerations, before);
  m_frame->SendMessage(WM_TIMER, kDeviceTreeTimer, 0);
  EXPECT_EQ(m_devices.enumerations, before + 1);
  EXPECT_EQ(Names(kDeviceKindWebCamera), (std::vector<std::string>{"Cam A", "Cam B"}));
  EXPECT_EQ(Names(kDeviceKindDV), (std::vector<std::string>{"Cam A", "Cam B"}));
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "Cam A");
  // The timer is gone: nothing more comes of it.
  PumpPending();
  EXPECT_EQ(m_devices.enumerations, before + 1);

  // Every camera is unplugged: both categories empty, the window hidden,
  // no current device.
  m_devices.names.clear();
  Udev("remove");
  m_frame->SendMessage(WM_TIMER, kDeviceTreeTimer, 0);
  EXPECT_TRUE(Names(kDeviceKindWebCamera).empty());
  EXPECT_TRUE(Names(kDeviceKindDV).empty());
  EXPECT_FALSE(m_makers.Get(K::kWebCamera)->Visible());
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "");
}

TEST_F(CaptureModuleFrameTest, LeavingAndEnteringTheModuleStopsAndRestartsTheDVPreview) {
  m_devices.names = {"Cam A"};
  EnterCapture();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam A"));
  RecordingDeviceWindow* dv = m_makers.Get(K::kDV);
  ASSERT_TRUE(dv->Visible());
  for (bool running : {true, false}) {
    SCOPED_TRACE(running);
    dv->preview = running;
    Command(ID_MODULE_PHOTO);
    EXPECT_FALSE(dv->preview);
    EXPECT_EQ(Right()->GetDVPreviewWasRunning(), running);
    Command(ID_MODULE_CAPTURE);
    EXPECT_EQ(dv->preview, running);
    EXPECT_TRUE(Right()->IsWindowVisible());
    EXPECT_TRUE(dv->Visible());
  }
}

TEST_F(CaptureModuleFrameTest, ClosingTheLeftTreeShowsEveryShowLeftButtonAndOneBringsItBack) {
  EnterCapture();
  CDeviceLeftPane* left = m_factory.center.GetLeftPane();
  left->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DEVICE_CLOSE_LEFT_TREE, 0), 0);
  EXPECT_FALSE(left->IsWindowVisible());
  ASSERT_NE(Right()->GetShowLeftButton(), nullptr);
  EXPECT_TRUE(Right()->GetShowLeftButton()->IsWindowVisible());
  for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV}) EXPECT_TRUE(m_makers.Get(kind)->showLeft);

  // A device window's own button sends the command to the pane.
  Right()->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DEVICE_SHOW_LEFT, 0), 0);
  EXPECT_TRUE(left->IsWindowVisible());
  EXPECT_FALSE(Right()->GetShowLeftButton()->IsWindowVisible());
  for (K kind : {K::kWebCamera, K::kAudioCD, K::kDV}) EXPECT_FALSE(m_makers.Get(kind)->showLeft);
}

TEST_F(CaptureModuleFrameTest, ASessionChangeStopsTheDevicesAndResetsTheTree) {
  m_devices.names = {"Cam A"};
  EnterCapture();
  Tree()->SelectItem(Child(kDeviceKindDV, "Cam A"));
  m_makers.log.clear();
  m_frame->GetSystemEvents()->Inject(WM_WTSSESSION_CHANGE, 0, 0);
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"audio StopForSession", "dv StopForSession"}));
  EXPECT_EQ(Tree()->GetSelectedItem(), Tree()->GetRootItem());
  EXPECT_EQ(Tree()->GetCurrentDeviceName(), "");
  EXPECT_EQ(Tree()->GetCurrentDeviceCode(), kDeviceNone);
}

TEST_F(CaptureModuleFrameTest, ImageCaptureSettingsGoToTheWebCameraWindow) {
  EnterCapture();
  m_makers.log.clear();
  Command(ID_TOOL_IMAGE_CAPTURE_SETTINGS);
  EXPECT_EQ(m_makers.log, (std::vector<std::string>{"camera RunImageCaptureSettings"}));
}

TEST_F(CaptureModuleFrameTest, TheTaskAreasDvdPlaybackSelectsTheDvdCategory) {
  EnterCapture();
  Command(ID_MODULE_PHOTO);
  Command(kDvdPlaybackCommand);
  EXPECT_EQ(m_host.currentModule, kModuleCapture);
  EXPECT_EQ(Tree()->GetSelectedItem(), Tree()->GetDVDCategory());
  EXPECT_EQ(static_cast<DWORD>(Tree()->GetItemData(Tree()->GetSelectedItem())), kDeviceKindDVD);
}

}  // namespace
