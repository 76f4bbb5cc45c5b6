#pragma once
// CPrinterHelper: the print window's access to the print system: the
// default printer and the printer table, the DEVMODE and DEVNAMES of the
// chosen printer (owned byte blocks), the setup dialog, printer contexts
// and the page's measurements (printer pixels).
//
// Construction reads the default printer (its DEVMODE and DEVNAMES),
// measures it and reads the printer table. Choosing another printer keeps
// the orientation and copies; a paper the new printer lacks becomes the
// new printer's own default paper; the printer is measured again.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/print/print_system.h"

class CDC;

// The eight measurements, in this order.
enum PrinterMeasure {
  kMeasurePhysicalWidth = 0,
  kMeasurePhysicalHeight,
  kMeasurePrintableWidth,
  kMeasurePrintableHeight,
  kMeasureOffsetX,
  kMeasureOffsetY,
  kMeasureDpiX,
  kMeasureDpiY,
  kMeasureCount
};

constexpr int kMaxPrintCopies = 99;

class CPrinterHelper {
 public:
  CPrinterHelper();
  virtual ~CPrinterHelper();
  CPrinterHelper(const CPrinterHelper&) = delete;
  CPrinterHelper& operator=(const CPrinterHelper&) = delete;

  // With askDefaults the default printer's records are fetched first and
  // the printer table is read afterwards. 0 when the DEVMODE is unreadable.
  int LoadDefaults(int askDefaults);
  // The setup dialog over the current printer; nonzero when confirmed (the
  // records, copies, orientation, paper and measures then follow it).
  int PrinterSetup(HWND owner);
  // The table's printer of that name (case-blind); 0 when there is none
  // (nothing changes).
  int SelectPrinter(const std::string& name);
  // Each only with a DEVMODE; SetCopies takes 1 .. 99 only.
  int SetOrientation(int portrait);
  int SetCopies(int copies);
  // A context of the current printer and DEVMODE; null without either.
  std::unique_ptr<CDC> CreatePrinterDC() const;
  void Measure(CDC* dc);

  // The printer count; the table into *table when asked.
  int GetPrinters(const std::vector<PRINTER_INFO_2A>** table) const;
  int GetCurrentPrinter() const { return m_current; }
  std::string GetCurrentPrinterName() const;
  int GetCopies() const { return m_copies; }
  int IsPortrait() const { return m_portrait; }
  int GetPaperSize() const { return m_paperSize; }
  // Copies the eight measurements (nothing for a null pointer).
  void GetMeasurements(int* out) const;
  int GetMeasure(PrinterMeasure which) const { return m_measures[which]; }
  // The records (tests and the setup dialog read them).
  bool GetDevMode(DEVMODEA* devmode) const;
  std::string GetDevNamesDevice() const;
  const PrintBlock* GetDevNamesBlock() const { return m_record.hDevNames.get(); }

 private:
  void EnumeratePrinters();
  void SyncCurrentPrinter();
  void MeasureAnew();

  PRINTDLGA m_record;
  int m_copies = 1;
  int m_measures[kMeasureCount] = {};
  int m_portrait = 1;
  int m_paperSize = 0;
  std::vector<PRINTER_INFO_2A> m_printers;
  int m_current = -1;
};
