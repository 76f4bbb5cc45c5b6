/*
 * Reduces a true-colour picture to at most 256 colours in two passes over its pixels. Quantize
 * resets the state, feeds each pixel to AddColour, which grows the tree and calls FoldOne when
 * there are too many leaves, then has BuildPalette average the leaves and MapColour find an index
 * for each pixel. The tree is owned from m_root downwards, while the m_reducible lists only point
 * into it. MapColour gives useful answers only after BuildPalette, whose palette it searches.
 */
#include "imaging/codecs/octree_quantizer.h"

#include <limits>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"

// Counts and sums are 64-bit so that a picture of any size cannot overflow
// them.
struct COctreeQuantizer::Node {
  bool leaf = false;
  // Count and sums stay 0 while the node has children, since pixels are added at leaves only;
  // FoldOne fills them from the children.
  std::uint64_t pixelCount = 0;
  std::uint64_t redSum = 0;
  std::uint64_t greenSum = 0;
  std::uint64_t blueSum = 0;
  std::array<std::unique_ptr<Node>, 8> children;
  // Link of the level's m_reducible list; it owns nothing, as the parent's children array does.
  Node* nextReducible = nullptr;
};

COctreeQuantizer::COctreeQuantizer() { Reset(); }

// Defined here because destroying the unique_ptr needs the complete Node.
COctreeQuantizer::~COctreeQuantizer() = default;

void COctreeQuantizer::Reset() {
  m_reducible.fill(nullptr);
  m_root = std::make_unique<Node>();
  m_root->nextReducible = nullptr;
  // The root is listed by hand, since AddColour lists only the children it creates.
  m_reducible[0] = m_root.get();
  m_leafCount = 0;
  m_palette.fill(0);
  m_cacheKeys.fill(0);
}

void COctreeQuantizer::AddColour(BYTE red, BYTE green, BYTE blue) {
  Node* node = m_root.get();
  for (int level = 0; !node->leaf; ++level) {
    const int shift = 7 - level;
    // For (200, 100, 50) the top bits 1, 0, 0 give child 4 at level 0, and the next bits 1, 1, 0
    // give child 6 at level 1.
    const int index = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
    std::unique_ptr<Node>& child = node->children[static_cast<std::size_t>(index)];
    if (!child) {
      child = std::make_unique<Node>();
      const int childLevel = level + 1;
      if (childLevel == kLeafLevel) {
        child->leaf = true;
        ++m_leafCount;
      } else {
        // Pushing at the head makes FoldOne take the newest node of a level first.
        child->nextReducible = m_reducible[static_cast<std::size_t>(childLevel)];
        m_reducible[static_cast<std::size_t>(childLevel)] = child.get();
      }
    }
    node = child.get();
  }
  node->pixelCount += 1;
  node->redSum += red;
  node->greenSum += green;
  node->blueSum += blue;
  while (m_leafCount > kMaxColours) FoldOne();
}

// Every node with children is on its level's list, so at the deepest non-empty level all the
// children are leaves and can be dropped once their sums are added.
void COctreeQuantizer::FoldOne() {
  int level = kLeafLevel - 1;
  while (level > 0 && !m_reducible[static_cast<std::size_t>(level)]) --level;
  Node* node = m_reducible[static_cast<std::size_t>(level)];
  if (!node) return;
  m_reducible[static_cast<std::size_t>(level)] = node->nextReducible;
  node->nextReducible = nullptr;
  int folded = 0;
  for (auto& child : node->children) {
    if (!child) continue;
    node->pixelCount += child->pixelCount;
    node->redSum += child->redSum;
    node->greenSum += child->greenSum;
    node->blueSum += child->blueSum;
    child.reset();
    ++folded;
  }
  node->leaf = true;
  // Five children turned into one leaf change the count by -4; an only child changes it by 0,
  // which is why AddColour folds in a loop.
  m_leafCount += 1 - folded;
}

int COctreeQuantizer::BuildPalette() {
  m_palette.fill(0);
  m_cacheKeys.fill(0);
  int entries = 0;
  // Depth-first, children in index order; the tree is at most 9 levels deep.
  struct Walker {
    std::array<BYTE, 768>& palette;
    int& entries;
    void Visit(const Node* node) {
      if (!node) return;
      if (node->leaf) {
        if (entries < kMaxColours && node->pixelCount != 0) {
          BYTE* p = palette.data() + entries * 3;
          p[0] = static_cast<BYTE>(node->redSum / node->pixelCount);
          p[1] = static_cast<BYTE>(node->greenSum / node->pixelCount);
          p[2] = static_cast<BYTE>(node->blueSum / node->pixelCount);
          ++entries;
        }
        return;
      }
      for (const auto& child : node->children) Visit(child.get());
    }
  };
  Walker{m_palette, entries}.Visit(m_root.get());
  return entries;
}

BYTE COctreeQuantizer::MapColour(BYTE red, BYTE green, BYTE blue) {
  const std::uint32_t colour = (static_cast<std::uint32_t>(red) << 16) | (green << 8) | blue;
  // The product wraps at 32 bits and its top 12 bits pick the slot: colour 1 gives slot 2531.
  // Colours sharing a slot replace each other, and the full key tells them apart.
  const std::size_t slot = ((colour * 2654435761u) >> 20) & (kCacheSlots - 1);
  if (m_cacheKeys[slot] == colour + 1) return m_cacheIndices[slot];

  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  // Unused entries take part as black, so a very dark pixel may get an index past the last leaf.
  for (int i = 0; i < kMaxColours; ++i) {
    const BYTE* p = m_palette.data() + i * 3;
    const int dr = red - p[0];
    const int dg = green - p[1];
    const int db = blue - p[2];
    const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  m_cacheKeys[slot] = colour + 1;
  m_cacheIndices[slot] = static_cast<BYTE>(best);
  return static_cast<BYTE>(best);
}

bool COctreeQuantizer::Quantize(CBaseImage& source, CImageBuffer& indices) {
  const int depth = source.GetBitsPerPixel();
  if ((depth != 24 && depth != 32) || source.IsYuvFormat()) return false;
  if (indices.GetBitsPerPixel() != 8 || indices.GetWidth() != source.GetWidth() ||
      indices.GetHeight() != source.GetHeight()) {
    return false;
  }
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const int bytes = depth / 8;
  // Refusals above leave an earlier palette intact; from here on it is gone, even if a lock fails.
  Reset();
  CImageLock srcLock(source);
  CImageLock dstLock(indices);
  if (!srcLock || !dstLock) return false;

  for (int y = 0; y < height; ++y) {
    const BYTE* p = srcLock.Bits() + static_cast<std::int64_t>(y) * source.GetPitch();
    // Pixels are stored blue, green, red, hence the reversed order; a fourth byte is ignored.
    for (int x = 0; x < width; ++x, p += bytes) AddColour(p[2], p[1], p[0]);
  }
  BuildPalette();
  for (int y = 0; y < height; ++y) {
    const BYTE* p = srcLock.Bits() + static_cast<std::int64_t>(y) * source.GetPitch();
    BYTE* out = dstLock.Bits() + static_cast<std::int64_t>(y) * indices.GetPitch();
    for (int x = 0; x < width; ++x, p += bytes) out[x] = MapColour(p[2], p[1], p[0]);
  }
  if (BYTE* palette = indices.GetPalette()) {
    for (int i = 0; i < kMaxColours; ++i) {
      palette[i * 4 + 0] = m_palette[static_cast<std::size_t>(i) * 3 + 2];
      palette[i * 4 + 1] = m_palette[static_cast<std::size_t>(i) * 3 + 1];
      palette[i * 4 + 2] = m_palette[static_cast<std::size_t>(i) * 3 + 0];
      palette[i * 4 + 3] = 0;
    }
  }
  return true;
}
