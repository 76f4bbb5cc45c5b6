#pragma once
// CMenuPageComposer: the menu composer class (idl/menu_composer.h). Items
// are a background picture over the whole frame, the previous- and
// next-page button pictures, and title lines (a picture in the line's area
// and the text in the text area). Title lines fill pages of the layout's
// line count; every page shows the background, its lines and both page
// buttons, and is rendered as an MPEG-2 still by the program's encoder and
// DVD-Video multiplexer (one VOBU).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "idl/menu_composer.h"
#include "platform/com/server.h"

struct K32Buffer;

class CMenuPageComposer final : public CComObjectBase<CMenuPageComposer, IMenuComposer> {
 public:
  // Pictures in a rendered page's still (one group of pictures).
  static constexpr int kStillPictures = 12;

  CMenuPageComposer();
  ~CMenuPageComposer();

  HRESULT AddItem(const MenuComposerItem* item, ULONG flags) override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetLayout(const MenuComposerLayout* layout) override;
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT SetFont(const LOGFONT* font) override;
  HRESULT SetTvStandard(ULONG standard) override;
  HRESULT GetPageCount(ULONG* count) override;
  HRESULT RenderPage(ULONG page, BSTR path) override;
  HRESULT GetPageInfo(ULONG page, const BITMAPINFOHEADER** header, const BYTE** pixels) override;
  HRESULT Reserved17() override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT GetButtonCount(ULONG page, ULONG* count) override;
  HRESULT GetButton(ULONG page, ULONG index, ULONG* type, RECT* area) override;

  // The page's picture as top-down BGRA rows of the frame (for tests).
  std::vector<std::uint8_t> DrawPage(ULONG page);
  int FrameHeight() const { return pal_ ? 576 : 480; }

 private:
  struct Button {
    ULONG type = 0;
    RECT area{};
  };
  std::vector<Button> ButtonsOf(ULONG page) const;
  ULONG PageCount() const;
  // The item's picture stretched into its area, drawn over `page`.
  void DrawPicture(K32Buffer& page, const std::string& path, const RECT& area);
  void DrawText(K32Buffer& page, const std::string& text, const RECT& area);

  std::mutex mutex_;
  MenuComposerLayout layout_{};
  std::vector<MenuComposerItem> lines_;
  MenuComposerItem background_{};
  MenuComposerItem previous_{};
  MenuComposerItem next_{};
  std::string fontName_ = "Sans";
  int fontPixels_ = 14;
  bool pal_ = false;
  // The last page info handed out.
  std::vector<std::uint8_t> highlight_;
};
