/*
 * Turns device display names into moniker objects, and binding a moniker into the creation of the
 * COM class its registry entry names. Parsing checks only the form of the name and stores the
 * category and entry name in the moniker. The registry is first read when the moniker is bound, so
 * an entry may be written, changed or removed between the two steps. The register and unregister
 * functions maintain the entries that binding looks up.
 */
#include "platform/graph/device_moniker.h"

#include "platform/com/activation.h"
#include "platform/com/server.h"
#include "platform/registry/registry.h"
#include "platform/win/text.h"

namespace {

// Carries no state: neither moniker method below reads the context it is given.
class CPlainBindContext final : public CComObjectBase<CPlainBindContext, IBindCtx> {};

// Binding, registering and removing all build their key here, so a change of layout reaches all
// three together.
std::string DeviceEntryKey(const GUID& category, const std::string& name) {
  return "CLSID\\" + FormatGuid(category) + "\\Instance\\" + name;
}

class CDeviceEntryMoniker final : public CComObjectBase<CDeviceEntryMoniker, IMoniker> {
 public:
  CDeviceEntryMoniker(std::u16string display, GUID category, std::string name)
      : m_display(std::move(display)), m_category(category), m_name(std::move(name)) {}

  // Reads the entry anew on each call. A missing "CLSID" value and one that is no GUID both give
  // MK_E_NOOBJECT, while errors from creating the class are returned unchanged.
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const auto text = corvala::registry::ReadString(HKEY_CLASSES_ROOT, DeviceEntryKey(m_category, m_name).c_str(),
                                                    "CLSID");
    if (!text) return MK_E_NOOBJECT;
    const auto clsid = ParseGuid(*text);
    if (!clsid) return MK_E_NOOBJECT;
    return CobindCoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, riid, out);
  }

  HRESULT GetDisplayName(IBindCtx*, IMoniker*, std::u16string* name) override {
    if (!name) return E_POINTER;
    *name = m_display;
    return S_OK;
  }

 private:
  std::u16string m_display;
  GUID m_category;
  std::string m_name;
};

}  // namespace

HRESULT CreateBindCtx(DWORD, IBindCtx** context) {
  return CPlainBindContext::Create(IID_IBindCtx, reinterpret_cast<void**>(context));
}

HRESULT MkParseDisplayName(IBindCtx*, const char16_t* displayName, ULONG* eaten, IMoniker** moniker) {
  if (!displayName || !moniker) return E_POINTER;
  *moniker = nullptr;
  if (eaten) *eaten = 0;
  const std::u16string display = displayName;
  const std::string text = Utf16ToUtf8(display);
  constexpr std::string_view kSoftware = "@device:sw:";
  constexpr std::string_view kCompressor = "@device:cm:";
  std::string_view rest = text;
  if (rest.substr(0, kSoftware.size()) == kSoftware) {
    rest.remove_prefix(kSoftware.size());
  } else if (rest.substr(0, kCompressor.size()) == kCompressor) {
    rest.remove_prefix(kCompressor.size());
  } else {
    return MK_E_SYNTAX;
  }
  const std::size_t slash = rest.find('\\');
  // An empty name is refused too: for a 38-character braced GUID followed by a bare backslash,
  // slash is 38 and the size 39, so slash + 1 reaches the end.
  if (slash == std::string_view::npos || slash + 1 >= rest.size()) return MK_E_SYNTAX;
  const auto category = ParseGuid(rest.substr(0, slash));
  if (!category) return MK_E_SYNTAX;
  const std::string name(rest.substr(slash + 1));
  // The name becomes the last part of a registry path, so another backslash would address a key
  // deeper than the entry.
  if (name.find('\\') != std::string::npos) return MK_E_SYNTAX;
  const HRESULT hr = CDeviceEntryMoniker::Create(IID_IMoniker, reinterpret_cast<void**>(moniker), display, *category,
                                                 name);
  // Counted in UTF-16 units of the caller's string, not in bytes of the UTF-8 copy that was
  // parsed. On failure it stays 0.
  if (SUCCEEDED(hr) && eaten) *eaten = static_cast<ULONG>(display.size());
  return hr;
}

HRESULT RegisterDeviceEntry(const GUID& category, const std::string& name, const CLSID& clsid) {
  const std::string key = DeviceEntryKey(category, name);
  if (corvala::registry::WriteString(HKEY_CLASSES_ROOT, key.c_str(), "CLSID", FormatGuid(clsid)) != 0 ||
      corvala::registry::WriteString(HKEY_CLASSES_ROOT, key.c_str(), "FriendlyName", name) != 0) {
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

// Removing an entry that does not exist also gives S_OK, so the call can be repeated.
HRESULT UnregisterDeviceEntry(const GUID& category, const std::string& name) {
  RegDeleteTree(HKEY_CLASSES_ROOT, DeviceEntryKey(category, name).c_str());
  return S_OK;
}
