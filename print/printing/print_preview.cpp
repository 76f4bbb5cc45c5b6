/*
 * Builds the preview of the pages to print: media ids and a template become a page list, which the
 * view shows. Refresh picks the view for the mode, then RebuildPages asks the owner for the paper
 * geometry and Rebuild replaces the pages, scaled from printer units to preview pixels. Picking a
 * template runs through Refresh too, while an info line change asks the owner to refresh. Pages
 * point into the template and the view into the pages, so they have to be released in the order
 * view, pages, template.
 */
#include "print/printing/print_preview.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "imaging/core/my_error.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window.h"
#include "print/album/album_host.h"
#include "print/album/frame_edge_renderer.h"
#include "print/album/album_template.h"
#include "print/album/album_template_set.h"
#include "print/album/layout_fields.h"
#include "print/views/album_page_list_view.h"
#include "print/views/album_template_list_view.h"

CPrintPreview::CPrintPreview(IPrintPreviewOwner* owner, int left, int top, int right, int bottom,
                             CCollectionList* collection, IAlbumHost* host)
    : m_collection(collection), m_host(host), m_owner(owner), m_previewRect{left, top, right, bottom},
      m_creationRect{left, top, right, bottom} {}

CPrintPreview::~CPrintPreview() {
  // The view shows pages of the list: it goes before them.
  m_view.reset();
  m_pages.reset();
  m_layout.reset();
  m_template.reset();
  m_infoLines.reset();
  m_collection = nullptr;
}

// The right and bottom edges move by the difference between the screen and the design size, so a
// screen 100 pixels wider than the design gives an area 100 wider, and a smaller one shrinks it.
RECT CPrintPreview::GetPreviewArea() const {
  RECT area = m_creationRect;
  area.right += GetSystemMetrics(SM_CXFULLSCREEN) - kPrintDesignWidth;
  area.bottom += GetSystemMetrics(SM_CYFULLSCREEN) - kPrintDesignHeight;
  return area;
}

// The page list is kept between calls because Rebuild may take the media ids from its frames. The
// answer is 1 even when RebuildPages could not make pages.
int CPrintPreview::Refresh(int mode, int cropToMatch, int printsPerImage, int fromCollection) {
  if (m_pages) {
    m_pages->ResetCurrent();
  } else {
    m_pages = std::make_unique<CAlbumPageList>();
  }
  if (m_viewType != mode) {
    if (m_view) {
      if (m_view->GetSafeHwnd() != nullptr) m_view->DestroyWindow();
      m_view.reset();
    }
    // An unknown mode leaves no view. The -1 differs from each valid mode, so the next valid call
    // creates a new view.
    if (mode < 0 || mode > 2) {
      m_viewType = -1;
      return 0;
    }
    m_viewType = mode;
    CWindow* parent = m_owner != nullptr ? m_owner->GetPreviewParent() : nullptr;
    if (parent != nullptr) {
      if (mode == 0) {
        m_view = std::make_unique<CAlbumPageListView>(m_host, nullptr, kPrintViewColor);
      } else {
        m_view = std::make_unique<CAlbumTemplateListView>(m_host, nullptr, kPrintViewColor);
      }
      m_view->SetItemList(m_pages.get());
      m_view->SetOwner(this);
      m_view->CreateAlbumView(parent, m_previewRect, 0);
    }
  } else if (m_view) {
    m_view->Reset();
    m_view->SetItemList(m_pages.get());
  }
  if (m_view) m_view->SetCropToFit(cropToMatch);
  RebuildPages(fromCollection, mode, printsPerImage);
  return 1;
}

int CPrintPreview::RebuildPages(int fromCollection, int mode, int count) {
  if (!m_pages || m_owner == nullptr) return 0;
  PrintPageGeometry geometry;
  m_owner->GetPageGeometry(&geometry);
  // Without a printable area the present pages stay as they are.
  if (geometry.printableWidth == 0 || geometry.printableHeight == 0) return 0;
  Rebuild(fromCollection, mode, geometry, count);
  if (m_view && m_view->GetSafeHwnd() != nullptr) {
    m_view->UpdateScrollBars();
    m_view->ScrollToTop(1);
  }
  return 1;
}

void CPrintPreview::DropPages() {
  // The page list and the view's page object point into the template.
  if (m_view) m_view->Reset();
  // The list is emptied rather than freed, since Rebuild fills the same object again.
  if (m_pages) m_pages->Clear();
  m_template.reset();
}

int CPrintPreview::Rebuild(int fromCollection, int mode, const PrintPageGeometry& geometry, int count) {
  MediaIdBuffer ids;
  if (fromCollection) {
    // Element 0 is reserved for the count: pictures with ids 7 and 9 give {2, 7, 9}.
    ids.push_back(0);
    for (int i = 0; m_collection != nullptr && i < m_collection->GetCount(); ++i) {
      const CCollectionItem* item = m_collection->GetAt(i);
      if (item != nullptr && (item->kind == kCollectionKindPicture || item->kind == kCollectionKindVideo)) {
        ids.push_back(item->libraryId);
      }
    }
    // No picture or video in the collection: this returns before DropPages, so the old pages
    // remain.
    if (ids.size() == 1) return 0;
    ids[0] = static_cast<std::int32_t>(ids.size() - 1);
  } else {
    // Has to run before DropPages, which clears the frames these ids come from.
    ids = m_pages->GetFrameMediaIds(true);
  }
  DropPages();

  const RECT area = GetPreviewArea();
  const SIZE page = m_pages->FitImageSize(geometry.physicalWidth, geometry.physicalHeight, area);
  // One factor serves both axes. A page 2400 units wide fitted to 600 pixels gives 0.25, so a
  // printable width of 2300 becomes 575. A physical width of 0 gives a scale of 0 instead of a
  // division by zero.
  m_scale = geometry.physicalWidth > 0 ? static_cast<double>(page.cx) / geometry.physicalWidth : 0.0;
  const int printableWidth = static_cast<int>(geometry.printableWidth * m_scale);
  const int printableHeight = static_cast<int>(geometry.printableHeight * m_scale);
  const int offsetX = static_cast<int>(geometry.offsetX * m_scale);
  const int offsetY = static_cast<int>(geometry.offsetY * m_scale);

  if (mode == 0) {
    CAlbumTemplateSet* set = m_host != nullptr ? m_host->GetAlbumConfig() : nullptr;
    if (set == nullptr) return 0;
    const bool userTemplates = set->UserDefineStart >= 0 && set->UserDefineStart <= set->TemplateNumber;
    // Templates below UserDefineStart are loaded for the unscaled printable size; user templates
    // are loaded by number. With a start of 10, template 11 takes the second way. Either is then
    // fitted to the preview size.
    if (!userTemplates || set->CurrentTemplate < set->UserDefineStart) {
      m_template = set->LoadPrintTemplate(geometry.printableWidth, geometry.printableHeight);
    } else {
      m_template = set->LoadTemplate(set->CurrentTemplate);
    }
    if (m_template) m_template->FitToSize(printableWidth, printableHeight);
  } else if (mode == 1 || mode == 2) {
    m_template = std::make_unique<CAlbumTemplate>();
    LoadThumbnailLayout();
    // Only the layout's copies go; m_infoLines keeps the user's choice for mode 1.
    if (mode == 2) m_layout->GetLines().clear();
    if (mode == 1 || (geometry.pictureWidth != 0 && geometry.pictureHeight != 0)) {
      SizeCell(geometry, printableWidth, printableHeight);
    } else {
      // Fit To Page: the stored cell scaled to the printable area.
      m_layout->ZoomInLevel = 0;
      m_layout->ZoomOutLevel = 0;
      m_layout->CurrentZoomLevel = 0;
      m_layout->ScaleTo(printableWidth, printableHeight);
    }
    const AlbumGridLayout grid = AlbumGridLayoutOf(*m_layout);
    m_template->BuildGrid(&grid, printableWidth, printableHeight, mode == 2);
    m_template->SetEdgeStyle(kPrintThumbEdgeStyle);
    // The print jobs read this setting from the view. Mode 0 does not inherit it, as Refresh
    // creates a new view when the mode changes.
    if (m_view) m_view->SetRotateToFit(1);
  }
  if (!m_template) return 0;
  m_pages->Build(ids, m_template.get(), count);
  m_pages->SetMargins(page.cx, page.cy, offsetX, offsetY);
  return 1;
}

// Turns the picture if more copies fit that way. On 575 x 775, a 300 x 200 picture fits 1 * 3 = 3
// times upright and 2 * 2 = 4 times turned, so the cell becomes 200 x 300. A tie keeps it upright.
// The lower bound of 1 keeps the divisions valid.
void CPrintPreview::SizeCell(const PrintPageGeometry& geometry, int printableWidth, int printableHeight) {
  int d = std::max(1, static_cast<int>(geometry.pictureWidth * m_scale));
  int e = std::max(1, static_cast<int>(geometry.pictureHeight * m_scale));
  const int upright = (printableWidth / d) * (printableHeight / e);
  const int turned = (printableWidth / e) * (printableHeight / d);
  if (turned > upright) std::swap(d, e);
  m_layout->StackFields(d, e, kPrintInfoLineHeight);
}

// Needs a non-null m_owner, which RebuildPages has checked. Copy errors are only collected in the
// error code; whether the file exists afterwards decides about the throw. By then Rebuild has
// already dropped the old pages.
void CPrintPreview::LoadThumbnailLayout() {
  namespace fs = std::filesystem;
  const fs::path file = fs::path(m_owner->GetUserDataFolder()) / "layout.cfg";
  std::error_code error;
  if (!fs::exists(file, error)) {
    // Copied from Config as the media pane does; without it no cell can be laid out.
    fs::create_directories(file.parent_path(), error);
    fs::copy_file(fs::path(m_owner->GetConfigFolder()) / "layout.cfg", file, fs::copy_options::overwrite_existing,
                  error);
    if (!fs::exists(file, error)) throw EMyUserDataError();
  }
  m_layout.reset();
  // Loaded anew for each rebuild, because sizing the cell and clearing lines change the layout
  // object.
  m_layout = std::make_unique<CThumbnailLayout>(file.string(), "thumbnail", 1);
  m_layout->Read();
  std::vector<std::unique_ptr<CLayoutFieldLine>>& lines = m_layout->GetLines();
  // The list starts empty, so cells show no info line until ToggleInfoLine adds one.
  if (!m_infoLines) {
    m_infoLines = std::make_unique<std::vector<std::unique_ptr<CLayoutFieldLine>>>();
    m_infoLines->reserve(std::min<std::size_t>(lines.size(), kPrintInfoLineLimit));
  }
  // The cells show the info lines the user switched on, not the layout's.
  lines.clear();
  for (const auto& line : *m_infoLines) {
    auto copy = std::make_unique<CLayoutFieldLine>();
    copy->Copy(line.get());
    lines.push_back(std::move(copy));
  }
}

// Answers 0 until LoadThumbnailLayout has created the list, or while a parent window exists but
// its view does not. Otherwise it switches between no line and a single file name line.
int CPrintPreview::ToggleInfoLine() {
  if (!m_infoLines) return 0;
  if (!m_view && m_owner != nullptr && m_owner->GetPreviewParent() != nullptr) return 0;
  if (m_infoLines->empty()) {
    if (static_cast<int>(m_infoLines->size()) < m_infoLineLimit) {
      auto line = std::make_unique<CLayoutFieldLine>();
      line->Reset();
      line->FieldID = kPrintFileNameField;
      m_infoLines->push_back(std::move(line));
    }
  } else {
    m_infoLines->clear();
  }
  if (m_owner != nullptr) m_owner->RefreshPreview();
  return 1;
}

int CPrintPreview::GetInfoLineCount() const { return m_infoLines ? static_cast<int>(m_infoLines->size()) : 0; }

int CPrintPreview::SelectTemplate(int index) {
  CAlbumTemplateSet* set = m_host != nullptr ? m_host->GetAlbumConfig() : nullptr;
  if (!m_pages || set == nullptr) return 0;
  if (!m_view && m_owner != nullptr && m_owner->GetPreviewParent() != nullptr) return 0;
  // Set before Refresh, because Rebuild reads it to choose the template. The final 0 passed to
  // Refresh keeps the pictures already on the pages.
  set->CurrentTemplate = index;
  return Refresh(0, m_view ? m_view->GetCropToFit() : 0, 1, 0);
}

// Needs no rebuild: the view holds the setting, and a print job reads it from there.
int CPrintPreview::SetCropToMatch(int crop) {
  if (m_view) m_view->SetCropToFit(crop);
  return 1;
}

int CPrintPreview::HasPictures() const { return m_pages ? m_pages->HasFrames() : 0; }

void CPrintPreview::OnPagesChanged(int projectType, const MediaIdBuffer& /*removed*/) {
  if (projectType == kProjectTypePrint && m_owner != nullptr) m_owner->UpdateControls();
}
