#include "components/drosk/drosk_devices.h"

#include <cdio/cdio.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "components/drosk/drosk_cd_reader.h"
#include "platform/win/drive_model.h"
#include "platform/win/pseudo_drives.h"

namespace {

std::mutex g_nodesMutex;
std::optional<std::vector<OpticalNode>> g_standInNodes;

std::vector<OpticalNode> DriveNodes() {
  {
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    if (g_standInNodes) return *g_standInNodes;
  }
  return EnumerateUdevOpticalNodes();
}

// What a drive of the machine can do, as libcdio reports it; a drive it
// cannot ask is taken as a CD reader. A regular file standing in for a
// drive is read by libcdio as a disc image and written by libburn as a
// `stdio:` drive: a CD reader and writer.
std::uint32_t CapabilitiesOfNode(const std::string& node) {
  struct stat facts {};
  if (::stat(node.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) return kDroskReaderCD | kDroskWriterCD;
  cdio_drive_read_cap_t read = 0;
  cdio_drive_write_cap_t write = 0;
  cdio_drive_misc_cap_t misc = 0;
  cdio_get_drive_cap_dev(node.c_str(), &read, &write, &misc);
  std::uint32_t bits = kDroskReaderCD;
  if ((read & (CDIO_DRIVE_CAP_ERROR | CDIO_DRIVE_CAP_UNKNOWN)) != 0) return bits;
  if ((read & CDIO_DRIVE_CAP_READ_DVD_ROM) != 0) bits |= kDroskReaderDVD;
  if ((write & (CDIO_DRIVE_CAP_ERROR | CDIO_DRIVE_CAP_UNKNOWN)) != 0) return bits;
  if ((write & CDIO_DRIVE_CAP_WRITE_CD_R) != 0) bits |= kDroskWriterCD;
  if ((write & CDIO_DRIVE_CAP_WRITE_CD_RW) != 0) bits |= kDroskRewritableCD;
  if ((write & (CDIO_DRIVE_CAP_WRITE_DVD_R | CDIO_DRIVE_CAP_WRITE_DVD_PR | CDIO_DRIVE_CAP_WRITE_DVD_RAM |
                CDIO_DRIVE_CAP_WRITE_DVD_RW | CDIO_DRIVE_CAP_WRITE_DVD_RPW)) != 0) {
    bits |= kDroskWriterDVD;
  }
  return bits;
}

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
  // The machine's drives under the letters the rest of the program gives
  // them (a mounted disc's drive model letter, else the first free from D:).
  const CDriveModel model;
  COpticalDriveTable table;
  table.Refresh(model, DriveNodes());
  for (const OpticalDrive& drive : table.Drives()) {
    if (drive.image) continue;  // the pseudo-drives follow, and images are no drives
    CDroskCdxDeviceInfo info;
    info.letter = static_cast<char>(drive.letter);
    info.capabilities = CapabilitiesOfNode(drive.path);
    info.maxSpeed = 48;
    info.path = drive.path;
    info.machineDrive = true;
    info.product = drive.model;
    m_devices.push_back(info);
  }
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

void CDroskCdxDeviceMgr::UseDriveNodes(std::optional<std::vector<OpticalNode>> nodes) {
  std::lock_guard<std::mutex> lock(g_nodesMutex);
  g_standInNodes = std::move(nodes);
}

bool CDroskCdxDeviceMgr::LockDevice(int device, CDroskDriveLock* lock) const {
  if (device < 0 || device >= DeviceTot() || lock == nullptr) return false;
  const CDroskCdxDeviceInfo& info = m_devices[static_cast<std::size_t>(device)];
  return !info.machineDrive || lock->Take(info.path);
}

CDroskDriveLock::~CDroskDriveLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing gives the lock back
}

bool CDroskDriveLock::Take(const std::string& node) {
  if (m_fd >= 0) return true;
  const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}
