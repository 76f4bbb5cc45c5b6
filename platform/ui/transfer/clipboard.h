#pragma once
// The clipboard and drag and drop as OLE data objects: a data source holds
// data by clipboard format and is put on the clipboard or dragged
// (DoDragDrop); a data object attached to the clipboard, or handed to a
// drop target with a drag's data, asks which formats are offered and reads
// them.
//
// CF_TEXT is the program's 8-bit text (UTF-8), carried as text/plain; the
// bytes end at the first NUL. CF_BITMAP carries a picture as a packed
// device-independent bitmap (a 40-byte BITMAPINFOHEADER and its pixels:
// 24 or 32 bits, BI_RGB, either row order), offered to other programs as
// an image; an image read back comes as 32 bits, bottom-up. The clipboard
// and a drag also carry CF_HDROP (a DROPFILES block, drop_files.h) as
// text/uri-list and every registered format as a MIME type of its name,
// with or without bytes; "Rich Text Format" and "HTML Format" also as
// text/rtf and text/html, which other programs read.
//
// UI thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

using CLIPFORMAT = WORD;
constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_BITMAP = 2;
constexpr CLIPFORMAT CF_HDROP = 15;

class COleDropSource;

// Registers a clipboard format by name and returns its number, 0xC000 to
// 0xFFFF: the same number for the same name (compared without regard to
// ASCII case) on every call; 0 for a null or empty name. The number is
// worked out from the name, so other processes of the program get the same
// number for it; should two names of one process meet on one number, the
// later one takes the next free number. Any thread.
UINT RegisterClipboardFormat(const char* name);
// The name a registered format was registered with (lower case); empty for
// any other number.
std::string GetClipboardFormatName(UINT format);

class COleDataSource {
 public:
  // Holds the bytes for the format (replacing what it held for it).
  void CacheGlobalData(CLIPFORMAT format, std::vector<BYTE> data);
  // Puts the source on the clipboard; the clipboard owns it from now on.
  static void SetClipboard(std::unique_ptr<COleDataSource> source);

  // Drags the data: the drop source first waits for the pointer to leave
  // the start rectangle (null: an empty rectangle at the cursor; a
  // rectangle of zeros: no wait) with the window that holds the mouse
  // capture (else the focus window); then the drag runs until it is
  // dropped or cancelled. The effect of the drop (DROPEFFECT_NONE when it
  // was not dropped, the target refused it, or the wait ended without a
  // drag). Without a drag driver (drag_drop_driver.h) the drag runs over
  // Qt's drag and drop from that window's widget.
  DWORD DoDragDrop(DWORD allowedEffects, const RECT* startRect = nullptr, COleDropSource* dropSource = nullptr);

  const std::map<CLIPFORMAT, std::vector<BYTE>>& GetData() const { return m_data; }

  // The picture that follows the pointer during DoDragDrop: width x height
  // pixels 0xAARRGGBB row by row, the pointer at hotSpot inside it. Pixel
  // counts that do not match the size are refused (false).
  bool SetDragPicture(int width, int height, std::vector<DWORD> pixels, POINT hotSpot);
  bool HasDragPicture() const { return !m_picture.empty(); }

 private:
  std::map<CLIPFORMAT, std::vector<BYTE>> m_data;
  std::vector<DWORD> m_picture;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  POINT m_hotSpot{};
};

class COleDataObject {
 public:
  // Attaches to the clipboard; FALSE without a clipboard.
  BOOL AttachClipboard();
  // Attaches to a set of data by format (a drag's data).
  void Attach(std::map<CLIPFORMAT, std::vector<BYTE>> data);
  // The formats offered, in number order.
  std::vector<CLIPFORMAT> GetFormats() const;
  BOOL IsDataAvailable(CLIPFORMAT format) const;
  // The bytes of the format; empty when it is not offered.
  std::vector<BYTE> GetGlobalData(CLIPFORMAT format) const;

 private:
  bool m_attached = false;
  // Set when attached to a drag's data.
  std::shared_ptr<const std::map<CLIPFORMAT, std::vector<BYTE>>> m_data;
};
