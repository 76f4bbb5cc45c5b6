#pragma once
// The DVD player control's drives over the optical drive table: the
// table's drives as "E:" names, each name's device node or disc image, and
// eject (a disc image is taken out of the table, a drive's tray opens).

#include <memory>

#include "components/dvd/dravionx_dispatch.h"

class COpticalDriveTable;

DravionXDrives DravionXDrivesOver(std::shared_ptr<COpticalDriveTable> table);
