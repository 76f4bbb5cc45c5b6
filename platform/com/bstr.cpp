/*
 * Builds, measures and frees strings whose 32-bit byte count sits just before the text, and wraps
 * them in an owning holder. The Sys* allocators end in Allocate, which lays out one malloc block
 * and returns a pointer past the count; SysFreeString steps back to the block's start. The free
 * functions report failure by null or FALSE, while the CComBSTR constructors and assignments that
 * copy pass their result through Checked and throw. Replacing a string by a copy follows one order
 * in both layers: build the new one, free the old one, then store.
 */
#include "platform/com/bstr.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <cstdlib>
#include <cstring>

#include "platform/win/text.h"

namespace {

constexpr std::size_t kPrefixBytes = 4;
// Zero bytes after the text: a full NUL character even after an odd byte.
constexpr std::size_t kTerminatorBytes = 3;
// The largest text the 32-bit byte count may describe.
constexpr std::uint64_t kMaxBytes = 0xFFFFFFF0u;

std::uint32_t& PrefixOf(BSTR bstr) {
  return *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(bstr) - kPrefixBytes);
}

// A BSTR of `bytes` bytes copied from `data` (zeroed when null).
BSTR Allocate(const void* data, std::uint64_t bytes) {
  // Checked in 64 bits before the narrowing below: 0x80000000 characters make 0x100000000 bytes,
  // which a 32-bit count would store as 0.
  if (bytes > kMaxBytes) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kPrefixBytes + bytes + kTerminatorBytes));
  if (!block) return nullptr;
  const auto count = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &count, kPrefixBytes);
  char* text = block + kPrefixBytes;
  if (data) {
    std::memcpy(text, data, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  // With 5 bytes of text the zeros land at offsets 5 to 7: the first completes the odd character,
  // the other two form the NUL.
  std::memset(text + bytes, 0, kTerminatorBytes);
  return reinterpret_cast<BSTR>(text);
}

// Holders throw when a string that exists cannot be copied, so a failed
// allocation never passes for an empty string.
BSTR Checked(BSTR fresh, bool expected) {
  // `expected` tells a failed allocation from the null that a null source rightly gives.
  if (!fresh && expected) throw std::bad_alloc();
  return fresh;
}

std::size_t Utf16Length(const OLECHAR* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return Allocate(text, static_cast<std::uint64_t>(Utf16Length(text)) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return Allocate(text, static_cast<std::uint64_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) { return Allocate(data, bytes); }

INT SysReAllocString(BSTR* bstr, const OLECHAR* text) {
  if (!bstr) return FALSE;
  // Allocate before freeing: `text` may point into the old string.
  BSTR fresh = nullptr;
  if (text) {
    fresh = SysAllocString(text);
    // Null here means the copy failed. A null `text` skips this branch, so *bstr becomes null and
    // the call succeeds.
    if (!fresh) return FALSE;
  }
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length) {
  if (!bstr) return FALSE;
  BSTR fresh = nullptr;
  if (text) {
    fresh = SysAllocStringLen(text, length);
  } else {
    fresh = SysAllocStringLen(nullptr, length);
    if (fresh && *bstr) {
      // Growing "abc" to 5 characters copies 3 and leaves the last 2 at the zeros Allocate wrote;
      // shrinking it to 2 copies 2.
      const UINT kept = std::min(length, SysStringLen(*bstr));
      std::memcpy(fresh, *bstr, static_cast<std::size_t>(kept) * sizeof(OLECHAR));
    }
  }
  if (!fresh) return FALSE;
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(reinterpret_cast<char*>(bstr) - kPrefixBytes);
}

UINT SysStringByteLen(BSTR bstr) { return bstr ? PrefixOf(bstr) : 0; }

// The division rounds down: a 5-byte string counts as 2 characters.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

BSTR SysAllocStringFromUtf8(std::string_view utf8) {
  const std::u16string wide = Utf8ToUtf16(utf8);
  return Allocate(wide.data(), static_cast<std::uint64_t>(wide.size()) * sizeof(OLECHAR));
}

std::string BstrToUtf8(BSTR bstr) {
  if (!bstr) return {};
  return Utf16ToUtf8(std::u16string_view(bstr, SysStringLen(bstr)));
}

// ---- CComBSTR -------------------------------------------------------------------

CComBSTR::CComBSTR(const OLECHAR* text) : m_str(Checked(SysAllocString(text), text != nullptr)) {}

// Empty text still yields a non-null BSTR with a count of 0, so a null result can be treated as
// failure whatever the input.
CComBSTR::CComBSTR(std::u16string_view text)
    : m_str(Checked(Allocate(text.data(), static_cast<std::uint64_t>(text.size()) * sizeof(OLECHAR)), true)) {}

CComBSTR::CComBSTR(std::string_view utf8) : m_str(Checked(SysAllocStringFromUtf8(utf8), true)) {}

CComBSTR::CComBSTR(const CComBSTR& other) : m_str(Checked(other.Copy(), other.m_str != nullptr)) {}

CComBSTR& CComBSTR::operator=(const CComBSTR& other) {
  // Checked throws before Attach runs, so a failed copy leaves the old string in place.
  if (this != std::addressof(other)) Attach(Checked(other.Copy(), other.m_str != nullptr));
  return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& other) noexcept {
  if (this != std::addressof(other)) Attach(other.Detach());
  return *this;
}

CComBSTR& CComBSTR::operator=(const OLECHAR* text) {
  // Copy first: `text` may be our own string.
  Attach(Checked(SysAllocString(text), text != nullptr));
  return *this;
}

CComBSTR& CComBSTR::operator=(std::string_view utf8) {
  Attach(Checked(SysAllocStringFromUtf8(utf8), true));
  return *this;
}

void CComBSTR::Empty() noexcept {
  SysFreeString(m_str);
  m_str = nullptr;
}

void CComBSTR::Attach(BSTR bstr) noexcept {
  // Without this test, attaching the string already held would free it and keep the dangling
  // pointer.
  if (bstr == m_str) return;
  SysFreeString(m_str);
  m_str = bstr;
}

BSTR CComBSTR::Detach() noexcept {
  BSTR out = m_str;
  m_str = nullptr;
  return out;
}

BSTR CComBSTR::Copy() const {
  if (!m_str) return nullptr;
  // Copying by bytes rather than characters keeps an odd last byte.
  return SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str));
}

HRESULT CComBSTR::CopyTo(BSTR* out) const {
  if (!out) return E_POINTER;
  *out = Copy();
  // A null copy is an error just when there was a string to copy.
  return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
}
