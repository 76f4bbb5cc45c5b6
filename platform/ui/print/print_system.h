#pragma once
// The print system: the installed printers, the print dialog's records
// (DEVMODE, DEVNAMES), printer contexts and their documents.
//
// Printers come from the registered print systems (tests register a
// capture printer, printer_driver_qt.h), then from CUPS in Qt Print
// Support's order, then the file printer "Print to PDF", which is always
// there: 600 dpi, A4 unless the DEVMODE asks for another paper, Qt's
// 10-point margins; its StartDoc asks for the file with the save dialog
// (cancelled: StartDoc fails) and every page is written once whatever the
// copies.
//
// DEVMODEA is this layer's own record (device name, dmFields, orientation,
// paper, copies). DEVNAMES is byte-exact: four 16-bit words (driver,
// device and output offsets, default flag), the device name at offset 8,
// name length + 9 bytes in all. Handles are byte blocks owned by whoever
// holds them.
//
// A printer context (CreatePrinterDC) answers HORZRES and VERTRES (the
// printable area), LOGPIXELSX and LOGPIXELSY, and the escapes
// GETPHYSPAGESIZE and GETPRINTINGOFFSET; it draws only between StartPage
// and EndPage, (0, 0) being the printable area's top left. Pictures are
// stretched onto the page without smoothing unless the stretch mode is
// HALFTONE.
//
// UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"

class CDC;

// The file printer's name.
inline constexpr char kPdfPrinterName[] = "Print to PDF";

constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_LEGAL = 5;
constexpr short DMPAPER_A3 = 8;
constexpr short DMPAPER_A4 = 9;
constexpr short DMPAPER_A5 = 11;
constexpr short DMPAPER_B5 = 13;

constexpr int GETPHYSPAGESIZE = 12;
constexpr int GETPRINTINGOFFSET = 13;
constexpr int SP_ERROR = -1;

constexpr std::size_t CCHDEVICENAME = 32;

struct DEVMODEA {
  char dmDeviceName[CCHDEVICENAME] = {};
  DWORD dmFields = 0;
  short dmOrientation = DMORIENT_PORTRAIT;
  short dmPaperSize = DMPAPER_A4;
  short dmCopies = 1;
};

// The header of a DEVNAMES block.
struct DEVNAMES {
  WORD wDriverOffset = 0;
  WORD wDeviceOffset = 0;
  WORD wOutputOffset = 0;
  WORD wDefault = 0;
};
constexpr std::size_t kDevNamesHeaderBytes = 8;

// A block of bytes a handle stands for.
using PrintBlock = std::vector<BYTE>;
using PrintHandle = std::unique_ptr<PrintBlock>;

PrintHandle MakeDevModeBlock(const DEVMODEA& devmode);
// The record of a block (false for a block too short for it).
bool ReadDevModeBlock(const PrintBlock* block, DEVMODEA* devmode);
void WriteDevModeBlock(PrintBlock& block, const DEVMODEA& devmode);
// Name length + 9 bytes: header (device offset 8, the rest 0), the name,
// its terminating zero.
PrintHandle MakeDevNamesBlock(const std::string& deviceName);
// The name at the block's device offset ("" for a damaged block).
std::string DevNamesDeviceName(const PrintBlock* block);

struct PRINTER_INFO_2A {
  std::string pPrinterName;
  bool isDefault = false;
};

constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;

// Every printer, in the order above.
std::vector<PRINTER_INFO_2A> EnumPrinters(DWORD flags);

// The named printer's own DEVMODE (its default paper, portrait, one copy;
// the name written in), and whether it takes the paper; a printer that does
// not exist gives the plain record and takes nothing.
DEVMODEA PrinterDefaults(const std::string& name);
bool PrinterSupportsPaper(const std::string& name, short paper);

struct PRINTDLGA {
  DWORD lStructSize = 66;
  HWND hwndOwner = nullptr;
  PrintHandle hDevMode;
  PrintHandle hDevNames;
  DWORD Flags = 0;
};

// PD_RETURNDEFAULT: the default printer's DEVMODE and DEVNAMES, no dialog
// (a registered print system's default first, then CUPS's, else the PDF
// printer). PD_PRINTSETUP: the setup dialog over the record's printer and
// DEVMODE; when confirmed both handles are replaced. FALSE when cancelled
// or nothing could be made.
BOOL PrintDlgA(PRINTDLGA& record);

// The setup dialog PD_PRINTSETUP shows: it may change the printer's name
// and the DEVMODE; true when confirmed. The default shows Qt's print
// dialog; tests install their own. Returns the previous one.
using PrinterSetupDialog = std::function<bool(HWND owner, std::string& printer, DEVMODEA& devmode)>;
PrinterSetupDialog SetPrinterSetupDialog(PrinterSetupDialog dialog);

// The PDF printer's choice of file at StartDoc: the default shows the save
// dialog (*.pdf); false when cancelled. Returns the previous one.
using PdfFileChooser = std::function<bool(const std::string& documentName, std::string& path)>;
PdfFileChooser SetPdfFileChooser(PdfFileChooser chooser);

// A context of the named printer (exact name) set up from the DEVMODE
// (null: the printer's defaults); null when there is no such printer.
std::unique_ptr<CDC> CreatePrinterDC(const std::string& deviceName, const DEVMODEA* devmode);

struct DOCINFOA {
  int cbSize = 20;
  std::string lpszDocName;
};

// Printer contexts only; the others answer SP_ERROR (Escape 0). StartDoc
// answers a job number above 0; StartPage, EndPage and EndDoc above 0 on
// success. EndDoc after a failed StartDoc fails.
int StartDoc(CDC& dc, const DOCINFOA& info);
int StartPage(CDC& dc);
int EndPage(CDC& dc);
int EndDoc(CDC& dc);
int AbortDoc(CDC& dc);
// GETPHYSPAGESIZE, GETPRINTINGOFFSET: the point into `out`, answer 1; 0
// for another escape or context.
int Escape(CDC& dc, int escape, POINT* out);
