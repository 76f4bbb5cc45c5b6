/*
 * Turns a filter's setup description into registry values and keys under its CLSID key, and takes
 * them out again. Both directions build the same class key path, so removal finds what
 * registration wrote. A failed write returns at once and leaves the values written before it in
 * place.
 */
#include "platform/graph/filter_registration.h"

#include "platform/com/unknown.h"
#include "platform/registry/registry.h"

namespace {

std::string ClassKey(const CLSID& clsid) { return "CLSID\\" + FormatGuid(clsid); }

}  // namespace

HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& filter) {
  using corvala::registry::WriteDword;
  using corvala::registry::WriteString;
  for (const AMOVIESETUP_PIN& pin : filter.pins) {
    // A backslash separates registry keys, so a pin named A\B would become a key B nested under A.
    if (pin.name.empty() || pin.name.find('\\') != std::string::npos) return E_INVALIDARG;
  }
  const std::string classKey = ClassKey(filter.clsid);
  if (WriteDword(HKEY_CLASSES_ROOT, classKey.c_str(), "Merit", filter.merit) != 0) return REGDB_E_WRITEREGDB;
  const std::string pinsKey = classKey + "\\Pins";
  // The result is not checked: on a first registration there is no Pins key to delete.
  RegDeleteTree(HKEY_CLASSES_ROOT, pinsKey.c_str());
  for (const AMOVIESETUP_PIN& pin : filter.pins) {
    const std::string pinKey = pinsKey + "\\" + pin.name;
    if (WriteDword(HKEY_CLASSES_ROOT, pinKey.c_str(), "Direction", pin.output ? 1 : 0) != 0 ||
        WriteDword(HKEY_CLASSES_ROOT, pinKey.c_str(), "AllowedZero", pin.allowedZero ? 1 : 0) != 0 ||
        WriteDword(HKEY_CLASSES_ROOT, pinKey.c_str(), "AllowedMany", pin.allowedMany ? 1 : 0) != 0 ||
        WriteString(HKEY_CLASSES_ROOT, pinKey.c_str(), "ConnectsToPin", pin.connectsToPin) != 0) {
      return REGDB_E_WRITEREGDB;
    }
    for (const AMOVIESETUP_MEDIATYPE& type : pin.types) {
      // The key names alone carry the type, with no values below, so a type listed twice ends as
      // one key.
      const std::string typeKey = pinKey + "\\Types\\" + FormatGuid(type.majorType) + "\\" + FormatGuid(type.subtype);
      HKEY created = nullptr;
      if (RegCreateKeyEx(HKEY_CLASSES_ROOT, typeKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                         &created, nullptr) != 0) {
        return REGDB_E_WRITEREGDB;
      }
      RegCloseKey(created);
    }
  }
  return S_OK;
}

HRESULT UnregisterFilterSetup(const CLSID& clsid) {
  const std::string classKey = ClassKey(clsid);
  RegDeleteTree(HKEY_CLASSES_ROOT, (classKey + "\\Pins").c_str());
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, classKey.c_str(), 0, KEY_SET_VALUE, &key) == 0) {
    // Other values of the class key are left alone.
    RegDeleteValue(key, "Merit");
    RegCloseKey(key);
  }
  return S_OK;
}
