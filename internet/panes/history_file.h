#pragma once
// The browsing history: "History.txt" in the data folder, one line a visit,
// "seconds TAB address TAB title" (UTF-8, LF ended). Reading skips damaged
// lines and keeps the visits of the last 21 days, at most 10,000 of them;
// the file is rewritten in that shape when it has grown past it.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kHistoryDays = 21;
inline constexpr std::size_t kHistoryMaxVisits = 10000;
inline constexpr char kHistoryFileName[] = "History.txt";

struct HistoryVisit {
  std::int64_t seconds = 0;  // since 1970, UTC
  std::string address;
  std::string title;
  bool operator==(const HistoryVisit&) const = default;
};

// One line (without its LF): false when it is damaged (not three fields,
// seconds not a plain decimal number, an empty address, text that is not
// UTF-8 or holds control characters).
bool ParseHistoryLine(std::string_view line, HistoryVisit* visit);
// The line of a visit, tabs and line ends in the texts made blanks.
std::string FormatHistoryLine(const HistoryVisit& visit);
// The visits of a file's text, oldest first, those older than 21 days
// before `now` dropped, the last 10,000 kept.
std::vector<HistoryVisit> ParseHistoryText(std::string_view text, std::int64_t now);

class CHistoryFile {
 public:
  explicit CHistoryFile(std::string path) : m_path(std::move(path)) {}
  // Reads the file (missing: none); the visits, oldest first.
  std::vector<HistoryVisit> Load(std::int64_t now);
  // Appends a visit; a file past 10,000 lines or holding stale visits is
  // rewritten with only what Load keeps. False when it cannot be written.
  bool Append(const HistoryVisit& visit, std::int64_t now);
  const std::string& GetPath() const { return m_path; }

 private:
  std::string m_path;
  std::size_t m_lines = 0;  // lines the file holds, as far as known
  bool m_known = false;
};
