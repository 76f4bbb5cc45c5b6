#pragma once
// CAlbumPageList: album pages built from media ids and a template, one
// CAlbumPageLayout per page in page order, with the operations the print
// window, the album page views and the web album apply to all pages.
//
// Media-id buffers are vectors whose first element is the number n of ids,
// followed by the n ids; an answer without ids is an empty vector.
//
// Plain C++; UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "print/album/album_page_layout.h"
#include "print/album/album_template.h"

using MediaIdBuffer = std::vector<std::int32_t>;

// The screen's vertical dots per inch when the caller has none to give
// (the offscreen platform's).
constexpr int kDefaultScreenDpi = 96;

class CAlbumPageList {
 public:
  explicit CAlbumPageList(void* ownerContext = nullptr);
  virtual ~CAlbumPageList();
  CAlbumPageList(const CAlbumPageList&) = delete;
  CAlbumPageList& operator=(const CAlbumPageList&) = delete;

  void ResetCurrent() {
    m_markedPage = -1;
    m_markedKind = 0;
  }
  // Pages of the template's MediaNumber frames; each id fills `copies`
  // consecutive frames. 0 without a template, with copies below 1 or a
  // template without frames (the list is empty then); 1 otherwise, also
  // for no ids. The template is not owned and must outlive the pages.
  int Build(const MediaIdBuffer& ids, const CAlbumTemplate* albumTemplate, int copies);
  // Build from every frame's media id, the same template, copies 1.
  int Rebuild();
  void SetMargins(int a, int b, int c, int d) {
    m_margins[0] = a, m_margins[1] = b, m_margins[2] = c, m_margins[3] = d;
  }
  int GetMargin(int n) const { return n >= 0 && n < 4 ? m_margins[n] : 0; }

  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CAlbumPageLayout* GetPage(int n) const;
  void GetFirstPageSize(int* width, int* height) const;
  int GetFrameCount() const;
  int HasFrames() const;
  // Every frame's id in page order, or with perPhoto one id per group of
  // `copies` frames; empty when copies is below 1.
  MediaIdBuffer GetFrameMediaIds(bool perPhoto) const;
  MediaIdBuffer GetPageMediaIds(int page) const;
  // Empty for a bad page or when no frame is selected.
  MediaIdBuffer GetSelectedMediaIds(int page) const;
  int SetFrameSelected(int page, int frame, int value);
  int IsFrameSelected(int page, int frame) const;
  int CountSelectedOnPage(int page, int kind) const;
  void ClearSelectionAll();
  void ClearMarksAll();
  void MarkSelection(int page, int kind);
  void GetMarked(int* page, int* kind) const {
    *page = m_markedPage;
    *kind = m_markedKind;
  }
  // Appends the marked items of the marked page to page d (frames beyond
  // the template's limit included) and removes them from their page; the
  // destination, or 0 when a page does not exist.
  int MoveMarkedTo(int d);
  int DeletePage(int n);
  // Drops every page (the template and copies stay).
  void Clear() {
    m_pages.clear();
    ResetCurrent();
  }
  int DeleteSelectedFrames(int page);

  // Scales every page to fit the box less 10 pixels on each side (with
  // `size` the page is taken to be that size). 0 without pages, for a box
  // of 20 pixels or less or a size below 1.
  int FitPagesToBox(int l, int t, int r, int b, const SIZE* size);
  // Widens or heightens every page to the paper's aspect, then fits the box.
  int ScaleToPaper(int paperWidth, int paperHeight, int l, int t, int r, int b);
  // (w, h) fitted into the rectangle less 10 pixels on each side; unchanged
  // for a rectangle of 20 pixels or less.
  SIZE FitImageSize(int w, int h, const RECT& rect) const;

  // Captions of colour `captionColor` with the text on every page (a new one
  // 24 points high at the screen's dots per inch), and every frame's line
  // colour `lineColor`. 0 without pages or with an empty first page.
  int SetCaptionOnAllPages(std::int32_t lineColor, std::int32_t captionColor, const std::string& text,
                           int screenDpiY = kDefaultScreenDpi);
  // which 1: every caption's colour; 0: every frame's line colour.
  int ApplyToAllPages(std::int32_t value, int which);
  // Every frame of every page; 0 without pages.
  int SetEdgeStyleAll(std::int32_t style);

  const CAlbumTemplate* GetTemplate() const { return m_template; }
  int GetCopies() const { return m_copies; }
  void* GetOwnerContext() const { return m_ownerContext; }

 private:
  std::vector<std::unique_ptr<CAlbumPageLayout>> m_pages;
  const CAlbumTemplate* m_template = nullptr;
  void* m_ownerContext = nullptr;
  int m_copies = 1;
  int m_margins[4] = {0, 0, 0, 0};
  int m_markedPage = -1;
  int m_markedKind = -1;
};

// The caption font of album pages: 24 pixels, normal weight, the default
// face.
LOGFONT AlbumCaptionFont();
