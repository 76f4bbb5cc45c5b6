/*
 * Lays a collection's pictures out as album pages in a scrolling child view and keeps them in step
 * with the chosen template, colours, title and captions. Rebuild makes or reuses the page list and
 * the view, then BuildPages loads the host's current template, fits it to the window and builds
 * the pages from media ids. ApplyTemplate repeats that last step with the ids already on the
 * pages. The setters change the built pages in place and repaint.
 */
#include "export/webalbum/web_album_preview.h"

#include <filesystem>

#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "export/webalbum/web_page_wnd.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/my_error.h"
#include "imaging/model/base_image.h"
#include "platform/ui/gdi/system_colours.h"
#include "print/album/album_host.h"
#include "print/album/album_template.h"
#include "print/album/album_template_set.h"
#include "print/album/layout_fields.h"
#include "print/views/album_page_list_view.h"

namespace {

// The page view's style: child, visible, clip children, vertical scroll bar.
constexpr DWORD kWebPageViewStyle = 0x52200000;
// The main frame's design size (its skin section), which the fitting box
// grows from to the maximised window.
constexpr int kMainFrameDesignWidth = 800;
constexpr int kMainFrameDesignHeight = 600;

}  // namespace

CWebAlbumPreview::CWebAlbumPreview(CWebPageWnd* view, IAlbumHost* host, const std::string& userDataFolder, int left,
                                   int top, int right, int bottom, CCollectionList* collection)
    : m_view(view),
      m_host(host),
      m_collection(collection),
      m_rect{left, top, right, bottom},
      m_initialRect{left, top, right, bottom},
      m_frameDesign{kMainFrameDesignWidth, kMainFrameDesignHeight} {
  const std::filesystem::path file = std::filesystem::path(userDataFolder) / "layout.cfg";
  std::error_code error;
  // The error_code form of exists returns false when the check itself fails, so an unreadable
  // folder ends here just like a missing file.
  if (!std::filesystem::exists(file, error)) throw EMyUserDataError();
  m_layout = std::make_unique<CThumbnailLayout>(file.string(), "thumbnail", 1);
  m_layout->Read();
  m_captionFields.reserve(std::min<std::size_t>(m_layout->GetLines().size(), kWebMaxCaptionFields));
  // Read once, so a later change of screen resolution does not reach the fitting in BuildPages.
  m_screen = SIZE{GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
}

CWebAlbumPreview::~CWebAlbumPreview() {
  // The view's shown page points into the page list.
  if (m_pageView) {
    m_pageView->SetOwner(nullptr);
    m_pageView->Reset();
    if (m_pageView->GetSafeHwnd() != nullptr) m_pageView->DestroyWindow();
    m_pageView.reset();
  }
  // The pages point into the template, so the list goes before m_template.
  m_pages.reset();
  m_layout.reset();
  m_template.reset();
}

// Later calls keep the list and view objects and only reset them; the window is created just on
// the call that makes the view object.
void CWebAlbumPreview::Rebuild(int sheetCount) {
  (void)sheetCount;
  if (m_pages) {
    m_pages->ResetCurrent();
  } else {
    m_pages = std::make_unique<CAlbumPageList>();
  }
  bool created = false;
  if (m_pageView) {
    m_pageView->Reset();
  } else {
    m_pageView = std::make_unique<CAlbumPageListView>(m_host, nullptr, kWebPreviewBackColor);
    created = true;
  }
  m_pageView->SetItemList(m_pages.get());
  m_pageView->SetOwner(this);
  if (created && m_view != nullptr) {
    if (!m_pageView->CreateAlbumView(m_view, m_rect, 0)) {
      // Dropping the view makes the next Rebuild try again; until then ApplyTemplate and the title
      // and background setters return early.
      m_pageView.reset();
      return;
    }
    // The mask leaves 0x02200000, so only the clip-children and scroll bar bits are added here.
    m_pageView->ModifyStyle(0, kWebPageViewStyle & (WS_CLIPCHILDREN | WS_VSCROLL));
  }
  BuildPages(true);
}

void CWebAlbumPreview::ApplyTemplate(int index) {
  if (!m_pages || !m_pageView) return;
  CAlbumTemplateSet* set = m_host != nullptr ? m_host->GetAlbumConfig() : nullptr;
  if (set == nullptr) return;
  // BuildPages and GetOutputSize read the index back from the host's set, so it must be stored
  // before the build.
  set->CurrentTemplate = index;
  BuildPages(false);
}

bool CWebAlbumPreview::HasFrames() const { return m_pages && m_pages->HasFrames() != 0; }

// Gives the template's own size before any fitting; on false both outputs are left as they were.
bool CWebAlbumPreview::GetOutputSize(int* width, int* height) const {
  CAlbumTemplateSet* set = m_host != nullptr ? m_host->GetAlbumConfig() : nullptr;
  const CAlbumTemplate* current = set != nullptr ? set->GetTemplate(set->CurrentTemplate) : nullptr;
  if (current == nullptr) return false;
  *width = current->Width;
  *height = current->Height;
  return true;
}

MediaIdBuffer CWebAlbumPreview::CollectionIds() const {
  // Element 0 is reserved for the count: pictures 7, 9 and 12 give {3, 7, 9, 12}, and an empty or
  // null collection gives {0}.
  MediaIdBuffer ids{0};
  for (int i = 0; m_collection != nullptr && i < m_collection->GetCount(); ++i) {
    const CCollectionItem* item = m_collection->GetAt(i);
    if (item != nullptr && (item->kind == kCollectionKindPicture || item->kind == kCollectionKindVideo)) {
      ids.push_back(item->libraryId);
    }
  }
  ids[0] = static_cast<std::int32_t>(ids.size() - 1);
  return ids;
}

void CWebAlbumPreview::BuildPages(bool fromCollection) {
  int outputWidth = 0;
  int outputHeight = 0;
  if (!GetOutputSize(&outputWidth, &outputHeight) || outputWidth < 1 || outputHeight < 1) return;
  MediaIdBuffer ids = fromCollection ? CollectionIds() : m_pages->GetFrameMediaIds(true);
  // Without a single id the method stops before anything is cleared, so the page list and template
  // stay as they are.
  if (ids.size() < 2 || ids[0] < 1) return;

  CAlbumTemplateSet* set = m_host->GetAlbumConfig();
  // Loaded before the old template is released, so a failed load keeps the existing pages valid.
  std::unique_ptr<CAlbumTemplate> loaded = set->LoadTemplate(set->CurrentTemplate);
  if (!loaded) return;
  // The pages and the shown page point into the old template: both go
  // before it does.
  m_pageView->Reset();
  m_pages->Clear();
  m_template = std::move(loaded);

  // The caption lines are those the template's frames show.
  m_captionFields.clear();
  // Frame 0 stands for the whole template here; the lines of other frames are not looked at.
  if (const CAlbumFrame* frame = m_template->GetFrame(0)) {
    for (int i = 0; i < frame->GetLineCount() && i < kWebMaxCaptionFields; ++i) {
      auto line = std::make_unique<CLayoutFieldLine>();
      line->FieldID = frame->GetLine(i)->fieldId;
      line->AlignMode = frame->GetLine(i)->alignment;
      m_captionFields.push_back(std::move(line));
    }
  }
  // The buttons go in before the fitting and the build, so both work on a template that already
  // holds them.
  PutNavigationImages();

  // The box the preview has in the maximised main window, less its margin.
  RECT box = m_initialRect;
  // Starting from m_initialRect keeps repeated builds from adding up. With a 1920 x 1017 screen
  // the box grows by 1120 and 417.
  box.right += m_screen.cx - m_frameDesign.cx;
  box.bottom += m_screen.cy - m_frameDesign.cy;
  const SIZE fitted = m_pages->FitImageSize(outputWidth, outputHeight, box);
  // One factor, taken from the width, serves both sides and keeps the proportions: 1600 x 1200
  // fitted to a width of 800 gives 0.5 and 800 x 600.
  const double factor = static_cast<double>(fitted.cx) / outputWidth;
  m_template->FitToSize(static_cast<int>(outputWidth * factor), static_cast<int>(outputHeight * factor));

  m_pages->Build(ids, m_template.get(), 1);
  m_pages->ResetCurrent();

  // The build has just replaced the pages, so the view's colours and title must be put on them
  // again.
  if (m_view != nullptr) {
    SetBackgroundColour(m_view->GetPageColour());
    m_pages->SetCaptionOnAllPages(m_view->GetCaptionColour(), m_view->GetTitleColour(), m_view->GetTitleText());
  }
  if (m_pageView->GetSafeHwnd() != nullptr) {
    m_pageView->UpdateScrollBars();
    m_pageView->ScrollToTop(1);
  }
}

void CWebAlbumPreview::PutNavigationImages() {
  if (!m_template || m_view == nullptr) return;
  const CWebTemplate* webTemplate = m_view->GetCurrentWebTemplate();
  // Templates of type 2 and above get no button pictures in the preview.
  if (webTemplate == nullptr || webTemplate->type >= 2) return;
  for (int button = 0; button < 2; ++button) {
    const std::string path = m_view->GetNavigationImagePath(*webTemplate, button);
    const POINT point = button == 0 ? webTemplate->back : webTemplate->next;
    int width = kWebNavFallbackWidth;
    int height = kWebNavFallbackHeight;
    // An image that cannot be loaded still gets its entry, with the fallback size, so its place on
    // the page is kept.
    if (std::unique_ptr<CBaseImage> image = LoadImageFile(path.c_str(), -1, -1, 0, 32, false)) {
      width = image->GetWidth();
      height = image->GetHeight();
    }
    auto picture = std::make_unique<CAlbumPicture>();
    picture->path = path;
    picture->rect = RECT{point.x, point.y, point.x + width, point.y + height};
    m_template->pictures.SetAtGrow(std::move(picture), m_template->pictures.GetUpper());
  }
}

void CWebAlbumPreview::Redraw() {
  // Does nothing without a window, so the setters may run before one exists.
  if (m_pageView && m_pageView->GetSafeHwnd() != nullptr) m_pageView->Refresh(1, 0);
}

void CWebAlbumPreview::SetTitleText(const std::string& text) {
  if (!m_template || !m_pages || !m_pageView || m_pages->GetPageCount() == 0) return;
  for (int i = 0; i < m_pages->GetPageCount(); ++i) {
    if (CAlbumText* caption = m_pages->GetPage(i)->GetCaption()) caption->SetText(text);
  }
  Redraw();
}

void CWebAlbumPreview::SetTitleColour(COLORREF colour) {
  if (!m_pages) return;
  // The second argument picks the text: 1 for the title here, 0 for the captions in
  // SetCaptionColour.
  m_pages->ApplyToAllPages(static_cast<std::int32_t>(colour), 1);
  Redraw();
}

void CWebAlbumPreview::SetCaptionColour(COLORREF colour) {
  if (!m_pages) return;
  m_pages->ApplyToAllPages(static_cast<std::int32_t>(colour), 0);
  Redraw();
}

void CWebAlbumPreview::SetBackgroundColour(COLORREF colour) {
  if (!m_pageView) return;
  // The album views keep their colour as a COLORREF and exchange red and
  // blue themselves when they fill: the page shows the colour as chosen.
  m_pageView->SetViewBackgroundColor(colour);
  Redraw();
}

// Clears whatever lines are set, including those from the template; the next call then brings back
// only the file name. BuildPages refills the list from the template, so the choice lasts until the
// next build.
void CWebAlbumPreview::ToggleFileNameCaption() {
  if (!m_pageView) return;
  if (m_captionFields.empty()) {
    auto line = std::make_unique<CLayoutFieldLine>();
    line->Reset();
    line->FieldID = kFileNameFieldId;
    m_captionFields.push_back(std::move(line));
  } else {
    m_captionFields.clear();
  }
  ApplyCaptionFields();
}

void CWebAlbumPreview::ApplyCaptionFields() {
  if (!m_pages || GetCaptionFieldCount() > kWebMaxCaptionFields) return;
  std::vector<AlbumFieldLine> fields;
  // An empty list is applied too, which is how the toggle takes captions off the pages.
  for (const auto& line : m_captionFields) fields.push_back(AlbumFieldLine{line->FieldID, line->AlignMode});
  for (int i = 0; i < m_pages->GetPageCount(); ++i) m_pages->GetPage(i)->ApplyStyle(fields);
  Redraw();
}

void CWebAlbumPreview::RemoveMediaSize(const MediaIdBuffer& removed) {
  if (m_view != nullptr) m_view->RemoveMediaSize(removed);
}

void CWebAlbumPreview::OnPagesChanged(int projectType, const MediaIdBuffer& removed) {
  // Changes reported for other project types do not touch the view's media size.
  if (projectType == kProjectTypeWebAlbum) RemoveMediaSize(removed);
}
