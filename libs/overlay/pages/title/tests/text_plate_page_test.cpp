// The title's page over a recorded ITextPlate: its start state, the signed
// position fields and their range message, the shadow's lock, the text
// input dialog (Cancel, OK with the same and another text) and the font
// chooser's quality.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialog>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/overlay/pages/hosted_page.h"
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
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace overlay {
namespace {

// The effect's side as the page sees it: values kept, calls recorded.
class RecordedPlate : public ITextPlate {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT PropertiesUpdated(UINT id) override {
    updates.push_back(id);
    return S_OK;
  }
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
  HRESULT get_TextInput(BSTR* t) override {
    *t = SysAllocStringFromUtf8(text);
    return S_OK;
  }
  HRESULT put_TextInput(BSTR t) override {
    const std::string next = BstrToUtf8(t);
    if (next != text) puts.push_back("TextInput");
    text = next;
    return S_OK;
  }

  LONG color1 = 0xFF0000, color2 = 0x00FF00, gradient = 0, posX = 10, posY = 10, offsetX = 2, offsetY = 2;
  LONG alpha1 = 100, alpha2 = 0, enablePos = 0, enableShadow = 0, width = 60, height = 20, soft = 2;
  LONG center = 40, centerY = 20, quality = 2, align = 0;
  LOGFONTA font;
  std::string text = "Title";
  std::vector<std::string> puts;
  std::vector<UINT> updates;
};

class TextPlatePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
    ASSERT_TRUE(host_.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 220}, 0));
    ASSERT_TRUE(page_.CreatePage(&host_, RECT{0, 0, 260, 200}));
    host_.ShowWindow(SW_SHOW);
    plate_.puts.clear();
    plate_.updates.clear();
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }
  bool Enabled(UINT id) { return page_.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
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
  CTextPlatePage page_{&plate_};
};

constexpr UINT kShadowControls[] = {15502, 15234, 15233, 15235, 15236, 15258, 15259, 15260, 15261};

TEST_F(TextPlatePageTest, StartsWithPositionOnAndTheShadowLocked) {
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
  page_.EnablePage(0);
  for (UINT id : kShadowControls) EXPECT_FALSE(Enabled(id)) << id;
  page_.Button(CTextPlatePage::kShadow).Click();
  for (UINT id : kShadowControls) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(plate_.enableShadow, 1);
  EXPECT_EQ(plate_.updates, (std::vector<UINT>{15104}));
  page_.EnablePage(1);
  for (UINT id : {15603u, 15605u, 15601u, 15241u, 15219u, 15502u, 15523u}) EXPECT_FALSE(Enabled(id)) << id;
}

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
    LONG RecordedPlate::*field;
    LONG expected;
  } kCases[] = {
      {15228, 500, 0, &RecordedPlate::center, 500},     {15228, 1001, 1, &RecordedPlate::center, 500},
      {15236, 7, 0, &RecordedPlate::soft, 7},           {15236, 11, 1, &RecordedPlate::soft, 7},
      {15532, 150, 0, &RecordedPlate::alpha1, 100},     {15532, 60, 0, &RecordedPlate::alpha1, 60},
      {15261, -200, 0, &RecordedPlate::offsetY, -200},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Step(c.spin, c.position), c.refused) << c.spin << " " << c.position;
    EXPECT_EQ(plate_.*c.field, c.expected) << c.spin << " " << c.position;
  }
  EXPECT_EQ(plate_.updates.size(), 4u);  // one per applied change
}

TEST_F(TextPlatePageTest, TheShadowColourComesFromTheColourDialog) {
  page_.Button(CTextPlatePage::kShadow).Click();
  plate_.updates.clear();
  ModalDriver<QColorDialog> driver([](QColorDialog& dialog) {
    dialog.setCurrentColor(QColor(0, 0, 255));
    dialog.accept();
  });
  page_.Button(CTextPlatePage::kShadowColor).Click();
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(plate_.color2, 0xFF0000);  // blue as an OLE colour
  EXPECT_EQ(plate_.updates, (std::vector<UINT>{15104}));
}

TEST_F(TextPlatePageTest, TheTextInputDialogCancelsAndAppliesOnlyANewText) {
  const auto answer = [&](const char* text, UINT button) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      auto* dialog = dynamic_cast<CTextInputDlg*>(WindowFromWidget(&widget));
      if (dialog == nullptr) return;
      EXPECT_EQ(dialog->GetDlgItemText(CTextInputDlg::kTextEdit), plate_.text);
      dialog->SetDlgItemText(CTextInputDlg::kTextEdit, text);
      dialog->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    page_.Button(CTextPlatePage::kEdit).Click();
    EXPECT_TRUE(driver.Acted());
  };
  answer("Other", IDCANCEL);
  EXPECT_EQ(plate_.text, "Title");
  answer("Title", IDOK);
  EXPECT_TRUE(plate_.puts.empty());  // the same text: nothing to render
  answer("Two\nlines", IDOK);
  EXPECT_EQ(plate_.text, "Two\nlines");
  EXPECT_EQ(plate_.puts, (std::vector<std::string>{"TextInput"}));
}

TEST_F(TextPlatePageTest, AChosenFontIsAlwaysAntialiased) {
  ChooseFontHandler previous = SetChooseFontHandler([](CHOOSEFONT& choose) {
    choose.lpLogFont->lfQuality = 3;
    choose.lpLogFont->lfHeight = -40;
    return TRUE;
  });
  plate_.font.lfHeight = -16;
  page_.Button(CTextPlatePage::kFont).Click();
  SetChooseFontHandler(std::move(previous));
  EXPECT_EQ(plate_.font.lfQuality, 4);
  EXPECT_EQ(plate_.font.lfHeight, -40);
  EXPECT_EQ(plate_.puts, (std::vector<std::string>{"TextFont"}));
}

TEST_F(TextPlatePageTest, EnablingTheHostedPageKeepsTheShadowLocked) {
  for (CWindow* child : page_.GetChildren()) child->EnableWindow(TRUE);
  page_.SendMessage(WM_EFFECT_PAGE_ENABLED, 1, 0);
  for (UINT id : kShadowControls) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(15219));
}

TEST(TextPlatePreviewTest, ADoubleClickEditsTheTextInPlace) {
  RecordedPlate plate;
  plate.enablePos = 1;
  CWindow host;
  ASSERT_TRUE(host.Create(nullptr, WS_POPUP, RECT{0, 0, 200, 160}, 0));
  CTextPlatePreview preview(&plate);
  ASSERT_TRUE(preview.CreatePreview(&host, RECT{0, 0, 180, 144}));
  host.ShowWindow(SW_SHOW);
  preview.SetFrameSize(720, 576);
  preview.UpdateTracker();
  EXPECT_FALSE(preview.TrackerHidden());
  EXPECT_EQ(preview.FrameRect(), (TrackRect{10, 10, 70, 30}));

  preview.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(50, 50));
  CNotifyEdit* edit = preview.InPlaceEdit();
  ASSERT_NE(edit, nullptr);
  RECT r{};
  edit->GetWindowRect(&r);
  RECT client{};
  preview.GetWindowRect(&client);
  EXPECT_EQ(r.left - client.left, 30);  // a sixth of 180
  EXPECT_EQ(r.top - client.top, 24);    // a sixth of 144
  EXPECT_EQ(r.right - client.left, 150);
  EXPECT_EQ(r.bottom - client.top, 120);
  EXPECT_EQ(edit->GetWindowText(), "Title");
  edit->SetWindowText("New title");
  edit->SendMessage(WM_KEYUP, 13, 0);
  EXPECT_EQ(plate.text, "New title");
  ASSERT_TRUE(::PumpUntil([&] { return preview.InPlaceEdit() == nullptr; }));

  // A drag moves the text; its size stays the text's.
  preview.SetTrackRect(TrackRect{100, 120, 400, 300});
  EXPECT_EQ(plate.posX, 100);
  EXPECT_EQ(plate.posY, 120);
  EXPECT_EQ(plate.width, 60);
  EXPECT_EQ(plate.updates, (std::vector<UINT>{15105}));
  plate.enablePos = 0;
  preview.UpdateTracker();
  EXPECT_TRUE(preview.TrackerHidden());
}

}  // namespace
}  // namespace overlay
