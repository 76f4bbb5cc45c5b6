/*
 * Converts text between UTF-8 and UTF-16, either into a buffer the caller owns or into a new
 * allocation. Each public function builds the whole converted string first and copies it out
 * afterwards, so the length is known before the output is written. AnsiToWide and WideToAnsi share
 * one copy routine that refuses a short buffer, while AnsiToWide260 cuts the text to fit. No state
 * is kept between calls.
 */
#include "imaging/core/text_convert.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/win/last_error.h"
#include "platform/win/text.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Units of `text` that fit in `room` units without splitting a pair.
std::size_t WholeUnits(const std::u16string& text, std::size_t room) {
  if (text.size() <= room) return text.size();
  // Only the last unit that would be kept can be half of a pair. With room 259 and a high
  // surrogate at index 258, the cut moves back to 258 units.
  if (room > 0 && IsHighSurrogate(text[room - 1])) return room - 1;
  return room;
}

// The conversion into a caller buffer shared by AnsiToWide and WideToAnsi.
template <typename Unit, typename Text>
int CopyConverted(const Text& converted, Unit* buffer, int size) {
  const std::size_t needed = converted.size() + 1;
  if (needed > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The size query comes before any write because both callers let a null buffer through when the
  // size is 0.
  if (size == 0) return static_cast<int>(needed);
  if (static_cast<std::size_t>(size) < needed) {
    // The size is at least 1 here, since the callers reject negative sizes and 0 has already
    // returned, so the terminator has a place.
    buffer[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(converted.begin(), converted.end(), buffer);
  buffer[converted.size()] = 0;
  return static_cast<int>(needed);
}

}  // namespace

WCHAR* AnsiToWide260(const char* ansi, WCHAR* wide) {
  if (!wide) return nullptr;
  const std::u16string converted = Utf8ToUtf16(ansi ? ansi : "");
  // One character of the buffer is held back for the terminator written below.
  const std::size_t units = WholeUnits(converted, kWidePathChars - 1);
  std::copy(converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(units), wide);
  wide[units] = 0;
  return wide;
}

int AnsiToWide(const char* ansi, WCHAR* buffer, int characters) {
  if (!ansi || characters < 0 || (!buffer && characters != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyConverted(Utf8ToUtf16(ansi), buffer, characters);
}

int WideToAnsi(const WCHAR* wide, char* buffer, int bytes) {
  if (!wide || bytes < 0 || (!buffer && bytes != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyConverted(Utf16ToUtf8(std::u16string_view(wide)), buffer, bytes);
}

std::unique_ptr<char[]> WideToAnsiAlloc(const WCHAR* wide) {
  if (!wide) return nullptr;
  const std::string converted = Utf16ToUtf8(std::u16string_view(wide));
  auto out = std::make_unique<char[]>(converted.size() + 2);  // zero-filled
  std::memcpy(out.get(), converted.data(), converted.size());
  return out;
}

std::unique_ptr<WCHAR[]> AnsiToWideAlloc(const char* ansi) {
  if (!ansi) return nullptr;
  const std::u16string converted = Utf8ToUtf16(ansi);
  auto out = std::make_unique<WCHAR[]>(converted.size() + 2);  // zero-filled
  std::copy(converted.begin(), converted.end(), out.get());
  return out;
}
