#pragma once
// The CD device library: the device list and the devices' readers and
// writers the audio CD and Video CD copy engines use.
//
// Devices: index 0 is the virtual image recorder, whose medium is a file
// (one ripped track, see CDroskCdxCDWriter); then the drive set's
// pseudo-drives of CORVALA_EXTRA_RECORDERS, each with its letter. An
// `image:` drive is a reader of its cue/bin or ISO file; the others are
// recorders (CD-R writer, CD-RW rewriter, DVD media their DVD bits).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/drosk/drosk_toc.h"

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
  std::string path;                // the file behind a pseudo-drive
  std::string vendor, product, revision;
  bool ReaderCD() const { return (capabilities & kDroskReaderCD) != 0; }
  bool WriterCD() const { return (capabilities & kDroskWriterCD) != 0; }
  bool RewritableCD() const { return (capabilities & kDroskRewritableCD) != 0; }
  bool CdCapable() const { return ReaderCD() || WriterCD() || RewritableCD(); }
  bool Virtual() const { return (capabilities & kDroskVirtual) != 0; }
};

class CDroskCdxCDReader;

class CDroskCdxDeviceMgr {
 public:
  // Lists the devices of the environment as it is now.
  CDroskCdxDeviceMgr();
  int DeviceTot() const { return static_cast<int>(m_devices.size()); }
  bool DeviceGet(int index, CDroskCdxDeviceInfo* info) const;
  // A reader on a device with a readable disc; null when the device has
  // no disc file to read.
  std::unique_ptr<CDroskCdxCDReader> CDReaderOpen(int device, int speed) const;

  // The folder of the image recorder under `letter` as the environment
  // names it now (a disc change rewrites the list); empty when the letter
  // is no image recorder.
  static std::string ImageRecorderFolder(char letter);

 private:
  std::vector<CDroskCdxDeviceInfo> m_devices;
};
