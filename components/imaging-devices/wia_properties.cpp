/*
 * Sets property values to empty, first freeing the string or GUID that a value owns when it is
 * being cleared.
 */
#include <new>

#include "components/imaging-devices/wia_interfaces.h"

void PropVariantInit(PROPVARIANT* value) {
  if (!value) return;
  value->vt = VT_EMPTY;
  value->dblVal = 0;
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (value->vt == VT_BSTR) {
    SysFreeString(value->bstrVal);
  } else if (value->vt == VT_CLSID) {
    delete value->puuid;
  }
  PropVariantInit(value);
  return S_OK;
}
