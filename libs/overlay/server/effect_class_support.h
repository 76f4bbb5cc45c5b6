#pragma once
// What the server's effect classes share: for their IDispatch side,
// member names matched without regard to ASCII case and PropertiesUpdated's
// DISPID (2 in the interfaces derived from IDXEffect); the registered
// description that names a track.

#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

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

}  // namespace overlay
