/*
 * Checks how the error classes are caught, copied, formatted and shown. Small templates throw a
 * given kind and report what a handler for the common base or for std::exception reads from it,
 * while other tests rely on handler order to prove which kind derives from which. For display, a
 * recorder replaces the message box handler during a test, so ShowMessage ends in a list that the
 * test can inspect instead of a window.
 */
#include "imaging/core/my_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/message_box.h"

namespace {

// Records the message boxes shown while it lives.
class MessageBoxRecorder {
 public:
  // The strings are held by value, so a record stays valid after the handler call that delivered
  // it.
  struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
  };

  // The installed handler captures this, so the recorder must stay at its address for as long as
  // it is installed.
  MessageBoxRecorder() {
    m_previous = SetMessageBoxHandler([this](HWND owner, const std::string& text, const std::string& caption,
                                             UINT type) {
      boxes.push_back({owner, text, caption, type});
      // Answers as if the user had pressed OK.
      return IDOK;
    });
  }
  // Puts back the handler found at construction. Nested recorders must therefore end in reverse
  // order, as local variables do.
  ~MessageBoxRecorder() { SetMessageBoxHandler(m_previous); }

  std::vector<Box> boxes;

 private:
  MessageBoxHandler m_previous;
};

// Catching by reference keeps the thrown object whole. A null message is mapped to a marker
// because a std::string must not be built from a null pointer, and other text is copied before the
// exception object dies.
template <class E>
std::string ThrowAndCatchAsBase() {
  try {
    throw E();
  } catch (const EMyError& error) {
    return error.GetMessage() == nullptr ? std::string("<null>") : std::string(error.GetMessage());
  }
}

TEST(MyErrorTest, EveryKindCarriesItsFixedMessageAndIsCaughtAsTheBase) {
  EXPECT_EQ(ThrowAndCatchAsBase<EMyError>(), "<null>");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyFileFormatError>(), "file format error");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyFileEnd>(), "file end");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyDDrawError>(), "directdraw error");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyDDrawBusyError>(), "directdraw busy error");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyNULLPointerError>(), "null pointer error");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyInternalError>(), "internal error");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyUIError>(), "UI Component error");
  EXPECT_EQ(ThrowAndCatchAsBase<EMyUserDataError>(), "User data error");
}

// What a handler for std::exception (the catch-all of worker threads) sees
// of a thrown error: "<escaped>" when it does not catch it.
template <class E>
std::string WhatStdExceptionSees(const E& thrown) {
  // Two nested levels are needed: an error that the inner handler does not match passes on to the
  // outer one, which turns it into a marker instead of ending the test.
  try {
    try {
      // Throws a copy of the argument, so each case also runs through the copying of its class.
      throw thrown;
    } catch (const std::exception& error) {
      return error.what();
    }
  } catch (...) {
    return "<escaped>";
  }
}

TEST(MyErrorTest, EveryKindIsAStdExceptionWithItsMessageAsWhat) {
  EMyInternalError formatted;
  // Replaces the fixed "internal error" text with "table 7".
  formatted.FormatMessage("table %d", 7);
  // The plain base has a null message, yet what() must still return readable text: "unspecified
  // error".
  const struct {
    std::string what;
    std::string expected;
  } cases[] = {
      {WhatStdExceptionSees(EMyError()), "unspecified error"},
      {WhatStdExceptionSees(EMyFileFormatError()), "file format error"},
      {WhatStdExceptionSees(EMyFileEnd()), "file end"},
      {WhatStdExceptionSees(EMyDDrawBusyError()), "directdraw busy error"},
      {WhatStdExceptionSees(EMyNULLPointerError()), "null pointer error"},
      {WhatStdExceptionSees(EMyUIError()), "UI Component error"},
      {WhatStdExceptionSees(EMyUserDataError(2)), "User data error"},
      // The thrown copy keeps a formatted message.
      {WhatStdExceptionSees(formatted), "table 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.what, c.expected);
}

// Handlers are tried from top to bottom, so reaching the EMyDDrawError one shows that the busy
// error derives from it and not from the file format error.
TEST(MyErrorTest, BusyErrorIsCaughtByTheDirectDrawHandler) {
  bool caught = false;
  try {
    throw EMyDDrawBusyError();
  } catch (const EMyFileFormatError&) {
    FAIL() << "caught by an unrelated kind";
  } catch (const EMyDDrawError& error) {
    caught = true;
    EXPECT_STREQ(error.GetMessage(), "directdraw busy error");
  }
  EXPECT_TRUE(caught);

  // A plain DirectDraw error is not a busy error.
  bool reachedBase = false;
  // The busy handler stands first here, so a plain error reaches the base handler only if it does
  // not match the more specific kind.
  try {
    throw EMyDDrawError();
  } catch (const EMyDDrawBusyError&) {
    FAIL() << "a plain DirectDraw error matched the busy handler";
  } catch (const EMyError&) {
    reachedBase = true;
  }
  EXPECT_TRUE(reachedBase);
}

TEST(MyErrorTest, CopiedUserDataErrorKeepsCodeAndMessage) {
  // Declared outside the try block so that its buffer is still live when the handler compares the
  // two addresses.
  EMyUserDataError original(2);
  EXPECT_EQ(EMyUserDataError().GetCode(), 0);
  try {
    EMyUserDataError copy(original);
    throw copy;
  } catch (const EMyUserDataError& error) {
    EXPECT_EQ(error.GetCode(), 2);
    EXPECT_STREQ(error.GetMessage(), "User data error");
    EXPECT_NE(error.GetMessage(), original.GetMessage());  // own buffer
  }
  EMyError plain;
  EMyError plainCopy(plain);
  // Copying an error without a message must keep the null and not read through it.
  EXPECT_EQ(plainCopy.GetMessage(), nullptr);
}

TEST(MyErrorTest, FormatMessageKeepsAtMost1023Characters) {
  EMyError error;
  const std::string longText(3000, 'x');
  // 3000 characters go in and the first kMaxMessageLength of them remain.
  error.FormatMessage("%s", longText.c_str());
  ASSERT_NE(error.GetMessage(), nullptr);
  EXPECT_EQ(std::string(error.GetMessage()), std::string(EMyError::kMaxMessageLength, 'x'));

  // A copy holds an exact-length block; formatting a long text into it again
  // must not write past that block.
  EMyFileEnd shortOne;
  EMyFileEnd copy(shortOne);
  // The text would be 3002 characters long. The copy has to get room for the full limit first, as
  // its block was sized for "file end".
  copy.FormatMessage("%s %d", longText.c_str(), 7);
  EXPECT_EQ(std::string(copy.GetMessage()).size(), EMyError::kMaxMessageLength);
  EXPECT_STREQ(shortOne.GetMessage(), "file end");
}

TEST(MyErrorTest, ShowMessagePutsTheTextInAHandIconBox) {
  MessageBoxRecorder recorder;
  // An invented handle, good only for comparison: the recorder takes the call, so no window is
  // looked up.
  HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(42));
  EMyInternalError().ShowMessage(owner, "Corvala");
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].owner, owner);
  EXPECT_EQ(recorder.boxes[0].text, "internal error");
  EXPECT_EQ(recorder.boxes[0].caption, "Corvala");
  EXPECT_EQ(recorder.boxes[0].type, MB_ICONHAND | MB_SETFOREGROUND);

  // Shown through a reference to the base: the same text.
  const EMyError& asBase = EMyUIError();
  // Binding the temporary to a const reference keeps it alive until the test ends, so this call is
  // valid.
  asBase.ShowMessage(nullptr, "");
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[1].text, "UI Component error");
}

TEST(MyErrorTest, ShowMessageShowsNoBoxWithoutText) {
  MessageBoxRecorder recorder;
  // The message is null here, so ShowMessage must return before it reaches the handler.
  EMyError().ShowMessage(nullptr, "Corvala");  // as thrown by the registry writer
  EMyError empty;
  empty.FormatMessage("%s", "");
  empty.ShowMessage(nullptr, "Corvala");
  EXPECT_TRUE(recorder.boxes.empty());
}

}  // namespace
