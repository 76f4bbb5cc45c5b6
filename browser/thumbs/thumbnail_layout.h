#pragma once
// CThumbnailLayout: one thumbnail cell as a section of layout.cfg describes
// it: the cell size and its zoom range, the picture's rectangle in the cell,
// how the picture and each text line follow when the cell is resized, and
// the library fields shown as text lines. The media pane shows its cells
// through one (sections "thumbnail00", ...); the print window's contact
// sheet reads one too.
//
// The file is an INI file read and written with the profile functions:
// integers in decimal, the two line colours as "r,g,b", each line's font as
// a profile struct. Only CurrentZoomLevel is written back on its own (when
// the layout switches section or goes); Save writes a whole section.
//
// Core code, any thread that owns the object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"

class CMediaLibrary;

// One shown field of a layout.
struct CLayoutFieldLine {
  std::int32_t FieldID = 0;
  std::int32_t PosX = 0, PosY = 0, Width = 0, Height = 0;
  std::int32_t AlignMode = 0;
  std::int32_t Format = 2;
  LOGFONT Font{};
  std::int32_t Color = 0;
  std::int32_t work[3] = {0, 0, 0};
  // The field's text for the current media (GetFieldTexts).
  std::string text;

  // Every field zero but Format 2.
  void Reset();
  // From another line FieldID, position, size, AlignMode, Format, Font and
  // Color; without one AlignMode 0, Color 0, Format 2. Working words and
  // text are cleared.
  void Copy(const CLayoutFieldLine* other);
};

// Resize flags of the picture and of each line.
enum LayoutAlignFlags : std::int32_t {
  kAlignKeepRight = 1,
  kAlignKeepTop = 2,
  kAlignStretchWidth = 4,
  kAlignStretchHeight = 8,
  kAlignScaleX = 16,
  kAlignScaleY = 32,
  // Field lines: the text is centred.
  kAlignCentreText = 0x80,
};

// ListViewMode bits.
enum LayoutListViewMode : std::int32_t {
  kListViewList = 1,
  kListViewSeparators = 2,
  kListViewPictureFrame = 4,
};

class CThumbnailLayout {
 public:
  // Does not read: the creator calls Read. The file's read-only flag is
  // cleared so that the zoom level can be written back.
  CThumbnailLayout(const std::string& configPath, const std::string& baseName, int index);
  // Writes the clamped CurrentZoomLevel into the current section.
  virtual ~CThumbnailLayout();
  CThumbnailLayout(const CThumbnailLayout&) = delete;
  CThumbnailLayout& operator=(const CThumbnailLayout&) = delete;

  // Writes the zoom level of the current section, reads section `index`
  // and, with applyZoom, applies its stored zoom level.
  virtual int SwitchTo(int index, bool applyZoom);
  // Reads the current section, appending its lines.
  virtual int Read();
  // Writes the current section.
  virtual int Save();

  // SwitchTo; a section without a cell size returns to the previous one.
  int Select(int index, bool applyZoom);
  // 0 (nothing changed) for a step in a direction without zoom levels.
  int SetZoomLevel(int level, bool store);
  // The built-in default list: ListViewMode 8, current index 0xFFFF.
  void UseDefaultList() {
    ListViewMode = 8;
    m_currentIndex = 0xFFFF;
  }
  // 0 when a side is below 1; otherwise the picture and the lines follow
  // their resize flags to the new cell size.
  int ScaleTo(int width, int height);
  // Picture at (0, 0) of the given size, lines stacked under it.
  void StackFields(int pictureWidth, int pictureHeight, int lineHeight);
  // Fills every line's text for the media (and, with `values`, the value
  // index of each line's field, -1 first).
  void GetFieldTexts(std::int32_t mediaId, CMediaLibrary& library, std::vector<int>* values);
  int GetFieldId(int n) const;
  int SetField(int n, int fieldId, int format);

  const std::string& GetSection() const { return m_section; }
  int GetCurrentIndex() const { return m_currentIndex; }
  const std::vector<std::unique_ptr<CLayoutFieldLine>>& GetLines() const { return m_lines; }
  std::vector<std::unique_ptr<CLayoutFieldLine>>& GetLines() { return m_lines; }
  bool IsListLayout() const { return (ListViewMode & kListViewList) != 0; }

  std::string NAME;
  std::int32_t Width = 80, Height = 60;
  std::int32_t MaxWidth = 80, MaxHeight = 60, MinWidth = 80, MinHeight = 60;
  std::int32_t ZoomInLevel = 0, ZoomOutLevel = 0, CurrentZoomLevel = 0;
  std::int32_t ThumbPosX = 0, ThumbPosY = 0, ThumbWidth = 0, ThumbHeight = 0;
  std::int32_t ThumbAlignMode = 0, AlignAllMode = 0;
  std::int32_t ListViewMode = 0;
  std::int32_t LineWidth = 0;
  // 0xRRGGBB.
  std::int32_t LineColor1 = 0x94A3AB, LineColor2 = 0xFFFFFF;

 private:
  void ClampZoom();
  void WriteZoomLevel();
  static std::string SectionName(const std::string& base, int index);

  std::string m_path;
  std::string m_section;
  std::string m_baseName;
  std::vector<std::unique_ptr<CLayoutFieldLine>> m_lines;
  int m_currentIndex = 0;
};
