#pragma once
// The exceptions of the program's own code. Every kind carries a fixed
// English message that it formats when constructed; a handler near the user
// can put the text in a message box with ShowMessage. Thrown by value, caught
// by reference: a handler for EMyError catches every kind, one for
// EMyDDrawError also catches EMyDDrawBusyError.
//
// The family derives from std::exception, so that the handlers of worker
// threads and the other catch-all handlers, which catch std::exception, also
// catch it: a decoder's error then fails the one file being read instead of
// ending the program. what() is the message ("unspecified error" for the
// plain kind without one).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/win/types.h"

class EMyError : public std::exception {
 public:
  // The longest message kept; longer formatted text is cut.
  static constexpr std::size_t kMaxMessageLength = 1023;

  // The plain kind has no message (GetMessage() is null).
  EMyError() noexcept = default;
  // Copies the message text (null stays null). Never throws: when the copy
  // cannot be allocated the copy has no message.
  EMyError(const EMyError& other) noexcept;
  EMyError& operator=(const EMyError& other) noexcept;
  virtual ~EMyError();

  // Shows the message in a message box (hand icon, brought to the
  // foreground); nothing when there is no message or it is empty.
  virtual void ShowMessage(HWND owner, const std::string& caption) const;

  // Formats the message (printf style) into the message buffer, at most
  // kMaxMessageLength characters, always terminated. When the buffer cannot
  // be allocated the message stays as it was.
  void FormatMessage(const char* format, ...) noexcept
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  // The message text, or null when none was formatted.
  const char* GetMessage() const noexcept { return m_message.get(); }

  // The message text; "unspecified error" when there is none.
  const char* what() const noexcept override;

 private:
  std::unique_ptr<char[]> m_message;
  std::size_t m_capacity = 0;  // bytes in m_message
};

class EMyFileFormatError : public EMyError {
 public:
  EMyFileFormatError() noexcept;
};

class EMyFileEnd : public EMyError {
 public:
  EMyFileEnd() noexcept;
};

class EMyDDrawError : public EMyError {
 public:
  EMyDDrawError() noexcept;
};

class EMyDDrawBusyError : public EMyDDrawError {
 public:
  EMyDDrawBusyError() noexcept;
};

class EMyNULLPointerError : public EMyError {
 public:
  EMyNULLPointerError() noexcept;
};

class EMyInternalError : public EMyError {
 public:
  EMyInternalError() noexcept;
};

class EMyUIError : public EMyError {
 public:
  EMyUIError() noexcept;
};

// Damaged or unusable user data (library files). The thrower sets the code:
// the media library uses 1 after restoring its files from the backup and 2
// after resetting them to an empty library.
class EMyUserDataError : public EMyError {
 public:
  EMyUserDataError() noexcept;
  explicit EMyUserDataError(std::int32_t code) noexcept;

  std::int32_t GetCode() const noexcept { return m_code; }
  void SetCode(std::int32_t code) noexcept { m_code = code; }

 private:
  std::int32_t m_code = 0;
};
