#include "import/devices/device_import_back_ends.h"

DeviceImportBackEnds MakeProgramDeviceImportBackEnds() {
  DeviceImportBackEnds backEnds;
  backEnds.flash = [] { return MakeFlashDiskBackEnd(); };
  return backEnds;
}
