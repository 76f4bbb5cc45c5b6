#pragma once
// CMessageBoxRecorder: for the life of the object every message box is
// answered at once and its text appended to a list the test reads; the
// handler that was installed before comes back afterwards.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/message_box.h"

class CMessageBoxRecorder {
 public:
  // The answer to a box of the type (MB_OK, MB_YESNO, ...).
  using Answer = std::function<int(UINT type)>;

  // Every box is answered with IDOK.
  explicit CMessageBoxRecorder(std::vector<std::string>& texts)
      : CMessageBoxRecorder(texts, [](UINT) { return IDOK; }) {}
  CMessageBoxRecorder(std::vector<std::string>& texts, Answer answer) {
    m_previous = SetMessageBoxHandler(
        [&texts, answer = std::move(answer)](HWND, const std::string& text, const std::string&, UINT type) {
          texts.push_back(text);
          return answer(type);
        });
  }
  ~CMessageBoxRecorder() { SetMessageBoxHandler(m_previous); }
  CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
  CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

 private:
  MessageBoxHandler m_previous;
};
