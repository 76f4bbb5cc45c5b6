#include "components/dvd/dvd_source_kind.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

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

}  // namespace

bool IsReadableDvdVideo(const std::string& navPath) {
  dvd_reader_t* reader = DVDOpen(navPath.c_str());
  if (reader == nullptr) return false;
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
