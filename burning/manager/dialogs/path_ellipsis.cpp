#include "burning/manager/dialogs/path_ellipsis.h"

#include <utility>

namespace {

// The separator the path uses: "\" only when it has no "/".
char SeparatorOf(const std::string& path) {
  if (path.find('/') == std::string::npos && path.find('\\') != std::string::npos) return '\\';
  return '/';
}

bool IsContinuationByte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

// The first `bytes` bytes of `text`, shortened to the start of a UTF-8
// sequence that would be cut.
std::string Head(const std::string& text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  while (bytes > 0 && IsContinuationByte(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

CPathEllipsis::CPathEllipsis(std::string path) : m_path(std::move(path)), m_separator(SeparatorOf(m_path)) {
  const std::size_t last = m_path.rfind(m_separator);
  m_name = last == std::string::npos ? m_path : m_path.substr(last + 1);
}

std::string CPathEllipsis::Shorten(std::size_t limit, bool nameOnly) const {
  const std::string marker = std::string(1, m_separator) + "..." + m_separator;
  // A root of the separator itself ends in it already; a drive does not.
  const auto withRoot = [&](const std::string& rest) {
    if (!m_path.empty() && m_path[0] == m_separator) return m_path.substr(0, 1) + marker.substr(1) + rest;
    return m_path.substr(0, 2) + marker + rest;
  };
  const std::size_t room = limit > 7 ? limit - 7 : 0;
  if (m_name.size() > room) {
    const std::string cut = Head(m_name, limit > 10 ? limit - 10 : 0) + "...";
    return nameOnly ? cut : withRoot(cut);
  }
  if (m_path.size() <= limit) return m_path;
  std::size_t dropped = 0;
  while (m_path.size() - dropped > room) {
    const std::size_t next = m_path.find(m_separator, dropped);
    if (next == std::string::npos) break;
    dropped = next + 1;
  }
  if (dropped < 8) return m_path;
  return withRoot(m_path.substr(dropped));
}
