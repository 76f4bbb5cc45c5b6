#include "components/dvd/dvd_source_kind.h"

#include <dvdread/dvd_reader.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "components/dvd/dvd_info_check.h"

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

// One information file as the reader reads it (whole blocks); empty when
// it is missing, unreadable or larger than any real one. `present` tells
// that the reader found the file at all.
std::vector<std::uint8_t> ReadInfoFile(dvd_reader_t* reader, int index, bool backup, bool* present) {
  std::vector<std::uint8_t> bytes;
  dvd_file_t* file = DVDOpenFile(reader, index, backup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE);
  *present = file != nullptr;
  if (file == nullptr) return bytes;
  const ssize_t blocks = DVDFileSize(file);
  if (blocks > 0 && static_cast<std::uint64_t>(blocks) * 2048 <= kDvdInfoFileLimit) {
    bytes.resize(static_cast<std::size_t>(blocks) * 2048);
    const ssize_t read = DVDReadBytes(file, bytes.data(), bytes.size());
    if (read != static_cast<ssize_t>(bytes.size())) bytes.clear();
  }
  DVDCloseFile(file);
  return bytes;
}

// The checked information of a disc, and for each file whether the reader
// could read its other copy in its place: libdvdread reads a file's BUP
// copy on its own whenever it finds fault with the IFO, so the copy not
// chosen must either be absent or hold the very bytes that were checked.
struct DiscCheck {
  DvdInfoCheck info;
  std::vector<bool> otherCopyDiffers;
};

DiscCheck CheckDisc(const std::string& navPath) {
  DiscCheck disc;
  dvd_reader_t* reader = DVDOpen(navPath.c_str());
  if (reader == nullptr) {
    disc.info.fault = "the DVD reader cannot open it";
    return disc;
  }
  DvdInfoFiles files;
  std::vector<bool> ifoPresent, bupPresent;
  const auto read = [&](int index) {
    bool present = false;
    files.ifo.push_back(ReadInfoFile(reader, index, false, &present));
    ifoPresent.push_back(present);
    files.bup.push_back(ReadInfoFile(reader, index, true, &present));
    bupPresent.push_back(present);
  };
  read(0);
  const int sets = std::max(DvdInfoTitleSetCount(files.ifo[0]), DvdInfoTitleSetCount(files.bup[0]));
  for (int s = 1; s <= sets; ++s) read(s);
  DVDClose(reader);
  disc.info = CheckDvdInfoFiles(files);
  if (!disc.info.fault.empty()) return disc;
  for (std::size_t i = 0; i < disc.info.useBackup.size(); ++i) {
    const bool backup = disc.info.useBackup[i];
    const bool otherPresent = backup ? ifoPresent[i] : bupPresent[i];
    disc.otherCopyDiffers.push_back(otherPresent && files.ifo[i] != files.bup[i]);
  }
  return disc;
}

// The VIDEO_TS folder of a folder source: the one inside it, or itself.
fs::path VideoTsFolderOf(const fs::path& navPath) {
  std::error_code ec;
  const fs::path inside = FindEntryNoCase(navPath, "VIDEO_TS");
  if (!inside.empty() && fs::is_directory(inside, ec) && FolderHoldsVideoManager(inside)) return inside;
  if (FolderHoldsVideoManager(navPath)) return navPath;
  return {};
}

std::string UpperName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// A private folder whose VIDEO_TS links to every file of `videoTs`, with
// both names of each information file (its IFO and its BUP) linked to the
// copy that was checked and chosen: the reader then finds only checked
// bytes under either name. Links already right are kept, so that a
// navigation reading the folder is not disturbed when the source is
// checked again.
bool MakeCheckedView(const fs::path& videoTs, const std::vector<bool>& useBackup, const std::string& workFolder,
                     std::string* viewPath) {
  std::error_code ec;
  const fs::path source = fs::absolute(videoTs, ec);
  const fs::path root = fs::path(workFolder) / ("dvd-backup-" + std::to_string(std::hash<std::string>{}(source.string())));
  const fs::path view = root / "VIDEO_TS";
  fs::create_directories(view, ec);
  if (ec) return false;
  // Each link of the view and the file it names.
  std::vector<std::pair<std::string, fs::path>> links;
  std::vector<std::string> infoStems;
  for (std::size_t i = 0; i < useBackup.size(); ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, i == 0 ? "VIDEO_TS" : "VTS_%02d_0", static_cast<int>(i));
    const fs::path chosen = FindEntryNoCase(source, std::string(stem) + (useBackup[i] ? ".BUP" : ".IFO"));
    if (chosen.empty()) return false;
    links.emplace_back(std::string(stem) + ".IFO", chosen);
    links.emplace_back(std::string(stem) + ".BUP", chosen);
    infoStems.emplace_back(stem);
  }
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!fs::is_regular_file(it->path(), fileEc)) continue;
    const std::string name = UpperName(it->path().filename().string());
    const std::size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if ((extension == ".IFO" || extension == ".BUP") && std::find(infoStems.begin(), infoStems.end(), stem) != infoStems.end())
      continue;
    links.emplace_back(name, it->path());
  }
  if (ec) return false;
  for (const auto& [name, target] : links) {
    std::error_code fileEc;
    const fs::path link = view / name;
    if (fs::is_symlink(fs::symlink_status(link, fileEc)) && fs::read_symlink(link, fileEc) == target) continue;
    fs::remove(link, fileEc);
    fs::create_symlink(target, link, fileEc);
    if (fileEc) return false;
  }
  *viewPath = root.string();
  return true;
}

}  // namespace

std::string DvdWorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (fs::path(tmp && *tmp ? tmp : "/tmp") / ("corvala-dvd-" + std::to_string(getuid()))).string();
}

bool PrepareDvdNavigation(const std::string& navPath, const std::string& workFolder, std::string* usePath,
                          std::string* reason) {
  const DiscCheck disc = CheckDisc(navPath);
  const DvdInfoCheck& check = disc.info;
  std::string fault = check.fault;
  std::string path = navPath;
  const auto any = [](const std::vector<bool>& list) { return std::find(list.begin(), list.end(), true) != list.end(); };
  if (fault.empty() && (any(check.useBackup) || any(disc.otherCopyDiffers))) {
    std::error_code ec;
    const fs::path videoTs = fs::is_directory(navPath, ec) ? VideoTsFolderOf(navPath) : fs::path();
    if (videoTs.empty()) {
      // The reader here reads an image or drive by its path only (its
      // stream interface needs libdvdcss): neither can the copy stand in
      // for a damaged file nor can a differing copy be kept from it.
      fault = any(check.useBackup) ? "an information file is damaged; its backup copy stands in for folders only"
                                   : "an information file's backup copy differs from it";
    } else if (!MakeCheckedView(videoTs, check.useBackup, workFolder, &path)) {
      fault = "an information file and its backup copy differ and the checked copy could not be linked in their place";
    }
  }
  if (reason != nullptr) *reason = fault;
  if (!fault.empty()) return false;
  if (usePath != nullptr) *usePath = path;
  return true;
}

bool IsReadableDvdVideo(const std::string& navPath, std::string* reason) {
  return PrepareDvdNavigation(navPath, DvdWorkFolder(), nullptr, reason);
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
  std::string use;
  if (kind == kDvdSourceNone || !PrepareDvdNavigation(nav, workFolder, &use, nullptr)) return kDvdSourceNone;
  if (navPath != nullptr) *navPath = use;
  return kind;
}
