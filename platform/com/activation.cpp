#include "platform/com/activation.h"

HRESULT CobindCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out) {
  return CoCreateInstance(clsid, outer, clsctx, riid, out);
}
