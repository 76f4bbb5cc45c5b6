/*
 * Counts file operations in one process-wide atomic and turns them into no-space faults past a
 * limit.
 */
#include "tools/crash_session/disk_faults.h"

#include <atomic>

#include "imaging/core/file_faults.h"

namespace {

std::atomic<std::int64_t> g_operations{0};

}  // namespace

void FailFileOperationsAfter(std::int64_t operations) {
  g_operations = 0;
  // fetch_add returns the count before this operation: with a limit of 3, counts 0 to 2 pass and
  // the fourth operation fails. Failed operations are counted too.
  SetFileFaultHook([operations](FileOperation, const std::string&) {
    // Once the disk is full it stays full.
    return g_operations.fetch_add(1) >= operations ? FileFault::kNoSpace : FileFault::kNone;
  });
}

std::int64_t CountedFileOperations() {
  return g_operations.load();
}
