// Drag and drop: the DROPFILES block (built, read, damaged), drop targets
// reached through Qt's drag events and through the test driver, the data
// they see, the effects they may answer, scrolling a tree while dragging,
// and DoDragDrop playing a driver's script.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/transfer/ole_drop_target.h"
#include "platform/ui/controls/tree_ctrl.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"

namespace {

std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  for (int v : values) bytes.push_back(static_cast<BYTE>(v));
  return bytes;
}

// Builds a block and reads it back through both readers: ParseDropFiles for the whole list and
// DragQueryFile for single entries. The paths include a space and non-ASCII bytes, which must come
// back unchanged.
TEST(DropFiles, BuildsAndReadsFileLists) {
  const std::vector<std::string> paths = {"/home/u/a.jpg", "/home/u/Fotos 2005/b.png", "/tmp/\xE5\x9B\xBE.jpg"};
  const std::vector<BYTE> block = BuildDropFiles(paths, POINT{12, 34});
  DROPFILES header;
  const auto read = ParseDropFiles(block, &header);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, paths);
  // The list starts right behind the header: 4 bytes of offset, 8 of point and two 4-byte flags
  // make 20.
  EXPECT_EQ(header.pFiles, 20u);
  EXPECT_EQ(header.pt.x, 12);
  EXPECT_EQ(header.pt.y, 34);
  EXPECT_FALSE(header.fWide);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFile(block, 0xFFFFFFFFu, nullptr), 3u);
  std::string second;
  // The result is the length in bytes without the terminating NUL.
  EXPECT_EQ(DragQueryFile(block, 1, &second), paths[1].size());
  EXPECT_EQ(second, paths[1]);
  // With 3 files the last index is 2, so index 3 yields 0.
  EXPECT_EQ(DragQueryFile(block, 3, &second), 0u);
  // No paths: an empty list that still reads.
  const auto none = ParseDropFiles(BuildDropFiles({}));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(DropFiles, ReadsWideListsAndRefusesDamagedBlocks) {
  // A wide list: "ab", "c".
  std::vector<BYTE> wide = Bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  // Each character is two bytes, low byte first: "ab" and its NUL take 6 bytes, "c" and its NUL
  // take 4, and the last two zeros are the empty string that ends the list.
  for (int v : std::initializer_list<int>{'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0, 0, 0}) wide.push_back(static_cast<BYTE>(v));
  const auto read = ParseDropFiles(wide);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, (std::vector<std::string>{"ab", "c"}));

  // The block ends in two NULs, one closing "/b" and one closing the list. Cutting one byte
  // removes the list's end, cutting two also leaves "/b" open.
  const std::vector<BYTE> good = BuildDropFiles({"/a", "/b"});
  struct Case {
    const char* what;
    std::vector<BYTE> block;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"header cut short", std::vector<BYTE>(good.begin(), good.begin() + 19)},
      {"list cut before its end", std::vector<BYTE>(good.begin(), good.end() - 2)},
      {"no terminating NUL", std::vector<BYTE>(good.begin(), good.end() - 1)},
  };
  std::vector<BYTE> offsetPast = good;
  // Sets the two low bytes of the list offset, which becomes 65535 in a block of a few dozen
  // bytes.
  offsetPast[0] = 0xFF;
  offsetPast[1] = 0xFF;
  cases.push_back({"offset past the end", offsetPast});
  std::vector<BYTE> offsetInside = good;
  // Offset 4 points into the 20-byte header itself.
  offsetInside[0] = 4;
  cases.push_back({"offset inside the header", offsetInside});
  // Three bytes less leave 9 of the 12 list bytes, so the cut falls inside the NUL that follows
  // "c".
  std::vector<BYTE> wideCut(wide.begin(), wide.end() - 3);
  cases.push_back({"wide list cut", wideCut});
  // Both readers must refuse the same blocks: no list from one, a count of 0 from the other.
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseDropFiles(c.block).has_value()) << c.what;
    EXPECT_EQ(DragQueryFile(c.block, 0xFFFFFFFFu, nullptr), 0u) << c.what;
  }
}

// A target that records its calls and answers from its settings.
class RecordingTarget : public COleDropTarget {
 public:
  // For "enter" and "over" `keys` is the key state; for "drop" it holds the effect handed to
  // OnDrop.
  struct Call {
    std::string what;
    POINT point{};
    DWORD keys = 0;
  };
  DWORD OnDragEnter(CWindow*, COleDataObject* data, DWORD keys, POINT point) override {
    calls.push_back({"enter", point, keys});
    formats = data->GetFormats();
    // A block that cannot be parsed leaves `files` as it was.
    if (data->IsDataAvailable(CF_HDROP)) files = ParseDropFiles(data->GetGlobalData(CF_HDROP)).value_or(files);
    // Reads up to the first NUL, so the text has to be NUL-terminated. The temporary vector lives
    // until the end of the statement, long enough for the copy into `text`.
    if (data->IsDataAvailable(CF_TEXT)) text = reinterpret_cast<const char*>(data->GetGlobalData(CF_TEXT).data());
    return enterAnswer;
  }
  DWORD OnDragOver(CWindow*, COleDataObject*, DWORD keys, POINT point) override {
    calls.push_back({"over", point, keys});
    // Accepts only points left of `acceptBelowX`, so a test can have one part of the window refuse
    // the drag.
    return point.x < acceptBelowX ? overAnswer : DROPEFFECT_NONE;
  }
  // OnDropEx is not overridden; its default of -1 is what sends a drop here.
  BOOL OnDrop(CWindow*, COleDataObject*, DWORD effect, POINT point) override {
    calls.push_back({"drop", point, effect});
    return dropAnswer;
  }
  void OnDragLeave(CWindow*) override { calls.push_back({"leave", {}, 0}); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(c.what);
    return names;
  }

  DWORD enterAnswer = DROPEFFECT_COPY;
  DWORD overAnswer = DROPEFFECT_MOVE | DROPEFFECT_COPY;
  int acceptBelowX = 1000;
  BOOL dropAnswer = TRUE;
  std::vector<Call> calls;
  std::vector<CLIPFORMAT> formats;
  std::vector<std::string> files;
  std::string text;
};

class DropTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200})); }
  void TearDown() override {
    // Revoked while the widget still exists, so that the filter and acceptDrops are taken off it.
    target.Revoke();
    window.DestroyWindow();
  }
  CWindow window;
  RecordingTarget target;
};

// Sends hand-made Qt events to the widget, so the path through the event filter is tested without
// a real drag.
TEST_F(DropTargetTest, QtDragEventsReachTheTargetWithTheirData) {
  ASSERT_TRUE(target.Register(&window));
  QWidget* widget = window.GetWidget();
  EXPECT_TRUE(widget->acceptDrops());
  QMimeData mime;
  // The middle URL is not a local file and must be missing from the file list the target reads.
  mime.setUrls({QUrl::fromLocalFile("/data/a.jpg"), QUrl("https://example.invalid/x"),
                QUrl::fromLocalFile("/data/b c.png")});
  mime.setText("hello");
  mime.setData("application/x-corvala-clipformat-corvalacollection", QByteArray());
  // Registered in mixed case, while the MIME type above carries the name in lower case; both must
  // lead to the same format number.
  const UINT collection = RegisterClipboardFormat("CorvalaCollection");

  QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(widget, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  ASSERT_EQ(target.calls.size(), 1u);
  EXPECT_EQ(target.calls[0].point.x, 10);
  EXPECT_EQ(target.calls[0].point.y, 20);
  EXPECT_EQ(target.calls[0].keys, static_cast<DWORD>(MK_LBUTTON | MK_CONTROL));
  // Files only from file URLs; the private format without bytes.
  EXPECT_EQ(target.files, (std::vector<std::string>{"/data/a.jpg", "/data/b c.png"}));
  EXPECT_EQ(target.text, "hello");
  EXPECT_EQ(target.formats, (std::vector<CLIPFORMAT>{CF_TEXT, CF_HDROP, static_cast<CLIPFORMAT>(collection)}));

  QDragMoveEvent move(QPoint(30, 40), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
  EXPECT_TRUE(move.isAccepted());
  // The target answers move and copy; the action shown is the first by precedence, which is move.
  EXPECT_EQ(move.dropAction(), Qt::MoveAction);
  target.acceptBelowX = 50;
  // x 60 is not below 50, so the target answers none and the event is ignored, but the drag stays
  // over the window.
  QDragMoveEvent refused(QPoint(60, 40), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &refused);
  EXPECT_FALSE(refused.isAccepted());
  QDropEvent drop(QPointF(35, 45), Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
  // Three "over" calls for two move events: the drop asks OnDragOver once more at its own point
  // before OnDrop runs.
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"enter", "over", "over", "over", "drop"}));
  EXPECT_FALSE(target.IsDragOver());
}

TEST_F(DropTargetTest, DriverPlaysStepsWithinTheAllowedEffects) {
  ASSERT_TRUE(target.Register(&window));
  CDragDropDriver driver;
  // Effects the source does not allow are dropped from every answer.
  EXPECT_EQ(driver.Enter(&window, {}, POINT{5, 5}, MK_LBUTTON, DROPEFFECT_MOVE), DROPEFFECT_NONE);
  // The refused enter did not end the drag. Here move and copy, masked with the allowed move,
  // leave move.
  EXPECT_EQ(driver.Over(POINT{6, 6}), DROPEFFECT_MOVE);
  EXPECT_EQ(driver.Drop(POINT{7, 7}), DROPEFFECT_MOVE);
  // Enter, over, the over asked by the drop itself, and the drop.
  ASSERT_EQ(target.calls.size(), 4u);
  EXPECT_EQ(target.calls[3].what, "drop");
  EXPECT_EQ(target.calls[3].keys, DROPEFFECT_MOVE);

  // A drop the target refuses has no effect; a drop where nothing would be
  // taken only leaves.
  target.calls.clear();
  target.dropAnswer = FALSE;
  driver.Enter(&window, {}, POINT{5, 5});
  EXPECT_EQ(driver.Drop(POINT{7, 7}), DROPEFFECT_NONE);
  target.calls.clear();
  // No x is below 0, so the drop's own OnDragOver call answers none and the drag ends with a leave
  // instead of OnDrop.
  target.acceptBelowX = 0;
  driver.Enter(&window, {}, POINT{5, 5});
  EXPECT_EQ(driver.Drop(POINT{7, 7}), DROPEFFECT_NONE);
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"enter", "over", "leave"}));

  // One target per window; a revoked one hears nothing.
  RecordingTarget other;
  EXPECT_FALSE(other.Register(&window));
  target.Revoke();
  target.calls.clear();
  EXPECT_EQ(driver.Enter(&window, {}, POINT{5, 5}), DROPEFFECT_NONE);
  EXPECT_TRUE(target.calls.empty());
  EXPECT_FALSE(window.GetWidget()->acceptDrops());
  // Succeeds now because Revoke removed the first target's entry for this window.
  EXPECT_TRUE(other.Register(&window));
  other.Revoke();
}

TEST_F(DropTargetTest, DoDragDropPlaysTheScriptWithTheSourcesData) {
  ASSERT_TRUE(target.Register(&window));
  CDragDropDriver driver;
  // The steps are set beforehand because DoDragDrop returns only when the whole drag is over.
  driver.SetScript({{CDragDropDriver::StepKind::kEnter, &window, {1, 1}, MK_LBUTTON},
                    {CDragDropDriver::StepKind::kOver, nullptr, {2, 2}, MK_LBUTTON},
                    {CDragDropDriver::StepKind::kDrop, nullptr, {3, 3}, 0}});
  COleDataSource source;
  source.CacheGlobalData(CF_HDROP, BuildDropFiles({"/x/y.jpg"}));
  const UINT collection = RegisterClipboardFormat("CorvalaCollection");
  source.CacheGlobalData(static_cast<CLIPFORMAT>(collection), {});
  // The target would prefer move, but the source allows only copy, so copy is what remains.
  EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY), DROPEFFECT_COPY);
  EXPECT_EQ(driver.GetDragCount(), 1);
  EXPECT_EQ(driver.GetLastAllowed(), DROPEFFECT_COPY);
  EXPECT_EQ(target.files, (std::vector<std::string>{"/x/y.jpg"}));
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"enter", "over", "over", "drop"}));
  // The name comes back in lower case although it was registered in mixed case.
  EXPECT_EQ(GetClipboardFormatName(collection), "corvalacollection");
  EXPECT_EQ(GetClipboardFormatName(12), "");

  // A script that never drops leaves the target and has no effect.
  target.calls.clear();
  // The script ends while the drag is over the window, so the target has to be told that it left.
  driver.SetScript({{CDragDropDriver::StepKind::kEnter, &window, {1, 1}, MK_LBUTTON}});
  EXPECT_EQ(COleDataSource().DoDragDrop(DROPEFFECT_MOVE), DROPEFFECT_NONE);
  EXPECT_EQ(target.Names(), (std::vector<std::string>{"enter", "leave"}));
}

TEST(DragScroll, ATreeScrollsNearItsEdgesOnlyWhenItCan) {
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(&parent, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 150, 100}));
  // 20 rows of 20 pixels need 400 pixels in a tree 100 pixels high, so there is room to scroll
  // down.
  tree.SetItemHeight(20);
  for (int i = 0; i < 20; ++i) tree.InsertItem("item " + std::to_string(i));
  PumpPending();
  RecordingTarget target;
  target.overAnswer = DROPEFFECT_MOVE;
  ASSERT_TRUE(target.Register(&tree));
  CDragDropDriver driver;
  driver.Enter(&tree, {}, POINT{50, 50});
  EXPECT_EQ(tree.GetScrollPos(SB_VERT), 0);
  // At the top nothing is above: no scroll.
  EXPECT_EQ(driver.Over(POINT{50, 3}), DROPEFFECT_MOVE);
  // y 95 lies within 11 pixels of the bottom edge at 100, and the tree moves by one row.
  EXPECT_EQ(driver.Over(POINT{50, 95}), DROPEFFECT_SCROLL | DROPEFFECT_MOVE);
  EXPECT_EQ(tree.GetScrollPos(SB_VERT), 1);
  // Now one row is hidden above, so y 3 scrolls up; Ctrl turns the effect that comes with the
  // scroll into copy.
  EXPECT_EQ(driver.Over(POINT{50, 3}, MK_LBUTTON | MK_CONTROL), DROPEFFECT_SCROLL | DROPEFFECT_COPY);
  EXPECT_EQ(tree.GetScrollPos(SB_VERT), 0);
  driver.Leave();
  parent.DestroyWindow();
}

}  // namespace
