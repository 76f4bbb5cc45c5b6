#pragma once
// The version of the display services ("DirectX version") that the program
// asks before it picks a display path. The display layer answers through a
// probe it installs; until then the answer is 9.0, what the display layer
// of this system offers.

#include <functional>

#include "platform/win/types.h"

// Fills major, minor and the version letter (' ' for none); false when it
// cannot tell.
using DirectXVersionProbe = std::function<bool(DWORD& major, DWORD& minor, char& letter)>;

// Installs a probe (an empty one restores the default) and returns the
// previous one.
DirectXVersionProbe SetDirectXVersionProbe(DirectXVersionProbe probe);

// S_OK with the version from the probe, or 0.0 when the probe cannot tell;
// E_FAIL for a null major or minor. The letter is lowercased and packed
// (when asked) as ((major * 256) + minor) * 256 + (letter - 'a' + 1 for 'a'
// to 'z', else 0).
HRESULT GetDirectXVersion(DWORD* packed, DWORD* major, DWORD* minor);

// Compares two file versions (most significant 32 bits first): -1, 0 or 1.
int CompareFileVersion(ULONGLONG a, ULONGLONG b);
