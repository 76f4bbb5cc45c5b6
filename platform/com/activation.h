#pragma once
// The activation entry: the program creates every object of the product
// family's servers through CobindCoCreateInstance, so that creation has one
// place to be traced, checked or redirected. It creates through
// CoCreateInstance (see com_runtime.h for the search order and results).

#include <string>

#include "platform/com/com_runtime.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

HRESULT CobindCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out);

// Start-up's registration of a server that ships beside the program: runs
// the library's DllRegisterServer when HKEY_CLASSES_ROOT lacks `probe` (a
// class of that server) or names another library for it. S_FALSE when the
// registration was already the library's; CO_E_DLLNOTFOUND when the
// library cannot be loaded, CO_E_ERRORINDLL when it has no
// DllRegisterServer, else what DllRegisterServer answers.
HRESULT EnsureInprocServerRegistered(const std::string& libraryPath, REFCLSID probe);
