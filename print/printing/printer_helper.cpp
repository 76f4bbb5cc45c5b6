/*
 * Holds one printer record, the DEVMODE and DEVNAMES blocks, and caches the copies, orientation,
 * paper and page measures that go with it. A setter reads the DEVMODE into a local copy, edits it
 * and writes it back; where the page can change, a new context is then made from that block and
 * measured, so the write has to come first. The current printer is an index into the table, and
 * its name there goes before the one in DEVNAMES, so index and block must be kept in step.
 */
#include "print/printing/printer_helper.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/ui/gdi/dc.h"

CPrinterHelper::CPrinterHelper() { LoadDefaults(1); }

CPrinterHelper::~CPrinterHelper() = default;

// With askDefaults 0 the record is just read again, which is how PrinterSetup takes over the
// dialog's choices. Without a DEVMODE the cached values stay and the answer is still 1; an
// unreadable one ends the call before the measuring.
int CPrinterHelper::LoadDefaults(int askDefaults) {
  if (askDefaults) {
    PRINTDLGA request;
    request.Flags = PD_RETURNDEFAULT;
    if (PrintDlgA(request)) {
      m_record.hDevMode = std::move(request.hDevMode);
      m_record.hDevNames = std::move(request.hDevNames);
    }
  }
  if (m_record.hDevMode) {
    DEVMODEA devmode;
    if (!ReadDevModeBlock(m_record.hDevMode.get(), &devmode)) return 0;
    m_copies = devmode.dmCopies;
    m_portrait = devmode.dmOrientation == DMORIENT_PORTRAIT ? 1 : 0;
    m_paperSize = devmode.dmPaperSize;
  }
  MeasureAnew();
  if (askDefaults) EnumeratePrinters();
  return 1;
}

std::string CPrinterHelper::GetCurrentPrinterName() const {
  if (m_current >= 0 && m_current < static_cast<int>(m_printers.size())) return m_printers[m_current].pPrinterName;
  return DevNamesDeviceName(m_record.hDevNames.get());
}

std::unique_ptr<CDC> CPrinterHelper::CreatePrinterDC() const {
  if (!m_record.hDevMode || !m_record.hDevNames) return nullptr;
  DEVMODEA devmode;
  if (!ReadDevModeBlock(m_record.hDevMode.get(), &devmode)) return nullptr;
  // The leading :: is needed: inside the class the plain name finds this method, not the free
  // function.
  return ::CreatePrinterDC(GetCurrentPrinterName(), &devmode);
}

void CPrinterHelper::MeasureAnew() {
  std::unique_ptr<CDC> dc = CreatePrinterDC();
  Measure(dc.get());
}

void CPrinterHelper::Measure(CDC* dc) {
  if (dc == nullptr) return;
  const int width = dc->GetDeviceCaps(HORZRES);
  const int height = dc->GetDeviceCaps(VERTRES);
  m_measures[kMeasurePrintableWidth] = width;
  m_measures[kMeasurePrintableHeight] = height;
  // Dots per inch below 2 are raised to 1 (never a division by 0).
  const int dpiX = dc->GetDeviceCaps(LOGPIXELSX), dpiY = dc->GetDeviceCaps(LOGPIXELSY);
  m_measures[kMeasureDpiX] = dpiX < 2 ? 1 : dpiX;
  m_measures[kMeasureDpiY] = dpiY < 2 ? 1 : dpiY;
  // A printer without the escapes keeps the pre-set values.
  POINT offset{0, 0};
  Escape(*dc, GETPRINTINGOFFSET, &offset);
  // Starting from the printable size, a printer that leaves the escape unanswered gets a physical
  // page equal to its printable area, with offsets of 0.
  POINT size{width, height};
  Escape(*dc, GETPHYSPAGESIZE, &size);
  m_measures[kMeasureOffsetX] = offset.x;
  m_measures[kMeasureOffsetY] = offset.y;
  m_measures[kMeasurePhysicalWidth] = size.x < 2 ? 1 : size.x;
  m_measures[kMeasurePhysicalHeight] = size.y < 2 ? 1 : size.y;
}

void CPrinterHelper::EnumeratePrinters() {
  m_printers = EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS);
  SyncCurrentPrinter();
}

void CPrinterHelper::SyncCurrentPrinter() {
  const std::string device = DevNamesDeviceName(m_record.hDevNames.get());
  for (std::size_t i = 0; i < m_printers.size(); ++i) {
    if (m_printers[i].pPrinterName == device) {
      m_current = static_cast<int>(i);
      return;
    }
  }
}

int CPrinterHelper::SelectPrinter(const std::string& name) {
  int found = -1;
  for (std::size_t i = 0; i < m_printers.size(); ++i) {
    if (strcasecmp(m_printers[i].pPrinterName.c_str(), name.c_str()) == 0) {
      found = static_cast<int>(i);
      break;
    }
  }
  if (found < 0) return 0;
  m_current = found;
  if (!m_record.hDevMode || !m_record.hDevNames) return 1;
  DEVMODEA devmode;
  if (!ReadDevModeBlock(m_record.hDevMode.get(), &devmode)) return 1;
  const std::string& device = m_printers[found].pPrinterName;
  // Built from the table's spelling, not the caller's: the search above ignores case, but
  // SyncCurrentPrinter compares exactly.
  m_record.hDevNames = MakeDevNamesBlock(device);
  std::memset(devmode.dmDeviceName, 0, sizeof(devmode.dmDeviceName));
  // One byte less than the field is copied into the zeroed array, so a terminating zero remains.
  // With the Windows size of 32, a name of 40 characters keeps its first 31 here.
  std::memcpy(devmode.dmDeviceName, device.data(), std::min(device.size(), CCHDEVICENAME - 1));
  // Orientation and copies go over to the new printer; a paper it lacks
  // becomes its own default, so that the measures below are its page's.
  if (!PrinterSupportsPaper(device, devmode.dmPaperSize)) {
    devmode.dmPaperSize = PrinterDefaults(device).dmPaperSize;
    m_paperSize = devmode.dmPaperSize;
  }
  WriteDevModeBlock(*m_record.hDevMode, devmode);
  MeasureAnew();
  return 1;
}

int CPrinterHelper::SetOrientation(int portrait) {
  DEVMODEA devmode;
  if (!ReadDevModeBlock(m_record.hDevMode.get(), &devmode)) return 0;
  // A driver heeds dmOrientation only when its bit is set in dmFields.
  devmode.dmFields |= DM_ORIENTATION;
  devmode.dmOrientation = portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  m_portrait = portrait ? 1 : 0;
  WriteDevModeBlock(*m_record.hDevMode, devmode);
  MeasureAnew();
  return 1;
}

int CPrinterHelper::SetCopies(int copies) {
  if (copies < 1 || copies > kMaxPrintCopies) return 0;
  DEVMODEA devmode;
  if (!ReadDevModeBlock(m_record.hDevMode.get(), &devmode)) return 0;
  devmode.dmCopies = static_cast<short>(copies);
  m_copies = copies;
  WriteDevModeBlock(*m_record.hDevMode, devmode);
  return 1;
}

int CPrinterHelper::PrinterSetup(HWND owner) {
  if (!m_record.hDevMode) return 0;
  m_record.hwndOwner = owner;
  m_record.Flags = PD_PRINTSETUP;
  const BOOL confirmed = PrintDlgA(m_record);
  // Cleared on cancel too, so the setup flag does not stay in the record.
  m_record.Flags = 0;
  if (!confirmed) return 0;
  // The index must follow the dialog's printer before LoadDefaults measures, because the context
  // is opened by the table name at that index; the other way round the former printer would be
  // measured.
  SyncCurrentPrinter();
  LoadDefaults(0);
  return confirmed;
}

int CPrinterHelper::GetPrinters(const std::vector<PRINTER_INFO_2A>** table) const {
  if (table != nullptr) *table = &m_printers;
  return static_cast<int>(m_printers.size());
}

void CPrinterHelper::GetMeasurements(int* out) const {
  if (out == nullptr) return;
  std::copy(std::begin(m_measures), std::end(m_measures), out);
}

bool CPrinterHelper::GetDevMode(DEVMODEA* devmode) const { return ReadDevModeBlock(m_record.hDevMode.get(), devmode); }

std::string CPrinterHelper::GetDevNamesDevice() const { return DevNamesDeviceName(m_record.hDevNames.get()); }
