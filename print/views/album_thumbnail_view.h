#pragma once
// CAlbumThumbnailView: the base of the album page views. It shows the pages
// of a CAlbumPageList one at a time, one vertical scroll position per page,
// drawing the shown page into the back surface of CItemScrollView and
// presenting it. It lays the page out (margins, pan of a page larger than
// the client), scrolls, shows the page under the dragged scroll thumb in a
// popup at the right edge, hit-tests and dispatches clicks, draws the
// rubber band or pans, and redraws a frame whose large thumbnail arrived.
//
// On its own the view shows nothing: the page operations are defaults that
// the two views (CAlbumPageListView, CAlbumTemplateListView) supply.
//
// The owner hands the page list over (SetItemList; it keeps it) and creates
// the window (CreateAlbumView). The views tell their owner of deletions
// through IAlbumViewOwner and their parent of a drawn page with
// WM_ALBUM_PAGE_CHANGED (0, 0) while the print task runs.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/thumbs/item_scroll_view.h"
#include "idl/messages.h"
#include "print/album/album_page_list.h"

class CAlbumPage;
class CBaseImage;
class CFrameEdgeRenderer;
class CPagePreviewPopup;
class CAlbumViewDropTarget;
class IAlbumHost;
struct SCROLLINFO;

// The rubber band's timer: it re-sends the pointer while it is outside.
constexpr UINT_PTR kAlbumBandTimer = 123;
constexpr UINT kAlbumBandTimerMs = 10;
// The window styles the owners create the views with.
constexpr DWORD kAlbumViewStyle = 0x52200000;
// Strings of the views.
constexpr UINT IDS_ALBUM_DELETE_ITEMS = 12068;
constexpr UINT IDS_ALBUM_DELETE_PAGE = 14003;
constexpr UINT IDS_ALBUM_PAGE = 14004;
// The skin pictures of the scroll-thumb popup, in the UI folder.
constexpr char kAlbumPopupFrameFile[] = "artAlbumThumbnail.jp";
constexpr char kAlbumPopupMaskFile[] = "artAlbumThumbnail_mask.jp";
// The rubber band: frame borders and the veil over the band.
constexpr DWORD kAlbumBandBorderColor = 0x2BD0FF;
constexpr int kAlbumBandBorderWidth = 3;
constexpr DWORD kAlbumBandVeilColor = 0x7B7B7B;
constexpr int kAlbumBandVeilAlpha = 65;
// The background the views are made with (0xRRGGBB).
constexpr DWORD kAlbumViewBackColor = 0xE6E6E6;

// What the owner of a view (the print page builder, the web album page)
// hears of it.
class IAlbumViewOwner {
 public:
  virtual ~IAlbumViewOwner() = default;
  // Frames or pages were deleted in task `projectType` (64 print, 198 web
  // album); `removed` holds the media ids of the frames that went (count
  // first; empty when the view does not collect them).
  virtual void OnPagesChanged(int projectType, const MediaIdBuffer& removed) = 0;
};

class CAlbumThumbnailView : public CItemScrollView {
 public:
  // The page list view (type 0) or the template list view (types 1, 2);
  // null for any other type.
  static std::unique_ptr<CAlbumThumbnailView> CreateForType(int viewType, IAlbumHost* host);

  // `renderer` null: the program's edge templates.
  CAlbumThumbnailView(IAlbumHost* host, std::unique_ptr<CFrameEdgeRenderer> renderer,
                      DWORD backColor = kAlbumViewBackColor);
  ~CAlbumThumbnailView() override;

  // The window: a child of `parent` with kAlbumViewStyle at `rect`.
  BOOL CreateAlbumView(CWindow* parent, const RECT& rect, UINT id);

  // ---- what the owners call -------------------------------------------------------
  using CItemScrollView::SetItemList;
  void SetItemList(CAlbumPageList* list) { m_pages = list; }
  CAlbumPageList* GetPageList() const { return m_pages; }
  void SetOwner(IAlbumViewOwner* owner) { m_owner = owner; }
  int Reset() override;
  void UpdateScrollBars() override;
  void RefreshLayout(int redraw, int mode) override { Refresh(redraw, mode); }
  void RestoreScroll(int redraw, int /*mode*/) override { ScrollToCurrent(redraw); }
  // After the page list changed. The shown page points into the list's
  // layouts: an owner that builds the list again releases it first
  // (ReleasePage or Reset), then refreshes.
  void Refresh(int redraw, int ignored);
  int ScrollToCurrent(int redraw);
  void ScrollToTop(int redraw) override;
  void Redraw() override;
  const std::string& GetPageCounterText() const { return m_counterText; }
  void SetCropToFit(int value) { m_cropToFit = value; }
  int GetCropToFit() const { return m_cropToFit; }
  void SetRotateToFit(int value) { m_rotateToFit = value; }
  int GetRotateToFit() const { return m_rotateToFit; }
  DWORD GetBackColor() const;
  CFrameEdgeRenderer* GetEdgeRenderer() const { return m_edgeRenderer.get(); }

  // ---- the view's slots ----------------------------------------------------------
  virtual std::unique_ptr<CAlbumPage> CreatePage(CAlbumPageLayout* layout);
  virtual void ReleasePage();
  virtual void ApplyTemplate(int /*templateIndex*/) {}
  virtual int GetPageCount() const { return 0; }
  virtual int GetPageSize(SIZE* size) const;
  virtual int GetScrollMax(int bar);
  virtual int GetScrollPage(int bar) const;
  virtual void ScrollTo(int code, SCROLLINFO& info);
  virtual int SetPosition(int position, int code, SCROLLINFO& info);
  virtual void DrawPage(CBaseImage* target);
  virtual int GetScrollStep() const { return 1; }
  virtual void FormatPageCounter(int index);
  virtual bool IsPageLargerThanClient() const;
  virtual void BeginDrag(int /*x*/, int /*y*/) {}
  virtual int HitTest(int x, int y, int* page, int* item, int* kind) const;
  virtual void ClearSelection() {}
  virtual void OnCtrlClick(int /*page*/, int /*item*/, int /*kind*/, int /*x*/, int /*y*/) {}
  virtual void OnShiftClick(int /*page*/, int /*item*/, int /*kind*/, int /*x*/, int /*y*/) {}
  virtual void OnClick(int /*page*/, int /*item*/, int /*kind*/, int /*x*/, int /*y*/) {}
  virtual void SelectInBand(int /*x*/, int /*y*/) {}

  // ---- state (the print jobs, the web album and tests read it) --------------------
  CAlbumPage* GetPage() const { return m_page.get(); }
  int GetCurrent() const { return m_current; }
  int GetTopMargin() const { return m_topMargin; }
  int GetLeftMargin() const { return m_leftMargin; }
  POINT GetPan() const { return m_pan; }
  const RECT& GetPaperRect() const { return m_paperRect; }
  // The client rectangle of the shown page (empty without a page object).
  RECT GetPageRect() const;
  void GetAnchor(int* page, int* item, int* kind) const {
    *page = m_anchorPage, *item = m_anchorItem, *kind = m_anchorKind;
  }
  bool HasPreviewPopup() const { return m_popup != nullptr; }
  RECT GetPreviewPopupRect() const;
  CBaseImage* GetPopupImage() const { return m_popupImage.get(); }
  // The owner's frame hand-over: whether the shown page has a frame of the
  // media.
  bool ShowsMedia(std::int32_t mediaId) const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnRButtonDown(UINT flags, POINT point) override;
  void OnTimer(UINT_PTR id) override;

  // The scroll actions of WM_VSCROLL.
  void OnVScroll(UINT code);
  // The press of both views after the page list view's tracker.
  void ClickAt(UINT flags, POINT point);
  // The paging keys both views share; true when the key was one of them.
  bool PagingKey(UINT vk);
  // The drawing options of the page object; outlineOff for the page list.
  void DrawPageObject(CBaseImage& target, bool outlineOff);
  // Steps 1-4 and 6 of setting the position (the views differ in 1 and 5).
  int SetPositionCommon(int position, SCROLLINFO& info, bool emptyAlbumShown, bool centerWiderPaper);
  // Pan limits: how far the page overflows the client on each axis.
  POINT Overflow() const;
  void PostPageChanged();
  int ProjectType() const;
  void NotifyOwner(const MediaIdBuffer& removed);
  // Asks a Yes/No question with the string; true for Yes.
  bool Confirm(UINT stringId);
  // Every frame of the current page whose client rectangle meets `band`.
  std::vector<int> FramesMeeting(const RECT& band) const;
  // The frame selections of the two page-editing views: a Shift click
  // selects the range from the anchor (on the anchor's page only), the band
  // selects the frames it meets.
  void SelectFrameRange(int page, int item, int kind);
  void SelectFramesInBand(int x, int y);
  // A surface of the display (a memory image without one) of w x h.
  std::unique_ptr<CBaseImage> MakeWorkSurface(int w, int h) const;
  void MakeBandSurfaces();
  void FreeBandSurfaces();
  void DrawBand(POINT point);
  bool ShowPreviewPopup();
  void ClosePreviewPopup();
  void RenderPopupPicture();
  bool LoadFrameImages();
  void OnThumbnailReady(std::int32_t mediaId);

  IAlbumHost* m_host;
  CAlbumPageList* m_pages = nullptr;
  IAlbumViewOwner* m_owner = nullptr;
  std::unique_ptr<CFrameEdgeRenderer> m_edgeRenderer;
  std::unique_ptr<CBaseImage> m_bandWork;
  std::unique_ptr<CBaseImage> m_bandClean;
  int m_topMargin = 10;
  int m_leftMargin = 10;
  POINT m_pan{0, 0};
  std::unique_ptr<CAlbumPage> m_page;
  int m_scrolling = 0;
  int m_hiddenOverlay = 0;
  std::unique_ptr<CPagePreviewPopup> m_popup;
  std::unique_ptr<CBaseImage> m_popupImage;
  std::unique_ptr<CBaseImage> m_frameImage;
  std::unique_ptr<CBaseImage> m_frameMask;
  std::string m_counterText;
  DWORD m_popupColor = 0xCEEAFF;
  int m_popupTextHeight = 32;
  int m_popupWidth = 176;
  std::unique_ptr<CAlbumViewDropTarget> m_dropTarget;
  int m_anchorPage = -1;
  int m_anchorItem = -1;
  int m_anchorKind = 1;
  POINT m_pressPoint{0, 0};
  POINT m_panAtPress{0, 0};
  int m_buttonDown = 0;
  int m_current = -1;
  int m_lastScrollPos = -1;
  int m_cropToFit = 0;
  int m_rotateToFit = 0;
  RECT m_paperRect{};

  friend class CAlbumViewDropTarget;
  friend class CPagePreviewPopup;

 public:
  // The drop target's calls (the page list view answers them).
  virtual DWORD OnViewDragEnter(DWORD /*keyState*/, POINT /*point*/) { return 0; }
  virtual DWORD OnViewDragOver(DWORD /*keyState*/, POINT /*point*/) { return 0; }
  virtual void OnViewDragLeave() {}
  virtual BOOL OnViewDrop(POINT /*point*/) { return FALSE; }
};
