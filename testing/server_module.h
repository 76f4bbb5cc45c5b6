#pragma once
// Servers loaded as an outside program loads them: the module by its path,
// its classes registered in the tests' private registry, its exports called
// by name.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/win/types.h"

// Calls the module's export `name` taking nothing and answering an HRESULT
// (DllRegisterServer, DllUnregisterServer, DllCanUnloadNow); E_FAIL when
// the module has no such export.
inline HRESULT CallExport(void* module, const char* name) {
  auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, name));
  return entry != nullptr ? entry() : E_FAIL;
}

// The module, registered; null (and a test failure) when it cannot be
// loaded or registered.
inline void* LoadRegisteredServer(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  if (module == nullptr) return nullptr;
  const HRESULT registered = CallExport(module, "DllRegisterServer");
  EXPECT_EQ(registered, S_OK) << path;
  return registered == S_OK ? module : nullptr;
}
