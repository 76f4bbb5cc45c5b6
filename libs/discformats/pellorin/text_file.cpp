/*
 * Gathers the names and texts of a disc in one language and lays them out as a binary image. The
 * setters and AddFileText collect input; Build matches the texts to the files registered in
 * m_files and writes header, tables and strings in that order. Offsets first go out as zeros and
 * are patched when the record they point at is about to be written. Write stores what Build
 * returns, so names, texts and folder must be set before it.
 */
#include "libs/discformats/pellorin/text_file.h"

#include <array>
#include <string>

#include "libs/discformats/pellorin/menu_file.h"

namespace pellorin {
namespace {

// The name-list rule: entries below `number` get their defaults, then
// entry number - 1 takes the text.
void NameEntry(std::vector<std::u16string>& list, const char* word, std::uint32_t number, std::u16string_view name) {
  // With number 0, number - 1 would wrap round to a huge index.
  if (number == 0) return;
  // A first call with number 3 pushes defaults numbered 0, 1 and 2, and the last of them is then
  // overwritten by the text. Entries that exist already are not touched by the padding.
  while (list.size() < number)
    list.push_back(Utf8ToUtf16(std::string(word) + " " + std::to_string(list.size())));
  list[number - 1] = CutUnits(name, kMaxTitleUnits);
}

// The length counts bytes without the closing zero unit, so a record takes ByteCount + 4 bytes.
void StringRecord(CHmtBytes& b, std::u16string_view text) {
  b.U16(ByteCount(text));
  b.Utf16Le(text);
  b.U16(0);
}

}  // namespace

void CTextFile::SetDiscName(std::u16string_view name) { m_discName = CutUnits(name, kMaxTitleUnits); }

void CTextFile::SetPlaylistName(std::uint32_t number, std::u16string_view name) {
  NameEntry(m_playlistNames, "Playlist", number, name);
}

void CTextFile::SetGroupName(std::uint32_t number, std::u16string_view name) {
  NameEntry(m_groupNames, "Group", number, name);
}

CHmtBytes CTextFile::Build(std::uint32_t playlistCount) {
  const std::uint32_t P = playlistCount;
  const std::uint32_t A = m_files.GetCount(EHmtKind::kAudio);
  const std::uint32_t M = m_files.GetCount(EHmtKind::kMenuImage);
  const std::uint32_t I = m_files.GetCount(EHmtKind::kPicture);
  const std::uint32_t V = m_files.GetCount(EHmtKind::kVideo);
  const std::uint32_t T = P + A + I + V;
  const std::uint32_t G = m_groupCount;

  // The media files in table order, each with its number and its text.
  struct SFile {
    std::uint32_t kind;
    std::uint32_t number;
    const SFileText* text = nullptr;
  };
  std::vector<SFile> files;
  for (std::uint32_t k = 1; k <= A; ++k) files.push_back({kHmtAudio, P + k});
  for (std::uint32_t k = 1; k <= I; ++k) files.push_back({kHmtPicture, P + A + M + k});
  for (std::uint32_t k = 1; k <= V; ++k) files.push_back({kHmtVideo, P + A + M + I + k});
  for (const SFileText& text : m_texts) {
    if (text.type != kHmtAudio && text.type != kHmtPicture && text.type != kHmtVideo) continue;
    // Menu images are counted between audio and pictures, but files leaves them out, so M comes
    // off for pictures and videos. With P = 2, A = 3 and M = 1 the second picture has number 8 and
    // index 8 - 2 - 1 - 1 = 4, behind three audio files and one picture. A lookup result of 0
    // wraps the index, and the size test then refuses it.
    const std::uint32_t number = P + m_files.FindFileByPath(text.path, text.type);
    const std::uint32_t index = number - P - 1 - (text.type == kHmtAudio ? 0 : M);
    // A name not registered maps one past its kind: dropped.
    const bool known = (text.type == kHmtAudio && number <= P + A) ||
                       (text.type == kHmtPicture && number <= P + A + M + I) ||
                       (text.type == kHmtVideo && number <= P + A + M + I + V);
    if (known && index < files.size() && files[index].text == nullptr) files[index].text = &text;
  }
  // G + 1 pads the defaults up to index G - 1 and puts the empty text behind them; asking for G
  // would blank the last name that gets written.
  NameEntry(m_groupNames, "Group", G + 1, u"");
  // Padded in a copy, so that PlaylistNames() keeps returning what the setter stored.
  std::vector<std::u16string> playlistNames = m_playlistNames;
  if (playlistNames.size() < P) NameEntry(playlistNames, "Playlist", P + 1, u"");

  // 42 bytes of fixed fields plus the 2-byte length and 2-byte closing zero of the disc name make
  // 46. This must agree with the writes below, because the table positions are worked out from it
  // in advance.
  const std::size_t headerSize = 46 + ByteCount(m_discName);
  const std::size_t tableA = headerSize;
  const std::size_t tableB = tableA + 28 * static_cast<std::size_t>(T);
  const std::size_t tableC = tableB + 8 * static_cast<std::size_t>(G);
  CHmtBytes b;
  b.Raw("TEXT_HMT");
  b.U16(100);
  b.U32(0);  // 0x0A file size
  b.U32(T);
  b.U32(G);
  b.U32(T - P);
  b.U32(static_cast<std::uint32_t>(tableA));
  b.U32(static_cast<std::uint32_t>(tableB));
  b.U32(static_cast<std::uint32_t>(tableC));
  b.U32(m_lcid);
  StringRecord(b, m_discName);

  for (std::uint32_t k = 1; k <= P; ++k) {
    b.U32(k);
    b.Zeros(24);
  }
  for (const SFile& file : files) {
    b.U32(file.number);
    b.Zeros(24);
  }
  for (std::uint32_t g = 1; g <= G; ++g) {
    b.U32(g);
    b.U32(0);
  }
  std::vector<std::size_t> recordC(files.size());
  for (std::size_t j = 0; j < files.size(); ++j) {
    // Bytes 4 to 23 of a table A entry hold five text offsets, and byte 24 starts the offset of
    // this record. The record takes 6 bytes plus 6 per item: 18 for a picture, 24 for audio or
    // video.
    b.PatchU32(tableA + 28 * (P + j) + 24, static_cast<std::uint32_t>(b.Size()));
    recordC[j] = b.Size();
    const std::uint8_t items = files[j].kind == kHmtPicture ? 2 : 3;
    b.U32(files[j].number);
    b.U8(items);
    b.U8(0);
    for (std::uint16_t id = 1; id <= items; ++id) {
      b.U16(id);
      b.U32(0);
    }
  }

  const SFileText empty;
  for (std::uint32_t k = 0; k < P; ++k) {
    // A playlist fills the first text offset alone; its other offsets stay zero.
    b.PatchU32(tableA + 28 * k + 4, static_cast<std::uint32_t>(b.Size()));
    StringRecord(b, playlistNames[k]);
  }
  for (std::size_t j = 0; j < files.size(); ++j) {
    const SFileText& text = files[j].text ? *files[j].text : empty;
    const std::array<const std::u16string*, 5> fields = {&text.title, &text.artist, &text.date, &text.album,
                                                         &text.genre};
    for (std::size_t f = 0; f < fields.size(); ++f) {
      b.PatchU32(tableA + 28 * (P + j) + 4 + 4 * f, static_cast<std::uint32_t>(b.Size()));
      StringRecord(b, *fields[f]);
    }
  }
  for (std::uint32_t g = 0; g < G; ++g) {
    b.PatchU32(tableB + 8 * g + 4, static_cast<std::uint32_t>(b.Size()));
    StringRecord(b, m_groupNames[g]);
  }
  for (std::size_t j = 0; j < files.size(); ++j) {
    const SFileText& text = files[j].text ? *files[j].text : empty;
    const std::array<const std::u16string*, 3> fields = {&text.note, &text.copyright, &text.albumArtist};
    const std::size_t items = files[j].kind == kHmtPicture ? 2 : 3;
    for (std::size_t f = 0; f < items; ++f) {
      // Steps over the 6-byte record head, the earlier items and this item's 2-byte id.
      b.PatchU32(recordC[j] + 6 + 6 * f + 2, static_cast<std::uint32_t>(b.Size()));
      StringRecord(b, *fields[f]);
    }
  }
  b.PatchU32(0x0A, static_cast<std::uint32_t>(b.Size()));
  return b;
}

bool CTextFile::Write(std::uint32_t playlistCount) {
  return WriteWholeFile(NativePath(m_folder, "TEXT.HMT"), Build(playlistCount).Bytes());
}

}  // namespace pellorin
