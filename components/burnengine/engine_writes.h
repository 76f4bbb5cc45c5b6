#pragma once
// The engine's writes to a recorder, run on its worker: a data session
// (libisoburn), and a CD session of audio tracks with CD-Text, after a data
// track for a mixed-mode CD (libburn).

#include <cstdint>
#include <string>

#include "components/burnengine/cd_image_plan.h"
#include "components/burnengine/data_disc_plan.h"
#include "components/burnengine/tallyra_engine.h"

struct EngineRun;

// Writes the data session (after the imported one when `append`) and
// finishes the run.
void RunDataBurn(EngineRun& run, const DataDiscPlan& plan, bool append, const CTallyraEngine::Recorder& target,
                 std::uint32_t flags);
// Writes one CD session: the data track of `data` first when given, then
// the audio tracks (decoded into the work folder), CD-Text when asked;
// `multi` leaves the disc open for a next session. False with the reason;
// the run is not finished.
bool BurnCdSession(EngineRun& run, const CTallyraEngine::Recorder& target, const CdImagePlan& cd,
                   const DataDiscPlan* data, const std::string& workFolder, std::uint32_t flags, bool multi,
                   std::string* error);
