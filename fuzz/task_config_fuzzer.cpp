// The task configuration file: the input as the text of the document, read
// by both lists. A document is accepted by both or refused by both; a
// refusal names its reason and leaves the lists empty. The module list
// never holds more records than the module bar has slots, the module order
// places only records that exist, and the task queries agree with the
// records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/task_config.h"
#include "platform/win/message_box.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The refusal message would go to stderr for every damaged input.
  static const bool quiet = [] {
    SetMessageBoxHandler([](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
    return true;
  }();
  (void)quiet;
  const std::string_view xml(reinterpret_cast<const char*>(data), size);

  SupportFunctionList modules;
  TaskList tasks;
  const bool modulesLoaded = modules.LoadXml(xml);
  const bool tasksLoaded = tasks.LoadXml(xml);
  if (modulesLoaded != tasksLoaded) std::abort();
  if (!modulesLoaded) {
    if (modules.GetCount() != 0 || tasks.GetCount() != 0) std::abort();
    if (modules.GetLoadError().empty() || tasks.GetLoadError().empty()) std::abort();
    return 0;
  }

  if (modules.GetCount() > kModuleSlotCount) std::abort();
  if (modules.GetRefusedCount() > 0 && modules.GetCount() != kModuleSlotCount) std::abort();
  const auto order = modules.GetModuleOrder();
  for (int k = 1; k <= kModuleSlotCount; ++k) {
    const std::int32_t id = order[static_cast<std::size_t>(k - 1)];
    bool placed = false;
    // Positions past the number of records stay empty.
    for (const SupportFunctionRecord& record : modules.GetRecords()) {
      if (k <= modules.GetCount() && record.Index == k) {
        placed = true;
        if (record.Id != id) std::abort();  // the first record of the position
        break;
      }
    }
    if (!placed && id != 0) std::abort();
  }

  for (const std::int32_t mask : {0, 1, 2, 4, 64, 0x7F, -1}) {
    const auto ids = tasks.QueryByMainType(mask);
    std::size_t expected = 0;
    for (const TaskRecord& record : tasks.GetRecords()) expected += (record.MainType & mask) != 0;
    if (ids.size() != expected) std::abort();
  }
  for (const TaskRecord& record : tasks.GetRecords()) {
    std::int32_t first = 0;
    for (const TaskRecord& other : tasks.GetRecords()) {
      if (other.Id == record.Id) {
        first = other.Type;
        break;
      }
    }
    if (tasks.FindTypeById(record.Id) != first) std::abort();
  }
  return 0;
}
