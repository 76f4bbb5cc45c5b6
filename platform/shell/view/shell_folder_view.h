#pragma once
// The folder view of the shell namespace (IShellView): a report list (the
// list control, id 1, with label editing) of one folder's items with the
// columns Name, Size, Type and Date Modified; every view mode is drawn as
// the report. Its browser (the window it is made for) has its say through
// ICommDlgBrowser: which items show (IncludeObject), what a selection
// change does (OnStateChange) and what the default command (a double click
// or Enter) does (OnDefaultCommand; when the browser does not take it the
// view opens the item itself: a folder through the browser's BrowseObject,
// a file with its program). The view asks its owner window for the browser
// with CWM_GETISHELLBROWSER (0x407).
//
// Commands of the view: Delete moves the selection to the trash after a
// question (a failure names the file); F2 renames in place; its
// accelerators (TranslateAccelerator) are Ctrl+C (copy the selection as a
// file list), Ctrl+X (cut) and Ctrl+V (paste the clipboard's files into the
// folder: moved after a cut, else copied). A right click on the selection
// shows the items' context menu, on empty space the folder's background
// menu (Refresh, Paste, Properties).
//
// UI thread only.

#include <string>
#include <vector>

#include "platform/shell/shell_view_interfaces.h"

// A new view of the folder with one reference, as the namespace's view
// factory hands it out (IID_IShellView); E_NOINTERFACE for other ids.
HRESULT CreateShellFolderView(HWND owner, const std::vector<BYTE>& absolute, const std::string& path, REFIID riid,
                              void** out);

// Texts of the view's menus and boxes.
inline constexpr const char* kFolderViewDeleteCaption = "Move to Trash";
inline constexpr const char* kFolderViewRenameCaption = "Rename";
inline constexpr const char* kFolderViewPasteCaption = "Paste";
inline constexpr const char* kFolderViewRefreshText = "Refresh";
inline constexpr const char* kFolderViewPasteText = "Paste";
inline constexpr const char* kFolderViewPropertiesText = "Properties";
