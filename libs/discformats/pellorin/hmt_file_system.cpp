/*
 * Keeps the table of folders and four kinds of files that the structure files refer to by number.
 * Each list stays sorted by parent folder number, then name, and a record's number is its place in
 * the list plus one, so nothing stores its own number. Inserting a folder therefore shifts the
 * folders behind it, and Renumber corrects the references in every list. File numbers run on
 * across the kinds, with Base adding the sizes of the lists in front. Numbers handed out earlier
 * can go stale after a later insert, so they are best looked up once the table is complete.
 */
#include "libs/discformats/pellorin/hmt_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "libs/discformats/pellorin/hmt_bytes.h"

namespace pellorin {
namespace {

// The root's number: Reset puts its record at index 0, and numbers are index plus one.
constexpr std::uint32_t kRoot = 1;

// Where (number, name) goes in a list sorted by number then name; `found`
// tells that the pair is there already.
std::size_t SortedPlace(const std::vector<SFileRecord>& list, std::uint32_t number, std::u16string_view name,
                        bool& found) {
  // The name comparison goes by UTF-16 code unit, so names differing in case are different
  // records. If the pair is absent, the result is the index to insert at without breaking the
  // order.
  found = false;
  for (std::size_t n = 0; n < list.size(); ++n) {
    const SFileRecord& record = list[n];
    if (record.number == number) {
      const int order = std::u16string_view(name).compare(record.name);
      if (order < 0) return n;
      if (order == 0) {
        found = true;
        return n;
      }
    } else if (record.number > number) {
      return n;
    }
  }
  return list.size();
}

// Advance through a folder path one component at a time; an empty
// component counts as a name.
template <typename Fn>
void ForEachComponent(std::u16string_view path, Fn fn) {
  // "A\B" gives A then B, "A\" gives A then an empty name, and an empty path still calls fn once
  // with an empty name.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find(u'\\', start);
    fn(path.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start));
    if (slash == std::u16string_view::npos) break;
    start = slash + 1;
  }
}

}  // namespace

// "\X" and "X" both give an empty folder part, so a caller that must tell them apart has to look
// for the separator itself, as FindFileByPath does.
void SplitDiscPath(std::u16string_view path, std::u16string_view& folder, std::u16string_view& name) {
  const std::size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) {
    folder = {};
    name = path;
  } else {
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// The entry's size depends on the kind alone: 32 bytes for audio, 8 for a menu image, 16 for a
// picture and 44 for video. Field order and widths are the stored layout, so a changed line moves
// everything after it.
std::vector<std::uint8_t> BuildFileEntry(std::uint32_t kind, const SFileInfo* info) {
  SFileInfo zero{};
  // Without info, fields read straight from `in` become zero; those that need another default test
  // `info` themselves.
  const SFileInfo& in = info ? *info : zero;
  CHmtBytes b;
  const auto u16 = [&b](std::int16_t v) { b.U16(static_cast<std::uint16_t>(v)); };
  const auto u32 = [&b](std::int32_t v) { b.U32(static_cast<std::uint32_t>(v)); };
  b.U32(0);  // the name record's offset, set while writing
  switch (kind) {
    case kHmtAudio:
      u16(info ? in.sFileType : 1);
      u16(info ? in.sSpecialFlag : 6);
      b.U8(in.bNumOfChannels);
      b.U8(in.bSampleSize);
      u32(in.lAvgBitRate);
      u32(in.lFileBitRate);
      u32(info ? in.lDuration : 3600000);
      u32(in.lSampleFreq);
      u16(in.sTrckNum);
      b.U32(0);
      break;
    case kHmtMenuImage:
      u16(info ? in.sFileType : 0x801);
      u16(info ? in.sSpecialFlag : 6);
      break;
    case kHmtPicture:
      u16(info ? in.sFileType : 0x800);
      u16(info ? in.sSpecialFlag : 6);
      b.U32(0);
      u16(in.sHorzSize);
      u16(in.sVertSize);
      break;
    case kHmtVideo:
      u16(info ? in.sFileType : 0x400);
      u16(info ? in.sSpecialFlag : 6);
      b.U8(in.bNumOfChannels);
      b.U8(in.bSampleSize);
      u32(in.lAvgBitRate);
      u32(in.lFileBitRate);
      u32(in.lDuration);
      b.U16(static_cast<std::uint16_t>(in.lSampleFreq));
      u16(in.sTrckNum);
      b.U32(0);
      u32(in.lVideoAvgBitRate);
      // Vertical size comes before horizontal here, the reverse of the picture entry.
      u16(in.sVertSize);
      u16(in.sHorzSize);
      u32(in.lFrameRate);
      b.U16(0);
      break;
    default:
      return {};
  }
  return b.Bytes();
}

void CHmtFileSystem::Reset() {
  m_folders.clear();
  m_audio.clear();
  m_menuImages.clear();
  m_pictures.clear();
  m_videos.clear();
  // The root has parent 0, which no other record gets, so it sorts first and holds number 1.
  m_folders.push_back(SFileRecord{0, u"\\", {}});
}

std::vector<SFileRecord>& CHmtFileSystem::List(EHmtKind kind) {
  switch (kind) {
    case EHmtKind::kAudio:
      return m_audio;
    case EHmtKind::kMenuImage:
      return m_menuImages;
    case EHmtKind::kPicture:
      return m_pictures;
    case EHmtKind::kVideo:
      return m_videos;
    case EHmtKind::kFolder:
      break;
  }
  return m_folders;
}

const std::vector<SFileRecord>& CHmtFileSystem::List(EHmtKind kind) const {
  // The cast is sound because the other overload just picks a member and changes nothing.
  return const_cast<CHmtFileSystem*>(this)->List(kind);
}

std::uint32_t CHmtFileSystem::GetCount(EHmtKind kind) const { return static_cast<std::uint32_t>(List(kind).size()); }

// The index counts from 0, unlike the numbers returned by the add and find methods; one past the
// list throws std::out_of_range.
const SFileRecord& CHmtFileSystem::GetRecord(EHmtKind kind, std::uint32_t index) const { return List(kind).at(index); }

// In a folder record `number` is the parent, in a file record the containing folder, so both need
// the shift. With folders A (2) and B (3) under the root, adding AA takes number 3; B becomes 4,
// and so does the folder number of each file in B. Raising all numbers from a point on keeps the
// lists sorted.
void CHmtFileSystem::Renumber(std::uint32_t inserted) {
  for (EHmtKind kind :
       {EHmtKind::kFolder, EHmtKind::kAudio, EHmtKind::kMenuImage, EHmtKind::kPicture, EHmtKind::kVideo}) {
    for (SFileRecord& record : List(kind)) {
      if (record.number >= inserted) ++record.number;
    }
  }
}

std::uint32_t CHmtFileSystem::AddFolderPath(std::u16string_view path) {
  std::uint32_t parent = kRoot;
  ForEachComponent(path, [&](std::u16string_view component) {
    const std::u16string name = CutUnits(component, kMaxNameUnits);
    bool found = false;
    // The root record (parent 0) sorts first and is never a match.
    const std::size_t place = SortedPlace(m_folders, parent, name, found);
    const auto number = static_cast<std::uint32_t>(place + 1);
    if (!found) {
      // Must run before the insert and with the new folder's number. The parent's number is always
      // lower than the child's, so `parent` stays valid for the new record.
      Renumber(number);
      m_folders.insert(m_folders.begin() + static_cast<std::ptrdiff_t>(place), SFileRecord{parent, name, {}});
    }
    // The folder just found or added is the parent of the next component.
    parent = number;
  });
  return parent;
}

std::uint32_t CHmtFileSystem::AddFileEntry(std::u16string_view name, std::uint32_t folder, const SFileInfo* info,
                                           std::uint32_t kind) {
  // Also keeps folders out of this path; 0 is free to mean failure since positions start at 1.
  if (kind < kHmtAudio || kind > kHmtVideo) return 0;
  std::vector<SFileRecord>& list = List(static_cast<EHmtKind>(kind));
  const std::u16string cut = CutUnits(name, kMaxNameUnits);
  bool found = false;
  const std::size_t place = SortedPlace(list, folder, cut, found);
  // A name already in the folder keeps its first entry, and the new info is ignored.
  if (!found) list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), SFileRecord{folder, cut, BuildFileEntry(kind, info)});
  return static_cast<std::uint32_t>(place + 1);
}

// With 3 audio files and 2 menu images the base for pictures is 5, so the first picture is file 6.
// Adding a file of an earlier kind moves the numbers of later kinds.
std::uint32_t CHmtFileSystem::Base(std::uint32_t kind) const {
  std::uint32_t base = 0;
  if (kind > kHmtAudio) base += GetCount(EHmtKind::kAudio);
  if (kind > kHmtMenuImage) base += GetCount(EHmtKind::kMenuImage);
  if (kind > kHmtPicture) base += GetCount(EHmtKind::kPicture);
  return base;
}

std::uint32_t CHmtFileSystem::FindPosition(std::u16string_view name, std::uint32_t folder, std::uint32_t kind) const {
  if (kind < kHmtAudio || kind > kHmtVideo) return 0;
  const std::vector<SFileRecord>& list = List(static_cast<EHmtKind>(kind));
  // The name is cut just as when it was added, otherwise an overlong name would not be found
  // again.
  const std::u16string cut = CutUnits(name, kMaxNameUnits);
  for (std::size_t n = 0; n < list.size(); ++n) {
    if (list[n].number == folder && list[n].name == cut) return static_cast<std::uint32_t>(n + 1);
  }
  return 0;
}

std::uint32_t CHmtFileSystem::FindFileNumber(std::u16string_view name, std::uint32_t folder,
                                             std::uint32_t kind) const {
  if (kind < kHmtAudio || kind > kHmtVideo) return 0;
  const std::uint32_t position = FindPosition(name, folder, kind);
  // A missing file gets the number one past its own list: base 5 with 4 pictures gives 10. A
  // nonzero result is thus no proof that the file exists; FindPosition returns 0 for that.
  return Base(kind) + (position != 0 ? position : GetCount(static_cast<EHmtKind>(kind)) + 1);
}

std::uint32_t CHmtFileSystem::FindFileByPath(std::u16string_view discPath, std::uint32_t kind) {
  std::u16string_view folderPart;
  std::u16string_view name;
  SplitDiscPath(discPath, folderPart, name);
  // Not a pure lookup: folders missing from the path are added, which may renumber others. A path
  // without a separator means the root, and must skip AddFolderPath because that would create a
  // folder with an empty name.
  const std::uint32_t folder = discPath.find(u'\\') == std::u16string_view::npos ? kRoot : AddFolderPath(folderPart);
  return FindFileNumber(name, folder, kind);
}

bool CHmtFileSystem::CopyMenuImage(const std::string& sourcePath, const std::string& imageFolder,
                                   std::uint32_t folder, const SFileInfo* info) {
  const std::size_t slash = sourcePath.find_last_of("/\\");
  const std::string component = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  const std::size_t dot = component.rfind('.');
  // Only the last extension is replaced, so "a/back.jpg" is copied to "back.HMT", while the table
  // below records the source name "back.jpg".
  const std::string copyName = (dot == std::string::npos ? component : component.substr(0, dot)) + ".HMT";
  const std::string copyPath = NativePath(imageFolder, copyName);

  const int in = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // The source is read whole before the copy is opened, so a read error leaves an existing target
  // file untouched.
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> block(65536);
  bool good = true;
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) good = false;
    if (n <= 0) break;
    data.insert(data.end(), block.begin(), block.begin() + n);
  }
  ::close(in);
  // The table entry follows a successful write, so a failed copy leaves no record of a file that
  // is not there.
  if (!good || !WriteWholeFile(copyPath, data)) return false;
  AddFileEntry(Utf8ToUtf16(component), folder, info, kHmtMenuImage);
  return true;
}

}  // namespace pellorin
