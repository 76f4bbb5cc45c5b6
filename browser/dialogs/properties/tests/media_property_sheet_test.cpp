// The property sheet over a test library: the pages in order, what each
// shows, the Caption page writing only what changed, the film roll rule
// (keyword normalisation, look-up without case, a new value added and put
// into the tag tree, a failed add keeping the old value) and the Detail
// Metadata text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/dialogs/properties/keyword_list.h"
#include "browser/dialogs/properties/media_property_sheet.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "library/tests/add_test_support.h"
#include "platform/ui/controls/edit.h"
#include "testing/ui/gui_test_environment.h"
#include "resources/strings/string_table.h"
#include "skin/pages/skin_resources.h"

using corvala::testing::AddArgs;
using corvala::testing::CExifJpegSpec;
using corvala::testing::CLibraryFolder;

namespace {

// Each row pairs a raw text with its normalised form. Entries are split at "&", trimmed, sorted
// without regard to case and joined with " & ". In "b & A & B" the last entry repeats the first
// but for case, so only "b" stays. The gap in "a && b" counts as an empty keyword that sorts
// first, hence the leading " & ".
TEST(KeywordList, Normalisation) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Summer ", "Summer"},
      {"b & A & B", "A & b"},
      {"a && b", " & a & b"},
      {"", ""},
      {"   ", ""},
      {"x&y", "x & y"},
      {"Zebra & apple &  Mango ", "apple & Mango & Zebra"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeKeywordList(c.in), c.out) << c.in;
  // Cut at 255 bytes, never inside a UTF-8 sequence.
  std::string many;
  // Each entry is six bytes: two for the accented letter, three digits and the ampersand. Sixty of
  // them make 360 bytes, well over the limit.
  for (int i = 0; i < 60; ++i) many += "\xC3\xA9" + std::to_string(100 + i) + "&";
  const std::string cut = NormalizeKeywordList(many);
  EXPECT_LE(cut.size(), 255u);
  // A byte with both top bits set starts a UTF-8 sequence. As the last byte it would have lost its
  // continuation.
  EXPECT_NE(static_cast<unsigned char>(cut.back()) & 0xC0, 0xC0);
  // The input is 401 bytes long. Cut to 259 it keeps 200 b's, the ampersand and 58 a's; sorted and
  // joined that is 58 + 3 + 200 = 261 bytes, which the second cut brings to 255.
  const std::string joined = NormalizeKeywordList(std::string(200, 'b') + "&" + std::string(200, 'a'));
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined.substr(0, 3), "aaa");  // the input is cut to 259 first
}

// Writes every notification as one line of text, so a test can check which calls came, with what
// values and in what order.
struct RecordingHost : IMediaPropertyHost {
  void RefreshTreeAfterFieldChange(int field, std::int32_t media) override {
    log.push_back("refresh " + std::to_string(field) + " " + std::to_string(media));
  }
  void InsertTagTreeValue(int field, int value) override {
    log.push_back("insert " + std::to_string(field) + " " + std::to_string(value));
  }
  void ShowTagField(int field, int value) override {
    log.push_back("icons " + std::to_string(field) + " " + std::to_string(value));
  }
  std::vector<std::string> log;
};

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinTextLoader(&LoadResStringInto);
    library = folder.Make();
    ASSERT_NE(library, nullptr);
    media = library->AddMedia(AddArgs(folder.Jpeg("p/photo.jpg")));
    ASSERT_GE(media, 0);
    // The film roll's field index is asked of the tag table by slot, not assumed to be a fixed
    // number.
    filmRoll = library->GetTagTable()->GetFieldIndexBySlot(kSlotFilmRoll);
  }
  // A text the library cannot give reads as "", the same as an empty one.
  std::string Field(int field, int form = 0) { return library->GetFieldText(media, field, form).value_or(""); }

  // Declared before the library, so it is destroyed after it and the folder object outlives the
  // library that uses it.
  CLibraryFolder folder;
  std::unique_ptr<CMediaLibrary> library;
  int media = -1;
  int filmRoll = -1;
  RecordingHost host;
};

// A page has no boxes until it is shown, so each page is activated before its boxes are read.
TEST_F(PropertySheetTest, PagesInOrderFilledWhenFirstShown) {
  CMediaPropertyInfoSheet sheet("Media Properties", library.get(), media);
  ASSERT_EQ(sheet.GetPageCount(), 4);
  const char* titles[] = {"File Information", "Photo Details", "Caption", "Detail Metadata"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sheet.GetPage(i)->GetTitle(), titles[i]);
  ASSERT_TRUE(sheet.CreateModeless());
  // Only the first page is made at first.
  EXPECT_EQ(sheet.GetCaptionPage().GetSafeHwnd(), nullptr);
  CMediaFileInformationPage& info = sheet.GetFileInformationPage();
  EXPECT_EQ(info.GetBox(1345)->GetText(), "photo.jpg");
  // Compared with the library's own text instead of a literal, so the test does not depend on how
  // the value is formatted.
  EXPECT_EQ(info.GetBox(1292)->GetText(), Field(257));
  EXPECT_EQ(info.GetBox(1270)->GetText(), Field(kFieldResolution));
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(sheet.GetBriefMetaPage().GetBox(1301)->GetText(), "ACME X1");
  ASSERT_TRUE(sheet.SetActivePage(3));
  EXPECT_NE(sheet.GetCompleteMetaPage().GetShownText().find("ACME"), std::string::npos);
  sheet.EndDialog(IDCANCEL);
}

TEST_F(PropertySheetTest, OkWithoutTouchingTheCaptionPageWritesNothing) {
  // The first round never makes the Caption page, the second shows it and leaves it alone. Both
  // must end with an empty log.
  for (bool showCaption : {false, true}) {
    host.log.clear();
    CMediaPropertyInfoSheet sheet("Media Properties", library.get(), media);
    ASSERT_TRUE(sheet.CreateModeless());
    if (showCaption) sheet.SetActivePage(2);
    // Sent as a command so that the sheet's own OK handling runs, which is where the page takes
    // over the texts of its edits.
    sheet.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(sheet.GetResult(), IDOK);
    EXPECT_TRUE(sheet.GetCaptionPage().ApplyChanges(host));
    EXPECT_TRUE(host.log.empty()) << showCaption;
  }
}

// Two rounds on the same media: first a film roll that exists already under another case, then a
// keyword list that the library does not have yet.
TEST_F(PropertySheetTest, OnlyChangedTextsAreWrittenAndTheFilmRollIsNormalised) {
  // A text field is set with -1 and a text; a tag field is set with a value index and a null text.
  library->SetFieldValue(media, kFieldDescription, -1, "old description");
  const int existing = library->AddTagValue(filmRoll, -1, -1, "Summer");
  ASSERT_GE(existing, 0);
  {
    CMediaPropertyInfoSheet sheet("Media Properties", library.get(), media);
    ASSERT_TRUE(sheet.CreateModeless());
    sheet.SetActivePage(2);
    CMediaCaptionPage& caption = sheet.GetCaptionPage();
    EXPECT_EQ(caption.GetBox(1296)->GetText(), "old description");
    caption.GetBox(1297)->SetText("At the beach");
    // Trimmed to "summer", which must find the existing "Summer".
    caption.GetBox(1294)->SetText("  summer ");
    sheet.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(caption.ApplyChanges(host));
  }
  EXPECT_EQ(Field(kFieldCaption), "At the beach");
  EXPECT_EQ(Field(kFieldDescription), "old description");
  // Found without regard to case: no new value.
  std::int32_t value = -1;
  // The index is compared because it tells the existing value from a newly added one.
  library->GetFieldText(media, filmRoll, 0, &value);
  EXPECT_EQ(value, existing);
  // The caption is reported before the film roll, with -1 because a text field has no value index.
  // There is no insert line, as the value existed, and no line for the unchanged description.
  EXPECT_EQ(host.log, (std::vector<std::string>{"refresh 268 " + std::to_string(media), "icons 268 -1",
                                                "refresh " + std::to_string(filmRoll) + " " + std::to_string(media),
                                                "icons " + std::to_string(filmRoll) + " " + std::to_string(existing)}));

  // A new keyword list becomes a new value at the top level, put into the
  // tag tree.
  host.log.clear();
  CMediaPropertyInfoSheet sheet("Media Properties", library.get(), media);
  ASSERT_TRUE(sheet.CreateModeless());
  sheet.SetActivePage(2);
  sheet.GetCaptionPage().GetBox(1294)->SetText("b & A & B");
  sheet.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(sheet.GetCaptionPage().ApplyChanges(host));
  EXPECT_EQ(Field(filmRoll), "A & b");
  // The new value is looked up under its normalised text, not under the text typed into the box.
  const int added = library->GetTagTable()->FindTagValue(filmRoll, "A & b", -1);
  ASSERT_GE(added, 0);
  // A parent whose low 16 bits are all set means none. The mask accepts -1 whether it is kept in
  // 16 or in 32 bits.
  EXPECT_EQ(library->GetTagTable()->GetValueParent(filmRoll, added) & 0xFFFF, 0xFFFF);
  // The new value must be in the tag tree before the refresh and icon calls that follow it.
  EXPECT_EQ(host.log.front(), "insert " + std::to_string(filmRoll) + " " + std::to_string(added));
}

// Calls the film roll rule directly, so no window has to be made.
TEST_F(PropertySheetTest, AFailedAddKeepsTheFilmRollAndReportsIt) {
  const int existing = library->AddTagValue(filmRoll, -1, -1, "Kept");
  library->SetFieldValue(media, filmRoll, existing, nullptr);
  CMediaPropertyInfoSheet sheet("Media Properties", library.get(), media);
  // A field that cannot take a value.
  EXPECT_FALSE(sheet.GetCaptionPage().SetTagFieldText(kMaxTagFields - 1, "New roll", host));
  EXPECT_EQ(Field(filmRoll), "Kept");
  EXPECT_TRUE(host.log.empty());
  // An empty text clears the value.
  EXPECT_TRUE(sheet.GetCaptionPage().SetTagFieldText(filmRoll, "   ", host));
  EXPECT_EQ(Field(filmRoll), "");
}

TEST_F(PropertySheetTest, DetailMetadataWithoutExif) {
  // Without make, model, date and shooting values the picture leaves the page nothing to show.
  CExifJpegSpec bare;
  bare.make.clear();
  bare.model.clear();
  bare.dateTaken.clear();
  bare.shootingValues = false;
  const int plain = library->AddMedia(AddArgs(folder.Jpeg("p/plain.jpg", bare)));
  ASSERT_GE(plain, 0);
  EXPECT_EQ(CMediaCompleteMetaPage::ReadExifText(*library, plain, 4096), "");
  // An id that belongs to no media gives an empty text as well.
  EXPECT_EQ(CMediaCompleteMetaPage::ReadExifText(*library, -1, 4096), "");
  // Bounded: never longer than asked, whatever the tags.
  EXPECT_LE(CMediaCompleteMetaPage::ReadExifText(*library, media, 10).size(), 10u);
  // Opened at page index 3, so the detail page is the one filled at creation.
  CMediaPropertyInfoSheet sheet("Media Properties", library.get(), plain, 3);
  ASSERT_TRUE(sheet.CreateModeless());
  EXPECT_EQ(sheet.GetCompleteMetaPage().GetShownText(), "No metadata information could be found!");
  sheet.EndDialog(IDCANCEL);
}

}  // namespace
