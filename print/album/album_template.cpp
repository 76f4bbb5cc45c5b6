/*
 * Turns numbered INI sections into album page templates and back, and reshapes a template held in
 * memory. Read rebuilds the frame and page text lists from a section, while BuildGrid makes the
 * frames from a cell layout; FitToSize, ApplyFrameStyle and SetEdgeStyle alter existing frames in
 * place. MediaNumber and FieldNumber are kept beside the frame list and drive the loops of Write,
 * so code that changes the frames or their lines must keep both numbers in step.
 */
#include "print/album/album_template.h"

#include <cstdio>
#include <memory>

#include "imaging/settings/ini_settings.h"
#include "platform/win/trace_file.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"

namespace {

std::string Key(const char* name, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%d", name, n);
  return buffer;
}

// Sections count from 0 while the frame, field and page text keys inside them count from 1: the
// first template is Template0 and its first frame is Rect1.
std::string SectionName(int n) { return Key("Template", n); }

}  // namespace

int BoundFileCount(int value, int limit, const char* key) {
  if (value < 0) {
    WriteTrace(0, "album templates: %s %d read as 0\r\n", key, value);
    return 0;
  }
  if (value > limit) {
    WriteTrace(0, "album templates: %s %d cut to %d\r\n", key, value, limit);
    return limit;
  }
  return value;
}

CAlbumTemplate::CAlbumTemplate() = default;

CAlbumTemplate::~CAlbumTemplate() {
  pictures.Destroy();
  pageTexts.Destroy();
  texts.Destroy();
  frames.Destroy();
}

void CAlbumTemplate::SetName(const std::string& value) { Name = CutUtf8(value, kTemplateNameMaxBytes); }

void CAlbumTemplate::SetBackground(const std::string& value) {
  Background = CutUtf8(value, kTemplateBackgroundMaxBytes);
}

int CAlbumTemplate::Read(const std::string& file, int n) {
  if (file.empty()) return 0;
  const std::string section = SectionName(n);
  const char* s = section.c_str();
  // A section with no keys (or none at all) reads as every default: filled
  // without a lookup per key, since a set names up to kMaxTemplateCount
  // templates and a file just written is read anew on every lookup.
  char probe[4];
  // Four bytes are enough because just the emptiness of the section matters: Windows reports a
  // section too long for the buffer as the size minus two, here 2, and an empty or absent one as
  // 0.
  if (GetPrivateProfileSection(s, probe, sizeof probe, file.c_str()) == 0) {
    SetName("Template");
    SetBackground("");
    Width = Height = MediaNumber = FieldNumber = TextStyle = TextColor = 0;
    frames.RemoveAll();
    pageTexts.RemoveAll();
    titleRect = RECT{0, 36, Width, 60};
    return 1;
  }
  std::string text;
  IniReadString(file, s, "Name", "Template", text);
  SetName(text);
  IniReadString(file, s, "Background", "", text);
  SetBackground(text);
  Width = IniReadInt(file, s, "Width", 0);
  Height = IniReadInt(file, s, "Height", 0);
  MediaNumber = BoundFileCount(IniReadInt(file, s, "MediaNumber", 0), kMaxTemplateFrames, "MediaNumber");
  FieldNumber = BoundFileCount(IniReadInt(file, s, "FieldNumber", 0), kMaxTemplateFields, "FieldNumber");
  const int lineHeight = IniReadInt(file, s, "FieldHeight", 16);
  TextStyle = IniReadInt(file, s, "TextStyle", 0);

  frames.RemoveAll();
  // The shared keys are the same for every frame.
  const int alignMode = IniReadInt(file, s, "ThumbAlignMode", 12);
  const int fieldAlign = IniReadInt(file, s, "FieldAlignMode", 0);
  std::vector<int> fieldIds;
  // Read once ahead of the frames: with 64 fields and 1000 frames, a lookup inside the frame loop
  // would mean 64,000 of them instead of 64.
  for (int j = 1; j <= FieldNumber; ++j) fieldIds.push_back(IniReadInt(file, s, Key("FieldID", j).c_str(), 0));
  for (int i = 1; i <= MediaNumber; ++i) {
    auto frame = std::make_unique<CAlbumFrame>();
    IniReadRect(file, s, Key("Rect", i).c_str(), &frame->frameRect);
    frame->edgeStyle = IniReadInt(file, s, Key("ThumbEdgeType", i).c_str(), 0);
    frame->edgeColor = static_cast<std::int32_t>(IniReadColor(file, s, Key("ThumbEdgeColor", i).c_str(), 0));
    frame->alignment = alignMode;
    // The text height starts at one line of 16 and grows by 16 for each further field when
    // FieldAlignMode is 0: three fields give 48 in that mode, 16 in others. The sum must be
    // finished before SetImageArea receives it.
    int textHeight = 16;
    for (int j = 1; j <= FieldNumber; ++j) {
      frame->AppendLine(fieldIds[j - 1], fieldAlign, RECT{});
      if (j >= 2 && fieldAlign == 0) textHeight += 16;
    }
    const int mode = IniReadInt(file, s, Key("LayoutMode", i).c_str(), 0);
    frame->SetImageArea(mode, textHeight);
    frame->LayoutTextLines(mode, lineHeight);
    frames.SetAtGrow(std::move(frame), -1);
  }
  TextColor = static_cast<std::int32_t>(IniReadColor(file, s, "TextColor", 0));

  pageTexts.RemoveAll();
  // The numbering must have no gaps: with PageTextMode 1, 2 and 4 stored, key 3 reads as the
  // default -1 and ends the list, so entry 4 is not loaded. The upper bound ends the loop even
  // when a file keeps supplying modes.
  for (int b = 1; b <= kMaxTemplateFrames; ++b) {
    const int mode = IniReadInt(file, s, Key("PageTextMode", b).c_str(), -1);
    if (mode < 0) break;
    auto page = std::make_unique<CPageTextField>();
    page->mode = mode;
    page->fieldId = IniReadInt(file, s, Key("PageTextField", b).c_str(), 0);
    IniReadRect(file, s, Key("PageTextRect", b).c_str(), &page->rect);
    pageTexts.SetAtGrow(std::move(page), -1);
  }

  // The profile reader has no default for a rectangle: a missing key reads
  // as zeros, told apart from a stored 0,0,0,0 by its text.
  std::string title;
  if (IniReadString(file, s, "TitleRect", "", title) != 0) {
    IniReadRect(file, s, "TitleRect", &titleRect);
  } else {
    titleRect = RECT{0, 36, Width, 60};
  }
  return 1;
}

int CAlbumTemplate::Write(const std::string& file, int n) const {
  if (file.empty()) return 0;
  const std::string section = SectionName(n);
  const char* s = section.c_str();
  // Every write is counted: one that failed makes the whole write fail.
  int ok = 1;
  // Each result is turned into 0 or 1 first, because a bitwise and with another nonzero value such
  // as 2 would clear ok after a success. A failure does not stop the later writes.
  ok &= IniWriteString(file, s, "Name", Name.c_str()) != 0 ? 1 : 0;
  ok &= IniWriteString(file, s, "Background", Background.c_str()) != 0 ? 1 : 0;
  ok &= IniWriteInt(file, s, "Width", Width) != 0 ? 1 : 0;
  ok &= IniWriteInt(file, s, "Height", Height) != 0 ? 1 : 0;
  ok &= IniWriteInt(file, s, "MediaNumber", MediaNumber) != 0 ? 1 : 0;
  ok &= IniWriteInt(file, s, "FieldNumber", FieldNumber) != 0 ? 1 : 0;
  ok &= IniWriteInt(file, s, "TextStyle", TextStyle) != 0 ? 1 : 0;
  for (int i = 1; i <= MediaNumber; ++i) {
    const CAlbumFrame* frame = GetFrame(i - 1);
    if (frame == nullptr) break;
    ok &= IniWriteRect(file, s, Key("Rect", i).c_str(), &frame->frameRect) != 0 ? 1 : 0;
    ok &= IniWriteInt(file, s, Key("ThumbEdgeType", i).c_str(), frame->edgeStyle) != 0 ? 1 : 0;
    ok &= IniWriteColor(file, s, Key("ThumbEdgeColor", i).c_str(), static_cast<DWORD>(frame->edgeColor)) != 0 ? 1 : 0;
    ok &= IniWriteInt(file, s, "ThumbAlignMode", frame->alignment) != 0 ? 1 : 0;
    ok &= IniWriteInt(file, s, Key("LayoutMode", i).c_str(), 1) != 0 ? 1 : 0;
  }
  ok &= IniWriteInt(file, s, "FieldHeight", 16) != 0 ? 1 : 0;
  // The lines are the same in every frame: the first frame's are written.
  // A template without frames has no lines to write.
  const CAlbumFrame* first = GetFrame(0);
  for (int j = 1; first != nullptr && j <= FieldNumber; ++j) {
    const CFrameTextLine* line = first->GetLine(j - 1);
    if (line == nullptr) break;
    ok &= IniWriteInt(file, s, Key("FieldID", j).c_str(), line->fieldId) != 0 ? 1 : 0;
    ok &= IniWriteInt(file, s, "FieldAlignMode", line->alignment) != 0 ? 1 : 0;
  }
  return ok;
}

// Shrinks a template that is too wide or too high for the page; one that already fits both ways is
// left as it is and 1 is returned. The axes scale independently, so proportions can change: 800 x
// 600 fitted to 400 x 900 gets fx 0.5 and fy 1.5.
int CAlbumTemplate::FitToSize(int w, int h) {
  if (w < 1 || h < 1 || Width < 1 || Height < 1) return 0;
  if (w >= Width && h >= Height) return 1;
  const double fy = static_cast<double>(h) / Height;
  const double fx = static_cast<double>(w) / Width;
  for (int i = 0; i < frames.GetCount(); ++i) frames.GetAt(i)->Scale(fy, 2);
  for (int i = 0; i < pictures.GetCount(); ++i) pictures.GetAt(i)->Scale(fy, 2);
  for (int i = 0; i < frames.GetCount(); ++i) frames.GetAt(i)->Scale(fx, 1);
  for (int i = 0; i < pictures.GetCount(); ++i) pictures.GetAt(i)->Scale(fx, 1);
  Width = w;
  Height = h;
  return 1;
}

int CAlbumTemplate::ApplyFrameStyle(const std::vector<AlbumFieldLine>& fields) {
  FieldNumber = static_cast<std::int32_t>(fields.size());
  for (int i = 0; i < frames.GetCount(); ++i) frames.GetAt(i)->ApplyFieldLines(fields);
  return 1;
}

int CAlbumTemplate::BuildGrid(const AlbumGridLayout* layout, int W, int H, bool single) {
  if (layout == nullptr || W < 1 || H < 1) return 0;
  const int cw = layout->width;
  const int ch = layout->height;
  if (cw < 1 || ch < 1) return 0;
  int cols = W / cw;
  const int remW = W % cw;
  int rows = H / ch;
  const int remH = H % ch;
  int gapX = 0, gapY = 0;
  if (single) {
    // Caps each count at 1 but lets 0 stand, so a cell larger than the page in either direction
    // reaches the zero test below and is refused.
    cols = cols < 1 ? cols : 1;
    rows = rows < 1 ? rows : 1;
    gapX = remW / (cols + 1);
    gapY = remH / (rows + 1);
  } else {
    // Shares the leftover among the gaps before, between and after the cells. When several cells
    // would sit 4 or less apart, one is given up to widen the gaps: 610 across with cells of 200
    // gives 3 cells and gap 10 / 4 = 2, which becomes 2 cells and gap (10 + 200) / 3 = 70. A cell
    // larger than the page still gets count 1, with no gap.
    auto spread = [](int& count, int rem, int cell, int& gap) {
      if (count < 1) {
        count = 1;
        gap = 0;
        return;
      }
      gap = rem / (count + 1);
      if (count > 1 && gap <= 4) {
        count -= 1;
        gap = (rem + cell) / (count + 1);
      }
    };
    spread(cols, remW, cw, gapX);
    spread(rows, remH, ch, gapY);
  }
  Width = W;
  Height = H;
  if (cols == 0 || rows == 0) return 0;
  // Multiplied in 64 bits because one-pixel cells on a page of 100,000 x 100,000 give about ten
  // thousand million cells, past the 32-bit range. After the check the count fits MediaNumber.
  const std::int64_t cells = static_cast<std::int64_t>(cols) * rows;
  if (cells > kMaxTemplateFrames) {
    // More cells than a template may hold frames: a cell of a few pixels on
    // a large page, refused rather than made by the million.
    WriteTrace(0, "album templates: a grid of %lld cells refused\r\n", static_cast<long long>(cells));
    return 0;
  }
  MediaNumber = static_cast<std::int32_t>(cells);
  FieldNumber = static_cast<std::int32_t>(layout->lines.size());
  TextStyle = 0;
  Background.clear();
  frames.RemoveAll();
  for (int k = 0; k < MediaNumber; ++k) {
    const int c = k % cols;
    const int r = k / cols;
    auto frame = std::make_unique<CAlbumFrame>();
    // The right edge is the left edge plus cw in a shorter form: with cw 300, gapX 25 and c 1,
    // left is 25 + 325 = 350 and right is 325 * 2 = 650.
    frame->frameRect = RECT{gapX + (cw + gapX) * c, gapY + (ch + gapY) * r, (cw + gapX) * (c + 1),
                            (ch + gapY) * (r + 1)};
    frame->photoRect = RECT{layout->thumbPosX, layout->thumbPosY, layout->thumbPosX + layout->thumbWidth,
                            layout->thumbPosY + layout->thumbHeight};
    frame->alignment = layout->thumbAlignMode;
    for (const AlbumGridLine& line : layout->lines) {
      frame->AppendLine(line.fieldId, line.alignMode,
                        RECT{line.posX, line.posY, line.posX + line.width, line.posY + line.height});
    }
    frames.SetAtGrow(std::move(frame), -1);
  }
  return 1;
}

int CAlbumTemplate::SetEdgeStyle(int style) {
  // The value -1 means leave the styles alone; 0 comes back for it and also for a template without
  // frames.
  if (style == -1) return 0;
  for (int i = 0; i < frames.GetCount(); ++i) frames.GetAt(i)->edgeStyle = style;
  return frames.GetCount();
}
