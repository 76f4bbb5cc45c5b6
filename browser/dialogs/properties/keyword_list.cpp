/*
 * Brings a typed keyword list into one fixed form, so that the same words in another order give
 * the same text. The Caption page looks up and adds film roll values under this form.
 */
#include "browser/dialogs/properties/keyword_list.h"

#include <cstddef>

#include "library/storage/sort_orders.h"
#include "platform/win/text.h"

namespace {

constexpr std::size_t kInputLimit = 259;
constexpr std::size_t kResultLimit = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

std::string NormalizeKeywordList(const std::string& input) {
  const std::string text = Trim(CutUtf8(input, kInputLimit));
  if (text.find('&') == std::string::npos) return text;
  CSortedStringSet parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = text.find('&', start);
    // The piece after the last "&" is inserted before the loop ends: "b &a" gives "b" and "a",
    // joined as "a & b".
    parts.Insert(Trim(text.substr(start, amp == std::string::npos ? std::string::npos : amp - start)));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  std::string joined;
  bool first = true;
  for (const std::string* part = parts.First(); part != nullptr; part = parts.Next()) {
    if (!first) joined += " & ";
    joined += *part;
    first = false;
  }
  // Joining can lengthen the text, as "a&b" grows from 3 to 5 bytes, so the result needs its own
  // cut.
  return CutUtf8(joined, kResultLimit);
}
