/*
 * Finds class objects and creates objects from them, keeping a process-wide table of registered
 * class objects and another of loaded server libraries. A request tries the registered table
 * first, then reads a library path from the registry, pins that library while calling its
 * DllGetClassObject, and unpins it. One mutex guards both tables, but it is dropped around
 * loading, unloading and calls into servers, so a state and a pin count on each server entry
 * protect it in the meantime. Initialisation is a separate per-thread count that creation does not
 * consult.
 */
#include "platform/com/com_runtime.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

// ---- per-thread initialisation ----------------------------------------------------
struct ThreadInit {
  // Successful initialisations not yet balanced on this thread. `apartment` has meaning while this
  // is above 0.
  unsigned count = 0;
  bool apartment = false;
};
thread_local ThreadInit t_init;

// ---- process-wide tables ------------------------------------------------------------
struct RegisteredClass {
  DWORD cookie = 0;
  CLSID clsid{};
  DWORD clsctx = 0;
  IUnknown* object = nullptr;  // one reference held by the table
};

// An entry enters the table as Loading, becomes Ready once its exports are known, and moves to
// Unloading while it is asked whether it may go. PinServer hands out Ready entries and waits on
// the other two states.
struct LoadedServer {
  enum class State { Loading, Ready, Unloading };
  std::string path;
  State state = State::Loading;
  void* handle = nullptr;
  PFN_DllGetClassObject getClassObject = nullptr;
  // Null when the library lacks the export, which keeps it out of the unload candidates.
  PFN_DllCanUnloadNow canUnloadNow = nullptr;
  // Callers inside DllGetClassObject; a pinned server is never unloaded.
  unsigned pins = 0;
};

struct Runtime {
  std::mutex mutex;
  std::condition_variable changed;  // a server finished loading or unloading
  std::vector<RegisteredClass> classes;
  DWORD nextCookie = 1;
  // PinServer and CoFreeUnusedLibraries hold pointers to entries while the mutex is free, when
  // other threads may add or erase entries.
  std::list<LoadedServer> servers;  // list: entries keep their address
};

// Destroyed at exit (or when a server that links this code is unloaded);
// loaded servers are left mapped and registrations are not released then.
Runtime& TheRuntime() {
  static Runtime runtime;
  return runtime;
}

// Registered 0x4 (local server) is widened to 0x5, so a request for 0x1 (in-process) matches it.
// The reverse does not hold: registered 0x1 does not match a request for 0x4.
bool ContextMatches(DWORD registered, DWORD requested) {
  DWORD served = registered;
  if (served & CLSCTX_LOCAL_SERVER) served |= CLSCTX_INPROC_SERVER;
  return (served & requested) != 0;
}

CComPtr<IUnknown> FindRegisteredClass(REFCLSID clsid, DWORD clsctx) {
  Runtime& rt = TheRuntime();
  std::lock_guard lock(rt.mutex);
  for (const RegisteredClass& entry : rt.classes) {
    // The returned pointer takes its own reference while the lock is held, so a concurrent
    // CoRevokeClassObject cannot destroy the object before the caller uses it.
    if (entry.clsid == clsid && ContextMatches(entry.clsctx, clsctx)) return CComPtr<IUnknown>(entry.object);
  }
  return {};
}

// The library path under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32.
HRESULT ReadInprocServerPath(REFCLSID clsid, std::string* path) {
  const std::string keyName = "CLSID\\" + FormatGuid(clsid) + "\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return REGDB_E_CLASSNOTREG;
  }
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks for type and size alone; the second fills a buffer of that size. If the
  // second fails, the value is emptied and the class is reported as not registered.
  LONG status = RegQueryValueEx(key, "", nullptr, &type, nullptr, &size);
  std::string value;
  if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    value.resize(size);
    status = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    value.resize(status == ERROR_SUCCESS ? std::min<std::size_t>(size, value.size()) : 0);
  }
  RegCloseKey(key);
  // The stored size counts the terminating NUL.
  while (!value.empty() && value.back() == '\0') value.pop_back();
  if (value.empty()) return REGDB_E_CLASSNOTREG;
  *path = std::move(value);
  return S_OK;
}

// Loads (or finds) the server and pins it; null with `hr` set on failure.
LoadedServer* PinServer(const std::string& path, HRESULT* hr) {
  Runtime& rt = TheRuntime();
  std::unique_lock lock(rt.mutex);
  // The search restarts after each wait because the awaited entry may have become Ready or been
  // erased; when it is gone, this thread does the loading itself.
  for (;;) {
    LoadedServer* found = nullptr;
    for (LoadedServer& s : rt.servers) {
      if (s.path == path) found = &s;
    }
    if (!found) break;
    if (found->state == LoadedServer::State::Ready) {
      ++found->pins;
      return found;
    }
    // Another thread is loading or unloading it: wait and look again.
    rt.changed.wait(lock);
  }

  // Load outside the lock: the library's initialisers may use the runtime.
  LoadedServer& entry = rt.servers.emplace_back();
  // The entry goes in as Loading before the lock is dropped, so other threads asking for the same
  // path wait instead of loading it again. Its one pin belongs to this caller.
  entry.path = path;
  entry.pins = 1;
  lock.unlock();

  // RTLD_NOW makes unresolved symbols fail here rather than in a later call, and RTLD_LOCAL keeps
  // one server's exports from serving another library's lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  PFN_DllGetClassObject getClassObject = nullptr;
  PFN_DllCanUnloadNow canUnloadNow = nullptr;
  if (!handle) {
    const char* why = dlerror();
    std::fprintf(stderr, "com: cannot load in-process server %s: %s\n", path.c_str(), why ? why : "?");
    *hr = CO_E_DLLNOTFOUND;
  } else {
    getClassObject = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle, "DllCanUnloadNow"));
    if (!getClassObject) {
      std::fprintf(stderr, "com: in-process server %s has no DllGetClassObject\n", path.c_str());
      dlclose(handle);
      handle = nullptr;
      *hr = CO_E_ERRORINDLL;
    }
  }

  lock.lock();
  LoadedServer* result = nullptr;
  if (handle) {
    entry.handle = handle;
    entry.getClassObject = getClassObject;
    entry.canUnloadNow = canUnloadNow;
    entry.state = LoadedServer::State::Ready;
    result = &entry;
  } else {
    // A failed load leaves no entry behind, so a later request for the path tries again.
    for (auto it = rt.servers.begin(); it != rt.servers.end(); ++it) {
      if (&*it == &entry) {
        rt.servers.erase(it);
        break;
      }
    }
  }
  // Needed on both outcomes: waiters either pin the Ready entry or find it gone and load for
  // themselves.
  rt.changed.notify_all();
  return result;
}

// Must be called once for each successful PinServer; a pin left over would keep the server loaded.
void UnpinServer(LoadedServer* server) {
  Runtime& rt = TheRuntime();
  std::lock_guard lock(rt.mutex);
  --server->pins;
}

}  // namespace

// ---- initialisation -------------------------------------------------------------

HRESULT CoInitializeEx(void* /*reserved*/, DWORD coinit) {
  const bool apartment = (coinit & COINIT_APARTMENTTHREADED) != 0;
  if (t_init.count == 0) {
    t_init.count = 1;
    t_init.apartment = apartment;
    return S_OK;
  }
  // The refused call leaves the count alone, so it must not be balanced by CoUninitialize.
  if (t_init.apartment != apartment) return RPC_E_CHANGED_MODE;
  ++t_init.count;
  return S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Once the count is back at 0, the next CoInitializeEx on this thread may choose the other
  // model.
  if (t_init.count > 0) --t_init.count;
}

// ---- creation ---------------------------------------------------------------------

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* /*serverInfo*/, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;

  // A registered class object settles the request: if it refuses `riid`, its error is returned and
  // the registry is not tried.
  if (CComPtr<IUnknown> registered = FindRegisteredClass(clsid, clsctx)) {
    const HRESULT hr = registered->QueryInterface(riid, out);
    if (FAILED(hr)) *out = nullptr;
    return hr;
  }

  if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string path;
  HRESULT hr = ReadInprocServerPath(clsid, &path);
  if (FAILED(hr)) return hr;

  LoadedServer* server = PinServer(path, &hr);
  if (!server) return hr;
  // The pin covers just this call. Afterwards the server's own DllCanUnloadNow has to account for
  // the class object it handed out.
  hr = server->getClassObject(clsid, riid, out);
  UnpinServer(server);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory.p));
  if (FAILED(hr)) return hr;
  // Covers a server that reports success but leaves the pointer null.
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, riid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

void CoFreeUnusedLibraries() {
  Runtime& rt = TheRuntime();
  std::vector<LoadedServer*> candidates;
  {
    std::lock_guard lock(rt.mutex);
    for (LoadedServer& s : rt.servers) {
      // A pin means a thread may be inside DllGetClassObject, so pinned servers are passed over
      // until a later call.
      if (s.state == LoadedServer::State::Ready && s.pins == 0 && s.canUnloadNow) {
        s.state = LoadedServer::State::Unloading;
        candidates.push_back(&s);
      }
    }
  }
  if (candidates.empty()) return;

  // Ask outside the lock; while a server is marked Unloading nobody else
  // reaches its DllGetClassObject.
  std::vector<bool> unload(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) unload[i] = candidates[i]->canUnloadNow() == S_OK;

  std::vector<void*> handles;
  {
    std::lock_guard lock(rt.mutex);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      LoadedServer* s = candidates[i];
      if (!unload[i]) {
        // A server that declines becomes available again, and the notification below wakes threads
        // that waited for it meanwhile.
        s->state = LoadedServer::State::Ready;
        continue;
      }
      handles.push_back(s->handle);
      for (auto it = rt.servers.begin(); it != rt.servers.end(); ++it) {
        if (&*it == s) {
          rt.servers.erase(it);
          break;
        }
      }
    }
    rt.changed.notify_all();
  }
  // Closed after the lock is released, since a library's finalisers may call back into the runtime
  // and std::mutex is not recursive.
  for (void* handle : handles) dlclose(handle);
}

// ---- class objects registered by this process --------------------------------------

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD /*flags*/, DWORD* cookie) {
  if (!cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!classObject) return E_INVALIDARG;
  Runtime& rt = TheRuntime();
  std::lock_guard lock(rt.mutex);
  RegisteredClass entry;
  entry.cookie = rt.nextCookie++;
  // 0 is skipped when the counter wraps, because *cookie is set to 0 when registration fails.
  if (rt.nextCookie == 0) rt.nextCookie = 1;
  entry.clsid = clsid;
  entry.clsctx = clsctx;
  entry.object = classObject;
  rt.classes.push_back(entry);
  // The table's reference is taken after push_back, so an exception from a failed insertion leaks
  // none. CoRevokeClassObject releases it.
  classObject->AddRef();
  *cookie = entry.cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    for (auto it = rt.classes.begin(); it != rt.classes.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        rt.classes.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  // Released outside the lock: the object's destructor may use the runtime.
  object->Release();
  return S_OK;
}
