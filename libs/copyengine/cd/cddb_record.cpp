/*
 * Computes the disc ID and query command for a table of contents, and turns raw CDDB answers into
 * matches and disc records. CddbBody strips the HTTP header, CddbStatus reads the code behind it,
 * and the two parsers walk the text through Lines. ParseCddbQuery takes the whole answer, while
 * ParseXmcdEntry takes the text after the status line. What the server sends is bounded on the
 * way: lines and gathered fields by bytes, lists by count. No state is kept between calls.
 */
#include "libs/copyengine/cd/cddb_record.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Adds the decimal digits: 200 gives 2 and 185 gives 14. Zero and negative numbers give 0.
int DigitSum(int n) {
  int sum = 0;
  for (; n > 0; n /= 10) sum += n % 10;
  return sum;
}

std::string Trim(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Reads hex digits up to the first other character, so "04016802,05" gives 0x04016802, and text
// that starts with no hex digit gives 0. Beyond eight digits the highest ones are shifted out.
std::uint32_t Hex(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::uint32_t Decimal(std::string_view text) {
  // strtoul needs a terminated string, which a view does not promise, hence the copy. It stops at
  // the first non-digit, so "2413 seconds" gives 2413, and text without a number gives 0.
  const std::string s = Trim(text);
  return static_cast<std::uint32_t>(std::strtoul(s.c_str(), nullptr, 10));
}

std::string Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both characters of an escape are consumed in one step, so an escaped backslash followed by
    // an n stays a backslash and an n. An unknown escape, or a backslash at the very end, is kept
    // as it stands.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == 'n' || next == 't' || next == '\\') {
        out += next == 'n' ? '\n' : (next == 't' ? '\t' : '\\');
        ++i;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// The first `limit` bytes or fewer, never ending inside a UTF-8 sequence.
std::string_view CutText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte to be dropped. While it is a continuation byte the cut would split
  // a character, so it moves back: "aé" has three bytes, and a limit of 2 gives "a".
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Appends what still fits the field's bound.
void AppendBounded(std::string& field, std::string_view value) {
  // Keeps the subtraction below from wrapping; further text for a full field is dropped silently.
  if (field.size() >= kCddbMaxFieldBytes) return;
  field += CutText(value, kCddbMaxFieldBytes - field.size());
}

// The lines of an answer, each cut to kCddbMaxLineBytes.
std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into the caller's buffer, which must outlive them. A last line without a line
  // feed counts, while a closing line feed adds no empty line after it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(CutText(line, kCddbMaxLineBytes));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Splits "rock 04016802 Artist / Title" at the first two blanks and then at the slash. A line that
// has no blank, or starts with one, is refused before `match` is touched. An ID that is no hex
// number becomes 0. Without a slash the whole text is the title and the artist stays empty.
bool ParseMatchLine(std::string_view line, CCddbMatch* match) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  match->category = std::string(line.substr(0, blank));
  std::string_view rest = line.substr(blank + 1);
  const std::size_t idEnd = rest.find(' ');
  match->discId = Hex(rest.substr(0, idEnd));
  rest = idEnd == std::string_view::npos ? std::string_view() : rest.substr(idEnd + 1);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) {
    match->artist.clear();
    match->title = Trim(rest);
  } else {
    match->artist = Trim(rest.substr(0, slash));
    match->title = Trim(rest.substr(slash + 1));
  }
  return true;
}

// The number after a key prefix ("TTITLE12" → 12); false when there is no
// number or it is 100 or more (the list is sized by it).
bool TrackIndex(std::string_view key, std::size_t prefix, std::size_t* index) {
  // The length test refuses a bare prefix and three or more digits, so n stays at 99 or less and
  // cannot overflow.
  if (key.size() <= prefix || key.size() > prefix + 2) return false;
  std::size_t n = 0;
  for (char c : key.substr(prefix)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n >= kCddbMaxTracks + 1) return false;
  *index = n;
  return true;
}

}  // namespace

// Packs three parts into 32 bits: the digit sums of the track starts in seconds, modulo 255, in
// the top byte; the seconds from the first track to the lead-out in the middle 16 bits; the track
// count in the lowest byte. Tracks at 0:02 and 3:20 with the lead-out at 6:02 give digit sums 2 +
// 2 = 4, a length of 360 (0x168) and 2 tracks: 0x04016802.
std::uint32_t CddbDiscId(const std::vector<CddbMsf>& tracks, const CddbMsf& leadOut) {
  if (tracks.empty()) return 0;
  int n = 0;
  for (const CddbMsf& t : tracks) n += DigitSum(t.minutes * 60 + t.seconds);
  const int t = (leadOut.minutes * 60 + leadOut.seconds) - (tracks[0].minutes * 60 + tracks[0].seconds);
  return (static_cast<std::uint32_t>(n % 255) << 24) | (static_cast<std::uint32_t>(t & 0xFFFF) << 8) |
         static_cast<std::uint32_t>(tracks.size() & 0xFF);
}

std::string CddbQueryCommand(const std::vector<CddbMsf>& tracks, const CddbMsf& leadOut) {
  char text[64];
  std::snprintf(text, sizeof text, "cddb+query+%08x+%d", CddbDiscId(tracks, leadOut), static_cast<int>(tracks.size()));
  std::string command = text;
  for (const CddbMsf& t : tracks) {
    // Track starts are sent in frames, 75 to a second and 4,500 to a minute, so 3:20:00 becomes
    // 15000. The lead-out below is sent in whole seconds, so 6:02 becomes 362.
    std::snprintf(text, sizeof text, "+%ld", static_cast<long>(t.minutes) * 4500 + t.seconds * 75 + t.frames);
    command += text;
  }
  std::snprintf(text, sizeof text, "+%ld", static_cast<long>(leadOut.minutes) * 60 + leadOut.seconds);
  return command + text;
}

std::string_view CddbBody(std::string_view answer) {
  const std::size_t header = answer.find("\r\n\r\n");
  return header == std::string_view::npos ? answer : answer.substr(header + 4);
}

int CddbStatus(std::string_view answer) {
  const std::string_view body = CddbBody(answer);
  // An answer that is still arriving may be too short or begin with the HTTP header's text. Both
  // give -1, so Exchange can ask after each receive.
  if (body.size() < 3) return -1;
  int status = 0;
  for (char c : body.substr(0, 3)) {
    if (c < '0' || c > '9') return -1;
    status = status * 10 + (c - '0');
  }
  return status;
}

std::vector<CCddbMatch> ParseCddbQuery(std::string_view answer) {
  std::vector<CCddbMatch> matches;
  const int status = CddbStatus(answer);
  const std::vector<std::string_view> lines = Lines(CddbBody(answer));
  // The single match stands on the status line itself, after the four characters "200 ".
  if (status == 200 && !lines.empty() && lines[0].size() > 4) {
    CCddbMatch match;
    if (ParseMatchLine(lines[0].substr(4), &match)) matches.push_back(std::move(match));
  } else if (status >= 210 && status <= 219) {
    for (std::size_t i = 1; i < lines.size() && matches.size() < kCddbMaxTracks; ++i) {
      if (lines[i] == ".") break;
      CCddbMatch match;
      if (ParseMatchLine(lines[i], &match)) matches.push_back(std::move(match));
    }
  }
  return matches;
}

// Makes one pass over the lines, notes in flags which required parts appeared, and judges the
// entry at the end. Lines that start with "#" carry the offsets, length, revision and submitter;
// the "key=value" lines carry the texts.
bool ParseXmcdEntry(std::string_view entry, CCddbDiscRecord* record) {
  bool header = false, offsetsOpen = false, haveLength = false, haveSubmitter = false, submitterOk = true;
  bool haveDiscId = false, haveTitle = false;
  std::string dtitle, playOrder;
  for (std::string_view line : Lines(entry)) {
    if (!line.empty() && line[0] == '#') {
      const std::string text = Trim(line.substr(1));
      if (StartsWith(text, "xmcd")) header = true;
      // Offsets are collected from here to the "Disc length:" line. In that stretch a non-empty
      // comment that matches no other heading is taken as an offset, while a bare "#" is passed
      // over.
      if (text.find("Track frame offsets:") != std::string::npos) {
        offsetsOpen = true;
      } else if (StartsWith(text, "Disc length:")) {
        offsetsOpen = false;
        haveLength = true;
        record->discLength = Decimal(std::string_view(text).substr(12));
      } else if (StartsWith(text, "Revision:")) {
        record->revision = Decimal(std::string_view(text).substr(9));
      } else if (StartsWith(text, "Submitted via:")) {
        haveSubmitter = true;
        std::vector<std::string> words;
        std::string_view rest = std::string_view(text).substr(14);
        // Takes up to three blank-separated words as name, version and comment and drops the rest
        // of the line. Fewer than two words make the entry invalid.
        while (!rest.empty() && words.size() < 3) {
          const std::size_t a = rest.find_first_not_of(' ');
          if (a == std::string_view::npos) break;
          rest.remove_prefix(a);
          const std::size_t b = rest.find(' ');
          words.emplace_back(rest.substr(0, b));
          rest = b == std::string_view::npos ? std::string_view() : rest.substr(b);
        }
        submitterOk = words.size() >= 2;
        if (words.size() > 0) record->submitterName = words[0];
        if (words.size() > 1) record->submitterVersion = words[1];
        record->submitterComment = words.size() > 2 ? words[2] : std::string();
      } else if (offsetsOpen && !text.empty() && record->frameOffsets.size() < kCddbMaxTracks) {
        record->frameOffsets.push_back(Decimal(text));
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string value = Unescape(line.substr(equals + 1));
    std::size_t index = 0;
    if (key == "DISCID") {
      haveDiscId = true;
      // Hex stops at a comma, so the first of several IDs is taken. A value under eight characters
      // counts as present but sets no ID.
      if (value.size() > 7) record->discId = Hex(value);
    } else if (key == "DTITLE") {
      haveTitle = true;
      // Lines that repeat a key are joined in order. The split into artist and title waits until
      // after the loop, because " / " may fall across two lines.
      AppendBounded(dtitle, value);
    } else if (key == "DYEAR") {
      record->year = Decimal(value);
    } else if (key == "DGENRE") {
      AppendBounded(record->genre, value);
    } else if (key == "EXTD") {
      AppendBounded(record->extendedData, value);
    } else if (key == "PLAYORDER") {
      AppendBounded(playOrder, value);
    } else if (StartsWith(key, "TTITLE") && TrackIndex(key, 6, &index)) {
      record->trackTitles.resize(index + 1);
      AppendBounded(record->trackTitles[index], value);
    } else if (StartsWith(key, "EXTT") && TrackIndex(key, 4, &index)) {
      record->trackExtendedData.resize(index + 1);
      AppendBounded(record->trackExtendedData[index], value);
    }
  }
  // The two track lists must be equally long, which both being empty also meets. Revision, year,
  // genre and play order may be missing.
  const bool valid = header && !record->frameOffsets.empty() && haveLength && haveSubmitter && submitterOk &&
                     haveDiscId && haveTitle && record->trackTitles.size() == record->trackExtendedData.size();
  if (!valid) return false;
  const std::size_t split = dtitle.find(" / ");
  // Without the separator both fields get the whole text, unlike a query match, where the artist
  // stays empty.
  if (split == std::string::npos) {
    record->artist = dtitle;
    record->title = dtitle;
  } else {
    record->artist = dtitle.substr(0, split);
    record->title = dtitle.substr(split + 3);
  }
  std::string_view order = playOrder;
  while (!order.empty() && record->playOrder.size() < 1000) {
    const std::size_t comma = order.find(',');
    const std::string item = Trim(order.substr(0, comma));
    // Empty items are skipped: "1,,3" gives 1 and 3.
    if (!item.empty()) record->playOrder.push_back(Decimal(item));
    if (comma == std::string_view::npos) break;
    order.remove_prefix(comma + 1);
  }
  return true;
}
