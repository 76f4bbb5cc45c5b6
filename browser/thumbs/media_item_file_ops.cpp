// The media item list's operations on the selected media's files: rotating
// pictures, showing a file in the file manager, opening it with its
// program, pointing edited copies back at their originals, batch renaming,
// copying to a removable drive and the desktop wallpaper.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "browser/thumbs/media_item_list.h"
#include "browser/tree/browser_host.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "platform/win/drive_model.h"
#include "library/helpers/library_host.h"
#include "library/helpers/library_pictures.h"
#include "library/helpers/media_rotation.h"
#include "library/helpers/unique_name.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "platform/shell/shell_launcher.h"
#include "platform/shell/wallpaper_setter.h"
#include "platform/ui/display/display_screen.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "skin/pages/progress_window.h"
#include "skin/pages/skin_resources.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kRenamingTitle = 12063;
constexpr UINT kRenameFailedText = 12064;
constexpr UINT kNameExistsText = 12065;
constexpr UINT kRevertingTitle = 12066;
constexpr UINT kFileCopyTitle = 12069;
constexpr UINT kRotatingTitle = 12551;
constexpr UINT kNotRotatedText = 12552;
constexpr UINT kIconExclamation = 0x30;
constexpr int kPictureKind = 0;
constexpr int kTypeGif = 16;
constexpr int kTypeTiff = 18;
// The tree is refreshed around rotated media for this field.
constexpr int kRotationRefreshField = 271;
constexpr std::size_t kMaxDriveItems = 256;
// The longest folder name the copy makes (bytes, a file system's limit).
constexpr std::size_t kMaxFolderNameBytes = 255;
constexpr const char kFixedSuffix[] = "_fixed";

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The file name split into stem and extension (with its dot).
void SplitName(const std::string& path, std::string* folder, std::string* stem, std::string* extension) {
  const std::size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  *stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  *extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// ---- copying one file ----

constexpr const char kNotCopiedText[] = "The following files could not be copied to %s:";
constexpr const char kNotInLibraryText[] = "no longer in the library";
constexpr const char kLeftOutText[] = "not copied: the copy stopped at the error above";
// The longest list of a failure message; the rest is counted.
constexpr std::size_t kListedFailures = 20;
constexpr std::size_t kCopyBlock = 1 << 16;

struct CopyFailure {
  std::string path;
  std::string reason;
};

std::string ErrorText(int error) { return error != 0 ? std::strerror(error) : std::strerror(EIO); }

// Copies a file through the file layer (so that a full or failing medium
// shows as it does for every other write of the program). On failure the
// partial copy is removed and `reason` says why.
bool CopyFileThroughStreams(const std::string& source, const std::string& target, std::string* reason) {
  errno = 0;
  CCrtFileStream in(source, 0);
  if (in.GetHandle() == 0) {
    *reason = ErrorText(errno);
    return false;
  }
  const std::int64_t size = in.GetSize();
  // The name is taken first, so that a file that appeared under it since
  // it was chosen is never written over (nor removed after a failure).
  const int claim = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (claim < 0) {
    *reason = ErrorText(errno);
    return false;
  }
  ::close(claim);
  errno = 0;
  auto out = std::make_unique<CCrtFileStream>(target, 1);
  if (out->GetHandle() == 0) {
    *reason = ErrorText(errno);
    std::error_code error;
    fs::remove(target, error);
    return false;
  }
  std::vector<char> buffer(kCopyBlock);
  std::int64_t done = 0;
  bool ok = true;
  for (;;) {
    errno = 0;
    const std::int64_t got = in.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (got <= 0) {
      if (done != size) {
        *reason = ErrorText(errno);
        ok = false;
      }
      break;
    }
    errno = 0;
    if (out->Write(buffer.data(), got) != got) {
      *reason = ErrorText(errno);
      ok = false;
      break;
    }
    done += got;
  }
  if (ok) {
    errno = 0;
    if (!out->Close()) {
      *reason = ErrorText(errno);
      ok = false;
    }
  }
  out.reset();
  if (!ok) {
    std::error_code error;
    fs::remove(target, error);
  }
  return ok;
}

// One message for the files that were not copied: each with its reason,
// the first twenty listed and the rest counted.
void ReportCopyFailures(HWND owner, const std::string& folder, const std::vector<CopyFailure>& failures) {
  std::string shown = folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  char head[512];
  std::snprintf(head, sizeof head, kNotCopiedText, shown.c_str());
  std::string text = std::string(head) + "\n\n";
  for (std::size_t i = 0; i < failures.size() && i < kListedFailures; ++i) {
    text += failures[i].path + ": " + failures[i].reason + "\n";
  }
  if (failures.size() > kListedFailures) {
    text += "(" + std::to_string(failures.size() - kListedFailures) + " more)\n";
  }
  MessageBox(owner, text, {}, MB_OK | MB_ICONEXCLAMATION);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Read-only, hidden or unreadable files are not rewritten.
bool IsProtectedFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  const std::size_t slash = path.find_last_of('/');
  if (path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0) return true;
  // The owner's write bit, since the super-user may write anything.
  return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

std::string DecodeVolumeLabel(const std::string& name) {
  // udev escapes spaces and other bytes as \xNN; anything else stays as it is.
  std::string label;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexDigitValue(name[i + 2]) >= 0 &&
        HexDigitValue(name[i + 3]) >= 0) {
      label.push_back(static_cast<char>(HexDigitValue(name[i + 2]) * 16 + HexDigitValue(name[i + 3])));
      i += 3;
    } else {
      label.push_back(name[i]);
    }
  }
  return label;
}

namespace {

std::string LabelOfDevice(const std::string& device, const std::string& labelFolder) {
  std::error_code error;
  const fs::path target = fs::weakly_canonical(device, error);
  if (error) return {};
  for (const fs::directory_entry& entry : fs::directory_iterator(labelFolder, error)) {
    // Each label is a link to its device (udev writes "../../sdb1").
    std::error_code inner;
    fs::path link = fs::read_symlink(entry.path(), inner);
    if (inner) continue;
    if (link.is_relative()) link = entry.path().parent_path() / link;
    if (fs::weakly_canonical(link, inner) == target && !inner) return DecodeVolumeLabel(entry.path().filename());
  }
  return {};
}

}  // namespace

// ---- names --------------------------------------------------------------------------------------

std::string CleanFolderName(const std::string& name) {
  std::string clean;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    clean.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c);
  }
  // No ".." may climb out of the drive.
  for (std::size_t at = clean.find(".."); at != std::string::npos; at = clean.find("..", at)) clean.replace(at, 2, "__");
  if (clean == ".") clean = "_";
  if (clean.size() > kMaxFolderNameBytes) {
    std::size_t cut = kMaxFolderNameBytes;
    // Never inside a UTF-8 sequence: back to the byte that starts one.
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  return clean;
}

std::string MakeUniqueCopyName(const std::string& wanted) {
  if (!Exists(wanted)) return wanted;
  std::string folder, stem, extension;
  SplitName(wanted, &folder, &stem, &extension);
  for (int n = 1; n < INT_MAX; ++n) {
    const std::string candidate = folder + stem + "(" + std::to_string(n) + ")" + extension;
    if (!Exists(candidate)) return candidate;
  }
  return {};
}

std::string MakeRenamedPath(const std::string& path, const std::string& pattern, char marker, int number,
                            int digits) {
  std::string folder, stem, extension;
  SplitName(path, &folder, &stem, &extension);
  const std::size_t at = pattern.find(marker);
  std::string name = pattern;
  if (at != std::string::npos) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", std::clamp(digits, 0, 10), number);
    name = pattern.substr(0, at) + text + pattern.substr(at + 1);
  }
  return folder + name + extension;
}

// ---- rotating -----------------------------------------------------------------------------------

void CMediaItemList::RotateSelection(HWND owner, int direction, IBrowserHost& host,
                                     const std::function<void(std::int32_t)>& turned) {
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> ids = GetSelectedIds(nullptr, nullptr);
  if (library == nullptr || ids.empty()) return;
  std::unique_ptr<CProgressWindow> progress;
  const auto total = static_cast<DWORD>(ids.size());
  if (ids.size() >= 2) {
    progress = std::make_unique<CProgressWindow>(owner);
    progress->SetCaptionId(kRotatingTitle, TRUE);
    progress->SetPos(0, 100);
  }
  bool failed = false;
  bool cancelled = false;
  std::int32_t firstRotated = -1;
  DWORD done = 0;
  for (const std::int32_t id : ids) {
    std::unique_ptr<CMediaItem> item = library->CreateItem(id);
    std::string path;
    if (item && item->GetKind() == kPictureKind && item->GetTypeCode() != kTypeGif &&
        item->GetTypeCode() != kTypeTiff && library->GetMediaPathAndKind(id, &path, nullptr) >= 0) {
      if (library->GetLinkState(id) == kLinkOffline || IsProtectedFile(path)) {
        failed = true;
      } else {
        // No picture is wanted back: only whether the file was turned.
        bool rotated = false;
        RotateMediaFile(*library, path, id, direction == 1, -1, -1, &rotated);
        if (!rotated) {
          failed = true;
        } else {
          if (firstRotated == -1) firstRotated = id;
          if (turned) turned(id);
        }
      }
    }
    ++done;
    if (progress && !progress->SetPos(done * 100 / total, 100)) {
      cancelled = true;
      break;
    }
  }
  if (progress && !cancelled) progress->SetPos(100, 100);
  progress.reset();
  NotifySelection(host);
  if (failed) MessageBox(nullptr, LoadSkinText(kNotRotatedText), {}, MB_OK | kIconExclamation);
  host.RefreshTreeAfterFieldChange(kRotationRefreshField, firstRotated);
}

// ---- the shell ----------------------------------------------------------------------------------

void CMediaItemList::LocateOnDisk() {
  CMediaLibrary* library = GetLibrary();
  const std::int32_t first = GetFirstSelectedId(0);
  std::string path;
  if (library == nullptr || first == -1 || library->GetMediaPathAndKind(first, &path, nullptr) < 0) return;
  GetShellLauncher().ShowInFolder(path);
}

void CMediaItemList::OpenWithShell() {
  CMediaLibrary* library = GetLibrary();
  const std::int32_t first = GetFirstSelectedId(0);
  std::string path;
  if (library == nullptr || first < 0 || library->GetMediaPathAndKind(first, &path, nullptr) < 0) return;
  GetShellLauncher().Open(path, FolderOf(path));
}

// ---- edited copies --------------------------------------------------------------------------------

void CMediaItemList::RevertFixed(HWND owner, bool* changed, IBrowserHost& host) {
  *changed = false;
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> ids = GetSelectedIds(nullptr, nullptr);
  if (library == nullptr || ids.empty()) return;
  std::unique_ptr<CProgressWindow> progress;
  if (ids.size() >= 2) {
    progress = std::make_unique<CProgressWindow>(owner);
    progress->SetCaptionId(kRevertingTitle, TRUE);
    progress->SetPos(0, static_cast<DWORD>(ids.size()));
  }
  DWORD done = 0;
  for (const std::int32_t id : ids) {
    std::string path;
    std::int32_t kind = -1;
    if (id >= 0 && library->GetMediaPathAndKind(id, &path, &kind) >= 0 && kind == kPictureKind) {
      std::string folder, stem, extension;
      SplitName(path, &folder, &stem, &extension);
      const std::size_t at = stem.find(kFixedSuffix);
      // Only a name that ends in its first "_fixed" is an edited copy.
      if (at != std::string::npos && at + sizeof kFixedSuffix - 1 == stem.size()) {
        const std::string original = folder + stem.substr(0, at) + extension;
        if (Exists(original) && library->FindMedia(original) == -1 &&
            library->RenameMediaFile(id, original, false) == 1) {
          // The edited copy stays on the disk, let go by the entry: no
          // later scan may take it in again as a second entry.
          GetLibraryHelperHost().ExcludeMedia(path);
          library->RebuildThumbnails(id);
          *changed = true;
        }
      }
    }
    ++done;
    if (progress && !progress->SetPos(done, static_cast<DWORD>(ids.size()))) break;
  }
  (void)host;
}

// ---- batch rename ---------------------------------------------------------------------------------

bool CMediaItemList::RenameSelection(HWND owner, const std::string& pattern, char marker, int start, int digits,
                                     bool setTitle) {
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> ids = GetSelectedIds(nullptr, nullptr);
  if (library == nullptr || pattern.empty() || ids.empty()) return false;
  const bool hasMarker = pattern.find(marker) != std::string::npos;
  if (ids.size() >= 2 && !hasMarker) return false;
  std::unique_ptr<CProgressWindow> progress;
  if (ids.size() >= 2) {
    progress = std::make_unique<CProgressWindow>(owner);
    progress->SetCaptionId(kRenamingTitle, TRUE);
    progress->SetPos(0, 100);
  }
  std::vector<std::string> targets;
  bool clash = false;
  for (std::size_t i = 0; i < ids.size() && !clash; ++i) {
    std::string path;
    if (library->GetMediaPathAndKind(ids[i], &path, nullptr) < 0) {
      clash = true;
      break;
    }
    const std::string target = MakeRenamedPath(path, pattern, marker, start + static_cast<int>(i), digits);
    // A name taken on disk counts like one known to the library: a rename
    // would replace that file without a word.
    clash = target.size() >= PATH_MAX || library->FindMedia(target) != -1 ||
            std::find(targets.begin(), targets.end(), target) != targets.end() || Exists(target);
    targets.push_back(target);
  }
  if (clash) {
    progress.reset();
    MessageBox(nullptr, LoadSkinText(kNameExistsText), {}, MB_OK | kIconExclamation);
    return false;
  }
  if (progress) progress->SetPos(50, 100);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (library->RenameMediaFile(ids[i], targets[i], true) != 1) {
      progress.reset();
      MessageBox(nullptr, LoadSkinText(kRenameFailedText), {}, MB_OK | kIconExclamation);
      return false;
    }
  }
  if (progress) progress->SetPos(100, 100);
  progress.reset();
  if (setTitle) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::string folder, stem, extension;
      SplitName(targets[i], &folder, &stem, &extension);
      library->SetFieldValue(ids[i], kFieldCaption, 0, stem.c_str());
    }
  }
  return true;
}

// ---- Copy To --------------------------------------------------------------------------------------

std::vector<std::string> CMediaItemList::BuildDriveList(const CDriveModel& drives, const std::string& labelFolder) {
  m_driveRoots.clear();
  std::vector<std::string> texts;
  for (const DriveInfo& drive : drives.GetDrives()) {
    if (drive.type != DRIVE_REMOVABLE && drive.type != DRIVE_RAMDISK) continue;
    const std::string label = LabelOfDevice(drive.device, labelFolder);
    texts.push_back(label.empty() ? "(" + drive.mountPoint + ")" : label + " (" + drive.mountPoint + ")");
    m_driveRoots.push_back(drive.mountPoint);
    if (m_driveRoots.size() >= kMaxDriveItems) break;
  }
  return texts;
}

int CMediaItemList::CopyToDrive(int index, HWND owner) {
  CMediaLibrary* library = GetLibrary();
  const std::vector<std::int32_t> ids = GetSelectedIds(nullptr, nullptr);
  if (library == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_driveRoots.size() || ids.empty()) {
    return 0;
  }
  // The folder is named after the first Film Roll among the selection.
  const int filmRoll = library->GetTagTable()->GetFieldIndexBySlot(kSlotFilmRoll);
  std::string name;
  for (const std::int32_t id : ids) {
    const std::optional<std::string> text = library->GetFieldText(id, filmRoll, 0);
    if (text && !text->empty()) {
      name = CleanFolderName(*text);
      break;
    }
  }
  std::string folder = m_driveRoots[static_cast<std::size_t>(index)];
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!name.empty()) folder += name + "/";
  std::vector<CopyFailure> failures;
  std::error_code error;
  fs::create_directory(folder, error);
  if (!fs::is_directory(folder, error)) {
    // Nothing can go there (a read-only drive, or a file in the folder's
    // place): every file is reported with the folder's reason.
    const std::string reason = error ? error.message() : std::strerror(ENOTDIR);
    for (const std::int32_t id : ids) {
      std::string source;
      library->GetMediaPathAndKind(id, &source, nullptr);
      failures.push_back({source, reason});
    }
    ReportCopyFailures(owner, folder, failures);
    return 0;
  }
  auto progress = std::make_unique<CProgressWindow>(owner);
  progress->SetCaptionId(kFileCopyTitle, TRUE);
  const auto total = static_cast<DWORD>(ids.size());
  int copied = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::string source;
    std::string reason;
    if (library->GetMediaPathAndKind(ids[i], &source, nullptr) < 0) {
      reason = kNotInLibraryText;
    } else {
      const std::size_t slash = source.find_last_of('/');
      const std::string target =
          MakeUniqueCopyName(folder + source.substr(slash == std::string::npos ? 0 : slash + 1));
      if (target.empty()) {
        reason = std::strerror(ENAMETOOLONG);
      } else {
        CopyFileThroughStreams(source, target, &reason);
      }
    }
    if (!reason.empty()) {
      // The copy stops at the first failure; the files after it are listed
      // as left out.
      failures.push_back({source, reason});
      for (std::size_t j = i + 1; j < ids.size(); ++j) {
        std::string rest;
        library->GetMediaPathAndKind(ids[j], &rest, nullptr);
        failures.push_back({rest, kLeftOutText});
      }
      break;
    }
    ++copied;
    if (!progress->SetPos(static_cast<DWORD>(copied), total)) break;
  }
  // The message box needs the owner back: the progress window goes first.
  progress.reset();
  if (!failures.empty()) ReportCopyFailures(owner, folder, failures);
  if (copied > 0) GetShellLauncher().Open(folder, {});
  return copied;
}

// ---- the wallpaper --------------------------------------------------------------------------------

void CMediaItemList::SetAsWallpaper(IBrowserHost& host) {
  CMediaLibrary* library = GetLibrary();
  const std::int32_t first = GetFirstSelectedId(0);
  std::string path;
  if (library == nullptr || first < 0 || library->GetMediaPathAndKind(first, &path, nullptr) < 0) return;
  if (!Exists(path)) return;
  host.ShowWaitCursor(true);
  int width = m_wallpaperW;
  int height = m_wallpaperH;
  if (width <= 0 || height <= 0) {
    const DisplayMode mode = GetDisplayMode();
    width = mode.width;
    height = mode.height;
  }
  // The temporary folder's name for the picture, its extension then made
  // ".BMP": the same picture always writes the same bitmap.
  std::string bitmap;
  if (MakeUniqueTempName(path, bitmap, nullptr)) {
    const std::size_t dot = bitmap.find_last_of('.');
    const std::size_t slash = bitmap.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) bitmap.resize(dot);
    bitmap += ".BMP";
    std::unique_ptr<CBaseImage> image = GetMediaImage(*library, path.c_str(), first, width, height);
    if (image && SaveBmpFile24(*image, bitmap.c_str())) GetWallpaperSetter().SetWallpaper(bitmap, 1);
  }
  host.ShowWaitCursor(false);
}
