/*
 * Fills a bootable disc; the walk runs even when the boot image was refused, and its failure
 * outranks the boot result.
 */
#include "burning/jobs/bootable_burn_job.h"

#include "burning/jobs/burn_manager.h"
#include "platform/com/bstr.h"

HRESULT CBootableBurnJob::AddContent() {
  const CBurnProject::BootParameters boot = Project().GetBootParameters();
  const HRESULT bootResult = m_engine->SetBootImage(CComBSTR(boot.imageFile), CComBSTR(boot.message), boot.emulation,
                                                    boot.loadSegment, boot.sectorCount);
  const HRESULT walked = WalkData(false);
  // Only the file status error keeps its own code; other walk failures become E_FAIL.
  if (FAILED(walked)) return walked == BURN_E_FILE_STATUS ? walked : E_FAIL;
  return bootResult;
}
