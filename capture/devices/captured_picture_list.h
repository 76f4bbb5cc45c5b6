#pragma once
// CCapturedPictureList: the pictures a web camera window knows, in list
// order, with their selection. Each entry (CCapturedPicture) holds the
// picture's path ("Unknown" for a picture still on its way from the
// camera), an optional 80 x 60 thumbnail, its selected flag and the cell it
// was last laid out in.
//
// The selection is kept as flags plus a span (start, length) that holds
// every selected entry: setting a flag grows the span to the index,
// clearing one never shrinks it, and a negative index clears every flag in
// the span and empties it. Removing the selection walks the span from its
// end down, so the indexes still to visit do not move.
//
// The list takes copies: adding an entry copies its path and thumbnail,
// SetAt copies both into the existing entry.
//
// Plain C++, one thread.

#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/types.h"

class CBaseImage;
class CImageBuffer;

// The longest path an entry keeps (bytes, without the end).
inline constexpr std::size_t kCapturedPathMax = 259;

struct CCapturedPicture {
  CCapturedPicture();
  ~CCapturedPicture();
  CCapturedPicture(const CCapturedPicture& other);
  CCapturedPicture& operator=(const CCapturedPicture& other);

  // The thumbnail (none for a placeholder or a file that could not be read).
  std::unique_ptr<CImageBuffer> thumbnail;
  std::string path;
  int selected = 0;
  // Left, top, right, bottom of the entry's cell in the view.
  RECT cell{};
};

class CCapturedPictureList {
 public:
  CCapturedPictureList();
  ~CCapturedPictureList();
  CCapturedPictureList(const CCapturedPictureList&) = delete;
  CCapturedPictureList& operator=(const CCapturedPictureList&) = delete;

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // The entry at index; null when out of range.
  CCapturedPicture* GetAt(int index);
  const CCapturedPicture* GetAt(int index) const;
  // Appends a copy of the entry.
  void Add(const CCapturedPicture& entry);
  // Copies the path (cut to kCapturedPathMax bytes) and the thumbnail (null:
  // none) into the entry; false for an index out of range.
  bool SetAt(int index, std::string_view path, CBaseImage* thumbnail);
  bool RemoveAt(int index);

  bool IsSelected(int index) const;
  void SetSelected(int index, bool selected);
  void SelectAll();
  // Removes every selected entry of the span, last first; the span becomes
  // (start - 1, 1) when its start was above 0, else empty with start -1.
  void RemoveSelected();
  // Stores the cell at (x, y) of size w x h as (x + 1, y + 1, x + w - 2,
  // y + h - 2), one pixel in from each edge.
  void SetCellRect(int index, int x, int y, int w, int h);

  int GetSpanStart() const { return m_spanStart; }
  int GetSpanLength() const { return m_spanLength; }
  // Entries with the selected flag set.
  int CountSelected() const;

 private:
  std::list<std::unique_ptr<CCapturedPicture>>::iterator At(int index);

  int m_spanStart = 0;
  int m_spanLength = 0;
  std::list<std::unique_ptr<CCapturedPicture>> m_entries;
};
