// The blur and brightness pages: the number field rule through the page,
// up-down steps and refreshes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/overlay/pages/value_page.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "testing/ui/gui_test_environment.h"

namespace overlay {
namespace {

// Hosts a blur page in a popup window and records what it does: message boxes go to a handler
// instead of waiting for a user, and updates_ counts the page's callback for values it has set on
// blur_.
class ValuePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures this and reads page_, so page_ must be set before a box can appear, and
    // TearDown must put the previous handler back before the fixture is gone.
    previous_ = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      boxes_.push_back(text);
      boxTypes_.push_back(type);
      // Taken while the box is up, because the page is enabled again once the box has been
      // answered.
      pageEnabledDuringBox_ = page_->IsWindowEnabled() != FALSE;
      return IDOK;
    });
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 120}, 0));
    page_ = MakeBlurPage(blur_, [this] { ++updates_; });
    ASSERT_TRUE(page_->CreatePage(&host_, RECT{0, 0, 250, 60}));
    host_.ShowWindow(SW_SHOW);
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }

  std::int32_t Blur() {
    // -1 lies outside the field's 0 to 100, so a getter that wrote nothing could not pass for a
    // value.
    std::int32_t v = -1;
    blur_.get_Blur(&v);
    return v;
  }

  MessageBoxHandler previous_;
  std::vector<std::string> boxes_;
  std::vector<UINT> boxTypes_;
  bool pageEnabledDuringBox_ = true;
  int updates_ = 0;
  CWyvFilterBlur blur_;
  CWindow host_;
  // Declared last so that it is destroyed before the effect and the host window it was given.
  std::unique_ptr<CValuePage> page_;
};

TEST_F(ValuePageTest, TheNumberFieldRuleThroughThePage) {
  struct Row {
    const char* name;
    const char* text;
    UINT message;  // WM_KEYUP or WM_KILLFOCUS
    UINT key;
    bool box;
    std::int32_t blur;
    std::string fieldAfter;
    int spinAfter;
    bool applied;  // set on the effect with PropertiesUpdated
  };
  // Rows share one page and one effect, so their order matters: blur is 50 until the Enter row
  // sets 40, and the last row starts from there. The digit row leaves blur at 50 with the spin
  // already at 40.
  const std::vector<Row> rows = {
      {"a letter: message at key-up, the old value back", "5a", WM_KEYUP, 'A', true, 50, "50", 50, false},
      {"leaving an empty field changes nothing", "", WM_KILLFOCUS, 0, false, 50, "", 50, false},
      {"101 is out of range", "101", WM_KEYUP, '1', true, 50, "50", 50, false},
      {"a digit moves the spin only", "40", WM_KEYUP, '0', false, 50, "40", 40, false},
      {"Enter applies", "40", WM_KEYUP, 13, false, 40, "40", 40, true},
      {"leaving the field applies", "30", WM_KILLFOCUS, 0, false, 30, "30", 30, true},
  };
  int expectedUpdates = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    boxes_.clear();
    page_->Edit().SetWindowText(r.text);
    page_->Edit().SendMessage(r.message, r.key, 0);
    EXPECT_EQ(!boxes_.empty(), r.box);
    if (r.box) {
      EXPECT_EQ(boxes_[0], "The value is out of range. It  must be between 0 and 100.");
      EXPECT_EQ(boxTypes_[0] & MB_ICONMASK, MB_ICONWARNING);
      EXPECT_FALSE(pageEnabledDuringBox_);
      EXPECT_TRUE(page_->IsWindowEnabled());
      int start = -1, end = -1;
      page_->Edit().GetSel(&start, &end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, 2);  // the whole text selected
    }
    EXPECT_EQ(Blur(), r.blur);
    EXPECT_EQ(page_->Edit().GetWindowText(), r.fieldAfter);
    EXPECT_EQ(page_->Spin().GetPos(), r.spinAfter);
    if (r.applied) ++expectedUpdates;
    EXPECT_EQ(updates_, expectedUpdates);
  }
}

TEST_F(ValuePageTest, AStepAppliesThePositionBeforeTheStepAndRefreshShowsTheValue) {
  page_->Edit().SetWindowText("70");  // typed, not yet applied
  // The step first applies the typed 70 and then moves the field to 71, so the effect stays one
  // step behind the display.
  ASSERT_TRUE(page_->Spin().Step(1));
  EXPECT_EQ(Blur(), 70);
  EXPECT_EQ(updates_, 1);
  EXPECT_EQ(page_->Edit().GetWindowText(), "71");
  // A step from the value itself applies nothing new.
  ASSERT_EQ(blur_.put_Blur(71), S_OK);
  // The position before this step is 71, which the effect already holds, so the count stays at 1.
  ASSERT_TRUE(page_->Spin().Step(-1));
  EXPECT_EQ(updates_, 1);

  // Setting the effect directly does not go through the page. The posted refresh makes the page
  // read the value, once messages are pumped.
  ASSERT_EQ(blur_.put_Blur(12), S_OK);
  page_->PostMessage(WM_EFFECT_REFRESH, 0, 0);
  PumpMessages();
  EXPECT_EQ(page_->Edit().GetWindowText(), "12");
  EXPECT_EQ(page_->Spin().GetPos(), 12);

  page_->EnablePage(false);
  EXPECT_FALSE(page_->Edit().IsWindowEnabled());
  EXPECT_FALSE(page_->Spin().IsWindowEnabled());
}

TEST(ValuePageSpecs, BlurAndBrightnessPages) {
  CWyvFilterBrightness brightness;
  // Only the spec is read here, so the page needs no window and no update callback.
  auto page = MakeBrightnessPage(brightness, nullptr);
  EXPECT_EQ(page->Spec().dialogId, 15202u);
  EXPECT_EQ(page->Spec().editId, 15505u);
  EXPECT_EQ(page->Spec().spinId, 15206u);
  EXPECT_STREQ(page->Spec().label, "Brightness:");
  EXPECT_STREQ(kBlurPageSpec.label, "Blur Factor:");
}

}  // namespace
}  // namespace overlay
