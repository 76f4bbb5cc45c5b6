/*
 * Implements copying, clearing and moving of tagged values, with CComVariant as an owning layer
 * over the plain functions. Copies go through VariantCopy, which gives the target its own string
 * or reference. Moves copy the bytes and then call VariantInit on the source, so exactly one side
 * owns the content. Both ways clear the target first, so a target must be initialised before it is
 * used.
 */
#include "platform/com/variant.h"

#include <cstring>
#include <new>
#include <stdexcept>

// The whole tag is compared, so a flagged kind such as VT_BSTR | VT_BYREF (0x4008) is refused. A
// new kind added here also needs a case in operator==, and handling in VariantClear and
// VariantCopy if it owns anything.
bool IsSupportedVarType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_I4:
    case VT_R8:
    case VT_BSTR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI4:
    case VT_I8:
      return true;
    default:
      return false;
  }
}

void VariantInit(VARIANT* v) {
  if (!v) return;
  // Content is forgotten, not freed. Moves depend on this to empty a source whose content now
  // lives elsewhere.
  std::memset(static_cast<void*>(v), 0, sizeof(VARIANT));
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!IsSupportedVarType(v->vt)) return DISP_E_BADVARTYPE;
  if (v->vt == VT_BSTR) {
    SysFreeString(v->bstrVal);
  } else if (v->vt == VT_UNKNOWN && v->punkVal) {
    v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  if (!IsSupportedVarType(src->vt)) return DISP_E_BADVARTYPE;

  // Build the copy before clearing: `src` may be owned by what `dest` holds.
  VARIANT copy;
  // Until the next step the copy shares the source's pointer without owning it.
  std::memcpy(static_cast<void*>(&copy), src, sizeof(VARIANT));
  if (src->vt == VT_BSTR && src->bstrVal) {
    // Copying by byte length keeps embedded NULs and an odd trailing byte.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                         SysStringByteLen(src->bstrVal));
    if (!copy.bstrVal) {
      const HRESULT hr = VariantClear(dest);
      // A dest of an unsupported kind cannot be cleared, and that error takes precedence over the
      // lack of memory.
      if (FAILED(hr)) return hr;
      return E_OUTOFMEMORY;
    }
  } else if (src->vt == VT_UNKNOWN && src->punkVal) {
    src->punkVal->AddRef();
  }

  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // dest was refused and stays as it was, so the string or reference just acquired has to be
    // given back.
    VariantClear(&copy);
    return hr;
  }
  std::memcpy(static_cast<void*>(dest), &copy, sizeof(VARIANT));
  return S_OK;
}

// ---- CComVariant ----------------------------------------------------------------

CComVariant::CComVariant(const VARIANT& other) {
  // VariantCopy clears its target, so the tag must be valid before the copy starts.
  VariantInit(this);
  CopyOrThrow(other);
}

CComVariant::CComVariant(CComVariant&& other) noexcept {
  std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), static_cast<const VARIANT*>(&other),
              sizeof(VARIANT));
  VariantInit(&other);
}

CComVariant::CComVariant(int value) noexcept {
  VariantInit(this);
  vt = VT_I4;
  lVal = value;
}

CComVariant::CComVariant(ULONG value) noexcept {
  VariantInit(this);
  vt = VT_UI4;
  ulVal = value;
}

CComVariant::CComVariant(LONGLONG value) noexcept {
  VariantInit(this);
  vt = VT_I8;
  llVal = value;
}

CComVariant::CComVariant(double value) noexcept {
  VariantInit(this);
  vt = VT_R8;
  dblVal = value;
}

CComVariant::CComVariant(bool value) noexcept {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(const OLECHAR* text) {
  VariantInit(this);
  BSTR copy = SysAllocString(text);
  // Null text gives a null string by design; only a null result for real text means that memory
  // ran out.
  if (text && !copy) throw std::bad_alloc();
  vt = VT_BSTR;
  bstrVal = copy;
}

CComVariant::CComVariant(std::string_view utf8) {
  VariantInit(this);
  BSTR copy = SysAllocStringFromUtf8(utf8);
  // A view always stands for a string, even an empty one, so here null can only mean failure.
  if (!copy) throw std::bad_alloc();
  vt = VT_BSTR;
  bstrVal = copy;
}

CComVariant::CComVariant(const CComBSTR& text) {
  VariantInit(this);
  BSTR copy = text.Copy();
  if (text.m_str && !copy) throw std::bad_alloc();
  vt = VT_BSTR;
  bstrVal = copy;
}

CComVariant::CComVariant(IUnknown* unknown) noexcept {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = unknown;
  if (unknown) unknown->AddRef();
}

CComVariant::~CComVariant() { VariantClear(this); }

CComVariant& CComVariant::operator=(const CComVariant& other) {
  if (this != &other) CopyOrThrow(other);
  return *this;
}

CComVariant& CComVariant::operator=(CComVariant&& other) noexcept {
  if (this != &other) {
    VariantClear(this);
    std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), static_cast<const VARIANT*>(&other),
                sizeof(VARIANT));
    VariantInit(&other);
  }
  return *this;
}

HRESULT CComVariant::Attach(VARIANT* src) {
  if (!src) return E_INVALIDARG;
  if (src == this) return S_OK;
  // If the held kind cannot be cleared, src keeps its content and its ownership.
  const HRESULT hr = VariantClear(this);
  if (FAILED(hr)) return hr;
  std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), src, sizeof(VARIANT));
  VariantInit(src);
  return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* dest) {
  if (!dest) return E_INVALIDARG;
  if (dest == this) return S_OK;
  // dest must already hold a valid variant, since whatever its tag says it owns is freed here.
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  std::memcpy(static_cast<void*>(dest), static_cast<const VARIANT*>(this), sizeof(VARIANT));
  VariantInit(this);
  return S_OK;
}

bool CComVariant::operator==(const CComVariant& other) const {
  if (vt != other.vt) return false;
  switch (vt) {
    case VT_EMPTY:
      return true;
    case VT_I4:
      return lVal == other.lVal;
    case VT_UI4:
      return ulVal == other.ulVal;
    case VT_I8:
      return llVal == other.llVal;
    case VT_R8:
      // Floating-point rules apply: a NaN differs even from itself, and 0.0 equals -0.0.
      return dblVal == other.dblVal;
    case VT_BOOL:
      return boolVal == other.boolVal;
    case VT_BSTR:
      // A null string counts as empty and so equals a zero-length one. Lengths come from the
      // string's own count, so text after an embedded NUL is compared too.
      return std::u16string_view(bstrVal ? bstrVal : u"", SysStringLen(bstrVal)) ==
             std::u16string_view(other.bstrVal ? other.bstrVal : u"", SysStringLen(other.bstrVal));
    case VT_UNKNOWN:
      return punkVal == other.punkVal;
    default:
      return false;
  }
}

void CComVariant::CopyOrThrow(const VARIANT& src) {
  const HRESULT hr = VariantCopy(this, &src);
  // Tested first because E_OUTOFMEMORY is itself a failure code and would otherwise surface as
  // invalid_argument.
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) throw std::invalid_argument("VARIANT of an unsupported type");
}
