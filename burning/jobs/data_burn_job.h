#pragma once
// CDataBurnJob: data discs (kind 130) and the MP3 and WMA discs (3, 4):
// the engine's data-disc calls. A data project larger than one disc is
// written disc after disc: each job hands over what fits and marks it
// written (0x400); the next job skips it.

#include <string>

#include "burning/jobs/burn_job.h"

class CBurnNode;

class CDataBurnJob : public CBurnJob {
 public:
  using CBurnJob::CBurnJob;

  HRESULT Burn(int unused) override;
  HRESULT Abort() override;
  HRESULT End() override;
  HRESULT Prepare() override;
  HRESULT AddContent() override;
  HRESULT WriteImage(int format, const std::string& path, int* out) override;

 protected:
  // The common preparation: engine, device key, the imported-session check
  // (`checkImported`), the write flags without multisession on DVD-class
  // media, SetDataDisc. Its failure ends the preparation.
  HRESULT BeginDataDisc(bool checkImported);
  // The capacity-limited walk over the root's children (`capacityLogic`
  // false: everything is handed over).
  HRESULT WalkData(bool capacityLogic);

 private:
  // The MP3/WMA walk: display names, numbered on a clash; no capacity.
  void WalkAudioFiles(CBurnNode* node, const std::string& parentPath);
};
