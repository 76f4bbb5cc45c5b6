#pragma once
// An effect class whose page comes with the position preview (the colour
// plate, the sub-picture, the title): the preview made in the window and
// place the site's slot 3 gives, shown with the host's surface only while
// the position lies in the clip's range, moved and destroyed with the page;
// keys that follow a moved or trimmed clip and the frame size; a loaded
// profile's keys following the clip. `Base` is a profiled effect class
// (`effect_class.h`) whose interface has PropertiesUpdated(UINT).

#include <memory>

#include "libs/overlay/pages/hosted_page.h"
#include "libs/overlay/pages/position_preview.h"
#include "libs/overlay/pages/value_page.h"
#include "libs/overlay/server/effect_class_support.h"

namespace overlay {

template <class Base>
class CPositionPreviewEffect : public Base {
 public:
  using Base::Base;

  // Keys follow a moved or trimmed clip and the stored frame size.
  HRESULT OnTimelineChanged(int, int, int, int fieldMode) override {
    if (!this->Site()) return E_FAIL;
    this->ReadRange();
    fieldMode_ = fieldMode;
    this->Track().RemapTimes(this->RangeStart(), this->RangeEnd(), 0, 0);
    if (frameWidth_ > 0 && frameHeight_ > 0) this->Track().RescaleRecords(frameWidth_, frameHeight_, 0, 0);
    if (this->Track().SetFieldMode(fieldMode) != 0) return S_OK;
    return this->Site()->RequestRefresh(-1);
  }

  // 1 at once without a preview; else the page enabled where the keys
  // allow editing, and the preview shown with `surface` (the host's
  // IDXSurface*, or 0) as its picture (S_OK) only while the position lies
  // in the clip's range (else hidden, 1).
  HRESULT RefreshPage(ULONG_PTR surface) override {
    CWindow* preview = PreviewWindow();
    if (!preview) return 1;
    const HRESULT hr = COverlayEffect::RefreshPage(surface);
    if (FAILED(hr)) return hr;
    const bool inside = this->RangeStart() <= this->CurrentPosition() && this->CurrentPosition() <= this->RangeEnd();
    if (!inside) {
      preview->ShowWindow(SW_HIDE);
      return 1;
    }
    preview->ShowWindow(SW_SHOW);
    static_cast<CPositionPreview*>(preview)->SetSurface(reinterpret_cast<IDXSurface*>(surface));
    return S_OK;
  }

 protected:
  // The class's own preview over its block (its frame size is set here).
  virtual std::unique_ptr<CPositionPreview> NewPreview() = 0;
  // After a loaded profile's keys followed the clip, before the refresh.
  virtual void LoadedKeysFollowed() {}

  // The keys follow a new frame size and the preview shows it; false when
  // the size is the one stored.
  bool FollowFrameSize(int width, int height) {
    if (width == frameWidth_ && height == frameHeight_) return false;
    this->Track().RescaleRecords(width, height, frameWidth_, frameHeight_);
    frameWidth_ = width;
    frameHeight_ = height;
    if (CWindow* preview = PreviewWindow()) {
      static_cast<CPositionPreview*>(preview)->SetFrameSize(width, height);
      preview->PostMessage(WM_EFFECT_REFRESH, 0, 0);
    }
    return true;
  }

  // The page and the preview's tracker show the block again (posted: the
  // block may change on the host's rendering thread).
  void RefreshPageFromBlock() override {
    PostPageRefresh(this->Page());
    if (CWindow* preview = PreviewWindow()) preview->PostMessage(WM_EFFECT_REFRESH, 0, 0);
  }
  void CreatePreview(HWND parent, const RECT& rect) override {
    preview_ = MakeModulePage(
        [this] {
          std::unique_ptr<CPositionPreview> preview = NewPreview();
          if (frameWidth_ > 0 && frameHeight_ > 0) preview->SetFrameSize(frameWidth_, frameHeight_);
          return std::unique_ptr<CWindow>(std::move(preview));
        },
        rect, CPositionPreview::kControlId);
    if (!preview_->Create(parent)) preview_.reset();
  }
  void DestroyPreview() override { preview_.reset(); }
  void MovePreviewTo(const RECT& rect) override {
    if (CWindow* preview = PreviewWindow()) static_cast<CPositionPreview*>(preview)->MoveTo(rect);
  }
  CWindow* PreviewWindow() const { return preview_ ? static_cast<CHostedPage*>(preview_.get())->Window() : nullptr; }

  // A loaded profile's keys follow the clip and the frame size.
  HRESULT AfterLoad() override {
    if (!this->Site()) return E_FAIL;
    this->ReadRange();
    if (this->RangeStart() == this->RangeEnd()) return S_FALSE;
    this->Track().SetFieldMode(fieldMode_);
    this->Track().RemapTimes(this->RangeStart(), this->RangeEnd(), 0, 0);
    if (frameWidth_ > 0 && frameHeight_ > 0) this->Track().RescaleRecords(frameWidth_, frameHeight_, 0, 0);
    LoadedKeysFollowed();
    this->Site()->RequestRefresh(-1);
    static_cast<typename Base::PropertyInterface*>(this)->PropertiesUpdated(0);
    return S_OK;
  }

 private:
  std::unique_ptr<CEffectPageWindow> preview_;
  int fieldMode_ = -1;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
};

}  // namespace overlay
