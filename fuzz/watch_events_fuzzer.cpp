// The directory watcher's reading of inotify records: the input is the
// bytes of reads from the watch descriptor. The first byte chooses how the
// rest is cut into reads (whole, or pieces of 1 to 255 bytes, so records are
// split across reads); every piece goes through CFileNotifyReader and the
// monitor's rules into a sink that checks each notice. Nothing may read
// outside the bytes, and every notice must name a path in a watched folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/detect/file_notify_reader.h"
#include "import/detect/path_rule.h"
#include "import/detect/watch_monitor.h"

namespace {

class CheckingSink : public IFolderChangeSink {
 public:
  void NotifyAdded(const std::string& path) override { Check(path); }
  void NotifyRemoved(const std::string& path) override { Check(path); }
  void NotifyRenamed(const std::string& oldPath, const std::string& newPath) override {
    Check(oldPath);
    Check(newPath);
  }
  void NotifyChangesLost() override {}

 private:
  static void Check(const std::string& path) {
    if (!IsPathInFolder(path, "/w") && !IsPathInFolder(path, "/v")) std::abort();
  }
};

// Descriptor 1 for /w, 2 for /v; nothing touches the disk.
class Backend : public IWatchBackend {
 public:
  int AddWatch(const std::string& folder) override { return folder == "/w" ? 1 : folder == "/v" ? 2 : -2; }
  void RemoveWatch(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? size : data[0];
  ++data;
  --size;

  // The reader alone, on the whole input.
  for (CFileNotifyReader reader(data, size); reader.IsValid(); reader.Next()) {
    if (reader.GetFileName().size() > size) std::abort();
    (void)reader.GetFullPath("/w");
  }

  CheckingSink sink;
  Backend backend;
  CWatchMonitor monitor(backend, sink);
  CWatchRecord first("/w", 0x3, FALSE);
  CWatchRecord second("/v/", 0x1, FALSE);
  if (monitor.AddRecord(first) != 0 || monitor.AddRecord(second) != 0) std::abort();
  auto now = CWatchMonitor::Clock::now();
  for (std::size_t at = 0; at < size; at += piece) {
    const std::size_t length = size - at < piece ? size - at : piece;
    monitor.Dispatch(data + at, length, now);
    monitor.OnDrained();
    monitor.OnTime(now);
    now += std::chrono::milliseconds(20);
  }
  monitor.OnTime(now + CWatchMonitor::kMovePairWait);
  monitor.RemoveRecord(first);
  monitor.RemoveRecord(second);
  return 0;
}
