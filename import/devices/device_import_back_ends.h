#pragma once
// The program's back ends of the device import manager: cameras, scanners
// and USB flash disks over the machine's own devices.

#include "import/devices/device_import_manager.h"

DeviceImportBackEnds MakeProgramDeviceImportBackEnds();
