#pragma once
// The writers of the page export: a page's cells as Latin-1 (the German
// national characters mapped), as plain text, as HTML, as Rich Text, and
// its painted picture as a Windows bitmap file. Plain C++, no state.
//
// The text writers take the converted cells (ToLatin1): bytes below 0x20
// are the spacing attributes, others Latin-1 characters.

#include <cstddef>
#include <string>
#include <vector>

#include "idl/teletext.h"
#include "libs/teletext/pages/page_painter.h"

// The cells of rows 0-23 that the exports convert: 960 bytes.
constexpr int kExportCells = 24 * kTextpageColumns;
// The least output of ToText: 24 rows of 40 characters and CR LF.
constexpr int kTextExportBytes = 24 * (kTextpageColumns + 2);

// Copies `length` cells (at most 1,000) into `output`, each masked with
// 0x7F, the German national characters turned into Latin-1 ("[" 0xC4,
// "\" 0xD6, "]" 0xDC, "^" and "~" 0xDF, "{" 0xE4, "|" 0xF6, "}" 0xFC), and
// row 0 columns 0-6 as 0 and column 7 as 0x07 (the header's address bytes
// become attribute codes). The cells given are not changed. Returns the
// cells converted (0 for a null pointer).
int ToLatin1(const BYTE* cells, BYTE* output, int length);

// Rows 0-23 of converted cells as text: attribute codes and mosaics as
// spaces (an alpha colour code ends the mosaics, a mosaic colour code
// starts them), trailing spaces cut, every row ended with CR LF. 0 when
// `size` is below 1,008; else the bytes written.
int ToText(const BYTE* converted, BYTE* output, int size);

// The HTML of converted cells (24 rows for 960 bytes, 25 for 1,000): a whole
// document with the title, or with `fragment` only its table. One table row
// per row, a new cell at every new-background code; "&", "<", ">" and the
// German letters as entities, spaces, attributes and mosaics as no-break
// spaces (0xA0).
std::string HtmlOfCells(const BYTE* converted, int length, const std::string& title, bool fragment);

// The Rich Text of converted cells: paper colours (black on white) or the
// screen's (white on black, new backgrounds as highlights).
std::string RtfOfCells(const BYTE* converted, int length, bool screenColours);

// A Windows bitmap file of the picture: the 14-byte file header, the
// 40-byte information header and the 32-bit pixels bottom-up: 480,054
// bytes.
std::vector<BYTE> BitmapFileOf(const STtxCanvas& canvas);

// Copies a writer's result into a caller's buffer: the bytes needed when
// `output` is null, else the bytes copied; 0 (and nothing copied) when the
// buffer is too small.
int CopyOut(const std::string& text, BYTE* output, int size);

// The two text writers of the export as format filters: the name of their
// format ("HTML Dokument (*.html)|*.html" for language 1031, "HTML Document
// (*.html)|*.html" otherwise) and its type, 32.
const char* TextWriterFormatNames(WORD language);
WORD TextWriterFormatType();
