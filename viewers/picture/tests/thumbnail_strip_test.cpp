// The thumbnail strip on a real library: its slots, what it paints (the
// pictures, the selection frame, the "Miss" badge), clicks with the slide,
// steps, pages and keys, and deleting the current item through the delete
// dialog.

#include <gtest/gtest.h>

#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/dialogs/delete_media_dlg.h"
#include "platform/ui/window/window_qt.h"
#include "testing/ui/modal_driver.h"
#include "viewers/picture/tests/viewer_test_support.h"
#include "viewers/picture/thumbnail_strip.h"

namespace {

using viewer_test::Grab;
using viewer_test::Near;

// An owner that records what the strip asks of it.
class RecordingOwner : public IThumbnailStripOwner {
 public:
  StripOwnerKind GetStripOwnerKind() const override { return kind; }
  CMediaLibrary* GetStripLibrary() override { return host != nullptr ? host->library : nullptr; }
  void SetStripScrollPos(int position) override { log.push_back("scroll " + std::to_string(position)); }
  void UpdateStripScrollBar() override { log.push_back("update scroll"); }
  void ShowStripItem(std::int32_t item) override { log.push_back("show " + std::to_string(item)); }
  bool IsStripSlideShowRunning() const override { return running; }
  void SlideShowClicked(int index) override { log.push_back("show clicked " + std::to_string(index)); }
  void RestartSlideShowAt(int index) override { log.push_back("show restart " + std::to_string(index)); }
  bool CanDeleteStripItem() const override { return !running; }
  bool DeleteStripMedia(std::int32_t media, bool deleteFiles) override {
    if (host == nullptr || !host->DeleteMediaItems({media}, deleteFiles)) return false;
    host->RefreshMediaTree(3);
    return true;
  }
  CPictureViewWnd* GetBrowseView() override { return nullptr; }
  CThumbnailStrip* GetBrowseStrip() override { return nullptr; }
  void RefreshBrowseState() override {}

  StripOwnerKind kind = StripOwnerKind::kPane;
  viewer_test::FakeViewerHost* host = nullptr;
  bool running = false;
  std::vector<std::string> log;
};

const QColor kColours[] = {QColor(220, 30, 30),  QColor(30, 200, 40),  QColor(30, 40, 220),
                           QColor(230, 220, 40), QColor(40, 210, 220), QColor(210, 40, 200)};

class ThumbnailStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer_test::UseDefaultSkin();
    m_host.library = m_library.Get();
    m_owner.host = &m_host;
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 100}));
  }
  void TearDown() override { m_strip.reset(); }

  // `count` library pictures (the colours in turn); the strip over them
  // with `selected` current, 484 x 45.
  void MakeLibraryStrip(int count, int selected) {
    for (int i = 0; i < count; ++i) {
      m_ids.push_back(m_library.Add("p" + std::to_string(i) + ".jpg", 320, 240, kColours[i % 6]));
    }
    MakeStrip(true);
    m_strip->AddMediaIds(m_ids, m_ids[static_cast<std::size_t>(selected)]);
    Create();
  }
  void MakeStrip(bool library) {
    m_strip = std::make_unique<CThumbnailStrip>();
    m_strip->SetOwner(&m_owner);
    m_strip->SetLibraryMode(library);
    m_strip->SetSlidePause(0);
  }
  void Create() {
    ASSERT_TRUE(m_strip->Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 484, 45}));
  }
  POINT SlotCentre(int slot) const {
    const RECT r = m_strip->GetSlotRect(slot);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Click(int slot) {
    const POINT p = SlotCentre(slot);
    m_strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  }
  // Answers the delete dialog with the button.
  int DeleteAnswering(UINT button, bool alsoFiles, std::string* prompt = nullptr) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      if (auto* dialog = dynamic_cast<CDeleteMediaDlg*>(WindowFromWidget(&widget))) {
        if (prompt) *prompt = dialog->GetPrompt();
        if (alsoFiles && dialog->GetDiskCheck()) dialog->GetDiskCheck()->SetCheck(BST_CHECKED);
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      }
    });
    const int result = m_strip->DeleteCurrent();
    EXPECT_TRUE(driver.Acted());
    return result;
  }

  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  RecordingOwner m_owner;
  CWindow m_parent;
  std::vector<std::int32_t> m_ids;
  std::unique_ptr<CThumbnailStrip> m_strip;
};

TEST_F(ThumbnailStripTest, TenSlotsShowThePicturesWithTheCurrentOneFramed) {
  MakeLibraryStrip(12, 2);
  EXPECT_EQ(m_strip->GetVisibleCount(), 10);
  EXPECT_EQ(m_strip->GetLayout().gap, 4);
  EXPECT_EQ(m_strip->GetSlotRect(0).left, 4);
  EXPECT_EQ(m_strip->GetCurrent(), 2);
  // The window starts at the current item, moved back to a full last page.
  EXPECT_EQ(m_strip->GetFirstVisible(), 2);
  m_strip->SetFirstVisible(0);
  const QImage shown = Grab(*m_strip);
  for (int slot = 0; slot < 10; ++slot) {
    const POINT c = SlotCentre(slot);
    EXPECT_TRUE(Near(shown.pixelColor(c.x, c.y), kColours[slot % 6], 20)) << slot;
  }
  // The current item's 2-pixel frame inside its (whole-slot) thumbnail.
  const QColor frame(255, 208, 43);
  const RECT current = m_strip->GetSlotRect(2);
  EXPECT_EQ(shown.pixelColor(current.left, current.top + 16), frame);
  EXPECT_EQ(shown.pixelColor(current.left + 1, current.top + 16), frame);
  EXPECT_TRUE(Near(shown.pixelColor(current.left + 2, current.top + 16), kColours[2], 20));
  const RECT other = m_strip->GetSlotRect(3);
  EXPECT_TRUE(Near(shown.pixelColor(other.left, other.top + 16), kColours[3], 20));
}

TEST_F(ThumbnailStripTest, FewItemsKeepTheFullRowsGap) {
  MakeLibraryStrip(3, 0);
  EXPECT_EQ(m_strip->GetVisibleCount(), 3);
  EXPECT_EQ(m_strip->GetLayout().gap, 4);
  EXPECT_EQ(m_strip->GetSlotRect(2).left, 4 + 2 * 48);
}

TEST_F(ThumbnailStripTest, AMissingFileIsBadgedAndRecordedMissingAndABadFileShowsTheBadgeAlone) {
  MakeLibraryStrip(4, 0);
  Grab(*m_strip);  // the thumbnails made and kept while the files are there
  std::filesystem::remove(*m_library.Get()->GetMediaPath(m_ids[1]));
  const QImage shown = Grab(*m_strip);
  const RECT slot = m_strip->GetSlotRect(1);
  const POINT c = SlotCentre(1);
  // The cached thumbnail still shows at the sides; the badge covers the middle.
  EXPECT_TRUE(Near(shown.pixelColor(slot.left + 2, c.y), kColours[1], 20));
  EXPECT_FALSE(Near(shown.pixelColor(c.x, c.y), kColours[1], 60));
  EXPECT_EQ(m_library.Get()->GetLinkState(m_ids[1]), 1);

  // File mode: a file that cannot be read shows the badge over the
  // background, a good one its picture.
  m_strip.reset();
  MakeStrip(false);
  const std::string good = m_library.MediaPath("good.jpg");
  ASSERT_TRUE(viewer_test::WriteSolidJpeg(good, 320, 240, kColours[4]));
  m_strip->AddFile(good.c_str(), true);
  m_strip->AddFile(m_library.MediaPath("gone.jpg").c_str(), false);
  Create();
  const QImage files = Grab(*m_strip);
  const QImage plain = [&] {
    CThumbnailStrip empty;
    EXPECT_TRUE(empty.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 50, 484, 95}));
    return Grab(empty);
  }();
  EXPECT_TRUE(Near(files.pixelColor(SlotCentre(0).x, SlotCentre(0).y), kColours[4], 20));
  EXPECT_NE(files.pixelColor(SlotCentre(1).x, SlotCentre(1).y), plain.pixelColor(SlotCentre(1).x, SlotCentre(1).y));
}

TEST_F(ThumbnailStripTest, AClickShowsTheItemAndSlidesItTowardTheMiddleInLibraryModeOnly) {
  MakeLibraryStrip(30, 0);
  Click(8);
  EXPECT_EQ(m_strip->GetCurrent(), 8);
  // 8 - (0 + 10 / 2) = 3 slots to the left, 5 pixels a frame over 3 x 48.
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show " + std::to_string(m_ids[8]), "scroll 3"}));
  EXPECT_EQ(m_strip->GetFirstVisible(), 3);
  EXPECT_EQ(m_strip->GetLastSlideFrames(), 144 / 5 + 1);
  // Back toward the start: slot 0 shows item 3, 3 - (3 + 5) = -5, but
  // 3 - 5 < 0: no slide.
  m_owner.log.clear();
  Click(0);
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show " + std::to_string(m_ids[3])}));
  EXPECT_EQ(m_strip->GetFirstVisible(), 3);

  // While the owner's show runs the click drives the show.
  m_owner.running = true;
  m_owner.log.clear();
  Click(9);  // item 12: 12 - 8 = 4 to the left
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show clicked 12", "scroll 7", "show restart 12"}));

  // File mode: shown by index, never slid.
  m_strip.reset();
  m_owner.running = false;
  m_owner.log.clear();
  MakeStrip(false);
  for (int i = 0; i < 20; ++i) m_strip->AddFile(m_library.MediaPath("f" + std::to_string(i) + ".jpg").c_str(), i == 0);
  Create();
  Click(9);
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show 9"}));
  EXPECT_EQ(m_strip->GetFirstVisible(), 0);
}

TEST_F(ThumbnailStripTest, StepsPagesSelectionAndKeysKeepTheCurrentItemInView) {
  MakeLibraryStrip(25, 0);
  m_strip->Step(true);  // nothing before the first
  EXPECT_EQ(m_strip->GetCurrent(), 0);
  for (int i = 0; i < 10; ++i) m_strip->Step(false);
  EXPECT_EQ(m_strip->GetCurrent(), 10);
  EXPECT_EQ(m_strip->GetFirstVisible(), 1);  // the current one the last visible
  EXPECT_EQ(m_owner.log.back(), "show " + std::to_string(m_ids[10]));
  EXPECT_TRUE(m_strip->ItemAt(10)->selected);
  EXPECT_FALSE(m_strip->ItemAt(9)->selected);

  m_owner.log.clear();
  m_strip->SendMessage(WM_KEYDOWN, VK_NEXT, 0);  // page down: 1 + 20 < 25 -> 11
  EXPECT_EQ(m_strip->GetFirstVisible(), 11);
  m_strip->SendMessage(WM_KEYDOWN, VK_NEXT, 0);  // the last full page
  EXPECT_EQ(m_strip->GetFirstVisible(), 15);
  EXPECT_EQ(m_strip->GetCurrent(), 10);
  m_strip->SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
  m_strip->SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(m_strip->GetFirstVisible(), 0);
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"scroll 11", "scroll 15", "scroll 5", "scroll 0"}));

  m_owner.log.clear();
  m_strip->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  m_strip->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(m_strip->GetCurrent(), 10);
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show " + std::to_string(m_ids[9]), "scroll 1",
                                                   "show " + std::to_string(m_ids[10])}));

  m_strip->SelectIndex(22);
  EXPECT_EQ(m_strip->GetCurrent(), 22);
  EXPECT_EQ(m_strip->GetFirstVisible(), 13);
  m_strip->SelectIndex(25);  // out of range: nothing
  EXPECT_EQ(m_strip->GetCurrent(), 22);
  m_strip->SetFirstVisible(0);
  m_strip->EnsureCurrentVisible();
  EXPECT_EQ(m_strip->GetFirstVisible(), 15);

  // While the show runs a page key steps instead and the show restarts.
  m_owner.running = true;
  m_owner.log.clear();
  m_strip->SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(m_strip->GetCurrent(), 21);
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show restart 21"}));

  EXPECT_EQ(m_strip->GetPrevId(), m_ids[20]);
  EXPECT_EQ(m_strip->GetNextId(), m_ids[22]);
  bool previous = false, next = false;
  m_strip->GetNavState(&previous, &next);
  EXPECT_TRUE(previous);
  EXPECT_TRUE(next);
}

TEST_F(ThumbnailStripTest, FileModeIdsAreIndexesAndNoCurrentItemHasNoPrevious) {
  MakeStrip(false);
  m_strip->AddFile("/a.jpg", false);
  m_strip->AddFile("/b.jpg", false);
  m_strip->AddFile(nullptr, true);
  EXPECT_EQ(m_strip->GetCount(), 2);
  EXPECT_LT(m_strip->GetPrevId(), 0);
  EXPECT_EQ(m_strip->GetNextId(), 0);
  m_strip->AddFile("/c.jpg", true);
  EXPECT_EQ(m_strip->GetCurrent(), 2);
  EXPECT_EQ(m_strip->GetPrevId(), 1);
  EXPECT_EQ(m_strip->GetNextId(), -1);
  EXPECT_STREQ(m_strip->GetPath(1), "/b.jpg");
  EXPECT_EQ(m_strip->GetPath(3), nullptr);
  EXPECT_EQ(m_strip->InsertItem(std::make_unique<StripItem>(), 4), -1);
  EXPECT_EQ(m_strip->InsertItem(nullptr, 0), -1);
  EXPECT_EQ(m_strip->RemoveAt(3), 0);
  EXPECT_EQ(m_strip->DeleteCurrent(), -1);  // file mode deletes nothing
}

TEST_F(ThumbnailStripTest, DeletingAsksOnceAndRemovesTheItemOnlyWhenTheLibraryLetItGo) {
  MakeLibraryStrip(3, 2);
  std::string prompt;
  // Cancel: nothing.
  EXPECT_EQ(DeleteAnswering(IDCANCEL, false, &prompt), 1);
  EXPECT_NE(prompt.find("You have selected 1 media files"), std::string::npos) << prompt;
  EXPECT_EQ(m_strip->GetCount(), 3);
  // Refused by the library's owner: the strip stays as it was.
  m_host.refuseDelete = true;
  EXPECT_EQ(DeleteAnswering(IDOK, false), 1);
  EXPECT_EQ(m_strip->GetCount(), 3);
  EXPECT_EQ(m_strip->GetCurrent(), 2);
  EXPECT_FALSE(m_host.Logged("tree 3"));
  // OK: the last item goes and the one before becomes current.
  m_host.refuseDelete = false;
  m_owner.log.clear();
  EXPECT_EQ(DeleteAnswering(IDOK, true), 1);
  EXPECT_EQ(m_strip->GetCount(), 2);
  EXPECT_EQ(m_strip->GetCurrent(), 1);
  EXPECT_TRUE(m_strip->ItemAt(1)->selected);
  EXPECT_TRUE(m_host.Logged("delete " + std::to_string(m_ids[2]) + " files"));
  EXPECT_TRUE(m_host.Logged("tree 3"));
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show " + std::to_string(m_ids[1]), "update scroll"}));
  // Not while the show runs, nor for the full-screen owner.
  m_owner.running = true;
  EXPECT_EQ(m_strip->DeleteCurrent(), -1);
  m_owner.running = false;
  m_owner.kind = StripOwnerKind::kFullScreen;
  EXPECT_EQ(m_strip->DeleteCurrent(), -1);
  m_owner.kind = StripOwnerKind::kPane;
  // Down to none: the owner shows nothing.
  EXPECT_EQ(DeleteAnswering(IDOK, false), 1);
  m_owner.log.clear();
  EXPECT_EQ(DeleteAnswering(IDOK, false), -1);
  EXPECT_EQ(m_strip->GetCount(), 0);
  EXPECT_EQ(m_strip->GetCurrent(), -1);
  EXPECT_EQ(m_owner.log, (std::vector<std::string>{"show -1", "update scroll"}));
}

}  // namespace
