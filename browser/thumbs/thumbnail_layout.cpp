/*
 * Turns one numbered section of an INI file into a cell's size, picture rectangle and text lines,
 * and rescales these when the cell changes size. Read fills the members and appends lines, so
 * SwitchTo and SetZoomLevel empty the list first. A zoom step starts from the stored geometry,
 * then ScaleTo moves the picture and the lines by the same flag rules in Follow. The zoom level
 * belongs to the section named by m_section, so it is written before that name changes and again
 * on destruction.
 */
#include "browser/thumbs/thumbnail_layout.h"

#include <algorithm>
#include <cstdio>

#include "imaging/core/file_descriptor.h"
#include "library/media_library.h"
#include "library/storage/tag_table.h"
#include "platform/win/profile.h"

namespace {

// The library labels the Audio, Duration and Resolution values with a
// colon and two or three blanks ("Resolution:  2400x1800"); a cell shows
// one blank after the label, as every other field text has.
constexpr int kAudioField = 261;

void TightenLabelBlanks(int fieldId, std::string& text) {
  if (fieldId != kAudioField && fieldId != kFieldDuration && fieldId != kFieldResolution) return;
  const std::size_t colon = text.find(':');
  // A colon at the very end passes through here: compare accepts a start equal to the length and
  // reports a difference.
  if (colon == std::string::npos || text.compare(colon + 1, 2, "  ") != 0) return;
  const std::size_t value = text.find_first_not_of(' ', colon + 1);
  // In "Resolution:  2400x1800" the colon is at 10 and the value at 13, so the two characters from
  // 11 become one blank. If only blanks follow the colon, they shrink to one as well.
  text.replace(colon + 1, (value == std::string::npos ? text.size() : value) - colon - 1, " ");
}


// Fallback for a missing FieldID key, which ends the line loop in Read. A stored -1 still counts
// as a line.
constexpr std::int32_t kNoLineField = -2;

int ReadInt(const std::string& section, const char* key, int fallback, const std::string& file) {
  // The profile call returns an unsigned number; the cast turns a negative fallback such as
  // kNoLineField back into -2.
  return static_cast<std::int32_t>(GetPrivateProfileInt(section.c_str(), key, fallback, file.c_str()));
}

void WriteInt(const std::string& section, const char* key, int value, const std::string& file) {
  const std::string text = std::to_string(value);
  WritePrivateProfileString(section.c_str(), key, text.c_str(), file.c_str());
}

// "r,g,b" as 0xRRGGBB; the fallback when the key is missing or not three
// numbers.
std::int32_t ReadColour(const std::string& section, const char* key, std::int32_t fallback,
                        const std::string& file) {
  char text[64] = {};
  GetPrivateProfileString(section.c_str(), key, "", text, sizeof(text), file.c_str());
  int r = 0, g = 0, b = 0;
  if (std::sscanf(text, "%d,%d,%d", &r, &g, &b) != 3) return fallback;
  // Only the low byte of each number is kept: "255,128,0" gives 0xFF8000, and a 256 becomes 0.
  return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

std::string LineKey(int n, const char* name) {
  char key[32];
  std::snprintf(key, sizeof(key), "%02d_%s", n, name);
  return key;
}

// One side of a rectangle following the cell from `from` to `to`.
void FollowHorizontally(std::int32_t flags, std::int32_t from, std::int32_t to, std::int32_t& x,
                        std::int32_t& w) {
  // The first matching flag wins: stretching beats scaling, which beats keeping the right
  // distance. With none of them the left edge and the width stay. From 100 to 150, stretching adds
  // 50 to w and kAlignKeepRight adds 50 to x.
  if ((flags & kAlignStretchWidth) != 0) {
    w += to - from;
  } else if ((flags & kAlignScaleX) != 0) {
    if (from != 0) {
      // Multiplying first keeps the precision: 10 * 150 / 100 is 15, while 10 / 100 would already
      // be 0. A zero old size is skipped because it cannot be divided by.
      x = x * to / from;
      w = w * to / from;
    }
  } else if ((flags & kAlignKeepRight) != 0) {
    x += to - from;
  }
}

// Same precedence as the horizontal rule, but the default is the opposite: without any flag the
// rectangle moves with the bottom edge, and kAlignKeepTop is needed to hold it in place.
void FollowVertically(std::int32_t flags, std::int32_t from, std::int32_t to, std::int32_t& y, std::int32_t& h) {
  if ((flags & kAlignStretchHeight) != 0) {
    h += to - from;
  } else if ((flags & kAlignScaleY) != 0) {
    if (from != 0) {
      y = y * to / from;
      h = h * to / from;
    }
  } else if ((flags & kAlignKeepTop) == 0) {
    y += to - from;
  }
}

void Follow(std::int32_t flags, int fromW, int fromH, int toW, int toH, std::int32_t& x, std::int32_t& y,
            std::int32_t& w, std::int32_t& h) {
  FollowHorizontally(flags, fromW, toW, x, w);
  FollowVertically(flags, fromH, toH, y, h);
  // Position and size are limited separately, so x + w may still pass the cell's edge. The limits
  // also lose information: a rectangle cut here does not regain its size when the cell grows
  // again, which is why SetZoomLevel reloads the stored geometry.
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, toW);
  h = std::min(h, toH);
}

}  // namespace

void CLayoutFieldLine::Reset() {
  *this = CLayoutFieldLine{};
  Format = 2;
}

void CLayoutFieldLine::Copy(const CLayoutFieldLine* other) {
  work[0] = work[1] = work[2] = 0;
  text.clear();
  // Without a source, the field id, position, size and font keep the values they had.
  if (other == nullptr) {
    AlignMode = 0;
    Color = 0;
    Format = 2;
    return;
  }
  FieldID = other->FieldID;
  PosX = other->PosX;
  PosY = other->PosY;
  Width = other->Width;
  Height = other->Height;
  AlignMode = other->AlignMode;
  Format = other->Format;
  Font = other->Font;
  Color = other->Color;
}

// The section name is built from the parameter because m_section is declared, and so initialised,
// before m_baseName.
CThumbnailLayout::CThumbnailLayout(const std::string& configPath, const std::string& baseName, int index)
    : m_path(configPath), m_section(SectionName(baseName, index)), m_baseName(baseName), m_currentIndex(index) {
  ClearReadOnly(m_path.c_str());
}

CThumbnailLayout::~CThumbnailLayout() { WriteZoomLevel(); }

std::string CThumbnailLayout::SectionName(const std::string& base, int index) {
  char text[160];
  std::snprintf(text, sizeof(text), "%s%02d", base.c_str(), index);
  return text;
}

void CThumbnailLayout::ClampZoom() {
  // Keeps the level between -ZoomOutLevel and ZoomInLevel: with 2 steps out and 3 in, 5 becomes 3
  // and -4 becomes -2. Both limits must be loaded before this runs.
  CurrentZoomLevel = std::max(std::min(CurrentZoomLevel, ZoomInLevel), -ZoomOutLevel);
}

void CThumbnailLayout::WriteZoomLevel() {
  ClampZoom();
  WriteInt(m_section, "CurrentZoomLevel", CurrentZoomLevel, m_path);
}

int CThumbnailLayout::Read() {
  const std::string& s = m_section;
  char name[128] = {};
  GetPrivateProfileString(s.c_str(), "NAME", "", name, sizeof(name), m_path.c_str());
  NAME = name;
  Width = ReadInt(s, "Width", 0, m_path);
  Height = ReadInt(s, "Height", 0, m_path);
  MaxWidth = ReadInt(s, "MaxWidth", 0, m_path);
  MaxHeight = ReadInt(s, "MaxHeight", 0, m_path);
  MinWidth = ReadInt(s, "MinWidth", 0, m_path);
  MinHeight = ReadInt(s, "MinHeight", 0, m_path);
  ListViewMode = ReadInt(s, "ListViewMode", 0, m_path);
  LineWidth = ReadInt(s, "LineWidth", 0, m_path);
  LineColor1 = ReadColour(s, "LineColor1", 0x94A3AB, m_path);
  LineColor2 = ReadColour(s, "LineColor2", 0xFFFFFF, m_path);
  // A cell whose largest and smallest sizes agree has no zoom range. Both limits become 0 whatever
  // the file says, so the clamp below brings the current level to 0 and SetZoomLevel refuses any
  // step.
  if (MaxWidth == MinWidth && MaxHeight == MinHeight) {
    ZoomInLevel = ZoomOutLevel = 0;
  } else {
    ZoomInLevel = ReadInt(s, "ZoomInLevel", 0, m_path);
    ZoomOutLevel = ReadInt(s, "ZoomOutLevel", 0, m_path);
  }
  CurrentZoomLevel = ReadInt(s, "CurrentZoomLevel", 0, m_path);
  ClampZoom();
  ThumbPosX = ReadInt(s, "ThumbPosX", 0, m_path);
  ThumbPosY = ReadInt(s, "ThumbPosY", 0, m_path);
  ThumbWidth = ReadInt(s, "ThumbWidth", 0, m_path);
  ThumbHeight = ReadInt(s, "ThumbHeight", 0, m_path);
  ThumbAlignMode = ReadInt(s, "ThumbAlignMode", 0, m_path);
  AlignAllMode = ReadInt(s, "AlignAllMode", 0, m_path);
  // Lines are numbered without gaps: the first missing FieldID ends the list, so with 00, 01 and
  // 03 in the file only two lines are read.
  for (int n = 0;; ++n) {
    const std::int32_t field = ReadInt(s, LineKey(n, "FieldID").c_str(), kNoLineField, m_path);
    if (field == kNoLineField) break;
    auto line = std::make_unique<CLayoutFieldLine>();
    line->Reset();
    line->FieldID = field;
    line->Width = ReadInt(s, LineKey(n, "Width").c_str(), 0, m_path);
    line->Height = ReadInt(s, LineKey(n, "Height").c_str(), 0, m_path);
    line->Format = ReadInt(s, LineKey(n, "Format").c_str(), 0, m_path);
    line->PosX = ReadInt(s, LineKey(n, "PosX").c_str(), 0, m_path);
    line->PosY = ReadInt(s, LineKey(n, "PosY").c_str(), 0, m_path);
    line->AlignMode = ReadInt(s, LineKey(n, "AlignMode").c_str(), 0, m_path);
    line->Color = ReadInt(s, LineKey(n, "Color").c_str(), 0, m_path);
    LOGFONT font{};
    // The profile call checks the stored size and checksum. When it fails, the font stays zeroed
    // as Reset left it.
    if (GetPrivateProfileStruct(s.c_str(), LineKey(n, "Font").c_str(), &font, sizeof(font), m_path.c_str())) {
      line->Font = font;
    }
    m_lines.push_back(std::move(line));
  }
  return 1;
}

// Writes the geometry as it stands in memory. After ScaleTo that is the scaled size, which then
// becomes the base that later zoom steps start from.
int CThumbnailLayout::Save() {
  const std::string& s = m_section;
  WritePrivateProfileString(s.c_str(), "NAME", NAME.c_str(), m_path.c_str());
  WriteInt(s, "Width", Width, m_path);
  WriteInt(s, "Height", Height, m_path);
  WriteInt(s, "MaxWidth", MaxWidth, m_path);
  WriteInt(s, "MaxHeight", MaxHeight, m_path);
  WriteInt(s, "MinWidth", MinWidth, m_path);
  WriteInt(s, "MinHeight", MinHeight, m_path);
  WriteInt(s, "ListViewMode", ListViewMode, m_path);
  WriteInt(s, "ZoomInLevel", ZoomInLevel, m_path);
  WriteInt(s, "ZoomOutLevel", ZoomOutLevel, m_path);
  ClampZoom();
  WriteInt(s, "CurrentZoomLevel", CurrentZoomLevel, m_path);
  WriteInt(s, "ThumbPosX", ThumbPosX, m_path);
  WriteInt(s, "ThumbPosY", ThumbPosY, m_path);
  WriteInt(s, "ThumbWidth", ThumbWidth, m_path);
  WriteInt(s, "ThumbHeight", ThumbHeight, m_path);
  WriteInt(s, "ThumbAlignMode", ThumbAlignMode, m_path);
  WriteInt(s, "AlignAllMode", AlignAllMode, m_path);
  // Keys are numbered by position in the list, which gives the unbroken sequence Read needs.
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    const CLayoutFieldLine& line = *m_lines[i];
    const int n = static_cast<int>(i);
    WriteInt(s, LineKey(n, "FieldID").c_str(), line.FieldID, m_path);
    WriteInt(s, LineKey(n, "Width").c_str(), line.Width, m_path);
    WriteInt(s, LineKey(n, "Height").c_str(), line.Height, m_path);
    WriteInt(s, LineKey(n, "Format").c_str(), line.Format, m_path);
    WriteInt(s, LineKey(n, "PosX").c_str(), line.PosX, m_path);
    WriteInt(s, LineKey(n, "PosY").c_str(), line.PosY, m_path);
    WriteInt(s, LineKey(n, "AlignMode").c_str(), line.AlignMode, m_path);
    WriteInt(s, LineKey(n, "Color").c_str(), line.Color, m_path);
    WritePrivateProfileStruct(s.c_str(), LineKey(n, "Font").c_str(), &line.Font, sizeof(line.Font), m_path.c_str());
  }
  return 1;
}

int CThumbnailLayout::SwitchTo(int index, bool applyZoom) {
  // Must come before m_section changes, or the old section's level would be written into the new
  // one.
  WriteZoomLevel();
  m_section = SectionName(m_baseName, index);
  m_lines.clear();
  const int result = Read();
  // Read has left the unscaled geometry, which is already right for level 0. Any other level goes
  // through SetZoomLevel, which reads the section a second time.
  if (applyZoom && CurrentZoomLevel != 0) SetZoomLevel(CurrentZoomLevel, true);
  m_currentIndex = index;
  return result;
}

int CThumbnailLayout::Select(int index, bool applyZoom) {
  const int previous = m_currentIndex;
  SwitchTo(index, applyZoom);
  // A section that does not exist reads as size 0 and is rejected here. The result is 1 either
  // way; GetCurrentIndex tells which section is in use.
  if (Width == 0 || Height == 0) SwitchTo(previous, applyZoom);
  return 1;
}

int CThumbnailLayout::SetZoomLevel(int level, bool store) {
  // Also keeps the divisions below from dividing by zero.
  if ((level > 0 && ZoomInLevel == 0) || (level < 0 && ZoomOutLevel == 0)) return 0;
  // Saved because Read replaces the level in memory with the one in the file.
  const std::int32_t saved = CurrentZoomLevel;
  m_lines.clear();
  Read();
  int width = Width;
  int height = Height;
  if (level > 0) {
    // Moves linearly from the base size to the maximum: with Width 100, MaxWidth 160 and 3 steps,
    // level 2 gives 100 + 60 * 2 / 3 = 140.
    width = Width + (MaxWidth - Width) * level / ZoomInLevel;
    height = Height + (MaxHeight - Height) * level / ZoomInLevel;
  } else if (level < 0) {
    // The negative level makes the added term negative: with Width 100, MinWidth 60 and 4 steps,
    // level -1 gives 100 - 10 = 90.
    width = Width + (Width - MinWidth) * level / ZoomOutLevel;
    height = Height + (Height - MinHeight) * level / ZoomOutLevel;
  }
  // Without store the cell is shown at the new size, but the level that gets written back stays
  // the earlier one.
  CurrentZoomLevel = store ? level : saved;
  if (level != 0) ScaleTo(width, height);
  return 1;
}

int CThumbnailLayout::ScaleTo(int width, int height) {
  if (width < 1 || height < 1) return 0;
  Follow(ThumbAlignMode, Width, Height, width, height, ThumbPosX, ThumbPosY, ThumbWidth, ThumbHeight);
  for (auto& line : m_lines) {
    Follow(line->AlignMode, Width, Height, width, height, line->PosX, line->PosY, line->Width, line->Height);
  }
  // Updated last, since each Follow call above needs the old cell size to work out the change.
  Width = width;
  Height = height;
  return 1;
}

void CThumbnailLayout::StackFields(int pictureWidth, int pictureHeight, int lineHeight) {
  ThumbPosX = 0;
  ThumbPosY = 0;
  ThumbWidth = pictureWidth;
  ThumbHeight = pictureHeight;
  AlignAllMode = 0;
  int y = pictureHeight;
  for (auto& line : m_lines) {
    line->PosX = 0;
    line->PosY = y;
    line->Width = pictureWidth;
    line->Height = lineHeight;
    y += lineHeight;
  }
  Width = pictureWidth;
  // The cell ends under the last line: a picture 120 high with two lines of 14 puts them at 120
  // and 134 and makes the cell 148 high.
  Height = y;
}

void CThumbnailLayout::GetFieldTexts(std::int32_t mediaId, CMediaLibrary& library, std::vector<int>* values) {
  // Sized to match the lines, so an entry's index is its line's index.
  if (values != nullptr) values->assign(m_lines.size(), -1);
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    CLayoutFieldLine& line = *m_lines[i];
    std::int32_t value = -1;
    std::optional<std::string> text = library.GetFieldText(mediaId, line.FieldID, line.Format, &value);
    // A field without text clears the line, so the text of the previous media does not remain.
    line.text = text ? *text : std::string();
    TightenLabelBlanks(line.FieldID, line.text);
    if (values != nullptr) (*values)[i] = value;
  }
}

int CThumbnailLayout::GetFieldId(int n) const {
  return n >= 0 && n < static_cast<int>(m_lines.size()) ? m_lines[static_cast<std::size_t>(n)]->FieldID : -1;
}

// Changes line n if it exists and returns the format; any other n appends a line and returns its
// index. A negative format leaves an appended line at Reset's 2.
int CThumbnailLayout::SetField(int n, int fieldId, int format) {
  if (n >= 0 && n < static_cast<int>(m_lines.size())) {
    CLayoutFieldLine& line = *m_lines[static_cast<std::size_t>(n)];
    line.FieldID = fieldId;
    line.Format = format;
    return format;
  }
  auto line = std::make_unique<CLayoutFieldLine>();
  line->Reset();
  line->FieldID = fieldId;
  if (format >= 0) line->Format = format;
  m_lines.push_back(std::move(line));
  return static_cast<int>(m_lines.size()) - 1;
}
