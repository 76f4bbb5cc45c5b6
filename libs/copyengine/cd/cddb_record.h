#pragma once
// The disc lookup's records: one match of a query answer and the disc
// record handed to the client, with the parsers of the server's answers
// (query answers and xmcd entries) and the disc ID of a table of contents.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CCddbMatch {
  std::string category;
  std::uint32_t discId = 0;
  std::string artist;
  std::string title;
};

struct CCddbDiscRecord {
  std::vector<std::uint32_t> frameOffsets;
  std::uint32_t discLength = 0;
  std::uint32_t revision = 0;
  std::string submitterName;
  std::string submitterVersion;
  std::string submitterComment;
  std::uint32_t discId = 0;
  std::string artist;
  std::string title;
  std::vector<std::string> trackTitles;
  std::string extendedData;
  std::vector<std::string> trackExtendedData;
  std::vector<std::uint32_t> playOrder;
  std::uint32_t year = 0;
  std::string genre;
};

// A track's start (or the lead-out) as minutes, seconds and frames.
struct CddbMsf {
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
};

// Track numbers, entries and offsets a lookup takes: more is refused.
inline constexpr std::size_t kCddbMaxTracks = 99;
// The longest line of an answer that is read (the rest of a longer line is
// dropped), and the longest text a record's field gathers from lines of
// one key: a server cannot fill the client's lists and windows with
// megabytes of one title.
inline constexpr std::size_t kCddbMaxLineBytes = 4096;
inline constexpr std::size_t kCddbMaxFieldBytes = 4096;
// The largest answer the lookup reads; a larger one is no answer.
inline constexpr std::size_t kCddbMaxAnswerBytes = 1u << 20;

std::uint32_t CddbDiscId(const std::vector<CddbMsf>& tracks, const CddbMsf& leadOut);
// "cddb+query+%08x+%d+frames…+seconds" of the query request.
std::string CddbQueryCommand(const std::vector<CddbMsf>& tracks, const CddbMsf& leadOut);

// The status of an answer: its first three characters after the HTTP
// header (up to the first blank line, when there is one); -1 when none.
int CddbStatus(std::string_view answer);
// The body after the HTTP header (the whole answer without one).
std::string_view CddbBody(std::string_view answer);
// The matches of a query answer (status 200 one, 210-219 one per line,
// others none).
std::vector<CCddbMatch> ParseCddbQuery(std::string_view answer);
// Parses an xmcd entry (the lines after the status line) into `record`;
// true when the entry is valid.
bool ParseXmcdEntry(std::string_view entry, CCddbDiscRecord* record);
