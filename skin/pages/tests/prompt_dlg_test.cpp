// The prompt with "OK for all": its texts (the path shortened in the
// middle, never inside a UTF-8 character) and its two answers.

#include <gtest/gtest.h>

#include <QDialog>

#include "testing/ui/gui_test_environment.h"
#include "resources/strings/string_table.h"
#include "skin/pages/skin_resources.h"
#include "testing/ui/modal_driver.h"
#include "skin/pages/prompt_dlg.h"

namespace {

TEST(PromptDlgTest, ShortensPaths) {
  struct Case {
    std::string path;
    std::string shown;
  };
  // A shortened result has 30 characters, dots included: 17 + 3 + 10 for the beach path.
  // Characters count, not bytes: the first accented path has 27 characters in 38 bytes and stays
  // whole, while the second has 31 and loses four accented letters to the dots.
  const Case cases[] = {
      {"/short/a.jpg", "/short/a.jpg"},
      {"/home/user/pictures/holiday/2024/beach.jpg", "/home/user/pictur.../beach.jpg"},
      {"/a/an-extremely-long-file-name-for-a-prompt.jpg", "...-file-name-for-a-prompt.jpg"},
      {"/home/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9/photo.jpg",
       "/home/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9/photo.jpg"},
      {"/home/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9/photo.jpg",
       "/home/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.../photo.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenPath(c.path, kPromptPathChars), c.shown) << c.path;
}

TEST(PromptDlgTest, FormatsTheStringAndAnswersOkOrOkForAll) {
  // Set before the first prompt is built, because the two prompts made from a string number are
  // expected to show resource text.
  SetSkinTextLoader(&LoadResStringInto);
  CPromptDlg prompt(13145, "/home/user/pictures/holiday/2024/beach.jpg");
  EXPECT_EQ(prompt.GetText(), "File /home/user/pictur.../beach.jpg has been added!");
  EXPECT_EQ(CPromptDlg(13008).GetText(), "The file or folder can not be added!");
  for (UINT button : {static_cast<UINT>(IDOK), IDC_PROMPT_OK_FOR_ALL}) {
    CPromptDlg dialog("Text");
    // Made before DoModal, which does not return until the dialog ends; the click has to come from
    // inside that loop.
    ModalDriver<QDialog> driver([&](QDialog&) {
      EXPECT_EQ(dialog.GetDlgItemText(IDC_PROMPT_TEXT), "Text");
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), static_cast<INT_PTR>(button));
    // Without this, a callback that never ran would take its text check with it unnoticed.
    EXPECT_TRUE(driver.Acted());
  }
}

}  // namespace
