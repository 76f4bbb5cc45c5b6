/*
 * Converts, checks, cuts, folds and compares text without consulting the locale. DecodeUtf8 is the
 * one reader of UTF-8 sequences: the conversion to UTF-16, the validity check, ToLower and
 * CompareNoCase loop over it, and those loops end because it moves at least one byte per call.
 * AppendUtf8 is the matching writer. The functions keep no state between calls.
 */
#include "platform/win/text.h"

namespace {

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Lead byte of a UTF-8 sequence: how many continuation bytes follow and the
// allowed range of the first of them (which rules out overlong forms,
// surrogates and values above U+10FFFF).
struct LeadInfo {
  int continuation;
  unsigned char first_low;
  unsigned char first_high;
};

// The narrowed ranges follow from the values: E0 80 would encode less than U+0800, ED A0 is the
// surrogate U+D800, F0 80 would encode less than U+10000, and F4 90 is U+110000. E0 and ED must be
// tested before the general E1..EF case or their limits would be lost for ED.
LeadInfo Lead(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {-1, 0, 0};  // continuation byte, C0, C1 or F5..FF
}

// A comparison key: the lowered code point of a well-formed character, or a
// value above the code space for a single ill-formed byte.
char32_t NextKey(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  bool valid = true;
  char32_t c = DecodeUtf8(text, pos, &valid);
  if (valid) return ToLowerChar(c);
  // DecodeUtf8 may have skipped several bytes as one bad sequence; going back to start + 1 gives
  // every bad byte a key of its own. The truncated bytes E2 82 yield 0x1100E2 and then 0x110082.
  pos = start + 1;
  return 0x110000 + static_cast<unsigned char>(text[start]);
}

}  // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& pos, bool* valid) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    if (valid) *valid = true;
    return b0;
  }
  LeadInfo lead = Lead(b0);
  if (lead.continuation < 0) {
    ++pos;
    if (valid) *valid = false;
    return kReplacementChar;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // continuation bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
  char32_t c = b0 & (0x3F >> lead.continuation);
  for (int i = 1; i <= lead.continuation; ++i) {
    std::size_t at = pos + static_cast<std::size_t>(i);
    unsigned char low = i == 1 ? lead.first_low : 0x80;
    unsigned char high = i == 1 ? lead.first_high : 0xBF;
    // The bounds test has to come before the byte is read. The offending byte is left for the next
    // call, so E2 82 41 gives one U+FFFD and then 'A'.
    if (at >= text.size() || byte(at) < low || byte(at) > high) {
      pos = at;  // the maximal well-formed start is replaced as one character
      if (valid) *valid = false;
      return kReplacementChar;
    }
    c = (c << 6) | (byte(at) & 0x3F);
  }
  pos += static_cast<std::size_t>(lead.continuation) + 1;
  if (valid) *valid = true;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Replacing bad values first keeps the output well-formed whatever the caller passes.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: a sequence of one to three bytes gives one unit, four bytes give two,
  // and a bad sequence of at least one byte gives one.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = DecodeUtf8(utf8, pos);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten bits DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        // The low half is used up here; left in place, it would be read as unpaired and add a
        // U+FFFD.
        ++i;
      } else {
        c = kReplacementChar;
      }
    } else if (IsLowSurrogate(c)) {
      c = kReplacementChar;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::size_t NextUtf8Char(std::string_view text, std::size_t pos) {
  // DecodeUtf8 reads the byte at pos without a check, so the end is handled first.
  if (pos >= text.size()) return text.size();
  DecodeUtf8(text, pos);
  return pos;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool valid = true;
    DecodeUtf8(text, pos, &valid);
    if (!valid) return false;
  }
  return true;
}

// Bytes from 0x80 up pass through unchanged, so the string forms can work byte by byte on UTF-8.
char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

char32_t ToLowerChar(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  // U+00D7 is the multiplication sign; adding 0x20 would turn it into the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1 capitals
  if (c < 0x100 || c > 0x17F) return c;
  // Latin Extended-A: capital and small letters alternate, with a shift of
  // parity at U+0138 and U+0149 and a few letters without a pair.
  if (c == 0x130) return 'i';    // capital I with dot above
  if (c == 0x178) return 0xFF;   // capital Y with diaeresis
  if (c <= 0x137) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
  return c;  // U+0138, U+0149, U+017F
}

std::string ToLower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t start = pos;
    bool valid = true;
    char32_t c = DecodeUtf8(utf8, pos, &valid);
    if (valid) {
      AppendUtf8(out, ToLowerChar(c));
    } else {
      // Bad bytes are copied from the input, since appending the decoded value would turn them
      // into U+FFFD.
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  // Each text has its own position because equal keys can differ in length: U+0130 takes two bytes
  // and folds to the one-byte 'i'. The first differing key decides, and a text that is a prefix of
  // the other sorts first.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ka = NextKey(a, i);
    char32_t kb = NextKey(b, j);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

std::string CutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte cut off; if it is a continuation byte, the cut lies inside a
  // character and moves back to its lead byte. For 61 C3 A9 and a limit of 2, end goes from 2 to 1
  // and only 'a' remains.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  // ASCII folding keeps the length, so texts of different sizes cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FillPlaceholders(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string text;
  std::size_t start = 0;
  auto value = values.begin();
  // The search runs over format alone, so a "%s" inside a value is not filled in. "%s of %s" with
  // the single value "3" gives "3 of ", and surplus values are ignored.
  for (std::size_t at; (at = format.find("%s", start)) != std::string_view::npos; start = at + 2) {
    text.append(format, start, at - start);
    if (value != values.end()) text += *value++;
  }
  return text.append(format.substr(start));
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  // A single pass over the input, so the '&' of a reference just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}
