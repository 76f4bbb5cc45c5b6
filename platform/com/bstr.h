#pragma once
// BSTR: the length-prefixed UTF-16 string that crosses component interfaces.
//
// A BSTR points at the first character; the 4 bytes before it hold the
// length in bytes (not counting the terminator), and a NUL character follows
// the text. The text may contain NULs; its length is always taken from the
// prefix. A null BSTR is a valid empty string (length 0). Every BSTR is
// allocated and freed by the Sys* functions below, never by new/malloc.
//
// CComBSTR owns one BSTR and converts to and from the program's UTF-8
// strings. Its constructors and assignments throw std::bad_alloc when a
// string cannot be allocated.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/types.h"

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

// A copy of a NUL-terminated string; null for a null source.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters from `text`; with a null `text` the characters are
// zero. Null when out of memory or the length does not fit the prefix.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// `bytes` bytes from `data` (which need not be text); zeroed when `data` is
// null. The odd last byte of an odd length is kept and ByteLen reports it.
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
// Replaces *bstr by a copy of `text` (which may point into *bstr); TRUE on
// success. On failure *bstr is unchanged.
INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
// Replaces *bstr by `length` characters of `text`; with a null `text` the
// old characters are kept up to `length` and the rest zeroed.
INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// A BSTR holding the UTF-16 form of UTF-8 text.
BSTR SysAllocStringFromUtf8(std::string_view utf8);
// UTF-8 form of a BSTR's whole length (embedded NULs included).
std::string BstrToUtf8(BSTR bstr);

class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  CComBSTR(std::nullptr_t) noexcept {}
  CComBSTR(const OLECHAR* text);
  CComBSTR(std::u16string_view text);
  CComBSTR(std::string_view utf8);
  CComBSTR(const char* utf8) : CComBSTR(std::string_view(utf8 ? utf8 : "")) {}
  CComBSTR(const std::string& utf8) : CComBSTR(std::string_view(utf8)) {}
  CComBSTR(const CComBSTR& other);
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.Detach()) {}
  ~CComBSTR() { Empty(); }

  CComBSTR& operator=(const CComBSTR& other);
  CComBSTR& operator=(CComBSTR&& other) noexcept;
  CComBSTR& operator=(const OLECHAR* text);
  CComBSTR& operator=(std::string_view utf8);
  CComBSTR& operator=(const char* utf8) { return *this = std::string_view(utf8 ? utf8 : ""); }
  CComBSTR& operator=(const std::string& utf8) { return *this = std::string_view(utf8); }

  // Characters and bytes of the held string (0 when null).
  UINT Length() const noexcept { return SysStringLen(m_str); }
  UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }

  // Frees the string; the holder becomes null.
  void Empty() noexcept;
  // Takes over a BSTR the caller owns (the old one is freed).
  void Attach(BSTR bstr) noexcept;
  // Gives up the BSTR without freeing it.
  [[nodiscard]] BSTR Detach() noexcept;
  // A new BSTR with the same content (embedded NULs kept); null for null.
  [[nodiscard]] BSTR Copy() const;
  HRESULT CopyTo(BSTR* out) const;

  std::string ToUtf8() const { return BstrToUtf8(m_str); }
  std::u16string_view View() const noexcept { return {m_str ? m_str : u"", Length()}; }

  operator BSTR() const noexcept { return m_str; }
  // For out-parameters: frees what is held and gives the slot.
  BSTR* operator&() noexcept {
    Empty();
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }

  // Equal content, embedded NULs included; a null string equals an empty one.
  friend bool operator==(const CComBSTR& a, const CComBSTR& b) noexcept { return a.View() == b.View(); }

  BSTR m_str = nullptr;
};
