// The scan progress panel on the packed default skin, hosted by its
// stand-in at the bottom of a parent window: its parts, the fold of Hide,
// Stop, the texts and the preview, updates from other threads, a skin
// without the preview's place, and the tips mutex held elsewhere.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <thread>

#include "imaging/model/image_buffer.h"
#include "import/files/scan_progress_panel.h"
#include "import/files/scan_show_wnd.h"
#include "import/files/tests/import_test_skin.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/sync.h"
#include "skin/controls/image_static.h"
#include "skin/package/skin_requests.h"
#include "skin/package/wui_writer.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_layout.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using import_test::UseDefaultSkin;

// A picture of one colour (24 bits a pixel).
std::unique_ptr<CImageBuffer> Solid(int width, int height, BYTE red, BYTE green, BYTE blue) {
  auto image = std::make_unique<CImageBuffer>(width, height, 24);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the buffer's pitch, not by 3 * width, so the fill stays right when a row
    // carries padding bytes.
    BYTE* row = image->GetBits() + image->GetPitch() * y;
    for (int x = 0; x < width; ++x) {
      // A pixel's bytes go blue, green, red, the reverse of the parameters: pixel 5 has its blue
      // at byte 15 and its red at byte 17. Swapped, the red thumbnail would come out blue and the
      // preview checks would fail.
      row[3 * x] = blue;
      row[3 * x + 1] = green;
      row[3 * x + 2] = red;
    }
  }
  return image;
}

QColor PixelOf(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// A COLORREF holds red in its lowest byte where a QRgb holds blue, so the channels are carried
// over one by one instead of passing the number on.
QColor ColourOf(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// Each test gets a visible 500 x 400 parent and a host without a panel yet; Show() brings the
// panel up. The host's stop callback only counts in stops unless a test puts in a host of its own.
class ScanShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDefaultSkin();
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 400}, 0, "parent"));
    panel = std::make_unique<CScanProgressPanel>(&parent, [this] { ++stops; });
  }
  void TearDown() override {
    // The host was given the parent's address, so it goes first. The pump at the end handles what
    // is still queued before the next test starts. A test may have emptied the pointer already;
    // reset() then does nothing.
    panel.reset();
    parent.DestroyWindow();
    PumpPending();
  }
  // The reference is good only while this panel shows: after EndScanProgress() or a change of
  // host, go through panel->GetPanel() again.
  CScanShowWnd& Show() {
    panel->ShowScanProgress(0);
    EXPECT_NE(panel->GetPanel(), nullptr);
    return *panel->GetPanel();
  }
  RECT PanelRect() const {
    RECT rect{};
    GetChildRectInParent(panel->GetPanel(), &rect);
    return rect;
  }
  QImage Grab(CWindow& window) {
    // Updates may still wait in the queue, so they are handled before the picture is taken.
    PumpPending();
    return window.GetWidget()->grab().toImage();
  }

  CWindow parent;
  std::unique_ptr<CScanProgressPanel> panel;
  int stops = 0;
};

TEST_F(ScanShowTest, ThePanelSlidesUpAtTheBottomWithItsParts) {
  CScanShowWnd& show = Show();
  const int width = show.GetLayout().GetDesignWidth();
  const int height = show.GetLayout().GetDesignHeight();
  EXPECT_EQ(panel->GetVisibleHeight(), height);
  EXPECT_EQ(PanelRect(), (RECT{0, 400 - height, width, 400}));

  // The preview: 56 x 42 at the top-left corner of its place, a 2-pixel
  // frame on the preview colour.
  RECT place{};
  ASSERT_TRUE(show.GetLayout().FindRect("Rect_Preview", &place));
  CImageStatic* preview = show.GetPreview();
  ASSERT_NE(preview, nullptr);
  RECT previewRect{};
  ASSERT_TRUE(GetChildRectInParent(preview, &previewRect));
  // Only the place's top-left corner counts, not its size. The fixed 56 x 42 also gives the pixel
  // (28, 21) that later tests read as the preview's middle.
  EXPECT_EQ(previewRect, (RECT{place.left, place.top, place.left + 56, place.top + 42}));
  EXPECT_EQ(preview->GetFrameWidth(), 2);

  // Fonts, texts and the Stop button's caption.
  EXPECT_EQ(show.GetTitle(), "Scanning...");
  EXPECT_EQ(show.GetTitleFont().lfHeight, 13);
  EXPECT_EQ(show.GetTitleFont().lfWeight, 700);
  EXPECT_EQ(show.GetTextFont().lfHeight, 12);
  EXPECT_LT(show.GetTextFont().lfWeight, 700);
  CGraphButton* stop = show.GetStopButton();
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->GetCaption(), "Stop");
  EXPECT_EQ(stop->GetCaptionFont().lfWeight, 700);
  EXPECT_EQ(stop->GetCaptionFont().lfHeight, 11);
  ASSERT_NE(show.GetHideButton(), nullptr);

  // Focus order: Hide, then Stop.
  CGraphFocusManager& focus = GetGraphFocusManager();
  ASSERT_TRUE(focus.SetFocusControl(&show, show.GetHideButton()));
  EXPECT_EQ(focus.GetFocusControl(), show.GetHideButton());
  focus.FocusNext(FALSE);
  EXPECT_EQ(focus.GetFocusControl(), stop);

  // A second start keeps the panel that shows.
  panel->ShowScanProgress(0);
  EXPECT_EQ(panel->GetPanel(), &show);
  panel->EndScanProgress();
  EXPECT_EQ(panel->GetPanel(), nullptr);
  EXPECT_EQ(panel->GetVisibleHeight(), 0);
}

TEST_F(ScanShowTest, HideFoldsToTheTitleStripAndASecondPressUnfolds) {
  CScanShowWnd& show = Show();
  const int full = show.GetLayout().GetDesignHeight();
  CGraphGroup* top = show.GetLayout().FindGroup("Top");
  ASSERT_NE(top, nullptr);
  CGraphButton* hide = show.GetHideButton();
  ASSERT_NE(hide, nullptr);
  // A picture button: it tells what it does in its tool tip.
  EXPECT_EQ(hide->GetToolTipId(), static_cast<int>(IDS_SCANSHOW_HIDE_TIP));

  // The command goes straight to the panel and the button itself sees no click, so the check mark
  // tested below comes from the command's handling. SendMessage returns after that handling, and
  // the new state can be read at once.
  show.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_HIDE, BN_CLICKED), reinterpret_cast<LPARAM>(hide->GetSafeHwnd()));
  EXPECT_EQ(panel->GetVisibleHeight(), top->GetHeight());
  // Folded, only the title strip stays above the parent's bottom edge and the rest lies below it:
  // a strip 24 high would put the panel's top at 376.
  EXPECT_EQ(PanelRect().top, 400 - top->GetHeight());
  EXPECT_TRUE(hide->GetCheck());
  // The panel keeps its size: it only moves down.
  EXPECT_EQ(PanelRect().Height(), full);

  show.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_HIDE, BN_CLICKED), reinterpret_cast<LPARAM>(hide->GetSafeHwnd()));
  EXPECT_EQ(panel->GetVisibleHeight(), full);
  EXPECT_EQ(PanelRect().top, 400 - full);
  EXPECT_FALSE(hide->GetCheck());
}

TEST_F(ScanShowTest, StopStopsTheScanAndTheScansEndMayRemoveThePanelMeanwhile) {
  CScanShowWnd& show = Show();
  // This command carries no button handle, and it must still reach the stop callback.
  show.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_STOP, BN_CLICKED), 0);
  EXPECT_EQ(stops, 1);

  // Stopping handles messages while it waits; the scan's end removes the
  // panel from inside its own command.
  panel = std::make_unique<CScanProgressPanel>(&parent, [this] {
    ++stops;
    // The callback looks up the member when it runs, not when it is made, so it ends the panel of
    // the new host. The assignment destroys the old host; show is not used from here on.
    panel->EndScanProgress();
  });
  CScanShowWnd& second = Show();
  CGraphButton* stop = second.GetStopButton();
  ASSERT_NE(stop, nullptr);
  second.SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_STOP, BN_CLICKED), reinterpret_cast<LPARAM>(stop->GetSafeHwnd()));
  // The count runs on across both hosts, one stop from each. The second panel was removed during
  // its own command, so the checks ask the host and leave the reference alone.
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(panel->GetPanel(), nullptr);
  PumpPending();
  // The next scan gets a panel of its own.
  panel->ShowScanProgress(0);
  EXPECT_NE(panel->GetPanel(), nullptr);
}

// A window that runs a step for each message it is posted.
class SlideStepWindow : public CWindow {
 public:
  static constexpr UINT kStep = WM_APP + 0x53;
  // Created without WS_VISIBLE: the window is there only to receive posted messages.
  SlideStepWindow() { Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}, 0, "slide step"); }
  // Destroyed here and not left to the base class, so that messages sent during destruction still
  // find this class's WindowProc and a live step.
  ~SlideStepWindow() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kStep) return CWindow::WindowProc(message, wParam, lParam);
    // Calling an empty std::function throws, so a message that comes before a step is set is
    // ignored.
    if (step) step();
    return 0;
  }
  std::function<void()> step;
};

TEST_F(ScanShowTest, TheWindowHandlesItsMessagesWhileThePanelSlides) {
  enum class After { kFull, kFolded, kNoPanel, kNoHost };
  struct Case {
    const char* name;
    // What the message handled during the slide does with the host.
    std::function<void(std::unique_ptr<CScanProgressPanel>&)> during;
    After after;
  };
  const std::vector<Case> cases = {
      {"nothing else happens", [](std::unique_ptr<CScanProgressPanel>&) {}, After::kFull},
      {"Hide is pressed: the slide goes on to the title strip",
       [](std::unique_ptr<CScanProgressPanel>& host) {
         CScanShowWnd* show = host->GetPanel();
         show->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SCANSHOW_HIDE, BN_CLICKED),
                           reinterpret_cast<LPARAM>(show->GetHideButton()->GetSafeHwnd()));
       },
       After::kFolded},
      {"the scan ends: the panel goes", [](std::unique_ptr<CScanProgressPanel>& host) { host->EndScanProgress(); }, After::kNoPanel},
      {"the host goes", [](std::unique_ptr<CScanProgressPanel>& host) { host.reset(); }, After::kNoHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host for each case, since the one before may have left its host folded, without a
    // panel or gone.
    panel = std::make_unique<CScanProgressPanel>(&parent, [this] { ++stops; });
    SlideStepWindow steps;
    bool handled = false;
    int seenHeight = -1;
    int full = 0;
    int folded = 0;
    steps.step = [&] {
      handled = true;
      ASSERT_NE(panel->GetPanel(), nullptr);
      // The heights are read before the case's action, which may remove the panel they come from.
      seenHeight = panel->GetVisibleHeight();
      full = panel->GetPanel()->GetLayout().GetDesignHeight();
      folded = panel->GetPanel()->GetLayout().FindGroup("Top")->GetHeight();
      c.during(panel);
    };
    // Queued before the panel comes up: handled while it slides.
    ASSERT_TRUE(::PostMessage(steps.GetSafeHwnd(), SlideStepWindow::kStep, 0, 0));
    // The last case empties the owning pointer while this call is still running. After the call
    // host may dangle, so everything below goes through panel.
    CScanProgressPanel* host = panel.get();
    host->ShowScanProgress(0);
    ASSERT_TRUE(handled);
    // The message can only have been handled inside ShowScanProgress(), and a height below the
    // full one shows that the slide was still under way.
    EXPECT_LT(seenHeight, full);
    switch (c.after) {
      case After::kFull:
        EXPECT_EQ(panel->GetVisibleHeight(), full);
        EXPECT_EQ(PanelRect().top, 400 - full);
        break;
      case After::kFolded:
        EXPECT_EQ(panel->GetVisibleHeight(), folded);
        EXPECT_EQ(PanelRect().top, 400 - folded);
        EXPECT_TRUE(panel->GetPanel()->GetHideButton()->GetCheck());
        break;
      case After::kNoPanel:
        EXPECT_EQ(panel->GetPanel(), nullptr);
        EXPECT_EQ(panel->GetVisibleHeight(), 0);
        break;
      case After::kNoHost:
        EXPECT_EQ(panel, nullptr);
        break;
    }
    PumpPending();
  }
}

TEST_F(ScanShowTest, TextsAndPreviewAreDrawnWithTheirBackgrounds) {
  CScanShowWnd& show = Show();
  // The ampersand must come back as it was given, neither dropped nor doubled as a menu prefix
  // would be.
  panel->UpdateScanFile("/home/user/Pictures/Holiday & Sea", 20);
  EXPECT_EQ(show.GetFileCountText(), "Scanning 20 files");
  EXPECT_EQ(show.GetCurrentName(), "/home/user/Pictures/Holiday & Sea");

  // The thumbnail is the adder's: the panel shows a copy of its own.
  {
    // The block frees the thumbnail before any message is pumped, so drawing done later has to
    // work from the copy. 40 x 30 has the preview's 4:3 shape.
    std::unique_ptr<CImageBuffer> thumbnail = Solid(40, 30, 200, 20, 20);
    panel->UpdateScanCounts(4, 7, 0, thumbnail.get(), "/p/a.jpg", -1);
  }
  PumpPending();
  EXPECT_EQ(show.GetTotalText(), "Total Media : 7 files");
  ASSERT_NE(show.GetPreview()->GetImage(), nullptr);
  EXPECT_TRUE(show.GetPreview()->GetOwnsImage());

  const QImage image = Grab(show);
  RECT rect{};
  ASSERT_TRUE(show.GetLayout().FindRect("Rect_ScanFileNumber", &rect));
  // The sample sits near the right edge, clear of the text, so it reads plain background. The
  // right edge is exclusive: for a rect ending at 152 the last column is 151 and the sample is
  // taken at 150.
  EXPECT_EQ(PixelOf(image, rect.right - 2, rect.top + 1), ColourOf(kScanShowFileCountBack));
  ASSERT_TRUE(show.GetLayout().FindRect("Rect_TotalMediaNumber", &rect));
  EXPECT_EQ(PixelOf(image, rect.right - 2, rect.top + 1), ColourOf(kScanShowTotalBack));
  ASSERT_TRUE(show.GetLayout().FindRect("Rect_CurFileName", &rect));
  EXPECT_EQ(PixelOf(image, rect.right - 2, rect.top + 1), ColourOf(kScanShowCurrentNameBack));
  // Text was written into the count's place (dark pixels on the light
  // background).
  ASSERT_TRUE(show.GetLayout().FindRect("Rect_ScanFileNumber", &rect));
  int dark = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) dark += PixelOf(image, x, y).lightness() < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 10);

  // The preview shows the picture's red in its middle.
  const QImage previewImage = Grab(*show.GetPreview());
  const QColor middle = PixelOf(previewImage, 28, 21);
  // The picture was filled with 200, 20, 20. The limits leave room for small shifts of shade but
  // still fail on a bare background or on swapped red and blue.
  EXPECT_GT(middle.red(), 150);
  EXPECT_LT(middle.green(), 80);
}

TEST_F(ScanShowTest, CountsFromAnotherThreadAreDrawnByTheUiThread) {
  CScanShowWnd& show = Show();
  std::unique_ptr<CImageBuffer> thumbnail = Solid(96, 72, 10, 10, 220);
  std::thread adder([&] {
    // The UI thread sits in join() and handles no messages meanwhile, so an update that waited for
    // it would hang the test. The calls must return with the drawing left for later.
    for (int count = 1; count <= 40; ++count) panel->UpdateScanCounts(count - 1, count, 0, thumbnail.get(), "/p", -1);
  });
  adder.join();
  // Freed before the pump, so whatever is drawn from here on comes from the panel's copy.
  thumbnail.reset();
  ASSERT_TRUE(PumpUntil([&] { return show.GetTotalText() == "Total Media : 40 files"; }));
  PumpPending();
  ASSERT_NE(show.GetPreview()->GetImage(), nullptr);
  const QColor middle = PixelOf(Grab(*show.GetPreview()), 28, 21);
  EXPECT_GT(middle.blue(), 150);
}

TEST_F(ScanShowTest, AnUpdateThatCannotHaveTheTipsMutexIsDroppedAndTheNextOneDraws) {
  CScanShowWnd& show = Show();
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  // Another thread holds "MutexTips" for longer than an update waits.
  std::thread holder([&] {
    // Held on a second thread because a Win32 mutex lets the thread that owns it in again: taken
    // on the test's own thread, it would not keep the update out.
    std::unique_ptr<CNamedMutex> tips = CNamedMutex::Create(kScanShowTipsMutex, false);
    ASSERT_NE(tips, nullptr);
    ASSERT_EQ(tips->Wait(0), WAIT_OBJECT_0);
    std::unique_lock guard(lock);
    held = true;
    changed.notify_all();
    // The guard is held from setting the flag until this wait gives it up, so no notice is lost,
    // and the predicate covers a wake-up without cause.
    changed.wait(guard, [&] { return release; });
    tips->Release();
  });
  {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return held; });
  }
  EXPECT_FALSE(show.SetTotalMediaNumber(0, 5, 0, nullptr, "/p", -1));
  {
    std::lock_guard guard(lock);
    release = true;
  }
  changed.notify_all();
  // Joining makes sure that the mutex has been released before the next update tries for it.
  holder.join();
  EXPECT_EQ(show.GetTotalText(), "");
  EXPECT_TRUE(show.SetTotalMediaNumber(0, 6, 0, nullptr, "/p", -1));
  PumpPending();
  EXPECT_EQ(show.GetTotalText(), "Total Media : 6 files");
}

// A ScanShow section with every part of the control table but the
// preview's place.
void WriteSkinWithoutPreviewPlace(const fs::path& folder) {
  auto element = [](std::string name, std::int32_t kind, int x, int y, int w, int h) {
    WuiElementSpec spec;
    spec.name = std::move(name);
    spec.kind = kind;
    spec.x = x;
    spec.y = y;
    spec.width = w;
    spec.height = h;
    return spec;
  };
  WuiPackageSpec package;
  package.header = {220, 128, 0, 0};
  WuiElementSpec top = element("Top", kWuiKindGroup, 0, 0, 220, 24);
  top.children = {element("Rect_Info", kWuiKindRect, 6, 4, 16, 16), element("Rect_Title", kWuiKindRect, 26, 0, 164, 24),
                  element("Hide", kWuiKindButton, 194, 4, 20, 16)};
  // The groups stack without gaps: Top 0 to 24, Center 24 to 80, Bottom 80 to 128, the height in
  // the header. Children are placed from the panel's corner, not from their group's: y 30 lies 6
  // below Center's top.
  WuiElementSpec center = element("Center", kWuiKindGroup, 0, 24, 220, 56);
  center.children = {element("Rect_ScanFileNumber", kWuiKindRect, 6, 30, 146, 20),
                     element("Rect_TotalMediaNumber", kWuiKindRect, 6, 54, 146, 20)};
  WuiElementSpec bottom = element("Bottom", kWuiKindGroup, 0, 80, 220, 48);
  bottom.children = {element("Rect_CurFileName", kWuiKindRect, 6, 84, 208, 16),
                     element("Stop", kWuiKindButton, 150, 104, 64, 20)};
  package.records = {top, center, bottom};
  std::string error;
  ASSERT_TRUE(WriteWuiPackage(package, (folder / (std::string(kScanShowSection) + ".WUI")).string(), &error)) << error;
}

TEST_F(ScanShowTest, ASkinWithoutThePreviewsPlaceFailsCreation) {
  const fs::path folder = corvala::testing::MakeTempDir("skin");
  WriteSkinWithoutPreviewPlace(folder);
  SetSkinFolder(folder.string());
  // The default skin's package may have been read by an earlier test, so the cache is emptied for
  // the new folder to take effect.
  FlushWuiPackageCache();
  {
    CScanShowWnd show(nullptr);
    EXPECT_FALSE(show.Create(&parent, WS_CHILD | WS_VISIBLE, nullptr));
    EXPECT_EQ(show.GetSafeHwnd(), nullptr);
  }
  // The same failure through the host: it must end up with no panel, not with one half built.
  panel->ShowScanProgress(0);
  EXPECT_EQ(panel->GetPanel(), nullptr);
  // Reports to no panel change nothing.
  panel->UpdateScanFile("/x", 10);
  panel->UpdateScanCounts(0, 1, 0, nullptr, "/x/a.jpg", -1);
  panel->EndScanProgress();
  // The skin folder outlives the fixture, so the default is put back for whatever runs next.
  UseDefaultSkin();
}

}  // namespace
