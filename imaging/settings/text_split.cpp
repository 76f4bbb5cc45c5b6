/*
 * Cuts text into lists of strings, either at every separator or by the rules for search words.
 * Both splitters walk a string_view forward, dropping what they have consumed, and copy each piece
 * into a list that the caller owns.
 */
#include "imaging/settings/text_split.h"

#include "platform/win/text.h"

namespace {

void Append(CStringList& list, std::string_view piece) {
  list.SetAtGrow(std::make_unique<std::string>(piece), -1);
}

std::size_t CountChars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = NextUtf8Char(text, pos)) ++count;
  return count;
}

}  // namespace

std::unique_ptr<CStringList> SplitString(std::string_view text, char separator) {
  auto list = std::make_unique<CStringList>(8);
  for (;;) {
    const std::size_t at = text.find(separator);
    // Without another separator, at is npos and substr takes the whole rest, so the last piece is
    // added before the loop ends.
    Append(*list, text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return list;
}

std::unique_ptr<CStringList> SplitSearchWords(std::string_view query) {
  constexpr std::size_t kMinWordChars = 4;
  auto list = std::make_unique<CStringList>(8);
  if (query.find('"') != std::string_view::npos) {
    for (;;) {
      const std::size_t open = query.find('"');
      if (open == std::string_view::npos) break;
      const std::size_t close = query.find('"', open + 1);
      if (close == std::string_view::npos) break;
      Append(*list, query.substr(open + 1, close - open - 1));
      // Skips past the closing quote, so it cannot open the next phrase.
      query.remove_prefix(close + 1);
    }
    return list;
  }
  for (;;) {
    const std::size_t space = query.find(' ');
    const std::string_view word = query.substr(0, space);
    // Repeated spaces yield empty words, which this minimum length drops too.
    if (CountChars(word) >= kMinWordChars) Append(*list, word);
    if (space == std::string_view::npos) break;
    query.remove_prefix(space + 1);
  }
  return list;
}
