// The tag tree's and the age view's dialogs run modally through the modal
// driver: the New Field and Tag Editor refusals as tables of typed names
// and messages, the parent combo of an edited tag, field mode's layout, and
// the birthday dialogs' name checks, date texts and list edits.

#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "browser/dialogs/birthday_dlgs.h"
#include "browser/dialogs/tag_dialogs.h"
#include "library/media_library.h"
#include "library/storage/age_list.h"
#include "library/storage/tag_table.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/messages.h"
#include "testing/ui/modal_driver.h"
#include "platform/win/message_box.h"
#include "platform/win/tests/message_box_recorder.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_list_ctrl.h"
#include "skin/pages/skin_resources.h"

namespace {

// Every test gets its own folder and library, so tags added by one test are not seen by another.
// Tests run dialogs through Confirm when one entry and one outcome are enough, and set up a driver
// themselves when they need more steps.
class TagDialogsTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can use the library and
  // the people field without checking them again.
  void SetUp() override {
    SetSkinTextLoader(&LoadResStringInto);
    library = folder.Make();
    ASSERT_NE(library, nullptr);
    tags = library->GetTagTable();
    people = tags->GetFieldIndexBySlot(kSlotPeople);
    ASSERT_GE(people, 0);
  }

  // Sent, not posted: when this returns, the dialog has handled OK and shown any refusal, so the
  // caller can check the outcome at once.
  static void Ok(CDialogBase& dialog) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

  // Runs the dialog modally: `fill` types into it, then OK is pressed. A
  // refused entry (`message` set) must show just that message and leave the
  // dialog open, and Cancel closes it; an accepted one closes with OK and
  // shows nothing. True when the dialog took the entry.
  bool Confirm(CDialogBase& dialog, const char* message, const std::function<void()>& fill) {
    // Drops texts from earlier runs, since the list is compared as a whole below.
    messages.clear();
    bool refusedStayedOpen = false;
    ModalDriver<QDialog> driver([&](QDialog&) {
      fill();
      Ok(dialog);
      // A refused dialog is still running and would keep DoModal from returning, so it is
      // cancelled here. An accepted one has already ended and is left alone.
      if (message != nullptr) {
        refusedStayedOpen = dialog.GetSafeHwnd() != nullptr;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
    });
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(driver.Acted());
    // If the callback never ran, the result says nothing about the entry, so the checks below are
    // skipped.
    if (!driver.Acted()) return false;
    if (message != nullptr) {
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_TRUE(refusedStayedOpen);
      EXPECT_EQ(messages, std::vector<std::string>{message});
      return false;
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(messages.empty());
    return result == IDOK;
  }

  // The order of these members matters. The recorder needs the vector built before it, and the
  // library, declared after its folder, is destroyed before the folder is. The tag table pointer
  // is borrowed from the library.
  std::vector<std::string> messages;
  CMessageBoxRecorder m_boxRecorder{messages};
  corvala::testing::CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  CTagTable* tags = nullptr;
  int people = -1;
};

TEST_F(TagDialogsTest, NewFieldPreselectsItsNamesAndRefusesInOrder) {
  struct Case {
    const char* field;
    const char* tag;
    const char* message;  // null: accepted
  };
  // The fourth row has both names blank and gets the message for the field, which shows that the
  // field name is checked first. The third is found taken although it differs from the existing
  // field in case and in the blanks around it.
  const Case cases[] = {
      {"   ", "Tag 1", "Field name cannot be empty!"},
      {"Pets", " \t", "Tag name cannot be empty!"},
      {"  people ", "Tag 1", "This field already exists!"},
      {"   ", "  ", "Field name cannot be empty!"},
      {"  Pets  ", " Cat ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    CNewFieldDlg dialog(tags);
    const bool accepted = Confirm(dialog, c.message, [&] {
      EXPECT_EQ(dialog.GetFieldEdit()->GetText(), "New Field");
      EXPECT_EQ(dialog.GetTagEdit()->GetText(), "Tag 1");
      int start = -1, end = -1;
      dialog.GetFieldEdit()->GetSel(&start, &end);
      EXPECT_EQ(start, 0);
      // "New Field" has nine characters, so 0 to 9 means that the whole text is selected and
      // typing replaces it.
      EXPECT_EQ(end, 9);
      dialog.GetFieldEdit()->SetText(c.field);
      dialog.GetTagEdit()->SetText(c.tag);
    });
    if (accepted) {
      // The blanks typed around both names are gone from the results.
      EXPECT_EQ(dialog.m_fieldName, "Pets");
      EXPECT_EQ(dialog.m_tagName, "Cat");
    }
  }
  // Without a tag table every name counts as taken.
  CNewFieldDlg without(nullptr);
  // Nothing is typed, so the suggested names themselves are refused.
  EXPECT_FALSE(Confirm(without, "This field already exists!", [] {}));
}

TEST_F(TagDialogsTest, TagEditorChecksNamesAcrossTheFieldAndNeverOffersTheTagOrItsBranch) {
  // People (with its default Family and Friend): Family > {Anna > Baby,
  // Ben}, Friends.
  const int family = tags->FindTagValue(people, "Family", -1);
  ASSERT_GE(family, 0);
  // The second argument is the parent tag, and -1 puts the tag directly under the field. The
  // returned values are the ids that the dialogs and the combo work with.
  const int anna = library->AddTagValue(people, family, -1, "Anna");
  const int baby = library->AddTagValue(people, anna, -1, "Baby");
  const int ben = library->AddTagValue(people, family, -1, "Ben");
  const int friends = library->AddTagValue(people, -1, -1, "Friends");
  ASSERT_GE(friends, 0);
  ASSERT_GE(baby, 0);

  // Renaming Anna: the combo offers the field and every tag outside Anna's
  // branch, sorted, with Anna's parent chosen.
  {
    CTagEditorDlg dialog(tags);
    dialog.SetTarget(people, anna, kTagEditorTagMode);
    ModalDriver<QDialog> driver([&](QDialog&) {
      CGraphCombo* combo = dialog.GetParentCombo();
      std::vector<std::string> texts;
      for (int i = 0; i < combo->GetCount(); ++i) texts.push_back(combo->GetLBText(i));
      // The field's own entry, "People", is sorted in among the tags and not put first. Anna and
      // Baby are missing, because a tag cannot be moved below itself.
      EXPECT_EQ(texts, (std::vector<std::string>{"Ben", "Family", "Friend", "Friends", "People"}));
      ASSERT_GE(combo->GetCurSel(), 0);
      // The parent is compared by the value stored with the entry, as its position depends on the
      // sorting.
      EXPECT_EQ(combo->GetItemValue(combo->GetCurSel()), family);
      EXPECT_EQ(dialog.GetNameEdit()->GetText(), "Anna");
      // Moved under Friends.
      for (int i = 0; i < combo->GetCount(); ++i) {
        if (combo->GetLBText(i) == "Friends") combo->SetCurSel(i);
      }
      // Anna's own name in other letters is no clash, and the blanks are trimmed.
      dialog.GetNameEdit()->SetText(" ANNA ");
      Ok(dialog);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_name, "ANNA");
    EXPECT_EQ(dialog.m_chosenParent, friends);
  }

  // Names in use anywhere in the field are refused; blank names by mode.
  struct Case {
    int tag;
    int mode;
    const char* typed;
    const char* message;
  };
  // Ben cannot become "baby" although Baby sits under another parent, Anna. The last two rows are
  // accepted because a field or tag does not clash with its own name in different case. The dialog
  // changes nothing in the library, so the rows do not affect each other.
  const Case cases[] = {
      {ben, kTagEditorTagMode, "baby", "This tag already exists!"},
      {-1, kTagEditorTagMode, "friends", "This tag already exists!"},
      {-1, kTagEditorTagMode, "  ", "Tag name cannot be empty!"},
      {-1, kTagEditorFieldMode, " ", "Field name cannot be empty!"},
      {-1, kTagEditorFieldMode, "location", "This field already exists!"},
      {-1, kTagEditorFieldMode, "PEOPLE", nullptr},
      {ben, kTagEditorTagMode, "BEN", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CTagEditorDlg dialog(tags);
    dialog.SetTarget(people, c.tag, c.mode);
    // 0xFFFF stands for no parent tag, so the combo must open on the field itself, as checked
    // below for new tags.
    dialog.m_defaultParent = 0xFFFF;
    Confirm(dialog, c.message, [&] {
      if (c.mode == kTagEditorTagMode && c.tag < 0) {
        EXPECT_EQ(dialog.GetNameEdit()->GetText(), "People 1");
        CGraphCombo* combo = dialog.GetParentCombo();
        ASSERT_GE(combo->GetCurSel(), 0);
        EXPECT_EQ(combo->GetLBText(combo->GetCurSel()), "People");
      }
      // Replaces the suggested name; the OK that follows comes from Confirm.
      dialog.GetNameEdit()->SetText(c.typed);
    });
  }
}

// Opens the dialog once in each mode and compares the two layouts, so the test does not depend on
// the absolute height or position.
TEST_F(TagDialogsTest, FieldModeHidesTheParentAndShrinksBy55Pixels) {
  int heights[2] = {0, 0};
  int editTops[2] = {0, 0};
  for (int mode : {kTagEditorTagMode, kTagEditorFieldMode}) {
    CTagEditorDlg dialog(tags);
    dialog.SetTarget(people, -1, mode);
    ModalDriver<QDialog> driver([&](QDialog&) {
      RECT window{};
      dialog.GetWindowRect(&window);
      // Both arrays are indexed by the mode itself, 1 for tag and 0 for field.
      heights[mode] = window.bottom - window.top;
      RECT edit{};
      dialog.GetDlgItemRect(IDC_TAG_NAME, &edit);
      editTops[mode] = edit.top;
      // Comparing with FALSE turns the BOOL into a bool, so any non-zero value counts as visible.
      EXPECT_EQ(dialog.GetParentCombo()->IsWindowVisible() != FALSE, mode == kTagEditorTagMode);
      if (mode == kTagEditorFieldMode) {
        EXPECT_EQ(dialog.GetDlgItemText(IDC_TAG_LABEL_1007), "Please enter a field name:");
        // Field mode starts from the field's present name, not from a suggestion as for a new tag.
        EXPECT_EQ(dialog.GetNameEdit()->GetText(), "People");
      }
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  EXPECT_EQ(heights[kTagEditorTagMode] - heights[kTagEditorFieldMode], kFieldModeShrink);
  // The edit moves up by as much as the dialog loses in height, so it keeps its distance from the
  // lower edge.
  EXPECT_EQ(editTops[kTagEditorTagMode] - editTops[kTagEditorFieldMode], kFieldModeShrink);
}

// The members not set here stay zero, so two dates made from the same numbers agree in every
// member.
SYSTEMTIME Date(int year, int month, int day) {
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(year);
  date.wMonth = static_cast<WORD>(month);
  date.wDay = static_cast<WORD>(day);
  return date;
}

TEST_F(TagDialogsTest, BirthdayInformationRefusesBlankAndTakenNames) {
  CAgeList ages((folder.Folder() / "AgeTest.cfg").string());
  ages.Add("anna", Date(1990, 3, 4));
  // The list text pads neither month nor day, unlike the date edit, which shows "2000-01-01".
  EXPECT_EQ(FormatBirthday(Date(1999, 12, 5)), "1999-12-5");
  struct Case {
    int index;
    const char* typed;
    const char* message;
  };
  // Index -1 is a new person and 0 is the stored "anna". Names are compared without case but with
  // their blanks, so "  anna" passes where "ANNA" is refused.
  const Case cases[] = {
      {-1, "   ", "Please enter the name of the person."},
      {-1, "ANNA", "This person's name already exists."},
      {-1, "  anna", nullptr},  // the typed name differs
      {0, "Anna", nullptr},     // a person keeps her own name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CBirthdayInfoDlg dialog(&ages, c.index);
    const bool accepted = Confirm(dialog, c.message, [&] {
      EXPECT_EQ(dialog.GetDateEdit()->GetFormat(), "YYYY-MM-DD");
      // The edit shows this date for index 0 too, although anna is stored with 1990-3-4: the
      // dialog does not fetch the birthday from the list.
      EXPECT_EQ(dialog.GetDateEdit()->GetText(), "2000-01-01");
      dialog.GetDateEdit()->SetText("1987-06-21");
      dialog.GetNameEdit()->SetText(c.typed);
    });
    if (accepted) {
      // The name comes back exactly as typed, with its leading blanks.
      EXPECT_EQ(dialog.GetName(), c.typed);
      EXPECT_EQ(dialog.m_birthday, Date(1987, 6, 21));
    }
  }
  // Without a list no name is taken, the reverse of the tag dialogs without a tag table.
  EXPECT_FALSE(IsBirthdayNameTaken(nullptr, "anna", -1));
}

TEST_F(TagDialogsTest, BirthdayListEditsThePersonsAndChoosesOne) {
  CAgeList ages((folder.Folder() / "AgeTest.cfg").string());
  const char* names[] = {"P0", "P1", "P2", "P3", "P4"};
  for (int i = 0; i < 5; ++i) ages.Add(names[i], Date(1999, 12, 1 + i));
  CBirthdayListDlg dialog(&ages);
  // Add and Edit answer the person dialog through the hook.
  std::vector<std::pair<std::string, SYSTEMTIME>> answers;
  // Takes the place of opening a second modal dialog. Each call uses up one queued answer; with
  // none queued it returns false, as if the person dialog had been cancelled.
  dialog.m_runInfo = [&](CBirthdayInfoDlg& info) {
    if (answers.empty()) return false;
    info.SetName(answers.front().first.c_str());
    info.m_birthday = answers.front().second;
    answers.erase(answers.begin());
    return true;
  };
  ModalDriver<QDialog> driver([&](QDialog&) {
    CGraphListCtrl* list = dialog.GetList();
    ASSERT_EQ(list->GetItemCount(), 5);
    EXPECT_EQ(list->GetColumnCount(), 2);
    EXPECT_EQ(list->GetColumnWidth(0), list->GetColumnWidth(1));
    // Row 4 is P4, whose day is 1 + 4 = 5.
    EXPECT_EQ(list->GetItemText(4, 1), "1999-12-5");
    EXPECT_EQ(list->GetSelectedItem(), 0);
    // Rows 1 and 3 deleted together.
    list->SelectItem(1);
    list->SetItemSelected(3, TRUE);
    // Once row 1 is gone, P3 has moved from row 3 to row 2, so the deletion must not go by stale
    // row numbers. P0, P2 and P4 have to remain.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BIRTHDAY_DELETE, BN_CLICKED), 0);
    EXPECT_EQ(list->GetItemCount(), 3);
    // Nothing is selected after a deletion, so the next two clicks each bring up the request to
    // select an item.
    EXPECT_EQ(list->GetSelectedItem(), -1);
    // Edit and Delete without a selection.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BIRTHDAY_EDIT, BN_CLICKED), 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BIRTHDAY_DELETE, BN_CLICKED), 0);
    // Add selects the new row; Edit rewrites only its row.
    answers.push_back({"Q", Date(2001, 2, 3)});
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BIRTHDAY_ADD, BN_CLICKED), 0);
    // Three rows were left, so the added person takes row 3 at the end.
    EXPECT_EQ(list->GetSelectedItem(), 3);
    list->SelectItem(1);
    // Row 1 holds P2 by now, and the answer is queued before Edit asks for it.
    answers.push_back({"P2b", Date(2002, 10, 11)});
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BIRTHDAY_EDIT, BN_CLICKED), 0);
    EXPECT_EQ(list->GetItemText(1, 0), "P2b");
    EXPECT_EQ(list->GetItemText(1, 1), "2002-10-11");
    list->SelectItem(2);
    Ok(dialog);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(messages, (std::vector<std::string>{"Please select an item.", "Please select an item."}));
  EXPECT_EQ(dialog.m_chosen, 2);
  // Five persons, less two deleted, plus one added. The edits are in the list object itself and
  // not just in the rows shown.
  ASSERT_EQ(ages.GetCount(), 4);
  const char* expected[] = {"P0", "P2b", "P4", "Q"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ages.GetEntry(i)->m_name, expected[i]);
  EXPECT_EQ(ages.GetEntry(3)->m_birth, Date(2001, 2, 3));

  // OK without a selection: person 0, or -1 on an empty list.
  for (int count : {4, 0}) {
    // The full list has to come first, as clearing it cannot be undone for the other run.
    if (count == 0) ages.Clear();
    CBirthdayListDlg plain(&ages);
    ModalDriver<QDialog> okDriver([&](QDialog&) {
      // The dialog opens with row 0 selected, so the selection is removed to reach the fallback.
      // On the empty list there is no such row and the call must do no harm.
      plain.GetList()->SetItemSelected(0, FALSE);
      Ok(plain);
    });
    EXPECT_EQ(plain.DoModal(), IDOK);
    EXPECT_EQ(plain.m_chosen, count > 0 ? 0 : -1);
  }
}

}  // namespace
