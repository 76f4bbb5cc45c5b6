// The album's edge templates as the edge renderer reads them: the input
// gives the records of the "Edge" set (kind and amount of any value), the
// colour and mask pictures of each template (any size up to 48 x 48, 8, 24
// or 32 bits, or missing) and then a few frames to draw: the edge style,
// the frame rectangle (also empty, inverted or partly outside), the
// photo's size, the colour, crop and turn, and the target's depth. The
// renderer must stay inside its pictures (the sanitizers watch) and leave
// the target's size and depth as they were.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "print/album/frame_edge_renderer.h"

namespace {

class EdgeFuzzInput {
 public:
  EdgeFuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::int32_t Int() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  // A coordinate around a 64 x 48 target: mostly inside, now and then far out.
  std::int32_t Coordinate() {
    const std::uint8_t b = Byte();
    return (b & 0x80) != 0 ? static_cast<std::int32_t>(b & 0x7F) * 5 - 300 : static_cast<std::int32_t>(b) - 16;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

struct EdgeFuzzPicture {
  int width = 0;  // 0: missing
  int height = 0;
  int depth = 32;
  std::vector<std::uint8_t> pixels;
};

class FuzzEdgeSource : public IEdgeTemplateSource {
 public:
  std::vector<EdgeRecord> records;
  std::vector<EdgeFuzzPicture> colors;
  std::vector<EdgeFuzzPicture> masks;

  std::vector<EdgeRecord> LoadRecords() override { return records; }
  std::unique_ptr<CBaseImage> LoadPicture(int n, bool mask) override {
    const std::vector<EdgeFuzzPicture>& set = mask ? masks : colors;
    if (n < 0 || static_cast<std::size_t>(n) >= set.size() || set[static_cast<std::size_t>(n)].width == 0)
      return nullptr;
    const EdgeFuzzPicture& p = set[static_cast<std::size_t>(n)];
    auto image = std::make_unique<CImageBuffer>(p.width, p.height, p.depth);
    const int rowBytes = p.width * p.depth / 8;
    std::size_t from = 0;
    for (int y = 0; y < p.height; ++y) {
      BYTE* row = image->GetBits() + static_cast<std::ptrdiff_t>(y) * image->GetPitch();
      for (int x = 0; x < rowBytes; ++x) row[x] = p.pixels.empty() ? 0 : p.pixels[from++ % p.pixels.size()];
    }
    return image;
  }
};

EdgeFuzzPicture ReadEdgeFuzzPicture(EdgeFuzzInput& in) {
  EdgeFuzzPicture p;
  const std::uint8_t shape = in.Byte();
  if (shape == 0) return p;
  const int depths[] = {8, 24, 32, 32};
  p.depth = depths[shape & 3];
  p.width = 1 + in.Byte() % 48;
  p.height = 1 + in.Byte() % 48;
  const std::size_t count = in.Byte() % 64;
  for (std::size_t i = 0; i < count; ++i) p.pixels.push_back(in.Byte());
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EdgeFuzzInput in(data, size);
  auto source = std::make_unique<FuzzEdgeSource>();
  const int templates = in.Byte() % 5;
  for (int i = 0; i < templates; ++i) {
    EdgeRecord record;
    const std::uint8_t kind = in.Byte();
    record.kind = kind < 0x40 ? 0 : kind < 0x80 ? 512 : kind < 0xC0 ? static_cast<std::int32_t>(kind) : in.Int();
    record.amount = (kind & 1) != 0 ? in.Int() : static_cast<std::int32_t>(in.Byte());
    record.name = "edge" + std::to_string(i);
    source->records.push_back(record);
    source->colors.push_back(ReadEdgeFuzzPicture(in));
    source->masks.push_back(ReadEdgeFuzzPicture(in));
  }
  CFrameEdgeRenderer renderer(std::move(source));
  const int depth = (in.Byte() & 1) != 0 ? 24 : 32;
  CImageBuffer target(64, 48, depth);
  target.Clear();
  for (int draw = 0; draw < 4 && !in.Empty(); ++draw) {
    const std::uint8_t form = in.Byte();
    const std::int32_t styles[] = {0x100, 0x400, 0x800, 0};
    const std::int32_t style = styles[form & 3] | (form >> 5) | ((form & 0x10) != 0 ? in.Int() & 0xFF00 : 0);
    RECT frame{in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()};
    CImageBuffer photo(1 + in.Byte() % 40, 1 + in.Byte() % 40, depth);
    photo.Clear();
    renderer.DrawFramedPhoto(style, target, frame, photo, in.Int(), (form & 4) != 0, (form & 8) != 0);
    if (target.GetWidth() != 64 || target.GetHeight() != 48 || target.GetBitsPerPixel() != depth) std::abort();
  }
  return 0;
}
