#pragma once
// CPrintPreview: the page builder of the print window. It turns the
// window's settings (layout mode, picture size, prints per image, crop)
// into the pages of its page list and shows them in an album view, and it
// runs the two print jobs over those pages.
//
// Everything is laid out in preview pixels: the physical page is fitted
// into the preview area (the creation rectangle grown by the full-screen
// work area less the 800 x 600 design size, so resizing never changes the
// scale) with a 20-pixel margin, and every printer measure is scaled by
// the same factor.
//
// Modes: 0 Art album (the library's current template: its print variant
// for a built-in one, the template itself for a user's; fitted to the
// printable area), 1 Contact (a grid of equal cells of the picture size,
// turned when more turned cells fit, ties upright; info lines of 17 below
// each picture; thumbnail layout 1 of layout.cfg), 2 Single (one cell,
// never info lines; picture size 0 x 0 fits the cell to the page). The
// view is a page list view in mode 0 and a template list view otherwise,
// made anew on every mode change.
//
// A rebuild that drops the template empties the page list first, so no page
// keeps a freed template. layout.cfg missing from the user's data folder is
// copied from Config; when that fails the rebuild throws EMyUserDataError.
//
// The owner gives the page geometry and the window the view lives in
// (none: the builder works without a view, as its tests do).
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "print/album/album_page_list.h"
#include "print/views/album_thumbnail_view.h"

class CAlbumPage;
class CAlbumTemplate;
class CCollectionList;
class CDC;
class CLayoutFieldLine;
class CProgressWindow;
class CThumbnailLayout;
class CWindow;
class IAlbumHost;

// The page measurements the owner hands over, printer pixels.
struct PrintPageGeometry {
  int printableWidth = 0;
  int printableHeight = 0;
  int physicalWidth = 0;
  int physicalHeight = 0;
  int offsetX = 0;
  int offsetY = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
};

class IPrintPreviewOwner {
 public:
  virtual ~IPrintPreviewOwner() = default;
  virtual void GetPageGeometry(PrintPageGeometry* geometry) = 0;
  virtual void UpdateControls() = 0;
  virtual void RefreshPreview() = 0;
  // The parent of the view; null: no view.
  virtual CWindow* GetPreviewParent() = 0;
  // Where layout.cfg is, and the Config folder a missing one comes from.
  virtual std::string GetUserDataFolder() = 0;
  virtual std::string GetConfigFolder() = 0;
};

// The view's background, 0xRRGGBB.
constexpr DWORD kPrintViewColor = 0xF9ECE3;
// Height of an info line under a contact-sheet picture.
constexpr int kPrintInfoLineHeight = 17;
constexpr int kPrintInfoLineLimit = 3;
// The longer side of the page image of PrintAlbumPages.
constexpr int kPrintImageMaxSide = 3072;
// The main frame's design size the preview area is grown from.
constexpr int kPrintDesignWidth = 800;
constexpr int kPrintDesignHeight = 600;
// The document name of both jobs.
constexpr UINT IDS_PRINT_DOCUMENT = 14011;
// The file name field of the library.
constexpr int kPrintFileNameField = 256;
constexpr int kPrintThumbEdgeStyle = 256;

// The page image size for a printable area: the longer side capped at 3072.
SIZE PrintImageSize(int width, int height);

class CPrintPreview : public IAlbumViewOwner {
 public:
  CPrintPreview(IPrintPreviewOwner* owner, int left, int top, int right, int bottom, CCollectionList* collection,
                IAlbumHost* host);
  ~CPrintPreview() override;
  CPrintPreview(const CPrintPreview&) = delete;
  CPrintPreview& operator=(const CPrintPreview&) = delete;

  // mode 0 Art album, 1 Contact, 2 Single; 1 when the rebuild ran.
  int Refresh(int mode, int cropToMatch, int printsPerImage, int fromCollection);
  int RebuildPages(int fromCollection, int mode, int count);
  int Rebuild(int fromCollection, int mode, const PrintPageGeometry& geometry, int count);
  int SelectTemplate(int index);
  int SetCropToMatch(int crop);
  int ToggleInfoLine();
  int HasPictures() const;
  CAlbumThumbnailView* GetView() const { return m_view.get(); }
  void OnPagesChanged(int projectType, const MediaIdBuffer& removed) override;
  void SetPreviewRect(const RECT& rect) { m_previewRect = rect; }
  const RECT& GetPreviewRect() const { return m_previewRect; }
  RECT GetPreviewArea() const;

  // The jobs; 1 when every page went out. See print_jobs.cpp.
  int PrintAlbumPages(CDC* dc, int width, int height, int copies);
  int PrintAlbumPagesDirect(CDC* dc, int width, int height, int copies);
  // Whether the last job ended because the user cancelled it.
  bool WasCancelled() const { return m_cancelled; }
  // Tests replace the progress window (a cancel on demand).
  using ProgressFactory = std::function<std::unique_ptr<CProgressWindow>(HWND owner)>;
  void SetProgressFactory(ProgressFactory factory) { m_progressFactory = std::move(factory); }

  // ---- state (tests and the window read it) ----
  CAlbumPageList* GetPageList() const { return m_pages.get(); }
  const CAlbumTemplate* GetTemplate() const { return m_template.get(); }
  const CThumbnailLayout* GetThumbnailLayout() const { return m_layout.get(); }
  int GetViewType() const { return m_viewType; }
  int GetInfoLineCount() const;
  double GetScale() const { return m_scale; }

 private:
  void LoadThumbnailLayout();
  // Contact and Single cells: D x E (turned when more fit), stacked lines.
  void SizeCell(const PrintPageGeometry& geometry, int printableWidth, int printableHeight);
  void DropPages();
  std::unique_ptr<CProgressWindow> MakeProgress();
  // What both print jobs share: the document, one page per entry of the
  // page list, the progress window with its cancel and the view's page
  // released and shown again. For each page `drawer` answers the drawing
  // done between StartPage and EndPage, or none to leave the page out.
  struct PrintJob;
  using PrintPageDrawer = std::function<void()>;
  int RunPrintJob(CDC* dc, int copies,
                  const std::function<PrintPageDrawer(CAlbumPage& page, const PrintJob& job)>& drawer);

  std::unique_ptr<CAlbumThumbnailView> m_view;
  std::unique_ptr<CAlbumPageList> m_pages;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CAlbumTemplate> m_template;
  std::unique_ptr<std::vector<std::unique_ptr<CLayoutFieldLine>>> m_infoLines;
  CCollectionList* m_collection;
  IAlbumHost* m_host;
  int m_viewType = -1;
  int m_infoLineLimit = kPrintInfoLineLimit;
  IPrintPreviewOwner* m_owner;
  RECT m_previewRect;
  RECT m_creationRect;
  double m_scale = 0.0;
  ProgressFactory m_progressFactory;
  bool m_cancelled = false;
};
