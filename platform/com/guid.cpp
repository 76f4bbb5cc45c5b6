/*
 * Converts GUIDs to text and to and from their 16-byte file form, and hashes them over that form.
 * The byte conversions work by shifts, so the result does not depend on the host's byte order.
 */
#include "platform/com/guid.h"

#include <cstdio>

std::string FormatGuid(REFGUID g) {
  // 38 characters (32 digits, 4 dashes, 2 braces) plus the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::string(text, 38);
}

GUID GuidFromBytes(const std::uint8_t* b) {
  GUID g{};
  // Lowest byte first: 78 56 34 12 becomes 0x12345678.
  g.Data1 = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  g.Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

std::array<std::uint8_t, 16> GuidToBytes(REFGUID g) {
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
  b[4] = static_cast<std::uint8_t>(g.Data2);
  b[5] = static_cast<std::uint8_t>(g.Data2 >> 8);
  b[6] = static_cast<std::uint8_t>(g.Data3);
  b[7] = static_cast<std::uint8_t>(g.Data3 >> 8);
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return b;
}

std::size_t GuidHash::operator()(REFGUID g) const noexcept {
  // FNV-1a over the 16-byte file form.
  std::uint64_t h = 1469598103934665603ull;
  // Equal GUIDs give equal bytes and so equal hashes, as unordered containers require.
  for (std::uint8_t byte : GuidToBytes(g)) {
    h ^= byte;
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}
