/*
 * Reassembles output that arrives in arbitrary pieces into lines, then sorts each line into a
 * progress figure or a short tail of messages. Add cuts at newlines and carries the unfinished
 * rest over to its next call. End must follow the last Add, or a closing message without a newline
 * is missing from Reason.
 */
#include "components/burnengine/genisoimage_output.h"

#include <cstdio>
#include <utility>

namespace {

constexpr std::size_t kPartialLimit = 4096;
constexpr std::size_t kLineLimit = 300;
constexpr std::size_t kTailLines = 4;

}  // namespace

void CGenisoimageOutput::Add(const char* bytes, std::size_t count) {
  m_partial.append(bytes, count);
  std::size_t end = 0;
  while ((end = m_partial.find('\n')) != std::string::npos) {
    Line(m_partial.substr(0, end));
    m_partial.erase(0, end + 1);
  }
  // A line without end is kept only by its last part.
  if (m_partial.size() > kPartialLimit) m_partial.erase(0, m_partial.size() - kPartialLimit);
}

void CGenisoimageOutput::End() {
  if (!m_partial.empty()) Line(m_partial);
  m_partial.clear();
}

std::string CGenisoimageOutput::Reason() const {
  std::string text;
  for (const std::string& line : m_tail) text += (text.empty() ? "" : " / ") + line;
  return text;
}

void CGenisoimageOutput::Line(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  std::size_t first = 0;
  while (first < line.size() && line[first] == ' ') ++first;
  line.erase(0, first);
  if (line.empty()) return;
  // A progress line leaves here even when its figure is unreadable or out of range, so it cannot
  // push a real message out of the tail; "12.50% done" stores 1250.
  if (line.find("% done") != std::string::npos) {
    double percent = -1;
    if (std::sscanf(line.c_str(), "%lf", &percent) == 1 && percent >= 0 && percent <= 100) {
      m_hundredths = static_cast<int>(percent * 100);
    }
    return;
  }
  // Notes of renamed entries say nothing about a failure.
  if (line.rfind("Using ", 0) == 0) return;
  if (line.size() > kLineLimit) line.resize(kLineLimit);
  m_tail.push_back(std::move(line));
  if (m_tail.size() > kTailLines) m_tail.erase(m_tail.begin());
}
