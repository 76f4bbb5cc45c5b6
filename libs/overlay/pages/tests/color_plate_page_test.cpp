// The colour plate's page: its fields from the plate, signed centre
// fields, the up-downs that refuse steps from outside their range, the
// mode list as an undo step, the position check box and the colours.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "libs/overlay/pages/color_plate_page.h"
#include "libs/overlay/pages/filter_profile_dlg.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/window/window_qt.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "skin/controls/graph_combo.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace overlay {
namespace {

// Records what the page causes: the text of message boxes, the undo units the plate hands to its
// sink, and the id given with each update. Boxes are answered with IDOK at once, so none waits for
// a user. page_ comes last so that it is destroyed before its host and plate.
class ColorPlatePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
    plate_.SetUndoSink([this](std::unique_ptr<CColorPlateUndoUnit> unit) { undo_.push_back(std::move(unit)); });
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}, 0));
    ASSERT_TRUE(page_.CreatePage(&host_, RECT{0, 0, 260, 190}));
    host_.ShowWindow(SW_SHOW);
  }
  // The handler captured this fixture's address, so the previous one must be back before the
  // fixture is gone.
  void TearDown() override { SetMessageBoxHandler(previous_); }
  // Sends the notice an up-down control sends before it moves: iPos is the position it has, iDelta
  // the step asked for. A result other than 0 refuses the step, 0 allows it.
  LRESULT Step(UINT spin, int position) {
    NMUPDOWN notice;
    notice.hdr.idFrom = spin;
    notice.hdr.code = UDN_DELTAPOS;
    notice.iPos = position;
    notice.iDelta = 1;
    return page_.SendMessage(WM_NOTIFY, spin, reinterpret_cast<LPARAM>(&notice));
  }
  bool Enabled(UINT id) { return page_.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

  MessageBoxHandler previous_;
  std::vector<std::string> boxes_;
  std::vector<std::unique_ptr<CColorPlateUndoUnit>> undo_;
  std::vector<unsigned> updates_;
  CColorPlate plate_;
  CWindow host_;
  CColorPlatePage page_{plate_, [this](unsigned id) { updates_.push_back(id); }};
};

TEST_F(ColorPlatePageTest, FieldsStartFromThePlate) {
  const std::vector<std::pair<UINT, std::string>> fields = {
      {15723, "100"}, {15734, "100"}, {15719, "230"}, {15721, "170"}, {15720, "360"}, {15722, "240"}};
  for (const auto& [id, text] : fields) EXPECT_EQ(page_.Edit(id).GetWindowText(), text) << id;
  EXPECT_EQ(page_.ModeList().GetCurSel(), 0);
  EXPECT_EQ(page_.ModeList().GetLBText(2), "Vertical");
  EXPECT_FALSE(Enabled(CColorPlatePage::kColor2));  // uniform: no second colour
  EXPECT_FALSE(Enabled(15734));
  EXPECT_TRUE(Enabled(15719));
  EXPECT_TRUE(page_.Button(CColorPlatePage::kPosition).GetCheck());
}

TEST_F(ColorPlatePageTest, SignedCentreFieldsAndRanges) {
  page_.Edit(15719).SetWindowText("-500");
  // Key 13 is Enter; its release applies the field while the focus stays where it is.
  page_.Edit(15719).SendMessage(WM_KEYUP, 13, 0);
  std::int32_t center = 0;
  plate_.get_Center(&center);
  EXPECT_EQ(center, -500);
  // The field shows the centre but the plate stores the left edge: with the width of 360, -500 -
  // 360 / 2 = -680.
  EXPECT_EQ(plate_.block().posX, -680);
  EXPECT_EQ(updates_, (std::vector<unsigned>{15104}));

  // A lone minus sign is what remains of a number not yet typed, so leaving the field then brings
  // no message. A complete number out of range does, and the field goes back to the plate's 170.
  page_.Edit(15721).SetWindowText("-");
  page_.Edit(15721).SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(boxes_.empty());
  page_.Edit(15721).SetWindowText("1001");
  page_.Edit(15721).SendMessage(WM_KILLFOCUS, 0, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "The value is out of range. It  must be between -1000 and 1000.");
  EXPECT_EQ(page_.Edit(15721).GetWindowText(), "170");

  // Position and size up-downs refuse a step from outside their range; the
  // opacity ones let it pass and change nothing.
  EXPECT_EQ(Step(15725, 1500), 1);
  EXPECT_EQ(Step(15732, 150), 0);
  EXPECT_EQ(plate_.block().alpha1, 100);
  // The position in the notice is what gets applied, without the step: the width becomes 300, not
  // 301.
  EXPECT_EQ(Step(15725, 300), 0);
  EXPECT_EQ(plate_.block().width, 300);
  // The two updates are the centre set with Enter and the width of 300. The lone minus sign, the
  // refused 1001 and the steps from 1500 and 150 add none.
  EXPECT_EQ(updates_.size(), 2u);
}

TEST_F(ColorPlatePageTest, ChoosingAModeIsAnUndoStepAndEnablesTheSecondColour) {
  // The mode is chosen between opening and closing the list, and the whole sequence has to yield
  // one undo unit and one update.
  page_.ModeList().ShowDropDown(TRUE);
  page_.ModeList().SetCurSel(2);
  page_.ModeList().ShowDropDown(FALSE);
  EXPECT_EQ(plate_.block().gradientDirection, 2);
  ASSERT_EQ(undo_.size(), 1u);
  EXPECT_TRUE(Enabled(CColorPlatePage::kColor2));
  EXPECT_TRUE(Enabled(15733));
  EXPECT_EQ(updates_, (std::vector<unsigned>{15104}));
  // Running the unit puts back the mode from before the choice, 0 for 2. It is run directly on the
  // plate, so the page is refreshed further down before its controls are checked again.
  ASSERT_EQ(undo_[0]->Do(), S_OK);
  EXPECT_EQ(plate_.block().gradientDirection, 0);

  page_.Button(CColorPlatePage::kPosition).Click();
  // Starts at 1 so that the 0 expected next can only have come from the plate.
  std::int32_t enabled = 1;
  plate_.get_Enable_Pos_Change(&enabled);
  EXPECT_EQ(enabled, 0);
  EXPECT_FALSE(Enabled(15719));
  EXPECT_FALSE(Enabled(15726));

  page_.EnablePage(false);
  EXPECT_FALSE(Enabled(CColorPlatePage::kMode));
  page_.Refresh();
  page_.EnablePage(true);
  EXPECT_TRUE(Enabled(CColorPlatePage::kMode));
  EXPECT_FALSE(Enabled(15719));  // the check box is clear
  EXPECT_FALSE(Enabled(CColorPlatePage::kColor2));  // uniform again after the undo
}

TEST_F(ColorPlatePageTest, TheSecondColourComesFromTheColourDialog) {
  // Set on the plate directly, not through the page, so the single update expected at the end
  // belongs to the colour. A gradient is needed because the second colour's button is disabled
  // while the plate is uniform.
  plate_.put_Gradient_Direction(1);
  page_.Refresh();
  page_.EnablePage(true);
  ModalDriver<QColorDialog> driver([](QColorDialog& dialog) {
    dialog.setCurrentColor(QColor(0, 0, 255));
    dialog.accept();
  });
  page_.Button(CColorPlatePage::kColor2).Click();
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(plate_.block().color2, 0xFF0000u);  // blue as an OLE colour
  EXPECT_EQ(updates_, (std::vector<unsigned>{15104}));
}

TEST_F(ColorPlatePageTest, ProfileOpensTheProfileDialog) {
  std::string caption;
  // Starts at -1 to tell an empty list, which counts 0, from a dialog that was never reached.
  int lines = -1;
  ModalDriver<QDialog> driver([&](QDialog& widget) {
    auto* dialog = dynamic_cast<CFilterProfileDlg*>(WindowFromWidget(&widget));
    if (dialog == nullptr) return;
    caption = dialog->GetWindowText();
    lines = dialog->List().GetCount();
    // The click on Profile returns only when its modal dialog ends, so the driver closes it with
    // OK after reading it.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  page_.Button(CColorPlatePage::kProfile).Click();
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(caption, "Filter Profile");
  // With no store the list stays empty, whereas a store that holds no profiles gets a "DEFAULT"
  // line.
  EXPECT_EQ(lines, 0);  // no profile store given
}

}  // namespace
}  // namespace overlay
