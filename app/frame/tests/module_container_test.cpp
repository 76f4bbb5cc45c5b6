// The module container on the default skin: panes made on first use, the
// left-pane flags, the layouts of the four module kinds and the devices
// that stop when the Capture module is left.

#include "app/frame/module_container.h"

#include <gtest/gtest.h>

#include "app/frame/tests/frame_test_support.h"
#include "platform/ui/window/window.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"

namespace {

using frame_test::RecordingFactory;

// Gives a window's place in its parent's coordinates. The panes and the bar share the container as
// parent, so their edges can be compared directly, for example the left pane's right edge with the
// bar's left edge.
RECT RectIn(const CWindow* window) {
  RECT rect{};
  GetChildRectInParent(window, &rect);
  return rect;
}

// A pane of the current layout has to be visible and enabled at once; a pane whose module was left
// is expected to be neither. A null window counts as not shown, so a pane that was not made yet
// fails the check instead of crashing it.
bool Shown(const CWindow* window) { return window && window->IsWindowVisible() && window->IsWindowEnabled(); }

class ModuleContainerTest : public ::testing::Test {
 protected:
  // The order matters: the skin is chosen before the package opens, and the package and the parent
  // window exist before the container is created from them. A fatal failure here makes the test
  // framework skip the test's body.
  void SetUp() override {
    frame_test::UseDefaultSkin();
    package = std::make_unique<CWuiPackage>("main_tervel");
    ASSERT_EQ(package->Open(), 1);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
    container = std::make_unique<CModuleContainer>(package.get(), host, factory);
    // The default skin's "MediaRect" at the frame's design size.
    const RECT rect{6, 106, 794, 450};
    // The rectangle gives the container a size of 788 x 344 (794 - 6 by 450 - 106), which the
    // resizing test below counts from.
    ASSERT_TRUE(container->Create(&parent, WS_CHILD | WS_VISIBLE, &rect));
  }
  void TearDown() override {
    // The container goes first, while its parent window and the package it was given by plain
    // pointer still exist.
    container.reset();
    parent.DestroyWindow();
  }

  // What the frame's switch does around the container's layout.
  void Show(int module) {
    // The host has to know the module before the layout runs: the container's left-pane calls take
    // no module, so they depend on the host's current one.
    host.SetCurrentModule(module);
    ModuleKind kind;
    // `kind` has no value until ModuleKindOf succeeds, so the switch must not be reached without
    // it. The assertion leaves this helper and marks the test as failed, but the calling test goes
    // on with its next line.
    ASSERT_TRUE(ModuleKindOf(module, &kind));
    switch (kind) {
      case ModuleKind::kLibrary: container->ShowLibraryLayout(); break;
      case ModuleKind::kData: container->ShowDataLayout(); break;
      case ModuleKind::kInternet: container->ShowInternetLayout(); break;
      case ModuleKind::kCapture: container->ShowDeviceLayout(); break;
    }
  }
  CModulePane* Pane(ModulePaneId id) { return container->GetPane(id); }

  CFrameHostState host;
  RecordingFactory factory;
  std::unique_ptr<CWuiPackage> package;
  CWindow parent;
  std::unique_ptr<CModuleContainer> container;
};

TEST_F(ModuleContainerTest, LibraryPanesExistFromCreationAndStartHidden) {
  CModulePane* left = Pane(ModulePaneId::kLibraryLeft);
  CModulePane* right = Pane(ModulePaneId::kLibraryRight);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_FALSE(left->IsWindowVisible());
  EXPECT_FALSE(right->IsWindowVisible());
  // The six panes of the other three kinds must not exist yet: GetPane reports null for them and
  // does not create them.
  for (ModulePaneId id : {ModulePaneId::kDataLeft, ModulePaneId::kDataRight, ModulePaneId::kInternetLeft,
                          ModulePaneId::kInternetRight, ModulePaneId::kCaptureLeft, ModulePaneId::kCaptureRight}) {
    EXPECT_EQ(Pane(id), nullptr);
  }
  // The bar lies between the left pane and the right pane.
  const RECT bar = RectIn(container->GetSplitWnd());
  EXPECT_EQ(RectIn(left).left, 0);
  EXPECT_EQ(RectIn(left).right, bar.left);
  EXPECT_EQ(RectIn(right).left, bar.right);
  // Both panes fill the container's height, the right one reaches its
  // right edge.
  RECT client{};
  container->GetClientRect(&client);
  EXPECT_EQ(RectIn(right).right, client.right);
  EXPECT_EQ(RectIn(left).Height(), client.Height());
  EXPECT_EQ(RectIn(right).Height(), client.Height());
  EXPECT_EQ(bar.Height(), client.Height());
  EXPECT_EQ(container->GetSplitWnd()->GetFirstPane(), left);
  EXPECT_EQ(container->GetSplitWnd()->GetSecondPane(), right);

  // A container made larger than the design: its panes fill it as well,
  // and keep their design sizes as the bar's minimums.
  CModuleContainer large(package.get(), host, factory);
  // 988 x 544, which is 200 wider and 200 higher than the fixture's container.
  const RECT rect{6, 106, 994, 650};
  ASSERT_TRUE(large.Create(&parent, WS_CHILD | WS_VISIBLE, &rect));
  CModulePane* largeLeft = large.GetPane(ModulePaneId::kLibraryLeft);
  CModulePane* largeRight = large.GetPane(ModulePaneId::kLibraryRight);
  ASSERT_NE(largeRight, nullptr);
  // The left pane keeps the width it has in the small container, so the right pane starts at the
  // same place and takes all of the extra 200 in width.
  EXPECT_EQ(RectIn(largeLeft), (RECT{0, 0, RectIn(left).Width(), 544}));
  EXPECT_EQ(RectIn(largeRight), (RECT{RectIn(right).left, 0, 988, 544}));
  // The second pane's minimum is compared with its width in the small container, not with its
  // present, larger width.
  EXPECT_EQ(large.GetSplitWnd()->GetMinimum(FALSE), RectIn(right).Width());
}

TEST_F(ModuleContainerTest, CreationFailsWithoutTheSplitOrMarginGroups) {
  // A section without those groups: the progress window's or any other.
  CWuiPackage other("Split2");
  // The package itself opens, so the refusal below comes from the container's Create and not from
  // a missing skin section.
  ASSERT_EQ(other.Open(), 1);
  CModuleContainer bare(&other, host, factory);
  const RECT rect{0, 0, 400, 300};
  EXPECT_FALSE(bare.Create(&parent, WS_CHILD | WS_VISIBLE, &rect));
}

TEST_F(ModuleContainerTest, FirstVisitToAModuleCreatesItsPanesAndShowsBoth) {
  // A library layout comes first so that the change to Data has visible panes to put away.
  Show(kModulePhoto);
  Show(kModuleData);
  EXPECT_EQ(factory.created[ModulePaneId::kDataLeft], 1);
  CModulePane* left = Pane(ModulePaneId::kDataLeft);
  CModulePane* right = Pane(ModulePaneId::kDataRight);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(Shown(left));
  EXPECT_TRUE(Shown(right));
  EXPECT_TRUE(Shown(container->GetSplitWnd()));
  // One library pane is checked for being hidden and the other for being disabled, the two halves
  // of what Shown asks for.
  EXPECT_FALSE(Pane(ModulePaneId::kLibraryLeft)->IsWindowVisible());
  EXPECT_FALSE(Pane(ModulePaneId::kLibraryRight)->IsWindowEnabled());
  EXPECT_EQ(container->GetSplitWnd()->GetFirstPane(), left);
  EXPECT_EQ(container->GetSplitWnd()->GetSecondPane(), right);
  // Panes take the places of the panes they replace.
  EXPECT_EQ(RectIn(right).left, RectIn(container->GetSplitWnd()).right);

  // A second visit makes nothing new.
  Show(kModuleVideo);
  // Going through a library module makes this a real return to Data. The creation counts stay at 1
  // because the hidden panes were kept.
  Show(kModuleData);
  EXPECT_EQ(factory.created[ModulePaneId::kDataLeft], 1);
  EXPECT_EQ(factory.created[ModulePaneId::kDataRight], 1);
}

TEST_F(ModuleContainerTest, LibraryModulesShareOneLeftPaneFlagAndDataHasItsOwn) {
  Show(kModulePhoto);
  container->ShowLeftPane(FALSE);
  EXPECT_FALSE(container->IsLeftPaneShown());
  // These pointers are used through all the module changes below, which relies on the panes being
  // kept and not made again.
  CModulePane* left = Pane(ModulePaneId::kLibraryLeft);
  CModulePane* media = Pane(ModulePaneId::kLibraryRight);
  EXPECT_FALSE(left->IsWindowVisible());
  // With the left pane hidden the media pane also takes the bar's place and starts at the
  // container's left edge.
  EXPECT_EQ(RectIn(media).left, 0);
  EXPECT_EQ(factory.logs[ModulePaneId::kLibraryRight].showLeftButton, 1);
  // The placeholder media pane shows its ShowLeft button.
  auto* placeholder = dynamic_cast<CPlaceholderPane*>(media);
  ASSERT_NE(placeholder, nullptr);
  ASSERT_NE(placeholder->GetShowLeftButton(), nullptr);
  EXPECT_TRUE(placeholder->GetShowLeftButton()->IsWindowVisible());

  // Photo and Video are both library modules, so the flag cleared in Photo is still cleared here.
  Show(kModuleVideo);
  EXPECT_FALSE(container->IsLeftPaneShown());
  EXPECT_FALSE(left->IsWindowVisible());
  EXPECT_FALSE(container->GetSplitWnd()->IsWindowVisible());
  EXPECT_TRUE(Shown(media));
  RECT client{};
  container->GetClientRect(&client);
  // Neither the left pane nor the bar takes any room now, so the media pane is as wide as the
  // whole client area.
  EXPECT_EQ(RectIn(media).Width(), client.Width());

  // Data was never told to hide its left pane, so its own flag still holds the initial TRUE.
  Show(kModuleData);
  EXPECT_TRUE(container->IsLeftPaneShown());
  EXPECT_TRUE(Shown(Pane(ModulePaneId::kDataLeft)));

  // Back in the library the flag still hides the left pane; showing it
  // again puts the media pane right of the bar.
  Show(kModuleMusic);
  EXPECT_FALSE(left->IsWindowVisible());
  container->ShowLeftPane(TRUE);
  EXPECT_TRUE(container->IsLeftPaneShown());
  EXPECT_TRUE(Shown(left));
  EXPECT_EQ(RectIn(media).left, RectIn(container->GetSplitWnd()).right);
  EXPECT_FALSE(placeholder->GetShowLeftButton()->IsWindowVisible());
  // Hiding and showing the library's left pane has left Data's flag as it was.
  EXPECT_TRUE(container->GetLeftPaneFlag(ModuleKind::kData));
}

TEST_F(ModuleContainerTest, LeavingCaptureStopsItsDevicesAndReturningResumesThem) {
  Show(kModuleCapture);
  ASSERT_NE(Pane(ModulePaneId::kCaptureRight), nullptr);
  // The showing that creates the pane does not count as showing it again, so there is nothing to
  // resume yet.
  EXPECT_EQ(factory.logs[ModulePaneId::kCaptureRight].shownAgain, 0);
  Show(kModuleMusic);
  EXPECT_EQ(factory.logs[ModulePaneId::kCaptureRight].stopAllDevices, 1);
  EXPECT_FALSE(Pane(ModulePaneId::kCaptureRight)->IsWindowVisible());
  Show(kModuleCapture);
  EXPECT_EQ(factory.logs[ModulePaneId::kCaptureRight].shownAgain, 1);
  // Still 1: the devices are stopped on the way out of Capture, not on the way in.
  EXPECT_EQ(factory.logs[ModulePaneId::kCaptureRight].stopAllDevices, 1);

  // The Internet right pane reloads on later visits only.
  Show(kModuleInternet);
  EXPECT_EQ(factory.logs[ModulePaneId::kInternetRight].shownAgain, 0);
  // Internet is already the current module here. Laying it out once more counts as a later visit
  // even with no other module in between.
  Show(kModuleInternet);
  EXPECT_EQ(factory.logs[ModulePaneId::kInternetRight].shownAgain, 1);
}

TEST_F(ModuleContainerTest, ShowLeftButtonOfARightPaneAsksForTheLeftPane) {
  int asked = 0;
  container->SetShowLeftHandler([&] { ++asked; });
  Show(kModuleData);
  container->ShowLeftPane(FALSE);
  auto* right = dynamic_cast<CPlaceholderPane*>(Pane(ModulePaneId::kDataRight));
  ASSERT_NE(right, nullptr);
  ASSERT_NE(right->GetShowLeftButton(), nullptr);
  // The click is sent to the pane as a button reports it, with the command in the low word and the
  // notification in the high word. It has to travel from the pane through the container to the
  // handler, exactly once.
  right->SendMessage(WM_COMMAND, MAKEWPARAM(kShowLeftCommand, BN_CLICKED), 0);
  EXPECT_EQ(asked, 1);
}

TEST_F(ModuleContainerTest, ModulesOutsideTheTableChangeNothing) {
  // This module has no kind and so no flag of its own: the left pane reads as shown, and the
  // request to hide it must not fall through to the library's flag.
  host.SetCurrentModule(kModuleNone);
  EXPECT_TRUE(container->IsLeftPaneShown());
  container->ShowLeftPane(FALSE);
  EXPECT_TRUE(container->GetLeftPaneFlag(ModuleKind::kLibrary));
  // A number without a kind is refused before the result is written, so the null pointer is
  // allowed here.
  EXPECT_FALSE(ModuleKindOf(7, nullptr));
}

TEST_F(ModuleContainerTest, ResizingTheContainerResizesTheShownPanes) {
  Show(kModulePhoto);
  const RECT before = RectIn(Pane(ModulePaneId::kLibraryRight));
  const int leftWidth = RectIn(Pane(ModulePaneId::kLibraryLeft)).Width();
  // The position stays and the size becomes 1188 x 544. The right pane takes the whole 400 of
  // extra width, the left pane keeps its width, and the height grows with the container.
  container->MoveWindow(6, 106, 788 + 400, 344 + 200, TRUE);
  const RECT after = RectIn(Pane(ModulePaneId::kLibraryRight));
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.Width(), before.Width() + 400);
  EXPECT_EQ(after.Height(), before.Height() + 200);
  EXPECT_EQ(RectIn(Pane(ModulePaneId::kLibraryLeft)).Width(), leftWidth);
}

}  // namespace
