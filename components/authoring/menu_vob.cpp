/*
 * Builds the bytes of a DVD menu page: button commands, the highlight table, and the page's
 * program stream with a subpicture put in. WriteMenuPageVob draws the button edges, has
 * CSubpictureBuilder pack them, places those packs behind the still's first pack and moves the
 * later clocks on. The subpicture is transparent by itself; the colours and areas from
 * MenuHighlight make it visible, so both need the same button list.
 */
#include "components/authoring/menu_vob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "dvdformat/packs/dvd_packs.h"
#include "dvdformat/streams/ps_fields.h"
#include "dvdformat/streams/subpicture_builder.h"

namespace {

constexpr std::size_t kPack = 2048;
constexpr int kMaxButtons = 36;
// Outline thickness in pixels, counted inwards from the button's edge.
constexpr int kOutline = 3;

// The first video time stamp of the stream (90 kHz); -1 when none.
std::int64_t FirstVideoPts(const std::vector<std::uint8_t>& stream) {
  for (std::size_t at = 0; at + kPack <= stream.size(); at += kPack) {
    const std::uint8_t* p = stream.data() + at;
    // A pack header is 14 bytes plus the stuffing counted in the low three bits of its last byte.
    std::size_t pos = 14 + (p[13] & 7u);
    // The 14 bytes asked for cover the packet header and a five-byte time stamp at offset 9, so
    // the read stays inside the pack.
    while (pos + 14 <= kPack && p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 1) {
      const std::size_t length = (std::size_t{p[pos + 4]} << 8) | p[pos + 5];
      // 0xE0 is the first video stream, and the top bit of byte 7 says that a PTS is present.
      if (p[pos + 3] == 0xE0 && (p[pos + 7] & 0x80) != 0) {
        std::uint64_t pts = 0;
        PsReadTimeStamp(p + pos + 9, &pts);
        return static_cast<std::int64_t>(pts);
      }
      pos += 6 + length;
    }
  }
  return -1;
}

}  // namespace

// The PGC number is big-endian in the last two bytes: 300 is stored as 0x01 0x2C.
std::array<std::uint8_t, 8> DvdLinkPgc(int pgc) {
  return {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(pgc >> 8), static_cast<std::uint8_t>(pgc)};
}
std::array<std::uint8_t, 8> DvdSetG1(int value) {
  return {0x71, 0x00, 0x00, 0x01, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value), 0x00, 0x00};
}
std::array<std::uint8_t, 8> DvdJumpTitle(int title) {
  return {0x30, 0x02, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(title), 0x00, 0x00};
}
std::array<std::uint8_t, 8> DvdJumpManagerMenu(int pgc) {
  return {0x30, 0x06, 0x00, static_cast<std::uint8_t>(pgc), 0x00, 0xC0, 0x00, 0x00};
}

std::vector<std::uint8_t> MenuHighlight(const std::vector<SMenuVobButton>& buttons) {
  // Fixed size whatever the button count: 22 general bytes, 24 for three colour groups and 36 * 18
  // for buttons, 694 in all. Unused entries stay zero.
  std::vector<std::uint8_t> h(22 + 24 + kMaxButtons * 18, 0);
  // Buttons past the 36th are dropped.
  const int n = std::min<int>(static_cast<int>(buttons.size()), kMaxButtons);
  h[1] = 0x01;  // new highlight information
  std::memset(h.data() + 6, 0xFF, 8);  // shown until the end, no selection end
  h[14] = 0x10;  // one button group, 4:3
  h[17] = static_cast<std::uint8_t>(n);
  h[18] = static_cast<std::uint8_t>(n);  // every button selectable by number
  // Group 1: the outline (pattern pixels) in palette entry 0 when selected,
  // 1 when activated, fully opaque; the rest transparent.
  const std::uint8_t colours[8] = {0x00, 0x00, 0x00, 0xF0, 0x00, 0x10, 0x00, 0xF0};
  std::memcpy(h.data() + 22, colours, sizeof colours);
  for (int k = 0; k < n; ++k) {
    const SMenuVobButton& button = buttons[static_cast<std::size_t>(k)];
    std::uint8_t* b = h.data() + 46 + 18 * k;
    // Coordinates have ten bits; clamping keeps a larger value from spilling into the neighbouring
    // fields.
    const int x0 = std::clamp(button.left, 0, 1023), x1 = std::clamp(button.right, 0, 1023);
    const int y0 = std::clamp(button.top, 0, 1023), y1 = std::clamp(button.bottom, 0, 1023);
    // The top two bits choose colour group 1, then both x values follow bit by bit: 100 and 300
    // give 0x46, 0x41, 0x2C.
    b[0] = static_cast<std::uint8_t>(1 << 6 | x0 >> 4);
    b[1] = static_cast<std::uint8_t>((x0 & 0x0F) << 4 | x1 >> 8);
    b[2] = static_cast<std::uint8_t>(x1);
    b[3] = static_cast<std::uint8_t>(y0 >> 4);
    b[4] = static_cast<std::uint8_t>((y0 & 0x0F) << 4 | y1 >> 8);
    b[5] = static_cast<std::uint8_t>(y1);
    b[6] = static_cast<std::uint8_t>(button.up & 0x3F);
    b[7] = static_cast<std::uint8_t>(button.down & 0x3F);
    b[8] = static_cast<std::uint8_t>(button.leftNeighbour & 0x3F);
    b[9] = static_cast<std::uint8_t>(button.rightNeighbour & 0x3F);
    std::memcpy(b + 10, button.command.data(), 8);
  }
  return h;
}

bool WriteMenuPageVob(const std::string& stillPath, const std::string& outPath,
                      const std::vector<SMenuVobButton>& buttons, int height, bool ntsc, std::string* error) {
  std::vector<std::uint8_t> stream;
  {
    std::ifstream in(stillPath, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A file that did not open leaves the stream empty and ends here too. The code below relies on
  // whole packs with a NAV pack in front.
  if (stream.empty() || stream.size() % kPack != 0 || !StartsVobu(stream.data())) {
    *error = "the menu still " + stillPath + " is not a DVD program stream";
    return false;
  }
  const std::int64_t start = FirstVideoPts(stream);
  if (start < 0) {
    *error = "the menu still " + stillPath + " has no picture";
    return false;
  }
  // The outlines as a top-down picture of two colours: black where nothing
  // is (the first pixel, so code 0) and white on the buttons' edges.
  const std::size_t width = 720, rows = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> pixels(width * rows * 3, 0);
  const auto set = [&](int x, int y) {
    // Clips to the page and keeps the corner pixel black: a button starting there would otherwise
    // make white the first colour, and with it code 0.
    if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= height || (x == 0 && y == 0)) return;
    std::memset(pixels.data() + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3, 0xFF, 3);
  };
  for (const SMenuVobButton& b : buttons) {
    // Each pass lies one pixel further in: left 10 and right 50 colour columns 10 to 12 and 48 to
    // 50.
    for (int t = 0; t < kOutline; ++t) {
      for (int x = b.left; x <= b.right; ++x) {
        set(x, b.top + t);
        set(x, b.bottom - t);
      }
      for (int y = b.top; y <= b.bottom; ++y) {
        set(b.left + t, y);
        set(b.right - t, y);
      }
    }
  }
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = static_cast<LONG>(width);
  // Negative height marks the rows as top-down.
  header.biHeight = -static_cast<LONG>(height);
  header.biPlanes = 1;
  header.biBitCount = 24;
  CSubpictureBuilder builder;
  builder.tvSystem = ntsc ? 0 : 1;
  // Pattern pixels in palette entry 1, nothing visible until highlighted.
  const int packs = builder.BuildUnit(nullptr, &header, pixels.data(), 0x00100000u, 0, 0, true, 0);
  // The clock steps of one pack at the stream's mux rate.
  const std::uint8_t* nav = stream.data();
  // 22 bits in units of 50 bytes a second; the two low bits of byte 12 are markers.
  const std::uint32_t muxRate = (std::uint32_t{nav[10]} << 14) | (std::uint32_t{nav[11]} << 6) | (nav[12] >> 2);
  // 90 kHz ticks for 2048 bytes, rounded up so that packs never come faster than the mux rate: at
  // 25200 it is 146.3, so 147, which is also the value used when the rate is zero.
  const std::uint64_t step = muxRate > 0 ? (kPack * 90000 + muxRate * 50 - 1) / (std::uint64_t{muxRate} * 50) : 147;
  std::uint64_t navScr = 0;
  std::uint32_t extension = 0;
  PsReadScr(nav + 4, &navScr, &extension);

  std::vector<std::uint8_t> out(stream.size() + static_cast<std::size_t>(packs) * kPack, 0);
  std::memcpy(out.data(), nav, kPack);
  int written = 0;
  for (int k = 0; k < packs; ++k) {
    std::uint8_t* spu = out.data() + static_cast<std::size_t>(k + 1) * kPack;
    // Borrows the NAV pack's header for its mux rate; the clock in it is replaced below.
    std::memcpy(spu, nav, 14);
    spu[13] = 0xF8;  // no stuffing
    // Converts 90 kHz to 100 ns units: 90000 becomes 10000000. If the builder stops early, only
    // the packs counted in `written` are kept.
    if (!builder.NextPack(spu, start * 1000 / 9)) break;
    if ((spu[21] & 0x80) != 0) {
      // That conversion rounds down, so the exact video time stamp is written back. The 0x2 prefix
      // marks a PTS without a DTS.
      PsWriteTimeStamp(spu + 23, static_cast<std::uint64_t>(start));
      spu[23] = static_cast<std::uint8_t>((spu[23] & 0x0F) | 0x20);
    }
    PsWriteScr(spu + 4, navScr + step * static_cast<std::uint64_t>(k + 1), 0);
    ++written;
  }
  out.resize(stream.size() + static_cast<std::size_t>(written) * kPack);
  // Every later pack moves by the time of the packs put in: two at 147 ticks are 294. Only the
  // pack clocks change, not the time stamps inside.
  const std::uint64_t shift = step * static_cast<std::uint64_t>(written);
  for (std::size_t at = kPack; at < stream.size(); at += kPack) {
    std::uint8_t* p = out.data() + at + static_cast<std::size_t>(written) * kPack;
    std::memcpy(p, stream.data() + at, kPack);
    std::uint64_t base = 0;
    std::uint32_t ext = 0;
    PsReadScr(p + 4, &base, &ext);
    PsWriteScr(p + 4, base + shift, ext);
  }
  std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // Closing flushes the buffer, so a late write error is seen by the test below.
  file.close();
  if (!file) {
    *error = "cannot write " + outPath;
    return false;
  }
  return true;
}
