// Skinned buttons: state pictures and their fallbacks, the mouse state
// machine with its messages to the parent, auto-repeat and hover fade
// (timers counted through the button's timer hooks, never by the clock),
// the caption, keyboard reporting to the focus manager's owner, tool tips,
// picture files, and the linked, text and transparent variants.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/ui/window/window.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_text_button.h"
#include "skin/pages/transparent_graph_button.h"
#include "skin/package/wui_package.h"
#include "testing/test_support.h"

namespace {

// The colour of each state picture.
constexpr COLORREF kStateColours[8] = {
    RGB(0, 0, 200),   RGB(0, 200, 0),   RGB(200, 0, 0),   RGB(128, 128, 128),
    RGB(200, 200, 0), RGB(0, 200, 200), RGB(200, 0, 200), RGB(60, 60, 60),
};

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 24;
// Comes back to the parent in the low word of WM_COMMAND's wParam, which is how the tests
// recognise this button's commands.
constexpr UINT kButtonId = 1234;

// Fills a picture with one colour. Bytes lie blue, green, red, so RGB(0, 0, 200) is stored as 200,
// 0, 0. Each row starts at a multiple of the pitch, because a row may be longer than w pixels.
// `alpha` counts for 32-bit pictures only, and its default of 0 matters to a test that blends
// them.
std::unique_ptr<CImageBuffer> SolidBitmap(int w, int h, COLORREF colour, int bits = 24, BYTE alpha = 0) {
  auto image = std::make_unique<CImageBuffer>(w, h, bits);
  const int step = bits / 8;
  for (int y = 0; y < h; ++y) {
    BYTE* p = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < w; ++x, p += step) {
      p[0] = GetBValue(colour);
      p[1] = GetGValue(colour);
      p[2] = GetRValue(colour);
      if (step == 4) p[3] = alpha;
    }
  }
  return image;
}

// 0xRRGGBB of a COLORREF, as QImage pixels read.
QRgb ButtonRgb(COLORREF c) { return (QRgb{GetRValue(c)} << 16) | (QRgb{GetGValue(c)} << 8) | GetBValue(c); }
// Drops QImage's alpha byte, which ButtonRgb leaves at 0; without the mask an opaque 0xFF0000C8
// would not equal the expected 0x0000C8.
QRgb ButtonPixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// grab() runs the widget's painting at once, without waiting for a paint event. Some tests call
// this for that effect alone and throw the picture away, because the state or the caption
// rectangle they read next is brought up to date by painting.
QImage Shot(CWindow& window) { return window.GetWidget()->grab().toImage(); }

// A PNG file with alpha under the skin's ".pn" name; alpha(x, y) per pixel.
void WriteAlphaPicture(const std::filesystem::path& path, int w, int h, COLORREF colour,
                       const std::function<int(int, int)>& alpha) {
  // This format keeps the colour unmultiplied, so colour and alpha go into the lossless file as
  // given.
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      image.setPixel(x, y, qRgba(GetRValue(colour), GetGValue(colour), GetBValue(colour), alpha(x, y)));
    }
  }
  // The format is named because Qt cannot derive it from the ".pn" ending. A failed assertion
  // leaves only this helper; the calling test runs on.
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// One message as it arrived. Handles and pointers stay plain integers here, so the tests cast the
// expected value instead of the recorded one.
struct Msg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A page that records what its buttons tell it.
class RecordingPage : public CWindow {
 public:
  // In order of arrival. A sent message is here as soon as the button's handler returns, a posted
  // one only after PumpPending; the tests use this difference to tell the two apart.
  std::vector<Msg> messages;

  // Records the three messages buttons send to a parent or owner and still passes them to the base
  // class. Painting, mouse and other traffic is left out, so the tests can compare exact counts.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || message == WM_BUTTON_RELEASED || message == WM_FOCUS_RING) {
      messages.push_back({message, wParam, lParam});
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
  // Returns copies, so a result stays valid when later messages make `messages` grow. It serves
  // the checks where the order among different messages does not matter.
  std::vector<Msg> Of(UINT message) const {
    std::vector<Msg> out;
    for (const Msg& m : messages) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }
};

// A button whose timers are only counted: the test delivers the ticks.
class CountingButton : public CGraphButton {
 public:
  using CGraphButton::CGraphButton;
  // Each start as (timer id, period in ms), oldest first; together with `stopped` it is the full
  // log of what the button asked of its timers.
  std::vector<std::pair<UINT_PTR, UINT>> started;
  std::vector<UINT_PTR> stopped;

 protected:
  // Gives the id back as a successful start would, but no timer runs. Time passes only when a test
  // sends WM_TIMER with that id, so the periods are checked as numbers and no test has to wait.
  UINT_PTR StartTimer(UINT_PTR id, UINT period) override {
    started.emplace_back(id, period);
    return id;
  }
  void StopTimer(UINT_PTR id) override { stopped.push_back(id); }
};

// Sets all eight slots, clearing those whose bit is 0 in `present`. For example 0x0D is binary
// 1101 and fills slots 0, 2 and 3. Each slot gets its own colour, so a painted pixel tells which
// slot was drawn.
void GivePictures(CGraphImageElement& element, unsigned present = 0xFF, int w = kButtonWidth, int h = kButtonHeight) {
  for (int state = 0; state < 8; ++state) {
    element.SetPicture(state, (present >> state) & 1 ? SolidBitmap(w, h, kStateColours[state]) : nullptr);
  }
}

// Delivers the event straight to the widget and returns when it has been handled; neither the real
// pointer nor the event loop takes part. The position is relative to the widget and may lie
// outside it, which stands for dragging with the mouse captured. A move names no causing button,
// the other types name the left one.
void SendMouse(CWindow& window, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
  QWidget* widget = window.GetWidget();
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}
void Move(CWindow& w, QPoint p) { SendMouse(w, QEvent::MouseMove, p); }
void Press(CWindow& w, QPoint p) { SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
// No buttons are held here, because Qt reports the buttons as they are after the release.
void Release(CWindow& w, QPoint p) { SendMouse(w, QEvent::MouseButtonRelease, p); }
// Sends the double-click event alone. Qt delivers it in place of the second press, so a full
// double click is Press, Release, DoubleClick, Release.
void DoubleClick(CWindow& w, QPoint p) { SendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton); }
// Sent by hand, because moving only synthetic events around never makes Qt notice that the pointer
// left the widget.
void Leave(CWindow& w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w.GetWidget(), &leave);
}
// Sends press and release, both without text, so a button can recognise the key by its code only.
void Key(CWindow& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(w.GetWidget(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(w.GetWidget(), &release);
}

// Gives each test a shown 400 x 300 page that logs what its buttons report. The buttons are locals
// of the tests, so they are gone before TearDown destroys the page.
class GraphButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_page.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{50, 50, 450, 350}));
    m_page.GetWidget()->activateWindow();
    // Qt gives the keyboard focus to a widget only in the active window, and several tests compare
    // GetFocus. Activation is asynchronous, hence the wait of up to 3000 ms; its result is not
    // checked here.
    PumpUntil([&] { return QApplication::activeWindow() == m_page.GetWidget(); }, 3000);
  }
  void TearDown() override {
    // The owner, the tool-tip control and the text loader are process-wide. They are reset here so
    // that the next test starts without them, as the tests of the "none installed" cases expect.
    GetGraphFocusManager().SetOwnerWindow(nullptr);
    SetGraphToolTipControl(nullptr, {});
    SetSkinTextLoader({});
    m_page.DestroyWindow();
    // Delivers what is still queued, such as posted release messages, before the next test starts.
    PumpPending();
  }

  // A button with all eight pictures at (10, 10) of the page.
  template <class Button = CGraphButton>
  std::unique_ptr<Button> MakeButton(unsigned present = 0xFF, int x = 10, int y = 10) {
    // Pictures and size are set first, because CreateAt takes only a position and the window gets
    // the size stored in the button. The caller owns the button.
    auto button = std::make_unique<Button>(kButtonId);
    GivePictures(*button, present);
    button->SetSize(kButtonWidth, kButtonHeight);
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and this function has
    // one to return.
    EXPECT_TRUE(button->CreateAt(&m_page, x, y));
    return button;
  }

  RecordingPage m_page;
};

// Checks which slot each state shows when pictures are missing. The rows for plain buttons show
// that 1, 2 and 3 fall back to normal, that 4, 5 and 6 try down and then normal, and that 7 takes
// the disabled picture first. With 0x19, state 5 shows slot 0 although slot 4 is filled: the
// checked picture is not a step of that chain.
TEST(GraphButtonPictures, StatesFallBackAsTheTableSays) {
  struct Case {
    const char* name;
    unsigned present;     // bit s: picture of state s present
    int expected[8];    // slot shown by each state, -1 none
  };
  const Case cases[] = {
      {"all", 0xFF, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"normal only", 0x01, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"normal, down, disabled", 0x0D, {0, 0, 2, 3, 2, 2, 2, 3}},
      {"normal, disabled, checked", 0x19, {0, 0, 0, 3, 4, 0, 0, 3}},
      {"none", 0x00, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGraphButton button;
    GivePictures(button, c.present);
    for (int state = 0; state < 8; ++state) {
      // Compares pointers, not colours: the state must show the very picture object held in that
      // slot. An expected -1 means no picture at all.
      CImageBuffer* want = c.expected[state] < 0 ? nullptr : button.GetPicture(c.expected[state]);
      EXPECT_EQ(button.GetStatePicture(state), want) << "state " << state;
    }
  }
  // Transparent buttons: own, else down (checked states) or normal (1-3),
  // and nothing more.
  const Case transparent[] = {
      {"normal, down", 0x05, {0, 0, 2, 0, 2, 2, 2, 2}},
      {"normal only", 0x01, {0, 0, 0, 0, -1, -1, -1, -1}},
      {"down only", 0x04, {-1, -1, 2, -1, 2, 2, 2, 2}},
  };
  // The chain is one step long here. With only the normal picture, states 4 to 7 show nothing,
  // where a plain button would show slot 0; with normal and down, state 7 takes the down picture
  // instead of a disabled one.
  for (const Case& c : transparent) {
    SCOPED_TRACE(std::string("transparent ") + c.name);
    CTransparentGraphButton button;
    GivePictures(button, c.present);
    for (int state = 0; state < 8; ++state) {
      CImageBuffer* want = c.expected[state] < 0 ? nullptr : button.GetPicture(c.expected[state]);
      EXPECT_EQ(button.GetStatePicture(state), want) << "state " << state;
    }
  }
}

// Paints after the changes and reads pixel (1, 1), which has the solid colour of whichever picture
// was drawn. Slot 7 is left empty so that the fallback for a checked and disabled button is seen
// on screen too.
TEST_F(GraphButtonTest, PaintingFollowsCheckAndEnabledState) {
  auto button = MakeButton(0x01 | 0x04 | 0x08 | 0x10);  // normal, down, disabled, checked
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[0]));
  button->SetCheck(TRUE);
  EXPECT_EQ(button->GetState(), kButtonChecked);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[4]));
  // Disabled and checked without a checked-disabled picture: the disabled one.
  button->SetEnabled(FALSE, TRUE);
  EXPECT_FALSE(button->IsWindowEnabled());
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[3]));
  // GetState tells the state itself, not the slot its picture came from: the disabled picture was
  // drawn, yet the button still knows that it is checked.
  EXPECT_EQ(button->GetState(), kButtonCheckedDisabled);
  button->SetCheck(FALSE);
  (void)Shot(*button);
  EXPECT_EQ(button->GetState(), kButtonDisabled);
  button->SetEnabled(TRUE, TRUE);
  // Read before any painting, so SetEnabled must put the state right by itself. The loop below
  // uses EnableWindow, which goes past the button's own setter, and therefore reads the state
  // after a Shot.
  EXPECT_EQ(button->GetState(), kButtonNormal);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[0]));
  EXPECT_EQ(button->SendMessage(BM_GETCHECK), static_cast<LRESULT>(BST_UNCHECKED));
  // Disabled and enabled again through the window alone: the next painting
  // shows the face of the check state again.
  for (const BOOL check : {TRUE, FALSE}) {
    SCOPED_TRACE(check);
    // Run once checked and once unchecked, so that returning to the normal face in both cases
    // would be noticed: the checked pass must end on slot 4, the other on slot 0.
    button->SetCheck(check);
    button->EnableWindow(FALSE);
    (void)Shot(*button);
    EXPECT_EQ(button->GetState(), check ? kButtonCheckedDisabled : kButtonDisabled);
    button->EnableWindow(TRUE);
    EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[check ? 4 : 0]));
    EXPECT_EQ(button->GetState(), check ? kButtonChecked : kButtonNormal);
  }
}

// Size, name, enabled and visible state are set while there is no window to receive them. The
// button has to remember them and hand them over in CreateAt.
TEST_F(GraphButtonTest, SettingsMadeBeforeTheWindowTakeEffectWhenItIsCreated) {
  auto button = std::make_unique<CGraphButton>(kButtonId);
  GivePictures(*button);
  button->SetSize(kButtonWidth, kButtonHeight);
  button->SetName("Later");
  button->SetEnabled(FALSE, FALSE);
  button->SetVisible(FALSE);
  ASSERT_TRUE(button->CreateAt(&m_page, 30, 40));
  EXPECT_EQ(button->GetHwnd(), button->GetSafeHwnd());
  EXPECT_EQ(button->GetWindowText(), "Later");
  EXPECT_EQ(button->GetDlgCtrlID(), kButtonId);
  // The button type shares the style word with other flags, so it is masked out before the
  // comparison.
  EXPECT_EQ(button->GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_FALSE(button->IsWindowEnabled());
  EXPECT_FALSE(button->IsWindowVisible());
  RECT rect;
  button->GetWindowRect(&rect);
  // GetWindowRect answers in screen coordinates; converted to the page's, the rectangle must run
  // from (30, 40) to (130, 64).
  m_page.ScreenToClient(&rect);
  EXPECT_EQ(rect, (RECT{30, 40, 30 + kButtonWidth, 40 + kButtonHeight}));
  button->SetVisible(TRUE);
  EXPECT_TRUE(button->IsWindowVisible());
}

TEST_F(GraphButtonTest, TheMouseDrivesTheStatesAndTheParentHearsClickAndRelease) {
  // A second window that holds the focus first, so that there is a previous focus for the button
  // to remember on a press and to report on the release.
  CWindow other;
  ASSERT_TRUE(other.Create(&m_page, WS_CHILD | WS_VISIBLE, RECT{200, 200, 240, 220}));
  other.SetFocus();
  ASSERT_EQ(GetFocus(), &other);
  auto button = MakeButton();
  const QPoint inside(20, 10);

  Move(*button, inside);
  EXPECT_EQ(button->GetState(), kButtonHighlight);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[1]));

  // One press does four things that are checked in turn: it enters the down state, captures the
  // mouse, takes the keyboard focus and stores the handle of the window that had it.
  Press(*button, inside);
  EXPECT_EQ(button->GetState(), kButtonDown);
  EXPECT_EQ(GetCapture(), button.get());
  EXPECT_EQ(GetFocus(), button.get());
  EXPECT_EQ(button->GetPreviousFocus(), other.GetSafeHwnd());
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[2]));

  Release(*button, inside);
  // The button goes to normal and not to highlight, although the pointer is still over it; another
  // move is needed to highlight it again.
  EXPECT_EQ(button->GetState(), kButtonNormal);
  EXPECT_EQ(GetCapture(), nullptr);
  // The click is sent at once, the release posted.
  ASSERT_EQ(m_page.messages.size(), 1u);
  EXPECT_EQ(m_page.messages[0].message, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(m_page.messages[0].wParam, MAKEWPARAM(kButtonId, BN_CLICKED));
  EXPECT_EQ(m_page.messages[0].lParam, reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
  // Until here only the sent click could be in the log. Pumping delivers the posted release, which
  // must come second and must carry the previous focus window in lParam.
  PumpPending();
  ASSERT_EQ(m_page.messages.size(), 2u);
  EXPECT_EQ(m_page.messages[1].message, WM_BUTTON_RELEASED);
  EXPECT_EQ(m_page.messages[1].wParam, reinterpret_cast<WPARAM>(button->GetSafeHwnd()));
  EXPECT_EQ(m_page.messages[1].lParam, reinterpret_cast<LPARAM>(other.GetSafeHwnd()));

  Leave(*button);
  EXPECT_EQ(button->GetState(), kButtonNormal);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[0]));

  // Released away from the button: no click, but the release is reported.
  m_page.messages.clear();
  // The drag ends at (300, 100), far outside the 100 x 24 button. The queue is pumped before
  // counting, so a click would be found whether it was sent or posted.
  Press(*button, inside);
  Move(*button, QPoint(300, 100));
  Release(*button, QPoint(300, 100));
  PumpPending();
  EXPECT_TRUE(m_page.Of(WM_COMMAND).empty());
  EXPECT_EQ(m_page.Of(WM_BUTTON_RELEASED).size(), 1u);

  // A checked button highlights and presses in its checked states.
  button->SetCheck(TRUE);
  // With the check set, the same gestures lead to slots 5 and 6 instead of 1 and 2.
  Move(*button, inside);
  EXPECT_EQ(button->GetState(), kButtonCheckedHighlight);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[5]));
  Press(*button, inside);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[6]));
  EXPECT_EQ(button->GetState(), kButtonCheckedDown);
  Release(*button, inside);
}

// Plays the timer by hand: the press asks for 800 ms, and each tick while the button is down posts
// a command and asks for 100 ms. A tick after the release posts nothing and starts nothing.
TEST_F(GraphButtonTest, AutoRepeatFiresAfter800MsThenEvery100MsWhileDown) {
  auto button = MakeButton<CountingButton>();
  button->SetAutoRepeat(TRUE);
  const QPoint inside(20, 10);
  // Counts the repeat commands only. BN_CLICKED is 0, so a click has the same wParam; what
  // separates them is lParam, 0 for a repeat and the button's handle for a click. Repeats are
  // posted, hence the pumping before the count.
  auto repeats = [&] {
    PumpPending();
    int count = 0;
    for (const Msg& m : m_page.Of(WM_COMMAND)) {
      if (m.lParam == 0 && m.wParam == MAKEWPARAM(kButtonId, 0)) ++count;
    }
    return count;
  };

  Press(*button, inside);
  ASSERT_EQ(button->started.size(), 1u);
  EXPECT_EQ(button->started[0], (std::pair<UINT_PTR, UINT>{kAutoRepeatTimer, 800}));
  EXPECT_EQ(button->GetCurrentTimer(), kAutoRepeatTimer);
  EXPECT_EQ(repeats(), 0);

  // Each tick replaces the timer: the old one is stopped and a new one started. After tick 1 the
  // log holds two starts (800, 100), after tick 3 it holds four.
  for (int tick = 1; tick <= 3; ++tick) {
    button->SendMessage(WM_TIMER, kAutoRepeatTimer);
    EXPECT_EQ(repeats(), tick);
    ASSERT_EQ(button->started.size(), static_cast<size_t>(tick + 1));
    EXPECT_EQ(button->started.back(), (std::pair<UINT_PTR, UINT>{kAutoRepeatTimer, 100}));
    EXPECT_EQ(button->stopped.back(), kAutoRepeatTimer);
  }

  // Releasing clicks once; the repeats end at the next tick.
  Release(*button, inside);
  EXPECT_EQ(m_page.Of(WM_COMMAND).size(), 4u);  // three repeats and the click
  // The release did not have to stop the timer. This late tick finds the button up, so the count
  // stays at three, no fifth start is logged and the current timer becomes 0.
  button->SendMessage(WM_TIMER, kAutoRepeatTimer);
  EXPECT_EQ(repeats(), 3);
  EXPECT_EQ(button->started.size(), 4u);
  EXPECT_EQ(button->GetCurrentTimer(), 0u);

  // A double click of an auto-repeat button is one more command.
  DoubleClick(*button, inside);
  // The fourth one comes from the double click and has the form of a repeat, with lParam 0, not
  // that of a click.
  EXPECT_EQ(repeats(), 4);
}

// The double click stands where the second press would be. A plain button ignores it for commands,
// so the second release is reported without a click: one WM_COMMAND, but two release messages. The
// empty timer log shows that neither auto-repeat nor the hover fade is on by default.
TEST_F(GraphButtonTest, DoubleClickingAPlainButtonGivesNoSecondCommand) {
  auto button = MakeButton<CountingButton>();
  const QPoint inside(20, 10);
  Press(*button, inside);
  Release(*button, inside);
  DoubleClick(*button, inside);
  Release(*button, inside);
  PumpPending();
  EXPECT_EQ(m_page.Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(m_page.Of(WM_BUTTON_RELEASED).size(), 2u);
  EXPECT_TRUE(button->started.empty());
}

// With the fade on, a hover starts a 200 ms timer and leaves the state at normal; four ticks mix
// in the highlight, and only a move after the last tick enters the highlight state. Leaving drops
// the fade at whatever step it has reached.
TEST_F(GraphButtonTest, HoverFadeMixesTheHighlightInAt60_80_90And100Percent) {
  auto button = MakeButton<CountingButton>(0x03);  // normal (0, 0, 200), highlight (0, 200, 0)
  button->SetHoverFade(1);
  const QPoint inside(20, 10);
  Move(*button, inside);
  ASSERT_EQ(button->started.size(), 1u);
  EXPECT_EQ(button->started[0], (std::pair<UINT_PTR, UINT>{kHoverFadeTimer, 200}));
  EXPECT_EQ(button->GetState(), kButtonNormal);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[0]));
  // A second move during the fade does not jump to the highlight.
  Move(*button, QPoint(21, 10));
  EXPECT_EQ(button->GetState(), kButtonNormal);

  const int percents[] = {60, 80, 90, 100};
  for (int percent : percents) {
    SCOPED_TRACE(percent);
    button->SendMessage(WM_TIMER, kHoverFadeTimer);
    // Both pictures have one channel of 200, so the mix is easy to follow: at 60 percent green is
    // 60 * 200 / 100 = 120 and blue 40 * 200 / 100 = 80; at 90 percent they are 180 and 20.
    const int green = percent * 200 / 100;
    const int blue = (100 - percent) * 200 / 100;
    EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(RGB(0, static_cast<BYTE>(green), static_cast<BYTE>(blue))));
  }
  EXPECT_EQ(button->stopped.back(), kHoverFadeTimer);
  EXPECT_EQ(button->GetCurrentTimer(), 0u);
  // Unlike auto-repeat, the fade keeps one timer through all its ticks and stops it at the fourth,
  // so there is still a single start.
  EXPECT_EQ(button->started.size(), 1u);
  // With the fade done, the next move enters the highlight state.
  Move(*button, inside);
  EXPECT_EQ(button->GetState(), kButtonHighlight);

  // Leaving during a fade stops it and shows the normal picture.
  Leave(*button);
  // The leave before this move ended the highlight, so the move starts a second fade. One tick
  // brings it to 60 percent, which must differ from the plain normal picture before the next leave
  // can prove anything.
  Move(*button, inside);
  ASSERT_EQ(button->started.size(), 2u);
  button->SendMessage(WM_TIMER, kHoverFadeTimer);
  EXPECT_NE(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[0]));
  Leave(*button);
  EXPECT_EQ(button->stopped.back(), kHoverFadeTimer);
  EXPECT_EQ(button->GetCurrentTimer(), 0u);
  EXPECT_EQ(ButtonPixel(Shot(*button), 1, 1), ButtonRgb(kStateColours[0]));
}

// Calls the mixing directly, without a window or timers. The pairs cover both depths and the end
// points: 0 percent must give the base unchanged and 100 percent the colours of the second
// picture.
TEST(GraphButtonFade, ComposeMixesTheFirstThreeBytesAndRefusesMismatchedPictures) {
  CGraphButton button;
  struct Case {
    int bits;
    int percent;
  };
  for (const Case c : {Case{24, 60}, Case{32, 90}, Case{24, 0}, Case{32, 100}}) {
    // Packs both values into one number for the failure message: 24 bits at 60 percent reads
    // 24060.
    SCOPED_TRACE(c.bits * 1000 + c.percent);
    // 3 pixels wide: rows of 24-bit pictures carry padding.
    auto base = SolidBitmap(3, 2, RGB(30, 100, 250), c.bits, 7);
    auto over = SolidBitmap(3, 2, RGB(230, 0, 50), c.bits, 99);
    std::unique_ptr<CImageBuffer> mix = button.ComposeFadeImage(*base, *over, c.percent);
    ASSERT_NE(mix, nullptr);
    ASSERT_EQ(mix->GetBitsPerPixel(), c.bits);
    const int p = c.percent;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const BYTE* px = mix->GetBits() + y * mix->GetPitch() + x * (c.bits / 8);
        // Byte 0 is blue. At 60 percent it is (40 * 250 + 60 * 50) / 100 = 130; green gives 40 and
        // red 150 by the same rule.
        EXPECT_EQ(px[0], ((100 - p) * 250 + p * 50) / 100);
        EXPECT_EQ(px[1], ((100 - p) * 100 + p * 0) / 100);
        EXPECT_EQ(px[2], ((100 - p) * 30 + p * 230) / 100);
        if (c.bits == 32) {
          EXPECT_EQ(px[3], 7);  // the base's fourth byte
        }
      }
    }
  }
  auto base = SolidBitmap(3, 2, RGB(1, 2, 3));
  // Pictures of another width or another depth are refused with null; nothing is scaled or
  // converted.
  EXPECT_EQ(button.ComposeFadeImage(*base, *SolidBitmap(4, 2, RGB(1, 2, 3)), 50), nullptr);
  EXPECT_EQ(button.ComposeFadeImage(*base, *SolidBitmap(3, 2, RGB(1, 2, 3), 32), 50), nullptr);

  // Transparent buttons mix all four bytes of 32-bit pictures by a 16.16
  // factor (rounding toward minus infinity).
  CTransparentGraphButton transparent;
  auto low = SolidBitmap(2, 1, RGB(10, 10, 10), 32, 10);
  auto high = SolidBitmap(2, 1, RGB(250, 250, 250), 32, 250);
  std::unique_ptr<CImageBuffer> up = transparent.ComposeFadeImage(*low, *high, 60);
  ASSERT_NE(up, nullptr);
  // 60 percent as a 16.16 factor is 39321, the fraction cut off. Then 240 * 39321 >> 16 is 143,
  // and 10 + 143 = 153, one less than the 154 that percent arithmetic would give.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(up->GetBits()[i], 153);
  std::unique_ptr<CImageBuffer> down = transparent.ComposeFadeImage(*high, *low, 60);
  ASSERT_NE(down, nullptr);
  // Downwards the difference is -240. The shift rounds -143.998 to -144, so the result is 250 -
  // 144 = 106. The two directions are therefore not mirror images of each other.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(down->GetBits()[i], 106);
  // Size and depth match here, but 24-bit pictures have no fourth byte to mix, so a transparent
  // button refuses them.
  EXPECT_EQ(transparent.ComposeFadeImage(*SolidBitmap(2, 1, 0), *SolidBitmap(2, 1, 0), 60), nullptr);
}

// Compares the rectangle the button reports with one worked out from the measured text, then looks
// at the painted pixels. The rectangle is read after a Shot each time, because the caption is
// placed during painting.
TEST_F(GraphButtonTest, TheCaptionIsCentredOrPlacedAtItsOffsetsAndMovesWhenDown) {
  auto button = MakeButton();
  button->SetCaption("Save all", FALSE);
  button->SetTextOffset(-1, -1);
  (void)Shot(*button);
  // The text's size in the caption font.
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  // Measuring needs the button's own caption font: with another one the text would have another
  // size and the centred position would not match. DT_CALCRECT only writes the size into the
  // rectangle and draws nothing.
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(button->GetCaptionFont());
  screen->SelectObject(font.get());
  RECT measure{0, 0, kButtonWidth, kButtonHeight};
  screen->DrawText("Save all", &measure, DT_CALCRECT | DT_NOPREFIX);
  const int w = measure.right;
  const int h = measure.bottom;
  ASSERT_GT(w, 10);
  // Offsets of -1 mean centred, shifted one pixel right and one up. A text of 50 x 14 in the 100 x
  // 24 button would start at x = 50 / 2 + 1 = 26 and y = 10 / 2 - 1 = 4.
  const RECT centred{(kButtonWidth - w) / 2 + 1, (kButtonHeight - h) / 2 - 1, (kButtonWidth - w) / 2 + 1 + w,
                     (kButtonHeight - h) / 2 - 1 + h};
  EXPECT_EQ(button->GetCaptionRect(), centred);

  // Black text darkens pixels inside the caption's rectangle only.
  QImage shot = Shot(*button);
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < kButtonHeight; ++y) {
    for (int x = 0; x < kButtonWidth; ++x) {
      // The picture behind the text has blue 200, so a value below 100 means that black text
      // covers at least half of the pixel.
      const bool dark = qBlue(shot.pixel(x, y)) < 100;
      // The rectangle is widened by one pixel on each side, so that smoothed edges of the letters
      // do not count as outside.
      const bool in = x >= centred.left - 1 && x < centred.right + 1 && y >= centred.top - 1 && y < centred.bottom + 1;
      (in ? inside : outside) += dark ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);

  // Pressed, the caption moves by one pixel each way.
  Press(*button, QPoint(5, 5));
  (void)Shot(*button);
  EXPECT_EQ(button->GetCaptionRect(),
            (RECT{centred.left + 1, centred.top + 1, centred.right + 1, centred.bottom + 1}));
  Release(*button, QPoint(5, 5));

  button->SetTextOffset(7, 3);
  (void)Shot(*button);
  // Offsets other than -1 are the top left corner itself, without the one-pixel correction used
  // for centring.
  EXPECT_EQ(button->GetCaptionRect(), (RECT{7, 3, 7 + w, 3 + h}));
}

// Follows one button through three stages: no owner, an owner that is told about ring keys, and
// registration with the focus manager, where clicks and focus changes move the mark.
TEST_F(GraphButtonTest, KeysGoToTheFocusManagersOwnerOnlyWhileThereIsOne) {
  RecordingPage owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  auto button = MakeButton();
  auto second = MakeButton(0xFF, 10, 60);
  CGraphFocusManager& manager = GetGraphFocusManager();

  // Without an owner every key is swallowed.
  for (int key : {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Return, Qt::Key_Plus}) Key(*button, key);
  PumpPending();
  // Even Enter has no effect at this stage: the page's log is empty too, so no command was posted
  // without an owner.
  EXPECT_TRUE(owner.messages.empty());
  EXPECT_TRUE(m_page.messages.empty());

  manager.SetOwnerWindow(owner.GetSafeHwnd());
  struct KeyCase {
    int key;
    UINT vk;
  };
  const KeyCase ringKeys[] = {{Qt::Key_Tab, VK_TAB},     {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP},
                              {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_Plus, VK_OEM_PLUS},
                              {Qt::Key_Minus, VK_OEM_MINUS}};
  for (const KeyCase& k : ringKeys) Key(*button, k.key);
  // Checked without pumping, so these messages must be sent and not posted. The exact count also
  // shows that a key's release reports nothing.
  ASSERT_EQ(owner.messages.size(), std::size(ringKeys));
  for (size_t i = 0; i < std::size(ringKeys); ++i) {
    EXPECT_EQ(owner.messages[i].message, WM_FOCUS_RING);
    EXPECT_EQ(owner.messages[i].wParam, ringKeys[i].vk);
    // The pointer is cast to CWindow* before it becomes a number. A button is also a focus
    // element, and with several base classes the address of its window part may differ from that
    // of the whole object.
    EXPECT_EQ(owner.messages[i].lParam, reinterpret_cast<LPARAM>(static_cast<CWindow*>(button.get())));
  }
  // Enter posts the command; other keys stay swallowed.
  Key(*button, Qt::Key_Return);
  Key(*button, Qt::Key_A);
  PumpPending();
  ASSERT_EQ(m_page.Of(WM_COMMAND).size(), 1u);
  // The notification code and the id are as in an auto-repeat command. The A key before it left no
  // trace on the page or at the owner.
  EXPECT_EQ(m_page.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(kButtonId, 0));
  EXPECT_EQ(owner.messages.size(), std::size(ringKeys));

  // Clicking a registered button moves the ring to it.
  manager.RegisterPage(&m_page, TRUE);
  // The button is passed twice because it plays both parts: the window that takes the focus and
  // the element that carries the mark.
  manager.AddControl(&m_page, button.get(), button.get());
  manager.AddControl(&m_page, second.get(), second.get());
  Press(*second, QPoint(5, 5));
  Release(*second, QPoint(5, 5));
  EXPECT_EQ(manager.GetFocusControl(), second.get());
  EXPECT_TRUE(second->IsFocused());
  EXPECT_FALSE(button->IsFocused());
  // Giving the first one the keyboard focus moves it back.
  button->SetFocus();
  // The ring follows the keyboard focus as well as clicks, so moving the focus from code keeps the
  // manager in step.
  EXPECT_EQ(manager.GetFocusControl(), button.get());
  EXPECT_TRUE(button->IsFocused());
  // Losing the focus clears the mark.
  second->SetFocus();
  EXPECT_FALSE(button->IsFocused());
}

// Goes through the sources of a text in turn: no tool-tip control, a control with its own loader,
// and a control without one, where the program's string table steps in for tool tips only.
TEST_F(GraphButtonTest, ToolTipsAndCaptionsByIdComeFromTheTextSource) {
  CToolTipCtrl tips;
  const std::map<UINT, std::string> table = {{31, "Rotate left"}, {32, "Rotate"}};
  // The table is captured by value because the loader is stored in process-wide places, which must
  // not refer to a local of this test.
  auto loader = [table](UINT id, std::string* text) {
    auto found = table.find(id);
    if (found == table.end()) return false;
    *text = found->second;
    return true;
  };

  // No tool-tip control: no tool tip.
  {
    auto button = std::make_unique<CGraphButton>(1);
    button->SetToolTip(31);
    ASSERT_TRUE(button->CreateAt(&m_page, 0, 0));
    EXPECT_EQ(button->GetToolTipAt(POINT{1, 1}), "");
  }
  SetGraphToolTipControl(&tips, loader);
  {
    auto button = std::make_unique<CGraphButton>(1);
    button->SetSize(40, 20);
    button->SetToolTip(31);
    button->SetCaptionId(32);
    // The id is only noted here; the caption is looked up when the window is created.
    EXPECT_EQ(button->GetCaption(), "");  // loaded with the window
    ASSERT_TRUE(button->CreateAt(&m_page, 0, 0));
    EXPECT_EQ(button->GetToolTipAt(POINT{1, 1}), "Rotate left");
    EXPECT_EQ(button->GetCaption(), "Rotate");
    // A new tool tip for an existing window.
    button->SetToolTip(32);
    EXPECT_EQ(button->GetToolTipAt(POINT{1, 1}), "Rotate");
  }
  // Without a text source the tool tip's text comes from the program's
  // string table; captions by id stay empty.
  SetGraphToolTipControl(&tips, {});
  SetSkinTextLoader(loader);
  auto button = std::make_unique<CGraphButton>(1);
  button->SetSize(40, 20);
  button->SetToolTip(32);
  button->SetCaptionId(31);
  ASSERT_TRUE(button->CreateAt(&m_page, 0, 0));
  EXPECT_EQ(button->GetToolTipAt(POINT{1, 1}), "Rotate");
  // Id 31 is in the string table, so the empty caption shows that captions by id do not use that
  // table as the tool tips do.
  EXPECT_EQ(button->GetCaption(), "");
}

// Writes small one-coloured files, loads them by folder and base name, and checks which slots are
// filled, which size is taken and what happens when a file is missing, first for plain buttons and
// then for transparent ones.
TEST(GraphButtonFiles, LoadImagesReadsTheFourPictureFilesAndTakesTheNormalSize) {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("buttons");
  auto save = [&](const std::string& file, COLORREF colour, int w = 30, int h = 18) {
    ASSERT_TRUE(SaveImageFile((folder / file).string().c_str(), *SolidBitmap(w, h, colour), 0));
  };
  save("zoom_normal.UI", kStateColours[0]);
  save("zoom_down.UI", kStateColours[2]);
  save("zoom_highlight.UI", kStateColours[1]);
  CGraphButton button;
  // Fills the one slot that has no file. Loading must empty it, or a button loaded again would
  // show a picture left over from its former set.
  button.SetPicture(kButtonDisabled, SolidBitmap(5, 5, 0));  // replaced: no file
  button.LoadImages(folder.string(), "zoom");
  EXPECT_EQ(button.GetName(), "zoom");
  EXPECT_EQ(button.GetWidth(), 30);
  EXPECT_EQ(button.GetHeight(), 18);
  ASSERT_NE(button.GetPicture(kButtonNormal), nullptr);
  ASSERT_NE(button.GetPicture(kButtonDown), nullptr);
  ASSERT_NE(button.GetPicture(kButtonHighlight), nullptr);
  EXPECT_EQ(button.GetPicture(kButtonDisabled), nullptr);
  // Byte 2 is red. The down picture has red 200 there while the normal one has 0, so files put
  // into the wrong slots would be noticed.
  EXPECT_EQ(button.GetPicture(kButtonDown)->GetBits()[2], GetRValue(kStateColours[2]));

  // An empty folder means the skin folder; names are matched without
  // regard to case there.
  SetSkinFolder(folder.string());
  // Differs from the requested "pan" in the case of both name and ending, and has another size, 12
  // x 12, so that the width shows that this file was read.
  save("Pan_Normal.ui", kStateColours[3], 12, 12);
  CGraphButton fromSkin;
  fromSkin.LoadImages({}, "pan");
  ASSERT_NE(fromSkin.GetPicture(kButtonNormal), nullptr);
  EXPECT_EQ(fromSkin.GetWidth(), 12);

  // Transparent buttons read .pn files (PNG with alpha) and stop without a
  // normal picture.
  auto saveAlpha = [&](const std::string& name, int alpha) {
    WriteAlphaPicture(folder / (name + ".pn"), 8, 6, RGB(10, 20, 30), [alpha](int, int) { return alpha; });
  };
  saveAlpha("glass_normal", 255);
  saveAlpha("glass_down", 128);
  CTransparentGraphButton glass;
  glass.LoadImages(folder.string(), "glass");
  ASSERT_NE(glass.GetPicture(kButtonNormal), nullptr);
  EXPECT_EQ(glass.GetPicture(kButtonNormal)->GetBitsPerPixel(), 32);
  // Byte 3 is the alpha: 128 must arrive as it was written in the file.
  EXPECT_EQ(glass.GetPicture(kButtonDown)->GetBits()[3], 128);
  EXPECT_EQ(glass.GetWidth(), 8);
  CTransparentGraphButton missing;
  // Filled beforehand to show where loading stops. Without a normal picture the button keeps this
  // slot and its empty name, whereas a plain button empties the slots that have no file.
  missing.SetPicture(kButtonDown, SolidBitmap(2, 2, 0, 32));
  missing.LoadImages(folder.string(), "nothing");
  EXPECT_EQ(missing.GetPicture(kButtonNormal), nullptr);
  EXPECT_NE(missing.GetPicture(kButtonDown), nullptr);  // nothing more was read
  EXPECT_EQ(missing.GetName(), "");
}

// Pastes a 4 x 4 picture at (3, 3) into the three 10 x 10 pictures that exist. Overlay pixel (0,
// 0) has the key colour and lands on (3, 3), which must keep its old colour; the white pixel (1,
// 1) lands on (4, 4).
TEST(GraphButtonOverlay, DrawsOntoEveryStatePictureWithTheCornerColourTransparent) {
  CGraphButton button;
  GivePictures(button, 0x07, 10, 10);
  // Magenta corners are the key; the middle 2 x 2 is white.
  auto overlay = SolidBitmap(4, 4, RGB(255, 0, 255));
  for (int y = 1; y < 3; ++y) {
    for (int x = 1; x < 3; ++x) {
      BYTE* p = overlay->GetBits() + y * overlay->GetPitch() + x * 3;
      p[0] = p[1] = p[2] = 255;
    }
  }
  button.DrawOverlay(*overlay, 3, 3);
  for (int state = 0; state < 3; ++state) {
    CImageBuffer* picture = button.GetPicture(state);
    const BYTE* keyed = picture->GetBits() + 3 * picture->GetPitch() + 3 * 3;
    const BYTE* white = picture->GetBits() + 4 * picture->GetPitch() + 4 * 3;
    EXPECT_EQ(keyed[2], GetRValue(kStateColours[state]));
    EXPECT_EQ(keyed[0], GetBValue(kStateColours[state]));
    EXPECT_EQ(white[0], 255);
    EXPECT_EQ(white[1], 255);
  }
  // Beyond the normal picture: nothing changes.
  button.DrawOverlay(*overlay, 8, 0);
  // At x = 8 the overlay would end at 12, beyond the width of 10, and is refused as a whole. The
  // pixel read here, (9, 1), is where its first white pixel would have landed, so a clipped
  // drawing would show up as blue 255 instead of 200.
  const BYTE* edge = button.GetPicture(0)->GetBits() + 1 * button.GetPicture(0)->GetPitch() + 9 * 3;
  EXPECT_EQ(edge[0], GetBValue(kStateColours[0]));
}

// Events go only to `linked`; what `mirror` shows comes through the link. The mirror is created
// first and so destroyed last, which keeps the link's plain pointer valid.
TEST_F(GraphButtonTest, ALinkedButtonMirrorsHoverAndWithTheFlagThePress) {
  auto mirror = MakeButton(0xFF, 10, 100);
  auto linked = std::make_unique<CGraphLinkedButton>(77);
  GivePictures(*linked);
  linked->SetSize(kButtonWidth, kButtonHeight);
  ASSERT_TRUE(linked->CreateAt(&m_page, 10, 10));
  linked->SetLinkedButton(mirror.get());
  const QPoint inside(5, 5);

  Move(*linked, inside);
  EXPECT_EQ(mirror->GetState(), kButtonHighlight);
  EXPECT_EQ(ButtonPixel(Shot(*mirror), 1, 1), ButtonRgb(kStateColours[1]));
  Press(*linked, inside);
  EXPECT_EQ(mirror->GetState(), kButtonHighlight);  // no press mirroring yet
  Release(*linked, inside);
  Leave(*linked);
  EXPECT_EQ(mirror->GetState(), kButtonNormal);

  linked->SetPressMirroring(TRUE);
  // The linked button was left before, so the mirror starts at normal and goes straight to down,
  // then back to normal on the release.
  Press(*linked, inside);
  EXPECT_EQ(mirror->GetState(), kButtonDown);
  EXPECT_EQ(ButtonPixel(Shot(*mirror), 1, 1), ButtonRgb(kStateColours[2]));
  Release(*linked, inside);
  EXPECT_EQ(mirror->GetState(), kButtonNormal);
  // A mirror in another state is left alone by hover.
  mirror->SetCheck(TRUE);
  Move(*linked, inside);
  // Mirroring touches only a mirror that is in the state it expects. A checked one would otherwise
  // lose its checked face on the hover or on the leave after it.
  EXPECT_EQ(mirror->GetState(), kButtonChecked);
  Leave(*linked);
  EXPECT_EQ(mirror->GetState(), kButtonChecked);
}

// WS_GROUP starts a group that lasts until the next control with that flag. The first three
// buttons form one group and the fourth opens another, which must keep its check when the others
// change.
TEST_F(GraphButtonTest, RadioTextButtonsUncheckTheOthersOfTheirGroup) {
  auto make = [&](DWORD style, int y) {
    auto button = std::make_unique<CGraphTextButton>(0);
    EXPECT_TRUE(button->Create(&m_page, "Option", WS_VISIBLE | style, RECT{10, y, 110, y + 20}, 0));
    return button;
  };
  auto first = make(BS_AUTORADIOBUTTON | WS_GROUP, 10);
  auto second = make(BS_AUTORADIOBUTTON, 40);
  auto third = make(BS_AUTORADIOBUTTON, 70);
  auto nextGroup = make(BS_AUTORADIOBUTTON | WS_GROUP, 100);
  auto check = make(BS_AUTOCHECKBOX, 130);
  auto push = make(BS_PUSHBUTTON, 160);
  EXPECT_EQ(first->GetButtonType(), kTextButtonRadio);
  EXPECT_EQ(check->GetButtonType(), kTextButtonCheckBox);
  EXPECT_EQ(push->GetButtonType(), kTextButtonPush);
  // The window is owner-drawn whatever type was asked for, so the type bits no longer tell a radio
  // button from a check box; GetButtonType has to remember it.
  EXPECT_EQ(first->GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);

  first->SetCheck(TRUE);
  nextGroup->SetCheck(TRUE);
  PumpPending();
  EXPECT_TRUE(first->GetCheck());
  // Clicking the second radio button checks it; the first one hears about it.
  Press(*second, QPoint(5, 5));
  Release(*second, QPoint(5, 5));
  // The clicked button is checked during the release itself. The others hear of it by a posted
  // message, so they are read only after the pump.
  EXPECT_TRUE(second->GetCheck());
  PumpPending();
  EXPECT_FALSE(first->GetCheck());
  EXPECT_FALSE(third->GetCheck());
  EXPECT_TRUE(nextGroup->GetCheck());  // another group
  // Released away from it, a radio button is not checked.
  Press(*third, QPoint(5, 5));
  // The button is 100 wide, so x = 500 is outside, and the release counts neither as a click nor
  // as a check.
  Release(*third, QPoint(500, 5));
  EXPECT_FALSE(third->GetCheck());

  // Check boxes keep what SetCheck stores and ignore BM_SETCHECK itself.
  check->SetCheck(TRUE);
  EXPECT_TRUE(check->GetCheck());
  check->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  // SetCheck is the way to change a check box from code; the message sent to it leaves the stored
  // value alone.
  EXPECT_TRUE(check->GetCheck());
}

// Probes single pixels of both looks: the one drawn without pictures and the one that puts a state
// picture on a plain background.
TEST_F(GraphButtonTest, ATextButtonWithoutPicturesDrawsItsOwnFrameAndGradient) {
  auto button = std::make_unique<CGraphTextButton>(0);
  ASSERT_TRUE(button->Create(&m_page, "Plain", WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 110, 40}, 0));
  const QImage shot = Shot(*button);
  // The button is 100 x 30. Row 0 and column 0 belong to the outer frame, row 1 and column 98 to
  // the inner one, and row 2 is a light line. The gradient then runs from row 3 to row 26, leaving
  // three rows at the bottom as at the top.
  EXPECT_EQ(ButtonPixel(shot, 50, 0), ButtonRgb(RGB(200, 215, 225)));
  EXPECT_EQ(ButtonPixel(shot, 0, 15), ButtonRgb(RGB(200, 215, 225)));
  EXPECT_EQ(ButtonPixel(shot, 50, 1), ButtonRgb(RGB(156, 173, 190)));
  EXPECT_EQ(ButtonPixel(shot, 98, 15), ButtonRgb(RGB(156, 173, 190)));
  EXPECT_EQ(ButtonPixel(shot, 90, 2), ButtonRgb(RGB(237, 241, 246)));
  EXPECT_EQ(ButtonPixel(shot, 90, 3), ButtonRgb(RGB(208, 219, 228)));   // the gradient's first line
  EXPECT_EQ(ButtonPixel(shot, 90, 26), ButtonRgb(RGB(134, 153, 174)));  // and its last

  // With pictures: the background colour, the state picture at the left.
  auto radio = std::make_unique<CGraphTextButton>(0);
  GivePictures(*radio, 0x07, 12, 12);
  ASSERT_TRUE(radio->Create(&m_page, "Pick", WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{10, 60, 110, 80}, 0));
  QImage face = Shot(*radio);
  // The pictures are 12 x 12 in a button 20 high, so (2, 10) lies inside the picture at the left,
  // while (99, 0) is the far corner, where only the background can be.
  EXPECT_EQ(ButtonPixel(face, 2, 10), ButtonRgb(kStateColours[0]));
  EXPECT_EQ(ButtonPixel(face, 99, 0), ButtonRgb(kButtonFaceColour));
  radio->SetCheck(TRUE);
  face = Shot(*radio);
  EXPECT_EQ(ButtonPixel(face, 2, 10), ButtonRgb(kStateColours[2]));  // checked: the down picture
}

// Covers three cases: blending over a background picture, no background at all, and a window cut
// to the shape of its picture.
TEST_F(GraphButtonTest, TransparentButtonsBlendOverTheirBackgroundAndTakeTheirShape) {
  // Half-covering red over a blue background picture.
  auto button = std::make_unique<CTransparentGraphButton>(5);
  button->SetPicture(kButtonNormal, SolidBitmap(20, 10, RGB(255, 0, 0), 32, 128));
  button->SetSize(20, 10);
  button->SetBackImage(SolidBitmap(20, 10, RGB(0, 0, 255)));
  ASSERT_TRUE(button->CreateAt(&m_page, 10, 10));
  QImage shot = Shot(*button);
  // d = d + ((a (s - d)) >> 8): red 0 + (128 * 255 >> 8) = 127, blue 255 - 128 = 127.
  EXPECT_EQ(ButtonPixel(shot, 5, 5), 0x7F007Fu);

  // Without any background: drawn as it is (the group's picture is used
  // when the button has a group; see the page test).
  auto bare = std::make_unique<CTransparentGraphButton>(6);
  bare->SetPicture(kButtonNormal, SolidBitmap(10, 10, RGB(255, 0, 0), 32, 0));
  bare->SetSize(10, 10);
  ASSERT_TRUE(bare->CreateAt(&m_page, 100, 10));
  // The picture's alpha is 0, yet it shows in full red: with nothing to blend over, the alpha is
  // ignored instead of leaving the button invisible.
  EXPECT_EQ(ButtonPixel(Shot(*bare), 5, 5), 0xFF0000u);

  // The region flag shapes the window from the normal picture's alpha.
  const std::filesystem::path folder = corvala::testing::MakeTempDir("glass");
  // Opaque on the left half, clear on the right.
  WriteAlphaPicture(folder / "shape_normal.pn", 16, 8, RGB(9, 9, 9), [](int x, int) { return x < 8 ? 255 : 0; });
  auto shaped = std::make_unique<CTransparentGraphButton>(7);
  // Set before LoadImages, because the region is made while the normal picture is loaded: it
  // exists below before there is a window, and CreateAt then applies it.
  shaped->SetRegionFlag(TRUE);
  shaped->LoadImages(folder.string(), "shape");
  ASSERT_NE(shaped->GetWindowRegion(), nullptr);
  ASSERT_TRUE(shaped->CreateAt(&m_page, 150, 10));
  // The mask decides which pixels belong to the window. x = 3 lies in the opaque half (0 to 7), x
  // = 12 in the clear one (8 to 15).
  const QRegion mask = shaped->GetWidget()->mask();
  EXPECT_TRUE(mask.contains(QPoint(3, 3)));
  EXPECT_FALSE(mask.contains(QPoint(12, 3)));
}

}  // namespace
