// The import options sheet over a settings record: the pages show and edit
// one record, OK stores it and saves the settings, Cancel changes nothing.

#include "app/sheets/import_options_sheet.h"

#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/test_support.h"

namespace {

class ImportOptionsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = corvala::testing::MakeTempDir("import_options").string();
    settings = std::make_unique<CAppSettings>(folder);
    settings->PictureType = 0x7F;
    settings->VideoType = 0x3F;
    settings->AudioType = 2;
    settings->DocumentType = 0x81;
    ASSERT_TRUE(settings->Save());
  }
  static CButton* Box(CPropertyPage& page, UINT id) { return dynamic_cast<CButton*>(page.GetDlgItem(id)); }

  std::string folder;
  std::unique_ptr<CAppSettings> settings;
};

TEST(ImportOptionsTest, LimitsReadTheirLeadingDigits) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"12ab", 12}, {"", 0}, {"abc", 0}, {" 320", 320}, {"-5", -5}, {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << c.text;
}

TEST_F(ImportOptionsSheetTest, BoxesShowTheirBitsAndOnlyPicturesAndVideosChange) {
  CWizardSheet sheet("Option", *settings, nullptr);
  ASSERT_TRUE(sheet.CreateModeless());
  CImportOptionPage& page = sheet.GetFileTypePage();
  ASSERT_TRUE(page.GetSafeHwnd());
  // The limit page is made only when shown.
  EXPECT_EQ(sheet.GetLimitPage().GetSafeHwnd(), nullptr);
  for (const FileTypeBox& box : kFileTypeBoxes) {
    CButton* button = Box(page, box.control);
    ASSERT_NE(button, nullptr) << box.text;
    const bool changeable = box.mask == ImportMask::kPicture || box.mask == ImportMask::kVideo;
    EXPECT_EQ(button->IsWindowEnabled() != FALSE, changeable) << box.text;
  }
  EXPECT_TRUE(Box(page, 1326)->GetCheck());   // WAV, audio bit 2
  EXPECT_FALSE(Box(page, 1325)->GetCheck());  // MP3
  EXPECT_TRUE(Box(page, 1335)->GetCheck());   // PDF, document bit 128
  // Disabled boxes do not change with a click.
  Box(page, 1326)->Click();
  EXPECT_EQ(sheet.GetOptions().AudioType, 2);
  // Every picture box cleared: no picture type is left.
  for (const FileTypeBox& box : kFileTypeBoxes) {
    if (box.mask == ImportMask::kPicture) Box(page, box.control)->Click();
  }
  EXPECT_EQ(sheet.GetOptions().PictureType, 0);
  Box(page, 1340)->Click();  // WMV off
  EXPECT_EQ(sheet.GetOptions().VideoType, 0x2F);
  sheet.ApplyImportOptions();
  sheet.DestroyWindow();
  CAppSettings saved(folder);
  saved.Load();
  EXPECT_EQ(saved.PictureType, 0);
  EXPECT_EQ(saved.VideoType, 0x2F);
}

TEST_F(ImportOptionsSheetTest, EveryFileTypeAndGroupCaptionShowsWholeInTheDialogFont) {
  CWizardSheet sheet("Option", *settings, nullptr);
  ASSERT_TRUE(sheet.CreateModeless());
  CImportOptionPage& page = sheet.GetFileTypePage();
  ASSERT_TRUE(page.GetSafeHwnd());
  std::unique_ptr<CDC> dc = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(page.GetDialogFont());
  ASSERT_TRUE(dc && font);
  dc->SelectObject(font.get());
  RECT client{};
  page.GetClientRect(&client);
  // A box's text stands 18 pixels right of its left edge; a group's
  // caption 8 pixels in from either side.
  std::vector<RECT> groups;
  for (CWindow* child : page.GetChildren()) {
    auto* button = dynamic_cast<CButton*>(child);
    if (!button) continue;
    RECT rect{};
    button->GetWindowRect(&rect);
    page.ScreenToClient(&rect);
    EXPECT_LE(rect.right, client.right) << button->GetWindowText();
    const LONG text = dc->GetTextExtent(button->GetWindowText()).cx;
    if ((button->GetStyle() & BS_TYPEMASK) == BS_GROUPBOX) {
      EXPECT_LE(text, rect.Width() - 16) << button->GetWindowText();
      for (const RECT& other : groups) EXPECT_TRUE(rect.right <= other.left || other.right <= rect.left);
      groups.push_back(rect);
    } else {
      EXPECT_LE(text, rect.Width() - 18) << button->GetWindowText();
    }
  }
  EXPECT_EQ(groups.size(), 4u);
  sheet.DestroyWindow();
}

TEST_F(ImportOptionsSheetTest, LimitEditsStoreAtOnceAndCancelChangesNothing) {
  CWizardSheet sheet("Option", *settings, nullptr);
  ASSERT_TRUE(sheet.CreateModeless());
  ASSERT_TRUE(sheet.SetActivePage(1));
  CImportLimitOptionPage& page = sheet.GetLimitPage();
  ASSERT_TRUE(page.GetSafeHwnd());
  EXPECT_EQ(page.GetEdit(IDC_LIMIT_PICTURE_WIDTH)->GetText(), "320");
  EXPECT_FALSE(page.GetEdit(IDC_LIMIT_AUDIO_DURATION)->IsWindowEnabled());
  page.GetEdit(IDC_LIMIT_PICTURE_WIDTH)->SetText("12ab");
  page.GetEdit(IDC_LIMIT_VIDEO_HEIGHT)->SetText("");
  // The edits report their changes by posted messages.
  QApplication::processEvents();
  EXPECT_EQ(sheet.GetOptions().MinPictureWidth, 12);
  EXPECT_EQ(sheet.GetOptions().MinVideoHeight, 0);
  // Cancel: the caller does not apply; settings and profile keep their values.
  sheet.DestroyWindow();
  EXPECT_EQ(settings->MinPictureWidth, 320);
  CAppSettings saved(folder);
  saved.Load();
  EXPECT_EQ(saved.MinPictureWidth, 320);
  EXPECT_EQ(saved.MinVideoHeight, 120);
}

}  // namespace
