#pragma once
// Owner drawing: the record a control's DrawItem is given (owner-drawn
// buttons now; menus and headers use the same record).

#include "platform/ui/gdi_types.h"
#include "platform/win/types.h"

constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
  UINT CtlType = ODT_BUTTON;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = ODA_DRAWENTIRE;
  UINT itemState = 0;  // ODS_*
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;   // the context to draw into
  RECT rcItem{};
  ULONG_PTR itemData = 0;
};
