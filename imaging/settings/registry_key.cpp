/*
 * Reads and writes registry values through a key that normally lives under the current user, with
 * the machine's key of the same name as a second source for reads. Opening a key that the user
 * lacks first tries to create it as a copy of the machine's key, then as an empty one; both need
 * an access mask that allows creating. After opening, m_key takes reads and writes and m_fallback
 * only reads, and m_opened is set when either is available. WriteRegistryString stands apart: it
 * opens its own key and throws on failure instead of returning a code.
 */
#include "imaging/settings/registry_key.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/my_error.h"

namespace {

// The masks are compared whole, so any other combination, even one without write rights, lets the
// object create keys.
bool IsReadOnlyAccess(REGSAM access) { return access == KEY_QUERY_VALUE || access == KEY_READ; }

// Closes a key handle when it goes out of scope.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  // The handle held so far is overwritten, not closed, so one object may be passed again only
  // after a failed open.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Sizes (with room for a NUL) that hold every value name, value and sub-key
// name of the key as it is now.
struct KeySizes {
  DWORD valueName = 1;
  DWORD value = 1;
  DWORD subKeyName = 1;
};

bool QuerySizes(HKEY key, KeySizes& sizes) {
  DWORD maxSubKey = 0;
  DWORD maxValueName = 0;
  DWORD maxValue = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, &maxSubKey, nullptr, nullptr, &maxValueName,
                      &maxValue, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The lengths reported for names leave out the NUL. The extra byte also keeps the buffers from
  // being empty when the key holds nothing.
  sizes.subKeyName = maxSubKey + 1;
  sizes.valueName = maxValueName + 1;
  sizes.value = maxValue + 1;
  return true;
}

// A changing key may hold a longer name or value than measured; the
// enumeration then asks again a few times before giving up.
constexpr int kMaxRemeasures = 4;

}  // namespace

// The answer is fixed, so Open always takes the current-user branch of OpenForOsKind.
int GetOsKindForRegistry() { return kRegistryOsXpOrLater; }

void WriteRegistryString(const char* subKey, const char* valueName, const char* text, HKEY rootKey) {
  ScopedKey key;
  if (RegOpenKeyEx(rootKey, subKey, 0, KEY_SET_VALUE, key.out()) != ERROR_SUCCESS &&
      RegCreateKeyEx(rootKey, subKey, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                     nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
    throw EMyError();
  }
  const char* value = text ? text : "";
  // Stored with its NUL, so that every reader gets a terminated string.
  const auto size = static_cast<DWORD>(std::strlen(value) + 1);
  if (RegSetValueEx(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size) !=
      ERROR_SUCCESS) {
    throw EMyError();
  }
}

CRegistryKey::CRegistryKey(const char* subKey, REGSAM access)
    : m_createAllowed(IsReadOnlyAccess(access) ? 0 : 1), m_access(access) {
  Open(subKey);
}

CRegistryKey::~CRegistryKey() { Close(); }

void CRegistryKey::Open(const char* subKey) { OpenForOsKind(subKey, GetOsKindForRegistry()); }

void CRegistryKey::OpenForOsKind(const char* subKey, int osKind) {
  Close();
  m_subKey = subKey ? subKey : "";
  if (!subKey) return;
  switch (osKind) {
    case kRegistryOsWin95:
    case kRegistryOsWin98:
    case kRegistryOsWinMe:
      // Here the machine key is the main key and no fallback is opened. Creating it asks for read
      // and write rights, whatever m_access holds, but CreateKey still refuses for a read-only
      // object.
      m_root = HKEY_LOCAL_MACHINE;
      if (RegOpenKeyEx(m_root, subKey, 0, m_access, &m_key) == ERROR_SUCCESS ||
          CreateKey(m_root, subKey, &m_key, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE) == S_OK) {
        m_opened = 1;
      }
      return;
    case kRegistryOsNt4:
    case kRegistryOsWin2000:
    case kRegistryOsXpOrLater:
    case kRegistryOsServer2003Workstation:
      break;
    default:
      return;  // nothing is opened
  }

  m_root = HKEY_CURRENT_USER;
  if (RegOpenKeyEx(m_root, subKey, 0, m_access, &m_key) == ERROR_SUCCESS) {
    m_opened = 1;
  } else {
    // A failed open must not leave a value that Close or a later read would take for a handle.
    m_key = nullptr;
    ScopedKey machine;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, machine.out()) == ERROR_SUCCESS) {
      // Seed the user's key from the machine's.
      ScopedKey user;
      // The copy needs write rights, so it uses a temporary handle, and the key is opened again
      // with m_access afterwards. A read-only object stops at CreateKey and is left with the
      // fallback. Seeding happens only while the user's key can't be opened, so later changes to
      // the machine's key are not copied over.
      if (CreateKey(m_root, subKey, user.out(), REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE) == S_OK &&
          CopyTree(user.get(), machine.get(), true) == S_OK &&
          RegOpenKeyEx(m_root, subKey, 0, m_access, &m_key) == ERROR_SUCCESS) {
        m_opened = 1;
      } else {
        m_key = nullptr;
      }
    }
    if (!m_opened) {
      if (CreateKey(m_root, subKey, &m_key, REG_OPTION_NON_VOLATILE, m_access) == S_OK) {
        m_opened = 1;
      } else {
        m_key = nullptr;
      }
    }
  }
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, &m_fallback) == ERROR_SUCCESS) {
    // This can set m_opened while m_key is null, which is why reading and writing test m_key
    // separately.
    m_opened = 1;  // readable through the machine key at least
  } else {
    m_fallback = nullptr;
  }
}

void CRegistryKey::Close() {
  if (m_opened && m_key) RegCloseKey(m_key);
  if (m_fallback) RegCloseKey(m_fallback);
  // The reset makes a second Close harmless, which matters because opening and destruction both
  // call it.
  m_key = nullptr;
  m_fallback = nullptr;
  m_opened = 0;
}

HRESULT CRegistryKey::GetDwordOrDefault(const char* name, DWORD* value, DWORD defaultValue) {
  if (!value) return E_POINTER;
  if (!m_opened) {
    *value = defaultValue;
    return E_FAIL;
  }
  DWORD type = REG_NONE;
  DWORD data = 0;
  DWORD size = sizeof data;
  LONG rc = m_key ? RegQueryValueEx(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size)
                  : ERROR_INVALID_HANDLE;
  if (rc != ERROR_SUCCESS && m_root == HKEY_CURRENT_USER && m_fallback) {
    // The first query may have changed type and size, so both are set again before asking the
    // machine's key.
    type = REG_NONE;
    size = sizeof data;
    rc = RegQueryValueEx(m_fallback, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  }
  // A value that was read but has another type gives the default without trying the machine's key:
  // a REG_SZ "12" takes 3 bytes with its NUL, fits the buffer and is rejected here.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) {
    *value = defaultValue;
    return E_FAIL;
  }
  *value = data;
  return S_OK;
}

HRESULT CRegistryKey::ReadDword(const char* name, DWORD* value) {
  if (!value) return E_POINTER;
  // The caller's present value serves as the default, so it must be initialised, and it survives a
  // failed read.
  return GetDwordOrDefault(name, value, *value);
}

HRESULT CRegistryKey::SetDword(const char* name, DWORD value) {
  if (!m_opened) return E_FAIL;
  if (!m_key) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);  // readable through the machine key only
  return HRESULT_FROM_WIN32(static_cast<DWORD>(
      RegSetValueEx(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)));
}

HRESULT CRegistryKey::CreateKey(HKEY root, const char* subKey, HKEY* key, DWORD options, REGSAM access) {
  // Every key this class creates passes through here, so this one test keeps read-only objects
  // from adding keys. An existing key is simply opened by RegCreateKeyEx, so S_OK does not mean
  // that the key is new.
  if (!m_createAllowed) return E_FAIL;
  return HRESULT_FROM_WIN32(static_cast<DWORD>(
      RegCreateKeyEx(root, subKey, 0, const_cast<char*>(""), options, access, nullptr, key, nullptr)));
}

HRESULT CRegistryKey::CopyTree(HKEY destination, HKEY source, bool recursive) {
  KeySizes sizes;
  if (!QuerySizes(source, sizes)) return E_FAIL;

  // Values: buffers sized from the key itself, so no value is too long.
  std::vector<char> name(sizes.valueName);
  std::vector<BYTE> data(sizes.value);
  int remeasures = 0;
  for (DWORD index = 0;;) {
    // Both lengths go in as capacities and come back as actual sizes, so they are set anew for
    // each call.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LONG rc = RegEnumValue(source, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // The index stays put on a retry, so the same value is asked for again. The count covers the
    // whole loop, not one value: after four retries the next oversized item makes the copy fail.
    if (rc == ERROR_MORE_DATA && remeasures++ < kMaxRemeasures && QuerySizes(source, sizes)) {
      name.resize(std::max<std::size_t>(name.size(), sizes.valueName));
      data.resize(std::max<std::size_t>(data.size(), sizes.value));
      continue;
    }
    if (rc != ERROR_SUCCESS) return E_FAIL;
    if (RegSetValueEx(destination, name.data(), 0, type, data.data(), dataLength) != ERROR_SUCCESS) return E_FAIL;
    ++index;
  }
  if (!recursive) return S_OK;

  std::vector<char> subName(sizes.subKeyName);
  remeasures = 0;
  for (DWORD index = 0;;) {
    DWORD length = static_cast<DWORD>(subName.size());
    const LONG rc = RegEnumKeyEx(source, index, subName.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA && remeasures++ < kMaxRemeasures) {
      subName.resize(std::max<std::size_t>(subName.size() * 2, std::size_t{length} + 1));
      continue;
    }
    if (rc != ERROR_SUCCESS) return E_FAIL;
    // Advanced before the sub-key is opened, so the continue statements below move on to the next
    // one instead of repeating it. Sub-keys that can't be opened or created are skipped and the
    // copy still counts as a success, whereas a failure inside a sub-key ends it.
    ++index;
    ScopedKey from;
    if (RegOpenKeyEx(source, subName.data(), 0, KEY_READ, from.out()) != ERROR_SUCCESS) continue;
    ScopedKey to;
    if (CreateKey(destination, subName.data(), to.out(), REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE) != S_OK) {
      continue;
    }
    if (CopyTree(to.get(), from.get(), true) != S_OK) return E_FAIL;
  }
  return S_OK;
}
