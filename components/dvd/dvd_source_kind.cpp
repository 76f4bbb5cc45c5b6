#include "components/dvd/dvd_source_kind.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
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

// Checks the header of an information file (0 the manager, n title set n)
// before the reader parses it: its id, its last sector against its size
// and last byte, and every table's sector inside it. The reader trusts
// these and fails badly on a damaged file.
bool InfoHeaderHolds(dvd_reader_t* reader, int title, int* titleSets) {
  dvd_file_t* file = DVDOpenFile(reader, title, DVD_READ_INFO_FILE);
  if (file == nullptr) return false;
  unsigned char header[2048];
  const ssize_t read = DVDReadBytes(file, header, sizeof header);
  const ssize_t blocks = DVDFileSize(file);
  DVDCloseFile(file);
  if (read != static_cast<ssize_t>(sizeof header) || blocks <= 0) return false;
  const bool manager = title == 0;
  if (std::memcmp(header, manager ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS", 12) != 0) return false;
  const std::uint32_t lastSector = IfoWord(header + (manager ? 0x1C : 0x1C));
  const std::uint32_t lastByte = IfoWord(header + 0x80);
  if (lastByte / 2048 > lastSector || lastByte < 0xD8) return false;
  if (static_cast<std::uint64_t>(lastSector) >= static_cast<std::uint64_t>(blocks)) return false;
  const int first = manager ? 0xC4 : 0xC8;
  const int last = manager ? 0xDC : 0xE4;
  for (int at = first; at <= last; at += 4) {
    if (IfoWord(header + at) > lastSector) return false;
  }
  if (manager && titleSets != nullptr) *titleSets = (header[0x3E] << 8) | header[0x3F];
  return true;
}

}  // namespace

bool IsReadableDvdVideo(const std::string& navPath) {
  dvd_reader_t* reader = DVDOpen(navPath.c_str());
  if (reader == nullptr) return false;
  int titleSets = 0;
  bool headersHold = InfoHeaderHolds(reader, 0, &titleSets) && titleSets >= 1 && titleSets <= 99;
  for (int t = 1; headersHold && t <= titleSets; ++t) headersHold = InfoHeaderHolds(reader, t, nullptr);
  if (!headersHold) {
    DVDClose(reader);
    return false;
  }
  ifo_handle_t* vmg = ifoOpen(reader, 0);
  const bool ok = vmg != nullptr && vmg->tt_srpt != nullptr && vmg->tt_srpt->nr_of_srpts > 0;
  if (vmg != nullptr) ifoClose(vmg);
  DVDClose(reader);
  return ok;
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
