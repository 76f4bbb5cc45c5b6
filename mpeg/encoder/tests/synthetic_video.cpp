/*
 * Builds repeatable 4:2:0 test clips in memory by sliding a picture-sized window over larger,
 * randomly painted still photos. A clip first draws the motion and paints the photo of its scene
 * or scenes, then renders frame after frame into one planar buffer, sampling the photo at the
 * position the motion gives for each line's instant. Photos stay in unclamped floats until
 * rendering rounds them to bytes, and grain, when asked for, is added to those bytes. All
 * randomness comes from seeded generators, so the order and number of draws are part of the
 * result: one draw added or moved changes everything drawn after it.
 */
#include "mpeg/encoder/tests/synthetic_video.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace enctest {

namespace {

// xorshift32: fast, repeatable on every platform.
class CRandom {
 public:
  explicit CRandom(std::uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {
    // A zero state would stay zero through every shift and xor, so the generator would return
    // nothing but zeros.
    if (m_state == 0) m_state = 1;
  }
  std::uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  // Uniform in [0, 1).
  double Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }
  double Range(double low, double high) { return low + (high - low) * Uniform(); }
  // Roughly normal with unit deviation (sum of four uniforms).
  double Normal() { return (Uniform() + Uniform() + Uniform() + Uniform() - 2.0) * 1.7320508; }

 private:
  std::uint32_t m_state;
};

// A picture with full-resolution luma and chroma, as floats.
struct SPhoto {
  int width = 0, height = 0;
  std::vector<float> plane[3];
};

// Smoothly interpolated lattice noise of one cell size, added with a weight.
void AddValueNoise(std::vector<float>& out, int width, int height, int cell, double weight, CRandom& random) {
  // Interpolation reads node lx + 1, and lx is at most (width - 1) / cell, so the extra nodes keep
  // both neighbours in range even when a cell is larger than the picture. With width 64 and cell
  // 16 there are 7 columns, and x = 63 reads nodes 3 and 4.
  const int cols = width / cell + 3, rows = height / cell + 3;
  std::vector<float> lattice(static_cast<std::size_t>(cols) * rows);
  for (float& v : lattice) v = static_cast<float>(random.Range(-1.0, 1.0));
  // The curve is flat at 0 and 1, so neighbouring cells meet without a visible crease; 0.25
  // becomes about 0.16.
  const auto smooth = [](double t) { return t * t * (3 - 2 * t); };
  for (int y = 0; y < height; ++y) {
    const double fy = static_cast<double>(y) / cell;
    const int ly = static_cast<int>(fy);
    const double ty = smooth(fy - ly);
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / cell;
      const int lx = static_cast<int>(fx);
      const double tx = smooth(fx - lx);
      const float* r0 = &lattice[static_cast<std::size_t>(ly) * cols + lx];
      const float* r1 = r0 + cols;
      const double top = r0[0] + (r0[1] - r0[0]) * tx;
      const double bottom = r1[0] + (r1[1] - r1[0]) * tx;
      out[static_cast<std::size_t>(y) * width + x] += static_cast<float>(weight * (top + (bottom - top) * ty));
    }
  }
}

SPhoto MakePhoto(int width, int height, std::uint32_t seed) {
  CRandom random(seed);
  SPhoto p;
  p.width = width;
  p.height = height;
  for (auto& plane : p.plane) plane.assign(static_cast<std::size_t>(width) * height, 0.0f);
  // Background: band-limited noise whose amplitude falls with frequency, as
  // in photographs of natural scenes.
  for (int cell = 256; cell >= 2; cell /= 2) {
    // The weight goes with the square root of the cell size: 60 at 256, 30 at 64 and about 5.3 at
    // 2.
    AddValueNoise(p.plane[0], width, height, cell, 60.0 * std::pow(cell / 256.0, 0.5), random);
  }
  for (int c = 1; c < 3; ++c) {
    AddValueNoise(p.plane[c], width, height, 192, 28.0, random);
    AddValueNoise(p.plane[c], width, height, 48, 8.0, random);
  }
  // The noise swings around zero, so it is lifted here to a mid luma and to neutral chroma.
  for (int i = 0; i < width * height; ++i) {
    p.plane[0][static_cast<std::size_t>(i)] += 118.0f;
    p.plane[1][static_cast<std::size_t>(i)] += 128.0f;
    p.plane[2][static_cast<std::size_t>(i)] += 128.0f;
  }
  // Objects: soft-edged ellipses and rectangles with their own shading and
  // texture, drawn over each other.
  const int objects = std::max(24, width * height / 5000);
  // One texture plane serves all objects; each scales it by its own grain, so the costly noise is
  // made once.
  std::vector<float> texture(static_cast<std::size_t>(width) * height, 0.0f);
  AddValueNoise(texture, width, height, 3, 1.0, random);
  AddValueNoise(texture, width, height, 7, 0.6, random);
  for (int k = 0; k < objects; ++k) {
    const double cx = random.Range(0, width), cy = random.Range(0, height);
    const double a = random.Range(4, 120), b = random.Range(4, 120);
    const bool ellipse = random.Uniform() < 0.6;
    const double luma = random.Range(20, 235), u = random.Range(90, 166), v = random.Range(90, 166);
    const double gx = random.Range(-0.6, 0.6), gy = random.Range(-0.6, 0.6);
    const double grain = random.Range(0, 40);
    // The box is limited to the picture so that the index below stays inside the planes, and
    // reaches two samples past the half-sizes to leave room for the soft edge.
    const int x0 = std::max(0, static_cast<int>(cx - a - 2)), x1 = std::min(width - 1, static_cast<int>(cx + a + 2));
    const int y0 = std::max(0, static_cast<int>(cy - b - 2)), y1 = std::min(height - 1, static_cast<int>(cy + b + 2));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double dx = x - cx, dy = y - cy;
        // Distance to the edge in samples (negative inside).
        double distance;
        if (ellipse) {
          const double r = std::sqrt(dx * dx / (a * a) + dy * dy / (b * b));
          // This is exact along the shorter axis and too small along the longer one, where the
          // edge therefore fades over more samples.
          distance = (r - 1.0) * std::min(a, b);
        } else {
          distance = std::max(std::fabs(dx) - a, std::fabs(dy) - b);
        }
        // The edge is a ramp one unit of distance wide: -0.5 gives full cover, 0 gives half and
        // 0.5 gives none.
        const double cover = std::clamp(0.5 - distance, 0.0, 1.0);
        if (cover <= 0) continue;
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        // Shading is measured from the object's centre, so luma is its level there before texture.
        const double value = luma + gx * dx + gy * dy + grain * texture[at];
        p.plane[0][at] = static_cast<float>(p.plane[0][at] * (1 - cover) + value * cover);
        p.plane[1][at] = static_cast<float>(p.plane[1][at] * (1 - cover) + u * cover);
        p.plane[2][at] = static_cast<float>(p.plane[2][at] * (1 - cover) + v * cover);
      }
    }
  }
  return p;
}

// Bilinear sample of a plane, clamped to its edges.
double Sample(const SPhoto& p, int c, double x, double y) {
  // Stopping just short of the last sample keeps ix + 1 and the row below inside the plane. With
  // width 100, x = 150 becomes 98.999 and reads columns 98 and 99. The photo must be at least two
  // samples wide and high.
  x = std::clamp(x, 0.0, p.width - 1.001);
  y = std::clamp(y, 0.0, p.height - 1.001);
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const double fx = x - ix, fy = y - iy;
  const float* r0 = &p.plane[c][static_cast<std::size_t>(iy) * p.width + ix];
  const float* r1 = r0 + p.width;
  const double top = r0[0] + (r0[1] - r0[0]) * fx;
  const double bottom = r1[0] + (r1[1] - r1[0]) * fx;
  return top + (bottom - top) * fy;
}

// Rounds before limiting: 127.5 gives 128, -3.2 gives 0 and 300 gives 255.
std::uint8_t Clip(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The motion is that of the window over the photo, so the picture content appears to move the
// opposite way.
struct SMotion {
  double x0, y0, vx, vy;  // origin and velocity per time unit
};

// Renders one frame. time(row, chromaRow) gives the instant of a line.
template <typename TimeOfLuma, typename TimeOfChroma>
void Render(const SPhoto& p, const SMotion& m, int width, int height, TimeOfLuma lumaTime, TimeOfChroma chromaTime,
            std::uint8_t* out) {
  std::uint8_t* y = out;
  std::uint8_t* cb = y + static_cast<std::size_t>(width) * height;
  std::uint8_t* cr = cb + static_cast<std::size_t>(width / 2) * (height / 2);
  for (int r = 0; r < height; ++r) {
    const double t = lumaTime(r);
    const double ox = m.x0 + m.vx * t, oy = m.y0 + m.vy * t;
    for (int c = 0; c < width; ++c) {
      y[static_cast<std::size_t>(r) * width + c] = Clip(Sample(p, 0, c + ox, r + oy));
    }
  }
  for (int r = 0; r < height / 2; ++r) {
    const double t = chromaTime(r);
    const double ox = m.x0 + m.vx * t, oy = m.y0 + m.vy * t;
    for (int c = 0; c < width / 2; ++c) {
      const std::size_t at = static_cast<std::size_t>(r) * (width / 2) + c;
      // The half sample puts the chroma point in the middle of its 2x2 luma samples: column 3 is
      // read at 6.5, between luma columns 6 and 7.
      cb[at] = Clip(Sample(p, 1, 2 * c + 0.5 + ox, 2 * r + 0.5 + oy));
      cr[at] = Clip(Sample(p, 2, 2 * c + 0.5 + ox, 2 * r + 0.5 + oy));
    }
  }
}

}  // namespace

const char* SyntheticContentName(ESyntheticContent content) {
  switch (content) {
    case ESyntheticContent::kPan: return "pan";
    case ESyntheticContent::kGrain: return "grain";
    case ESyntheticContent::kCuts: return "cuts";
    case ESyntheticContent::kInterlaced: return "interlaced";
  }
  return "?";
}

std::vector<std::uint8_t> MakeSyntheticVideo(ESyntheticContent content, int width, int height, int frames,
                                             const SSyntheticOptions& options) {
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3 / 2;
  std::vector<std::uint8_t> video(frameBytes * static_cast<std::size_t>(std::max(frames, 0)));
  // Pan speeds in samples per time unit (a frame, or a field when interlaced).
  const bool interlaced = content == ESyntheticContent::kInterlaced;
  const int scenes = content == ESyntheticContent::kCuts ? 4 : 1;
  std::vector<SMotion> motions;
  std::vector<SPhoto> photos;
  CRandom random(options.seed * 7919u + 17u);
  for (int s = 0; s < scenes; ++s) {
    SMotion m;
    // The sign rules send the four scenes of a cut clip in four different diagonal directions; the
    // interlaced speeds are fixed and draw nothing.
    m.vx = interlaced ? 1.85 : random.Range(0.6, 1.7) * (s % 2 ? -1 : 1);
    m.vy = interlaced ? 0.65 : random.Range(0.15, 0.55) * (s % 3 ? 1 : -1);
    const double times = interlaced ? 2.0 * frames : frames;
    // The photo is larger than the picture by the whole travel plus a little, so the window stays
    // off the edge clamping. A speed of 1.25 over 10 frames gives 13 + 4 = 17 extra columns.
    const int marginX = static_cast<int>(std::ceil(std::fabs(m.vx) * times)) + 4;
    const int marginY = static_cast<int>(std::ceil(std::fabs(m.vy) * times)) + 4;
    // A window moving left or up starts at the far side of the margin. At speed -1.25 with margin
    // 17 it starts at 15 and stands at 3.75 in frame 9.
    m.x0 = m.vx < 0 ? marginX - 2 : 2;
    m.y0 = m.vy < 0 ? marginY - 2 : 2;
    photos.push_back(MakePhoto(width + marginX, height + marginY, options.seed * 131u + static_cast<std::uint32_t>(s)));
    motions.push_back(m);
  }
  // Grain has its own generator, so for the same seed, size and length a grain clip shows the same
  // pan as the plain one underneath.
  CRandom noise(options.seed * 31u + 5u);
  for (int f = 0; f < frames; ++f) {
    std::uint8_t* out = video.data() + frameBytes * static_cast<std::size_t>(f);
    // Time is not reset at a cut: with scene length 10, frame 40 returns to the first photo where
    // its pan would have reached by then. The margins therefore cover the whole clip, not one
    // scene.
    const int scene = content == ESyntheticContent::kCuts ? (f / std::max(1, options.sceneLength)) % scenes : 0;
    const SPhoto& p = photos[static_cast<std::size_t>(scene)];
    const SMotion& m = motions[static_cast<std::size_t>(scene)];
    if (interlaced) {
      // Top field first: even lines at 2f, odd lines one field later. The
      // chroma lines of 4:2:0 interlaced pictures alternate between the
      // fields in the same way.
      Render(
          p, m, width, height, [f](int r) { return 2.0 * f + (r & 1); },
          [f](int r) { return 2.0 * f + (r & 1); }, out);
    } else {
      Render(
          p, m, width, height, [f](int) { return static_cast<double>(f); },
          [f](int) { return static_cast<double>(f); }, out);
    }
    if (content == ESyntheticContent::kGrain) {
      const std::size_t luma = static_cast<std::size_t>(width) * height;
      for (std::size_t i = 0; i < frameBytes; ++i) {
        // Chroma gets weaker grain: a setting of 5 gives a deviation of about 5 in luma and 2 in
        // chroma. The generator runs on across frames, so the pattern is new in each.
        const double sigma = i < luma ? options.grain : options.grain * 0.4;
        out[i] = Clip(out[i] + sigma * noise.Normal());
      }
    }
  }
  return video;
}

}  // namespace enctest
