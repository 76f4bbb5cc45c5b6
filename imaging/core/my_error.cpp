#include "imaging/core/my_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/win/message_box.h"

namespace {

// The message buffer holds the longest message and its terminator.
constexpr std::size_t kMessageBufferSize = EMyError::kMaxMessageLength + 1;

}  // namespace

EMyError::EMyError(const EMyError& other) noexcept : std::exception(other) {
  *this = other;
}

EMyError& EMyError::operator=(const EMyError& other) noexcept {
  if (this == &other) {
    return *this;
  }
  std::exception::operator=(other);
  m_message.reset();
  m_capacity = 0;
  if (other.m_message) {
    // A block of the text's exact length, like the original's copy.
    const std::size_t length = std::strlen(other.m_message.get());
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (copy) {
      std::memcpy(copy.get(), other.m_message.get(), length + 1);
      m_message = std::move(copy);
      m_capacity = length + 1;
    }
  }
  return *this;
}

EMyError::~EMyError() = default;

const char* EMyError::what() const noexcept {
  return m_message && m_message[0] != '\0' ? m_message.get() : "unspecified error";
}

void EMyError::FormatMessage(const char* format, ...) noexcept {
  // A copied exception holds an exact-length block; formatting into it again
  // needs the full buffer, so anything smaller is replaced.
  if (!m_message || m_capacity < kMessageBufferSize) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kMessageBufferSize]);
    if (!buffer) {
      return;
    }
    buffer[0] = '\0';
    buffer[kMessageBufferSize - 1] = '\0';
    m_message = std::move(buffer);
    m_capacity = kMessageBufferSize;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_message.get(), kMessageBufferSize, format, args);
  va_end(args);
  m_message[kMessageBufferSize - 1] = '\0';
}

void EMyError::ShowMessage(HWND owner, const std::string& caption) const {
  if (!m_message || m_message[0] == '\0') {
    return;
  }
  MessageBox(owner, std::string(m_message.get()), caption, MB_ICONHAND | MB_SETFOREGROUND);
}

EMyFileFormatError::EMyFileFormatError() noexcept {
  FormatMessage("file format error");
}

EMyFileEnd::EMyFileEnd() noexcept {
  FormatMessage("file end");
}

EMyDDrawError::EMyDDrawError() noexcept {
  FormatMessage("directdraw error");
}

EMyDDrawBusyError::EMyDDrawBusyError() noexcept {
  // The base has formatted its own text; this one replaces it in place.
  FormatMessage("directdraw busy error");
}

EMyNULLPointerError::EMyNULLPointerError() noexcept {
  FormatMessage("null pointer error");
}

EMyInternalError::EMyInternalError() noexcept {
  FormatMessage("internal error");
}

EMyUIError::EMyUIError() noexcept {
  FormatMessage("UI Component error");
}

EMyUserDataError::EMyUserDataError() noexcept {
  FormatMessage("User data error");
}

EMyUserDataError::EMyUserDataError(std::int32_t code) noexcept : EMyUserDataError() {
  m_code = code;
}
