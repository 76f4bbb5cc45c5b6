// The writers shared by both generators: the page file, the head, the
// style rules, links, image tags and navigation.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "export/webalbum/html_text.h"
#include "export/webalbum/web_album_generator.h"
#include "export/webalbum/web_page_file.h"
#include "platform/win/module_path.h"

// Writes the HTML of the web album pages piece by piece through a page file object that remembers
// failures instead of raising them. A page file is opened for a fresh start or for appending;
// after a failed open, every write is silently skipped. Callers can therefore emit a whole page
// unchecked and learn the result from closing it. The navigation methods build on each other:
// boxes and image navigation call the previous and next links, which go through the general link
// writer to the image tag writer.
CWebAlbumGenerator::CPageFile::CPageFile(const std::string& path, Mode mode, std::string* failedPath)
    : m_path(path), m_failedPath(failedPath), m_file(std::fopen(path.c_str(), mode == kCreate ? "wb" : "ab")) {
  if (!m_file) NoteFailure();
}

// Keeps only the first failing path: a string that already holds one is left alone, so page files
// sharing it report the earliest failure noted. The string must outlive the page file, since the
// destructor can still write to it.
void CWebAlbumGenerator::CPageFile::NoteFailure() {
  if (m_failedPath && m_failedPath->empty()) *m_failedPath = m_path;
}

// Closes a file the caller left open, so a write error still reaches the failed path. After an
// explicit Close this does nothing.
CWebAlbumGenerator::CPageFile::~CPageFile() {
  Close();
}

void CWebAlbumGenerator::CPageFile::Put(std::string_view text) {
  if (!m_file || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) m_failed = true;
}

void CWebAlbumGenerator::CPageFile::Printf(const char* format, ...) {
  if (!m_file) return;
  va_list args;
  va_start(args, format);
  if (std::vfprintf(m_file, format, args) < 0) m_failed = true;
  va_end(args);
}

// True only if the file was opened and every write and the final flush succeeded. A second call
// returns false even after a success, so the first result is the one to keep.
bool CWebAlbumGenerator::CPageFile::Close() {
  if (!m_file) return false;
  // Output is buffered, so a full disk may show up only here, after every fwrite has reported
  // success.
  if (std::fclose(m_file) != 0) m_failed = true;
  m_file = nullptr;
  if (m_failed) NoteFailure();
  return !m_failed;
}

std::string CWebAlbumGenerator::ColourText(COLORREF c) {
  // Exactly fits "#", six hex digits and the terminator: RGB(0, 0, 128) gives "#000080".
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

std::string CWebAlbumGenerator::PagePath(std::string_view name) const {
  return PathJoin(m_outputFolder, name);
}

// Returns only the braced block; the selector has to be written before it. The height goes out
// directly as points, without conversion from pixels.
std::string CWebAlbumGenerator::FontRule(const LOGFONT& font, COLORREF colour) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "font-size:%dpt;font-weight:%ld;", static_cast<int>(font.lfHeight),
                static_cast<long>(font.lfWeight));
  std::string rule = "{font-family:";
  // The face name goes into a style block: characters that would end the
  // rule or the block are left out.
  for (char c : std::string_view(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE))) {
    if (std::strchr("<>{};\\\"'", c) == nullptr) rule += c;
  }
  rule += ";color:" + ColourText(colour) + ";";
  rule += numbers;
  rule += "}\n";
  return rule;
}

int CWebAlbumGenerator::BackgroundLeftPercent() const {
  const int screen = m_screenWidth;
  // A screen under 100 pixels would divide by zero: the background then
  // starts at the left edge.
  if (screen < 100) return 0;
  // Half the free width, expressed in whole percents of the screen, less one. With a screen of
  // 1024 and a background of 800: 224 / 2 = 112, 112 / 10 = 11, result 10. A background wider than
  // the screen goes negative and is held to 0.
  const int left = ((screen - m_backWidth) / 2) / (screen / 100) - 1;
  return left < 0 ? 0 : left;
}

// True guarantees a non-null m_template, which the box writers rely on when they read its button
// positions.
bool CWebAlbumGenerator::UsesStyleButtons() const {
  return m_style == 1 && m_template != nullptr && m_template->useStandard == 0;
}

// Leaves the head element open, so titles, styles and scripts can follow; the caller has to close
// it.
void CWebAlbumGenerator::WriteHead(CPageFile& file) {
  // The pages are UTF-8 whatever the system's language: a browser told
  // another charset (or none) shows every text outside ASCII garbled.
  file.Put("<html><head>\n");
  file.Put("<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n");
  file.Put(kWebAlbumPageMark);
  file.Put("\n");
}

void CWebAlbumGenerator::WriteTitle(CPageFile& file, std::string_view text) {
  if (text.empty()) return;
  file.Put("<title>");
  file.Put(EscapeHtml(text));
  file.Put("</title>\n");
}

void CWebAlbumGenerator::WriteScriptInclude(CPageFile& file) {
  file.Put("<script language=\"Javascript\" src='");
  file.Put("Resources/StyleThumb.js");
  file.Put("'></script>\n");
}

void CWebAlbumGenerator::WriteNextFunction(CPageFile& file, int index) {
  file.Put("<script language=\"Javascript\">\n<!--\n");
  const int last = static_cast<int>(m_items.size()) - 1;
  // The last page wraps to the first: with 5 items, index 3 leads to image4.html and index 4 to
  // image0.html.
  file.Printf("function Next ()\n{\n window.location=\"image%d.html\";\n}\n", index < last ? index + 1 : 0);
  file.Put("--></script>\n");
}

// A width or height of -1 omits that attribute, and a null id or alt does the same.
void CWebAlbumGenerator::WriteImgTag(CPageFile& file, std::string_view src, const char* id, const char* alt,
                                     int border, int width, int height) {
  if (width == -1) {
    file.Put("<img ");
  } else {
    file.Printf("<img width=%d ", width);
  }
  if (height != -1) file.Printf("height=%d ", height);
  // Sources and texts come escaped from the callers where they hold names.
  const std::string source(src);
  if (id) {
    file.Printf("id=\"%s\" border=\"%d\" style=\"border-color: #cccccc;\" src=\"%s\"", id, border, source.c_str());
  } else {
    file.Printf("border=\"%d\" style=\"border-color: #cccccc;\" src=\"%s\"", border, source.c_str());
  }
  if (alt) file.Printf(" alt=\"%s\"", alt);
  file.Put(">");
}

void CWebAlbumGenerator::WriteLink(CPageFile& file, std::string_view href, std::string_view src, const char* id,
                                   const char* alt, LinkKind kind) {
  file.Put("<a href=\"");
  file.Put(href);
  file.Put("\" ");
  if (kind == LinkKind::kNavigation) {
    file.Put(">");
  } else {
    // Slide layout passes 0 for both sizes to showImage in place of the background's dimensions.
    const bool slide = m_layout == kWebLayoutSlide;
    const std::string target(href);
    file.Printf("target=\"imgwindow\" onClick=\"return showImage('%s',%d,%d);\">", target.c_str(),
                slide ? 0 : m_backWidth, slide ? 0 : m_backHeight);
  }
  WriteImgTag(file, src, id, alt, 0, -1, -1);
  file.Put("</a>\n");
}

// The index is that of the page being written, so it must be above 0; otherwise the link would
// name page -1.
void CWebAlbumGenerator::WritePrevLink(CPageFile& file, int index, bool basePage) {
  char href[32];
  std::string image;
  if (basePage) {
    std::snprintf(href, sizeof href, "base%d.html", index - 1);
    image = UsesStyleButtons() ? "Resources/" + EscapeUrlPiece(m_styleName + "Back_normal.jpg") : "Resources/previous.jpg";
  } else {
    std::snprintf(href, sizeof href, "image%d.html", index - 1);
    image = "Resources/previous.jpg";
  }
  WriteLink(file, href, image, nullptr, "Previous page", LinkKind::kNavigation);
}

void CWebAlbumGenerator::WriteNextLink(CPageFile& file, int index, bool basePage) {
  char href[32];
  std::string image;
  if (basePage) {
    std::snprintf(href, sizeof href, "base%d.html", index + 1);
    image = UsesStyleButtons() ? "Resources/" + EscapeUrlPiece(m_styleName + "Next_normal.jpg") : "Resources/next.jpg";
  } else {
    std::snprintf(href, sizeof href, "image%d.html", index + 1);
    image = "Resources/next.jpg";
  }
  WriteLink(file, href, image, nullptr, "Next page", LinkKind::kNavigation);
}

void CWebAlbumGenerator::WriteSpacer(CPageFile& file) {
  WriteImgTag(file, "Resources/x.gif", nullptr, nullptr, 0, m_imagePageNavRect.right - m_imagePageNavRect.left,
              m_imagePageNavRect.bottom - m_imagePageNavRect.top);
}

// Position and picture both depend on UsesStyleButtons, here and in WritePrevLink, so a template's
// own button lands at its own coordinates.
void CWebAlbumGenerator::WritePrevBox(CPageFile& file, int page) {
  const bool own = UsesStyleButtons();
  const LONG x = own ? m_template->back.x : m_basePageNavRect.left;
  const LONG y = own ? m_template->back.y : m_basePageNavRect.top;
  file.Printf("<div style=\"position:absolute;left:%dpx;top:%dpx\">\n", static_cast<int>(x), static_cast<int>(y));
  WritePrevLink(file, page, true);
  file.Put("</div>\n");
}

void CWebAlbumGenerator::WriteNextBox(CPageFile& file, int page) {
  const bool own = UsesStyleButtons();
  // Without style buttons, the box starts 10 pixels right of the navigation rectangle, level with
  // the previous box.
  const LONG x = own ? m_template->next.x : m_basePageNavRect.right + 10;
  const LONG y = own ? m_template->next.y : m_basePageNavRect.top;
  file.Printf("<div style=\"position:absolute;left:%dpx;top:%dpx\">\n", static_cast<int>(x), static_cast<int>(y));
  WriteNextLink(file, page, true);
  file.Put("</div>\n");
}

// Unlike the Next script function, these links don't wrap. With 3 items, page 0 gets a spacer and
// a link to image1, page 1 links to image0 and image2, and page 2 gets a link to image1 and a
// spacer. The spacer has the navigation rectangle's size and fills the missing button's place.
void CWebAlbumGenerator::WriteImageNavigation(CPageFile& file, int index) {
  const int count = static_cast<int>(m_items.size());
  if (count <= 1) return;
  if (index == 0) {
    WriteSpacer(file);
    WriteNextLink(file, 0, false);
    return;
  }
  WritePrevLink(file, index, false);
  if (index == count - 1) {
    WriteSpacer(file);
  } else {
    WriteNextLink(file, index, false);
  }
}
