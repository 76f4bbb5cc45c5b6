#pragma once
// Laid-out texts kept for drawing again: windows repaint the same texts in
// the same boxes over and over, and shaping a text costs far more than
// drawing its glyphs.
//
// DrawTextLaidOut draws a text into a box as QPainter::drawText(box,
// flags, text) draws it (the same lines, positions and pixels), with the
// lines laid out once per font, box size, flags and text and kept. Only
// plain cases are taken (left or centred, no mnemonics, tabs, elision or
// right-to-left text); for the others it answers false and draws nothing.
// Kept layouts are used on the application's thread only and dropped when
// the fonts of the system change.

#include <QRect>

class QPainter;
class QString;

namespace gdi {

// Draws and sets `*bounds` to the text's box (as drawText reports it);
// false (nothing drawn) when the case is not a plain one.
bool DrawTextLaidOut(QPainter& painter, const QRect& box, int flags, const QString& text, QRect* bounds);

// How many layouts are kept (for tests).
int LaidOutTextCount();

}  // namespace gdi
