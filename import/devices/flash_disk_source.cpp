/*
 * Finds USB flash disks through the drive model, walks them for pictures, and previews, copies or
 * moves what it finds. Listing, counting, previewing and copying all go through ScanDrive, which
 * refills one list of found paths. A copy remembers pairs of written file and original, and
 * DeleteMatching later uses them to remove the original from the disk. Copying runs on the
 * caller's thread and dispatches messages before each file, which lets a pause or stop come
 * through. PreparePreview leaves the previewed picture's path in the shared state, and
 * CopyPictures reads it.
 */
#include "import/devices/flash_disk_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "idl/messages.h"
#include "platform/win/drive_model.h"
#include "platform/win/trace_file.h"
#include "platform/ui/window/window.h"
#include "platform/win/temp_file.h"

namespace fs = std::filesystem;

namespace {

// Entries are upper case with the leading dot, because the comparison raises only the file's
// extension and not the table's text.
constexpr const char* kFlashPictureExtensions[] = {".JPG", ".JPEG", ".BMP", ".TIF", ".TIFF",
                                                   ".GIF", ".PNG",  ".TGA", ".PCX"};

// Raises ASCII letters only and needs both texts to end together: ".jpg" matches ".JPG", but
// ".jpe" stops before the G of ".JPEG" and does not match.
bool FlashSameTextNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The drive root of a record's name: the name cut after its last backslash
// ("E:\(FLASHDISK)" -> "E:\").
std::string FlashDriveRootOf(const std::string& name) {
  const std::size_t slash = name.rfind('\\');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string FlashTempFolder(const FlashDiskPaths& paths) {
  if (!paths.tempFolder.empty()) return paths.tempFolder;
  std::string folder = GetTempPath();  // the user's own temporary folder
  // Drops the trailing separator; the size test keeps a bare root folder from becoming empty.
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

// Appends the pictures below `folder`, each folder's entries in name order,
// a sub-folder walked where it stands. Symbolic links are not followed and
// folders of another file system (a mount inside the drive) are left out.
void FlashScanFolder(const fs::path& folder, dev_t device, std::vector<std::string>* found) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // The error code form does not throw: a folder that cannot be opened adds nothing, and a read
  // error keeps the entries gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // The device number comes from the drive's mount point and is passed down unchanged, so
      // every level is held to the same file system.
      if (info.st_dev == device) FlashScanFolder(entry.path(), device, found);
    } else if (S_ISREG(info.st_mode) && IsPictureExtension(entry.path().extension().string())) {
      found->push_back(entry.path().string());
    }
  }
}

// Copies a whole file to a target that must not exist yet; a partial target
// is removed.
bool FlashCopyWhole(const std::string& source, const std::string& target) {
  std::error_code ec;
  const bool copied = fs::copy_file(source, target, fs::copy_options::none, ec);
  if (copied && !ec) return true;
  // An existing target belongs to another file and must stay; after other failures the target may
  // be a partial copy.
  if (ec != std::errc::file_exists) fs::remove(target, ec);
  return false;
}

// Dispatches the thread's messages and waits out a pause; false when the
// transfer is to stop.
bool FlashKeepGoing(DeviceImportState* state) {
  // Messages are dispatched before the control is read, so a stop already waiting in the queue
  // takes effect before the next file.
  PumpMessages();
  for (;;) {
    const int control = state->transferControl.load();
    if (control == kTransferRun) return true;
    if (control != kTransferPause) return false;
    // A pause looks again every 300 ms and keeps dispatching, since the call that resumes the
    // transfer arrives on this same thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PumpMessages();
  }
}

}  // namespace

bool IsPictureExtension(const std::string& extension) {
  for (const char* known : kFlashPictureExtensions) {
    if (FlashSameTextNoCase(extension, known)) return true;
  }
  return false;
}

std::string MakeUniqueCopyName(const std::string& folder, const std::string& source) {
  const fs::path name = fs::path(source).filename();
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  const fs::path base(folder);
  std::string candidate = (base / name).string();
  std::error_code ec;
  // The link itself is examined, so a dangling symbolic link also counts as a taken name. If
  // IMG.JPG and IMG_1.JPG exist, the result is IMG_2.JPG. The name is not reserved, which is why
  // the copy refuses an existing target.
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    // Large enough for any positive int: the underscore, ten digits and the terminator take 12
    // bytes.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%d", n);
    candidate = (base / (stem + suffix + extension)).string();
  }
  return candidate;
}

bool IsUsbFlashDrive(char letter, const FlashDiskPaths& paths) {
  // A model is built for each call, so the answer follows the mounts of the moment and not those
  // of an earlier listing.
  const CDriveModel model(paths.mountsFile, paths.probe.sysBlockFolder);
  const DriveInfo* drive = model.FindDrive(letter);
  if (drive == nullptr || !drive->device.starts_with("/dev/")) return false;
  return IsUsbRemovableDisk(drive->device, paths.probe);
}

bool IsFlashDriveReady(char letter, const FlashDiskPaths& paths) {
  const CDriveModel model(paths.mountsFile, paths.probe.sysBlockFolder);
  const DriveInfo* drive = model.FindDrive(letter);
  if (drive == nullptr || drive->mountPoint.empty()) return false;
  // A folder needs both rights: read to list its entries and execute to reach them.
  return ::access(drive->mountPoint.c_str(), R_OK | X_OK) == 0;
}

CFlashDiskSource::CFlashDiskSource(FlashDiskPaths paths) : m_paths(std::move(paths)) {}

// The record carries no mount point, so it is looked up from the drive letter each time; a name
// without a backslash or an unknown letter gives an empty path.
std::string CFlashDiskSource::MountPointOf(const ImportDeviceInfo& record) const {
  const std::string root = FlashDriveRootOf(record.name);
  if (root.empty()) return {};
  const CDriveModel model(m_paths.mountsFile, m_paths.probe.sysBlockFolder);
  const DriveInfo* drive = model.FindDrive(root[0]);
  return drive != nullptr ? drive->mountPoint : std::string();
}

// The list is emptied first, so a drive that is gone or unmounted counts as having no pictures.
void CFlashDiskSource::ScanDrive(const ImportDeviceInfo& record) {
  m_found.clear();
  const std::string mountPoint = MountPointOf(record);
  if (mountPoint.empty()) return;
  struct stat info {};
  if (::stat(mountPoint.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  FlashScanFolder(mountPoint, info.st_dev, &m_found);
}

HRESULT CFlashDiskSource::EnumDrives() {
  m_drives.clear();
  const CDriveModel model(m_paths.mountsFile, m_paths.probe.sysBlockFolder);
  for (const DriveInfo& drive : model.GetDrives()) {
    if (drive.type != DRIVE_REMOVABLE || !drive.device.starts_with("/dev/")) continue;
    if (!IsUsbRemovableDisk(drive.device, m_paths.probe)) continue;
    ImportDeviceInfo record;
    record.name = drive.root + "(FLASHDISK)";
    record.kind = kDeviceKindFlashDisk;
    // Counting walks the whole drive, so listing takes longer with more files, and the found list
    // is left holding the last counted drive's pictures.
    CountPictures(&record);
    m_drives.push_back(std::move(record));
  }
  return S_OK;
}

HRESULT CFlashDiskSource::CountPictures(ImportDeviceInfo* record) {
  if (record == nullptr) return E_POINTER;
  ScanDrive(*record);
  record->pictureCount = static_cast<int>(m_found.size());
  return S_OK;
}

HRESULT CFlashDiskSource::PreparePreview(DeviceImportState* state, const ImportDeviceInfo& record) {
  if (state == nullptr) return E_POINTER;
  std::error_code ec;
  // The previous preview is removed and both paths are cleared before the scan, so a failure below
  // leaves no path to an old picture.
  if (!state->previewPath.empty()) fs::remove(state->previewPath, ec);
  state->previewPath.clear();
  state->previewSourcePath.clear();
  ScanDrive(record);
  state->pictureCount = static_cast<int>(m_found.size());
  if (m_found.empty() || m_found.front().empty()) return E_FAIL;
  const std::string& first = m_found.front();
  const std::string preview = (fs::path(FlashTempFolder(m_paths)) / fs::path(first).filename()).string();
  if (!fs::copy_file(first, preview, fs::copy_options::overwrite_existing, ec) || ec) {
    WriteTrace(0, "The preview of %s could not be copied\n", first.c_str());
    fs::remove(preview, ec);
    return E_FAIL;
  }
  // Set only after a complete copy, so a path in the state stands for a finished preview file.
  state->previewPath = preview;
  state->previewSourcePath = first;
  return S_OK;
}

HRESULT CFlashDiskSource::CopyPictures(DeviceImportState* state, HWND owner, const ImportDeviceInfo& record,
                                       const std::string& folder, bool move) {
  if (state == nullptr) return E_POINTER;
  m_destination = folder;
  ScanDrive(record);
  const int found = static_cast<int>(m_found.size());
  state->pictureCount = found;
  // The walk keeps its own list: the messages dispatched between files may
  // scan the drive again or delete an entry.
  const std::vector<std::string> pictures = m_found;
  const std::string previewSourcePath = state->previewSourcePath;
  int number = 1;
  for (const std::string& picture : pictures) {
    if (!FlashKeepGoing(state)) break;
    if (picture.empty()) continue;
    // A copy leaves out the picture that was previewed, while a move takes it too. With five
    // pictures found and one of them previewed, a copy without errors sends notices 1 to 4, each
    // with the value 5.
    if (picture == previewSourcePath && !move) continue;
    const std::string target = MakeUniqueCopyName(m_destination, picture);
    if (!FlashCopyWhole(picture, target)) {
      WriteTrace(0, "The picture %s could not be copied to %s\n", picture.c_str(), target.c_str());
      continue;
    }
    if (move) {
      std::error_code ec;
      // The original is deleted only after its copy succeeded; a failed deletion is traced, and
      // the picture is still announced as written.
      if (!fs::remove(picture, ec)) WriteTrace(0, "The picture %s could not be deleted\n", picture.c_str());
    } else {
      // Only copies are remembered, since a moved picture has no original left to delete later.
      m_written.emplace_back(target, picture);
    }
    // The notice can live on the stack because SendMessage returns only after the window has
    // handled it; the final notice is posted and therefore carries plain values.
    DeviceFileNotify notice;
    notice.path = target;
    // The number rises with written pictures only, so failed or skipped ones leave no gaps.
    notice.index = number++;
    notice.value = found;
    ::SendMessage(owner, WM_DEVICE_NOTIFY, reinterpret_cast<WPARAM>(&notice), kDeviceKindFlashDisk);
  }
  ::PostMessage(owner, WM_DEVICE_IMPORTED, static_cast<WPARAM>(found), kDeviceKindFlashDisk);
  // A stopped transfer and single failed pictures also end here, after the same final notice,
  // which carries the number found and not the number written.
  return S_OK;
}

bool CFlashDiskSource::DeleteMatching(const std::string& path) {
  for (auto it = m_written.begin(); it != m_written.end(); ++it) {
    if (it->first != path) continue;
    // Copied out first, because erasing the entry destroys the string it refers to.
    const std::string original = it->second;
    // Forgetting the pair means a second call with the same path does not delete again.
    m_written.erase(it);
    std::error_code ec;
    fs::remove(original, ec);
    for (std::string& entry : m_found) {
      // The entry is blanked and not erased, so the other pictures keep their positions in the
      // list.
      if (entry == original) entry.clear();
    }
    break;
  }
  return true;
}
