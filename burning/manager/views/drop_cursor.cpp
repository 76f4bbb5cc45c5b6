/*
 * Puts one of two skin pictures over the program's cursors while a drag runs. Show turns a
 * resource number into a file name, loads the image and hands it to Qt as an override cursor;
 * m_shown records whether this object has such a cursor in place, and which one. A picture that
 * cannot be loaded is replaced by the arrow, which still counts as shown.
 */
#include "burning/manager/views/drop_cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <filesystem>

#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"

namespace {

constexpr int kHotSpot = 1;

const char* PictureOf(int resource) {
  if (resource == kDropRefusedCursor) return kDropRefusedCursorPicture;
  if (resource == kDropAllowedCursor) return kDropAllowedCursorPicture;
  return nullptr;
}

QCursor CursorOf(int resource) {
  // A 32 x 32 PNG, read when the cursor changes (a few times per drag).
  const QImage image = LoadDropCursorImage(resource);
  if (image.isNull()) return QCursor(Qt::ArrowCursor);
  return QCursor(QPixmap::fromImage(image), kHotSpot, kHotSpot);
}

}  // namespace

QImage LoadDropCursorImage(int resource, const std::string& skinFolder) {
  const char* name = PictureOf(resource);
  if (!name) return {};
  const std::string file = std::string(name) + ".pn";
  const std::string path =
      skinFolder.empty() ? ResolveSkinFilePath(file) : (std::filesystem::path(skinFolder) / file).string();
  QImage image;
  // The skin's ".pn" files are PNG under another extension.
  if (path.empty() || !image.load(QString::fromStdString(path), "PNG")) return {};
  return image.convertToFormat(QImage::Format_ARGB32);
}

CDropCursor::~CDropCursor() { End(); }

void CDropCursor::Show(int resource) {
  if (resource == m_shown || !PictureOf(resource)) return;
  // Qt keeps override cursors on a stack: the first Show pushes an entry and later ones replace
  // it, so the single restore in End is enough.
  if (m_shown == 0) QGuiApplication::setOverrideCursor(CursorOf(resource));
  else QGuiApplication::changeOverrideCursor(CursorOf(resource));
  m_shown = resource;
}

void CDropCursor::End() {
  if (m_shown == 0) return;
  QGuiApplication::restoreOverrideCursor();
  m_shown = 0;
}
