// The file date controller: the modes and the pickers, the range of the
// date, and the date saved into the project.

#include <gtest/gtest.h>

#include <memory>

#include "burning/manager/output/date_option_ctrl.h"
#include "burning/project/burn_project.h"
#include "platform/ui/controls/date_time_picker.h"
#include "platform/ui/window/window.h"
#include "skin/pages/graph_button.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Checks a controller that ties three mode buttons and two pickers to the date settings of a
// project. The fixture creates real picker windows under a popup parent and hands the controller
// pointers to them, so the tests act on the controls and read the outcome from the controls or the
// project. Values travel from project to pickers on load and back on save.
class DateOptionCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent has to exist before the pickers, which are child windows. A fatal failure here
    // keeps the test body from running with a null controller.
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 100}));
    ASSERT_TRUE(date.Create(&parent, WS_CHILD | WS_VISIBLE | DTS_UPDOWN, RECT{0, 0, 120, 22}, 1201));
    ASSERT_TRUE(time.Create(&parent, WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT, RECT{130, 0, 250, 22}, 1202));
    ctrl = std::make_unique<CDateOptionCtrl>(project, &original, &current, &specified, &date, &time);
  }
  SYSTEMTIME Read(CDateTimeCtrl& picker) {
    SYSTEMTIME value;
    EXPECT_TRUE(picker.GetTime(&value));
    return value;
  }

  CWindow parent;
  CBurnProject project;
  CGraphButton original, current, specified;
  CDateTimeCtrl date, time;
  // Declared last so that it is destroyed first, while the controls and the project it was given
  // still exist.
  std::unique_ptr<CDateOptionCtrl> ctrl;
};

TEST_F(DateOptionCtrlTest, ModesCheckTheirButtonAndEnableThePickersOnlyForASpecifiedDate) {
  struct Case {
    int mode;
    bool original, current, specified, pickers;
  };
  // The last row repeats mode 0 to show that leaving mode 2 disables the pickers again.
  const Case cases[] = {{0, true, false, false, false},
                        {1, false, true, false, false},
                        {2, false, false, true, true},
                        {0, true, false, false, false}};
  ctrl->LoadFromProject();
  for (const Case& c : cases) {
    ctrl->SetMode(c.mode);
    EXPECT_EQ(original.GetCheck() != 0, c.original) << c.mode;
    EXPECT_EQ(current.GetCheck() != 0, c.current) << c.mode;
    EXPECT_EQ(specified.GetCheck() != 0, c.specified) << c.mode;
    EXPECT_EQ(date.IsWindowEnabled() != 0, c.pickers) << c.mode;
    EXPECT_EQ(time.IsWindowEnabled() != 0, c.pickers) << c.mode;
  }
}

TEST_F(DateOptionCtrlTest, ASpecifiedDateLoadsAndSavesAndStaysInRange) {
  // Ordered as year, month, day, hour, minute, second.
  const int stored[6] = {2001, 9, 30, 13, 45, 7};
  project.SetDateMode(2);
  project.SetSpecifiedDate(stored);
  ctrl->LoadFromProject();
  EXPECT_TRUE(specified.GetCheck());
  const SYSTEMTIME day = Read(date);
  EXPECT_EQ(day.wYear, 2001);
  EXPECT_EQ(day.wMonth, 9);
  EXPECT_EQ(day.wDay, 30);
  const SYSTEMTIME clock = Read(time);
  EXPECT_EQ(clock.wHour, 13);
  EXPECT_EQ(clock.wMinute, 45);
  EXPECT_EQ(clock.wSecond, 7);
  // Dates outside 1970-01-01 .. 2038-01-17 are held to the range.
  SYSTEMTIME late;
  late.wYear = 2040;
  late.wMonth = 5;
  late.wDay = 1;
  date.SetTime(late);
  // Year and day together show that the whole date is replaced by the limit: 2040-05-01 becomes
  // 2038-01-17, not 2038-05-01.
  EXPECT_EQ(Read(date).wYear, 2038);
  EXPECT_EQ(Read(date).wDay, 17);
  SYSTEMTIME early;
  early.wYear = 1960;
  early.wMonth = 5;
  early.wDay = 1;
  date.SetTime(early);
  EXPECT_EQ(Read(date).wYear, 1970);
  // The saved value joins both pickers: the date is the lower limit 1970-01-01, while the time is
  // still the one loaded earlier.
  ctrl->SaveToProject();
  int saved[6] = {};
  project.GetSpecifiedDate(saved);
  EXPECT_EQ(saved[0], 1970);
  EXPECT_EQ(saved[1], 1);
  EXPECT_EQ(saved[2], 1);
  EXPECT_EQ(saved[3], 13);
  EXPECT_EQ(saved[5], 7);
  // Other modes save zeros.
  ctrl->SetMode(1);
  ctrl->SaveToProject();
  // The array still holds the values of the previous save, so the zeros must have been written by
  // this call.
  project.GetSpecifiedDate(saved);
  EXPECT_EQ(project.GetDateMode(), 1);
  for (int value : saved) EXPECT_EQ(value, 0);
}

}  // namespace
