#pragma once
// Globally unique identifiers: class ids, interface ids and format ids.
//
// A GUID is 16 bytes: a 32-bit, two 16-bit fields and 8 bytes, the integer
// fields little-endian in memory (as on the machines the program runs on),
// so a GUID read from or written to a file is byte-exact through
// GuidFromBytes / GuidToBytes.
//
// Text form is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": FormatGuid writes
// upper-case hex, ParseGuid accepts either case and nothing else (no missing
// braces, no blanks, no signs, no extra characters).
//
// GUIDs in headers are written as constants:
//   constexpr CLSID CLSID_Thing = MakeGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
//   constexpr IID IID_IThing = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// MakeGuid is evaluated by the compiler; a malformed string does not compile.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
  friend constexpr std::strong_ordering operator<=>(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");

using IID = GUID;
using CLSID = GUID;
using FMTID = GUID;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFFMTID = const FMTID&;

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr IID IID_NULL = GUID_NULL;
constexpr CLSID CLSID_NULL = GUID_NULL;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

namespace corvala::com::detail {

constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false when one is not a hex digit.
constexpr bool ReadHex(std::string_view text, std::size_t pos, std::size_t digits, std::uint64_t& value) {
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int v = HexValue(text[pos + i]);
    if (v < 0) return false;
    value = (value << 4) | static_cast<std::uint64_t>(v);
  }
  return true;
}

// The 36-character form without braces: 8-4-4-4-12.
constexpr std::optional<GUID> ParseBareGuid(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  GUID g{};
  std::uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return std::nullopt;
  g.Data1 = static_cast<std::uint32_t>(v);
  if (!ReadHex(text, 9, 4, v)) return std::nullopt;
  g.Data2 = static_cast<std::uint16_t>(v);
  if (!ReadHex(text, 14, 4, v)) return std::nullopt;
  g.Data3 = static_cast<std::uint16_t>(v);
  constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytePos[i], 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

}  // namespace corvala::com::detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case); nullopt for
// anything else.
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  return corvala::com::detail::ParseBareGuid(text.substr(1, 36));
}

// A GUID constant from its text, with or without braces, at compile time.
consteval GUID MakeGuid(std::string_view text) {
  std::optional<GUID> g = text.size() == 36 ? corvala::com::detail::ParseBareGuid(text) : ParseGuid(text);
  if (!g) throw "malformed GUID literal";  // not a constant expression: a compile error
  return *g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string FormatGuid(REFGUID guid);

// The 16-byte little-endian form used in files.
GUID GuidFromBytes(const std::uint8_t* bytes16);
std::array<std::uint8_t, 16> GuidToBytes(REFGUID guid);

struct GuidHash {
  std::size_t operator()(REFGUID guid) const noexcept;
};

template <>
struct std::hash<GUID> : GuidHash {};
