#include "libs/overlay/server/effect_class_support.h"

#include <dlfcn.h>

#include <mutex>

#include "libs/overlay/pages/hosted_page.h"
#include "libs/overlay/pages/value_page.h"
#include "platform/com/server.h"
#include "platform/ui/dialogs/standard_dialogs.h"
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

std::unique_ptr<CEffectPageWindow> MakeModulePage(std::function<std::unique_ptr<CWindow>()> make, const RECT& rect,
                                                  UINT id) {
  static std::once_flag first;
  std::call_once(first, [] {
    // Marks the loaded module never to be unmapped; the extra reference
    // goes again at once.
    if (void* self = dlopen(ThisModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(self);
    // The module's window layer shows its message boxes as the program's
    // does (left alone, its copy of the layer would only print them).
    InstallStandardDialogs();
  });
  return std::make_unique<CHostedPage>(std::move(make), rect, id);
}

void PostPageRefresh(CEffectPageWindow* page) {
  if (!page) return;
  if (CWindow* window = static_cast<CHostedPage*>(page)->Window()) window->PostMessage(WM_EFFECT_REFRESH, 0, 0);
}

}  // namespace overlay
