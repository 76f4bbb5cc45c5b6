#pragma once
// Printing over Qt Print Support: the print information a document's print
// operations read, and a small driver that runs a print job on a named
// printer or into a PDF file.
//
// The driver makes a printer context (CDC::IsPrinting; HORZRES and VERTRES
// are the page's size in device units), calls the document's begin
// operation once, then for every page from 1 to the maximum page starts the
// page and calls the print operation with the current page set, and ends
// with the end operation. The begin operation may change the maximum page.
//
// UI thread only.

#include <functional>
#include <string>

#include "platform/ui/gdi/gdi_types.h"

class CDC;

struct CPrintInfo {
  UINT m_nCurPage = 1;
  UINT m_nMaxPage = 1;
  // Where the page's drawing goes, in the context's logical units.
  RECT m_rectDraw{};

  void SetMaxPage(UINT page) { m_nMaxPage = page; }
  UINT GetMaxPage() const { return m_nMaxPage; }
};

struct PrintJobTarget {
  // A PDF file when set, else the named printer ("" the default printer).
  std::string pdfPath;
  std::string printerName;
  std::string documentName = "Corvala";
};

struct PrintJobOperations {
  std::function<void(CDC&, CPrintInfo&)> beginPrinting;
  std::function<void(CDC&, CPrintInfo&)> printPage;
  std::function<void(CDC&, CPrintInfo&)> endPrinting;
};

// Runs the job; FALSE when the printer or the file cannot be opened or a
// page cannot be started. The number of pages printed goes to `pages`.
BOOL RunPrintJob(const PrintJobTarget& target, const PrintJobOperations& operations, int* pages = nullptr);
