#pragma once
// COctreeQuantizer: reduces the colours of a 24- or 32-bit image to a
// palette of at most 256 entries with an octree, and maps each pixel to the
// palette entry nearest to it by a weighted distance.
//
// Building: every pixel (red, green, blue) descends from the root; at level
// d (0 to 7) the child index is (bit 7 - d of red) * 4 + (bit 7 - d of green)
// * 2 + (bit 7 - d of blue). Nodes at level 8 are leaves holding a pixel
// count and colour sums. Whenever there are more than 256 leaves, the most
// recently created node of the deepest level (7 down to 0) that still has
// children folds them into itself and becomes a leaf.
//
// Palette: the leaves in depth-first order (children by index), each entry
// the leaf's mean colour (integer division); entries past the last leaf are
// black. Mapping: the entry with the least 3 dR^2 + 4 dG^2 + 2 dB^2 over all
// 256 entries, the first of equal distance winning.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/win/types.h"

class CBaseImage;
class CImageBuffer;

class COctreeQuantizer {
 public:
  static constexpr int kLeafLevel = 8;
  static constexpr int kMaxColours = 256;

  COctreeQuantizer();
  ~COctreeQuantizer();
  COctreeQuantizer(const COctreeQuantizer&) = delete;
  COctreeQuantizer& operator=(const COctreeQuantizer&) = delete;

  // Empties the tree and the palette.
  void Reset();
  // Adds one pixel, folding nodes until there are at most 256 leaves.
  void AddColour(BYTE red, BYTE green, BYTE blue);
  int GetLeafCount() const { return m_leafCount; }

  // Fills the palette from the leaves; the number of entries made.
  int BuildPalette();
  // 256 entries of red, green, blue.
  const std::array<BYTE, 768>& GetPalette() const { return m_palette; }
  // The index of the nearest palette entry.
  BYTE MapColour(BYTE red, BYTE green, BYTE blue);

  // Quantises a 24- or 32-bit image: adds every pixel (rows top to bottom,
  // each left to right), builds the palette and writes every pixel's index
  // into `indices`, an 8-bit image of the same size, whose palette (when it
  // has one) receives the entries as blue, green, red, 0. False when the
  // depths or sizes do not fit or a lock gives nothing.
  bool Quantize(CBaseImage& source, CImageBuffer& indices);

 private:
  struct Node;
  void FoldOne();

  std::unique_ptr<Node> m_root;
  int m_leafCount = 0;
  // Heads of the lists of nodes that still have children, per level.
  std::array<Node*, kLeafLevel> m_reducible{};
  std::array<BYTE, 768> m_palette{};

  // Mapping results by colour (a direct-mapped table, cleared when the
  // palette is built): key = colour + 1, 0 for an empty slot.
  static constexpr int kCacheSlots = 4096;
  std::array<std::uint32_t, kCacheSlots> m_cacheKeys{};
  std::array<BYTE, kCacheSlots> m_cacheIndices{};
};
