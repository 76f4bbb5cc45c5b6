// The title's page over a recorded ITextPlate: its start state, the signed
// position fields and their range message, the shadow's lock, the text
// input dialog (Cancel, OK with the same and another text) and the font
// chooser's quality.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QToolTip>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/overlay/pages/dialog_units.h"
#include "libs/overlay/pages/hosted_page.h"
#include "libs/overlay/pages/picture_check_box.h"
#include "libs/overlay/pages/title/text_plate_page.h"
#include "libs/overlay/pages/title/text_plate_preview.h"
#include "testing/ui/event_loop.h"
#include "platform/com/bstr.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/font_dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/message_box.h"
#include "platform/ui/gdi/system_colours.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/real_mouse.h"
#include "testing/ui/modal_driver.h"

namespace overlay {
namespace {

// The effect's side as the page sees it: values kept, calls recorded.
class RecordedPlate : public ITextPlate {
 public:
  // Refuses each interface asked for and clears the out pointer, as COM requires on failure. The
  // page therefore has to work through the ITextPlate pointer it was given.
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because a test owns the plate as a member or local. Release never
  // deletes it, so the plate must outlive the page or preview that points to it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Keeps the ids in call order. In these tests the page reports 15104 and a drag in the preview
  // 15105.
  HRESULT PropertiesUpdated(UINT id) override {
    updates.push_back(id);
    return S_OK;
  }
// Builds a getter and setter pair over one field. The setter logs its property name, such as
// "Pos_X", even when the value is the same, so an empty puts proves that none of these setters
// ran.
#define VALUE(name, field)                       \
  HRESULT get_##name(LONG* v) override {         \
    if (!v) return E_POINTER;                    \
    *v = field;                                  \
    return S_OK;                                 \
  }                                              \
  HRESULT put_##name(LONG v) override {          \
    field = v;                                   \
    puts.push_back(#name);                       \
    return S_OK;                                 \
  }
  VALUE(Color_1, color1)
  VALUE(Color_2, color2)
  VALUE(Gradient_Direction, gradient)
  VALUE(Pos_X, posX)
  VALUE(Pos_Y, posY)
  VALUE(Offset_X, offsetX)
  VALUE(Offset_Y, offsetY)
  VALUE(Alpha1, alpha1)
  VALUE(Alpha2, alpha2)
  VALUE(Enable_Pos_Change, enablePos)
  VALUE(Enable_Shadow, enableShadow)
  VALUE(Width, width)
  VALUE(Height, height)
  VALUE(Soft, soft)
  VALUE(Center, center)
  VALUE(CenterY, centerY)
  VALUE(Quality, quality)
  VALUE(Align, align)
#undef VALUE
  HRESULT get_TextFont(LOGFONTA* f) override {
    *f = font;
    return S_OK;
  }
  HRESULT put_TextFont(LOGFONTA f) override {
    font = f;
    puts.push_back("TextFont");
    return S_OK;
  }
  // Each call allocates a new string, which the caller has to free.
  HRESULT get_TextInput(BSTR* t) override {
    *t = SysAllocStringFromUtf8(text);
    return S_OK;
  }
  // The text is stored on each call but logged only when it differs, so puts shows changes of
  // text, not calls.
  HRESULT put_TextInput(BSTR t) override {
    const std::string next = BstrToUtf8(t);
    if (next != text) puts.push_back("TextInput");
    text = next;
    return S_OK;
  }

  // The start values agree with each other: center 40 is posX 10 plus half of width 60, and
  // centerY 20 is posY 10 plus half of height 20. enablePos starts at 0 so that a test can see the
  // page turn it on.
  LONG color1 = 0xFF0000, color2 = 0x00FF00, gradient = 0, posX = 10, posY = 10, offsetX = 2, offsetY = 2;
  LONG alpha1 = 100, alpha2 = 0, enablePos = 0, enableShadow = 0, width = 60, height = 20, soft = 2;
  LONG center = 40, centerY = 20, quality = 2, align = 0;
  LOGFONTA font;
  std::string text = "Title";
  std::vector<std::string> puts;
  std::vector<UINT> updates;
};

// Puts the page in a popup host over a RecordedPlate. Message box texts go to boxes_, so a range
// message neither blocks the test nor is lost. Tests drive controls by id and then read the
// plate's values, puts and updates.
class TextPlatePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{0, 0, 500, 320}, 0));
    ASSERT_TRUE(page_.CreatePage(&host_, CTextPlatePage::PageRect()));
    host_.ShowWindow(SW_SHOW);
    // Creating the page already writes to the plate, for instance to turn position changes on.
    // Clearing both logs here leaves each test with only the calls it causes itself.
    plate_.puts.clear();
    plate_.updates.clear();
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }
  bool Enabled(UINT id) { return page_.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  // Sends the notice an up-down control gives before it moves: iPos is the position it still has,
  // iDelta the step to come. A non-zero result refuses the step.
  LRESULT Step(UINT spin, int position) {
    NMUPDOWN notice;
    notice.hdr.idFrom = spin;
    notice.hdr.code = UDN_DELTAPOS;
    notice.iPos = position;
    notice.iDelta = 1;
    return page_.SendMessage(WM_NOTIFY, spin, reinterpret_cast<LPARAM>(&notice));
  }

  MessageBoxHandler previous_;
  std::vector<std::string> boxes_;
  RecordedPlate plate_;
  CWindow host_;
  // Declared after plate_, whose address it takes, so it is destroyed first.
  CTextPlatePage page_{&plate_};
};

// The controls locked while the shadow is off: its colour button and the fields and up-downs for
// transparency, softness and the two offsets.
constexpr UINT kShadowControls[] = {15502, 15234, 15233, 15235, 15236, 15258, 15259, 15260, 15261};

TEST_F(TextPlatePageTest, StartsWithPositionOnAndTheShadowLocked) {
  // The recorded plate starts with 0 here, so the 1 was written by the page while it was being
  // created.
  EXPECT_EQ(plate_.enablePos, 1);
  EXPECT_TRUE(page_.Button(CTextPlatePage::kPosition).GetCheck());
  EXPECT_FALSE(page_.Button(CTextPlatePage::kShadow).GetCheck());
  for (UINT id : kShadowControls) EXPECT_FALSE(Enabled(id)) << id;
  for (UINT id : {15219u, 15221u, 15523u}) EXPECT_TRUE(Enabled(id)) << id;
  const std::vector<std::pair<UINT, std::string>> fields = {{15523, "100"}, {15219, "40"}, {15221, "20"},
                                                            {15234, "0"},   {15235, "2"},  {15258, "2"}};
  for (const auto& [id, text] : fields) EXPECT_EQ(page_.Edit(id).GetWindowText(), text) << id;
  // Still locked after a refresh; unlocked by the box, which only notifies.
  page_.Refresh();
  // The argument works as a disable flag: 0 leaves the page usable apart from the shadow's lock,
  // and the 1 further down turns off the other controls too, including the shadow colour the box
  // has just unlocked.
  page_.EnablePage(0);
  for (UINT id : kShadowControls) EXPECT_FALSE(Enabled(id)) << id;
  page_.Button(CTextPlatePage::kShadow).Click();
  for (UINT id : kShadowControls) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(plate_.enableShadow, 1);
  EXPECT_EQ(plate_.updates, (std::vector<UINT>{15104}));
  page_.EnablePage(1);
  for (UINT id : {15603u, 15605u, 15601u, 15241u, 15219u, 15502u, 15523u}) EXPECT_FALSE(Enabled(id)) << id;
}

// Covers three ends of an edit. A lone minus is dropped without a message or a write, 1001 brings
// a message and puts the property's 40 back in the field, and -300 is applied with a single
// update.
TEST_F(TextPlatePageTest, PositionFieldsTakeASignAndRefuseOutOfRange) {
  page_.Edit(15219).SetWindowText("-");
  page_.Edit(15219).SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(plate_.puts.empty());
  page_.Edit(15219).SetWindowText("1001");
  page_.Edit(15219).SendMessage(WM_KEYUP, 13, 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "The value is out of range. It  must be between -1000 and 1000.");
  EXPECT_EQ(page_.Edit(15219).GetWindowText(), "40");
  EXPECT_EQ(plate_.center, 40);
  page_.Edit(15219).SetWindowText("-300");
  page_.Edit(15219).SendMessage(WM_KEYUP, 13, 0);
  EXPECT_EQ(plate_.center, -300);
  EXPECT_EQ(plate_.updates, (std::vector<UINT>{15104}));
  // The softness field has its own limits, 0 to 10, so 11 is refused with those numbers in the
  // message.
  page_.Edit(15235).SetWindowText("11");
  page_.Edit(15235).SendMessage(WM_KEYUP, 13, 0);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], "The value is out of range. It  must be between 0 and 10.");
}

TEST_F(TextPlatePageTest, UpDownsApplyThePositionBeforeTheStepWithinTheirRanges) {
  const struct {
    UINT spin;
    int position;
    LRESULT refused;
    // A pointer to member lets each row name the plate value it expects to change.
    LONG RecordedPlate::*field;
    LONG expected;
  } kCases[] = {
      {15228, 500, 0, &RecordedPlate::center, 500},     {15228, 1001, 1, &RecordedPlate::center, 500},
      {15236, 7, 0, &RecordedPlate::soft, 7},           {15236, 11, 1, &RecordedPlate::soft, 7},
      {15532, 150, 0, &RecordedPlate::alpha1, 100},     {15532, 60, 0, &RecordedPlate::alpha1, 60},
      {15261, -200, 0, &RecordedPlate::offsetY, -200},
  };
  // The rows build on each other: 1001 is refused and must leave the 500 of the row before it.
  // Position 150 for alpha1 is not refused, yet the value stays at its starting 100.
  for (const auto& c : kCases) {
    EXPECT_EQ(Step(c.spin, c.position), c.refused) << c.spin << " " << c.position;
    EXPECT_EQ(plate_.*c.field, c.expected) << c.spin << " " << c.position;
  }
  // The four are 500, 7, 60 and -200. The two refused steps and the 150 that left alpha1 at 100
  // add none.
  EXPECT_EQ(plate_.updates.size(), 4u);  // one per applied change
}

TEST_F(TextPlatePageTest, TheShadowColourComesFromTheColourDialog) {
  // The colour button is locked until the shadow is on. This click reports an update of its own,
  // which is cleared so that the last check sees only the colour's.
  page_.Button(CTextPlatePage::kShadow).Click();
  plate_.updates.clear();
  // The driver must exist before the click, because the click does not return until the modal
  // dialog has been closed.
  ModalDriver<QColorDialog> driver([](QColorDialog& dialog) {
    dialog.setCurrentColor(QColor(0, 0, 255));
    dialog.accept();
  });
  page_.Button(CTextPlatePage::kShadowColor).Click();
  ASSERT_TRUE(driver.Acted());
  // An OLE colour holds red in its low byte and blue in its third, so QColor(0, 0, 255) becomes
  // 0xFF0000.
  EXPECT_EQ(plate_.color2, 0xFF0000);  // blue as an OLE colour
  EXPECT_EQ(plate_.updates, (std::vector<UINT>{15104}));
}

TEST_F(TextPlatePageTest, TheTextInputDialogCancelsAndAppliesOnlyANewText) {
  // Opens the dialog through the page's button, checks that it starts with the plate's current
  // text, types the given text and presses the given button. The driver is set up first because
  // the click blocks while the dialog is open.
  const auto answer = [&](const char* text, UINT button) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      auto* dialog = dynamic_cast<CTextInputDlg*>(WindowFromWidget(&widget));
      if (dialog == nullptr) return;
      EXPECT_EQ(dialog->GetDlgItemText(CTextInputDlg::kTextEdit), plate_.text);
      dialog->SetDlgItemText(CTextInputDlg::kTextEdit, text);
      // Sends the command a click on the button would send, so no mouse position is needed.
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    page_.Button(CTextPlatePage::kEdit).Click();
    EXPECT_TRUE(driver.Acted());
  };
  // Cancel must drop the typed text, so the next round again finds "Title" in the dialog.
  answer("Other", IDCANCEL);
  EXPECT_EQ(plate_.text, "Title");
  answer("Title", IDOK);
  EXPECT_TRUE(plate_.puts.empty());  // the same text: nothing to render
  // The line break has to survive the way from the edit control through the BSTR to the plate.
  answer("Two\nlines", IDOK);
  EXPECT_EQ(plate_.text, "Two\nlines");
  EXPECT_EQ(plate_.puts, (std::vector<std::string>{"TextInput"}));
}

TEST_F(TextPlatePageTest, AChosenFontIsAlwaysAntialiased) {
  // The handler stands in for the font dialog and answers at once. It picks quality 3, which the
  // page must replace with 4, while the chosen height of -40 must pass through unchanged.
  ChooseFontHandler previous = SetChooseFontHandler([](CHOOSEFONT& choose) {
    choose.lpLogFont->lfQuality = 3;
    choose.lpLogFont->lfHeight = -40;
    return TRUE;
  });
  plate_.font.lfHeight = -16;
  page_.Button(CTextPlatePage::kFont).Click();
  // Put back before the checks, so a failed expectation cannot leave the handler in place for
  // later tests.
  SetChooseFontHandler(std::move(previous));
  EXPECT_EQ(plate_.font.lfQuality, 4);
  EXPECT_EQ(plate_.font.lfHeight, -40);
  EXPECT_EQ(plate_.puts, (std::vector<std::string>{"TextFont"}));
}

TEST_F(TextPlatePageTest, EnablingTheHostedPageKeepsTheShadowLocked) {
  // Enabling each child directly bypasses the page and unlocks the shadow's controls too. The
  // message that follows must make the page lock them again while the position field stays
  // enabled.
  for (CWindow* child : page_.GetChildren()) child->EnableWindow(TRUE);
  page_.SendMessage(WM_EFFECT_PAGE_ENABLED, 1, 0);
  for (UINT id : kShadowControls) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(15219));
}

// A control's rectangle in the page's client coordinates.
RECT RectInPage(const CWindow& page, UINT id) {
  // GetWindowRect answers in screen coordinates, so the result is mapped back to the page. The id
  // must exist, since the control is used without a check.
  RECT rect{};
  page.GetDlgItem(id)->GetWindowRect(&rect);
  page.ScreenToClient(&rect);
  return rect;
}

TEST_F(TextPlatePageTest, ControlsSitAtTheirDialogUnitRectanglesAndCarryTheirTips) {
  // The base units of the page's font: its average letter width and its
  // height, as a template is mapped.
  const DialogBaseUnits base = BaseUnitsOf(DefaultDialogFont());
  // The exact units depend on the font in use, so only a plausible range is required. The
  // rectangles below are computed from the measured units.
  EXPECT_GE(base.x, 4);
  EXPECT_LE(base.x, 10);
  EXPECT_GE(base.y, 10);
  EXPECT_LE(base.y, 20);
  // Rounds each edge on its own, so controls that touch in dialog units also touch in pixels. With
  // base.x 7, the softness field ends and its up-down starts at unit 57, both at pixel 100. The
  // up-down ends at 117, although its 10 units scaled alone would make 18 pixels.
  const auto pixels = [&base](int x, int y, int w, int h) {
    return RECT{(x * base.x + 2) / 4, (y * base.y + 4) / 8, ((x + w) * base.x + 2) / 4, ((y + h) * base.y + 4) / 8};
  };
  RECT pageRect{};
  page_.GetClientRect(&pageRect);
  EXPECT_EQ(pageRect.right, pixels(0, 0, 220, 120).right);
  EXPECT_EQ(pageRect.bottom, pixels(0, 0, 220, 120).bottom);

  struct Control {
    UINT id;
    int x, y, w, h;  // dialog units
    const char* tip;
  };
  const Control controls[] = {
      {15603, 60, 6, 40, 14, "Edit text"},
      {15605, 104, 6, 40, 14, "Select font"},
      {15601, 33, 24, 20, 14, "Select color for text"},
      {15523, 94, 25, 28, 12, "Transparency of the text (0~100)"},
      {15532, 122, 25, 10, 12, "Transparency of the text (0~100)"},
      {15241, 43, 42, 18, 14, "Enable position change"},
      {15219, 76, 43, 32, 12, "Horizontal position of text"},
      {15228, 108, 43, 10, 12, "Horizontal position of text"},
      {15221, 134, 43, 32, 12, "Vertical position of text"},
      {15227, 166, 43, 10, 12, "Vertical position of text"},
      {15245, 43, 60, 18, 14, "Shadow Lock/Unlock"},
      {15502, 66, 60, 20, 14, "Select color for the shadow"},
      {15234, 124, 61, 28, 12, "Transparency of the shadow (0~100)"},
      {15233, 152, 61, 10, 12, "Transparency of the shadow (0~100)"},
      {15235, 33, 79, 24, 12, "Shadow softness (0~10)"},
      {15236, 57, 79, 10, 12, "Shadow softness (0~100)"},
      {15258, 114, 79, 32, 12, "Shadow horizontal offset (-200~200)"},
      {15259, 146, 79, 10, 12, "Shadow horizontal offset (-200~200)"},
      {15260, 114, 97, 32, 12, "Shadow vertical offset (-200~200)"},
      {15261, 146, 97, 10, 12, "Shadow vertical offset (-200~200)"},
      {240, 7, 97, 50, 14, ""},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    // Stops the test here on a missing control, because RectInPage would dereference a null
    // pointer.
    ASSERT_NE(page_.GetDlgItem(c.id), nullptr);
    const RECT expected = pixels(c.x, c.y, c.w, c.h);
    const RECT rect = RectInPage(page_, c.id);
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.top, expected.top);
    EXPECT_EQ(rect.right, expected.right);
    EXPECT_EQ(rect.bottom, expected.bottom);
    EXPECT_LE(rect.right, pageRect.right);
    EXPECT_LE(rect.bottom, pageRect.bottom);
    EXPECT_EQ(page_.ControlTip(c.id), c.tip);
  }

  // The mouse resting on the position box shows its tip on the screen.
  CWindow* box = page_.GetDlgItem(CTextPlatePage::kPosition);
  // The widget's centre is given in local and global coordinates, as a real mouse move carries
  // both. No button is down, so this is hovering and not a drag.
  const QPointF at(box->GetWidget()->width() / 2, box->GetWidget()->height() / 2);
  QMouseEvent move(QEvent::MouseMove, at, box->GetWidget()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(box->GetWidget(), &move);
  // The tip comes up after a delay, so events have to be pumped until it is visible.
  EXPECT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text().toStdString(), "Enable position change");
  // The tooltip is shared by the whole application and would otherwise still be showing in a later
  // test.
  QToolTip::hideText();
}

TEST_F(TextPlatePageTest, PositionAndShadowBoxesArePushLikePicturesThatAClickToggles) {
  // The mask keeps only the three colour bytes, so the values can be compared with masked pixels.
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT) & 0xFFFFFF;
  const COLORREF dark = GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF;
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFF;
  struct Look {
    bool pushedIn;
    int inkPixels;  // of the picture, in the ink colour
  };
  // The box as the screen shows it: pushed in (its top-left edge dark) or
  // out (light), and how much of its picture is drawn where it belongs.
  const auto look = [&](UINT id) {
    auto* box = dynamic_cast<CPictureCheckBox*>(page_.GetDlgItem(id));
    Look seen{false, 0};
    // A missing or different control reads as pushed out with no ink, so the ink comparison below
    // fails instead of crashing.
    if (box == nullptr) return seen;
    const QImage picture = GrabWindowImage(*box);
    // Drops the alpha byte, leaving red, green and blue to compare with a converted system colour.
    const auto rgb = [&picture](int x, int y) { return static_cast<COLORREF>(picture.pixel(x, y) & 0xFFFFFF); };
    // QImage holds red in its high byte; COLORREF holds it low.
    const auto colour = [](COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    seen.pushedIn = rgb(0, 0) == colour(dark);
    // A corner that is not dark must be light. Without this check, a box drawn with no edge at all
    // would pass as pushed out.
    EXPECT_EQ(rgb(0, 0), colour(seen.pushedIn ? dark : light));
    const POINT origin = box->PictureOrigin();
    // Counts a pixel only if the picture has ink there and the grabbed window shows the ink colour
    // at that place. The count reaches inked() only when the whole picture is drawn at
    // PictureOrigin.
    for (int y = 0; y < kCheckPictureSize; ++y)
      for (int x = 0; x < kCheckPictureSize; ++x)
        if (CheckPictureInk(box->PictureId(), x, y) && rgb(origin.x + x, origin.y + y) == colour(ink)) ++seen.inkPixels;
    return seen;
  };
  // The number of ink pixels in the picture's own definition, the total that look() must reach.
  const auto inked = [](UINT picture) {
    int count = 0;
    for (int y = 0; y < kCheckPictureSize; ++y)
      for (int x = 0; x < kCheckPictureSize; ++x) count += CheckPictureInk(picture, x, y) ? 1 : 0;
    return count;
  };
  struct Box {
    UINT id, picture;
  };
  for (const Box& b : {Box{CTextPlatePage::kPosition, kPositionPicture}, Box{CTextPlatePage::kShadow, kShadowPicture}}) {
    SCOPED_TRACE(b.id);
    auto* box = dynamic_cast<CPictureCheckBox*>(page_.GetDlgItem(b.id));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->PictureId(), b.picture);
    const DWORD style = box->GetStyle();
    // The low four bits of a button's style hold its type; the push-like and picture flags lie
    // outside them.
    EXPECT_EQ(style & 0xF, BS_AUTOCHECKBOX);
    EXPECT_NE(style & kButtonPushLike, 0u);
    EXPECT_NE(style & kButtonPicture, 0u);
  }
  // Different totals show that the two ids do not stand for the same picture.
  EXPECT_NE(inked(kPositionPicture), inked(kShadowPicture));
  // At the start the position box is pushed in, the shadow's out; each
  // shows its whole picture.
  Look position = look(CTextPlatePage::kPosition);
  Look shadow = look(CTextPlatePage::kShadow);
  EXPECT_TRUE(position.pushedIn);
  EXPECT_EQ(position.inkPixels, inked(kPositionPicture));
  EXPECT_FALSE(shadow.pushedIn);
  EXPECT_EQ(shadow.inkPixels, inked(kShadowPicture));

  // A click of the mouse lets the position box out and locks the fields.
  ASSERT_TRUE(ClickWidgetCentre(*page_.GetDlgItem(CTextPlatePage::kPosition)->GetWidget()));
  // The click may be handled only once events run, so the test waits for the plate's value before
  // it looks at the controls.
  EXPECT_TRUE(PumpUntil([&] { return plate_.enablePos == 0; }));
  EXPECT_FALSE(page_.Button(CTextPlatePage::kPosition).GetCheck());
  for (UINT id : {15219u, 15228u, 15221u, 15227u}) EXPECT_FALSE(Enabled(id)) << id;
  position = look(CTextPlatePage::kPosition);
  EXPECT_FALSE(position.pushedIn);
  EXPECT_EQ(position.inkPixels, inked(kPositionPicture));
  // One on the shadow box pushes it in and unlocks the shadow's fields.
  ASSERT_TRUE(ClickWidgetCentre(*page_.GetDlgItem(CTextPlatePage::kShadow)->GetWidget()));
  EXPECT_TRUE(PumpUntil([&] { return plate_.enableShadow == 1; }));
  for (UINT id : kShadowControls) EXPECT_TRUE(Enabled(id)) << id;
  shadow = look(CTextPlatePage::kShadow);
  EXPECT_TRUE(shadow.pushedIn);
  EXPECT_EQ(shadow.inkPixels, inked(kShadowPicture));
  // One update for each click, and none from drawing or grabbing the boxes.
  EXPECT_EQ(plate_.updates, (std::vector<UINT>{15104, 15104}));
}

TEST(TextInputDlgTest, LaidOutInDialogUnitsOfItsFont) {
  CTextInputDlg dialog;
  // Created modeless so that the test can measure it without a modal loop holding up the call.
  ASSERT_TRUE(dialog.CreateModeless());
  const DialogBaseUnits base = BaseUnitsOf(dialog.GetDialogFont());
  // Same edge-by-edge rounding as for the page, but with the units of the dialog's own font.
  const auto pixels = [&base](int x, int y, int w, int h) {
    return RECT{(x * base.x + 2) / 4, (y * base.y + 4) / 8, ((x + w) * base.x + 2) / 4, ((y + h) * base.y + 4) / 8};
  };
  RECT client{};
  dialog.GetClientRect(&client);
  EXPECT_EQ(client.right, pixels(0, 0, 200, 100).right);
  EXPECT_EQ(client.bottom, pixels(0, 0, 200, 100).bottom);
  const struct {
    // The edit box and the Cancel button both end at unit 193, which leaves the same margin of 7
    // on the right of the 200 units as on the left.
    UINT id;
    int x, y, w, h;
  } controls[] = {{CTextInputDlg::kTextEdit, 7, 7, 186, 64}, {IDOK, 88, 78, 50, 14}, {IDCANCEL, 143, 78, 50, 14}};
  for (const auto& c : controls) {
    RECT rect{};
    ASSERT_TRUE(dialog.GetDlgItemRect(c.id, &rect)) << c.id;
    const RECT expected = pixels(c.x, c.y, c.w, c.h);
    EXPECT_EQ(rect.left, expected.left) << c.id;
    EXPECT_EQ(rect.top, expected.top) << c.id;
    EXPECT_EQ(rect.right, expected.right) << c.id;
    EXPECT_EQ(rect.bottom, expected.bottom) << c.id;
  }
  // Ends the dialog before the local object goes out of scope.
  dialog.EndDialog(IDCANCEL);
}

TEST(TextPlatePreviewTest, ADoubleClickEditsTheTextInPlace) {
  RecordedPlate plate;
  // With position changes off the tracker would be hidden, as the last lines of this test show.
  plate.enablePos = 1;
  CWindow host;
  ASSERT_TRUE(host.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 160}, 0));
  CTextPlatePreview preview(&plate);
  ASSERT_TRUE(preview.CreatePreview(&host, RECT{0, 0, 180, 144}));
  host.ShowWindow(SW_SHOW);
  preview.SetFrameSize(720, 576);
  preview.UpdateTracker();
  EXPECT_FALSE(preview.TrackerHidden());
  // Left and top come from posX and posY, right and bottom from adding width 60 and height 20.
  EXPECT_EQ(preview.FrameRect(), (TrackRect{10, 10, 70, 30}));

  // The frame is drawn at a quarter of its size here, so the text covers about 3 to 18 across and
  // 3 to 8 down. The click at 50, 50 lies outside it and still opens the editor.
  preview.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(50, 50));
  CNotifyEdit* edit = preview.InPlaceEdit();
  ASSERT_NE(edit, nullptr);
  RECT r{};
  edit->GetWindowRect(&r);
  RECT client{};
  preview.GetWindowRect(&client);
  // Both rectangles are in screen coordinates, so the differences place the editor within the
  // preview. It leaves a sixth free on each side: 30 to 150 of 180 and 24 to 120 of 144.
  EXPECT_EQ(r.left - client.left, 30);  // a sixth of 180
  EXPECT_EQ(r.top - client.top, 24);    // a sixth of 144
  EXPECT_EQ(r.right - client.left, 150);
  EXPECT_EQ(r.bottom - client.top, 120);
  EXPECT_EQ(edit->GetWindowText(), "Title");
  edit->SetWindowText("New title");
  // Enter hands the text to the plate at once, but the editor goes away only while events are
  // pumped. After that wait, edit must not be used any more.
  edit->SendMessage(WM_KEYUP, 13, 0);
  EXPECT_EQ(plate.text, "New title");
  ASSERT_TRUE(::PumpUntil([&] { return preview.InPlaceEdit() == nullptr; }));

  // A drag moves the text; its size stays the text's.
  preview.SetTrackRect(TrackRect{100, 120, 400, 300});
  // Only the left and top of the rectangle are taken. Its width of 300 is ignored and the plate
  // keeps 60.
  EXPECT_EQ(plate.posX, 100);
  EXPECT_EQ(plate.posY, 120);
  EXPECT_EQ(plate.width, 60);
  // The list has not been cleared since the start, so the edit in place reported nothing here and
  // the single entry is the drag's.
  EXPECT_EQ(plate.updates, (std::vector<UINT>{15105}));
  plate.enablePos = 0;
  preview.UpdateTracker();
  EXPECT_TRUE(preview.TrackerHidden());
}

}  // namespace
}  // namespace overlay
