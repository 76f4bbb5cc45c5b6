// The print system: the printer list over a private CUPS, the default
// printer, the DEVNAMES bytes, the PDF printer's measures and documents,
// the capture printer's record and the setup dialog's hand-over.

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/print/print_system.h"
#include "testing/test_support.h"
#include "testing/ui/capture_printer.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/private_cups_environment.h"

namespace {

// Runs the command through the shell and gathers its standard output in pieces of up to 511
// characters. The exit status is dropped, so a tool that fails shows only as missing output.
std::string ToolOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Takes one value out of pdfinfo's "Label:   value" lines: a line "Pages:   2" gives "2", the
// spaces after the colon skipped and the text cut at the line's end. A label that is not found
// gives an empty string, which fails the comparisons below. The path stands in single quotes for
// the shell, so it must not contain one.
std::string PdfInfoField(const std::string& path, const std::string& field) {
  const std::string info = ToolOutput("pdfinfo '" + path + "' 2>/dev/null");
  const std::size_t at = info.find(field + ":");
  if (at == std::string::npos) return {};
  std::size_t start = info.find_first_not_of(' ', at + field.size() + 1);
  return info.substr(start, info.find('\n', start) - start);
}

// Draws a red picture over the whole printable area of each page.
bool PrintRedPages(CDC& dc, const std::string& title, int pages) {
  DOCINFOA info;
  info.lpszDocName = title;
  // Errors are SP_ERROR (-1) or 0, so only a number above 0 counts as success, here and for the
  // calls below. The first failure ends the helper at once, without EndDoc or AbortDoc.
  if (StartDoc(dc, info) <= 0) return false;
  const int w = dc.GetDeviceCaps(HORZRES), h = dc.GetDeviceCaps(VERTRES);
  // A 4 by 4 picture needs 16 pixels; in 32-bit BI_RGB the red byte is the third from the bottom,
  // 0x00FF0000.
  std::vector<std::uint32_t> pixels(16, 0x00FF0000u);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = 4;
  // A negative height means the rows run from the top down.
  header.biHeight = -4;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  for (int i = 0; i < pages; ++i) {
    if (StartPage(dc) <= 0) return false;
    dc.SetStretchBltMode(COLORONCOLOR);
    if (dc.StretchDIBits(0, 0, w, h, 0, 0, 4, 4, pixels.data(), header, {}, DIB_RGB_COLORS, SRCCOPY) == 0) {
      return false;
    }
    if (EndPage(dc) <= 0) return false;
  }
  return EndDoc(dc) > 0;
}

std::vector<std::string> Names(const std::vector<PRINTER_INFO_2A>& printers) {
  std::vector<std::string> names;
  for (const auto& p : printers) names.push_back(p.pPrinterName);
  return names;
}

TEST(PrintRecords, DevNamesIsByteExactAndDevModeRoundTrips) {
  const PrintHandle names = MakeDevNamesBlock("Office");
  // The device offset 8 is a little-endian word, hence the bytes 8, 0 in third and fourth place.
  // Eight header bytes, six letters and the zero make 15, the name length 6 + 9.
  const std::vector<BYTE> expected = {0, 0, 8, 0, 0, 0, 0, 0, 'O', 'f', 'f', 'i', 'c', 'e', 0};
  EXPECT_EQ(*names, expected);
  EXPECT_EQ(DevNamesDeviceName(names.get()), "Office");
  // A damaged block names nothing.
  PrintBlock damaged = {0, 0, 200, 0, 0, 0, 0, 0, 'x', 0};
  // The offset 200 points past the block's 10 bytes, so it must be checked against the size before
  // the name is read.
  EXPECT_EQ(DevNamesDeviceName(&damaged), "");
  EXPECT_EQ(DevNamesDeviceName(nullptr), "");

  DEVMODEA devmode;
  devmode.dmOrientation = DMORIENT_LANDSCAPE;
  devmode.dmPaperSize = DMPAPER_LETTER;
  // All three values differ from DEVMODEA's defaults (portrait, A4, one copy), so a field lost on
  // the way would show.
  devmode.dmCopies = 7;
  const PrintHandle block = MakeDevModeBlock(devmode);
  DEVMODEA back;
  ASSERT_TRUE(ReadDevModeBlock(block.get(), &back));
  EXPECT_EQ(back.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(back.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(back.dmCopies, 7);
  PrintBlock small(3);
  EXPECT_FALSE(ReadDevModeBlock(&small, &back));
}

TEST(PrintSystemCups, QueuesInOrderThePdfPrinterLastAndCupsDefault) {
  auto* env = PrivateCupsEnvironment::Get();
  if (!env->Running()) GTEST_SKIP() << env->Why();
  const std::vector<std::string> names = Names(EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS));
  // The whole list is compared, so a print system still registered from another test would fail
  // this as well as a wrong order would.
  EXPECT_EQ(names, (std::vector<std::string>{"corvala_one", "corvala_two", kPdfPrinterName}));

  PRINTDLGA record;
  record.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(record));
  // The default is the second queue, which tells a real default from the first name in the list.
  EXPECT_EQ(DevNamesDeviceName(record.hDevNames.get()), "corvala_two");
  DEVMODEA devmode;
  ASSERT_TRUE(ReadDevModeBlock(record.hDevMode.get(), &devmode));
  EXPECT_STREQ(devmode.dmDeviceName, "corvala_two");
  EXPECT_EQ(devmode.dmPaperSize, DMPAPER_A4);
}

TEST(PrintSystemCups, AQueuePrintsItsPagesAsOnePdfWithTheTitle) {
  auto* env = PrivateCupsEnvironment::Get();
  if (!env->Running()) GTEST_SKIP() << env->Why();
  std::unique_ptr<CDC> dc = CreatePrinterDC("corvala_one", nullptr);
  ASSERT_TRUE(dc);
  EXPECT_TRUE(dc->IsPrinting());
  EXPECT_GT(dc->GetDeviceCaps(LOGPIXELSX), 1);
  ASSERT_TRUE(PrintRedPages(*dc, "Queue title", 2));
  // CUPS works on the job after EndDoc has returned, so the output may be looked for only once the
  // queue is idle.
  ASSERT_TRUE(env->Cups().WaitIdle());
  const std::string out = env->Cups().OutputPath("corvala_one");
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(PdfInfoField(out, "Pages"), "2");
  EXPECT_EQ(PdfInfoField(out, "Title"), "Queue title");
}

TEST(PrintSystemPdf, MeasuresInBothOrientations) {
  struct Case {
    short orientation;
    int horz, vert, physX, physY;
  };
  // Qt's A4 is 595 by 842 points: 595 / 72 * 600 gives 4958 and 842 / 72 * 600 gives 7017. The
  // 10-point margin is 83 pixels, taken off on both sides: 4958 - 166 = 4792 and 7017 - 166 =
  // 6851. Landscape exchanges the pairs, while the offset stays 83 because the margins are equal.
  for (const Case& c : {Case{DMORIENT_PORTRAIT, 4792, 6851, 4958, 7017},
                        Case{DMORIENT_LANDSCAPE, 6851, 4792, 7017, 4958}}) {
    SCOPED_TRACE(c.orientation);
    DEVMODEA devmode;
    devmode.dmOrientation = c.orientation;
    std::unique_ptr<CDC> dc = CreatePrinterDC(kPdfPrinterName, &devmode);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->GetDeviceCaps(HORZRES), c.horz);
    EXPECT_EQ(dc->GetDeviceCaps(VERTRES), c.vert);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSY), 600);
    POINT size{}, offset{};
    EXPECT_EQ(Escape(*dc, GETPHYSPAGESIZE, &size), 1);
    EXPECT_EQ(Escape(*dc, GETPRINTINGOFFSET, &offset), 1);
    EXPECT_EQ(size.x, c.physX);
    EXPECT_EQ(size.y, c.physY);
    EXPECT_EQ(offset.x, 83);
    EXPECT_EQ(offset.y, 83);
    EXPECT_EQ(Escape(*dc, 99, &size), 0);
  }
  EXPECT_FALSE(CreatePrinterDC("No such printer", nullptr));
}

TEST(PrintSystemPdf, TheSaveDialogChoosesTheFileAndCancelFailsStartDoc) {
  const std::filesystem::path dir = corvala::testing::MakeTempDir("pdf_printer");
  const std::string path = (dir / "out.pdf").string();
  std::string asked;
  // Stands in for the save dialog and answers as if cancelled; the name it notes shows that
  // StartDoc hands over the document's title.
  PdfFileChooser previous = SetPdfFileChooser([&](const std::string& name, std::string&) {
    asked = name;
    return false;
  });
  DEVMODEA devmode;
  devmode.dmCopies = 3;
  std::unique_ptr<CDC> dc = CreatePrinterDC(kPdfPrinterName, &devmode);
  ASSERT_TRUE(dc);
  DOCINFOA info;
  info.lpszDocName = "Cancelled";
  EXPECT_EQ(StartDoc(*dc, info), SP_ERROR);
  EXPECT_EQ(asked, "Cancelled");
  // The cancelled StartDoc left no document open, so the later steps must fail too.
  EXPECT_EQ(StartPage(*dc), SP_ERROR);
  EXPECT_EQ(EndDoc(*dc), SP_ERROR);

  // The same context prints next, so a cancelled start must leave it usable for another document.
  SetPdfFileChooser([&](const std::string&, std::string& chosen) {
    chosen = path;
    return true;
  });
  // Three copies asked: the pages are written once.
  ASSERT_TRUE(PrintRedPages(*dc, "Three pages", 3));
  // The chooser installed above refers to this test's local path, so the previous one goes back
  // before the test ends.
  SetPdfFileChooser(std::move(previous));
  // Nine pages here would mean that the three copies had been written out.
  EXPECT_EQ(PdfInfoField(path, "Pages"), "3");
  EXPECT_EQ(PdfInfoField(path, "Title"), "Three pages");
  const std::string ppm = (dir / "page").string();
  // Renders only the first page, at 20 dpi; pdftoppm adds the page number to the prefix, which
  // gives "page-1.png".
  ToolOutput("pdftoppm -r 20 -f 1 -l 1 -png '" + path + "' '" + ppm + "'");
  QImage page(QString::fromStdString(ppm + "-1.png"));
  ASSERT_FALSE(page.isNull());
  // Red inside the printable area, white in the margin.
  EXPECT_GE(page.pixelColor(page.width() / 2, page.height() / 2).red(), 250);
  // White has full red as well, so only the low green value proves that the picture is there.
  EXPECT_LT(page.pixelColor(page.width() / 2, page.height() / 2).green(), 10);
  // At 20 dpi the 10-point margin is nearly 3 pixels wide, so the corner pixel lies outside the
  // red area.
  EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));
}

TEST(PrintSystemPdf, TheSaveDialogIsAskedAtStartDoc) {
  const std::filesystem::path dir = corvala::testing::MakeTempDir("pdf_dialog");
  const std::string path = (dir / "answered.pdf").string();
  std::unique_ptr<CDC> dc = CreatePrinterDC(kPdfPrinterName, nullptr);
  ASSERT_TRUE(dc);
  // StartDoc blocks inside the modal dialog, so the driver that answers it must exist before
  // printing starts.
  ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
    dialog.selectFile(QString::fromStdString(path));
    // QFileDialog makes accept() protected; through the QDialog base it is public, and the virtual
    // call still reaches QFileDialog's own version.
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(PrintRedPages(*dc, "Answered", 1));
  EXPECT_TRUE(driver.Acted());
  EXPECT_EQ(PdfInfoField(path, "Pages"), "1");

  ModalDriver<QFileDialog> cancel([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).reject(); });
  DOCINFOA info;
  EXPECT_EQ(StartDoc(*dc, info), SP_ERROR);
  EXPECT_TRUE(cancel.Acted());
}

TEST(PrintSystemCapture, ListedFirstAsDefaultRecordingEveryCall) {
  CapturePrinter capture("Capture", QSize(400, 600), QRect(10, 20, 380, 560), 100);
  capture.KeepPixels(true);
  EXPECT_EQ(EnumPrinters(PRINTER_ENUM_LOCAL).front().pPrinterName, "Capture");
  EXPECT_EQ(Names(EnumPrinters(PRINTER_ENUM_LOCAL)).back(), kPdfPrinterName);
  PRINTDLGA record;
  record.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(record));
  EXPECT_EQ(DevNamesDeviceName(record.hDevNames.get()), "Capture");

  std::unique_ptr<CDC> dc = CreatePrinterDC("Capture", nullptr);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 380);
  EXPECT_EQ(dc->GetDeviceCaps(VERTRES), 560);
  EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSY), 100);
  ASSERT_TRUE(PrintRedPages(*dc, "Doc", 2));
  const auto& log = capture.GetLog();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"StartDoc:Doc", "StartPage", "EndPage", "StartPage", "EndPage",
                                                 "EndDoc"}));
  ASSERT_EQ(log.stretches.size(), 2u);
  // Destinations count from the printable area's corner, so the right edge is 380 and not 390, its
  // place on the sheet.
  EXPECT_EQ(log.stretches[0].destination.right, 380);
  EXPECT_EQ(log.stretches[0].destination.bottom, 560);
  EXPECT_EQ(log.stretches[0].sourceWidth, 4);
  EXPECT_EQ(log.stretches[0].stretchMode, COLORONCOLOR);
  ASSERT_EQ(log.pages.size(), 2u);
  // (379, 559) is the last pixel of the 380 by 560 area, so the picture reaches the far corner on
  // the second page too. The mask drops the top byte, which is not colour.
  EXPECT_EQ(log.pages[1].pixel(379, 559) & 0xFFFFFFu, 0xFF0000u);

  // Landscape exchanges the measures; the failures asked for happen.
  DEVMODEA landscape;
  landscape.dmOrientation = DMORIENT_LANDSCAPE;
  dc = CreatePrinterDC("Capture", &landscape);
  // The printable height 560 becomes the width, and below the top margin 20 becomes the left
  // offset.
  EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 560);
  POINT offset{};
  Escape(*dc, GETPRINTINGOFFSET, &offset);
  EXPECT_EQ(offset.x, 20);
  // The first page goes through and the second StartPage fails, which the helper reports as false.
  capture.FailStartPage(2);
  EXPECT_FALSE(PrintRedPages(*dc, "Second fails", 2));
  capture.FailStartDoc(true);
  DOCINFOA info;
  EXPECT_EQ(StartDoc(*dc, info), SP_ERROR);
}

TEST(PrintSystemSetup, TheConfirmedDialogReplacesBothHandles) {
  CapturePrinter capture("Capture", QSize(400, 600), QRect(10, 20, 380, 560), 100);
  PRINTDLGA record;
  // Fills the record first, so that the setup dialog has a printer and a DEVMODE to start from.
  record.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(record));
  record.Flags = PD_PRINTSETUP;
  // Captured by reference, so one installed dialog first cancels and then confirms.
  bool answer = false;
  std::string seen;
  PrinterSetupDialog previous = SetPrinterSetupDialog([&](HWND, std::string& printer, DEVMODEA& devmode) {
    seen = printer;
    printer = kPdfPrinterName;
    devmode.dmOrientation = DMORIENT_LANDSCAPE;
    return answer;
  });
  // The dialog has already changed the name and the orientation when it answers false, so
  // PrintDlgA must not let those changes reach the record's handles.
  EXPECT_FALSE(PrintDlgA(record));
  EXPECT_EQ(DevNamesDeviceName(record.hDevNames.get()), "Capture");
  answer = true;
  EXPECT_TRUE(PrintDlgA(record));
  SetPrinterSetupDialog(std::move(previous));
  // The second call also started from "Capture": nothing of the cancelled round was kept.
  EXPECT_EQ(seen, "Capture");
  EXPECT_EQ(DevNamesDeviceName(record.hDevNames.get()), kPdfPrinterName);
  DEVMODEA devmode;
  ASSERT_TRUE(ReadDevModeBlock(record.hDevMode.get(), &devmode));
  EXPECT_EQ(devmode.dmOrientation, DMORIENT_LANDSCAPE);
  // The dialog changed only its printer string, so PrintDlgA itself must write the new name into
  // the DEVMODE.
  EXPECT_STREQ(devmode.dmDeviceName, kPdfPrinterName);
}

}  // namespace
