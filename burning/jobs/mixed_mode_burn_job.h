#pragma once
// CMixedModeBurnJob: a mixed-mode CD (kind 5): the audio part's tracks and
// the data part's folders and files through the engine's mixed calls,
// written with the data track first (layout 1).

#include "burning/jobs/data_burn_job.h"

class CMixedModeBurnJob : public CDataBurnJob {
 public:
  using CDataBurnJob::CDataBurnJob;
  HRESULT Burn(int unused) override;
  HRESULT End() override;
  HRESULT Prepare() override;
  HRESULT AddContent() override;
  HRESULT WriteImage(int format, const std::string& path, int* out) override;

 protected:
  // 1: data track first; the enhanced CD's 0: audio session first.
  virtual int Layout() const { return kTallyraLayoutMixed; }

 private:
  void WalkMixedData(CBurnNode* node, const std::string& parentPath);
  // SetMixedDiscCdText when CD-Text is on and the audio part was added.
  bool SetDiscText();

  int m_audioAdded = 0;
};
