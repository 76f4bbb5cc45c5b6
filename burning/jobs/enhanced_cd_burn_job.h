#pragma once
// CEnhancedCdBurnJob: an enhanced CD (kind 6): as the mixed-mode CD, with
// the audio session first (layout 0).

#include "burning/jobs/mixed_mode_burn_job.h"

class CEnhancedCdBurnJob : public CMixedModeBurnJob {
 public:
  using CMixedModeBurnJob::CMixedModeBurnJob;

 protected:
  int Layout() const override { return kTallyraLayoutEnhanced; }
};
