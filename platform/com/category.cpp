/*
 * Records which categories a class implements or requires as registry keys: a category is a subkey
 * named by its GUID, and the key's presence is the whole record. The four class methods differ in
 * the kind of key they name and in whether they call Write or Remove, which both build their paths
 * with Key. The object itself holds no category state, so what one instance writes another can
 * remove.
 */
#include "platform/com/category.h"

#include <string>

#include "platform/com/server.h"
#include "platform/registry/registry.h"

namespace {

class CCategoryManager final : public CComObjectBase<CCategoryManager, ICatRegister> {
 public:
  HRESULT RegisterCategories(ULONG, CATEGORYINFO*) override { return E_NOTIMPL; }
  HRESULT UnRegisterCategories(ULONG, CATID*) override { return E_NOTIMPL; }
  HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) override {
    return Write(clsid, "Implemented Categories", count, ids);
  }
  HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID* ids) override {
    return Remove(clsid, "Implemented Categories", count, ids);
  }
  HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* ids) override {
    return Write(clsid, "Required Categories", count, ids);
  }
  HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID* ids) override {
    return Remove(clsid, "Required Categories", count, ids);
  }

 private:
  static std::string Key(REFCLSID clsid, const char* kind) { return "CLSID\\" + FormatGuid(clsid) + "\\" + kind; }

  static HRESULT Write(REFCLSID clsid, const char* kind, ULONG count, const CATID* ids) {
    if (count && !ids) return E_POINTER;
    // Creating a key that exists just opens it, so registering a category twice succeeds. A
    // failure stops the loop, and keys made before it stay.
    for (ULONG i = 0; i < count; ++i) {
      const std::string key = Key(clsid, kind) + "\\" + FormatGuid(ids[i]);
      HKEY handle = nullptr;
      if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) != 0)
        return REGDB_E_WRITEREGDB;
      RegCloseKey(handle);
    }
    return S_OK;
  }

  // Removes each category key, then the kind's key once it is empty.
  static HRESULT Remove(REFCLSID clsid, const char* kind, ULONG count, const CATID* ids) {
    if (count && !ids) return E_POINTER;
    const std::string parent = Key(clsid, kind);
    // Results are ignored so that a category that was not registered does not stop the removal of
    // the others.
    for (ULONG i = 0; i < count; ++i) RegDeleteKey(HKEY_CLASSES_ROOT, (parent + "\\" + FormatGuid(ids[i])).c_str());
    HKEY handle = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, parent.c_str(), 0, KEY_READ, &handle) == 0) {
      DWORD subKeys = 0;
      RegQueryInfoKey(handle, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
      RegCloseKey(handle);
      // With two categories registered and one removed, one subkey is left and the parent stays;
      // removing the second takes the parent too.
      if (subKeys == 0) RegDeleteKey(HKEY_CLASSES_ROOT, parent.c_str());
    }
    return S_OK;
  }
};

}  // namespace

HRESULT CreateComponentCategoryManager(REFIID riid, void** out) { return CCategoryManager::Create(riid, out); }
