/*
 * Finds printers, keeps their settings in DEVMODE and DEVNAMES blocks, and prints documents
 * through a CDC bound to a printer driver. A printer name is looked up through an ordered list of
 * print systems, and the system that owns it opens a driver, which CreatePrinterDC ties to the
 * context by a link. The document functions then reach the driver through that link and must
 * follow the order StartDoc, StartPage, EndPage, EndDoc, with AbortDoc as the way out. The context
 * has a painter only while a page is open.
 */
#include "platform/ui/print/print_system.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/gdi/gdi_private.h"
#include "platform/ui/print/printer_driver_qt.h"

namespace {

// ---- the DEVMODE's paper numbers and Qt's page sizes ------------------------------------

struct PaperMapping {
  short paper;
  QPageSize::PageSizeId id;
};
// Searched in both directions, so each paper number and each page size may appear only once; a
// second entry would never be found.
constexpr PaperMapping kPrintPapers[] = {
    {DMPAPER_LETTER, QPageSize::Letter}, {DMPAPER_LEGAL, QPageSize::Legal}, {DMPAPER_A3, QPageSize::A3},
    {DMPAPER_A4, QPageSize::A4},         {DMPAPER_A5, QPageSize::A5},       {DMPAPER_B5, QPageSize::JisB5},
};

// A number outside the table gives A4, so the caller gets a usable page size for any input.
QPageSize::PageSizeId PrintPageSizeOf(short paper) {
  for (const PaperMapping& m : kPrintPapers) {
    if (m.paper == paper) return m.id;
  }
  return QPageSize::A4;
}

// 0 means the size has no number in the table; callers that store the result check for it first.
short PrintPaperOf(QPageSize::PageSizeId id) {
  for (const PaperMapping& m : kPrintPapers) {
    if (m.id == id) return m.paper;
  }
  return 0;
}

// Clearing first and copying at most CCHDEVICENAME - 1 bytes keeps the name terminated; a longer
// name is cut.
void SetDevModeName(DEVMODEA& devmode, const std::string& name) {
  std::memset(devmode.dmDeviceName, 0, sizeof(devmode.dmDeviceName));
  std::memcpy(devmode.dmDeviceName, name.data(), std::min(name.size(), CCHDEVICENAME - 1));
}

// ---- a printer over QPrinter: a CUPS destination or the PDF file printer ------------------

class QtPrinterDriver : public CPrinterDriver {
 public:
  // Page size and orientation are fixed here, before any painter begins, so Measures already
  // answers for the requested paper. Only a real printer takes the copy count, and a count below 1
  // becomes 1.
  QtPrinterDriver(const std::string& name, bool pdf, const DEVMODEA& devmode)
      : m_printer(QPrinter::HighResolution), m_pdf(pdf) {
    if (pdf) {
      m_printer.setOutputFormat(QPrinter::PdfFormat);
      m_printer.setResolution(600);
    } else {
      m_printer.setPrinterName(QString::fromStdString(name));
      m_printer.setCopyCount(std::max<int>(1, devmode.dmCopies));
    }
    m_printer.setPageSize(QPageSize(PrintPageSizeOf(devmode.dmPaperSize)));
    m_printer.setPageOrientation(devmode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                              : QPageLayout::Portrait);
  }

  // `physical` is the whole sheet and `printable` the area inside the margins, both in pixels at
  // the printer's resolution. The origin of `printable` is the offset from the sheet's corner that
  // Escape reports.
  PrinterMeasures Measures() const override {
    const QPageLayout layout = m_printer.pageLayout();
    const int resolution = m_printer.resolution();
    PrinterMeasures measures;
    measures.physical = layout.fullRectPixels(resolution).size();
    measures.printable = layout.paintRectPixels(resolution);
    measures.dpi = QSize(resolution, resolution);
    return measures;
  }

  // The PDF path is asked for here and not on opening, so a context made just for measuring shows
  // no dialog. Cancelling, or an empty path, fails the start before the document's state changes.
  bool StartDoc(const std::string& documentName) override {
    if (m_pdf) {
      std::string path;
      if (!ChoosePdfFile(documentName, path) || path.empty()) return false;
      m_printer.setOutputFileName(QString::fromStdString(path));
      m_path = path;
    }
    m_printer.setDocName(QString::fromStdString(documentName));
    m_pages = 0;
    return true;
  }

  // QPainter::begin opens the first page itself, so newPage is called from the second page on. The
  // count rises only after success, and the driver keeps ownership of the painter it returns.
  QPainter* StartPage() override {
    if (m_pages == 0) {
      if (!m_painter.begin(&m_printer)) return nullptr;
    } else if (!m_printer.newPage()) {
      return nullptr;
    }
    ++m_pages;
    return &m_painter;
  }

  // There is nothing to close here: Qt finishes a page at the next newPage or when the painter
  // ends.
  bool EndPage() override { return m_painter.isActive(); }

  bool EndDoc() override {
    // With no active painter, a document without pages ends well, while one that had started pages
    // reports failure.
    if (!m_painter.isActive()) return m_pages == 0;
    return m_painter.end();
  }

  void AbortDoc() override {
    if (m_painter.isActive()) {
      m_printer.abort();
      // The painter is ended only if the abort left it active.
      if (m_painter.isActive()) m_painter.end();
    }
    if (m_pdf && !m_path.empty()) {
      // The error_code overload keeps a file that was never written from raising an exception.
      std::error_code error;
      std::filesystem::remove(m_path, error);
    }
  }

  static bool ChoosePdfFile(const std::string& documentName, std::string& path);

 private:
  QPrinter m_printer;
  QPainter m_painter;
  bool m_pdf;
  int m_pages = 0;
  std::string m_path;
};

// Holds the one chooser that all PDF drivers share, a save dialog until SetPdfFileChooser replaces
// it. It is returned by reference so that the replacement reaches drivers already open.
PdfFileChooser& PdfChooserSlot() {
  static PdfFileChooser chooser = [](const std::string& /*documentName*/, std::string& path) {
    SaveFileNameOptions options;
    options.defaultExtension = "pdf";
    options.filters = {{"PDF (*.pdf)", {"*.pdf"}}};
    return ShowSaveFileNameDialog(options, path);
  };
  return chooser;
}

bool QtPrinterDriver::ChoosePdfFile(const std::string& documentName, std::string& path) {
  const PdfFileChooser& chooser = PdfChooserSlot();
  // An empty chooser counts as a cancelled dialog.
  return chooser && chooser(documentName, path);
}

class CupsPrintSystem : public CPrintSystem {
 public:
  std::vector<std::string> PrinterNames() override {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
  }
  std::string DefaultPrinter() override { return QPrinterInfo::defaultPrinterName().toStdString(); }
  DEVMODEA Defaults(const std::string& name) override {
    DEVMODEA devmode;
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
    const short paper = PrintPaperOf(info.defaultPageSize().id());
    // A default size outside the table becomes A4, so the record never carries paper number 0.
    devmode.dmPaperSize = paper != 0 ? paper : DMPAPER_A4;
    return devmode;
  }
  bool SupportsPaper(const std::string& name, short paper) override {
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
    for (const QPageSize& size : info.supportedPageSizes()) {
      if (PrintPaperOf(size.id()) == paper) return true;
    }
    return false;
  }
  std::unique_ptr<CPrinterDriver> Open(const std::string& name, const DEVMODEA& devmode) override {
    // The name is checked against the current list, since a printer may have gone since it was
    // chosen.
    const std::vector<std::string> names = PrinterNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
    return std::make_unique<QtPrinterDriver>(name, false, devmode);
  }
};

class PdfPrintSystem : public CPrintSystem {
 public:
  std::vector<std::string> PrinterNames() override { return {kPdfPrinterName}; }
  DEVMODEA Defaults(const std::string& /*name*/) override { return DEVMODEA{}; }
  bool SupportsPaper(const std::string& /*name*/, short paper) override {
    // A listed paper survives the trip to a page size and back. An unlisted one turns into A4 on
    // the way and returns as DMPAPER_A4, which differs from the number asked for, so the answer is
    // false.
    return PrintPaperOf(PrintPageSizeOf(paper)) == paper;
  }
  std::unique_ptr<CPrinterDriver> Open(const std::string& name, const DEVMODEA& devmode) override {
    if (name != kPdfPrinterName) return nullptr;
    return std::make_unique<QtPrinterDriver>(name, true, devmode);
  }
};

// The pointers are not owned: a system must stay alive until it is unregistered. Being a local
// static, the list exists by the time of the first registration, however early that comes.
std::vector<CPrintSystem*>& RegisteredPrintSystems() {
  static std::vector<CPrintSystem*> systems;
  return systems;
}

// Registered systems (newest first), CUPS, the PDF printer.
std::vector<CPrintSystem*> PrintSystemsInOrder() {
  static CupsPrintSystem cups;
  static PdfPrintSystem pdf;
  // Registering A and then B gives the order B, A, CUPS, PDF.
  std::vector<CPrintSystem*> systems(RegisteredPrintSystems().rbegin(), RegisteredPrintSystems().rend());
  systems.push_back(&cups);
  systems.push_back(&pdf);
  return systems;
}

// The first match wins, so a registered system takes precedence over a CUPS printer of the same
// name.
CPrintSystem* PrintSystemOf(const std::string& name) {
  for (CPrintSystem* system : PrintSystemsInOrder()) {
    const std::vector<std::string> names = system->PrinterNames();
    if (std::find(names.begin(), names.end(), name) != names.end()) return system;
  }
  return nullptr;
}

// ---- the printer context -----------------------------------------------------------------

struct PrinterContextLink : CDC::Impl::PrinterLink {
  // The context's Impl owns the link and the link owns the driver, so the driver lives as long as
  // the context.
  std::unique_ptr<CPrinterDriver> driver;
  bool inDoc = false;
  // True only while `inDoc` is true; the document functions below keep it so.
  bool inPage = false;
  // Taken once when the context is created, which lets Escape answer without an open document.
  PrinterMeasures measures;

  void OnStretchDIBits(const RECT& destination, int sourceWidth, int sourceHeight, int stretchMode) override {
    driver->OnStretchDIBits(destination, sourceWidth, sourceHeight, stretchMode);
  }
};

// Null for screen and memory contexts, and also for a printer context without such a link, like
// the one RunPrintJob makes. The document functions turn that null into an error.
PrinterContextLink* LinkOf(CDC& dc) {
  CDC::Impl& impl = dc.GetImpl();
  if (impl.kind != CDC::Impl::Kind::Printer) return nullptr;
  return dynamic_cast<PrinterContextLink*>(impl.printerLink.get());
}

// The default dialog works on its own QPrinter, loaded from the caller's settings. `printer` and
// `devmode` are written only after acceptance, so cancelling leaves both as they were.
PrinterSetupDialog& SetupDialogSlot() {
  static PrinterSetupDialog dialog = [](HWND /*owner*/, std::string& printer, DEVMODEA& devmode) {
    QPrinter qprinter(QPrinter::HighResolution);
    if (printer == kPdfPrinterName) {
      qprinter.setOutputFormat(QPrinter::PdfFormat);
    } else {
      qprinter.setPrinterName(QString::fromStdString(printer));
    }
    qprinter.setPageSize(QPageSize(PrintPageSizeOf(devmode.dmPaperSize)));
    qprinter.setPageOrientation(devmode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                             : QPageLayout::Portrait);
    qprinter.setCopyCount(std::max<int>(1, devmode.dmCopies));
    QPrintDialog printDialog(&qprinter);
    if (printDialog.exec() != QDialog::Accepted) return false;
    // PDF output chosen in the dialog is translated to the PDF printer's fixed name, by which
    // PrintSystemOf can find it again.
    printer = qprinter.outputFormat() == QPrinter::PdfFormat ? std::string(kPdfPrinterName)
                                                            : qprinter.printerName().toStdString();
    const short paper = PrintPaperOf(qprinter.pageLayout().pageSize().id());
    // A size without a paper number leaves the earlier paper in place.
    if (paper != 0) devmode.dmPaperSize = paper;
    devmode.dmOrientation =
        qprinter.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // The clamp also keeps the count within a short: 0 becomes 1 and 20000 becomes 9999.
    devmode.dmCopies = static_cast<short>(std::clamp(qprinter.copyCount(), 1, 9999));
    devmode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    return true;
  };
  return dialog;
}

}  // namespace

// ---- records -------------------------------------------------------------------------------

PrintHandle MakeDevModeBlock(const DEVMODEA& devmode) {
  auto block = std::make_unique<PrintBlock>(sizeof(DEVMODEA));
  WriteDevModeBlock(*block, devmode);
  return block;
}

bool ReadDevModeBlock(const PrintBlock* block, DEVMODEA* devmode) {
  // A block shorter than the record is refused before anything is written to `devmode`.
  if (block == nullptr || devmode == nullptr || block->size() < sizeof(DEVMODEA)) return false;
  std::memcpy(devmode, block->data(), sizeof(DEVMODEA));
  // The block's bytes may hold a name that fills the field, so the terminator is forced.
  devmode->dmDeviceName[CCHDEVICENAME - 1] = 0;
  return true;
}

void WriteDevModeBlock(PrintBlock& block, const DEVMODEA& devmode) {
  // The block only grows; bytes past the record in a larger block are kept.
  if (block.size() < sizeof(DEVMODEA)) block.resize(sizeof(DEVMODEA));
  std::memcpy(block.data(), &devmode, sizeof(DEVMODEA));
}

PrintHandle MakeDevNamesBlock(const std::string& deviceName) {
  // The zero fill also supplies byte 3, the high half of the name's offset, of which only the low
  // half is written below.
  auto block = std::make_unique<PrintBlock>(deviceName.size() + 9, BYTE{0});
  (*block)[2] = static_cast<BYTE>(kDevNamesHeaderBytes);
  std::memcpy(block->data() + kDevNamesHeaderBytes, deviceName.data(), deviceName.size());
  return block;
}

std::string DevNamesDeviceName(const PrintBlock* block) {
  if (block == nullptr || block->size() < kDevNamesHeaderBytes + 1) return {};
  // The offset is stored low byte first: bytes 0x10 and 0x01 give 0x0110, or 272.
  const std::size_t offset = static_cast<std::size_t>((*block)[2]) | (static_cast<std::size_t>((*block)[3]) << 8);
  // An offset that points into the header or past the end gives an empty name.
  if (offset < kDevNamesHeaderBytes || offset >= block->size()) return {};
  const char* start = reinterpret_cast<const char*>(block->data() + offset);
  const std::size_t room = block->size() - offset;
  // strnlen stops at the end of the block, so a name without a terminator is still bounded.
  return std::string(start, strnlen(start, room));
}

// ---- printers ------------------------------------------------------------------------------

void RegisterPrintSystem(CPrintSystem* system) {
  if (system != nullptr) RegisteredPrintSystems().push_back(system);
}

void UnregisterPrintSystem(CPrintSystem* system) {
  auto& systems = RegisteredPrintSystems();
  // Removes every entry for the system, even if it was registered more than once.
  systems.erase(std::remove(systems.begin(), systems.end(), system), systems.end());
}

std::vector<PRINTER_INFO_2A> EnumPrinters(DWORD /*flags*/) {
  std::vector<PRINTER_INFO_2A> printers;
  bool defaultSeen = false;
  for (CPrintSystem* system : PrintSystemsInOrder()) {
    const std::string systemDefault = system->DefaultPrinter();
    for (const std::string& name : system->PrinterNames()) {
      PRINTER_INFO_2A info;
      info.pPrinterName = name;
      // Each system may name a default of its own; only the first one met in order is marked, so
      // the list has at most one default.
      info.isDefault = !defaultSeen && name == systemDefault;
      defaultSeen = defaultSeen || info.isDefault;
      printers.push_back(std::move(info));
    }
  }
  return printers;
}

DEVMODEA PrinterDefaults(const std::string& name) {
  CPrintSystem* system = PrintSystemOf(name);
  // An unknown printer still gets a usable record with its name filled in.
  DEVMODEA devmode = system != nullptr ? system->Defaults(name) : DEVMODEA{};
  SetDevModeName(devmode, name);
  return devmode;
}

bool PrinterSupportsPaper(const std::string& name, short paper) {
  CPrintSystem* system = PrintSystemOf(name);
  return system != nullptr && system->SupportsPaper(name, paper);
}

PrinterSetupDialog SetPrinterSetupDialog(PrinterSetupDialog dialog) {
  // Returns the previous dialog so the caller can put it back later.
  return std::exchange(SetupDialogSlot(), std::move(dialog));
}

PdfFileChooser SetPdfFileChooser(PdfFileChooser chooser) { return std::exchange(PdfChooserSlot(), std::move(chooser)); }

// Handles two requests, and PD_RETURNDEFAULT wins when both flags are set. With neither flag the
// call fails and leaves the record alone.
BOOL PrintDlgA(PRINTDLGA& record) {
  if (record.Flags & PD_RETURNDEFAULT) {
    std::string name;
    CPrintSystem* owner = nullptr;
    for (CPrintSystem* system : PrintSystemsInOrder()) {
      name = system->DefaultPrinter();
      if (!name.empty()) {
        owner = system;
        break;
      }
    }
    // When no system names a default, the PDF printer stands in.
    if (owner == nullptr) {
      name = kPdfPrinterName;
      owner = PrintSystemOf(name);
    }
    if (owner == nullptr) return FALSE;
    DEVMODEA devmode = owner->Defaults(name);
    SetDevModeName(devmode, name);
    record.hDevMode = MakeDevModeBlock(devmode);
    record.hDevNames = MakeDevNamesBlock(name);
    return TRUE;
  }
  if (record.Flags & PD_PRINTSETUP) {
    DEVMODEA devmode;
    // Setup needs an existing DEVMODE block to start from, while a missing names block merely
    // gives an empty printer name. The record's blocks are replaced only after the dialog
    // succeeds.
    if (!ReadDevModeBlock(record.hDevMode.get(), &devmode)) return FALSE;
    std::string printer = DevNamesDeviceName(record.hDevNames.get());
    const PrinterSetupDialog& dialog = SetupDialogSlot();
    if (!dialog || !dialog(record.hwndOwner, printer, devmode)) return FALSE;
    SetDevModeName(devmode, printer);
    record.hDevMode = MakeDevModeBlock(devmode);
    record.hDevNames = MakeDevNamesBlock(printer);
    return TRUE;
  }
  return FALSE;
}

std::unique_ptr<CDC> CreatePrinterDC(const std::string& deviceName, const DEVMODEA* devmode) {
  CPrintSystem* system = PrintSystemOf(deviceName);
  if (system == nullptr) return nullptr;
  const DEVMODEA settings = devmode != nullptr ? *devmode : system->Defaults(deviceName);
  std::unique_ptr<CPrinterDriver> driver = system->Open(deviceName, settings);
  if (!driver) return nullptr;
  auto link = std::make_unique<PrinterContextLink>();
  // Measured before the driver moves into the link, because the local pointer is empty afterwards.
  link->measures = driver->Measures();
  link->driver = std::move(driver);
  auto impl = std::make_unique<CDC::Impl>();
  impl->kind = CDC::Impl::Kind::Printer;
  // The drawing area is the printable part, not the whole sheet. No painter is set yet; StartPage
  // supplies it.
  impl->printerPage = link->measures.printable.size();
  impl->printerDpi = link->measures.dpi;
  impl->bkMode = TRANSPARENT;
  impl->printerLink = std::move(link);
  return MakeDC(std::move(impl));
}

// ---- documents --------------------------------------------------------------------------

int StartDoc(CDC& dc, const DOCINFOA& info) {
  static int jobs = 0;
  PrinterContextLink* link = LinkOf(dc);
  // One document at a time per context. A refused or failed start uses up no job number, so the
  // first success returns 1 and the next 2.
  if (link == nullptr || link->inDoc) return SP_ERROR;
  if (!link->driver->StartDoc(info.lpszDocName)) return SP_ERROR;
  link->inDoc = true;
  return ++jobs;
}

int StartPage(CDC& dc) {
  PrinterContextLink* link = LinkOf(dc);
  if (link == nullptr || !link->inDoc || link->inPage) return SP_ERROR;
  QPainter* painter = link->driver->StartPage();
  if (painter == nullptr) return SP_ERROR;
  // From here until EndPage or AbortDoc the context draws through the driver's painter.
  dc.GetImpl().printer = painter;
  link->inPage = true;
  return 1;
}

int EndPage(CDC& dc) {
  PrinterContextLink* link = LinkOf(dc);
  if (link == nullptr || !link->inPage) return SP_ERROR;
  // The painter is taken away before the driver is asked, so even a failed EndPage leaves the
  // context out of the page.
  dc.GetImpl().printer = nullptr;
  link->inPage = false;
  return link->driver->EndPage() ? 1 : SP_ERROR;
}

int EndDoc(CDC& dc) {
  PrinterContextLink* link = LinkOf(dc);
  if (link == nullptr || !link->inDoc) return SP_ERROR;
  // A page still open is closed first, so the context lets go of the painter before the driver
  // ends it.
  if (link->inPage) EndPage(dc);
  link->inDoc = false;
  return link->driver->EndDoc() ? 1 : SP_ERROR;
}

int AbortDoc(CDC& dc) {
  PrinterContextLink* link = LinkOf(dc);
  if (link == nullptr || !link->inDoc) return SP_ERROR;
  // Cleared before the driver aborts, since that ends the painter the context was pointing to.
  dc.GetImpl().printer = nullptr;
  link->inPage = false;
  link->inDoc = false;
  link->driver->AbortDoc();
  return 1;
}

// Answers two queries in device pixels and returns 0 for other codes. At 600 dpi, a quarter-inch
// left margin gives a printing offset of x = 150.
int Escape(CDC& dc, int escape, POINT* out) {
  PrinterContextLink* link = LinkOf(dc);
  if (link == nullptr || out == nullptr) return 0;
  if (escape == GETPHYSPAGESIZE) {
    *out = POINT{link->measures.physical.width(), link->measures.physical.height()};
    return 1;
  }
  if (escape == GETPRINTINGOFFSET) {
    *out = POINT{link->measures.printable.x(), link->measures.printable.y()};
    return 1;
  }
  return 0;
}
