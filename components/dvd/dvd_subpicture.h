#pragma once
// Decoding of a DVD subpicture unit (the run-length coded overlay of
// subtitles and menu buttons) and blending it onto a 32-bit picture.
//
// A unit is: its 16-bit size, the 16-bit offset of the first control
// sequence, the two fields' run-length data, then the chain of control
// sequences (delay, offset of the next one, commands up to 0xFF). Every
// offset, command length and rectangle is checked against the unit: a
// damaged unit is refused (false) rather than read past its end, and the
// pixel data of a field that ends early leaves the rest transparent.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct DvdSubpicture {
  int x = 0;  // display rectangle, inclusive of its first row and column
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height of 2-bit values (0..3)
  std::array<std::uint8_t, 4> colour{};  // palette entry (0..15) of each pixel value
  std::array<std::uint8_t, 4> alpha{};   // 0 transparent .. 15 opaque of each pixel value
  int startMs = 0;   // delay of the start-display sequence
  int stopMs = -1;   // delay of the stop-display sequence; -1 shown until replaced
  bool forced = false;
  bool shown = false;  // a start-display command was met
};

// The largest rectangle a unit may describe (a 720 x 576 picture with room
// for high-definition menus).
inline constexpr int kDvdSubpictureMaxWidth = 1920;
inline constexpr int kDvdSubpictureMaxHeight = 1080;

// Decodes one whole unit. False for a unit whose sizes, offsets, control
// sequences or rectangle do not hold together.
bool DecodeDvdSubpicture(std::span<const std::uint8_t> unit, DvdSubpicture* out);

// The palette of a title: 16 entries of 0x00YYCrCb as the IFO holds them.
using DvdPalette = std::array<std::uint32_t, 16>;

// Highlight of a menu button: the rectangle and its four colours and alphas
// packed as the navigation gives them (colours in bits 16-31, four bits
// each from pixel value 3 down to 0; alphas the same in bits 0-15).
struct DvdHighlight {
  int sx = 0, sy = 0, ex = -1, ey = -1;
  std::uint32_t palette = 0;
};

// Blends the subpicture onto a BGRA picture (`pitch` bytes a row); inside
// the highlight's rectangle its colours and alphas take the place of the
// unit's.
void BlendDvdSubpicture(const DvdSubpicture& sp, const DvdPalette& palette, const DvdHighlight* highlight,
                        std::uint8_t* bgra, int width, int height, int pitch);

// The BGRA colour of a palette entry (ITU-R BT.601).
std::uint32_t DvdPaletteToBgra(std::uint32_t yCrCb);
