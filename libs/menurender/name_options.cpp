/*
 * Finds keys inside object names and reads the values written behind them. The search runs on an
 * upper-cased copy while values are cut from the original text at the same offsets, so a value
 * keeps its letter case. SlotNumber then turns a first value into a number.
 */
#include "libs/menurender/name_options.h"

#include <cctype>

std::string UpperName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string CutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // The byte at the limit is the first one dropped; if it continues a character, the cut moves
  // back to that character's first byte. With limit 2, the bytes 61 C3 A9 are cut to 61.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool HasKey(const std::string& name, const std::string& key) { return UpperName(name).find(key) != std::string::npos; }

namespace {

// Reads one value from `pos`: up to a comma, a blank or the end.
std::string ReadValue(const std::string& name, std::size_t& pos, std::size_t limit) {
  const std::size_t start = pos;
  while (pos < name.size() && name[pos] != ',' && name[pos] != ' ') ++pos;
  return CutUtf8(name.substr(start, pos - start), limit);
}

}  // namespace

NameOption FindOption(const std::string& name, const std::string& key, std::size_t limit) {
  NameOption option;
  // Only the first occurrence of the key counts. For key "/HL", the name "Btn/HL_12,3" gives "12"
  // and "3".
  const std::size_t at = UpperName(name).find(key);
  if (at == std::string::npos) return option;
  option.present = true;
  std::size_t pos = at + key.size();
  if (pos >= name.size() || name[pos] == ' ') return option;
  if (name[pos] == ':' || name[pos] == '_') {
    ++pos;
    while (pos < name.size() && name[pos] == ' ') ++pos;
  }
  option.first = ReadValue(name, pos, limit);
  if (pos < name.size() && name[pos] == ',') {
    ++pos;
    while (pos < name.size() && name[pos] == ' ') ++pos;
    option.second = ReadValue(name, pos, limit);
  }
  return option;
}

int SlotNumber(const NameOption& option) {
  // At most three digits get through, so the value cannot overflow: "007" gives 7, while "100" is
  // read and then rejected by the range.
  if (!option.present || option.first.empty() || option.first.size() > 3) return 0;
  int value = 0;
  for (const char c : option.first) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 99 ? value : 0;
}
