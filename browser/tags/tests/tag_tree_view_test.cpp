// The tag tree on a real library and the packed default skin: only user
// tag fields with their value trees, expansion kept across rebuilds, check
// boxes and the tag filter, the tag menu's enable states, and the tag
// commands through the modal driver (add field, delete and edit refusals
// on default fields, moving a tag under another one); the left pane's tag
// mode shows the strip and the tree.

#include <gtest/gtest.h>

#include <QDialog>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "browser/dialogs/tag_dialogs.h"
#include "browser/tags/tag_tree_pane.h"
#include "browser/tags/tag_tree_view.h"
#include "browser/tree/left_tree_pane.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tree/tests/browser_tree_test_support.h"
#include "library/media_library.h"
#include "library/storage/tag_field.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/messages.h"
#include "testing/ui/modal_driver.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"
#include "skin/controls/graph_combo.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "skin/package/wui_package.h"
#include "platform/ui/gdi/font.h"
#include "testing/ui/canvas.h"

namespace {

using browser_test::DateTime;

// Stands in for the application around the tree. Tests set the current media and the selection
// directly, and each selection update becomes one log line such as "selection 1 7 update 0". The
// attach test counts those lines by their exact text, so the wording here and there has to change
// together.
class TagHost : public browser_test::FakeHost {
 public:
  std::int32_t GetCurrentMediaId() const override { return currentMedia; }
  std::vector<std::int32_t> GetCurrentViewItems() override { return selected; }
  void UpdateSelection(int count, std::int32_t firstMedia, bool update) override {
    log.push_back("selection " + std::to_string(count) + " " + std::to_string(firstMedia) + " update " +
                  std::to_string(update ? 1 : 0));
  }
  // With -1 the fifth row of the tag menu stays disabled even on a hit; the menu test sets a real
  // id to enable it.
  std::int32_t currentMedia = -1;
  std::vector<std::int32_t> selected;
};

// The view's font, as the rows are painted with it.
LOGFONT TagTreeFont() {
  // The zeroed structure also supplies the terminator of the face name, since strncpy copies at
  // most LF_FACESIZE - 1 characters. The negative height asks for a character height of 12 pixels,
  // not a cell height.
  LOGFONT font{};
  font.lfHeight = -12;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  std::strncpy(font.lfFaceName, "Tahoma", LF_FACESIZE - 1);
  return font;
}

// The rows of the canvas that hold a pixel of other than `background`
// inside the box: first and last (-1, -1 when none).
std::pair<int, int> InkRows(const Canvas& canvas, const RECT& box, COLORREF background) {
  // The right and bottom edges of the box are exclusive. The first row with ink is stored once,
  // while the last moves down with each further inked row: ink in rows 43 to 52 gives {43, 52}.
  // One pixel settles a row, hence the break.
  int first = -1;
  int last = -1;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      if (canvas.At(x, y) == background) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  return {first, last};
}

// Anti-aliased black text on a light grey: every channel alike.
bool TextInk(COLORREF c) {
  // A tolerance of 3 between channels lets slightly uneven greys pass. The tree's own colour (250,
  // 250, 250) passes as well, so true means "no colour here", not "a letter here".
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  return std::abs(r - g) <= 3 && std::abs(g - b) <= 3 && std::abs(r - b) <= 3;
}

// Thresholds instead of an exact match also catch key pixels blended a little with their
// surroundings: (220, 40, 230) counts as magenta, (255, 60, 255) no longer does.
bool Magenta(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) > 200; }

// Gives each test a fresh library with two media, a host that points at it and a filled tag tree
// in a popup window. Message boxes are answered by the recorder, and their texts end up in
// messages for the tests to compare.
class TagTreeViewTest : public ::testing::Test {
 protected:
  // Handed to the view as its background and used again by the painting test to tell ink from
  // background. It has to stay a neutral grey, or TextInk would reject the empty parts of a label.
  static constexpr COLORREF kTreeColour = RGB(250, 250, 250);
  void SetUp() override {
    browser_test::UseDefaultSkin();
    ASSERT_NE(m_library.Get(), nullptr);
    m_host.library = m_library.Get();
    m_host.dataFolder = corvala::testing::MakeTempDir("tags").string();
    m_media = m_library.Add({{"Beach", "b1.jpg", false, DateTime(2005, 3, 7)},
                             {"Beach", "b2.jpg", false, DateTime(2005, 3, 8)}});
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 400}));
    m_view = std::make_unique<CTagTreeView>(m_host, kTreeColour, nullptr, nullptr);
    ASSERT_TRUE(m_view->CreateView(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 260, 360}));
    // The tree is not ready when CreateView returns; it finishes while messages are pumped. The
    // tests look for items at once, so they may start only after this. A fatal failure in SetUp
    // keeps the test body from running.
    ASSERT_TRUE(PumpUntil([&] { return m_view->IsInitialised(); }));
  }
  void TearDown() override {
    // The view goes first because its window is a child of m_parent, and destroying a parent
    // window destroys its children too.
    m_view.reset();
    m_parent.DestroyWindow();
  }
  // Follows siblings from the first root item, so the texts come in display order and hold no
  // child items.
  std::vector<std::string> RootTexts() const {
    std::vector<std::string> texts;
    for (HTREEITEM i = m_view->GetRootItem(); i; i = m_view->GetNextSiblingItem(i)) texts.push_back(m_view->GetItemText(i));
    return texts;
  }
  // Returns the first root item with exactly this text, or nullptr. Tests call it again after a
  // rebuild instead of keeping an older handle.
  HTREEITEM Root(const std::string& text) const {
    for (HTREEITEM i = m_view->GetRootItem(); i; i = m_view->GetNextSiblingItem(i)) {
      if (m_view->GetItemText(i) == text) return i;
    }
    return nullptr;
  }
  // Looks at direct children only. The move test relies on that: "Cat" below "Dog" must no longer
  // be found below "Pets".
  HTREEITEM Child(HTREEITEM parent, const std::string& text) const {
    for (HTREEITEM i = m_view->GetChildItem(parent); i; i = m_view->GetNextSiblingItem(i)) {
      if (m_view->GetItemText(i) == text) return i;
    }
    return nullptr;
  }
  // SendMessage returns only when the command has been handled. If the command opens a modal
  // dialog, a ModalDriver must therefore exist before this call, or nothing would close the
  // dialog.
  void Command(UINT id) { m_view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

  // Members are destroyed in reverse order, so the library and the host outlive the view, which is
  // built on the host.
  browser_test::TreeLibrary m_library;
  TagHost m_host;
  std::vector<int> m_media;
  CWindow m_parent;
  std::unique_ptr<CTagTreeView> m_view;
  // Declared before the recorder that writes into it, so it exists first and is destroyed last.
  // The recorder's answer masks out icon and default-button bits: MB_YESNO with a question icon is
  // 0x24, masked 0x04, and gets IDYES; other types get IDOK.
  std::vector<std::string> messages;
  // Yes/No questions are answered Yes.
  CMessageBoxRecorder m_boxRecorder{messages,
                                    [](UINT type) { return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK; }};
};

TEST_F(TagTreeViewTest, OnlyTagFieldsWithTheirValuesAndExpansionKeptAcrossRebuilds) {
  EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Location", "Rating", "Subject", "People"}));
  EXPECT_EQ(m_view->GetItemHeight(), kTagTreeItemHeight);
  EXPECT_TRUE(m_view->GetStyle() & TVS_CHECKBOXES);
  HTREEITEM people = Root("People");
  ASSERT_NE(people, nullptr);
  const int peopleField = m_library.Field(kSlotPeople);
  // A field's own item is packed with 0xFFFF in the place of a tag value.
  EXPECT_EQ(m_view->GetItemData(people), TagItemData(peopleField, 0xFFFF));
  HTREEITEM family = Child(people, "Family");
  ASSERT_NE(family, nullptr);
  // All expanded at the first fill; a collapsed field stays collapsed.
  for (HTREEITEM i = m_view->GetRootItem(); i; i = m_view->GetNextSiblingItem(i)) {
    EXPECT_TRUE(m_view->GetItemState(i, TVIS_EXPANDED) & TVIS_EXPANDED);
  }
  // One field is collapsed and another left open, so the two checks after the rebuild tell kept
  // states apart from a tree that expands or collapses everything anew.
  m_view->Expand(Root("Rating"), TVE_COLLAPSE);
  m_view->Rebuild();
  EXPECT_FALSE(m_view->GetItemState(Root("Rating"), TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_TRUE(m_view->GetItemState(Root("People"), TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(TagTreeViewTest, AFieldsBoxChecksItsValuesAndUncheckingAValueUnchecksItsField) {
  HTREEITEM people = Root("People");
  // OnCheckClicked carries the change on to related items, here from the field down to its tags.
  // SetCheck, used further down, changes a single box.
  m_view->OnCheckClicked(people);
  for (HTREEITEM i = m_view->GetChildItem(people); i; i = m_view->GetNextSiblingItem(i)) {
    EXPECT_TRUE(m_view->GetCheck(i));
  }
  HTREEITEM family = Child(people, "Family");
  m_view->OnCheckClicked(family);
  EXPECT_FALSE(m_view->GetCheck(family));
  EXPECT_FALSE(m_view->GetCheck(people));
  // "Family" and the field are unchecked now, but the other tags of People are still checked, so
  // the filter still has tags to work with.
  EXPECT_GE(m_view->ApplyTagFilter(), 1);
  // Only field items checked: -1.
  m_view->SetCheckBranch(people, FALSE);
  m_view->SetCheck(Root("Rating"), TRUE);
  EXPECT_EQ(m_view->ApplyTagFilter(), -1);
  // With no box checked at all the result is 0, distinct from the -1 for checked fields without a
  // checked tag.
  m_view->SetCheck(Root("Rating"), FALSE);
  EXPECT_EQ(m_view->ApplyTagFilter(), 0);
}

TEST_F(TagTreeViewTest, TagMenuEnableStates) {
  m_view->SelectItem(Child(Root("People"), "Family"));
  // One menu situation: whether the click hit an item, the current media, and the expected state
  // of the five rows in order. The first row is enabled throughout, the next three need a hit, and
  // the last needs a hit and a current media.
  struct Case {
    bool hit;
    std::int32_t media;
    std::vector<bool> enabled;
  };
  const Case cases[] = {{false, -1, {true, false, false, false, false}},
                        {true, -1, {true, true, true, true, false}},
                        {true, m_media[0], {true, true, true, true, true}}};
  for (const Case& c : cases) {
    m_host.currentMedia = c.media;
    const std::vector<TreeMenuRow> rows = m_view->TagMenuRows(c.hit);
    // Fatal on purpose, because the loop below indexes five rows.
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i].enabled, c.enabled[i]) << i;
  }
  // The loop has left a real media id in the host, so the fifth row is disabled here only because
  // a field is selected and not a tag.
  m_view->SelectItem(Root("People"));
  EXPECT_FALSE(m_view->TagMenuRows(true)[4].enabled);
}

TEST_F(TagTreeViewTest, AddFieldDefaultFieldRefusalsAndMovingATag) {
  // Add Field: the field with flags 1022 and its first tag.
  ModalDriver<QDialog> add([](QDialog& dialog) {
    auto* newField = dynamic_cast<CNewFieldDlg*>(WindowFromWidget(&dialog));
    ASSERT_NE(newField, nullptr);
    newField->GetFieldEdit()->SetText("Pets");
    newField->GetTagEdit()->SetText("Cat");
    // Sends what a click on OK sends, so the dialog's own handling of its fields runs before it
    // closes.
    newField->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Command(ID_TAG_ADD_FIELD);
  ASSERT_TRUE(add.Acted());
  CTagTable* tags = m_library.Get()->GetTagTable();
  const int pets = tags->FindFieldByName("Pets");
  ASSERT_GE(pets, 0);
  EXPECT_EQ(tags->GetField(pets)->m_flags, kAddedFieldFlags);
  HTREEITEM petsItem = Root("Pets");
  ASSERT_NE(petsItem, nullptr);
  EXPECT_NE(Child(petsItem, "Cat"), nullptr);

  // Default fields refuse delete and edit without asking.
  messages.clear();
  m_view->SelectItem(Root("People"));
  Command(ID_TAG_DELETE);
  // The Delete key must end in the same refusal as the menu command, which is why the expected
  // list holds that message twice.
  m_view->SendMessage(WM_KEYDOWN, VK_DELETE, 1);
  Command(ID_TAG_EDIT);
  EXPECT_EQ(messages, (std::vector<std::string>{"Cannot delete this field.", "Cannot delete this field.",
                                                "Cannot edit this field's name."}));
  EXPECT_NE(Root("People"), nullptr);

  // A tag moved under another shows under its new parent.
  const int cat = tags->FindTagValue(pets, "Cat", -1);
  // This tag goes straight into the library and not through a tree command, so the tree is rebuilt
  // before its items are looked up.
  const int dog = m_library.Get()->AddTagValue(pets, -1, -1, "Dog");
  m_view->Rebuild();
  m_view->SelectItem(Child(Root("Pets"), "Cat"));
  ModalDriver<QDialog> move([&](QDialog& dialog) {
    auto* editor = dynamic_cast<CTagEditorDlg*>(WindowFromWidget(&dialog));
    ASSERT_NE(editor, nullptr);
    CGraphCombo* combo = editor->GetParentCombo();
    // The parent is picked by its text, so the order of the combo's entries does not matter. If
    // "Dog" were not offered, the selection would stay as it was and the parent check below would
    // fail.
    for (int i = 0; i < combo->GetCount(); ++i) {
      if (combo->GetLBText(i) == "Dog") combo->SetCurSel(i);
    }
    editor->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  Command(ID_TAG_EDIT);
  ASSERT_TRUE(move.Acted());
  // The table is checked first, then the tree. The test does not call Rebuild in between, so the
  // edit command itself has to bring the tree up to date.
  EXPECT_EQ(tags->GetValueParent(pets, cat), dog);
  HTREEITEM dogItem = Child(Root("Pets"), "Dog");
  ASSERT_NE(dogItem, nullptr);
  EXPECT_NE(Child(dogItem, "Cat"), nullptr);
  EXPECT_EQ(Child(Root("Pets"), "Cat"), nullptr);

  // Deleting the added field asks first.
  messages.clear();
  m_view->SelectItem(Root("Pets"));
  Command(ID_TAG_DELETE);
  // The same command that refused a default field now asks. The recorder answers Yes, so the field
  // is gone afterwards.
  EXPECT_EQ(messages, std::vector<std::string>{"Would you like to delete this field?"});
  EXPECT_EQ(Root("Pets"), nullptr);
}

TEST_F(TagTreeViewTest, AttachGivesTheSelectedMediaTheCurrentTag) {
  m_view->SelectItem(Child(Root("People"), "Family"));
  const int people = m_library.Field(kSlotPeople);
  const int family = m_library.Get()->GetTagTable()->FindTagValue(people, "Family", -1);
  EXPECT_EQ(m_view->GetCurrentField(), people);
  EXPECT_EQ(m_view->GetCurrentValue(), family);
  // The host's current media stays -1, so the command has to take its target from the selection.
  // The second media is chosen so that the unselected first one can show that nothing else was
  // tagged.
  m_host.selected = {m_media[1]};
  m_host.log.clear();
  Command(ID_TAG_ATTACH);
  EXPECT_EQ(m_library.Get()->GetMediaTable()->GetFieldValue(m_media[1], people), family);
  EXPECT_NE(m_library.Get()->GetMediaTable()->GetFieldValue(m_media[0], people), family);
  // The Attach button's selection update asks for no update of the views;
  // the application's attach (a tag set on the tree's behalf) does.
  const std::string selection = "selection 1 " + std::to_string(m_media[1]);
  EXPECT_EQ(m_host.Count(selection + " update 0"), 1);
  // Cleared so that the count below belongs to the direct call alone.
  m_host.log.clear();
  m_view->AttachTag(m_media[0], 1, people, family);
  EXPECT_EQ(m_library.Get()->GetMediaTable()->GetFieldValue(m_media[0], people), family);
  EXPECT_EQ(m_host.Count(selection + " update 1"), 1);
}

TEST_F(TagTreeViewTest, RowsShowButtonBoxIconAndTheWholeLabelEachInItsPlace) {
  // People has a picture of its own, over the skin's magenta key: a blue
  // square.
  CTagTable* tags = m_library.Get()->GetTagTable();
  const int people = m_library.Field(kSlotPeople);
  // The blue square is centred: 18 - 10 leaves 4 on each side, 22 - 10 leaves 6 above and below.
  // It holds 10 x 10 = 100 pixels, the number counted at the end. Image colours are written
  // 0xRRGGBB here, so 0x0000FF is the blue that the canvas reports as RGB(0, 0, 255).
  auto own = std::make_unique<CImageBuffer>(18, 22, 24);
  FillImageRect(*own, 0, 0, 18, 22, 0xFF00FF);
  FillImageRect(*own, 4, 6, 10, 10, 0x0000FF);
  tags->GetField(people)->m_icon = std::move(own);
  // A selected row could be painted with a highlight behind its label, which would upset the
  // colour checks below.
  m_view->SelectItem(nullptr);
  Canvas canvas(260, 360, 32);
  // A colour the tree does not use, so a spot the view leaves unpainted cannot pass for
  // kTreeColour in the corner checks.
  canvas.Clear(RGB(1, 2, 3));
  m_view->PrintClient(*canvas.dc);
  // The labels as the view's font draws them alone.
  Canvas reference(260, 40, 32);
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(TagTreeFont());
  ASSERT_NE(font, nullptr);
  reference.dc->SelectObject(font.get());

  int rows = 0;
  // Walks the rows as displayed, including the tags of expanded fields, and stops at the first row
  // that has no rectangle or is cut off by the canvas height of 360.
  for (HTREEITEM item = m_view->GetRootItem(); item; item = m_view->GetNextVisibleItem(item)) {
    RECT row{};
    if (!m_view->GetItemRect(item, &row, FALSE) || row.bottom > 360) break;
    ++rows;
    const std::string caption = m_view->GetItemText(item);
    const CTagTreeView::ItemParts parts = m_view->GetItemParts(item, row);
    RECT label{};
    ASSERT_TRUE(m_view->GetItemRect(item, &label, TRUE));
    // Button, box, icon and label follow each other, and the control's own
    // hit zones are where they are painted.
    EXPECT_LE(parts.button.right, parts.check.left) << caption;
    // The box has to end before the middle of the icon, not before its left edge. That middle is
    // the point hit-tested below, so it must not fall on the box.
    EXPECT_LT(parts.check.right, (parts.icon.left + parts.icon.right) / 2) << caption;
    EXPECT_EQ(parts.icon.right, label.left) << caption;
    UINT flags = 0;
    const POINT checkCentre{(parts.check.left + parts.check.right) / 2, (row.top + row.bottom) / 2};
    // HitTest must name this very item and report exactly one zone, so painting and clicking agree
    // on where the box is.
    EXPECT_EQ(m_view->HitTest(checkCentre, &flags), item) << caption;
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON) << caption;
    const POINT iconCentre{(parts.icon.left + parts.icon.right) / 2, (row.top + row.bottom) / 2};
    EXPECT_EQ(m_view->HitTest(iconCentre, &flags), item) << caption;
    EXPECT_EQ(flags, TVHT_ONITEMICON) << caption;
    // Only items with children have an expand button to hit.
    if (m_view->ItemHasChildren(item)) {
      const POINT buttonCentre{(parts.button.left + parts.button.right) / 2, (row.top + row.bottom) / 2};
      EXPECT_EQ(m_view->HitTest(buttonCentre, &flags), item) << caption;
      EXPECT_EQ(flags, TVHT_ONITEMBUTTON) << caption;
    }
    // No key colour of the skin's pictures shows left of the icon; the
    // label holds text only, no part of a picture over its letters.
    for (int y = row.top; y < row.bottom; ++y) {
      // Covers everything from the left edge to the icon: indent, button and box. ASSERT stops at
      // the first wrong pixel instead of reporting every one.
      for (int x = 0; x < parts.icon.left; ++x) ASSERT_FALSE(Magenta(canvas.At(x, y))) << caption << " " << x;
      for (int x = label.left; x < label.right; ++x) {
        ASSERT_TRUE(TextInk(canvas.At(x, y))) << caption << " " << x << "," << y;
      }
    }
    // The whole text: as many rows of ink as the font gives the caption
    // alone (nothing cut at the bottom).
    reference.Clear(kTreeColour);
    // The caption is drawn at the top of the reference, not at the row's height, so only the
    // distance from first to last ink row is compared. Rows 3 to 12 against 47 to 56 are both 9
    // apart; a label cut at row 54 would give 7.
    RECT whole{0, 0, 260, 40};
    reference.dc->SetBkMode(TRANSPARENT);
    reference.dc->SetTextColor(RGB(0, 0, 0));
    // Without DT_NOPREFIX an ampersand in a caption would be taken as an underline mark instead of
    // being drawn.
    reference.dc->DrawText(caption, &whole, DT_NOPREFIX);
    const auto [refTop, refBottom] = InkRows(reference, RECT{0, 0, 260, 40}, kTreeColour);
    const auto [top, bottom] = InkRows(canvas, RECT{label.left, row.top, label.right, row.bottom}, kTreeColour);
    // Two empty results would both be {-1, -1} and their distances equal, so ink must be proven on
    // both sides before comparing.
    ASSERT_GE(refTop, 0) << caption;
    ASSERT_GE(top, 0) << caption;
    EXPECT_EQ(bottom - top, refBottom - refTop) << caption;
    // The box and the icon show their pictures in their squares; the
    // corners of the icon's picture lie on the tree's colour.
    bool boxInk = false;
    bool iconInk = false;
    for (int y = row.top; y < row.bottom; ++y) {
      // A box may be drawn in greys, so any pixel off the tree's colour counts. The icon needs a
      // pixel with real colour, since grey also passes TextInk.
      for (int x = parts.check.left; x < parts.check.right; ++x) boxInk = boxInk || canvas.At(x, y) != kTreeColour;
      for (int x = parts.icon.left; x < parts.icon.right; ++x) iconInk = iconInk || !TextInk(canvas.At(x, y));
    }
    EXPECT_TRUE(boxInk) << caption;
    EXPECT_TRUE(iconInk) << caption;
    EXPECT_EQ(canvas.At(parts.icon.left + 2, row.top + 2), kTreeColour) << caption;
    // The right and bottom edges are exclusive, so minus 3 lies two pixels inside the last one,
    // matching the plus 2 above. For an icon from 40 to 58 the columns are 42 and 55.
    EXPECT_EQ(canvas.At(parts.icon.right - 3, row.bottom - 3), kTreeColour) << caption;
  }
  // Keeps the loop from passing unnoticed after too few rows.
  EXPECT_GE(rows, 6);

  // The field's own picture: its square without the key, in its middle.
  RECT peopleRow{};
  const HTREEITEM peopleItem = Root("People");
  // May scroll the tree, so the canvas is painted again and the row's rectangle fetched only after
  // this.
  ASSERT_TRUE(m_view->EnsureVisible(peopleItem));
  canvas.Clear(RGB(1, 2, 3));
  m_view->PrintClient(*canvas.dc);
  ASSERT_TRUE(m_view->GetItemRect(peopleItem, &peopleRow, FALSE));
  const CTagTreeView::ItemParts parts = m_view->GetItemParts(peopleItem, peopleRow);
  int blue = 0;
  for (int y = peopleRow.top; y < peopleRow.bottom; ++y) {
    for (int x = parts.icon.left; x < parts.icon.right; ++x) {
      ASSERT_FALSE(Magenta(canvas.At(x, y))) << x << "," << y;
      blue += canvas.At(x, y) == RGB(0, 0, 255) ? 1 : 0;
    }
  }
  // Exactly 100 means that the square is painted whole, unscaled and without blended edges.
  EXPECT_EQ(blue, 100);
}

TEST(TagPaneTest, TheLeftPanesTagModeShowsTheStripAndTheTree) {
  browser_test::UseDefaultSkin();
  browser_test::TreeLibrary library;
  browser_test::FakeHost host;
  host.library = library.Get();
  host.dataFolder = corvala::testing::MakeTempDir("tagpane").string();
  // Must come before the pane switches to tag mode. The maker is set outside the pane, so the test
  // clears it again at the end to keep it from reaching later tests.
  InstallTagPaneMaker();
  CWuiPackage package("main_tervel");
  ASSERT_EQ(package.Open(), 1);
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 500}));
  {
    // The inner scope destroys the pane while the package, the host and the parent window still
    // exist, and before the maker is cleared.
    CLeftTreePane pane(&package, host, nullptr);
    ASSERT_TRUE(pane.CreateAt(&parent, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0));
    // The media tree starts while messages are pumped; the switch to tag mode is sent only once it
    // is running.
    ASSERT_TRUE(PumpUntil([&] { return pane.GetMediaTree()->IsStarted(); }));
    pane.SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
    ASSERT_NE(pane.GetTagTreeView(), nullptr);
    auto* strip = dynamic_cast<CTagTreePane*>(pane.GetTagStrip());
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(pane.GetTagTree()->GetStyle() & WS_VISIBLE);
    auto* view = dynamic_cast<CTagTreeView*>(pane.GetTagTree());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return view->IsInitialised(); }));
    EXPECT_NE(view->GetRootItem(), nullptr);
    // With -1 there is no media to attach a tag to, so the strip's Attach button must be disabled.
    pane.UpdateTagButtons(-1);
    EXPECT_FALSE(strip->IsAttachEnabled());
  }
  SetTagPaneMaker({});
  parent.DestroyWindow();
}

TEST(TagPaneTest, BackInTagModeTheCheckedTagsFilterTheViewAgain) {
  browser_test::UseDefaultSkin();
  browser_test::TreeLibrary library;
  browser_test::FakeHost host;
  host.library = library.Get();
  host.dataFolder = corvala::testing::MakeTempDir("tagfilter").string();
  const std::vector<int> media = library.Add({{"Beach", "b1.jpg", false, DateTime(2005, 3, 7)},
                                              {"Beach", "b2.jpg", false, DateTime(2005, 3, 8)},
                                              {"Garden", "g1.jpg", false, DateTime(2005, 4, 1)}});
  const int people = library.Field(kSlotPeople);
  const int family = library.Get()->GetTagTable()->FindTagValue(people, "Family", -1);
  ASSERT_GE(family, 0);
  // One of three media gets the tag, so a filtered view (1 id) cannot be mistaken for the full one
  // (3 ids).
  library.Get()->SetFieldValue(media[1], people, family, nullptr);
  InstallTagPaneMaker();
  CWuiPackage package("main_tervel");
  ASSERT_EQ(package.Open(), 1);
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 500}));
  {
    CLeftTreePane pane(&package, host, nullptr);
    ASSERT_TRUE(pane.CreateAt(&parent, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return pane.GetMediaTree()->IsStarted(); }));
    pane.SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
    auto* view = dynamic_cast<CTagTreeView*>(pane.GetTagTree());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return view->IsInitialised(); }));
    // The handle is used again after two mode switches, so the tree must keep its items while
    // album mode is shown.
    HTREEITEM familyItem = view->FindTagItem(people, family);
    ASSERT_NE(familyItem, nullptr);
    view->OnCheckClicked(familyItem);
    const std::vector<std::int32_t> tagged{media[1]};
    EXPECT_EQ(library.Get()->GetViewSource(), kViewSearchResult);
    EXPECT_EQ(library.Get()->GetViewIds(true), tagged);

    // Album mode shows the album node's media again.
    pane.SendMessage(WM_COMMAND, ID_LEFT_TREE_ALBUM, 0);
    // The filter must be lifted although the tag's box remains checked: the source changes back to
    // the tree node and all three media return.
    EXPECT_EQ(library.Get()->GetViewSource(), kViewTreeNode);
    EXPECT_EQ(library.Get()->GetViewIds(true).size(), media.size());

    // Back in tag mode the box is still checked and filters the view again.
    pane.SendMessage(WM_COMMAND, ID_LEFT_TREE_TAG, 0);
    // Nothing is clicked this time, so the mode switch itself has to apply the filter again.
    EXPECT_TRUE(view->GetCheck(familyItem));
    EXPECT_EQ(library.Get()->GetViewSource(), kViewSearchResult);
    EXPECT_EQ(library.Get()->GetViewIds(true), tagged);
  }
  SetTagPaneMaker({});
  parent.DestroyWindow();
}

}  // namespace
