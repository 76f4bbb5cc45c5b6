// The Date tab over a real project: the six id blocks, what reaches the
// project at the burn, the pickers' range, a page made again over a stored
// date.

#include "burning/manager/output/date_option_ctrl.h"
#include "burning/pages/file_date_page.h"
#include "burning/pages/tests/sub_page_fixture.h"
#include "platform/ui/controls/date_time_picker.h"
#include "skin/pages/graph_button.h"

namespace {

// Every test makes a tab, works it through WM_COMMAND messages and its two pickers, and compares
// the buttons, the pickers or the project with what it expects. Data flows both ways: the
// project's stored mode and date fill the tab when it is made, and SaveToProject on the tab's
// controller carries the choice back. Clicks change only the tab, so a test has to save before it
// looks for a new mode. Mode 0 goes with OriginalDate, 1 with CurrentDate and 2 with SpecifyDate.
class FileDatePageTest : public SubPageTest {
 protected:
  CGraphButton& Button(CFileDatePage& page, const char* name) {
    auto* button = dynamic_cast<CGraphButton*>(page.GetLayout().FindButton(name));
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }
  void Click(CFileDatePage& page, const char* name) {
    // The high word 0 is the notification code of a plain click. SendMessage returns after the
    // page has handled it, so the caller can check the result at once.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(Button(page, name).GetDlgCtrlID(), 0), 0);
  }
  // The order is year, month, day, hour, minute, second; a vector lets one comparison cover all
  // six and print them on failure.
  std::vector<int> Stored() {
    int values[6] = {};
    project->GetSpecifiedDate(values);
    return std::vector<int>(values, values + 6);
  }
  static SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
  }
};

TEST_F(FileDatePageTest, EachClassHasItsSectionAndIdBlock) {
  struct Case {
    // Lambdas without captures convert to plain function pointers, so each row can build a
    // different class behind one type.
    std::unique_ptr<CFileDatePage> (*make)();
    const char* section;
    int first;
  };
  const Case cases[] = {
      {[] { return std::unique_ptr<CFileDatePage>(new CCreateMP3Date); }, "CreateMP3Date", 9185},
      {[] { return std::unique_ptr<CFileDatePage>(new CCreateDataCDDate); }, "CreateDataCDDate", 9275},
      {[] { return std::unique_ptr<CFileDatePage>(new CCreateBootableCDDate); }, "CreateBootableCDDate", 9325},
      {[] { return std::unique_ptr<CFileDatePage>(new CCreateWMADate); }, "CreateWMADate", 9375},
      {[] { return std::unique_ptr<CFileDatePage>(new CCreateEnhanceDate); }, "CreateEnhanceDate", 9425},
      {[] { return std::unique_ptr<CFileDatePage>(new CCreateMixModeCDDate); }, "CreateMixModeCDDate", 9475},
  };
  const char* names[3] = {"OriginalDate", "CurrentDate", "SpecifyDate"};
  const char* captions[3] = {"Use original file date", "Use current system date", "Use specified date"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    std::unique_ptr<CFileDatePage> page = c.make();
    EXPECT_EQ(page->GetLayout().GetSectionName(), c.section);
    ASSERT_TRUE(page->CreateAt(&parent, WS_CHILD | WS_CLIPCHILDREN, 0, 0, -1, -1));
    for (int i = 0; i < 3; ++i) {
      // The three ids are consecutive in the order of names: for CreateMP3Date they are 9185, 9186
      // and 9187.
      EXPECT_EQ(static_cast<int>(Button(*page, names[i]).GetDlgCtrlID()), c.first + i);
      EXPECT_EQ(LoadResString(static_cast<unsigned>(Button(*page, names[i]).GetCaptionId())), captions[i]);
    }
    EXPECT_NE(page->GetController(), nullptr);
  }
}

TEST_F(FileDatePageTest, WhatReachesTheProjectAtTheBurn) {
  struct Case {
    const char* name;
    std::vector<const char*> clicks;
    int mode;
    std::vector<int> stored;
  };
  const Case cases[] = {
      {"no click", {}, 0, {0, 0, 0, 0, 0, 0}},
      {"specified", {"SpecifyDate"}, 2, {2005, 6, 30, 14, 5, 9}},
      {"specified, then current", {"SpecifyDate", "CurrentDate"}, 1, {0, 0, 0, 0, 0, 0}},
      {"the checked radio again", {"OriginalDate"}, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new project for each row keeps the mode saved by the row before from becoming this tab's
    // starting state.
    NewProject(130);
    auto page = Make<CCreateDataCDDate>();
    EXPECT_TRUE(Button(*page, "OriginalDate").GetCheck());
    EXPECT_FALSE(page->GetDatePicker()->IsWindowEnabled());
    page->GetDatePicker()->SetTime(Time(2005, 6, 30, 0, 0, 0));
    // The date picker got midnight, so the stored 14, 5, 9 can only come from this picker. Both
    // are set before the clicks, and the values must survive the enabling. Modes 0 and 1 store six
    // zeros despite them.
    page->GetTimePicker()->SetTime(Time(2005, 6, 30, 14, 5, 9));
    for (const char* click : c.clicks) Click(*page, click);
    EXPECT_EQ(page->GetDatePicker()->IsWindowEnabled() != 0, c.mode == 2);
    // Clicks alone leave the project alone.
    EXPECT_EQ(project->GetDateMode(), 0);
    page->GetController()->SaveToProject();
    EXPECT_EQ(project->GetDateMode(), c.mode);
    EXPECT_EQ(Stored(), c.stored);
  }
}

TEST_F(FileDatePageTest, TheDateStaysInItsRange) {
  auto page = Make<CCreateDataCDDate>();
  Click(*page, "SpecifyDate");
  SYSTEMTIME shown{};
  // One day below the lowest date: the picker moves it to 1 January 1970 instead of refusing it.
  page->GetDatePicker()->SetTime(Time(1969, 12, 31, 0, 0, 0));
  ASSERT_TRUE(page->GetDatePicker()->GetTime(&shown));
  EXPECT_EQ(shown.wYear, 1970);
  EXPECT_EQ(shown.wMonth, 1);
  EXPECT_EQ(shown.wDay, 1);
  // Above the range, the date lands on the upper end, 17 January 2038; a refused value would have
  // left 1970 on show.
  page->GetDatePicker()->SetTime(Time(2040, 1, 1, 0, 0, 0));
  ASSERT_TRUE(page->GetDatePicker()->GetTime(&shown));
  EXPECT_EQ(shown.wYear, 2038);
  EXPECT_EQ(shown.wMonth, 1);
  EXPECT_EQ(shown.wDay, 17);
}

TEST_F(FileDatePageTest, APageMadeAgainShowsTheStoredDate) {
  const int stored[6] = {2005, 6, 30, 14, 5, 9};
  // Mode and date go in before Make, because the tab takes them over while it is created.
  project->SetDateMode(2);
  project->SetSpecifiedDate(stored);
  auto page = Make<CCreateDataCDDate>();
  EXPECT_TRUE(Button(*page, "SpecifyDate").GetCheck());
  EXPECT_FALSE(Button(*page, "OriginalDate").GetCheck());
  EXPECT_TRUE(page->GetDatePicker()->IsWindowEnabled());
  SYSTEMTIME date{};
  SYSTEMTIME time{};
  ASSERT_TRUE(page->GetDatePicker()->GetTime(&date));
  ASSERT_TRUE(page->GetTimePicker()->GetTime(&time));
  EXPECT_EQ(std::vector<int>({date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute, time.wSecond}),
            std::vector<int>(stored, stored + 6));
}

}  // namespace
