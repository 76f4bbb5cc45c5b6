#pragma once
// The disc's table of folders and files behind every HighMAT structure
// file. Folders are numbered breadth-first (by parent number, then name;
// the root "\" is 1) and renumbered on every insertion; each file kind
// keeps its own list sorted by folder number then name, and a file's
// disc-wide number (without the playlists) is its position after the
// lists of the kinds before it: audio, menu images, pictures, videos.
// Names compare code unit by code unit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "idl/pellorin.h"

namespace pellorin {

// Kind codes of the table's lists.
enum class EHmtKind : std::uint32_t { kFolder = 16, kAudio = 1, kMenuImage = 2, kPicture = 3, kVideo = 4 };

// Name fields hold at most this many UTF-16 code units.
constexpr std::size_t kMaxNameUnits = 107;

struct SFileRecord {
  std::uint32_t number = 0;  // parent folder of a folder, folder of a file
  std::u16string name;
  std::vector<std::uint8_t> entry;  // the file entry of CONTENTS.HMT, empty for folders
};

class CHmtFileSystem {
 public:
  CHmtFileSystem() { Reset(); }

  // Only the root folder is left.
  void Reset();

  // Registers a backslash-separated folder path below the root; the number
  // of its last folder.
  std::uint32_t AddFolderPath(std::u16string_view path);

  // Registers a file of kind 1..4 in a folder; its 1-based position in its
  // kind's list. A file registered before keeps its first entry. Another
  // kind adds nothing and answers 0.
  std::uint32_t AddFileEntry(std::u16string_view name, std::uint32_t folder, const SFileInfo* info,
                             std::uint32_t kind);

  // Disc-wide number (without playlists) of the file `name` in `folder`;
  // one past the kind's last file when it is not registered there.
  std::uint32_t FindFileNumber(std::u16string_view name, std::uint32_t folder, std::uint32_t kind) const;
  // The same for a disc path: the folder part is registered first.
  std::uint32_t FindFileByPath(std::u16string_view discPath, std::uint32_t kind);
  // Position (1-based) of the file among its kind, 0 when absent.
  std::uint32_t FindPosition(std::u16string_view name, std::uint32_t folder, std::uint32_t kind) const;

  // Copies the picture at the native `sourcePath` to `imageFolder` (native)
  // as "<base>.HMT" and registers it as a menu image in `folder`. False,
  // registering nothing, when it could not be read or fully copied.
  bool CopyMenuImage(const std::string& sourcePath, const std::string& imageFolder, std::uint32_t folder,
                     const SFileInfo* info);

  std::uint32_t GetCount(EHmtKind kind) const;
  const SFileRecord& GetRecord(EHmtKind kind, std::uint32_t index) const;  // 0-based
  const std::vector<SFileRecord>& List(EHmtKind kind) const;
  std::vector<SFileRecord>& List(EHmtKind kind);

  // The number kind's files start after.
  std::uint32_t Base(std::uint32_t kind) const;

 private:
  void Renumber(std::uint32_t inserted);

  std::vector<SFileRecord> m_folders;
  std::vector<SFileRecord> m_audio;
  std::vector<SFileRecord> m_menuImages;
  std::vector<SFileRecord> m_pictures;
  std::vector<SFileRecord> m_videos;
};

// The entry of a file kind built from the information (or its defaults).
std::vector<std::uint8_t> BuildFileEntry(std::uint32_t kind, const SFileInfo* info);

// Splits "A\B\c" into "A\B" and "c"; a path without a backslash has an
// empty folder part.
void SplitDiscPath(std::u16string_view path, std::u16string_view& folder, std::u16string_view& name);

}  // namespace pellorin
