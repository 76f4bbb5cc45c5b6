// The CD-Text tab of the audio CD, enhanced and mixed-mode write pages: the
// controls as the project loads, the switch and its restore around
// Track-At-Once, the UPC/EAN code's check and what Burn stores.

#include <string>

#include "burning/pages/subpages/cd_text_pages.h"
#include "burning/pages/subpages/tests/sub_page_fixture.h"
#include "skin/controls/graph_edit.h"

namespace {

// Drives real page windows and reads the results back from the controls and from the project. The
// helpers reach the "WriteCDText" button through the layout by its name, so the same code serves
// the three page types.
class CdTextTest : public SubPageTest {
 protected:
  static CGraphButton* WriteCdText(CCdTextPage& page) {
    return dynamic_cast<CGraphButton*>(page.GetLayout().FindButton("WriteCDText"));
  }
  // A press and release on "WriteCDText", as the mouse does it.
  static void Click(CCdTextPage& page) {
    CGraphButton* button = WriteCdText(page);
    ASSERT_NE(button, nullptr);
    // Press and release hit the same point inside the button, and the queue is then emptied so
    // that whatever the click posted has been handled before the test looks.
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    PumpPending();
  }
  // True only when all the edits are in the wanted state. Passing false therefore asks that every
  // edit is disabled, which is stricter than negating the call with true.
  static bool EditsEnabled(CCdTextPage& page, bool enabled) {
    for (int i = 0; i < CCdTextCtrl::kFieldCount; ++i) {
      if ((page.GetEdit(i)->IsWindowEnabled() != FALSE) != enabled) return false;
    }
    return true;
  }
  static void Stored(CBurnProject& project, int* flag, std::string texts[6]) { *flag = project.GetCdText(texts); }
};

// The check digit weighs the twelve digits 1, 3, 1, 3 and so on, and fills the sum up to a
// multiple of ten. For 400638133393 the sum is 89, so the digit is 1; for 012345678905 it is 110,
// so the digit is 0. An empty text is accepted and gives an empty code, while a wrong length, a
// letter or a blank is refused and leaves the output empty.
TEST_F(CdTextTest, EanCodesOfTwelveDigitsGetTheirCheckDigit) {
  struct Case {
    const char* text;
    int result;
    const char* ean;
  };
  const Case cases[] = {
      {"400638133393", 1, "4006381333931"},
      {"012345678905", 1, "0123456789050"},
      {"000000000000", 1, "0000000000000"},
      {"", 1, ""},
      {"12345", 0, ""},
      {"40063813339a", 0, ""},
      {"4006381333931", 0, ""},
      {"40063813339 ", 0, ""},
  };
  for (const Case& c : cases) {
    std::string ean;
    EXPECT_EQ(CCdTextCtrl::MakeEanCode(c.text, &ean), c.result) << c.text;
    EXPECT_EQ(ean, c.ean) << c.text;
  }
  // The output may be null when only the verdict is wanted.
  EXPECT_EQ(CCdTextCtrl::MakeEanCode("400638133393", nullptr), 1);
}

// The three pages differ in their skin section and in their control ids, which are checked here as
// literal numbers so that a changed constant shows up.
TEST_F(CdTextTest, ThreePagesOfTheirOwnSectionsAndIds) {
  auto project = MakeProject(kBurnKindAudioCd);
  CCreateAudioCDAudio audio(*project);
  CCreateEnhanceAudio enhance(*project);
  CCreateMixModeCDAudio mixed(*project);
  struct Case {
    CCdTextPage* page;
    const char* section;
    UINT button, code;
  };
  const Case cases[] = {{&audio, "CreateAudioCDAudio", 9120, 9121},
                        {&enhance, "CreateEnhanceAudio", 9420, 9421},
                        {&mixed, "CreateMixModeCDAudio", 9470, 9471}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Create(*c.page)) << c.section;
    EXPECT_EQ(c.page->GetLayout().GetSectionName(), c.section);
    ASSERT_NE(WriteCdText(*c.page), nullptr);
    EXPECT_EQ(WriteCdText(*c.page)->GetControlId(), static_cast<int>(c.button));
    EXPECT_EQ(c.page->GetEdit(CCdTextCtrl::kCode)->GetControlId(), static_cast<int>(c.code));
    EXPECT_NE(c.page->GetCdTextCtrl(), nullptr);
  }
  EXPECT_EQ(LoadResString(CCdTextPage::kWriteCdTextCaption), "Write CD text on CD");
  EXPECT_EQ(LoadResString(12567), "UPC/EAN-Code:");
}

// With no CD-Text stored, saving an untouched page must leave the switch at 0 and all six texts
// empty.
TEST_F(CdTextTest, NewProjectShowsEmptyDisabledEditsAndStoresNothingOn) {
  auto project = MakeProject(kBurnKindAudioCd);
  CCreateAudioCDAudio page(*project);
  ASSERT_TRUE(Create(page));
  EXPECT_FALSE(WriteCdText(page)->GetCheck());
  EXPECT_TRUE(EditsEnabled(page, false));
  page.SaveToProject();
  int flag = -1;
  std::string texts[6];
  Stored(*project, &flag, texts);
  EXPECT_EQ(flag, 0);
  for (const std::string& text : texts) EXPECT_EQ(text, "");
}

// The stored code has thirteen digits, but the edit shows the first twelve. GetCodeString gives
// the full code again, with the check digit 1 at its end.
TEST_F(CdTextTest, StoredTextsLoadAndOnlyTwelveCodeCharactersShow) {
  auto project = MakeProject(kBurnKindAudioCd);
  const std::string stored[6] = {"Album", "Band", "(c) 2020", "Studio", "4006381333931", "Remastered"};
  project->SetCdText(1, stored);
  CCreateEnhanceAudio page(*project);
  ASSERT_TRUE(Create(page));
  EXPECT_TRUE(WriteCdText(page)->GetCheck());
  EXPECT_TRUE(EditsEnabled(page, true));
  EXPECT_EQ(page.GetEdit(CCdTextCtrl::kTitle)->GetText(), "Album");
  EXPECT_EQ(page.GetEdit(CCdTextCtrl::kCode)->GetText(), "400638133393");
  EXPECT_EQ(page.GetCdTextCtrl()->GetCodeString(), "4006381333931");
  // Stored with the switch off: the edits stay empty.
  auto off = MakeProject(kBurnKindAudioCd);
  off->SetCdText(0, stored);
  CCreateMixModeCDAudio offPage(*off);
  ASSERT_TRUE(Create(offPage));
  EXPECT_EQ(offPage.GetEdit(CCdTextCtrl::kTitle)->GetText(), "");
  EXPECT_TRUE(EditsEnabled(offPage, false));
}

// EnableCdText(0) clears and disables the button as well as the edits, and EnableCdText(1) brings
// back the choice made before. The steps go through this twice, first with the switch on and then
// with it off, so that a restore which simply checks the button would fail.
TEST_F(CdTextTest, SwitchEnablesTheEditsAndTrackAtOnceRestoresTheChoice) {
  auto project = MakeProject(kBurnKindAudioCd);
  CCreateAudioCDAudio page(*project);
  ASSERT_TRUE(Create(page));
  CCdTextCtrl& ctrl = *page.GetCdTextCtrl();
  CGraphButton& button = *WriteCdText(page);
  struct Step {
    const char* what;  // "click", "tao" (EnableCdText 0) or "dao" (EnableCdText 1)
    bool checked, buttonEnabled, editsEnabled;
  };
  const Step steps[] = {
      {"click", true, true, true},  {"tao", false, false, false}, {"dao", true, true, true},
      {"click", false, true, false}, {"tao", false, false, false}, {"dao", false, true, false},
  };
  // The steps share one page and build on each other, so their order matters.
  for (const Step& s : steps) {
    const std::string what = s.what;
    if (what == "click") Click(page);
    else ctrl.EnableCdText(what == "tao" ? 0 : 1);
    EXPECT_EQ(button.GetCheck() != FALSE, s.checked) << what;
    EXPECT_EQ(button.IsEnabled() != FALSE, s.buttonEnabled) << what;
    EXPECT_TRUE(EditsEnabled(page, s.editsEnabled)) << what;
  }
}

// Switching off disables the edits but does not empty them, and Burn stores their texts beside a
// flag of 0.
TEST_F(CdTextTest, UncheckedTextsAreStoredWithTheSwitchOff) {
  auto project = MakeProject(kBurnKindAudioCd);
  CCreateAudioCDAudio page(*project);
  ASSERT_TRUE(Create(page));
  Click(page);
  page.GetEdit(CCdTextCtrl::kTitle)->SetText("Kept");
  page.GetEdit(CCdTextCtrl::kCode)->SetText("400638133393");
  Click(page);
  EXPECT_EQ(page.GetEdit(CCdTextCtrl::kTitle)->GetText(), "Kept");
  page.SaveToProject();
  int flag = -1;
  std::string texts[6];
  Stored(*project, &flag, texts);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(texts[CCdTextCtrl::kTitle], "Kept");
  // The project receives the twelve digits as typed, without the check digit.
  EXPECT_EQ(texts[CCdTextCtrl::kCode], "400638133393");
}

// A refused code does not stop the save: the switch stays at 1 and only the code is stored empty,
// so "12345" ends up as "".
TEST_F(CdTextTest, CodeCheckRefusesAndRefusedCodesAreStoredEmpty) {
  struct Case {
    const char* typed;
    int accepted;
    const char* stored;
  };
  const Case cases[] = {
      {"400638133393", 1, "400638133393"},
      {"", 1, ""},
      {"12345", 0, ""},
      {"40063813339x", 0, ""},
  };
  for (const Case& c : cases) {
    auto project = MakeProject(kBurnKindAudioCd);
    CCreateAudioCDAudio page(*project);
    ASSERT_TRUE(Create(page));
    Click(page);
    // Boxes recorded for an earlier case would spoil the count below.
    m_boxes.clear();
    CGraphEdit& code = *page.GetEdit(CCdTextCtrl::kCode);
    code.SetText(c.typed);
    // Puts the caret in the middle of the text, so that a selection start of 0 afterwards can only
    // come from the check.
    code.SetSel(3, 3);
    EXPECT_EQ(page.GetCdTextCtrl()->ValidateCode(), c.accepted) << c.typed;
    if (c.accepted) {
      EXPECT_TRUE(m_boxes.empty()) << c.typed;
    } else {
      ASSERT_EQ(m_boxes.size(), 1u) << c.typed;
      EXPECT_EQ(m_boxes[0], "Incorrect UPC/EAN-Code: value!");
      EXPECT_EQ(m_boxTypes[0] & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
      int start = -1, end = -1;
      code.GetSel(&start, &end);
      EXPECT_EQ(start, 0) << c.typed;
      EXPECT_EQ(code.GetText(), c.typed) << "the text stays as typed";
    }
    // The refused text is still in the edit here, so the save has to judge the code again by
    // itself.
    page.SaveToProject();
    int flag = -1;
    std::string texts[6];
    Stored(*project, &flag, texts);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(texts[CCdTextCtrl::kCode], c.stored) << c.typed;
  }
}

// Characters are sent one at a time as WM_CHAR, the way typing arrives, because the limit is
// tested on typed input. The thirteenth character is dropped and the first twelve stay.
TEST_F(CdTextTest, CodeEditTakesTwelveCharactersAndReportsLeavingIt) {
  auto project = MakeProject(kBurnKindAudioCd);
  CCreateAudioCDAudio page(*project);
  ASSERT_TRUE(Create(page));
  Click(page);
  CGraphEdit& code = *page.GetEdit(CCdTextCtrl::kCode);
  code.SetFocus();
  for (char ch : std::string("1234567890123")) code.SendMessage(WM_CHAR, static_cast<WPARAM>(ch), 0);
  EXPECT_EQ(code.GetText(), "123456789012");
  // Leaving the edit with a wrong code: the message, the focus comes back.
  code.SetText("12345");
  page.GetEdit(CCdTextCtrl::kTitle)->SetFocus();
  // Messages still queued by the focus change are handled first. Exactly one box is expected, so
  // moving the focus must not report the same code twice.
  PumpPending();
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "Incorrect UPC/EAN-Code: value!");
}

}  // namespace
