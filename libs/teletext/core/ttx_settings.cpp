// The teletext library's settings and helpers.

#include "libs/teletext/core/ttx_settings.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/win/module_path.h"

namespace fs = std::filesystem;

namespace {

// Creates one folder; true when it exists afterwards.
bool EnsureFolder(const std::string& path) {
  std::error_code error;
  // The call's own result is ignored: it reports false for a folder that already exists, so the
  // check below asks what is really there. A plain file of that name gives false. Parents are not
  // created, so callers work from the top folder down.
  fs::create_directory(path, error);
  return fs::is_directory(path, error);
}

// An empty name counts like a null one, so no doubled or trailing backslash arises. With
// "Teletext" and null under the root the result is the root key, a backslash and "Teletext".
std::string KeyPath(const char* subKey, const char* subKey2, bool underRoot) {
  std::string path = underRoot ? kTtxRegistryRoot : kTtxRegistryOutside;
  if (subKey && *subKey) {
    path += '\\';
    path += subKey;
  }
  if (subKey2 && *subKey2) {
    path += '\\';
    path += subKey2;
  }
  return path;
}

// Both targets may be set on one thread and used on another. Each use loads the pointer once into
// a local, so the null test and the call see the same object. Storing null does not wait for a
// call already under way.
std::atomic<ITtxEventTarget*> g_eventTarget{nullptr};
std::atomic<ITtxDisplayTarget*> g_timerDisplay{nullptr};

}  // namespace

// ---- folders -------------------------------------------------------------------------------------

HRESULT GetTeletextFolder(std::string& folder) {
  std::string base;
  // A relative XDG_DATA_HOME is ignored, since it would depend on the current folder.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    base = data;
  } else {
    const std::string home = GetHomeFolder();
    base = (home.empty() ? std::string("/tmp") : home) + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::error_code error;
  // The error is not looked at here: if the base cannot be made, the two folders below it fail
  // too, and the last check decides the result.
  fs::create_directories(base, error);
  const std::string company = base + "/Brannock";
  EnsureFolder(company);
  const std::string teletext = company + "/Teletext";
  const bool made = EnsureFolder(teletext);
  // Set before the result is known, so the caller has the path for a message even with E_FAIL.
  folder = teletext + "/";
  if (!made) TtxTrace("GetTeletextFolder: cannot create %s", teletext.c_str());
  return made ? S_OK : E_FAIL;
}

std::string TeletextModuleFolder() {
  Dl_info info{};
  std::string path;
  // Asking for the address of this very function finds the module it was linked into, which for a
  // plug-in is the shared object and not the host program. realpath then follows links to where
  // the file really lies.
  if (dladdr(reinterpret_cast<const void*>(&TeletextModuleFolder), &info) != 0 && info.dli_fname &&
      *info.dli_fname) {
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) path = resolved;
  }
  // Reached when the loader gave no name or one that cannot be resolved; the running program's own
  // file then stands in for the module.
  if (path.empty()) {
    char resolved[PATH_MAX];
    if (realpath("/proc/self/exe", resolved)) path = resolved;
  }
  const std::size_t slash = path.rfind('/');
  // The slash is kept, so a module /opt/ttx/lib.so yields /opt/ttx/ and a file name can be
  // appended directly.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

HRESULT MakeDirectoryPath(const char* path) {
  if (!path) return E_FAIL;
  const std::size_t length = std::strlen(path);
  // The lower limit also makes path[1] and path[2] below readable without further tests.
  if (length < 4 || length > 256) return E_FAIL;
  std::size_t root;
  if (path[1] == ':') {
    // Index of the first character behind the root: 3 for X:\a\b, 2 for X:a\b, 1 for /a/b. It is
    // at least 1, so the loop may look at path[at - 1].
    root = IsPathSeparator(path[2]) ? 3 : 2;
  } else if (IsPathSeparator(path[0])) {
    root = 1;
  } else {
    return E_FAIL;
  }
  // Every folder that ends at a separator after the root, left to right.
  for (std::size_t at = root; at < length; ++at) {
    // Only the first of several separators in a row ends a folder. For /a//b/c the loop makes /a
    // at index 2, skips index 3, makes /a//b at index 5 and leaves c alone.
    if (!IsPathSeparator(path[at]) || IsPathSeparator(path[at - 1])) continue;
    const std::string folder = ToSlashSeparators(std::string_view(path, at));
    if (!EnsureFolder(folder)) TtxTrace("MakeDirectoryPath: cannot create %s", folder.c_str());
  }
  return S_OK;
}

// ---- registry ------------------------------------------------------------------------------------

CTtxRegistry::CTtxRegistry() {
  HKEY key = nullptr;
  // All three rights are asked for in one call, so lacking a single one leaves the flag clear. The
  // flag is taken once here and not refreshed later.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kTtxRegistryRoot, 0, KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                   &key) == ERROR_SUCCESS) {
    m_rootWritable = true;
    RegCloseKey(key);
  }
}

bool CTtxRegistry::RegAccess(const char* subKey, const char* subKey2, const char* valueName, DWORD expectedType,
                             void* buffer, DWORD bufferSize, bool underRoot, bool currentUser) {
  if (underRoot && !m_rootWritable) return false;
  if (!buffer || bufferSize == 0) return false;
  const std::string path = KeyPath(subKey, subKey2, underRoot);
  HKEY key = nullptr;
  if (RegOpenKeyEx(currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = REG_NONE;
  DWORD size = bufferSize;
  LONG result = RegQueryValueEx(key, valueName, nullptr, &type, static_cast<BYTE*>(buffer), &size);
  bool read = false;
  // The type is compared before the result is used, for values that are too large as well, so a
  // wrong type is traced and not taken for a long text.
  if ((result == ERROR_SUCCESS || result == ERROR_MORE_DATA) && type != expectedType) {
    TtxTrace("RegAccess: The key types do not match the key %s in %s\\%s!", valueName ? valueName : "",
             currentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE", path.c_str());
  } else if (result == ERROR_SUCCESS) {
    read = true;
    // A text that fills the buffer without its NUL is cut by one.
    if (type == REG_SZ && size == bufferSize && static_cast<char*>(buffer)[bufferSize - 1] != 0) {
      static_cast<char*>(buffer)[bufferSize - 1] = 0;
    }
  } else if (result == ERROR_MORE_DATA && type == REG_SZ) {
    // A longer text is read whole and cut to the buffer.
    std::vector<BYTE> whole(size + 1, 0);
    DWORD wholeSize = size;
    if (RegQueryValueEx(key, valueName, nullptr, &type, whole.data(), &wholeSize) == ERROR_SUCCESS && type == REG_SZ) {
      std::memcpy(buffer, whole.data(), bufferSize - 1);
      static_cast<char*>(buffer)[bufferSize - 1] = 0;
      read = true;
    }
  }
  RegCloseKey(key);
  return read;
}

HRESULT CTtxRegistry::ReadDword(HKEY key, const char* subKey, const char* valueName, DWORD* value) {
  if (!value) return E_FAIL;
  HKEY opened = nullptr;
  if (RegOpenKeyEx(key, subKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return E_FAIL;
  DWORD type = REG_NONE;
  // The value is read into a local, so the caller's variable changes only when result, type and
  // size are all right.
  DWORD data = 0;
  DWORD size = sizeof data;
  const LONG result = RegQueryValueEx(opened, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(opened);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return E_FAIL;
  *value = data;
  return S_OK;
}

HRESULT CTtxRegistry::DeleteKey(HKEY key, const char* subKey) {
  const LONG result = RegDeleteKey(key, subKey ? subKey : "");
  // Here and in the methods below, a failure is reported as E_FAIL whatever the registry returned;
  // the registry's own code is not passed on.
  return result == ERROR_SUCCESS ? S_OK : TraceError(E_FAIL);
}

HRESULT CTtxRegistry::DeleteValue(HKEY key, const char* valueName) {
  return RegDeleteValue(key, valueName) == ERROR_SUCCESS ? S_OK : TraceError(E_FAIL);
}

bool CTtxRegistry::WriteValue(const char* subKey, const char* subKey2, const char* valueName, DWORD type,
                              const void* data, DWORD size, bool underRoot, bool currentUser) {
  const HKEY hive = currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  HKEY key = nullptr;
  // The first level is created and closed on its own, then the second level is opened by its full
  // path. So just one handle is open at a time, and it belongs to the key that receives the value.
  if (RegCreateKeyEx(hive, KeyPath(subKey, nullptr, underRoot).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  if (subKey2 && *subKey2) {
    RegCloseKey(key);
    key = nullptr;
    if (RegCreateKeyEx(hive, KeyPath(subKey, subKey2, underRoot).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
  }
  const LONG result = RegSetValueEx(key, valueName, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

HRESULT CTtxRegistry::WriteString(HKEY key, const char* subKey, const char* valueName, const char* text) {
  // A null text is stored as an empty one.
  const char* value = text ? text : "";
  HKEY opened = nullptr;
  if (RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS) {
    return TraceError(E_FAIL);
  }
  const LONG result = RegSetValueEx(opened, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(opened);
  return result == ERROR_SUCCESS ? S_OK : TraceError(E_FAIL);
}

HRESULT CTtxRegistry::WriteDword(HKEY key, const char* subKey, const char* valueName, DWORD value) {
  HKEY opened = nullptr;
  if (RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS) {
    return TraceError(E_FAIL);
  }
  const LONG result = RegSetValueEx(opened, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(opened);
  return result == ERROR_SUCCESS ? S_OK : TraceError(E_FAIL);
}

HRESULT CTtxRegistry::CreateKey(HKEY key, const char* subKey) {
  HKEY opened = nullptr;
  // RegCreateKeyEx opens a key that exists already, so that counts as success too.
  if (RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS) {
    return TraceError(E_FAIL);
  }
  RegCloseKey(opened);
  return S_OK;
}

HRESULT CTtxRegistry::TraceError(HRESULT code) {
  TtxTrace("CTtxRegistry: error 0x%08X", static_cast<unsigned>(code));
  return code;
}

DWORD ReadBackVbiSimulation(CTtxRegistry& registry) {
  DWORD value = 0;
  if (!registry.RegAccess(kTtxRegistryTeletext, nullptr, kTtxVbiSimulation, REG_DWORD, &value, sizeof value, true,
                          false)) {
    // Set again on failure, because RegAccess hands the buffer to the registry query before it
    // compares the types, so a value of another type may have left bytes in it.
    value = 0;
  }
  if (!registry.WriteValue(kTtxRegistryTeletext, nullptr, kTtxVbiSimulation, REG_DWORD, &value, sizeof value, true,
                           false)) {
    TtxTrace("ReadBackVbiSimulation: cannot write %s", kTtxVbiSimulation);
  }
  return value;
}

// ---- trampolines ---------------------------------------------------------------------------------

void SetDecoderEventTarget(ITtxEventTarget* target) { g_eventTarget.store(target); }

HRESULT ForwardDecoderEvent(DWORD eventId, WORD channelId, std::uintptr_t first, std::uintptr_t second, LONG third) {
  ITtxEventTarget* target = g_eventTarget.load();
  if (!target) return E_FAIL;
  return target->OnDecoderEvent(eventId, channelId, first, second, third);
}

void SetTimerDisplay(ITtxDisplayTarget* display) { g_timerDisplay.store(display); }

void DisplayTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (ITtxDisplayTarget* display = g_timerDisplay.load()) display->DSP_Timer();
}

HRESULT DisplayCallbackThunk(DWORD event, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, void* display,
                             std::uintptr_t d, std::uintptr_t e) {
  if (!display) return E_FAIL;
  // A void pointer is cast back without adjustment, so the context must have been passed as an
  // ITtxDisplayTarget*, not as a pointer to the derived class. It sits between c and d in the
  // argument list and is left out of the call.
  return static_cast<ITtxDisplayTarget*>(display)->DSP_CallbackUI(event, a, b, c, d, e);
}

// ---- traces --------------------------------------------------------------------------------------

std::size_t FormatTrace(char (&out)[kTraceChars + 1], const char* format, ...) {
  out[0] = 0;
  if (!format) return 0;
  va_list arguments;
  va_start(arguments, format);
  const int wanted = std::vsnprintf(out, sizeof out, format, arguments);
  va_end(arguments);
  if (wanted < 0) {
    out[0] = 0;
    return 0;
  }
  // vsnprintf returns the length the full text would have had, not what fitted: a text of 600
  // characters gives 511 here.
  return std::min<std::size_t>(static_cast<std::size_t>(wanted), kTraceChars);
}

void TtxTrace(const char* format, ...) {
  char text[kTraceChars + 1];
  text[0] = 0;
  if (!format) return;
  va_list arguments;
  va_start(arguments, format);
  // The arguments are still read although the text is dropped, so they must match the format and
  // be valid.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // Formatted and dropped: the library writes no trace output.
}
