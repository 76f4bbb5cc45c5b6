#include "libs/overlay/server/effect_class_support.h"

#include "platform/registry/registry.h"

namespace overlay {

std::string RegisteredDescription(const CLSID& clsid) {
  HKEY key = nullptr;
  const std::string path = "CLSID\\" + FormatGuid(clsid);
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != 0) return {};
  char buffer[260] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  const LONG result = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != 0 || type != REG_SZ) return {};
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

}  // namespace overlay
