#pragma once
// What the server's effect classes share for their IDispatch side: member
// names matched without regard to ASCII case, and PropertiesUpdated's
// DISPID (2 in every property interface that has it).

#include "platform/com/dispatch.h"

namespace overlay {

constexpr DISPID kDispidPropertiesUpdated = 2;

inline bool DispatchNameIs(const OLECHAR* name, const char* ascii) {
  const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (; *name && *ascii; ++name, ++ascii) {
    if (lower(*name) != lower(static_cast<unsigned char>(*ascii))) return false;
  }
  return *name == 0 && *ascii == 0;
}

}  // namespace overlay
