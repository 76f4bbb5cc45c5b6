#pragma once
// Menu 255, the Data module's item menu: "Add To Project" (32816),
// "E-Mail..." (32876) and a separator, after which the shell's Properties
// command is put. Registered with the menu resources once; loaded as a
// fresh pop-up for each context menu.
//
// UI thread only.

#include <memory>
#include <vector>

#include "platform/ui/controls/menu.h"

inline constexpr UINT IDR_DATA_ITEM_MENU = 255;
inline constexpr UINT ID_DATA_ADD_TO_PROJECT = 32816;
inline constexpr UINT ID_DATA_EMAIL = 32876;

// Registers menu 255 unless it is registered already.
void RegisterDataModuleMenu();

// A menu resource loaded as pop-ups; GetFirstPopup is its first pop-up.
class CLoadedMenu {
 public:
  // FALSE when the menu is not registered or has no pop-up.
  BOOL Load(UINT menuId);
  CMenu* GetFirstPopup() const { return m_popups.empty() ? nullptr : m_popups.front().get(); }

 private:
  CMenu* Build(const std::vector<MenuTemplateItem>& items);
  std::vector<std::unique_ptr<CMenu>> m_popups;  // the first pop-up first, then its sub-menus
};
