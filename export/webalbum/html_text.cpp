/*
 * Turns text byte by byte into forms that fit a page or a relative URL, and tests folder names; no
 * state is kept between calls.
 */
#include "export/webalbum/html_text.h"

std::string EscapeCaption(std::string_view text) {
  // Escaping first: the "<br>" and "&nbsp;" made here are markup.
  const std::string escaped = EscapeHtml(text);
  std::string out;
  out.reserve(escaped.size() + 16);
  for (char c : escaped) {
    if (c == '\n') {
      out += "<br>";
    } else if (c == ' ') {
      out += "&nbsp;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string EscapeUrlPiece(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, so that a byte above 127 cannot give a negative index into kHex: 0xE9 splits into
    // 14 and 9 and becomes "%E9".
    const unsigned char b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

bool IsSingleFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end there.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}
