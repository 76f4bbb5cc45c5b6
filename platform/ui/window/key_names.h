#pragma once
// Names of keys as menus show them in accelerator texts ("F5", "Del",
// "Page Up"), and the accelerator record of an accelerator table.

#include <string>

#include "platform/win/types.h"

// Accelerator flags.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt = 0;  // F* flags
  WORD key = 0;    // a virtual key with FVIRTKEY, else a character
  WORD cmd = 0;
};

// The name of a virtual key: letters and digits as themselves, "F1" to
// "F24", "Enter", "Esc", "Space", "Tab", "Backspace", "Ins", "Del", "Home",
// "End", "Page Up", "Page Down", the arrows, "Num 0" to "Num 9", "Num +"
// and the like, punctuation keys as their unshifted character; empty for a
// key without a name.
std::string GetKeyNameText(UINT vk);
