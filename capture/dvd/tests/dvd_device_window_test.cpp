// The DVD page as the right pane's device window, over a device centre
// without a tree and a scripted control: the remote's disc-menu key, the
// session's end, a source chosen in the tree and a window not yet made.

#include "capture/dvd/dvd_device_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture/devices/device_center.h"
#include "capture/dvd/tests/scripted_dravionx.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/ui/gui_test_environment.h"

namespace {

class DvdDeviceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    control = ScriptedControl::Make();
    control->answersByArg[{kDxGetStatus, kDxStatusPlayState}] = CComVariant(static_cast<int>(kDxPlaying));
    window = std::make_unique<CDvdDeviceWindow>(center, DvdDeviceServices{}, control);
  }
  void TearDown() override {
    window.reset();
    parent.DestroyWindow();
  }
  std::vector<long> CallsOf(int id) {
    std::vector<long> args;
    for (const auto& c : control->calls) {
      if (c.id == id) args.push_back(c.args.empty() ? 0 : ScriptedControl::ArgLong(c.args[0]));
    }
    return args;
  }

  CWindow parent;
  CDeviceCenter center;
  CComPtr<ScriptedControl> control;
  std::unique_ptr<CDvdDeviceWindow> window;
};

TEST_F(DvdDeviceWindowTest, TheRemotesDiscMenuKeyShowsTheRootMenu) {
  // Before the page is made there is no control to ask.
  EXPECT_FALSE(window->ShowDiscMenu());
  ASSERT_TRUE(window->Create(&parent));
  control->calls.clear();
  EXPECT_TRUE(window->ShowDiscMenu());
  EXPECT_EQ(CallsOf(kDxShowMenu), std::vector<long>{2});
}

TEST_F(DvdDeviceWindowTest, TheSessionsEndStopsTheDisc) {
  ASSERT_TRUE(window->Create(&parent));
  control->calls.clear();
  window->StopForSession();
  EXPECT_EQ(CallsOf(kDxStop).size(), 1u);
  EXPECT_FALSE(window->IsFullScreen());
}

TEST_F(DvdDeviceWindowTest, AFolderChosenInTheTreeShowsThePageAndStartsSoon) {
  ASSERT_TRUE(window->Create(&parent));
  window->PlayDvdSource(true);
  CDeviceDVDWnd* page = window->GetPage();
  EXPECT_TRUE(page->IsFolderSource());
  EXPECT_TRUE(page->GetPlayback()->IsFolderSource());
  EXPECT_TRUE(page->IsWindowVisible());
  EXPECT_TRUE(page->IsFullScreenVisible());
}

}  // namespace
