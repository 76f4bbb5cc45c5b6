// The editor's canvas as a window over real picture files: what it paints,
// previews and commits, the crop selection with the mouse, crops, resizes,
// red-eye repairs with their undo rules, turns and bad input.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/pixels/image_blend.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_copy.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "viewers/editor/crop_geometry.h"
#include "viewers/editor/crop_tracker.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/editor/image_edit_view.h"
#include "viewers/editor/tests/editor_test_support.h"
#include "viewers/picture/tests/viewer_test_support.h"

namespace {

using editor_test::PixelAt;
using editor_test::SamePixels;
using editor_test::SolidImage;
using editor_test::VariedImage;
using viewer_test::Grab;
using viewer_test::Near;

// A skin-coloured face with two red pupils (radius 6) at (120, 100) and
// (280, 100).
std::unique_ptr<CImageBuffer> FaceWithRedEyes() {
  auto image = SolidImage(400, 300, 205, 160, 135);
  BYTE* bits = image->GetBits();
  for (const POINT eye : {POINT{120, 100}, POINT{280, 100}}) {
    for (int y = -6; y <= 6; ++y) {
      for (int x = -6; x <= 6; ++x) {
        // 36 is the radius 6 squared, which makes each pupil a disc. The bytes below are blue,
        // green and red, and the fourth keeps the 255 that SolidImage gave it.
        if (x * x + y * y > 36) continue;
        BYTE* p = bits + (eye.y + y) * image->GetPitch() + (eye.x + x) * 4;
        p[0] = 30;
        p[1] = 25;
        p[2] = 225;
      }
    }
  }
  return image;
}

// Each test drives a real view inside a plain parent window, mostly through window messages, and
// reads the results from the view's images or from a grabbed picture. Message boxes are caught and
// recorded, so a test can check their text or that none appeared.
class ImageEditViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers at once with OK, so no box waits for a user. The handler captures this fixture,
    // which is why TearDown must put the previous one back before the fixture goes away.
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      m_boxes.push_back(text);
      return IDOK;
    });
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 600}));
    MakeView(800, 600);
  }
  void TearDown() override {
    // The view is a child of m_parent, so it goes first, while the parent window still exists.
    m_view.reset();
    SetMessageBoxHandler(m_previousBox);
  }

  // Replaces the current view by a fresh one of another client size, with no picture; Open must
  // follow.
  void MakeView(int width, int height) {
    m_view = std::make_unique<CImageEditView>();
    ASSERT_TRUE(m_view->Create(&m_parent, RECT{0, 0, width, height}));
  }
  // Opens the picture as the page does.
  void Open(CBaseImage& picture, const std::string& name = "picture.png") {
    // The extension picks the file format. Tests that compare pixels need a lossless one, PNG or
    // BMP, because the view reads its working picture back from this file.
    m_file = editor_test::WritePicture(picture, name);
    m_view->SetPath(m_file.c_str());
    m_view->RebuildDisplay();
  }
  void Mouse(UINT message, int x, int y) {
    // Coordinates are those of the view's client area. The button counts as held during presses
    // and moves, and no longer in the release message.
    m_view->SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
  void Drag(POINT from, POINT to) {
    Mouse(WM_LBUTTONDOWN, from.x, from.y);
    // The stop halfway makes the selection follow more than one move, as with a real mouse.
    Mouse(WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2);
    Mouse(WM_MOUSEMOVE, to.x, to.y);
    Mouse(WM_LBUTTONUP, to.x, to.y);
  }
  // A copy, so that it can be compared with the working picture after later operations have
  // changed or replaced that one.
  std::unique_ptr<CBaseImage> Working() { return CloneImage(m_view->GetWorkingImage()); }

  CWindow m_parent;
  std::unique_ptr<CImageEditView> m_view;
  std::string m_file;
  // The texts of the boxes shown so far, in order; a test that expects another box clears the list
  // first.
  std::vector<std::string> m_boxes;
  MessageBoxHandler m_previousBox;
};

TEST_F(ImageEditViewTest, PaintsThePictureCentredInItsFrameOnTheBackgroundAndTheSizeOnlyInTheResizeTool) {
  auto white = SolidImage(400, 300, 255, 255, 255);
  Open(*white);
  // The 400 x 300 picture fits into 800 x 600 and keeps its size: (800 - 400) / 2 = 200 and (600 -
  // 300) / 2 = 150.
  const RECT shown = m_view->GetShownRect();
  EXPECT_EQ(shown.left, 200);
  EXPECT_EQ(shown.top, 150);
  EXPECT_EQ(shown.right, 600);
  EXPECT_EQ(shown.bottom, 450);

  QImage shot = Grab(*m_view);
  const QColor background(236, 240, 244);
  EXPECT_TRUE(Near(shot.pixelColor(5, 5), background, 1));
  EXPECT_TRUE(Near(shot.pixelColor(199, 300), background, 1));  // left: no frame
  EXPECT_TRUE(Near(shot.pixelColor(400, 300), QColor(255, 255, 255), 0));
  // The frame lies only outside the right and bottom edges. It starts at column 600, the first one
  // past the picture, is lighter at 605, and has ended at 606; below the picture, row 456 is
  // background again.
  EXPECT_LT(shot.pixelColor(600, 300).red(), 100);  // the frame starts dark
  EXPECT_GT(shot.pixelColor(605, 300).red(), shot.pixelColor(600, 300).red());
  EXPECT_TRUE(Near(shot.pixelColor(606, 300), background, 1));
  EXPECT_TRUE(Near(shot.pixelColor(400, 456), background, 1));

  // Counts dark pixels in the lower left 100 x 10 pixels of the shown picture. The pictures used
  // here are pure white, so anything dark there was drawn over them.
  const auto darkInSizeBox = [this]() {
    const QImage image = Grab(*m_view);
    const RECT s = m_view->GetShownRect();
    int dark = 0;
    for (int y = s.bottom - 10; y < s.bottom; ++y) {
      for (int x = s.left; x < s.left + 100; ++x) dark += image.pixelColor(x, y).red() < 128 ? 1 : 0;
    }
    return dark;
  };
  EXPECT_EQ(darkInSizeBox(), 0);
  m_view->SetToolCode(kEditResize);
  m_view->Invalidate(FALSE);
  EXPECT_GT(darkInSizeBox(), 10);

  // A picture shown 150 pixels wide or 60 high has no room for it.
  for (const SIZE size : {SIZE{150, 300}, SIZE{400, 60}}) {
    auto small = SolidImage(size.cx, size.cy, 255, 255, 255);
    Open(*small, "small.png");
    m_view->Invalidate(FALSE);
    EXPECT_EQ(darkInSizeBox(), 0) << size.cx << " x " << size.cy;
  }
}

TEST_F(ImageEditViewTest, ZeroValuesCommitNothingAndRebuildNothing) {
  auto picture = VariedImage(640, 480);
  Open(*picture);
  CImageBuffer* display = m_view->GetDisplayImage();
  ASSERT_NE(display, nullptr);
  auto before = CloneImage(display);
  for (const int operation : {kEditBrightness, kEditSaturation, kEditBlurSharpen}) {
    EXPECT_EQ(m_view->ApplyTool(operation, 0, 0), 1);
    // The same pointer shows that the display image was not even rebuilt; the pixel comparison
    // after the loop shows that it was not changed in place either.
    EXPECT_EQ(m_view->GetDisplayImage(), display) << operation;
    EXPECT_EQ(m_view->GetPreviewImage(), nullptr);
  }
  EXPECT_TRUE(SamePixels(*m_view->GetDisplayImage(), *before));
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *picture));
}

TEST_F(ImageEditViewTest, PreviewsUseTheDisplayImageOrTheFullPictureAndCommitsChangeTheWorkingPicture) {
  auto picture = VariedImage(1000, 750);
  Open(*picture);
  CImageBuffer* display = m_view->GetDisplayImage();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->GetWidth(), 800);

  m_view->PreviewOperation(kEditBrightness, 128, -40);
  ASSERT_NE(m_view->GetPreviewImage(), nullptr);
  // This preview is computed from the already shrunk display image, not from the 1000 x 750
  // picture, so the expected result starts from the display image too.
  auto expected = NewEditResult(*display, kEditBrightness, 128, -40);
  EXPECT_TRUE(SamePixels(*m_view->GetPreviewImage(), *expected));
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *picture));

  // Blur, oil paint and emboss run on the full picture, then shrink.
  for (const int operation : {kEditBlurSharpen, kEditEmboss}) {
    m_view->PreviewOperation(operation, -70, 0);
    // The order matters: filtering and then shrinking gives other pixels than filtering the shrunk
    // image. The value -70 means two five-tap passes for the blur; emboss takes no slider value.
    auto full = NewEditResult(*picture, operation, -70, 0);
    RECT shown{};
    auto shrunk = ShrinkForDisplay(*full, 800, 600, &shown);
    ASSERT_NE(m_view->GetPreviewImage(), nullptr);
    EXPECT_TRUE(SamePixels(*m_view->GetPreviewImage(), *shrunk)) << operation;
  }
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *picture));

  EXPECT_EQ(m_view->ApplyTool(kEditNegative, 0, 0), 1);
  EXPECT_EQ(m_view->GetPreviewImage(), nullptr);
  auto negative = NewEditResult(*picture, kEditNegative, 0, 0);
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *negative));
  RECT shown{};
  // A commit must also rebuild the display image from the new working picture, or the canvas would
  // go on showing the old one.
  auto negativeShown = ShrinkForDisplay(*negative, 800, 600, &shown);
  EXPECT_TRUE(SamePixels(*m_view->GetDisplayImage(), *negativeShown));

  // Reset drops every unsaved edit: the file again.
  m_view->DiscardPreview(true);
  // The working picture is dropped, not restored at once; EnsureWorkingImage then loads it again
  // from the file.
  EXPECT_EQ(m_view->GetWorkingImage(), nullptr);
  ASSERT_TRUE(m_view->EnsureWorkingImage());
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *picture));
}

TEST_F(ImageEditViewTest, TheCropSelectionStartsOnTheCentralHalfShadesOutsideAndGoesWithAClick) {
  auto picture = VariedImage(400, 300);
  Open(*picture);
  m_view->SetSelectionMode(0, 0, 0, 0);
  ASSERT_NE(m_view->GetTracker(), nullptr);
  EXPECT_EQ(m_view->GetTracker()->GetStyle(), 18);
  // The picture is shown at (200, 150) to (600, 450), so the quarter points are (600 + 3 x 200) /
  // 4 = 300 and (450 + 3 x 150) / 4 = 225.
  const RECT sel = m_view->GetTracker()->m_rect;
  EXPECT_EQ(sel.left, 300);
  EXPECT_EQ(sel.top, 225);
  EXPECT_EQ(sel.right, 500);
  EXPECT_EQ(sel.bottom, 375);

  // Outside: grey 128 blended at 180/256; inside: the picture.
  CImageBuffer* preview = m_view->GetPreviewImage();
  ASSERT_NE(preview, nullptr);
  // Works out the dimming for each colour byte: 0 becomes 0 + (180 x 128 >> 8) = 90, and 255
  // becomes 255 - 90 = 165, because the shift rounds the negative product down.
  const auto blend = [](std::uint32_t p) {
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      const int c = static_cast<int>((p >> shift) & 0xFF);
      out |= static_cast<std::uint32_t>(c + ((180 * (128 - c)) >> 8)) << shift;
    }
    return out;
  };
  // Preview coordinates start at the picture's corner, not the window's, so the selection covers
  // columns 100 to 299 and rows 75 to 224. The four points lie on both sides of its left edge and
  // on its first and last pixel.
  EXPECT_EQ(PixelAt(*preview, 10, 10), blend(PixelAt(*picture, 10, 10)));
  EXPECT_EQ(PixelAt(*preview, 99, 200), blend(PixelAt(*picture, 99, 200)));
  EXPECT_EQ(PixelAt(*preview, 100, 75), PixelAt(*picture, 100, 75));
  EXPECT_EQ(PixelAt(*preview, 299, 224), PixelAt(*picture, 299, 224));

  // The locked 4:3 selection keeps the area; 10:8 on the same picture.
  m_view->SetSelectionMode(1, 4, 3, 0);
  RECT r = m_view->GetTracker()->m_rect;
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 150);

  // Moving the selection past the edge stops at the edge.
  Mouse(WM_LBUTTONDOWN, 400, 300);
  Mouse(WM_MOUSEMOVE, 900, 300);
  Mouse(WM_LBUTTONUP, 900, 300);
  r = m_view->GetTracker()->m_rect;
  EXPECT_EQ(r.right, 600);
  EXPECT_EQ(r.right - r.left, 200);

  // A click outside without a drag removes the selection and the dimming.
  Mouse(WM_LBUTTONDOWN, 220, 160);
  Mouse(WM_LBUTTONUP, 220, 160);
  EXPECT_TRUE(IsRectEmptyArea(m_view->GetTracker()->m_rect));
  EXPECT_TRUE(SamePixels(*m_view->GetPreviewImage(), *m_view->GetDisplayImage()));
  // A crop without a selection does nothing.
  EXPECT_EQ(m_view->ApplyTool(kEditCrop, 0, 0), 1);
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *picture));

  // A locked rubber band grows from the anchor.
  Drag(POINT{250, 200}, POINT{350, 400});
  r = m_view->GetTracker()->m_rect;
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right, 350);
  EXPECT_EQ(r.bottom, 275);

  // A free corner drag may pass the opposite corner; the end is normalised.
  m_view->SetSelectionMode(0, 0, 0, 0);
  r = m_view->GetTracker()->m_rect;
  // The press two pixels outside the corner still grabs its handle. The opposite corner stays
  // fixed, and once the drag has passed it, it becomes the top left one of the ordered rectangle.
  Drag(POINT{r.left - 2, r.top - 2}, POINT{r.right + 20, r.bottom + 10});
  const RECT flipped = m_view->GetTracker()->m_rect;
  EXPECT_EQ(flipped.left, r.right);
  EXPECT_EQ(flipped.top, r.bottom);
  EXPECT_EQ(flipped.right, r.right + 20);
  EXPECT_EQ(flipped.bottom, r.bottom + 10);
}

TEST_F(ImageEditViewTest, CropTakesTheSelectionScaledOntoTheWorkingPicture) {
  // The first pair scales by exactly 1.25; the others give fractional scales, where a different
  // rounding would shift the crop by a pixel.
  struct Case {
    int cw, ch, pw, ph;
  } cases[] = {{800, 600, 1000, 750}, {801, 603, 1999, 1001}, {333, 257, 1000, 1333}, {517, 389, 3001, 2001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cw) + "x" + std::to_string(c.ch) + " " + std::to_string(c.pw));
    MakeView(c.cw, c.ch);
    auto picture = VariedImage(c.pw, c.ph, static_cast<std::uint32_t>(c.cw));
    Open(*picture, "crop.bmp");
    const RECT shown = m_view->GetShownRect();
    m_view->SetSelectionMode(0, 0, 0, 0);
    // The whole shown picture too, whose bottom edge may map past the
    // picture's last row.
    for (const bool whole : {false, true}) {
      // The previous crop replaced the working picture, so it is loaded again from the file before
      // the next one; otherwise the expected part, cut from the original, would not match.
      m_view->DiscardPreview(true);
      ASSERT_TRUE(m_view->EnsureWorkingImage());
      m_view->SetSelectionMode(0, 0, 0, 0);
      if (whole) m_view->ShadeSelection(shown, false);
      const RECT sel = m_view->GetTracker()->m_rect;
      const double s = static_cast<double>(c.pw) / (shown.right - shown.left);
      // One ratio, taken from the widths, serves both directions, and fractions are dropped. In
      // the first case the selected rows 150 to 450 become 187 to 562 (from 187.5 and 562.5).
      const auto edge = [s](LONG v) { return static_cast<int>(v * s); };
      const int x0 = edge(sel.left - shown.left), y0 = edge(sel.top - shown.top);
      // Shown 517 x 345, the 3001 x 2001 picture has its bottom edge mapped to 345 x 3001 / 517 =
      // 2002, one past the height, so it is cut to 2001.
      const int x1 = std::min(edge(sel.right - shown.left), c.pw), y1 = std::min(edge(sel.bottom - shown.top), c.ph);
      auto expected = CropImage(*picture, x0, y0, x1 - x0, y1 - y0);
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(m_view->ApplyTool(kEditCrop, 0, 0), 1);
      EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *expected)) << whole;
      // The old selection means nothing on the cropped picture and must be gone.
      EXPECT_TRUE(IsRectEmptyArea(m_view->GetTracker()->m_rect));
    }
  }
}

TEST_F(ImageEditViewTest, ResizeStretchesToExactlyTheSizeOrRefusesWhenNoImageCanBeMade) {
  auto picture = VariedImage(3000, 4000);
  Open(*picture, "big.bmp");
  EXPECT_EQ(m_view->ApplyTool(kEditResize, 640, 480), 1);
  int w = 0, h = 0;
  ASSERT_TRUE(m_view->GetPictureSize(&w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(m_boxes.empty());
  auto resized = Working();

  // Sizes below 1 do nothing.
  EXPECT_EQ(m_view->ApplyTool(kEditResize, 0, 480), 1);
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *resized));

  for (const bool noPixels : {true, false}) {
    // Stands in for making the target image, so both ways of failing can be tested without using
    // up memory: no image at all, and an image without pixels.
    m_view->SetImageMaker([noPixels](int, int, int) -> std::unique_ptr<CImageBuffer> {
      if (!noPixels) return nullptr;
      return std::make_unique<CImageBuffer>(0, 0, 32);
    });
    // Here 0 reports the failure, while the size below 1 above returned 1 without a box. The
    // working picture must survive the failed attempt.
    EXPECT_EQ(m_view->ApplyTool(kEditResize, 800, 600), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Image size is too big!");
    m_boxes.clear();
    EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *resized));
  }
}

TEST_F(ImageEditViewTest, RedEyeRepairsArePendingUntilApplyAndUndoneByAnotherToolResetOrATurn) {
  auto face = FaceWithRedEyes();
  // 400 x 300 shown at its own size at (200, 150).
  Open(*face, "face.png");
  // An earlier committed edit stays through every undo of the repairs.
  ASSERT_EQ(m_view->ApplyTool(kEditBrightness, 10, 0), 1);
  // The state that undoing must return to. It differs from the file, so a return to the file
  // itself would be noticed.
  auto edited = Working();
  ASSERT_FALSE(SamePixels(*edited, *face));

  const auto repairBoth = [this]() {
    m_view->SetSelectionMode(0, 0, 0, 1);
    EXPECT_TRUE(IsRectEmptyArea(m_view->GetTracker()->m_rect));
    // Window coordinates: the picture's corner (200, 150) plus a 30 x 30 box around the pupil at
    // (120, 100). Releasing the button repairs what the box holds and empties the selection for
    // the next eye.
    Drag(POINT{200 + 105, 150 + 85}, POINT{200 + 135, 150 + 115});
    auto once = Working();
    Drag(POINT{200 + 265, 150 + 85}, POINT{200 + 295, 150 + 115});
    EXPECT_FALSE(SamePixels(*once, *m_view->GetWorkingImage()));
    EXPECT_TRUE(IsRectEmptyArea(m_view->GetTracker()->m_rect));
  };

  struct Step {
    const char* name;
    void (*act)(CImageEditView&);
    // Whether the repairs are still in the picture after the step.
    bool kept;
  } steps[] = {
      {"Apply", [](CImageEditView& v) { v.ApplyTool(kEditRedEye, 0, 0); }, true},
      {"another tool", [](CImageEditView& v) { v.DiscardPreview(false); v.RemoveTracker(); }, false},
      {"Reset", [](CImageEditView& v) { v.EmptySelection(); v.DiscardPreview(true); }, false},
      {"RotateLeft", [](CImageEditView& v) { v.EmptySelection(); v.Rotate(1); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    repairBoth();
    ASSERT_NE(m_view->GetKeptImage(), nullptr);
    // The kept image is the picture before the first repair. The second repair must not overwrite
    // it, or undoing would bring back only half of the way.
    EXPECT_TRUE(SamePixels(*m_view->GetKeptImage(), *edited));
    auto repaired = Working();
    EXPECT_FALSE(SamePixels(*repaired, *edited));
    step.act(*m_view);
    EXPECT_EQ(m_view->GetKeptImage(), nullptr);
    // While repairs are pending, Reset goes back to the edited picture rather than to the file,
    // and RotateLeft only undoes the repairs: the result still equals the unturned picture.
    EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), step.kept ? *repaired : *edited));
    if (step.kept) {
      // Kept repairs are part of the picture: start again from the edit.
      m_view->SetPath(m_file.c_str());
      // Loading the file again and repeating the same brightness edit reproduces the edited
      // picture pixel for pixel, which the following steps compare against.
      m_view->RebuildDisplay();
      m_view->RemoveTracker();
      ASSERT_EQ(m_view->ApplyTool(kEditBrightness, 10, 0), 1);
    }
  }
}

TEST_F(ImageEditViewTest, TurnsExchangeWidthAndHeight) {
  auto picture = VariedImage(320, 200);
  Open(*picture);
  m_view->Rotate(1);
  auto left = RotateImage90(picture.get(), true);
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *left));
  m_view->Rotate(0);
  // The two directions must cancel out exactly, going from 320 x 200 to 200 x 320 and back, with
  // no pixel lost. The display width then shows that the canvas followed the turns.
  EXPECT_TRUE(SamePixels(*m_view->GetWorkingImage(), *picture));
  EXPECT_EQ(m_view->GetDisplayImage()->GetWidth(), 320);
}

TEST_F(ImageEditViewTest, AnUndecodablePictureLeavesAnEmptyCanvasAndEveryOperationDoesNothing) {
  const std::string path = (corvala::testing::MakeTempDir("editor") / "broken.jpg").string();
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the view opens it.
  std::ofstream(path, std::ios::binary) << "not a picture";
  m_view->SetPath(path.c_str());
  m_view->RebuildDisplay();
  EXPECT_EQ(m_view->GetDisplayImage(), nullptr);
  int w = 0, h = 0;
  EXPECT_FALSE(m_view->GetPictureSize(&w, &h));
  // Two previews, because they take different ways: the first works on the display image, the
  // second on the full picture, and neither exists here.
  m_view->PreviewOperation(kEditNegative, 0, 0);
  m_view->PreviewOperation(kEditEmboss, 0, 0);
  EXPECT_EQ(m_view->GetPreviewImage(), nullptr);
  m_view->ApplyTool(kEditNegative, 0, 0);
  EXPECT_EQ(m_view->CropOrResize(false, 10, 10), 0);
  m_view->Rotate(1);
  m_view->SetSelectionMode(0, 0, 0, 0);
  Drag(POINT{10, 10}, POINT{100, 100});
  m_view->ApplyTool(kEditCrop, 0, 0);
  EXPECT_EQ(m_view->GetWorkingImage(), nullptr);
  // Painting must also cope without a picture: the middle of the canvas shows plain background.
  const QImage shot = Grab(*m_view);
  EXPECT_TRUE(Near(shot.pixelColor(400, 300), QColor(236, 240, 244), 1));
  // The failure stays silent for the user, even after all these operations.
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
