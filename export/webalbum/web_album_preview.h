#pragma once
// CWebAlbumPreview: the album of the web album view. It builds the album
// page list from the task's collection (its pictures and videos) through
// the current album template, shows it in an album page view inside the
// view's "PreviewRect", applies the view's choices to the pages (template,
// title, colours, the file-name caption line) and puts the web template's
// navigation buttons on the template's pages, so that the preview looks
// like the album's base pages. The page view's deletions reach the view as
// RemoveMediaSize.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "print/album/album_page_list.h"
#include "print/views/album_thumbnail_view.h"

class CAlbumPageListView;
class CAlbumTemplate;
class CCollectionList;
class CThumbnailLayout;
class CWebPageWnd;
struct CLayoutFieldLine;
class IAlbumHost;

// The page view's background, RGB(227, 237, 249), in the order the album
// views keep their colour (a COLORREF: red in the low byte).
constexpr DWORD kWebPreviewBackColor = 0xF9EDE3;
// Caption lines a frame shows at most.
constexpr int kWebMaxCaptionFields = 3;
// The library's file-name field.
constexpr int kFileNameFieldId = 256;
// A navigation image's size when its picture cannot be loaded.
constexpr int kWebNavFallbackWidth = 97;
constexpr int kWebNavFallbackHeight = 42;

class CWebAlbumPreview : public IAlbumViewOwner {
 public:
  // Reads "layout.cfg" of the user data folder (the caption lines);
  // EMyUserDataError when it is missing.
  CWebAlbumPreview(CWebPageWnd* view, IAlbumHost* host, const std::string& userDataFolder, int left, int top,
                   int right, int bottom, CCollectionList* collection);
  ~CWebAlbumPreview() override;
  CWebAlbumPreview(const CWebAlbumPreview&) = delete;
  CWebAlbumPreview& operator=(const CWebAlbumPreview&) = delete;

  // Makes (or resets) the page list and the page view and builds the pages
  // from the collection.
  void Rebuild(int sheetCount);
  // The configuration's current template becomes `index` and the pages are
  // built again from the album's own frames.
  void ApplyTemplate(int index);
  bool HasFrames() const;
  CAlbumPageListView* GetPageView() const { return m_pageView.get(); }
  CAlbumPageList* GetPageList() const { return m_pages.get(); }
  const CAlbumTemplate* GetTemplate() const { return m_template.get(); }
  // The current album template's page size; false without one.
  bool GetOutputSize(int* width, int* height) const;
  void SetTitleText(const std::string& text);
  void SetTitleColour(COLORREF colour);
  void SetCaptionColour(COLORREF colour);
  void SetBackgroundColour(COLORREF colour);
  void ToggleFileNameCaption();
  void ApplyCaptionFields();
  int GetCaptionFieldCount() const { return static_cast<int>(m_captionFields.size()); }
  void SetRect(int left, int top, int right, int bottom) { m_rect = RECT{left, top, right, bottom}; }
  const RECT& GetRect() const { return m_rect; }
  // The page view deleted frames or pages of the web album task.
  void RemoveMediaSize(const MediaIdBuffer& removed);
  void OnPagesChanged(int projectType, const MediaIdBuffer& removed) override;

  // The screen's size for the fitting box (SM_CXFULLSCREEN and
  // SM_CYFULLSCREEN) and the main frame's design size; tests set them.
  void SetScreenSize(int width, int height) { m_screen = SIZE{width, height}; }
  void SetFrameDesignSize(int width, int height) { m_frameDesign = SIZE{width, height}; }

 private:
  // Builds the pages from the collection (fromCollection) or from the
  // album's frames.
  void BuildPages(bool fromCollection);
  MediaIdBuffer CollectionIds() const;
  void PutNavigationImages();
  void Redraw();

  CWebPageWnd* m_view;
  IAlbumHost* m_host;
  std::unique_ptr<CAlbumPageListView> m_pageView;
  std::unique_ptr<CAlbumPageList> m_pages;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CAlbumTemplate> m_template;
  CCollectionList* m_collection;
  std::vector<std::unique_ptr<CLayoutFieldLine>> m_captionFields;
  RECT m_rect{};
  RECT m_initialRect{};
  SIZE m_screen{0, 0};
  SIZE m_frameDesign{0, 0};
  bool m_screenSet = false;
};
