#pragma once
// The title-list menu of a copied folder of loose title sets: pages of six
// title lines composed by the menu composer (idl/menu_composer.h), written
// as one menu VOB whose NAV packs carry the pages' button highlights and
// commands, each page followed by its subpicture of button outlines.

#include <cstdint>
#include <string>
#include <vector>

#include "idl/menu_composer.h"
#include "platform/com/com_ptr.h"

// One button of a page as the composer gives it.
struct MenuButton {
  ULONG type = 0;
  RECT area{};
};

// The neighbours (1-based up, down, left, right) of button `k` (1-based):
// of the buttons wholly beyond k's rectangle in a direction, the one whose
// centre is nearest k's (the first on a tie); k itself when there is none.
void MenuButtonNeighbours(const std::vector<MenuButton>& buttons, int k, int neighbours[4]);

// Fills the PCI highlight information of `pack` (a NAV pack) for page
// `page` (from 0) starting at `start` (90 kHz): status 1, one button group,
// the colour table and the buttons with their neighbours and commands.
void BuildMenuHighlight(std::uint8_t* pack, int page, std::uint32_t start, const std::vector<MenuButton>& buttons,
                        bool pal);

class CMenuComposer {
 public:
  CMenuComposer() = default;
  CMenuComposer(const CMenuComposer&) = delete;
  CMenuComposer& operator=(const CMenuComposer&) = delete;
  ~CMenuComposer() { Release(); }

  // Creates the composer (a failure answers its HRESULT) and sets it up for
  // `tvSystem` (0 NTSC, else PAL) with the pictures of `pictureFolder`.
  HRESULT Init(int tvSystem, const std::string& pictureFolder);
  HRESULT AddTitleLine(const std::string& text);
  // Writes every page to `path` (appended); E_FAIL without a composer or
  // when the last page could not be rendered.
  HRESULT WriteMenuVob(const std::string& path);
  void Release();

  static constexpr std::uint32_t kColourWord = 0x22220F00;

 private:
  CComPtr<IMenuComposer> composer_;
  int tvSystem_ = 0;
  std::string pictureFolder_;
};

// The line of title `title`: "  %02d. %s  (%02d:%02d:%02d)".
std::string TitleListLine(int title, const std::string& name, std::uint64_t milliseconds);
