/*
 * Carries data between the program's clipboard formats and the Qt clipboard, and gives out numbers
 * for named formats. SetClipboard turns CF_TEXT into MIME text, and COleDataObject reads that text
 * back as bytes. Format numbers live in two static maps under one mutex, apart from the clipboard
 * itself.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/text.h"

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
constexpr UINT kRegisteredFormatCount = 0x4000;

}  // namespace

UINT RegisterClipboardFormat(const char* name) {
  if (!name || !*name) return 0;
  static std::mutex mutex;
  static std::map<std::string, UINT> byName;  // folded name -> number
  static std::map<UINT, std::string> byNumber;
  const std::string folded = ToLowerAscii(name);
  std::lock_guard lock(mutex);
  if (const auto found = byName.find(folded); found != byName.end()) return found->second;
  // FNV-1a of the folded name picks the first number tried.
  std::uint32_t hash = 2166136261u;
  for (const char c : folded) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // Tries the hashed slot, then the ones after it, wrapping at the end: slot 0x3FFF gives 0xFFFF,
  // and if that is taken the next try is 0xC000. With no free number left the result is 0.
  for (UINT step = 0; step < kRegisteredFormatCount; ++step) {
    const UINT number = kFirstRegisteredFormat + (hash + step) % kRegisteredFormatCount;
    if (byNumber.count(number)) continue;
    byNumber.emplace(number, folded);
    byName.emplace(folded, number);
    return number;
  }
  return 0;
}

void COleDataSource::CacheGlobalData(CLIPFORMAT format, std::vector<BYTE> data) { m_data[format] = std::move(data); }

void COleDataSource::SetClipboard(std::unique_ptr<COleDataSource> source) {
  if (!source) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  auto mime = std::make_unique<QMimeData>();
  const auto text = source->m_data.find(CF_TEXT);
  if (text != source->m_data.end()) {
    const std::vector<BYTE>& bytes = text->second;
    // Without a NUL the whole buffer is the text; the bytes 'a', 'b', 0, 'c' give "ab".
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    mime->setText(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(end - bytes.begin())));
  }
  // Qt takes over the MIME object, while the source itself is destroyed on return.
  clipboard->setMimeData(mime.release());
}

BOOL COleDataObject::AttachClipboard() {
  m_attached = QGuiApplication::clipboard() != nullptr;
  return m_attached ? TRUE : FALSE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
  if (!m_attached || format != CF_TEXT) return FALSE;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime && mime->hasText() ? TRUE : FALSE;
}

std::vector<BYTE> COleDataObject::GetGlobalData(CLIPFORMAT format) const {
  if (!IsDataAvailable(format)) return {};
  const QByteArray text = QGuiApplication::clipboard()->mimeData()->text().toUtf8();
  std::vector<BYTE> bytes(text.begin(), text.end());
  // The terminator lets a caller tell empty text, one byte, from no text, no bytes.
  bytes.push_back(0);
  return bytes;
}
