// The page builder without windows: settings to pages, frame rectangles
// and margins; Show Image Info; rebuilding after removals; a resize that
// keeps the scale; the template dropped with its pages; layout.cfg.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "browser/thumbs/thumbnail_layout.h"
#include "imaging/core/my_error.h"
#include "imaging/settings/ini_settings.h"
#include "print/album/album_template_set.h"
#include "print/album/album_template.h"
#include "print/printing/tests/print_test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using print_test::A4Landscape;
using print_test::A4Portrait;
using print_test::FakePreviewOwner;
using print_test::PrintFixture;

std::vector<int> PageSizes(const CAlbumPageList& list) {
  std::vector<int> sizes;
  for (int i = 0; i < list.GetPageCount(); ++i) sizes.push_back(list.GetPage(i)->GetFrameCount());
  return sizes;
}

// TemplateNumber 5 in the file's [Default], as the template dialog leaves it.
void WritePrivateDefault(const std::filesystem::path& file) {
  IniWriteInt(file.string(), "Default", "TemplateNumber", 5);
  IniWriteInt(file.string(), "Default", "UserDefineStart", 4);
}

class PrintPreviewTest : public ::testing::Test, public PrintFixture {
 protected:
  // The preview area of the example: 540 x 460 (offscreen the work area is
  // the design size, so the creation rectangle is the area).
  void Make(int right = 540, int bottom = 460) {
    m_preview = std::make_unique<CPrintPreview>(&m_owner, 0, 0, right, bottom, &collection, &host);
    m_owner.preview = m_preview.get();
  }
  RECT Frame(int page, int frame) const { return m_preview->GetPageList()->GetPage(page)->GetFrame(frame)->frameRect; }
  std::vector<int> Margins() const {
    const CAlbumPageList& list = *m_preview->GetPageList();
    return {list.GetMargin(0), list.GetMargin(1), list.GetMargin(2), list.GetMargin(3)};
  }

  FakePreviewOwner m_owner;
  std::unique_ptr<CPrintPreview> m_preview;
};

TEST_F(PrintPreviewTest, SettingsGiveThePagesFramesAndMarginsOfTheTable) {
  struct Case {
    const char* name;
    PrintPageGeometry geometry;
    int mode, count, pictures;
    std::vector<int> pages;
    RECT firstFrame;
    std::vector<int> margins;
  };
  const Case cases[] = {
      // Contact 2.1 x 2.8 inches: cells 79 x 105, 3 x 3, gaps 15 and 28.
      {"contact", A4Portrait(1260, 1680), 1, 1, 20, {9, 9, 2}, RECT{15, 28, 94, 133}, {311, 440, 5, 5}},
      // Two prints of each picture fill the cells in a row.
      {"contact twice", A4Portrait(1260, 1680), 1, 2, 5, {9, 1}, RECT{15, 28, 94, 133}, {311, 440, 5, 5}},
      // Landscape: 93 x 124 turns to 124 x 93 (12 cells against 10), then
      // the gap rule leaves 3 x 3.
      {"landscape", A4Landscape(1260, 1680), 1, 1, 10, {9, 1}, RECT{33, 19, 157, 112}, {520, 367, 6, 6}},
      // Single at a size: one cell a page.
      {"single", A4Portrait(1260, 1680), 2, 1, 3, {1, 1, 1}, RECT{31, 4, 110, 109}, {311, 440, 5, 5}},
      // Fit To Page: the cell is the printable area.
      {"fit to page", A4Portrait(0, 0), 2, 1, 2, {1, 1}, RECT{0, 0, 300, 429}, {311, 440, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFixture fixture;
    fixture.AddPictures(c.pictures);
    FakePreviewOwner owner;
    owner.geometry = c.geometry;
    CPrintPreview preview(&owner, 0, 0, 540, 460, &fixture.collection, &fixture.host);
    ASSERT_EQ(preview.Refresh(c.mode, 0, c.count, 1), 1);
    EXPECT_EQ(preview.GetView(), nullptr);
    EXPECT_EQ(preview.GetViewType(), c.mode);
    const CAlbumPageList& list = *preview.GetPageList();
    EXPECT_EQ(PageSizes(list), c.pages);
    ASSERT_GT(list.GetPageCount(), 0);
    const RECT f = list.GetPage(0)->GetFrame(0)->frameRect;
    EXPECT_EQ(std::vector<LONG>({f.left, f.top, f.right, f.bottom}),
              std::vector<LONG>({c.firstFrame.left, c.firstFrame.top, c.firstFrame.right, c.firstFrame.bottom}));
    EXPECT_EQ(std::vector<int>({list.GetMargin(0), list.GetMargin(1), list.GetMargin(2), list.GetMargin(3)}),
              c.margins);
    EXPECT_EQ(preview.GetTemplate()->GetFrame(0)->edgeStyle, kPrintThumbEdgeStyle);
    EXPECT_EQ(preview.HasPictures(), 1);
    // The pictures in collection order, each `count` times.
    const MediaIdBuffer ids = list.GetFrameMediaIds(false);
    ASSERT_EQ(ids[0], c.pictures * c.count);
    for (int k = 0; k < ids[0]; ++k) EXPECT_EQ(ids[1 + k], fixture.ids[k / c.count]);
  }
}

TEST_F(PrintPreviewTest, ShowImageInfoAddsOneFileNameLineAndNeverInSingle) {
  AddPictures(12);
  Make();
  m_owner.geometry = A4Portrait(1260, 1680);
  m_preview->Refresh(1, 0, 1, 1);
  EXPECT_EQ(m_preview->GetTemplate()->GetFrame(0)->lines.GetCount(), 0);
  ASSERT_EQ(m_preview->ToggleInfoLine(), 1);
  EXPECT_EQ(m_owner.refreshes, 1);
  EXPECT_EQ(m_preview->GetInfoLineCount(), 1);
  const CAlbumFrame* frame = m_preview->GetTemplate()->GetFrame(0);
  ASSERT_EQ(frame->lines.GetCount(), 1);
  EXPECT_EQ(frame->GetLine(0)->fieldId, kPrintFileNameField);
  // The cell grew by 17: 79 x 122, still three rows.
  EXPECT_EQ(Frame(0, 0).bottom - Frame(0, 0).top, 122);
  EXPECT_EQ(PageSizes(*m_preview->GetPageList()), (std::vector<int>{9, 3}));
  // Single never shows it.
  m_owner.mode = 2;
  m_preview->Refresh(2, 0, 1, 0);
  EXPECT_EQ(m_preview->GetTemplate()->GetFrame(0)->lines.GetCount(), 0);
  m_owner.mode = 1;
  ASSERT_EQ(m_preview->ToggleInfoLine(), 1);
  EXPECT_EQ(m_preview->GetInfoLineCount(), 0);
  EXPECT_EQ(m_preview->GetTemplate()->GetFrame(0)->lines.GetCount(), 0);
}

TEST_F(PrintPreviewTest, ARebuildAfterRemovalsTakesEachRemainingPictureOnce) {
  AddPictures(5);
  Make();
  m_owner.geometry = A4Portrait(1260, 1680);
  m_preview->Refresh(1, 0, 2, 1);
  EXPECT_EQ(PageSizes(*m_preview->GetPageList()), (std::vector<int>{9, 1}));
  // Both prints of the first picture go.
  m_preview->GetPageList()->SetFrameSelected(0, 0, 1);
  m_preview->GetPageList()->SetFrameSelected(0, 1, 1);
  m_preview->GetPageList()->DeleteSelectedFrames(0);
  m_preview->Refresh(1, 0, 3, 0);
  const MediaIdBuffer ids = m_preview->GetPageList()->GetFrameMediaIds(false);
  ASSERT_EQ(ids[0], 12);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(ids[1 + k], this->ids[1 + k / 3]) << k;
}

TEST_F(PrintPreviewTest, AResizeKeepsTheScale) {
  AddPictures(4);
  Make();
  m_owner.geometry = A4Portrait(1260, 1680);
  m_preview->Refresh(1, 0, 1, 1);
  const RECT before = Frame(0, 0);
  const double scale = m_preview->GetScale();
  m_preview->SetPreviewRect(RECT{0, 0, 900, 700});
  m_preview->Refresh(1, 0, 1, 0);
  EXPECT_EQ(m_preview->GetScale(), scale);
  EXPECT_EQ(Frame(0, 0).right, before.right);
  EXPECT_EQ(Margins(), (std::vector<int>{311, 440, 5, 5}));
}

TEST_F(PrintPreviewTest, NoMeasuresOrAnEmptyCollectionLeaveThePagesAsTheyWere) {
  AddPictures(3);
  Make();
  m_owner.geometry = A4Portrait(1260, 1680);
  m_preview->Refresh(1, 0, 1, 1);
  m_owner.geometry = PrintPageGeometry{};
  EXPECT_EQ(m_preview->RebuildPages(1, 1, 1), 0);
  EXPECT_EQ(PageSizes(*m_preview->GetPageList()), (std::vector<int>{3}));

  PrintFixture empty;
  FakePreviewOwner owner;
  owner.geometry = A4Portrait(1260, 1680);
  CPrintPreview preview(&owner, 0, 0, 540, 460, &empty.collection, &empty.host);
  preview.Refresh(1, 0, 1, 1);
  EXPECT_EQ(preview.GetPageList()->GetPageCount(), 0);
  EXPECT_EQ(preview.HasPictures(), 0);
}

TEST_F(PrintPreviewTest, ArtAlbumWithoutATemplateSetDropsThePagesWithTheTemplate) {
  AddPictures(3);
  Make();
  m_owner.geometry = A4Portrait(1260, 1680);
  m_preview->Refresh(1, 0, 1, 1);
  ASSERT_EQ(m_preview->GetPageList()->GetPageCount(), 1);
  // The host has no template set: the rebuild ends after the old template
  // went, and no page may keep it.
  EXPECT_EQ(m_preview->Refresh(0, 0, 1, 0), 1);
  EXPECT_EQ(m_preview->GetTemplate(), nullptr);
  EXPECT_EQ(m_preview->GetPageList()->GetPageCount(), 0);
  EXPECT_EQ(m_preview->HasPictures(), 0);
}

TEST_F(PrintPreviewTest, ArtAlbumTakesThePrintVariantOfABuiltInTemplateAndAUsersTemplateItself) {
  print_test::TemplateSetFixture templates;
  host.set = templates.set.get();
  AddPictures(3);
  Make();
  m_owner.geometry = A4Portrait(1260, 1680);
  // Template 0 is built in: the tall paper's variant, fitted to the
  // preview's printable area.
  templates.set->CurrentTemplate = 0;
  ASSERT_EQ(m_preview->Refresh(0, 0, 1, 1), 1);
  const CAlbumTemplate* variant = m_preview->GetTemplate();
  ASSERT_NE(variant, nullptr);
  CAlbumTemplate expected;
  expected.Read((templates.folder / "RoreDoz_Prn.cfg").string(), 0);
  EXPECT_EQ(variant->Width, 300);
  EXPECT_EQ(variant->Height, 429);
  EXPECT_EQ(variant->MediaNumber, expected.MediaNumber);
  EXPECT_EQ(PageSizes(*m_preview->GetPageList()), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Margins(), (std::vector<int>{311, 440, 5, 5}));

  // A user's template (from UserDefineStart on) is read from RoreDoz.cfg itself.
  CAlbumTemplate mine;
  mine.Read((templates.folder / "RoreDoz.cfg").string(), 3);
  mine.SetName("Mine");
  ASSERT_EQ(mine.Write((templates.folder / "RoreDoz.cfg").string(), 4), 1);
  templates.set->TemplateNumber = 5;
  templates.set->UserDefineStart = 4;
  WritePrivateDefault(templates.folder / "RoreDoz.cfg");
  ASSERT_EQ(m_preview->SelectTemplate(4), 1);
  ASSERT_NE(m_preview->GetTemplate(), nullptr);
  EXPECT_EQ(m_preview->GetTemplate()->Name, "Mine");
  EXPECT_EQ(m_preview->GetTemplate()->MediaNumber, mine.MediaNumber);
  EXPECT_EQ(m_preview->GetTemplate()->Width, 300);
  // Each picture once on the rebuilt pages.
  EXPECT_EQ(m_preview->GetPageList()->GetFrameCount(), 3);
}

TEST_F(PrintPreviewTest, AMissingLayoutIsCopiedFromConfigElseTheErrorIsThrown) {
  AddPictures(2);
  Make();
  m_owner.geometry = A4Portrait(1260, 1680);
  m_preview->Refresh(1, 0, 1, 1);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_owner.dataFolder) / "layout.cfg"));

  FakePreviewOwner owner;
  owner.geometry = A4Portrait(1260, 1680);
  owner.configFolder = corvala::testing::MakeTempDir("no_config").string();
  CPrintPreview preview(&owner, 0, 0, 540, 460, &collection, &host);
  EXPECT_THROW(preview.Refresh(1, 0, 1, 1), EMyUserDataError);
}

TEST_F(PrintPreviewTest, PagesChangedInThePrintTaskUpdateTheOwner) {
  Make();
  m_preview->OnPagesChanged(kProjectTypeWebAlbum, {});
  EXPECT_EQ(m_owner.updates, 0);
  m_preview->OnPagesChanged(kProjectTypePrint, {});
  EXPECT_EQ(m_owner.updates, 1);
}

}  // namespace
