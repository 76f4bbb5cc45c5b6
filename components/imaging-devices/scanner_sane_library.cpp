#include "components/imaging-devices/scanner_sane_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

template <class T>
bool SaneResolve(void* module, const char* name, T* entry) {
  *entry = reinterpret_cast<T>(dlsym(module, name));
  return *entry != nullptr;
}

}  // namespace

const SaneLibrary* LoadSaneLibrary(const std::string& fileName) {
  static std::mutex mutex;
  static std::map<std::string, SaneLibrary> loaded;
  std::lock_guard lock(mutex);
  auto found = loaded.find(fileName);
  if (found != loaded.end()) return &found->second;
  void* module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  SaneLibrary entries;
  const bool complete = SaneResolve(module, "sane_init", &entries.init) &&
                        SaneResolve(module, "sane_exit", &entries.exit) &&
                        SaneResolve(module, "sane_get_devices", &entries.getDevices) &&
                        SaneResolve(module, "sane_open", &entries.open) &&
                        SaneResolve(module, "sane_close", &entries.close) &&
                        SaneResolve(module, "sane_get_option_descriptor", &entries.getOptionDescriptor) &&
                        SaneResolve(module, "sane_control_option", &entries.controlOption) &&
                        SaneResolve(module, "sane_get_parameters", &entries.getParameters) &&
                        SaneResolve(module, "sane_start", &entries.start) &&
                        SaneResolve(module, "sane_read", &entries.read) &&
                        SaneResolve(module, "sane_cancel", &entries.cancel);
  if (!complete) {
    dlclose(module);
    return nullptr;
  }
  // The module stays loaded for the process: sources may be open anywhere.
  return &loaded.emplace(fileName, entries).first->second;
}
