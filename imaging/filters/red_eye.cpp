/*
 * Darkens one red pupil inside a clipped rectangle of a picture, in place. Run drives the steps in
 * a fixed order: the corner colours give a background, a scan gives the seed, the region grows
 * from the seed, and its box is recoloured. The steps hand results on through members: seed and
 * background colours decide which pixels are similar, and the box stays relative to the rectangle
 * until GrowRegion shifts it to image coordinates for RecolorRegion. Pixels are written only in
 * that last step, so a removal that gives up earlier leaves the picture as it was.
 */
#include "imaging/filters/red_eye.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "imaging/filters/filter_lock.h"
#include "imaging/model/image_fill.h"

namespace {

// Doubles as the level under which a maximum or saturation counts as zero and as the tolerance
// when looking for the channel that is the maximum.
constexpr double kTiny = 0.00001;

struct Offset {
  int dx;
  int dy;
};

// Neighbours in the order they are tried: left, right, up, down, up-left,
// up-right, down-left, down-right.
constexpr Offset kNeighbours[8] = {{-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                   {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// |R - R'| + |G - G'| + |B - B'|.
inline int ColorDistance(int r, int g, int b, const int other[3]) {
  return std::abs(r - other[0]) + std::abs(g - other[1]) + std::abs(b - other[2]);
}

}  // namespace

HsvColor RgbToHsv(int red, int green, int blue) {
  const double r = red / 255.0;
  const double g = green / 255.0;
  const double b = blue / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  // Black has a maximum of 0, so it takes saturation 0 here instead of dividing by zero.
  const double saturation = max < kTiny ? 0.0 : (max - min) / max;
  double hue = 0.0;
  if (saturation > kTiny) {
    const double range = max - min;
    // Red 200, green 50, blue 80: (50 - 80) / 150 = -0.2, times 60 is -12, plus 360 gives hue 348,
    // with saturation 75 and value 78.
    if (std::fabs(r - max) < kTiny) {
      hue = (g - b) / range;
    } else if (std::fabs(g - max) < kTiny) {
      hue = (b - r) / range + 2.0;
    } else {
      hue = (r - g) / range + 4.0;
    }
    hue *= 60.0;
    if (hue < 0.0) hue += 360.0;
  }
  HsvColor hsv;
  // Rounding can yield 360 as well as 0: red 255, green 0, blue 1 has hue 359.76. Range tests on
  // the hue must therefore include 360.
  hsv.hue = static_cast<int>(std::floor(hue + 0.5));
  hsv.saturation = static_cast<int>(std::floor(saturation * 100.0 + 0.5));
  hsv.value = static_cast<int>(std::floor(max * 100.0 + 0.5));
  return hsv;
}

int HueDistance(int first, int second) {
  // Reds on both sides of hue 0 come out close: 2 becomes 358, so 2 and 355 are 3 apart, not 353.
  if (first < 30) first = 360 - first;
  if (second < 30) second = 360 - second;
  return std::abs(first - second);
}

// Holds the image by reference, so the image must outlive the remover. Depth and pitch are read
// once here and must still be true when Run uses them.
CRedEyeRemover::CRedEyeRemover(CBaseImage& image, const RECT& rect) : m_image(image) {
  m_rect.left = std::max<LONG>(rect.left, 0);
  m_rect.top = std::max<LONG>(rect.top, 0);
  m_rect.right = std::min<LONG>(rect.right, image.GetWidth());
  m_rect.bottom = std::min<LONG>(rect.bottom, image.GetHeight());
  // A rectangle outside the image is left with right below left after clipping; holding the size
  // at 0 lets Run reject it.
  m_width = std::max<LONG>(m_rect.right - m_rect.left, 0);
  m_height = std::max<LONG>(m_rect.bottom - m_rect.top, 0);
  m_bytesPerPixel = image.GetBytesPerPixel();
  m_pitch = image.GetPitch();
}

bool CRedEyeRemover::Run() {
  if (!IsFilterImage(m_image) || m_width <= 0 || m_height <= 0) return false;
  // Reads through GetPixelColor rather than the locked bits, so it comes before the lock. It needs
  // the non-empty rectangle checked above for its corners to exist.
  FindBackground();
  CImageLock lock(m_image);
  if (!lock) return false;
  if (!FindSeed(lock.Bits())) return false;
  // The visited map and the pixel records are allocated while growing; running out of memory
  // becomes a plain false, before any pixel has changed.
  try {
    if (!GrowRegion(lock.Bits())) return false;
  } catch (const std::bad_alloc&) {
    m_visited.clear();
    return false;
  }
  RecolorRegion(lock.Bits());
  return true;
}

void CRedEyeRemover::FindBackground() {
  // Right and bottom are exclusive, so the last column and row lie one before them. In a rectangle
  // one pixel wide or high some corners coincide.
  const LONG right = m_rect.right - 1;
  const LONG bottom = m_rect.bottom - 1;
  const POINT corners[4] = {
      {m_rect.left, m_rect.top}, {right, m_rect.top}, {m_rect.left, bottom}, {right, bottom}};
  int colors[4][3];
  int sum[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const DWORD color = GetPixelColor(m_image, corners[i].x, corners[i].y);
    colors[i][0] = static_cast<int>((color >> 16) & 0xFF);
    colors[i][1] = static_cast<int>((color >> 8) & 0xFF);
    colors[i][2] = static_cast<int>(color & 0xFF);
    for (int c = 0; c < 3; ++c) sum[c] += colors[i][c];
  }
  int average[3];
  for (int c = 0; c < 3; ++c) average[c] = sum[c] >> 2;
  int farthest = 0;
  // Starting at -1 lets a distance of 0 win when all corners are equal; on ties the first corner
  // stays.
  int farthestDistance = -1;
  for (int i = 0; i < 4; ++i) {
    const int distance = ColorDistance(colors[i][0], colors[i][1], colors[i][2], average);
    if (distance > farthestDistance) {
      farthestDistance = distance;
      farthest = i;
    }
  }
  // Drops the corner farthest from the average and takes the mean of the other three. Reds 100,
  // 100, 100 and 220 average 130, and (520 - 220) / 3 = 100.
  for (int c = 0; c < 3; ++c) m_background[c] = (4 * average[c] - colors[farthest][c]) / 3;
}

// Takes coordinates relative to the rectangle and checks no bounds; callers keep them inside. The
// 64-bit arithmetic keeps offsets in large images from overflowing an int.
const BYTE* CRedEyeRemover::PixelAt(const BYTE* bits, int x, int y) const {
  return bits + (static_cast<std::int64_t>(m_rect.top) + y) * m_pitch +
         (static_cast<std::int64_t>(m_rect.left) + x) * m_bytesPerPixel;
}

bool CRedEyeRemover::FindSeed(const BYTE* bits) {
  int bestScore = 0;
  m_seedX = m_seedY = -1;
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      const BYTE* p = PixelAt(bits, x, y);
      const int r = p[2];
      const int g = p[1];
      const int b = p[0];
      const HsvColor hsv = RgbToHsv(r, g, b);
      // Either a reddish hue with enough saturation and value, or red outweighing green and blue
      // together. RGB 180, 60, 70 has hue 355, saturation 67 and value 71, so it scores 138.
      const bool candidate =
          ((hsv.hue <= 9 || hsv.hue > 340) && hsv.saturation >= 36 && hsv.value > 30) ||
          (r >= 61 && g + b < r);
      const int score = candidate ? hsv.saturation + hsv.value : 0;
      // The strict comparison keeps the first of equal scores in row order. A candidate scores
      // above 0, so a best score of 0 means none was found.
      if (score > bestScore) {
        bestScore = score;
        m_seedX = x;
        m_seedY = y;
      }
    }
  }
  if (bestScore == 0) return false;
  const BYTE* seed = PixelAt(bits, m_seedX, m_seedY);
  m_seed[0] = seed[2];
  m_seed[1] = seed[1];
  m_seed[2] = seed[0];
  m_seedHsv = RgbToHsv(m_seed[0], m_seed[1], m_seed[2]);
  return true;
}

bool CRedEyeRemover::IsSimilar(const BYTE* bits, int x, int y) const {
  const BYTE* p = PixelAt(bits, x, y);
  const int r = p[2];
  const int g = p[1];
  const int b = p[0];
  const int d = ColorDistance(r, g, b, m_seed);
  // Very close to the seed is enough by itself; up to 39 away, the pixel must also differ from the
  // background by at least 30.
  if (d <= 14) return true;
  if (d < 40 && ColorDistance(r, g, b, m_background) > 29) return true;
  // The last alternative matters for distances 15 to 29 from the seed where the pixel is also near
  // the background: it then passes if red exceeds green plus blue.
  if ((r > 60 && r > (4 * (g + b)) / 3) || (r > 120 && g + b < r) || (g + b < r && d < 30)) {
    return true;
  }
  const HsvColor hsv = RgbToHsv(r, g, b);
  const int h = hsv.hue;
  const int s = hsv.saturation;
  const int v = hsv.value;
  auto within = [](int value, int low, int high) { return value >= low && value <= high; };
  // Fixed bands of strong red: the saturation and value floors rise from 60 to 70 to 75 as the hue
  // moves from 0 towards 12.
  if ((within(h, 0, 5) && within(s, 60, 100) && within(v, 60, 100)) ||
      (h > 5 && h <= 10 && within(s, 70, 100) && within(v, 70, 100)) ||
      (h > 10 && h <= 12 && within(s, 75, 100) && within(v, 75, 100)) ||
      (within(h, 345, 360) && s >= 60 && v >= 60)) {
    return true;
  }
  // What is left must be a moderately strong red within 4 hue units of the seed, and within 19 of
  // its saturation and value.
  if ((h > 10 && h <= 340) || s < 41 || v < 31 || HueDistance(h, m_seedHsv.hue) > 4) {
    return false;
  }
  return std::abs(s - m_seedHsv.saturation) < 20 && std::abs(v - m_seedHsv.value) < 20;
}

bool CRedEyeRemover::IsEnclosed(const BYTE* bits, int x, int y) const {
  // Left, right, up, down; each direction must meet a similar pixel before
  // the rect's edge.
  for (int direction = 0; direction < 4; ++direction) {
    // Relies on the first four entries of kNeighbours being the straight directions; reordering
    // that table changes this test.
    const Offset step = kNeighbours[direction];
    bool found = false;
    // The walk starts one step away, so the pixel itself is not tested. This admits a bright glint
    // ringed by red, while a pixel on the rectangle's edge fails at once.
    for (int cx = x + step.dx, cy = y + step.dy;
         cx >= 0 && cx < m_width && cy >= 0 && cy < m_height; cx += step.dx, cy += step.dy) {
      if (IsSimilar(bits, cx, cy)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

void CRedEyeRemover::AddPixel(COwnedPtrArray<PixelRecord>& list, int x, int y) {
  // Marked before the size check, so a refused pixel is not tried again.
  m_visited[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
            static_cast<std::size_t>(x)] = 1;
  m_box.left = std::min<LONG>(m_box.left, x);
  m_box.top = std::min<LONG>(m_box.top, y);
  m_box.right = std::max<LONG>(m_box.right, x + 1);
  m_box.bottom = std::max<LONG>(m_box.bottom, y + 1);
  // The box only grows, so once a side passes the limit every later pixel is refused too, and
  // growth ends when the pixels already listed are used up.
  if (m_box.right - m_box.left > kRedEyeMaxRegionSide ||
      m_box.bottom - m_box.top > kRedEyeMaxRegionSide) {
    return;  // refused, but the box keeps the extension
  }
  auto record = std::make_unique<PixelRecord>();
  record->x = x;
  record->y = y;
  list.SetAtGrow(std::move(record), list.GetUpper());
}

bool CRedEyeRemover::GrowRegion(const BYTE* bits) {
  m_visited.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0);
  COwnedPtrArray<PixelRecord> list(100, true);
  // A one-pixel box at the seed gives the minimum and maximum updates in AddPixel a valid start.
  m_box = RECT{m_seedX, m_seedY, m_seedX + 1, m_seedY + 1};
  AddPixel(list, m_seedX, m_seedY);
  // The list is also the work queue: AddPixel appends while the loop runs, so the bound must be
  // read again on each pass.
  for (int i = 0; i < list.GetUpper(); ++i) {
    const PixelRecord* pixel = list.GetAt(i);
    if (!pixel) continue;
    const int px = pixel->x;
    const int py = pixel->y;
    for (const Offset& offset : kNeighbours) {
      const int nx = px + offset.dx;
      const int ny = py + offset.dy;
      if (nx < 0 || nx >= m_width || ny < 0 || ny >= m_height) continue;
      if (m_visited[static_cast<std::size_t>(ny) * static_cast<std::size_t>(m_width) +
                    static_cast<std::size_t>(nx)]) {
        continue;
      }
      // A pixel that fails both tests stays unmarked and may be tested again from another
      // neighbour, with the same result because the pixels do not change.
      if (IsSimilar(bits, nx, ny) || IsEnclosed(bits, nx, ny)) AddPixel(list, nx, ny);
    }
  }
  m_listedCount = list.GetUpper();
  m_visited.clear();
  m_visited.shrink_to_fit();

  // Adds a spare column on the left before the shape test, so it counts in the width.
  if (m_box.left > 0) --m_box.left;
  const LONG boxWidth = m_box.right - m_box.left;
  const LONG boxHeight = m_box.bottom - m_box.top;
  // Boxes up to 7 wide skip the shape test. Wider ones need a width to height ratio strictly
  // between 0.3 and 3: 29 by 10 passes, 30 by 10 is refused.
  if (boxWidth > 7) {
    const double ratio = static_cast<double>(boxWidth) / static_cast<double>(boxHeight);
    if (!(ratio < 3.0 && ratio > 0.3)) {
      m_box = RECT{};
      return false;
    }
  }
  m_box.left += m_rect.left;
  m_box.right += m_rect.left;
  m_box.top += m_rect.top;
  m_box.bottom += m_rect.top;
  return true;
}

void CRedEyeRemover::RecolorRegion(BYTE* bits) {
  const int left = m_box.left;
  const int top = m_box.top;
  const int right = m_box.right;
  const int bottom = m_box.bottom;
  const int w = right - left;
  const int h = bottom - top;
  const int cx = (left + right) / 2;
  const int cy = (top + bottom) / 2;
  // A box one pixel high or narrow would give a zero semi-axis: the
  // semi-axes are at least one pixel.
  const int upperAxis = std::max(h / 2, 1);
  const int lowerAxis = std::max((h / 2) * 5 / 4, 1);
  // The horizontal semi-axis is two thirds of the even width, so the ellipse reaches past the
  // box's sides: width 30 gives 20.
  const int b = std::max((2 * (w & ~1)) / 3, 1);
  for (int y = top; y < bottom; ++y) {
    const int a = y > top + h / 2 ? lowerAxis : upperAxis;
    BYTE* p = bits + static_cast<std::int64_t>(y) * m_pitch +
              static_cast<std::int64_t>(left) * m_bytesPerPixel;
    for (int x = left; x < right; ++x, p += m_bytesPerPixel) {
      const double dy = y - cy;
      const double dx = x - cx;
      double q = (dy * dy) / (static_cast<double>(a) * a) + (dx * dx) / (static_cast<double>(b) * b);
      // The cap keeps k at 13 or more, so even the box's corners are changed a little.
      q = std::min(q, 0.95);
      const int k = static_cast<int>(std::floor((1.0 - q) * 255.0 + 0.5));
      const int red = p[2];
      const int green = p[1];
      const int blue = p[0];
      // Tests every pixel of the box, listed or not, and passes over those whose red is not above
      // the mean of green and blue.
      if (red <= (green + blue) / 2) continue;
      const int m = (green + blue) / 2;
      const int keep = 255 - k;
      // Blends the darkened value with the old one; the weights k and keep add up to 255, so
      // results stay in a byte. At the centre k is 255: red 200, green 50, blue 80 become 5, 35
      // and 65. The thresholds keep the darkened values from going negative.
      p[2] = static_cast<BYTE>(((m >= 61 ? k * (m - 60) : 0) + red * keep) / 255);
      p[1] = static_cast<BYTE>(((green >= 16 ? k * (green - 15) : 0) + green * keep) / 255);
      p[0] = static_cast<BYTE>(((blue >= 16 ? k * (blue - 15) : 0) + blue * keep) / 255);
    }
  }
}

bool RemoveRedEye(CBaseImage& image, const RECT& rect) {
  CRedEyeRemover remover(image, rect);
  return remover.Run();
}
