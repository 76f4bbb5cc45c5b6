/*
 * Keeps one list of 16 x 16 icon pictures for the whole process and hands out positions in it. A
 * lookup builds a text key, returns the index already stored under that key, or else renders the
 * icon and appends it. Entries are appended and never removed or reordered, which is what keeps an
 * index handed out earlier valid. DrawSystemIcon turns an index back into pixels on a device
 * context. The list has no lock, so calls must stay on one thread.
 */
#include "platform/ui/gdi/system_image_list.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <vector>

#include "platform/ui/gdi/dc_qt.h"

namespace {

struct SystemImageList {
  std::vector<QImage> images;
  // Cache keys: the icon's name in the theme (or its cache key) -> index.
  std::vector<std::pair<QString, int>> keys;

  int Find(const QString& key) const {
    for (const auto& [known, index] : keys) {
      if (known == key) return index;
    }
    return -1;
  }
  int Add(const QString& key, const QIcon& icon) {
    QImage image = icon.pixmap(kSmallIconSize, kSmallIconSize).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.size() != QSize(kSmallIconSize, kSmallIconSize)) {
      // A picture that is not square keeps its proportions, so one side may end up shorter than
      // 16. An empty icon gives a null image, which still takes an index and draws nothing.
      image = image.scaled(kSmallIconSize, kSmallIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    images.push_back(image);
    keys.emplace_back(key, static_cast<int>(images.size()) - 1);
    return static_cast<int>(images.size()) - 1;
  }
};

SystemImageList& List() {
  static SystemImageList list;
  return list;
}

}  // namespace

int GetSystemIconIndex(const std::string& path, bool open) {
  struct stat info{};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return -1;
  const bool folder = S_ISDIR(info.st_mode);
  // Folders share two icons; files one per extension.
  const QString key = folder ? (open ? QStringLiteral("/open") : QStringLiteral("/folder"))
                             : QFileInfo(QString::fromStdString(path)).suffix().toLower();
  // A hit skips the icon lookup, so the first file seen with an extension sets the picture for
  // later ones: a.TXT and b.txt share the key txt, and names without a suffix share the empty key.
  if (const int known = List().Find(key); known >= 0) return known;
  QIcon icon;
  if (folder) {
    icon = QIcon::fromTheme(open ? QStringLiteral("folder-open") : QStringLiteral("folder"));
  } else {
    static QFileIconProvider provider;
    icon = provider.icon(QFileInfo(QString::fromStdString(path)));
  }
  if (icon.isNull() && qApp) {
    icon = QApplication::style()->standardIcon(folder ? (open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon)
                                                      : QStyle::SP_FileIcon);
  }
  return List().Add(key, icon);
}

namespace {

QIcon ThemeIcon(const std::string& name, int fallback) {
  QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
  if (icon.isNull() && qApp && fallback >= 0) {
    icon = QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(fallback));
  }
  return icon;
}

}  // namespace

int GetSystemThemeIconIndex(const std::string& name, int fallback) {
  const QString key = QStringLiteral("theme:") + QString::fromStdString(name);
  if (const int known = List().Find(key); known >= 0) return known;
  return List().Add(key, ThemeIcon(name, fallback));
}

int GetSystemOverlayIconIndex(const std::string& name, int fallback) {
  const QString key = QStringLiteral("overlay:") + QString::fromStdString(name);
  if (const int known = List().Find(key); known >= 0) return known;
  QImage overlay(kSmallIconSize, kSmallIconSize, QImage::Format_ARGB32);
  overlay.fill(Qt::transparent);
  const QIcon icon = ThemeIcon(name, fallback);
  if (!icon.isNull()) {
    const int half = kSmallIconSize / 2;
    QPainter painter(&overlay);
    // At 16 pixels the half is 8, so the icon covers x 0 to 7 and y 8 to 15. QIcon may return a
    // smaller pixmap than asked, hence the scaling.
    painter.drawPixmap(0, kSmallIconSize - half, icon.pixmap(half, half).scaled(half, half));
  }
  SystemImageList& list = List();
  list.images.push_back(overlay);
  list.keys.emplace_back(key, static_cast<int>(list.images.size()) - 1);
  return static_cast<int>(list.images.size()) - 1;
}

void DrawSystemIcon(CDC& dc, int index, int x, int y) {
  const SystemImageList& list = List();
  // The -1 that GetSystemIconIndex gives for a path that does not exist ends here.
  if (index < 0 || index >= static_cast<int>(list.images.size())) return;
  QImage* target = GetDCImage(dc);
  if (!target) return;
  QPainter painter(target);
  painter.drawImage(x, y, list.images[static_cast<std::size_t>(index)]);
}
