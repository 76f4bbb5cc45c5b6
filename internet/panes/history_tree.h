#pragma once
// The history as the history tree shows it: periods ("Today", the six
// days before it by weekday name, "Last Week", "2 Weeks Ago", "3 Weeks
// Ago"), in each a folder per host, in each the pages by title (else
// address). Opening a leaf looks its title up: the first address visited
// under that title.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internet/panes/history_file.h"

struct HistoryPage {
  std::string name;  // the title, else the address
  std::string address;
  bool operator==(const HistoryPage&) const = default;
};

struct HistoryHost {
  std::string name;
  std::vector<HistoryPage> pages;  // by name
};

struct HistoryPeriod {
  std::string name;
  std::vector<HistoryHost> hosts;  // by name
};

struct HistoryTree {
  std::vector<HistoryPeriod> periods;       // newest first, only those with visits
  std::map<std::string, std::string> urlByTitle;  // display name -> first address
};

// The host of an address: between "://" and the next '/', ':' or '?'
// (user info dropped), lower case; a file address or one without a host
// gives "My Computer".
std::string HistoryHostName(const std::string& address);
// The period name of a visit at `seconds`, seen at `now` in local time;
// empty for a visit more than three weeks back.
std::string HistoryPeriodName(std::int64_t seconds, std::int64_t now);
// The tree of the visits (oldest first); a page visited more than once in a
// period appears once, under its latest title.
HistoryTree BuildHistoryTree(const std::vector<HistoryVisit>& visits, std::int64_t now);
