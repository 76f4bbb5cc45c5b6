// The player through the display layer of a real (offscreen) window rather
// than the fake window: on a display with colour-converting blits it takes
// the YUY2 path, its YUY2 surfaces are shown in the window, and when the
// screen loses its video-memory surfaces Paint makes them again, has the
// source draw the current frame into them and shows it.

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <memory>

#include "imaging/display/ddraw_display.h"
#include "imaging/model/surface_image.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_surface_object.h"
#include "playback/player/media_player.h"
#include "playback/player/tests/player_fakes.h"
#include "testing/ui/grey_widget.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using player_test::FakeClock;
using player_test::FakeSource;

// YUY2 white and black: Y 235 or 16, U 128, Y, V 128.
constexpr DWORD kYuy2White = 0x80EB80EBu;
constexpr DWORD kYuy2Black = 0x80108010u;

// The player's window services over a CDDrawDisplay of a window: surfaces
// are the display's surface images, presenting blits them into the window.
class CDisplayPlayerWindow : public IPlayerWindow {
 public:
  CDisplayPlayerWindow(CDDrawDisplay& display, int width, int height)
      : m_display(display), m_width(width), m_height(height) {}

  void GetClientSize(int* width, int* height) override {
    *width = m_width;
    *height = m_height;
  }
  bool CanBlitFourCC() override { return true; }
  std::unique_ptr<CBaseImage> CreateSurface(int width, int height, bool yuv, bool systemMemory) override {
    ++surfacesMade;
    return m_display.CreateSurfaceImage(width, height, 0, systemMemory, yuv ? 3 : 0);
  }
  bool IsLost(CBaseImage& surface) override {
    IDisplaySurface* made = GetImageSurface(surface);
    return made != nullptr && made->IsLost();
  }
  void Present(CBaseImage& surface, const RECT& source, const RECT& target) override {
    m_display.Present(surface, target.left, target.top, &source, target.right - target.left,
                      target.bottom - target.top);
  }
  RECT PresentFitted(CBaseImage& surface, const RECT& target, int aspectX, int aspectY) override {
    RECT fitted{};
    presentResult = m_display.PresentFitted(surface, target.left, target.top, target.right - target.left,
                                            target.bottom - target.top, aspectX, aspectY, &fitted);
    return RECT{fitted.left + target.left, fitted.top + target.top, fitted.right + target.left,
                fitted.bottom + target.top};
  }
  void FillBands(const RECT&, const RECT&) override {}
  void RequestPaint() override {}
  void Notify(WPARAM, LPARAM) override {}

  int surfacesMade = 0;
  HRESULT presentResult = E_FAIL;

 private:
  CDDrawDisplay& m_display;
  int m_width;
  int m_height;
};

// A source whose every frame (and current frame) is one YUY2 colour all
// over.
class CPlainYuy2Source : public FakeSource {
 public:
  using FakeSource::FakeSource;
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int* reserved,
                  int* timeMs, int* unchanged, int* interval) override {
    const int result = FakeSource::RenderFrame(frame, produced, audio, audioCapacity, audioBytes, reserved, timeMs,
                                               unchanged, interval);
    if (frame != nullptr) Fill(*frame);
    return result;
  }
  int GetCurrentFrame(CBaseImage* image) override {
    const int result = FakeSource::GetCurrentFrame(image);
    if (image != nullptr) Fill(*image);
    return result;
  }

  DWORD colour = kYuy2White;

 private:
  void Fill(CBaseImage& image) const {
    BYTE* bits = nullptr;
    if (FAILED(image.LockBits(&bits)) || bits == nullptr) return;
    for (int y = 0; y < image.GetHeight(); ++y) {
      BYTE* row = bits + y * image.GetPitch();
      for (std::int64_t x = 0; x + 4 <= image.GetRowBytes(); x += 4) std::memcpy(row + x, &colour, 4);
    }
    image.UnlockBits();
  }
};

class PlayerDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplayScreen();
    ChangeDisplayMode(DisplayMode{32, 800, 600});
    widget = std::make_unique<GreyWidget>();
    widget->move(100, 60);
    widget->resize(320, 240);
    window = GetDisplayWindowHandle(widget.get());
    display = std::make_unique<CDDrawDisplay>(window, DDSCL_NORMAL);
    playerWindow = std::make_shared<CDisplayPlayerWindow>(*display, 320, 240);
  }
  void TearDown() override {
    player.reset();
    if (display) display->ReleaseSurfaces();
    display.reset();
    widget.reset();
    ResetDisplayScreen();
  }

  void MakePlayer(CTimelineElement& source) {
    PlayerServices services;
    services.window = playerWindow;
    services.clock = std::make_shared<FakeClock>();
    player = std::make_unique<CMediaPlayer>(&source, 0, std::move(services));
  }

  DWORD ShownAt(int x, int y) { return ComposeDisplayWindow(window).pixel(x, y) & 0x00FFFFFFu; }

  std::unique_ptr<GreyWidget> widget;
  HWND window = nullptr;
  std::unique_ptr<CDDrawDisplay> display;
  std::shared_ptr<CDisplayPlayerWindow> playerWindow;
  std::unique_ptr<CMediaPlayer> player;
};

TEST_F(PlayerDisplayTest, Yuy2SurfacesAreShownAndMadeAgainAfterTheScreenLostThem) {
  CPlainYuy2Source source(1000, 40);
  MakePlayer(source);
  ASSERT_EQ(player->Seek(0, TRUE), 1);
  EXPECT_TRUE(player->IsYuvPath());
  EXPECT_EQ(player->GetPreset().pixelFormat, 4);
  EXPECT_EQ(playerWindow->surfacesMade, 2);
  EXPECT_EQ(playerWindow->presentResult, DD_OK);
  EXPECT_EQ(ShownAt(160, 120), 0xFFFFFFu);

  // The screen gives up its video memory: both surfaces are lost. Paint
  // (no play thread runs) makes them again, has the source draw the current
  // frame (black now) and shows it.
  InjectDisplaySurfaceLoss();
  source.colour = kYuy2Black;
  const int currentFramesBefore = source.currentFrames;
  player->Paint(nullptr, TRUE);
  EXPECT_EQ(playerWindow->surfacesMade, 4);
  EXPECT_EQ(source.currentFrames, currentFramesBefore + 1);
  EXPECT_EQ(playerWindow->presentResult, DD_OK);
  EXPECT_EQ(ShownAt(160, 120), 0x000000u);
  EXPECT_EQ(ShownAt(5, 5), 0x000000u);
}

}  // namespace
