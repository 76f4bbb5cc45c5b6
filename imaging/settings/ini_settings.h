#pragma once
// Typed values in the program's INI-style .cfg files, over the profile
// functions of platform/win/profile.h (case-insensitive sections and keys,
// UTF-8 files, atomic rewrites).
//
// Text forms: integers "%d", flags "1"/"0", colours "%d,%d,%d" of red, green
// and blue from a 0x00RRGGBB value, rectangles "%d,%d,%d,%d" of left, top,
// right and bottom. Reads never fail: a missing file, section or key gives
// the default. The writers return the profile function's result (non-zero on
// success).

#include <string>

#include "platform/win/types.h"

// The integer of the key, or the default.
int IniReadInt(const std::string& file, const char* section, const char* key, int defaultValue);
// IniReadInt != 0.
bool IniReadBool(const std::string& file, const char* section, const char* key, bool defaultValue);

// Reads at most 259 bytes of the key's text into `out`. Returns 1 when the
// read gave any characters (the value, or for a missing key the default);
// otherwise `out` becomes the default (empty for a null default) and the
// result is 0 (for example a key that is present but empty).
int IniReadString(const std::string& file, const char* section, const char* key, const char* defaultValue,
                  std::string& out);

// A colour 0x00RRGGBB from "%d,%d,%d" (at most 31 characters read): the
// three numbers are combined as red * 65536 + green * 256 + blue. A missing
// key reads the default's own text, so it gives the default's low 24 bits; a
// text with fewer than two commas gives the default.
DWORD IniReadColor(const std::string& file, const char* section, const char* key, DWORD defaultColor);

// A rectangle from "%d,%d,%d,%d" (at most 254 characters read). A missing
// key, or a text with fewer than three commas, gives 0,0,0,0. Returns 0 when
// section, key or out is null, else 1.
int IniReadRect(const std::string& file, const char* section, const char* key, RECT* out);

// The struct form (hex bytes and a checksum byte). The buffer is filled only
// when the key holds exactly `size` bytes with a matching checksum; a missing
// or damaged key leaves it unchanged and returns 0.
int IniReadStruct(const std::string& file, const char* section, const char* key, void* buffer, UINT size);

// A null text deletes the key; a null key deletes the section.
int IniWriteString(const std::string& file, const char* section, const char* key, const char* text);
int IniWriteInt(const std::string& file, const char* section, const char* key, int value);
int IniWriteBool(const std::string& file, const char* section, const char* key, bool value);
// Writes "%d,%d,%d" of bits 16-23, 8-15 and 0-7 (0x00FF8000 -> "255,128,0").
int IniWriteColor(const std::string& file, const char* section, const char* key, DWORD color);
// 0 when section, key or rect is null.
int IniWriteRect(const std::string& file, const char* section, const char* key, const RECT* rect);
int IniWriteStruct(const std::string& file, const char* section, const char* key, const void* buffer,
                   UINT size);

// Copies the source (null: empty) into the destination and returns the
// destination; the settings code keeps its file paths with it.
std::string& IniCopyString(std::string& destination, const char* source);
