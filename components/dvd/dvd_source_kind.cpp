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
// it is missing, unreadable or larger than any real one.
std::vector<std::uint8_t> ReadInfoFile(dvd_reader_t* reader, int index, bool backup) {
  std::vector<std::uint8_t> bytes;
  dvd_file_t* file = DVDOpenFile(reader, index, backup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE);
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

// The checked information of the disc at `navPath`.
DvdInfoCheck CheckDisc(const std::string& navPath) {
  DvdInfoCheck check;
  dvd_reader_t* reader = DVDOpen(navPath.c_str());
  if (reader == nullptr) {
    check.fault = "the DVD reader cannot open it";
    return check;
  }
  DvdInfoFiles files;
  files.ifo.push_back(ReadInfoFile(reader, 0, false));
  files.bup.push_back(ReadInfoFile(reader, 0, true));
  const int sets = std::max(DvdInfoTitleSetCount(files.ifo[0]), DvdInfoTitleSetCount(files.bup[0]));
  for (int s = 1; s <= sets; ++s) {
    files.ifo.push_back(ReadInfoFile(reader, s, false));
    files.bup.push_back(ReadInfoFile(reader, s, true));
  }
  DVDClose(reader);
  return CheckDvdInfoFiles(files);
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

// A private folder whose VIDEO_TS links to every file of `videoTs`, the
// BUP copy in place of each damaged IFO file. Links already right are
// kept, so that a navigation reading the folder is not disturbed when the
// source is checked again.
bool MakeBackupView(const fs::path& videoTs, const std::vector<bool>& useBackup, const std::string& workFolder,
                    std::string* viewPath) {
  std::error_code ec;
  const fs::path source = fs::absolute(videoTs, ec);
  const fs::path root = fs::path(workFolder) / ("dvd-backup-" + std::to_string(std::hash<std::string>{}(source.string())));
  const fs::path view = root / "VIDEO_TS";
  fs::create_directories(view, ec);
  if (ec) return false;
  std::vector<std::string> replaced;
  for (std::size_t i = 0; i < useBackup.size(); ++i) {
    if (!useBackup[i]) continue;
    char name[16];
    std::snprintf(name, sizeof name, i == 0 ? "VIDEO_TS" : "VTS_%02d_0", static_cast<int>(i));
    replaced.emplace_back(name);
  }
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!fs::is_regular_file(it->path(), fileEc)) continue;
    const std::string name = UpperName(it->path().filename().string());
    fs::path target = it->path();
    const std::size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    if (dot != std::string::npos && name.substr(dot) == ".IFO" &&
        std::find(replaced.begin(), replaced.end(), stem) != replaced.end()) {
      target = FindEntryNoCase(source, stem + ".BUP");
      if (target.empty()) return false;
    }
    const fs::path link = view / name;
    if (fs::is_symlink(fs::symlink_status(link, fileEc)) && fs::read_symlink(link, fileEc) == target) continue;
    fs::remove(link, fileEc);
    fs::create_symlink(target, link, fileEc);
    if (fileEc) return false;
  }
  if (ec) return false;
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
  const DvdInfoCheck check = CheckDisc(navPath);
  std::string fault = check.fault;
  std::string path = navPath;
  const bool backup = std::find(check.useBackup.begin(), check.useBackup.end(), true) != check.useBackup.end();
  if (fault.empty() && backup) {
    std::error_code ec;
    const fs::path videoTs = fs::is_directory(navPath, ec) ? VideoTsFolderOf(navPath) : fs::path();
    if (videoTs.empty()) {
      // The reader here reads an image or drive by its path only (its
      // stream interface needs libdvdcss): the copy cannot stand in.
      fault = check.fault.empty() ? "an information file is damaged; its backup copy stands in for folders only"
                                  : check.fault;
    } else if (!MakeBackupView(videoTs, check.useBackup, workFolder, &path)) {
      fault = "an information file is damaged and its backup copy could not be linked in its place";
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
