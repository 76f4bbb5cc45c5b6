/*
 * Sends MMC command blocks to an optical drive through the SG_IO ioctl and turns the kernel's
 * result into a byte count, a sense triple and a success flag. An object keeps one shared
 * descriptor for its whole life. Claim adds a second, exclusive descriptor on the same node, which
 * Execute prefers while it is open, and GiveBack closes it when the last nested claim ends. There
 * is no locking here, so the claim count relies on its callers to serialize.
 */
#include "libs/devmgr/sg_io_transport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "idl/haskel.h"

std::unique_ptr<CSgIoTransport> CSgIoTransport::Open(const std::string& node) {
  // O_NONBLOCK lets the open succeed with no disc in the drive or the tray out.
  const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  int version = 0;
  // The version reads as major * 10000 + minor * 100 + patch, so 30000 is 3.0.0, the first with
  // the sg_io_hdr interface used below.
  if (::ioctl(fd, SG_GET_VERSION_NUM, &version) != 0 || version < 30000) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<CSgIoTransport>(new CSgIoTransport(node, fd));
}

CSgIoTransport::~CSgIoTransport() {
  if (m_exclusiveFd >= 0) ::close(m_exclusiveFd);
  if (m_fd >= 0) ::close(m_fd);
}

bool CSgIoTransport::Execute(const std::uint8_t* cdb, std::size_t cdbLength, MmcDirection direction,
                             std::uint8_t* data, std::size_t length, std::size_t* done, MmcSense* sense,
                             unsigned timeoutMs) {
  *done = 0;
  *sense = MmcSense{};
  // The block must fit the 16-byte copy below. Both outputs are already cleared, so a refused call
  // reports no bytes and no sense.
  if (cdbLength == 0 || cdbLength > 16 || length > 0x7FFFFFFF) return false;
  std::uint8_t command[16];
  std::memcpy(command, cdb, cdbLength);
  std::uint8_t senseBuffer[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmdp = command;
  io.cmd_len = static_cast<unsigned char>(cdbLength);
  io.dxfer_direction = direction == MmcDirection::In    ? SG_DXFER_FROM_DEV
                       : direction == MmcDirection::Out ? SG_DXFER_TO_DEV
                                                        : SG_DXFER_NONE;
  io.dxferp = direction == MmcDirection::None ? nullptr : data;
  io.dxfer_len = direction == MmcDirection::None ? 0 : static_cast<unsigned>(length);
  io.sbp = senseBuffer;
  io.mx_sb_len = sizeof(senseBuffer);
  io.timeout = timeoutMs;
  const int fd = m_exclusiveFd >= 0 ? m_exclusiveFd : m_fd;
  // A failed ioctl means no result from the drive, so the sense stays at zeros.
  if (::ioctl(fd, SG_IO, &io) != 0) return false;
  // Fixed sense keeps its additional codes in bytes 12 and 13, hence at least 14 bytes.
  if (io.sb_len_wr >= 14) {
    // Fixed (0x70/0x71) or descriptor (0x72/0x73) sense.
    if ((senseBuffer[0] & 0x7E) == 0x72) {
      *sense = MmcSense{static_cast<std::uint8_t>(senseBuffer[1] & 0x0F), senseBuffer[2], senseBuffer[3]};
    } else {
      *sense = MmcSense{static_cast<std::uint8_t>(senseBuffer[2] & 0x0F), senseBuffer[12], senseBuffer[13]};
    }
  }
  // The residue is what was not transferred: 255 bytes asked for with a residue of 219 gives 36
  // done.
  if (direction == MmcDirection::In && io.resid >= 0 && static_cast<std::size_t>(io.resid) <= length) {
    *done = length - static_cast<std::size_t>(io.resid);
  } else if (direction == MmcDirection::Out) {
    *done = length;
  }
  // The ioctl itself returns 0 even when the drive answers CHECK CONDITION, so the status fields
  // decide.
  return (io.info & SG_INFO_OK_MASK) == SG_INFO_OK && io.status == 0 && io.host_status == 0 && io.driver_status == 0;
}

HRESULT CSgIoTransport::Claim() {
  // A nested claim only counts up; the node is opened exclusively once.
  if (m_claims > 0) {
    ++m_claims;
    return S_OK;
  }
  const int fd = ::open(m_node.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? UBS_E_DRIVE_IN_USE : E_FAIL;
  m_exclusiveFd = fd;
  m_claims = 1;
  return S_OK;
}

void CSgIoTransport::GiveBack() {
  if (m_claims == 0) return;
  // The exclusive descriptor closes with the last claim, and -1 sends Execute back to the shared
  // one.
  if (--m_claims == 0) {
    ::close(m_exclusiveFd);
    m_exclusiveFd = -1;
  }
}

// On failure the outputs are left untouched, so the caller's defaults stand.
bool CSgIoTransport::Address(int* adapter, int* target, int* lun) const {
  struct sg_scsi_id id {};
  if (::ioctl(m_fd, SG_GET_SCSI_ID, &id) != 0) return false;
  *adapter = id.host_no;
  *target = id.scsi_id;
  *lun = id.lun;
  return true;
}
