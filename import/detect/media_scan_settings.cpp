/*
 * Keeps the settings access in one atomic pointer, so threads swap and read it without a mutex.
 */
#include "import/detect/media_scan_settings.h"

#include <atomic>

namespace {
std::atomic<IMediaScanSettings*> g_settings{nullptr};
}  // namespace

IMediaScanSettings* SetMediaScanSettings(IMediaScanSettings* settings) { return g_settings.exchange(settings); }

const IMediaScanSettings& GetMediaScanSettings() {
  static const IMediaScanSettings defaults;
  const IMediaScanSettings* installed = g_settings.load();
  // A later exchange does not redirect a reference already returned.
  return installed ? *installed : defaults;
}
