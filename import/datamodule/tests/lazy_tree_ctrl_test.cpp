// The lazy tree: an item is filled on its first expansion only, the
// "Loading..." placeholder is never painted, top-level items stay open,
// the children flag after a load that found nothing, reloading on request,
// and the snapshot drawn while the children are filled.

#include "import/datamodule/lazy_tree_ctrl.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/controls/custom_draw.h"
#include "testing/ui/canvas.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Records every item the tree paints.
class PaintRecorder : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_CUSTOMDRAW && tree) {
      const auto* draw = reinterpret_cast<const NMTVCUSTOMDRAW*>(lParam);
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        painted.push_back(tree->GetItemText(reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec)));
      }
      return CDRF_DODEFAULT;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  CTreeCtrl* tree = nullptr;
  std::vector<std::string> painted;
};

// Children by the parent's text; each populate answers `answer`.
class ScriptedTree : public CLazyTreeCtrl {
 public:
  BOOL PopulateChildren(HTREEITEM item) override {
    ++populated[GetItemText(item)];
    placeholderSeen |= GetChildItem(item) != nullptr;
    snapshotDuringLoad |= HasBackgroundSnapshot();
    if (during) during(item);
    // A paint asked for now must not show anything: drawing is off.
    GetWidget()->repaint();
    for (const std::string& child : children[GetItemText(item)]) {
      const HTREEITEM inserted = InsertItem(child, item, TVI_LAST);
      SetItemChildren(inserted, 1);
      CountLoadedChild(1);
    }
    return answer;
  }
  // When the item has opened with the placeholder in it, a paint asked for
  // right away must show nothing of it.
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override {
    if (header->code == TVN_ITEMEXPANDED) {
      const HTREEITEM item = reinterpret_cast<const NMTREEVIEW*>(header)->itemNew.hItem;
      if (HTREEITEM child = GetChildItem(item); child && GetItemText(child) == GetPlaceholderText()) {
        ++placeholderRepaints;
        static_cast<QAbstractScrollArea*>(GetWidget())->viewport()->repaint();
      }
    }
    return CLazyTreeCtrl::OnNotifyReflect(header, result);
  }
  BOOL ShouldReloadChildren(HTREEITEM item) override {
    ++reloadAsked;
    return reload && GetItemText(item) == "A";
  }

  std::map<std::string, std::vector<std::string>> children;
  std::map<std::string, int> populated;
  std::function<void(HTREEITEM)> during;
  BOOL answer = TRUE;
  bool reload = false;
  int reloadAsked = 0;
  bool placeholderSeen = false;
  int placeholderRepaints = 0;
  bool snapshotDuringLoad = false;
};

class LazyTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 240}));
    ASSERT_TRUE(tree.Create(&parent, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, RECT{0, 0, 200, 200}));
    parent.tree = &tree;
    tree.SetItemHeight(20);
    tree.SetBkColor(RGB(255, 255, 255));
    top = tree.InsertItem("Top");
    tree.SetItemChildren(top, 1);
    tree.children["Top"] = {"A", "B"};
  }
  void TearDown() override { parent.DestroyWindow(); }

  bool PaintedLoading() const {
    for (const std::string& text : parent.painted) {
      if (text == tree.GetPlaceholderText()) return true;
    }
    return false;
  }

  PaintRecorder parent;
  ScriptedTree tree;
  HTREEITEM top = nullptr;
};

TEST_F(LazyTreeTest, FirstExpansionLoadsOnceWithoutEverPaintingThePlaceholder) {
  PumpPending();
  ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
  PumpPending();
  tree.GetWidget()->repaint();
  EXPECT_EQ(tree.populated["Top"], 1);
  EXPECT_FALSE(tree.placeholderSeen);  // gone before the children are filled
  EXPECT_EQ(tree.placeholderRepaints, 1);
  const HTREEITEM a = tree.GetChildItem(top);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tree.GetItemText(a), "A");
  EXPECT_EQ(tree.GetItemText(tree.GetNextSiblingItem(a)), "B");
  EXPECT_EQ(tree.GetLoadCount(), 2);
  EXPECT_FALSE(PaintedLoading());
  EXPECT_NE(std::find(parent.painted.begin(), parent.painted.end(), "A"), parent.painted.end());

  // Collapsing a deeper item is allowed; opening it again shows the
  // children it has without filling it again.
  tree.children["A"] = {"A1"};
  ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
  EXPECT_EQ(tree.populated["A"], 1);
  ASSERT_TRUE(tree.Expand(a, TVE_COLLAPSE));
  EXPECT_FALSE(tree.IsCollapsing());
  EXPECT_FALSE(tree.GetItemState(a, TVIS_EXPANDED));
  ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
  EXPECT_EQ(tree.populated["A"], 1);
  EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED));
  EXPECT_GE(tree.reloadAsked, 2);  // on the expansion and after the collapse
  EXPECT_FALSE(PaintedLoading());
}

TEST_F(LazyTreeTest, TopLevelItemsRefuseToCollapse) {
  ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
  EXPECT_FALSE(tree.Expand(top, TVE_COLLAPSE));
  EXPECT_TRUE(tree.GetItemState(top, TVIS_EXPANDED));
  // The refused collapse still marked the collapse as under way.
  EXPECT_TRUE(tree.IsCollapsing());
}

TEST_F(LazyTreeTest, ALoadThatFindsNothingKeepsOrLosesTheButtonByItsAnswer) {
  ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
  const HTREEITEM a = tree.GetChildItem(top);
  const HTREEITEM b = tree.GetNextSiblingItem(a);

  // TRUE with nothing found: the item loses its button.
  tree.answer = TRUE;
  tree.Expand(a, TVE_EXPAND);
  EXPECT_EQ(tree.GetItemChildren(a), 0);
  EXPECT_FALSE(tree.ItemHasChildren(a));

  // FALSE with nothing found (removable media): the item closes again,
  // keeps its button, and the next expansion tries again.
  tree.answer = FALSE;
  tree.Expand(b, TVE_EXPAND);
  EXPECT_FALSE(tree.GetItemState(b, TVIS_EXPANDED));
  EXPECT_TRUE(tree.ItemHasChildren(b));
  tree.children["B"] = {"disc"};
  tree.Expand(b, TVE_EXPAND);
  EXPECT_EQ(tree.populated["B"], 2);
  EXPECT_EQ(tree.GetItemText(tree.GetChildItem(b)), "disc");
  EXPECT_TRUE(tree.GetItemState(b, TVIS_EXPANDED));
  EXPECT_FALSE(PaintedLoading());
}

TEST_F(LazyTreeTest, AReloadEmptiesAndFillsTheItemAgain) {
  ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
  const HTREEITEM a = tree.GetChildItem(top);
  tree.children["A"] = {"old"};
  ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
  ASSERT_TRUE(tree.Expand(a, TVE_COLLAPSE));
  tree.reload = true;
  tree.children["A"] = {"new1", "new2"};
  ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
  EXPECT_EQ(tree.populated["A"], 2);
  const HTREEITEM first = tree.GetChildItem(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tree.GetItemText(first), "new1");
  EXPECT_EQ(tree.GetItemText(tree.GetNextSiblingItem(first)), "new2");
  EXPECT_EQ(tree.GetNextSiblingItem(tree.GetNextSiblingItem(first)), nullptr);
  EXPECT_FALSE(PaintedLoading());
}

TEST_F(LazyTreeTest, TheSnapshotOfTheTreeIsDrawnWhileTheChildrenAreFilled) {
  ASSERT_TRUE(tree.Expand(top, TVE_EXPAND));
  const HTREEITEM a = tree.GetChildItem(top);
  tree.children["A"] = {"x", "y"};
  Canvas before(200, 200, 32);
  tree.PrintClient(*before.dc);
  Canvas during(200, 200, 32);
  during.Clear(RGB(1, 2, 3));
  tree.during = [&](HTREEITEM) { tree.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(during.dc.get()), 0); };
  ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
  EXPECT_TRUE(tree.snapshotDuringLoad);
  EXPECT_FALSE(tree.HasBackgroundSnapshot());
  for (int y = 0; y < 200; y += 5) {
    for (int x = 0; x < 200; x += 5) {
      ASSERT_EQ(during.At(x, y), before.At(x, y)) << x << "," << y;
    }
  }
  // After the load the erase is the control's own again.
  Canvas after(200, 200, 32);
  after.Clear(RGB(1, 2, 3));
  tree.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(after.dc.get()), 0);
  EXPECT_NE(after.At(0, 0), before.At(0, 0));
}

}  // namespace
