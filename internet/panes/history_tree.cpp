/*
 * Sorts a flat list of visits into periods, hosts and pages. BuildHistoryTree gets a period label
 * and a host for each visit, gathers them in nested maps whose key order becomes the order of
 * periods and hosts, then copies the maps into the result. Ages are differences of local day
 * numbers, so a period changes at local midnight and not after 24 hours. The visits must come
 * oldest first, since later titles overwrite earlier ones while the first address of a name is
 * kept.
 */
#include "internet/panes/history_tree.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

// Days since the epoch of the local calendar date of `seconds`.
std::int64_t LocalDay(std::int64_t seconds, int* weekday) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return seconds / 86400;
  if (weekday) *weekday = local.tm_wday;
  // The local date as a day number (civil calendar, proleptic Gregorian).
  const std::int64_t y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
  // Years are counted from March, which puts the leap day last. For 1 January 1970, y is 1969, era
  // 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives day 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = local.tm_mon + 1;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::string HistoryHostName(const std::string& address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos) return "My Computer";
  std::string rest = address.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  if (at != std::string::npos) rest.erase(0, at + 1);
  if (!rest.empty() && rest[0] != '[') rest = rest.substr(0, rest.find(':'));
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return rest.empty() ? "My Computer" : rest;
}

std::string HistoryPeriodName(std::int64_t seconds, std::int64_t now) {
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  int weekday = 0;
  const std::int64_t day = LocalDay(seconds, &weekday);
  const std::int64_t ago = LocalDay(now, nullptr) - day;
  if (ago <= 0) return "Today";  // a clock set back counts as today
  // Stops at six because a visit seven days back would carry today's weekday name.
  if (ago <= 6) return kDays[weekday];
  if (ago <= 13) return "Last Week";
  if (ago <= 20) return "2 Weeks Ago";
  if (ago <= 27) return "3 Weeks Ago";
  return {};
}

HistoryTree BuildHistoryTree(const std::vector<HistoryVisit>& visits, std::int64_t now) {
  HistoryTree tree;
  // period -> host -> address -> title; periods ordered newest first.
  std::map<std::int64_t, std::pair<std::string, std::map<std::string, std::map<std::string, std::string>>>> groups;
  const std::int64_t today = LocalDay(now, nullptr);
  for (const HistoryVisit& visit : visits) {
    const std::string period = HistoryPeriodName(visit.seconds, now);
    if (period.empty()) continue;
    std::int64_t ago = today - LocalDay(visit.seconds, nullptr);
    if (ago < 0) ago = 0;
    // Weeks gather under one key, days each have one.
    const std::int64_t key = ago <= 6 ? ago : 7 + (ago - 7) / 7;
    auto& group = groups[key];
    group.first = period;
    group.second[HistoryHostName(visit.address)][visit.address] = visit.title;
    const std::string name = visit.title.empty() ? visit.address : visit.title;
    tree.urlByTitle.emplace(name, visit.address);  // the first address stays
  }
  for (auto& [key, group] : groups) {
    HistoryPeriod period;
    period.name = group.first;
    for (auto& [host, pages] : group.second) {
      HistoryHost folder;
      folder.name = host;
      for (auto& [address, title] : pages) folder.pages.push_back({title.empty() ? address : title, address});
      // Pages arrive in address order from the map, and the stable sort keeps that order among
      // equal names.
      std::stable_sort(folder.pages.begin(), folder.pages.end(),
                       [](const HistoryPage& a, const HistoryPage& b) { return a.name < b.name; });
      period.hosts.push_back(std::move(folder));
    }
    tree.periods.push_back(std::move(period));
  }
  return tree;
}
