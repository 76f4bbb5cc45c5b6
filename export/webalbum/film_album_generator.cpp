/*
 * Writes the album as a frame set: index.html puts thumbnails.html in the left frame and
 * image0.html in the right one, and each strip link loads its own picture page into the right
 * frame. Run drives the work: the common start, the index, the head of the strip, then a strip
 * entry and a picture page per item, and last the strip's closing tags. The strip is closed after
 * each step and reopened for appending, so those steps must keep their order. A writer that fails
 * returns false, which ends the run.
 */
#include "export/webalbum/film_album_generator.h"

#include <cstring>

#include "export/webalbum/html_text.h"
#include "export/webalbum/web_page_file.h"
#include "platform/win/module_path.h"

CFilmAlbumGenerator::CFilmAlbumGenerator(HWND notifyWindow, CProgressWindow* progress)
    : CWebAlbumGenerator(notifyWindow, progress) {
  m_style = 0;
  m_layout = kWebLayoutFrames;
  // The strip's fixed font: Tahoma, 10, weight 0.
  m_stripFont.lfHeight = 10;
  m_stripFont.lfWeight = 0;
  m_stripFont.lfCharSet = DEFAULT_CHARSET;
  m_stripFont.lfQuality = 6;
  // Copies at most LF_FACESIZE - 1 characters; the last element keeps the zero from the member's
  // initialiser, so the name stays terminated.
  std::strncpy(m_stripFont.lfFaceName, "Tahoma", LF_FACESIZE - 1);
}

void CFilmAlbumGenerator::SetTemplate(const CWebTemplate* webTemplate) {
  CWebAlbumGenerator::SetTemplate(webTemplate);
  m_stripColour = RGB(207, 214, 227);
}

CFilmAlbumGenerator::~CFilmAlbumGenerator() {
  // The worker has to end here, not in the base destructor: by then the strip members are gone and
  // virtual calls no longer reach this class's Run and WriteStyle.
  StopWorker();
}

std::string CFilmAlbumGenerator::GetIndexPath() const {
  return PagePath("index.html");
}

// Each page gets both rules, though h1 is used by the picture pages and .stripdesc by the strip.
void CFilmAlbumGenerator::WriteStyle(CPageFile& file) {
  file.Put("<style>\n");
  file.Put("html,body{padding:0px; margin:0px}\n");
  file.Put("h1");
  file.Put(FontRule(m_titleFont, m_titleColour));
  file.Put(".stripdesc");
  file.Put(FontRule(m_stripFont, m_stripTextColour));
  file.Put("</style>\n");
}

// Returns true for a cancelled run as well as a completed one; false means that the start or a
// page failed.
bool CFilmAlbumGenerator::Run() {
  bool cancelled = false;
  if (!RunCommonStart(&cancelled)) return false;
  if (cancelled) return true;

  if (!WriteIndexPage() || !BeginStripPage()) return false;
  const int count = static_cast<int>(m_items.size());
  for (int i = 0; i < count; ++i) {
    if (!WriteStripEntry(i, *m_items[i])) return false;
    // Progress counts finished items from 1, so three items report 1, 2 and 3 of 3. A false result
    // means cancelled, even after the last item.
    if (!ReportProgress(static_cast<DWORD>(i + 1), static_cast<DWORD>(count))) {
      PostOutcome(kWebAlbumCancelled);
      return true;
    }
  }
  if (!EndStripPage()) return false;
  PostOutcome(kWebAlbumCompleted);
  return true;
}

bool CFilmAlbumGenerator::WriteIndexPage() {
  CPageFile file(PagePath("index.html"), CPageFile::kCreate, &m_failedPage);
  if (!file.IsOpen()) return false;
  WriteHead(file);
  WriteStyle(file);
  WriteTitle(file, m_title);
  file.Put("</head>\n");
  // The left frame is 40 pixels wider than a thumbnail: a width of 100 gives "140,*", and the
  // right frame takes the rest.
  file.Printf("<frameset cols=\"%d,*\" border=\"0\">\n", m_thumbWidth + 40);
  file.Put("<frame src=\"thumbnails.html\" scrolling=\"auto\" border=\"0\">\n");
  file.Put("</frame>\n");
  // The frame's name must match the target of the links in WriteStripEntry.
  file.Put("<frame src=\"image0.html\" name=\"images\" border=\"0\">\n");
  file.Put("</frame>\n");
  file.Put("</frameset>\n");
  file.Put("</html>\n");
  return file.Close();
}

// Creates the strip and leaves its body element open for the entries; EndStripPage closes it.
bool CFilmAlbumGenerator::BeginStripPage() {
  CPageFile file(PagePath("thumbnails.html"), CPageFile::kCreate, &m_failedPage);
  if (!file.IsOpen()) return false;
  WriteHead(file);
  WriteStyle(file);
  WriteTitle(file, m_title);
  file.Put("</head>\n");
  file.Put("<body bgcolor=\"" + ColourText(m_stripColour) + "\">\n");
  return file.Close();
}

bool CFilmAlbumGenerator::WriteStripEntry(int index, const CWebAlbumItem& item) {
  {
    CPageFile file(PagePath("thumbnails.html"), CPageFile::kAppend, &m_failedPage);
    if (!file.IsOpen()) return false;
    const std::string name = EscapeHtml(PathFileName(item.path));
    file.Put("<p align=\"center\" class=\"stripdesc\">\n");
    file.Printf("<a href=\"image%d.html\" target=\"images\">", index);
    // An empty album page has no thumbnail: its link holds no picture.
    if (!item.thumbName.empty()) {
      file.Printf("<img src=\"thumbnails/%s\" width=\"%d\" height=\"%d\" alt=\"%s\" border=\"0\">",
                  EscapeUrlPiece(item.thumbName).c_str(), m_thumbWidth, m_thumbHeight, name.c_str());
    }
    file.Put("</a>");
    file.Put("<br>\n");
    file.Put(name);
    file.Put("</p>\n");
    if (!file.Close()) return false;
  }
  // The block above has closed the strip by now, so the two pages are not open together.
  return WriteImagePage(index, item);
}

bool CFilmAlbumGenerator::EndStripPage() {
  CPageFile file(PagePath("thumbnails.html"), CPageFile::kAppend, &m_failedPage);
  if (!file.IsOpen()) return false;
  file.Put("</body>\n</html>\n");
  return file.Close();
}

// Builds one page in three passes: the first creates the file, the other two append, and each
// closes it before the next opens it.
bool CFilmAlbumGenerator::WriteImagePage(int index, const CWebAlbumItem& item) {
  const std::string path = PagePath("image" + std::to_string(index) + ".html");
  const std::string fileName(PathFileName(item.path));
  const std::string name = EscapeHtml(fileName);
  {
    CPageFile head(path, CPageFile::kCreate, &m_failedPage);
    if (!head.IsOpen()) return false;
    WriteHead(head);
    WriteStyle(head);
    WriteTitle(head, fileName);
    head.Put("</head>\n");
    head.Put("<body bgcolor=\"" + ColourText(m_pageColour) + "\">\n");
    if (!head.Close()) return false;
  }
  {
    CPageFile body(path, CPageFile::kAppend, &m_failedPage);
    if (!body.IsOpen()) return false;
    body.Put("<center>\n");
    body.Put("<h1>" + name + "</h1>\n");
    WriteImageNavigation(body, index);
    // The channels are taken out singly because a COLORREF holds red in its low byte; RGB(255,
    // 128, 0) gives #ff8000.
    body.Printf("<hr color=#%02x%02x%02x size=\"%d\">\n", GetRValue(m_ruleColour), GetGValue(m_ruleColour),
                GetBValue(m_ruleColour), 1);
    body.Put("</center>\n");
    body.Put("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" height=\"100%\" width=\"100%\">\n");
    body.Put("<tr>\n");
    body.Put("<td align=\"center\" valign=\"middle\" style=\"background-image: url('Resources/" + m_backgroundName +
             "');background-position:center top; background-repeat:no-repeat;\">\n");
    body.Printf("<img src=\"Images/%s\" alt=\"%s\" border=\"0\">", EscapeUrlPiece(fileName).c_str(), name.c_str());
    body.Put("</td>\n</tr>\n</table>\n");
    if (!body.Close()) return false;
  }
  CPageFile end(path, CPageFile::kAppend, &m_failedPage);
  if (!end.IsOpen()) return false;
  end.Put("</BODY>\n</HTML>\n");
  return end.Close();
}
