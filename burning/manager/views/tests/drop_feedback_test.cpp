// The drop cursors of the burn views: the two pictures read from the
// packed default skin, and what the user sees and gets while dragging rows
// of the data file list and folders of the folder tree: the cursor shown
// over each kind of place (file row, folder row, selected folder, empty
// list, the tree's root, a tree folder, the tree's blank area) and where
// the dragged nodes end up on release.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "burning/burn_services.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/manager/views/directory_tree.h"
#include "burning/manager/views/drag_image.h"
#include "burning/manager/views/drop_cursor.h"
#include "burning/project/burn_node.h"
#include "burning/project/burn_project.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "skin/package/wui_package.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;

namespace {

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y); }

// Red dominates in the refusing sign, blue in the allowing one.
bool IsReddish(QRgb c) { return qAlpha(c) > 200 && qRed(c) > 150 && qBlue(c) < 100 && qGreen(c) < 100; }
bool IsBluish(QRgb c) { return qAlpha(c) > 200 && qBlue(c) > 150 && qRed(c) < 100; }

// The cursor the application shows now (null image: the plain one).
QImage ShownCursor() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  if (!cursor || cursor->shape() != Qt::BitmapCursor) return {};
  return cursor->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

class DropFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinFolder(CORVALA_UI_DIR);
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 700, 400}));
    ASSERT_TRUE(tree.Create(&parent, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 200, 400}, IDC_DIRECTORY_TREE));
    ASSERT_TRUE(view.Create(&parent, WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{200, 0, 700, 400}, IDC_DATA_CD_VIEW));
    view.InitView();
    project.SetKind(kBurnKindData, "");
    view.SetProject(&project);
    view.SetProjectCode(37);
    view.SetFolderTree(&tree);
    tree.SetProject(&project);
    tree.SetProjectCode(37);
    tree.SetFileView(&view);
    root = project.GetRootNode();
    dir = corvala::testing::MakeTempDir("drop_feedback");
    a = Folder(root, "A");
    b = Folder(root, "B");
    {
      std::ofstream(dir / "f.txt") << "f";
    }
    ASSERT_EQ(view.AddFiles(root, BuildDropFiles({(dir / "f.txt").string()})), 1);
    file = root->GetChild(root->GetChildCount() - 1);
    tree.ShowProjectTree(root, 0);
    tree.Expand(tree.GetRootNodeItem(), TVE_EXPAND);
    view.Fill(root);
    previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      messages.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override { SetMessageBoxHandler(previous); }

  CBurnNode* Folder(CBurnNode* under, const std::string& name) {
    CBurnNode* added = nullptr;
    EXPECT_EQ(project.NewFolder(under, name, &added), S_OK);
    return added;
  }
  int RowOf(const std::string& name) {
    for (int row = 0; row < view.GetItemCount(); ++row) {
      if (view.GetItemText(row, 0) == name) return row;
    }
    return -1;
  }
  HTREEITEM ItemOf(CBurnNode* node) { return tree.FindItemOfNode(node); }
  // Screen points of a row's middle, the list's empty area, a tree item's
  // label and the tree's blank area.
  POINT RowPoint(const std::string& name) {
    RECT rect{};
    EXPECT_TRUE(view.GetItemRect(RowOf(name), &rect));
    POINT point{40, (rect.top + rect.bottom) / 2};
    view.ClientToScreen(&point);
    return point;
  }
  POINT ListBlank() {
    POINT point{40, 380};
    view.ClientToScreen(&point);
    return point;
  }
  POINT TreePoint(HTREEITEM item) {
    RECT rect{};
    EXPECT_TRUE(tree.GetItemRect(item, &rect, TRUE));
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    tree.ClientToScreen(&point);
    return point;
  }
  POINT TreeBlank() {
    POINT point{100, 380};
    tree.ClientToScreen(&point);
    return point;
  }
  void TreeMouse(UINT message, POINT screen) {
    tree.ScreenToClient(&screen);
    tree.SendMessage(message, message == WM_MOUSEMOVE ? MK_LBUTTON : 0, MakePointLParam(screen.x, screen.y));
  }
  void ListMouse(UINT message, POINT screen, WPARAM keys) {
    view.ScreenToClient(&screen);
    view.SendMessage(message, keys, MakePointLParam(screen.x, screen.y));
  }
  void SelectRows(const std::vector<std::string>& names) {
    view.SetItemState(-1, 0, LVIS_SELECTED);
    for (const std::string& name : names) view.SetItemState(RowOf(name), LVIS_SELECTED, LVIS_SELECTED);
  }

  CWindow parent;
  CDirectoryTree tree;
  CDataCDView view;
  CBurnProject project;
  CBurnNode* root = nullptr;
  CBurnNode* a = nullptr;
  CBurnNode* b = nullptr;
  CBurnNode* file = nullptr;
  fs::path dir;
  std::vector<std::string> messages;
  MessageBoxHandler previous;
};

TEST(DropCursorPictureTest, BothCursorsComeFromThePackedSkin) {
  for (int resource : {kDropRefusedCursor, kDropAllowedCursor}) {
    SCOPED_TRACE(resource);
    const QImage image = LoadDropCursorImage(resource, CORVALA_UI_DIR);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    // The arrow's tip at the hot spot is dark; the far corner shows through.
    int darkest = 255;
    for (int x = 1; x <= 3; ++x) {
      if (qAlpha(Pixel(image, x, 8)) > 200) darkest = std::min(darkest, qGray(Pixel(image, x, 8)));
    }
    EXPECT_LT(darkest, 90);
    EXPECT_EQ(qAlpha(Pixel(image, 31, 0)), 0);
  }
  // The refusing sign's red ring, the allowing sign's blue cross.
  EXPECT_TRUE(IsReddish(Pixel(LoadDropCursorImage(kDropRefusedCursor, CORVALA_UI_DIR), 22, 15)));
  EXPECT_TRUE(IsBluish(Pixel(LoadDropCursorImage(kDropAllowedCursor, CORVALA_UI_DIR), 22, 22)));
  EXPECT_TRUE(LoadDropCursorImage(193, CORVALA_UI_DIR).isNull());
  EXPECT_TRUE(LoadDropCursorImage(kDropAllowedCursor, "/nonexistent-skin").isNull());
}

TEST_F(DropFeedbackTest, EachPlaceShowsItsCursorWhileDraggingFromTheListOrTheTree) {
  SelectRows({"B"});
  const HTREEITEM rootItem = tree.GetRootNodeItem();
  const HTREEITEM aItem = ItemOf(a);
  ASSERT_TRUE(rootItem && aItem);
  const struct {
    const char* place;
    POINT point;
    bool fromTree;
    int cursor;
    bool valid;
    bool inside;
  } cases[] = {
      {"file row", RowPoint("f.txt"), false, kDropRefusedCursor, false, true},
      {"folder row", RowPoint("A"), false, kDropAllowedCursor, true, true},
      {"tree blank, straight from the folder row", TreeBlank(), false, kDropRefusedCursor, false, false},
      {"selected folder row", RowPoint("B"), false, kDropRefusedCursor, false, true},
      {"list below the rows", ListBlank(), false, kDropRefusedCursor, false, true},
      {"list, folder from the tree", RowPoint("f.txt"), true, kDropAllowedCursor, true, true},
      {"tree root", TreePoint(rootItem), false, kDropRefusedCursor, true, false},
      {"tree folder", TreePoint(aItem), false, kDropAllowedCursor, true, false},
      {"tree blank", TreeBlank(), false, kDropRefusedCursor, false, false},
  };
  const QImage refused = Premultiplied(LoadDropCursorImage(kDropRefusedCursor));
  const QImage allowed = Premultiplied(LoadDropCursorImage(kDropAllowedCursor));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    view.UpdateDropTarget(c.point, c.fromTree);
    EXPECT_EQ(view.GetDropCursor(), c.cursor);
    EXPECT_EQ(view.IsDropValid(), c.valid);
    EXPECT_EQ(view.IsInsideList(), c.inside);
    // What the screen shows is the skin's picture, pixel for pixel.
    EXPECT_EQ(ShownCursor(), c.cursor == kDropAllowedCursor ? allowed : refused);
  }
  // Over a tree folder the item is highlighted as the drop target.
  view.UpdateDropTarget(TreePoint(aItem), false);
  EXPECT_EQ(view.GetTreeDropItem(), aItem);
  EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_DROPHILITE), aItem);
  // Back over a folder row: the tree's highlight goes, the row's comes.
  view.UpdateDropTarget(RowPoint("A"), false);
  EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_DROPHILITE), nullptr);
  EXPECT_EQ(view.GetDropItem(), RowOf("A"));
  view.MoveDraggedNodes(nullptr);  // nothing dragged: nothing moves
  EXPECT_EQ(view.GetDropCursor(), 0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DropFeedbackTest, ReleasingMovesIntoTheTargetAndTheCursorGoes) {
  // A file row dragged by the mouse onto folder row A.
  SelectRows({"f.txt"});
  ListMouse(WM_LBUTTONDOWN, RowPoint("f.txt"), MK_LBUTTON);
  ListMouse(WM_MOUSEMOVE, RowPoint("A"), MK_LBUTTON);
  ASSERT_TRUE(view.GetRunningDragImage());
  EXPECT_EQ(view.GetDropCursor(), kDropAllowedCursor);
  ListMouse(WM_LBUTTONUP, RowPoint("A"), 0);
  EXPECT_EQ(file->GetParent(), a);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Folder B dragged in the tree onto A's item, its label following the
  // mouse 15 pixels below and right of it.
  view.Fill(root);
  // A press on B's label and a move of a few pixels start the drag.
  POINT press = TreePoint(ItemOf(b));
  tree.ScreenToClient(&press);
  tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(press.x, press.y));
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(press.x + 8, press.y + 2));
  ASSERT_TRUE(tree.IsDraggingFolder());
  EXPECT_EQ(view.GetDropCursor(), kDropRefusedCursor);
  ASSERT_TRUE(tree.GetFolderDragImage());
  EXPECT_EQ(tree.GetFolderDragImage()->GetHotSpot(), (POINT{-15, -15}));
  // The label's text is drawn in black on the grey.
  bool ink = false;
  for (int y = 0; y < tree.GetFolderDragImage()->GetHeight() && !ink; ++y) {
    for (int x = 0; x < tree.GetFolderDragImage()->GetWidth() && !ink; ++x) {
      ink = tree.GetFolderDragImage()->GetPixel(x, y) == RGB(0, 0, 0);
    }
  }
  EXPECT_TRUE(ink);
  TreeMouse(WM_MOUSEMOVE, TreePoint(ItemOf(a)));
  EXPECT_EQ(view.GetDropCursor(), kDropAllowedCursor);
  EXPECT_EQ(tree.GetFolderDragImage()->GetPosition(), TreePoint(ItemOf(a)));
  TreeMouse(WM_LBUTTONUP, TreePoint(ItemOf(a)));
  EXPECT_FALSE(tree.IsDraggingFolder());
  EXPECT_FALSE(tree.GetFolderDragImage());
  EXPECT_EQ(b->GetParent(), a);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Onto the root item and the blank tree: refused, nothing moves.
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank);
    ASSERT_TRUE(tree.BeginFolderDrag(ItemOf(b)));
    const POINT target = blank ? TreeBlank() : TreePoint(tree.GetRootNodeItem());
    TreeMouse(WM_MOUSEMOVE, target);
    EXPECT_EQ(view.GetDropCursor(), kDropRefusedCursor);
    TreeMouse(WM_LBUTTONUP, target);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
  // The root is never dragged.
  EXPECT_FALSE(tree.BeginFolderDrag(tree.GetRootNodeItem()));
  EXPECT_TRUE(messages.empty());

  // The right button and Escape end a folder drag: its picture, the
  // highlight and the cursor go, nothing moves.
  for (UINT ender : {static_cast<UINT>(WM_RBUTTONDOWN), static_cast<UINT>(WM_KEYDOWN)}) {
    SCOPED_TRACE(ender);
    HTREEITEM dragged = ItemOf(file->GetParent() == a ? b : a);
    ASSERT_TRUE(tree.BeginFolderDrag(dragged));
    ASSERT_TRUE(tree.GetFolderDragImage());
    EXPECT_TRUE(tree.GetFolderDragImage()->IsShown());
    TreeMouse(WM_MOUSEMOVE, TreePoint(tree.GetRootNodeItem()));
    if (ender == WM_KEYDOWN) {
      tree.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      POINT at = TreePoint(tree.GetRootNodeItem());
      tree.ScreenToClient(&at);
      tree.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MakePointLParam(at.x, at.y));
    }
    EXPECT_FALSE(tree.IsDraggingFolder());
    EXPECT_FALSE(tree.GetFolderDragImage());
    EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_DROPHILITE), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(b->GetParent(), a);
  }

  // The right button cancels a list drag: nothing moves, the cursor goes.
  view.Fill(a);
  SelectRows({"f.txt"});
  ListMouse(WM_LBUTTONDOWN, RowPoint("f.txt"), MK_LBUTTON);
  ListMouse(WM_MOUSEMOVE, RowPoint("B"), MK_LBUTTON);
  EXPECT_EQ(view.GetDropCursor(), kDropAllowedCursor);
  ListMouse(WM_RBUTTONDOWN, RowPoint("B"), MK_RBUTTON);
  EXPECT_EQ(file->GetParent(), a);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
