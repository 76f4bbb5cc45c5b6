/*
 * Turns arbitrary UTF-8 names into names a disc's file system accepts. Legalisation first settles
 * the length limit from mode and kind, cuts without splitting a character, then replaces forbidden
 * characters one by one. The length and replacement passes both step through the text with the
 * same UTF-8 check, so they agree on where characters begin. Apart from the counter behind
 * numbered names, nothing is kept between calls.
 */
#include "burning/project/disc_name_rules.h"

#include <atomic>
#include <cstring>

int IsIsoDChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int IsFileNameChar(unsigned char c) {
  if (c <= 30 || c >= 128) return 0;
  return std::strchr("\"*/:<>?\\|", c) == nullptr;
}

int IsTrailingDotOrSpace(const std::string& text) {
  return !text.empty() && (text.back() == '.' || text.back() == ' ');
}

// Zero counts as one digit because the count starts at 1; 1234 is divided three times and gives 4.
int CountDecimalDigits(unsigned value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// `pos` must lie inside the text. A sequence cut off by the end of the text gives 0 as well.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  std::size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, min = 0x10000;
  else return 0;
  if (pos + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto t = static_cast<unsigned char>(text[pos + i]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  // `min` turns away overlong forms: E0 80 80 has the right shape but decodes to 0, below 0x800.
  // Surrogates and values above 0x10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

namespace {

// Limits are in bytes, not characters. The volume kind is tested first, so 15 holds in every mode.
std::size_t Limit(int mode, int kind) {
  if (kind == kNameKindVolume) return 15;
  switch (mode) {
    case kNameModeUdf: return 255;
    case kNameModeIso: return kind == kNameKindExtension ? 3 : 8;
    case kNameModeJoliet: return 63;
    default: return 255;
  }
}

}  // namespace

// A name of nothing but spaces comes back empty. In ISO mode a dot is replaced too, so base and
// extension have to be passed separately.
std::string LegaliseName(const std::string& name, int mode, int kind) {
  if (name.empty()) return name;
  const std::size_t limit = Limit(mode, kind);
  std::string text = name;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > limit) {
    // Find the character that the cut would split, if any.
    std::size_t pos = 0;
    while (pos < limit) {
      const std::size_t n = Utf8SequenceLength(text, pos);
      const std::size_t step = n == 0 ? 1 : n;
      if (pos + step > limit) break;
      pos += step;
    }
    // With limit 8 and a two-byte character at byte 7, seven bytes are kept and "_" makes eight.
    if (pos < limit) {
      text.resize(pos);
      text += '_';
    } else {
      text.resize(limit);
    }
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    const std::size_t n = Utf8SequenceLength(text, pos);
    if (c >= 0x80) {
      // A whole character: one "_" on ISO 9660, kept otherwise; a stray
      // byte is illegal everywhere.
      if (n == 0) {
        out += '_';
        ++pos;
      } else {
        if (mode == kNameModeIso) out += '_';
        else out.append(text, pos, n);
        pos += n;
      }
      continue;
    }
    if (mode == kNameModeIso) {
      const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      out += IsIsoDChar(static_cast<unsigned char>(u)) ? u : '_';
    } else {
      out += IsFileNameChar(c) ? static_cast<char>(c) : '_';
    }
    ++pos;
  }
  return out;
}

// `isoOnly` wins over the flags, which are compared as whole values: a combination such as 5 falls
// back to kNameModeNone.
std::string LegaliseVolumeName(const std::string& name, int fileSystemFlags, int isoOnly) {
  int mode = kNameModeNone;
  if (isoOnly) mode = kNameModeIso;
  else if (fileSystemFlags == 1) mode = kNameModeUdf;
  else if (fileSystemFlags == 4) mode = kNameModeJoliet;
  return LegaliseName(name, mode, kNameKindVolume);
}

std::string MakeNumberedName(const std::string& name) {
  // Atomic, so two threads never draw the same number until the counter wraps.
  static std::atomic<unsigned> counter{0};
  const unsigned n = counter.fetch_add(1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return name + "_" + std::to_string(n);
  return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}
