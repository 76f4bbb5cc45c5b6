#pragma once
// CMmcEngine: the engine's drives, one per node of the drive source, each
// with its name ("<E:> VENDOR PRODUCT REV", without the "<E:> " part when
// the drive has no letter), address and the one CMmcDrive every object of
// that drive shares. The source is the program's CorvalaMmcDriveSource
// when it exports one, else the system's (udev nodes over SG_IO).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/devmgr/engine/mmc_drive.h"
#include "libs/devmgr/engine/mmc_transport.h"
#include "platform/com/guid.h"

struct IUnknown;

struct EngineDrive {
  MmcDriveInfo info;
  std::string name;
  std::shared_ptr<CMmcDrive> drive;  // null when the node could not be opened
};

class CMmcEngine {
 public:
  static CMmcEngine& Instance();

  // Uses `source` (not owned; null: the program's or the system's) from
  // the next Refresh on.
  void SetSource(IMmcDriveSource* source);
  // Reads the drives again, each over a new transport (objects of the
  // drives read before keep theirs).
  std::vector<EngineDrive> Refresh();
  std::shared_ptr<CMmcDrive> DriveByLetter(int letter);
  // The drive at `index` of the last refresh; null past the end (or when its node did not open).
  std::shared_ptr<CMmcDrive> DriveAt(int index);
  // The number of drives of the last refresh.
  int DriveCount();
  // The source's recorder control, or null (a new reference).
  IUnknown* SourceRecorderControl();

 private:
  IMmcDriveSource* Source();

  std::mutex m_mutex;
  IMmcDriveSource* m_override = nullptr;
  std::unique_ptr<IMmcDriveSource> m_system;
  std::vector<EngineDrive> m_drives;
};

// The engine's objects by class id (the device list, disc reader, recorder
// control, device client, space and layer queries).
HRESULT CreateEngineObject(const CLSID& clsid, const IID& iid, void** object);
