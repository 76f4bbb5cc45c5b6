#pragma once
// CMpvBurnJob: an MPV disc (kind 256): a data disc whose files are the
// document's manifest ("\Index.pvm"), items, composite members, background
// items and player page.

#include "burning/jobs/data_burn_job.h"

class IMpvJobDocument;

class CMpvBurnJob : public CDataBurnJob {
 public:
  using CDataBurnJob::CDataBurnJob;
  HRESULT End() override;
  HRESULT Prepare() override;
  HRESULT AddContent() override;

 private:
  IMpvJobDocument* Document() const;
};
