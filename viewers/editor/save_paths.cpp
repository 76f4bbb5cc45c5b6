/*
 * Turns a UTF-8 path into a table of its characters' byte offsets and does the shortening
 * arithmetic on indexes into that table, so cuts fall between characters. PathForDisplay estimates
 * how many characters fit and hands the limit to ShortenPath, which joins pieces cut out by
 * Characters. The extension and "_fixed" rules work on bytes instead, since the ASCII characters
 * they look for cannot occur inside a valid multi-byte sequence. Nothing is kept between calls.
 */
#include "viewers/editor/save_paths.h"

#include <algorithm>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The byte length of the UTF-8 sequence starting at `at` (1 for a byte that
// starts no valid sequence or a sequence cut short by the end).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards lies beyond U+10FFFF, so these
  // bytes, like a stray continuation byte, keep length 1.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// The byte offset of every character, and the text's size at the end.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); at += SequenceLength(text, at)) starts.push_back(at);
  // The extra entry makes starts.size() - 1 the character count, 0 for an empty text, and gives
  // the last character an end offset.
  starts.push_back(text.size());
  return starts;
}

// Characters [first, first + count) of the text, cut to what it holds.
std::string Characters(std::string_view text, const std::vector<std::size_t>& starts, long first, long count) {
  const long length = static_cast<long>(starts.size()) - 1;
  first = std::clamp(first, 0L, length);
  // A negative count becomes 0: a limit of 3 asks for 3 - 7 = -4 characters and gets an empty
  // string.
  const long last = std::clamp(first + std::max(count, 0L), first, length);
  return std::string(text.substr(starts[static_cast<std::size_t>(first)],
                                 starts[static_cast<std::size_t>(last)] - starts[static_cast<std::size_t>(first)]));
}

std::string_view ExtensionOf(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t separator = path.find_last_of("/\\");
  // A dot in a folder name is no extension: "/a.b/c" gives an empty view.
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) return {};
  return path.substr(dot);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool CanOverwritePicture(std::string_view path) {
  const std::string_view extension = ExtensionOf(path);
  for (const char* allowed : {".jpg", ".jpeg", ".bmp", ".png", ".tga", ".pcx"}) {
    if (SameText(extension, allowed)) return true;
  }
  return false;
}

std::string FixedNameFor(std::string_view path) {
  const std::string_view stem = path.substr(0, path.size() - ExtensionOf(path).size());
  const std::size_t separator = stem.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? stem : stem.substr(separator + 1);
  std::string fixed(stem);
  if (name.find("_fixed") == std::string_view::npos) fixed += "_fixed";
  return fixed + ".jpg";
}

int Utf8Length(std::string_view text) { return static_cast<int>(CharacterStarts(text).size()) - 1; }

std::string ShortenPath(std::string_view path, int limit) {
  const std::vector<std::size_t> starts = CharacterStarts(path);
  const long length = static_cast<long>(starts.size()) - 1;
  long separator = -1;
  for (long i = 0; i < length; ++i) {
    if (IsSeparator(path[starts[static_cast<std::size_t>(i)]])) separator = i;
  }
  const long n = limit;
  const auto forShort = [&]() { return "For ..." + Characters(path, starts, std::max(separator, 0L), n - 7); };
  if (n < length - separator) return forShort();
  // "/home/user/Pictures/harbour.jpg" has 31 characters and its last separator at 19. A limit of
  // 25 leaves a head of 25 + 19 - 31 - 3 = 10, giving "/home/user.../harbour.jpg", exactly 25
  // characters.
  const long head = n + separator - length - 3;
  if (head < 1) return forShort();
  return Characters(path, starts, 0, head) + "..." + Characters(path, starts, separator, length - separator);
}

std::string PathForDisplay(std::string_view path, int textWidth, int clientWidth) {
  const int length = Utf8Length(path);
  if (length == 0) return std::string(path);
  // Integer division: a text narrower than one pixel per character gives 0, which must not reach
  // the division below.
  const int average = textWidth / length;
  if (average <= 0) return std::string(path);
  const int m = clientWidth / average;
  if (m + 8 < length) return ShortenPath(path, m + 8);
  return std::string(path);
}
