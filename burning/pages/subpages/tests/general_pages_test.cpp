// The General tab of the nine write pages: sections, type texts and drawing
// orders; the summary's figures and their repaint after a change; creation
// on the packed default skin.

#include <string>

#include "burning/pages/subpages/general_pages.h"
#include "burning/pages/subpages/highmat_general_page.h"
#include "burning/pages/subpages/mpv_general_page.h"
#include "burning/pages/subpages/tests/sub_page_fixture.h"

namespace {

// Tests the General tab from its size formatter up to the painted pixels. The tests that need a
// page make a project through the fixture, construct the page over it and create it in the parent
// window, then read its texts, its layout or a grabbed image. The project is declared before its
// page, so the page is destroyed first. The figures are filled in at creation and again by
// UpdateSummary, so a test that changes the project in between must call that before it expects
// new texts.
class GeneralPagesTest : public SubPageTest {};

// A sector is 2048 bytes, so each sector adds 2 KB: 286 sectors give 572 KB, and 572 / 1024 =
// 0.5586 is shown as 0.56, rounded rather than cut off. The last case is exactly 4482.625 MB and
// expects .62, so a formatter that rounds halves up would fail here.
TEST_F(GeneralPagesTest, SizesShowKilobytesAndMegabytesOfTheByteCount) {
  struct Case {
    std::int64_t sectors;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 KB (0.00MB)"},
      {1000, "2000 KB (1.95MB)"},
      {286, "572 KB (0.56MB)"},
      {1286, "2572 KB (2.51MB)"},
      // 4.7 GB: beyond 32-bit bytes, still whole kilobytes.
      {2295104, "4590208 KB (4482.62MB)"},
  };
  // The sector count is a 64-bit integer, so the product is too: 2295104 * 2048 = 4700372992,
  // which is above the 32-bit limit of 4294967296.
  for (const Case& c : cases) EXPECT_EQ(CGeneralPage::FormatSize(c.sectors * 2048), c.text) << c.sectors;
}

TEST_F(GeneralPagesTest, EveryKindHasItsSectionTypeTextAndOrder) {
  struct Case {
    int kind;
    const char* section;
    const char* typeText;
    // The order decides more than looks: a General page stops drawing at the first label whose
    // rectangle the section lacks, so the items listed before it are the ones that still appear.
    CGeneralPage::DrawOrder order;
  };
  const Case cases[] = {
      {kBurnKindAudioCd, "CreateAudioCDGeneral", "Audio CD", CGeneralPage::kOrderPairs},
      {kBurnKindMp3, "CreateMP3General", "Mp3 CD", CGeneralPage::kOrderPairs},
      {kBurnKindData, "CreateDataCDGeneral", "Data Disc", CGeneralPage::kOrderLabelsFirst},
      {kBurnKindBootable, "CreateBootableCDGeneral", "Bootable CD", CGeneralPage::kOrderLabelsFirst},
      {kBurnKindWma, "CreateWMAGeneral", "WMA CD", CGeneralPage::kOrderLabelsFirst},
      {kBurnKindEnhancedCd, "CreateEnhanceGeneral", "Enhanced CD", CGeneralPage::kOrderLabelsFirst},
      {kBurnKindMixedMode, "CreateMixModeCDGeneral", "Mixed-mode CD", CGeneralPage::kOrderLabelsFirst},
      {kBurnKindMpv, "CreateMPVGeneral", "Mpv Disc", CGeneralPage::kOrderMpv},
      {kBurnKindHighMat, "CreateHighMATGeneral", "HighMAT CD", CGeneralPage::kOrderHighMat},
  };
  for (const Case& c : cases) {
    auto project = MakeProject(c.kind);
    std::unique_ptr<CGeneralPage> page;
    // Each kind needs its own page class, and the last two constructors also take a program
    // folder. The test's empty folder serves for that, so neither a player page nor a default
    // image is found. HighMAT is reached through the default branch, so a new kind added to the
    // table needs its own case here.
    switch (c.kind) {
      case kBurnKindAudioCd: page = std::make_unique<CCreateAudioCDGeneral>(*project); break;
      case kBurnKindMp3: page = std::make_unique<CCreateMP3General>(*project); break;
      case kBurnKindData: page = std::make_unique<CCreateDataCDGeneral>(*project); break;
      case kBurnKindBootable: page = std::make_unique<CCreateBootableCDGeneral>(*project); break;
      case kBurnKindWma: page = std::make_unique<CCreateWMAGeneral>(*project); break;
      case kBurnKindEnhancedCd: page = std::make_unique<CCreateEnhanceGeneral>(*project); break;
      case kBurnKindMixedMode: page = std::make_unique<CCreateMixModeCDGeneral>(*project); break;
      case kBurnKindMpv: page = std::make_unique<CCreateMPVGeneral>(*project, m_dir.string()); break;
      default: page = std::make_unique<CCreateHighMATGeneral>(*project, m_dir.string()); break;
    }
    // A failed creation ends the whole test, not just this round, because the checks below need a
    // created page. The section name in the message tells which kind failed.
    ASSERT_TRUE(Create(*page)) << c.section;
    EXPECT_EQ(page->GetLayout().GetSectionName(), c.section);
    EXPECT_EQ(LoadResString(page->GetTypeTextId()), c.typeText) << c.section;
    EXPECT_EQ(page->GetDrawOrder(), c.order) << c.section;
    // Sub-pages keep their design size: the write page's "Rect_Info".
    RECT client{};
    page->GetClientRect(&client);
    // The fixture passes -1 for width and height and its parent is 420 x 180, so 396 x 140 can't
    // have been taken from the parent's size.
    EXPECT_EQ(client.right, 396) << c.section;
    EXPECT_EQ(client.bottom, 140) << c.section;
    // An empty enhanced CD project holds its audio and data parts.
    EXPECT_EQ(page->GetCountText(), c.kind == kBurnKindEnhancedCd ? "0 files and 2 folders" : "0 files and 0 folders")
        << c.section;
    // MPV and HighMAT projects have no file-system overhead of their own.
    if (c.kind == kBurnKindMpv || c.kind == kBurnKindHighMat) {
      EXPECT_EQ(page->GetOverheadText(), "0 KB (0.00MB)") << c.section;
    }
  }
}

TEST_F(GeneralPagesTest, DrawingOrdersListTheItemsAsThePagesDrawThem) {
  using P = CGeneralPage;
  // This order is compared in full: the heading and the titles come first, then the values, with
  // the type text as the one value drawn among the titles.
  EXPECT_EQ(P::ItemsOf(P::kOrderLabelsFirst),
            (std::vector<P::DrawItem>{P::kGeneralInfo, P::kTypeTitle, P::kType, P::kDataWrittenTitle,
                                      P::kFSHeadTitle, P::kTotalDataTitle, P::kFileFolderTitle, P::kDataWritten,
                                      P::kFSHead, P::kTotalData, P::kFileFolder}));
  EXPECT_EQ(P::ItemsOf(P::kOrderMpv).at(1), P::kBkMusic);
  const std::vector<P::DrawItem> highMat = P::ItemsOf(P::kOrderHighMat);
  EXPECT_EQ(highMat.front(), P::kPreview);
  EXPECT_EQ(highMat.back(), P::kTips);
  // Positions count from 0, so this is the ninth item. at() throws on a shorter list, which fails
  // the test instead of reading past the end.
  EXPECT_EQ(highMat.at(8), P::kBkImage);
}

TEST_F(GeneralPagesTest, SummaryFollowsTheProjectAndRepaintsOnlyWhenAsked) {
  auto project = MakeProject(kBurnKindData);
  // The files are whole sectors long, 1000 and 286, so rounding up to a sector adds nothing and
  // the expected sizes follow directly from the byte counts.
  const std::string first = Write("one.bin", std::string(2048 * 1000, 'a'));
  const std::string second = Write("sub/two.bin", std::string(2048 * 286, 'b'));
  CBurnNode* added = nullptr;
  ASSERT_EQ(project->InsertNode(project->GetRootNode(), first, 0, nullptr, &added), S_OK);
  CCreateDataCDGeneral page(*project);
  ASSERT_TRUE(Create(page));
  EXPECT_EQ(page.GetDataWrittenText(), "2000 KB (1.95MB)");
  EXPECT_EQ(page.GetCountText(), "1 files and 0 folders");
  // The overhead is asked of the project instead of being written down as a number. The cast comes
  // before the multiplication so that the product is computed in 64 bits.
  const std::int64_t overhead = static_cast<std::int64_t>(project->GetOverheadInSectors()) * 2048;
  EXPECT_EQ(page.GetOverheadText(), CGeneralPage::FormatSize(overhead));
  EXPECT_EQ(page.GetTotalText(), CGeneralPage::FormatSize(2048 * 1000 + overhead));

  // The texts change only through UpdateSummary.
  ASSERT_EQ(project->InsertNode(project->GetRootNode(), (m_dir / "sub").string(), 0, nullptr, &added), S_OK);
  EXPECT_EQ(page.GetDataWrittenText(), "2000 KB (1.95MB)");
  // Grabbed after the project has changed but before UpdateSummary, so the image still holds the
  // old figures and any difference later comes from the update.
  const QImage before = Grab(page);
  page.UpdateSummary(0);
  // 1000 + 286 = 1286 sectors, which is 2572 KB. The inserted folder is counted as one folder
  // together with the file inside it, while the root is not counted.
  EXPECT_EQ(page.GetDataWrittenText(), "2572 KB (2.51MB)");
  EXPECT_EQ(page.GetCountText(), "2 files and 1 folders");
  EXPECT_NE(Grab(page), before) << "the new figures are painted";
}

TEST_F(GeneralPagesTest, PageDrawsItsTextsOverTheSkin) {
  auto project = MakeProject(kBurnKindData);
  CCreateDataCDGeneral page(*project);
  ASSERT_TRUE(Create(page));
  const QImage image = Grab(page);
  RECT value{};
  ASSERT_TRUE(page.GetLayout().FindRect("Rect_Type", &value));
  // Dark text pixels inside the type rectangle: "Data Disc" was drawn.
  int dark = 0;
  for (int y = value.top; y < value.bottom; ++y) {
    // Pixels with a gray value below 100 count as text. The missing-label test finds none of them
    // in this same rectangle when the type text is not drawn, so the skin's background adds
    // nothing to the count.
    for (int x = value.left; x < value.right; ++x) dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
  }
  EXPECT_GT(dark, 10);
}

}  // namespace
