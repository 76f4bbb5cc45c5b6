// The scene strip window: clicks with Shift and Ctrl, the rubber band (its
// marks and its grey over the strip), steps and pages, and what it tells
// its owner.

#include "viewers/video/scene_strip.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Stands in for the strip's owner and keeps what the strip reports: the ids shown, the last scroll
// position and whether the marks can be merged. The remaining calls do nothing or give fixed
// answers, so the tests run without a library, a slide show or a picture view.
class RecordingSceneOwner : public ISceneStripOwner {
 public:
  StripOwnerKind GetStripOwnerKind() const override { return kind; }
  CMediaLibrary* GetStripLibrary() override { return nullptr; }
  void SetStripScrollPos(int position) override { scrollPos = position; }
  void UpdateStripScrollBar() override {}
  void ShowStripItem(std::int32_t item) override { shown.push_back(item); }
  bool IsStripSlideShowRunning() const override { return false; }
  void SlideShowClicked(int) override {}
  void RestartSlideShowAt(int) override {}
  bool CanDeleteStripItem() const override { return true; }
  bool DeleteStripMedia(std::int32_t, bool) override { return false; }
  CPictureViewWnd* GetBrowseView() override { return nullptr; }
  CThumbnailStrip* GetBrowseStrip() override { return nullptr; }
  void RefreshBrowseState() override {}
  void SceneSelectionChanged(bool canMerge) override { merge = canMerge; }
  bool DeleteSceneMedia(const std::vector<std::int32_t>&, bool, std::vector<std::int32_t>*) override { return false; }

  // Left open to change, so that a test can turn the same owner into a full-screen one.
  StripOwnerKind kind = StripOwnerKind::kPane;
  std::vector<std::int32_t> shown;
  // Starts at a value that isn't a scroll position, so a later 4 shows that the strip really
  // reported it.
  int scrollPos = -1;
  bool merge = false;
};

class SceneStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent must exist before the strip is created as its child.
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 60}));
    m_strip = std::make_unique<CSceneStrip>(&m_owner);
    // Ten slots show in 484 pixels.
    ASSERT_TRUE(m_strip->Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 484, 42}));
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 14; ++i) ids.push_back(100 + i);
    // Fourteen items, 100 to 113, with 102 marked at index 2. Ten fit in view, so the view can
    // start no later than 14 - 10 = 4.
    m_strip->Fill(ids, 102);
  }
  void TearDown() override {
    // The strip goes before its parent window, and while the owner it points to still exists.
    m_strip.reset();
    m_parent.DestroyWindow();
  }
  // The tests click only while the view starts at item 0, so slot n shows item n.
  POINT SlotCentre(int slot) const {
    const RECT r = m_strip->GetSlotRect(slot);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Shift and Ctrl travel in the message's key flags, as in a real mouse message, so the keyboard
  // state isn't touched.
  void Press(POINT p, UINT keys) { m_strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y)); }
  void Release(POINT p) { m_strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
  // Press and release at one point with no move between them, so this stays a click and doesn't
  // draw a band.
  void Click(int slot, UINT keys = 0) {
    Press(SlotCentre(slot), keys);
    Release(SlotCentre(slot));
  }
  // Reads the mark on each item, including those out of view, and returns indexes where
  // GetSelectedIds returns ids.
  std::vector<int> Marked() const {
    std::vector<int> marked;
    for (int i = 0; i < m_strip->GetCount(); ++i) {
      if (m_strip->ItemAt(i)->selected) marked.push_back(i);
    }
    return marked;
  }

  CWindow m_parent;
  RecordingSceneOwner m_owner;
  std::unique_ptr<CSceneStrip> m_strip;
};

TEST_F(SceneStripTest, ClicksWithShiftAndCtrlMarkSeveralAndTheOwnerFollows) {
  EXPECT_EQ(m_strip->GetVisibleCount(), 10);
  EXPECT_EQ(m_strip->GetCurrent(), 2);
  EXPECT_EQ(Marked(), (std::vector<int>{2}));
  Click(4);
  EXPECT_EQ(Marked(), (std::vector<int>{4}));
  EXPECT_EQ(m_owner.shown.back(), 104);
  EXPECT_FALSE(m_owner.merge);
  // The range runs from the current item 4 to 6, and several marks make merging possible.
  Click(6, MK_SHIFT);
  EXPECT_EQ(Marked(), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(m_strip->GetCurrent(), 6);
  EXPECT_TRUE(m_owner.merge);
  EXPECT_EQ(m_strip->GetSelectedIds(), (std::vector<std::int32_t>{104, 105, 106}));
  Click(5, MK_CONTROL);
  EXPECT_EQ(Marked(), (std::vector<int>{4, 6}));
  // Ctrl on an unmarked item marks it and makes it current, even though it lies between two marked
  // ones.
  Click(5, MK_CONTROL);
  EXPECT_EQ(Marked(), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(m_strip->GetCurrent(), 5);
  Click(8);
  EXPECT_EQ(Marked(), (std::vector<int>{8}));
  // Back to a single mark, so the owner must be told that merging is no longer possible.
  EXPECT_FALSE(m_owner.merge);
}

TEST_F(SceneStripTest, TheRubberBandMarksTheSlotsItMeetsAndIsDrawnGrey) {
  const RECT first = m_strip->GetSlotRect(1);
  const RECT last = m_strip->GetSlotRect(3);
  // From the gap before slot 1 to the middle of slot 3.
  const POINT from{first.left - 1, 2};
  const POINT to{(last.left + last.right) / 2, 30};
  // The band needs a start that misses the items; a press on one would select it instead.
  ASSERT_EQ(m_strip->HitTest(from), -1);
  Press(from, 0);
  EXPECT_TRUE(Marked().empty());  // a press outside every item unmarks all
  m_strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  EXPECT_TRUE(m_strip->IsBandActive());
  EXPECT_EQ(Marked(), (std::vector<int>{1, 2, 3}));
  // The first item the band meets becomes current, not the one under the pointer.
  EXPECT_EQ(m_strip->GetCurrent(), 1);

  // The band is 0x7B7B7B at 65 of 256 over the strip's plain background.
  PumpPending();
  const QImage shown = m_strip->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The band covers x from first.left - 1 to to.x and y from 2 to 30, so this point lies just
  // inside it. The other point is 30 pixels past its right edge, on the same row.
  const QColor inBand = shown.pixelColor(first.left, 5);
  const QColor outside = shown.pixelColor(to.x + 30, 5);
  // For a background channel of 255 this gives (255 * 191 + 123 * 65) / 256 = 221. The tolerance
  // of 3 allows for rounding in the drawing.
  const auto blend = [](int c) { return (c * (256 - 65) + 0x7B * 65) / 256; };
  EXPECT_NEAR(inBand.red(), blend(outside.red()), 3);
  EXPECT_NEAR(inBand.green(), blend(outside.green()), 3);
  EXPECT_NEAR(inBand.blue(), blend(outside.blue()), 3);

  Release(to);
  EXPECT_FALSE(m_strip->IsBandActive());
  // On release the owner is told to show the current item, 101, which is the first in the band.
  EXPECT_EQ(m_owner.shown.back(), 101);
  EXPECT_TRUE(m_owner.merge);
  PumpPending();
  const QImage after = m_strip->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The same pixel now equals the plain background exactly, so no grey is left behind.
  EXPECT_EQ(after.pixelColor(first.left, 5), outside);
}

TEST_F(SceneStripTest, StepsMoveTheSelectionAndPagesOnlyTheView) {
  m_strip->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(Marked(), (std::vector<int>{3}));
  EXPECT_EQ(m_owner.shown.back(), 103);
  m_strip->SendMessage(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(m_strip->GetFirstVisible(), 4);  // 0 + 2 x 10 is not below 14: count - 10
  EXPECT_EQ(m_owner.scrollPos, 4);
  EXPECT_EQ(Marked(), (std::vector<int>{3}));
  m_strip->SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
  // Back from 4 by a page of ten would be below zero, so the view stops at 0.
  EXPECT_EQ(m_strip->GetFirstVisible(), 0);
  for (int i = 0; i < 10; ++i) m_strip->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(m_strip->GetCurrent(), 13);
  // Ten steps from item 3 reach 13, the last. The view moves just far enough to show it in its
  // last slot: 13 - 10 + 1 = 4.
  EXPECT_EQ(m_strip->GetFirstVisible(), 4);
  m_strip->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(m_strip->GetCurrent(), 13);
  // Full screen deletes nothing.
  m_owner.kind = StripOwnerKind::kFullScreen;
  // The owner still answers that deleting is possible, so the refusal comes from its kind alone.
  EXPECT_EQ(m_strip->DeleteCurrent(), -1);
}

}  // namespace
