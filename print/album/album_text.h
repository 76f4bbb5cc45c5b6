#pragma once
// A free text or the caption of an album page, and the pictures placed on a
// page.
//
// Plain C++; UI thread.

#include <cstdint>
#include <string>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"

// The longest text of a free text or caption, in bytes.
constexpr std::size_t kAlbumTextMaxBytes = 255;
// The longest picture path, in bytes.
constexpr std::size_t kAlbumPathMaxBytes = 259;

class CAlbumText {
 public:
  // Copies text, font, colour, rectangle, the three words and both flags;
  // the last word becomes 0.
  void CopyFrom(const CAlbumText& other);
  // The text cut to 255 bytes on a character boundary.
  void SetText(const std::string& value);

  std::string text;
  LOGFONT font{};
  // A COLORREF.
  std::int32_t color = 0;
  RECT rect{};
  std::int32_t words[3] = {0, 0, 0};
  std::int32_t selected = 0;
  std::int32_t marked = 0;
  std::int32_t last = 0;
};

// One picture placed on the page: a file and its rectangle (page
// coordinates). A new one is empty.
struct CAlbumPicture {
  std::string path;
  RECT rect{};
  int Scale(double factor, int axis);
};
