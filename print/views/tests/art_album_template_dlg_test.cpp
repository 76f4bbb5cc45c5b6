// The album template dialog made modeless over RoreDoz.cfg fixtures: the
// name list, what a slot loads, the dependent controls, the photo number's
// edit and up-down control, the messages of OK and the file a save leaves,
// compared byte for byte.

#include <gtest/gtest.h>

#include <QFileDialog>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "library/tree/media_tree.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "print/album/album_template.h"
#include "print/album/album_template_set.h"
#include "print/album/tests/album_draw_test_support.h"
#include "print/views/art_album_template_dlg.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/image_static.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/modal_driver.h"

namespace {

// Opened in binary so that line endings reach the byte-for-byte comparisons unchanged. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// line reads it. Earlier content is dropped, and a failed open goes unreported.
void WriteAll(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The fixture host with the template set of the test's file.
class DialogHost : public album_test::AlbumFixtureHost {
 public:
  // Replaces the set, so a pointer taken earlier from GetAlbumConfig() is dead afterwards. Nothing
  // is read here: Open() calls Load() as its next step.
  void UseFile(const std::string& file) { m_set = std::make_unique<CAlbumTemplateSet>(file.c_str()); }
  // Null until UseFile() has run; the host keeps ownership.
  CAlbumTemplateSet* GetAlbumConfig() override { return m_set.get(); }

 private:
  std::unique_ptr<CAlbumTemplateSet> m_set;
};

// There is no UserDefineStart key here, which is the state before any user template was saved. The
// first save adds the key with the value 2, the number of built-in templates.
const char kTwoBuiltIn[] =
    "[Default]\n"
    "TemplateNumber=2\n"
    "CurrentTemplate=0\n"
    "[Template0]\n"
    "Name=Classic\n"
    "[Template1]\n"
    "Name=Modern\n";

// Three user templates after two built-in ones; the second soft-edged with
// shape 3 (a name in the shape list of 17), the third without frames.
const char kThreeUsers[] =
    "[Default]\n"
    "TemplateNumber=5\n"
    "UserDefineStart=2\n"
    "[Template0]\n"
    "Name=Classic\n"
    "[Template1]\n"
    "Name=Modern\n"
    "[Template2]\n"
    "Name=Mine\n"
    "MediaNumber=1\n"
    "Rect1=250,150,550,450\n"
    "ThumbEdgeType1=1026\n"
    "ThumbEdgeColor1=255,0,0\n"
    "[Template3]\n"
    "Name=Soft\n"
    "MediaNumber=4\n"
    "Rect1=133,66,333,266\n"
    "ThumbEdgeType1=2051\n"
    "TextColor=255\n"
    "PageTextMode1=1\n"
    "[Template4]\n"
    "Name=Empty\n"
    "MediaNumber=0\n";

// The tests depend on how many names there are, not on their text: 8 and 17 make the dialog map
// entries to shape numbers differently.
std::vector<std::string> Shapes(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("shape" + std::to_string(i));
  return names;
}

// Each test calls Open() with the text of a configuration file, works the dialog through the
// helpers below as a user would, and then looks at the controls, the recorded messages or the
// file. Message boxes are answered by a handler, so a refused OK returns at once and leaves its
// text in m_messages.
class ArtAlbumTemplateDlgTest : public ::testing::Test {
 protected:
  // The handler records text and type and answers IDOK, so no box waits for a user. The solid
  // green picture is what Import() picks unless a test changes m_background first.
  void SetUp() override {
    m_background = (m_folder / "back.jpg").string();
    ASSERT_TRUE(album_test::WriteSolidJpeg(m_background, 80, 60, QColor(0, 128, 0)));
    m_previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      m_messages.push_back(text);
      m_messageTypes.push_back(type);
      return IDOK;
    });
  }
  // The dialog goes first, while the host and the handlers it may call still exist. The message
  // handler captures this fixture and the colour handler captures a test's locals, so neither may
  // outlive the test.
  void TearDown() override {
    m_dialog.reset();
    SetMessageBoxHandler(m_previousBox);
    SetChooseColorHandler(nullptr);
  }

  // The order matters: the file must be written before the set loads it, and the set must be
  // loaded before the dialog is built on the host. A second call replaces m_dialog, so a reference
  // from an earlier call must not be used any more.
  CArtAlbumTemplateDlg& Open(const std::string& text, int shapes = 8) {
    WriteAll(m_file, text);
    m_host.UseFile(m_file.string());
    m_host.GetAlbumConfig()->Load();
    ArtAlbumTemplateServices services;
    services.host = &m_host;
    services.edgeShapes = [shapes] { return Shapes(shapes); };
    m_dialog = std::make_unique<CArtAlbumTemplateDlg>(services);
    EXPECT_TRUE(m_dialog->CreateModeless(nullptr));
    return *m_dialog;
  }
  // Builds the message a control would send to its parent: id in the low word, notification code
  // in the high word, the control's handle in lParam. An id without a control is sent with a null
  // handle.
  void Command(UINT id, UINT code = BN_CLICKED) {
    CWindow* control = m_dialog->GetDlgItem(id);
    m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                          reinterpret_cast<LPARAM>(control != nullptr ? control->GetSafeHwnd() : nullptr));
  }
  // A real button goes through its own Click(), so a check box or radio button also gets the
  // chance to change its state. Other ids get only the command.
  void Click(UINT id) {
    if (CButton* button = m_dialog->GetButton(id)) {
      button->Click();
    } else {
      Command(id);
    }
  }
  // The entry is selected before the notification goes out, so the dialog finds the new selection
  // when it handles the change.
  void Choose(int entry) {
    m_dialog->GetNameCombo()->SetCurSel(entry);
    Command(IDC_TEMPLATE_NAME, CBN_SELCHANGE);
  }
  // The driver must exist before the click, because the click does not return until the modal file
  // dialog is closed. accept() is called through QDialog, where it is public; QFileDialog declares
  // it protected, yet its override is still the one that runs.
  void Import() {
    ModalDriver<QFileDialog> driver([this](QFileDialog& dialog) {
      m_fileDialogTitle = dialog.windowTitle().toStdString();
      dialog.selectFile(QString::fromStdString(m_background));
      static_cast<QDialog&>(dialog).accept();
    });
    Click(IDC_TEMPLATE_IMPORT);
    EXPECT_TRUE(driver.Acted());
  }
  // Queued events are delivered before returning, so a following OK sees the typed name.
  void Name(const std::string& name) {
    m_dialog->GetNameCombo()->SetEditText(name);
    PumpPending();
  }
  bool Enabled(UINT id) { return m_dialog->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  bool Checked(UINT id) { return m_dialog->GetButton(id)->GetCheck() != FALSE; }
  // Reads section [Template n], counted from 0, from the file on disk and not from the host's set,
  // so it proves what a save really wrote.
  std::unique_ptr<CAlbumTemplate> Saved(int n) {
    auto t = std::make_unique<CAlbumTemplate>();
    t->Read(m_file.string(), n);
    return t;
  }

  // Must stay above m_file, whose initialiser uses it: members are initialised in the order they
  // are declared.
  std::filesystem::path m_folder = corvala::testing::MakeTempDir("template_dialog");
  std::filesystem::path m_file = m_folder / "RoreDoz.cfg";
  std::string m_background;
  DialogHost m_host;
  std::unique_ptr<CArtAlbumTemplateDlg> m_dialog;
  MessageBoxHandler m_previousBox;
  std::vector<std::string> m_messages;
  std::vector<UINT> m_messageTypes;
  std::string m_fileDialogTitle;
};

// Without user templates the list offers three placeholders. Entry 2 is chosen before saving, yet
// the result is [Template2], directly after the two built-in ones, and not number 4: a save into a
// placeholder leaves no gap.
TEST_F(ArtAlbumTemplateDlgTest, AFirstRunListsPlaceholdersAndSavesTheFirstUserTemplate) {
  CArtAlbumTemplateDlg& dialog = Open(kTwoBuiltIn);
  CGraphCombo* names = dialog.GetNameCombo();
  ASSERT_EQ(names->GetCount(), 3);
  EXPECT_EQ(names->GetLBText(0), "User defined1");
  EXPECT_EQ(names->GetLBText(2), "User defined3");
  EXPECT_EQ(names->GetCurSel(), 0);
  // The members a dialog starts with.
  EXPECT_EQ(dialog.GetEdgeColor(), 0xFF0000u);
  // Six photos give the three columns and two rows of the file expected below. Across 800, three
  // frames of 200 leave four gaps of 50; down 600, two frames of 200 leave three gaps of 66,
  // rounded down.
  EXPECT_EQ(dialog.GetPhotoCount(), 6);
  EXPECT_EQ(dialog.GetPhotoCountEdit()->GetText(), "6");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dialog.GetCustomColors()[i], 0xFFFFFFu);
  // No frame: the edge controls wait for the check.
  EXPECT_FALSE(Checked(IDC_TEMPLATE_THUMB_FRAME));
  EXPECT_FALSE(Enabled(IDC_TEMPLATE_SHAPE));
  EXPECT_FALSE(Enabled(IDC_TEMPLATE_COLOR_BUTTON));

  Import();
  EXPECT_EQ(m_fileDialogTitle, "Select an image file");
  EXPECT_EQ(dialog.GetBackgroundPath(), m_background);
  Choose(2);
  Name("Mine");
  Click(IDOK);
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(dialog.GetResult(), IDOK);
  // Type 256 is 0x100, the style without a frame. The colour 0,0,255 is the starting 0xFF0000
  // written as red, green, blue, since a COLORREF keeps red in its low byte. ThumbAlignMode
  // appears once, after the first frame's colour.
  const std::string expected =
      "[Default]\n"
      "TemplateNumber=3\n"
      "CurrentTemplate=0\n"
      "UserDefineStart=2\n"
      "[Template0]\n"
      "Name=Classic\n"
      "[Template1]\n"
      "Name=Modern\n"
      "[Template2]\n"
      "Name=Mine\n"
      "Background=" + m_background + "\n"
      "Width=800\n"
      "Height=600\n"
      "MediaNumber=6\n"
      "FieldNumber=0\n"
      "TextStyle=0\n"
      "Rect1=50,66,250,266\n"
      "ThumbEdgeType1=256\n"
      "ThumbEdgeColor1=0,0,255\n"
      "ThumbAlignMode=1\n"
      "LayoutMode1=1\n"
      "Rect2=300,66,500,266\n"
      "ThumbEdgeType2=256\n"
      "ThumbEdgeColor2=0,0,255\n"
      "LayoutMode2=1\n"
      "Rect3=550,66,750,266\n"
      "ThumbEdgeType3=256\n"
      "ThumbEdgeColor3=0,0,255\n"
      "LayoutMode3=1\n"
      "Rect4=50,332,250,532\n"
      "ThumbEdgeType4=256\n"
      "ThumbEdgeColor4=0,0,255\n"
      "LayoutMode4=1\n"
      "Rect5=300,332,500,532\n"
      "ThumbEdgeType5=256\n"
      "ThumbEdgeColor5=0,0,255\n"
      "LayoutMode5=1\n"
      "Rect6=550,332,750,532\n"
      "ThumbEdgeType6=256\n"
      "ThumbEdgeColor6=0,0,255\n"
      "LayoutMode6=1\n"
      "FieldHeight=16\n";
  EXPECT_EQ(ReadAll(m_file), expected);
  // The set read the file again and shows the new template.
  CAlbumTemplateSet* set = m_host.GetAlbumConfig();
  EXPECT_EQ(set->TemplateNumber, 3);
  // Only the set in memory moves to the new template; the file compared above still says
  // CurrentTemplate=0.
  EXPECT_EQ(set->CurrentTemplate, 2);
  CMediaTree* tree = m_host.GetMediaLibrary()->GetMediaTree();
  ASSERT_NE(tree->GetNode(tree->GetCurrentNode()), nullptr);
  EXPECT_EQ(tree->GetNode(tree->GetCurrentNode())->m_layout, 0x100);
}

// With UserDefineStart=2, slot s stands for template 2 + s, so the save from slot 1 is checked in
// [Template3].
TEST_F(ArtAlbumTemplateDlgTest, SlotsLoadTheirTemplatesAndASaveOverwritesTheChosenOne) {
  CArtAlbumTemplateDlg& dialog = Open(kThreeUsers, 17);
  CGraphCombo* names = dialog.GetNameCombo();
  // User templates numbered below 10 are listed by name.
  EXPECT_EQ(names->GetLBText(0), "Mine");
  EXPECT_EQ(names->GetLBText(1), "Soft");
  EXPECT_EQ(names->GetLBText(2), "Empty");
  // Slot 0: colour material, shape 2 (entry 1 of the list of 17), red.
  EXPECT_EQ(dialog.GetPhotoCountEdit()->GetText(), "1");
  // The stored 1026 is 0x402: 0x400 is the colour material and the low byte 2 the shape. In the
  // list of 17 an entry is its shape less one, hence entry 1.
  EXPECT_TRUE(Checked(IDC_TEMPLATE_THUMB_FRAME));
  EXPECT_TRUE(Checked(IDC_TEMPLATE_COLOR));
  EXPECT_FALSE(Checked(IDC_TEMPLATE_SOFT_EDGE));
  EXPECT_TRUE(Enabled(IDC_TEMPLATE_COLOR_BUTTON));
  EXPECT_EQ(dialog.GetShapeCombo()->GetCurSel(), 1);
  EXPECT_EQ(dialog.GetEdgeColor(), 0x0000FFu);  // red as a COLORREF
  EXPECT_EQ(dialog.GetBackgroundPath(), "");
  // Slot 1: soft edge, shape 3.
  Choose(1);
  EXPECT_EQ(dialog.GetSlot(), 1);
  EXPECT_EQ(dialog.GetPhotoCountEdit()->GetText(), "4");
  EXPECT_TRUE(Checked(IDC_TEMPLATE_SOFT_EDGE));
  EXPECT_FALSE(Checked(IDC_TEMPLATE_COLOR));
  EXPECT_FALSE(Enabled(IDC_TEMPLATE_COLOR_BUTTON));
  // 2051 is 0x803: 0x800 for the soft edge, shape 3, so entry 2. Reading the style back from the
  // controls must give the same number.
  EXPECT_EQ(dialog.GetShapeCombo()->GetCurSel(), 2);
  EXPECT_EQ(dialog.GetEdgeStyleFromControls(), 0x803);
  // Slot 2 has no photos: loading stops after the number, the edge
  // controls keep what they showed.
  Choose(2);
  EXPECT_EQ(dialog.GetPhotoCountEdit()->GetText(), "0");
  EXPECT_TRUE(Checked(IDC_TEMPLATE_SOFT_EDGE));

  // Slot 1 is loaded again because slot 2 left the photo number at 0; the save below is expected
  // to hold four photos.
  Choose(1);
  Import();
  Name("Replaced");
  Click(IDOK);
  EXPECT_TRUE(m_messages.empty());
  // The count stays at 5 because an existing template was overwritten. Typing a new name does not
  // change which slot is saved.
  EXPECT_EQ(dialog.GetSlots().templateNumber, 5);
  std::unique_ptr<CAlbumTemplate> saved = Saved(3);
  EXPECT_EQ(saved->Name, "Replaced");
  EXPECT_EQ(saved->MediaNumber, 4);
  EXPECT_EQ(saved->GetFrame(0)->edgeStyle, 0x803);
  // The old template's page texts and text colour went with it.
  EXPECT_EQ(ReadAll(m_file).find("PageTextMode1"), std::string::npos);
  EXPECT_EQ(ReadAll(m_file).find("TextColor"), std::string::npos);
  EXPECT_EQ(Saved(2)->Name, "Mine");
  EXPECT_EQ(m_host.GetAlbumConfig()->CurrentTemplate, 3);
}

// The first OK has a name but no background, the later ones a background but no usable name, so
// each message is reached by itself. A refusal leaves the result at -1.
TEST_F(ArtAlbumTemplateDlgTest, OkRefusesAMissingBackgroundAndABlankName) {
  CArtAlbumTemplateDlg& dialog = Open(kTwoBuiltIn);
  Name("Mine");
  Click(IDOK);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], "Please import a background file");
  EXPECT_NE(m_messageTypes[0] & MB_ICONEXCLAMATION, 0u);
  EXPECT_EQ(dialog.GetResult(), -1);
  Import();
  // A name of spaces alone counts as blank.
  for (const char* name : {"", "   "}) {
    SCOPED_TRACE(std::string("'") + name + "'");
    m_messages.clear();
    Name(name);
    Click(IDOK);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Please enter a template name");
    EXPECT_EQ(dialog.GetResult(), -1);
  }
  // None of the refused attempts may touch the file.
  EXPECT_EQ(ReadAll(m_file), kTwoBuiltIn);
}

TEST_F(ArtAlbumTemplateDlgTest, ThePhotoNumberStaysWithinOneToNine) {
  CArtAlbumTemplateDlg& dialog = Open(kTwoBuiltIn);
  CPhotoCountEdit* edit = dialog.GetPhotoCountEdit();
  struct Typed {
    const char* start;
    char typed;
    const char* shown;
  };
  // A value outside the range is pulled to the nearest end: 0 becomes 1, and 2 typed after 1 makes
  // 12, which becomes 9.
  const Typed typed[] = {{"", '0', "1"}, {"1", '2', "9"}, {"", '5', "5"}, {"", '9', "9"}};
  for (const Typed& t : typed) {
    SCOPED_TRACE(std::string(t.start) + t.typed);
    edit->SetText(t.start);
    // Puts the caret behind the existing text, so the character is appended and does not replace
    // it.
    edit->SetSel(static_cast<int>(std::string(t.start).size()), -1);
    edit->SendMessage(WM_CHAR, static_cast<WPARAM>(t.typed), 0);
    EXPECT_EQ(edit->GetText(), t.shown);
  }
  struct Step {
    const char* start;
    int delta;
    const char* shown;
  };
  // The ends hold, so 9 stays 9 and 1 stays 1. A delta of 0 counts as a step down: 3 becomes 2.
  const Step steps[] = {{"6", 1, "7"}, {"6", -1, "5"}, {"9", 1, "9"}, {"1", -1, "1"}, {"3", 0, "2"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.start << " " << s.delta);
    edit->SetText(s.start);
    NMUPDOWN notice;
    notice.hdr.code = UDN_DELTAPOS;
    notice.hdr.idFrom = IDC_TEMPLATE_PHOTO_SPIN;
    notice.iDelta = s.delta;
    dialog.SendMessage(WM_NOTIFY, IDC_TEMPLATE_PHOTO_SPIN, reinterpret_cast<LPARAM>(&notice));
    EXPECT_EQ(edit->GetText(), s.shown);
  }
  // A press on the up-down control's arrow goes the same way.
  edit->SetText("4");
  dialog.GetPhotoSpin()->Step(1);
  EXPECT_EQ(edit->GetText(), "5");
  EXPECT_TRUE(m_messages.empty());
}

// The frame check governs the other edge controls, and the two materials exclude each other. The
// style is 0x100 without a frame, otherwise 0x400 or 0x800 plus the shape number.
TEST_F(ArtAlbumTemplateDlgTest, TheEdgeControlsFollowEachOther) {
  CArtAlbumTemplateDlg& dialog = Open(kTwoBuiltIn, 17);
  EXPECT_EQ(dialog.GetEdgeStyleFromControls(), 0x100);
  Click(IDC_TEMPLATE_THUMB_FRAME);
  EXPECT_TRUE(Enabled(IDC_TEMPLATE_SHAPE));
  EXPECT_TRUE(Enabled(IDC_TEMPLATE_SOFT_EDGE));
  Click(IDC_TEMPLATE_COLOR);
  EXPECT_TRUE(Checked(IDC_TEMPLATE_COLOR));
  EXPECT_TRUE(Enabled(IDC_TEMPLATE_COLOR_BUTTON));
  // A second click on the chosen material keeps it.
  Click(IDC_TEMPLATE_COLOR);
  EXPECT_TRUE(Checked(IDC_TEMPLATE_COLOR));
  EXPECT_FALSE(Checked(IDC_TEMPLATE_SOFT_EDGE));
  // Entry 2 of the list of 17 is shape 3.
  dialog.GetShapeCombo()->SetCurSel(2);
  EXPECT_EQ(dialog.GetEdgeStyleFromControls(), 0x403);
  Click(IDC_TEMPLATE_SOFT_EDGE);
  EXPECT_TRUE(Checked(IDC_TEMPLATE_SOFT_EDGE));
  EXPECT_FALSE(Checked(IDC_TEMPLATE_COLOR));
  EXPECT_FALSE(Enabled(IDC_TEMPLATE_COLOR_BUTTON));
  EXPECT_EQ(dialog.GetEdgeStyleFromControls(), 0x803);
  Click(IDC_TEMPLATE_SOFT_EDGE);
  EXPECT_TRUE(Checked(IDC_TEMPLATE_SOFT_EDGE));
  Click(IDC_TEMPLATE_THUMB_FRAME);
  EXPECT_FALSE(Enabled(IDC_TEMPLATE_SHAPE));
  // Soft edge is still checked and a shape still selected, but without the frame neither enters
  // the style.
  EXPECT_EQ(dialog.GetEdgeStyleFromControls(), 0x100);

  // The colour chooser starts from the edge colour and the custom colours.
  CHOOSECOLOR asked;
  SetChooseColorHandler([&](CHOOSECOLOR& choose) {
    // Copied before the handler writes its answers, so the checks below see what the dialog passed
    // in.
    asked = choose;
    choose.lpCustColors[0] = 0x000102;
    choose.rgbResult = 0x00345678;
    return TRUE;
  });
  Command(IDC_TEMPLATE_COLOR_BUTTON);
  EXPECT_EQ(asked.rgbResult, 0xFF0000u);
  EXPECT_EQ(asked.Flags, CC_RGBINIT | CC_ANYCOLOR);
  EXPECT_EQ(dialog.GetEdgeColor(), 0x00345678u);
  EXPECT_EQ(dialog.GetCustomColors()[0], 0x000102u);
}

// With 8 shapes the low byte of the style is the entry itself; with 17 only eight are listed and
// the low byte is the entry plus one, so entry 7 is stored as 8.
TEST_F(ArtAlbumTemplateDlgTest, TheShapeListShowsAllShapesOrOneToEight) {
  struct Case {
    int shapes;
    int entries;
    int entry;
    int lowByte;
  };
  const Case cases[] = {{8, 8, 2, 2}, {8, 8, 7, 7}, {17, 8, 2, 3}, {17, 8, 7, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shapes << " " << c.entry);
    // Each pass starts again from the two built-in templates, so the save always lands in
    // [Template2].
    CArtAlbumTemplateDlg& dialog = Open(kTwoBuiltIn, c.shapes);
    EXPECT_EQ(dialog.GetShapeCombo()->GetCount(), c.entries);
    Click(IDC_TEMPLATE_THUMB_FRAME);
    dialog.GetShapeCombo()->SetCurSel(c.entry);
    Import();
    Name("Shaped");
    Click(IDOK);
    EXPECT_EQ(Saved(2)->GetFrame(0)->edgeStyle & 0xFF, c.lowByte);
    // Opened again, the slot shows the same entry.
    CArtAlbumTemplateDlg& again = Open(ReadAll(m_file), c.shapes);
    EXPECT_EQ(again.GetShapeCombo()->GetCurSel(), c.entry);
  }
}

TEST_F(ArtAlbumTemplateDlgTest, ThePreviewShowsTheBackgroundInAShadedFrame) {
  CArtAlbumTemplateDlg& dialog = Open(kTwoBuiltIn);
  Import();
  ASSERT_NE(dialog.GetPreview()->GetImage(), nullptr);
  RECT place{};
  ASSERT_TRUE(dialog.GetDlgItemRect(IDC_TEMPLATE_PREVIEW, &place));
  const QImage shot = dialog.GetWidget()->grab().toImage();
  const int middle = (place.top + place.bottom) / 2;
  // The frame's first pixel next to the preview is dark, its last one
  // close to 0xDEDEDE; the picture (green) inside.
  const QColor inner = shot.pixelColor(place.right, middle);
  const QColor outer = shot.pixelColor(place.right + kTemplatePreviewFrameWidth - 1, middle);
  EXPECT_LT(inner.red(), 0x90);
  EXPECT_GT(outer.red(), 0xB0);
  EXPECT_LT(outer.red(), 0xE0);
  const QColor picture = shot.pixelColor((place.left + place.right) / 2, middle);
  // The picture was written with green 128 (0x80). Limits are used in place of exact values
  // because JPEG is lossy.
  EXPECT_GT(picture.green(), 0x60);
  EXPECT_LT(picture.red(), 0x40);
}

// A background photo taken with the camera turned (Exif Orientation 6)
// shows upright in the preview: taller than wide, its quadrants turned a
// quarter clockwise.
TEST_F(ArtAlbumTemplateDlgTest, ATurnedBackgroundShowsUprightInThePreview) {
  corvala::testing::CExifJpegSpec spec;
  // Stored wider than tall, so only a picture that was really turned can pass the width check
  // below.
  spec.width = 160;
  spec.height = 120;
  spec.quadrants = true;
  spec.orientation = 6;
  m_background = (m_folder / "turned.jpg").string();
  ASSERT_TRUE(corvala::testing::WriteExifJpeg(m_background, spec));
  CArtAlbumTemplateDlg& dialog = Open(kTwoBuiltIn);
  Import();
  CBaseImage* picture = dialog.GetPreview()->GetImage();
  ASSERT_NE(picture, nullptr);
  EXPECT_LT(picture->GetWidth(), picture->GetHeight());
  // Quadrants count in reading order. After a quarter turn clockwise the upper left shows the
  // stored lower left (2), the upper right the stored upper left (0), then come 3 and 1.
  EXPECT_EQ(corvala::testing::SeenQuadrants(*picture, corvala::testing::WholeImage(*picture)),
            (std::array<int, 4>{2, 0, 3, 1}));
}

// The first half checks that a start number of 99 neither creates slots nor moves the save: it
// goes to [Template2], as it does without the key.
TEST_F(ArtAlbumTemplateDlgTest, DamagedDefaultsAndAFailedSave) {
  // UserDefineStart past the templates: no user templates, the save goes
  // after the built-in ones.
  CArtAlbumTemplateDlg& dialog = Open(
      "[Default]\n"
      "TemplateNumber=2\n"
      "UserDefineStart=99\n"
      "[Template0]\n"
      "Name=Classic\n");
  EXPECT_EQ(dialog.GetNameCombo()->GetLBText(0), "User defined1");
  Import();
  Name("Mine");
  Click(IDOK);
  EXPECT_EQ(Saved(2)->Name, "Mine");
  EXPECT_EQ(Saved(0)->Name, "Classic");

  // A file that cannot be written: the message, nothing counted, the
  // dialog stays.
  WriteAll(m_file, kTwoBuiltIn);
  ArtAlbumTemplateServices services;
  services.host = &m_host;
  // The folder "gone" is never created, so the file cannot be opened for writing.
  services.configFile = (m_folder / "gone" / "RoreDoz.cfg").string();
  services.edgeShapes = [] { return Shapes(8); };
  // This destroys the dialog that the reference above named, so the rest goes through m_dialog.
  m_dialog = std::make_unique<CArtAlbumTemplateDlg>(services);
  ASSERT_TRUE(m_dialog->CreateModeless(nullptr));
  Import();
  Name("Mine");
  m_messages.clear();
  Click(IDOK);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], LoadResString(IDS_TEMPLATE_SAVE_FAILED));
  EXPECT_EQ(m_dialog->GetResult(), -1);
  EXPECT_EQ(m_dialog->GetSlots().templateNumber, 0);
}

}  // namespace
