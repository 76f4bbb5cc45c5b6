#pragma once
// CAlbumPageLayout: the editable content of one album page: frames placed
// from a template (later frames lie on top), free texts, the caption, the
// pictures, the background name and the page size, in template units.
//
// Frames come one by one through AddFrame, each a copy of the template's
// frame of the same number, never more than the template's MediaNumber;
// once a frame with explicit rectangles was added no more come from the
// template. Frames moved in from another page are not limited.
//
// Plain C++; UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/ui/gdi/gdi_types.h"
#include "print/album/album_frame.h"
#include "print/album/album_template.h"
#include "print/album/album_text.h"

class CAlbumPageLayout {
 public:
  // The page of a template: its size, background and pictures; no frames.
  explicit CAlbumPageLayout(const CAlbumTemplate* albumTemplate);
  // A copy: template, explicit-frames flag and page size; with a template
  // of at least one frame also background, frames, texts and caption.
  explicit CAlbumPageLayout(const CAlbumPageLayout& other);
  ~CAlbumPageLayout();
  CAlbumPageLayout& operator=(const CAlbumPageLayout&) = delete;

  // A new frame for the media: with both rectangles given those and
  // `align`; otherwise a copy of the template's frame of the same number
  // (`align` replaces its alignment when nonzero). Returns the index, or -1
  // at the template's frame limit, after explicit frames, or when the
  // template lacks that frame.
  int AddFrame(std::int32_t mediaId, const RECT* frameRect, const RECT* photoRect, std::int32_t align);
  void GetPageSize(int* width, int* height) const {
    *width = m_pageWidth;
    *height = m_pageHeight;
  }
  // A caption (text cut to 255 bytes, words word1, 0, word2); -1 when text
  // or rectangle is absent.
  int CreateCaption(const char* text, const LOGFONT& font, std::int32_t color, const RECT* rect,
                    std::int32_t word1, std::int32_t word2);
  int ApplyStyle(const std::vector<AlbumFieldLine>& fields);
  // Frames, caption, pictures and page size scaled; free texts not. 0 for
  // an empty page or a negative factor.
  int Scale(double factor, int axis);

  // kind 0 text, 1 frame; texts first, each from the last to the first.
  bool HitTest(int x, int y, int* index, int* kind) const;

  int ClearSelection();
  int CountSelected(int kind) const;
  int MarkSelected(int kind);
  int ClearMarks(int kind);
  void RemoveSelectedFrames();

  bool MoveSelected(int direction, int amount);
  int OffsetSelected(int dx, int dy);
  int AlignSelected(int side);
  int GetSelectionBounds(RECT* bounds) const;

  int GetFrameCount() const { return frames.GetCount(); }
  CAlbumFrame* GetFrame(int index) const {
    return index >= 0 && index < frames.GetCount() ? frames.GetAt(index) : nullptr;
  }
  int GetTextCount() const { return texts.GetCount(); }
  CAlbumText* GetText(int index) const {
    return index >= 0 && index < texts.GetCount() ? texts.GetAt(index) : nullptr;
  }
  const CAlbumTemplate* GetTemplate() const { return m_template; }
  const std::string& GetBackground() const { return m_background; }
  CAlbumText* GetCaption() const { return m_caption.get(); }
  bool HasExplicitFrames() const { return m_explicitFrames != 0; }

  COwnedPtrArray<CAlbumFrame> frames{kAlbumListCapacity, true};
  COwnedPtrArray<CAlbumText> texts{kAlbumListCapacity, true};
  COwnedPtrArray<CAlbumPicture> pictures{kAlbumListCapacity, true};

 private:
  std::unique_ptr<CAlbumText> m_caption;
  std::string m_background;
  const CAlbumTemplate* m_template = nullptr;
  int m_pageWidth = 0;
  int m_pageHeight = 0;
  int m_explicitFrames = 0;
};
