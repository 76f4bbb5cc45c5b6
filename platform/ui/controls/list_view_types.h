#pragma once
// The list view's styles, messages, item states and notification records,
// shared by the report list control (list_ctrl.h) and the skinned lists.

#include "platform/ui/controls/custom_draw.h"
#include "platform/ui/controls/state_image.h"
#include "platform/ui/window/notify.h"
#include "platform/win/types.h"

// Styles: the view (the low two bits) and behaviour.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;

// Column formats.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

// View modes of LVM_SETVIEW.
constexpr DWORD LV_VIEW_ICON = 0;
constexpr DWORD LV_VIEW_DETAILS = 1;
constexpr DWORD LV_VIEW_SMALLICON = 2;
constexpr DWORD LV_VIEW_LIST = 3;

// Item states.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
// The drop target mark of a row (kept with the row).
constexpr UINT LVIS_DROPHILITED = 0x0008;

// The state image of a row (bits 12-15): with LVS_EX_CHECKBOXES, 1 is an
// empty check box and 2 a ticked one.
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;

// Extended list styles (SetExtendedStyle).
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// FindItem: a label equal to the text, or with LVFI_PARTIAL one that
// starts with it; letters compared without regard to case.
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
struct LVFINDINFO {
  UINT flags = 0;
  const char* psz = nullptr;
};

// GetNextItem flags.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;

// Messages.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;  // wParam start (-1: from the first), lParam LVNI_*
constexpr UINT LVM_EDITLABEL = LVM_FIRST + 23;    // wParam item; returns the edit's handle
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;    // returns the header's handle
constexpr UINT LVM_SETVIEW = LVM_FIRST + 142;
constexpr UINT LVM_GETVIEW = LVM_FIRST + 143;

// Notifications (WM_NOTIFY codes).
constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_BEGINLABELEDIT = LVN_FIRST - 5;
constexpr UINT LVN_ENDLABELEDIT = LVN_FIRST - 6;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;  // NMLISTVIEW: iItem -1, iSubItem the column
constexpr UINT LVN_BEGINDRAG = LVN_FIRST - 9;    // NMLISTVIEW: iItem, ptAction the press point
constexpr UINT LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;

struct LVITEM {
  UINT mask = 0;
  int iItem = -1;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  // LVN_ENDLABELEDIT: the new text, null when editing was cancelled.
  const char* pszText = nullptr;
  LPARAM lParam = 0;
};

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction{};
  LPARAM lParam = 0;
};

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  POINT ptAction{};
};

struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_STATE = 0x0008;

// NM_CUSTOMDRAW of a list (custom_draw.h): at CDDS_ITEMPREPAINT the
// handler may change the colours of the row's text and background
// (CLR_DEFAULT: the list's own); a selected row keeps its highlight.
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0;
  COLORREF clrTextBk = 0;
  int iSubItem = 0;
};
