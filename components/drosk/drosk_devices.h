#pragma once
// The CD device library: the device list and the devices' readers and
// writers the audio CD and Video CD copy engines use.
//
// Devices: index 0 is the virtual image recorder, whose medium is a file
// (one ripped track, see CDroskCdxCDWriter); then the machine's optical
// drives under the letters the optical drive table gives them (udev's
// nodes; their abilities as libcdio reports them); then the drive set's
// pseudo-drives of CORVALA_EXTRA_RECORDERS, each with its letter. An
// `image:` drive is a reader of its cue/bin or ISO file; the others are
// recorders (CD-R writer, CD-RW rewriter, DVD media their DVD bits).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/drosk/drosk_toc.h"
#include "components/optical/optical_drive_table.h"

// Capability bits of a device.
enum : std::uint32_t {
  kDroskReaderCD = 1,
  kDroskWriterCD = 2,
  kDroskRewritableCD = 4,
  kDroskReaderDVD = 8,
  kDroskWriterDVD = 16,
  kDroskVirtual = 32,
};

struct CDroskCdxDeviceInfo {
  char letter = 0;  // 'A'..'Z'; 0 for the virtual recorder
  std::uint32_t capabilities = 0;
  std::uint32_t maxSpeed = 0;      // times 1x
  std::uint32_t featureFlags = 0;  // 0x808: the writer takes CD-Text and the catalogue number
  std::string path;                // the device node of a drive, the file behind a pseudo-drive
  bool machineDrive = false;       // a drive of the machine, not a pseudo-drive
  std::string vendor, product, revision;
  bool ReaderCD() const { return (capabilities & kDroskReaderCD) != 0; }
  bool WriterCD() const { return (capabilities & kDroskWriterCD) != 0; }
  bool RewritableCD() const { return (capabilities & kDroskRewritableCD) != 0; }
  bool CdCapable() const { return ReaderCD() || WriterCD() || RewritableCD(); }
  bool Virtual() const { return (capabilities & kDroskVirtual) != 0; }
};

class CDroskCdxCDReader;

// A drive of the machine taken for a copy: an exclusive advisory lock
// (flock) on its device node, so that no other copy or burn that asks
// takes it meanwhile; given back when the object goes.
class CDroskDriveLock {
 public:
  CDroskDriveLock() = default;
  ~CDroskDriveLock();
  CDroskDriveLock(const CDroskDriveLock&) = delete;
  CDroskDriveLock& operator=(const CDroskDriveLock&) = delete;
  // False when the node cannot be opened or another holder has it.
  bool Take(const std::string& node);
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

class CDroskCdxDeviceMgr {
 public:
  // Lists the devices of the machine and the environment as they are now.
  CDroskCdxDeviceMgr();
  // Replaces udev's optical drive nodes for this process (a stand-in drive
  // table where the machine has no drive); nullopt gives udev's back.
  static void UseDriveNodes(std::optional<std::vector<OpticalNode>> nodes);
  int DeviceTot() const { return static_cast<int>(m_devices.size()); }
  bool DeviceGet(int index, CDroskCdxDeviceInfo* info) const;
  // A reader on a device with a readable disc; null when the device has
  // no disc file to read.
  std::unique_ptr<CDroskCdxCDReader> CDReaderOpen(int device, int speed) const;
  // Takes a machine drive for a copy into `lock`; true at once for the
  // other devices (nothing to take), false when the drive is held
  // elsewhere or the index is no device.
  bool LockDevice(int device, CDroskDriveLock* lock) const;

  // The folder of the image recorder under `letter` as the environment
  // names it now (a disc change rewrites the list); empty when the letter
  // is no image recorder.
  static std::string ImageRecorderFolder(char letter);

 private:
  std::vector<CDroskCdxDeviceInfo> m_devices;
};
