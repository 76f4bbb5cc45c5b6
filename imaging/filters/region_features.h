#pragma once
// Region colour features: how a picture's colours are spread over six
// regions of the frame, as a table of 380 fractions that the similar-image
// search compares.
//
// Table layout: bin = 20 k + 5 j + l for hue step k = 0..18, saturation ring
// j = 0..3 and value level l = 0..4. The reference colour of a bin is the
// point (r cos a, r sin a, v) with a = 10 k degrees, r = 0.25 j + 0.173 and
// v = 0.25 l. A pixel of hue H (degrees), saturation S and value V (0..1) is
// the point (S cos(H / 2), S sin(H / 2), V) and counts in the bin of the
// nearest reference colour (first bin in k, j, l order among equals).
//
// Pixels are 3 bytes, blue, green, red.

#include <cstddef>
#include <cstdint>

constexpr int kColorFeatureBins = 380;
// Bytes of the stored table: 380 little-endian IEEE single-precision floats.
constexpr std::size_t kColorFeatureBytes = kColorFeatureBins * 4;
// Pictures of at most this many pixels are smoothed before they are cut
// into regions.
constexpr std::int64_t kSmoothFeaturePixelLimit = 786432;

// The bin of one pixel.
int ColorFeatureBin(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// Every pixel that is not in the first or last row or column becomes, per
// channel, the mean of its 3 x 3 neighbourhood (each sample times
// 0.11111111 in single precision, the sum clamped to 0..255 and rounded to
// the nearest integer). The first and last rows and columns of the
// destination are not written. Rows of both buffers are `stride` bytes apart;
// every column is smoothed whatever the width.
void SmoothRgb3x3(const std::uint8_t* source, std::uint8_t* destination, int width, int height,
                  std::int64_t stride);

// The features of one region of w x h packed pixels: every pixel is
// counted in its bin and every count is divided by w * h, so the table of a
// region adds up to 1 whatever its width. An empty region gives a table of
// zeros.
void ComputeColorFeatures(const std::uint8_t* pixels, int w, int h,
                          float features[kColorFeatureBins]);

// Adds the weighted region features of a picture to `features`: a = height
// x 0.2 and b = width x 0.2 rounded to the nearest integer cut the picture
// into top-left (weight 0.1), top-middle (0.3), top-right (0.1),
// bottom-left (0.225), bottom-middle (0.05) and bottom-right (0.225), the
// top row of regions being a rows high and the side columns b pixels wide.
// Pictures of at most kSmoothFeaturePixelLimit pixels are smoothed first
// (SmoothRgb3x3 on a copy). Empty regions add nothing. Nothing is added for
// a null picture, an empty size or a stride shorter than a row. Returns
// false only when memory for the copies runs out (nothing added then).
bool AddRegionFeatures(const std::uint8_t* pixels, int width, int height, std::int64_t stride,
                       float features[kColorFeatureBins]);

// 1 - sqrt(sum) / sqrt(5), sum adding min(a, b) over the bins where both
// are non-zero and min / max > 0.3. Identical distributions give 0.5528;
// tables without a common bin give 1.
double CompareColorFeatures(const float a[kColorFeatureBins], const float b[kColorFeatureBins]);
