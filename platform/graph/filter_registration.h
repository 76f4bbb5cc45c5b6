#pragma once
// Registration of a filter in the registry stand-in, in the legacy layout
// under its class key HKEY_CLASSES_ROOT\CLSID\{clsid}:
//   "Merit"                    REG_DWORD
//   Pins\<name>                per pin:
//     "Direction"              REG_DWORD, 0 input, 1 output
//     "AllowedZero"            REG_DWORD, 0 or 1: the pin may stay unconnected
//     "AllowedMany"            REG_DWORD, 0 or 1: the filter may make more of it
//     "ConnectsToPin"          REG_SZ, the pin it connects to ("" none)
//     Types\{major}\{subtype}  one key per media type
// The class itself (its name and library) is written by
// RegisterInprocServer (platform/com/server.h).

#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/win/types.h"

struct AMOVIESETUP_MEDIATYPE {
  GUID majorType;
  GUID subtype;
};

struct AMOVIESETUP_PIN {
  std::string name;
  bool output = false;
  bool allowedZero = false;
  bool allowedMany = false;
  std::string connectsToPin;
  std::vector<AMOVIESETUP_MEDIATYPE> types;
};

struct AMOVIESETUP_FILTER {
  CLSID clsid;
  std::string name;
  DWORD merit = 0;
  std::vector<AMOVIESETUP_PIN> pins;
};

// Standard merits.
constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// Writes the merit and the pins (an earlier Pins key is replaced, so that
// pins no longer declared go). S_OK, REGDB_E_WRITEREGDB, or E_INVALIDARG
// (nothing written) for an empty pin name or one holding '\'.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& filter);
// Removes the merit and the Pins key; the class key stays for
// UnregisterInprocServer. S_OK also when nothing was there.
HRESULT UnregisterFilterSetup(const CLSID& clsid);
