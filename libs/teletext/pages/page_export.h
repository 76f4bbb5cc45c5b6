#pragma once
// Page export, `CVTDisplayDLL` (a base of the page store): one teletext
// page written to a file as a Windows bitmap (the painted page), plain
// text, Rich Text (paper or screen colours), raw cells or HTML, or through
// export filter plug-ins; and the page's forms for the clipboard.
//
// Formats (the save dialog's filter index and SavePage's format):
//   1 "Bitmap (*.bmp)" bmp, 2 "Text Dokument (*.txt)" txt,
//   3 "Rich Text Dokument (*.rtf)" rtf (paper colours),
//   4 "Rich Text invertiert (*.rtf)" rtf (screen colours),
//   5 "Rohdaten (*.ttx)" ttx (960 cells & 0x7F), 6 "Html Dokument (*.html)"
//   html; 7 and up the plug-ins' formats in the order found (plug-in format
//   number = format - 6).
//
// Export filter plug-ins are shared objects named "Ttx_*.flt" in the
// teletext data folder (none ships). A plug-in exports three C functions:
//   const char* Flt_QueryFormatNames(WORD language);
//       "description|pattern|" pairs, one per format;
//   WORD Flt_QueryFormatType(int index);
//       the type of its formats; only 32 (text) is exported;
//   BOOL Flt_ConvertText(const BYTE* cells, int length, BYTE* output,
//                        int* size, const char* title, int format);
//       the 960 converted cells of rows 0-23 into `output` (none: only the
//       size is wanted), `*size` the buffer's size in and the result's
//       out, `format` from 1 for the plug-in's first; TRUE on success.
// A file lacking one of them is left out.
//
// Threads: one export at a time (a lock of its own).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/pages/desktop_port.h"
#include "libs/teletext/pages/page_painter.h"

constexpr int kExportBitmap = 1;
constexpr int kExportText = 2;
constexpr int kExportRichText = 3;
constexpr int kExportRichTextScreen = 4;
constexpr int kExportRaw = 5;
constexpr int kExportHtml = 6;
constexpr int kExportFirstPlugin = 7;

// The built-in part of the filter list.
constexpr char kExportFilterString[] =
    "Bitmap (*.bmp)|*.bmp|Text Dokument (*.txt)|*.txt|Rich Text Dokument (*.rtf)|*.rtf|Rich Text invertiert "
    "(*.rtf)|*.rtf|Rohdaten (*.ttx)|*.ttx|Html Dokument (*.html)|*.html|";

// SavePage's results besides 0.
constexpr HRESULT kExportNothing = 1;       // no path, no page, a format not written
constexpr HRESULT kExportBadPath = 2;       // the path cannot be made
constexpr HRESULT kExportCannotWrite = 3;   // the file cannot be opened or written

class CVTDisplayDLL {
 public:
  static constexpr int kMaxFilters = 50;
  static constexpr std::size_t kNamesBytes = 2048;

  CVTDisplayDLL();
  virtual ~CVTDisplayDLL();
  CVTDisplayDLL(const CVTDisplayDLL&) = delete;
  CVTDisplayDLL& operator=(const CVTDisplayDLL&) = delete;

  // The built-in filter list followed by the names of the plug-ins found in
  // `folder` (always asked in language 1031; `language` is not used).
  virtual std::string GetFilterString(const std::string& folder, WORD language);
  // Writes the page to `path` in `format`: 0; 1 without a path, a page or
  // cells, or when the format is not written (a plug-in missing, not of
  // type 32 or failing); 2 when the path cannot be made; 3 when the file
  // cannot be opened or written (no file is left). The output file is the
  // path up to the last dot of its last name (a dot added when it has
  // none) and the format's extension; the document title is the last name
  // (after the last "/" or "\") without its last dot and what follows, at
  // most 63 characters. The plug-ins are released after every call (Done):
  // a further plug-in export needs GetFilterString first.
  virtual HRESULT SavePage(const char* path, const tTextpage* page, int format, HWND window);
  // The bitmap export: the page painted (screen colours, without flash)
  // and written as format 1.
  virtual HRESULT SaveAsBitmap(const tTextpage* page, const char* path, HWND window);
  // Releases the loaded plug-in, the plug-in records and their names.
  virtual void Done();
  // The type of a plug-in format number (from 1); 0 before an enumeration
  // or for a number no plug-in has.
  virtual WORD GetFormatType(int formatNumber);
  // The plug-in records of `folder` anew (at most 50); the names in a
  // 2,048-byte list.
  virtual void EnumFilters(const std::string& folder, WORD language);

  // The page's forms for the clipboard, added to `forms`: 0, 1 without a
  // page or cells.
  virtual HRESULT CopyText(const tTextpage* page, std::vector<STtxClip>& forms);
  virtual HRESULT CopyBitmap(const tTextpage* page, std::vector<STtxClip>& forms);
  virtual HRESULT CopyRtf(const tTextpage* page, std::vector<STtxClip>& forms);
  virtual HRESULT CopyHtml(const tTextpage* page, std::vector<STtxClip>& forms);

  // The file's bytes of a format 1-6 for a page with cells (empty for
  // another format); the title goes into HTML.
  static std::vector<BYTE> ExportBytes(const tTextpage& page, int format, const std::string& title);
  // The output path and title of a path and a format's extension (see
  // SavePage); false when the path is too long.
  static bool MakeOutputPath(const std::string& path, const std::string& extension, std::string& output,
                             std::string& title);

 private:
  struct SFilter {
    std::string fileName;  // within the folder
    int formats = 0;       // "|"-separated pairs in its names, rounded up
    WORD type = 0;
    std::vector<std::string> extensions;  // of its formats, in order
  };
  struct SLoaded;

  // Loads a plug-in with its three entry points (the previous one is
  // released); false when it does not load or lacks one.
  bool LoadFilter(const std::string& path);
  void UnloadFilter();
  void FreeFilterRecords();
  // The record of a plug-in format number and the number within it.
  const SFilter* FindFilter(int formatNumber, int* numberInFilter, int* index) const;
  HRESULT ConvertWithFilter(const BYTE* cells, int length, std::vector<BYTE>& output, const std::string& title,
                            int formatNumber);
  std::string ExtensionOf(int format) const;

  std::recursive_mutex m_mutex;
  std::string m_folder;
  std::string m_names;
  std::vector<SFilter> m_filters;
  bool m_enumerated = false;
  int m_loadedIndex = -1;
  std::unique_ptr<SLoaded> m_loaded;
};
