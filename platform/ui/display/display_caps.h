#pragma once
// The version of the display and media runtime that the display layer
// offers, as the system probes ask for it (major, minor and a letter).
//
// The display layer answers 9.0 (no letter): it offers off-screen, overlay
// and colour-converting surfaces and everything the program asks of a
// runtime of that version. Tests can make it answer another version; it
// answers none while display objects cannot be created.

#include "platform/win/types.h"

struct DisplayRuntimeVersion {
  DWORD major = 0;
  DWORD minor = 0;
  char letter = ' ';  // ' ' when the version has no letter
};

// S_OK and the version; E_FAIL when the display layer is not available (a
// display object cannot be created), with the outputs left as they were.
// Any output may be null.
HRESULT GetDisplayRuntimeVersion(DWORD* major, DWORD* minor, char* letter);

// Whether a display object can be created.
bool IsDisplayAvailable();

// Tests: the version to answer (null: back to the default).
void SetDisplayRuntimeVersionForTesting(const DisplayRuntimeVersion* version);
