#pragma once
// The component runtime: per-thread initialisation, class objects
// registered by this process, and creation by class id from in-process
// servers.
//
// Creation looks first in the table of class objects registered in this
// process (CoRegisterClassObject), then in the registry stand-in:
//   HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, default value
// names the server's shared library. The library is loaded once per path and
// kept in a table; its DllGetClassObject export hands out the class object.
// CoFreeUnusedLibraries unloads every loaded server whose DllCanUnloadNow
// answers S_OK. A server that exports no DllCanUnloadNow stays loaded.
//
// Creation does not require CoInitialize: the program's worker threads and
// tests create objects without it. Apartments are not modelled; every
// object is usable from any thread, as the servers are written for.
//
// All functions are thread-safe. Every out-pointer is set to null on every
// failure. They are not for use from destructors of static objects.
//
// Unloading trusts DllCanUnloadNow: a server answers S_OK only when it has
// no live object, class object or lock. Loading, DllGetClassObject and
// unloading of one server never overlap. As with any such runtime, the
// last Release of a server's object still executes a few instructions of
// the server after its count reached zero, so a thread must not call
// CoFreeUnusedLibraries while another may be dropping the last object of
// that server.
//
// Each library that links this code has its own tables: the program's
// CoFreeUnusedLibraries unloads the servers the program loaded, and a
// server that creates objects of another server loads it into its own
// table.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

// ---- initialisation -------------------------------------------------------------
enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

// S_OK the first time on a thread, S_FALSE when the thread is already
// initialised (each success must be balanced by CoUninitialize), and
// RPC_E_CHANGED_MODE when the thread was initialised for the other
// concurrency model (not counted).
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
// Apartment-threaded initialisation.
HRESULT CoInitialize(void* reserved);
// Balances one successful CoInitialize(Ex); extra calls are ignored.
void CoUninitialize();

// ---- creation ---------------------------------------------------------------------
enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
  CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// The class object of a class, queried for `riid` (usually IClassFactory).
// `serverInfo` is unused (no remote servers). Results: REGDB_E_CLASSNOTREG
// when the class is neither registered in-process nor in the registry (or
// `clsctx` excludes in-process servers), CO_E_DLLNOTFOUND when the library
// cannot be found or loaded, CO_E_ERRORINDLL when it lacks DllGetClassObject,
// and otherwise whatever DllGetClassObject answers.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* serverInfo, REFIID riid, void** out);

// Gets the class object and asks it for an object of the class.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out);

// Unloads loaded servers that answer S_OK to DllCanUnloadNow.
void CoFreeUnusedLibraries();

// ---- class objects registered by this process --------------------------------------
enum REGCLS : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
};

// Makes `classObject` (usually an IClassFactory) the class object for
// `clsid` in this process; the table holds a reference until revoked.
// Creation finds it when `clsctx` of the request overlaps the registered
// one (a LOCAL_SERVER registration also serves INPROC_SERVER requests,
// since everything runs in this process). `flags` is accepted for the
// callers' sake; every registration serves any number of requests. When a
// class is registered twice the first registration wins.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD flags, DWORD* cookie);
// Removes a registration; CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);
