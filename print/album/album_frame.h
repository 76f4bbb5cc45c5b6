#pragma once
// The photo frame of album templates and album pages, with its text lines.
//
// Coordinates are integer pixels of the designed page. The frame rectangle
// is in page coordinates; the photo rectangle and the text-line rectangles
// are relative to the frame's top-left corner. A frame of a template has
// FieldNumber text lines; a frame of a page is a copy of one of them.
//
// The alignment word holds the resize flags shared with the thumbnail
// layouts (1 keep right, 2 keep top, 4 stretch x, 8 stretch y, 16 scale x,
// 32 scale y); the album model only stores, copies and writes it.
//
// Plain C++; UI thread.

#include <cstdint>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/win/types.h"

class CAlbumPhotoItem;

// The capacity of every list of the album model (grow-by 750).
constexpr int kAlbumListCapacity = 1000;
// The height of one text line when lines are stacked by a field choice.
constexpr int kFieldLineStep = 17;
// Edge style bits (the low byte is the index of the edge template).
constexpr std::int32_t kEdgeStyleNone = 0x100;
constexpr std::int32_t kEdgeStyleColor = 0x400;
constexpr std::int32_t kEdgeStyleSoft = 0x800;

// One text line of a frame.
struct CFrameTextLine {
  std::int32_t fieldId = 0;
  std::int32_t alignment = 0;
  RECT rect{};
};

// One shown field of a field choice (a thumbnail layout's lines): what the
// frames take from it when their lines are rebuilt.
struct AlbumFieldLine {
  std::int32_t fieldId = 0;
  std::int32_t alignment = 0;
};

// Scales a rectangle: axis 0 every edge, axis 1 horizontally (the width
// scaled from the scaled left edge), axis 2 vertically; each result
// truncated toward zero. Any other axis leaves the rectangle as it is.
RECT ScaleRectAxis(const RECT& rect, double factor, int axis);

// Moves a rectangle by `amount` in a direction (1 up, 2 left, 3 right,
// 4 down) keeping its size, within the bounds: up and left stop at 0,
// right at maxX - minX, down at maxY - minY. A negative amount or another
// direction changes nothing. True when an edge changed.
bool MoveRectClamped(RECT& rect, int direction, int amount, const RECT& bounds);

class CAlbumFrame {
 public:
  // An empty line list; every other field zero.
  CAlbumFrame();
  ~CAlbumFrame() = default;
  CAlbumFrame(const CAlbumFrame&) = delete;
  CAlbumFrame& operator=(const CAlbumFrame&) = delete;

  // Copies every field and every text line (new records); the photo item
  // becomes null.
  void CopyFrom(const CAlbumFrame& other);

  // The photo rectangle for an arrangement mode (0-5) and the height of the
  // text block; returns the frame's width.
  int SetImageArea(int mode, int textHeight);
  // Places the lines for a mode with line height `lineHeight`; returns the
  // number of lines.
  int LayoutTextLines(int mode, int lineHeight);
  // Scales the frame; the photo and line rectangles follow (see
  // ScaleRectAxis). Returns 1.
  int Scale(double factor, int axis);
  // Rebuilds the lines from a field choice: 17-pixel lines stacked from the
  // photo's bottom, the frame's bottom moved by the change of the text
  // block's height. Returns 1.
  int ApplyFieldLines(const std::vector<AlbumFieldLine>& fields);

  // A point relative to the frame: the lines from the last to the first
  // (photo 0, the line's index), then the photo (photo 1, index 0).
  bool HitTest(int x, int y, int* line, int* photo) const;
  RECT GetPhotoRectOnPage() const;
  // Moves the photo (photo set) or line `line` inside the frame. False for
  // a negative amount or a line index not below the line count.
  bool MoveItem(int direction, int amount, bool photo, int line);
  // A new frame rectangle; the lines stacked at its bottom 16 pixels each,
  // the photo above them (empty when they do not leave room).
  void SetRectWithLines(const RECT& rect);

  int GetLineCount() const { return lines.GetCount(); }
  CFrameTextLine* GetLine(int index) const {
    return index >= 0 && index < lines.GetCount() ? lines.GetAt(index) : nullptr;
  }
  void AppendLine(std::int32_t fieldId, std::int32_t alignment, const RECT& rect);
  void DeleteLines() { lines.RemoveAll(); }
  std::int64_t GetWidth() const { return static_cast<std::int64_t>(frameRect.right) - frameRect.left; }
  std::int64_t GetHeight() const { return static_cast<std::int64_t>(frameRect.bottom) - frameRect.top; }

  std::int32_t mediaId = 0;
  RECT frameRect{};
  RECT photoRect{};
  std::int32_t alignment = 0;
  std::int32_t reserved = 0;
  std::int32_t edgeStyle = 0;
  // 0xRRGGBB.
  std::int32_t edgeColor = 0;
  // A COLORREF: the colour of the text lines.
  std::int32_t lineColor = 0;
  COwnedPtrArray<CFrameTextLine> lines{kAlbumListCapacity, true};
  std::int32_t selected = 0;
  std::int32_t marked = 0;
  // The item that draws this frame on a page; not owned.
  CAlbumPhotoItem* photoItem = nullptr;
};
