// The position preview: the colour plate's rectangle dragged with the
// mouse at client 333 x 250 over a 720 x 576 frame, and what it draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "components/dxtransform/dx_surface.h"
#include "libs/overlay/pages/position_preview.h"
#include "libs/overlay/tests/host/test_surface.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"

namespace overlay {
namespace {

// The effect's key frames as the preview sees them: what it is asked, in
// order, into the same log as the preview's change reports.
class KeyFramesLog : public IEffectKeyFrames {
 public:
  explicit KeyFramesLog(std::vector<std::string>& log) : log_(log) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IEffectKeyFrames) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IEffectKeyFrames*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetKeyCount(int*) override { return E_NOTIMPL; }
  HRESULT GetFirstKey(void**, int*) override { return E_NOTIMPL; }
  HRESULT GetNextKey(void**, int*) override { return E_NOTIMPL; }
  HRESULT BeginMoveKey(void*) override { return E_NOTIMPL; }
  HRESULT MoveKey(void*, int) override { return E_NOTIMPL; }
  HRESULT EndMoveKey(void*) override { return E_NOTIMPL; }
  HRESULT AddKey(int) override { return E_NOTIMPL; }
  HRESULT DeleteKey(void*) override { return E_NOTIMPL; }
  HRESULT SetUndoMode(int mode) override {
    log_.push_back("undo mode " + std::to_string(mode));
    return S_OK;
  }
  HRESULT CommitUndo() override {
    log_.push_back("commit");
    return S_OK;
  }

 private:
  std::vector<std::string>& log_;
};

class PositionPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plate_.Setup(720, 576);  // placed at (180, 144), 360 x 288
    ASSERT_TRUE(page_.Create(nullptr, WS_POPUP, RECT{0, 0, 400, 300}, 0));
    preview_.SetFrameSize(720, 576);
    ASSERT_TRUE(preview_.CreatePreview(&page_, RECT{0, 0, 333, 250}));
    page_.ShowWindow(SW_SHOW);
  }
  void Post(UINT message, WPARAM wParam, int x, int y) {
    preview_.PostMessage(message, wParam, MakePointLParam(x, y));
  }

  CColorPlate plate_;
  std::vector<unsigned> updates_;
  std::vector<std::string> log_;
  KeyFramesLog keys_{log_};
  CWindow page_;
  CColorPlatePreview preview_{plate_,
                              [this](unsigned id) {
                                updates_.push_back(id);
                                log_.push_back(std::to_string(id));
                              },
                              &keys_};
};

TEST_F(PositionPreviewTest, DraggingThePlateKeepsItsFrameSizeExactly) {
  EXPECT_EQ(preview_.GetDlgCtrlID(), CPositionPreview::kControlId);
  const RECT start = preview_.TrackerRect();
  EXPECT_EQ((std::vector<LONG>{start.left, start.top, start.right, start.bottom}),
            (std::vector<LONG>{83, 63, 250, 188}));
  Post(WM_MOUSEMOVE, MK_LBUTTON, 157, 121);
  Post(WM_MOUSEMOVE, MK_LBUTTON, 101, 140);
  Post(WM_LBUTTONUP, 0, 101, 140);
  preview_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(150, 120));

  // Moved by (-49, +20) client pixels: the left and top edges scaled back,
  // the size as it was.
  const auto& b = plate_.block();
  EXPECT_EQ(b.posX, MulDiv(83 - 49, 720, 333));
  EXPECT_EQ(b.posY, MulDiv(63 + 20, 576, 250));
  EXPECT_EQ(b.width, 360);
  EXPECT_EQ(b.height, 288);
  EXPECT_EQ(updates_, (std::vector<unsigned>{15105, 15105}));
  // The drag is one undo step: grouped from the press, committed at the end.
  EXPECT_EQ(log_, (std::vector<std::string>{"undo mode 1", "15105", "15105", "commit"}));
}

// A picture of four coloured quarters (opaque samples, top-down).
constexpr std::uint32_t kQuarters[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};

std::uint32_t QuarterAt(int x, int y, int width, int height) {
  return kQuarters[y * 2 / height][x * 2 / width];
}

// A surface of the transform platform holding the quarters.
CComPtr<IDXSurface> QuartersSurface(int width, int height) {
  CComPtr<IDXSurface> surface;
  surface.Attach(dxtransform::CDXSurface::Create(width, height, DXFORMAT_PMARGB32));
  auto* own = static_cast<dxtransform::CDXSurface*>(surface.p);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) std::memcpy(static_cast<void*>(own->Row(y) + x), &kQuarters[y * 2 / height][x * 2 / width], 4);
  }
  return surface;
}

// The quarters as a 32-bit DIB, bottom-up (the usual row order of a host's
// DIB) or top-down.
void SetQuartersDib(overlay_test::TestHostSurface& host, int width, int height, bool bottomUp) {
  BITMAPINFOHEADER header;
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = bottomUp ? height : -height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const int row = bottomUp ? height - 1 - y : y;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t sample = QuarterAt(x, y, width, height);
      std::memcpy(bits.data() + (static_cast<std::size_t>(row) * width + x) * 4, &sample, 4);
    }
  }
  host.SetDib(header, bits);
}

TEST_F(PositionPreviewTest, DrawsBlackWithoutASurfaceAndTheTrackerUnlessHidden) {
  QImage picture = GrabWindowImage(preview_);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0x000000u);

  CComPtr<IDXSurface> white;
  white.Attach(dxtransform::CDXSurface::Create(720, 576, DXFORMAT_PMARGB32));
  auto* own = static_cast<dxtransform::CDXSurface*>(white.p);
  for (int y = 0; y < 576; ++y) std::memset(static_cast<void*>(own->Row(y)), 0xFF, 720 * 4);
  preview_.SetSurface(white);
  picture = GrabWindowImage(preview_);
  EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(picture.pixel(83 + 20, 63) & 0xFFFFFF, 0x000000u);  // the dotted outline
  EXPECT_FALSE(preview_.TrackerHidden());

  plate_.put_Enable_Pos_Change(0);
  preview_.UpdateTracker();
  EXPECT_TRUE(preview_.TrackerHidden());
  picture = GrabWindowImage(preview_);
  EXPECT_EQ(picture.pixel(83 + 20, 63) & 0xFFFFFF, 0xFFFFFFu);

  preview_.SetSurface(nullptr);
  picture = GrabWindowImage(preview_);
  EXPECT_EQ(picture.pixel(5, 5) & 0xFFFFFF, 0x000000u);
}

// The host's picture under the tracker, scaled to the client area: from the
// host's DIB when the surface offers one (stretched, or copied at the
// client's size), else from the read pointer's samples.
TEST_F(PositionPreviewTest, ShowsTheHostsPictureScaledFromItsDibOrItsSamples) {
  enum class Source { kSamples, kDibStretched, kDibTopDown, kDibClientSize, kNoDibOffered };
  struct Case {
    Source source;
    int width, height;
  };
  const Case cases[] = {
      {Source::kSamples, 720, 576},       {Source::kDibStretched, 720, 576}, {Source::kDibTopDown, 160, 120},
      {Source::kDibClientSize, 333, 250}, {Source::kNoDibOffered, 720, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source));
    // The samples are black where a DIB is given, so the picture shows
    // which one was drawn.
    CComPtr<IDXSurface> inner;
    if (c.source == Source::kSamples || c.source == Source::kNoDibOffered) {
      inner = QuartersSurface(c.width, c.height);
    } else {
      inner.Attach(dxtransform::CDXSurface::Create(c.width, c.height, DXFORMAT_PMARGB32));
    }
    auto* host = new overlay_test::TestHostSurface(inner);
    CComPtr<IDXSurface> surface;
    surface.Attach(host);
    host->offersEffectSurface = c.source != Source::kSamples;
    if (c.source != Source::kSamples && c.source != Source::kNoDibOffered) {
      SetQuartersDib(*host, c.width, c.height, c.source != Source::kDibTopDown);
    }
    preview_.SetSurface(surface);
    const QImage picture = GrabWindowImage(preview_);
    ASSERT_FALSE(picture.isNull());
    // Points well inside each quarter, two of them under the tracker
    // (client 83, 63 to 250, 188).
    const POINT points[] = {{40, 30}, {300, 30}, {40, 220}, {300, 220}, {120, 100}, {200, 160}};
    for (const POINT& p : points) {
      EXPECT_EQ(picture.pixel(p.x, p.y) & 0xFFFFFF, QuarterAt(p.x, p.y, 333, 250) & 0xFFFFFF) << p.x << ", " << p.y;
    }
    if (c.source == Source::kSamples) {
      EXPECT_TRUE(host->calls.empty());
    } else {
      EXPECT_EQ(host->calls.front(), 13);
    }
    EXPECT_EQ(host->locks > 0, c.source == Source::kSamples || c.source == Source::kNoDibOffered);
  }
  preview_.SetSurface(nullptr);
}

}  // namespace
}  // namespace overlay
