// Laid-out texts kept for drawing again.

#include "platform/ui/gdi/text_layout_cache.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QThread>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

// More than a window full of texts; past it the kept layouts start afresh.
constexpr std::size_t kMostKept = 2048;

struct SKey {
  QString text;
  QString font;  // QFont::key() with the device's resolution
  int flags;
  int width;
  int height;
  bool operator==(const SKey&) const = default;
};

struct SKeyHash {
  std::size_t operator()(const SKey& k) const {
    return qHashMulti(0, k.text, k.font, k.flags, k.width, k.height);
  }
};

struct SLaidOut {
  std::unique_ptr<QTextLayout> layout;
  QRectF bounds;  // relative to the box's top left
};

// The key text of the last font asked for.
struct SFontKey {
  bool valid = false;
  QFont font;
  int dpi = 0;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QString key;
};

struct SCache {
  std::unordered_map<SKey, SLaidOut, SKeyHash> texts;
  SFontKey lastFont;
  bool watching = false;
};

// Kept for the life of the process (Qt's font data must not go after the
// application object) and used on the application's thread only.
SCache* Cache() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  static SCache* cache = new SCache;
  if (!cache->watching) {
    cache->watching = true;
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, [] {
      Cache()->texts.clear();
      Cache()->lastFont.valid = false;
    });
  }
  return cache;
}

// The plain cases: left or centred, no mnemonics, tab expansion or length
// variants, left to right (by the painter or by the text).
bool IsPlain(const QPainter& painter, int flags, const QString& text) {
  if (flags & (Qt::AlignRight | Qt::AlignJustify | Qt::TextJustificationForced | Qt::TextWrapAnywhere |
               Qt::TextExpandTabs | Qt::TextLongestVariant | Qt::TextDontPrint | Qt::TextForceRightToLeft)) {
    return false;
  }
  if ((flags & Qt::AlignHorizontal_Mask) == 0) return false;  // left or right by the direction
  if (painter.layoutDirection() == Qt::RightToLeft) return false;
  const bool mnemonics = flags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic);
  for (QChar c : text) {
    if ((mnemonics && c == u'&') || c == u'\x9c') return false;
  }
  return !text.isRightToLeft();
}

// Lays the text out in lines as drawText does: carriage returns (and line
// feeds on a single line) are spaces, other line feeds break the line,
// tabs are spaces; lines on whole pixels, one leading apart, wrapped at
// the box's width when asked; the box's alignment places the block.
SLaidOut LayOut(const QString& original, const QFont& font, const QPaintDevice* device, const QRectF& box,
                int flags, Qt::LayoutDirection direction) {
  const bool singleLine = flags & Qt::TextSingleLine;
  const bool wordWrap = flags & Qt::TextWordWrap;
  QString text = original;
  for (QChar& c : text) {
    if (c == u'\r' || (singleLine && c == u'\n') || c == u'\t') {
      c = u' ';
    } else if (c == u'\n') {
      c = QChar::LineSeparator;
    }
  }
  SLaidOut out;
  out.layout = std::make_unique<QTextLayout>(text, font, const_cast<QPaintDevice*>(device));
  QTextLayout& layout = *out.layout;
  QTextOption option = layout.textOption();
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const QFontMetricsF metrics(font, device);
  const qreal lineWidth = wordWrap ? std::max<qreal>(0, box.width()) : qreal(0x01000000);
  const qreal leading = metrics.leading();
  qreal height = -leading;
  qreal width = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(lineWidth);
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    width = std::max(width, line.naturalTextWidth());
  }
  layout.endLayout();
  qreal x = 0;
  qreal y = 0;
  if (flags & Qt::AlignBottom) {
    y = box.height() - height;
  } else if (flags & Qt::AlignVCenter) {
    y = (box.height() - height) / 2;
  }
  if (flags & Qt::AlignHCenter) x = (box.width() - width) / 2;
  out.bounds = QRectF(x, y, width, height);
  return out;
}

}  // namespace

namespace gdi {

bool DrawTextLaidOut(QPainter& painter, const QRect& box, int flags, const QString& text, QRect* bounds) {
  if (text.isEmpty() || !IsPlain(painter, flags, text)) return false;
  SCache* cache = Cache();
  if (!cache) return false;
  const QPaintDevice* device = painter.device();
  const int dpi = device ? device->logicalDpiY() : 0;
  // The font's key is text made from every attribute: made again only
  // when the font, resolution or direction differ from the last text's.
  SFontKey& last = cache->lastFont;
  if (!last.valid || last.dpi != dpi || last.direction != painter.layoutDirection() || !(last.font == painter.font()) ||
      last.font.resolveMask() != painter.font().resolveMask()) {
    last.font = painter.font();
    last.dpi = dpi;
    last.direction = painter.layoutDirection();
    last.key = QFont(painter.font(), device).key() + u'@' + QString::number(dpi) + u'@' +
               QString::number(painter.layoutDirection());
    last.valid = true;
  }
  SKey key{text, last.key, flags, box.width(), box.height()};
  auto found = cache->texts.find(key);
  if (found == cache->texts.end()) {
    if (cache->texts.size() >= kMostKept) cache->texts.clear();
    const QFont font(painter.font(), device);
    found = cache->texts.emplace(std::move(key), LayOut(text, font, device, QRectF(box), flags, painter.layoutDirection())).first;
  }
  const SLaidOut& laidOut = found->second;
  const QRectF r(box);
  const QRectF shown = laidOut.bounds.translated(r.topLeft());
  if (bounds) *bounds = shown.toAlignedRect();
  const bool clip = !(flags & Qt::TextDontClip) && !r.contains(shown);
  if (clip) {
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
  }
  const QTextLayout& layout = *laidOut.layout;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const qreal x = (flags & Qt::AlignHCenter) ? (r.width() - line.horizontalAdvance()) / 2 : 0;
    line.draw(&painter, QPointF(r.x() + x, r.y() + laidOut.bounds.y()));
  }
  if (clip) painter.restore();
  return true;
}

int LaidOutTextCount() {
  SCache* cache = Cache();
  return cache ? static_cast<int>(cache->texts.size()) : 0;
}

}  // namespace gdi
