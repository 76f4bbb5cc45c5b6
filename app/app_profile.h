#pragma once
// The application profile: the program's per-user settings in the registry
// under HKEY_CURRENT_USER "Software\Brannock\Tervel RodEdu Reriro", one
// sub-key per section, integers as DWORD values and texts as string values.
// An empty section name means the profile key itself.
//
// Reads never fail: a missing key or value, or a value of another type,
// gives the default. Texts of any length are read and written whole.

#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "resources/strings/app_title.h"

// The registry key of the program's maker and the program's display title;
// the profile key is "Software\" + maker key + "\" + title.
inline constexpr const char* kAppRegistryKey = "Brannock";
inline constexpr const char* kAppProfileKey = "Software\\Brannock\\Tervel RodEdu Reriro";
// The product key of the program's switches (the message board, TV
// support, the Options sheet's message-board panel).
inline constexpr const char* kProductKey = "Software\\Brannock\\Corvala";

// A DWORD of the product key: the user's value, else the machine's; when
// both are missing the default is written to the user's key (a failure is
// traced) and returned.
DWORD ReadProductValue(const char* name, DWORD defaultValue);

class CAppProfile {
 public:
  // The profile under HKEY_CURRENT_USER at `keyPath`.
  explicit CAppProfile(std::string keyPath = kAppProfileKey);

  // A REG_DWORD value of 4 bytes as a signed integer, else the default.
  int GetProfileInt(std::string_view section, const char* entry, int defaultValue) const;
  // A string value, else the default.
  std::string GetProfileString(std::string_view section, const char* entry, std::string_view defaultValue) const;

  // Create the section's key when needed and set the value; false when the
  // registry refused it.
  bool WriteProfileInt(std::string_view section, const char* entry, int value) const;
  bool WriteProfileString(std::string_view section, const char* entry, std::string_view value) const;

  const std::string& GetKeyPath() const { return m_keyPath; }
  // The key path of a section ("<profile key>\<section>", or the profile
  // key for an empty section).
  std::string SectionKey(std::string_view section) const;

 private:
  std::string m_keyPath;
};
