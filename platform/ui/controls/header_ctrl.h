#pragma once
// CHeaderCtrl: the column header of report lists. Items (columns) have a
// text, a width, a format (alignment, HDF_OWNERDRAW) and an lParam, and a
// visual order of their own. The header paints itself (classic buttons),
// asks DrawItem to paint owner-drawn items (by default WM_DRAWITEM to the
// parent), and handles the mouse: dragging a divider resizes the item on
// its left (HDN_BEGINTRACK, HDN_ITEMCHANGING/HDN_ITEMCHANGED per move,
// HDN_ENDTRACK), pressing an item shows it pressed (HDS_BUTTONS) and a
// release over it is HDN_ITEMCLICK; with HDS_DRAGDROP moving a pressed item
// drags it (HDN_BEGINDRAG, then HDN_ENDDRAG with the new order, after which
// the columns are reordered unless the parent answered non-zero). The
// notices go to the parent as WM_NOTIFY with an NMHEADER.
//
// Painting and input are the window layer's (OnPaint, mouse messages) like
// every window, so subclasses that paint or handle the mouse themselves
// call these as the default processing.
//
// UI thread only.

#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/window/notify.h"
#include "platform/ui/controls/owner_draw.h"
#include "platform/ui/window/window.h"

constexpr UINT ODT_HEADER = 100;

// Styles.
constexpr DWORD HDS_HORZ = 0x0000;
constexpr DWORD HDS_BUTTONS = 0x0002;
constexpr DWORD HDS_DRAGDROP = 0x0040;

// Messages.
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_INSERTITEM = HDM_FIRST + 1;   // wParam index, lParam HDITEM*; returns the index or -1
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_GETITEM = HDM_FIRST + 3;      // wParam index, lParam HDITEM*
constexpr UINT HDM_SETITEM = HDM_FIRST + 4;
constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;       // lParam HDLAYOUT*
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;  // wParam index, lParam RECT*
constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15;
constexpr UINT HDM_GETORDERARRAY = HDM_FIRST + 17;  // wParam count, lParam int*
constexpr UINT HDM_SETORDERARRAY = HDM_FIRST + 18;

// Notification codes (WM_NOTIFY, NMHEADER).
constexpr UINT HDN_ITEMCHANGING = static_cast<UINT>(-300);
constexpr UINT HDN_ITEMCHANGED = static_cast<UINT>(-301);
constexpr UINT HDN_ITEMCLICK = static_cast<UINT>(-302);
constexpr UINT HDN_ITEMDBLCLICK = static_cast<UINT>(-303);
constexpr UINT HDN_DIVIDERDBLCLICK = static_cast<UINT>(-305);
constexpr UINT HDN_BEGINTRACK = static_cast<UINT>(-306);
constexpr UINT HDN_ENDTRACK = static_cast<UINT>(-307);
constexpr UINT HDN_BEGINDRAG = static_cast<UINT>(-310);
constexpr UINT HDN_ENDDRAG = static_cast<UINT>(-311);

// HDITEM masks and formats.
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;
constexpr UINT HDI_ORDER = 0x0080;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_OWNERDRAW = 0x8000;

struct HDITEM {
  UINT mask = 0;
  int cxy = 0;
  // Text: set from pszText; read into pszText, at most cchTextMax - 1
  // characters and a terminating NUL.
  char* pszText = nullptr;
  int cchTextMax = 0;
  int fmt = 0;
  LPARAM lParam = 0;
  int iOrder = 0;
};

struct NMHEADER {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;
  HDITEM* pitem = nullptr;
};

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

struct HDLAYOUT {
  RECT* prc = nullptr;
  WINDOWPOS* pwpos = nullptr;
};

class CHeaderCtrl : public CWindow {
 public:
  CHeaderCtrl();
  ~CHeaderCtrl() override;

  int GetItemCount() const;
  // The new item's index (at most the count), -1 when refused.
  int InsertItem(int index, const HDITEM* item);
  BOOL DeleteItem(int index);
  BOOL GetItem(int index, HDITEM* item) const;
  BOOL SetItem(int index, const HDITEM* item);
  BOOL GetItemRect(int index, RECT* rect) const;
  // The rectangle the header takes at the top of prc, which shrinks by it.
  BOOL Layout(HDLAYOUT* layout) const;
  // Item indexes in visual order.
  std::vector<int> GetOrderArray() const;
  BOOL SetOrderArray(const std::vector<int>& order);
  int OrderToIndex(int order) const;
  // The pressed item, -1 when none.
  int GetPressedItem() const { return m_pressed; }
  // The item whose divider is being dragged, -1 when none.
  int GetTrackedItem() const { return m_track; }
  // The font of the default painting.
  void SetHeaderFont(const LOGFONT& logFont) { m_font = logFont; }

  // The header height HDM_LAYOUT gives.
  static constexpr int kHeight = 20;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Owner-drawn items: by default WM_DRAWITEM to the parent.
  virtual void DrawItem(DRAWITEMSTRUCT* item);

  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnCaptureChanged(CWindow* newCapture) override;

 private:
  struct Item {
    std::string text;
    int width = 0;
    int fmt = 0;
    LPARAM lParam = 0;
  };
  // The item under x, -1 when none.
  int ItemAt(int x) const;
  // The item whose right divider is within reach of x, -1 when none.
  int DividerAt(int x) const;
  LRESULT Notify(UINT code, int index, HDITEM* item = nullptr);
  void EndMouse();

  std::vector<Item> m_items;
  std::vector<int> m_order;
  LOGFONT m_font{};
  int m_pressed = -1;
  bool m_pressedInside = false;
  bool m_dragging = false;
  POINT m_pressPoint{};
  int m_track = -1;
  int m_trackOffset = 0;
};
