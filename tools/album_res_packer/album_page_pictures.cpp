/*
 * Draws an album's edge templates and page backgrounds from formulas and saves them as JPEG files.
 * For an edge template, a shape function chosen by number gives each pixel's depth inside the
 * shape; that depth becomes a grey mask level, and a tinted colour picture of the same size is
 * filled in the same pass. Backgrounds are vertical gradients with a sparse grain. The public
 * function creates the two folders first, then writes the templates and the backgrounds, and stops
 * at the first picture that fails.
 */
#include "tools/album_res_packer/album_page_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"

namespace {

// Edge template pictures are portrait: kind-0 templates are drawn for
// portrait frames and turned for landscape ones.
constexpr int kEdgeWidth = 150;
constexpr int kEdgeHeight = 200;
// Mask levels: 0 outside the shape, an edge band at 128, a fade from 130 to
// 254 into the photo, 255 inside.
constexpr double kBand = 5.0;
// Both widths are pixels of depth: the band covers depths 0 to 5, the fade 5 to 23.
constexpr double kFade = 18.0;

constexpr double kPi = 3.14159265358979;

struct Rgb {
  int r, g, b;
};

// Writes one 24-bit pixel in blue, green, red order. Rows are found by the pitch, which may be
// wider than width * 3. Channels are clamped to 0..255, but x and y are not checked, so callers
// must stay inside the image.
void Put(CImageBuffer& image, int x, int y, Rgb c) {
  BYTE* p = image.GetBits() + static_cast<std::ptrdiff_t>(y) * image.GetPitch() + x * 3;
  p[0] = static_cast<BYTE>(std::clamp(c.b, 0, 255));
  p[1] = static_cast<BYTE>(std::clamp(c.g, 0, 255));
  p[2] = static_cast<BYTE>(std::clamp(c.r, 0, 255));
}

// The depth of a point inside a shape, in pixels (negative outside), for a
// picture of w x h.
using Depth = std::function<double(double x, double y, double w, double h)>;

// The distance to the nearest side of the inset rectangle. With w = 150 and margin 6, x = 10.5 at
// mid-height gives 4.5, and x = 0.5 gives -5.5, which is outside.
double RectDepth(double x, double y, double w, double h, double margin) {
  return std::min({x - margin, w - margin - x, y - margin, h - margin - y});
}

// Beside the straight sides this is the plain rectangle's depth; in the four corners it is
// measured from the arc's centre, the nearest point of the inner rectangle l..r, t..b. The radius
// must leave l <= r and t <= b, as std::clamp requires; ShapeOf limits it for that reason.
double RoundRectDepth(double x, double y, double w, double h, double margin, double radius) {
  const double l = margin + radius, r = w - margin - radius, t = margin + radius, b = h - margin - radius;
  const double cx = std::clamp(x, l, r), cy = std::clamp(y, t, b);
  if (x >= l && x <= r) return RectDepth(x, y, w, h, margin);
  if (y >= t && y <= b) return RectDepth(x, y, w, h, margin);
  return radius - std::hypot(x - cx, y - cy);
}

double CircleDepth(double x, double y, double cx, double cy, double radius) {
  return radius - std::hypot(x - cx, y - cy);
}

Depth ShapeOf(int n) {
  switch (n) {
    case 0:  // Rectangle1
      return [](double x, double y, double w, double h) { return RectDepth(x, y, w, h, 6); };
    case 1:  // Rectangle2
      return [](double x, double y, double w, double h) { return RectDepth(x, y, w, h, 14); };
    case 2:  // Round
      return [](double x, double y, double w, double h) {
        const double rx = w * 0.46, ry = h * 0.46;
        // u and v are 1 on the ellipse's rim. Scaling by the shorter radius turns the result into
        // pixels, exact along the short axis; along the longer one the band and fade come out
        // stretched.
        const double u = (x - w / 2) / rx, v = (y - h / 2) / ry;
        return (1.0 - std::sqrt(u * u + v * v)) * std::min(rx, ry);
      };
    case 3:  // Apple
      return [](double x, double y, double w, double h) {
        const double body = CircleDepth(x, y, w / 2, h * 0.56, w * 0.44);
        const double notch = -CircleDepth(x, y, w / 2, h * 0.1, w * 0.14);
        return std::min(body, notch);
      };
    case 4:  // Heart
      return [](double x, double y, double w, double h) {
        const double left = CircleDepth(x, y, w * 0.3, h * 0.33, w * 0.26);
        const double right = CircleDepth(x, y, w * 0.7, h * 0.33, w * 0.26);
        // The point: a triangle below the two lobes.
        const double u = std::fabs(x - w / 2) / (w * 0.48), v = (y - h * 0.33) / (h * 0.6);
        // Outside the triangle's height the huge negative value keeps it from winning the max
        // below, so there the lobes alone decide.
        const double tip = (v >= 0 && v <= 1) ? (1.0 - v - u) * w * 0.3 : -1e9;
        return std::max({left, right, tip});
      };
    case 5:  // Star
      return [](double x, double y, double w, double h) {
        const double dx = x - w / 2, dy = y - h / 2;
        // The quarter turn makes a = 0 straight up, so one of the five points is at the top. The
        // reach runs from 0.28 w between points to 0.46 w at a point: 42 to 69 pixels for a width
        // of 150.
        const double a = std::atan2(dy, dx) + kPi / 2;
        const double reach = (0.28 + 0.18 * (std::cos(5 * a) + 1) / 2) * w;
        return reach - std::hypot(dx, dy);
      };
    case 6:  // Wave
      return [](double x, double y, double w, double h) {
        const double wave = 8 * std::sin(x / w * 4 * kPi);
        // Top and bottom edges move by the same wave, two periods across the width, so the shape
        // keeps a constant height of h - 36.
        return std::min({x - 8, w - 8 - x, y - (18 + wave), (h - 18 + wave) - y});
      };
    case 7:  // Diamond
      return [](double x, double y, double w, double h) {
        const double u = std::fabs(x - w / 2) / (w * 0.48), v = std::fabs(y - h / 2) / (h * 0.48);
        return (1.0 - u - v) * w * 0.3;
      };
    case 8:
    case 9:
    case 10: {  // Cloud1..3: unions of circles
      return [n](double x, double y, double w, double h) {
        static const double kCircles[3][5][3] = {
            {{0.3, 0.4, 0.28}, {0.7, 0.35, 0.3}, {0.5, 0.65, 0.34}, {0.3, 0.72, 0.24}, {0.72, 0.72, 0.24}},
            {{0.5, 0.3, 0.3}, {0.28, 0.5, 0.26}, {0.72, 0.5, 0.26}, {0.5, 0.7, 0.3}, {0.5, 0.5, 0.3}},
            {{0.3, 0.28, 0.24}, {0.7, 0.28, 0.24}, {0.3, 0.72, 0.24}, {0.7, 0.72, 0.24}, {0.5, 0.5, 0.32}},
        };
        double depth = -1e9;
        // The largest depth among the circles makes their union. Radii scale with the width alone,
        // so the circles stay round in a portrait picture.
        for (const auto& c : kCircles[n - 8]) depth = std::max(depth, CircleDepth(x, y, c[0] * w, c[1] * h, c[2] * w));
        return depth;
      };
    }
    // Takes n from 11 to 16; a higher number would read past the table, so more templates need
    // more rows or cases. Margin and radius are captured by value because the returned function
    // outlives this call.
    default: {  // Frame1..6: rounded rectangles of several margins and radii
      static const double kFrames[6][2] = {{6, 8}, {8, 24}, {12, 4}, {16, 12}, {6, 40}, {10, 60}};
      const double margin = kFrames[n - 11][0], radius = kFrames[n - 11][1];
      return [margin, radius](double x, double y, double w, double h) {
        return RoundRectDepth(x, y, w, h, margin, std::min(radius, std::min(w, h) / 2 - margin));
      };
    }
  }
}

// Depth 0 already counts as the band. The fade is linear: depth 14 gives 130 + 9 * 124 / 18 = 192.
int MaskLevel(double depth) {
  if (depth < 0) return 0;
  if (depth < kBand) return 128;
  if (depth < kBand + kFade) return 130 + static_cast<int>((depth - kBand) * 124 / kFade);
  return 255;
}

bool Save(CImageBuffer& image, const std::string& path) { return SaveJpegFile(image, path.c_str(), 92, nullptr); }

bool WriteEdgeTemplate(const std::string& folder, int n) {
  auto mask = std::make_unique<CImageBuffer>(kEdgeWidth, kEdgeHeight, 24);
  auto color = std::make_unique<CImageBuffer>(kEdgeWidth, kEdgeHeight, 24);
  if (mask->GetBits() == nullptr || color->GetBits() == nullptr) return false;
  const Depth depth = ShapeOf(n);
  // Each template's colour: a hue of its own, darker toward the bottom,
  // with a fine diagonal grain.
  const double hue = n * 2 * kPi / kAlbumEdgeTemplates;
  // The three channels follow cosines a third of a turn apart, each between 70 and 230. Template 0
  // has hue 0 and gets 230, 110, 110.
  const Rgb base{static_cast<int>(150 + 80 * std::cos(hue)), static_cast<int>(150 + 80 * std::cos(hue - 2.094)),
                 static_cast<int>(150 + 80 * std::cos(hue + 2.094))};
  for (int y = 0; y < kEdgeHeight; ++y) {
    for (int x = 0; x < kEdgeWidth; ++x) {
      // Sampling at pixel centres keeps the mask symmetrical: columns 0 and 149 lie equally far
      // from their sides.
      const int v = MaskLevel(depth(x + 0.5, y + 0.5, kEdgeWidth, kEdgeHeight));
      Put(*mask, x, y, Rgb{v, v, v});
      // Integer arithmetic: the darkening goes from 0 in the top row to -39 in the last, and the
      // grain alternates by 8 in diagonal stripes three pixels wide.
      const int shade = -40 * y / kEdgeHeight + (((x + y) / 3) % 2 == 0 ? 8 : -8);
      Put(*color, x, y, Rgb{base.r + shade, base.g + shade, base.b + shade});
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, "/%03d_mask.jp", n);
  if (!Save(*mask, folder + name)) return false;
  std::snprintf(name, sizeof name, "/%03d_color.jp", n);
  return Save(*color, folder + name);
}

bool WriteBackground(const std::string& folder, int n) {
  constexpr int kWidth = 600, kHeight = 800;
  auto image = std::make_unique<CImageBuffer>(kWidth, kHeight, 24);
  if (image->GetBits() == nullptr) return false;
  // Both tables need a row for each background: if the count grew without new rows, the added
  // entries would be zero and draw black.
  static const Rgb kTop[kAlbumBackgrounds] = {{246, 240, 228}, {232, 240, 248}, {240, 248, 236}, {248, 236, 240}};
  static const Rgb kBottom[kAlbumBackgrounds] = {{222, 206, 180}, {190, 208, 232}, {200, 224, 192}, {228, 196, 208}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Dividing by kHeight - 1 makes the first row exactly the top colour and the last row
      // exactly the bottom one.
      const double t = static_cast<double>(y) / (kHeight - 1);
      // Darkens one pixel in 17 along a row, moved three pixels to the right on each next row.
      const int grain = ((x * 7 + y * 13) % 17 == 0) ? -6 : 0;
      Put(*image, x, y,
          Rgb{static_cast<int>(kTop[n].r + (kBottom[n].r - kTop[n].r) * t) + grain,
              static_cast<int>(kTop[n].g + (kBottom[n].g - kTop[n].g) * t) + grain,
              static_cast<int>(kTop[n].b + (kBottom[n].b - kTop[n].b) * t) + grain});
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, "/Album%d.jp", n);
  return Save(*image, folder + name);
}

}  // namespace

// Returns false at the first picture that cannot be written; those saved before it stay on disk.
// Folders that already exist are no error, and a failure to create one does not throw: the code is
// not examined here, so the result rests on the saves.
bool WriteAlbumPagePictures(const std::string& programFolder) {
  const std::string edges = programFolder + "/EdgeTemplate";
  const std::string backgrounds = programFolder + "/Template";
  std::error_code error;
  std::filesystem::create_directories(edges, error);
  std::filesystem::create_directories(backgrounds, error);
  for (int n = 0; n < kAlbumEdgeTemplates; ++n) {
    if (!WriteEdgeTemplate(edges, n)) return false;
  }
  for (int n = 0; n < kAlbumBackgrounds; ++n) {
    if (!WriteBackground(backgrounds, n)) return false;
  }
  return true;
}
