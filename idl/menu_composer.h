#pragma once
// The DVD menu composer the DVD-Video copy's title-list menu is made with
// (menucomposer.so, class MenuComposer): pictures and lines of text laid out
// on pages of a fixed number of lines, each page rendered as an MPEG-2
// still multiplexed for DVD-Video (NAV packs, silence) with its buttons and
// a highlight bitmap of their outlines. Slots count QueryInterface as 0;
// Reserved<N> slots answer E_NOTIMPL.

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/ui/gdi/dib_types.h"
#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"

inline constexpr CLSID CLSID_MenuComposer = MakeGuid("{29260C2B-516C-4E36-BE3C-6AB7E6AC2A33}");
inline constexpr IID IID_IMenuComposer = MakeGuid("{586E7684-9BA1-4C0D-9EAD-535549F94EE0}");

// Item kinds (the button types of the previous- and next-page buttons).
inline constexpr ULONG kMenuItemBackground = 1;
inline constexpr ULONG kMenuItemPreviousPage = 2;
inline constexpr ULONG kMenuItemTitleLine = 3;
inline constexpr ULONG kMenuItemNextPage = 5;

inline constexpr int kMenuComposerMaxLines = 6;
inline constexpr ULONG kMenuTvNtsc = 10;
inline constexpr ULONG kMenuTvPal = 11;

// One item: a picture (a BMP file, drawn stretched into `area`) and, for a
// title line, its text. The line's area comes from the layout.
struct MenuComposerItem {
  ULONG kind = 0;
  RECT area{};
  char picture[260] = {};
  char text[256] = {};
};

struct MenuComposerLayout {
  ULONG version = 1;
  ULONG linesPerPage = 0;  // 1..kMenuComposerMaxLines
  RECT lineAreas[kMenuComposerMaxLines]{};
  RECT textAreas[kMenuComposerMaxLines]{};
  ULONG reserved = 0;
};

struct IMenuComposer : IUnknown {
  virtual HRESULT AddItem(const MenuComposerItem* item, ULONG flags) = 0;  // 3
  virtual HRESULT Reserved4() = 0;                                       // 4
  virtual HRESULT Reserved5() = 0;                                       // 5
  virtual HRESULT Reserved6() = 0;                                       // 6
  virtual HRESULT Reserved7() = 0;                                       // 7
  virtual HRESULT Reserved8() = 0;                                       // 8
  virtual HRESULT SetLayout(const MenuComposerLayout* layout) = 0;       // 9
  virtual HRESULT Reserved10() = 0;                                      // 10
  virtual HRESULT Reserved11() = 0;                                      // 11
  // The text font: face name (fontconfig resolves it) and height (negative:
  // character height in pixels).
  virtual HRESULT SetFont(const LOGFONT* font) = 0;                      // 12
  virtual HRESULT SetTvStandard(ULONG standard) = 0;                     // 13: 10 NTSC, 11 PAL
  virtual HRESULT GetPageCount(ULONG* count) = 0;                        // 14
  // Writes page `page` (from 0) as an MPEG-2 program stream for DVD-Video.
  virtual HRESULT RenderPage(ULONG page, BSTR path) = 0;                 // 15
  // The page's highlight bitmap: a bottom-up 32-bit DIB of the frame whose
  // first pixel values, in row order from the top, number its colours so
  // that the button outlines are code 2. Both stay the composer's until the
  // next call.
  virtual HRESULT GetPageInfo(ULONG page, const BITMAPINFOHEADER** header, const BYTE** pixels) = 0;  // 16
  virtual HRESULT Reserved17() = 0;                                      // 17
  virtual HRESULT Reserved18() = 0;                                      // 18
  // A page's buttons: its title lines in line order, then the previous-page
  // (type 2) and the next-page (type 5) buttons.
  virtual HRESULT GetButtonCount(ULONG page, ULONG* count) = 0;          // 19
  virtual HRESULT GetButton(ULONG page, ULONG index, ULONG* type, RECT* area) = 0;  // 20
};
CORVALA_DECLARE_IID(IMenuComposer, IID_IMenuComposer);
