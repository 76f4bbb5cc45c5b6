/*
 * Keeps a list of named objects behind one mutex and finds them by the text of a moniker's display
 * name, so two separate monikers with equal text reach the same entry. Register stores a counted
 * reference and hands out a cookie, Revoke removes the entry by that cookie, and lookups go by
 * name. An item moniker holds just its text: binding passes the moniker itself to the table and
 * queries the object found for the wanted interface.
 */
#include "platform/graph/running_object_table.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/server.h"

namespace {

struct RunningEntry {
  DWORD cookie;
  std::u16string name;
  CComPtr<IUnknown> object;
};

// A null moniker gives an empty name, which Register refuses.
std::u16string MonikerName(IMoniker* moniker) {
  std::u16string name;
  if (moniker) moniker->GetDisplayName(nullptr, nullptr, &name);
  return name;
}

// The one table; a static object that is never counted down to deletion.
class CRunningObjectTable final : public IRunningObjectTable {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IRunningObjectTable) return E_NOINTERFACE;
    *out = static_cast<IRunningObjectTable*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!object || !name || !cookie) return E_INVALIDARG;
    *cookie = 0;
    // The name is read before the lock is taken, so no moniker code runs while the mutex is held.
    const std::u16string text = MonikerName(name);
    if (text.empty()) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_mutex);
    const bool taken = std::any_of(m_entries.begin(), m_entries.end(),
                                   [&](const RunningEntry& entry) { return entry.name == text; });
    // 0 is skipped at wraparound: after 0xFFFFFFFF the first increment gives 0 and the second
    // gives 1.
    if (++m_nextCookie == 0) ++m_nextCookie;
    m_entries.push_back(RunningEntry{m_nextCookie, text, CComPtr<IUnknown>(object)});
    *cookie = m_nextCookie;
    return taken ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }

  HRESULT Revoke(DWORD cookie) override {
    CComPtr<IUnknown> released;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      auto it = std::find_if(m_entries.begin(), m_entries.end(),
                             [&](const RunningEntry& entry) { return entry.cookie == cookie; });
      if (it == m_entries.end()) return E_INVALIDARG;
      // This second reference keeps the erase below from dropping the last one under the mutex.
      released = it->object;
      m_entries.erase(it);
    }
    // The object goes (maybe) outside the lock, since its teardown may use
    // the table.
    return S_OK;
  }

  HRESULT IsRunning(IMoniker* name) override {
    CComPtr<IUnknown> object;
    // Any failure of GetObject counts as not running, so a null moniker answers S_FALSE too.
    return SUCCEEDED(GetObject(name, &object.p)) ? S_OK : S_FALSE;
  }

  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (!name || !object) return E_INVALIDARG;
    *object = nullptr;
    const std::u16string text = MonikerName(name);
    std::lock_guard<std::mutex> guard(m_mutex);
    // Entries stay in registration order, so of two with the same name the older is returned until
    // it is revoked.
    for (auto& entry : m_entries) {
      // The caller's reference is taken under the lock, so a Revoke on another thread cannot free
      // the object in between.
      if (entry.name == text) return entry.object.CopyTo(object);
    }
    return MK_E_UNAVAILABLE;
  }

 private:
  std::mutex m_mutex;
  std::vector<RunningEntry> m_entries;
  DWORD m_nextCookie = 0;
};

CRunningObjectTable& TheRunningObjectTable() {
  // Built on first use, and just once even when threads race to it.
  static CRunningObjectTable table;
  return table;
}

class CItemMoniker final : public CComObjectBase<CItemMoniker, IMoniker> {
 public:
  explicit CItemMoniker(std::u16string name) : m_name(std::move(name)) {}

  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    CComPtr<IUnknown> object;
    const HRESULT hr = TheRunningObjectTable().GetObject(this, &object.p);
    if (FAILED(hr)) return hr;
    return object->QueryInterface(riid, out);
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, std::u16string* name) override {
    if (!name) return E_POINTER;
    *name = m_name;
    return S_OK;
  }

 private:
  std::u16string m_name;
};

}  // namespace

// The pointer goes out without an AddRef, which is enough because the table's count is constant.
HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
  if (!table) return E_POINTER;
  *table = &TheRunningObjectTable();
  return S_OK;
}

HRESULT CreateItemMoniker(const char16_t* delimiter, const char16_t* item, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  if (!item) return E_INVALIDARG;
  std::u16string name = delimiter ? delimiter : u"";
  name += item;
  return CItemMoniker::Create(IID_IMoniker, reinterpret_cast<void**>(moniker), std::move(name));
}
