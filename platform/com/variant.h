#pragma once
// VARIANT: a tagged value passed through component interfaces.
//
// The kinds carried are VT_EMPTY, VT_I4, VT_R8, VT_BSTR, VT_BOOL,
// VT_UNKNOWN, VT_UI4 and VT_I8. A variant owns its BSTR and holds a reference
// on its IUnknown: VariantClear frees and releases them, VariantCopy copies
// the string and adds a reference. Any other kind is refused with
// DISP_E_BADVARTYPE and the variant is left as it is.
//
// CComVariant is the owning holder with constructors from each kind. Its
// copying constructors and assignment throw std::bad_alloc when a string
// cannot be copied and std::invalid_argument for an unsupported kind.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
};

constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    ULONG ulVal;
    LONGLONG llVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// Whether the variant kinds above are carried (VariantClear/Copy accept it).
bool IsSupportedVarType(VARTYPE vt);

// Sets the variant to VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* v);
// Frees what the variant owns and sets it to VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Clears `dest` and makes it a deep copy of `src` (copying to itself is a
// no-op). An unsupported `src` leaves `dest` untouched; when the string
// cannot be copied `dest` is left VT_EMPTY and E_OUTOFMEMORY returned.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  CComVariant(const VARIANT& other);
  CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
  CComVariant(CComVariant&& other) noexcept;
  CComVariant(int value) noexcept;            // VT_I4
  CComVariant(ULONG value) noexcept;          // VT_UI4
  CComVariant(LONGLONG value) noexcept;       // VT_I8
  CComVariant(double value) noexcept;         // VT_R8
  CComVariant(bool value) noexcept;           // VT_BOOL
  CComVariant(const OLECHAR* text);           // VT_BSTR (null text gives a null BSTR)
  CComVariant(std::string_view utf8);         // VT_BSTR
  CComVariant(const char* utf8) : CComVariant(std::string_view(utf8 ? utf8 : "")) {}
  CComVariant(const std::string& utf8) : CComVariant(std::string_view(utf8)) {}
  CComVariant(const CComBSTR& text);          // VT_BSTR, a copy
  CComVariant(IUnknown* unknown) noexcept;    // VT_UNKNOWN, adds a reference
  ~CComVariant();

  CComVariant& operator=(const CComVariant& other);
  CComVariant& operator=(CComVariant&& other) noexcept;

  // Frees what is held; VT_EMPTY afterwards.
  HRESULT Clear() { return VariantClear(this); }
  // Becomes a deep copy of `src`.
  HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
  // Takes over the content of `src` (which becomes VT_EMPTY) without copying.
  HRESULT Attach(VARIANT* src);
  // Moves the content to `dest` (cleared first); this becomes VT_EMPTY.
  HRESULT Detach(VARIANT* dest);

  // Same kind and value: strings by content, objects by pointer.
  bool operator==(const CComVariant& other) const;

 private:
  // Copies or throws std::bad_alloc, for constructors and assignment.
  void CopyOrThrow(const VARIANT& src);
};
