#pragma once
// The .qmt menu template file: the template engine's own file of a DVD menu
// page, a list of named picture and text objects over a template size. The
// layout is described in README.md; every count and length is checked
// against the bytes that are left before it is used, and a file that does
// not hold exactly what it declares is refused whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The NUL-padded text at the start of every file.
inline constexpr char kQmtMagic[] = "Corvala menu template 1";
inline constexpr std::size_t kQmtMagicBytes = 32;
// Limits of the variable fields.
inline constexpr std::size_t kQmtMaxNameBytes = 127;
inline constexpr std::size_t kQmtMaxFontNameBytes = 31;

enum QmtObjectKind : std::uint8_t { kQmtPicture = 1, kQmtText = 2 };

struct QmtObject {
  std::string name;
  std::uint8_t kind = kQmtPicture;
  bool shown = true;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Picture: the PNG file's bytes.
  std::vector<std::uint8_t> png;
  // Text.
  std::string fontName;
  std::int32_t fontSize = 0;
  std::int32_t style = 0;     // 1 bold, 2 italic, 4 underline
  std::uint32_t color = 0;    // 0x00BBGGRR
  std::int32_t alignment = 0; // 1 right, 2 centre, else left
  std::int32_t anchorFlags = 0;
  std::int32_t anchorX = 0;
  std::int32_t anchorY = 0;
  std::string text;
};

struct QmtTemplate {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<QmtObject> objects;
};

// Parses a whole file. False, with a reason in `error`, for a wrong magic,
// a count or length that runs past the end, a name or font name over its
// limit, an unknown object kind or bytes left over; `out` is then
// unspecified. The PNG bytes are not decoded here.
bool ParseQmt(std::span<const std::uint8_t> bytes, QmtTemplate& out, std::string& error);

// The file's bytes. False (and `error`) when a field does not fit its width
// or limit: a name over 127 bytes, a font name over 31, a text over 65,535,
// a picture over 4 GiB, an unknown kind.
bool SerializeQmt(const QmtTemplate& qmt, std::vector<std::uint8_t>& out, std::string& error);

// File forms of the two above.
bool ReadQmtFile(const std::string& path, QmtTemplate& out, std::string& error);
bool WriteQmtFile(const std::string& path, const QmtTemplate& qmt, std::string& error);
