/*
 * Registers the Data module's item menu as a template and turns registered templates into live
 * pop-ups. Load picks the first pop-up entry and Build creates it recursively; m_popups owns the
 * results.
 */
#include "import/datamodule/data_module_menu.h"

void RegisterDataModuleMenu() {
  if (FindMenuTemplate(IDR_DATA_ITEM_MENU)) return;
  MenuTemplateItem popup;
  popup.text = "Data";
  popup.flags = MF_POPUP;
  popup.children = {{"Add To Project", ID_DATA_ADD_TO_PROJECT, MF_STRING, {}},
                    {"E-Mail...", ID_DATA_EMAIL, MF_STRING, {}},
                    {"", 0, MF_SEPARATOR, {}}};
  RegisterMenuTemplate(IDR_DATA_ITEM_MENU, {popup});
}

CMenu* CLoadedMenu::Build(const std::vector<MenuTemplateItem>& items) {
  auto menu = std::make_unique<CMenu>();
  CMenu* built = menu.get();
  // Stored before its children are built, so the outermost pop-up stays at the front, where
  // GetFirstPopup looks.
  m_popups.push_back(std::move(menu));
  built->CreatePopupMenu();
  for (const MenuTemplateItem& item : items) {
    if (item.flags & MF_POPUP) {
      CMenu* sub = Build(item.children);
      built->AppendMenu(item.flags, reinterpret_cast<UINT_PTR>(sub), item.text);
    } else {
      built->AppendMenu(item.flags, item.id, item.text);
    }
  }
  return built;
}

BOOL CLoadedMenu::Load(UINT menuId) {
  // Earlier pop-ups go even if the new id is unknown; pointers from GetFirstPopup end here.
  m_popups.clear();
  const std::vector<MenuTemplateItem>* items = FindMenuTemplate(menuId);
  if (!items) return FALSE;
  for (const MenuTemplateItem& item : *items) {
    if (item.flags & MF_POPUP) {
      Build(item.children);
      return TRUE;
    }
  }
  return FALSE;
}
