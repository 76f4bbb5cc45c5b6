#pragma once
// The records the device import manager and its back ends share: a device
// of the device list, the state a transfer reads and writes in the manager,
// and the kinds and answers of the back ends.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/win/types.h"

// Back-end kinds, also the availability bits of the manager and the lParam
// of WM_DEVICE_NOTIFY and WM_DEVICE_IMPORTED.
inline constexpr int kDeviceKindWia = 1;
inline constexpr int kDeviceKindTwain = 2;
inline constexpr int kDeviceKindFlashDisk = 4;
inline constexpr int kImportKindWia = kDeviceKindWia;
inline constexpr int kImportKindTwain = kDeviceKindTwain;
inline constexpr int kImportKindFlashDisk = kDeviceKindFlashDisk;

// The answer of a manager call made while a transfer of the manager runs
// (the flash-disk copy dispatches messages, so the UI can call again).
inline constexpr HRESULT kDeviceImportBusy = HRESULT_FROM_WIN32(170);  // 0x800700AA
inline constexpr std::int32_t kImportBusy = kDeviceImportBusy;

// The longest device name kept (the record's 100 characters with their NUL).
inline constexpr std::size_t kDeviceNameLimit = 99;

// One device of the manager's list.
struct ImportDeviceInfo {
  std::string name;      // shown name, at most kDeviceNameLimit bytes
  int kind = 0;          // kDeviceKind*
  int pictureCount = 0;  // 0 for TWAIN sources
  std::string deviceId;  // cameras: the device id ("model@port")
  std::array<std::uint8_t, 156> sourceIdentity{};  // TWAIN: the source's identity record
};

// The transfer control value: 0 runs, 2 pauses (checked every 300 ms), any
// other value stops.
inline constexpr int kTransferRun = 0;
inline constexpr int kTransferPause = 2;

// What a back end reads and writes of the manager: the preview file, the
// picture count of the selected device and the transfer control. The
// transfer thread writes the count and reads the control, so both are
// atomic; the paths are UI-thread only.
struct DeviceImportState {
  std::string previewPath;        // copy of the selected device's first picture in the temporary folder
  std::string previewSourcePath;  // flash disk: the file the preview came from
  std::atomic<int> pictureCount{0};
  std::atomic<int> transferControl{kTransferRun};
};
