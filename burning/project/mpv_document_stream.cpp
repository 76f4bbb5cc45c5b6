// The "MpvNodeProp" stream of the MPV document: three counts, the item
// records, the composite records (type, member count, members), the
// background records and a 256-byte zero trailer. An item record is the
// 296-byte file status, 24 reserved bytes, the asset type and three texts
// (source path, disc name, short name), each a 32-bit byte count and the
// bytes. Integers little-endian.
//
// Reading trusts nothing: the path of the status record must end within
// its 260 bytes, a text must be shorter than 65,536 bytes, and every count
// must fit the bytes left in the stream; anything else is BURN_E_BAD_STREAM
// with the records read so far kept.

#include <cstring>

#include "burning/project/document_stream.h"
#include "burning/project/mpv_document.h"
#include "platform/com/storage.h"
#include "platform/com/stream.h"

namespace mpv_stream {

constexpr char kStreamName[] = "MpvNodeProp";
constexpr DWORD kCreateMode = 0x1012;
constexpr DWORD kOpenMode = 0x10;
constexpr std::size_t kItemHead = 324;
constexpr std::size_t kTrailer = 256;
// The least an item record takes: its head and three empty texts.
constexpr std::uint64_t kMinItemRecord = kItemHead + 12;
constexpr std::uint64_t kMinCompositeRecord = 8;

using document_stream::GetU32;
using document_stream::PutText;
using document_stream::PutU32;

void PutItem(std::vector<std::uint8_t>& out, const CMpvItem& item) {
  std::uint8_t head[kItemHead] = {};
  EncodeFileStatus(item.status, head);
  const auto type = static_cast<std::uint32_t>(item.assetType);
  for (int i = 0; i < 4; ++i) head[320 + i] = static_cast<std::uint8_t>(type >> (8 * i));
  out.insert(out.end(), head, head + kItemHead);
  PutText(out, item.sourcePath);
  PutText(out, item.discName);
  PutText(out, item.shortName);
}

class CStreamReader : public document_stream::CReader {
 public:
  using CReader::CReader;

  HRESULT Item(CMpvItem* item) {
    std::uint8_t head[kItemHead];
    HRESULT hr = Bytes(head, kItemHead);
    if (FAILED(hr)) return hr;
    if (!DecodeFileStatus(head, &item->status)) return BURN_E_BAD_STREAM;
    item->assetType = static_cast<LONG>(GetU32(head + 320));
    if (FAILED(hr = Text(&item->sourcePath)) || FAILED(hr = Text(&item->discName)) ||
        FAILED(hr = Text(&item->shortName))) {
      return hr;
    }
    return S_OK;
  }
};

}  // namespace mpv_stream

HRESULT CMpvDocument::Save(IStorage* storage) {
  if (!storage) return E_POINTER;
  CComPtr<IStream> stream;
  const HRESULT hr = storage->CreateStream(mpv_stream::kStreamName, mpv_stream::kCreateMode, &stream);
  if (FAILED(hr)) return hr;
  return SaveStream(stream);
}

HRESULT CMpvDocument::SaveStream(IStream* stream) const {
  std::vector<std::uint8_t> out;
  mpv_stream::PutU32(out, static_cast<std::uint32_t>(m_items.size()));
  mpv_stream::PutU32(out, static_cast<std::uint32_t>(m_composites.size()));
  mpv_stream::PutU32(out, static_cast<std::uint32_t>(m_background.size()));
  for (const auto& item : m_items) mpv_stream::PutItem(out, *item);
  for (const auto& composite : m_composites) {
    mpv_stream::PutU32(out, static_cast<std::uint32_t>(composite->type));
    mpv_stream::PutU32(out, static_cast<std::uint32_t>(composite->members.size()));
    for (const auto& member : composite->members) mpv_stream::PutItem(out, *member);
  }
  for (const auto& item : m_background) mpv_stream::PutItem(out, *item);
  out.insert(out.end(), mpv_stream::kTrailer, 0);
  ULONG done = 0;
  const HRESULT hr = stream->Write(out.data(), static_cast<ULONG>(out.size()), &done);
  if (FAILED(hr)) return hr;
  return done == out.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CMpvDocument::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  CComPtr<IStream> stream;
  const HRESULT hr = storage->OpenStream(mpv_stream::kStreamName, mpv_stream::kOpenMode, &stream);
  if (FAILED(hr)) return hr;
  return LoadStream(stream);
}

HRESULT CMpvDocument::LoadStream(IStream* stream) {
  if (!stream) return E_POINTER;
  STATSTG stat;
  std::uint64_t position = 0;
  HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = stream->Seek(0, STREAM_SEEK_CUR, &position))) return hr;
  mpv_stream::CStreamReader reader(stream, stat.cbSize > position ? stat.cbSize - position : 0);

  std::uint32_t itemCount = 0, compositeCount = 0, backgroundCount = 0;
  if (FAILED(hr = reader.U32(&itemCount)) || FAILED(hr = reader.U32(&compositeCount)) ||
      FAILED(hr = reader.U32(&backgroundCount))) {
    return hr;
  }
  const std::uint64_t records = std::uint64_t{itemCount} + backgroundCount;
  if (!reader.Fits(records, mpv_stream::kMinItemRecord, std::uint64_t{compositeCount} * mpv_stream::kMinCompositeRecord + mpv_stream::kTrailer)) {
    return BURN_E_BAD_STREAM;
  }
  // Appends the record unless the owner's check of a missing source says drop.
  auto keep = [this](const CMpvItem& item) {
    if (!m_owner) return true;
    int answer = 2;
    return !(SUCCEEDED(m_owner->CheckSourceFile(item.sourcePath, &answer)) && answer == 0);
  };
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    auto item = std::make_unique<CMpvItem>();
    if (FAILED(hr = reader.Item(item.get()))) return hr;
    if (keep(*item)) m_items.push_back(std::move(item));
  }
  for (std::uint32_t i = 0; i < compositeCount; ++i) {
    auto composite = std::make_unique<CMpvComposite>();
    std::uint32_t type = 0, members = 0;
    if (FAILED(hr = reader.U32(&type)) || FAILED(hr = reader.U32(&members))) return hr;
    if (!reader.Fits(members, mpv_stream::kMinItemRecord, mpv_stream::kTrailer)) return BURN_E_BAD_STREAM;
    composite->type = static_cast<LONG>(type);
    for (std::uint32_t m = 0; m < members; ++m) {
      auto member = std::make_unique<CMpvItem>();
      if (FAILED(hr = reader.Item(member.get()))) return hr;
      if (keep(*member)) composite->members.push_back(std::move(member));
    }
    m_composites.push_back(std::move(composite));
  }
  for (std::uint32_t i = 0; i < backgroundCount; ++i) {
    auto item = std::make_unique<CMpvItem>();
    if (FAILED(hr = reader.Item(item.get()))) return hr;
    if (keep(*item)) m_background.push_back(std::move(item));
  }
  std::uint8_t trailer[mpv_stream::kTrailer];
  return reader.Bytes(trailer, mpv_stream::kTrailer);
}
