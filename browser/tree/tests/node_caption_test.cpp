// Node captions: the root by module, tag values, ages, dates by locale and
// view mode, resolution and orientation, and cuts that never split a
// character.

#include "browser/tree/node_caption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/tree/tests/browser_tree_test_support.h"
#include "library/storage/tag_table.h"
#include "platform/ui/controls/ole_date_time.h"

namespace {

// Leaves the time fields and wDayOfWeek at zero, so a case is described by its calendar date
// alone.
SYSTEMTIME Day(int year, int month, int day) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  return t;
}

std::string Text(UINT id) { return LoadResString(id); }

// Steps from lead byte to lead byte and fails when the last character announces more bytes than
// are left: a text ending in E5 9B announces three and has two. Continuation bytes are not
// checked, and an empty text counts as whole.
bool IsWholeUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length > text.size()) return false;
    i += length;
  }
  return true;
}

TEST(NodeCaption, AgesFromTheBirthday) {
  const SYSTEMTIME birth = Day(2004, 3, 10);
  struct Case {
    SYSTEMTIME date;
    const char* caption;
  };
  // The cases sit on both sides of each change of wording. 1 February is 38 days before the birth
  // and gets no count, 5 March gets one; "birthday party" needs the exact month and day.
  const Case cases[] = {
      {Day(2004, 2, 1), "Before birth"},
      {Day(2004, 3, 5), "5 days before birth"},
      {Day(2004, 3, 10), "Birthday"},
      {Day(2004, 3, 20), "10 days old"},
      {Day(2004, 6, 12), "3 months old"},
      {Day(2005, 9, 12), "1 and a half years old"},  // 18 months, not the birthday
      {Day(2005, 8, 12), "1 years old"},             // 17 months
      {Day(2006, 3, 10), "2 years birthday party"},
      {Day(2006, 10, 1), "2 and a half years old"},
      {Day(2010, 3, 10), "6 years birthday party"},
      {Day(2010, 9, 30), "6 years old"},  // past three years no half years
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAgeCaption(birth, c.date, &Text), c.caption)
        << c.date.wYear << "-" << c.date.wMonth << "-" << c.date.wDay;
  }
  // A damaged text is shown as it is, never formatted with what it asks.
  EXPECT_EQ(FormatAgeCaption(birth, Day(2004, 6, 12), [](UINT) { return std::string("%s months %n"); }),
            "%s months %n");
}

TEST(NodeCaption, DatesByLocaleViewModeAndYearGrouping) {
  const SYSTEMTIME date = Day(2005, 3, 7);
  // The second argument drops the year, a third of 1 drops the day, and the last puts the year
  // first in a full date.
  EXPECT_EQ(FormatNodeDate(date, false, 0, true, &Text), "2005-03-07");
  EXPECT_EQ(FormatNodeDate(date, false, 0, false, &Text), "03/07/2005");
  EXPECT_EQ(FormatNodeDate(date, false, 1, false, &Text), "2005-03");
  EXPECT_EQ(FormatNodeDate(date, true, 0, false, &Text), "Mar 07");
  EXPECT_EQ(FormatNodeDate(date, true, 1, true, &Text), "Mar");
  EXPECT_EQ(FormatNodeDate(Day(2005, 12, 25), true, 1, false, &Text), "Dec");
  // Month names are cut to 15 bytes on a character boundary.
  const std::string name = FormatNodeDate(date, true, 1, false, [](UINT) { return std::string(8, '\0') + "x"; });
  EXPECT_LE(name.size(), 15u);

  SetSystemLanguageOverride("zh");
  EXPECT_TRUE(IsChineseSystemLanguage());
  SetSystemLanguageOverride("en");
  EXPECT_FALSE(IsChineseSystemLanguage());
  // The override outlives the test, so it is cleared for the tests that follow; a failed EXPECT
  // does not return early, so this line is still reached.
  SetSystemLanguageOverride(std::nullopt);
}

class NodeCaptionTreeTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies use the library without a
  // null check.
  void SetUp() override { ASSERT_NE(m_library.Get(), nullptr); }
  // The context borrows the tree and tag table from m_library and must not outlive the fixture.
  CNodeCaptionContext Context(int module) const {
    CNodeCaptionContext context;
    context.tree = m_library.Get()->GetMediaTree();
    context.tags = m_library.Get()->GetTagTable();
    context.module = module;
    context.text = &Text;
    return context;
  }
  browser_test::TreeLibrary m_library;
};

TEST_F(NodeCaptionTreeTest, RootTagResolutionAndOrientationNodes) {
  const CTreeNode& root = *m_library.Get()->GetMediaTree()->GetNode(0);
  // Modules without a title of their own, here -1 and 5, fall back to "My Media".
  const std::pair<int, const char*> roots[] = {{0, "My Pictures"}, {1, "My Movies"}, {2, "My Music"},
                                               {3, "My Documents"}, {-1, "My Media"}, {5, "My Media"}};
  for (const auto& [module, caption] : roots) EXPECT_EQ(FormatNodeCaption(Context(module), root), caption);
  // The root's caption is at most 63 bytes.
  CNodeCaptionContext longText = Context(0);
  longText.text = [](UINT) { return std::string(40, 'a') + std::string(20, '\xC3') + "\xA9"; };
  EXPECT_LE(FormatNodeCaption(longText, root).size(), 63u);

  const int people = m_library.Field(kSlotPeople);
  const int anna = m_library.Get()->AddTagValue(people, -1, -1, "Anna");
  // The nodes below are built by hand and never join the tree; parent 0 places them under the
  // root.
  CTreeNode tag;
  tag.m_parent = 0;
  tag.m_field = static_cast<std::uint16_t>(people);
  tag.m_value = static_cast<std::uint16_t>(anna);
  EXPECT_EQ(FormatNodeCaption(Context(0), tag), "Anna");
  // 0xFFFF is -1 in the 16-bit value field and stands for media without a tag in this field.
  tag.m_value = 0xFFFF;
  EXPECT_EQ(FormatNodeCaption(Context(0), tag), "Others");
  // A long name is cut to 259 bytes without splitting a character.
  std::string wide;
  while (wide.size() < 400) wide += "\xE5\x9B\xBE";
  // The loop above stops at 402 bytes, 134 characters of three bytes each. 86 of them take 258
  // bytes and an 87th would need 261, so a cut at exactly 259 would split one.
  const int longValue = m_library.Get()->AddTagValue(people, -1, -1, wide);
  tag.m_value = static_cast<std::uint16_t>(longValue);
  const std::string cut = FormatNodeCaption(Context(0), tag);
  EXPECT_LE(cut.size(), 259u);
  // The lower bound catches a cut that drops far more than the one broken character.
  EXPECT_GT(cut.size(), 250u);
  EXPECT_TRUE(IsWholeUtf8(cut));

  CTreeNode size;
  size.m_parent = 0;
  size.m_field = kFieldResolution;
  size.m_hasBounds = true;
  // The label holds the smaller number first, and the caption prints the second part before the
  // first.
  size.m_sizeLabel = CDateKey{768, 1024};
  EXPECT_EQ(FormatNodeCaption(Context(0), size), "1024 x 768");
  CTreeNode shape;
  shape.m_parent = 0;
  shape.m_field = kFieldPortrait;
  shape.m_hasBounds = true;
  EXPECT_EQ(FormatNodeCaption(Context(0), shape), "Landscape");
  // Only the first part of the lower bound changes, and that alone turns the caption from
  // Landscape to Portrait.
  shape.m_lower = CDateKey{1, 0};
  EXPECT_EQ(FormatNodeCaption(Context(0), shape), "Portrait");
  CTreeNode other;
  other.m_parent = 0;
  other.m_field = kFieldDescription;
  EXPECT_EQ(FormatNodeCaption(Context(0), other), "");
}

TEST_F(NodeCaptionTreeTest, DateNodesUnderAYearAndInTheAgeView) {
  using browser_test::DateTime;
  m_library.Add({{"a", "1.jpg", false, DateTime(2005, 3, 7)}, {"a", "2.jpg", false, DateTime(2005, 9, 12)}});
  CMediaLibrary* library = m_library.Get();
  CMediaTree* tree = library->GetMediaTree();
  library->RegroupTree(0, kFieldTime);
  // Fixes the month-first order expected below, whatever language the machine runs in.
  SetSystemLanguageOverride("en");
  std::vector<std::string> captions;
  for (int n = tree->FirstLeaf(0); n >= 0; n = tree->NextNode(n)) {
    // The walk also reaches the root, whose caption is the module title, so node 0 is left out.
    if (n != 0) captions.push_back(FormatNodeCaption(Context(0), *tree->GetNode(n)));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"09/12/2005", "03/07/2005"}));

  // In the age view each node reads as the chosen person's age.
  library->GetAgeList()->Add("Kim", SYSTEMTIME{2004, 3, 0, 10, 0, 0, 0, 0});
  library->SetAgePerson(0);
  // The nodes are grouped again after the person is chosen, before any caption is read.
  library->RegroupTree(0, kFieldTime);
  captions.clear();
  for (int n = tree->FirstLeaf(0); n >= 0; n = tree->NextNode(n)) {
    if (n != 0) captions.push_back(FormatNodeCaption(Context(0), *tree->GetNode(n)));
  }
  // 12 September 2005 is 18 full months after the birth; 7 March 2005 is three days short of the
  // first birthday, hence 11 months.
  EXPECT_EQ(captions, (std::vector<std::string>{"1 and a half years old", "11 months old"}));
  SetSystemLanguageOverride(std::nullopt);
}

}  // namespace
