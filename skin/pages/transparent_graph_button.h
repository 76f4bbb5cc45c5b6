#pragma once
// CTransparentGraphButton: a skinned button whose pictures have an alpha
// channel and are blended over the page background: over its own
// background picture when one is set, else over the part of its group's
// background picture that lies under the button, else drawn as they are.
// With the region flag the window takes the shape of the normal picture's
// opaque pixels.
//
// States pick their own picture, else the down picture (states 4-7) or the
// normal picture (states 1-3), with no further fallback: a checked
// transparent button needs a down picture.
//
// UI thread only.

#include <memory>
#include <string_view>

#include "platform/ui/gdi/region.h"
#include "skin/pages/graph_button.h"

class CTransparentGraphButton : public CGraphButton {
 public:
  CTransparentGraphButton() = default;
  explicit CTransparentGraphButton(int controlId) : CGraphButton(controlId) {}
  ~CTransparentGraphButton() override;

  // As the base, but the picture is alpha-blended over the background.
  void DrawItem(const DRAWITEMSTRUCT* item) override;
  // Both pictures 32-bit and of one size: each of the four bytes of a pixel
  // is base + ((factor * (over - base)) >> 16), factor = percent * 65536 /
  // 100. Null otherwise.
  std::unique_ptr<CImageBuffer> ComposeFadeImage(CBaseImage& base, CBaseImage& over, int percent) override;
  // Reads <name>_normal.pn, _down.pn, _highlight.pn and _disable.pn (PNG
  // with alpha, 32 bits) from the folder (empty: the skin folder); stops
  // when the normal picture is missing. The element takes the name and the
  // normal picture's size; with the region flag the window's shape is made
  // from the normal picture's alpha.
  void LoadImages(std::string_view folder, std::string_view name) override;

  CImageBuffer* GetStatePicture(int state) const override;

  // Replaces the owned background picture (null: none).
  void SetBackImage(std::unique_ptr<CImageBuffer> picture);
  CImageBuffer* GetBackImage() const { return m_background.get(); }
  // Whether LoadImages shapes the window from the normal picture's alpha.
  void SetRegionFlag(BOOL flag) { m_useRegion = flag; }
  BOOL GetRegionFlag() const { return m_useRegion; }
  // The shape (null when none was made).
  const CRgn* GetWindowRegion() const { return m_region.get(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void PresentPicture(CDC& dc, CBaseImage& picture) override;

 private:
  // Applies (or removes) the shape on the window.
  void ApplyRegion(bool apply);

  std::unique_ptr<CRgn> m_region;
  BOOL m_useRegion = FALSE;
  std::unique_ptr<CImageBuffer> m_background;
};
