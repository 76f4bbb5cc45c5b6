/*
 * Keeps the process's pattern test devices in one registry behind a mutex and turns its entries
 * into monikers, which compare by device class and id. A pattern moniker carries the entry's name
 * as its id, and the other functions find the live entry by that name. The public registry
 * functions lock the mutex themselves, so none of them may be called while it is held. Registering
 * or removing a device notifies the enumerators' windows once the mutex is released. The unplug
 * count, video standard and tuned channel live in the entry, so the users of one device name share
 * them.
 */
#include "components/capture/av_device_moniker.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "components/capture/av_devices.h"

// The fallback lock id is read from m_id, as the parameter `id` has been moved from by then. This
// relies on m_id being declared before m_lockId.
CAvDeviceMoniker::CAvDeviceMoniker(AvDeviceClass deviceClass, std::string id, std::string name, std::string node,
                                   std::string lockId, int kind)
    : m_class(deviceClass),
      m_id(std::move(id)),
      m_name(std::move(name)),
      m_node(std::move(node)),
      m_lockId(lockId.empty() ? m_id : std::move(lockId)),
      m_kind(kind) {}

bool CAvDeviceMoniker::IsEqual(const IAvMoniker& other) const {
  // The class id check is what makes the downcast below valid.
  if (other.GetClassId() != CLSID_RyxAvDeviceMoniker) return false;
  const auto& that = static_cast<const CAvDeviceMoniker&>(other);
  return that.m_class == m_class && that.m_id == m_id;
}

namespace {

struct TestDeviceEntry {
  std::string name;
  PatternDeviceOptions options;
  int unplugs = 0;
  std::uint64_t standard = 0;
  int channel = 0;
};

struct TestDeviceRegistry {
  std::mutex mutex;
  std::vector<TestDeviceEntry> devices;
};

TestDeviceRegistry& TestRegistry() {
  static TestDeviceRegistry registry;
  return registry;
}

// The caller holds the registry's mutex, as `entry` lives in its vector. A device "cam" gets "cam"
// as id and name, no node, and the lock id "pattern-cam".
std::shared_ptr<CAvDeviceMoniker> MakePatternMoniker(const TestDeviceEntry& entry) {
  return std::make_shared<CAvDeviceMoniker>(AvDeviceClass::kPattern, entry.name, entry.name, std::string(),
                                            "pattern-" + entry.name, entry.options.kind);
}

}  // namespace

std::shared_ptr<CAvDeviceMoniker> RegisterTestDevice(const std::string& name, const PatternDeviceOptions& options) {
  std::shared_ptr<CAvDeviceMoniker> moniker;
  {
    TestDeviceRegistry& registry = TestRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = std::find_if(registry.devices.begin(), registry.devices.end(),
                           [&](const TestDeviceEntry& e) { return e.name == name; });
    if (it == registry.devices.end()) {
      registry.devices.push_back(TestDeviceEntry{name, options, 0, 0, options.channelLow});
      // push_back may have moved the vector's storage, so the iterator is taken anew.
      it = registry.devices.end() - 1;
    } else {
      // Only the options change: the unplug count goes on, so a capture that is already running
      // does not take a new registration for an unplug.
      it->options = options;
    }
    moniker = MakePatternMoniker(*it);
  }
  // A device plugged in, as far as the enumerators' windows can tell.
  NotifyAvDevicesChanged();
  return moniker;
}

void UnregisterTestDevice(const std::string& name) {
  std::size_t removed = 0;
  {
    TestDeviceRegistry& registry = TestRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    removed = std::erase_if(registry.devices, [&](const TestDeviceEntry& e) { return e.name == name; });
  }
  // An unknown name changes nothing, so no window is told.
  if (removed != 0) NotifyAvDevicesChanged();
}

std::vector<std::shared_ptr<CAvDeviceMoniker>> TestDevices() {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  std::vector<std::shared_ptr<CAvDeviceMoniker>> out;
  for (const TestDeviceEntry& e : registry.devices) out.push_back(MakePatternMoniker(e));
  return out;
}

bool FindTestDevice(const std::string& name, PatternDeviceOptions* options) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (const TestDeviceEntry& e : registry.devices) {
    if (e.name != name) continue;
    // `options` may be null when only the device's existence matters; it is left untouched for an
    // unknown name.
    if (options != nullptr) *options = e.options;
    return true;
  }
  return false;
}

void UnplugTestDevice(const std::string& name) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (TestDeviceEntry& e : registry.devices) {
    if (e.name == name) ++e.unplugs;
  }
}

int TestDeviceUnplugCount(const std::string& name) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (const TestDeviceEntry& e : registry.devices) {
    if (e.name == name) return e.unplugs;
  }
  // Sets an unregistered name apart from a device never unplugged, which gives 0.
  return -1;
}

void SetTestDeviceStandard(const std::string& name, std::uint64_t v4l2Standard) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (TestDeviceEntry& e : registry.devices) {
    if (e.name == name) e.standard = v4l2Standard;
  }
}

std::uint64_t TestDeviceStandard(const std::string& name) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (const TestDeviceEntry& e : registry.devices) {
    if (e.name == name) return e.standard;
  }
  return 0;
}

void SetTestDeviceChannel(const std::string& name, int channel) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (TestDeviceEntry& e : registry.devices) {
    if (e.name == name) e.channel = channel;
  }
}

int TestDeviceChannel(const std::string& name) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (const TestDeviceEntry& e : registry.devices) {
    if (e.name == name) return e.channel;
  }
  return 0;
}

bool TestDeviceHasSignal(const std::string& name) {
  TestDeviceRegistry& registry = TestRegistry();
  std::lock_guard<std::mutex> guard(registry.mutex);
  for (const TestDeviceEntry& e : registry.devices) {
    if (e.name != name) continue;
    // No channel range and no stations means there is no tuner to be off station. With channels 2
    // to 10 and one station on 5, channel 5 has a signal and 6 has none; a range without stations
    // never has one.
    if (e.options.channelHigh <= e.options.channelLow && e.options.stations.empty()) return true;
    return std::any_of(e.options.stations.begin(), e.options.stations.end(),
                       [&](const TunerStation& s) { return s.channel == e.channel; });
  }
  return false;
}
