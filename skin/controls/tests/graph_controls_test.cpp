// The skinned standard controls: the combo (items and values, owner-drawn
// and standard looks, hover states, the dropped list and its
// notifications, back pictures), the static text, the text box, the report
// list (cells, selection, check boxes, clicks and notifications) and the
// picture static (centring, shrinking, the loader).

#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "skin/pages/focus_manager.h"
#include "platform/ui/controls/edit.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/controls/graph_list_ctrl.h"
#include "skin/controls/graph_static.h"
#include "skin/controls/image_static.h"
#include "skin/controls/tests/control_test_support.h"
#include "skin/package/wui_package.h"
#include "testing/test_support.h"
#include "testing/ui/real_mouse.h"

namespace {

using namespace control_test;
namespace fs = std::filesystem;

constexpr COLORREF kButtonColours[3] = {RGB(0, 0, 200), RGB(0, 200, 0), RGB(200, 0, 0)};  // normal, highlight, down
constexpr int kButtonW = 14;
constexpr int kButtonH = 10;
constexpr COLORREF kCorner = RGB(255, 0, 255);

// Combo button pictures (and optionally back pictures) in a new folder.
fs::path WriteComboPictures(bool backs, bool allBacks) {
  const fs::path folder = corvala::testing::MakeTempDir("combo");
  const char* names[3] = {"cb_normal.UI", "cb_highlight.UI", "cb_down.UI"};
  for (int i = 0; i < 3; ++i) WriteFramedBmp(folder / names[i], kButtonW, kButtonH, kButtonColours[i], kCorner);
  if (backs) {
    WriteSolidBmp(folder / "cb_back_normal.UI", 60, 20, RGB(10, 10, 10));
    if (allBacks) {
      WriteSolidBmp(folder / "cb_back_highlight.UI", 60, 20, RGB(20, 20, 20));
      WriteSolidBmp(folder / "cb_back_down.UI", 60, 20, RGB(30, 30, 30));
    }
  }
  return folder;
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeTopWindow(m_page)); }
  void TearDown() override {
    GetGraphFocusManager().SetOwnerWindow(nullptr);
    SetImageStaticLoader({});
    SetCheckImageName("", "");
    m_page.DestroyWindow();
    PumpPending();
  }

  std::unique_ptr<CGraphCombo> MakeCombo(DWORD style, const fs::path& pictures = {}, int backFlag = 0) {
    auto combo = std::make_unique<CGraphCombo>();
    combo->SetBackFlag(backFlag);
    EXPECT_TRUE(combo->CreateAt(&m_page, WS_VISIBLE | CBS_DROPDOWNLIST | style, RECT{10, 10, 130, 32}, 77));
    if (!pictures.empty()) combo->LoadImages(pictures.string(), "cb");
    for (const char* text : {"one", "two", "three"}) combo->AddItem(nullptr, text);
    return combo;
  }

  RecordingWindow m_page;
};

// ---- combo -----------------------------------------------------------------------------------------------

TEST(GraphComboItems, ValuesIndexesAndTheSelectionBounds) {
  CGraphCombo combo;
  EXPECT_EQ(combo.AddItem(nullptr, "a"), 0);
  EXPECT_EQ(combo.AddItem(Solid(4, 4, RGB(1, 2, 3)), "c"), 1);
  EXPECT_EQ(combo.InsertItem(nullptr, "b", 1), 1);
  EXPECT_EQ(combo.InsertItem(nullptr, "z", 99), 3);  // past the end: appended
  EXPECT_EQ(combo.GetLBText(1), "b");
  EXPECT_EQ(combo.GetLBText(2), "c");
  // Every item starts with value 0; indexes without an item answer -1.
  EXPECT_EQ(combo.GetItemValue(2), 0);
  EXPECT_EQ(combo.SetItemValue(2, 4711), 2);
  EXPECT_EQ(combo.GetItemValue(2), 4711);
  for (int bad : {-1, 4, 100}) {
    EXPECT_EQ(combo.SetItemValue(bad, 1), -1) << bad;
    EXPECT_EQ(combo.GetItemValue(bad), -1) << bad;
  }
  // Selecting at the count (or beyond) is refused and keeps the selection.
  EXPECT_EQ(combo.SetCurSel(2), 2);
  EXPECT_EQ(combo.SetCurSel(combo.GetCount()), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), 2);
  // An insertion before the selection keeps the same item selected.
  combo.InsertItem(nullptr, "first", 0);
  EXPECT_EQ(combo.GetCurSel(), 3);
  EXPECT_EQ(combo.GetItemValue(3), 4711);
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);
  EXPECT_EQ(combo.GetCurSel(), -1);
}

TEST_F(ControlTest, ASortedComboPlacesAddedItemsByTextWithoutCase) {
  auto sorted = std::make_unique<CGraphCombo>();
  ASSERT_TRUE(sorted->CreateAt(&m_page, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, RECT{10, 10, 130, 32}, 79));
  for (const char* text : {"F: Vendor B", "d: vendor a", "E: Vendor C", "D: Vendor A"}) sorted->AddItem(nullptr, text);
  const std::vector<std::string> expected = {"d: vendor a", "D: Vendor A", "E: Vendor C", "F: Vendor B"};
  for (int i = 0; i < sorted->GetCount(); ++i) EXPECT_EQ(sorted->GetLBText(i), expected[static_cast<size_t>(i)]);
  // Without the style items stay in the order added; InsertItem never sorts.
  auto plain = MakeCombo(0);
  plain->ResetContent();
  for (const char* text : {"b", "a"}) plain->AddItem(nullptr, text);
  EXPECT_EQ(plain->GetLBText(0), "b");
  sorted->InsertItem(nullptr, "A first", 3);
  EXPECT_EQ(sorted->GetLBText(3), "A first");
}

TEST_F(ControlTest, AnEditableComboKeepsItsFieldsTextAsTheWindowText) {
  auto list = MakeCombo(CBS_OWNERDRAWFIXED);
  EXPECT_EQ(list->GetEdit(), nullptr);  // a drop-down list has no field
  auto combo = std::make_unique<CGraphCombo>();
  ASSERT_TRUE(combo->CreateAt(&m_page, WS_VISIBLE | CBS_DROPDOWN | CBS_OWNERDRAWFIXED, RECT{10, 40, 130, 62}, 78));
  for (const char* text : {"one", "two"}) combo->AddItem(nullptr, text);
  ASSERT_NE(combo->GetEdit(), nullptr);
  // Choosing an item puts its text in the field.
  combo->SetCurSel(1);
  EXPECT_EQ(combo->GetEdit()->GetText(), "two");
  EXPECT_EQ(combo->GetWindowText(), "two");
  // Typing changes the window text and tells the parent.
  m_page.messages.clear();
  combo->GetEdit()->SetText("mine");
  PumpPending();  // the field's change notice is posted
  EXPECT_EQ(combo->GetWindowText(), "mine");
  EXPECT_EQ(combo->GetCurSel(), 1);
  const auto commands = m_page.Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, MAKEWPARAM(78, CBN_EDITCHANGE));
  m_page.messages.clear();
  combo->SetEditText("set");
  PumpPending();
  EXPECT_EQ(combo->GetEdit()->GetText(), "set");
  EXPECT_EQ(combo->GetWindowText(), "set");
  EXPECT_TRUE(m_page.Of(WM_COMMAND).empty());  // set by the program: no notice
}

TEST_F(ControlTest, AnOwnerDrawnComboDrawsItsPicturesAStandardOneDoesNot) {
  const fs::path pictures = WriteComboPictures(false, false);
  auto drawn = MakeCombo(CBS_OWNERDRAWFIXED, pictures);
  auto plain = MakeCombo(0, pictures);
  EXPECT_FALSE(drawn->IsSystemLook());
  EXPECT_TRUE(plain->IsSystemLook());
  EXPECT_EQ(drawn->GetButtonSize().cx, kButtonW);

  // The button picture at x = right - width - 2, centred between top + 1 and
  // bottom - 1; the frame in the frame colour; the field in the background.
  const QImage skinned = Shot(*drawn);
  const int x = 120 - kButtonW - 2 + 3;
  const int y = 1 + (20 - kButtonH) / 2 + 3;
  EXPECT_EQ(Pixel(skinned, x, y), Rgb(kButtonColours[0]));
  // The pictures' corner colour was replaced by the background colour.
  EXPECT_EQ(Pixel(skinned, 120 - kButtonW - 2, 1 + (20 - kButtonH) / 2), Rgb(kComboBackColour));
  EXPECT_EQ(Pixel(skinned, 0, 5), Rgb(kComboFrameColour));
  EXPECT_EQ(Pixel(skinned, 50, 3), Rgb(kComboBackColour));

  const QImage standard = Shot(*plain);
  EXPECT_NE(Pixel(standard, x, y), Rgb(kButtonColours[0]));
  EXPECT_EQ(Pixel(standard, 50, 3), Rgb(GetSysColor(COLOR_WINDOW)));
}

TEST_F(ControlTest, ComboHoverStatesFollowTheMouse) {
  auto combo = MakeCombo(CBS_OWNERDRAWFIXED, WriteComboPictures(false, false));
  const QPoint inside(30, 10);
  struct Step {
    const char* what;
    std::function<void()> act;
    int hover;
    COLORREF shown;
  };
  const std::vector<Step> steps = {
      {"move", [&] { Move(*combo, inside); }, kComboHighlight, kButtonColours[1]},
      {"press", [&] { Press(*combo, inside); }, kComboDown, kButtonColours[2]},
      {"move while down", [&] { Move(*combo, inside, Qt::LeftButton); }, kComboDown, kButtonColours[2]},
      {"release", [&] { Release(*combo, inside); }, kComboNormal, kButtonColours[0]},
      {"move again", [&] { Move(*combo, inside); }, kComboHighlight, kButtonColours[1]},
      {"leave", [&] { Leave(*combo); }, kComboNormal, kButtonColours[0]},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(combo->GetHoverState(), step.hover);
    EXPECT_EQ(Pixel(Shot(*combo), 120 - kButtonW + 2, 11), Rgb(step.shown));
  }
}

// A user's click, given as window-system input: the press on the field
// drops the list (its release does not close it), a click on a row of the
// list chooses that row, and a press outside a dropped list closes it.
TEST_F(ControlTest, ARealClickDropsTheListAndChoosesARow) {
  for (const DWORD style : {DWORD{CBS_OWNERDRAWFIXED}, DWORD{0}}) {
    SCOPED_TRACE(style);
    auto combo = MakeCombo(style);
    combo->SetCurSel(0);
    m_page.messages.clear();
    ASSERT_TRUE(ClickWidgetCentre(*combo->GetWidget()));
    PumpPending();
    ASSERT_TRUE(combo->GetDroppedState());
    CWindow* list = combo->GetDroppedList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->GetWidget()->isVisible());
    ASSERT_TRUE(ClickWidgetAt(*list->GetWidget(), QPoint(20, 1 + 2 * kComboItemHeight + 5)));
    PumpPending();
    EXPECT_FALSE(combo->GetDroppedState());
    EXPECT_EQ(combo->GetCurSel(), 2);
    std::vector<UINT> codes;
    for (const Msg& m : m_page.Of(WM_COMMAND)) codes.push_back(HIWORD(m.wParam));
    EXPECT_EQ(codes, (std::vector<UINT>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE, CBN_SELENDOK}));

    // Dropped again, a press on the page outside it closes it unchosen.
    ASSERT_TRUE(ClickWidgetCentre(*combo->GetWidget()));
    PumpPending();
    ASSERT_TRUE(combo->GetDroppedState());
    ASSERT_TRUE(ClickWidgetAt(*m_page.GetWidget(), QPoint(200, 150)));
    PumpPending();
    EXPECT_FALSE(combo->GetDroppedState());
    EXPECT_EQ(combo->GetCurSel(), 2);
  }
}

TEST_F(ControlTest, TheDroppedListChoosesAnItemAndTellsTheParent) {
  auto combo = MakeCombo(CBS_OWNERDRAWFIXED);
  combo->SetCurSel(0);
  Click(*combo, QPoint(30, 10));
  ASSERT_TRUE(combo->GetDroppedState());
  CWindow* list = combo->GetDroppedList();
  ASSERT_NE(list, nullptr);
  RECT box;
  list->GetWindowRect(&box);
  RECT comboBox;
  combo->GetWindowRect(&comboBox);
  EXPECT_EQ(box.top, comboBox.bottom);
  EXPECT_EQ(box.Height(), 3 * kComboItemHeight + 2);

  // The row under the pointer shows in the selection colour.
  Move(*list, QPoint(20, 1 + 2 * kComboItemHeight + 5));
  EXPECT_EQ(Pixel(Shot(*list), 3, 1 + 2 * kComboItemHeight + 3), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
  Click(*list, QPoint(20, 1 + 2 * kComboItemHeight + 5));
  EXPECT_FALSE(combo->GetDroppedState());
  EXPECT_EQ(combo->GetCurSel(), 2);

  const auto commands = m_page.Of(WM_COMMAND);
  std::vector<UINT> codes;
  for (const Msg& m : commands) {
    EXPECT_EQ(LOWORD(m.wParam), 77u);
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(combo->GetSafeHwnd()));
    codes.push_back(HIWORD(m.wParam));
  }
  EXPECT_EQ(codes, (std::vector<UINT>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE, CBN_SELENDOK}));

  // Keys: Up and Down move the selection (and notify), at the ends nothing.
  m_page.messages.clear();
  Key(*combo, Qt::Key_Down);  // already the last
  Key(*combo, Qt::Key_Up);
  EXPECT_EQ(combo->GetCurSel(), 1);
  ASSERT_EQ(m_page.Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(HIWORD(m_page.Of(WM_COMMAND)[0].wParam), CBN_SELCHANGE);
  // F4 drops, Escape closes without a choice.
  Key(*combo, Qt::Key_F4);
  EXPECT_TRUE(combo->GetDroppedState());
  Key(*combo, Qt::Key_Escape);
  EXPECT_FALSE(combo->GetDroppedState());
  EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(ControlTest, ComboBackPicturesStretchToTheWidthAndFallBackToNormal) {
  auto combo = MakeCombo(CBS_OWNERDRAWFIXED, WriteComboPictures(true, false), 1);
  // The missing highlight and down backs are copies of the normal one.
  for (int hover : {kComboNormal, kComboHighlight, kComboDown}) {
    ASSERT_NE(combo->GetBackPicture(hover), nullptr) << hover;
    EXPECT_EQ(combo->GetBackPicture(hover)->GetWidth(), 120 - kButtonW) << hover;
  }
  EXPECT_EQ(Pixel(Shot(*combo), 100, 2), Rgb(RGB(10, 10, 10)));
  EXPECT_EQ(Pixel(Shot(*combo), 120 - kButtonW + 2, 2), Rgb(kButtonColours[0]));
  EXPECT_EQ(Pixel(Shot(*combo), 120 - kButtonW, 0), Rgb(kCorner));  // not keyed with backs
  combo->MoveWindow(10, 10, 200, 22);
  EXPECT_EQ(combo->GetBackPicture(kComboNormal)->GetWidth(), 200 - kButtonW);
}

TEST_F(ControlTest, ComboDroppedWidthAndTheFocusRing) {
  auto combo = MakeCombo(CBS_OWNERDRAWFIXED);
  combo->SetDroppedWidth("");
  const int empty = combo->GetDroppedWidth();
  EXPECT_GE(empty, 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL));
  combo->SetDroppedWidth("A much longer text than the combo");
  EXPECT_GT(combo->GetDroppedWidth(), empty + 100);

  RecordingWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  Key(*combo, Qt::Key_Tab);
  EXPECT_TRUE(owner.messages.empty());
  GetGraphFocusManager().SetOwnerWindow(owner.GetSafeHwnd());
  Key(*combo, Qt::Key_Tab);
  ASSERT_EQ(owner.Of(WM_FOCUS_RING).size(), 1u);
  EXPECT_EQ(owner.Of(WM_FOCUS_RING)[0].wParam, VK_TAB);
  EXPECT_EQ(owner.Of(WM_FOCUS_RING)[0].lParam, reinterpret_cast<LPARAM>(static_cast<CWindow*>(combo.get())));
}

// ---- static and edit ---------------------------------------------------------------------------------------

TEST_F(ControlTest, StaticTextDrawsItsColoursAndKeepsItsFlags) {
  CGraphStatic text;
  ASSERT_TRUE(text.CreateAt(&m_page, RECT{10, 50, 110, 70}));
  EXPECT_EQ(text.GetDlgCtrlID(), kGraphStaticId);
  EXPECT_EQ(text.GetStyle() & 0xFF, SS_OWNERDRAW);
  EXPECT_EQ(text.GetDrawFlags(), DT_VCENTER | DT_WORDBREAK | DT_PATH_ELLIPSIS);
  EXPECT_EQ(text.GetLogFont().lfHeight, -12);
  EXPECT_EQ(Pixel(Shot(text), 50, 10), Rgb(GetSysColor(COLOR_BTNFACE)));

  text.SetColors(RGB(255, 0, 0), RGB(0, 0, 64));
  text.SetText("WWWWWWWWWW", 0);  // 0 keeps the flags
  EXPECT_EQ(text.GetDrawFlags(), DT_VCENTER | DT_WORDBREAK | DT_PATH_ELLIPSIS);
  text.SetText("WWWWWWWWWW", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(text.GetDrawFlags(), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const QImage shot = Shot(text);
  EXPECT_EQ(Pixel(shot, 1, 1), Rgb(RGB(0, 0, 64)));
  int red = 0;
  for (int x = 0; x < shot.width(); ++x) {
    for (int y = 0; y < shot.height(); ++y) red += qRed(shot.pixel(x, y)) > 200 && qBlue(shot.pixel(x, y)) < 60;
  }
  EXPECT_GT(red, 10);
}

TEST_F(ControlTest, TheEditReportsItsTextTabAndFocus) {
  CGraphEdit edit;
  ASSERT_TRUE(edit.CreateAt(&m_page, WS_VISIBLE, RECT{10, 80, 160, 100}, 55));
  EXPECT_EQ(edit.GetHwnd(), edit.GetSafeHwnd());
  edit.SetFocus();
  PumpPending();
  KeyDown(edit, Qt::Key_H, Qt::NoModifier, "h");
  KeyDown(edit, Qt::Key_I, Qt::NoModifier, "i");
  EXPECT_EQ(edit.GetWindowText(), "hi");
  PumpUntil([&] { return m_page.Of(WM_COMMAND).size() >= 2; });
  const auto changes = m_page.Of(WM_COMMAND);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].wParam, MAKEWPARAM(55, EN_CHANGE));
  EXPECT_EQ(changes[0].lParam, reinterpret_cast<LPARAM>(edit.GetSafeHwnd()));

  edit.SetText("set");
  EXPECT_EQ(static_cast<QLineEdit*>(edit.GetWidget())->text(), QString("set"));
  EXPECT_EQ(edit.GetText(), "set");

  // Colours reach the box.
  edit.SetBkColor(RGB(0, 64, 0));
  EXPECT_EQ(Pixel(Shot(edit), 140, 10), Rgb(RGB(0, 64, 0)));

  // Tab goes to the focus manager's owner; taking the focus marks the box.
  RecordingWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CGraphFocusManager& manager = GetGraphFocusManager();
  manager.SetOwnerWindow(owner.GetSafeHwnd());
  manager.RegisterPage(&m_page, TRUE, 0);
  manager.AddControl(&m_page, &edit, &edit);
  KeyDown(edit, Qt::Key_Tab);
  ASSERT_EQ(owner.Of(WM_FOCUS_RING).size(), 1u);
  EXPECT_EQ(owner.Of(WM_FOCUS_RING)[0].wParam, VK_TAB);
  EXPECT_EQ(GetFocus(), &edit);  // Qt's own focus chain is not used
}

TEST_F(ControlTest, AMultiLineEditKeepsItsStyleLookAndTab) {
  CGraphEdit edit;
  ASSERT_TRUE(
      edit.CreateAt(&m_page, WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, RECT{10, 80, 160, 140}, 56));
  EXPECT_TRUE(edit.IsMultiLine());
  edit.SetFocus();
  PumpPending();
  KeyDown(edit, Qt::Key_H, Qt::NoModifier, "h");
  KeyDown(edit, Qt::Key_Return, Qt::NoModifier, "\r");
  KeyDown(edit, Qt::Key_I, Qt::NoModifier, "i");
  EXPECT_EQ(edit.GetText(), "h\r\ni");
  PumpUntil([&] { return m_page.Of(WM_COMMAND).size() >= 3; });
  EXPECT_EQ(m_page.Of(WM_COMMAND).size(), 3u);

  // The colours reach the box beside its scroll bar.
  edit.SetBkColor(RGB(0, 64, 0));
  EXPECT_EQ(Pixel(Shot(edit), 100, 50), Rgb(RGB(0, 64, 0)));

  // Tab still goes to the focus manager's owner, not into the text.
  RecordingWindow owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  CGraphFocusManager& manager = GetGraphFocusManager();
  manager.SetOwnerWindow(owner.GetSafeHwnd());
  manager.RegisterPage(&m_page, TRUE, 0);
  manager.AddControl(&m_page, &edit, &edit);
  KeyDown(edit, Qt::Key_Tab);
  EXPECT_EQ(owner.Of(WM_FOCUS_RING).size(), 1u);
  EXPECT_EQ(edit.GetText(), "h\r\ni");
}

// ---- list ------------------------------------------------------------------------------------------------------

class ClickList : public CGraphListCtrl {
 public:
  using CGraphListCtrl::CGraphListCtrl;
  std::vector<std::pair<int, int>> clicks;

 protected:
  void OnCellClick(int row, int column) override { clicks.emplace_back(row, column); }
};

TEST_F(ControlTest, ListCellsGrowTheRowsAndSelectionStaysInRange) {
  ClickList list;
  ASSERT_TRUE(list.CreateAt(&m_page, WS_VISIBLE, RECT{10, 110, 310, 260}, 88));
  EXPECT_EQ(list.GetStyle() & (LVS_REPORT | LVS_NOCOLUMNHEADER), LVS_REPORT | LVS_NOCOLUMNHEADER);
  EXPECT_EQ(list.AddColumn("Name", 100), 0);
  EXPECT_EQ(list.AddColumn("Size", 80, LVCFMT_RIGHT), 1);
  // Widths can be set again; a negative one is 0, a missing column none.
  EXPECT_TRUE(list.SetColumnWidth(1, 90));
  EXPECT_EQ(list.GetColumnWidth(1), 90);
  EXPECT_EQ(list.GetCellRect(0, 1).right - list.GetCellRect(0, 1).left, 90);
  EXPECT_TRUE(list.SetColumnWidth(1, -5));
  EXPECT_EQ(list.GetColumnWidth(1), 0);
  EXPECT_FALSE(list.SetColumnWidth(2, 10));
  EXPECT_FALSE(list.SetColumnWidth(-1, 10));
  list.SetColumnWidth(1, 80);
  EXPECT_FALSE(list.SetItemText(0, 2, "no such column"));
  EXPECT_FALSE(list.SetItemText(-1, 0, "no such row"));
  // Writing row 2 makes rows 0 to 2; cells not written stay empty.
  EXPECT_TRUE(list.SetItemText(2, 1, "12 KB"));
  EXPECT_TRUE(list.SetItemText(0, 0, "first"));
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItemText(2, 1), "12 KB");
  EXPECT_EQ(list.GetCell(1, 0), nullptr);
  EXPECT_EQ(list.GetItemText(0, 0), "first");
  // Texts are cut to 259 bytes.
  list.SetItemText(1, 0, std::string(400, 'x'));
  EXPECT_EQ(list.GetItemText(1, 0).size(), kListCellTextBytes);

  list.SelectItem(1);
  EXPECT_EQ(list.GetSelectedItem(), 1);
  EXPECT_EQ(list.GetFocusedItem(), 1);
  for (int bad : {-1, 3, 50}) {
    list.SelectItem(bad);  // nothing
    EXPECT_EQ(list.GetSelectedItem(), 1) << bad;
  }
  // The selected row is painted in the selection colour, others not.
  const int rowHeight = list.GetRowHeight();
  const QImage shot = Shot(list);
  EXPECT_EQ(Pixel(shot, 95, rowHeight + 2), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(Pixel(shot, 95, 2), Rgb(GetSysColor(COLOR_WINDOW)));

  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.GetSelectedItem(), -1);
  EXPECT_EQ(list.GetCell(0, 0), nullptr);
}

TEST_F(ControlTest, ListClicksNotifyAndCheckBoxesToggle) {
  ClickList list;
  ASSERT_TRUE(list.CreateAt(&m_page, WS_VISIBLE, RECT{10, 110, 310, 260}, 88));
  list.AddColumn("A", 100);
  list.AddColumn("B", 100);
  for (int row = 0; row < 4; ++row) list.SetItemText(row, 0, "row " + std::to_string(row));
  const int h = list.GetRowHeight();

  struct ClickCase {
    QPoint at;
    int row;
    int column;
  };
  const ClickCase cases[] = {{{150, 2 * h + 3}, 2, 1}, {{20, 3}, 0, 0}, {{50, 3 * h + 1}, 3, 0}};
  for (const ClickCase& c : cases) {
    Click(list, c.at);
    ASSERT_FALSE(list.clicks.empty());
    EXPECT_EQ(list.clicks.back(), std::make_pair(c.row, c.column));
    EXPECT_EQ(list.GetSelectedItem(), c.row);
  }
  // Below the rows: no cell click, selection kept.
  const size_t before = list.clicks.size();
  Click(list, QPoint(20, 5 * h + 2));
  EXPECT_EQ(list.clicks.size(), before);
  EXPECT_EQ(list.GetSelectedItem(), 3);

  // Double clicks: the row under the pointer, else the selected row.
  DoubleClick(list, QPoint(20, h + 2));
  DoubleClick(list, QPoint(20, 8 * h));
  list.NotifyParent(7, 9);
  PumpUntil([&] { return m_page.Of(WM_PREVIEW_NOTIFY).size() == 1; });
  const auto notes = m_page.Of(WM_LIST_NOTIFY);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].wParam, 1u);
  EXPECT_EQ(notes[1].wParam, 3u);
  EXPECT_EQ(notes[1].lParam, 0);
  ASSERT_EQ(m_page.Of(WM_PREVIEW_NOTIFY).size(), 1u);
  EXPECT_EQ(m_page.Of(WM_PREVIEW_NOTIFY)[0].wParam, 7u);
  EXPECT_EQ(m_page.Of(WM_PREVIEW_NOTIFY)[0].lParam, 9);

  // Check boxes: a click in the box toggles, Space toggles the focused row;
  // the checked box shows the check-mark picture.
  const fs::path folder = corvala::testing::MakeTempDir("check");
  WriteSolidBmp(folder / "listMenuChecked.UI", 8, 8, RGB(0, 160, 0));
  SetCheckImageName(folder.string(), "list");
  list.SetCheckBoxes(TRUE);
  Click(list, QPoint(6, 6));
  EXPECT_TRUE(list.GetCheck(0));
  Key(list, Qt::Key_Space);
  EXPECT_FALSE(list.GetCheck(0));
  Key(list, Qt::Key_Space);
  EXPECT_TRUE(list.GetCheck(0));
  const int side = list.GetCheckBoxSide();
  EXPECT_EQ(side, std::max(8 - 6, h - 6));
  const QImage shot = Shot(list);
  EXPECT_EQ(Pixel(shot, 4 + side / 2, 4 + side / 2), Rgb(RGB(0, 160, 0)));
  EXPECT_EQ(Pixel(shot, 3, 3 + side / 2), 0u);  // the black square
}

// ---- picture static ------------------------------------------------------------------------------------------

TEST_F(ControlTest, PictureStaticCentresSmallAndShrinksLargePictures) {
  CImageStatic picture;
  ASSERT_TRUE(picture.Create(&m_page, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 90}));
  picture.SetBkColor(RGB(0, 0, 80));
  const int frame = picture.GetFrameWidth();
  const RECT inner = picture.GetInnerRect();
  EXPECT_EQ(inner, (RECT{frame, frame, 100 - frame, 80 - frame}));
  // No picture: all background.
  EXPECT_EQ(Pixel(Shot(picture), 50, 40), Rgb(RGB(0, 0, 80)));

  // Smaller: centred in the inner area.
  picture.SetImage(Solid(20, 10, RGB(250, 0, 0)).release(), TRUE);
  EXPECT_EQ(picture.GetPictureRect(), (RECT{40, 35, 60, 45}));
  QImage shot = Shot(picture);
  EXPECT_EQ(Pixel(shot, 50, 40), Rgb(RGB(250, 0, 0)));
  EXPECT_EQ(Pixel(shot, 2, 2), Rgb(RGB(0, 0, 80)));

  // Twice the inner size: a shrunken copy that fits.
  auto big = Solid(2 * inner.Width(), 2 * inner.Height(), RGB(0, 250, 0));
  CBaseImage* source = big.get();
  picture.SetImage(big.release(), TRUE);
  ASSERT_NE(picture.GetImage(), nullptr);
  EXPECT_NE(picture.GetImage(), source);
  EXPECT_LE(picture.GetImage()->GetWidth(), inner.Width());
  EXPECT_LE(picture.GetImage()->GetHeight(), inner.Height());
  EXPECT_EQ(Pixel(Shot(picture), 50, 40), Rgb(RGB(0, 250, 0)));

  // Without a frame the inner area is the client area.
  picture.SetFrame(FALSE);
  EXPECT_EQ(picture.GetInnerRect(), (RECT{0, 0, 100, 80}));
}

TEST_F(ControlTest, PictureStaticLoadsANamedPictureAtTheInnerSize) {
  std::vector<std::pair<int, int>> asked;
  SetImageStaticLoader([&](std::string_view name, int w, int h) -> std::unique_ptr<CBaseImage> {
    EXPECT_EQ(name, "face.jpg");
    asked.emplace_back(w, h);
    return Solid(w / 2, h / 2, RGB(0, 0, 250));
  });
  CImageStatic picture;
  ASSERT_TRUE(picture.Create(&m_page, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 90}));
  picture.SetImageName("face.jpg", TRUE);
  const QImage shot = Shot(picture);
  const RECT inner = picture.GetInnerRect();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(static_cast<int>(inner.Width()), static_cast<int>(inner.Height())));
  EXPECT_EQ(Pixel(shot, 50, 40), Rgb(RGB(0, 0, 250)));
  (void)Shot(picture);
  EXPECT_EQ(asked.size(), 1u);  // loaded once
}

}  // namespace

namespace {

#ifdef CORVALA_UI_DIR
TEST_F(ControlTest, SkinMadeControlsTakeTheDefaultSkinsPictures) {
  SetSkinFolder(CORVALA_UI_DIR);
  control_test::RecordingWindow& page = m_page;
  CGraphCombo combo(5);
  combo.SetPosition(10, 10);
  combo.SetSize(120, 22);
  ASSERT_TRUE(combo.CreateWnd(&page));
  EXPECT_FALSE(combo.IsSystemLook());
  ASSERT_NE(combo.GetButtonPicture(kComboNormal), nullptr);
  EXPECT_EQ(combo.GetButtonSize().cx, combo.GetButtonPicture(kComboNormal)->GetWidth());

  CGraphListCtrl list;
  ASSERT_TRUE(list.CreateAt(&page, WS_VISIBLE, RECT{10, 40, 200, 140}, 6));
  list.AddColumn("A", 100);
  list.SetItemText(0, 0, "checked");
  list.SetCheckBoxes(TRUE);
  list.SetCheck(0, TRUE);
  (void)control_test::Shot(list);
  // The check mark came from the skin: the box side follows its width.
  EXPECT_GE(list.GetCheckBoxSide(), list.GetRowHeight() - 6);
}
#endif

}  // namespace
