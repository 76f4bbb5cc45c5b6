// The FileInfo tabs of the MPV and HighMAT write pages: the list of the
// document's files, texts stored when another file is chosen and at Burn,
// and a reload that drops what was typed since the last store.

#include <string>

#include "burning/pages/subpages/file_info_pages.h"
#include "burning/pages/subpages/tests/sub_page_fixture.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"

namespace {

// The templates let both page types share the helpers, with each page bringing its own list id and
// edit indexes.
class FileInfoPagesTest : public SubPageTest {
 protected:
  // Chooses the list entry as the user does: the selection, then its notice.
  template <class Page>
  static void Choose(Page& page, int entry) {
    // A Win32 combo box does not notify its parent when a program sets the selection, so the
    // notice is sent by hand: the list's id in the low word, CBN_SELCHANGE in the high word and
    // the list's window as the other parameter.
    page.GetFileList()->SetCurSel(entry);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(Page::kFileListId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(page.GetFileList()->GetSafeHwnd()));
  }
  template <class Page>
  static void Type(Page& page, int edit, const std::string& text) {
    page.GetEdit(edit)->SetText(text);
  }
};

// With no file in the document there is no item to hold a text. Saving after typing must therefore
// go through quietly and must not create an item, which the file count of 0 confirms.
TEST_F(FileInfoPagesTest, EmptyDocumentsShowNothingAndStoreNothing) {
  auto mpvProject = MakeProject(kBurnKindMpv);
  CCreateMPVFileInfo mpv(*mpvProject);
  ASSERT_TRUE(Create(mpv));
  auto highMatProject = MakeProject(kBurnKindHighMat);
  CCreateHighMATFileInfo highMat(*highMatProject);
  ASSERT_TRUE(Create(highMat));
  EXPECT_EQ(mpv.GetFileList()->GetCount(), 0);
  EXPECT_EQ(highMat.GetFileList()->GetCount(), 0);
  for (int i = 0; i < CCreateMPVFileInfo::kEditCount; ++i) EXPECT_EQ(mpv.GetEdit(i)->GetText(), "");
  for (int i = 0; i < CCreateHighMATFileInfo::kEditCount; ++i) EXPECT_EQ(highMat.GetEdit(i)->GetText(), "");
  Type(mpv, CCreateMPVFileInfo::kTitle, "typed");
  mpv.SaveToProject();
  highMat.SaveToProject();
  EXPECT_EQ(Mpv(*mpvProject).GetFileCount(), 0);
  EXPECT_TRUE(highMat.GetEdit(CCreateHighMATFileInfo::kLyrics)->IsMultiLine());
  EXPECT_FALSE(highMat.GetEdit(CCreateHighMATFileInfo::kTitle)->IsMultiLine());
}

// Follows one page through storing by choice, storing at Burn and reloading. The steps depend on
// each other: the reload at the end must bring back the title stored by the first change of file.
TEST_F(FileInfoPagesTest, MpvTextsAreStoredOnChoiceAndAtBurnAndReloadDropsTyping) {
  auto project = MakeProject(kBurnKindMpv);
  std::uint32_t id = 0;
  // Two files are needed, because a text is stored on choice only when there is another entry to
  // move to.
  ASSERT_EQ(Mpv(*project).AddFile(Jpeg("first.jpg", 40, 30, Qt::red, Qt::red), Asset_Still, &id), S_OK);
  ASSERT_EQ(Mpv(*project).AddFile(Jpeg("second.jpg", 40, 30, Qt::blue, Qt::blue), Asset_Still, &id), S_OK);
  CCreateMPVFileInfo page(*project);
  ASSERT_TRUE(Create(page));
  ASSERT_EQ(page.GetFileList()->GetCount(), 2);
  EXPECT_EQ(page.GetFileList()->GetLBText(0), Mpv(*project).GetItem(0)->discName);
  EXPECT_EQ(page.GetFileList()->GetCurSel(), 0);
  // A new item carries its file's date in both time texts.
  EXPECT_EQ(page.GetEdit(CCreateMPVFileInfo::kTime)->GetText(), Mpv(*project).GetItem(0)->createdTime.ToUtf8());

  struct Field {
    int edit;
    const char* text;
  };
  // Each edit gets a different text, so two fields that were swapped would be noticed. The bytes
  // C3 A9 are an accented e in UTF-8 and show that non-ASCII text survives the way into the item
  // and back.
  const Field fields[] = {{CCreateMPVFileInfo::kTitle, "Title one"},     {CCreateMPVFileInfo::kCreator, "Ann"},
                          {CCreateMPVFileInfo::kFormat, "JPEG"},         {CCreateMPVFileInfo::kTime, "2020-01-02 03:04"},
                          {CCreateMPVFileInfo::kModified, "2021-05-06 07:08"},
                          {CCreateMPVFileInfo::kDescription, "Beach \xC3\xA9t\xC3\xA9"}};
  for (const Field& f : fields) Type(page, f.edit, f.text);
  // The texts belong to the file that was on show, so they must land in item 0 although entry 1 is
  // already selected when the notice arrives.
  Choose(page, 1);
  const CMpvItem* first = Mpv(*project).GetItem(0);
  EXPECT_EQ(first->title.ToUtf8(), "Title one");
  EXPECT_EQ(first->creator.ToUtf8(), "Ann");
  EXPECT_EQ(first->format.ToUtf8(), "JPEG");
  EXPECT_EQ(first->createdTime.ToUtf8(), "2020-01-02 03:04");
  EXPECT_EQ(first->modifiedTime.ToUtf8(), "2021-05-06 07:08");
  EXPECT_EQ(first->description.ToUtf8(), "Beach \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(page.GetShownEntry(), 1);
  // The edits must have been refilled from item 1; a title left over here would be stored into the
  // wrong file at the next save.
  EXPECT_NE(page.GetEdit(CCreateMPVFileInfo::kTitle)->GetText(), "Title one");

  // Burn stores the item on show.
  Type(page, CCreateMPVFileInfo::kTitle, "Title two");
  // No other file is chosen before this call, so the save alone has to store the title.
  page.SaveToProject();
  EXPECT_EQ(Mpv(*project).GetItem(1)->title.ToUtf8(), "Title two");

  // Back to the first: what was typed for it.
  Choose(page, 0);
  EXPECT_EQ(page.GetEdit(CCreateMPVFileInfo::kTitle)->GetText(), "Title one");

  // Typing and then a reload: the first item's stored texts again.
  Type(page, CCreateMPVFileInfo::kTitle, "never stored");
  // Unlike a change of file, a reload does not store the edits first, so "never stored" vanishes
  // from the edit and never reaches the item.
  page.ReloadFileList();
  EXPECT_EQ(page.GetFileList()->GetCount(), 2);
  EXPECT_EQ(page.GetEdit(CCreateMPVFileInfo::kTitle)->GetText(), "Title one");
  EXPECT_EQ(Mpv(*project).GetItem(0)->title.ToUtf8(), "Title one");
}

// Runs the same course on the HighMAT page, whose texts are plain strings in the item. The member
// pointers tie each edit to the field it must fill.
TEST_F(FileInfoPagesTest, HighMatTextsAreStoredOnChoiceAndAtBurn) {
  auto project = MakeProject(kBurnKindHighMat);
  std::uint32_t id = 0;
  ASSERT_EQ(HighMat(*project).AddFile(3, Jpeg("one.jpg", 64, 48, Qt::red, Qt::red), &id), S_OK);
  ASSERT_EQ(HighMat(*project).AddFile(3, Jpeg("two.jpg", 64, 48, Qt::red, Qt::red), &id), S_OK);
  CCreateHighMATFileInfo page(*project);
  ASSERT_TRUE(Create(page));
  ASSERT_EQ(page.GetFileList()->GetCount(), 2);
  EXPECT_EQ(page.GetFileList()->GetLBText(0), "one.jpg");

  using P = CCreateHighMATFileInfo;
  struct Field {
    int edit;
    const char* text;
    std::string CAudioTrackItem::*member;
  };
  // Some edits are kept in members of another name: the composer goes to `date` and the lyrics to
  // `note`. The lyrics contain a line break, which must come through unchanged.
  const Field fields[] = {
      {P::kTitle, "Title", &CAudioTrackItem::title},          {P::kArtist, "Artist", &CAudioTrackItem::artist},
      {P::kComposer, "Composer", &CAudioTrackItem::date},     {P::kAlbum, "Album", &CAudioTrackItem::album},
      {P::kGenre, "Genre", &CAudioTrackItem::genre},          {P::kLyrics, "line one\r\nline two", &CAudioTrackItem::note},
      {P::kCopyright, "(c)", &CAudioTrackItem::copyright},    {P::kArtistAlbum, "Band", &CAudioTrackItem::albumArtist},
  };
  for (const Field& f : fields) Type(page, f.edit, f.text);
  Choose(page, 1);
  // Item 0 is read although entry 1 is now chosen, since the texts were typed while the first file
  // was on show.
  for (const Field& f : fields) EXPECT_EQ(HighMat(*project).GetFile(0)->*f.member, f.text) << f.text;
  EXPECT_EQ(page.GetShownItem(), 1);
  EXPECT_EQ(page.GetEdit(P::kTitle)->GetText(), HighMat(*project).GetFile(1)->title);

  // Checks that saving at Burn uses the same pairing of composer and `date` as a change of file
  // does.
  Type(page, P::kComposer, "Second composer");
  page.SaveToProject();
  EXPECT_EQ(HighMat(*project).GetFile(1)->date, "Second composer");
  Choose(page, 0);
  EXPECT_EQ(page.GetEdit(P::kArtistAlbum)->GetText(), "Band");

  Type(page, P::kTitle, "never stored");
  // The reload reads the document again and shows the first file with its stored title, not the
  // typed one.
  page.ReloadFileList();
  EXPECT_EQ(page.GetEdit(P::kTitle)->GetText(), "Title");
  EXPECT_EQ(page.GetShownItem(), 0);
}

}  // namespace
