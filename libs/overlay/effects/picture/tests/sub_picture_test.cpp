// The sub-picture's own work: its put rules, the first placement, the
// "OverLay" stream in both formats, and frames composed on the transform
// platform's objects (the real surfaces, scale, blur and modifier).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "components/dxtransform/dx_transform_factory.h"
#include "libs/overlay/effects/picture/sub_picture.h"
#include "libs/overlay/effects/tests/stream_bytes.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace overlay {
namespace {

using testing::Concat;
using testing::Le32;
using testing::StreamOf;

TEST(SubPictureProperties, SizesKeepTheCentreAndNegativeValuesAreRefused) {
  CSubPicture p;
  p.block().posX = 10;
  p.block().width = 20;
  // The centre is 10 + 20 / 2 = 20. The odd 31 becomes 30, and the left edge moves to 20 - 15 = 5.
  EXPECT_EQ(p.put_Width(31), S_OK);
  EXPECT_EQ(p.block().posX, 5);
  EXPECT_EQ(p.block().width, 30);
  p.block().posY = 0;
  p.block().height = 0;
  // The centre is at 0 and 7 becomes 6, so the top edge goes to -3. A position may be negative;
  // only the sizes and strengths are refused below zero.
  EXPECT_EQ(p.put_Height(7), S_OK);
  EXPECT_EQ(p.block().posY, -3);
  EXPECT_EQ(p.block().height, 6);
  EXPECT_EQ(p.put_Width(-1), E_INVALIDARG);
  EXPECT_EQ(p.put_Height(-2), E_INVALIDARG);
  EXPECT_EQ(p.put_Border(-1), E_INVALIDARG);
  EXPECT_EQ(p.put_Alpha(-1), E_INVALIDARG);
  EXPECT_EQ(p.put_Soft(-1), E_INVALIDARG);
  EXPECT_EQ(p.put_Alpha(250), S_OK);  // no upper bound
  // The refused puts above must have left the width from the first put in place.
  EXPECT_EQ(p.block().width, 30);
  // Moving the centre changes the position and not the size: 100 - 30 / 2 = 85.
  p.put_Center(100);
  EXPECT_EQ(p.block().posX, 85);
  EXPECT_EQ(p.Center(), 100);
  p.put_CenterY(50);
  EXPECT_EQ(p.CenterY(), 50);

  CSubPicture placed;
  // The divisions are integer ones: 721 / 4 = 180 and 721 / 2 = 360, then 577 / 4 = 144 and 577 /
  // 2 = 288.
  EXPECT_TRUE(placed.Place(721, 577));
  EXPECT_EQ(placed.block().posX, 180);
  EXPECT_EQ(placed.block().width, 360);
  EXPECT_EQ(placed.block().posY, 144);
  EXPECT_EQ(placed.block().height, 288);
  // The first placement happens once. A later call with another size reports false and keeps the
  // first rectangle, so values changed since then are not overwritten.
  EXPECT_FALSE(placed.Place(100, 100));
  EXPECT_EQ(placed.block().width, 360);
}

TEST(SubPictureStream, BothFormatsAndCuts) {
  CSubPicture p;
  p.block() = SubPictureBlock{1, 2, 30, 40, 5, 6, 70, 0x123456};
  p.shape = 2;
  p.reserved = 99;
  // After the 12-byte header come the eight keyed values in block order, then the shape and the
  // reserved value: 52 bytes in all.
  const auto golden = Concat(Concat(Le32({0x1F8D324Fu, 12u}), {2, 0, 1, 0}), Le32({1, 2, 30, 40, 5, 6, 70, 0x123456, 2, 99}));
  EXPECT_EQ(testing::SavedBytes(p), golden);
  CSubPicture back;
  ASSERT_EQ(back.Load(StreamOf(golden)), S_OK);
  // Saving again and comparing the bytes checks all ten values at once, including the reserved
  // one, which must come back as it was read.
  EXPECT_EQ(testing::SavedBytes(back), golden);
  EXPECT_TRUE(back.Loaded());
  EXPECT_EQ(back.KeyRecordSize(), 32);

  // Sub-version 0: no reserved value.
  const auto sub0 = Concat(Concat(Le32({0x1F8D324Fu, 12u}), {2, 0, 0, 0}), Le32({1, 2, 30, 40, 5, 6, 70, 0x123456, 3}));
  CSubPicture old;
  // The value is set beforehand to show that loading a stream without it resets it to 0 and does
  // not leave the old one.
  old.reserved = 5;
  ASSERT_EQ(old.Load(StreamOf(sub0)), S_OK);
  EXPECT_EQ(old.reserved, 0);
  EXPECT_EQ(old.shape, 3);

  // The first format: rectangle and border; the rest as a new effect's.
  const auto first = Concat(Concat(Le32({0x1F8D324Fu, 12u}), {1, 0, 0, 0}), Le32({8, 9, 100, 50, 3}));
  CSubPicture v1;
  // These four values are not in the first format. They are set to something else beforehand so
  // that the checks prove Load puts the defaults back and does not merely leave them alone.
  v1.block().alpha = 20;
  v1.block().soft = 4;
  v1.block().color = 0x00FF00;
  v1.shape = 2;
  ASSERT_EQ(v1.Load(StreamOf(first)), S_OK);
  EXPECT_EQ(v1.block().posX, 8);
  EXPECT_EQ(v1.block().height, 50);
  EXPECT_EQ(v1.block().border, 3);
  EXPECT_EQ(v1.block().alpha, 100);
  EXPECT_EQ(v1.block().soft, 0);
  EXPECT_EQ(v1.block().color, 0xFF0000);
  EXPECT_EQ(v1.shape, 0);
  EXPECT_EQ(v1.KeyRecordSize(), 16);

  // The lengths run from 0 to 47, so each stream lacks at least the last byte of the shape. Cuts
  // inside the reserved value, the last four bytes, are not part of the loop.
  for (std::size_t n = 0; n < golden.size() - 4; ++n) {
    CSubPicture cut;
    EXPECT_EQ(cut.Load(StreamOf({golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(n)})),
              static_cast<HRESULT>(0x80041F4Cu))
        << n;
    // After a failed load the effect must not count as loaded, since that state decides whether
    // Place may still set the first rectangle.
    EXPECT_FALSE(cut.Loaded()) << n;
  }
}

// ---- frames

constexpr int kOutW = 64;
constexpr int kOutH = 48;

// Holds what the frame tests share: a surface factory from the real platform, and one set of
// shared transforms that all renders of a test go through. Render composes a frame over a known
// output, and Samples, AlphaMap and InkBox turn that frame into values that can be compared.
class SubPictureFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The classes must be registered before CoCreateInstance can find the factory. A failed
    // assertion here stops the test before its body runs.
    ASSERT_EQ(RegisterDxTransformClasses(), S_OK);
    CComPtr<IDXTransformFactory> transforms;
    ASSERT_EQ(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                               reinterpret_cast<void**>(&transforms.p)),
              S_OK);
    // The surface factory is another interface of the same object. The member keeps its own
    // reference, so the object outlives the local pointer.
    ASSERT_EQ(transforms->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&factory_.p)), S_OK);
  }
  CComPtr<IDXSurface> Surface(int w, int h, std::uint32_t fill) {
    CComPtr<IDXSurface> s;
    const SIZE size{w, h};
    EXPECT_EQ(factory_->CreateSurface(&size, &DXFORMAT_PMARGB32, IID_IDXSurface, reinterpret_cast<void**>(&s.p)), S_OK);
    CComPtr<IDXARGBReadWritePtr> rw;
    s->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, reinterpret_cast<void**>(&rw.p), nullptr);
    const DXSAMPLE sample{static_cast<BYTE>(fill), static_cast<BYTE>(fill >> 8), static_cast<BYTE>(fill >> 16),
                          static_cast<BYTE>(fill >> 24)};
    // The null rectangle means the whole surface.
    rw->FillRect(nullptr, sample, FALSE);
    return s;
  }
  static std::vector<std::uint32_t> Samples(IDXSurface* s) {
    RECT b{};
    s->GetBounds(&b);
    // The right and bottom bounds serve as width and height, which holds for surfaces whose bounds
    // start at (0, 0), as those made here do.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(b.right) * b.bottom);
    CComPtr<IDXARGBReadPtr> r;
    s->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&r.p), nullptr);
    for (int y = 0; y < b.bottom; ++y) {
      r->MoveToRow(static_cast<ULONG>(y));
      r->UnpackPremult(reinterpret_cast<DXPMSAMPLE*>(out.data() + static_cast<std::size_t>(y) * b.right),
                       static_cast<ULONG>(b.right), FALSE);
    }
    return out;
  }
  // The frame of `p` over an opaque output, from an input of one colour.
  std::vector<std::uint32_t> Render(CSubPicture& p, std::uint32_t inputColour = 0xFF808080u, HRESULT* result = nullptr) {
    // An input of a single colour stays that colour when scaled, so tests can compare exact
    // samples. The output starts as opaque green, so any pixel that Render failed to clear would
    // show up as ink.
    CComPtr<IDXSurface> input = Surface(32, 24, inputColour);
    CComPtr<IDXSurface> output = Surface(kOutW, kOutH, 0xFF00FF00u);
    const HRESULT hr = p.Render(input, output, factory_, transforms_);
    // A caller that passes `result` expects a failure and checks it itself; otherwise anything but
    // S_OK fails the test. The samples are returned either way.
    if (result) *result = hr;
    else EXPECT_EQ(hr, S_OK);
    return Samples(output);
  }
  // Draws the part from (x0, y0) up to but not including (x1, y1) as text, one line for each row:
  // a dot for transparent, # for opaque and + for anything between. A mismatch can then be read as
  // a picture.
  static std::string AlphaMap(const std::vector<std::uint32_t>& frame, int x0, int y0, int x1, int y1) {
    std::string map;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t a = frame[static_cast<std::size_t>(y) * kOutW + x] >> 24;
        map += a == 0 ? '.' : a == 255 ? '#' : '+';
      }
      map += '\n';
    }
    return map;
  }

  CComPtr<IDXSurfaceFactory> factory_;
  CSharedTransforms transforms_;
};

// The box of samples that are not transparent: left, top, right, bottom.
std::vector<int> InkBox(const std::vector<std::uint32_t>& frame) {
  // The box starts inside out, so a frame without ink returns {64, 48, 0, 0}. Tests compare with
  // exactly that to show that nothing was drawn. The right and bottom edges are exclusive.
  int l = kOutW, t = kOutH, r = 0, b = 0;
  for (int y = 0; y < kOutH; ++y)
    for (int x = 0; x < kOutW; ++x)
      if (frame[static_cast<std::size_t>(y) * kOutW + x] >> 24) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x + 1);
        b = std::max(b, y + 1);
      }
  return {l, t, r, b};
}

TEST_F(SubPictureFrames, HardRectangleIsTheScaledInputAtItsPlace) {
  CSubPicture p;
  // The values are x, y, width, height, border, softness, opacity and colour. The box therefore
  // ends at 10 + 20 = 30 and 8 + 14 = 22.
  p.block() = SubPictureBlock{10, 8, 20, 14, 0, 0, 100, 0xFF0000};
  const auto frame = Render(p);
  EXPECT_EQ(InkBox(frame), (std::vector<int>{10, 8, 30, 22}));
  for (int y = 8; y < 22; ++y)
    for (int x = 10; x < 30; ++x) ASSERT_EQ(frame[static_cast<std::size_t>(y) * kOutW + x], 0xFF808080u) << x << "," << y;
}

TEST_F(SubPictureFrames, BorderBandInItsColourAndOpacity) {
  CSubPicture p;
  // The colour has red in its lowest byte, while the samples have red in the third, so 0x0000FF
  // must come out as 0xFFFF0000. The band lies outside the picture: 12 - 4 = 8 on the left and 12
  // + 20 + 4 = 36 on the right.
  p.block() = SubPictureBlock{12, 10, 20, 14, 4, 0, 100, 0x0000FF};  // red
  auto frame = Render(p);
  EXPECT_EQ(InkBox(frame), (std::vector<int>{8, 6, 36, 28}));
  // The lambda refers to `frame` itself, so after each new render it reads the new frame.
  const auto at = [&frame](int x, int y) { return frame[static_cast<std::size_t>(y) * kOutW + x]; };
  EXPECT_EQ(at(9, 15), 0xFFFF0000u);
  EXPECT_EQ(at(33, 15), 0xFFFF0000u);
  EXPECT_EQ(at(20, 7), 0xFFFF0000u);
  EXPECT_EQ(at(20, 15), 0xFF808080u);

  p.put_Alpha(50);
  frame = Render(p);
  // Half of 255 is 127.5, so either way of rounding is accepted.
  EXPECT_NEAR(static_cast<int>(at(20, 15) >> 24), 128, 1);
  p.put_Alpha(0);
  // With no opacity the call still succeeds, and it must still clear the green output.
  frame = Render(p);
  EXPECT_EQ(InkBox(frame), (std::vector<int>{kOutW, kOutH, 0, 0}));  // the output cleared, nothing drawn
}

TEST_F(SubPictureFrames, SoftEdgesFallMonotonicallyToTheBordersOuterEdge) {
  CSubPicture p;
  p.block() = SubPictureBlock{20, 12, 24, 20, 4, 3, 100, 0xFF0000};
  const auto frame = Render(p, 0xFFFFFFFFu);
  const auto box = InkBox(frame);
  // The layer is (W + 14) x (H + 14) at (X - 7, Y - 7); what shows fades
  // out within the border band's outer edge.
  EXPECT_GE(box[0], 20 - 7);
  EXPECT_GE(box[1], 12 - 7);
  EXPECT_LE(box[2], 20 + 24 + 7);
  EXPECT_LE(box[3], 12 + 20 + 7);
  // Row 22 runs through the middle of the picture and column 32 is its centre, far enough from all
  // edges to be unaffected by the softening.
  const int row = 12 + 10;
  int last = 0;
  // Going inwards from the first visible pixel the alpha may stay equal or rise but never fall.
  // The second loop checks the mirror image on the way out.
  for (int x = box[0]; x <= 32; ++x) {
    const int a = static_cast<int>(frame[static_cast<std::size_t>(row) * kOutW + x] >> 24);
    EXPECT_GE(a, last) << x;
    last = a;
  }
  EXPECT_EQ(last, 255);
  for (int x = 32; x < box[2]; ++x) {
    const int a = static_cast<int>(frame[static_cast<std::size_t>(row) * kOutW + x] >> 24);
    EXPECT_LE(a, last) << x;
    last = a;
  }
  // The outermost visible pixel must be less than half opaque; a hard edge would end at full
  // alpha.
  EXPECT_LT(last, 128);
}

// Border 4 and Soft 3: the rectangle's layer lies at (X - 7, Y - 7) and
// shows exactly the picture and its border band; a shaped sub-window's
// layer lies at (X - 10, Y - 10), its picture centred where the
// rectangle's is.
TEST_F(SubPictureFrames, LayersArePlacedByBorderAndSoftness) {
  constexpr int X = 20, Y = 12, W = 24, H = 20;
  CSubPicture rectangle;
  rectangle.block() = SubPictureBlock{X, Y, W, H, 4, 3, 100, 0x0000FF};
  const auto flat = Render(rectangle);
  // Despite the softness of 3 the rectangle's ink ends exactly at the border: 16, 8, 48 and 36.
  // The soft margin of its layer stays empty.
  EXPECT_EQ(InkBox(flat), (std::vector<int>{X - 4, Y - 4, X + W + 4, Y + H + 4}));
  for (int shape : {1, 2, 3}) {
    CSubPicture shaped;
    // Only the shape differs from the rectangle, so a difference between the frames comes from the
    // shape alone.
    shaped.block() = rectangle.block();
    shaped.shape = shape;
    const auto frame = Render(shaped);
    const auto box = InkBox(frame);
    // The offset of 10 is the border plus twice the softness, 4 + 2 * 3. The layer is W + 14 = 38
    // wide, so ink may lie only between columns 10 and 48.
    EXPECT_GE(box[0], X - 10) << shape;
    EXPECT_GE(box[1], Y - 10) << shape;
    EXPECT_LE(box[2], X - 10 + W + 14) << shape;
    EXPECT_LE(box[3], Y - 10 + H + 14) << shape;
    const std::size_t centre = static_cast<std::size_t>(Y + H / 2) * kOutW + X + W / 2;
    EXPECT_EQ(frame[centre], 0xFF808080u) << shape;
    EXPECT_EQ(frame[centre], flat[centre]) << shape;
    // Left of the picture inside the band: the border colour alone (red,
    // premultiplied), faded by the soft edge.
    const std::uint32_t band = frame[static_cast<std::size_t>(Y + H / 2) * kOutW + X - 2];
    EXPECT_GT(band >> 24, 0u) << shape;
    // In a premultiplied sample of pure red the red byte equals the alpha, however far the edge
    // has faded.
    EXPECT_EQ((band >> 16) & 0xFF, band >> 24) << shape;
    EXPECT_EQ(band & 0xFFFF, 0u) << shape;
  }
}

// Without border and softness the rectangle is the scale transform's
// picture of the input at (X, Y).
TEST_F(SubPictureFrames, AHardRectangleEqualsTheScaleTransformAtItsPlace) {
  constexpr int X = 7, Y = 5, W = 22, H = 15;
  CComPtr<IDXSurface> input = Surface(40, 30, 0);
  {
    // The inner block releases the write pointer, and with it the lock, before Render reads the
    // surface.
    CComPtr<IDXARGBReadWritePtr> rw;
    input->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr, reinterpret_cast<void**>(&rw.p),
                       nullptr);
    // The colours vary in both directions, so a wrong offset or scale changes the samples. 39 * 6
    // = 234 and 29 * 8 = 232 fit in a byte; the product is masked and wraps, as 39 * 29 = 1131
    // becomes 107.
    std::vector<DXSAMPLE> row(40);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x)
        row[static_cast<std::size_t>(x)] = {static_cast<BYTE>(x * 6), static_cast<BYTE>(y * 8),
                                            static_cast<BYTE>((x * y) & 255), 255};
      rw->MoveToRow(static_cast<ULONG>(y));
      rw->PackAndMove(row.data(), 40);
    }
  }
  CSubPicture p;
  p.block() = SubPictureBlock{X, Y, W, H, 0, 0, 100, 0xFF0000};
  CComPtr<IDXSurface> output = Surface(kOutW, kOutH, 0xFF00FF00u);
  ASSERT_EQ(p.Render(input, output, factory_, transforms_), S_OK);

  CComPtr<IDXTransform> scale;
  ASSERT_EQ(transforms_.GetScaleTransform(&scale.p), S_OK);
  CComPtr<IDXTScale> fit;
  ASSERT_EQ(scale->QueryInterface(IID_IDXTScale, reinterpret_cast<void**>(&fit.p)), S_OK);
  // The reference surface starts transparent and has the output's size, so the comparison also
  // covers everything around the picture.
  CComPtr<IDXSurface> expected = Surface(kOutW, kOutH, 0);
  IUnknown* in[] = {input.p};
  IUnknown* out[] = {expected.p};
  // This is the same shared transform that Render used just before. It is driven here without its
  // lock because no other thread uses it in this test.
  ASSERT_EQ(scale->Setup(in, 1, out, 1, 0), S_OK);
  ASSERT_EQ(fit->ScaleFitToSize(nullptr, SIZE{W, H}, FALSE), S_OK);
  const POINT at{X, Y};
  ASSERT_EQ(scale->Execute(nullptr, nullptr, &at), S_OK);
  // An empty setup makes the transform let go of both surfaces, so it does not keep them alive or
  // carry them into its next use.
  scale->Setup(nullptr, 0, nullptr, 0, 0);
  EXPECT_EQ(Samples(output), Samples(expected));
}

// Pixels whose centres lie inside the shape over the box (2, 2)-(22, 14):
// a rounded rectangle with 5 x 3 corners, an ellipse, a diamond; any
// other shape draws nothing.
TEST_F(SubPictureFrames, ShapesCutThePicture) {
  struct Case {
    int shape;
    const char* map;
  };
  // Each map shows one pixel more than the box on every side, so ink outside it would be seen. In
  // the diamond's second row the slanted edges pass exactly through the pixel centres 7.5 and
  // 12.5, counted from the box's left. The left one counts as inside and the right one does not,
  // which gives five pixels and an uneven row.
  const Case cases[] = {
      {1,
       "......................\n"
       "..##################..\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       "..##################..\n"
       "......................\n"},
      {2,
       "......................\n"
       ".......########.......\n"
       "....##############....\n"
       "...################...\n"
       "..##################..\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       ".####################.\n"
       "..##################..\n"
       "...################...\n"
       "....##############....\n"
       ".......########.......\n"
       "......................\n"},
      {3,
       "......................\n"
       "..........##..........\n"
       "........#####.........\n"
       ".......########.......\n"
       ".....############.....\n"
       "...###############....\n"
       "..##################..\n"
       "..##################..\n"
       "...###############....\n"
       ".....############.....\n"
       ".......########.......\n"
       "........#####.........\n"
       "..........##..........\n"
       "......................\n"},
      {4,
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"
       "......................\n"},
  };
  for (const Case& c : cases) {
    CSubPicture p;
    p.block() = SubPictureBlock{2, 2, 20, 12, 0, 0, 100, 0xFF0000};
    p.shape = c.shape;
    // Render also requires S_OK, so the unknown shape 4 is accepted and gives an empty frame.
    const auto frame = Render(p);
    EXPECT_EQ(AlphaMap(frame, 1, 1, 23, 15), c.map) << c.shape;
  }
}

TEST_F(SubPictureFrames, LayersBeyondTheLimitAreRefused) {
  CSubPicture p;
  // The border counts twice: 16 + 2 * 9000 = 18016, which is above the limit of 16384 for a side.
  p.block() = SubPictureBlock{4, 4, 16, 10, 9000, 0, 100, 0xFF0000};
  HRESULT hr = S_OK;
  const auto frame = Render(p, 0xFF808080u, &hr);
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  // The output is cleared even though the call fails, so the caller gets a transparent frame and
  // not the old green one.
  EXPECT_EQ(InkBox(frame), (std::vector<int>{kOutW, kOutH, 0, 0}));
}

// Two effects rendering at once on the server's one scale and blur
// transform give what each gives alone.
TEST_F(SubPictureFrames, TwoThreadsShareTheTransforms) {
  CSubPicture a;
  a.block() = SubPictureBlock{4, 4, 20, 12, 2, 2, 100, 0xFF0000};
  CSubPicture b;
  b.block() = SubPictureBlock{30, 20, 26, 18, 0, 4, 90, 0x00FF00};
  b.shape = 2;
  // The frames to compare with are rendered one after the other, before the second thread starts.
  // The two effects differ in size, softness, opacity and shape, so settings leaking from one to
  // the other would change a frame.
  const auto aloneA = Render(a, 0xFF336699u);
  const auto aloneB = Render(b, 0xFF996633u);
  std::vector<std::uint32_t> lastA, lastB;
  // Each counter is written by one thread only and read after the join, so neither needs to be
  // atomic.
  int badA = 0, badB = 0;
  std::thread other([&] {
    for (int i = 0; i < 30; ++i) {
      CComPtr<IDXSurface> input = Surface(32, 24, 0xFF996633u);
      // The outputs start transparent here and green in the renders above. The frames must still
      // be equal, since Render clears the output first.
      CComPtr<IDXSurface> output = Surface(kOutW, kOutH, 0);
      if (b.Render(input, output, factory_, transforms_) != S_OK || Samples(output) != aloneB) ++badB;
    }
  });
  for (int i = 0; i < 30; ++i) {
    CComPtr<IDXSurface> input = Surface(32, 24, 0xFF336699u);
    CComPtr<IDXSurface> output = Surface(kOutW, kOutH, 0);
    if (a.Render(input, output, factory_, transforms_) != S_OK || Samples(output) != aloneA) ++badA;
  }
  // The thread uses this test's locals by reference, so it must end before they are read or go out
  // of scope.
  other.join();
  EXPECT_EQ(badA, 0);
  EXPECT_EQ(badB, 0);
}

}  // namespace
}  // namespace overlay
