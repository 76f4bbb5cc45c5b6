// Album pages and photo items drawn over solid-colour pictures, probed
// pixel by pixel.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/tags/tag_icon_cache.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/display/ddraw_surface.h"
#include "imaging/model/surface_image.h"
#include "platform/ui/display/display_qt.h"
#include "platform/ui/display/display_screen.h"
#include "platform/ui/display/display_surface_object.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/print/print_job.h"
#include "print/album/album_page.h"
#include "print/album/album_page_layout.h"
#include "print/album/album_photo_item.h"
#include "print/album/frame_edge_renderer.h"
#include "print/album/tests/album_draw_test_support.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "testing/ui/grey_widget.h"

namespace page_tests {

using album_test::AlbumFixtureHost;
using album_test::Near;
using album_test::PixelAt;
using album_test::SolidImage;

// Pixels are read as 0xRRGGBB. Text colours in these tests are COLORREF values with red in the low
// byte, so 255 is drawn as kRed and 0xFF0000 as kBlue.
constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kGreen = 0x00FF00;
constexpr DWORD kRed = 0xFF0000;
constexpr DWORD kBlue = 0x0000FF;

// No edge templates: every style but 0x100 falls back to a plain copy.
class NoEdges : public IEdgeTemplateSource {
 public:
  std::vector<EdgeRecord> LoadRecords() override { return {}; }
  std::unique_ptr<CBaseImage> LoadPicture(int, bool) override { return nullptr; }
};

// Each test gets its own host with a red 640 x 480 picture and a template of two frames on a 400 x
// 300 page. Frames are copied from the template when Layout adds them, so a test must change
// m_template before it calls Layout. The layout must also live as long as the page built on it.
class AlbumPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_host.GetMediaLibrary(), nullptr);
    // The picture's 4 : 3 shape differs from the square photo areas, so fitting and covering give
    // different results.
    m_red = m_host.AddPicture("red.jpg", 640, 480, QColor(255, 0, 0));
    ASSERT_GE(m_red, 0);
    m_template.Width = 400;
    m_template.Height = 300;
    m_template.MediaNumber = 2;
    for (int i = 0; i < 2; ++i) {
      auto frame = std::make_unique<CAlbumFrame>();
      // The frames cover x 20 to 120 and 200 to 300, both at y 20 to 120. Many probes below rely
      // on this: (70, 70) and (250, 70) are their centres and (10, 10) is outside both.
      frame->frameRect = RECT{20 + 180 * i, 20, 120 + 180 * i, 120};
      // Photo rectangles are relative to their frame; this one fills it.
      frame->photoRect = RECT{0, 0, 100, 100};
      frame->edgeStyle = 0x100;
      m_template.frames.SetAtGrow(std::move(frame), -1);
    }
  }

  // A page of the template whose frames show the media.
  std::unique_ptr<CAlbumPageLayout> Layout(std::int32_t first, std::int32_t second) {
    auto layout = std::make_unique<CAlbumPageLayout>(&m_template);
    // Null rectangles make AddFrame take the next template frame, so the first id lands in the
    // left frame and the second in the right one.
    layout->AddFrame(first, nullptr, nullptr, 48);
    layout->AddFrame(second, nullptr, nullptr, 48);
    return layout;
  }

  AlbumFixtureHost m_host;
  CAlbumTemplate m_template;
  CFrameEdgeRenderer m_renderer{std::make_unique<NoEdges>()};
  // Stays -1 until SetUp has added the picture, which is what its assertion checks.
  std::int32_t m_red = -1;
};

TEST_F(AlbumPageTest, BackgroundPhotosAndFramesWithoutMedia) {
  // The file goes into the Template folder while the template holds the bare name, so the page
  // must find it there.
  ASSERT_TRUE(album_test::WriteSolidJpeg(m_host.ProgramPath("Template/Back.JP"), 400, 300, QColor(0, 255, 0)));
  // An existing file, no name and a name without a file: the last two must both give a white page.
  for (const char* background : {"Back.JP", "", "missing.jp"}) {
    SCOPED_TRACE(background);
    m_template.SetBackground(background);
    auto layout = Layout(m_red, 999);  // no media 999: no photo item
    CAlbumPage page(*layout, 0x808080, &m_host);
    EXPECT_NE(page.GetPhotoItem(0, true), nullptr);
    EXPECT_EQ(page.GetPhotoItem(1, true), nullptr);
    // The same index finds nothing when the flag is false, so the flag is part of the lookup.
    EXPECT_EQ(page.GetPhotoItem(0, false), nullptr);
    page.SetRect(RECT{0, 0, 400, 300});
    auto target = SolidImage(400, 300, 0);
    page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{false, true, false, false, true});
    const DWORD back = std::string(background) == "Back.JP" ? kGreen : kWhite;
    EXPECT_TRUE(Near(PixelAt(*target, 10, 10), back)) << std::hex << PixelAt(*target, 10, 10);
    EXPECT_TRUE(Near(PixelAt(*target, 70, 70), kRed)) << std::hex << PixelAt(*target, 70, 70);
    // The frame without a photo item leaves the background visible in its area.
    EXPECT_TRUE(Near(PixelAt(*target, 250, 70), back));
    ASSERT_NE(page.GetFramePath(0), nullptr);
    EXPECT_EQ(*page.GetFramePath(0), m_host.MediaPath("red.jpg"));
    // Without a photo item there is no path either; the result is null, not an empty string.
    EXPECT_EQ(page.GetFramePath(1), nullptr);
  }
}

// Drawing keeps the loaded background. The file is rewritten in blue between two drawings, and the
// page stays green until SetReload makes the next drawing read the file again.
TEST_F(AlbumPageTest, TheBackgroundIsLoadedOnceUntilAReloadIsAsked) {
  const std::string file = m_host.ProgramPath("Template/page.jp");
  ASSERT_TRUE(album_test::WriteSolidJpeg(file, 40, 30, QColor(0, 255, 0)));
  m_template.SetBackground("page.jp");
  auto layout = Layout(m_red, m_red);
  CAlbumPage page(*layout, 0, &m_host);
  page.SetRect(RECT{0, 0, 400, 300});
  auto target = SolidImage(400, 300, 0);
  page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{});
  EXPECT_TRUE(Near(PixelAt(*target, 10, 10), kGreen));
  ASSERT_TRUE(album_test::WriteSolidJpeg(file, 40, 30, QColor(0, 0, 255)));
  page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{});
  EXPECT_TRUE(Near(PixelAt(*target, 10, 10), kGreen));
  page.SetReload();
  page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{});
  EXPECT_TRUE(Near(PixelAt(*target, 10, 10), kBlue));
  // The layout's background at its own size.
  std::unique_ptr<CBaseImage> own = page.LoadLayoutBackground();
  ASSERT_NE(own, nullptr);
  // The file's own 40 pixels, not the 400 of the page it is stretched over.
  EXPECT_EQ(own->GetWidth(), 40);
}

// Photos taken with the camera turned (Exif Orientation 6, and every other
// orientation for the page picture) show upright as the page's background
// (stretched over the page), its layout background and as a page picture.
TEST_F(AlbumPageTest, TurnedPhotosShowUprightAsBackgroundAndPicture) {
  using corvala::testing::SeenQuadrants;
  // Indexed by orientation, with entry 0 unused. Each row names the stored quarter seen at top
  // left, top right, bottom left and bottom right. For orientation 6 the stored picture is turned
  // clockwise, so its bottom left quarter (2) appears at top left and its top left quarter (0) at
  // top right.
  const std::array<std::array<int, 4>, 9> shown = {{{}, {0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                                                    {0, 2, 1, 3}, {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}}};
  corvala::testing::CExifJpegSpec spec;
  spec.quadrants = true;
  // Stored lying down; with orientation 6 the upright picture is 300 x 400, the size checked at
  // the end of the loop.
  spec.width = 400;
  spec.height = 300;
  spec.orientation = 6;
  const std::string back = m_host.MediaPath("turned-back.jpg");
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(back, spec));
  m_template.SetBackground(back);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(testing::Message() << "picture orientation " << orientation);
    // The background file is already written, so the same spec can be reused for the smaller page
    // picture.
    spec.width = 80;
    spec.height = 60;
    spec.orientation = orientation;
    const std::string path = m_host.MediaPath("turned" + std::to_string(orientation) + ".jpg");
    ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
    // Orientations 5 to 8 swap width and height, so 80 x 60 stored pixels show as 60 x 80.
    const bool swap = orientation >= 5;
    while (m_template.pictures.GetCount() > 0) m_template.pictures.RemoveAt(0);
    auto entry = std::make_unique<CAlbumPicture>();
    entry->path = path;
    entry->rect = swap ? RECT{300, 180, 360, 260} : RECT{280, 200, 360, 260};  // the picture's upright shape
    m_template.pictures.SetAtGrow(std::move(entry), -1);
    auto layout = Layout(999, 999);  // no photos in the frames
    CAlbumPage page(*layout, 0, &m_host);
    page.SetRect(RECT{0, 0, 400, 300});
    auto target = SolidImage(400, 300, 0);
    page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{});
    // The background's quarters left of the page picture and below the
    // frames: the upright picture's left half, stretched over the page.
    EXPECT_EQ(SeenQuadrants(*target, RECT{0, 0, 400, 300})[0], shown[6][0]);
    // Entries 0 and 2 are the left quarters; the page picture lies in the right half and would
    // disturb the others.
    EXPECT_EQ(SeenQuadrants(*target, RECT{0, 0, 400, 300})[2], shown[6][2]);
    EXPECT_EQ(SeenQuadrants(*target, swap ? RECT{300, 180, 360, 260} : RECT{280, 200, 360, 260}),
              shown[static_cast<std::size_t>(orientation)]);
    // The layout's background at its own, upright size.
    std::unique_ptr<CBaseImage> own = page.LoadLayoutBackground();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetWidth(), 300);
    EXPECT_EQ(own->GetHeight(), 400);
    // Here all four quarters can be compared, because this image has no frames or page picture on
    // it.
    EXPECT_EQ(SeenQuadrants(*own, corvala::testing::WholeImage(*own)), shown[6]);
  }
}

// With a destination the page is scaled into it, here 200 / 400 = 0.5; without one the page's own
// rectangle places it.
TEST_F(AlbumPageTest, DrawFramesScalesIntoADestinationAndClips) {
  auto layout = Layout(m_red, m_red);
  CAlbumPage page(*layout, 0, &m_host);
  auto target = SolidImage(200, 150, 0);
  const RECT destination{0, 0, 200, 150};
  page.DrawFrames(&m_renderer, nullptr, *target, &destination, AlbumDrawOptions{false, true, false, false, true});
  // Scale 0.5: the first frame covers (10, 10)-(60, 60).
  EXPECT_TRUE(Near(PixelAt(*target, 35, 35), kRed));
  // DrawFrames paints no background, so the target keeps its 0 outside the frames.
  EXPECT_EQ(PixelAt(*target, 5, 5), 0u);
  // Between the frames: at half scale they cover x 10 to 60 and 100 to 150.
  EXPECT_EQ(PixelAt(*target, 70, 35), 0u);
  EXPECT_TRUE(Near(PixelAt(*target, 125, 35), kRed));

  // A page placed half outside the target is drawn clipped.
  auto small = SolidImage(100, 100, 0);
  // The offset of -60 puts the first frame at -40 to 60, so its lower right part is visible, and
  // the second at 140 to 240, beyond the 100 pixel target.
  page.SetRect(RECT{-60, -60, 340, 240});
  page.DrawFrames(&m_renderer, nullptr, *small, nullptr, AlbumDrawOptions{false, true, false, false, true});
  EXPECT_TRUE(Near(PixelAt(*small, 30, 30), kRed));
  EXPECT_EQ(PixelAt(*small, 80, 80), 0u);
}

TEST_F(AlbumPageTest, PicturesFollowThePictureMode) {
  const std::string picture = m_host.MediaPath("blue.jpg");
  ASSERT_TRUE(album_test::WriteSolidJpeg(picture, 40, 40, QColor(0, 0, 255)));
  auto broken = std::make_unique<CAlbumPicture>();
  broken->path = m_host.MediaPath("none.jpg");  // a picture that does not load is skipped
  broken->rect = RECT{0, 0, 10, 10};
  m_template.pictures.SetAtGrow(std::move(broken), -1);
  for (int i = 0; i < 3; ++i) {
    auto entry = std::make_unique<CAlbumPicture>();
    entry->path = picture;
    // Three squares of 40 pixels starting at x 20, 100 and 180, below the frames, so that each can
    // be probed alone.
    entry->rect = RECT{20 + 80 * i, 200, 60 + 80 * i, 240};
    m_template.pictures.SetAtGrow(std::move(entry), -1);
  }
  // `shown` covers the three blue pictures; the broken entry in front of them has no column.
  struct ModeCase {
    int mode;
    bool shown[3];
  };
  // The broken entry is first: modes that leave out the first leave it out.
  const ModeCase cases[] = {
      {0, {true, true, true}}, {1, {true, true, false}}, {2, {true, true, true}},
      {3, {true, true, false}}, {4, {false, false, false}},
  };
  // Mode 1 leaves out the last picture, mode 2 the first, mode 3 both and mode 4 all of them. In
  // mode 2 the first is the broken entry, so all three blue ones remain.
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    auto layout = Layout(m_red, m_red);
    CAlbumPage page(*layout, 0, &m_host);
    page.SetRect(RECT{0, 0, 400, 300});
    page.SetPictureMode(c.mode);
    auto target = SolidImage(400, 300, 0);
    page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{});
    const int xs[3] = {20, 100, 180};
    for (int i = 0; i < 3; ++i) {
      const DWORD pixel = PixelAt(*target, xs[i] + 20, 220);
      EXPECT_EQ(Near(pixel, kBlue), c.shown[i]) << i << " " << std::hex << pixel;
    }
  }
  // The arguments are the page index and the number of pages. A single page is first and last at
  // once and gets 3, the first of several gets 2, the last gets 1 and a page between them 0.
  EXPECT_EQ(AlbumPictureModeForPage(0, 1), 3);
  EXPECT_EQ(AlbumPictureModeForPage(0, 3), 2);
  EXPECT_EQ(AlbumPictureModeForPage(1, 3), 0);
  EXPECT_EQ(AlbumPictureModeForPage(2, 3), 1);
}

TEST_F(AlbumPageTest, CaptionAndFreeTextsAreDrawnInTheirColour) {
  auto layout = Layout(m_red, m_red);
  const RECT rect{0, 200, 400, 240};
  LOGFONT font{};
  font.lfHeight = -24;
  // The colour 255 is a COLORREF, full red, and appears as 0xFF0000 in the pixels.
  ASSERT_EQ(layout->CreateCaption("WWWWWWWW", font, 255, &rect, 1, -1), 1);
  CAlbumPage page(*layout, 0, &m_host);
  page.SetRect(RECT{0, 0, 400, 300});
  auto target = SolidImage(400, 300, 0);
  page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{});
  int red = 0;
  for (int y = 200; y < 240; ++y) {
    for (int x = 0; x < 400; ++x) {
      const DWORD p = PixelAt(*target, x, y);
      // White has a high red value too, so green and blue must also be low for a pixel to count as
      // text.
      if ((p >> 16) > 0x80 && (p & 0xFFFF) < 0x4040) ++red;
    }
  }
  // A low limit, because the exact number of pixels depends on the font in use.
  EXPECT_GT(red, 50);
}

TEST_F(AlbumPageTest, PhotoMarksOnlyAtFullScale) {
  auto layout = Layout(m_red, m_red);
  CAlbumPage page(*layout, 0, &m_host);
  page.SetRect(RECT{0, 0, 400, 300});
  // Set on the layout after the page was built; the page works on the layout's own frames, so the
  // change still counts.
  layout->GetFrame(0)->marked = 1;
  page.SetFrameState(1, 0, true);
  auto target = SolidImage(400, 300, 0);
  const AlbumDrawOptions options{false, true, false, false, true};
  page.DrawFrames(&m_renderer, nullptr, *target, nullptr, options);
  // The selection border (RGB 255, 208, 43) inside the frame and the grey
  // veil over the photo.
  EXPECT_EQ(PixelAt(*target, 21, 70), 0xFFD02Bu);
  // The colour fits a grey of 0x80 at alpha 120 of 255 over red: 135 + 60 = 195 (0xC3) for red and
  // 60 (0x3C) for the others.
  EXPECT_TRUE(Near(PixelAt(*target, 70, 70), 0xC33C3C)) << std::hex << PixelAt(*target, 70, 70);
  EXPECT_TRUE(Near(PixelAt(*target, 250, 70), kRed));  // the second frame has neither

  auto half = SolidImage(200, 150, 0);
  const RECT destination{0, 0, 200, 150};
  page.DrawFrames(&m_renderer, nullptr, *half, &destination, options);
  // The same place as the border probe above at scale 0.5; it shows the photo, so neither border
  // nor veil is drawn at this size.
  EXPECT_TRUE(Near(PixelAt(*half, 11, 35), kRed));
  EXPECT_TRUE(Near(PixelAt(*half, 35, 35), kRed));
}

TEST_F(AlbumPageTest, AnEmptyPhotoAreaDrawsNothing) {
  // Left equals right, so the area is 0 wide although it is 80 high.
  m_template.GetFrame(0)->photoRect = RECT{10, 10, 10, 90};
  // The frame also has a text line, which must not be drawn either.
  m_template.GetFrame(0)->AppendLine(268, 0, RECT{0, 80, 100, 100});
  m_template.FieldNumber = 1;
  auto layout = Layout(m_red, m_red);
  CAlbumPage page(*layout, 0, &m_host);
  page.SetRect(RECT{0, 0, 400, 300});
  auto target = SolidImage(400, 300, 0);
  page.DrawFrames(&m_renderer, nullptr, *target, nullptr, AlbumDrawOptions{false, true, false, false, false});
  // Steps of 7 sample the whole frame without reading each pixel.
  for (int y = 20; y < 120; y += 7) {
    for (int x = 20; x < 120; x += 7) EXPECT_EQ(PixelAt(*target, x, y), 0u) << x << "," << y;
  }
  // The photo item exists, but its picture must not even be loaded when there is no area to show
  // it in.
  EXPECT_EQ(page.GetPhotoItem(0, true)->GetLoadCount(), 0);
}

// The item keeps its picture between drawings and loads again only when the photo is drawn wider
// than before. The page is therefore shared by all steps; a new page per step would start its
// count anew.
TEST_F(AlbumPageTest, APhotoIsLoadedAgainOnlyForAWiderDrawing) {
  auto layout = Layout(m_red, m_red);
  CAlbumPage page(*layout, 0, &m_host);
  CAlbumPhotoItem* item = page.GetPhotoItem(0, true);
  ASSERT_NE(item, nullptr);
  const AlbumDrawOptions full{false, true, true, false, true};
  struct Step {
    int targetWidth;
    int loads;
  };
  // Scale 1 (photo 100 wide), 0.5, 2 (200 wide), 2 again, 1.
  const Step steps[] = {{400, 1}, {200, 1}, {800, 2}, {800, 2}, {400, 2}};
  for (const Step& step : steps) {
    auto target = SolidImage(step.targetWidth, step.targetWidth * 3 / 4, 0);
    const RECT destination{0, 0, step.targetWidth, step.targetWidth * 3 / 4};
    page.DrawFrames(&m_renderer, nullptr, *target, &destination, full);
    EXPECT_EQ(item->GetLoadCount(), step.loads) << step.targetWidth;
  }
  // The full picture was decoded at most at the drawn size.
  EXPECT_LE(item->GetPicture()->GetWidth(), 267);
}

TEST_F(AlbumPageTest, PrinterPathStretchesWithoutEdgeOrText) {
  // An edge style other than the fixture's, set because this path must ignore it.
  m_template.GetFrame(0)->edgeStyle = 0x802;
  auto layout = Layout(m_red, 999);
  CAlbumPage page(*layout, 0, &m_host);
  auto paper = SolidImage(800, 600, kWhite);
  // The device context writes into the bits of `paper`, so the image must outlive it.
  auto dc = CDC::CreateOnBits(paper->GetBits(), 800, 600, paper->GetPitch(), 32);
  ASSERT_NE(dc, nullptr);
  page.DrawForPrintDirect(*dc, 800, 600, nullptr, RECT{0, 0, 800, 600},
                          AlbumDrawOptions{false, true, true, false, true});
  // Ends the drawing before the pixels are read directly.
  dc.reset();
  // Scale 2: the first frame lies at (40, 40)-(240, 240), covered.
  EXPECT_TRUE(Near(PixelAt(*paper, 45, 45), kRed)) << std::hex << PixelAt(*paper, 45, 45);
  EXPECT_TRUE(Near(PixelAt(*paper, 235, 235), kRed));
  EXPECT_EQ(PixelAt(*paper, 30, 30), kWhite);
  // The point lies in the second frame, which covers x 400 to 600 at scale 2.
  EXPECT_EQ(PixelAt(*paper, 500, 100), kWhite);  // no photo item: the walk stops
}

TEST_F(AlbumPageTest, RenderFramedAndRedraw) {
  auto layout = Layout(m_red, m_red);
  CAlbumPage page(*layout, 0, &m_host);
  RECT rect{};
  // Returns the photo at its fitted size and writes its place in page coordinates.
  std::unique_ptr<CBaseImage> image = page.DrawFrameImage(&m_renderer, 0, nullptr, &rect);
  ASSERT_NE(image, nullptr);
  // 640 x 480 fitted into the 100 x 100 photo area: 100 x 75, centred.
  EXPECT_EQ(rect.left, 20);
  // The photo is 75 high in an area of 100, so 12 of the 25 spare rows lie above it, and the
  // frame's top of 20 makes that 32.
  EXPECT_EQ(rect.top, 32);
  EXPECT_EQ(image->GetWidth(), 100);
  EXPECT_EQ(image->GetHeight(), 75);
  // An index past the last frame gives null.
  EXPECT_EQ(page.DrawFrameImage(&m_renderer, 5, nullptr, &rect), nullptr);
  // Text lines in page coordinates; a frame without lines or a photo gives
  // an empty rectangle and text.
  layout->GetFrame(0)->AppendLine(268, 0, RECT{0, 80, 100, 100});
  std::string text = "x";
  // The line was added to the layout after the page was built, and the page finds it. True says
  // that the line exists; its text may still be empty, as it is here.
  EXPECT_TRUE(page.GetFrameCaption(0, 0, &rect, &text));
  EXPECT_EQ(rect.left, 20);
  // The line's top of 80 is relative to the frame, whose top is 20; its bottom becomes 20 + 100 =
  // 120.
  EXPECT_EQ(rect.top, 100);
  EXPECT_EQ(rect.bottom, 120);
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(page.GetFrameCaption(0, 1, &rect, &text));
  EXPECT_EQ(rect.right, 0);

  page.SetRect(RECT{0, 0, 400, 300});
  auto target = SolidImage(400, 300, 0);
  auto blue = SolidImage(50, 50, kBlue);
  // The given picture is drawn in place of the stored photo, and 1 reports that a frame was
  // redrawn.
  EXPECT_EQ(page.RedrawMediaFrame(&m_renderer, nullptr, *target, m_red, blue.get(),
                                  AlbumDrawOptions{false, true, false, false, true}),
            1);
  EXPECT_TRUE(Near(PixelAt(*target, 70, 70), kBlue));
  EXPECT_EQ(PixelAt(*target, 250, 70), 0u);  // only the first frame showing the media

  auto partial = Layout(999, m_red);
  CAlbumPage gap(*partial, 0, &m_host);
  // The second frame shows the media, yet the result is 0: the first frame has no photo item and
  // the search does not get past it.
  EXPECT_EQ(gap.RedrawMediaFrame(&m_renderer, nullptr, *target, m_red, blue.get(), AlbumDrawOptions{}), 0);
}

// Counts the pixels of a rectangle that are mostly of one channel.
int CountInk(CImageBuffer& image, const RECT& r, bool red) {
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const DWORD p = PixelAt(image, x, y);
      const int rr = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
      // The two other channels must be low as well, so neither the white page nor pale edge pixels
      // count as ink.
      if (red ? (rr > 0x80 && g < 0x60 && b < 0x60) : (rr < 0x60 && g < 0x60 && b > 0x80)) ++count;
    }
  }
  return count;
}

TEST_F(AlbumPageTest, PageTextsAndTextLinesShowTheMediasField) {
  // The text belongs to the media, not to a frame; both frames show this media, so each line and
  // the page text must show it.
  m_host.GetMediaLibrary()->SetFieldValue(m_red, 268, 0, "WWWWW");
  // A page text of the first frame's caption in red (colour 255), and one
  // text line per frame in blue (a COLORREF of 0xFF0000).
  auto pageText = std::make_unique<CPageTextField>();
  pageText->fieldId = 268;
  pageText->rect = RECT{0, 250, 400, 290};
  m_template.pageTexts.SetAtGrow(std::move(pageText), -1);
  m_template.FieldNumber = 1;
  for (int i = 0; i < 2; ++i) {
    // The photo is shortened to 70 rows so that it does not cover the text line at 75 to 95.
    m_template.GetFrame(i)->photoRect = RECT{0, 0, 100, 70};
    m_template.GetFrame(i)->AppendLine(268, 0, RECT{0, 75, 100, 95});
  }
  auto layout = Layout(m_red, m_red);
  for (int i = 0; i < 2; ++i) layout->GetFrame(i)->lineColor = 0xFF0000;
  CAlbumPage page(*layout, 0xFFFFFF, &m_host);
  page.SetRect(RECT{0, 0, 400, 300});
  auto target = SolidImage(400, 300, kWhite);
  page.Draw(&m_renderer, nullptr, *target, AlbumDrawOptions{false, true, false, false, true});
  EXPECT_GT(CountInk(*target, RECT{0, 250, 400, 290}, true), 30);
  // The line's rows 75 to 95 plus the frame's top of 20 give 95 to 115.
  EXPECT_GT(CountInk(*target, RECT{20, 95, 120, 115}, false), 20);
  EXPECT_GT(CountInk(*target, RECT{200, 95, 300, 115}, false), 20);

  // Without a field text nothing is written.
  m_host.GetMediaLibrary()->SetFieldValue(m_red, 268, 0, "");
  auto blank = SolidImage(400, 300, kWhite);
  CAlbumPage again(*layout, 0xFFFFFF, &m_host);
  again.SetRect(RECT{0, 0, 400, 300});
  again.Draw(&m_renderer, nullptr, *blank, AlbumDrawOptions{false, true, false, false, true});
  EXPECT_EQ(CountInk(*blank, RECT{0, 250, 400, 290}, true), 0);
  EXPECT_EQ(CountInk(*blank, RECT{20, 95, 120, 115}, false), 0);
}

TEST_F(AlbumPageTest, HiddenMediaAreGreyedWhenAsked) {
  // A counted list: the first element is the number of ids that follow.
  const std::int32_t list[2] = {1, m_red};
  m_host.GetMediaLibrary()->SetMediaListHidden(list, true);
  // The media stays hidden in both rounds; the first drawing option alone decides whether that
  // shows.
  for (bool overlay : {false, true}) {
    auto layout = Layout(m_red, m_red);
    CAlbumPage page(*layout, 0, &m_host);
    page.SetRect(RECT{0, 0, 400, 300});
    auto target = SolidImage(400, 300, 0);
    page.DrawFrames(&m_renderer, nullptr, *target, nullptr, AlbumDrawOptions{overlay, true, false, false, true});
    // 0x808080 at alpha 200 over red: 255 - 100, 0 + 100.
    EXPECT_TRUE(Near(PixelAt(*target, 70, 70), overlay ? 0x9B6464 : kRed)) << overlay << std::hex << " "
                                                                             << PixelAt(*target, 70, 70);
  }
}

TEST_F(AlbumPageTest, APageOnDisplaySurfaces) {
  CDDrawDisplay display(nullptr, DDSCL_NORMAL);
  std::unique_ptr<CBaseImage> surface = display.CreateSurfaceImage(400, 300, 32, true, 0);
  // Locking the bits and reading the pitch need the surface class, not the general image.
  auto* target = dynamic_cast<CRgbSurfaceImage*>(surface.get());
  ASSERT_NE(target, nullptr);
  auto layout = Layout(m_red, m_red);
  const RECT rect{0, 200, 400, 240};
  LOGFONT font{};
  font.lfHeight = -24;
  layout->CreateCaption("WWWWWWWW", font, 255, &rect, 1, -1);
  CAlbumPage page(*layout, 0, &m_host);
  page.SetRect(RECT{0, 0, 400, 300});
  page.Draw(&m_renderer, &display, *target, AlbumDrawOptions{false, true, false, false, false});
  // The background is a surface of the page's size, white without a file.
  CBaseImage* background = page.LoadBackground(&display);
  ASSERT_NE(dynamic_cast<CRgbSurfaceImage*>(background), nullptr);
  EXPECT_EQ(background->GetWidth(), 400);
  BYTE* bits = nullptr;
  // The pointer is valid until UnlockBits, so all pixels are read in between.
  ASSERT_EQ(target->LockBits(&bits), S_OK);
  auto pixel = [&](int x, int y) {
    const BYTE* p = bits + y * target->GetPitch() + x * 4;
    // Each pixel has four bytes in the order blue, green, red and an unused one; they are put
    // together as 0xRRGGBB.
    return (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
  };
  EXPECT_EQ(pixel(10, 10), kWhite);
  EXPECT_TRUE(Near(pixel(70, 70), kRed));
  // The outline shades the page beside the photo (a shadow to the right and
  // below), dark next to it.
  EXPECT_NE(pixel(120, 70), kWhite);
  EXPECT_LT(pixel(120, 70) & 0xFF, 0xA0u);
  // Six columns further the page is white again, which limits the width of the shadow.
  EXPECT_EQ(pixel(126, 70), kWhite);
  int red = 0;
  for (int y = 200; y < 240; ++y) {
    for (int x = 0; x < 400; ++x) {
      const DWORD p = pixel(x, y);
      if ((p >> 16) > 0x80 && (p & 0xFFFF) < 0x8080) ++red;
    }
  }
  target->UnlockBits();
  EXPECT_GT(red, 50);
}

TEST_F(AlbumPageTest, BadgesOverPhotosOnlyWithTheOverlayAtFullScale) {
  TagIconCacheServices services;
  // The cache asks for the library through a function, so `this` must outlive the cache; a local
  // of the test body does not live longer than the fixture.
  services.library = [this] { return m_host.GetMediaLibrary(); };
  services.showTagIcons = [] { return 1; };
  services.programFolder = CORVALA_PROGRAM_FOLDER;
  services.skinFolder = std::string(CORVALA_PROGRAM_FOLDER) + "/UI";
  CTagIconCache icons(std::move(services));
  // The host gets a plain pointer to a local object and has to be given null again before that
  // object goes.
  m_host.SetTagIconCache(&icons);
  // A missing link is what makes the photo carry this badge.
  m_host.GetMediaLibrary()->SetLinkState(m_red, kLinkMissing);
  CBaseImage* miss = icons.GetMissingBadge();
  ASSERT_NE(miss, nullptr);
  auto* missImage = dynamic_cast<CImageBuffer*>(miss);
  ASSERT_NE(missImage, nullptr);
  const DWORD badge = PixelAt(*missImage, miss->GetWidth() / 2, miss->GetHeight() / 2);
  // If the badge's middle were red as well, the cases below could not tell it from the photo.
  ASSERT_FALSE(Near(badge, kRed));
  struct BadgeCase {
    bool overlay;
    int targetWidth;  // 400: scale 1; 200: scale 0.5
    bool shown;
  };
  // The badge needs both the overlay option and scale 1; each of the last two cases takes one of
  // them away.
  const BadgeCase cases[] = {{true, 400, true}, {false, 400, false}, {true, 200, false}};
  for (const BadgeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.overlay << " " << c.targetWidth);
    auto layout = Layout(m_red, m_red);
    CAlbumPage page(*layout, 0, &m_host);
    auto target = SolidImage(c.targetWidth, c.targetWidth * 3 / 4, 0);
    const RECT destination{0, 0, c.targetWidth, c.targetWidth * 3 / 4};
    page.DrawFrames(&m_renderer, nullptr, *target, &destination, AlbumDrawOptions{c.overlay, true, false, false, true});
    // The photo (640 x 480 fitted into 100 x 100: 100 x 75 at y 12) has
    // the "Miss" badge in its middle.
    const int x = c.targetWidth == 400 ? 70 : 35, y = c.targetWidth == 400 ? 70 : 35;
    // The badge is centred on the photo, so the middle pixels of both fall together and can be
    // compared exactly.
    EXPECT_EQ(PixelAt(*target, x, y) == badge, c.shown) << std::hex << PixelAt(*target, x, y);
    if (!c.shown) {
      EXPECT_TRUE(Near(PixelAt(*target, x, y), kRed));
    }
  }
  m_host.SetTagIconCache(nullptr);
}

TEST_F(AlbumPageTest, ALostBackgroundSurfaceIsLoadedAgainAtTheNextDrawing) {
  const std::string file = m_host.ProgramPath("Template/lost.jp");
  ASSERT_TRUE(album_test::WriteSolidJpeg(file, 40, 30, QColor(0, 255, 0)));
  m_template.SetBackground("lost.jp");
  CDDrawDisplay display(nullptr, DDSCL_NORMAL);
  auto layout = Layout(m_red, m_red);
  CAlbumPage page(*layout, 0, &m_host);
  page.SetRect(RECT{0, 0, 400, 300});
  auto target = SolidImage(400, 300, 0);
  // Drawing with a display makes the page keep its background as a surface, which can lose its
  // memory, although the target is a plain image.
  page.Draw(&m_renderer, &display, *target, AlbumDrawOptions{});
  EXPECT_TRUE(Near(PixelAt(*target, 10, 10), kGreen));
  // A plain pointer to the image the page keeps, used below to reach the surface itself.
  CBaseImage* first = page.LoadBackground(&display);
  ASSERT_NE(dynamic_cast<CRgbSurfaceImage*>(first), nullptr);
  // The file changes: a kept surface still shows the old picture.
  ASSERT_TRUE(album_test::WriteSolidJpeg(file, 40, 30, QColor(0, 0, 255)));
  // The surface is not lost yet, so the changed file goes unnoticed and the page stays green.
  page.Draw(&m_renderer, &display, *target, AlbumDrawOptions{});
  EXPECT_TRUE(Near(PixelAt(*target, 10, 10), kGreen));
  // The surface's memory is given up: the next drawing reads the file again.
  GetDisplaySurfaceObject(*first)->MarkLostForTesting();
  EXPECT_TRUE(dynamic_cast<CRgbSurfaceImage*>(first)->IsLost());
  // This drawing may replace the kept surface, so `first` is not used after it; the new one is
  // fetched instead.
  page.Draw(&m_renderer, &display, *target, AlbumDrawOptions{});
  EXPECT_TRUE(Near(PixelAt(*target, 10, 10), kBlue)) << std::hex << PixelAt(*target, 10, 10);
  CBaseImage* second = page.LoadBackground(&display);
  ASSERT_NE(dynamic_cast<CRgbSurfaceImage*>(second), nullptr);
  EXPECT_FALSE(dynamic_cast<CRgbSurfaceImage*>(second)->IsLost());
}

TEST_F(AlbumPageTest, ALoadedPictureIsShownOnScreenOverItsPhotoOnly) {
  // The simulated screen is shared state, so it is reset before the test and again after it.
  ResetDisplayScreen();
  ChangeDisplayMode(DisplayMode{32, 800, 600});
  {
    // The inner block ends the life of widget, surface and display before the screen is reset.
    GreyWidget widget;
    widget.move(100, 60);
    widget.resize(400, 300);
    const HWND window = GetDisplayWindowHandle(&widget);
    CDDrawDisplay display(window, DDSCL_NORMAL);
    std::unique_ptr<CBaseImage> surface = display.CreateSurfaceImage(400, 300, 32, true, 0);
    ASSERT_NE(surface, nullptr);
    auto layout = Layout(m_red, m_red);
    CAlbumPage page(*layout, 0, &m_host);
    page.SetRect(RECT{0, 0, 400, 300});
    // This draws into the off-screen surface and leaves the window alone; the checks for pixels
    // not presented depend on that.
    page.Draw(&m_renderer, &display, *surface, AlbumDrawOptions{false, true, false, false, true});
    auto blue = SolidImage(50, 50, kBlue);
    ASSERT_EQ(page.RedrawMediaFrame(&m_renderer, &display, *surface, m_red, blue.get(),
                                    AlbumDrawOptions{false, true, false, false, true}),
              1);
    QImage drawn;
    // Gives the window's content and, in `drawn`, a mask of what was presented, with 255 for a
    // pixel that was.
    const QImage shown = ComposeDisplayWindow(window, &drawn);
    ASSERT_FALSE(shown.isNull());
    auto at = [&](int x, int y) { return static_cast<DWORD>(shown.pixel(x, y) & 0xFFFFFF); };
    auto presented = [&](int x, int y) { return qGray(drawn.pixel(x, y)) == 255; };
    // The first photo (20, 20)-(120, 120) is presented with the new picture;
    // nothing else of the window was presented.
    EXPECT_TRUE(presented(70, 70));
    EXPECT_TRUE(Near(at(70, 70), kBlue)) << std::hex << at(70, 70);
    // Near the photo's lower left corner: the square picture fills the whole square area.
    EXPECT_TRUE(Near(at(25, 115), kBlue));
    EXPECT_FALSE(presented(10, 10));
    // Columns 19 and 120 are the first ones outside the photo on either side, so presenting even
    // one column too many fails.
    EXPECT_FALSE(presented(19, 70));
    EXPECT_FALSE(presented(120, 70));
    EXPECT_FALSE(presented(250, 70));
    display.ReleaseSurfaces();
  }
  ResetDisplayScreen();
}

}  // namespace page_tests

namespace page_print_tests {

using album_test::AlbumFixtureHost;

// Returns what the command writes to its standard output, or an empty string if it cannot be
// started. The bytes are appended with their length, because picture data may contain zero bytes.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The first page of a PDF as RGB pixels (pdftoppm at 30 dots per inch).
struct Raster {
  int width = 0, height = 0;
  std::string pixels;
  // Takes positions as fractions of the width and height, so the probes do not depend on the
  // paper's size in pixels. They must be below 1: with a width of 200, 0.3 gives column 60, but
  // 1.0 would be column 200, past the last one.
  DWORD At(double fx, double fy) const {
    const int x = static_cast<int>(fx * width), y = static_cast<int>(fy * height);
    const auto* p =
        reinterpret_cast<const unsigned char*>(pixels.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
    return (static_cast<DWORD>(p[0]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[2];
  }
};

Raster Rasterize(const std::filesystem::path& pdf) {
  Raster raster;
  // The raster arrives on standard output; messages are discarded so that they cannot mix with it.
  const std::string ppm = RunCommand("pdftoppm -r 30 -f 1 -l 1 '" + pdf.string() + "' 2>/dev/null");
  int maxValue = 0, consumed = 0;
  // Reads the text header of a binary PPM: width, height and largest value. %n gives the header's
  // length and does not count as a result, hence the 3.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &raster.width, &raster.height, &maxValue, &consumed) != 3) {
    return raster;
  }
  // One whitespace byte separates the header from the pixels, which explains the + 1.
  raster.pixels = ppm.substr(static_cast<std::size_t>(consumed) + 1);
  // Too few pixels are reported as width 0, so At is not used on a buffer that is too short.
  if (raster.pixels.size() < static_cast<std::size_t>(raster.width) * raster.height * 3) raster.width = 0;
  return raster;
}

TEST(AlbumPagePrintTest, PhotosGoStraightOntoThePrinterPage) {
  // The PDF can be checked only with this tool, so the test is skipped without it.
  if (!corvala::testing::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  AlbumFixtureHost host;
  const std::int32_t red = host.AddPicture("red.jpg", 640, 480, QColor(255, 0, 0));
  CAlbumTemplate albumTemplate;
  albumTemplate.Width = 400;
  albumTemplate.Height = 300;
  albumTemplate.MediaNumber = 1;
  auto frame = std::make_unique<CAlbumFrame>();
  frame->frameRect = RECT{40, 40, 200, 160};
  frame->photoRect = RECT{0, 0, 160, 120};
  frame->edgeStyle = 0x802;  // the printer path draws no edge
  // A text line low in the frame, at page rows 140 to 160, to show that the photo covers this part
  // too.
  frame->AppendLine(268, 0, RECT{0, 100, 160, 120});
  albumTemplate.FieldNumber = 1;
  albumTemplate.frames.SetAtGrow(std::move(frame), -1);
  CAlbumPageLayout layout(&albumTemplate);
  layout.AddFrame(red, nullptr, nullptr, 48);
  CAlbumPage page(layout, 0xFFFFFF, &host);

  const std::filesystem::path pdf = corvala::testing::MakeTempDir("album_print") / "page.pdf";
  PrintJobTarget target;
  target.pdfPath = pdf.string();
  PrintJobOperations operations;
  // Called while RunPrintJob runs, so the page and the layout captured by reference are still
  // alive.
  operations.printPage = [&](CDC& dc, CPrintInfo&) {
    const int W = dc.GetDeviceCaps(HORZRES), H = dc.GetDeviceCaps(VERTRES);
    // The page at the paper's width, aspect kept.
    const RECT destination{0, 0, W, W * 300 / 400};
    page.DrawForPrintDirect(dc, W, H, nullptr, destination, AlbumDrawOptions{false, true, true, false, true});
  };
  int pages = 0;
  ASSERT_TRUE(RunPrintJob(target, operations, &pages));
  EXPECT_EQ(pages, 1);
  ASSERT_NE(page.GetPhotoItem(0, true), nullptr);
  // Printing the page loads the picture once.
  EXPECT_EQ(page.GetPhotoItem(0, true)->GetLoadCount(), 1);
  const Raster raster = Rasterize(pdf);
  ASSERT_GT(raster.width, 0);
  // The height of the album page as a share of the paper's height; rows of the page are multiplied
  // by it. On paper 3 wide and 4 high it is 0.75 * 3 / 4 = 0.5625, so row 100 of 300 lies at
  // 0.1875 of the paper.
  const double aspect = static_cast<double>(raster.width) * 300 / 400 / raster.height;
  // The frame covers 10 %-50 % of the width and 40-160 of the page's 300
  // rows; the photo covers it (crop).
  EXPECT_TRUE(album_test::Near(raster.At(0.3, 100.0 / 300 * aspect), 0xFF0000, 40))
      << std::hex << raster.At(0.3, 100.0 / 300 * aspect);
  // Column 48 and row 150 of the page, near the frame's lower left corner and inside the text
  // line's rectangle.
  EXPECT_TRUE(album_test::Near(raster.At(0.12, 150.0 / 300 * aspect), 0xFF0000, 40));
  // Column 280 lies to the right of the frame, which ends at 200, and the probe below at column 20
  // lies to its left; both must stay paper white.
  EXPECT_TRUE(album_test::Near(raster.At(0.7, 100.0 / 300 * aspect), 0xFFFFFF, 10));
  EXPECT_TRUE(album_test::Near(raster.At(0.05, 100.0 / 300 * aspect), 0xFFFFFF, 10));
}

}  // namespace page_print_tests
