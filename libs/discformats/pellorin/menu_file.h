#pragma once
// MENU.HMT of one menu language ("MENU_HMT"): the header with the menu
// title, then one block per submenu, the top menu first, each a head
// (size, parent block offset, background picture, colours, subtitle) and
// its entries. Submenu entries are linked to the blocks after the top one
// first in, first out: the n-th submenu entry written leads to block n.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/discformats/pellorin/hmt_bytes.h"
#include "libs/discformats/pellorin/hmt_file_system.h"

namespace pellorin {

constexpr std::size_t kMaxTitleUnits = 64;

struct SMenuItem {
  std::uint8_t kind = 0;  // 1 submenu entry, 2 playlist entry
  std::uint8_t summaryType = 0;
  std::uint32_t normalImage = 0;
  std::uint32_t selectedImage = 0;
  std::uint32_t fileId = 0;  // playlist entry
  std::uint32_t startGroup = 0;
  std::uint32_t startFile = 0;
  std::u16string name;
};

struct SSubmenu {
  std::uint32_t parent = 0;  // 0 top menu, else the 1-based index of the submenu whose entry made it
  std::uint32_t background = 0;
  std::uint32_t backColor = 0;
  std::uint32_t textColor = 0;
  std::u16string subtitle;
  std::vector<SMenuItem> items;
};

class CMenuFile {
 public:
  CMenuFile(CHmtFileSystem& files, std::uint32_t lcid);

  void SetFolder(const std::string& folder) { m_folder = folder; }
  void SetTitle(std::u16string_view title);
  // False (nothing changed) when the index is past the submenu list.
  bool SetCurrentSubMenu(std::uint32_t index);
  void SetBackgroundImage(std::u16string_view name);
  void SetBackgroundColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  void SetTextColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  void SetSubtitle(std::u16string_view subtitle);
  void AddPlaylistItem(std::uint8_t summaryType, const std::u16string* normalImage,
                       const std::u16string* selectedImage, std::uint32_t fileId, std::uint32_t startGroup,
                       std::uint32_t startFile, std::u16string_view name);
  void AddMenuItem(std::uint8_t summaryType, const std::u16string* normalImage, const std::u16string* selectedImage,
                   std::u16string_view name);

  const std::vector<SSubmenu>& Submenus() const { return m_submenus; }
  std::uint32_t Current() const { return m_current; }

  CHmtBytes Build(std::uint32_t playlistCount) const;
  bool Write(std::uint32_t playlistCount) const;

 private:
  std::uint32_t ImageNumber(const std::u16string* name);

  CHmtFileSystem& m_files;
  std::uint32_t m_lcid;
  bool m_hasTitle = false;
  std::u16string m_title;
  std::vector<SSubmenu> m_submenus;
  std::string m_folder;
  std::uint32_t m_current = 0;
};

// 0xFF000000 + red x 0x10000 + green x 0x100 + blue.
inline std::uint32_t PackColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0xFF000000u + red * 0x10000u + green * 0x100u + blue;
}

}  // namespace pellorin
