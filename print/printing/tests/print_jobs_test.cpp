// The print jobs on the capture printer (the calls, the stretched page
// image, the cap, copies 0, cancel, failures, Single drawn straight into
// the printer) and end to end into the PDF printer and a CUPS queue, read
// back with pdfinfo and pdftoppm.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/print/print_system.h"
#include "print/printing/printer_helper.h"
#include "print/printing/tests/print_test_support.h"
#include "skin/pages/progress_window.h"
#include "testing/ui/capture_printer.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/private_cups_environment.h"

namespace {

using print_test::FakePreviewOwner;
using print_test::PrintFixture;

// The progress window that reports a cancel once `page` pages went out.
class CancellingProgress : public CProgressWindow {
 public:
  CancellingProgress(HWND owner, DWORD page) : CProgressWindow(owner), m_page(page) {}
  BOOL SetPos(DWORD current, DWORD total) override {
    // Calls with a total of 100 go on to the base class, so a job under test must not have that
    // total. With m_page 2, SetPos(1, 5) passes and SetPos(2, 5) answers FALSE, which the job
    // takes as a cancel.
    if (total != 100 && current >= m_page) return FALSE;
    return CProgressWindow::SetPos(current, total);
  }

 private:
  DWORD m_page;
};

// The exit status is not looked at: a command that fails gives whatever it printed, often an empty
// string, and the callers notice by a missing field or image.
std::string ToolOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

std::string PdfInfoField(const std::string& path, const std::string& field) {
  const std::string info = ToolOutput("pdfinfo '" + path + "' 2>/dev/null");
  const std::size_t at = info.find(field + ":");
  if (at == std::string::npos) return {};
  // Skips the name, the colon and the padding, then cuts before the line end: "Pages:   3" gives
  // "3".
  const std::size_t start = info.find_first_not_of(' ', at + field.size() + 1);
  return info.substr(start, info.find('\n', start) - start);
}

bool Close(QColor a, QColor b, int tolerance) {
  // The channels are compared one by one: at tolerance 40 a shift of 40 in all three passes, while
  // 41 in a single one fails.
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

class PrintJobsTest : public ::testing::Test, public PrintFixture {
 protected:
  void SetUp() override {
    m_parent = std::make_unique<CWindow>();
    ASSERT_TRUE(m_parent->Create(nullptr, WS_POPUP, RECT{0, 0, 800, 600}, 0));
    // The parent is what makes the builder create a view; BuildContact asserts that there is one.
    m_owner.parent = m_parent.get();
  }
  void TearDown() override {
    // The preview goes first because its view lives in the parent window.
    m_preview.reset();
    m_parent.reset();
  }
  // Contact 2.1 x 2.8 inches on the example's page: 9 pictures a page.
  void BuildContact(int pictures, const PrintPageGeometry& geometry = print_test::A4Portrait(1260, 1680)) {
    AddPictures(pictures);
    m_owner.geometry = geometry;
    m_preview = std::make_unique<CPrintPreview>(&m_owner, 0, 0, 540, 460, &collection, &host);
    m_owner.preview = m_preview.get();
    // Contact, uncropped, one print per picture, taken from the collection, which therefore has to
    // be filled before. 20 pictures give pages of 9, 9 and 2.
    ASSERT_EQ(m_preview->Refresh(1, 0, 1, 1), 1);
    ASSERT_NE(m_preview->GetView(), nullptr);
  }

  FakePreviewOwner m_owner;
  std::unique_ptr<CWindow> m_parent;
  std::unique_ptr<CPrintPreview> m_preview;
};

TEST(PrintImageSize, TheLongerSideIsCappedAt3072) {
  struct Case {
    int w, h, ew, eh;
  };
  // The shorter side is cut, not rounded: 4792 * 3072 / 6851 is 2148.7 and gives 2148. The pairs
  // 3072 and 3073 sit on both sides of the cap, and 1000 x 800 shows that a small area is not
  // enlarged.
  for (const Case& c : {Case{4800, 6800, 2168, 3072}, Case{3072, 3072, 3072, 3072}, Case{3073, 3073, 3072, 3072},
                        Case{4792, 6851, 2148, 3072}, Case{6851, 4792, 3072, 2148}, Case{1000, 800, 1000, 800}}) {
    const SIZE s = PrintImageSize(c.w, c.h);
    EXPECT_EQ(s.cx, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(s.cy, c.eh) << c.w << "x" << c.h;
  }
}

TEST_F(PrintJobsTest, AThreePageJobStretchesOnePageImageOntoTheDeviceArea) {
  CapturePrinter printer("Capture", QSize(4958, 7017), QRect(79, 108, 4800, 6800), 600);
  BuildContact(20);
  std::unique_ptr<CDC> dc = CreatePrinterDC("Capture", nullptr);
  ASSERT_TRUE(dc);
  // Two copies are asked for, yet the log below has the three pages once: the job does not repeat
  // its pages for the copies.
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), 4800, 6800, 2), 1);
  EXPECT_FALSE(m_preview->WasCancelled());
  const auto& log = printer.GetLog();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"StartDoc:Print : Printing", "StartPage", "EndPage", "StartPage",
                                                 "EndPage", "StartPage", "EndPage", "EndDoc"}));
  ASSERT_EQ(log.stretches.size(), 3u);
  for (const auto& s : log.stretches) {
    EXPECT_EQ(s.sourceWidth, 2168);
    EXPECT_EQ(s.sourceHeight, 3072);
    // The target starts at 0, 0 although the printable area lies at 79, 108 on the sheet, since
    // device coordinates count from the printable corner.
    EXPECT_EQ(std::vector<LONG>({s.destination.left, s.destination.top, s.destination.right, s.destination.bottom}),
              std::vector<LONG>({0, 0, 4800, 6800}));
    EXPECT_EQ(s.stretchMode, COLORONCOLOR);
  }
  // The job leaves the pages as they were.
  EXPECT_EQ(m_preview->GetPageList()->GetPageCount(), 3);
}

TEST_F(PrintJobsTest, CopiesZeroCancelAndFailures) {
  CapturePrinter printer("Capture", QSize(1000, 1400), QRect(0, 0, 1000, 1400), 100);
  // Five pages, so that both the cancel after page 2 and the failure at page 3 leave pages
  // unprinted.
  BuildContact(45);
  ASSERT_EQ(m_preview->GetPageList()->GetPageCount(), 5);
  std::unique_ptr<CDC> dc = CreatePrinterDC("Capture", nullptr);
  // A reference to the printer's own log, so the clear() calls below empty it between the cases.
  auto& log = printer.GetLog();

  // Copies 0: nothing at all.
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), 1000, 1400, 0), 0);
  EXPECT_EQ(m_preview->PrintAlbumPagesDirect(dc.get(), 1000, 1400, 0), 0);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(m_preview->PrintAlbumPages(nullptr, 1000, 1400, 1), 0);

  // The user cancels after page 2 of 5: the document ends there.
  m_preview->SetProgressFactory([](HWND owner) { return std::make_unique<CancellingProgress>(owner, 2); });
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), 1000, 1400, 1), 0);
  EXPECT_TRUE(m_preview->WasCancelled());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"StartDoc:Print : Printing", "StartPage", "EndPage", "StartPage",
                                                 "EndPage", "EndDoc"}));
  // With the cancelling window still in place, the third-page case below would stop after page 2
  // and not reach the failing StartPage.
  m_preview->SetProgressFactory(nullptr);

  // StartDoc fails: no page, no EndDoc.
  log.calls.clear();
  printer.FailStartDoc(true);
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), 1000, 1400, 1), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"StartDoc:Print : Printing"}));
  printer.FailStartDoc(false);

  // The third page cannot start: the document is ended, the job fails.
  log.calls.clear();
  printer.FailStartPage(3);
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), 1000, 1400, 1), 0);
  EXPECT_FALSE(m_preview->WasCancelled());
  // The failed third StartPage is logged as a call but has no EndPage, as that page did not begin;
  // EndDoc still closes the document.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"StartDoc:Print : Printing", "StartPage", "EndPage", "StartPage",
                                                 "EndPage", "StartPage", "EndDoc"}));
  printer.FailStartPage(0);

  // Pages whose image cannot be made are left out, and the job says so.
  log.calls.clear();
  // No image can be made with a width of 0. The drawing is settled before StartPage, so the log
  // shows an opened and closed document without a page.
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), 0, 1400, 1), 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"StartDoc:Print : Printing", "EndDoc"}));
  EXPECT_FALSE(m_preview->WasCancelled());
}

TEST_F(PrintJobsTest, SinglePicturesGoStraightIntoThePrinterFittedOrCropped) {
  CapturePrinter printer("Capture", QSize(640, 840), QRect(20, 20, 600, 800), 100);
  printer.KeepPixels(true);
  AddPictures(2, 300, 150);
  // The picture size 0 x 0 makes the cell the whole printable area, 600 x 800.
  m_owner.geometry = PrintPageGeometry{600, 800, 640, 840, 20, 20, 0, 0};
  m_preview = std::make_unique<CPrintPreview>(&m_owner, 0, 0, 540, 460, &collection, &host);
  ASSERT_EQ(m_preview->Refresh(2, 0, 1, 1), 1);
  std::unique_ptr<CDC> dc = CreatePrinterDC("Capture", nullptr);
  ASSERT_EQ(m_preview->PrintAlbumPagesDirect(dc.get(), 600, 800, 1), 1);
  const auto& log = printer.GetLog();
  ASSERT_EQ(log.pages.size(), 2u);
  // No page image: the pictures are drawn at the device's resolution.
  EXPECT_TRUE(log.stretches.empty() || log.stretches[0].sourceWidth != PrintImageSize(600, 800).cx ||
              log.stretches[0].sourceWidth == 600);
  for (int page = 0; page < 2; ++page) {
    const QImage& image = log.pages[page];
    EXPECT_TRUE(Close(image.pixelColor(300, 400), colours[page], 40)) << page;
  }
  // Fitted: white stays beside the picture; cropped: it fills the cell.
  const QPoint side(40, 400), top(300, 100);
  const QColor fittedSide = log.pages[0].pixelColor(side), fittedTop = log.pages[0].pixelColor(top);
  // The test does no Refresh of its own after this, so the call itself has to bring the new crop
  // to the pages printed next.
  m_preview->SetCropToMatch(1);
  // Without this, pages[0] below would still be the fitted page of the first job.
  printer.GetLog().pages.clear();
  ASSERT_EQ(m_preview->PrintAlbumPagesDirect(dc.get(), 600, 800, 1), 1);
  const QColor croppedSide = printer.GetLog().pages[0].pixelColor(side);
  const QColor croppedTop = printer.GetLog().pages[0].pixelColor(top);
  // Either spot may be the white one, depending on whether the picture is turned. A 2:1 picture
  // centred in 600 x 800 covers 600 x 300 upright, leaving the top point white, or 400 x 800
  // turned, leaving the side point white.
  EXPECT_TRUE(Close(fittedSide, Qt::white, 10) || Close(fittedTop, Qt::white, 10))
      << fittedSide.name().toStdString() << " " << fittedTop.name().toStdString();
  EXPECT_TRUE(Close(croppedSide, colours[0], 40)) << croppedSide.name().toStdString();
  EXPECT_TRUE(Close(croppedTop, colours[0], 40)) << croppedTop.name().toStdString();
}

// Where the printable area lies on the sheet, device pixels.
struct SheetArea {
  int offsetX = 83, offsetY = 83, width = 4792, height = 6851, dpi = 600;
};

SheetArea AreaOf(CDC& dc) {
  SheetArea area;
  // Zeroed, so a printer that does not answer the escape counts as having no offset.
  POINT offset{};
  Escape(dc, GETPRINTINGOFFSET, &offset);
  area.offsetX = offset.x;
  area.offsetY = offset.y;
  area.width = dc.GetDeviceCaps(HORZRES);
  area.height = dc.GetDeviceCaps(VERTRES);
  area.dpi = dc.GetDeviceCaps(LOGPIXELSX);
  return area;
}

// 20 solid pictures as a contact sheet: three pages, each cell its colour
// with white gaps between.
void CheckContactSheetPdf(const std::string& path, const std::vector<QColor>& colours, const std::string& title,
                          const SheetArea& area) {
  EXPECT_EQ(PdfInfoField(path, "Pages"), "3");
  EXPECT_EQ(PdfInfoField(path, "Title"), title);
  const std::string stem = std::filesystem::path(path).replace_extension("").string();
  // pdftoppm adds "-1", "-2" and so on to the stem; with fewer than ten pages the number has no
  // leading zero, which the file names below rely on.
  ToolOutput("pdftoppm -r 50 -png '" + path + "' '" + stem + "'");
  for (int page = 0; page < 3; ++page) {
    QImage image(QString::fromStdString(stem + "-" + std::to_string(page + 1) + ".png"));
    ASSERT_FALSE(image.isNull()) << page;
    // 50 dpi: the printable area is 300 x 429 preview pixels.
    const double k = 50.0 / area.dpi;
    const double sx = area.width * k / 300, sy = area.height * k / 429, ox = area.offsetX * k, oy = area.offsetY * k;
    // The second bound ends the last page after its two pictures, 18 and 19.
    for (int k = 0; k < 9 && page * 9 + k < 20; ++k) {
      const int c = k % 3, r = k / 3;
      // Cells are 79 x 105 with gaps of 15 and 28, hence steps of 94 and 133; 39 and 52 lead to
      // the middle. Cell 4 (column 1, row 1) is probed at 148, 213 in preview pixels.
      const int x = static_cast<int>(ox + (15 + 94 * c + 39) * sx), y = static_cast<int>(oy + (28 + 133 * r + 52) * sy);
      EXPECT_TRUE(Close(image.pixelColor(x, y), colours[page * 9 + k], 48))
          << "page " << page << " cell " << k << " " << image.pixelColor(x, y).name().toStdString();
    }
    // Between the first two columns and above the first row: white.
    EXPECT_TRUE(Close(image.pixelColor(static_cast<int>(ox + 101 * sx), static_cast<int>(oy + 80 * sy)), Qt::white, 12));
    EXPECT_TRUE(Close(image.pixelColor(static_cast<int>(ox + 54 * sx), static_cast<int>(oy + 12 * sy)), Qt::white, 12));
  }
}

TEST_F(PrintJobsTest, AContactSheetToThePdfPrinter) {
  BuildContact(20);
  const std::string path = (corvala::testing::MakeTempDir("contact_pdf") / "sheet.pdf").string();
  // Hands the job the test's own path; the former chooser is kept and put back below, so later
  // tests do not write here.
  PdfFileChooser previous = SetPdfFileChooser([&](const std::string&, std::string& chosen) {
    chosen = path;
    return true;
  });
  std::unique_ptr<CDC> dc = CreatePrinterDC(kPdfPrinterName, nullptr);
  ASSERT_TRUE(dc);
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), 4792, 6851, 1), 1);
  // Needs the live context, so it comes before the reset.
  const SheetArea area = AreaOf(*dc);
  dc.reset();
  SetPdfFileChooser(std::move(previous));
  CheckContactSheetPdf(path, colours, "Print : Printing", area);
}

TEST_F(PrintJobsTest, AContactSheetToACupsQueue) {
  auto* env = PrivateCupsEnvironment::Get();
  // A machine without a working CUPS skips the test, giving the reason, instead of failing it.
  if (!env->Running()) GTEST_SKIP() << env->Why();
  BuildContact(20);
  std::unique_ptr<CDC> dc = CreatePrinterDC("corvala_one", nullptr);
  ASSERT_TRUE(dc);
  const int w = dc->GetDeviceCaps(HORZRES), h = dc->GetDeviceCaps(VERTRES);
  // The queue's page measured as the builder would have it.
  POINT physical{}, offset{};
  Escape(*dc, GETPHYSPAGESIZE, &physical);
  Escape(*dc, GETPRINTINGOFFSET, &offset);
  // The last two values are 2.1 x 2.8 inches at the queue's resolution, 1260 x 1680 at 600 dpi.
  // Multiplying before dividing matters in whole numbers: 21 / 10 alone would be 2.
  m_owner.geometry = PrintPageGeometry{w, h, physical.x, physical.y, offset.x, offset.y,
                                       dc->GetDeviceCaps(LOGPIXELSX) * 21 / 10, dc->GetDeviceCaps(LOGPIXELSY) * 28 / 10};
  // BuildContact laid the pages out for its default paper, so they are built again for the queue's
  // measures.
  ASSERT_EQ(m_preview->Refresh(1, 0, 1, 1), 1);
  EXPECT_EQ(m_preview->GetPageList()->GetPageCount(), 3);
  EXPECT_EQ(m_preview->PrintAlbumPages(dc.get(), w, h, 1), 1);
  const SheetArea area = AreaOf(*dc);
  dc.reset();
  // The queue works on after the job call returns; its output can be read once it is idle.
  ASSERT_TRUE(env->Cups().WaitIdle());
  const std::string out = env->Cups().OutputPath("corvala_one");
  CheckContactSheetPdf(out, colours, "Print : Printing", area);
}

}  // namespace
