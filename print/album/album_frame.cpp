/*
 * Places a photo and its text lines inside an album frame and moves, scales and hit-tests them.
 * The frame's rectangle is in page coordinates, while moves, scaling and line layout treat the
 * photo and lines as relative to its upper left corner. Text line layout reads the photo
 * rectangle, so the image area has to be set first.
 */
#include "print/album/album_frame.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "print/album/album_geometry.h"

RECT ScaleRectAxis(const RECT& rect, double factor, int axis) {
  RECT result = rect;
  switch (axis) {
    case 0:
      result.left = Trunc32(rect.left * factor);
      result.top = Trunc32(rect.top * factor);
      result.right = Trunc32(rect.right * factor);
      result.bottom = Trunc32(rect.bottom * factor);
      break;
    case 1:
      result.left = Trunc32(rect.left * factor);
      // The size is scaled apart from the position and added to the already truncated left edge.
      // For left 3, right 8 and factor 1.5 that is 7.5 + 4, cut to 11, where scaling the right
      // edge alone gives 12.
      result.right = Trunc32(factor * (static_cast<double>(rect.right) - rect.left) + result.left);
      break;
    case 2:
      result.top = Trunc32(rect.top * factor);
      result.bottom = Trunc32(factor * (static_cast<double>(rect.bottom) - rect.top) + result.top);
      break;
    default:
      break;
  }
  return result;
}

// Directions 1 to 4 are up, left, right and down. The size is kept and the limits are 0 and the
// width or height of the bounds, so the rectangle must be relative to their corner. Returns true
// only if it changed; a negative amount or unknown direction changes nothing.
bool MoveRectClamped(RECT& rect, int direction, int amount, const RECT& bounds) {
  if (amount < 0) return false;
  const RECT old = rect;
  const std::int64_t width = static_cast<std::int64_t>(rect.right) - rect.left;
  const std::int64_t height = static_cast<std::int64_t>(rect.bottom) - rect.top;
  switch (direction) {
    case 1: {
      std::int64_t top = static_cast<std::int64_t>(rect.top) - amount;
      if (top < 1) top = 0;
      rect.top = Clamp32(top);
      rect.bottom = Clamp32(top + height);
      break;
    }
    case 2: {
      std::int64_t left = static_cast<std::int64_t>(rect.left) - amount;
      if (left < 1) left = 0;
      rect.left = Clamp32(left);
      rect.right = Clamp32(left + width);
      break;
    }
    case 3: {
      const std::int64_t limit = static_cast<std::int64_t>(bounds.right) - bounds.left;
      std::int64_t right = static_cast<std::int64_t>(rect.right) + amount;
      // The right edge stops at the limit and the left edge follows from the width: 70 to 90 moved
      // by 20 within 100 becomes 80 to 100.
      if (right > limit) right = limit;
      rect.right = Clamp32(right);
      rect.left = Clamp32(right - width);
      break;
    }
    case 4: {
      const std::int64_t limit = static_cast<std::int64_t>(bounds.bottom) - bounds.top;
      std::int64_t bottom = static_cast<std::int64_t>(rect.bottom) + amount;
      if (bottom > limit) bottom = limit;
      rect.bottom = Clamp32(bottom);
      rect.top = Clamp32(bottom - height);
      break;
    }
    default:
      return false;
  }
  return rect.left != old.left || rect.top != old.top || rect.right != old.right || rect.bottom != old.bottom;
}

CAlbumFrame::CAlbumFrame() = default;

void CAlbumFrame::CopyFrom(const CAlbumFrame& other) {
  mediaId = other.mediaId;
  frameRect = other.frameRect;
  photoRect = other.photoRect;
  alignment = other.alignment;
  reserved = other.reserved;
  edgeStyle = other.edgeStyle;
  edgeColor = other.edgeColor;
  lineColor = other.lineColor;
  selected = other.selected;
  marked = other.marked;
  // The photo item is not taken over: the target's pointer is cleared, even when a frame is copied
  // onto itself.
  photoItem = nullptr;
  // Must come before the lines are removed, or a self-copy would empty its own source.
  if (&other == this) return;
  lines.RemoveAll();
  for (int i = 0; i < other.GetLineCount(); ++i) {
    const CFrameTextLine* line = other.GetLine(i);
    if (line != nullptr) AppendLine(line->fieldId, line->alignment, line->rect);
  }
}

void CAlbumFrame::AppendLine(std::int32_t fieldId, std::int32_t lineAlignment, const RECT& rect) {
  auto line = std::make_unique<CFrameTextLine>();
  line->fieldId = fieldId;
  line->alignment = lineAlignment;
  line->rect = rect;
  lines.SetAtGrow(std::move(line), -1);
}

int CAlbumFrame::SetImageArea(int mode, int t) {
  photoRect = frameRect;
  const std::int64_t w = static_cast<std::int64_t>(frameRect.right) - frameRect.left;
  const std::int64_t h = static_cast<std::int64_t>(frameRect.bottom) - frameRect.top;
  std::int64_t x = 0, y = 0, width = w, height = h;
  switch (mode) {
    case 1:
    case 5:
      height = h - t;
      break;
    case 2:
      width = w / 2;
      break;
    case 3: {
      // The photo takes three quarters of the width at the right, leaving the left for text. A 400
      // x 300 frame gives x = 95, y = 10 and a photo of 300 x 280, with 5 columns free at the
      // right.
      const std::int64_t iw = (3 * w) >> 2;
      x = w - iw - 5;
      y = 10;
      width = iw;
      height = h - 20;
      break;
    }
    case 4:
      x = 10;
      y = 5;
      width = w - 20;
      height = (3 * h) >> 2;
      break;
    default:
      break;
  }
  // An area of 5 or less in either direction is not used, and the rectangle set at the top stays.
  if (width > 5 && height > 5) photoRect = RECT{Clamp32(x), Clamp32(y), Clamp32(x + width), Clamp32(y + height)};
  return Clamp32(w);
}

int CAlbumFrame::LayoutTextLines(int mode, int L) {
  const int count = GetLineCount();
  const std::int64_t w = static_cast<std::int64_t>(frameRect.right) - frameRect.left;
  const std::int64_t h = static_cast<std::int64_t>(frameRect.bottom) - frameRect.top;
  std::int64_t left = 0, right = 0, top = 0, dx = 0, dy = 0;
  switch (mode) {
    case 1:
      left = photoRect.left, right = photoRect.right, top = h - L - 1, dy = -L;
      break;
    case 5:
      left = photoRect.left, right = photoRect.right, top = h - L - 1, dx = 3 * w / 5 + 8, dy = -L;
      break;
    case 2:
      // The text column fills the space to the right of the photo and runs down from the photo's
      // top; mode 3 does the same on the left.
      left = static_cast<std::int64_t>(photoRect.right) + 1, right = w - 1, top = photoRect.top, dy = L;
      break;
    case 3:
      left = 1, right = static_cast<std::int64_t>(photoRect.left) - 1, top = photoRect.top, dy = L;
      break;
    case 4:
      left = photoRect.left, right = photoRect.right, top = 1, dy = L;
      break;
    default:
      // Mode 0 (and modes without an arrangement) leave the lines alone.
      return count;
  }
  for (int i = 0; i < count; ++i) {
    CFrameTextLine* line = GetLine(i);
    line->rect = RECT{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(top + L)};
    left += dx;
    right += dx;
    top += dy;
  }
  return count;
}

int CAlbumFrame::Scale(double factor, int axis) {
  // The old corner is saved before the frame is scaled, because the photo and lines are still
  // relative to it.
  const LONG oldX = frameRect.left, oldY = frameRect.top;
  frameRect = ScaleRectAxis(frameRect, factor, axis);
  const LONG newX = frameRect.left, newY = frameRect.top;
  // The photo is shifted to page coordinates, scaled there and made relative to the new corner.
  // With the frame at 100, the photo at 10 and factor 2, 110 becomes 220, less 200 is 20.
  photoRect = OffsetSaturated(ScaleRectAxis(OffsetSaturated(photoRect, oldX, oldY), factor, axis), -newX, -newY);
  for (int i = 0; i < GetLineCount(); ++i) {
    CFrameTextLine* line = GetLine(i);
    line->rect = OffsetSaturated(ScaleRectAxis(OffsetSaturated(line->rect, oldX, oldY), factor, axis), -newX, -newY);
  }
  return 1;
}

int CAlbumFrame::ApplyFieldLines(const std::vector<AlbumFieldLine>& fields) {
  std::int64_t old = 0;
  for (int i = 0; i < GetLineCount(); ++i) {
    // The old lines' heights are summed before they are removed, as the frame's new height depends
    // on them.
    old += static_cast<std::int64_t>(GetLine(i)->rect.bottom) - GetLine(i)->rect.top;
  }
  lines.RemoveAll();
  const LONG width = Clamp32(static_cast<std::int64_t>(frameRect.right) - frameRect.left);
  std::int64_t y = photoRect.bottom;
  for (const AlbumFieldLine& field : fields) {
    AppendLine(field.fieldId, field.alignment, RECT{0, Clamp32(y), width, Clamp32(y + kFieldLineStep)});
    y += kFieldLineStep;
  }
  // The frame grows or shrinks by the new lines' total height less the old one; an empty field
  // list just takes the old height away.
  frameRect.bottom = Clamp32(frameRect.bottom + (y - photoRect.bottom) - old);
  return 1;
}

bool CAlbumFrame::HitTest(int x, int y, int* line, int* photo) const {
  for (int i = GetLineCount() - 1; i >= 0; --i) {
    if (GetLine(i)->rect.Contains(POINT{x, y})) {
      if (line != nullptr) *line = i;
      if (photo != nullptr) *photo = 0;
      return true;
    }
  }
  if (photoRect.Contains(POINT{x, y})) {
    if (line != nullptr) *line = 0;
    if (photo != nullptr) *photo = 1;
    return true;
  }
  return false;
}

RECT CAlbumFrame::GetPhotoRectOnPage() const { return OffsetSaturated(photoRect, frameRect.left, frameRect.top); }

bool CAlbumFrame::MoveItem(int direction, int amount, bool photo, int line) {
  if (amount < 0) return false;
  // For the photo the line index is ignored. The frame serves as bounds by its size alone.
  if (photo) return MoveRectClamped(photoRect, direction, amount, frameRect);
  CFrameTextLine* target = GetLine(line);
  if (target == nullptr) return false;
  return MoveRectClamped(target->rect, direction, amount, frameRect);
}

void CAlbumFrame::SetRectWithLines(const RECT& rect) {
  const int n = GetLineCount();
  const LONG w = Clamp32(static_cast<std::int64_t>(rect.right) - rect.left);
  const std::int64_t h = static_cast<std::int64_t>(rect.bottom) - rect.top;
  const std::int64_t block = 16LL * n;
  // Each line gets 16 rows at the bottom and the photo the rest: h = 200 with 3 lines puts them at
  // rows 152, 168 and 184 and the photo above 152.
  if (block < h) {
    const std::int64_t base = h - block;
    for (int i = 0; i < n; ++i) GetLine(i)->rect = RECT{0, Clamp32(base + 16 * i), w, Clamp32(base + 16 * i + 16)};
    photoRect = RECT{0, 0, w, Clamp32(base)};
  } else {
    // When the lines need the whole height or more, they start at the top, may run past the bottom
    // edge, and the photo gets an empty rectangle.
    for (int i = 0; i < n; ++i) GetLine(i)->rect = RECT{0, 16 * i, w, 16 * i + 16};
    photoRect = RECT{};
  }
  frameRect = rect;
}
