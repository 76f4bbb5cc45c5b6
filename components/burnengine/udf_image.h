#pragma once
// UDF discs: genisoimage writes the plan's tree as a UDF 1.02 image with
// Joliet and Rock Ridge beside it (its only UDF revision), and libburn
// writes such an image file to a recorder as one data track.

#include <atomic>
#include <cstdint>
#include <string>

#include "components/burnengine/data_disc_plan.h"

struct EngineRun;

// False with the reason when a source cannot be read or genisoimage fails
// (or is stopped by `abort`).
bool MakeUdfImage(const DataDiscPlan& plan, const std::string& target, const std::atomic<bool>& abort,
                  std::string* error);
// Writes the image at the start of the medium at libburn's `address`,
// reporting into the run; `capacity` (sectors, 0: the medium's) bounds it.
bool BurnImageFile(EngineRun& run, const std::string& address, const std::string& image, std::uint32_t flags,
                   std::int32_t capacity, std::string* error);
