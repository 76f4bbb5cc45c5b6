#pragma once
// Writing skin packages: the byte layout that CWuiPackage reads (see
// wui_package.h), built from a tree of element descriptions. The skin
// packer writes the default skin with it; tests build packages with it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skin/package/wui_package.h"

class CImageBuffer;

// One record. Which fields count depends on the kind:
// - button: `pictures` holds up to 8 state pictures (missing or null ones
//   are written as empty blocks);
// - scroll bar: `orientation`, then `pictures` as 8 pairs (track i at 2i,
//   thumb i at 2i + 1; missing or null: empty blocks);
// - group: `orientation` (non-zero across), `stretch2`, `pictures[0]` the
//   background (missing or null: an empty block) and `children`;
// - rectangle: `value`.
struct WuiElementSpec {
  std::string name;
  std::int32_t kind = kWuiKindRect;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::int32_t stretch = -1;
  std::int32_t anchor = 0;
  std::int32_t value = 0;
  std::int32_t orientation = 0;
  std::int32_t stretch2 = -1;
  std::vector<std::shared_ptr<CImageBuffer>> pictures;
  std::vector<WuiElementSpec> children;
};

struct WuiPackageSpec {
  // Design width, design height and the two values kept after them.
  std::array<std::int32_t, 4> header{0, 0, 0, 0};
  std::vector<WuiElementSpec> records;
};

// The picture block of an image (16-, 24- or 32-bit; rows top row first,
// each rounded up to 4 bytes); the single value 4 for null.
// std::runtime_error for another depth or an image whose pixels cannot be
// read.
std::vector<std::uint8_t> EncodeWuiPicture(CImageBuffer* image);

// The whole file: magic, header and records. std::runtime_error when a name
// is longer than 31 characters, a position or size lies outside 0..65535, a
// picture cannot be encoded, a group is nested in a group, or a record would
// exceed the 32-bit length field.
std::vector<std::uint8_t> EncodeWuiPackage(const WuiPackageSpec& package);

// Encodes and writes the package; false with the reason in *error (when
// given) when it cannot be encoded or written.
bool WriteWuiPackage(const WuiPackageSpec& package, const std::string& path, std::string* error);
