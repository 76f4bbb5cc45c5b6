/*
 * Checks that message boxes and beeps go through handlers that can be swapped at run time, and
 * which button the default handler picks. Installing a handler returns the one it displaces, so a
 * test keeps that value and puts it back when done. The recording lambdas hold references to local
 * vectors, so they must be uninstalled before those vectors go out of scope.
 */
#include "platform/win/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Shown {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

TEST(WinMessageBox, InstalledHandlerReceivesTheBoxAndAnswers) {
  std::vector<Shown> shown;
  MessageBoxHandler previous = SetMessageBoxHandler(
      [&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
        shown.push_back({owner, text, caption, type});
        return IDNO;
      });
  ASSERT_TRUE(previous) << "the default handler is handed back";
  // An arbitrary handle value: the handler only stores it and the test only compares it, so no
  // window is needed.
  HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x42));
  EXPECT_EQ(MessageBox(owner, "Delete the files?", "Brannock Corvala", MB_YESNO | MB_ICONEXCLAMATION), IDNO);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].owner, owner);
  EXPECT_EQ(shown[0].text, "Delete the files?");
  EXPECT_EQ(shown[0].caption, "Brannock Corvala");
  EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONEXCLAMATION);

  // Putting the previous handler back returns the recorder.
  MessageBoxHandler recorder = SetMessageBoxHandler(previous);
  ASSERT_TRUE(recorder);
  // Calling the returned function directly still appends to shown, hence two entries although only
  // one box was raised.
  EXPECT_EQ(recorder(nullptr, "", "", MB_OK), IDNO);
  ASSERT_EQ(shown.size(), 2u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, "Disc is full.", "Burn", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Burn: Disc is full.\n");
  EXPECT_EQ(shown.size(), 2u) << "the recorder is no longer installed";
}

TEST(WinMessageBox, DefaultHandlerAnswersWithTheDefaultButton) {
  // A null handler brings the default one back, whatever was installed before.
  SetMessageBoxHandler(nullptr);
  const struct {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL | MB_ICONWARNING, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDTRYAGAIN},
      {MB_OK | MB_DEFBUTTON4, IDOK},  // no such button: the first
  };
  // MB_DEFBUTTON3 on MB_YESNOCANCEL picks the third of Yes, No, Cancel, so IDCANCEL.
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer) << std::hex << c.type;
    ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(MessageBoxButtons(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
}

TEST(WinMessageBeep, GoesThroughTheInstalledHandler) {
  std::vector<UINT> beeps;
  MessageBeepHandler previous = SetMessageBeepHandler([&](UINT type) { beeps.push_back(type); });
  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  EXPECT_TRUE(MessageBeep(0xFFFFFFFFu));
  EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONEXCLAMATION, 0xFFFFFFFFu}));
  SetMessageBeepHandler(previous);
  // With the earlier handler back, this beep must not reach the vector, which stays at two.
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_EQ(beeps.size(), 2u);
}

}  // namespace
