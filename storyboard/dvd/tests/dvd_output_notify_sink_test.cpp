// The notification sink of a write posting status and progress notices to
// its window.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "idl/dvd_author.h"
#include "idl/messages.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/window/window.h"
#include "storyboard/dvd/dvd_output_notify_sink.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Records the notices posted to it.
class NoticeWindow : public CWindow {
 public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Only the sink's message is kept, in order of arrival; every message, this one included,
        // still goes on to the base class.
        if (message == WM_DVDOUT_NOTIFY) notices.push_back({wParam, lParam});
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<WPARAM, LPARAM>> notices;
};

TEST(DvdOutputNotifySinkTest, PostsStatusAndProgressToItsOwner) {
    NoticeWindow owner;
    ASSERT_TRUE(owner.Create(nullptr, 0, RECT{0, 0, 10, 10}));
    IDVDAuthorCallback* raw = nullptr;
    ASSERT_EQ(CreateDVDOutputNotifySink(owner.GetSafeHwnd(), &raw), S_OK);
    CComPtr<IDVDAuthorCallback> sink;
    // Attach takes over the reference the creator handed out without adding another, so the smart
    // pointer's release balances it.
    sink.Attach(raw);
    EXPECT_EQ(sink->OnStatus(kDVDStatusEncodingMenu), S_OK);
    EXPECT_EQ(sink->OnProgress(37, 0), S_OK);
    // The notices are posted, not sent, so they reach WindowProc only while the event loop runs.
    ASSERT_TRUE(PumpUntil([&] { return owner.notices.size() >= 2; }));
    // wParam tells the kind of notice, 1 for status and 2 for progress; OnProgress(37, 0) arrives
    // as {2, 37}, its first argument in lParam.
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {{1, 5903}, {2, 37}};
    EXPECT_EQ(owner.notices, expected);
    owner.DestroyWindow();
}

TEST(DvdOutputNotifySinkTest, RefusesMissingArguments) {
    // Starts non-null so that the check below proves the refused call cleared it.
    IDVDAuthorCallback* raw = reinterpret_cast<IDVDAuthorCallback*>(1);
    EXPECT_EQ(CreateDVDOutputNotifySink(nullptr, &raw), E_INVALIDARG);
    EXPECT_EQ(raw, nullptr);
    // The window handle only has to be non-null here, which leaves the missing out pointer as the
    // reason for the refusal.
    EXPECT_EQ(CreateDVDOutputNotifySink(reinterpret_cast<HWND>(1), nullptr), E_INVALIDARG);
}

}  // namespace
