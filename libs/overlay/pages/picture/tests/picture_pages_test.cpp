// The scale and sub-picture pages over the real effects (made by the
// server's own class makers): what each field, up-down, radio button and
// check box does to the effect's properties, the range message, and the
// sub-picture's position steps that a host does not keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/dxtransform/dx_transform_factory.h"
#include "libs/overlay/pages/hosted_page.h"
#include "libs/overlay/pages/picture/scale_page.h"
#include "libs/overlay/pages/picture/sub_picture_page.h"
#include "libs/overlay/server/scale_class.h"
#include "libs/overlay/server/sub_picture_class.h"
#include "libs/overlay/tests/host/test_host.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "testing/ui/gui_test_environment.h"

namespace overlay {
namespace {

class PicturePages : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
    ASSERT_EQ(RegisterDxTransformClasses(), S_OK);
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{0, 0, 360, 300}, 0));
    host_.ShowWindow(SW_SHOW);
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }
  static LRESULT Step(CWindow& page, UINT spin, int position, int delta) {
    NMUPDOWN notice;
    notice.hdr.idFrom = spin;
    notice.hdr.code = UDN_DELTAPOS;
    notice.iPos = position;
    notice.iDelta = delta;
    return page.SendMessage(WM_NOTIFY, spin, reinterpret_cast<LPARAM>(&notice));
  }
  static void Type(CNotifyEdit& edit, const char* text, bool enter = true) {
    edit.SetWindowText(text);
    if (enter) {
      edit.SendMessage(WM_KEYUP, 13, 0);
    } else {
      edit.SendMessage(WM_KILLFOCUS, 0, 0);
    }
  }
  static LONG Get(IWyvFilterScale* s, HRESULT (IWyvFilterScale::*get)(LONG*)) {
    LONG v = 0;
    (s->*get)(&v);
    return v;
  }
  static LONG Get(ISubPicture* s, HRESULT (ISubPicture::*get)(LONG*)) {
    LONG v = 0;
    (s->*get)(&v);
    return v;
  }

  MessageBoxHandler previous_;
  std::vector<std::string> boxes_;
  CWindow host_;
};

TEST_F(PicturePages, ScalePageFieldsRadiosAspectLockAndSteps) {
  CComPtr<IWyvFilterScale> scale;
  ASSERT_EQ(CreateWyvFilterScale(IID_IWyvFilterScale, reinterpret_cast<void**>(&scale.p)), S_OK);
  scale->put_RotAngle(30);
  CScalePage page(scale);
  ASSERT_TRUE(page.CreatePage(&host_, RECT{0, 0, 340, 270}));
  EXPECT_TRUE(page.Button(CScalePage::kAspect).GetCheck());  // ScaleW equals ScaleH
  EXPECT_TRUE(page.Button(CScalePage::kByAngle).GetCheck());
  EXPECT_TRUE(page.Edit(253).IsWindowEnabled());
  EXPECT_EQ(page.Edit(253).GetWindowText(), "30");

  // Out of range: message 6000 with 0 and 10000, the old value back.
  Type(page.Edit(242), "10001");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "The value is out of range. It  must be between 0 and 10000.");
  EXPECT_EQ(page.Edit(242).GetWindowText(), "100");
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleW), 100);
  // Not a number: nothing happens.
  Type(page.Edit(242), "-5");
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleW), 100);

  // The aspect lock carries a scale to the other one.
  Type(page.Edit(242), "50");
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleW), 50);
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleH), 50);
  page.Button(CScalePage::kAspect).Click();  // unchecked
  Type(page.Edit(244), "70");
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleH), 70);
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleW), 50);
  page.Button(CScalePage::kAspect).Click();  // checked: ScaleH follows ScaleW
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleH), 50);
  EXPECT_EQ(page.Edit(244).GetWindowText(), "50");

  // A step writes the property plus its delta into the field and applies
  // it; the up-down's own move is refused.
  EXPECT_EQ(Step(page, 15758, 400, 1), 1);
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_MoveX), 1);
  EXPECT_EQ(page.Edit(246).GetWindowText(), "1");
  EXPECT_EQ(Step(page, 15756, 0, -1), 1);
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleW), 49);
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_ScaleH), 49);
  Type(page.Edit(256), "-12");
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_PerspH), -12);

  // A quarter turn resets the angle and switches the angle field off.
  page.Button(249).Click();
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_FlipRot), 2);
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_RotAngle), 0);
  EXPECT_FALSE(page.Edit(253).IsWindowEnabled());
  page.Button(CScalePage::kByAngle).Click();
  EXPECT_EQ(Get(scale, &IWyvFilterScale::get_FlipRot), 5);
  EXPECT_TRUE(page.Edit(253).IsWindowEnabled());

  page.EnablePage(false);
  EXPECT_FALSE(page.Edit(242).IsWindowEnabled());
  EXPECT_FALSE(page.Spin(15762).IsWindowEnabled());
  EXPECT_TRUE(page.Edit(253).IsWindowEnabled());
  EXPECT_TRUE(page.Button(247).IsWindowEnabled());

  // The host's switch of the whole page: only the four kinds of field follow.
  for (CWindow* child : page.GetChildren()) child->EnableWindow(FALSE);
  page.SendMessage(WM_EFFECT_PAGE_ENABLED, 0, 0);
  EXPECT_FALSE(page.Edit(246).IsWindowEnabled());
  EXPECT_TRUE(page.Button(250).IsWindowEnabled());
  EXPECT_TRUE(page.Edit(253).IsWindowEnabled());  // "By angle:" is checked
  EXPECT_TRUE(page.Button(CScalePage::kProfile).IsWindowEnabled());
}

// A site whose change notice has the host evaluate the keys again.
class ReEvaluatingSite : public overlay_test::TestSite {
 public:
  HRESULT PropertiesChanged() override {
    const HRESULT hr = TestSite::PropertiesChanged();
    if (timeline) timeline->SetCurrentTime(position);
    return hr;
  }
  IEffectTimeline* timeline = nullptr;
};

TEST_F(PicturePages, SubPicturePageFieldsAndSteps) {
  CComPtr<ISubPicture> sub;
  ASSERT_EQ(CreateSubPicture(IID_ISubPicture, reinterpret_cast<void**>(&sub.p)), S_OK);
  sub->put_Width(100);
  sub->put_Height(60);
  sub->put_Soft(10);
  CSubPicturePage page(sub);
  ASSERT_TRUE(page.CreatePage(&host_, CSubPicturePage::PageRect()));
  EXPECT_TRUE(page.PositionMovable());  // no site: the moved centre stays
  EXPECT_EQ(page.Edit(15205).GetWindowText(), "100");
  EXPECT_EQ(page.Edit(15501).GetWindowText(), "0");  // Width 100 kept the centre at 0

  // A lone "-" in X ends on focus loss; Enter reads it and answers 6000.
  Type(page.Edit(15501), "-", false);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Get(sub, &ISubPicture::get_Center), 0);
  Type(page.Edit(15501), "-");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "The value is out of range. It  must be between -1000 and 1000.");
  EXPECT_EQ(page.Edit(15501).GetWindowText(), "0");
  Type(page.Edit(15501), "-20");
  EXPECT_EQ(Get(sub, &ISubPicture::get_Center), -20);
  EXPECT_EQ(Get(sub, &ISubPicture::get_Pos_X), -70);

  // Softness: a step from 10 upward is refused; others apply the
  // position reported before the step.
  EXPECT_EQ(Step(page, 15218, 10, 1), 1);
  EXPECT_EQ(Get(sub, &ISubPicture::get_Soft), 10);
  EXPECT_EQ(Step(page, 15218, 7, -1), 0);
  EXPECT_EQ(Get(sub, &ISubPicture::get_Soft), 7);
  EXPECT_EQ(Step(page, 15214, 3, 1), 0);
  EXPECT_EQ(Get(sub, &ISubPicture::get_Border), 3);
  EXPECT_EQ(Step(page, 15216, 150, 1), 0);  // outside the range: passes, changes nothing
  EXPECT_EQ(Get(sub, &ISubPicture::get_Alpha), 100);

  page.EnablePage(false);
  EXPECT_FALSE(page.Edit(15215).IsWindowEnabled());
  EXPECT_FALSE(page.Button(CSubPicturePage::kColor).IsWindowEnabled());
  EXPECT_TRUE(page.Button(CSubPicturePage::kProfile).IsWindowEnabled());
  page.EnablePage(true);
  EXPECT_TRUE(page.Edit(15501).IsWindowEnabled());
  for (CWindow* child : page.GetChildren()) child->EnableWindow(FALSE);
  page.SendMessage(WM_EFFECT_PAGE_ENABLED, 0, 0);
  EXPECT_FALSE(page.Edit(15213).IsWindowEnabled());
  EXPECT_TRUE(page.GetDlgItem(CSubPicturePage::kShape)->IsWindowEnabled());
  EXPECT_TRUE(page.Button(CSubPicturePage::kProfile).IsWindowEnabled());
}

// X and Y steps: the centre moves from the up-down's position; a move the
// host does not keep (no key at its position, keys evaluated again on the
// notice) cancels the step.
TEST_F(PicturePages, SubPicturePageControlsSitAtTheirDialogUnitRectanglesWithTheirTips) {
  CComPtr<ISubPicture> sub;
  ASSERT_EQ(CreateSubPicture(IID_ISubPicture, reinterpret_cast<void**>(&sub.p)), S_OK);
  CSubPicturePage page(sub);
  ASSERT_TRUE(page.CreatePage(&host_, CSubPicturePage::PageRect()));
  // Dialog units of the page's font: a quarter of its average letter
  // width across, an eighth of its height down.
  const DialogBaseUnits base = BaseUnitsOf(DefaultDialogFont());
  const auto pixels = [&base](int x, int y, int w, int h) {
    return RECT{(x * base.x + 2) / 4, (y * base.y + 4) / 8, ((x + w) * base.x + 2) / 4, ((y + h) * base.y + 4) / 8};
  };
  RECT pageRect{};
  page.GetClientRect(&pageRect);
  EXPECT_EQ(pageRect.right, pixels(0, 0, 220, 100).right);
  EXPECT_EQ(pageRect.bottom, pixels(0, 0, 220, 100).bottom);
  struct Control {
    UINT id;
    int x, y, w, h;
    const char* tip;
  };
  const Control controls[] = {
      {15215, 50, 7, 28, 12, ""},
      {15216, 78, 7, 10, 12, ""},
      {15205, 50, 25, 32, 12, "Set the width of sub-window"},
      {15207, 144, 25, 32, 12, "Set the height of sub-window"},
      {15501, 50, 43, 32, 12, "Horizontal position of sub-window"},
      {15203, 144, 43, 32, 12, "Vertical position of sub-window"},
      {15213, 58, 61, 28, 12, "Set the size of border"},
      {216, 144, 60, 20, 14, ""},
      {15217, 50, 79, 24, 12, ""},
      {233, 150, 78, 60, 14, ""},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    CWindow* control = page.GetDlgItem(c.id);
    ASSERT_NE(control, nullptr);
    RECT rect{};
    control->GetWindowRect(&rect);
    page.ScreenToClient(&rect);
    const RECT expected = pixels(c.x, c.y, c.w, c.h);
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.top, expected.top);
    EXPECT_EQ(rect.right, expected.right);
    EXPECT_EQ(rect.bottom, expected.bottom);
    EXPECT_LE(rect.right, pageRect.right);
    EXPECT_LE(rect.bottom, pageRect.bottom);
    EXPECT_EQ(page.ControlTip(c.id), c.tip);
  }
}

TEST_F(PicturePages, SubPicturePositionStepsTheHostDoesNotKeepAreCancelled) {
  struct Case {
    int position;
    LRESULT answer;
  };
  for (const Case& c : {Case{0, 0}, Case{50, 1}}) {
    CComPtr<ISubPicture> sub;
    ASSERT_EQ(CreateSubPicture(IID_ISubPicture, reinterpret_cast<void**>(&sub.p)), S_OK);
    CComPtr<IEffectTimeline> timeline;
    ASSERT_EQ(sub->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    ReEvaluatingSite site;
    site.position = c.position;
    site.timeline = timeline;
    ASSERT_EQ(timeline->SetTimelineSite(&site), S_OK);
    ASSERT_EQ(timeline->SetDefaultKeyMode(0), S_OK);
    ASSERT_EQ(timeline->CreateDefaultKeys(320, 240), S_OK);
    ASSERT_EQ(timeline->SetCurrentTime(c.position), S_OK);
    CSubPicturePage page(sub);
    ASSERT_TRUE(page.CreatePage(&host_, CSubPicturePage::PageRect()));
    EXPECT_EQ(page.PositionMovable(), c.answer == 0) << c.position;
    const LONG before = Get(sub, &ISubPicture::get_Center);
    EXPECT_EQ(Step(page, CSubPicturePage::kSpinX, before, 1), c.answer) << c.position;
    EXPECT_EQ(Get(sub, &ISubPicture::get_Center), c.answer == 0 ? before + 1 : before) << c.position;
    page.DestroyWindow();
    timeline->SetTimelineSite(nullptr);
  }
}

}  // namespace
}  // namespace overlay
