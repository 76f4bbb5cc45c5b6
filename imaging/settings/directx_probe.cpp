/*
 * Answers version queries through a replaceable callback, g_probe, which g_mutex guards; while it
 * is empty, DefaultProbe answers 9.0.
 */
#include "imaging/settings/directx_probe.h"

#include <mutex>

namespace {

std::mutex g_mutex;
DirectXVersionProbe g_probe;  // empty: the default

bool DefaultProbe(DWORD& major, DWORD& minor, char& letter) {
  major = 9;
  minor = 0;
  letter = ' ';
  return true;
}

}  // namespace

DirectXVersionProbe SetDirectXVersionProbe(DirectXVersionProbe probe) {
  std::lock_guard lock(g_mutex);
  DirectXVersionProbe previous = std::move(g_probe);
  g_probe = std::move(probe);
  // An empty probe is handed back as DefaultProbe, so the caller gets something it can call or
  // install again.
  if (!previous) previous = DefaultProbe;
  return previous;
}

HRESULT GetDirectXVersion(DWORD* packed, DWORD* major, DWORD* minor) {
  if (!major || !minor) return E_FAIL;
  DirectXVersionProbe probe;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that the probe runs outside the lock: one that installs another probe would
    // otherwise lock g_mutex twice.
    probe = g_probe;
  }
  DWORD foundMajor = 0;
  DWORD foundMinor = 0;
  char letter = ' ';
  const bool found = probe ? probe(foundMajor, foundMinor, letter) : DefaultProbe(foundMajor, foundMinor, letter);
  if (!found) {
    foundMajor = 0;
    foundMinor = 0;
    letter = ' ';
  }
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  *major = foundMajor;
  *minor = foundMinor;
  if (packed) {
    // Version 9.0 with letter 'c' packs to 0x00090003.
    const DWORD letterCode = (letter >= 'a' && letter <= 'z') ? static_cast<DWORD>(letter - 'a' + 1) : 0;
    *packed = ((foundMajor * 256) + foundMinor) * 256 + letterCode;
  }
  return S_OK;
}

int CompareFileVersion(ULONGLONG a, ULONGLONG b) { return a < b ? -1 : (a > b ? 1 : 0); }
