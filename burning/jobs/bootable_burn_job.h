#pragma once
// CBootableBurnJob: a bootable CD (kind 7): the boot image first, then the
// data walk without any capacity limit.

#include "burning/jobs/data_burn_job.h"

class CBootableBurnJob : public CDataBurnJob {
 public:
  using CDataBurnJob::CDataBurnJob;
  HRESULT AddContent() override;
};
