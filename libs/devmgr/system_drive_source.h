#pragma once
// The system's drives: udev's optical nodes with their letters from the
// optical drive table, each over SG_IO.

#include <memory>

#include "libs/devmgr/engine/mmc_transport.h"

std::unique_ptr<IMmcDriveSource> CreateSystemDriveSource();
