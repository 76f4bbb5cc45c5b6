// Printer access over the private CUPS, the PDF printer and capture
// printers: the default and the table, choosing a printer (case-blind, a
// new DEVNAMES, the paper the new printer lacks), orientation, copies, the
// setup dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/gdi/dc.h"
#include "print/printing/printer_helper.h"
#include "testing/ui/capture_printer.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/private_cups_environment.h"

namespace {

// The helper lends its table through a pointer; the names are copied in table order, so a
// comparison also fixes the index of each printer.
std::vector<std::string> TableNames(const CPrinterHelper& helper) {
  const std::vector<PRINTER_INFO_2A>* table = nullptr;
  helper.GetPrinters(&table);
  std::vector<std::string> names;
  for (const auto& p : *table) names.push_back(p.pPrinterName);
  return names;
}

// The table order gives the indexes used below: corvala_one is 0 and corvala_two, the printer a
// new helper starts on, is 1.
TEST(PrinterHelperCups, DefaultTableAndCaseBlindChoice) {
  auto* env = PrivateCupsEnvironment::Get();
  if (!env->Running()) GTEST_SKIP() << env->Why();
  CPrinterHelper helper;
  EXPECT_EQ(TableNames(helper), (std::vector<std::string>{"corvala_one", "corvala_two", kPdfPrinterName}));
  EXPECT_EQ(helper.GetCurrentPrinter(), 1);
  EXPECT_EQ(helper.GetCopies(), 1);
  EXPECT_EQ(helper.IsPortrait(), 1);
  EXPECT_EQ(helper.GetPaperSize(), DMPAPER_A4);

  // Not in the table: nothing changes.
  EXPECT_EQ(helper.SelectPrinter("corvala_three"), 0);
  // A refused name must leave the index at 1, not reset it to 0 or to none.
  EXPECT_EQ(helper.GetCurrentPrinter(), 1);

  ASSERT_EQ(helper.SelectPrinter("CORVALA_ONE"), 1);
  EXPECT_EQ(helper.GetCurrentPrinter(), 0);
  // The block is compared byte for byte, so it has to hold the table's lower-case spelling with
  // its closing zero, not the capitals passed to SelectPrinter.
  const std::vector<BYTE> names = {0, 0, 8, 0, 0, 0, 0, 0, 'c', 'o', 'r', 'v', 'a', 'l', 'a', '_', 'o', 'n', 'e', 0};
  EXPECT_EQ(*helper.GetDevNamesBlock(), names);
  DEVMODEA devmode;
  ASSERT_TRUE(helper.GetDevMode(&devmode));
  EXPECT_STREQ(devmode.dmDeviceName, "corvala_one");
}

TEST(PrinterHelperPdf, MeasuresFollowTheOrientationAndCopiesAreBounded) {
  CPrinterHelper helper;
  ASSERT_EQ(helper.SelectPrinter(kPdfPrinterName), 1);
  int m[kMeasureCount] = {};
  helper.GetMeasurements(m);
  // Physical size comes before printable size, and the margins join them: 4792 + 2 * 83 = 4958 and
  // 6851 + 2 * 83 = 7017.
  EXPECT_EQ(std::vector<int>(m, m + kMeasureCount), (std::vector<int>{4958, 7017, 4792, 6851, 83, 83, 600, 600}));
  ASSERT_EQ(helper.SetOrientation(0), 1);
  EXPECT_EQ(helper.IsPortrait(), 0);
  helper.GetMeasurements(m);
  // Turning the page swaps width and height in both pairs. The offsets and resolutions are equal
  // on both axes, so a swap of those would not show here.
  EXPECT_EQ(std::vector<int>(m, m + kMeasureCount), (std::vector<int>{7017, 4958, 6851, 4792, 83, 83, 600, 600}));
  DEVMODEA devmode;
  helper.GetDevMode(&devmode);
  EXPECT_EQ(devmode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_TRUE(devmode.dmFields & DM_ORIENTATION);

  // Kept from before the copies change, to show that SetCopies writes dmCopies and leaves the
  // field flags as they were.
  const DWORD fields = devmode.dmFields;
  // 99 is the largest count accepted: 100 is refused, like zero and negative counts, and a refusal
  // keeps the old count.
  for (int refused : {0, 100, -3}) EXPECT_EQ(helper.SetCopies(refused), 0);
  EXPECT_EQ(helper.GetCopies(), 1);
  EXPECT_EQ(helper.SetCopies(99), 1);
  helper.GetDevMode(&devmode);
  EXPECT_EQ(devmode.dmCopies, 99);
  EXPECT_EQ(devmode.dmFields, fields);
  EXPECT_EQ(helper.GetCopies(), 99);
  // The device context has to take up the landscape setting: its printable width is 6851, not the
  // portrait 4792.
  std::unique_ptr<CDC> dc = helper.CreatePrinterDC();
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 6851);
}

TEST(PrinterHelperCapture, ANewPrinterKeepsOrientationAndCopiesAndTakesItsOwnPaper) {
  // A printer of A5 paper only, and another with a 40-character name.
  CapturePrinter small("Small sheets", QSize(1748, 2480), QRect(50, 60, 1648, 2360), 300, DMPAPER_A5, false);
  const std::string longName = "A printer whose name runs past thirty-one";
  CapturePrinter wide(longName, QSize(2000, 3000), QRect(0, 0, 2000, 3000), 200, DMPAPER_A4, true);
  CPrinterHelper helper;
  EXPECT_EQ(helper.GetCurrentPrinterName(), longName);
  DEVMODEA devmode;
  helper.GetDevMode(&devmode);
  // dmDeviceName has room for 31 characters and a zero, so a longer name is cut there; the full
  // name survives only in the DEVNAMES block.
  EXPECT_EQ(std::string(devmode.dmDeviceName), longName.substr(0, 31));
  EXPECT_EQ(helper.GetDevNamesDevice(), longName);

  // Set before the printer changes, so that the checks below can see both values carried over.
  helper.SetOrientation(0);
  helper.SetCopies(4);
  ASSERT_EQ(helper.SelectPrinter("small SHEETS"), 1);
  helper.GetDevMode(&devmode);
  EXPECT_EQ(devmode.dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(devmode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(devmode.dmCopies, 4);
  EXPECT_EQ(helper.GetPaperSize(), DMPAPER_A5);
  // Measured anew, landscape.
  EXPECT_EQ(helper.GetMeasure(kMeasurePrintableWidth), 2360);
  EXPECT_EQ(helper.GetMeasure(kMeasurePhysicalHeight), 1748);
  // Landscape swaps the axes of the portrait rectangle: its top, 60, becomes the left offset, its
  // height, 2360, the printable width, and the sheet's width, 1748, the physical height.
  EXPECT_EQ(helper.GetMeasure(kMeasureOffsetX), 60);
  EXPECT_EQ(helper.GetMeasure(kMeasureDpiX), 300);
  ASSERT_FALSE(small.GetLog().opened.empty());
  // The new printer must be opened with its own A5 paper already in the device mode, not with the
  // paper of the printer before it.
  EXPECT_EQ(small.GetLog().opened.back().dmPaperSize, DMPAPER_A5);
}

TEST(PrinterHelperCapture, TheSetupDialogBringsTheChosenPrinterAndItsSettings) {
  CapturePrinter first("First", QSize(1000, 1400), QRect(0, 0, 1000, 1400), 100);
  CPrinterHelper helper;
  EXPECT_EQ(helper.GetCurrentPrinterName(), "First");
  // The handler set before is kept and put back further down, so that later tests don't meet this
  // one's dialog.
  PrinterSetupDialog previous = SetPrinterSetupDialog([](HWND, std::string& printer, DEVMODEA& devmode) {
    printer = kPdfPrinterName;
    devmode.dmOrientation = DMORIENT_LANDSCAPE;
    devmode.dmCopies = 3;
    return true;
  });
  EXPECT_NE(helper.PrinterSetup(nullptr), 0);
  // A dialog that returns false counts as cancelled: PrinterSetup gives 0, and the checks below
  // still find the settings of the first call.
  SetPrinterSetupDialog([](HWND, std::string&, DEVMODEA&) { return false; });
  EXPECT_EQ(helper.PrinterSetup(nullptr), 0);
  SetPrinterSetupDialog(std::move(previous));
  EXPECT_EQ(helper.GetCurrentPrinterName(), kPdfPrinterName);
  EXPECT_EQ(helper.IsPortrait(), 0);
  EXPECT_EQ(helper.GetCopies(), 3);
  EXPECT_EQ(helper.GetMeasure(kMeasurePrintableWidth), 6851);
}

}  // namespace
