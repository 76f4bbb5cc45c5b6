#pragma once
// A property bag whose entries are bound to an effect's members by DISPID,
// not by name: each (name, DISPID) pair read into a VARIANT and put through
// IDispatch, or got and written, in the table's order. The first failure
// is returned.

#include <span>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"

namespace overlay {

struct BagEntry {
  const char* name;
  DISPID id;
};

inline std::u16string BagName(const char* ascii) {
  std::u16string wide;
  for (; *ascii; ++ascii) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*ascii)));
  return wide;
}

inline HRESULT LoadBagByDispid(IDispatch* dispatch, IPropertyBag* bag, IErrorLog* log, std::span<const BagEntry> entries) {
  if (!bag) return E_POINTER;
  for (const BagEntry& e : entries) {
    const std::u16string name = BagName(e.name);
    CComVariant value;
    if (HRESULT hr = bag->Read(name.c_str(), &value, log); FAILED(hr)) return hr;
    DISPID named = -3;  // DISPID_PROPERTYPUT
    DISPPARAMS params{&value, &named, 1, 1};
    if (HRESULT hr = dispatch->Invoke(e.id, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
        FAILED(hr))
      return hr;
  }
  return S_OK;
}

inline HRESULT SaveBagByDispid(IDispatch* dispatch, IPropertyBag* bag, std::span<const BagEntry> entries) {
  if (!bag) return E_POINTER;
  for (const BagEntry& e : entries) {
    const std::u16string name = BagName(e.name);
    CComVariant value;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (HRESULT hr = dispatch->Invoke(e.id, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        FAILED(hr))
      return hr;
    if (HRESULT hr = bag->Write(name.c_str(), &value); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace overlay
