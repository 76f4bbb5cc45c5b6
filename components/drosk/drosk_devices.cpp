#include "components/drosk/drosk_devices.h"

#include "components/drosk/drosk_cd_reader.h"
#include "imaging/settings/pseudo_drives.h"

namespace {

std::uint32_t CapabilitiesOf(const PseudoDrive& drive) {
  const std::string medium = drive.spec.medium.name;
  const bool dvd = medium.rfind("DVD", 0) == 0 || medium.rfind("BD", 0) == 0;
  // An image drive is a recorder holding a read-only disc: a disc change
  // (the list rewritten) may put a blank one in.
  if (drive.spec.kind == PseudoRecorderKind::kImage) {
    return dvd ? kDroskReaderDVD : (kDroskReaderCD | kDroskWriterCD);
  }
  if (dvd) return kDroskReaderCD | kDroskReaderDVD | kDroskWriterDVD;
  std::uint32_t bits = kDroskReaderCD | kDroskWriterCD;
  if (medium == "CD-RW") bits |= kDroskRewritableCD;
  return bits;
}

}  // namespace

CDroskCdxDeviceMgr::CDroskCdxDeviceMgr() {
  CDroskCdxDeviceInfo recorder;
  recorder.capabilities = kDroskWriterCD | kDroskVirtual;
  recorder.maxSpeed = 48;
  recorder.featureFlags = 0x808;
  recorder.vendor = "Corvala";
  recorder.product = "Image Recorder";
  recorder.revision = "1.0";
  m_devices.push_back(recorder);
  for (const PseudoDrive& drive : PseudoDrivesOfEnvironment()) {
    CDroskCdxDeviceInfo info;
    info.letter = drive.letter;
    info.capabilities = CapabilitiesOf(drive);
    info.maxSpeed = 48;
    info.featureFlags = drive.spec.kind == PseudoRecorderKind::kImageWriter ? 0x808 : 0;
    info.path = drive.spec.path;
    info.vendor = "Corvala";
    info.product = drive.spec.kind == PseudoRecorderKind::kImage ? "Image Drive" : "File Recorder";
    info.revision = "1.0";
    m_devices.push_back(info);
  }
}

bool CDroskCdxDeviceMgr::DeviceGet(int index, CDroskCdxDeviceInfo* info) const {
  if (index < 0 || index >= DeviceTot() || info == nullptr) return false;
  *info = m_devices[static_cast<std::size_t>(index)];
  return true;
}

std::unique_ptr<CDroskCdxCDReader> CDroskCdxDeviceMgr::CDReaderOpen(int device, int /*speed*/) const {
  if (device <= 0 || device >= DeviceTot()) return nullptr;
  const CDroskCdxDeviceInfo& info = m_devices[static_cast<std::size_t>(device)];
  if (!info.ReaderCD() || info.path.empty()) return nullptr;
  return std::make_unique<CDroskCdxCDReader>(info.path);
}

std::string CDroskCdxDeviceMgr::ImageRecorderFolder(char letter) {
  const std::optional<PseudoDrive> drive = FindPseudoDrive(letter);
  if (!drive || drive->spec.kind != PseudoRecorderKind::kImageWriter) return {};
  return drive->spec.path;
}
