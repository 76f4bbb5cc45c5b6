#pragma once
// What the page export asks of the desktop: the save dialog, the clipboard
// and the wait cursor. The teletext windows (libs/teletext/windows,
// ttx_desktop.h) install the implementation over the window layer; without
// one no dialog shows and nothing reaches the clipboard.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

// One form of a page on the clipboard.
enum class ETtxClipFormat {
  kText,      // 8-bit text (UTF-8), NUL-terminated
  kBitmap,    // the painted page: a 40-byte BITMAPINFOHEADER and 32-bit pixels, bottom-up
  kRichText,  // "Rich Text Format"
  kHtml,      // "HTML Format"
};

struct STtxClip {
  ETtxClipFormat format;
  std::vector<BYTE> bytes;
};

class ITtxDesktop {
 public:
  // The save dialog over `owner`: `name` proposed, the filter list as
  // "description|pattern|..." pairs, `filterIndex` (from 1) chosen first,
  // "txt" added to a name typed without an extension, a folder that must
  // exist, a question before an existing file is replaced. True with the
  // path and the filter chosen; false when cancelled.
  virtual bool AskSavePath(HWND owner, const std::string& name, const std::string& filters, int& filterIndex,
                           std::string& path) = 0;
  // Empties the clipboard and puts the forms on it, in the order given.
  // False when there is no clipboard.
  virtual bool SetClipboard(HWND owner, const std::vector<STtxClip>& forms) = 0;
  // The wait cursor while an export runs.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;

 protected:
  ~ITtxDesktop() = default;
};

// The desktop of the process (null: none). Any thread.
void SetTtxDesktop(ITtxDesktop* desktop);
ITtxDesktop* GetTtxDesktop();
