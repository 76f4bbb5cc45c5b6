// A history file: its visits read at a fixed time, written back line by
// line and read again unchanged, then grouped into the history tree. At
// most 10,000 visits, none older than three weeks; every leaf's title
// opens an address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internet/panes/history_file.h"
#include "internet/panes/history_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  constexpr std::int64_t kNow = 1797422400;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<HistoryVisit> visits = ParseHistoryText(text, kNow);
  if (visits.size() > kHistoryMaxVisits) std::abort();
  std::string written;
  for (const HistoryVisit& visit : visits) {
    if (visit.seconds < kNow - kHistoryDays * 86400LL) std::abort();
    written += FormatHistoryLine(visit) + "\n";
  }
  if (ParseHistoryText(written, kNow) != visits) std::abort();
  const HistoryTree tree = BuildHistoryTree(visits, kNow);
  for (const HistoryPeriod& period : tree.periods) {
    for (const HistoryHost& host : period.hosts) {
      for (const HistoryPage& page : host.pages) {
        if (tree.urlByTitle.find(page.name) == tree.urlByTitle.end()) std::abort();
      }
    }
  }
  return 0;
}
