#include "components/dvd/dvd_source_kind.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The entry of `folder` named `name` in any letter case; empty when none.
fs::path FindEntryNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(entry[i])) == std::toupper(static_cast<unsigned char>(name[i]));
    if (same) return it->path();
  }
  return {};
}

bool FolderHoldsVideoManager(const fs::path& folder) {
  std::error_code ec;
  const fs::path ifo = FindEntryNoCase(folder, "VIDEO_TS.IFO");
  return !ifo.empty() && fs::is_regular_file(ifo, ec);
}

std::uint32_t IfoWord(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The size of one title set's attribute record.
constexpr std::uint64_t kSetAttributesBytes = 542;

// The fixed part of a program chain.
constexpr std::size_t kChainBytes = 0xEC;

// Where a table's end address (its last byte, counted from the table's
// start) lies in its header: most tables start with two 16-bit counts; the
// text data table with a 12-byte name and two counts; the VOBU address map
// with the end address itself.
int EndAddressAt(bool manager, int at) {
  if (at == 0xDC || (!manager && at == 0xE4)) return 0;  // VOBU address maps
  if (manager && at == 0xD4) return 16;                  // text data
  return 4;
}

// Checks the header of an information file (0 the manager, n title set n)
// before the reader parses it: its id, its last sector against its size
// and last byte, every table's sector inside it, and every table's end
// inside the file (the title table's count of titles inside its end). The
// reader trusts these and fails badly on a damaged file: an end address
// past the file makes it allocate gigabytes. Empty when it holds, else the
// reason it does not.
std::string InfoHeaderFault(dvd_reader_t* reader, int title, int* titleSets) {
  char name[32];
  if (title == 0) {
    std::snprintf(name, sizeof name, "VIDEO_TS.IFO");
  } else {
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", title);
  }
  dvd_file_t* file = DVDOpenFile(reader, title, DVD_READ_INFO_FILE);
  if (file == nullptr) return std::string(name) + ": cannot be opened";
  unsigned char header[2048];
  const ssize_t read = DVDReadBytes(file, header, sizeof header);
  const ssize_t blocks = DVDFileSize(file);
  if (read != static_cast<ssize_t>(sizeof header) || blocks <= 0) {
    DVDCloseFile(file);
    return std::string(name) + ": shorter than its header";
  }
  const bool manager = title == 0;
  if (std::memcmp(header, manager ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS", 12) != 0) {
    DVDCloseFile(file);
    return std::string(name) + ": not an information file";
  }
  const std::uint32_t lastSector = IfoWord(header + 0x1C);
  const std::uint32_t lastByte = IfoWord(header + 0x80);
  if (lastByte / 2048 > lastSector || lastByte < 0xD8 ||
      static_cast<std::uint64_t>(lastSector) >= static_cast<std::uint64_t>(blocks)) {
    DVDCloseFile(file);
    return std::string(name) + ": its header's end lies outside the file";
  }
  const std::uint64_t fileBytes = static_cast<std::uint64_t>(blocks) * 2048;
  const int first = manager ? 0xC4 : 0xC8;
  const int last = manager ? 0xDC : 0xE4;
  for (int at = first; at <= last; at += 4) {
    const std::uint32_t sector = IfoWord(header + at);
    if (sector > lastSector) {
      DVDCloseFile(file);
      return std::string(name) + ": a table lies outside the file";
    }
    if (sector == 0) continue;  // the table is absent
    unsigned char table[20];
    const std::uint64_t offset = std::uint64_t{sector} * 2048;
    if (offset > 0x7FFFFFFF || DVDFileSeek(file, static_cast<std::int32_t>(offset)) < 0 ||
        DVDReadBytes(file, table, sizeof table) != static_cast<ssize_t>(sizeof table)) {
      DVDCloseFile(file);
      return std::string(name) + ": a table cannot be read";
    }
    const int endAt = EndAddressAt(manager, at);
    const std::uint64_t end = IfoWord(table + endAt);
    if (end < static_cast<std::uint64_t>(endAt) + 3 || offset + end + 1 > fileBytes) {
      DVDCloseFile(file);
      return std::string(name) + ": a table's end lies outside the file";
    }
    // The title sets' attribute table: a count, an offset for each set
    // and, at each offset, a record of 542 bytes the reader takes whole
    // (it leaks what it allocated when one lies past the file).
    if (manager && at == 0xD0) {
      const std::uint32_t sets = (std::uint32_t{table[0]} << 8) | table[1];
      unsigned char offsets[99 * 4];
      if (sets == 0 || sets > 99 || 8 + std::uint64_t{sets} * 4 > end + 1 ||
          DVDFileSeek(file, static_cast<std::int32_t>(offset + 8)) < 0 ||
          DVDReadBytes(file, offsets, sets * 4) != static_cast<ssize_t>(sets * 4)) {
        DVDCloseFile(file);
        return std::string(name) + ": the title sets' attribute table does not fit it";
      }
      for (std::uint32_t i = 0; i < sets; ++i) {
        if (offset + IfoWord(offsets + 4 * i) + kSetAttributesBytes > fileBytes) {
          DVDCloseFile(file);
          return std::string(name) + ": a title set's attributes lie outside the file";
        }
      }
    }
    // The title table: a count, then 12 bytes for each title.
    if (manager && at == 0xC4) {
      const std::uint64_t titles = (std::uint64_t{table[0]} << 8) | table[1];
      if (titles == 0 || 8 + titles * 12 > end + 1) {
        DVDCloseFile(file);
        return std::string(name) + ": the title table's count of titles does not fit it";
      }
    }
  }
  // The first-play program chain, at a byte offset of the manager: its
  // command table holds at most 255 commands of 8 bytes, and it and the
  // chain's program map and cell tables lie inside the file (the reader
  // frees a table twice when its command count is out of range).
  const std::uint32_t firstPlay = manager ? IfoWord(header + 0x84) : 0;
  if (firstPlay != 0) {
    unsigned char chain[kChainBytes];
    if (firstPlay + std::uint64_t{kChainBytes} > fileBytes || DVDFileSeek(file, static_cast<std::int32_t>(firstPlay)) < 0 ||
        DVDReadBytes(file, chain, sizeof chain) != static_cast<ssize_t>(sizeof chain)) {
      DVDCloseFile(file);
      return std::string(name) + ": the first-play program chain lies outside the file";
    }
    const auto half = [&](int at) { return static_cast<std::uint32_t>((chain[at] << 8) | chain[at + 1]); };
    const std::uint64_t programs = chain[2], cells = chain[3];
    const struct {
      std::uint32_t at;
      std::uint64_t bytes;
    } parts[] = {{half(0xE6), programs}, {half(0xE8), cells * 24}, {half(0xEA), cells * 4}};
    for (const auto& part : parts) {
      if (part.at != 0 && firstPlay + std::uint64_t{part.at} + part.bytes > fileBytes) {
        DVDCloseFile(file);
        return std::string(name) + ": a table of the first-play program chain lies outside the file";
      }
    }
    if (half(0xE4) != 0) {
      const std::uint64_t at = firstPlay + std::uint64_t{half(0xE4)};
      unsigned char counts[8];
      if (at + 8 > fileBytes || DVDFileSeek(file, static_cast<std::int32_t>(at)) < 0 ||
          DVDReadBytes(file, counts, sizeof counts) != static_cast<ssize_t>(sizeof counts)) {
        DVDCloseFile(file);
        return std::string(name) + ": the first-play commands lie outside the file";
      }
      const std::uint64_t commands = ((counts[0] << 8) | counts[1]) + ((counts[2] << 8) | counts[3]) +
                                     ((counts[4] << 8) | counts[5]);
      if (commands > 255 || at + 8 + commands * 8 > fileBytes) {
        DVDCloseFile(file);
        return std::string(name) + ": the first-play command table holds " + std::to_string(commands) +
               " commands, more than 255 or past the file";
      }
    }
  }
  DVDCloseFile(file);
  if (manager && titleSets != nullptr) *titleSets = (header[0x3E] << 8) | header[0x3F];
  return {};
}

}  // namespace

bool IsReadableDvdVideo(const std::string& navPath, std::string* reason) {
  std::string fault;
  dvd_reader_t* reader = DVDOpen(navPath.c_str());
  if (reader == nullptr) {
    fault = "the DVD reader cannot open it";
  } else {
    int titleSets = 0;
    fault = InfoHeaderFault(reader, 0, &titleSets);
    if (fault.empty() && (titleSets < 1 || titleSets > 99)) fault = "VIDEO_TS.IFO: no title sets, or more than 99";
    for (int t = 1; fault.empty() && t <= titleSets; ++t) fault = InfoHeaderFault(reader, t, nullptr);
    if (fault.empty()) {
      ifo_handle_t* vmg = ifoOpen(reader, 0);
      if (vmg == nullptr || vmg->tt_srpt == nullptr || vmg->tt_srpt->nr_of_srpts == 0)
        fault = "VIDEO_TS.IFO: the DVD reader cannot read its titles";
      if (vmg != nullptr) ifoClose(vmg);
    }
    DVDClose(reader);
  }
  if (reason != nullptr) *reason = fault;
  return fault.empty();
}

int ClassifyDvdPath(const std::string& path, const std::string& workFolder, std::string* navPath) {
  if (path.empty()) return kDvdSourceNone;
  std::error_code ec;
  fs::path p(path);
  while (p.has_filename() == false && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  const fs::file_status status = fs::status(p, ec);
  if (ec) return kDvdSourceNone;
  int kind = kDvdSourceNone;
  std::string nav;
  if (fs::is_directory(status)) {
    const fs::path videoTs = FindEntryNoCase(p, "VIDEO_TS");
    const std::string name = p.filename().string();
    if (!videoTs.empty() && fs::is_directory(videoTs, ec) && FolderHoldsVideoManager(videoTs)) {
      kind = kDvdSourceParentFolder;
      nav = p.string();
    } else if (FolderHoldsVideoManager(p)) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "VIDEO_TS") {
        kind = kDvdSourceVideoTsFolder;
        nav = p.string();
      } else {
        // The reader looks for a folder called VIDEO_TS: give it one.
        kind = kDvdSourceOtherFolder;
        const fs::path root = fs::path(workFolder) / ("dvd-" + std::to_string(std::hash<std::string>{}(p.string())));
        fs::create_directories(root, ec);
        const fs::path link = root / "VIDEO_TS";
        fs::remove(link, ec);
        fs::create_directory_symlink(fs::absolute(p), link, ec);
        if (ec) return kDvdSourceNone;
        nav = root.string();
      }
    }
  } else if (fs::is_regular_file(status) || fs::is_block_file(status)) {
    kind = kDvdSourceDisc;
    nav = p.string();
  }
  if (kind == kDvdSourceNone || !IsReadableDvdVideo(nav)) return kDvdSourceNone;
  if (navPath != nullptr) *navPath = nav;
  return kind;
}
