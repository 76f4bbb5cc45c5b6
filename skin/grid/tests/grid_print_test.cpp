// Printing the grid into a PDF file, read back with pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/print/print_job.h"
#include "skin/grid/tests/grid_test_support.h"
#include "skin/pages/skin_resources.h"

namespace {

using grid_test::GridParent;

// Prints a grid through RunPrintJob into a PDF in the temporary folder, then reads the file back
// with external tools started through the shell. The fixture forwards the job's begin, page and
// end operations to the grid's own handlers and supplies the window title and resource text that
// are looked for on the page. Tests compare the page count the job reports, the count in the file,
// and the position of cell texts in the extracted text.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Answers -1 when the tool's output has no "Pages:" entry, for example because the file could not
// be read. The offset 6 is the length of that label, and atoi skips the blanks after it.
int PdfPages(const std::filesystem::path& pdf) {
  const std::string info = Run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

// The "-" sends the text to standard output, where Run collects it. A form feed ends each page,
// which lets a test tell the pages apart.
std::string PdfText(const std::filesystem::path& pdf) {
  return Run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}

class GridPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(control_test::MakeTopWindow(parent));
    parent.SetWindowText("Storyboard titles");
    // Only id 57344 is answered, with the name OnePage expects to find; any other id reports
    // failure.
    SetSkinTextLoader([](UINT id, std::string* text) {
      if (id != 57344) return false;
      *text = "Corvala";
      return true;
    });
    folder = std::filesystem::temp_directory_path() / "grid_print";
    std::filesystem::create_directories(folder);
  }
  // The loader outlives the fixture, so an empty one is put back to keep this text out of later
  // tests.
  void TearDown() override { SetSkinTextLoader({}); }

  // Returns the page count reported by the job. The lambdas hold the grid by reference, which
  // suffices because the job runs to its end inside this call.
  int Print(CGridCtrl& grid, const std::filesystem::path& pdf) {
    PrintJobTarget target;
    target.pdfPath = pdf.string();
    PrintJobOperations ops;
    ops.beginPrinting = [&](CDC& dc, CPrintInfo& info) {
      EXPECT_TRUE(dc.IsPrinting());
      grid.OnBeginPrinting(&dc, &info);
    };
    ops.printPage = [&](CDC& dc, CPrintInfo& info) { grid.OnPrint(&dc, &info); };
    ops.endPrinting = [&](CDC& dc, CPrintInfo& info) { grid.OnEndPrinting(&dc, &info); };
    int pages = 0;
    EXPECT_TRUE(RunPrintJob(target, ops, &pages));
    return pages;
  }

  GridParent parent;
  std::filesystem::path folder;
};

TEST_F(GridPrint, OnePage) {
  CGridCtrl grid(5, 2, 1, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &parent, 5));
  grid.SetColumnWidth(0, 150);
  grid.SetColumnWidth(1, 150);
  grid.SetItemText(0, 0, "Name");
  grid.SetItemText(0, 1, "Value");
  for (int row = 1; row < 5; ++row) {
    grid.SetRowHeight(row, 20);
    grid.SetItemText(row, 0, "alpha" + std::to_string(row));
    grid.SetItemText(row, 1, "beta" + std::to_string(row));
  }
  const auto pdf = folder / "one.pdf";
  EXPECT_EQ(Print(grid, pdf), 1);
  EXPECT_EQ(PdfPages(pdf), 1);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Corvala"), std::string::npos) << text;
  EXPECT_NE(text.find("Storyboard titles"), std::string::npos) << text;
  EXPECT_NE(text.find("Name"), std::string::npos) << text;
  // Each row's text must start after the previous row's, which proves the order. Starting from 0
  // also demands that something is printed ahead of the first row.
  size_t last = 0;
  for (int row = 1; row < 5; ++row) {
    const size_t at = text.find("alpha" + std::to_string(row));
    ASSERT_NE(at, std::string::npos) << row << "\n" << text;
    EXPECT_GT(at, last);
    EXPECT_NE(text.find("beta" + std::to_string(row)), std::string::npos);
    last = at;
  }
}

TEST_F(GridPrint, ThreePagesInRowOrder) {
  // Rows half the paper's body high: two rows a page.
  CGridCtrl grid(7, 2, 1, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &parent, 5));
  grid.SetColumnWidth(0, 200);
  grid.SetColumnWidth(1, 200);
  grid.SetRowHeight(0, 20);
  for (int row = 1; row < 7; ++row) {
    grid.SetRowHeight(row, 200);
    grid.SetItemText(row, 0, "cell" + std::to_string(row));
  }
  const auto pdf = folder / "three.pdf";
  EXPECT_EQ(Print(grid, pdf), 3);
  EXPECT_EQ(PdfPages(pdf), 3);
  const std::string text = PdfText(pdf);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_NE(text.find("Page " + std::to_string(page) + " of 3"), std::string::npos) << text;
  }
  size_t last = 0;
  for (int row = 1; row < 7; ++row) {
    const size_t at = text.find("cell" + std::to_string(row));
    ASSERT_NE(at, std::string::npos) << row << "\n" << text;
    EXPECT_GT(at, last) << row;
    last = at;
  }
  // Rows 1 and 2 on the first page, 3 and 4 on the second.
  const size_t pageBreak = text.find('\f');
  // The test has to stop here if no break is found, since npos is greater than any offset and the
  // check on "cell2" would then pass regardless.
  ASSERT_NE(pageBreak, std::string::npos);
  EXPECT_LT(text.find("cell2"), pageBreak);
  EXPECT_GT(text.find("cell3"), pageBreak);
}

TEST_F(GridPrint, NothingWithoutScrollableRows) {
  // The only row is fixed, so there are no rows left to page through.
  CGridCtrl grid(1, 2, 1, 0);
  ASSERT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &parent, 5));
  const auto pdf = folder / "none.pdf";
  // The begin operation leaves the job at one page and makes no font; the
  // page prints nothing.
  EXPECT_EQ(Print(grid, pdf), 1);
  // Even the page-number text that the other tests look for must be absent.
  EXPECT_EQ(PdfText(pdf).find("Page"), std::string::npos);
}

}  // namespace
