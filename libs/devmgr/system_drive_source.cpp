/*
 * Presents the optical drive table as an indexed list of real drives and opens an SG_IO transport
 * to them on request. DriveCount takes a new snapshot of the table, and Drive and OpenTransport
 * index into that snapshot, so DriveCount must run first and a later call may renumber the drives.
 */
#include "libs/devmgr/system_drive_source.h"

#include <cstdio>
#include <vector>

#include "components/optical/optical_drive_table.h"
#include "platform/win/drive_model.h"
#include "libs/devmgr/sg_io_transport.h"

namespace {

class CSystemDriveSource final : public IMmcDriveSource {
 public:
  int DriveCount() override {
    m_drives.clear();
    CDriveModel model;
    COpticalDriveTable table;
    table.Refresh(model);
    for (const OpticalDrive& d : table.Drives()) {
      // Image-backed drives are skipped, so an index counts real drives, not table rows.
      if (!d.image) m_drives.push_back(d);
    }
    return static_cast<int>(m_drives.size());
  }
  bool Drive(int index, MmcDriveInfo* info) override {
    if (index < 0 || static_cast<std::size_t>(index) >= m_drives.size()) return false;
    const OpticalDrive& d = m_drives[static_cast<std::size_t>(index)];
    *info = MmcDriveInfo{};
    std::snprintf(info->node, sizeof(info->node), "%s", d.path.c_str());
    info->letter = d.letter;
    // A short-lived transport just for the address; if it cannot open, the address stays 0, 0, 0
    // and the drive is still listed.
    if (auto transport = CSgIoTransport::Open(d.path)) transport->Address(&info->adapter, &info->target, &info->lun);
    return true;
  }
  IMmcTransport* OpenTransport(int index) override {
    if (index < 0 || static_cast<std::size_t>(index) >= m_drives.size()) return nullptr;
    return CSgIoTransport::Open(m_drives[static_cast<std::size_t>(index)].path).release();
  }

 private:
  std::vector<OpticalDrive> m_drives;
};

}  // namespace

std::unique_ptr<IMmcDriveSource> CreateSystemDriveSource() { return std::make_unique<CSystemDriveSource>(); }
