#pragma once
// The program's registry keys (over platform/registry).
//
// CRegistryKey keeps per-user values under HKEY_CURRENT_USER on NT-family
// systems: the first open of a path that exists only under
// HKEY_LOCAL_MACHINE copies the machine key (values and sub-keys) into
// HKEY_CURRENT_USER, and reads that miss in the user key fall back to the
// machine key. On 9x-family systems the key lives under HKEY_LOCAL_MACHINE.
// This system always answers as the newest NT kind.

#include <string>

#include "platform/registry/registry.h"
#include "platform/win/types.h"

// The registry OS kind: 0 failure or unknown, 1 Win32s, 2 9x minor 0, 3 9x
// minor 1-10, 9 9x minor 11+, 4 NT 3.x, 5 NT 4, 6 NT 5.0, 10 NT 5.1 and
// later, 12 NT 5.2 workstation or domain controller, 13 NT 5.2 server.
enum RegistryOsKind : int {
  kRegistryOsUnknown = 0,
  kRegistryOsWin32s = 1,
  kRegistryOsWin95 = 2,
  kRegistryOsWin98 = 3,
  kRegistryOsWinMe = 9,
  kRegistryOsNt3 = 4,
  kRegistryOsNt4 = 5,
  kRegistryOsWin2000 = 6,
  kRegistryOsXpOrLater = 10,
  kRegistryOsServer2003Workstation = 12,
  kRegistryOsServer2003 = 13,
};

// Always kRegistryOsXpOrLater here.
int GetOsKindForRegistry();

// Opens or creates the key (KEY_SET_VALUE to open; created with
// KEY_READ | KEY_WRITE) and stores the text as REG_SZ with its terminating
// NUL. Throws a plain EMyError when the key can be neither opened nor
// created or the value cannot be set.
void WriteRegistryString(const char* subKey, const char* valueName, const char* text, HKEY rootKey);

class CRegistryKey {
 public:
  // Records the access (creating is allowed unless the access is
  // KEY_QUERY_VALUE or KEY_READ) and opens the key.
  CRegistryKey(const char* subKey, REGSAM access);
  virtual ~CRegistryKey();

  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens the key by the registry OS kind (see the class comment). Any key
  // opened before is closed first.
  void Open(const char* subKey);
  // Closes the opened key and the fallback key.
  void Close();

  // The DWORD value: from the opened key, else (user root) from the
  // fallback key. A missing key or value, another type or a size other than
  // 4 stores the default and gives E_FAIL; 0 on success.
  HRESULT GetDwordOrDefault(const char* name, DWORD* value, DWORD defaultValue);
  // GetDwordOrDefault with *value as the default.
  HRESULT ReadDword(const char* name, DWORD* value);
  // E_FAIL when not opened; else the result of setting the REG_DWORD on the
  // opened key as an HRESULT (0 on success; a key readable only through the
  // machine key cannot be written).
  HRESULT SetDword(const char* name, DWORD value);
  HRESULT WriteDword(const char* name, DWORD value) { return SetDword(name, value); }

  // E_FAIL when creating is not allowed; else RegCreateKeyEx's result as an
  // HRESULT (0 on success).
  HRESULT CreateKey(HKEY root, const char* subKey, HKEY* key, DWORD options, REGSAM access);

  // Copies every value of `source` into `destination` and, when recursive,
  // every sub-key (opened for reading, created when creating is allowed; a
  // sub-key that cannot be opened or created is skipped). 0, or E_FAIL when
  // an enumeration or a value copy fails.
  HRESULT CopyTree(HKEY destination, HKEY source, bool recursive);

  bool IsOpened() const { return m_opened != 0; }
  bool CanCreate() const { return m_createAllowed != 0; }
  HKEY GetRoot() const { return m_root; }
  HKEY GetKey() const { return m_key; }
  HKEY GetFallbackKey() const { return m_fallback; }
  const std::string& GetSubKey() const { return m_subKey; }

 protected:
  // Open with a given registry OS kind.
  void OpenForOsKind(const char* subKey, int osKind);

 private:
  int m_opened = 0;
  int m_createAllowed = 0;
  HKEY m_root = nullptr;
  HKEY m_key = nullptr;
  HKEY m_fallback = nullptr;
  REGSAM m_access = 0;
  std::string m_subKey;
};
