// The "HighMATNodeProp" stream of the HighMAT document: six counts, the
// work folder, the background image and its name, the slide duration and
// transition, the playlist records (kind, name, groups: kind, name,
// entries), the item records (kind, ten texts, the 40-byte file
// information, the 296-byte file status), the LCIDs and a 256-byte zero
// trailer. A text is a 32-bit byte count and the bytes; integers are
// little-endian.
//
// Reading trusts nothing: a text must be shorter than 65,536 bytes, every
// count must fit the bytes left in the stream, and the status record's
// path must end within its field; anything else is BURN_E_BAD_STREAM with
// what was read kept. The kind counts are those of the items kept.

#include <array>

#include "burning/project/document_stream.h"
#include "burning/project/highmat_document.h"
#include "platform/com/storage.h"
#include "platform/com/stream.h"

namespace highmat_stream {

// Save and Load both open the stream by this name, so changing it would leave existing projects
// without a HighMAT stream to find.
constexpr char kStreamName[] = "HighMATNodeProp";
constexpr DWORD kCreateMode = 0x1012;
constexpr DWORD kOpenMode = 0x10;
// LoadStream reads these bytes back without comparing them, but they have to be there for the load
// to succeed.
constexpr std::size_t kTrailer = 256;
// The least each record takes.
constexpr std::uint64_t kMinPlaylist = 12;
// An empty group is three 32-bit values: the kind, the byte count of an empty name and the entry
// count.
constexpr std::uint64_t kMinGroup = 12;
// The kind, ten empty texts of 4 bytes each and the two fixed blocks: 4 + 40 + 40 + 296 = 380
// bytes.
constexpr std::uint64_t kMinItem = 4 + 10 * 4 + kAudioTrackFileInfoBytes + kFileStatusRecordSize;

using document_stream::PutText;
using document_stream::PutU32;

// The texts of an item record in their stream order.
template <typename Item>
auto ItemTexts(Item& item) {
  // Saving and loading both walk this array, so its order is the stream format; moving a member
  // breaks projects already saved. The pointers lead into the item itself: a const item yields
  // texts to write, a mutable one yields fields that the reader fills directly.
  return std::array{&item.album, &item.albumArtist, &item.artist, &item.copyright, &item.date,
                    &item.genre, &item.note,        &item.discPath, &item.sourcePath, &item.title};
}

using CStreamReader = document_stream::CReader;

}  // namespace highmat_stream

HRESULT CHighMATDocument::Save(IStorage* storage) {
  if (!storage) return E_POINTER;
  CComPtr<IStream> stream;
  const HRESULT hr = storage->CreateStream(highmat_stream::kStreamName, highmat_stream::kCreateMode, &stream);
  if (FAILED(hr)) return hr;
  return SaveStream(stream);
}

// Builds the whole record in memory and writes it in one call. The counts of playlists, items and
// locales go first, because LoadStream checks all three against the stream's size before it reads
// any list. The stream pointer must not be null.
HRESULT CHighMATDocument::SaveStream(IStream* stream) const {
  using namespace highmat_stream;
  std::vector<std::uint8_t> out;
  PutU32(out, static_cast<std::uint32_t>(m_playlists.size()));
  PutU32(out, static_cast<std::uint32_t>(m_items.size()));
  PutU32(out, static_cast<std::uint32_t>(m_locales.size()));
  // The order is picture, audio, video. LoadStream steps over these three values and counts the
  // items itself, but they still hold their place in the format.
  PutU32(out, m_pictureCount);
  PutU32(out, m_audioCount);
  PutU32(out, m_videoCount);
  PutText(out, m_workFolder);
  PutText(out, m_backgroundImage);
  PutText(out, m_backgroundName);
  PutU32(out, static_cast<std::uint32_t>(m_slideDuration));
  // Low byte first: the default 255 is stored as FF 00.
  out.push_back(static_cast<std::uint8_t>(m_transition));
  out.push_back(static_cast<std::uint8_t>(m_transition >> 8));
  for (const auto& playlist : m_playlists) {
    PutU32(out, playlist->kind);
    PutText(out, playlist->name);
    PutU32(out, static_cast<std::uint32_t>(playlist->groups.size()));
    for (const auto& group : playlist->groups) {
      PutU32(out, group->kind);
      PutText(out, group->name);
      PutU32(out, static_cast<std::uint32_t>(group->entries.size()));
      for (std::uint32_t entry : group->entries) PutU32(out, entry);
    }
  }
  for (const auto& item : m_items) {
    PutU32(out, static_cast<std::uint32_t>(item->kind));
    for (const std::string* text : ItemTexts(*item)) PutText(out, *text);
    out.insert(out.end(), item->fileInfo.begin(), item->fileInfo.end());
    std::uint8_t status[kFileStatusRecordSize];
    EncodeFileStatus(item->fileStatus, status);
    out.insert(out.end(), status, status + kFileStatusRecordSize);
  }
  for (std::uint32_t lcid : m_locales) PutU32(out, lcid);
  out.insert(out.end(), kTrailer, 0);
  // A write can succeed and still store fewer bytes than asked, so the byte count is checked as
  // well as the result code.
  ULONG done = 0;
  const HRESULT hr = stream->Write(out.data(), static_cast<ULONG>(out.size()), &done);
  if (FAILED(hr)) return hr;
  return done == out.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CHighMATDocument::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  CComPtr<IStream> stream;
  const HRESULT hr = storage->OpenStream(highmat_stream::kStreamName, highmat_stream::kOpenMode, &stream);
  if (FAILED(hr)) return hr;
  return LoadStream(stream);
}

// Adds to the document instead of replacing its content: playlists, items and locales are appended
// to those already held, and an error part way leaves what was read before it in place.
HRESULT CHighMATDocument::LoadStream(IStream* stream) {
  using namespace highmat_stream;
  if (!stream) return E_POINTER;
  STATSTG stat;
  std::uint64_t position = 0;
  // Without the name in the answer, Stat allocates no string that would have to be freed here.
  HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  // Moving by 0 from the current place only asks for the position, so a record that starts inside
  // a larger stream is measured correctly.
  if (FAILED(hr = stream->Seek(0, STREAM_SEEK_CUR, &position))) return hr;
  // With a size of 5,000 and a position of 1,000 the reader gets 4,000 bytes. A position at or
  // past the end gives 0, where the unsigned subtraction would wrap to a huge number.
  CStreamReader reader(stream, stat.cbSize > position ? stat.cbSize - position : 0);

  std::uint32_t playlists = 0, items = 0, locales = 0, counts[3] = {};
  if (FAILED(hr = reader.U32(&playlists)) || FAILED(hr = reader.U32(&items)) || FAILED(hr = reader.U32(&locales)))
    return hr;
  for (std::uint32_t& count : counts) {
    if (FAILED(hr = reader.U32(&count))) return hr;
  }
  // Checked before any list is built: ten items, for example, need at least 3,800 bytes still in
  // the stream.
  if (!reader.Fits(playlists, kMinPlaylist) || !reader.Fits(items, kMinItem) || !reader.Fits(locales, 4))
    return BURN_E_BAD_STREAM;
  std::uint32_t slide = 0;
  std::uint8_t transition[2] = {};
  // The three texts go straight into the members, while slide duration and transition wait in
  // locals until all five reads have succeeded.
  if (FAILED(hr = reader.Text(&m_workFolder)) || FAILED(hr = reader.Text(&m_backgroundImage)) ||
      FAILED(hr = reader.Text(&m_backgroundName)) || FAILED(hr = reader.U32(&slide)) ||
      FAILED(hr = reader.Bytes(transition, 2))) {
    return hr;
  }
  m_slideDuration = static_cast<std::int32_t>(slide);
  m_transition = static_cast<std::uint16_t>(transition[0] | transition[1] << 8);

  for (std::uint32_t p = 0; p < playlists; ++p) {
    auto playlist = std::make_unique<CHighMATPlaylist>();
    std::uint32_t groups = 0;
    if (FAILED(hr = reader.U32(&playlist->kind)) || FAILED(hr = reader.Text(&playlist->name)) ||
        FAILED(hr = reader.U32(&groups)))
      return hr;
    if (!reader.Fits(groups, kMinGroup)) return BURN_E_BAD_STREAM;
    for (std::uint32_t g = 0; g < groups; ++g) {
      auto group = std::make_unique<CHighMATGroup>();
      std::uint32_t entries = 0;
      if (FAILED(hr = reader.U32(&group->kind)) || FAILED(hr = reader.Text(&group->name)) ||
          FAILED(hr = reader.U32(&entries)))
        return hr;
      // Has to come before the resize: a damaged count of 0xFFFFFFFF would otherwise ask for about
      // 16 GB.
      if (!reader.Fits(entries, 4)) return BURN_E_BAD_STREAM;
      group->entries.resize(entries);
      for (std::uint32_t& entry : group->entries) {
        if (FAILED(hr = reader.U32(&entry))) return hr;
      }
      playlist->groups.push_back(std::move(group));
    }
    // Only a complete playlist is added; an early return above frees the unfinished one with its
    // groups.
    m_playlists.push_back(std::move(playlist));
  }

  // Counts the items already held first, then adds each loaded item as it is kept, so the totals
  // match the list even when items are dropped or the load stops early.
  m_pictureCount = m_audioCount = m_videoCount = 0;
  for (const auto& item : m_items) ++Count(item->kind);
  for (std::uint32_t i = 0; i < items; ++i) {
    auto item = std::make_unique<CAudioTrackItem>();
    std::uint32_t kind = 0;
    if (FAILED(hr = reader.U32(&kind))) return hr;
    item->kind = static_cast<int>(kind);
    for (std::string* text : ItemTexts(*item)) {
      if (FAILED(hr = reader.Text(text))) return hr;
    }
    if (FAILED(hr = reader.Bytes(item->fileInfo.data(), item->fileInfo.size()))) return hr;
    std::uint8_t status[kFileStatusRecordSize];
    if (FAILED(hr = reader.Bytes(status, sizeof status))) return hr;
    if (!DecodeFileStatus(status, &item->fileStatus)) return BURN_E_BAD_STREAM;
    // Keeps unknown kinds away from Count and out of the list.
    if (kind != kHighMatAudio && kind != kHighMatPicture && kind != kHighMatVideo) return BURN_E_BAD_STREAM;
    // An item is dropped only when the owner's check succeeds and answers 0. The start value 2
    // keeps the item if the call succeeds without setting an answer, and with no owner every item
    // stays. The check comes after the whole record is read, so skipping one leaves the reader at
    // the start of the next.
    int answer = 2;
    if (m_owner && SUCCEEDED(m_owner->CheckSourceFile(item->sourcePath, &answer)) && answer == 0) continue;
    ++Count(item->kind);
    m_items.push_back(std::move(item));
  }
  for (std::uint32_t l = 0; l < locales; ++l) {
    std::uint32_t lcid = 0;
    if (FAILED(hr = reader.U32(&lcid))) return hr;
    m_locales.push_back(lcid);
  }
  std::uint8_t trailer[kTrailer];
  // A stream cut off inside the trailer makes the load fail although all lists are already in the
  // document.
  return reader.Bytes(trailer, kTrailer);
}
