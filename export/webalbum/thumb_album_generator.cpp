/*
 * Writes a thumbnail album as static HTML files. Run lets RunCommonStart make the pictures and
 * copy the resources, then walks m_items: BeginBasePage creates a base page, WriteBaseEntry writes
 * a picture's own page and appends its thumbnail and captions to the base page, and EndBasePage
 * appends buttons and title and closes the markup. Each step reopens the base page by name, so the
 * calls must keep this order. A step that returns false ends the run as failed.
 */
#include "export/webalbum/thumb_album_generator.h"

#include <algorithm>
#include <cstdlib>

#include "export/webalbum/html_text.h"
#include "export/webalbum/web_page_file.h"
#include "platform/win/module_path.h"

namespace {

int Width(const RECT& r) {
  return static_cast<int>(r.right - r.left);
}
int Height(const RECT& r) {
  return static_cast<int>(r.bottom - r.top);
}

}  // namespace

CThumbAlbumGenerator::CThumbAlbumGenerator(HWND notifyWindow, CProgressWindow* progress)
    : CWebAlbumGenerator(notifyWindow, progress) {
  // CopyResources takes style_thumb for style 1 and style_film otherwise. The pop-up layout is the
  // starting value because SetTemplate sets a layout only for types 0 to 2, so a negative type
  // keeps it.
  m_style = 1;
  m_layout = kWebLayoutPopup;
}

CThumbAlbumGenerator::~CThumbAlbumGenerator() {
  // Needed here as well as in the base destructor: the worker calls the virtual Run, so this
  // object must stay whole until the thread is joined. The base destructor's own call then finds
  // nothing to join.
  StopWorker();
}

// Exists only if an item has pageIndex 0, as Run makes base pages just for pages that have items.
std::string CThumbAlbumGenerator::GetIndexPath() const {
  return PagePath("base0.html");
}

void CThumbAlbumGenerator::WriteStyle(CPageFile& file) {
  file.Put("<style>\n");
  file.Put("html,body{padding:0px; margin:0px}\n");
  file.Put("A:hover{COLOR: #804c4c; BACKGROUND-COLOR: #f0efe3}\n");
  file.Put("h1");
  file.Put(FontRule(m_titleFont, m_titleColour));
  file.Put(".imgdesc");
  file.Put(FontRule(m_captionFont, m_captionColour));
  file.Put("</style>\n");
}

// Returns true once an outcome has been posted, cancellation included; on false ThreadMain posts
// the failure.
bool CThumbAlbumGenerator::Run() {
  bool cancelled = false;
  if (!RunCommonStart(&cancelled)) return false;
  if (cancelled) return true;

  const int count = static_cast<int>(m_items.size());
  int currentPage = -1;
  int remaining = 0;
  for (int i = 0; i < count; ++i) {
    const CWebAlbumItem& item = *m_items[i];
    // Items must be in rising pageIndex order: the count stops at the first higher page, and each
    // change of page creates a file. With page indexes 0, 0, 1 remaining starts at 2 and reaches 0
    // at i = 1, which ends base0.html; i = 2 then starts base1.html.
    if (item.pageIndex != currentPage) {
      const int page = item.pageIndex;
      remaining = 0;
      for (const auto& other : m_items) {
        if (other->pageIndex > page) break;
        if (other->pageIndex == page) ++remaining;
      }
      if (!BeginBasePage(page)) return false;
      currentPage = page;
    }
    if (!WriteBaseEntry(i, item)) return false;
    if (--remaining == 0 && !EndBasePage(currentPage)) return false;
    if (!ReportProgress(static_cast<DWORD>(i), static_cast<DWORD>(count))) {
      PostOutcome(kWebAlbumCancelled);
      return true;
    }
  }
  PostOutcome(kWebAlbumCompleted);
  return true;
}

// GetIndexPath spells this name out for page 0, and PrepareOutputFolder finds an earlier run's
// pages by the same pattern, so all three must change together.
static std::string BaseName(int page) {
  return "base" + std::to_string(page) + ".html";
}

// Leaves the body and the background div open for EndBasePage to close. The div is absolutely
// positioned, so the coordinates of what is appended inside it count from the background's corner.
bool CThumbAlbumGenerator::BeginBasePage(int page) {
  CPageFile file(PagePath(BaseName(page)), CPageFile::kCreate, &m_failedPage);
  if (!file.IsOpen()) return false;
  WriteHead(file);
  WriteStyle(file);
  WriteTitle(file, m_title);
  WriteScriptInclude(file);
  file.Put("</head>\n");
  file.Put("<body bgcolor=\"" + ColourText(m_pageColour) + "\">\n");
  file.Printf("<div style=\"position:absolute;left:%d%%;top:0%%;", BackgroundLeftPercent());
  // A forward slash: in a CSS address a backslash is an escape, and the
  // background would not show in any browser here.
  file.Printf("width:%dpx;height:%dpx;background-image:URL(%s);visibility:visible;", m_backWidth, m_backHeight,
              ("Resources/" + m_backgroundName).c_str());
  file.Put("\">\n");
  return file.Close();
}

bool CThumbAlbumGenerator::WriteBaseEntry(int index, const CWebAlbumItem& item) {
  // Comes first so that no entry links to a picture page that could not be written.
  if (!WriteImagePage(index, item)) return false;
  CPageFile file(PagePath(BaseName(item.pageIndex)), CPageFile::kAppend, &m_failedPage);
  if (!file.IsOpen()) return false;
  file.Put("<div style=\"position:absolute;");
  file.Printf("left:%dpx;top:%dpx;width:%dpx;height:%dpx;", static_cast<int>(item.rect.left),
              static_cast<int>(item.rect.top), Width(item.rect), Height(item.rect));
  file.Put("\">\n");
  // An empty album page has no thumbnail: its entry holds no link to one.
  if (!item.thumbName.empty()) {
    WriteLink(file, "image" + std::to_string(index) + ".html", "thumbnails/" + EscapeUrlPiece(item.thumbName), nullptr,
              nullptr, LinkKind::kThumbnail);
  }
  file.Put("</div>\n");
  // A negative count gives no captions, and one above kMaxCaptions is cut to it.
  const int captions = std::min(std::max(item.captionCount, 0), CWebAlbumItem::kMaxCaptions);
  for (int k = 0; k < captions; ++k) {
    const RECT& box = item.captions[k].rect;
    // CSS clip lists top, right, bottom and left, hence width before height; text that outgrows
    // the box is cut off.
    file.Printf(
        "<div class=\"imgdesc\" style=\"position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx;"
        "clip:rect(0px,%dpx,%dpx,0px)\">\n",
        static_cast<int>(box.left), static_cast<int>(box.top), Width(box), Height(box), Width(box), Height(box));
    file.Put("<center>");
    file.Put(EscapeCaption(item.captions[k].text));
    file.Put("</center>");
    file.Put("\n</div>\n");
  }
  return file.Close();
}

bool CThumbAlbumGenerator::EndBasePage(int page) {
  CPageFile file(PagePath(BaseName(page)), CPageFile::kAppend, &m_failedPage);
  if (!file.IsOpen()) return false;
  // Of three pages, page 0 gets Next, page 1 both and page 2 Previous; a single page gets neither.
  if (m_pageCount > 1) {
    if (page > 0) WritePrevBox(file, page);
    if (page + 1 != m_pageCount) WriteNextBox(file, page);
  }
  const RECT& r = m_titleRect;
  // The heading's own margins would push it out of a title box as high as
  // its font, and a line of the font is taller than the font: the heading
  // sits at the box's top on one line at least a line high, and the clip
  // keeps the box's width and that line.
  const int fontPixels = std::abs(static_cast<int>(m_titleFont.lfHeight)) * 4 / 3;
  // A point is 4/3 CSS pixels, and the line is 5/4 of the font, rounded up: lfHeight -10 gives 13
  // pixels and (65 + 3) / 4 = 17. A title box 30 high keeps 30, one 12 high gets 17.
  const int line = std::max(Height(r), (fontPixels * 5 + 3) / 4);
  file.Printf("<div style=\"position:absolute;left:%dpx;top:%dpx;width:%dpx;height:%dpx;clip:rect(0px,%dpx,%dpx,0px)\">\n",
              static_cast<int>(r.left), static_cast<int>(r.top), Width(r), Height(r), Width(r), line);
  file.Printf("<h1 align=\"center\" style=\"margin:0px;line-height:%dpx;white-space:nowrap\">", line);
  file.Put(EscapeHtml(m_title));
  file.Put("</h1>\n");
  file.Put("</div>\n");
  file.Put("</div>\n</body>\n</html>\n");
  return file.Close();
}

// Opens one file three times: for the head, the content and the closing tags. The slide layout
// shows the picture as a table cell's background with the buttons over it; the pop-up layout shows
// it as an image between the title and the navigation.
bool CThumbAlbumGenerator::WriteImagePage(int index, const CWebAlbumItem& item) {
  const std::string path = PagePath("image" + std::to_string(index) + ".html");
  // Given a library, ProcessPicture has pointed item.path at the JPEG it saved in Images, so the
  // bare file name completes the address.
  const std::string name = EscapeUrlPiece(PathFileName(item.path));
  const std::string colour = ColourText(m_pageColour);
  const int last = static_cast<int>(m_items.size()) - 1;
  {
    CPageFile head(path, CPageFile::kCreate, &m_failedPage);
    if (!head.IsOpen()) return false;
    WriteHead(head);
    WriteStyle(head);
    if (m_layout == kWebLayoutSlide) {
      // The slide page's onload and its buttons call Start, Click and Stop, so it needs the
      // script.
      WriteScriptInclude(head);
      WriteNextFunction(head, index);
      head.Put("</head>\n");
      head.Put("<BODY onload=\"Start()\" scroll=\"no\">\n");
    } else {
      WriteTitle(head, m_title);
      head.Put("</head>\n");
      head.Put("<body bgcolor=\"" + colour + "\">");
    }
    if (!head.Close()) return false;
  }
  {
    CPageFile body(path, CPageFile::kAppend, &m_failedPage);
    if (!body.IsOpen()) return false;
    if (m_layout == kWebLayoutSlide) {
      body.Put("<table width=\"100%\" height=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" bgcolor=\"" +
               colour + "\">\n");
      body.Put("<tr>\n");
      body.Put("<td align=\"right\" valign=\"top\" style=\"background-image: url('Images/" + name +
               "');background-position:center center; background-repeat:no-repeat;\">\n");
      body.Put("<table width=\"100%\" height=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">\n");
      body.Put("<tr>\n");
      body.Put("<td align=\"right\" height=\"40\">\n");
      // The index runs over the whole album, so the links cross from one album page to the next.
      // With a single picture last is 0 and just the close button remains.
      if (last > 0) {
        WriteLink(body, "javascript:Click();", "Resources/stop.jpg", "imgg", "Play Control", LinkKind::kNavigation);
        if (index != 0) WritePrevLink(body, index, false);
        if (index != last) WriteNextLink(body, index, false);
      }
      WriteLink(body, "javascript:Stop();", "Resources/close.jpg", nullptr, "Close window", LinkKind::kNavigation);
      body.Put("</td>\n</tr>\n");
      body.Put("<tr>\n<td valign=\"bottom\" align=\"center\">\n</td>\n</tr>\n");
      body.Put("</table>\n");
      body.Put("</td>\n</tr>\n</table>\n");
    } else {
      body.Put("<table width=\"100%\" height=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">\n");
      body.Put("<tr>\n");
      body.Put("<td align=\"center\" valign=\"middle\" style=\"background-image: url('Resources/" + m_backgroundName +
               "');background-position:center center; background-repeat:no-repeat;\">\n");
      body.Put("<h1>" + EscapeHtml(m_title) + "</h1>\n");
      body.Put("<img border=\"0\" src=\"Images/" + name + "\">\n");
      body.Put("<br><br>\n");
      WriteImageNavigation(body, index);
      body.Put("</td>\n</tr>\n</table>\n");
    }
    if (!body.Close()) return false;
  }
  CPageFile end(path, CPageFile::kAppend, &m_failedPage);
  if (!end.IsOpen()) return false;
  end.Put("</BODY>\n</HTML>\n");
  return end.Close();
}
