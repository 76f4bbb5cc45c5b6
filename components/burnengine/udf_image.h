#pragma once
// UDF discs: genisoimage writes the plan's tree as a UDF 1.02 image with
// Joliet and Rock Ridge beside it (its only UDF revision), and libburn
// writes such an image file to a recorder as one data track.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "components/burnengine/data_disc_plan.h"

struct EngineRun;

// Blocks of the image written so far and the image's blocks (estimated).
using UdfProgress = std::function<void(std::uint32_t written, std::uint32_t total)>;

// False with the reason when a source cannot be read or genisoimage fails
// (its own words in the reason) or is stopped by `abort`. A file of 4 GiB
// or more is whole in the UDF tree; `progress`, when given, hears of the
// image's growth while genisoimage works.
bool MakeUdfImage(const DataDiscPlan& plan, const std::string& target, const std::atomic<bool>& abort,
                  std::string* error, const UdfProgress& progress = {});
// Writes the image at the start of the medium at libburn's `address`,
// reporting into the run; `capacity` (sectors, 0: the medium's) bounds it.
bool BurnImageFile(EngineRun& run, const std::string& address, const std::string& image, std::uint32_t flags,
                   std::int32_t capacity, std::string* error);
