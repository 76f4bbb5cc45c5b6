/*
 * Paints a button picture with soft edges over what lies behind it, and can cut the window to the
 * picture's outline. Loading fills a picture slot per file and, with the region flag set, derives
 * the shape from the normal picture. A paint takes the state from the draw item, blends the
 * picture to show into a copy of the background, and puts the caption on top. Shape and window may
 * come in either order: whichever is later sets the mask.
 */
#include "skin/pages/transparent_graph_button.h"

#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <string>
#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/settings/path_helpers.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/dc_qt.h"
#include "platform/ui/gdi/region.h"
#include "skin/package/wui_package.h"

namespace {

// Pixels with any coverage belong to the shape (the soft edges are blended
// over the background, not cut off).
constexpr int kRegionAlphaThreshold = 254;

}  // namespace

CTransparentGraphButton::~CTransparentGraphButton() {
  // Here, so that this class's OnDestroy still runs.
  DestroyWindow();
}

void CTransparentGraphButton::LoadImages(std::string_view folder, std::string_view name) {
  struct Slot {
    const char* suffix;
    int state;
  };
  static constexpr Slot kSlots[] = {
      {"_normal.pn", kButtonNormal},
      {"_down.pn", kButtonDown},
      {"_highlight.pn", kButtonHighlight},
      {"_disable.pn", kButtonDisabled},
  };
  for (const Slot& slot : kSlots) {
    SetPicture(slot.state, nullptr);
    const std::string file = std::string(name) + slot.suffix;
    const std::string path = folder.empty() ? ResolveSkinFilePath(file) : CombinePath(folder, file);
    SetPicture(slot.state, LoadPngAlphaImage(path.c_str()));
    // The normal picture is first in the table, so when it is missing the name, the size and the
    // other three slots stay as they were.
    if (slot.state == kButtonNormal && !GetPicture(kButtonNormal)) return;
  }
  SetName(name);
  CImageBuffer* normal = GetPicture(kButtonNormal);
  SetSize(normal->GetWidth(), normal->GetHeight());
  if (m_useRegion) {
    m_region = CreateRegionFromAlpha(*normal, kRegionAlphaThreshold);
    if (GetSafeHwnd()) ApplyRegion(true);
  }
}

CImageBuffer* CTransparentGraphButton::GetStatePicture(int state) const {
  if (CImageBuffer* own = GetPicture(state)) return own;
  // Tested before the highlight line, because the checked states have higher numbers and would
  // pass that test too.
  if (state >= kButtonChecked) return GetPicture(kButtonDown);
  if (state >= kButtonHighlight) return GetPicture(kButtonNormal);
  return nullptr;
}

void CTransparentGraphButton::SetBackImage(std::unique_ptr<CImageBuffer> picture) {
  m_background = std::move(picture);
}

std::unique_ptr<CImageBuffer> CTransparentGraphButton::ComposeFadeImage(CBaseImage& base, CBaseImage& over,
                                                                        int percent) {
  if (base.GetBitsPerPixel() != 32 || over.GetBitsPerPixel() != 32 || over.GetWidth() != base.GetWidth() ||
      over.GetHeight() != base.GetHeight()) {
    return nullptr;
  }
  // A 16.16 fraction: 25 percent gives 16384, so base 100 under 200 becomes 100 + (16384 * 100 >>
  // 16) = 125. At 100 percent it is 65536, which gives exactly the upper picture; the largest
  // product, 65536 * 255, fits an int.
  const int factor = std::clamp(percent, 0, 100) * 65536 / 100;
  std::unique_ptr<CImageBuffer> mix = CImageBufferCopy(base);
  CImageLock mixLock(*mix);
  CImageLock overLock(over);
  if (!mixLock || !overLock) return nullptr;
  for (int y = 0; y < base.GetHeight(); ++y) {
    // Rows are found through each picture's own pitch, as equal widths do not promise equal
    // pitches.
    BYTE* out = mixLock.Bits() + y * mix->GetPitch();
    const BYTE* top = overLock.Bits() + y * over.GetPitch();
    for (int i = 0; i < base.GetWidth() * 4; ++i) {
      const int b = out[i];
      out[i] = static_cast<BYTE>(b + ((factor * (top[i] - b)) >> 16));
    }
  }
  return mix;
}

void CTransparentGraphButton::PresentPicture(CDC& dc, CBaseImage& picture) {
  std::unique_ptr<CBaseImage> back;
  if (m_background) {
    // The blend below writes into this picture, so the stored background is cloned; otherwise each
    // paint would add to the last.
    back = CloneImage(m_background.get());
  } else if (CGraphGroup* group = GetGroup(); group && group->GetPicture()) {
    // The part of the group's picture under the button.
    back = CropImage(*group->GetPicture(), GetX() - group->GetX(), GetY() - group->GetY(), picture.GetWidth(),
                     picture.GetHeight());
  }
  // A background below 24 bits or a picture without 32 bits cannot take this path and the picture
  // is drawn unblended.
  if (back && back->GetBitsPerPixel() >= 24 && picture.GetBitsPerPixel() == 32) {
    BlendAlphaImageAt(*back, 0, 0, picture);
    DrawImageToDC(back.get(), dc, 0, 0, nullptr);
  } else {
    DrawImageToDC(&picture, dc, 0, 0, nullptr);
  }
}

void CTransparentGraphButton::DrawItem(const DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) {
    // A repaint without an item goes through an invalidation.
    if (GetSafeHwnd()) Invalidate(TRUE);
    return;
  }
  // Comes before the picture is fetched, so that the picture can follow the state in this item.
  UpdateStateFromItem(*item);
  CDC& dc = *item->hDC;
  if (CBaseImage* picture = GetShownPicture()) PresentPicture(dc, *picture);
  DrawCaption(dc);
  // The parent shows through outside the shape by itself: the window's
  // shape is its mask, so the parent needs no repaint around it here.
}

int CTransparentGraphButton::OnCreate(const CREATESTRUCT& create) {
  const int result = CGraphButton::OnCreate(create);
  // A shape made by LoadImages before the window existed is applied here.
  if (result != -1 && m_region) ApplyRegion(true);
  return result;
}

void CTransparentGraphButton::OnDestroy() {
  ApplyRegion(false);
  CGraphButton::OnDestroy();
}

void CTransparentGraphButton::ApplyRegion(bool apply) {
  QWidget* widget = GetWidget();
  if (!widget) return;
  if (apply && m_region && !m_region->IsEmpty()) {
    widget->setMask(GetQRegion(*m_region));
  } else {
    widget->clearMask();
  }
}
