/*
 * Holds the one process-wide host pointer and decides which project types accept files.
 */
#include "import/datamodule/data_module_host.h"

namespace {

IDataModuleHost* g_host = nullptr;

}  // namespace

IDataModuleHost* GetDataModuleHost() { return g_host; }

// The pointer is not owned; the returned previous host lets a caller restore it later.
IDataModuleHost* SetDataModuleHost(IDataModuleHost* host) {
  IDataModuleHost* previous = g_host;
  g_host = host;
  return previous;
}

bool ProjectTakesFiles(int projectType) {
  switch (projectType) {
    case kProjectDataDisc:
    case kProjectEnhancedCd:
    case kProjectMixedModeCd:
    case kProjectMpv:
    case kProjectBootableCd:
      return true;
    default:
      return false;
  }
}

int DiscPasteViewOf(int projectType) {
  // Types that take no files get the data view too, so ask ProjectTakesFiles first.
  return projectType == kProjectMpv ? kDiscPasteMpvView : kDiscPasteDataView;
}
