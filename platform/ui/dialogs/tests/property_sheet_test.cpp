// Property sheets: pages made and initialised when first shown, the tab row
// switching pages, OK and Cancel ending a modal run, the layout around the
// largest page; check boxes flip on a click.

#include "platform/ui/dialogs/property_sheet.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

class CountingPage : public CPropertyPage {
 public:
  CountingPage(UINT id, const char* title, SIZE size) : CPropertyPage(id, title, size) {}
  BOOL OnInitDialog() override {
    ++inits;
    box.Create(this, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{5, 5, 100, 21}, 50, "Box");
    return TRUE;
  }
  int inits = 0;
  CButton box;
};

class PropertySheetTest : public ::testing::Test {
 protected:
  PropertySheetTest() : first(1, "First", SIZE{200, 100}), second(2, "Second", SIZE{260, 80}), sheet(0, "Sheet") {
    sheet.AddPage(&first);
    sheet.AddPage(&second);
  }
  CountingPage first;
  CountingPage second;
  CPropertySheet sheet;
};

TEST_F(PropertySheetTest, PagesAreMadeWhenFirstShown) {
  ASSERT_TRUE(sheet.CreateModeless());
  EXPECT_EQ(first.inits, 1);
  EXPECT_EQ(second.inits, 0);
  EXPECT_EQ(second.GetSafeHwnd(), nullptr);
  EXPECT_EQ(sheet.GetTabControl()->GetItemCount(), 2);
  // A click on the second tab shows its page.
  const RECT tab = sheet.GetTabControl()->GetItemRect(1);
  sheet.GetTabControl()->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM((tab.left + tab.right) / 2, 5));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(second.inits, 1);
  EXPECT_FALSE(first.IsWindowVisible());
  EXPECT_TRUE(second.IsWindowVisible());
  // Back and forth: no second initialisation.
  ASSERT_TRUE(sheet.SetActivePage(0));
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(first.inits, 1);
  EXPECT_EQ(second.inits, 1);
  EXPECT_FALSE(sheet.SetActivePage(2));
  // The buttons lie under the largest page, inside the sheet.
  RECT ok{}, page{}, client{};
  sheet.GetClientRect(&client);
  sheet.GetOkButton()->GetWindowRect(&ok);
  sheet.ScreenToClient(&ok);
  second.GetWindowRect(&page);
  sheet.ScreenToClient(&page);
  EXPECT_EQ(page.right - page.left, 260);
  EXPECT_GE(ok.top, page.bottom);
  EXPECT_LE(ok.bottom, client.bottom);
  // A check box flips with each click.
  second.box.Click();
  EXPECT_TRUE(second.box.GetCheck());
  second.box.Click();
  EXPECT_FALSE(second.box.GetCheck());
  sheet.DestroyWindow();
  EXPECT_EQ(first.GetSafeHwnd(), nullptr);
}

TEST_F(PropertySheetTest, OkAndCancelEndAModalRun) {
  for (const UINT button : {IDOK, IDCANCEL}) {
    first.inits = 0;
    ModalDriver<QDialog> driver([&](QDialog&) {
      CButton* target = button == IDOK ? sheet.GetOkButton() : sheet.GetCancelButton();
      target->Click();
    });
    sheet.SetStartPage(0);
    EXPECT_EQ(sheet.DoModal(), static_cast<INT_PTR>(button));
    EXPECT_TRUE(driver.Acted());
    // Every run makes its pages again.
    EXPECT_EQ(first.inits, 1);
  }
}

}  // namespace
