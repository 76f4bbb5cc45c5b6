#pragma once
// The clipboard as OLE data objects: a data source holds data by clipboard
// format and is put on the clipboard; a data object attached to the
// clipboard asks which formats it offers and reads them.
//
// CF_TEXT is the program's 8-bit text (UTF-8), carried on the Qt clipboard
// as text/plain; the bytes end at the first NUL.
//
// UI thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

using CLIPFORMAT = WORD;
constexpr CLIPFORMAT CF_TEXT = 1;

// Registers a clipboard format by name and returns its number, 0xC000 to
// 0xFFFF: the same number for the same name (compared without regard to
// ASCII case) on every call; 0 for a null or empty name. The number is
// worked out from the name, so other processes of the program get the same
// number for it; should two names of one process meet on one number, the
// later one takes the next free number. Any thread.
UINT RegisterClipboardFormat(const char* name);

class COleDataSource {
 public:
  // Holds the bytes for the format (replacing what it held for it).
  void CacheGlobalData(CLIPFORMAT format, std::vector<BYTE> data);
  // Puts the source on the clipboard; the clipboard owns it from now on.
  static void SetClipboard(std::unique_ptr<COleDataSource> source);

  const std::map<CLIPFORMAT, std::vector<BYTE>>& GetData() const { return m_data; }

 private:
  std::map<CLIPFORMAT, std::vector<BYTE>> m_data;
};

class COleDataObject {
 public:
  // Attaches to the clipboard; FALSE without a clipboard.
  BOOL AttachClipboard();
  BOOL IsDataAvailable(CLIPFORMAT format) const;
  // The bytes of the format; empty when it is not offered.
  std::vector<BYTE> GetGlobalData(CLIPFORMAT format) const;

 private:
  bool m_attached = false;
};
