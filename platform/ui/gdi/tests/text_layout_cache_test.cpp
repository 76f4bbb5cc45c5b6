// Kept text layouts draw exactly what QPainter::drawText draws: a table of
// texts, boxes and flags drawn both ways, compared pixel for pixel with
// their reported boxes; a second drawing reuses the layout.

#include "platform/ui/gdi/text_layout_cache.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <string>

#include "testing/ui/gui_test_environment.h"

namespace {

// The result of one drawing. `laidOut` is set only on the kept path and stays false when drawText
// did the work, so it says nothing about an expected image.
struct SDrawn {
  QImage image;
  QRect bounds;
  bool laidOut = false;
};

// Both paths start from the same size, fill, font and pen, so a differing pixel can only come from
// how the text was drawn.
SDrawn Draw(const QFont& font, const QRect& box, int flags, const QString& text, bool kept) {
  SDrawn drawn;
  drawn.image = QImage(160, 90, QImage::Format_RGB32);
  drawn.image.fill(qRgb(0x20, 0x30, 0x80));
  QPainter painter(&drawn.image);
  painter.setFont(font);
  painter.setPen(QColor(0xFF, 0xFF, 0x40));
  if (kept) {
    drawn.laidOut = gdi::DrawTextLaidOut(painter, box, flags, text, &drawn.bounds);
  } else {
    painter.drawText(box, flags, text, &drawn.bounds);
  }
  return drawn;
}

TEST(TextLayoutCache, DrawsWhatDrawTextDraws) {
  const QString texts[] = {
      QStringLiteral("Hello world"),
      QStringLiteral("A much longer text that wraps over several lines of the box"),
      QStringLiteral("Line one\nLine two\rstill two"),
      QStringLiteral("Tab\tthere  "),
      QString::fromUtf8("\xC3\x9C" "ber Stra\xC3\x9F" "en und B\xC3\xA4ume"),
      QStringLiteral("23:30 (30m)(<<,heute journal\n Short information"),
      QStringLiteral("x"),
  };
  const int flags[] = {
      Qt::AlignLeft | Qt::AlignTop,
      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
      Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
      Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip,
  };
  // The narrow 37-wide box forces long texts to wrap, and the 1 x 1 box leaves nearly everything
  // outside, which exercises clipping and its absence under TextDontClip.
  const QRect boxes[] = {QRect(3, 2, 120, 28), QRect(10, 5, 37, 60), QRect(0, 0, 150, 14), QRect(20, 30, 1, 1)};
  QFont small;
  small.setPixelSize(11);
  QFont large(QStringLiteral("Tahoma"));
  large.setPixelSize(17);
  int cases = 0;
  // 2 fonts, 7 texts, 7 flag sets and 4 boxes give 392 cases. That stays below the cache's limit
  // of 2048, so no layout from this table is thrown away while it runs.
  for (const QFont& font : {small, large}) {
    for (const QString& text : texts) {
      for (int flag : flags) {
        for (const QRect& box : boxes) {
          const SDrawn expected = Draw(font, box, flag, text, false);
          const SDrawn kept = Draw(font, box, flag, text, true);
          const std::string where = text.toStdString() + " flags " + std::to_string(flag) + " box " +
                                    std::to_string(box.width()) + "x" + std::to_string(box.height());
          // A refusal draws nothing, so comparing images after it would only report noise; the
          // assertion ends the test at the first one.
          ASSERT_TRUE(kept.laidOut) << where;
          EXPECT_EQ(kept.bounds, expected.bounds) << where;
          EXPECT_TRUE(kept.image == expected.image) << where;
          ++cases;
        }
      }
    }
  }
  // Drawn again: the kept layout.
  const int count = gdi::LaidOutTextCount();
  EXPECT_GT(count, 0);
  // This combination was already drawn in the table, so its key must be found. An unchanged count
  // shows that no second layout was added for it.
  const SDrawn again = Draw(small, boxes[0], flags[1], texts[1], true);
  EXPECT_EQ(gdi::LaidOutTextCount(), count);
  EXPECT_TRUE(again.image == Draw(small, boxes[0], flags[1], texts[1], false).image);
}

TEST(TextLayoutCache, LeavesOtherCasesToDrawText) {
  QFont font;
  font.setPixelSize(12);
  const QRect box(0, 0, 100, 20);
  struct SCase {
    int flags;
    QString text;
  };
  // Each entry is turned away for its own reason: right alignment, an ampersand with mnemonics on,
  // the tab expansion flag, the text's direction, and empty text.
  const SCase refused[] = {
      {Qt::AlignRight | Qt::AlignTop, QStringLiteral("right")},
      {Qt::AlignLeft | Qt::TextShowMnemonic, QStringLiteral("&File")},
      {Qt::AlignLeft | Qt::TextExpandTabs, QStringLiteral("a\tb")},
      {Qt::AlignLeft, QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D")},  // right to left
      {Qt::AlignLeft, QString()},
  };
  for (const SCase& c : refused) {
    const SDrawn drawn = Draw(font, box, c.flags, c.text, true);
    EXPECT_FALSE(drawn.laidOut) << c.text.toStdString();
    // A refused text must leave the bare fill colour, because a caller that falls back to drawText
    // would otherwise paint over a partial drawing.
    QImage untouched(160, 90, QImage::Format_RGB32);
    untouched.fill(qRgb(0x20, 0x30, 0x80));
    EXPECT_TRUE(drawn.image == untouched) << c.text.toStdString();
  }
  // Without mnemonic processing an ampersand is a plain character.
  EXPECT_TRUE(Draw(font, box, Qt::AlignLeft, QStringLiteral("A & B"), true).laidOut);
}

}  // namespace
