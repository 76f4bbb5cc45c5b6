/*
 * Collects one language's menus in memory and lays them out as the bytes of MENU.HMT. The setters
 * and the two Add methods work on the submenu that m_current selects, and AddMenuItem moves that
 * selection to the submenu it creates. Picture names are turned into table numbers as they are
 * passed in, so menu images have to be registered beforehand. Build walks the submenus in list
 * order, adds the playlist count to the picture numbers and patches sizes and offsets once they
 * are known; Write stores the result.
 */
#include "libs/discformats/pellorin/menu_file.h"

#include <deque>

namespace pellorin {
namespace {

// Playlists take the first disc-wide numbers, so picture 3 with 2 playlists becomes 5. Zero stands
// for no picture and has to stay zero.
std::uint32_t PlusP(std::uint32_t picture, std::uint32_t playlistCount) {
  return picture != 0 ? picture + playlistCount : 0;
}

}  // namespace

// The top menu exists from the start, so m_current = 0 is a valid index before any entry is added.
CMenuFile::CMenuFile(CHmtFileSystem& files, std::uint32_t lcid) : m_files(files), m_lcid(lcid) {
  m_submenus.emplace_back();
}

void CMenuFile::SetTitle(std::u16string_view title) {
  m_title = CutUnits(title, kMaxTitleUnits);
  m_hasTitle = true;
}

bool CMenuFile::SetCurrentSubMenu(std::uint32_t index) {
  if (index >= m_submenus.size()) return false;
  m_current = index;
  return true;
}

// The folder part of the name is dropped and the search runs in HIGHMAT\IMAGES. Null gives 0, but
// an unregistered name gives a nonzero number, one past the last menu image.
std::uint32_t CMenuFile::ImageNumber(const std::u16string* name) {
  if (name == nullptr) return 0;
  std::u16string_view folder;
  std::u16string_view last;
  SplitDiscPath(*name, folder, last);
  const std::uint32_t images = m_files.AddFolderPath(u"HIGHMAT\\IMAGES");
  return m_files.FindFileNumber(last, images, kHmtMenuImage);
}

void CMenuFile::SetBackgroundImage(std::u16string_view name) {
  const std::u16string copy(name);
  m_submenus[m_current].background = ImageNumber(&copy);
}

void CMenuFile::SetBackgroundColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  m_submenus[m_current].backColor = PackColor(red, green, blue);
}

void CMenuFile::SetTextColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  m_submenus[m_current].textColor = PackColor(red, green, blue);
}

void CMenuFile::SetSubtitle(std::u16string_view subtitle) {
  m_submenus[m_current].subtitle = CutUnits(subtitle, kMaxTitleUnits);
}

void CMenuFile::AddPlaylistItem(std::uint8_t summaryType, const std::u16string* normalImage,
                                const std::u16string* selectedImage, std::uint32_t fileId, std::uint32_t startGroup,
                                std::uint32_t startFile, std::u16string_view name) {
  SMenuItem item;
  item.kind = 2;
  item.summaryType = summaryType;
  item.normalImage = ImageNumber(normalImage);
  item.selectedImage = ImageNumber(selectedImage);
  item.fileId = fileId;
  item.startGroup = startGroup;
  item.startFile = startFile;
  item.name = CutUnits(name, kMaxNameUnits);
  m_submenus[m_current].items.push_back(std::move(item));
}

void CMenuFile::AddMenuItem(std::uint8_t summaryType, const std::u16string* normalImage,
                            const std::u16string* selectedImage, std::u16string_view name) {
  SMenuItem item;
  item.kind = 1;
  item.summaryType = summaryType;
  item.normalImage = ImageNumber(normalImage);
  item.selectedImage = ImageNumber(selectedImage);
  item.name = CutUnits(name, kMaxNameUnits);
  m_submenus[m_current].items.push_back(std::move(item));
  SSubmenu submenu;
  // Stored 1-based, so that 0 can mark the top menu.
  submenu.parent = m_current + 1;
  m_submenus.push_back(std::move(submenu));
  // Later calls fill the new submenu; adding a sibling entry takes a SetCurrentSubMenu back to the
  // parent first.
  m_current = static_cast<std::uint32_t>(m_submenus.size() - 1);
}

CHmtBytes CMenuFile::Build(std::uint32_t playlistCount) const {
  CHmtBytes b;
  b.Raw("MENU_HMT");
  b.U16(100);
  b.U32(0);  // 0x0A file size
  b.U32(m_lcid);
  // Header length, which is also where the top block starts: 24 fixed bytes plus the title, 26 for
  // "T". It stays 0 until SetTitle is called, even though the header is still 24 bytes long.
  b.U16(m_hasTitle ? static_cast<std::uint16_t>(24 + ByteCount(m_title)) : 0);
  b.U16(ByteCount(m_title));
  b.Utf16Le(m_title);
  b.U16(0);

  std::deque<std::size_t> pending;  // offset fields of submenu entries, in writing order
  std::vector<std::size_t> blockOf(m_submenus.size(), 0);
  for (std::size_t i = 0; i < m_submenus.size(); ++i) {
    const SSubmenu& menu = m_submenus[i];
    const std::size_t pos = b.Size();
    blockOf[i] = pos;
    if (i > 0 && !pending.empty()) {
      b.PatchU32(pending.front(), static_cast<std::uint32_t>(pos));
      pending.pop_front();
    }
    b.U32(0);  // block size
    // A parent precedes its submenus in the list, so its block offset is already known here.
    b.U32(menu.parent != 0 && menu.parent <= i ? static_cast<std::uint32_t>(blockOf[menu.parent - 1]) : 0);
    b.U32(PlusP(menu.background, playlistCount));
    b.U32(0);
    b.U32(menu.backColor);
    b.U32(menu.textColor);
    b.U16(static_cast<std::uint16_t>(menu.items.size()));
    b.U16(ByteCount(menu.subtitle));
    b.Utf16Le(menu.subtitle);
    b.U16(0);
    for (const SMenuItem& item : menu.items) {
      b.U8(item.kind);
      b.U8(item.summaryType);
      b.U32(PlusP(item.normalImage, playlistCount));
      b.U32(PlusP(item.selectedImage, playlistCount));
      if (item.kind == 2) {
        b.U32(item.fileId);
        b.U32(item.startGroup);
        b.U32(item.startFile);
      } else {
        pending.push_back(b.Size());
        b.U32(0);
      }
      b.U16(ByteCount(item.name));
      b.Utf16Le(item.name);
      b.U16(0);
    }
    b.PatchU32(pos, static_cast<std::uint32_t>(b.Size() - pos));
  }
  b.PatchU32(0x0A, static_cast<std::uint32_t>(b.Size()));
  return b;
}

bool CMenuFile::Write(std::uint32_t playlistCount) const {
  return WriteWholeFile(NativePath(m_folder, "MENU.HMT"), Build(playlistCount).Bytes());
}

}  // namespace pellorin
