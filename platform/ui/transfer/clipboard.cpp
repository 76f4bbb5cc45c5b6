/*
 * Moves data between byte vectors keyed by clipboard format number and Qt's QMimeData. A data
 * source's map goes out through FormatsToMime, to the clipboard or into a drag; MimeToFormats
 * makes the way back, and a data object reads either a map it was handed or the clipboard as it
 * stands at that moment. Both directions lean on one mutex-guarded registry that ties format names
 * to numbers, because registered formats travel by name. DoDragDrop hands over to an installed
 * drag loop if there is one, and otherwise waits for the drag to begin and runs a QDrag.
 */
#include "platform/ui/transfer/clipboard.h"

#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/transfer/ole_data_private.h"
#include "platform/ui/transfer/ole_drop_source.h"
#include "platform/ui/window/window.h"
#include "platform/win/text.h"

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
// 0xC000 + 0x4000 is 0x10000, so the highest number given out is 0xFFFF and still fits the 16-bit
// CLIPFORMAT.
constexpr UINT kRegisteredFormatCount = 0x4000;

// MIME types of registered formats: this prefix and the format's name.
constexpr char kFormatMimePrefix[] = "application/x-corvala-clipformat-";

// The two maps mirror each other and change together under the mutex. Entries are not removed, so
// a number keeps its name for the life of the process.
struct FormatRegistry {
  std::mutex mutex;
  std::map<std::string, UINT> byName;  // folded name -> number
  std::map<UINT, std::string> byNumber;
};

FormatRegistry& Registry() {
  static FormatRegistry registry;
  return registry;
}

// Registered formats that other programs know by a MIME type of their own.
struct SWellKnownFormat {
  const char* name;
  const char* mime;
};
constexpr SWellKnownFormat kWellKnownFormats[] = {{"Rich Text Format", "text/rtf"}, {"HTML Format", "text/html"}};

constexpr std::size_t kDibHeaderBytes = 40;

// Assembles a little-endian value byte by byte, so the address needs no alignment. The caller
// makes sure that four bytes are there.
std::uint32_t ReadDword(const BYTE* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
void PutDword(BYTE* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// A packed bitmap (24 or 32 bits, BI_RGB) as an image; null for anything
// else or one shorter than its pixels.
QImage ImageOfPackedDib(const std::vector<BYTE>& bytes) {
  // The size test comes first because the header fields below are read at fixed offsets. The
  // header must give its own size as exactly 40, so longer header variants are refused.
  if (bytes.size() < kDibHeaderBytes || ReadDword(bytes.data()) != kDibHeaderBytes) return QImage();
  const auto width = static_cast<std::int32_t>(ReadDword(bytes.data() + 4));
  const auto height = static_cast<std::int32_t>(ReadDword(bytes.data() + 8));
  const int bits = bytes[14] | bytes[15] << 8;
  const std::uint32_t compression = ReadDword(bytes.data() + 16);
  // The limits are checked before any arithmetic: they keep -height from overflowing and bound the
  // size product below.
  if (width <= 0 || width > 32768 || height == 0 || height < -32768 || height > 32768 || compression != 0 ||
      (bits != 24 && bits != 32)) {
    return QImage();
  }
  const int rows = height < 0 ? -height : height;
  // Stored rows are padded to a multiple of four bytes. Three pixels of 24 bits are 72 bits: (72 +
  // 31) / 32 = 3 dwords, so 12 bytes for 9 bytes of pixels.
  const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  if (bytes.size() < kDibHeaderBytes + rowBytes * static_cast<std::size_t>(rows)) return QImage();
  QImage image(width, rows, QImage::Format_RGB32);
  for (int y = 0; y < rows; ++y) {
    // A positive height means that the bottom row is stored first, so image row 0 comes from the
    // last stored row; a negative height means top-down.
    const BYTE* row = bytes.data() + kDibHeaderBytes + rowBytes * static_cast<std::size_t>(height < 0 ? y : rows - 1 - y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const BYTE* pixel = row + x * (bits / 8);
      // Pixels are stored blue, green, red. The fourth byte of a 32-bit pixel is ignored and the
      // result is opaque.
      out[x] = qRgb(pixel[2], pixel[1], pixel[0]);
    }
  }
  return image;
}

// An image as a packed 32-bit bitmap, bottom-up.
std::vector<BYTE> PackedDibOfImage(const QImage& source) {
  // Fixing the format first lets every row be read as QRgb below; transparency is lost here.
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
  std::vector<BYTE> bytes(kDibHeaderBytes + rowBytes * static_cast<std::size_t>(image.height()), 0);
  PutDword(bytes.data(), kDibHeaderBytes);
  PutDword(bytes.data() + 4, static_cast<std::uint32_t>(image.width()));
  PutDword(bytes.data() + 8, static_cast<std::uint32_t>(image.height()));
  // Plane count and bits per pixel are 16-bit fields whose high bytes stay zero from the fill, as
  // does the compression field, which makes it BI_RGB.
  bytes[12] = 1;
  bytes[14] = 32;
  PutDword(bytes.data() + 20, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(image.height())));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // The height is written as positive, so rows go in from the bottom. In a 2 x 2 image rowBytes
    // is 8: row 0 lands at offset 48 and row 1 at 40.
    BYTE* out = bytes.data() + kDibHeaderBytes + rowBytes * static_cast<std::size_t>(image.height() - 1 - y);
    for (int x = 0; x < image.width(); ++x) {
      out[x * 4] = static_cast<BYTE>(qBlue(row[x]));
      out[x * 4 + 1] = static_cast<BYTE>(qGreen(row[x]));
      out[x * 4 + 2] = static_cast<BYTE>(qRed(row[x]));
    }
  }
  return bytes;
}

// An empty function here means that drags run over Qt. There is no lock, so it must stay on the UI
// thread.
ole_private::DragLoop& DragLoopSlot() {
  static ole_private::DragLoop loop;
  return loop;
}

}  // namespace

// Returns a copy, so the caller holds nothing that belongs to the registry once the lock is
// released.
std::string GetClipboardFormatName(UINT format) {
  FormatRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.byNumber.find(format);
  return found == registry.byNumber.end() ? std::string() : found->second;
}

UINT RegisterClipboardFormat(const char* name) {
  if (!name || !*name) return 0;
  FormatRegistry& registry = Registry();
  auto& byName = registry.byName;
  auto& byNumber = registry.byNumber;
  // Both the lookup and the hash use the folded name, so spellings that differ only in ASCII case
  // share one number.
  const std::string folded = ToLowerAscii(name);
  std::lock_guard lock(registry.mutex);
  if (const auto found = byName.find(folded); found != byName.end()) return found->second;
  // FNV-1a of the folded name picks the first number tried.
  std::uint32_t hash = 2166136261u;
  // The cast to unsigned char keeps bytes above 0x7F from being sign-extended, which would make
  // the hash depend on the platform's char.
  for (const char c : folded) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // Taken numbers are skipped one by one, wrapping inside the range: after 0xFFFF comes 0xC000. If
  // hash + step overflows 32 bits the sequence still holds, since 2^32 is a multiple of 0x4000.
  for (UINT step = 0; step < kRegisteredFormatCount; ++step) {
    const UINT number = kFirstRegisteredFormat + (hash + step) % kRegisteredFormatCount;
    if (byNumber.count(number)) continue;
    byNumber.emplace(number, folded);
    byName.emplace(folded, number);
    return number;
  }
  // Reached only when all 16384 numbers are taken.
  return 0;
}

void COleDataSource::CacheGlobalData(CLIPFORMAT format, std::vector<BYTE> data) { m_data[format] = std::move(data); }

// Only the converted MIME data outlives the call; the source, with any drag picture, is destroyed.
// A null source leaves the clipboard as it was.
void COleDataSource::SetClipboard(std::unique_ptr<COleDataSource> source) {
  if (!source) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  // The same forms as a drag: text, a file list as URLs, registered formats.
  clipboard->setMimeData(ole_private::FormatsToMime(source->m_data).release());
}

namespace {

// What the clipboard offers now, by format.
ole_private::FormatMap ClipboardFormats() {
  // Callers come here only with m_attached set, which means AttachClipboard has found a clipboard.
  // A file list gets the drop point 0, 0, as nothing was dropped.
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime != nullptr ? ole_private::MimeToFormats(*mime, POINT{}) : ole_private::FormatMap{};
}

}  // namespace

bool COleDataSource::SetDragPicture(int width, int height, std::vector<DWORD> pixels, POINT hotSpot) {
  // The factors are widened before multiplying so that a large size cannot overflow int. A refused
  // call keeps the earlier picture.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return false;
  }
  m_picture = std::move(pixels);
  m_pictureWidth = width;
  m_pictureHeight = height;
  m_hotSpot = hotSpot;
  return true;
}

BOOL COleDataObject::AttachClipboard() {
  // The readers prefer m_data, so a drag's data left in place would hide the clipboard. Nothing is
  // copied from the clipboard here; later reads see its contents at that time.
  m_data.reset();
  m_attached = QGuiApplication::clipboard() != nullptr;
  return m_attached ? TRUE : FALSE;
}

void COleDataObject::Attach(std::map<CLIPFORMAT, std::vector<BYTE>> data) {
  m_attached = false;
  // The pointer is set even for an empty map, so a drag that offers nothing does not fall through
  // to the clipboard. Copies of the object share this one constant map.
  m_data = std::make_shared<const std::map<CLIPFORMAT, std::vector<BYTE>>>(std::move(data));
}

std::vector<CLIPFORMAT> COleDataObject::GetFormats() const {
  std::vector<CLIPFORMAT> formats;
  if (m_data) {
    for (const auto& [format, bytes] : *m_data) formats.push_back(format);
  } else if (m_attached) {
    for (const auto& [format, bytes] : ClipboardFormats()) formats.push_back(format);
  }
  return formats;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
  if (m_data) return m_data->count(format) ? TRUE : FALSE;
  if (!m_attached) return FALSE;
  return ClipboardFormats().count(format) ? TRUE : FALSE;
}

// A format held with no bytes gives the same empty result as one not offered; IsDataAvailable
// tells them apart.
std::vector<BYTE> COleDataObject::GetGlobalData(CLIPFORMAT format) const {
  if (m_data) {
    const auto found = m_data->find(format);
    return found == m_data->end() ? std::vector<BYTE>() : found->second;
  }
  if (!m_attached) return {};
  const ole_private::FormatMap formats = ClipboardFormats();
  const auto found = formats.find(format);
  return found == formats.end() ? std::vector<BYTE>() : found->second;
}

// ---- drag and drop ------------------------------------------------------------------------------

namespace ole_private {

std::unique_ptr<QMimeData> FormatsToMime(const FormatMap& data) {
  auto mime = std::make_unique<QMimeData>();
  for (const auto& [format, bytes] : data) {
    if (format == CF_TEXT) {
      // Without a NUL the search stops at the end of the vector and the whole of it becomes the
      // text.
      const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
      mime->setText(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(end - bytes.begin())));
    } else if (format == CF_HDROP) {
      QList<QUrl> urls;
      if (const auto paths = ParseDropFiles(bytes)) {
        for (const std::string& path : *paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
      }
      mime->setUrls(urls);
    } else if (format == CF_BITMAP) {
      const QImage image = ImageOfPackedDib(bytes);
      if (!image.isNull()) mime->setImageData(image);
    } else if (const std::string name = GetClipboardFormatName(format); !name.empty()) {
      const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
      mime->setData(QString::fromStdString(kFormatMimePrefix + name), data);
      for (const SWellKnownFormat& known : kWellKnownFormats) {
        // Registering a known name again just returns its number, so this compares numbers. The
        // bytes then go out under both MIME types.
        if (RegisterClipboardFormat(known.name) == format) mime->setData(QString::fromLatin1(known.mime), data);
      }
    }
  }
  return mime;
}

FormatMap MimeToFormats(const QMimeData& mime, POINT dropPoint) {
  FormatMap data;
  if (mime.hasText()) {
    const QByteArray text = mime.text().toUtf8();
    std::vector<BYTE> bytes(text.begin(), text.end());
    // CF_TEXT ends with a NUL, so an empty text still yields one byte.
    bytes.push_back(0);
    data[CF_TEXT] = std::move(bytes);
  }
  if (mime.hasUrls()) {
    std::vector<std::string> paths;
    for (const QUrl& url : mime.urls()) {
      // URLs that are not local files have no path to pass on; if none are left, CF_HDROP is not
      // offered.
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    if (!paths.empty()) data[CF_HDROP] = BuildDropFiles(paths, dropPoint);
  }
  if (mime.hasImage()) {
    const QImage image = qvariant_cast<QImage>(mime.imageData());
    if (!image.isNull()) data[CF_BITMAP] = PackedDibOfImage(image);
  }
  // Another program's rich text and HTML.
  for (const SWellKnownFormat& known : kWellKnownFormats) {
    const QString type = QString::fromLatin1(known.mime);
    if (!mime.hasFormat(type)) continue;
    const QByteArray bytes = mime.data(type);
    data[static_cast<CLIPFORMAT>(RegisterClipboardFormat(known.name))] = std::vector<BYTE>(bytes.begin(), bytes.end());
  }
  const QString prefix = QString::fromLatin1(kFormatMimePrefix);
  // This runs after the well-known types, so where both give the same format the program's own
  // type wins. Names seen for the first time are registered on the way.
  for (const QString& type : mime.formats()) {
    if (!type.startsWith(prefix)) continue;
    const std::string name = type.mid(prefix.size()).toStdString();
    const UINT format = RegisterClipboardFormat(name.c_str());
    if (format == 0) continue;
    const QByteArray bytes = mime.data(type);
    data[static_cast<CLIPFORMAT>(format)] = std::vector<BYTE>(bytes.begin(), bytes.end());
  }
  return data;
}

void SetDragLoop(DragLoop loop) { DragLoopSlot() = std::move(loop); }

}  // namespace ole_private

namespace {

Qt::DropActions ToQtActions(DWORD effects) {
  Qt::DropActions actions;
  if (effects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
  if (effects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
  if (effects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
  return actions;
}

DWORD FromQtAction(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
  }
}

}  // namespace

DWORD COleDataSource::DoDragDrop(DWORD allowedEffects, const RECT* startRect, COleDropSource* dropSource) {
  COleDropSource fallback;
  COleDropSource* source = dropSource ? dropSource : &fallback;
  CWindow* window = ::GetCapture();
  if (!window) window = ::GetFocus();

  const ole_private::DragLoop& loop = DragLoopSlot();
  if (loop) {
    // The test driver plays the drag; the pointer never has to leave a
    // start rectangle.
    return loop(*this, allowedEffects);
  }

  bool wait = true;
  if (startRect) {
    source->SetStartRect(*startRect);
    // A rectangle of zeros starts the drag at once, without OnBeginDrag.
    wait = !(startRect->left == 0 && startRect->top == 0 && startRect->right == 0 && startRect->bottom == 0);
  } else if (window && window->GetWidget()) {
    const QPoint cursor = QCursor::pos();
    // All four edges lie on the cursor, so moving by a single pixel already leaves the rectangle.
    source->SetStartRect(RECT{cursor.x(), cursor.y(), cursor.x(), cursor.y()});
  }
  if (wait && !source->OnBeginDrag(window)) return DROPEFFECT_NONE;
  QWidget* widget = window ? window->GetWidget() : nullptr;
  if (!widget) return DROPEFFECT_NONE;
  // Qt deletes the drag object itself after the drag, so there is no delete here.
  QPointer<QDrag> drag = new QDrag(widget);
  drag->setMimeData(ole_private::FormatsToMime(m_data).release());
  if (!m_picture.empty()) {
    // This QImage only borrows m_picture's memory; copy() gives the pixmap conversion pixels of
    // its own.
    const QImage picture(reinterpret_cast<const uchar*>(m_picture.data()), m_pictureWidth, m_pictureHeight,
                         m_pictureWidth * 4, QImage::Format_ARGB32);
    drag->setPixmap(QPixmap::fromImage(picture.copy()));
    drag->setHotSpot(QPoint(m_hotSpot.x, m_hotSpot.y));
  }
  const Qt::DropAction action = drag->exec(ToQtActions(allowedEffects));
  // An action outside the allowed set is masked away and reported as DROPEFFECT_NONE.
  return FromQtAction(action) & allowedEffects;
}
