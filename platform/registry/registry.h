#pragma once
// The registry as the program uses it: the hives HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT with typed values, behind the
// familiar Reg* functions with 8-bit (UTF-8) strings.
//
// Each hive lives in one text file, $XDG_CONFIG_HOME/Brannock/registry/
// <hive name>.reg (XDG_CONFIG_HOME defaults to ~/.config; the folder is taken
// from the environment at each call). Every change is written at once, under
// a lock shared with other processes; a read first takes up what another
// process wrote. A damaged hive file is set aside as <file>.bad and the hive
// starts empty.
//
// Key and value names are compared without regard to case and keep the case
// they were created with. Key paths are separated by '\' only. Lengths of
// names are counted in bytes. Sub-keys enumerate in the order of their
// case-folded names, values in the order they were first set.
//
// The functions are thread-safe, never throw and return ERROR_* codes.
// Access rights are checked for the value, enumeration and sub-key
// operations; they are not otherwise enforced.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The predefined root keys.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyEx.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Opens an existing key. A null or empty subKey opens the key itself again
// (a predefined root gives itself). Missing key: ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);

// Opens a key, creating it and any missing keys on its path. disposition
// (optional) receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. The
// class, options and security are accepted and not kept.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                    REGSAM access, void* security, HKEY* result, DWORD* disposition);

LONG RegCloseKey(HKEY key);

// Reads a value; a null or empty name is the key's default value. With data
// null, *cbData receives the size. A buffer smaller than the value gives
// ERROR_MORE_DATA with the size needed in *cbData. The type is stored in
// *type (when given) in either case. A string value stored without its
// terminating NUL gets one after the data when the buffer has room for it
// (not counted in *cbData).
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData);

// Sets a value: the bytes are stored as given (strings include their NUL
// when the caller counts it). Values larger than 1 MiB are refused with
// ERROR_INVALID_PARAMETER.
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);

LONG RegDeleteValue(HKEY key, const char* name);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise). An
// empty subKey deletes the key itself. Open handles to it then give
// ERROR_KEY_DELETED.
LONG RegDeleteKey(HKEY key, const char* subKey);

// Deletes a key with all its sub-keys (an empty subKey: the key itself);
// with a null subKey, empties the key of its values and sub-keys and keeps it.
LONG RegDeleteTree(HKEY key, const char* subKey);

// The index-th sub-key. *cchName is the buffer size in bytes on entry and the
// name's length without its NUL on return; a buffer too small gives
// ERROR_MORE_DATA with the buffer size needed (NUL included) in *cchName.
// keyClass receives an empty string; lastWrite (a FILETIME, optional) is
// zeroed.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* keyClass,
                  DWORD* cchClass, void* lastWrite);

// The index-th value: name as in RegEnumKeyEx, type and data as in
// RegQueryValueEx.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* cbData);

// Counts and longest lengths (in bytes, names without their NUL) of the
// key's sub-keys and values. Every out argument is optional. Classes are
// empty; the security descriptor size is 0; lastWrite (a FILETIME) is zeroed.
LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* cchClass, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* cbSecurityDescriptor, void* lastWrite);

// Every change is already in the file; this only checks the handle.
LONG RegFlushKey(HKEY key);

namespace corvala::registry {

// A REG_SZ or REG_EXPAND_SZ value (not expanded) up to its first NUL, or
// nothing when the key, the value or the type does not fit.
std::optional<std::string> ReadString(HKEY root, const char* subKey, const char* name);
// A REG_DWORD value of 4 bytes, or nothing.
std::optional<DWORD> ReadDword(HKEY root, const char* subKey, const char* name);

// Create the key when needed and set a REG_SZ (stored with its NUL) or a
// REG_DWORD value.
LONG WriteString(HKEY root, const char* subKey, const char* name, std::string_view text);
LONG WriteDword(HKEY root, const char* subKey, const char* name, DWORD value);

}  // namespace corvala::registry
