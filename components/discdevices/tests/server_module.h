#pragma once
// The device servers loaded as an outside program loads them: the module by
// its path, its classes registered in the tests' private registry.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/win/types.h"

// The module, registered; null (and a test failure) when it cannot be
// loaded or registered.
inline void* LoadRegisteredServer(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  if (module == nullptr) return nullptr;
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  EXPECT_NE(registerServer, nullptr) << path;
  if (registerServer == nullptr) return nullptr;
  EXPECT_EQ(registerServer(), S_OK) << path;
  return module;
}
