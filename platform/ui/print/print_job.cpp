/*
 * Runs a whole print job in one call: it opens a QPrinter, wraps its painter in a printer CDC and
 * passes that context to the caller's operations page by page. The context only borrows the
 * painter, so it is destroyed before the painter ends.
 */
#include "platform/ui/print/print_job.h"

#include <QPainter>
#include <QPrinter>
#include <memory>

#include "platform/ui/gdi/gdi_private.h"

BOOL RunPrintJob(const PrintJobTarget& target, const PrintJobOperations& operations, int* pages) {
  if (pages) *pages = 0;
  QPrinter printer(QPrinter::ScreenResolution);
  if (!target.pdfPath.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(target.pdfPath));
  } else if (!target.printerName.empty()) {
    printer.setPrinterName(QString::fromStdString(target.printerName));
  }
  printer.setDocName(QString::fromStdString(target.documentName));
  if (!printer.isValid()) return FALSE;
  QPainter painter;
  if (!painter.begin(&printer)) return FALSE;

  auto impl = std::make_unique<CDC::Impl>();
  impl->kind = CDC::Impl::Kind::Printer;
  impl->printer = &painter;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  impl->printerPage = page.size();
  impl->bkMode = TRANSPARENT;
  std::unique_ptr<CDC> dc = MakeDC(std::move(impl));

  CPrintInfo info;
  info.m_rectDraw = RECT{0, 0, page.width(), page.height()};
  if (operations.beginPrinting) operations.beginPrinting(*dc, info);
  BOOL ok = TRUE;
  // The maximum is read again on every pass, so an operation can still change it while printing.
  for (UINT number = 1; number <= info.m_nMaxPage; ++number) {
    // Beginning the painter already opened page 1; only later pages need newPage.
    if (number > 1 && !printer.newPage()) {
      ok = FALSE;
      break;
    }
    info.m_nCurPage = number;
    info.m_rectDraw = RECT{0, 0, page.width(), page.height()};
    if (operations.printPage) operations.printPage(*dc, info);
    if (pages) ++*pages;
  }
  // Runs after a failed newPage too, so beginPrinting is still paired with it.
  if (operations.endPrinting) operations.endPrinting(*dc, info);
  dc.reset();
  painter.end();
  return ok;
}
