#pragma once
// Behind the print system (print_system.h): a print system lists printers
// and opens one as a driver for one printer context; the driver measures
// the page and carries the document. CUPS and the PDF printer are built in;
// tests register their own (the capture printer of testing/ui), listed
// before the built-in ones.
//
// UI thread only.

#include <QPainter>
#include <QRect>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/print/print_system.h"

struct PrinterMeasures {
  QSize physical;   // the whole sheet, device pixels
  QRect printable;  // the printable area on the sheet
  QSize dpi;
};

class CPrinterDriver {
 public:
  virtual ~CPrinterDriver() = default;
  virtual PrinterMeasures Measures() const = 0;
  virtual bool StartDoc(const std::string& documentName) = 0;
  // The painter of the new page, its origin at the printable area's top
  // left; null when the page cannot be started.
  virtual QPainter* StartPage() = 0;
  virtual bool EndPage() = 0;
  virtual bool EndDoc() = 0;
  virtual void AbortDoc() = 0;
  // Every picture stretched onto a page, before it is drawn.
  virtual void OnStretchDIBits(const RECT& /*destination*/, int /*sourceWidth*/, int /*sourceHeight*/,
                               int /*stretchMode*/) {}
};

class CPrintSystem {
 public:
  virtual ~CPrintSystem() = default;
  virtual std::vector<std::string> PrinterNames() = 0;
  // The system's default printer; empty when it has none.
  virtual std::string DefaultPrinter() { return {}; }
  // The printer's own defaults (paper, orientation, copies).
  virtual DEVMODEA Defaults(const std::string& name) = 0;
  virtual bool SupportsPaper(const std::string& name, short paper) = 0;
  // Null when the printer is not this system's.
  virtual std::unique_ptr<CPrinterDriver> Open(const std::string& name, const DEVMODEA& devmode) = 0;
};

// Registered systems are asked first, newest first; the caller keeps the
// system alive until it removes it.
void RegisterPrintSystem(CPrintSystem* system);
void UnregisterPrintSystem(CPrintSystem* system);
