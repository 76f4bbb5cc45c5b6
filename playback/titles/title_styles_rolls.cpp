// Roll title styles 30 to 34: the lines laid out on pages of the frame's
// height that scroll up through the frame; 32 to 34 also shrink the video
// toward the top (or the left) and fade a banner with line 0 in and out.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_view.h"
#include "imaging/pixels/blit.h"
#include "playback/titles/title_draw.h"
#include "playback/titles/title_renderer.h"
#include "playback/titles/title_styles.h"

namespace {

constexpr DWORD kRollVideoBlue = 0x0000C8;
// The banner's full weight: two thirds of full.
constexpr std::int64_t kRollBannerWeight = 43690;

// How a line's box sits on its row: centred on it, ending at it or
// starting at it.
enum class RollBand { kCentred, kEnds, kStarts };
// Which column a box takes: the middle, the left half or the right half.
enum class RollColumn { kMiddle, kLeft, kRight };

struct RollSlot {
  int line;
  RollBand band;
  int row;
  RollColumn column;
};

struct RollGeometry {
  int W = 0;          // frame width
  int H = 0;          // frame and page height
  int pageWidth = 0;  // W, or W/2 for style 34
  int maxBoxWidth = 0;
};

// The lines of page k and where they sit.
std::vector<RollSlot> RollPageSlots(int style, int k, int H) {
  const int q1 = H / 4;
  const int q3 = 3 * H / 4;
  using B = RollBand;
  using C = RollColumn;
  if (style == 30 || style == 31) {
    if (k == 0) {
      if (style == 30) return {{0, B::kCentred, q1, C::kMiddle}, {1, B::kEnds, q3, C::kMiddle},
                               {2, B::kStarts, q3, C::kMiddle}};
      return {{0, B::kCentred, q1, C::kMiddle}, {1, B::kCentred, q3, C::kLeft}, {2, B::kCentred, q3, C::kRight}};
    }
    const int f = 4 * k - 1;
    if (style == 30) return {{f, B::kEnds, q1, C::kMiddle}, {f + 1, B::kStarts, q1, C::kMiddle},
                             {f + 2, B::kEnds, q3, C::kMiddle}, {f + 3, B::kStarts, q3, C::kMiddle}};
    return {{f, B::kCentred, q1, C::kLeft}, {f + 1, B::kCentred, q1, C::kRight}, {f + 2, B::kCentred, q3, C::kLeft},
            {f + 3, B::kCentred, q3, C::kRight}};
  }
  const int f = 4 * k + 1;
  if (style == 32) return {{f, B::kCentred, q1, C::kLeft}, {f + 1, B::kCentred, q1, C::kRight},
                           {f + 2, B::kCentred, q3, C::kLeft}, {f + 3, B::kCentred, q3, C::kRight}};
  return {{f, B::kEnds, q1, C::kMiddle}, {f + 1, B::kStarts, q1, C::kMiddle}, {f + 2, B::kEnds, q3, C::kMiddle},
          {f + 3, B::kStarts, q3, C::kMiddle}};
}

// Lays page k's lines, each scaled into its box, onto the frame with the
// page's top-left corner at (left, top), leaving out the frame rows above
// clipTop. The boxes of a page never overlap, so drawing them one by one
// gives the page as a whole would, without a page-sized picture.
void DrawRollPage(CTitleRenderer& renderer, CBaseImage& frame, const std::vector<RollSlot>& slots,
                  const RollGeometry& g, int left, std::int64_t top, std::int64_t clipTop) {
  for (const RollSlot& slot : slots) {
    CImageBuffer* line = renderer.GetLineImage(slot.line);
    if (line == nullptr) continue;
    const int wl = line->GetWidth();
    const int hl = line->GetHeight();
    const int limitH = 3 * g.H / 20;
    const int bh = slot.band == RollBand::kCentred ? 2 * std::min(limitH, hl / 2) : std::min(limitH, hl);
    int bw = 0;
    int x = 0;
    switch (slot.column) {
      case RollColumn::kMiddle:
        bw = std::min(g.maxBoxWidth, wl);
        x = g.pageWidth / 2 - bw / 2;
        break;
      case RollColumn::kLeft:
        bw = std::min(2 * g.W / 5, wl);
        x = g.W / 2 - bw;
        break;
      case RollColumn::kRight:
        bw = std::min(2 * g.W / 5, wl);
        x = g.W / 2;
        break;
    }
    int y = slot.row;
    if (slot.band == RollBand::kCentred) y -= bh / 2;
    if (slot.band == RollBand::kEnds) y -= bh;
    if (bw < 1 || bh < 1) continue;
    // The box as it lies on the page (cut to the page).
    const int boxLeft = std::max(x, 0);
    const int boxTop = std::max(y, 0);
    const int boxRight = std::min(x + bw, g.pageWidth);
    const int boxBottom = std::min(y + bh, g.H);
    if (boxRight <= boxLeft || boxBottom <= boxTop) continue;
    const std::int64_t frameTop = top + boxTop;
    const std::int64_t frameBottom = top + boxBottom;
    if (frameBottom <= std::max<std::int64_t>(clipTop, 0) || frameTop >= frame.GetHeight()) continue;
    const TitleMask box = ScaleTitleLine(renderer, slot.line, boxRight - boxLeft, boxBottom - boxTop);
    if (!box) continue;
    const std::int64_t skip = std::max<std::int64_t>(clipTop - frameTop, 0);
    DrawTitleMaskPart(frame, left + boxLeft, static_cast<int>(frameTop + skip), *box.image, 0, static_cast<int>(skip),
                      box.width, static_cast<int>(box.height - skip), renderer.GetTextRgb(), kTitleFull);
  }
}

// The video scaled into the top-left rectangle (0, 0, vw, vh) of a blue
// picture of the frame's size, copied back into the frame.
void ShrinkRollVideo(CBaseImage& frame, int vw, int vh) {
  auto picture = MakeTitlePicture(frame, frame.GetWidth(), frame.GetHeight(), kRollVideoBlue);
  if (!picture) return;
  vw = std::clamp(vw, 0, frame.GetWidth());
  vh = std::clamp(vh, 0, frame.GetHeight());
  if (vw >= 1 && vh >= 1) {
    const RECT video{0, 0, vw, vh};
    BlitImage(*picture, &video, frame, nullptr);
  }
  BlitImage(frame, nullptr, *picture, nullptr);
}

// The banner of the back colour with line 0 on it, blended in at (0, H/10).
void DrawRollBanner(CTitleRenderer& renderer, CBaseImage& frame, std::int64_t t, std::int64_t d) {
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  auto banner = MakeTitlePicture(frame, 2 * W / 3, H / 10, renderer.GetBackRgb());
  if (!banner) return;
  const TitleMask line = ScaleTitleLine(renderer, 0, banner->GetWidth(), banner->GetHeight());
  if (line) DrawTitleMask(*banner, 0, 0, *line.image, renderer.GetTextRgb(), kTitleFull);
  std::int64_t weight = kRollBannerWeight;
  if (t <= 1000) {
    weight = t * kRollBannerWeight / 1000;
  } else if (t > d - 1000) {
    weight = kRollBannerWeight - (t - d + 1000) * kRollBannerWeight / 1000;
  }
  BlendTitlePicture(frame, 0, H / 10, *banner, weight);
}

// The shrinking side of the video: full at 0, half from 1000 ms to 1000 ms
// before the end, full again at the end.
std::int64_t RollVideoSide(std::int64_t side, std::int64_t t, std::int64_t d) {
  if (t <= 1000) return side - t * side / 2000;
  if (t <= d - 1000) return side / 2;
  return (t - d + 1000) * side / 2000 + side / 2;
}

}  // namespace

void DrawTitleRoll(CTitleRenderer& renderer, CBaseImage& frame, int style, int t, int d) {
  const int n = renderer.GetLineCount();
  if (t <= 0 || t >= d || n <= 0) return;
  RollGeometry g;
  g.W = frame.GetWidth();
  g.H = frame.GetHeight();
  if (g.W < 1 || g.H < 1) return;
  g.pageWidth = style == 34 ? g.W / 2 : g.W;
  g.maxBoxWidth = style == 34 ? 2 * g.W / 5 : 4 * g.W / 5;
  if (g.pageWidth < 1) return;
  const std::int64_t H = g.H;
  const std::int64_t dd = std::max(d, 1);
  std::int64_t S = 0;
  if (style <= 31) {
    const std::int64_t pages = (n + 1) / 4 + ((n + 1) % 4 != 0 ? 1 : 0) + 1;
    S = pages * H * t / dd;
  } else {
    const std::int64_t rows = ((n - 1) / 4 + ((n - 1) % 4 != 0 ? 1 : 0)) * H + H / 2;
    S = t * rows / dd;
  }
  const std::int64_t e = S / H;

  // Only the pages in view get their lines rendered.
  std::vector<int> pages;
  for (std::int64_t k = std::max<std::int64_t>(e - 1, 0); k <= e; ++k) pages.push_back(static_cast<int>(k));
  int lo = kTitleMaxLines;
  int hi = -1;
  for (int k : pages) {
    for (const RollSlot& slot : RollPageSlots(style, k, g.H)) {
      if (slot.line >= n) continue;
      lo = std::min(lo, slot.line);
      hi = std::max(hi, slot.line);
    }
  }
  const bool needFirst = style >= 32 || lo == 0;
  const int first = std::max(lo, 1);
  renderer.RenderLineWindow(first, hi >= first ? hi - first + 1 : 0, !needFirst);

  if (style >= 32) {
    if (style == 34) {
      ShrinkRollVideo(frame, static_cast<int>(RollVideoSide(g.W, t, d)), g.H);
    } else {
      ShrinkRollVideo(frame, g.W, static_cast<int>(RollVideoSide(g.H, t, d)));
      DrawRollBanner(renderer, frame, t, d);
    }
  }
  const int x = style == 34 ? g.W / 2 : 0;
  // Styles 32 and 33 roll only over the lower half of the frame.
  const std::int64_t clipTop = style == 32 || style == 33 ? H / 2 : 0;
  for (int k : pages) DrawRollPage(renderer, frame, RollPageSlots(style, k, g.H), g, x, (k + 1) * H - S, clipTop);
  if (style == 34) DrawRollBanner(renderer, frame, t, d);
}
