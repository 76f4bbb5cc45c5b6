// The page store's export: the save dialog and SavePageAs, SavePage of a
// stored page, the clipboard, the export settings. The writing itself is
// the exporter's (page_export.cpp); dialogs and the clipboard come from the
// desktop (desktop_port.h). The store's lock is not held while a dialog is
// up, so that the decoder's events go on meanwhile.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "libs/teletext/pages/page_store.h"

namespace {

// The format of a file name's extension: RTF 4, TXT 2, TTX 5, HTML 6,
// BMP 1, else 0.
int FormatOfExtension(const std::string& path) {
  // Only a dot after the last slash counts, so "my.dir/page" gives 0 rather than the format of
  // "dir/page".
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (extension == "RTF") return kExportRichTextScreen;
  if (extension == "TXT") return kExportText;
  if (extension == "TTX") return kExportRaw;
  if (extension == "HTML") return kExportHtml;
  if (extension == "BMP") return kExportBitmap;
  return 0;
}

}  // namespace

// Page 0 means the current page; other numbers are split as magazine and page, 0x123 into 1 and
// 0x23. The cells are copied while the locks are held, so the caller can go on without them. The
// record's data points into `cells`, which must therefore outlive the record and not be resized.
// The links are not copied, hence the null.
bool CTtxPageDB::CopyPageOut(int pageNumber, tTextpage& record, std::vector<BYTE>& cells) {
  std::lock_guard lock(m_mutex);
  const tTextpage* source = nullptr;
  bool locked = false;
  if (pageNumber == 0) {
    source = m_CurrentPage.data ? &m_CurrentPage : nullptr;
  } else if (GetSubpageCountOf(pageNumber) != 0 && LockChainsWaiting()) {
    locked = true;
    source = GetPage(pageNumber >> 8, pageNumber & 0xFF, 0);
  }
  if (source && source->data) {
    cells.assign(source->data, source->data + kTextpageDataBytes);
    record = *source;
    record.data = cells.data();
    record.cellLinks = nullptr;
  }
  if (locked) UnlockChains();
  return source && source->data;
}

// A null `page` stands for the current page. Either way the four forms are made from a private
// copy, with no store lock held while the desktop works. A page without cells gives
// kExportNothing; a missing desktop or a refused clipboard gives E_FAIL.
HRESULT CTtxPageDB::CopyToClipboard(HWND window, const tTextpage* page) {
  tTextpage record{};
  std::vector<BYTE> cells;
  if (page) {
    if (!page->data) return kExportNothing;
    record = *page;
    cells.assign(page->data, page->data + kTextpageDataBytes);
    record.data = cells.data();
    record.cellLinks = nullptr;
  } else if (!CopyPageOut(0, record, cells)) {
    return kExportNothing;
  }
  ITtxDesktop* desktop = GetTtxDesktop();
  if (!desktop) return E_FAIL;
  desktop->BeginWaitCursor();
  std::vector<STtxClip> forms;
  CopyText(&record, forms);
  CopyBitmap(&record, forms);
  CopyRtf(&record, forms);
  CopyHtml(&record, forms);
  const bool copied = desktop->SetClipboard(window, forms);
  desktop->EndWaitCursor();
  return copied ? S_OK : E_FAIL;
}

HRESULT CTtxPageDB::SavePageAs(const char* path, int format) {
  int lastFormat = 0;
  WORD language = 0;
  HWND window = nullptr;
  {
    std::lock_guard lock(m_mutex);
    lastFormat = m_nExportFormat;
    language = m_wLanguage;
    window = m_hExportWnd;
  }
  // Formats 1 to 6 are taken as given; 0 or anything else brings up the dialog even when a path
  // was passed, and the path then becomes its suggestion.
  const bool ask = format <= 0 || format > kExportHtml;
  std::string target = path ? path : "";
  if (ask || target.empty()) {
    ITtxDesktop* desktop = GetTtxDesktop();
    if (!desktop) return E_FAIL;
    const std::string filters = GetFilterString(DataFolder(), language);
    // The dialog opens on the last format used, at least 1, and hands its choice back through the
    // same variable.
    int index = ask ? std::max(lastFormat, 1) : format;
    std::string chosen;
    if (!desktop->AskSavePath(window, target, filters, index, chosen) || chosen.empty()) return E_FAIL;
    target = chosen;
    format = index;
    std::lock_guard lock(m_mutex);
    m_nExportFormat = index;
  }
  // Format 0 always leads through the dialog, so the extension decides only when the dialog itself
  // left the index at 0.
  if (format == 0) format = FormatOfExtension(target);
  // The page the display shows; without an answer the current page.
  std::vector<BYTE> cells(kTextpageDataBytes, 0);
  tTextpage record{};
  record.data = cells.data();
  // An answer counts only if the handler filled the buffer offered and left the pointer to it in
  // place. CTtxShownPage::Get passes this test, as it copies into a given buffer and puts its
  // pointer back.
  if (Notify(kPageEventExportPage, 0, 0, 0, &record, 0) != S_OK || record.data != cells.data()) {
    record = tTextpage{};
    if (!CopyPageOut(0, record, cells)) return E_FAIL;
  }
  record.cellLinks = nullptr;
  const HRESULT result = format == kExportBitmap ? SaveAsBitmap(&record, target.c_str(), window)
                                                 : CVTDisplayDLL::SavePage(target.c_str(), &record, format, window);
  return result == S_OK ? S_OK : E_FAIL;
}

// The third parameter is ignored. A null path gives S_FALSE, while a missing page or a failed
// write gives E_FAIL.
HRESULT CTtxPageDB::SavePage(const char* path, int pageNumber, int, int format) {
  if (!path) return S_FALSE;
  tTextpage record{};
  std::vector<BYTE> cells;
  if (!CopyPageOut(pageNumber, record, cells)) return E_FAIL;
  HWND window = nullptr;
  {
    std::lock_guard lock(m_mutex);
    window = m_hExportWnd;
  }
  const HRESULT result = format == kExportBitmap ? SaveAsBitmap(&record, path, window)
                                                 : CVTDisplayDLL::SavePage(path, &record, format, window);
  return result == S_OK ? S_OK : E_FAIL;
}

// The language is stored in both directions. When reading, the return value is the format number
// itself, such as 6 for HTML, and not a status.
HRESULT CTtxPageDB::ExportSettings(WORD language, int format, bool read) {
  std::lock_guard lock(m_mutex);
  m_wLanguage = language;
  if (read) return m_nExportFormat;
  m_nExportFormat = format;
  return S_OK;
}
