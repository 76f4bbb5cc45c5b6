#pragma once
// One menu language of a HighMAT disc: its MENU.HMT and TEXT.HMT builders
// and the folder both are written into (HIGHMAT for the first language,
// HIGHMAT/<LCID> for each further one).

#include <cstdint>
#include <string>

#include "libs/discformats/pellorin/menu_file.h"
#include "libs/discformats/pellorin/text_file.h"

namespace pellorin {

class CHmtLanguage {
 public:
  CHmtLanguage(CHmtFileSystem& files, std::uint32_t lcid) : m_lcid(lcid), m_menu(files, lcid), m_text(files, lcid) {}

  void SetFolder(const std::string& folder) {
    m_menu.SetFolder(folder);
    m_text.SetFolder(folder);
  }
  std::uint32_t Lcid() const { return m_lcid; }
  CMenuFile& Menu() { return m_menu; }
  CTextFile& Text() { return m_text; }

  // Writes MENU.HMT then TEXT.HMT; false when either failed.
  bool Write(std::uint32_t groupCount, std::uint32_t playlistCount) {
    m_text.SetGroupCount(groupCount);
    const bool menu = m_menu.Write(playlistCount);
    const bool text = m_text.Write(playlistCount);
    return menu && text;
  }

 private:
  std::uint32_t m_lcid;
  CMenuFile m_menu;
  CTextFile m_text;
};

}  // namespace pellorin
