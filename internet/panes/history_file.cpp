/*
 * Stores visits as lines of text and turns such lines back into records. Load reads the whole file
 * and lets the parser drop what it cannot accept; Append adds one line at the end and, once the
 * count is past the limit, replaces the file with what Load keeps. The two share m_lines, which
 * Load sets and Append raises; one more than the limit serves as a mark that the file needs
 * compacting. Formatting blanks the separators inside the texts, so a written line splits into its
 * three fields again.
 */
#include "internet/panes/history_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t kMaxHistoryFileBytes = 32u * 1024u * 1024u;

// Valid UTF-8 without control characters (tabs and line ends included).
bool CleanUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    std::uint32_t value;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      value = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte is at i + extra and must lie inside the text: a three-byte
    // sequence at index 3 needs a size of at least 6.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Indexed by the number of continuation bytes, this rejects overlong forms: C0 80 decodes to
    // 0, below the 0x80 a two-byte sequence must reach.
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::string Blanked(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

bool ParseHistoryLine(std::string_view line, HistoryVisit* visit) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t first = line.find('\t');
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find('\t', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view seconds = line.substr(0, first);
  const std::string_view address = line.substr(first + 1, second - first - 1);
  // Takes everything after the second tab, so a fourth field leaves a tab in the title and
  // CleanUtf8 then refuses the line.
  const std::string_view title = line.substr(second + 1);
  // Fifteen digits stay below 10^15, so the sum built in the loop cannot overflow 64 bits.
  if (seconds.empty() || seconds.size() > 15) return false;
  std::int64_t value = 0;
  for (char c : seconds) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (address.empty() || !CleanUtf8(address) || !CleanUtf8(title)) return false;
  visit->seconds = value;
  visit->address = std::string(address);
  visit->title = std::string(title);
  return true;
}

std::string FormatHistoryLine(const HistoryVisit& visit) {
  return std::to_string(visit.seconds) + '\t' + Blanked(visit.address) + '\t' + Blanked(visit.title);
}

std::vector<HistoryVisit> ParseHistoryText(std::string_view text, std::int64_t now) {
  const std::int64_t oldest = now - static_cast<std::int64_t>(kHistoryDays) * 24 * 3600;
  std::vector<HistoryVisit> visits;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    HistoryVisit visit;
    if (ParseHistoryLine(line, &visit) && visit.seconds >= oldest) visits.push_back(std::move(visit));
  }
  if (visits.size() > kHistoryMaxVisits) {
    // New visits are appended at the end, so the surplus is cut from the front: of 10,003 the
    // first three go.
    visits.erase(visits.begin(), visits.end() - static_cast<std::ptrdiff_t>(kHistoryMaxVisits));
  }
  return visits;
}

std::vector<HistoryVisit> CHistoryFile::Load(std::int64_t now) {
  m_known = true;
  m_lines = 0;
  std::error_code error;
  const auto size = std::filesystem::file_size(m_path, error);
  if (error || size > kMaxHistoryFileBytes) return {};
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const std::string whole = text.str();
  for (char c : whole) m_lines += c == '\n';
  std::vector<HistoryVisit> visits = ParseHistoryText(whole, now);
  if (visits.size() != m_lines) m_lines = kHistoryMaxVisits + 1;  // stale or damaged lines: compact
  return visits;
}

bool CHistoryFile::Append(const HistoryVisit& visit, std::int64_t now) {
  // The first Append has to learn how many lines the file already holds, or the limit would be
  // counted from zero.
  if (!m_known) Load(now);
  {
    std::ofstream out(m_path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << FormatHistoryLine(visit) << '\n';
    if (!out.flush()) return false;
  }
  ++m_lines;
  if (m_lines <= kHistoryMaxVisits) return true;
  // Rewritten through a temporary file, so a failure keeps the old one.
  const std::vector<HistoryVisit> kept = Load(now);
  // From here on false means that the compaction failed; the visit itself has already been
  // appended. The temporary file lies beside the old one, which keeps the rename within one file
  // system.
  const std::string temporary = m_path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const HistoryVisit& v : kept) out << FormatHistoryLine(v) << '\n';
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, m_path, error);
  if (error) return false;
  // Load may have left the mark in m_lines; without the true count the next Append would compact
  // again for no reason.
  m_lines = kept.size();
  return true;
}
