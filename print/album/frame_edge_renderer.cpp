/*
 * Turns a style word, a frame rectangle and a photo into finished pixels on a page.
 * DrawFramedPhoto loads the template for the style, turns and places the photo, computes the area
 * left for it inside the edge, scales it, clips everything to the target and hands the parts to
 * ComposeEdge, or copies the photo plainly when there is no edge. Records are loaded once;
 * template, turned and scaled pictures are members reused between calls, so drawing frames of one
 * style in succession saves work. A missing template falls back to the plain copy.
 */
#include "print/album/frame_edge_renderer.h"

#include <algorithm>

#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/image_view.h"
#include "imaging/model/nearest_scale.h"
#include "imaging/pixels/blit.h"
#include "platform/win/trace_file.h"
#include "print/album/album_frame.h"
#include "print/album/frame_edge_compose.h"

namespace {

// A square counts as landscape.
bool IsLandscape(int w, int h) { return w >= h; }

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The picture at `depth` (itself when it has it already).
std::unique_ptr<CBaseImage> AtDepth(std::unique_ptr<CBaseImage> image, int depth) {
  // A null picture passes through, so callers test only the final result.
  if (!image || image->GetBitsPerPixel() == depth) return image;
  return CreateImageOfDepth(*image, depth);
}

// The part of a picture placed at `rect` that lies inside the target: a
// view on that part (null when the whole picture shows) and the cut
// rectangle (empty when nothing shows).
struct ClippedPart {
  RECT rect{};
  std::unique_ptr<CImageView> view;
};

// Cuts a picture's rectangle to the target and finds the matching part of the picture. Example:
// rect {-10, 0, 90, 50} on a target 80 wide and 50 high shows as {0, 0, 80, 50}, and the view
// covers {10, 0, 90, 50} of the picture. The view is null both when all of it shows and when
// nothing does, so callers must test the rectangle for emptiness.
ClippedPart ClipToTarget(CBaseImage& picture, const RECT& rect, const CBaseImage& target) {
  ClippedPart part;
  const RECT visible{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
                     std::min<LONG>(rect.right, target.GetWidth()), std::min<LONG>(rect.bottom, target.GetHeight())};
  if (IsEmpty(visible)) return part;
  part.rect = visible;
  if (visible.left != rect.left || visible.top != rect.top || visible.right != rect.right ||
      visible.bottom != rect.bottom) {
    const RECT inside{visible.left - rect.left, visible.top - rect.top, visible.right - rect.left,
                      visible.bottom - rect.top};
    part.view = std::make_unique<CImageView>(picture, &inside);
  }
  return part;
}

}  // namespace

int EdgeAmountLimit(std::int32_t kind) {
  if (kind == 0) return 200;
  if (kind == 512) return 256;
  return INT32_MAX;
}

// The check looks at the kind alone, not at the style: a soft edge, which does not use the amount,
// is refused as well when its template's amount is out of range.
bool EdgeAmountHolds(const EdgeRecord& record) {
  if (record.kind != 0 && record.kind != 512) return true;  // the amount is not used
  return record.amount >= 0 && record.amount <= EdgeAmountLimit(record.kind);
}

CFrameEdgeRenderer::CFrameEdgeRenderer(std::unique_ptr<IEdgeTemplateSource> source) : m_source(std::move(source)) {}

CFrameEdgeRenderer::~CFrameEdgeRenderer() = default;

const std::vector<EdgeRecord>& CFrameEdgeRenderer::GetRecords() {
  if (!m_edges) {
    m_edges = std::make_unique<std::vector<EdgeRecord>>();
    // Without a source the list stays empty, so every template index is past its end and frames
    // are drawn without an edge. The list is not filled again, so references into it stay valid
    // while the renderer lives.
    if (m_source) *m_edges = m_source->LoadRecords();
  }
  return *m_edges;
}

// Asks for both pictures whatever the style; either may come back null, and the caller decides
// which one it cannot do without.
void CFrameEdgeRenderer::LoadTemplatePictures(int n) {
  GetRecords();
  if (m_source) {
    m_templateColor = m_source->LoadPicture(n, false);
    m_templateMask = m_source->LoadPicture(n, true);
  }
}

// Leaves m_scaledMask, and m_scaledColor when withColor is set, at the size w x h: by keeping the
// current pair, by taking one back from m_recent, or by stretching the template again.
void CFrameEdgeRenderer::PrepareScaled(int w, int h, int kind, bool withColor, int depth) {
  if (m_scaledMask && m_scaledMask->GetWidth() == w && m_scaledMask->GetHeight() == h) return;
  // The frames of one page differ by a pixel or two after scaling: the
  // pictures of the last few sizes are kept (for this style), the current
  // ones first.
  if (m_scaledMask) {
    // Moving the pair out leaves both members null, so a style without a colour picture cannot
    // pick up an old one. The push comes before the search: with eight pairs already kept, the
    // oldest is dropped first and has to be made again if it was the one wanted.
    m_recent.insert(m_recent.begin(), ScaledPair{std::move(m_scaledMask), std::move(m_scaledColor)});
    if (m_recent.size() > kRecentScaledSizes) m_recent.pop_back();
  }
  for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
    if (it->mask->GetWidth() == w && it->mask->GetHeight() == h && (it->color != nullptr) == withColor) {
      m_scaledMask = std::move(it->mask);
      m_scaledColor = std::move(it->color);
      // The emptied pair must go, since the search reads the mask of each entry without a null
      // test.
      m_recent.erase(it);
      return;
    }
  }
  m_scaledMask = std::make_unique<CImageBuffer>(w, h, depth);
  if (withColor) m_scaledColor = std::make_unique<CImageBuffer>(w, h, depth);
  // Nearest-neighbour stretching keeps the mask's levels exact (255 the
  // photo, 128 the pure edge), which an interpolating scaler would shift by
  // a level or two over flat areas.
  // Landscape placements of kind-0 templates use the template turned a
  // quarter turn: turned once per style and kept with the template.
  const bool turn = kind == 0 && h < w;
  if (turn && !m_turnedMask && m_templateMask) m_turnedMask = RotateImage90(m_templateMask.get(), true);
  if (turn && withColor && !m_turnedColor && m_templateColor) {
    m_turnedColor = RotateImage90(m_templateColor.get(), true);
  }
  auto stretch = [&](CBaseImage* source, CBaseImage* turned, CBaseImage* destination) {
    if (source == nullptr || destination == nullptr) return;
    // If the turn gave no picture, the upright template is stretched instead.
    CBaseImage& from = turn && turned != nullptr ? *turned : *source;
    if (from.GetBitsPerPixel() == depth) {
      ScaleImageNearest(*destination, from);
    } else if (auto converted = CreateImageOfDepth(from, depth)) {
      ScaleImageNearest(*destination, *converted);
    }
  };
  stretch(m_templateMask.get(), m_turnedMask.get(), m_scaledMask.get());
  if (withColor) stretch(m_templateColor.get(), m_turnedColor.get(), m_scaledColor.get());
}

void CFrameEdgeRenderer::DrawFramedPhoto(std::int32_t s, CBaseImage& target, const RECT& F, CBaseImage& photo,
                                         std::int32_t color, bool crop, bool rotate) {
  const int depth = target.GetBitsPerPixel();
  if ((depth != 24 && depth != 32) || photo.GetWidth() < 1 || photo.GetHeight() < 1 || IsEmpty(F)) return;
  // The edge pictures are scaled to the whole placement: a placement far
  // beyond any page (a damaged template's frame) is refused rather than
  // allocated.
  if (static_cast<std::int64_t>(F.right) - F.left > kMaxPlacementSide ||
      static_cast<std::int64_t>(F.bottom) - F.top > kMaxPlacementSide) {
    WriteTrace(0, "frame edges: a frame of %lld x %lld pixels is not drawn\r\n",
               static_cast<long long>(static_cast<std::int64_t>(F.right) - F.left),
               static_cast<long long>(static_cast<std::int64_t>(F.bottom) - F.top));
    return;
  }
  const bool soft = (s & kEdgeStyleSoft) != 0;
  bool none = (s & kEdgeStyleNone) != 0;
  // The bits can occur together: none wins over the others, and soft wins over colour because it
  // sets the colour to -1, which makes ChooseEdgeBlend pick the mask blend.
  const bool colorEdge = (s & kEdgeStyleColor) != 0;
  if (soft || none) color = -1;

  // 2. The template pictures follow the style.
  if (s != m_cachedStyle) {
    m_cachedStyle = s;
    m_templateColor.reset();
    m_templateMask.reset();
    m_turnedColor.reset();
    m_turnedMask.reset();
    m_scaledColor.reset();
    m_scaledMask.reset();
    m_recent.clear();
    m_cachedMissing = false;
    if (!none) {
      const int index = s & 0xFF;
      if (index >= static_cast<int>(GetRecords().size())) {
        WriteTrace(0, "frame edges: style 0x%X names template %d of %d; drawn without an edge\r\n",
                   static_cast<unsigned>(s), index, static_cast<int>(GetRecords().size()));
        m_cachedMissing = true;
      } else if (!EdgeAmountHolds(GetRecords()[static_cast<std::size_t>(index)])) {
        const EdgeRecord& e = GetRecords()[static_cast<std::size_t>(index)];
        WriteTrace(0, "frame edges: template %d of kind %d has the amount %d, outside 0..%d; drawn without an edge\r\n",
                   index, static_cast<int>(e.kind), static_cast<int>(e.amount), EdgeAmountLimit(e.kind));
        m_cachedMissing = true;
      } else {
        LoadTemplatePictures(index);
        // Soft and colour edges need only the mask, so a lost colour picture does not stop them.
        const bool needsColor = !soft && !colorEdge;
        if (!m_templateMask || (needsColor && !m_templateColor)) {
          WriteTrace(0, "frame edges: the pictures of template %d are missing; drawn without an edge\r\n", index);
          m_cachedMissing = true;
        }
      }
    }
  }
  // Tested on each call, also when the style is unchanged: the trace line is written once per
  // style change, and later frames of that style still fall back.
  if (m_cachedMissing) {
    none = true;
    color = -1;
  }

  // 3. A photo turned to the frame's orientation.
  CBaseImage* P = &photo;
  std::unique_ptr<CImageBuffer> turned;
  const int fw = F.right - F.left, fh = F.bottom - F.top;
  // Example: a 600 x 800 photo in a 300 x 200 frame is turned to 800 x 600. If turning fails the
  // photo is used as it stands.
  if (rotate && IsLandscape(fw, fh) != IsLandscape(photo.GetWidth(), photo.GetHeight())) {
    turned = RotateImage90(&photo, true);
    if (turned) P = turned.get();
  }

  // 4. The placement rectangle.
  RECT R = F;
  if (!crop) {
    RECT fitted{};
    FitSizeScaled(P->GetWidth(), P->GetHeight(), fw, fh, &fitted);
    // The fitted rectangle counts from the frame's corner, so the corner is added: {0, 25, 200,
    // 125} in a frame at (100, 50) gives {100, 75, 300, 175}.
    R = RECT{F.left + fitted.left, F.top + fitted.top, F.left + fitted.right, F.top + fitted.bottom};
  }

  // 5. The photo area.
  RECT A = R;
  if (!none) {
    // The index is valid here: a style whose index is past the records has set none.
    const EdgeRecord& e = GetRecords()[static_cast<std::size_t>(s & 0xFF)];
    PrepareScaled(R.right - R.left, R.bottom - R.top, e.kind, !soft && !colorEdge, depth);
    if (!soft) {
      const LONG aw = A.right - A.left, ah = A.bottom - A.top;
      if (e.kind == 512) {
        // A height of 200 with amount 64 moves the top down by 12800 >> 8 = 50. Amount 256 would
        // use up the whole height, so the next line keeps one row.
        A.top += static_cast<LONG>((static_cast<std::int64_t>(ah) * e.amount) >> 8);
        if (A.top > A.bottom - 1) A.top = A.bottom - 1;
      } else if (e.kind == 0 && !colorEdge) {
        // A 400 x 300 placement with amount 20 gives d = 300 * 20 / 200 = 30, leaving 340 x 240.
        // With amount 100 d is 150 and the height falls to 0, which the tests below raise to 1.
        const LONG d = static_cast<LONG>(static_cast<std::int64_t>(std::min(aw, ah)) * e.amount / 200);
        A.left += d, A.top += d, A.right -= d, A.bottom -= d;
        if (A.left >= A.right) A.right = A.left + 1;
        if (A.top >= A.bottom) A.bottom = A.top + 1;
      }
    }
  }

  // 6. The photo picture for the area, at the target's depth.
  std::unique_ptr<CBaseImage> Q;
  const int aw = A.right - A.left, ah = A.bottom - A.top;
  if (aw < 1 || ah < 1) return;
  if (crop) {
    Q = AtDepth(ScaleImageToFill(*P, aw, ah), depth);
  } else {
    RECT fitted{};
    FitSizeScaled(P->GetWidth(), P->GetHeight(), aw, ah, &fitted);
    auto fit = std::make_unique<CImageBuffer>(fitted.right - fitted.left, fitted.bottom - fitted.top, depth);
    if (fit->GetBits() != nullptr && BlitImage(*fit, nullptr, *P, nullptr) != 0) Q = std::move(fit);
    // The area shrinks to the fitted photo, so A and Q keep the same size, which the clipping
    // relies on.
    A = RECT{A.left + fitted.left, A.top + fitted.top, A.left + fitted.right, A.top + fitted.bottom};
  }
  // P may point at the turned photo, so it must not be used after this line.
  turned.reset();
  if (!Q) return;

  // 7. Clipping to the target.
  ClippedPart photoPart = ClipToTarget(*Q, A, target);
  CBaseImage& q = photoPart.view ? *photoPart.view : *Q;
  if (none) {
    // 8. A plain copy.
    if (!IsEmpty(photoPart.rect)) BlitImage(target, &photoPart.rect, q, nullptr);
    return;
  }
  if (!m_scaledMask) return;
  ClippedPart maskPart = ClipToTarget(*m_scaledMask, R, target);
  if (IsEmpty(maskPart.rect) || IsEmpty(photoPart.rect)) return;
  CBaseImage& mask = maskPart.view ? *maskPart.view : *m_scaledMask;
  std::unique_ptr<CImageView> colorView;
  CBaseImage* colorImage = nullptr;
  if (m_scaledColor) {
    if (maskPart.view) {
      // The colour picture is cut by the same rectangle as the mask, because ComposeEdge reads
      // both at the same row and column.
      colorView = std::make_unique<CImageView>(*m_scaledColor, &maskPart.view->GetRect());
      colorImage = colorView.get();
    } else {
      colorImage = m_scaledColor.get();
    }
  }
  ComposeEdge(target, q, photoPart.rect, mask, maskPart.rect, color, colorImage);
}
