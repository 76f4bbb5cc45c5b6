/*
 * Spreads media ids over album pages and then carries out changes on the resulting list. Build
 * makes the pages in order, and the id queries read them back, so Rebuild can feed the frames' ids
 * into Build again. Moving items between pages takes two calls: MarkSelection remembers a page and
 * a kind, and MoveMarkedTo works from that memory. The sizing methods measure the first page and
 * apply one factor to the whole list, so pages are expected to share a size. Page numbers count
 * from 0, and GetPage answers null for a number outside the list.
 */
#include "print/album/album_page_list.h"

#include <cstring>

#include "imaging/model/image_geometry.h"

LOGFONT AlbumCaptionFont() {
  LOGFONT font{};
  // A negative height asks GDI for the character height, a positive one would mean the cell height
  // with its leading.
  font.lfHeight = -24;
  font.lfWeight = 0;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
  // The struct was zeroed above and the copy stops one byte short, so the face name stays
  // terminated.
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  return font;
}

CAlbumPageList::CAlbumPageList(void* ownerContext) : m_ownerContext(ownerContext) {}

CAlbumPageList::~CAlbumPageList() = default;

// The old pages go before the arguments are checked, so a refused call leaves an empty list. The
// copies value is stored on success alone.
int CAlbumPageList::Build(const MediaIdBuffer& ids, const CAlbumTemplate* albumTemplate, int copies) {
  m_pages.clear();
  if (albumTemplate == nullptr || copies <= 0) return 0;
  m_template = albumTemplate;
  const int m = albumTemplate->MediaNumber;
  if (m <= 0) return 0;
  // The count is held to the ids the buffer really has.
  std::int64_t n = ids.empty() ? 0 : ids[0];
  // A negative count is taken as none; a count above the ids present is cut to them, so the loop
  // below cannot read past the buffer.
  if (n < 0) n = 0;
  if (n > static_cast<std::int64_t>(ids.size()) - 1) n = ids.empty() ? 0 : static_cast<std::int64_t>(ids.size()) - 1;
  const std::int64_t total = n * copies;
  std::unique_ptr<CAlbumPageLayout> page;
  for (std::int64_t slot = 0; slot < total; ++slot) {
    if (!page) page = std::make_unique<CAlbumPageLayout>(albumTemplate);
    // Slot divided by copies picks the id, and the 1 skips the count. With ids {3, a, b, c}, 2
    // copies and 4 frames to a page, slots 0 to 3 give a, a, b, b on the first page and slots 4
    // and 5 give c, c on the second.
    page->AddFrame(ids[1 + slot / copies], nullptr, nullptr, 48);
    // Moving the full page out leaves the pointer null, which makes the next slot start a new
    // page.
    if ((slot + 1) % m == 0) m_pages.push_back(std::move(page));
  }
  // The last page may be partly filled; it is still null here when the total is a multiple of m.
  if (page) m_pages.push_back(std::move(page));
  m_copies = copies;
  return 1;
}

int CAlbumPageList::Rebuild() {
  // The ids must be copied out first, because Build drops the pages they come from. They already
  // contain the repeats, hence 1 copy; after success m_copies is 1 too.
  const MediaIdBuffer ids = GetFrameMediaIds(false);
  return Build(ids, m_template, 1);
}

CAlbumPageLayout* CAlbumPageList::GetPage(int n) const {
  if (n < 0 || n >= GetPageCount()) return nullptr;
  return m_pages[static_cast<std::size_t>(n)].get();
}

void CAlbumPageList::GetFirstPageSize(int* width, int* height) const {
  *width = 0;
  *height = 0;
  if (!m_pages.empty()) m_pages.front()->GetPageSize(width, height);
}

int CAlbumPageList::GetFrameCount() const {
  int count = 0;
  for (const auto& page : m_pages) count += page->GetFrameCount();
  return count;
}

int CAlbumPageList::HasFrames() const {
  for (const auto& page : m_pages) {
    if (page->GetFrameCount() > 0) return 1;
  }
  return 0;
}

MediaIdBuffer CAlbumPageList::GetFrameMediaIds(bool perPhoto) const {
  if (m_copies < 1) return {};
  // k runs on across pages, so a group of copies split by a page break still gives one id. With 2
  // copies, frames 0, 2 and 4 of six are taken.
  const int step = perPhoto ? m_copies : 1;
  // The braces make one element of value 0, the place of the count, which is filled in once the
  // ids are known.
  MediaIdBuffer ids{0};
  int k = 0;
  for (const auto& page : m_pages) {
    for (int i = 0; i < page->GetFrameCount(); ++i, ++k) {
      if (k % step == 0) ids.push_back(page->GetFrame(i)->mediaId);
    }
  }
  ids[0] = static_cast<std::int32_t>(ids.size() - 1);
  return ids;
}

MediaIdBuffer CAlbumPageList::GetPageMediaIds(int n) const {
  const CAlbumPageLayout* page = GetPage(n);
  if (page == nullptr) return {};
  // One element holding the frame count; parentheses would make a vector of that many zeros.
  MediaIdBuffer ids{page->GetFrameCount()};
  for (int i = 0; i < page->GetFrameCount(); ++i) ids.push_back(page->GetFrame(i)->mediaId);
  return ids;
}

MediaIdBuffer CAlbumPageList::GetSelectedMediaIds(int n) const {
  const CAlbumPageLayout* page = GetPage(n);
  if (page == nullptr || page->CountSelected(1) == 0) return {};
  MediaIdBuffer ids{0};
  for (int i = 0; i < page->GetFrameCount(); ++i) {
    if (page->GetFrame(i)->selected != 0) ids.push_back(page->GetFrame(i)->mediaId);
  }
  ids[0] = static_cast<std::int32_t>(ids.size() - 1);
  return ids;
}

int CAlbumPageList::SetFrameSelected(int n, int frame, int value) {
  CAlbumPageLayout* page = GetPage(n);
  if (page == nullptr || page->GetFrame(frame) == nullptr) return 0;
  page->GetFrame(frame)->selected = value;
  return 1;
}

int CAlbumPageList::IsFrameSelected(int n, int frame) const {
  const CAlbumPageLayout* page = GetPage(n);
  if (page == nullptr || page->GetFrame(frame) == nullptr) return 0;
  return page->GetFrame(frame)->selected;
}

int CAlbumPageList::CountSelectedOnPage(int n, int kind) const {
  const CAlbumPageLayout* page = GetPage(n);
  return page == nullptr ? 0 : page->CountSelected(kind);
}

void CAlbumPageList::ClearSelectionAll() {
  for (auto& page : m_pages) page->ClearSelection();
}

void CAlbumPageList::ClearMarksAll() {
  for (auto& page : m_pages) {
    page->ClearMarks(1);
    page->ClearMarks(0);
  }
}

void CAlbumPageList::MarkSelection(int n, int kind) {
  // The memory is reset first, so after a bad page number MoveMarkedTo finds no source page and
  // returns 0.
  m_markedPage = -1;
  m_markedKind = 0;
  CAlbumPageLayout* page = GetPage(n);
  if (page == nullptr) return;
  m_markedPage = n;
  m_markedKind = kind;
  page->MarkSelected(kind);
}

int CAlbumPageList::MoveMarkedTo(int d) {
  CAlbumPageLayout* destination = GetPage(d);
  CAlbumPageLayout* source = GetPage(m_markedPage);
  if (destination == nullptr || source == nullptr) return 0;
  // Onto its own page the marks are cleared first, so nothing moves.
  if (m_markedKind == 1) {
    bool any = false;
    for (int i = 0; i < source->GetFrameCount(); ++i) any = any || source->GetFrame(i)->marked != 0;
    if (any) {
      // Old marks on the destination go, so that what arrives is not mixed with them. If it is
      // also the source, both loops below find nothing marked.
      destination->ClearMarks(1);
      destination->ClearSelection();
      for (int i = 0; i < source->GetFrameCount(); ++i) {
        const CAlbumFrame* frame = source->GetFrame(i);
        if (frame->marked == 0) continue;
        auto copy = std::make_unique<CAlbumFrame>();
        copy->CopyFrom(*frame);
        copy->marked = 0;
        // Copies are appended in their old order, so the moved frames keep their stacking among
        // themselves and lie above those already there.
        destination->frames.SetAtGrow(std::move(copy), -1);
      }
      // Removal runs backwards, since taking out an item shifts the ones after it and a forward
      // loop would skip some.
      for (int i = source->GetFrameCount() - 1; i >= 0; --i) {
        if (source->GetFrame(i)->marked != 0) source->frames.RemoveAt(i);
      }
    }
  } else if (m_markedKind == 0) {
    bool any = false;
    for (int i = 0; i < source->GetTextCount(); ++i) any = any || source->GetText(i)->marked != 0;
    if (any) {
      destination->ClearMarks(0);
      destination->ClearSelection();
      for (int i = 0; i < source->GetTextCount(); ++i) {
        const CAlbumText* text = source->GetText(i);
        if (text->marked == 0) continue;
        auto copy = std::make_unique<CAlbumText>();
        copy->CopyFrom(*text);
        copy->marked = 0;
        destination->texts.SetAtGrow(std::move(copy), -1);
      }
      for (int i = source->GetTextCount() - 1; i >= 0; --i) {
        if (source->GetText(i)->marked != 0) source->texts.RemoveAt(i);
      }
    }
  }
  m_markedPage = d;
  return d;
}

int CAlbumPageList::DeletePage(int n) {
  if (GetPage(n) == nullptr) return 0;
  m_pages.erase(m_pages.begin() + n);
  return 1;
}

int CAlbumPageList::DeleteSelectedFrames(int n) {
  CAlbumPageLayout* page = GetPage(n);
  if (page == nullptr) return 0;
  // The page itself stays in the list, even when no frame is left on it.
  page->RemoveSelectedFrames();
  return 1;
}

int CAlbumPageList::FitPagesToBox(int l, int t, int r, int b, const SIZE* size) {
  int w = 0, h = 0;
  GetFirstPageSize(&w, &h);
  if (m_pages.empty() || w <= 0 || h <= 0) return 0;
  int p = w, q = h;
  if (size != nullptr) {
    if (size->cx < 1 || size->cy < 1) return 0;
    p = size->cx;
    q = size->cy;
  }
  if (static_cast<std::int64_t>(r) - l <= 20 || static_cast<std::int64_t>(b) - t <= 20) return 0;
  RECT fitted{};
  FitSizeScaled(p, q, r - l - 20, b - t - 20, &fitted);
  const int fw = fitted.right - fitted.left;
  const int fh = fitted.bottom - fitted.top;
  if (fw == p && fh == q) return 1;
  // The factor comes from the widths alone. A page of 400 by 600 in a box of 320 by 320 has 300 by
  // 300 to use, fits as 200 by 300, and gives 0.5.
  const double factor = static_cast<double>(fw) / w;
  for (auto& page : m_pages) page->Scale(factor, 0);
  return 1;
}

int CAlbumPageList::ScaleToPaper(int pw, int ph, int l, int t, int r, int b) {
  int w = 0, h = 0;
  GetFirstPageSize(&w, &h);
  if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return 0;
  // The height a page of this width would have at the paper's aspect. If it is below the real
  // height the page is too narrow and is widened, otherwise it is heightened. For a square paper,
  // 400 by 600 gives c = 400 and a width factor of 600 / 400 = 1.5.
  const std::int64_t c = static_cast<std::int64_t>(w) * ph / pw;
  if (c <= 0) return 0;
  if (c < h) {
    const double factor = static_cast<double>(h) * pw / ph / w;
    for (auto& page : m_pages) page->Scale(factor, 1);
  } else {
    const double factor = static_cast<double>(w) * ph / pw / h;
    for (auto& page : m_pages) page->Scale(factor, 2);
  }
  const SIZE paper{pw, ph};
  return FitPagesToBox(l, t, r, b, &paper);
}

SIZE CAlbumPageList::FitImageSize(int w, int h, const RECT& rect) const {
  // The sides are subtracted in 64 bits, so far apart edges cannot wrap in the test.
  const std::int64_t rw = static_cast<std::int64_t>(rect.right) - rect.left;
  const std::int64_t rh = static_cast<std::int64_t>(rect.bottom) - rect.top;
  if (rw <= 20 || rh <= 20) return SIZE{w, h};
  RECT fitted{};
  FitSizeScaled(w, h, static_cast<LONG>(rw - 20), static_cast<LONG>(rh - 20), &fitted);
  return SIZE{fitted.right - fitted.left, fitted.bottom - fitted.top};
}

int CAlbumPageList::SetCaptionOnAllPages(std::int32_t lineColor, std::int32_t captionColor, const std::string& text,
                                         int screenDpiY) {
  int w = 0, h = 0;
  GetFirstPageSize(&w, &h);
  if (m_pages.empty() || w <= 0 || h <= 0) return 0;
  // 24 points in pixels, with 36 added as half of 72 to round: at 96 dots per inch 2340 / 72 gives
  // 32.
  const int height = static_cast<int>((24LL * screenDpiY + 36) / 72);
  const LOGFONT font = AlbumCaptionFont();
  RECT rect{0, 36, w, 36 + height};
  if (m_template != nullptr) {
    const RECT& title = m_template->titleRect;
    // The template's title rectangle gives place and width when it is not empty; its own height is
    // replaced by the one computed above.
    if (title.right > title.left && title.bottom > title.top) {
      rect = RECT{title.left, title.top, title.right, title.top + height};
    }
  }
  for (auto& page : m_pages) {
    // An existing caption keeps its font and rectangle, and just its colour and text change.
    if (CAlbumText* caption = page->GetCaption()) {
      caption->color = captionColor;
      caption->SetText(text);
    } else {
      page->CreateCaption(text.c_str(), font, captionColor, &rect, 1, -1);
    }
    for (int i = 0; i < page->GetFrameCount(); ++i) page->GetFrame(i)->lineColor = lineColor;
  }
  return 1;
}

// Pages without a caption are passed over, and a value of which other than 0 or 1 changes nothing
// but still returns 1.
int CAlbumPageList::ApplyToAllPages(std::int32_t value, int which) {
  int w = 0, h = 0;
  GetFirstPageSize(&w, &h);
  if (m_pages.empty() || w <= 0 || h <= 0) return 0;
  for (auto& page : m_pages) {
    if (which == 1) {
      if (CAlbumText* caption = page->GetCaption()) caption->color = value;
    } else if (which == 0) {
      for (int i = 0; i < page->GetFrameCount(); ++i) page->GetFrame(i)->lineColor = value;
    }
  }
  return 1;
}

int CAlbumPageList::SetEdgeStyleAll(std::int32_t style) {
  if (m_pages.empty()) return 0;
  for (auto& page : m_pages) {
    for (int i = 0; i < page->GetFrameCount(); ++i) page->GetFrame(i)->edgeStyle = style;
  }
  return 1;
}
