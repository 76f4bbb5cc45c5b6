#pragma once
// CFlashDiskSource: the device import back end for USB flash disks and
// memory cards. It lists the removable drives on the USB bus, counts their
// pictures, copies the first picture as a preview, copies or moves every
// picture into a folder and deletes a copied picture's original.
//
// A drive is named by its root and "(FLASHDISK)" ("E:\(FLASHDISK)"); drive
// letters come from the drive model (imaging/settings), so the drive's
// files are those below its mount point. Pictures are the files whose
// extension is one of .jpg .jpeg .bmp .tif .tiff .gif .png .tga .pcx in any
// case, found by a walk of the whole drive that stays on the drive's file
// system and follows no symbolic link.
//
// UI thread only: the copy runs in the caller's call and dispatches the
// thread's messages between files.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/devices/import_device_info.h"
#include "import/devices/usb_disk_probe.h"
#include "platform/win/types.h"

// Where the source looks; tests give fake ones.
struct FlashDiskPaths {
  std::string mountsFile = "/proc/self/mounts";
  UsbDiskProbePaths probe;
  // The folder of the preview copy; empty: $TMPDIR, else /tmp.
  std::string tempFolder;
};

// Whether the extension (".JPG", with its dot) names a picture.
bool IsPictureExtension(const std::string& extension);

// folder + the source's file name; while that exists, name_1, name_2, ...
// before the same extension.
std::string MakeUniqueCopyName(const std::string& folder, const std::string& source);

// Whether the drive of the letter is removable and on the USB bus.
bool IsUsbFlashDrive(char letter, const FlashDiskPaths& paths = {});

// Whether the drive of the letter is mounted now and its folder can be read
// (a fresh drive model is asked).
bool IsFlashDriveReady(char letter, const FlashDiskPaths& paths = {});

class CFlashDiskSource {
 public:
  explicit CFlashDiskSource(FlashDiskPaths paths = {});
  CFlashDiskSource(const CFlashDiskSource&) = delete;
  CFlashDiskSource& operator=(const CFlashDiskSource&) = delete;

  // Lists the USB flash drives, each with its picture count; E_FAIL when the
  // drives cannot be read.
  HRESULT EnumDrives();
  const std::vector<ImportDeviceInfo>& GetDrives() const { return m_drives; }

  // Scans the record's drive afresh; its count becomes the number found.
  HRESULT CountPictures(ImportDeviceInfo* record);

  // Replaces the manager's preview with a copy of the drive's first picture
  // in the temporary folder; E_FAIL when the drive holds none.
  HRESULT PreparePreview(DeviceImportState* state, const ImportDeviceInfo& record);

  // Copies (move: moves) the drive's pictures into the folder. Each picture
  // written is sent to the owner as WM_DEVICE_NOTIFY {path, number from 1,
  // count} with lParam 4; a picture that cannot be written is not notified
  // (a trace line); with move an original is deleted only after its copy is
  // complete. The preview's source is skipped without move; with move it is
  // moved like the others, so that the picture does not live on only in the
  // temporary preview. The end is posted as WM_DEVICE_IMPORTED (the number
  // found, 4).
  HRESULT CopyPictures(DeviceImportState* state, HWND owner, const ImportDeviceInfo& record,
                       const std::string& folder, bool move);

  // Deletes from the drive the original of a file this source wrote; a path
  // it did not write deletes nothing. True either way.
  bool DeleteMatching(const std::string& path);

  // The pictures of the drive last scanned, in scan order.
  const std::vector<std::string>& GetFoundPictures() const { return m_found; }

  // The mount point of a record's drive; empty when it is not mounted.
  std::string MountPointOf(const ImportDeviceInfo& record) const;

 private:
  // Rebuilds the found pictures from the record's drive.
  void ScanDrive(const ImportDeviceInfo& record);

  FlashDiskPaths m_paths;
  std::string m_destination;
  std::vector<ImportDeviceInfo> m_drives;
  std::vector<std::string> m_found;
  // Each file written and the original it came from.
  std::vector<std::pair<std::string, std::string>> m_written;
};
