#pragma once
// What the server's effect classes share: for their IDispatch side,
// member names matched without regard to ASCII case and PropertiesUpdated's
// DISPID (2 in the interfaces derived from IDXEffect); the registered
// description that names a track.

#include <functional>
#include <memory>
#include <string>

#include "libs/overlay/contract/effect_page_window.h"

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

class CWindow;

namespace overlay {

constexpr DISPID kDispidPropertiesUpdated = 2;

inline bool DispatchNameIs(const OLECHAR* name, const char* ascii) {
  const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (; *name && *ascii; ++name, ++ascii) {
    if (lower(*name) != lower(static_cast<unsigned char>(*ascii))) return false;
  }
  return *name == 0 && *ascii == 0;
}

// The default value of HKCR "CLSID\{clsid}" read into 260 bytes; empty when
// the key or the value is missing.
std::string RegisteredDescription(const CLSID& clsid);

// An effect's page as this module makes it: the page window `make` gives,
// at `rect` of the host's window with control id `id`. A page puts the
// module's window layer into the program's Qt (widgets, event filters and
// connections on the application, cached text), which refers to the
// module's code until the application ends; so from the first page on the
// module stays mapped once it is released and freed (DllCanUnloadNow still
// answers S_OK, and the module's objects are all gone). The first page
// also has the module's window layer show its message boxes as dialogs.
std::unique_ptr<CEffectPageWindow> MakeModulePage(std::function<std::unique_ptr<CWindow>()> make, const RECT& rect,
                                                  UINT id);

}  // namespace overlay
