// The progress window: modality, the bar and its label, cancelling with Esc
// and the cancel question, reports from a worker thread, and the rule of one
// progress window at a time.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"
#include "platform/win/message_box.h"
#include "skin/pages/progress_window.h"
#include "skin/pages/skin_resources.h"
#include "skin/package/wui_package.h"
#include "testing/test_support.h"

namespace {

// The highlight is 272 pixels wide, and every expected bar width below is current * 272 / total
// rounded down: 25 of 100 gives 68 pixels, 50 gives 136 and 75 gives 204. Changing the width
// changes those numbers and the percentages in the labels.
constexpr int kNormalWidth = 300;
constexpr int kNormalHeight = 60;
constexpr int kBarWidth = 272;
constexpr int kBarHeight = 12;
// Pixel colours of the two pictures as 0xRRGGBB.
constexpr QRgb kNormalColour = 0xC8C8C8;
// Red is 0x20 here and 0xC8 in the normal picture, far enough apart for a single pixel to tell bar
// from background.
constexpr QRgb kBarColour = 0x2060E0;

// Returns void because ASSERT_TRUE may only be used in a void function. A failed save ends this
// helper only, so SetUp carries on after recording the failure.
void WritePicture(const std::filesystem::path& path, int w, int h, QRgb colour) {
  const RgbChannels channels{static_cast<std::int32_t>(qRed(colour)), static_cast<std::int32_t>(qGreen(colour)),
                             static_cast<std::int32_t>(qBlue(colour))};
  std::unique_ptr<CImageBuffer> image = CImageBufferFilled(w, h, 24, &channels);
  ASSERT_TRUE(SaveImageFile(path.string().c_str(), *image, 0));
}

// QImage::pixel returns 0xAARRGGBB; the mask drops the alpha byte so the result compares equal to
// the 0xRRGGBB constants above.
QRgb ProgressPixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// sendEvent delivers synchronously, so the window has handled both events when this returns and a
// test can check the result at once. The events live on the stack, which is fine for sendEvent but
// would not be for postEvent. Call it on the UI thread only.
void SendKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// Gives each test a fresh skin folder with two plain pictures, a small string table, a visible
// owner window and a message box handler that records the question instead of showing it.
class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::MakeTempDir("progress-skin");
    // Both pictures are in place before a test body constructs its progress window; a test that
    // wants one missing removes it first.
    WritePicture(m_folder / "progress_normal.UI", kNormalWidth, kNormalHeight, kNormalColour);
    WritePicture(m_folder / "progress_highlight.UI", kBarWidth, kBarHeight, kBarColour);
    SetSkinFolder(m_folder.string());
    SetSkinTextLoader([](UINT id, std::string* text) {
      static const std::map<UINT, std::string> strings = {
          {IDS_PROGRESS_ACQUIRING, "Acquiring"}, {IDS_PROGRESS_OUTPUTTING, "Outputting"},
          {IDS_PROGRESS_PRINTING, "Printing"},   {IDS_PROGRESS_COPYING, "Copying"},
          {700, "Stop copying?"}};
      // An unknown id reports false and leaves the text untouched. Id 700 belongs to these tests
      // and stands for a cancel question.
      auto found = strings.find(id);
      if (found == strings.end()) return false;
      *text = found->second;
      return true;
    });
    // The owner is 600 by 400 at (100, 100); the centring check in the modality test is computed
    // from these numbers.
    ASSERT_TRUE(m_owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{100, 100, 700, 500}));
    // The lambda writes into the fixture through its captured pointer, so it must not stay
    // installed after the fixture is gone. The previous handler is kept for TearDown to put back.
    m_previousBox = SetMessageBoxHandler([this](HWND owner, const std::string& text, const std::string& caption,
                                                UINT type) {
      m_boxOwner = owner;
      m_boxText = text;
      m_boxCaption = caption;
      m_boxType = type;
      ++m_boxes;
      return m_boxAnswer.load();
    });
  }

  // Runs after the test body's locals, the progress window among them, are destroyed, so the owner
  // outlives its progress window unless a test arranges otherwise. The last pump handles what is
  // still queued while the fixture exists.
  void TearDown() override {
    SetMessageBoxHandler(m_previousBox);
    SetSkinTextLoader({});
    m_owner.DestroyWindow();
    PumpPending();
  }

  std::filesystem::path m_folder;
  CWindow m_owner;
  MessageBoxHandler m_previousBox;
  // Atomic because the cancel test sets it from its worker thread. A question asked before a test
  // chooses an answer gets "no".
  std::atomic<int> m_boxAnswer{IDNO};
  std::atomic<int> m_boxes{0};
  HWND m_boxOwner = nullptr;
  std::string m_boxText;
  std::string m_boxCaption;
  UINT m_boxType = 0;
};

TEST_F(ProgressWindowTest, IsModalWhileItLivesAndGivesTheOwnerBackAfterwards) {
  CWindow* ownerWindow = &m_owner;
  {
    // The inner block ends the window's life in mid-test, so the checks after it see what the
    // destructor gives back.
    CProgressWindow progress(m_owner.GetSafeHwnd());
    ASSERT_TRUE(progress.IsActive());
    ASSERT_NE(progress.GetHwnd(), nullptr);
    CWindow* window = CWindow::FromHandle(progress.GetHwnd());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(CProgressWindow::Exists());
    EXPECT_FALSE(ownerWindow->IsWindowEnabled());
    EXPECT_EQ(GetCapture(), window);
    EXPECT_EQ(GetFocus(), window);
    EXPECT_TRUE(window->IsWindowVisible());
    // The normal picture's size, centred over the owner.
    RECT rect;
    window->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), kNormalWidth);
    EXPECT_EQ(rect.Height(), kNormalHeight);
    // Works out to left 250 and top 270 for a 300 by 60 window.
    EXPECT_EQ(rect.left, 100 + (600 - kNormalWidth) / 2);
    EXPECT_EQ(rect.top, 100 + (400 - kNormalHeight) / 2);

    // Neither the close command nor a close request (Alt+F4) ends it.
    window->SendMessage(WM_CLOSE);
    QCloseEvent close;
    // Goes straight to the widget as a close request would, a different route from the WM_CLOSE
    // above. Pumping afterwards lets a delayed close take effect before the window is checked.
    QCoreApplication::sendEvent(window->GetWidget(), &close);
    PumpPending();
    EXPECT_TRUE(IsWindow(progress.GetHwnd()));
    EXPECT_FALSE(progress.IsCancelled());
  }
  EXPECT_FALSE(CProgressWindow::Exists());
  EXPECT_TRUE(ownerWindow->IsWindowEnabled());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), ownerWindow);
}

TEST_F(ProgressWindowTest, SetPosFillsTheBarAndLabelsThePercentage) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetCaption("Copy", FALSE);
  struct Case {
    DWORD current;
    DWORD total;
    DWORD drawnWidth;
    const char* label;
    DWORD storedCurrent;
  };
  // The cases share one window and their widths must rise, because a position that adds no bar
  // pixels is not drawn and would leave the old label. The first call is the exception: it draws
  // "0%" although the bar is 0 pixels wide. Only the last case stores something other than what
  // was passed, 150 being cut to the total of 100.
  const Case cases[] = {
      {0, 100, 0, "Copy:0%", 0},
      {50, 100, 136, "Copy:50%", 50},
      {99, 100, 269, "Copy:98%", 99},  // 269 of 272 pixels is 98.9 percent
      {150, 100, 272, "Copy:100%", 100},  // beyond the total: a full bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(progress.SetPos(c.current, c.total));
    EXPECT_EQ(progress.GetDrawnWidth(), c.drawnWidth);
    EXPECT_EQ(progress.GetLabel(), c.label);
    EXPECT_EQ(progress.GetCurrent(), c.storedCurrent);
    EXPECT_EQ(progress.GetTotal(), c.total);
  }
}

TEST_F(ProgressWindowTest, LargeCountsDoNotOverflowTheBarWidth) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetCaption("Big", FALSE);
  // current x width wraps in 32 bits; the bar must still be nearly full.
  ASSERT_TRUE(progress.SetPos(0xFFFFFFF0u, 0xFFFFFFFFu));
  // The exact width is just under 272 and rounds down to 271; 271 of 272 is 99.6 percent, which
  // the label shows as 99.
  EXPECT_EQ(progress.GetDrawnWidth(), static_cast<DWORD>(kBarWidth - 1));
  EXPECT_EQ(progress.GetLabel(), "Big:99%");
  ASSERT_TRUE(progress.SetPos(0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_EQ(progress.GetDrawnWidth(), static_cast<DWORD>(kBarWidth));
  EXPECT_EQ(progress.GetLabel(), "Big:100%");
}

TEST_F(ProgressWindowTest, RepeatsDrawNothingAndAZeroTotalShowsTheCaptionAlone) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetCaption("Copy", FALSE);
  ASSERT_TRUE(progress.SetPos(50, 100));
  progress.SetCaption("Move", FALSE);  // stored, not drawn
  EXPECT_TRUE(progress.SetPos(50, 100));
  EXPECT_EQ(progress.GetLabel(), "Copy:50%");
  // A position that adds no pixel of bar draws nothing either.
  EXPECT_TRUE(progress.SetPos(49, 100));
  EXPECT_EQ(progress.GetLabel(), "Copy:50%");
  // A longer bar draws again with the new caption; the percentage is the
  // share of the bar's pixels (204 of 272).
  EXPECT_TRUE(progress.SetPos(75, 100));
  EXPECT_EQ(progress.GetLabel(), "Move:75%");
  // A caption set with redraw starts the bar from scratch at once.
  progress.SetCaption("Again", TRUE);
  // The new caption appears with the old 75 percent, so a redraw keeps the counters.
  EXPECT_EQ(progress.GetLabel(), "Again:75%");

  EXPECT_TRUE(progress.SetPos(7, 0));
  // With no total there is no percentage, so the colon goes as well.
  EXPECT_EQ(progress.GetLabel(), "Again");
  // An empty text keeps the caption.
  progress.SetCaption("", TRUE);
  EXPECT_EQ(progress.GetCaption(), "Again");
}

TEST_F(ProgressWindowTest, TheWindowShowsTheFilledPartOfTheHighlightOverTheNormalPicture) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetCaption("Copy", FALSE);
  ASSERT_TRUE(progress.SetPos(25, 100));  // 68 pixels of bar
  CWindow* window = CWindow::FromHandle(progress.GetHwnd());
  ASSERT_NE(window, nullptr);
  // grab renders the widget into a pixmap, so the picture does not depend on other windows
  // covering it on the screen.
  const QImage shot = window->GetWidget()->grab().toImage();
  ASSERT_EQ(shot.width(), kNormalWidth);
  EXPECT_EQ(ProgressPixel(shot, 2, 2), kNormalColour);
  EXPECT_EQ(ProgressPixel(shot, kProgressBarX, kProgressBarY), kBarColour);
  // Pixel 67 is the last of the 68 filled columns and is checked on the bar's bottom row; column
  // 68 and the row below the bar must still show the normal picture.
  EXPECT_EQ(ProgressPixel(shot, kProgressBarX + 67, kProgressBarY + kBarHeight - 1), kBarColour);
  EXPECT_EQ(ProgressPixel(shot, kProgressBarX + 68, kProgressBarY), kNormalColour);
  EXPECT_EQ(ProgressPixel(shot, kProgressBarX + 10, kProgressBarY + kBarHeight), kNormalColour);
  // The label is drawn in black from (15, 38): some pixels there darken.
  int dark = 0;
  for (int y = kProgressLabelY; y < kNormalHeight; ++y) {
    for (int x = kProgressLabelX; x < kProgressLabelX + 60; ++x) {
      // The background's red is 200, so a value under 100 means something dark was drawn. The
      // highlight's red is under the limit too, so the count speaks for the text only while this
      // area stays clear of the bar. The loose minimum of 5 leaves room for different fonts.
      if (qRed(shot.pixel(x, y)) < 100) ++dark;
    }
  }
  EXPECT_GT(dark, 5);
  // Nothing was drawn above or left of the label's origin.
  EXPECT_EQ(ProgressPixel(shot, kProgressLabelX - 1, kProgressLabelY + 4), kNormalColour);
}

TEST_F(ProgressWindowTest, EscCancelsUntilClearedAndThePositionOfThatCallIsRememberedButNotDrawn) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetCaption("Copy", FALSE);
  ASSERT_TRUE(progress.SetPos(25, 100));
  SendKey(CWindow::FromHandle(progress.GetHwnd())->GetWidget(), Qt::Key_Escape);
  EXPECT_TRUE(progress.IsCancelled());
  // PumpMessages returns the cancel state, so TRUE here means "cancelled".
  EXPECT_TRUE(progress.PumpMessages());
  EXPECT_FALSE(progress.SetPos(50, 100));
  // The refused call changes neither the stored current value nor the label, yet its position
  // counts as seen, which the next steps show.
  EXPECT_EQ(progress.GetCurrent(), 25u);
  EXPECT_EQ(progress.GetLabel(), "Copy:25%");
  progress.ClearCancel();
  EXPECT_TRUE(progress.SetPos(50, 100));  // the remembered position: not drawn
  EXPECT_EQ(progress.GetLabel(), "Copy:25%");
  // 204 pixels is more than the remembered 136, so this call draws again.
  EXPECT_TRUE(progress.SetPos(75, 100));
  EXPECT_EQ(progress.GetLabel(), "Copy:75%");

  // Reset clears the flag and the counters but draws nothing.
  SendKey(CWindow::FromHandle(progress.GetHwnd())->GetWidget(), Qt::Key_Escape);
  EXPECT_TRUE(progress.Reset("Next"));
  EXPECT_FALSE(progress.IsCancelled());
  EXPECT_EQ(progress.GetCurrent(), 0u);
  EXPECT_EQ(progress.GetDrawnWidth(), 0u);
  EXPECT_EQ(progress.GetLabel(), "Copy:75%");
  // The same 75 of 100 was drawn before the reset. It draws again because the drawn width went
  // back to 0, and it picks up the caption given to Reset.
  EXPECT_TRUE(progress.SetPos(75, 100));
  EXPECT_EQ(progress.GetLabel(), "Next:75%");
}

TEST_F(ProgressWindowTest, ConfirmCancelAsksOverTheProgressWindowAndNoClearsTheCancel) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetQuestionId(700);
  EXPECT_EQ(progress.GetQuestion(), "Stop copying?");

  m_boxAnswer = IDYES;
  // A null text asks the stored question. No Esc was pressed, so the question does not depend on a
  // pending cancel.
  EXPECT_TRUE(progress.ConfirmCancel(nullptr));
  EXPECT_EQ(m_boxOwner, progress.GetHwnd());
  EXPECT_EQ(m_boxText, "Stop copying?");
  EXPECT_EQ(m_boxCaption, "Brannock Corvala");
  EXPECT_EQ(m_boxType, MB_YESNO | MB_ICONEXCLAMATION);

  SendKey(CWindow::FromHandle(progress.GetHwnd())->GetWidget(), Qt::Key_Escape);
  ASSERT_TRUE(progress.IsCancelled());
  m_boxAnswer = IDNO;
  // A text passed here replaces the stored question as well as being asked.
  EXPECT_FALSE(progress.ConfirmCancel("Really stop?"));
  EXPECT_EQ(m_boxText, "Really stop?");
  EXPECT_EQ(progress.GetQuestion(), "Really stop?");
  EXPECT_FALSE(progress.IsCancelled());
  EXPECT_TRUE(progress.SetPos(5, 10));
}

TEST_F(ProgressWindowTest, VariantsTakeTheirCaptionFromTheStringTable) {
  {
    // Each variant gets its own block because a second progress window is refused while one lives.
    CCopyingProgressWindow copying(m_owner.GetSafeHwnd());
    EXPECT_EQ(copying.GetCaption(), "Copying");
  }
  {
    CPrintingProgressWindow printing(m_owner.GetSafeHwnd());
    EXPECT_EQ(printing.GetCaption(), "Printing");
  }
  {
    COutputtingProgressWindow outputting(m_owner.GetSafeHwnd());
    EXPECT_EQ(outputting.GetCaption(), "Outputting");
  }
  CAcquiringProgressWindow acquiring(m_owner.GetSafeHwnd());
  EXPECT_EQ(acquiring.GetCaption(), "Acquiring");
  // Missing images leave the bar undrawn: the label is never composed.
}

TEST_F(ProgressWindowTest, ASecondProgressWindowIsRefusedAndLeavesTheFirstAlone) {
  CWindow* ownerWindow = &m_owner;
  // Held by pointer so that the test can destroy it before its end and then create the third
  // window.
  auto first = std::make_unique<CProgressWindow>(m_owner.GetSafeHwnd());
  first->SetCaption("First", FALSE);
  ASSERT_TRUE(first->SetPos(25, 100));
  const HWND firstWindow = first->GetHwnd();
  {
    CProgressWindow second(m_owner.GetSafeHwnd());
    EXPECT_FALSE(second.IsActive());
    EXPECT_EQ(second.GetHwnd(), nullptr);
    second.SetCaption("Second", TRUE);
    // A refused object answers as if all went well: SetPos and Reset return TRUE and ConfirmCancel
    // returns FALSE without a box, so the work that reports to it runs on.
    EXPECT_TRUE(second.SetPos(90, 100));
    EXPECT_TRUE(second.Reset("Second"));
    EXPECT_FALSE(second.ConfirmCancel("?"));
    EXPECT_EQ(m_boxes.load(), 0);
    // The first one's window, caption, counters and modality are untouched.
    EXPECT_EQ(first->GetCaption(), "First");
    EXPECT_EQ(first->GetLabel(), "First:25%");
    EXPECT_EQ(first->GetCurrent(), 25u);
    EXPECT_FALSE(ownerWindow->IsWindowEnabled());
  }
  // Deleting the refused one gave nothing back either.
  EXPECT_TRUE(IsWindow(firstWindow));
  EXPECT_FALSE(ownerWindow->IsWindowEnabled());
  EXPECT_EQ(GetCapture(), CWindow::FromHandle(firstWindow));
  EXPECT_TRUE(first->SetPos(75, 100));
  EXPECT_EQ(first->GetLabel(), "First:75%");
  // Destroying the window that was really shown is what enables the owner again.
  first.reset();
  EXPECT_TRUE(ownerWindow->IsWindowEnabled());

  // Once the first is gone a new one may be shown.
  CProgressWindow third(m_owner.GetSafeHwnd());
  EXPECT_TRUE(third.IsActive());
}

TEST_F(ProgressWindowTest, AWorkerThreadReportsThroughPostedMessages) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    progress.SetCaption("Worker", FALSE);
    for (DWORD i = 0; i <= 200; ++i) progress.SetPos(i, 200);
    done = true;
  });
  // The UI thread has to keep pumping while the worker reports, so the join comes only after the
  // worker says it is done.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  // The done flag only says that the last report was made; its message may still be queued. This
  // pump handles it before the label is checked.
  progress.PumpMessages();
  EXPECT_EQ(progress.GetLabel(), "Worker:100%");
  EXPECT_EQ(progress.GetCurrent(), 200u);
  EXPECT_EQ(progress.GetDrawnWidth(), static_cast<DWORD>(kBarWidth));
}

TEST_F(ProgressWindowTest, AWorkerSeesEscAndAsksTheCancelQuestionOnTheUiThread) {
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetCaption("Work", FALSE);
  std::atomic<bool> started{false};
  std::atomic<bool> sawCancel{false};
  std::atomic<int> firstAnswer{-1};
  std::atomic<int> secondAnswer{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    DWORD i = 0;
    started = true;
    // Reports until the cancel shows (the UI thread presses Esc).
    while (progress.SetPos(i % 100, 100)) {
      // The position wraps at 100 and never fills the bar, so the loop ends only when SetPos
      // returns FALSE.
      ++i;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sawCancel = true;
    // The answer must be set before the question is asked, because the handler reads it at that
    // moment.
    m_boxAnswer = IDNO;
    firstAnswer = progress.ConfirmCancel("Stop?");
    // The "no" cleared the cancel: reporting goes on.
    firstAnswer = firstAnswer.load() | (progress.SetPos(100, 100) ? 0x10 : 0);
    m_boxAnswer = IDYES;
    secondAnswer = progress.ConfirmCancel(nullptr);
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
  // Esc may arrive before the worker's first report, since the started flag is set ahead of the
  // loop. The cancel stays set until cleared, so the next SetPos sees it either way.
  SendKey(CWindow::FromHandle(progress.GetHwnd())->GetWidget(), Qt::Key_Escape);
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(firstAnswer.load(), 0x10);  // FALSE, then SetPos TRUE
  EXPECT_EQ(secondAnswer.load(), TRUE);
  EXPECT_EQ(m_boxes.load(), 2);
  // The second question was asked with a null text, so the first one's wording was used again.
  EXPECT_EQ(m_boxText, "Stop?");
  EXPECT_EQ(m_boxOwner, progress.GetHwnd());
}

TEST_F(ProgressWindowTest, DestroyingTheOwnerCancelsAndTheObjectCanStillBeDeleted) {
  // Uses an owner of its own because it is destroyed in mid-test, while the fixture's owner must
  // last until TearDown.
  auto owner = std::make_unique<CWindow>();
  ASSERT_TRUE(owner->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
  CProgressWindow progress(owner->GetSafeHwnd());
  ASSERT_TRUE(progress.SetPos(10, 100));
  owner->DestroyWindow();
  EXPECT_EQ(progress.GetHwnd(), nullptr);
  // A lost window reports like a cancel, so a loop that runs while SetPos succeeds will stop.
  EXPECT_FALSE(progress.SetPos(20, 100));
  // The owner object is deleted before the progress object, whose destructor runs at the end of
  // the test and so must manage without its owner.
  owner.reset();
}

TEST_F(ProgressWindowTest, WithoutItsPicturesTheBarStaysUndrawn) {
  // Only the highlight is removed; the normal picture stays, and the missing highlight alone is
  // enough to stop the drawing.
  std::filesystem::remove(m_folder / "progress_highlight.UI");
  CProgressWindow progress(m_owner.GetSafeHwnd());
  progress.SetCaption("Copy", FALSE);
  EXPECT_TRUE(progress.SetPos(50, 100));
  // The position is still stored and the call succeeds; only the label and the drawn width stay
  // empty.
  EXPECT_EQ(progress.GetCurrent(), 50u);
  EXPECT_EQ(progress.GetLabel(), "");
  EXPECT_EQ(progress.GetDrawnWidth(), 0u);
}

}  // namespace
