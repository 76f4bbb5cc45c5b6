// Card and picture-in-picture title styles: the sports mark cards 18 (top)
// and 19 (bottom) that slide in and out blended, and the news title 12 with
// the video shrinking into the top-left corner of a blue picture.

#include <algorithm>
#include <cstdint>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/image_view.h"
#include "imaging/pixels/blit.h"
#include "playback/titles/title_draw.h"
#include "playback/titles/title_renderer.h"
#include "playback/titles/title_styles.h"

namespace {

// The news picture's blue (red 0, green 0, blue 200).
constexpr DWORD kCardNewsBlue = 0x0000C8;

// Lays rows [from, from + m) of the card onto the frame from row `to`,
// blended at the weight.
void BlendCardRows(CBaseImage& frame, CImageBuffer& card, int from, int to, int m, std::int64_t weight) {
  if (m < 1) return;
  // The view must not reach past the card's last row; a start at or beyond the card's height
  // leaves nothing to draw.
  m = std::min(m, card.GetHeight() - from);
  if (m < 1) return;
  const RECT rows{0, from, card.GetWidth(), from + m};
  CImageView part(card, &rows);
  BlendTitlePicture(frame, 0, to, part, weight);
}

}  // namespace

void DrawTitleSportsCard(CTitleRenderer& renderer, CBaseImage& frame, int variant, int t, int d) {
  if (t <= 0 || t >= d) return;
  CImageBuffer* line0 = renderer.GetLineImage(0);
  CImageBuffer* line1 = renderer.GetLineImage(1);
  if (line0 == nullptr && line1 == nullptr) return;
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  const int kh = H / 4;
  auto card = MakeTitlePicture(frame, W, kh, renderer.GetBackRgb());
  if (!card) return;
  const DWORD color = renderer.GetTextRgb();
  // With H = 480 the card has 120 rows and each line at most 40: the lower starts at row 80, the
  // upper at 40 or 20, so they cannot overlap.
  const TitleMask upper = FitTitleLine(renderer, 0, 4 * W / 5, kh / 3);
  const TitleMask lower = FitTitleLine(renderer, 1, 4 * W / 5, kh / 3);
  DrawTitleCentredX(*card, upper, variant == 0 ? kh / 3 : kh / 6, color, kTitleFull);
  DrawTitleCentredX(*card, lower, 2 * kh / 3, color, kTitleFull);
  const std::int64_t c = TitlePhase(d, 1000, 2000, 2);
  std::int64_t m = kh;
  std::int64_t weight = kTitleFull;
  // t is at least 1 here, so c is too and cannot divide by zero; the leaving branch gets the same
  // from t < d.
  if (t <= c) {
    m = static_cast<std::int64_t>(t) * kh / c;
    weight = static_cast<std::int64_t>(t) * 65536 / c;
  } else if (t >= d - c) {
    // With d = 5000, c = 1000, kh = 120 and t = 4250, 90 rows remain at weight 49152, three
    // quarters of 65536.
    m = kh - static_cast<std::int64_t>(kh) * (t - (d - c)) / c;
    weight = ((d - c - t) * 65536) / c + 65536;
  }
  const int rows = static_cast<int>(std::clamp<std::int64_t>(m, 0, kh));
  // The top card shows its last rows first, sliding down from the upper edge: 30 of 120 rows are
  // card rows 90 to 119. The bottom card shows its first rows and rises from the lower edge.
  if (variant == 0) {
    BlendCardRows(frame, *card, kh - rows, 0, rows, weight);
  } else {
    BlendCardRows(frame, *card, 0, H - rows, rows, weight);
  }
}

void DrawTitleNewsVideo(CTitleRenderer& renderer, CBaseImage& frame, int t, int d) {
  if (t <= 0 || t >= d) return;
  const int W = frame.GetWidth();
  const int H = frame.GetHeight();
  auto picture = MakeTitlePicture(frame, W, H, kCardNewsBlue);
  if (!picture) return;
  if (CImageBuffer* line = renderer.GetLineImage(0)) {
    const int w = line->GetWidth();
    const int h = line->GetHeight();
    const int bw = W - W / 3;
    const int bh = std::min(h, H / 12);
    int y = H - H / 20 - bh;
    if (y < 0) y = H - bh;
    FillImageRect(*picture, 0, y, bw, bh, 0);
    // A line that fits keeps its size and ends at the bar's right end; any other is scaled to fill
    // the bar, whatever its proportions.
    if (w <= bw && h <= bh) {
      DrawTitleMask(*picture, bw - w, y, *line, renderer.GetTextRgb(), kTitleFull);
    } else {
      const TitleMask scaled = ScaleTitleLine(renderer, 0, bw, bh);
      if (scaled) DrawTitleMask(*picture, 0, y, *scaled.image, renderer.GetTextRgb(), kTitleFull);
    }
  }
  const std::int64_t c = TitlePhase(d, 1500, 3000, 2);
  const int w1 = 2 * W / 3 + W / 10;
  const int h1 = 2 * H / 3 + H / 10;
  // A 720 x 480 frame rests at 552 x 368, so q is 112 / 168; halfway through the shrink the video
  // is 636 wide and about 424 high.
  const double q = W != w1 ? static_cast<double>(H - h1) / static_cast<double>(W - w1) : 1.0;
  int vw = w1;
  int vh = h1;
  if (t <= c) {
    vw = TitleTrunc((W - w1) * (1.0 - static_cast<double>(t) / static_cast<double>(c)) + w1);
    vh = TitleTrunc(q * vw);
  } else if (t > d - c) {
    vw = TitleTrunc(static_cast<double>(t - (d - c)) / static_cast<double>(c) * (W - w1) + w1);
    vh = TitleTrunc(q * vw);
  }
  // The video's rectangle stays inside the picture.
  vw = std::clamp(vw, 0, W);
  vh = std::clamp(vh, 0, H);
  if (vw >= 1 && vh >= 1) {
    const RECT video{0, 0, vw, vh};
    // Drawn after the bar, so the video covers it while still large. The frame is the source here
    // and is overwritten by the last blit, so this must come first.
    BlitImage(*picture, &video, frame, nullptr);
  }
  BlitImage(frame, nullptr, *picture, nullptr);
}
