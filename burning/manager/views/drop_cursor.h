#pragma once
// The drop cursors of the burn views: resource 194 over a place that takes
// no drop (a file row, a selected row, the tree's root) and 195 over a
// folder that takes it. Both are pictures of the skin folder
// ("DropRefused.pn" and "DropAllowed.pn", hot spot (1, 1)); a skin without
// them leaves the arrow.
//
// CDropCursor shows one of them over every window for as long as a drag
// runs inside the burn views: the first Show puts it over the program's
// cursors, the next ones change it, End (or the destructor) takes it away.
//
// UI thread only.

#include <string>

class QCursor;
class QImage;

inline constexpr int kDropRefusedCursor = 194;
inline constexpr int kDropAllowedCursor = 195;

// The picture of cursor 194 or 195 from the skin folder (`skinFolder`
// empty: the program's); a null image when missing or for another id.
QImage LoadDropCursorImage(int resource, const std::string& skinFolder = {});

class CDropCursor {
 public:
  CDropCursor() = default;
  ~CDropCursor();
  CDropCursor(const CDropCursor&) = delete;
  CDropCursor& operator=(const CDropCursor&) = delete;

  void Show(int resource);
  void End();
  // The cursor shown (0: none).
  int GetShown() const { return m_shown; }

 private:
  int m_shown = 0;
};
