#pragma once
// The device records and the state the device import manager shares with
// its back ends.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Device kinds.
inline constexpr int kImportKindWia = 1;
inline constexpr int kImportKindTwain = 2;
inline constexpr int kImportKindFlashDisk = 4;

// A manager call while a transfer of the same manager runs.
inline constexpr std::int32_t kImportBusy = static_cast<std::int32_t>(0x800700AAu);

// One device of the manager's list.
struct ImportDeviceInfo {
  std::string name;              // shown name (at most 99 bytes)
  int kind = 0;                  // kImportKind*
  int pictureCount = 0;          // 0 for TWAIN sources
  std::string deviceId;          // cameras: the device id ("model@port")
  std::array<std::uint8_t, 156> sourceIdentity{};  // TWAIN: the source's identity record
};

// What a back end reads and writes of the manager: the preview file, the
// picture count of the selected device and the transfer control (0 run,
// 2 pause, any other value stop). The transfer thread writes the count and
// reads the control, so both are atomic; the paths are UI-thread only.
struct DeviceImportState {
  std::string previewPath;        // copy of the selected device's first picture
  std::string previewSourcePath;  // flash disk: the file the preview came from
  std::atomic<int> pictureCount{0};
  std::atomic<int> transferControl{0};
};
