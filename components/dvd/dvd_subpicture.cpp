/*
 * Turns the bytes of a subpicture unit into pixel values and draws them over a picture.
 * DecodeDvdSubpicture first walks the whole chain of control sequences, gathering times, colours,
 * rectangle and data offsets in a local DvdSubpicture. Only then does DecodeSpuField fill the even
 * and the odd rows, since both need the final rectangle. BlendDvdSubpicture takes that result
 * later, resolves its colour numbers through the title's palette and writes the mix into the
 * caller's buffer. No state is kept between calls.
 */
#include "components/dvd/dvd_subpicture.h"

#include <algorithm>

namespace {

// Reads the run-length data of one field nibble by nibble within [start, end).
class SpuNibbleReader {
 public:
  // Positions count nibbles, so byte offsets are doubled, and the high nibble of a byte comes
  // first. The caller must keep `end` within the unit, as only `end` is checked on reading.
  SpuNibbleReader(std::span<const std::uint8_t> unit, std::size_t start, std::size_t end)
      : m_unit(unit), m_pos(start * 2), m_end(end * 2) {}
  bool AtEnd() const { return m_pos >= m_end; }
  int Next() {
    if (m_pos >= m_end) return -1;
    const std::uint8_t b = m_unit[m_pos / 2];
    const int v = (m_pos & 1) ? (b & 0x0F) : (b >> 4);
    ++m_pos;
    return v;
  }
  void AlignToByte() { m_pos = (m_pos + 1) & ~std::size_t{1}; }

 private:
  std::span<const std::uint8_t> m_unit;
  std::size_t m_pos;
  std::size_t m_end;
};

// Decodes the rows of one field (every second row from `firstRow`).
void DecodeSpuField(std::span<const std::uint8_t> unit, std::size_t start, std::size_t end, int firstRow,
                    DvdSubpicture* sp) {
  SpuNibbleReader reader(unit, start, end);
  for (int row = firstRow; row < sp->height; row += 2) {
    std::uint8_t* line = sp->pixels.data() + static_cast<std::size_t>(row) * sp->width;
    int x = 0;
    while (x < sp->width) {
      int code = reader.Next();
      // When the data runs out, the pixels not yet written keep the value 0 they were given before
      // decoding.
      if (code < 0) return;
      // A run's code is 4, 8, 12 or 16 bits: the leading zero nibbles say which.
      int nibbles = 1;
      // The limits are 0x4, 0x10 and 0x40 for one, two and three nibbles. Nibble 0xB stands alone:
      // run 2 of value 3. Nibbles 1 and 2 make 0x12: run 4 of value 2. Nibbles 0, 0, 0, 2 give run
      // 0 of value 2, which fills the row.
      while (code < (0x4 << (2 * (nibbles - 1))) && nibbles < 4) {
        const int n = reader.Next();
        if (n < 0) return;
        code = (code << 4) | n;
        ++nibbles;
      }
      const int value = code & 3;
      int run = code >> 2;
      if (run == 0) run = sp->width - x;  // to the end of the row
      // A run longer than the row is cut here, or it would write into the next row, which belongs
      // to the other field, or past the buffer.
      run = std::min(run, sp->width - x);
      std::fill_n(line + x, run, static_cast<std::uint8_t>(value));
      x += run;
    }
    // Each row's codes start on a whole byte, so an odd nibble left over is padding: position 5
    // becomes 6, while 6 stays.
    reader.AlignToByte();
    if (reader.AtEnd() && row + 2 < sp->height) return;
  }
}

int SpuClamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

// Works on a local result and moves it to `out` at the end, so a refused unit leaves the caller's
// subpicture as it was. The buffer may be longer than the unit's own size; the surplus is ignored.
bool DecodeDvdSubpicture(std::span<const std::uint8_t> unit, DvdSubpicture* out) {
  if (out == nullptr || unit.size() < 4) return false;
  const std::size_t size = (std::size_t{unit[0]} << 8) | unit[1];
  const std::size_t control = (std::size_t{unit[2]} << 8) | unit[3];
  if (size < 4 || size > unit.size() || control < 4 || control + 4 > size) return false;
  const std::span<const std::uint8_t> data = unit.first(size);

  // One result serves all sequences: a command in a later sequence replaces the value set by an
  // earlier one.
  DvdSubpicture sp;
  std::size_t fieldOffset[2] = {0, 0};
  bool haveRect = false;
  bool haveOffsets = false;
  std::size_t at = control;
  // Each sequence names the next; the last names itself. A chain that goes
  // back, or longer than the unit could hold, is damaged.
  for (int sequences = 0; sequences < 256; ++sequences) {
    if (at + 4 > size) return false;
    const int delay = (data[at] << 8) | data[at + 1];
    const std::size_t next = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    // The delay counts steps of 1024 ticks of the 90 kHz clock, so 88 becomes 88 * 1024 / 90 =
    // 1001 ms.
    const int delayMs = static_cast<int>(static_cast<long long>(delay) * 1024 / 90);
    std::size_t p = at + 4;
    bool ended = false;
    while (p < size && !ended) {
      const std::uint8_t command = data[p++];
      switch (command) {
        case 0x00:  // forced start
          sp.forced = true;
          sp.shown = true;
          sp.startMs = delayMs;
          break;
        case 0x01:
          sp.shown = true;
          sp.startMs = delayMs;
          break;
        case 0x02:
          sp.stopMs = delayMs;
          break;
        case 0x03:
        case 0x04: {
          if (p + 2 > size) return false;
          auto& target = command == 0x03 ? sp.colour : sp.alpha;
          // The nibbles run from pixel value 3 down to 0: bytes 0x12 0x30 give entries 1, 2, 3 and
          // 0 for values 3, 2, 1 and 0.
          target[3] = data[p] >> 4;
          target[2] = data[p] & 0x0F;
          target[1] = data[p + 1] >> 4;
          target[0] = data[p + 1] & 0x0F;
          p += 2;
          break;
        }
        case 0x05: {
          if (p + 6 > size) return false;
          // Each pair of 12-bit coordinates is packed in three bytes: 0x00 0x02 0xCF gives sx 0
          // and ex 0x2CF = 719. Both ends are inclusive, hence a width of 720.
          const int sx = (data[p] << 4) | (data[p + 1] >> 4);
          const int ex = ((data[p + 1] & 0x0F) << 8) | data[p + 2];
          const int sy = (data[p + 3] << 4) | (data[p + 4] >> 4);
          const int ey = ((data[p + 4] & 0x0F) << 8) | data[p + 5];
          if (ex < sx || ey < sy || ex >= kDvdSubpictureMaxWidth || ey >= kDvdSubpictureMaxHeight) return false;
          sp.x = sx;
          sp.y = sy;
          sp.width = ex - sx + 1;
          sp.height = ey - sy + 1;
          haveRect = true;
          p += 6;
          break;
        }
        case 0x06: {
          if (p + 4 > size) return false;
          fieldOffset[0] = (std::size_t{data[p]} << 8) | data[p + 1];
          fieldOffset[1] = (std::size_t{data[p + 2]} << 8) | data[p + 3];
          // The pixel data lies between the header and the control sequences.
          if (fieldOffset[0] < 4 || fieldOffset[1] < 4 || fieldOffset[0] >= control || fieldOffset[1] >= control)
            return false;
          haveOffsets = true;
          p += 4;
          break;
        }
        case 0x07: {  // colour and contrast changes within the area: skipped by their length
          if (p + 2 > size) return false;
          const std::size_t length = (std::size_t{data[p]} << 8) | data[p + 1];
          // The length includes its own two bytes, so p moves on from the length field itself, and
          // a value below 2 cannot be right.
          if (length < 2 || p + length > size) return false;
          p += length;
          break;
        }
        case 0xFF:
          ended = true;
          break;
        default:
          // The length of an unknown command is unknown too, so the commands after it could not be
          // found.
          return false;
      }
    }
    if (!ended) return false;
    if (next == at) break;
    if (next < at || next + 4 > size) return false;
    at = next;
  }

  // A unit without a start command is still accepted, but its pixels stay empty.
  if (sp.shown) {
    if (!haveRect || !haveOffsets) return false;
    sp.pixels.assign(static_cast<std::size_t>(sp.width) * sp.height, 0);
    // Each field's data ends where the next part of the unit begins.
    const std::size_t end0 = fieldOffset[1] > fieldOffset[0] ? fieldOffset[1] : control;
    const std::size_t end1 = fieldOffset[0] > fieldOffset[1] ? fieldOffset[0] : control;
    DecodeSpuField(data, fieldOffset[0], end0, 0, &sp);
    DecodeSpuField(data, fieldOffset[1], end1, 1, &sp);
  }
  *out = std::move(sp);
  return true;
}

// Expands video-range luma (16 to 235) to 0 to 255 and adds the colour differences, which are
// centred on 128. 0x00EB8080 has Y 235 and no colour, and gives 0xFFFFFFFF. Strong colours can
// leave the range, so each channel is clamped.
std::uint32_t DvdPaletteToBgra(std::uint32_t yCrCb) {
  const int y = static_cast<int>((yCrCb >> 16) & 0xFF);
  const int cr = static_cast<int>((yCrCb >> 8) & 0xFF) - 128;
  const int cb = static_cast<int>(yCrCb & 0xFF) - 128;
  const double yy = 1.164 * (y - 16);
  const int r = SpuClamp255(static_cast<int>(yy + 1.596 * cr + 0.5));
  const int g = SpuClamp255(static_cast<int>(yy - 0.813 * cr - 0.391 * cb + 0.5));
  const int b = SpuClamp255(static_cast<int>(yy + 2.018 * cb + 0.5));
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

void BlendDvdSubpicture(const DvdSubpicture& sp, const DvdPalette& palette, const DvdHighlight* highlight,
                        std::uint8_t* bgra, int width, int height, int pitch) {
  // A unit decoded without a start command may have a rectangle but no pixels; it is left out
  // here, before the rows are read.
  if (bgra == nullptr || sp.pixels.size() != static_cast<std::size_t>(sp.width) * sp.height) return;
  std::array<std::uint32_t, 4> colour{};
  std::array<std::uint32_t, 4> hlColour{};
  std::array<int, 4> hlAlpha{};
  for (int i = 0; i < 4; ++i) {
    colour[i] = DvdPaletteToBgra(palette[sp.colour[i] & 15]);
    if (highlight != nullptr) {
      // Pixel value i has its colour at bit 16 + 4i and its alpha at bit 4i. A palette of
      // 0x00E000F0 draws value 1 opaque in entry 14 and leaves the others transparent.
      hlColour[i] = DvdPaletteToBgra(palette[(highlight->palette >> (16 + 4 * i)) & 15]);
      hlAlpha[i] = static_cast<int>((highlight->palette >> (4 * i)) & 15);
    }
  }
  for (int row = 0; row < sp.height; ++row) {
    const int py = sp.y + row;
    if (py < 0 || py >= height) continue;
    std::uint8_t* line = bgra + static_cast<std::ptrdiff_t>(py) * pitch;
    const std::uint8_t* src = sp.pixels.data() + static_cast<std::size_t>(row) * sp.width;
    for (int col = 0; col < sp.width; ++col) {
      const int px = sp.x + col;
      if (px < 0 || px >= width) continue;
      const int v = src[col];
      std::uint32_t c = colour[v];
      int a = sp.alpha[v];
      // The rectangle includes its last column and row; the default ex and ey of -1 therefore
      // cover no pixel.
      if (highlight != nullptr && px >= highlight->sx && px <= highlight->ex && py >= highlight->sy &&
          py <= highlight->ey) {
        c = hlColour[v];
        a = hlAlpha[v];
      }
      if (a == 0) continue;
      std::uint8_t* d = line + static_cast<std::ptrdiff_t>(px) * 4;
      // Scales alpha from 0..15 to 0..255, so 15 replaces the picture entirely. Alpha 8 gives 136,
      // and a channel of 100 under a colour of 200 becomes (100 * 119 + 200 * 136) / 255 = 153.
      const int w = a * 255 / 15;
      d[0] = static_cast<std::uint8_t>((d[0] * (255 - w) + static_cast<int>(c & 0xFF) * w) / 255);
      d[1] = static_cast<std::uint8_t>((d[1] * (255 - w) + static_cast<int>((c >> 8) & 0xFF) * w) / 255);
      d[2] = static_cast<std::uint8_t>((d[2] * (255 - w) + static_cast<int>((c >> 16) & 0xFF) * w) / 255);
      d[3] = 0xFF;
    }
  }
}
