#pragma once
// IEffectProfiles: an effect's saved filter profiles, as the profile
// dialog uses them: the count, an enumeration of ids and names (names up to
// 255 bytes and a terminator), and loading, saving and deleting by id or
// name. Every method answers an HRESULT; E_FAIL ends the enumeration.

#include "platform/com/unknown.h"

namespace overlay {

constexpr int kProfileNameBytes = 256;

struct IEffectProfiles : IUnknown {
  virtual HRESULT GetProfileCount(int* count) = 0;
  virtual HRESULT GetFirstProfile(int* id, char* name) = 0;
  virtual HRESULT GetNextProfile(int* id, char* name) = 0;
  virtual HRESULT LoadProfile(int id) = 0;
  virtual HRESULT SaveProfile(const char* name, BOOL overwrite) = 0;
  virtual HRESULT DeleteProfile(int id) = 0;
  // Exact, case-sensitive match; *id 0 and E_FAIL when no profile has the name.
  virtual HRESULT GetProfileId(const char* name, int* id) = 0;
};

}  // namespace overlay

CORVALA_DECLARE_IID(overlay::IEffectProfiles, MakeGuid("{C4B3F4CA-6678-4A5A-A18B-B3AC5CC2BCCE}"));
