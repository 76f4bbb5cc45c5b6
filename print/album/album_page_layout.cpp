/*
 * Holds one editable album page: frames filled from a template, free texts, a caption and
 * pictures, in page coordinates. AddFrame takes the next unused template position, so frames are
 * built in order up to the template's MediaNumber. Editing works on flags: callers set `selected`
 * on frames or texts, and the move, align, mark and remove methods then act on those items.
 * Scaling changes the stored rectangles and the page size themselves, so later edits work in the
 * scaled coordinates.
 */
#include "print/album/album_page_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "print/album/album_geometry.h"

namespace {

int TruncSize(int size, double factor) {
  const double value = std::trunc(size * factor);
  // The negated test also catches NaN, which would make the cast undefined. No lower bound is
  // needed because Scale rejects negative factors and sizes that are not positive.
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(value);
}

}  // namespace

// Frames are not taken over here; AddFrame creates them later from the same template, which is
// kept by pointer.
CAlbumPageLayout::CAlbumPageLayout(const CAlbumTemplate* albumTemplate) : m_template(albumTemplate) {
  if (albumTemplate == nullptr) return;
  m_pageWidth = albumTemplate->Width;
  m_pageHeight = albumTemplate->Height;
  m_background = albumTemplate->Background;
  for (int i = 0; i < albumTemplate->pictures.GetCount(); ++i) {
    auto picture = std::make_unique<CAlbumPicture>();
    // A null template entry still yields a blank picture, so picture indexes match the template's.
    if (const CAlbumPicture* source = albumTemplate->pictures.GetAt(i)) *picture = *source;
    pictures.SetAtGrow(std::move(picture), -1);
  }
}

CAlbumPageLayout::CAlbumPageLayout(const CAlbumPageLayout& other)
    : m_template(other.m_template),
      m_pageWidth(other.m_pageWidth),
      m_pageHeight(other.m_pageHeight),
      m_explicitFrames(other.m_explicitFrames) {
  // Without a template that holds media, the copy keeps only the page size and the explicit-frames
  // flag.
  if (m_template == nullptr || m_template->MediaNumber <= 0) return;
  m_background = other.m_background;
  for (int i = 0; i < other.GetFrameCount(); ++i) {
    auto frame = std::unique_ptr<CAlbumFrame>(new (std::nothrow) CAlbumFrame());
    if (!frame) {
      // A partial frame list is never kept: the copy ends with no frames, texts or caption. A
      // failed text below drops just the texts, and the caption is still copied.
      frames.RemoveAll();
      return;
    }
    frame->CopyFrom(*other.GetFrame(i));
    frames.SetAtGrow(std::move(frame), -1);
  }
  for (int i = 0; i < other.GetTextCount(); ++i) {
    auto text = std::unique_ptr<CAlbumText>(new (std::nothrow) CAlbumText());
    if (!text) {
      texts.RemoveAll();
      break;
    }
    text->CopyFrom(*other.GetText(i));
    texts.SetAtGrow(std::move(text), -1);
  }
  if (other.m_caption) {
    m_caption = std::make_unique<CAlbumText>();
    m_caption->CopyFrom(*other.m_caption);
  }
}

CAlbumPageLayout::~CAlbumPageLayout() {
  m_caption.reset();
  pictures.Destroy();
  texts.Destroy();
  frames.Destroy();
}

int CAlbumPageLayout::AddFrame(std::int32_t mediaId, const RECT* frameRect, const RECT* photoRect,
                               std::int32_t align) {
  if (m_template == nullptr || GetFrameCount() >= m_template->MediaNumber) return -1;
  auto frame = std::make_unique<CAlbumFrame>();
  frame->mediaId = mediaId;
  // Copies only from a template frame that exists (a template read with
  // fewer frames than MediaNumber says has none past its last).
  const CAlbumFrame* source = m_template->GetFrame(GetFrameCount());
  if (frameRect != nullptr && photoRect != nullptr) {
    frame->frameRect = *frameRect;
    frame->photoRect = *photoRect;
    frame->alignment = align;
    m_explicitFrames = 1;
  } else {
    // Once a frame was added with its own rectangles, template placement is refused for later
    // ones. It also fails when the template has no frame at this position.
    if (m_explicitFrames != 0 || source == nullptr) return -1;
    frame->frameRect = source->frameRect;
    frame->photoRect = source->photoRect;
    frame->alignment = source->alignment;
    frame->edgeStyle = source->edgeStyle;
    frame->edgeColor = source->edgeColor;
    frame->lineColor = source->lineColor;
  }
  // A nonzero alignment from the caller overrides the template's; 0 keeps it.
  if (align != 0) frame->alignment = align;
  if (source != nullptr) {
    // At most the lines the template's frame has.
    const int count = std::min(m_template->FieldNumber, source->GetLineCount());
    for (int j = 0; j < count; ++j) {
      const CFrameTextLine* line = source->GetLine(j);
      frame->AppendLine(line->fieldId, line->alignment, line->rect);
    }
  }
  return frames.SetAtGrow(std::move(frame), -1);
}

int CAlbumPageLayout::CreateCaption(const char* text, const LOGFONT& font, std::int32_t color, const RECT* rect,
                                    std::int32_t word1, std::int32_t word2) {
  if (text == nullptr || rect == nullptr) return -1;
  auto caption = std::unique_ptr<CAlbumText>(new (std::nothrow) CAlbumText());
  if (!caption) return -1;
  caption->SetText(text);
  caption->font = font;
  caption->color = color;
  caption->rect = *rect;
  caption->words[0] = word1;
  caption->words[1] = 0;
  caption->words[2] = word2;
  // Replaces the old caption only after the new one is complete, so a failed call leaves the old
  // one in place.
  m_caption = std::move(caption);
  return 1;
}

int CAlbumPageLayout::ApplyStyle(const std::vector<AlbumFieldLine>& fields) {
  for (int i = 0; i < GetFrameCount(); ++i) GetFrame(i)->ApplyFieldLines(fields);
  return 1;
}

int CAlbumPageLayout::Scale(double factor, int axis) {
  if (m_pageWidth <= 0 || m_pageHeight <= 0 || factor < 0) return 0;
  for (int i = 0; i < GetFrameCount(); ++i) GetFrame(i)->Scale(factor, axis);
  if (m_caption) m_caption->rect = ScaleRectAxis(m_caption->rect, factor, axis);
  for (int i = 0; i < pictures.GetCount(); ++i) pictures.GetAt(i)->Scale(factor, axis);
  // The page size is truncated too, so scaling is not reversible: 801 by 0.5 gives 400, and by 2
  // again 800. A side that reaches 0 makes further calls return 0.
  if (axis == 0 || axis == 1) m_pageWidth = TruncSize(m_pageWidth, factor);
  if (axis == 0 || axis == 2) m_pageHeight = TruncSize(m_pageHeight, factor);
  return 1;
}

// Searches in reverse drawing order: texts lie over photos, and later items over earlier ones. On
// a miss the outputs are left untouched.
bool CAlbumPageLayout::HitTest(int x, int y, int* index, int* kind) const {
  for (int i = GetTextCount() - 1; i >= 0; --i) {
    if (GetText(i)->rect.Contains(POINT{x, y})) {
      *index = i;
      *kind = 0;
      return true;
    }
  }
  for (int i = GetFrameCount() - 1; i >= 0; --i) {
    if (GetFrame(i)->frameRect.Contains(POINT{x, y})) {
      *index = i;
      *kind = 1;
      return true;
    }
  }
  return false;
}

int CAlbumPageLayout::ClearSelection() {
  for (int i = 0; i < GetFrameCount(); ++i) GetFrame(i)->selected = 0;
  for (int i = 0; i < GetTextCount(); ++i) GetText(i)->selected = 0;
  return 1;
}

int CAlbumPageLayout::CountSelected(int kind) const {
  int count = 0;
  if (kind != 0) {
    for (int i = 0; i < GetFrameCount(); ++i) count += GetFrame(i)->selected != 0;
  } else {
    for (int i = 0; i < GetTextCount(); ++i) count += GetText(i)->selected != 0;
  }
  return count;
}

int CAlbumPageLayout::MarkSelected(int kind) {
  if (kind != 0) {
    // Copies the flag rather than adding to it, so unselected frames lose an earlier mark. The
    // result is the number of frames, not of marked ones.
    for (int i = 0; i < GetFrameCount(); ++i) GetFrame(i)->marked = GetFrame(i)->selected;
    return GetFrameCount();
  }
  for (int i = 0; i < GetTextCount(); ++i) GetText(i)->marked = GetText(i)->selected;
  return GetTextCount();
}

int CAlbumPageLayout::ClearMarks(int kind) {
  if (kind != 0) {
    for (int i = 0; i < GetFrameCount(); ++i) GetFrame(i)->marked = 0;
  } else {
    for (int i = 0; i < GetTextCount(); ++i) GetText(i)->marked = 0;
  }
  return 1;
}

void CAlbumPageLayout::RemoveSelectedFrames() {
  // Runs backwards so that a removal does not shift frames still to be visited. A CAlbumPage built
  // before keeps its photos at the old indexes and has to be made again.
  for (int i = GetFrameCount() - 1; i >= 0; --i) {
    if (GetFrame(i)->selected != 0) frames.RemoveAt(i);
  }
}

bool CAlbumPageLayout::MoveSelected(int direction, int amount) {
  const RECT bounds{0, 0, m_pageWidth, m_pageHeight};
  bool anySelected = false;
  for (int i = 0; i < GetFrameCount(); ++i) {
    CAlbumFrame* frame = GetFrame(i);
    if (frame->selected == 0) continue;
    anySelected = true;
    // Each frame is clamped on its own, so spacing can change at an edge. Moving right by 20 on an
    // 800-wide page, a right edge at 790 stops at 800 while one at 500 reaches 520.
    MoveRectClamped(frame->frameRect, direction, amount, bounds);
  }
  for (int i = 0; i < GetTextCount(); ++i) {
    CAlbumText* text = GetText(i);
    if (text->selected != 0) return MoveRectClamped(text->rect, direction, amount, bounds);
  }
  return anySelected;
}

// Unlike MoveSelected this does not hold frames to the page; sums are widened to 64 bits and
// limited only to the 32-bit range.
int CAlbumPageLayout::OffsetSelected(int dx, int dy) {
  if (m_pageWidth <= 0 || m_pageHeight <= 0) return 0;
  for (int i = 0; i < GetFrameCount(); ++i) {
    CAlbumFrame* frame = GetFrame(i);
    if (frame->selected == 0) continue;
    RECT& r = frame->frameRect;
    r = RECT{Clamp32(static_cast<std::int64_t>(r.left) + dx), Clamp32(static_cast<std::int64_t>(r.top) + dy),
             Clamp32(static_cast<std::int64_t>(r.right) + dx), Clamp32(static_cast<std::int64_t>(r.bottom) + dy)};
  }
  return 1;
}

int CAlbumPageLayout::GetSelectionBounds(RECT* bounds) const {
  // Starts inside out so that the first selected frame sets the edges. Frames {10, 20, 110, 120}
  // and {200, 5, 260, 90} give {10, 5, 260, 120}; with none selected the box stays inverted and
  // the result is 0.
  RECT box{m_pageWidth, m_pageHeight, 0, 0};
  int count = 0;
  if (m_pageWidth > 0 && m_pageHeight > 0) {
    for (int i = 0; i < GetFrameCount(); ++i) {
      const CAlbumFrame* frame = GetFrame(i);
      if (frame->selected == 0) continue;
      ++count;
      box.left = std::min(box.left, frame->frameRect.left);
      box.top = std::min(box.top, frame->frameRect.top);
      box.right = std::max(box.right, frame->frameRect.right);
      box.bottom = std::max(box.bottom, frame->frameRect.bottom);
    }
  }
  if (bounds != nullptr) *bounds = box;
  return count > 0 ? 1 : 0;
}

int CAlbumPageLayout::AlignSelected(int side) {
  if (m_pageWidth <= 0 || m_pageHeight <= 0) return 0;
  RECT box{};
  // The bounds are taken once, before any frame moves, so all frames align to the same edge.
  GetSelectionBounds(&box);
  if (CountSelected(1) < 2) return 1;
  for (int i = 0; i < GetFrameCount(); ++i) {
    CAlbumFrame* frame = GetFrame(i);
    if (frame->selected == 0) continue;
    RECT& r = frame->frameRect;
    const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left, h = static_cast<std::int64_t>(r.bottom) - r.top;
    switch (side) {
      case 0:
        r.left = box.left, r.right = Clamp32(box.left + w);
        break;
      case 1:
        // The size is kept: with the box's right edge at 260, a frame from 10 to 110 moves to 160
        // to 260.
        r.right = box.right, r.left = Clamp32(box.right - w);
        break;
      case 2:
        r.top = box.top, r.bottom = Clamp32(box.top + h);
        break;
      default:
        r.bottom = box.bottom, r.top = Clamp32(box.bottom - h);
        break;
    }
  }
  return 1;
}
