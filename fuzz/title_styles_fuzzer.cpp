// Titles from the input, as a storyboard file would hand them over: the
// style (also numbers the renderer refuses), the lines and the sizes of
// their masks, the font size, the frame's size and depth, and a run of
// (time, duration) pairs drawn through CTitleRenderer::DrawOnFrame with a
// text engine whose masks are solid boxes. The frame is a view inside a
// larger parent: no byte of the parent outside the frame's rows (as far as
// a row is rounded to 4 bytes) may change.
//
// Input: [0] style; [1] bits 0-3 line count, bit 4 depth 24 or 32, bits 5-7
// frames - 1; [2..3] frame width - 1 (mod 1024); [4..5] frame height - 1
// (mod 768); [6] font size; then four bytes a line (mask width mod 4096,
// height mod 1024, little-endian 16 bits each); then eight bytes a frame
// (time and duration, little-endian 32 bits each, any value).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_view.h"
#include "playback/titles/title_renderer.h"

namespace {

class CFuzzTitleRasterizer : public ITitleTextRasterizer {
 public:
  std::vector<std::pair<int, int>> boxes;

  bool MeasureLine(const std::string& text, const TitleTextFormat&, const TitleLayoutBox&, float* width,
                   float* height) override {
    const std::size_t index = static_cast<std::size_t>(std::atoi(text.c_str() + 1));
    if (index >= boxes.size()) return false;
    *width = static_cast<float>(boxes[index].first);
    *height = static_cast<float>(boxes[index].second);
    return true;
  }
  bool DrawLine(const std::string&, const TitleTextFormat&, const TitleLayoutBox&, CImageBuffer& mask) override {
    FillImageRect(mask, 0, 0, mask.GetWidth(), mask.GetHeight(), 0x0000FF);
    return true;
  }
};

struct FuzzTitleReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  std::uint32_t Take(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint32_t b = pos < size ? data[pos] : 0;
      ++pos;
      value |= b << (8 * i);
    }
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  FuzzTitleReader in{data, size};
  const int style = static_cast<int>(in.Take(1)) - 2;
  const std::uint32_t flags = in.Take(1);
  const int lines = static_cast<int>(flags & 15);
  const int bits = (flags & 16) != 0 ? 32 : 24;
  const int frames = static_cast<int>(flags >> 5) + 1;
  const int w = static_cast<int>(in.Take(2) % 1024) + 1;
  const int h = static_cast<int>(in.Take(2) % 768) + 1;
  const float fontSize = static_cast<float>(in.Take(1));

  auto engine = std::make_shared<CFuzzTitleRasterizer>();
  CTitleRenderer renderer;
  renderer.SetRasterizer(engine);
  renderer.SetStyle(style);
  renderer.SetFontSize(fontSize);
  renderer.SetTextColor(0xFFFFFF);
  for (int i = 0; i < lines; ++i) {
    const int mw = static_cast<int>(in.Take(2) % 4096);
    const int mh = static_cast<int>(in.Take(2) % 1024);
    engine->boxes.emplace_back(mw, mh);
    if (mw == 0 && mh == 0) continue;  // an empty line, as the title editor leaves one
    renderer.SetTextLine(("L" + std::to_string(i)).c_str(), i);
  }

  // The frame is a view one row down and four pixels in from the left of a
  // parent that is larger on every side.
  CImageBuffer parent(w + 8, h + 2, bits);
  if (parent.GetBits() == nullptr) return 0;
  for (std::int64_t i = 0; i < parent.GetImageSize(); ++i) parent.GetBits()[i] = static_cast<std::uint8_t>(i * 37);
  const std::vector<std::uint8_t> before(parent.GetBits(), parent.GetBits() + parent.GetImageSize());
  const RECT rect{4, 1, 4 + w, 1 + h};
  CImageView frame(parent, &rect);
  for (int f = 0; f < frames; ++f) {
    const int t = static_cast<int>(in.Take(4));
    const int d = static_cast<int>(in.Take(4));
    renderer.DrawOnFrame(frame, t, d);
  }
  const std::int64_t bpp = bits / 8;
  const std::int64_t firstByte = 4 * bpp;
  const std::int64_t rowEnd = firstByte + RoundUp4(w * bpp);
  for (int y = 0; y < parent.GetHeight(); ++y) {
    const bool inside = y >= 1 && y <= h;
    for (std::int64_t x = 0; x < parent.GetRowBytes(); ++x) {
      if (inside && x >= firstByte && x < rowEnd) continue;
      const std::int64_t i = parent.GetPitch() * y + x;
      if (parent.GetBits()[i] != before[static_cast<std::size_t>(i)]) std::abort();
    }
  }
  return 0;
}
