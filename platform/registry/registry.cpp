/*
 * Implements the Reg* functions and the typed read and write helpers on top of three hives. A call
 * enters Locked, which takes the mutex and follows the configuration folder; Lookup turns the HKEY
 * into a Target, and the key is then found in the tree, after a refresh for reads or inside
 * HiveStore::Update for changes. A handle stores a path and an id instead of a Key pointer,
 * because a refresh may replace the whole tree. The mutex is not recursive, so no body run by
 * Locked may call a Reg* function or a helper that locks.
 */
#include "platform/registry/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry/hive_store.h"
#include "platform/registry/key_tree.h"

namespace corvala::registry {

namespace {

namespace fs = std::filesystem;

// A predefined HKEY is this base plus an index into kHiveNames: 0x80000001 stands for index 1,
// HKEY_CURRENT_USER.
constexpr std::uintptr_t kPredefinedBase = 0x80000000u;
constexpr const char* kHiveNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr int kHiveCount = 3;

// Generic rights a caller may pass in place of key rights.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;

constexpr std::size_t kFileTimeBytes = 8;

// Adds the key rights that the generic bits imply; bits already set stay set. It runs when a
// handle is made, so Allows needs to look at key rights only.
REGSAM EffectiveAccess(REGSAM access) {
  if (access & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  if (access & kGenericRead) access |= KEY_READ;
  if (access & kGenericWrite) access |= KEY_WRITE;
  if (access & kGenericExecute) access |= KEY_EXECUTE;
  return access;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Tries XDG_CONFIG_HOME, then HOME, then the home folder from the user database. A relative path
// in the environment counts as unset, or the registry would move with the working directory.
fs::path RegistryFolder() {
  fs::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = fs::path(home) / ".config";
  } else {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A zero return with a null found means that the user has no entry. pw_dir points into buffer,
    // so it is copied into base while buffer still exists.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
      base = fs::path(found->pw_dir) / ".config";
    else
      base = "/tmp";
  }
  return base / "Brannock" / "registry";
}

// An open key: the path of folded names from the hive's root and the id the
// key had when it was opened.
struct Handle {
  int hive = 0;
  std::vector<std::string> path;
  std::uint64_t keyId = 0;
  REGSAM access = 0;
};

// What a caller's HKEY refers to.
struct Target {
  // handle points into the registry's table, so a Target is good only while the mutex is held and
  // the handle stays open.
  int hive = 0;
  const Handle* handle = nullptr;  // null for a predefined root
  // Every bit of right must be granted. A predefined root passes all checks, and a right of 0
  // passes for any handle.
  bool Allows(REGSAM right) const { return !handle || (handle->access & right) == right; }
  std::vector<std::string> Path() const { return handle ? handle->path : std::vector<std::string>(); }
};

// A sub-key path split into its names.
struct SubPath {
  std::vector<std::string> names;
  std::vector<std::string> folded;
  bool Empty() const { return names.empty(); }
};

LONG SplitSubKey(const char* subKey, SubPath& out) {
  if (!subKey) return ERROR_SUCCESS;
  std::string_view rest(subKey);
  if (!rest.empty() && rest.front() == '\\') return ERROR_INVALID_PARAMETER;
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);  // one trailing separator is fine
  if (rest.empty()) return ERROR_SUCCESS;
  for (;;) {
    const std::size_t sep = rest.find('\\');
    std::string_view part = rest.substr(0, sep);
    if (part.empty() || part.size() > kMaxKeyNameBytes) return ERROR_INVALID_PARAMETER;
    out.names.emplace_back(part);
    out.folded.push_back(FoldName(part));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  if (out.names.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// Expects folded names. An empty path gives root itself.
Key* Walk(Key& root, const std::vector<std::string>& path) {
  Key* key = &root;
  for (const auto& name : path) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

// The key of a target in the hive's current tree.
LONG ResolveKey(Key& root, const Target& target, Key*& out) {
  out = &root;
  if (!target.handle) return ERROR_SUCCESS;
  out = Walk(root, target.handle->path);
  // The path alone is not enough: a key deleted and created again has the same path but another
  // id, and the old handle must not reach it.
  if (!out || out->id != target.handle->keyId) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

// Expects cbData whenever data is given. The type is stored, if asked for, even when the buffer is
// too small and only the needed size is returned.
LONG CopyOut(const Value& value, DWORD* type, BYTE* data, DWORD* cbData) {
  if (type) *type = value.type;
  const auto size = static_cast<DWORD>(value.data.size());
  if (!data) {
    if (cbData) *cbData = size;
    return ERROR_SUCCESS;
  }
  if (*cbData < size) {
    *cbData = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(data, value.data.data(), size);
  // Ends unterminated string data with a zero byte if there is room, without counting it: the two
  // bytes AB in a buffer of 3 get data[2] = 0 and a size of 2.
  if (IsStringType(value.type) && *cbData > size && (size == 0 || value.data.back() != 0)) data[size] = 0;
  *cbData = size;
  return ERROR_SUCCESS;
}

// Copies a name to a caller's buffer of *cch bytes.
LONG CopyName(const std::string& name, char* out, DWORD* cch) {
  // The count includes the terminating zero on failure but not on success: for a name of 5 bytes a
  // buffer of 5 gives ERROR_MORE_DATA and 6, a buffer of 6 gives success and 5.
  const auto length = static_cast<DWORD>(name.size());
  if (*cch < length + 1) {
    *cch = length + 1;
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.data(), length);
  out[length] = 0;
  *cch = length;
  return ERROR_SUCCESS;
}

LONG EmptyClass(char* keyClass, DWORD* cchClass) {
  if (keyClass && !cchClass) return ERROR_INVALID_PARAMETER;
  if (keyClass && *cchClass > 0) keyClass[0] = 0;
  if (cchClass) *cchClass = 0;
  return ERROR_SUCCESS;
}

void ZeroFileTime(void* lastWrite) {
  if (lastWrite) std::memset(lastWrite, 0, kFileTimeBytes);
}

class Registry {
 public:
  std::mutex mutex;

  // Follows the configuration folder of the environment: when it changed
  // every hive starts over from the files of the new folder.
  void FollowFolder() {
    fs::path folder = RegistryFolder();
    // The first call finds stores_[0] null and creates the stores. After a change of folder the
    // new trees carry new ids, so handles opened before it answer ERROR_KEY_DELETED.
    if (stores_[0] && folder == folder_) return;
    folder_ = folder;
    for (int i = 0; i < kHiveCount; ++i) stores_[i] = std::make_unique<HiveStore>(kHiveNames[i], folder_);
  }

  HiveStore& Store(int hive) { return *stores_[hive]; }

  LONG Lookup(HKEY key, Target& target) const {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= kPredefinedBase && value < kPredefinedBase + kHiveCount) {
      target.hive = static_cast<int>(value - kPredefinedBase);
      target.handle = nullptr;
      return ERROR_SUCCESS;
    }
    auto it = handles_.find(value);
    if (it == handles_.end()) return ERROR_INVALID_HANDLE;
    target.hive = it->second.hive;
    target.handle = &it->second;
    return ERROR_SUCCESS;
  }

  HKEY AddHandle(Handle handle) {
    std::uintptr_t value = next_handle_;
    next_handle_ += 0x10;
    // Steps over the range of the predefined roots: after 0x7FFFFFF0 the sum is 0x80000000, which
    // becomes 0x80000100.
    if (next_handle_ >= kPredefinedBase && next_handle_ < kPredefinedBase + 0x100) next_handle_ = kPredefinedBase + 0x100;
    handles_.emplace(value, std::move(handle));
    return reinterpret_cast<HKEY>(value);
  }

  bool RemoveHandle(HKEY key) { return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) != 0; }

 private:
  fs::path folder_;
  std::unique_ptr<HiveStore> stores_[kHiveCount];
  std::unordered_map<std::uintptr_t, Handle> handles_;
  std::uintptr_t next_handle_ = 0x10000;  // never reused: a stale handle stays invalid
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Runs an API body with the registry locked, turning any exception into an
// error code.
template <typename Body>
LONG Locked(Body&& body) {
  try {
    Registry& registry = TheRegistry();
    // Held until body has returned, so no other thread can refresh a tree or close a handle under
    // it.
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.FollowFolder();
    return body(registry);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "registry: %s\n", error.what());
    return ERROR_BADDB;
  } catch (...) {
    return ERROR_BADDB;
  }
}

// The key of a target in the hive's tree as the hive file now holds it.
LONG ResolveCurrentKey(Registry& registry, const Target& target, Key*& out) {
  // A refresh may free the old tree, so Key pointers got before this call must not be used after
  // it. If the file cannot be read, the last tree is used.
  HiveStore& store = registry.Store(target.hive);
  store.Refresh();
  return ResolveKey(store.Root(), target, out);
}

// Opens the key at target + sub, creating what is missing when create is
// set. Returns the new handle in result.
LONG OpenOrCreate(HKEY key, const char* subKey, REGSAM access, bool create, HKEY* result,
                  DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return Locked([&](Registry& registry) -> LONG {
    Target target;
    SubPath sub;
    if (LONG rc = registry.Lookup(key, target); rc != ERROR_SUCCESS) return rc;
    if (LONG rc = SplitSubKey(subKey, sub); rc != ERROR_SUCCESS) return rc;
    Key* base = nullptr;
    if (LONG rc = ResolveCurrentKey(registry, target, base); rc != ERROR_SUCCESS) return rc;
    // A predefined root opened without a sub-key is handed back as it is; it takes no entry in the
    // table and needs no close.
    if (sub.Empty() && !target.handle) {
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      *result = key;
      return ERROR_SUCCESS;
    }
    Handle handle{target.hive, target.Path(), 0, EffectiveAccess(access)};
    handle.path.insert(handle.path.end(), sub.folded.begin(), sub.folded.end());
    // The full depth counts: a handle 510 names deep and a path of 3 names give 513, above 512.
    // When opening, that is simply a key that does not exist.
    if (handle.path.size() > kMaxKeyDepth) return create ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
    if (Key* existing = Walk(*base, sub.folded)) {
      handle.keyId = existing->id;
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      *result = registry.AddHandle(std::move(handle));
      return ERROR_SUCCESS;
    }
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (!target.Allows(KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    DWORD made = REG_OPENED_EXISTING_KEY;
    LONG rc = registry.Store(target.hive).Update([&](Key& root, bool& modified) -> LONG {
      Key* at = nullptr;
      // Update has refreshed the tree, so base may point to a freed key; the target is resolved
      // afresh.
      if (LONG resolved = ResolveKey(root, target, at); resolved != ERROR_SUCCESS) return resolved;
      // Creates every missing name on the way, not just the last. If another process made them all
      // since the check above, nothing is modified and the disposition stays
      // REG_OPENED_EXISTING_KEY.
      for (std::size_t i = 0; i < sub.names.size(); ++i) {
        Key* child = at->FindSubkey(sub.folded[i]);
        if (!child) {
          auto fresh = std::make_unique<Key>(sub.names[i]);
          child = fresh.get();
          at->subkeys.emplace(sub.folded[i], std::move(fresh));
          modified = true;
          made = REG_CREATED_NEW_KEY;
        }
        at = child;
      }
      handle.keyId = at->id;
      return ERROR_SUCCESS;
    });
    // The handle is registered only after the hive was written, so a failed write hands out none.
    if (rc != ERROR_SUCCESS) return rc;
    if (disposition) *disposition = made;
    *result = registry.AddHandle(std::move(handle));
    return ERROR_SUCCESS;
  });
}

// Runs a reading body on the up-to-date key of a handle.
template <typename Body>
LONG ReadKey(HKEY key, REGSAM right, Body&& body) {
  return Locked([&](Registry& registry) -> LONG {
    Target target;
    if (LONG rc = registry.Lookup(key, target); rc != ERROR_SUCCESS) return rc;
    if (!target.Allows(right)) return ERROR_ACCESS_DENIED;
    Key* at = nullptr;
    if (LONG rc = ResolveCurrentKey(registry, target, at); rc != ERROR_SUCCESS) return rc;
    // The Key lasts only for this call; whatever a body needs to outlive it must be copied out.
    return body(*at);
  });
}

// Runs a changing body on the key of a handle under the hive's lock.
template <typename Body>
LONG ChangeKey(HKEY key, REGSAM right, Body&& body) {
  return Locked([&](Registry& registry) -> LONG {
    Target target;
    if (LONG rc = registry.Lookup(key, target); rc != ERROR_SUCCESS) return rc;
    if (!target.Allows(right)) return ERROR_ACCESS_DENIED;
    // The key is resolved inside Update, because only there is the tree current and the lock held.
    return registry.Store(target.hive).Update([&](Key& root, bool& modified) -> LONG {
      Key* at = nullptr;
      if (LONG rc = ResolveKey(root, target, at); rc != ERROR_SUCCESS) return rc;
      return body(*at, modified);
    });
  });
}

// Runs a changing body on the key of a handle and the split sub-key path
// below it, under the hive's lock. The handle's access rights are not
// consulted.
template <typename Body>
LONG ChangeBelowKey(HKEY key, const char* subKey, Body&& body) {
  return Locked([&](Registry& registry) -> LONG {
    Target target;
    SubPath sub;
    if (LONG rc = registry.Lookup(key, target); rc != ERROR_SUCCESS) return rc;
    if (LONG rc = SplitSubKey(subKey, sub); rc != ERROR_SUCCESS) return rc;
    return registry.Store(target.hive).Update([&](Key& root, bool& modified) -> LONG {
      Key* at = nullptr;
      if (LONG rc = ResolveKey(root, target, at); rc != ERROR_SUCCESS) return rc;
      // root is passed along because a Key does not know its parent; DeleteBelow walks to it from
      // the top.
      return body(root, *at, target, sub, modified);
    });
  });
}

// Deletes the key at sub below `at` (the key itself when sub is empty);
// `withSubkeys` allows a key that has sub-keys.
LONG DeleteBelow(Key& root, Key& at, const Target& target, const SubPath& sub, bool withSubkeys,
                 bool& modified) {
  // Builds the victim's full path from the root, since its parent lies above at when sub is empty.
  std::vector<std::string> path = target.Path();
  path.insert(path.end(), sub.folded.begin(), sub.folded.end());
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
  Key* victim = Walk(at, sub.folded);
  if (!victim) return ERROR_FILE_NOT_FOUND;
  if (!withSubkeys && !victim->subkeys.empty()) return ERROR_ACCESS_DENIED;
  const std::string last = path.back();
  path.pop_back();
  Key* parent = Walk(root, path);
  if (!parent) return ERROR_FILE_NOT_FOUND;
  parent->subkeys.erase(last);
  modified = true;
  return ERROR_SUCCESS;
}

}  // namespace

// ---- helpers ------------------------------------------------------------------

namespace {

// Copies the value into out while the mutex is held, so the caller can use it afterwards without
// regard to refreshes. A null name means the default value, stored under the empty name.
LONG ReadValue(HKEY root, const char* subKey, const char* name, Value& out) {
  return Locked([&](Registry& registry) -> LONG {
    Target target;
    SubPath sub;
    if (LONG rc = registry.Lookup(root, target); rc != ERROR_SUCCESS) return rc;
    if (!target.Allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (LONG rc = SplitSubKey(subKey, sub); rc != ERROR_SUCCESS) return rc;
    Key* at = nullptr;
    if (LONG rc = ResolveCurrentKey(registry, target, at); rc != ERROR_SUCCESS) return rc;
    at = Walk(*at, sub.folded);
    if (!at) return ERROR_FILE_NOT_FOUND;
    const Value* value = at->FindValue(FoldName(name ? name : ""));
    if (!value) return ERROR_FILE_NOT_FOUND;
    out = *value;
    return ERROR_SUCCESS;
  });
}

// Two separate calls, each with its own locking: the key is created if missing, then the value is
// set. When the second fails, a key made by the first remains.
LONG WriteValue(HKEY root, const char* subKey, const char* name, DWORD type, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyEx(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueEx(key, name, 0, type, data, size);
  RegCloseKey(key);
  return rc;
}

}  // namespace

std::optional<std::string> ReadString(HKEY root, const char* subKey, const char* name) {
  Value value;
  if (ReadValue(root, subKey, name, value) != ERROR_SUCCESS) return std::nullopt;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
  try {
    std::string text(value.data.begin(), value.data.end());
    // Cuts at the first zero byte, which drops the terminator and anything after it; data without
    // one is kept whole.
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<DWORD> ReadDword(HKEY root, const char* subKey, const char* name) {
  Value value;
  if (ReadValue(root, subKey, name, value) != ERROR_SUCCESS) return std::nullopt;
  if (value.type != REG_DWORD || value.data.size() != 4) return std::nullopt;
  // Lowest byte first: 2a 01 00 00 gives 0x12a, that is 298. The top byte is widened to DWORD
  // before the shift so that it does not move into the sign bit of an int.
  return static_cast<DWORD>(value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                            (static_cast<DWORD>(value.data[3]) << 24));
}

LONG WriteString(HKEY root, const char* subKey, const char* name, std::string_view text) {
  // Leaves room for the terminator: 1048575 bytes of text plus one make exactly
  // kMaxValueDataBytes.
  if (text.size() >= kMaxValueDataBytes) return ERROR_INVALID_PARAMETER;
  try {
    std::string stored(text);
    return WriteValue(root, subKey, name, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                      static_cast<DWORD>(stored.size() + 1));
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// Stores the lowest byte first, whatever the byte order of the machine, as ReadDword expects.
LONG WriteDword(HKEY root, const char* subKey, const char* name, DWORD value) {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                         static_cast<BYTE>(value >> 24)};
  return WriteValue(root, subKey, name, REG_DWORD, bytes, 4);
}

}  // namespace corvala::registry

// ---- the Reg* functions ----------------------------------------------------------

using namespace corvala::registry;

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result) {
  return OpenOrCreate(key, subKey, access, false, result, nullptr);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access, void*, HKEY* result,
                    DWORD* disposition) {
  return OpenOrCreate(key, subKey, access, true, result, disposition);
}

// Closing a predefined root succeeds and does nothing. Closing the same handle twice gives
// ERROR_INVALID_HANDLE, since its number is not given out again.
LONG RegCloseKey(HKEY key) {
  return Locked([&](Registry& registry) -> LONG {
    Target target;
    if (LONG rc = registry.Lookup(key, target); rc != ERROR_SUCCESS) return rc;
    if (target.handle) registry.RemoveHandle(key);
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData) {
  if (reserved || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  return ReadKey(key, KEY_QUERY_VALUE, [&](Key& at) -> LONG {
    const Value* value = at.FindValue(FoldName(name ? name : ""));
    if (!value) return ERROR_FILE_NOT_FOUND;
    return CopyOut(*value, type, data, cbData);
  });
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
  if ((!data && cbData) || cbData > kMaxValueDataBytes) return ERROR_INVALID_PARAMETER;
  const std::string_view valueName = name ? name : "";
  if (valueName.size() > kMaxValueNameBytes) return ERROR_INVALID_PARAMETER;
  try {
    std::vector<BYTE> bytes(data, data + cbData);
    return ChangeKey(key, KEY_SET_VALUE, [&](Key& at, bool& modified) -> LONG {
      // Setting the same type and data again skips the write, so the file keeps its stamp and
      // other processes need not reload it.
      if (const Value* old = at.FindValue(FoldName(valueName)); old && old->type == type && old->data == bytes)
        return ERROR_SUCCESS;  // nothing to write
      at.SetValue(valueName, type, std::move(bytes));
      modified = true;
      return ERROR_SUCCESS;
    });
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG RegDeleteValue(HKEY key, const char* name) {
  return ChangeKey(key, KEY_SET_VALUE, [&](Key& at, bool& modified) -> LONG {
    // A missing value leaves modified false, so the file is not written.
    if (!at.DeleteValue(FoldName(name ? name : ""))) return ERROR_FILE_NOT_FOUND;
    modified = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
  // Null is refused, but an empty string is accepted and means the key itself.
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return ChangeBelowKey(key, subKey, [](Key& root, Key& at, const Target& target, const SubPath& sub,
                                        bool& modified) -> LONG {
    return DeleteBelow(root, at, target, sub, false, modified);
  });
}

LONG RegDeleteTree(HKEY key, const char* subKey) {
  return ChangeBelowKey(key, subKey, [&](Key& root, Key& at, const Target& target, const SubPath& sub,
                                         bool& modified) -> LONG {
    // An empty string removes the key with all below it; null only empties it and keeps the key,
    // so open handles to it stay valid.
    if (subKey) return DeleteBelow(root, at, target, sub, true, modified);
    modified = !at.values.empty() || !at.subkeys.empty();
    at.values.clear();
    at.subkeys.clear();
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD*, char* keyClass, DWORD* cchClass,
                  void* lastWrite) {
  if (!name || !cchName || (keyClass && !cchClass)) return ERROR_INVALID_PARAMETER;
  return ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Key& at) -> LONG {
    // Indexes follow the order of the folded names, so creating or deleting a sub-key between two
    // calls can shift them.
    if (index >= at.subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const Key& child = *std::next(at.subkeys.begin(), index)->second;
    if (LONG rc = CopyName(child.name, name, cchName); rc != ERROR_SUCCESS) return rc;
    EmptyClass(keyClass, cchClass);
    ZeroFileTime(lastWrite);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD*, DWORD* type, BYTE* data,
                  DWORD* cbData) {
  if (!name || !cchName || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  return ReadKey(key, KEY_QUERY_VALUE, [&](Key& at) -> LONG {
    if (index >= at.values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& value = at.values[index];
    // Both copies run even if the first fails, so one call reports the needed size of name and
    // data; the error of the name comes first.
    const LONG nameResult = CopyName(value.name, name, cchName);
    const LONG dataResult = CopyOut(value, type, data, cbData);
    return nameResult != ERROR_SUCCESS ? nameResult : dataResult;
  });
}

LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* cchClass, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                     DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                     DWORD* cbSecurityDescriptor, void* lastWrite) {
  if (keyClass && !cchClass) return ERROR_INVALID_PARAMETER;
  return ReadKey(key, KEY_QUERY_VALUE, [&](Key& at) -> LONG {
    // Lengths are in bytes without a terminator; a name buffer needs one more, as CopyName
    // demands.
    std::size_t longestKey = 0, longestName = 0, longestData = 0;
    for (const auto& [folded, child] : at.subkeys) longestKey = std::max(longestKey, child->name.size());
    for (const Value& value : at.values) {
      longestName = std::max(longestName, value.name.size());
      longestData = std::max(longestData, value.data.size());
    }
    EmptyClass(keyClass, cchClass);
    if (subKeys) *subKeys = static_cast<DWORD>(at.subkeys.size());
    if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(longestKey);
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = static_cast<DWORD>(at.values.size());
    if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(longestName);
    if (maxValueLen) *maxValueLen = static_cast<DWORD>(longestData);
    if (cbSecurityDescriptor) *cbSecurityDescriptor = 0;
    ZeroFileTime(lastWrite);
    return ERROR_SUCCESS;
  });
}

LONG RegFlushKey(HKEY key) {
  // Nothing is pending, because Update writes each change at once. What remains is a check that
  // the handle and its key still exist; a right of 0 is granted to every handle.
  return ReadKey(key, 0, [](Key&) -> LONG { return ERROR_SUCCESS; });
}
