#pragma once
// The icon of a document file: looked up by the file's MIME type in the
// desktop's icon themes (freedesktop icon theme folders under the XDG data
// folders: the type's own icon, then its generic icon), with a built-in
// page picture when no theme has one.

#include <cstdint>
#include <string>
#include <vector>

struct CIconPixels {
  int width = 0;
  int height = 0;
  // Top-down rows of blue, green, red, alpha bytes.
  std::vector<std::uint8_t> bgra;
};

// The MIME type of a document path by its extension ("" when unknown).
std::string DocumentMimeType(const std::string& path);

// The icon of the path's type at size x size. From a theme when one has it
// (true), else the built-in picture (false). `found` receives the file used.
bool LoadDocumentIcon(const std::string& path, int size, CIconPixels& icon, std::string* found = nullptr);

// The built-in picture: a white page with a folded corner and a grey edge.
CIconPixels MakeFallbackDocumentIcon(int size);
