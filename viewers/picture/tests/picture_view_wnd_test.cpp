// The picture view window: what it paints (background, picture, shadow),
// fitting and zooming a real file, dragging with the mouse, keys, bad
// input, and turning pictures on disk only when the library holds them.

#include <gtest/gtest.h>

#include <QCursor>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "imaging/codecs/image_files.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "testing/file_size_limit.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/tests/viewer_test_support.h"

namespace {

namespace fs = std::filesystem;
using viewer_test::Grab;
using viewer_test::Near;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
  // an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tag names exiftool lists for the file, less those that a new
// encoding or a turn changes by nature.
std::set<std::string> ExifTagNames(const std::string& path) {
  QProcess process;
  // -s prints tag names instead of descriptions, -G1 puts the specific group in front, and -a
  // keeps tags that occur more than once.
  process.start("exiftool", {"-s", "-G1", "-a", QString::fromStdString(path)});
  std::set<std::string> names;
  // An exiftool that is not installed or takes over 30 seconds gives an empty set, so a caller has
  // to check for that before it compares two sets.
  if (!process.waitForFinished(30000)) return names;
  std::istringstream lines(process.readAllStandardOutput().toStdString());
  std::string line;
  const std::set<std::string> changing = {"FileSize", "FileModifyDate", "FileAccessDate", "FileInodeChangeDate",
                                          "ImageWidth", "ImageHeight", "ImageSize", "Megapixels", "FileName",
                                          "Directory", "FilePermissions", "EncodingProcess"};
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string group, name;
    // A line such as "[IFD0] Orientation : ..." splits at white space into the group "[IFD0]" and
    // the name "Orientation". The value is dropped, so the sets tell whether a tag is there, not
    // what it holds.
    words >> group >> name;
    if (!changing.count(name)) names.insert(group + " " + name);
  }
  return names;
}


class PictureViewTest : public ::testing::Test {
 protected:
  // The 1000 x 600 client is the base of the expected positions in the tests below; another size
  // here would shift them.
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 600}));
    m_view = std::make_unique<CPictureViewWnd>(&m_host);
    ASSERT_TRUE(m_view->Create(&m_parent, RECT{0, 0, 1000, 600}));
    m_view->ShowWindow(SW_SHOW);
  }
  // The view is a child of m_parent and was given the address of m_host, so it goes while both are
  // still live.
  void TearDown() override { m_view.reset(); }

  void Show(const std::string& path) {
    // LoadFile gives 0 on failure. The assertion then leaves only this helper, not the test that
    // called it.
    ASSERT_NE(m_view->LoadFile(path.c_str()), 0) << path;
    m_view->Relayout();
  }
  // Moves carry no button flag even in the middle of a drag, so the view has to remember the
  // button-down itself. MAKELPARAM packs each coordinate into 16 bits, so one such as -2000 comes
  // out right only if it is read back as signed.
  void Mouse(UINT message, int x, int y) { m_view->SendMessage(message, message == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y)); }

  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  CWindow m_parent;
  std::unique_ptr<CPictureViewWnd> m_view;
};

TEST_F(PictureViewTest, ASmallPictureShowsAtItsOwnSizeCentredWithItsShadowOnTheBackground) {
  const QColor red(220, 30, 30);
  const std::int32_t id = m_library.Add("small.jpg", 400, 300, red);
  Show(*m_library.Get()->GetMediaPath(id));
  EXPECT_EQ(m_view->GetMediaId(), id);
  const RECT d = m_view->GetDisplayRect();
  // Centred in the client: (1000 - 400) / 2 = 300 from the left and (600 - 300) / 2 = 150 from the
  // top.
  EXPECT_EQ(d.left, 300);
  EXPECT_EQ(d.top, 150);
  EXPECT_EQ(d.right, 700);
  EXPECT_EQ(d.bottom, 450);
  const PictureToolState state = m_view->GetToolState();
  // The picture is smaller than the client, so fitting already shows it at actual size: neither
  // tool would change anything, and both are off.
  EXPECT_FALSE(state.actualSize);
  EXPECT_FALSE(state.fit);
  EXPECT_TRUE(state.rotateLeft);

  const QImage shown = Grab(*m_view);
  const QColor background(236, 239, 244);
  EXPECT_EQ(shown.pixelColor(5, 5), background);
  EXPECT_EQ(shown.pixelColor(995, 595), background);
  EXPECT_EQ(shown.pixelColor(299, 300), background);  // left of the picture: no shadow
  EXPECT_TRUE(Near(shown.pixelColor(500, 300), red, 12));
  EXPECT_TRUE(Near(shown.pixelColor(301, 151), red, 12));
  // The shadow right of and below the picture: dark next to it, lighter
  // outwards, the background beyond six pixels.
  const QColor inner = shown.pixelColor(700, 300);
  const QColor outer = shown.pixelColor(705, 300);
  EXPECT_LT(inner.red(), 130) << inner.name().toStdString();
  EXPECT_GT(outer.red(), inner.red());
  // The right edge of the rectangle is exclusive: column 699 is the picture's last, the shadow
  // takes 700 to 705, and 706 is background again. Below the picture the same holds for rows 450
  // to 455 and 456.
  EXPECT_EQ(shown.pixelColor(706, 300), background);
  EXPECT_LT(shown.pixelColor(500, 450).red(), 130);
  EXPECT_EQ(shown.pixelColor(500, 456), background);

  m_view->Clear();
  EXPECT_FALSE(m_view->HasPicture());
  EXPECT_EQ(Grab(*m_view).pixelColor(500, 300), background);
}

TEST_F(PictureViewTest, ALargePictureFitsAndZoomsThroughTheLevels) {
  const std::int32_t id = m_library.Add("large.jpg", 4000, 3000, QColor(30, 200, 40));
  Show(*m_library.Get()->GetMediaPath(id));
  // The height decides the fit: 600 / 3000 = 1/5 is less than 1000 / 4000 = 1/4, which gives 800 x
  // 600 and leaves 100 columns on each side.
  EXPECT_EQ(m_view->GetDisplayRect().left, 100);
  EXPECT_EQ(m_view->GetDisplayRect().right, 900);
  EXPECT_TRUE(m_view->GetToolState().actualSize);

  // From a fitted picture the step goes to the first level that is not smaller than what is shown.
  // Level 0 is 500 x 375, less than 800 x 600, so level 1 with 1000 x 750 is taken.
  m_view->Zoom(true);
  EXPECT_FALSE(m_view->IsFitMode());
  EXPECT_EQ(m_view->GetZoomLevel(), 1);
  EXPECT_EQ(m_view->GetDisplayRect().right - m_view->GetDisplayRect().left, 1000);
  EXPECT_EQ(m_view->GetDisplayRect().bottom - m_view->GetDisplayRect().top, 750);
  m_view->SetFitMode(true);
  // Fitted again at 800 x 600, a step out goes to the 500 x 375 of level 0. The second step finds
  // nothing smaller and stays there.
  m_view->Zoom(false);
  EXPECT_EQ(m_view->GetZoomLevel(), 0);
  EXPECT_EQ(m_view->GetDisplayRect().right - m_view->GetDisplayRect().left, 500);
  m_view->Zoom(false);
  EXPECT_EQ(m_view->GetZoomLevel(), 0);
  // Ten steps lead from level 0 to level 10; the two spare ones check that the top level holds.
  for (int i = 0; i < 12; ++i) m_view->Zoom(true);
  EXPECT_EQ(m_view->GetZoomLevel(), 10);
  EXPECT_FALSE(m_view->GetToolState().zoomIn);
  // Leaving the fit mode means actual size, not the zoom level in use before, which was 10.
  m_view->SetFitMode(false);
  EXPECT_EQ(m_view->GetZoomLevel(), kPictureActualSizeLevel);
  EXPECT_FALSE(m_view->GetToolState().actualSize);
  EXPECT_TRUE(m_view->GetToolState().fit);

  // Resizing keeps the fitted picture fitted.
  m_view->SetFitMode(true);
  // Now the width decides: 500 / 4000 = 1/8 gives 500 x 375, and (600 - 375) / 2 = 112.5 is cut to
  // 112.
  m_view->MoveWindow(0, 0, 500, 600, TRUE);
  EXPECT_EQ(m_view->GetDisplayRect().left, 0);
  EXPECT_EQ(m_view->GetDisplayRect().right, 500);
  EXPECT_EQ(m_view->GetDisplayRect().top, 112);
}

TEST_F(PictureViewTest, AZoomedPictureShowsTheRightPartOfItself) {
  // Four quadrants of 160 x 120 at 400 %: 1280 x 960 around the middle of
  // 1000 x 600, so the window shows the middle of the picture.
  corvala::testing::CExifJpegSpec spec;
  spec.quadrants = true;
  const std::string path = m_library.MediaPath("quad.jpg");
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
  Show(path);
  // The small picture is fitted at actual size, level 6, so the first step already gives level 7
  // and the fourth level 10. The remaining steps change nothing.
  for (int i = 0; i < 10; ++i) m_view->Zoom(true);
  ASSERT_EQ(m_view->GetZoomLevel(), 10);
  EXPECT_EQ(m_view->GetDisplayRect().left, -140);
  EXPECT_EQ(m_view->GetDisplayRect().top, -180);
  const QImage shown = Grab(*m_view);
  const auto quadrant = [](int i) {
    const auto& q = corvala::testing::kQuadrantColours[i];
    return QColor(q.r, q.g, q.b);
  };
  // A client point maps back through the offset and the factor 4: x = 100 is picture column (100 +
  // 140) / 4 = 60 and y = 500 is row (500 + 180) / 4 = 170. Each probe thus lies well inside one
  // quadrant, away from the splits at column 160 and row 120.
  const POINT probes[4] = {{100, 100}, {900, 100}, {100, 500}, {900, 500}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Near(shown.pixelColor(probes[i].x, probes[i].y), quadrant(i), 16)) << i;
  }
  // Just beside the middle lines the sides change exactly where the
  // stretched picture's would (picture column 160 at client 500).
  EXPECT_TRUE(Near(shown.pixelColor(490, 100), quadrant(0), 16));
  // Ten client pixels are 2.5 picture columns, so these two probes fall at columns 157.5 and
  // 162.5. A drawing offset of a few picture columns would show here, though the probes further
  // out would miss it.
  EXPECT_TRUE(Near(shown.pixelColor(510, 100), quadrant(1), 16));
}

TEST_F(PictureViewTest, DraggingAWidePictureMovesItSidewaysOnlyWithTheHandCursors) {
  // 2000 x 500 at actual size in 1000 x 600: wider, not taller.
  const std::int32_t id = m_library.Add("wide.jpg", 2000, 500, QColor(30, 40, 220));
  Show(*m_library.Get()->GetMediaPath(id));
  // Fitted, the picture would be 1000 x 250 and leave nothing to drag. At actual size it overhangs
  // by 500 columns on each side.
  m_view->SetFitMode(false);
  const RECT start = m_view->GetDisplayRect();
  EXPECT_EQ(start.left, -500);
  EXPECT_EQ(start.top, 50);
  Mouse(WM_MOUSEMOVE, 500, 300);
  EXPECT_EQ(m_view->GetWidget()->cursor().shape(), Qt::OpenHandCursor);
  Mouse(WM_LBUTTONDOWN, 500, 300);
  EXPECT_TRUE(m_view->IsDragging());
  // The pointer goes 100 to the right and 100 down, but only x follows: the 500 rows fit into the
  // 600 of the client, so the top stays at 50.
  Mouse(WM_MOUSEMOVE, 600, 400);
  EXPECT_EQ(m_view->GetDisplayRect().left, -400);
  EXPECT_EQ(m_view->GetDisplayRect().top, 50);
  EXPECT_EQ(m_view->GetWidget()->cursor().shape(), Qt::ClosedHandCursor);
  Mouse(WM_MOUSEMOVE, 2000, 0);  // far right: stops with no gap on the left
  EXPECT_EQ(m_view->GetDisplayRect().left, 0);
  // With 2000 columns in a client of 1000 the left edge can lie anywhere from -1000 to 0. Both far
  // moves ask for more than that and are held at the ends of the range.
  Mouse(WM_MOUSEMOVE, -2000, 0);  // far left: no gap on the right
  EXPECT_EQ(m_view->GetDisplayRect().right, 1000);
  Mouse(WM_LBUTTONUP, -2000, 0);
  EXPECT_FALSE(m_view->IsDragging());
  const QImage shown = Grab(*m_view);
  EXPECT_TRUE(Near(shown.pixelColor(0, 300), QColor(30, 40, 220), 12));
  EXPECT_TRUE(Near(shown.pixelColor(999, 300), QColor(30, 40, 220), 12));
}

TEST_F(PictureViewTest, AnUndecodableFileKeepsThePreviousPictureAndKeysReachTheStrip) {
  const std::int32_t id = m_library.Add("keep.jpg", 400, 300, QColor(220, 30, 30));
  Show(*m_library.Get()->GetMediaPath(id));
  const std::string broken = m_library.MediaPath("broken.jpg");
  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // LoadFile reads the file.
  std::ofstream(broken) << "not a picture";
  EXPECT_EQ(m_view->LoadFile(broken.c_str()), 0);
  EXPECT_EQ(m_view->GetPath(), *m_library.Get()->GetMediaPath(id));
  EXPECT_EQ(m_view->GetMediaId(), id);
  EXPECT_TRUE(m_view->HasPicture());

  // Page keys, arrows and Delete go to the key target.
  struct KeyWindow : CWindow {
    std::vector<UINT> keys;
    void OnKeyDown(UINT vk, UINT, UINT) override { keys.push_back(vk); }
  } target;
  ASSERT_TRUE(target.Create(&m_parent, WS_CHILD, RECT{0, 0, 10, 10}));
  m_view->SetKeyTarget(&target);
  // Space comes last and is missing from the expected list, which shows that the view passes on
  // chosen keys and not whatever it receives.
  for (UINT vk : {VK_PRIOR, VK_NEXT, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_DELETE, VK_SPACE}) {
    m_view->SendMessage(WM_KEYDOWN, vk, 0);
  }
  EXPECT_EQ(target.keys, (std::vector<UINT>{VK_PRIOR, VK_NEXT, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_DELETE}));
}

TEST_F(PictureViewTest, ALargePictureIsDecodedOnlyAsFarAsTheFittedViewNeedsUntilAZoom) {
  // 4000 x 3000 in a 1000 x 600 view: fitted to 800 x 600, the DCT scale
  // of 1/4 (1000 x 750) is the smallest that covers it.
  corvala::testing::CExifJpegSpec spec;
  spec.width = 4000;
  spec.height = 3000;
  spec.quadrants = true;
  const std::string path = m_library.MediaPath("large/quad.jpg");
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
  Show(path);
  ASSERT_TRUE(m_view->HasPicture());
  EXPECT_EQ(m_view->GetImage()->GetWidth(), 1000);
  EXPECT_EQ(m_view->GetImage()->GetHeight(), 750);
  // The picture's size stays that of the file although the decoded image is only 1000 wide. Layout
  // and zoom levels have to count in the full size, or the picture would shrink with the reduced
  // decode.
  EXPECT_EQ(m_view->GetPictureWidth(), 4000);
  const RECT fitted = m_view->GetDisplayRect();
  EXPECT_EQ(fitted.right - fitted.left, 800);
  EXPECT_EQ(fitted.bottom - fitted.top, 600);
  const QImage shown = Grab(*m_view);
  const auto& topLeft = corvala::testing::kQuadrantColours[0];
  EXPECT_TRUE(Near(shown.pixelColor(fitted.left + 100, fitted.top + 100), QColor(topLeft.r, topLeft.g, topLeft.b), 24));

  // Turned on screen only (not in the library), then actual size: the whole
  // picture is decoded and turned the same way.
  m_view->Rotate(false);
  EXPECT_EQ(m_view->GetPictureWidth(), 3000);
  // The 1000 x 750 decode has too few pixels for actual size, so the file is read again. The turn
  // was never written to that file, so it has to be applied anew to the fresh pixels.
  m_view->SetFitMode(false);
  ASSERT_EQ(m_view->GetImage()->GetWidth(), 3000);
  ASSERT_EQ(m_view->GetImage()->GetHeight(), 4000);
  CBaseImage* whole = const_cast<CBaseImage*>(m_view->GetImage());
  const std::array<int, 4> seen = corvala::testing::SeenQuadrants(*whole, corvala::testing::WholeImage(*whole));
  // A right turn brings the bottom-left quadrant to the top-left.
  EXPECT_EQ(seen, (std::array<int, 4>{2, 0, 3, 1}));
}

// The stored quadrant seen at the centre of each quarter of the area of a
// grabbed window; -1 where no quadrant's colour is near.
std::array<int, 4> SeenQuadrants(const QImage& shown, const RECT& area) {
  // Quarters are numbered 0 and 1 along the top, 2 and 3 along the bottom. For an area of 240 x
  // 320 the samples lie at (60, 80), (180, 80), (60, 240) and (180, 240) from its corner, far from
  // the edges where JPEG and scaling blend the colours.
  std::array<int, 4> seen{-1, -1, -1, -1};
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  for (int q = 0; q < 4; ++q) {
    const QColor at = shown.pixelColor(area.left + (q % 2 == 0 ? w / 4 : w * 3 / 4), area.top + (q < 2 ? h / 4 : h * 3 / 4));
    for (int c = 0; c < 4; ++c) {
      const auto& colour = corvala::testing::kQuadrantColours[c];
      if (Near(at, QColor(colour.r, colour.g, colour.b), 32)) seen[q] = c;
    }
  }
  return seen;
}

// The stored quadrant shown top-left, top-right, bottom-left and
// bottom-right for each Exif Orientation.
constexpr std::array<std::array<int, 4>, 9> kShownQuadrants = {{{}, {0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                                                                  {0, 2, 1, 3}, {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}}};

TEST_F(PictureViewTest, EveryExifOrientationShowsUprightAsItsThumbnailDoes) {
  // Exif orientations run from 1 to 8, so the empty entry 0 of the table is there only to let the
  // value serve as the index.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    corvala::testing::CExifJpegSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.quadrants = true;
    spec.orientation = orientation;
    const std::string path = m_library.MediaPath("oriented/o" + std::to_string(orientation) + ".jpg");
    ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
    Show(path);
    // Orientations 5 to 8 include a quarter turn, so a stored 320 x 240 shows as 240 x 320. 1 to 4
    // only mirror or turn by half and keep the sides.
    const bool swap = orientation >= 5;
    EXPECT_EQ(m_view->GetPictureWidth(), swap ? 240 : 320);
    EXPECT_EQ(m_view->GetPictureHeight(), swap ? 320 : 240);
    const RECT shown = m_view->GetDisplayRect();
    EXPECT_EQ(shown.right - shown.left, swap ? 240 : 320);
    EXPECT_EQ(SeenQuadrants(Grab(*m_view), shown), kShownQuadrants[orientation]);
  }

  // A large turned picture: the reduced decode of the fitted view and the
  // whole one of the actual size, both upright.
  corvala::testing::CExifJpegSpec spec;
  spec.width = 4000;
  spec.height = 3000;
  spec.quadrants = true;
  spec.orientation = 6;
  const std::string path = m_library.MediaPath("oriented/large6.jpg");
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
  Show(path);
  EXPECT_EQ(m_view->GetPictureWidth(), 3000);
  EXPECT_EQ(m_view->GetPictureHeight(), 4000);
  // Upright, 3000 x 4000 fits as 450 x 600. A decode at 1/8 would give only 375 x 500, so 1/4 is
  // used: 1000 x 750 as stored, 750 x 1000 once turned.
  EXPECT_EQ(m_view->GetImage()->GetWidth(), 750);
  EXPECT_EQ(m_view->GetImage()->GetHeight(), 1000);
  const RECT fitted = m_view->GetDisplayRect();
  EXPECT_EQ(fitted.right - fitted.left, 450);
  EXPECT_EQ(fitted.bottom - fitted.top, 600);
  EXPECT_EQ(SeenQuadrants(Grab(*m_view), fitted), kShownQuadrants[6]);
  m_view->SetFitMode(false);
  ASSERT_EQ(m_view->GetImage()->GetWidth(), 3000);
  ASSERT_EQ(m_view->GetImage()->GetHeight(), 4000);
  CBaseImage* whole = const_cast<CBaseImage*>(m_view->GetImage());
  EXPECT_EQ(corvala::testing::SeenQuadrants(*whole, corvala::testing::WholeImage(*whole)), kShownQuadrants[6]);
}

TEST_F(PictureViewTest, TurningALibraryPictureRewritesItKeepingItsMetadataAndRebuildsItsThumbnail) {
  corvala::testing::CExifJpegSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.quadrants = true;
  const std::string path = m_library.MediaPath("turn/quad.jpg");
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
  const std::int32_t id = m_library.AddFile(path, 320, 240);
  const std::set<std::string> tagsBefore = ExifTagNames(path);
  // Without this check, an exiftool that fails both times would give two empty sets, and the
  // comparison after the turn would pass without having compared anything.
  ASSERT_FALSE(tagsBefore.empty());
  Show(path);
  m_view->Rotate(true);  // to the left
  EXPECT_EQ(m_view->GetImage()->GetWidth(), 240);
  EXPECT_TRUE(m_host.Logged("cell " + std::to_string(id)));
  // The file: turned, the top-right quadrant now at the top-left.
  std::unique_ptr<CBaseImage> file = LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetWidth(), 240);
  EXPECT_EQ(file->GetHeight(), 320);
  QImage turned(QString::fromStdString(path));
  const auto& topRight = corvala::testing::kQuadrantColours[1];
  // After the turn each quadrant is 120 x 160, so (40, 40) lies well inside the top-left one.
  EXPECT_TRUE(Near(turned.pixelColor(40, 40), QColor(topRight.r, topRight.g, topRight.b), 16));
  EXPECT_EQ(ExifTagNames(path), tagsBefore);
  // The thumbnail is the turned one.
  std::unique_ptr<CBaseImage> thumbnail = m_library.Get()->GetThumbnailImage(id);
  ASSERT_TRUE(thumbnail);
  // The turned picture is 240 x 320, so its thumbnail must be taller than wide. One left over from
  // before the turn would be wider than tall.
  EXPECT_LT(thumbnail->GetWidth(), thumbnail->GetHeight());
}

TEST_F(PictureViewTest, APictureOutsideTheLibraryOrInAReadOnlyFolderTurnsOnScreenOnly) {
  const std::string outside = m_library.MediaPath("outside.jpg");
  // The file lies in the media folder but is not added to the library: being in the folder alone
  // must not be enough for the view to rewrite it.
  ASSERT_TRUE(viewer_test::WriteSolidJpeg(outside, 320, 240, QColor(30, 200, 40)));
  const std::string locked = m_library.MediaPath("locked/inside.jpg");
  const std::int32_t lockedId = m_library.Add("locked/inside.jpg", 320, 240, QColor(30, 200, 40));
  ASSERT_GE(lockedId, 0);
  // Read and search permission without write: the file can still be opened and shown, but no file
  // can be created, renamed or deleted in the folder. The superuser is not held back by this.
  fs::permissions(fs::path(locked).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  for (const std::string& path : {outside, locked}) {
    const std::string before = ReadBytes(path);
    Show(path);
    {
      // The inner block ends the limit right after the turn, so that it does not reach later
      // writes such as the GIF saved below.
      corvala::testing::FileSizeLimit limit(512);
      m_view->Rotate(false);
    }
    EXPECT_EQ(m_view->GetImage()->GetWidth(), 240) << path;
    // The turn shows on screen as a width of 240, while the file stays the same byte for byte; a
    // half-written file would fail here too.
    EXPECT_EQ(ReadBytes(path), before) << path;
  }
  // Deleting the folder's contents needs write permission, so it is given back before the test
  // ends.
  fs::permissions(fs::path(locked).parent_path(), fs::perms::owner_all);
  // The host hears of a changed cell only when the file itself was rewritten, as in the test
  // before this one.
  EXPECT_FALSE(m_host.Logged("cell " + std::to_string(lockedId)));

  // A GIF offers no rotation.
  const std::string gif = m_library.MediaPath("still.gif");
  const RgbChannels red{220, 30, 30};
  std::unique_ptr<CImageBuffer> still = CImageBufferFilled(64, 48, 24, &red);
  ASSERT_TRUE(SaveImageFile(gif.c_str(), *still, 0));
  Show(gif);
  EXPECT_FALSE(m_view->GetToolState().rotateLeft);
  EXPECT_FALSE(m_view->GetToolState().rotateRight);
}

}  // namespace
