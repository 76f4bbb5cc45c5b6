#pragma once
// CAlbumTemplate: one designed album page of RoreDoz.cfg or a print variant
// (section "Template%d"): its size, background, frames with their text
// lines, page texts, pictures and the caption rectangle.
//
// File format (INI, keys case-insensitive): Name ("Template"), Background,
// Width, Height, MediaNumber, FieldNumber, FieldHeight (16), TextStyle,
// Rect%d, ThumbEdgeType%d, ThumbEdgeColor%d ("r,g,b"), LayoutMode%d per
// frame n = 1..MediaNumber; ThumbAlignMode (12) and FieldAlignMode (0) one
// for the section; FieldID%d per line; TextColor; PageTextMode%d (the list
// ends at the first missing or negative one), PageTextField%d,
// PageTextRect%d; TitleRect (0,36,Width,60).
//
// Damaged counts are bounded on read: MediaNumber above 1000 and
// FieldNumber above 64 are cut (with a trace line), negatives read as 0, so
// a file cannot make the reader allocate without end.
//
// Plain C++; UI thread.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/win/types.h"
#include "print/album/album_frame.h"
#include "print/album/album_text.h"

// The longest template name and background name, in bytes.
constexpr std::size_t kTemplateNameMaxBytes = 63;
constexpr std::size_t kTemplateBackgroundMaxBytes = 259;
// The bounds of the counts read from a file.
constexpr int kMaxTemplateCount = 1000;
constexpr int kMaxTemplateFrames = 1000;
constexpr int kMaxTemplateFields = 64;

// One page text: a library field shown in a rectangle of the page.
struct CPageTextField {
  std::int32_t mode = 0;
  std::int32_t fieldId = 0;
  RECT rect{};
};

// The thumbnail cell a grid template is made of: the cell size, the
// picture's rectangle and resize flags, and its text lines (field, resize
// flags, rectangle as position and size).
struct AlbumGridLine {
  std::int32_t fieldId = 0;
  std::int32_t alignMode = 0;
  std::int32_t posX = 0, posY = 0, width = 0, height = 0;
};
struct AlbumGridLayout {
  std::int32_t width = 0, height = 0;
  std::int32_t thumbPosX = 0, thumbPosY = 0, thumbWidth = 0, thumbHeight = 0;
  std::int32_t thumbAlignMode = 0;
  std::vector<AlbumGridLine> lines;
};

class CAlbumTemplate {
 public:
  CAlbumTemplate();
  ~CAlbumTemplate();
  CAlbumTemplate(const CAlbumTemplate&) = delete;
  CAlbumTemplate& operator=(const CAlbumTemplate&) = delete;

  // Fills the template from section n of the file; 0 only for an empty
  // file name.
  int Read(const std::string& file, int n);
  // Writes section n; 0 for an empty file name or when a write failed (a
  // read-only file or folder). TextColor, the page texts and TitleRect are
  // left as the section holds them.
  int Write(const std::string& file, int n) const;
  // Fits the template to a page of w x h (see the source); 0 when a side of
  // either size is below 1.
  int FitToSize(int w, int h);
  // FieldNumber and every frame's lines from a field choice. Returns 1.
  int ApplyFrameStyle(const std::vector<AlbumFieldLine>& fields);
  // A template of equal cells for a contact sheet of W x H; 0 when a size
  // or a cell side is below 1 or no cell fits.
  int BuildGrid(const AlbumGridLayout* layout, int W, int H, bool single);
  // Every frame's edge style; -1 changes nothing and answers 0, otherwise
  // the number of frames.
  int SetEdgeStyle(int style);

  void SetName(const std::string& value);
  void SetBackground(const std::string& value);
  int GetFrameCount() const { return frames.GetCount(); }
  CAlbumFrame* GetFrame(int index) const {
    return index >= 0 && index < frames.GetCount() ? frames.GetAt(index) : nullptr;
  }

  std::string Name;
  std::string Background;
  std::int32_t Width = 0, Height = 0;
  std::int32_t MediaNumber = 0;
  std::int32_t FieldNumber = 0;
  COwnedPtrArray<CAlbumFrame> frames{kAlbumListCapacity, true};
  COwnedPtrArray<CAlbumText> texts{kAlbumListCapacity, true};
  COwnedPtrArray<CPageTextField> pageTexts{kAlbumListCapacity, true};
  COwnedPtrArray<CAlbumPicture> pictures{kAlbumListCapacity, true};
  RECT titleRect{};
  std::int32_t TextStyle = 0;
  // 0xRRGGBB.
  std::int32_t TextColor = 0;
};

// A count read from a file held to 0 .. limit; a cut is traced with the
// key's name.
int BoundFileCount(int value, int limit, const char* key);
