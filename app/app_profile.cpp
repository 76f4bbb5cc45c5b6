/*
 * Reads and writes registry values for the settings code. CAppProfile turns a section into a key
 * path on each call and holds no open key, while ReadProductValue works on the fixed product key
 * and looks in two registry roots.
 */
#include "app/app_profile.h"

#include <utility>

#include "platform/win/trace_file.h"
#include "platform/registry/registry.h"

CAppProfile::CAppProfile(std::string keyPath) : m_keyPath(std::move(keyPath)) {}

std::string CAppProfile::SectionKey(std::string_view section) const {
  // Without this an empty section would leave a trailing backslash on the key path.
  if (section.empty()) return m_keyPath;
  std::string key = m_keyPath;
  key.push_back('\\');
  key.append(section);
  return key;
}

int CAppProfile::GetProfileInt(std::string_view section, const char* entry, int defaultValue) const {
  const auto value = corvala::registry::ReadDword(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry);
  // The cast brings negative numbers back: -1 is stored as 0xFFFFFFFF and read as -1 again.
  return value ? static_cast<int>(*value) : defaultValue;
}

std::string CAppProfile::GetProfileString(std::string_view section, const char* entry,
                                          std::string_view defaultValue) const {
  auto value = corvala::registry::ReadString(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry);
  return value ? std::move(*value) : std::string(defaultValue);
}

bool CAppProfile::WriteProfileInt(std::string_view section, const char* entry, int value) const {
  return corvala::registry::WriteDword(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry,
                                       static_cast<DWORD>(value)) == ERROR_SUCCESS;
}

bool CAppProfile::WriteProfileString(std::string_view section, const char* entry, std::string_view value) const {
  return corvala::registry::WriteString(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry, value) ==
         ERROR_SUCCESS;
}

// Once the default has been stored, later calls find it in the user's key and no longer reach the
// machine's, even if a machine value is set afterwards.
DWORD ReadProductValue(const char* name, DWORD defaultValue) {
  namespace reg = corvala::registry;
  if (auto value = reg::ReadDword(HKEY_CURRENT_USER, kProductKey, name)) return *value;
  if (auto value = reg::ReadDword(HKEY_LOCAL_MACHINE, kProductKey, name)) return *value;
  // A failed write does not change the result; the caller still gets the default, and the next
  // call tries to write again.
  if (reg::WriteDword(HKEY_CURRENT_USER, kProductKey, name, defaultValue) != ERROR_SUCCESS) {
    WriteTrace(0, "The value %s of %s could not be written\n", name, kProductKey);
  }
  return defaultValue;
}
