// The number box (typed text checked against the range, the previous value
// put back) and the menu title box's Enter.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window/messages.h"
#include "skin/pages/graph_wnd.h"
#include "storyboard/editor/menu_title_edit.h"
#include "storyboard/editor/number_edit.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// One row: the characters typed, the stored value before them, then the text and the stored value
// expected after.
struct NumberCase {
    const char* typed;
    int start;
    const char* text;
    int value;
};

class NumberEditTest : public ::testing::Test {
 protected:
    void SetUp() override {
        ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 80}));
        ASSERT_TRUE(m_edit.CreateAt(&m_parent, WS_VISIBLE | ES_NUMBER | ES_CENTER, RECT{10, 10, 60, 30}, 8));
        m_edit.SetLimitText(3);
        // The maximum comes first: the range is 1 to 200.
        m_edit.SetRange(200, 1);
        // The box writes accepted numbers through this pointer, so the tests read m_value to see
        // what was stored.
        m_edit.SetValue(&m_value);
    }
    void Type(const std::string& text) {
        for (char c : text) {
            const int end = static_cast<int>(m_edit.GetWindowText().size());
            // The caret is set to the end before each character, because a value put back replaces
            // the text in between.
            m_edit.SetSel(end, end);
            m_edit.SendMessage(WM_CHAR, static_cast<WPARAM>(c), 0);
        }
    }

    CWindow m_parent;
    CNumberEdit m_edit;
    int m_value = 12;
};

TEST_F(NumberEditTest, TypedNumbersOutsideTheRangePutThePreviousValueBack) {
    // Each character is judged alone. For "201", 2 and 20 are stored, then 201 is over 200 and 20
    // comes back. For "00", the first 0 is refused and 30 returns; the second would make 300, and
    // 30 returns again.
    const NumberCase cases[] = {
        {"0", 12, "12", 12},
        {"150", 12, "150", 150},
        {"201", 12, "20", 20},
        {"200", 12, "200", 200},
        {"7", 30, "7", 7},
        {"00", 30, "30", 30},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.typed);
        m_value = c.start;
        // Emptying the text from code leaves the stored value alone; the first row relies on this
        // to get 12 back.
        m_edit.SetText("");
        Type(c.typed);
        EXPECT_EQ(m_edit.GetWindowText(), c.text);
        EXPECT_EQ(m_value, c.value);
    }
}

TEST_F(NumberEditTest, AnEmptiedFieldShowsTheLastValueAgain) {
    m_value = 42;
    m_edit.SetText("42");
    // Back removes the 2: 4 is stored; again: the field is empty and shows 4.
    for (const char* expected : {"4", "4"}) {
        const int end = static_cast<int>(m_edit.GetWindowText().size());
        m_edit.SetSel(end, end);
        m_edit.SendMessage(WM_KEYDOWN, VK_BACK, 0);
        m_edit.SendMessage(WM_CHAR, VK_BACK, 0);
        EXPECT_EQ(m_edit.GetWindowText(), expected);
        EXPECT_EQ(m_value, 4);
    }
    // A narrower range: each character is checked as it is typed.
    m_edit.SetRange(50, 10);
    m_value = 30;
    m_edit.SetText("");
    // 1 is below 10, so 30 returns; the 2 then makes 302, which is over 50, and 30 returns again.
    Type("12");
    EXPECT_EQ(m_edit.GetWindowText(), "30");
    // Text set from code is not checked, so the 1 stays and the typed 2 completes a valid 12.
    m_edit.SetText("1");
    Type("2");
    EXPECT_EQ(m_edit.GetWindowText(), "12");
    EXPECT_EQ(m_value, 12);
}

TEST_F(NumberEditTest, LosingTheFocusCallsTheCallbackWithTheParent) {
    std::vector<CWindow*> calls;
    m_edit.SetCallback([&](CWindow* parent) { calls.push_back(parent); });
    m_edit.SendMessage(WM_KILLFOCUS, 0, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], &m_parent);
}

class RecordingMenuOwner : public IMenuTitleOwner {
 public:
    void RebuildMenuPreview() override { ++rebuilds; }
    int rebuilds = 0;
};

TEST(MenuTitleEditTest, EnterRebuildsTheOwnersMenuPage) {
    CWindow parent;
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 80}));
    CMenuTitleEdit edit;
    ASSERT_TRUE(edit.CreateAt(&parent, WS_VISIBLE, RECT{10, 10, 180, 30}, CMenuTitleEdit::kControlId));
    edit.SendMessage(WM_KEYDOWN, VK_RETURN, 0);  // no owner: nothing
    RecordingMenuOwner owner;
    edit.SetOwner(&owner);
    // Another key must not rebuild the page.
    edit.SendMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(owner.rebuilds, 0);
    edit.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(owner.rebuilds, 1);
}

}  // namespace
