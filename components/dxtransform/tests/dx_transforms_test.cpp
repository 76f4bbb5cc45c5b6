// The scale and blur transforms against independent references (OpenCV's
// resize, a double-precision Gaussian), created and driven through their
// interfaces as an outside program does.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

#include "components/dxtransform/tests/dx_test_support.h"

namespace dxtransform::test {
namespace {

// Returns a transform with no surfaces: the zero counts make CreateTransform skip Setup, so a test
// calls Connect before Execute.
CComPtr<IDXTransform> NewTransform(REFCLSID clsid) {
  // Registers the classes; without it the creation below would not find the factory.
  SurfaceFactory();
  CComPtr<IDXTransformFactory> factory;
  EXPECT_EQ(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                             reinterpret_cast<void**>(&factory.p)),
            S_OK);
  CComPtr<IDXTransform> transform;
  EXPECT_EQ(factory->CreateTransform(nullptr, 0, nullptr, 0, nullptr, nullptr, clsid, IID_IDXTransform,
                                     reinterpret_cast<void**>(&transform.p)),
            S_OK);
  return transform;
}

// Connects one input and one output. A second call replaces both, which lets a test send the same
// transform to another surface.
HRESULT Connect(IDXTransform* transform, IDXSurface* input, IDXSurface* output) {
  IUnknown* in[] = {input};
  IUnknown* out[] = {output};
  return transform->Setup(in, 1, out, 1, 0);
}

// Copies the samples into a matrix of its own. This relies on a sample being four bytes and on a
// newly created matrix having no gaps between rows; `samples` must hold width * height entries.
cv::Mat AsMat(const std::vector<DXPMSAMPLE>& samples, int width, int height) {
  cv::Mat mat(height, width, CV_8UC4);
  std::memcpy(mat.data, samples.data(), samples.size() * 4);
  return mat;
}

// The largest difference of any byte.
int MaxDifference(const std::vector<DXPMSAMPLE>& ours, const cv::Mat& theirs) {
  int worst = 0;
  // Walks both pictures as plain bytes, so they must have the same size and `theirs` must be
  // continuous, as a matrix allocated by resize is.
  for (std::size_t i = 0; i < ours.size() * 4; ++i) {
    // The bytes are widened to int before subtracting, so a negative difference reaches abs
    // intact.
    worst = std::max(worst, std::abs(reinterpret_cast<const BYTE*>(ours.data())[i] - theirs.data[i]));
  }
  return worst;
}

// Each case scales the same picture with the transform and with OpenCV and compares all four
// channels.
TEST(DxScale, FitsToSizeLikeOpenCvAreaWhenShrinkingAndLinearWhenEnlarging) {
  const auto factory = SurfaceFactory();
  struct Case {
    int inWidth, inHeight, outWidth, outHeight;
    int interpolation;
  };
  // An exact half, a shrink by uneven factors, a shrink in height alone, the same kinds of
  // enlargement, and last a width that halves while the height doubles.
  const Case cases[] = {
      {72, 58, 36, 29, cv::INTER_AREA},   {90, 60, 37, 23, cv::INTER_AREA},  {64, 48, 64, 24, cv::INTER_AREA},
      {36, 29, 72, 58, cv::INTER_LINEAR}, {30, 20, 47, 33, cv::INTER_LINEAR}, {40, 40, 20, 80, cv::INTER_LINEAR},
  };
  for (const Case& c : cases) {
    const auto picture = TestPicture(c.inWidth, c.inHeight, 11);
    auto input = NewSurface(factory, c.inWidth, c.inHeight);
    Fill(input, picture, c.inWidth);
    auto output = NewSurface(factory, c.outWidth, c.outHeight);
    auto transform = NewTransform(CLSID_DXTScale);
    ASSERT_EQ(Connect(transform, input, output), S_OK);
    CComPtr<IDXTScale> scale;
    ASSERT_EQ(transform->QueryInterface(IID_IDXTScale, reinterpret_cast<void**>(&scale.p)), S_OK);
    // The target equals the output's size, and FALSE lets width and height scale by different
    // factors.
    ASSERT_EQ(scale->ScaleFitToSize(nullptr, SIZE{c.outWidth, c.outHeight}, FALSE), S_OK);
    ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);
    cv::Mat expected;
    // Mixed directions compare against linear (OpenCV's area falls back to it too).
    cv::resize(AsMat(picture, c.inWidth, c.inHeight), expected, cv::Size(c.outWidth, c.outHeight), 0, 0,
               c.interpolation);
    // One step is allowed because the two may round a value near the middle differently.
    EXPECT_LE(MaxDifference(Samples(output), expected), 1)
        << c.inWidth << "x" << c.inHeight << " -> " << c.outWidth << "x" << c.outHeight;
  }
}

TEST(DxScale, KeepsTheAspectAndPlacesTheRequestedBoundsOnTheOutput) {
  const auto factory = SurfaceFactory();
  auto input = NewSurface(factory, 4, 2);
  const DXPMSAMPLE white{255, 255, 255, 255};
  Fill(input, std::vector<DXPMSAMPLE>(8, white), 4);
  auto output = NewSurface(factory, 10, 10);
  auto transform = NewTransform(CLSID_DXTScale);
  ASSERT_EQ(Connect(transform, input, output), S_OK);
  CComPtr<IDXTScale> scale;
  ASSERT_EQ(transform->QueryInterface(IID_IDXTScale, reinterpret_cast<void**>(&scale.p)), S_OK);
  // Keeping the aspect takes the smaller of 8 / 4 and 8 / 2, so the 4 x 2 input becomes 8 x 4 and
  // not 8 x 8, as the mapped bounds confirm.
  ASSERT_EQ(scale->ScaleFitToSize(nullptr, SIZE{8, 8}, TRUE), S_OK);
  RECT space{};
  ASSERT_EQ(transform->MapBoundsIn2Out(nullptr, &space), S_OK);
  EXPECT_EQ(space, (RECT{0, 0, 8, 4}));
  // One column wider than the 8 x 4 output space. Bounds are refused when they leave that space,
  // whereas a placement that leaves the surface is clipped.
  const RECT outside{0, 0, 9, 4};
  EXPECT_EQ(transform->Execute(nullptr, &outside, nullptr), E_INVALIDARG);
  // The scaled picture at (5, 7): cut by the output's right and bottom edges.
  const POINT placement{5, 7};
  // The 8 x 4 picture would cover columns 5 to 12 and rows 7 to 10; the 10 x 10 surface keeps
  // columns 5 to 9 and rows 7 to 9.
  ASSERT_EQ(transform->Execute(nullptr, nullptr, &placement), S_OK);
  // A plain white input stays opaque when scaled, so alpha alone tells written samples from
  // untouched ones, which are still zero.
  const auto samples = Samples(output);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(samples[static_cast<std::size_t>(y * 10 + x)].Alpha, x >= 5 && y >= 7 ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(DxTransform, ExecuteBeforeSetupAndWithMissingInputsIsUninitialized) {
  auto transform = NewTransform(CLSID_DXTBlur);
  // No Setup has been made, so there is neither an input nor an output.
  EXPECT_EQ(transform->Execute(nullptr, nullptr, nullptr), DXTERR_UNINITIALIZED);
  const auto factory = SurfaceFactory();
  auto output = NewSurface(factory, 2, 2);
  IUnknown* out[] = {output.p};
  // A null entry is not accepted as an input, even though the count is right.
  IUnknown* in[] = {nullptr};
  EXPECT_EQ(transform->Setup(in, 1, out, 1, 0), E_INVALIDARG);
  // No inputs together with an output is not the clearing call, which has both counts at zero, so
  // the missing input is an error.
  EXPECT_EQ(transform->Setup(nullptr, 0, out, 1, 0), E_INVALIDARG);
}

// The blur of one channel by a double-precision separable Gaussian of the
// same kernel (sigma r / 2, cut at ceil(r), normalised).
std::vector<double> ReferenceBlur(const std::vector<DXPMSAMPLE>& picture, int width, int height, float radius,
                                  int channel) {
  // For radius 2.5 the reach is 3, sigma is 1.25 and the kernel has 7 weights, stored at k +
  // reach.
  const int reach = static_cast<int>(std::ceil(radius));
  const double sigma = radius / 2.0;
  std::vector<double> kernel(static_cast<std::size_t>(2 * reach + 1));
  double sum = 0;
  for (int k = -reach; k <= reach; ++k) sum += kernel[static_cast<std::size_t>(k + reach)] = std::exp(-k * k / (2 * sigma * sigma));
  // Dividing by the sum makes up for the cut tails, so an evenly coloured area keeps its value.
  for (double& w : kernel) w /= sum;
  // The blur spreads by `reach` on all four sides, so a 37 x 23 picture with reach 3 becomes 43 x
  // 29.
  const int ow = width + 2 * reach;
  const int oh = height + 2 * reach;
  const auto at = [&](int x, int y) -> double {
    // Samples beyond the picture count as transparent, so the blur fades out towards the edges of
    // the output.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return Channel(picture[static_cast<std::size_t>(y * width + x)], channel);
  };
  // The first pass widens the rows but keeps the input's height; the second pass adds the rows
  // above and below.
  std::vector<double> across(static_cast<std::size_t>(ow) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < ow; ++x) {
      double v = 0;
      // Output column x is centred on input column x - reach, so input column 0 lands at column
      // `reach`.
      for (int k = -reach; k <= reach; ++k) v += kernel[static_cast<std::size_t>(k + reach)] * at(x - reach + k, y);
      across[static_cast<std::size_t>(y * ow + x)] = v;
    }
  }
  std::vector<double> result(static_cast<std::size_t>(ow) * oh);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      double v = 0;
      for (int k = -reach; k <= reach; ++k) {
        const int from = y - reach + k;
        // Rows beyond the first pass's result would add zero, so they are skipped and never
        // indexed.
        if (from >= 0 && from < height) v += kernel[static_cast<std::size_t>(k + reach)] * across[static_cast<std::size_t>(from * ow + x)];
      }
      result[static_cast<std::size_t>(y * ow + x)] = v;
    }
  }
  return result;
}

TEST(DxBlur, MatchesADoublePrecisionGaussianWithinOneOnTheGrownOutput) {
  const auto factory = SurfaceFactory();
  // Whole and fractional radii: 0.6 still reaches 1 sample and 2.5 reaches 3, which checks the
  // rounding up.
  const float radii[] = {0.6f, 1.0f, 2.5f, 4.0f, 8.0f};
  const int width = 37;
  const int height = 23;
  const auto picture = TestPicture(width, height, 5);
  for (float radius : radii) {
    const int reach = static_cast<int>(std::ceil(radius));
    auto input = NewSurface(factory, width, height);
    Fill(input, picture, width);
    // Exactly the size of the output space, so nothing is clipped and the samples line up with the
    // reference by index.
    auto output = NewSurface(factory, width + 2 * reach, height + 2 * reach);
    auto transform = NewTransform(CLSID_DXTBlur);
    CComPtr<IDXTBlur> blur;
    ASSERT_EQ(transform->QueryInterface(IID_IDXTBlur, reinterpret_cast<void**>(&blur.p)), S_OK);
    // The radius decides the size of the output space, so it has to be set before the bounds are
    // mapped and the blur is executed.
    ASSERT_EQ(blur->put_PixelRadius(radius), S_OK);
    ASSERT_EQ(Connect(transform, input, output), S_OK);
    RECT space{};
    ASSERT_EQ(transform->MapBoundsIn2Out(nullptr, &space), S_OK);
    // The mapped space grows by the reach on both sides and still starts at (0, 0); no negative
    // coordinates appear.
    EXPECT_EQ(space, (RECT{0, 0, width + 2 * reach, height + 2 * reach}));
    ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);
    const auto samples = Samples(output);
    for (int c = 0; c < 4; ++c) {
      const auto expected = ReferenceBlur(picture, width, height, radius, c);
      double worst = 0;
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // The reference is left unrounded, so the limit of one includes the rounding of the result
        // to a byte.
        worst = std::max(worst, std::abs(Channel(samples[i], c) - expected[i]));
      }
      EXPECT_LE(worst, 1.0) << "radius " << radius << " channel " << c;
    }
  }
}

// A single opaque dot shows where the blur puts its centre, which a comparison of whole pictures
// would not explain as directly.
TEST(DxBlur, ADotLandsReachSamplesRightAndBelowItsSource) {
  const auto factory = SurfaceFactory();
  struct Case {
    float radius;
    int x, y;
  };
  // The dots sit in the top left corner, inside, and in the bottom right corner of the 10 x 7
  // picture. Radius 2.2 reaches 3, so the dot at (5, 2) must be centred on (8, 5).
  const Case cases[] = {{3.0f, 0, 0}, {2.2f, 5, 2}, {6.0f, 9, 6}};
  for (const Case& c : cases) {
    const int reach = static_cast<int>(std::ceil(c.radius));
    // The samples start out as zeros, so everything but the dot is transparent.
    std::vector<DXPMSAMPLE> picture(10 * 7);
    picture[static_cast<std::size_t>(c.y * 10 + c.x)] = {255, 255, 255, 255};
    auto input = NewSurface(factory, 10, 7);
    Fill(input, picture, 10);
    const int ow = 10 + 2 * reach;
    auto output = NewSurface(factory, ow, 7 + 2 * reach);
    auto transform = NewTransform(CLSID_DXTBlur);
    CComPtr<IDXTBlur> blur;
    ASSERT_EQ(transform->QueryInterface(IID_IDXTBlur, reinterpret_cast<void**>(&blur.p)), S_OK);
    ASSERT_EQ(blur->put_PixelRadius(c.radius), S_OK);
    ASSERT_EQ(Connect(transform, input, output), S_OK);
    ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);
    const auto samples = Samples(output);
    // The alpha's centre of mass lies exactly R right of and below the dot.
    double mass = 0, cx = 0, cy = 0;
    // The index splits into column i % ow and row i / ow, both weighted by alpha.
    for (std::size_t i = 0; i < samples.size(); ++i) {
      mass += samples[i].Alpha;
      cx += samples[i].Alpha * static_cast<double>(i % static_cast<std::size_t>(ow));
      cy += samples[i].Alpha * static_cast<double>(i / static_cast<std::size_t>(ow));
    }
    // Also keeps the divisions below from dividing by zero.
    ASSERT_GT(mass, 0);
    // The tolerance can be this small because equal bytes on either side of the centre cancel out;
    // a lopsided rounding would already fail.
    EXPECT_NEAR(cx / mass, c.x + reach, 1e-9) << c.radius;
    EXPECT_NEAR(cy / mass, c.y + reach, 1e-9) << c.radius;
    // The spread is symmetric around the landing point.
    const auto at = [&](int dx, int dy) {
      return samples[static_cast<std::size_t>((c.y + reach + dy) * ow + c.x + reach + dx)].Alpha;
    };
    // Checks next neighbours across and the far ends of the kernel downwards. Both stay inside the
    // output, which has a margin of `reach` around the source.
    EXPECT_EQ(at(-1, 0), at(1, 0));
    EXPECT_EQ(at(0, -reach), at(0, reach));
  }
}

// A part of the output space computed alone matches the same part of the
// whole result, for each transform and each kind of scaling.
TEST(DxTransform, ARequestedPartMatchesThatPartOfTheWholeResult) {
  // Compares a part with the whole result of the same transform, so no outside reference is needed
  // and the samples must be equal, with no tolerance.
  const auto factory = SurfaceFactory();
  struct Case {
    CLSID clsid;
    SIZE fit;  // scale only
    RECT part;
  };
  // Radius 3.5 reaches 4, so the blur's output space is 27 x 21 and the second part touches its
  // right and bottom edges. The two scales shrink to 11 x 7 and enlarge to 40 x 30.
  const Case cases[] = {
      {CLSID_DXTBlur, {}, {3, 2, 20, 9}},        {CLSID_DXTBlur, {}, {0, 14, 27, 21}},
      {CLSID_DXTScale, {11, 7}, {2, 1, 9, 6}},   {CLSID_DXTScale, {40, 30}, {5, 7, 33, 29}},
  };
  const auto picture = TestPicture(19, 13, 3);
  for (const Case& c : cases) {
    auto input = NewSurface(factory, 19, 13);
    Fill(input, picture, 19);
    auto transform = NewTransform(c.clsid);
    CComPtr<IDXTBlur> blur;
    CComPtr<IDXTScale> scale;
    // Each class answers one of the two queries; the other pointer stays null and its settings are
    // skipped below.
    transform->QueryInterface(IID_IDXTBlur, reinterpret_cast<void**>(&blur.p));
    transform->QueryInterface(IID_IDXTScale, reinterpret_cast<void**>(&scale.p));
    if (blur) {
      ASSERT_EQ(blur->put_PixelRadius(3.5f), S_OK);
    }
    // Large enough for the biggest output space in the table, 40 x 30, so none of the whole
    // results is clipped.
    auto whole = NewSurface(factory, 40, 30);
    ASSERT_EQ(Connect(transform, input, whole), S_OK);
    if (scale) {
      ASSERT_EQ(scale->ScaleFitToSize(nullptr, c.fit, FALSE), S_OK);
    }
    ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);
    const auto all = Samples(whole);
    auto part = NewSurface(factory, 40, 30);
    // Only the surfaces are exchanged; the radius or the fit set above has to carry over, or the
    // two results would differ.
    ASSERT_EQ(Connect(transform, input, part), S_OK);
    // Differs from every part's own corner, so mixing up the position in the output space with the
    // one on the surface would show.
    const POINT placement{1, 2};
    ASSERT_EQ(transform->Execute(nullptr, &c.part, &placement), S_OK);
    const auto some = Samples(part);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        // Goes back from the surface to the output space: for the part starting at column 3,
        // surface column 1 is column 3 of the whole result.
        const int sx = x - placement.x + c.part.left;
        const int sy = y - placement.y + c.part.top;
        const bool inside = sx >= c.part.left && sx < c.part.right && sy >= c.part.top && sy < c.part.bottom;
        // Outside the placed part the new surface must still be zero, which shows that nothing was
        // written beyond it.
        const DXPMSAMPLE expected = inside ? all[static_cast<std::size_t>(sy * 40 + sx)] : DXPMSAMPLE{};
        // ASSERT stops at the first mismatch, since one shifted part would otherwise report up to
        // 1200 samples.
        ASSERT_EQ(some[static_cast<std::size_t>(y * 40 + x)], expected) << "case " << (&c - cases) << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace dxtransform::test
