// Draws the character glyphs of the teletext fonts once, for
// glyph_rows.cpp: every character any of the eight sets uses, in DejaVu Sans
// Mono Bold at 10 pixels (stretched to 130 %), without smoothing, in a
// 10 x 12 cell with the baseline under row 8. Capital letters with marks
// above get their marks redrawn in rows 0-1, where the font's own do not
// fit, and the up arrow and the lira sign are drawn by hand.
//
// Not part of the build's default targets: `ninja -C build ttx_glyph_drawer`
// and `QT_QPA_PLATFORM=offscreen build/tools/ttx_glyph_drawer SHEET.png`
// print the table rows for glyph_rows.cpp and write a magnified sheet of
// the glyphs to look at. The fonts are made from the kept rows, so builds
// do not depend on the installed fonts.

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "tools/ttx_font_maker/character_sets.h"

namespace {

using Rows = std::array<std::uint16_t, 12>;

// Marks above capitals, rows 0 and 1 (bit 9 the leftmost pixel).
constexpr std::uint16_t kDiaeresis[2] = {0x06C, 0x000};
constexpr std::uint16_t kAcute[2] = {0x00C, 0x018};
constexpr std::uint16_t kCircumflex[2] = {0x038, 0x044};
constexpr std::uint16_t kBreve[2] = {0x044, 0x038};
constexpr std::uint16_t kDot[2] = {0x030, 0x000};
// Over the narrow I.
constexpr std::uint16_t kAcuteOverI[2] = {0x018, 0x030};

const std::map<std::uint32_t, const std::uint16_t*> kMarks = {
    {0x00C4, kDiaeresis}, {0x00D6, kDiaeresis}, {0x00DC, kDiaeresis}, {0x00C9, kAcute},
    {0x00C2, kCircumflex}, {0x0102, kBreve},     {0x011E, kBreve},     {0x00CD, kAcuteOverI},
    {0x0130, kDot},
};

const std::map<std::uint32_t, Rows> kByHand = {
    {0x2191, {0x000, 0x000, 0x030, 0x078, 0x0FC, 0x030, 0x030, 0x030, 0x030, 0x000, 0x000, 0x000}},
    {0x20BA, {0x000, 0x000, 0x3FC, 0x0CC, 0x0CC, 0x0CC, 0x0CC, 0x0CC, 0x0CF, 0x000, 0x000, 0x000}},
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  std::set<std::uint32_t> characters;
  for (int set = 0; set < 8; ++set) {
    for (int code = 0x20; code <= 0x7F; ++code) characters.insert(ttx_fonts::CharacterOf(set, code));
  }
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(10);
  font.setStretch(130);
  font.setBold(true);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  const QFontMetrics metrics(font);

  const int columns = 16;
  const int sheetRows = static_cast<int>((characters.size() + columns - 1) / columns);
  QImage sheet(columns * 48, sheetRows * 56, QImage::Format_RGB32);
  sheet.fill(0x404040);
  int index = 0;
  for (const std::uint32_t character : characters) {
    Rows rows{};
    if (const auto hand = kByHand.find(character); hand != kByHand.end()) {
      rows = hand->second;
    } else {
      QImage cell(10, 12, QImage::Format_RGB32);
      cell.fill(Qt::black);
      QPainter painter(&cell);
      painter.setFont(font);
      painter.setPen(Qt::white);
      const char32_t code = character;
      const QString text = QString::fromUcs4(&code, 1);
      painter.drawText((10 - metrics.horizontalAdvance(text)) / 2, 9, text);
      painter.end();
      for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 10; ++x) {
          if (qRed(cell.pixel(x, y)) > 127) rows[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << (9 - x));
        }
      }
      if (const auto mark = kMarks.find(character); mark != kMarks.end()) {
        rows[0] = mark->second[0];
        rows[1] = mark->second[1];
      }
    }
    std::printf("    {0x%04X, {", character);
    for (int y = 0; y < 12; ++y) std::printf("0x%03X%s", rows[static_cast<std::size_t>(y)], y < 11 ? ", " : "");
    std::printf("}},\n");
    const int left = (index % columns) * 48;
    const int top = (index / columns) * 56;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 10; ++x) {
        const QRgb colour = (rows[static_cast<std::size_t>(y)] >> (9 - x)) & 1 ? 0xFFFFFF : 0x000000;
        for (int dy = 0; dy < 4; ++dy) {
          for (int dx = 0; dx < 4; ++dx) sheet.setPixel(left + x * 4 + dx, top + y * 4 + dy, colour);
        }
      }
    }
    ++index;
  }
  if (argc > 1) sheet.save(QString::fromLocal8Bit(argv[1]));
  return 0;
}
