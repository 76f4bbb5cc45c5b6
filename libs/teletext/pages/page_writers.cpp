/*
 * Turns a page's cells into text, HTML or Rich Text and a painted canvas into a bitmap file.
 * ToLatin1 comes first: the three text writers rely on its output, in which parity is gone,
 * national characters are Latin-1 and the page's first eight cells are attribute codes. Each
 * writer then walks row by row, starting every row in white with mosaics off and following the
 * colour codes from left to right. CopyOut finally moves a finished string into a caller's buffer.
 * Nothing is kept between calls.
 */
#include "libs/teletext/pages/page_writers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/ttx_archive.h"

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr BYTE kNoBreakSpace = 0xA0;
constexpr BYTE kNewBackground = 0x1D;

// Colour codes carry the colour in their low three bits: 0x01 is red text and 0x11 red mosaics.
bool IsAlphaColour(BYTE code) { return code <= 0x07; }
bool IsMosaicColour(BYTE code) { return code >= 0x10 && code <= 0x17; }

// ---- HTML -------------------------------------------------------------------------------------------

constexpr const char* kHtmlColours[8] = {"#000000", "#ff0000", "#00ff00", "#ffff00",
                                         "#0000ff", "#800080", "#00ffff", "#ffffff"};

// Closes the open font before opening the next, so one font is open at any time and the single
// closing tag at the table's end suffices. `colour` indexes the table unchecked and must be 0 to
// 7.
void AppendFontTag(std::string& out, int colour) {
  out += "</FONT><FONT FACE=\"Courier\" SIZE=2 COLOR=\"";
  out += kHtmlColours[colour];
  out += "\">";
}

// A cell's head: its background, then its span from column `first` up to
// the next new-background code of the row from `scan` on (or the row's
// end).
void AppendCellHead(std::string& out, int colour, const BYTE* row, int first, int scan) {
  // With new-background codes at columns 5 and 12 the row's cells span 5, 7 and 28 columns,
  // together 40. `scan` starts one past the code that opens a cell, or the search would stop on
  // that code at once.
  int next = scan;
  while (next < kTextpageColumns && row[next] != kNewBackground) ++next;
  const int span = next - first;
  out += "<td BGCOLOR=\"";
  out += kHtmlColours[colour];
  out += "\" VALIGN=TOP COLSPAN=";
  char text[32];
  std::snprintf(text, sizeof text, "%i WIDTH=%i>", span, span * 9);
  out += text;
}

// Null means that the byte is written as it is.
const char* HtmlEntity(BYTE c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\\': return "\\\\";
    case 0xC4: return "&Auml;";
    case 0xD6: return "&Ouml;";
    case 0xDC: return "&Uuml;";
    case 0xDF: return "&szlig;";
    case 0xE4: return "&auml;";
    case 0xF6: return "&ouml;";
    case 0xFC: return "&uuml;";
    default: return nullptr;
  }
}

// ---- Rich Text ----------------------------------------------------------------------------------------

constexpr char kRtfHead[] =
    "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f6\\fmodern\\fcharset0\\fprq1{\\*\\panose "
    "00000000000000000000}Courier;}}{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
    "\\red0\\green255\\blue0;\\red255\\green0\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red255"
    "\\green255\\blue255;\\red0\\green0\\blue128;\\red0\\green128\\blue128;\\red0\\green128\\blue0;\\red128\\green0"
    "\\blue128;\\red128\\green0\\blue0;\\red128\\green128\\blue0;}{\\stylesheet{\\widctlpar\\adjustright \\fs20\\cgrid "
    "\\snext0 Normal;}{\\*\\cs10 \\additive Default Paragraph Font;}}\\widowctrl\\ftnbj\\aenddoc\\formshade\\viewkind1"
    "\\viewscale94\\viewzk2\\pgbrdrhead\\pgbrdrfoot\\fet0\\sectd\\linex0\\endnhere\\sectdefaultcl\\pard\\plain "
    "\\widctlpar\\adjustright \\fs20\\cgrid";
// Pins the length of the head without its closing zero, so an accidental change to the long
// literal stops the build.
static_assert(sizeof kRtfHead - 1 == 713);

// Indexed by teletext colour, while the numbers count the head's colour table from 1. Red, for
// instance, is teletext 1 and table entry 6. Magenta takes entry 12, the dark one, matching
// #800080 in the HTML.
constexpr const char* kRtfText[8] = {"\\cf1 ", "\\cf6 ", "\\cf4 ", "\\cf7 ", "\\cf2 ", "\\cf12 ", "\\cf3 ", "\\cf8 "};
// On paper, white text would vanish on the white highlight, so it is written in black.
constexpr const char* kRtfPaperWhite = "\\cf1 ";
constexpr const char* kRtfHighlight[8] = {"\\highlight1 ", "\\highlight6 ", "\\highlight4 ", "\\highlight7 ",
                                          "\\highlight2 ", "\\highlight12 ", "\\highlight3 ", "\\highlight8 "};

// Braces would break the Rich Text groups, but ToLatin1 has already turned them into letters;
// unconverted cells must not come here.
const char* RtfEscape(BYTE c) {
  switch (c) {
    case 0xE4: return "\\'e4";
    case 0xF6: return "\\'f6";
    case 0xFC: return "\\'fc";
    case 0xC4: return "\\'c4";
    case 0xD6: return "\\'d6";
    case 0xDC: return "\\'dc";
    case 0xDF: return "\\'df";
    case '\\': return "\\\\";
    default: return nullptr;
  }
}

}  // namespace

int ToLatin1(const BYTE* cells, BYTE* output, int length) {
  if (!cells || !output || length <= 0) return 0;
  // The limit is one full page of 25 rows.
  length = std::min(length, kTextpageDataBytes);
  for (int i = 0; i < length; ++i) {
    // Drops the top bit, which carries parity in teletext, so that the comparisons below see plain
    // 7-bit codes.
    BYTE c = cells[i] & 0x7F;
    // The index is taken as the position on the page, so `cells` must start at row 0; a later row
    // passed alone would lose its first eight characters.
    if (i < 7) c = 0;
    if (i == 7) c = 0x07;
    switch (c) {
      case '[': c = 0xC4; break;
      case '\\': c = 0xD6; break;
      case ']': c = 0xDC; break;
      case '^': case '~': c = 0xDF; break;
      case '{': c = 0xE4; break;
      case '|': c = 0xF6; break;
      case '}': c = 0xFC; break;
      default: break;
    }
    // Each output byte depends only on the input byte at the same place, so both pointers may name
    // the same buffer.
    output[i] = c;
  }
  return length;
}

int ToText(const BYTE* converted, BYTE* output, int size) {
  // The full 1,008 bytes are demanded even if the text turns out shorter, because a row is first
  // written at full width.
  if (!converted || !output || size < kTextExportBytes) return 0;
  int written = 0;
  for (int row = 0; row < 24; ++row) {
    const BYTE* cells = converted + row * kTextpageColumns;
    // Attributes hold for one row only, so each row starts with letters.
    bool mosaic = false;
    int end = written;  // after the last character that is not a space
    for (int column = 0; column < kTextpageColumns; ++column) {
      const BYTE c = cells[column];
      if (IsAlphaColour(c)) mosaic = false;
      if (IsMosaicColour(c)) mosaic = true;
      const BYTE out = (c < 0x20 || mosaic) ? ' ' : c;
      output[written++] = out;
      if (out != ' ') end = written;
    }
    // Steps back over the trailing spaces. A row "AB" is written as 40 bytes, cut to 2 and closed
    // with CR LF, so the next row starts 4 bytes after this one did; an empty row leaves just CR
    // LF.
    written = end;
    output[written++] = '\r';
    output[written++] = '\n';
  }
  return written;
}

// `converted` must hold at least 960 cells, since `length` only chooses between 24 and 25 rows and
// a smaller value still reads 24.
std::string HtmlOfCells(const BYTE* converted, int length, const std::string& title, bool fragment) {
  std::string out;
  if (!converted) return out;
  out.reserve(12000);
  if (!fragment) {
    out += "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\"><META "
           "NAME=\"Generator\" CONTENT=\"Brannock Teletext viewer\"><TITLE>";
    out += kCrLf;
    for (const char c : title) {
      // Only the markup characters are replaced in the title; its other bytes, those in
      // HtmlEntity's table included, go out unchanged.
      const char* entity = c == '&' || c == '<' || c == '>' ? HtmlEntity(static_cast<BYTE>(c)) : nullptr;
      if (entity) {
        out += entity;
      } else {
        out += c;
      }
    }
    out += kCrLf;
    out += "</TITLE></HEAD><BODY>";
    out += kCrLf;
  }
  out += "<FONT FACE=\"Courier\" SIZE=2><P><TABLE NOBORDER CELLSPACING=0 CELLPADDING=0 WIDTH=300>";
  out += kCrLf;
  const int rows = length >= kTextpageDataBytes ? kTextpageRows : 24;
  for (int r = 0; r < rows; ++r) {
    const BYTE* row = converted + r * kTextpageColumns;
    out += "<TR>";
    AppendCellHead(out, 0, row, 0, 0);
    int colour = 7;
    AppendFontTag(out, colour);
    bool mosaic = false;
    for (int column = 0; column < kTextpageColumns; ++column) {
      const BYTE c = row[column];
      if (IsAlphaColour(c) || IsMosaicColour(c)) {
        mosaic = IsMosaicColour(c);
        // A repeated colour adds no tag, which keeps the output small.
        if ((c & 0x07) != colour) {
          colour = c & 0x07;
          AppendFontTag(out, colour);
        }
      } else if (c == kNewBackground) {
        out += "</td>";
        // The background takes the text colour in force. The codes 0x04, 0x1D, 0x07 give a blue
        // cell with white text after it. The code's own column belongs to the new cell and is
        // written below as a blank.
        AppendCellHead(out, colour, row, column, column + 1);
      }
      // Every column yields one visible character, whatever its code, so the columns stay aligned
      // in the fixed-width font.
      if (c < 0x20 || mosaic || c == ' ') {
        out += static_cast<char>(kNoBreakSpace);
      } else if (const char* entity = HtmlEntity(c)) {
        out += entity;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += "</td></TR>";
  }
  out += "</TABLE></FONT></P>";
  out += kCrLf;
  if (!fragment) {
    out += "</BODY></HTML>";
    out += kCrLf;
  }
  return out;
}

std::string RtfOfCells(const BYTE* converted, int length, bool screenColours) {
  std::string out;
  if (!converted) return out;
  out.reserve(8000);
  out += kRtfHead;
  out += kCrLf;
  const int rows = length >= kTextpageDataBytes ? kTextpageRows : 24;
  // Paper and screen differ in what white means, in the starting highlight and in whether new
  // backgrounds are followed.
  const char* white = screenColours ? kRtfText[7] : kRtfPaperWhite;
  for (int r = 0; r < rows; ++r) {
    const BYTE* row = converted + r * kTextpageColumns;
    // Each row is its own group, so its colours end with the closing brace.
    out += "{\\fs24\\f6 ";
    const char* text = white;
    const char* highlight = screenColours ? kRtfHighlight[0] : kRtfHighlight[7];
    out += text;
    out += highlight;
    int colour = 7;
    bool mosaic = false;
    for (int column = 0; column < kTextpageColumns; ++column) {
      const BYTE c = row[column];
      if (IsAlphaColour(c) || IsMosaicColour(c)) {
        mosaic = IsMosaicColour(c);
        colour = c & 0x07;
        const char* wanted = colour == 7 ? white : kRtfText[colour];
        // Compares the control words, not the colour numbers: on paper, black and white are both
        // \cf1, and going from one to the other writes nothing.
        if (std::strcmp(wanted, text) != 0) {
          text = wanted;
          out += text;
        }
      } else if (c == kNewBackground && screenColours) {
        const char* wanted = kRtfHighlight[colour];
        if (std::strcmp(wanted, highlight) != 0) {
          highlight = wanted;
          out += highlight;
        }
      }
      if (c <= ' ' || mosaic) {
        out += static_cast<char>(kNoBreakSpace);
      } else if (const char* escape = RtfEscape(c)) {
        out += escape;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += "\\par}";
  }
  out += "}";
  out += kCrLf;
  return out;
}

// Header fields that are not set keep the zero of the vector, among them the compression, where
// zero means plain pixels. Rows of four-byte pixels are always multiples of four bytes, so they
// need no padding.
std::vector<BYTE> BitmapFileOf(const STtxCanvas& canvas) {
  constexpr int kWidth = STtxCanvas::kWidth;
  constexpr int kHeight = STtxCanvas::kHeight;
  constexpr int kRowBytes = kWidth * 4;
  constexpr std::uint32_t kBitsOffset = 14 + 40;
  constexpr std::uint32_t kImageBytes = kRowBytes * kHeight;
  std::vector<BYTE> file(kBitsOffset + kImageBytes, 0);
  BYTE* at = file.data();
  at[0] = 'B';
  at[1] = 'M';
  PutLongAt(at + 2, static_cast<std::int32_t>(file.size()));
  PutLongAt(at + 10, static_cast<std::int32_t>(kBitsOffset));
  BYTE* info = at + 14;
  PutLongAt(info, 40);
  PutLongAt(info + 4, kWidth);
  PutLongAt(info + 8, kHeight);  // bottom-up
  PutWordAt(info + 12, 1);
  PutWordAt(info + 14, 32);
  PutLongAt(info + 20, static_cast<std::int32_t>(kImageBytes));
  BYTE* bits = at + kBitsOffset;
  for (int y = 0; y < kHeight; ++y) {
    // The file's first row is the picture's lowest, so the canvas is read from its last row
    // upwards.
    const std::uint32_t* source = canvas.pixels.data() + (kHeight - 1 - y) * kWidth;
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t pixel = source[x];
      // The file wants blue, green, red and a spare byte: the pixel 0x00FF8000 becomes 00 80 FF
      // 00.
      bits[0] = static_cast<BYTE>(pixel);
      bits[1] = static_cast<BYTE>(pixel >> 8);
      bits[2] = static_cast<BYTE>(pixel >> 16);
      bits[3] = 0;
      bits += 4;
    }
  }
  return file;
}

// Meant for two calls, the first with a null `output` to learn the size. No closing zero is added
// or counted, and an empty text also returns 0.
int CopyOut(const std::string& text, BYTE* output, int size) {
  const int needed = static_cast<int>(text.size());
  if (!output) return needed;
  if (size < needed) {
    TtxTrace("\nBuffer too small to copy this data!");
    return 0;
  }
  std::memcpy(output, text.data(), text.size());
  return needed;
}

const char* TextWriterFormatNames(WORD language) {
  // 1031 is the Windows language number for German (Germany).
  return language == 1031 ? "HTML Dokument (*.html)|*.html" : "HTML Document (*.html)|*.html";
}

WORD TextWriterFormatType() { return 32; }
