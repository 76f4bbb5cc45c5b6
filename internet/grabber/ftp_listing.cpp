#include "internet/grabber/ftp_listing.h"

#include <strings.h>

namespace {

// A name goes into "cwd" commands and paths: one with a separator, a line
// end (which would end the command early and start another) or a NUL is
// dropped, as are "." and "..".
bool UsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\r\n\0", 5)) == std::string_view::npos;
}

// Calls `take` with every line of the text, CR LF or LF ended.
template <class Take>
void ForEachLine(std::string_view text, Take take) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take(line);
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<FtpListEntry> ParseMlsdListing(std::string_view text) {
  std::vector<FtpListEntry> entries;
  ForEachLine(text, [&](std::string_view line) {
    // The facts end at the first blank; the name is everything after it.
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    std::string_view facts = line.substr(0, blank);
    const std::string_view name = line.substr(blank + 1);
    std::string_view type;
    while (!facts.empty()) {
      const std::size_t semicolon = facts.find(';');
      const std::string_view fact = facts.substr(0, semicolon);
      facts = semicolon == std::string_view::npos ? std::string_view() : facts.substr(semicolon + 1);
      const std::size_t equals = fact.find('=');
      if (equals != std::string_view::npos && equals == 4 && ::strncasecmp(fact.data(), "type", 4) == 0) {
        type = fact.substr(5);
      }
    }
    FtpListEntry entry;
    if (type.size() == 4 && ::strncasecmp(type.data(), "file", 4) == 0) {
      entry.kind = FtpListEntry::kFile;
    } else if (type.size() == 3 && ::strncasecmp(type.data(), "dir", 3) == 0) {
      entry.kind = FtpListEntry::kDirectory;
    } else if (type.size() >= 13 && ::strncasecmp(type.data(), "OS.unix=slink", 13) == 0) {
      entry.kind = FtpListEntry::kLink;
    } else {
      return;  // cdir, pdir, devices, no type
    }
    if (!UsableName(name)) return;
    entry.name = std::string(name);
    entries.push_back(std::move(entry));
  });
  return entries;
}

std::vector<FtpListEntry> ParseListListing(std::string_view text) {
  std::vector<FtpListEntry> entries;
  ForEachLine(text, [&](std::string_view line) {
    if (line.size() < 10) return;
    FtpListEntry entry;
    switch (line[0]) {
      case '-': entry.kind = FtpListEntry::kFile; break;
      case 'd': entry.kind = FtpListEntry::kDirectory; break;
      case 'l': entry.kind = FtpListEntry::kLink; break;
      default: return;  // "total", devices, other forms
    }
    // Mode, links, owner, group, size, month, day, time or year: eight
    // fields, then the name with its own blanks.
    std::size_t pos = 0;
    for (int field = 0; field < 8; ++field) {
      while (pos < line.size() && IsBlank(line[pos])) ++pos;
      if (pos == line.size()) return;
      while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    }
    if (pos == line.size()) return;
    ++pos;  // the one blank before the name
    std::string_view name = line.substr(pos);
    if (entry.kind == FtpListEntry::kLink) {
      const std::size_t arrow = name.find(" -> ");
      if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    if (!UsableName(name)) return;
    entry.name = std::string(name);
    entries.push_back(std::move(entry));
  });
  return entries;
}

bool ParsePwdReply(std::string_view reply, std::string* path) {
  while (!reply.empty() && IsBlank(reply[0])) reply.remove_prefix(1);
  if (reply.size() < 4 || reply.substr(0, 3) != "257") return false;
  std::size_t pos = reply.find('"');
  if (pos == std::string_view::npos) return false;
  std::string result;
  for (++pos; pos < reply.size(); ++pos) {
    if (reply[pos] == '\r' || reply[pos] == '\n') return false;
    if (reply[pos] != '"') {
      result += reply[pos];
      continue;
    }
    if (pos + 1 < reply.size() && reply[pos + 1] == '"') {
      result += '"';
      ++pos;
      continue;
    }
    *path = std::move(result);
    return true;
  }
  return false;
}
