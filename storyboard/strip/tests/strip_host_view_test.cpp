// The strip's host window offscreen: what it shows, clicks and keys through
// its messages, and the band it blends while dragged.

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <fstream>
#include <QWidget>

#include "platform/ui/window/messages.h"
#include "browser/dialogs/clips/clip_package.h"
#include "imaging/codecs/image_files.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "mpeg/testing/tone_program_stream.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/video_clip.h"
#include "playback/engine/still_element.h"
#include "imaging/model/image_fill.h"
#include "playback/engine/transition_clip.h"
#include "skin/package/wui_package.h"
#include "storyboard/strip/strip_pictures.h"
#include "storyboard/strip/strip_host_view.h"
#include "storyboard/strip/tests/strip_test_support.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using strip_test::FakePictures;

// Ten clips of 4000 ms in a real host window with made-up pictures. The view works on the project
// and the strip by reference, so they are declared before it and outlive it.
class StripHostViewTest : public ::testing::Test {
 protected:
    void SetUp() override {
        strip_test::BuildPictures(m_project, std::vector<int>(10, 4000));
        // The owner call hands over the image loader, so it has to come before LoadStripImages.
        m_strip.SetOwner(&m_project, strip_test::MakeLoader(nullptr), &m_pictures);
        ASSERT_TRUE(m_strip.LoadStripImages());
        m_view = std::make_unique<CStripHostView>(m_project, m_strip);
        ASSERT_TRUE(m_view->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 558, 160}));
        PumpPending();
    }
    void TearDown() override { m_view.reset(); }
    // Asks for a repaint and runs the pending events before the grab, so the image shows the state
    // after the last message. The fixed RGB32 format makes the pixel checks independent of the
    // widget's own format.
    QImage Shown() {
        m_view->Invalidate(FALSE);
        PumpPending();
        return m_view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    POINT Centre(int clip) const {
        // ThumbnailRect counts from the first visible clip, not from clip 0: with clip 2 first in
        // the band, clip 5 is at place 3.
        const RECT r = m_strip.ThumbnailRect(clip - m_strip.GetFirstVisible());
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Click(POINT p, WPARAM keys) {
        // The press reports the left button among the held keys and the release does not, as in
        // real Windows mouse messages. Shift and Control go with both.
        m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MakePointLParam(p.x, p.y));
        m_view->SendMessage(WM_LBUTTONUP, keys, MakePointLParam(p.x, p.y));
    }
    // Takes red from bits 16 to 23, green from 8 to 15 and blue from the low byte.
    static QColor Colour(DWORD rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
    // Allows 2 levels of difference per channel: 0x20 matches anything from 0x1E to 0x22.
    static bool Near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    }

    CStoryProject m_project;
    FakePictures m_pictures;
    CStoryStrip m_strip;
    std::unique_ptr<CStripHostView> m_view;
};

// Follows one selection through clicks and keys: a plain click picks clip 2, Shift extends it to
// 5, and Control takes clip 3 out again. End and Home then replace the whole selection with the
// last and the first clip.
TEST_F(StripHostViewTest, ShowsTheBandAndSelectsByClicks) {
    EXPECT_EQ(m_strip.GetColumns(), 4);
    const QImage shown = Shown();
    const POINT c5 = Centre(5);
    // Clip 5 has media id 105, and the fake pictures give each id a colour of its own, so the
    // pixel tells which clip was drawn there.
    EXPECT_TRUE(Near(shown.pixelColor(c5.x, c5.y), Colour(FakePictures::ThumbColour(105))));
    EXPECT_TRUE(Near(shown.pixelColor(46, 5), Colour(0x202020)));

    Click(Centre(2), 0);
    Click(Centre(5), MK_SHIFT);
    EXPECT_EQ(strip_test::SelectedClips(m_project), (std::set<int>{2, 3, 4, 5}));
    Click(Centre(3), MK_CONTROL);
    EXPECT_EQ(strip_test::SelectedClips(m_project), (std::set<int>{2, 4, 5}));
    // The view has the focus: selected clips get the selection frame.
    const RECT t4 = m_strip.ThumbnailRect(4);
    // Looks at the thumbnail's top left corner, where the frame covers the picture. The place 4 is
    // used as clip 4, which holds while the band starts at clip 0.
    EXPECT_TRUE(Near(Shown().pixelColor(t4.left, t4.top), Colour(CStoryStrip::kSelectionColour)));

    m_view->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(strip_test::SelectedClips(m_project), std::set<int>{9});
    m_view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(strip_test::SelectedClips(m_project), std::set<int>{0});
    EXPECT_EQ(m_view->Control().GetScrollPosition(), 0);
}

// Presses at (2, 2), away from the thumbnails, so the move draws a selection band and does not
// drag clips. The band takes in clips 0 and 1 as soon as it reaches the centre of clip 1.
TEST_F(StripHostViewTest, BandIsBlendedWhileDragged) {
    m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(2, 2));
    const POINT to = Centre(1);
    m_view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(to.x, to.y));
    EXPECT_EQ(strip_test::SelectedClips(m_project), (std::set<int>{0, 1}));
    const QImage shown = Shown();
    // The film at (46, 5) under the band: 0x20 moved 65/256 toward 0x7B.
    const int grey = 0x20 + ((65 * (0x7B - 0x20)) >> 8);
    // In numbers: 0x7B - 0x20 is 91, 65 * 91 = 5915, shifted by 8 gives 23, and 32 + 23 = 55 for
    // each channel.
    EXPECT_TRUE(Near(shown.pixelColor(46, 5), QColor(grey, grey, grey)));
    m_view->SendMessage(WM_LBUTTONUP, 0, MakePointLParam(to.x, to.y));
    // The release removes the band, and the same pixel has the film's plain colour again.
    EXPECT_TRUE(Near(Shown().pixelColor(46, 5), Colour(0x202020)));
}

TEST(StripSkin, TheSkinHoldsEveryStripImage) {
    SetSkinFolder(CORVALA_UI_DIR);
    CStoryProject project;
    CStoryStrip strip;
    strip.SetOwner(&project, MakeSkinStripImageLoader(), nullptr);
    ASSERT_TRUE(strip.LoadStripImages());
    // Goes through the image numbers one by one, so a failure names the image that the skin lacks.
    for (int image = 0; image < CStoryStrip::kImageCount; ++image) {
        EXPECT_NE(strip.GetImage(image), nullptr) << CStoryStrip::ImageName(image);
    }
    EXPECT_EQ(strip.GetCellWidth(), 93);
    EXPECT_EQ(strip.GetCellHeight(), 70);
    EXPECT_EQ(strip.GetThumbnailOffsetX(), 8);
    EXPECT_EQ(strip.GetThumbnailOffsetY(), 7);
    EXPECT_EQ(strip.GetTransitionWidth(), 34);
    EXPECT_EQ(strip.GetTransitionHeight(), 26);
}

// A video clip of an MPEG-2 program stream made by ffmpeg for a DVD (whose
// smallest scaled decode fails) shows its first frame, not the missing
// picture's cross.
TEST(StripPictures, AnFfmpegDvdStreamShowsItsFirstFrame) {
    // The stream has to come from the real tool, so a machine without it skips the test and does
    // not fail it.
    if (!corvala::testing::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::filesystem::path folder = corvala::testing::MakeTempDir("strip_ffmpeg_clip");
    const std::string path = (folder / "clip.mpg").string();
    // Makes 2 seconds of one plain colour at 25 frames per second. The pal-dvd target picks the
    // DVD's stream settings, and a single colour lets any pixel be compared.
    ASSERT_EQ(corvala::testing::RunProcess("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                               "color=c=0x2040C0:size=320x240:rate=25:duration=2",
                                                               "-target", "pal-dvd", path}),
              0);
    CVideoClip video(path, 0, 0);
    ASSERT_TRUE(video.IsValid());
    video.duration = 1000;
    bool missing = false;
    const std::unique_ptr<CBaseImage> shown = MakeProgramClipThumbnail(video, &missing);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(missing);
    EXPECT_LE(shown->GetWidth(), CStoryStrip::kThumbnailWidth);
    EXPECT_LE(shown->GetHeight(), CStoryStrip::kThumbnailHeight);
    // Wider than half of the thumbnail, so a tiny or badly scaled picture fails too.
    EXPECT_GT(shown->GetWidth(), CStoryStrip::kThumbnailWidth / 2);
    const DWORD colour = GetPixelColor(*shown, shown->GetWidth() / 2, shown->GetHeight() / 2);
    // The encoding is lossy, so each channel may be off by 24: blue 0xC0 is 192 and passes from
    // 168 to 216.
    EXPECT_NEAR(static_cast<int>(colour & 0xFF), 0xC0, 24);          // blue
    EXPECT_NEAR(static_cast<int>((colour >> 8) & 0xFF), 0x40, 24);   // green
    EXPECT_NEAR(static_cast<int>((colour >> 16) & 0xFF), 0x20, 24);  // red
}

// The program's strip thumbnails: a picture clip shows its file, a video
// clip the picture at its in-point (not the "Miss" mark), a clip whose file
// is gone is missing, a text card has none from here.
TEST(StripPictures, TheProgramsThumbnailsOfPicturesAndVideos) {
    const std::filesystem::path folder = corvala::testing::MakeTempDir("strip_program_thumbnails");
    const std::string picturePath = (folder / "blue.jpg").string();
    ASSERT_TRUE(SaveImageFile(picturePath.c_str(), *strip_test::Solid(320, 240, 0x2040C0), 95));
    corvala::testing::ToneStreamSpec spec;
    spec.width = 352;
    spec.height = 288;
    spec.frames = 25;
    const std::vector<std::uint8_t> stream =
        corvala::testing::EncodeToneProgramStream(spec, [&](int, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
            // Fills the brightness plane, one byte per pixel, with 200 and leaves the two colour
            // planes alone, which gives the grey checked further down.
            std::fill(y, y + spec.width * spec.height, static_cast<std::uint8_t>(200));
        });
    ASSERT_FALSE(stream.empty());
    const std::string videoPath = (folder / "grey.mpg").string();
    {
        // The inner block closes the stream, so the file is completely written before the clip
        // opens it.
        std::ofstream out(videoPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }

    CPictureClip picture(picturePath);
    bool missing = false;
    std::unique_ptr<CBaseImage> shown = MakeProgramClipThumbnail(picture, &missing);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(missing);
    EXPECT_LE(shown->GetWidth(), CStoryStrip::kThumbnailWidth);
    const DWORD blue = GetPixelColor(*shown, shown->GetWidth() / 2, shown->GetHeight() / 2);
    EXPECT_GT(static_cast<int>(blue & 0xFF), 150);  // blue in the low byte

    CVideoClip video(videoPath, 0, 0);
    ASSERT_TRUE(video.IsValid());
    video.duration = 1000;
    shown = MakeProgramClipThumbnail(video, &missing);
    ASSERT_NE(shown, nullptr) << "a video clip shows its own picture";
    EXPECT_FALSE(missing);
    EXPECT_LE(shown->GetWidth(), CStoryStrip::kThumbnailWidth);
    EXPECT_LE(shown->GetHeight(), CStoryStrip::kThumbnailHeight);
    const DWORD grey = GetPixelColor(*shown, shown->GetWidth() / 2, shown->GetHeight() / 2);
    // The same grey is expected in all three channels, each within 24 of 200.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((grey >> shift) & 0xFF), 200, 24) << shift;

    std::filesystem::remove(videoPath);
    // The clip object was valid before its file went. The thumbnail is made from the file on each
    // call, so this one finds it gone, returns null and sets the flag.
    EXPECT_EQ(MakeProgramClipThumbnail(video, &missing), nullptr);
    EXPECT_TRUE(missing);

    CTextClip card;
    // Cleared first, because the deleted video left it true. Null with the flag still false tells
    // a card without a picture from a lost file.
    missing = false;
    EXPECT_EQ(MakeProgramClipThumbnail(card, &missing), nullptr);
    EXPECT_FALSE(missing);
}

// Photos taken with the camera turned or mirrored show in the strip as
// everywhere else: upright, by their Exif Orientation, both made for a clip
// and decoded ahead by the strip's cache.
TEST(StripPictures, TurnedPhotosShowUpright) {
    // Indexed by the Exif value, so row 0 is unused. A row names the stored quadrant seen at top
    // left, top right, bottom left and bottom right. Value 6 needs a quarter turn clockwise: the
    // stored bottom left comes to the top left and the stored top left to the top right, which
    // gives {2, 0, 3, 1}.
    const std::array<std::array<int, 4>, 9> shown = {{{}, {0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                                                      {0, 2, 1, 3}, {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}}};
    const std::filesystem::path folder = corvala::testing::MakeTempDir("strip_turned");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        corvala::testing::CExifJpegSpec spec;
        spec.width = 320;
        spec.height = 240;
        spec.quadrants = true;
        spec.orientation = orientation;
        const std::string path = (folder / ("o" + std::to_string(orientation) + ".jpg")).string();
        ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
        CPictureClip clip(path);
        bool missing = false;
        const std::unique_ptr<CBaseImage> made = MakeProgramClipThumbnail(clip, &missing);
        // The second way to a thumbnail, from the path alone. Both pictures go through the same
        // checks, so the two ways cannot drift apart unnoticed.
        const std::unique_ptr<CBaseImage> ahead = DecodeStripThumbnailFile(path);
        for (CBaseImage* picture : {made.get(), ahead.get()}) {
            ASSERT_NE(picture, nullptr);
            CBaseImage& image = *picture;
            // Values 5 to 8 swap the sides, so the 320 by 240 photo must come out taller than
            // wide; 1 to 4 keep it wide.
            EXPECT_EQ(image.GetWidth() < image.GetHeight(), orientation >= 5);
            EXPECT_EQ(corvala::testing::SeenQuadrants(image, corvala::testing::WholeImage(image)),
                      shown[static_cast<std::size_t>(orientation)]);
        }
    }
}

TEST(StripPictures, TransitionIconsFromTheTransResPackage) {
    // A package whose slot 3 holds a picture; slot 5 has none.
    const std::filesystem::path folder = corvala::testing::TestRoot() / "albumres";
    std::filesystem::create_directories(folder);
    std::vector<std::unique_ptr<CImageBuffer>> pictures;
    std::vector<const CBaseImage*> packaged;
    for (int i = 0; i < 4; ++i) {
        // Slot 3 alone has the colour looked for below, so a picture read from a neighbouring slot
        // would be noticed.
        pictures.push_back(strip_test::Solid(132, 100, i == 3 ? 0x3366CC : 0x111111));
        packaged.push_back(pictures.back().get());
    }
    ASSERT_TRUE(WriteClipPackage((folder / "TransRes").string(), packaged));
    SetClipPackageFolder(folder.string());

    strip_test::FakePictures clips;
    CStripPictures source([&clips](CTimelineElement& clip, bool* missing) {
        return clips.MakeClipThumbnail(clip, missing);
    });
    CBaseImage* three = source.GetTransitionPicture(3);
    ASSERT_NE(three, nullptr);
    // The same pointer comes back, so the source keeps the picture and does not make a new one.
    EXPECT_EQ(source.GetTransitionPicture(3), three);
    EXPECT_EQ(GetPixelColor(*three, 10, 10), 0x3366CCu);
    EXPECT_EQ(source.GetTransitionPicture(5), nullptr);
    // One read per type, however often it is asked for; the package stays
    // open for the next one.
    EXPECT_EQ(source.GetTransitionPicture(5), nullptr);
    // Types 3 and 5 were each asked for twice, which makes two reads. The empty answer for 5 is
    // remembered as well.
    EXPECT_EQ(source.GetPackageReads(), 2);

    // Drawn: the icon of type 3 fitted into its transition cell, none for 5.
    CStoryProject project;
    strip_test::BuildPictures(project, {4000, 4000, 4000});
    for (int before : {1, 2}) {
        // The transition before clip 1 has the type with an icon, and the one before clip 2 the
        // type without.
        auto transition = std::make_unique<CTransitionClip>(before == 1 ? 3 : 5);
        transition->duration = 1000;
        ASSERT_GE(project.InsertTransition(std::move(transition), before), 0);
    }
    CStoryStrip strip;
    strip.SetOwner(&project, strip_test::MakeLoader(nullptr), &source);
    ASSERT_TRUE(strip.LoadStripImages());
    CStoryStripControl control(project, strip);
    control.Resize(558, 120);
    CImageBuffer target(558, 120, 32);
    strip.DrawStrip(target, strip.GetOriginX(), strip.GetOriginY(), true);
    const RECT cell1 = strip.TransitionCellRect(1);
    const RECT cell2 = strip.TransitionCellRect(2);
    // Samples the middle of the cell. The icon is one plain colour, so scaling it down leaves its
    // blue byte near 0xCC.
    const DWORD icon = GetPixelColor(target, (cell1.left + cell1.right) / 2, (cell1.top + cell1.bottom) / 2);
    EXPECT_LE(std::abs(static_cast<int>(icon & 0xFF) - 0xCC), 2);
    EXPECT_EQ(GetPixelColor(target, (cell2.left + cell2.right) / 2, (cell2.top + cell2.bottom) / 2), 0x404040u);
    // The package folder was set outside any object of this test, so it is reset here before other
    // tests run.
    SetClipPackageFolder({});
}

}  // namespace
