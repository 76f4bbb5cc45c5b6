#pragma once
// The header of every WM_NOTIFY record: which control sends it and what
// happened. Controls send WM_NOTIFY to their parent with wParam the
// control id and lParam the record.

#include "platform/win/types.h"

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
