#pragma once
// CAudioCdBurnJob: an audio CD (kind 2): one track per root child up to
// the first folder, with CD-Text when the project has it on; images only
// as cue/bin (format 1).

#include "burning/jobs/data_burn_job.h"

class CAudioCdBurnJob : public CDataBurnJob {
 public:
  using CDataBurnJob::CDataBurnJob;
  HRESULT Burn(int unused) override;
  HRESULT End() override;
  HRESULT Prepare() override;
  HRESULT AddContent() override;
  HRESULT WriteImage(int format, const std::string& path, int* out) override;
};
