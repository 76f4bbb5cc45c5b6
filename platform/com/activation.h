#pragma once
// The activation entry: the program creates every object of the product
// family's servers through CobindCoCreateInstance, so that creation has one
// place to be traced, checked or redirected. It creates through
// CoCreateInstance (see com_runtime.h for the search order and results).

#include "platform/com/com_runtime.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

HRESULT CobindCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out);
