// The list box: lines kept before and after the window exists, inserting
// and deleting, the selection of an extended and a single list, and the
// notice a selection by the user sends to the parent.

#include <gtest/gtest.h>

#include <QListWidget>

#include <vector>

#include "platform/ui/controls/list_box.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Keeps the wParam of each WM_COMMAND, with the control id in the low word and the notice code in
// the high word, and still passes the message on to CWindow.
class NoticeParent : public CWindow {
 public:
  std::vector<WPARAM> commands;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(wParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// The lines as the box itself reports them, to be compared with what the widget holds.
std::vector<std::string> Texts(const CListBox& box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box.GetCount(); ++i) texts.push_back(box.GetText(i));
  return texts;
}

// Reads the rows from the Qt widget. Without a QListWidget the result is empty, so the final
// emptiness check leans on the earlier ones that saw rows.
std::vector<std::string> Shown(CListBox& box) {
  std::vector<std::string> texts;
  auto* list = dynamic_cast<QListWidget*>(box.GetWidget());
  for (int i = 0; list != nullptr && i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
  return texts;
}

TEST(ListBoxTest, LinesAreInsertedAndDeletedBeforeAndAfterTheWindow) {
  NoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 200}));
  CListBox box;
  EXPECT_EQ(box.AddString("b"), 0);
  EXPECT_EQ(box.InsertString(0, "a"), 0);
  ASSERT_TRUE(box.Create(&parent, WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL, RECT{0, 0, 100, 100}, 1259));
  // Both lines were added before there was a widget, so creating the window must fill it from the
  // kept lines.
  EXPECT_EQ(Shown(box), (std::vector<std::string>{"a", "b"}));
  // -1 appends, while an index past the end is an error and adds nothing.
  EXPECT_EQ(box.InsertString(-1, "c"), 2);
  EXPECT_EQ(box.InsertString(5, "x"), LB_ERR);
  // Returns the number of lines left, not the index. With two left, index 2 is already out of
  // range.
  EXPECT_EQ(box.DeleteString(1), 2);
  EXPECT_EQ(box.DeleteString(2), LB_ERR);
  EXPECT_EQ(Texts(box), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Shown(box), Texts(box));
  EXPECT_EQ(box.GetText(7), "");
  box.ResetContent();
  EXPECT_EQ(box.GetCount(), 0);
  EXPECT_TRUE(Shown(box).empty());
}

TEST(ListBoxTest, SelectionOfExtendedAndSingleLists) {
  NoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 200}));
  struct Case {
    DWORD style;
    std::vector<int> selected;
  };
  for (const Case& c : {Case{LBS_EXTENDEDSEL, {1, 3}}, Case{0, {3}}}) {
    CListBox box;
    ASSERT_TRUE(box.Create(&parent, WS_CHILD | WS_VISIBLE | c.style, RECT{0, 0, 100, 100}, 7));
    for (const char* text : {"a", "b", "c", "d"}) box.AddString(text);
    EXPECT_EQ(box.SetSel(1, true), 0);
    EXPECT_EQ(box.SetSel(3, true), 0);
    // One past the last of four lines; the refusal must leave the selection as it was.
    EXPECT_EQ(box.SetSel(4, true), LB_ERR);
    EXPECT_EQ(box.GetSelItems(), c.selected);
    EXPECT_EQ(box.GetSelCount(), static_cast<int>(c.selected.size()));
    auto* list = dynamic_cast<QListWidget*>(box.GetWidget());
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(list->item(row)->isSelected(), box.GetSel(row)) << row;
    // -1 addresses all lines at once, here to deselect them.
    box.SetSel(-1, false);
    EXPECT_EQ(box.GetSelCount(), 0);
  }
}

TEST(ListBoxTest, ASelectionByTheUserIsToldToTheParentWithNotify) {
  NoticeParent parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 200}));
  // DWORD{0} rather than 0, because the braced list needs one common type.
  for (const DWORD notify : {LBS_NOTIFY, DWORD{0}}) {
    parent.commands.clear();
    CListBox box;
    ASSERT_TRUE(box.Create(&parent, WS_CHILD | WS_VISIBLE | LBS_EXTENDEDSEL | notify, RECT{0, 0, 100, 100}, 1259));
    for (const char* text : {"a", "b", "c"}) box.AddString(text);
    // A selection made by code sends no notice, even with LBS_NOTIFY.
    box.SetSel(0, true);
    EXPECT_TRUE(parent.commands.empty());
    auto* list = dynamic_cast<QListWidget*>(box.GetWidget());
    ASSERT_NE(list, nullptr);
    list->item(2)->setSelected(true);
    EXPECT_EQ(box.GetSelItems(), (std::vector<int>{0, 2}));
    if (notify != 0) {
      // Checked without running the event loop, so the notice must arrive during setSelected.
      ASSERT_EQ(parent.commands.size(), 1u);
      EXPECT_EQ(parent.commands[0], MAKEWPARAM(1259, LBN_SELCHANGE));
    } else {
      EXPECT_TRUE(parent.commands.empty());
    }
  }
}

}  // namespace
