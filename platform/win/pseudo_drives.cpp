/*
 * Turns a text list of file-backed disc drives into drives with letters. The text comes from an
 * environment variable or from a file it names; it is split into entries, each entry's medium is
 * looked up in a fixed table, and the accepted entries get letters counting down in list order.
 * Nothing is cached: each lookup by letter reads and parses the list again, so a drive's letter
 * can change when the list does, and skipped entries are traced again.
 */
#include "platform/win/pseudo_drives.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

constexpr std::int32_t kCdSectors = 359847;
constexpr std::int32_t kDvdSectors = 2295104;
constexpr std::int32_t kDvdDlSectors = 4173824;
constexpr std::int32_t kBdSectors = 12219392;

// Searched by name because the bits are not unique: DVD-R and DVD-R DL share 0x10 and differ in
// layers and capacity. Names must be upper case here, since the wanted name is upper-cased before
// comparing.
constexpr BurnMedium kMedia[] = {
    {"CD-ROM", 0x1, 1, kCdSectors},       {"CD-R", 0x2, 1, kCdSectors},
    {"CD-RW", 0x4, 1, kCdSectors},        {"DVD-ROM", 0x8, 1, kDvdSectors},
    {"DVD-R", 0x10, 1, kDvdSectors},      {"DVD-RW", 0x20, 1, kDvdSectors},
    {"DVD+RW", 0x40, 1, kDvdSectors},     {"DVD-RAM", 0x80, 1, kDvdSectors},
    {"DVD+R", 0x100, 1, kDvdSectors},     {"DVD-R DL", 0x10, 2, kDvdDlSectors},
    {"DVD+R DL", 0x100, 2, kDvdDlSectors}, {"BD-ROM", 0x1000, 1, kBdSectors},
    {"BD-R", 0x2000, 1, kBdSectors},      {"BD-RW", 0x4000, 1, kBdSectors},
    {"HDDVD-ROM", 0x8000, 1, kDvdSectors}, {"HDDVD-R", 0x10000, 1, kDvdSectors},
    {"HDDVD-RW", 0x20000, 1, kDvdSectors},
};

std::string Upper(std::string text) {
  // toupper is defined only for unsigned char values and EOF, so a negative plain char must not
  // reach it.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  // Blank text has no first character; substr would throw on npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<BurnMedium> BurnMediumByName(const std::string& name) {
  const std::string wanted = Upper(TrimBlanks(name));
  for (const BurnMedium& medium : kMedia) {
    if (wanted == medium.name) return medium;
  }
  return std::nullopt;
}

std::vector<PseudoRecorderSpec> ParsePseudoRecorders(const std::string& text) {
  std::vector<PseudoRecorderSpec> specs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = TrimBlanks(text.substr(start, end - start));
    // Moved on before any continue, so a skipped entry is not parsed twice. After the last entry
    // start is size + 1, which ends the loop.
    start = end + 1;
    if (entry.empty()) continue;
    // The first '=' splits the entry, so a path may hold further ones, but not a ';'.
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals + 1 >= entry.size()) {
      std::fprintf(stderr, "pseudo drives: \"%s\" skipped: no path\n", entry.c_str());
      continue;
    }
    std::string kind = entry.substr(0, equals);
    PseudoRecorderSpec spec;
    spec.path = TrimBlanks(entry.substr(equals + 1));
    std::optional<std::int32_t> capacity;
    if (const std::size_t colon = kind.find(':'); colon != std::string::npos) {
      const std::string digits = TrimBlanks(kind.substr(colon + 1));
      kind = kind.substr(0, colon);
      char* stop = nullptr;
      const long long value = std::strtoll(digits.c_str(), &stop, 10);
      // "20000" passes; "20000x" stops at the x and is refused. On overflow strtoll returns its
      // limit, which the range check refuses as well.
      if (digits.empty() || *stop != '\0' || value <= 0 || value > 0x7fffffff) {
        std::fprintf(stderr, "pseudo drives: \"%s\" skipped: bad capacity\n", entry.c_str());
        continue;
      }
      capacity = static_cast<std::int32_t>(value);
    }
    // Prefixes match in lower case only; without one the kind stays kStdio and the path is left
    // whole.
    for (const auto& [prefix, recorderKind] :
         {std::pair<const char*, PseudoRecorderKind>{"imagewriter:", PseudoRecorderKind::kImageWriter},
          std::pair<const char*, PseudoRecorderKind>{"image:", PseudoRecorderKind::kImage}}) {
      if (spec.path.rfind(prefix, 0) == 0) {
        spec.path = TrimBlanks(spec.path.substr(std::strlen(prefix)));
        spec.kind = recorderKind;
        break;
      }
    }
    const std::optional<BurnMedium> medium = BurnMediumByName(kind);
    // Tested once the prefix is gone, so "image:/p/c.cue" is judged as "/p/c.cue".
    if (!medium || spec.path.empty() || spec.path[0] != '/') {
      std::fprintf(stderr, "pseudo drives: \"%s\" skipped: unknown medium or relative path\n", entry.c_str());
      continue;
    }
    spec.medium = *medium;
    // "CD-R:20000" gives 20000 sectors, plain "CD-R" the table's 359847.
    spec.capacity = capacity.value_or(medium->capacity);
    specs.push_back(std::move(spec));
    if (end == text.size()) break;
  }
  return specs;
}

std::vector<PseudoRecorderSpec> PseudoRecordersOfEnvironment() {
  const char* text = std::getenv("CORVALA_EXTRA_RECORDERS");
  if (!text) return {};
  if (text[0] != '@') return ParsePseudoRecorders(text);
  std::ifstream in(text + 1, std::ios::binary);
  if (!in) return {};
  std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : list) {
    // CR LF becomes two separators; the empty entry between them is skipped by the parser.
    if (c == '\n' || c == '\r') c = ';';
  }
  return ParsePseudoRecorders(list);
}

std::vector<PseudoDrive> LetterPseudoDrives(std::vector<PseudoRecorderSpec> specs) {
  std::vector<PseudoDrive> drives;
  char letter = kFirstPseudoDriveLetter;
  for (PseudoRecorderSpec& spec : specs) {
    // Z down to D gives 23 drives; the next letter would be 'C', so the rest are dropped.
    if (letter < kLastPseudoDriveLetter) {
      std::fprintf(stderr, "pseudo drives: \"%s\" left out: no letter left\n", spec.path.c_str());
      break;
    }
    drives.push_back(PseudoDrive{std::move(spec), letter--});
  }
  return drives;
}

std::vector<PseudoDrive> PseudoDrivesOfEnvironment() { return LetterPseudoDrives(PseudoRecordersOfEnvironment()); }

std::optional<PseudoDrive> FindPseudoDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (PseudoDrive& drive : PseudoDrivesOfEnvironment()) {
    if (drive.letter == letter) return std::move(drive);
  }
  return std::nullopt;
}

const char* PseudoDriveModel(PseudoRecorderKind kind) {
  return kind == PseudoRecorderKind::kImage ? "Disc Image" : "Pseudo Recorder";
}
