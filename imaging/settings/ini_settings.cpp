/*
 * Converts integers, flags, colours and rectangles to and from the text that the profile functions
 * store, and passes raw structs through to the struct form of those functions. Reads fetch the
 * text into a bounded buffer, split it at commas where needed and parse each piece; typed writes
 * format their text and end in IniWriteString. Nothing is cached here, so each call goes to the
 * profile functions with the file name it was given.
 */
#include "imaging/settings/ini_settings.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/win/profile.h"

namespace {

// atoi: optional blanks and sign, then decimal digits up to the first other
// character; wraps like a 32-bit number instead of overflowing.
int ParseDecimal(std::string_view text) {
  // Text without digits gives 0, "12abc" gives 12, and just one sign is accepted, so "--5" gives
  // 0.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // The sum is unsigned because signed overflow would be undefined; "4294967295" therefore comes
  // out as -1.
  DWORD value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10u + DWORD(text[i] - '0');
  return static_cast<int>(negative ? 0u - value : value);
}

// The text split at its commas (at most `pieces` pieces, the last one keeps
// any further commas); fewer pieces when the text has fewer commas.
std::vector<std::string_view> SplitAtCommas(std::string_view text, std::size_t pieces) {
  std::vector<std::string_view> out;
  // One place is kept for the remainder: "1,2,3,4" in three pieces gives "1", "2" and "3,4", and
  // ParseDecimal then reads the last as 3. The pieces are views into the caller's text, which must
  // outlive them.
  while (out.size() + 1 < pieces) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) break;
    out.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  out.push_back(text);
  return out;
}

std::string ReadText(const std::string& file, const char* section, const char* key, const char* fallback,
                     DWORD size) {
  // The size counts the terminating NUL, so 32 leaves room for 31 characters. The buffer starts
  // zero-filled, and the string ends at its first NUL.
  std::vector<char> buffer(size);
  GetPrivateProfileString(section, key, fallback, buffer.data(), size, file.c_str());
  return std::string(buffer.data());
}

std::string FormatColor(DWORD color) {
  char text[48];
  // The masks keep each number within 0 to 255 and drop the top byte, so the longest text is
  // "255,255,255".
  std::snprintf(text, sizeof text, "%d,%d,%d", static_cast<int>((color >> 16) & 0xFF),
                static_cast<int>((color >> 8) & 0xFF), static_cast<int>(color & 0xFF));
  return text;
}

}  // namespace

int IniReadInt(const std::string& file, const char* section, const char* key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, file.c_str()));
}

bool IniReadBool(const std::string& file, const char* section, const char* key, bool defaultValue) {
  return IniReadInt(file, section, key, defaultValue ? 1 : 0) != 0;
}

int IniReadString(const std::string& file, const char* section, const char* key, const char* defaultValue,
                  std::string& out) {
  char buffer[MAX_PATH];
  const DWORD n = GetPrivateProfileString(section, key, defaultValue, buffer, MAX_PATH, file.c_str());
  if (n > 0) {
    // The returned length sets the string's end; a length of 0 falls through to the default below.
    out.assign(buffer, n);
    return 1;
  }
  out = defaultValue ? defaultValue : "";
  return 0;
}

DWORD IniReadColor(const std::string& file, const char* section, const char* key, DWORD defaultColor) {
  const std::string text = ReadText(file, section, key, FormatColor(defaultColor).c_str(), 32);
  const auto parts = SplitAtCommas(text, 3);
  if (parts.size() < 3) return defaultColor;
  // The pieces are added without clamping: "1,2,3" gives 65536 + 512 + 3 = 66051, and "0,256,0"
  // gives 65536, the same as "1,0,0".
  return static_cast<DWORD>(ParseDecimal(parts[0])) * 65536u + static_cast<DWORD>(ParseDecimal(parts[1])) * 256u +
         static_cast<DWORD>(ParseDecimal(parts[2]));
}

int IniReadRect(const std::string& file, const char* section, const char* key, RECT* out) {
  if (!section || !key || !out) return 0;
  const std::string text = ReadText(file, section, key, "0,0,0,0", 255);
  const auto parts = SplitAtCommas(text, 4);
  // A short text such as "1,2,3" clears the whole rectangle instead of filling three sides. The
  // result is still 1, so callers can't tell this from a stored 0,0,0,0.
  if (parts.size() < 4) {
    *out = RECT{};
    return 1;
  }
  out->left = ParseDecimal(parts[0]);
  out->top = ParseDecimal(parts[1]);
  out->right = ParseDecimal(parts[2]);
  out->bottom = ParseDecimal(parts[3]);
  return 1;
}

int IniReadStruct(const std::string& file, const char* section, const char* key, void* buffer, UINT size) {
  return GetPrivateProfileStruct(section, key, buffer, size, file.c_str());
}

int IniWriteString(const std::string& file, const char* section, const char* key, const char* text) {
  return WritePrivateProfileString(section, key, text, file.c_str());
}

int IniWriteInt(const std::string& file, const char* section, const char* key, int value) {
  // The text is never null here, so this cannot delete the key by itself; a null key would still
  // delete the section.
  return IniWriteString(file, section, key, std::to_string(value).c_str());
}

int IniWriteBool(const std::string& file, const char* section, const char* key, bool value) {
  return IniWriteString(file, section, key, value ? "1" : "0");
}

int IniWriteColor(const std::string& file, const char* section, const char* key, DWORD color) {
  return IniWriteString(file, section, key, FormatColor(color).c_str());
}

int IniWriteRect(const std::string& file, const char* section, const char* key, const RECT* rect) {
  // Besides protecting the reads of rect, this stops a null key from reaching IniWriteString,
  // where it would delete the section.
  if (!section || !key || !rect) return 0;
  // Four 32-bit numbers of at most 11 characters, three commas and the NUL need 48 bytes.
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(rect->left), static_cast<int>(rect->top),
                static_cast<int>(rect->right), static_cast<int>(rect->bottom));
  return IniWriteString(file, section, key, text);
}

int IniWriteStruct(const std::string& file, const char* section, const char* key, const void* buffer,
                   UINT size) {
  return WritePrivateProfileStruct(section, key, buffer, size, file.c_str());
}

std::string& IniCopyString(std::string& destination, const char* source) {
  destination = source ? source : "";
  return destination;
}
