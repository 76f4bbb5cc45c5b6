#pragma once
// The main menu (menu resource 128: File, Edit, View, Tool, Help) and the
// frame's accelerators (F1 Help, Alt+F4 Exit), and the command numbers of
// their items.

#include "platform/ui/gdi/gdi_types.h"

inline constexpr UINT IDR_MAIN_MENU = 128;

inline constexpr UINT ID_FILE_IMPORT = 32771;
inline constexpr UINT ID_FILE_SCAN_MEDIA = 32775;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_EDIT_PREVIEW = 32833;
inline constexpr UINT ID_EDIT_MOVE_TO_NEW_ALBUM = 32829;
inline constexpr UINT ID_EDIT_DELETE = 32830;
inline constexpr UINT ID_EDIT_UPDATE_THUMBNAILS = 32832;
inline constexpr UINT ID_VIEW_LEFT_TREE = 32835;
inline constexpr UINT ID_VIEW_THUMBNAIL_ONLY = 32836;
inline constexpr UINT ID_VIEW_THUMBNAIL_CAPTION = 32837;
inline constexpr UINT ID_VIEW_DETAIL = 32834;
inline constexpr UINT ID_SORT_BY_GROUP = 32839;
inline constexpr UINT ID_SORT_BY_NAME = 32840;
inline constexpr UINT ID_SORT_BY_TIME = 32838;
inline constexpr UINT ID_SORT_BY_SIZE = 32841;
inline constexpr UINT ID_SORT_BY_MODIFIED = 32842;
inline constexpr UINT ID_SORT_BY_RESOLUTION = 32843;
inline constexpr UINT ID_VIEW_PROPERTIES = 32844;
inline constexpr UINT ID_TOOL_MAINTAIN_LIBRARY = 32847;
inline constexpr UINT ID_TOOL_OPTION = 32846;
inline constexpr UINT ID_TOOL_VIDEO_CAPTURE_SETTINGS = 32926;
inline constexpr UINT ID_TOOL_IMAGE_CAPTURE_SETTINGS = 32927;
inline constexpr UINT ID_HELP_CONTENTS = 32848;
inline constexpr UINT ID_HELP_ABOUT = 32891;

// The range of the main menu's commands.
inline constexpr UINT kFirstMenuCommand = 32770;
inline constexpr UINT kLastMenuCommand = 33500;

// Texts of the Help items.
inline constexpr UINT IDS_HELP_ITEM = 24481;
inline constexpr UINT IDS_ABOUT_ITEM = 24482;

// Registers menu resource 128 (once is enough; again replaces it).
void RegisterMainMenu();

// The accelerator table: the command of a key (VK_*) with Alt held or not;
// 0 when the key has none.
UINT TranslateFrameAccelerator(UINT vk, bool altHeld);
