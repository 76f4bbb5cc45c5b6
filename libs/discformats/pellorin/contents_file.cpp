#include "libs/discformats/pellorin/contents_file.h"

#include <string>

namespace pellorin {
namespace {

constexpr std::size_t kSector = 2048;

// The offset field of each file kind's table in the header, with its
// entry size and the offset of its count.
struct SKindTable {
  EHmtKind kind;
  std::size_t countField;
  std::uint16_t entrySize;
};
constexpr SKindTable kTables[] = {
    {EHmtKind::kAudio, 0x28, 32},
    {EHmtKind::kMenuImage, 0x32, 8},
    {EHmtKind::kPicture, 0x3C, 16},
    {EHmtKind::kVideo, 0x46, 44},
};

// A menu image is listed under the name of its copy: the part after the
// last dot replaced by "HMT" (".HMT" added when there is no dot).
std::u16string CopyName(const std::u16string& name) {
  const std::size_t dot = name.rfind(u'.');
  return (dot == std::u16string::npos ? name + u"." : name.substr(0, dot + 1)) + u"HMT";
}

void NameRecordBe(CHmtBytes& b, std::u16string_view name) {
  b.U16(ByteCount(name));
  b.Utf16Be(name);
  b.U16(0);
}

}  // namespace

void CContentsFile::Reset() {
  m_languages.clear();
  m_playlistTypes.clear();
}

CHmtBytes CContentsFile::Build(std::uint32_t playlistCount) {
  // The language folders first: looking them up may add folders.
  std::vector<std::uint32_t> languageFolders;
  for (std::size_t i = 0; i < m_languages.size(); ++i) {
    const std::u16string path =
        i == 0 ? std::u16string(u"HIGHMAT") : u"HIGHMAT\\" + Utf8ToUtf16(std::to_string(m_languages[i]));
    languageFolders.push_back(m_files.AddFolderPath(path));
  }
  const std::uint32_t playlistFolder = m_playlistTypes.empty() ? 0 : m_files.AddFolderPath(u"HIGHMAT\\PLAYLIST");

  CHmtBytes b;
  b.Raw("INFO_HMT");
  b.U16(100);
  b.Zeros(8);
  b.U32(0);  // 0x12 file size
  const std::vector<SFileRecord>& folders = m_files.List(EHmtKind::kFolder);
  b.U32(static_cast<std::uint32_t>(folders.size()));
  b.U32(0);  // 0x1A folder table
  b.U32(playlistCount);
  b.U16(6);
  b.U32(0);  // 0x24 playlist table
  for (const SKindTable& table : kTables) {
    b.U32(m_files.GetCount(table.kind));
    b.U16(table.entrySize);
    b.U32(0);
  }
  b.U16(static_cast<std::uint16_t>(m_languages.size()));

  for (std::size_t i = 0; i < m_languages.size(); ++i) {
    b.U32(languageFolders[i]);
    b.U32(m_languages[i]);
  }

  b.PatchU32(0x1A, static_cast<std::uint32_t>(b.Size()));
  const std::size_t folderTable = b.Size();
  for (const SFileRecord& folder : folders) {
    b.U32(folder.number);
    b.U32(0);
  }
  for (std::size_t i = 0; i < folders.size(); ++i) {
    b.PatchU32(folderTable + 8 * i + 4, static_cast<std::uint32_t>(b.Size()));
    NameRecordBe(b, folders[i].name);
  }

  b.PatchU32(0x24, static_cast<std::uint32_t>(b.Size()));
  for (std::uint8_t type : m_playlistTypes) {
    b.U32(playlistFolder);
    b.U8(type);
    b.U8(0);
  }

  for (const SKindTable& table : kTables) {
    const std::vector<SFileRecord>& list = m_files.List(table.kind);
    if (list.empty()) continue;
    b.Zeros(kSector - b.Size() % kSector);
    const std::size_t start = b.Size();
    b.PatchU32(table.countField + 6, static_cast<std::uint32_t>(start));
    for (const SFileRecord& file : list) {
      for (std::uint8_t byte : file.entry) b.U8(byte);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      b.PatchU32(start + i * table.entrySize, static_cast<std::uint32_t>(b.Size()));
      b.U32(list[i].number);
      NameRecordBe(b, table.kind == EHmtKind::kMenuImage ? CopyName(list[i].name) : list[i].name);
    }
  }
  b.PatchU32(0x12, static_cast<std::uint32_t>(b.Size()));
  return b;
}

bool CContentsFile::Write(std::uint32_t playlistCount) {
  const CHmtBytes bytes = Build(playlistCount);
  return WriteWholeFile(NativePath(m_folder, "CONTENTS.HMT"), bytes.Bytes());
}

}  // namespace pellorin
