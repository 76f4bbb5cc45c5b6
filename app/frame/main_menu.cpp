/*
 * Builds the main menu as a tree of template items, registers it under IDR_MAIN_MENU, and
 * translates the frame's two accelerator keys. The keys yield the same command ids as the Exit and
 * Help items, so one command handler can serve both ways. Most texts are literals; those of the
 * two Help items come from the string table when the menu is registered.
 */
#include "app/frame/main_menu.h"

#include <vector>

#include "platform/ui/controls/menu.h"
#include "resources/strings/string_table.h"

namespace {

// An ampersand in the text marks the next letter as the item's keyboard mnemonic.
MenuTemplateItem Item(const char* text, UINT id) { return MenuTemplateItem{text, id, MF_STRING, {}}; }
// Separators and popups carry id 0 because they send no command of their own.
MenuTemplateItem Separator() { return MenuTemplateItem{"", 0, MF_SEPARATOR, {}}; }
// The children may be popups themselves, which is how Thumbnail Layout and Sort become submenus of
// View.
MenuTemplateItem Popup(const char* text, std::vector<MenuTemplateItem> children) {
  return MenuTemplateItem{text, 0, MF_POPUP, std::move(children)};
}

}  // namespace

void RegisterMainMenu() {
  std::vector<MenuTemplateItem> menu;
  menu.push_back(Popup("&File", {Item("&Import From File or Folders", ID_FILE_IMPORT),
                                 Item("&Scan Media From My Computer", ID_FILE_SCAN_MEDIA), Separator(),
                                 Item("E&xit", ID_APP_EXIT)}));
  menu.push_back(Popup("&Edit", {Item("&Preview", ID_EDIT_PREVIEW), Separator(),
                                 Item("Move to New Album", ID_EDIT_MOVE_TO_NEW_ALBUM), Item("Delete", ID_EDIT_DELETE),
                                 Item("Update Thumbnails", ID_EDIT_UPDATE_THUMBNAILS)}));
  menu.push_back(Popup("&View", {Item("Left Tree View", ID_VIEW_LEFT_TREE), Separator(),
                                 Popup("Thumbnail Layout", {Item("Thumbnail Only", ID_VIEW_THUMBNAIL_ONLY),
                                                            Item("Thumbnail with Caption", ID_VIEW_THUMBNAIL_CAPTION),
                                                            Item("Detail View", ID_VIEW_DETAIL)}),
                                 Popup("Sort", {Item("By Group", ID_SORT_BY_GROUP), Item("By File Name", ID_SORT_BY_NAME),
                                                Item("By Time", ID_SORT_BY_TIME), Item("By File Size", ID_SORT_BY_SIZE),
                                                Item("By Modified", ID_SORT_BY_MODIFIED),
                                                Item("By Resolution", ID_SORT_BY_RESOLUTION)}),
                                 Separator(), Item("&Properties", ID_VIEW_PROPERTIES)}));
  menu.push_back(Popup("&Tool", {Item("&Maintain Media Library...", ID_TOOL_MAINTAIN_LIBRARY),
                                 Item("&Option...", ID_TOOL_OPTION),
                                 Item("&Video Capture Settings...", ID_TOOL_VIDEO_CAPTURE_SETTINGS),
                                 Item("&Image Capture Settings...", ID_TOOL_IMAGE_CAPTURE_SETTINGS)}));
  // The Help menu holds Help and About.
  menu.push_back(MenuTemplateItem{"&Help", 0, MF_POPUP,
                                  {MenuTemplateItem{LoadResString(IDS_HELP_ITEM), ID_HELP_CONTENTS, MF_STRING, {}},
                                   MenuTemplateItem{LoadResString(IDS_ABOUT_ITEM), ID_HELP_ABOUT, MF_STRING, {}}}});
  // The tree is moved into the registration, so it must be complete by now.
  RegisterMenuTemplate(IDR_MAIN_MENU, std::move(menu));
}

UINT TranslateFrameAccelerator(UINT vk, bool altHeld) {
  // Alt must match exactly: Alt+F1 and plain F4 both give 0. Ctrl and Shift are not looked at.
  if (vk == VK_F1 && !altHeld) return ID_HELP_CONTENTS;
  if (vk == VK_F4 && altHeld) return ID_APP_EXIT;
  return 0;
}
