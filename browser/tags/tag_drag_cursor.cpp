/*
 * Turns the tag icon cache's drag picture into a Qt cursor by copying it pixel by pixel and making
 * its background colour transparent.
 */
#include "browser/tags/tag_drag_cursor.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include "browser/tags/tag_icon_cache.h"
#include "imaging/display/color_key.h"
#include "imaging/model/image_buffer.h"

std::optional<QCursor> MakeTagDragCursor(CTagIconCache& icons, int field, int value) {
  std::unique_ptr<CImageBuffer> image = icons.MakeDragCursorImage(field, value);
  if (!image || (image->GetBitsPerPixel() != 24 && image->GetBitsPerPixel() != 32)) return std::nullopt;
  const DWORD background = GuessBackgroundColor(*image);
  QImage cursor(image->GetWidth(), image->GetHeight(), QImage::Format_ARGB32);
  CImageLock lock(*image);
  if (!lock) return std::nullopt;
  const int bytes = image->GetBytesPerPixel();
  for (int y = 0; y < image->GetHeight(); ++y) {
    const BYTE* row = lock.Bits() + y * image->GetPitch();
    for (int x = 0; x < image->GetWidth(); ++x) {
      const BYTE* p = row + x * bytes;
      // Puts the bytes together in the order in which the background colour is compared: blue
      // lowest, red highest.
      const DWORD colour = static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16));
      // The match is by colour alone, so a pixel inside the icon that has exactly the background
      // colour turns transparent too. The others become fully opaque, since qRgb sets alpha to
      // 255.
      cursor.setPixel(x, y, colour == background ? qRgba(0, 0, 0, 0) : qRgb(p[2], p[1], p[0]));
    }
  }
  return QCursor(QPixmap::fromImage(cursor), kDragCursorSide / 2, kDragCursorSide / 2);
}
