// The program's error box: what escapes a window's handler shows once in a
// box titled with the program's title, owned by the failing window, and
// the window goes on handling messages.

#include "app/frame/program_errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "resources/strings/app_title.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

constexpr UINT kRefusedNotice = WM_APP + 11;
constexpr UINT kLaterNotice = WM_APP + 12;

class RefusingPage : public CWindow {
 public:
  int later = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The exception leaves the window procedure uncaught, which is the path under test; later
    // counts the messages handled after it.
    if (message == kRefusedNotice) throw std::runtime_error("The picture folder is full.");
    if (message == kLaterNotice) ++later;
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

struct Box {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

TEST(ProgramErrorBoxes, AHandlersErrorShowsOnceUnderTheProgramsTitle) {
  ResetShownHandlerErrors();
  std::vector<Box> boxes;
  // The boxes are recorded and answered with IDOK, so no real modal box waits for a user.
  MessageBoxHandler previousBoxes =
      SetMessageBoxHandler([&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
        boxes.push_back({owner, text, caption, type});
        return IDOK;
      });
  WindowHandlerErrorHook previousErrors = InstallProgramErrorBoxes();
  {
    RefusingPage page;
    ASSERT_TRUE(page.Create(nullptr, WS_POPUP, RECT{0, 0, 80, 60}));
    // Posted messages are taken in order, so once later is 1 both refused notices have been
    // handled. A single recorded box then proves that the second identical error stayed silent.
    page.PostMessage(kRefusedNotice);
    page.PostMessage(kRefusedNotice);
    page.PostMessage(kLaterNotice);
    ASSERT_TRUE(PumpUntil([&] { return page.later == 1; }));
    // An assert rather than an expectation, because the lines below read boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kAppTitle);
    EXPECT_EQ(boxes[0].owner, page.GetSafeHwnd());
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONHAND);
    // rfind with position 0 matches only at the start, so the text must begin with the exception's
    // message; the class name may stand anywhere.
    EXPECT_EQ(boxes[0].text.rfind("The picture folder is full.", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("RefusingPage"), std::string::npos) << boxes[0].text;
  }
  SetWindowHandlerErrorHook(std::move(previousErrors));
  // The recording handler refers to the local boxes, so it is replaced before the test returns.
  SetMessageBoxHandler(std::move(previousBoxes));
  ResetShownHandlerErrors();
}

}  // namespace
