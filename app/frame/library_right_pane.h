#pragma once
// CLibraryRightPane: the right pane of the library modules until the media
// pane comes: the pane's skinned page with a thumbnail grid view over it
// that shows the media of the current tree node (layout "thumbnail00" of
// the user's layout.cfg, copied from the program's Config folder when
// missing), and takes the large-thumbnail loader's pictures.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/browser_panes.h"
#include "app/frame/placeholder_pane.h"

class CMediaItemList;
class CThumbnailGridView;
class CThumbnailLayout;
class IBrowserHost;

class CLibraryRightPane : public CPlaceholderPane, public IMediaPane, public IThumbnailView {
 public:
  using IdsProvider = std::function<std::vector<std::int32_t>()>;
  CLibraryRightPane(IBrowserHost& host, IdsProvider ids);
  ~CLibraryRightPane() override;

  // ---- IMediaPane ----------------------------------------------------------
  IThumbnailView* GetThumbnailView() override { return m_view ? this : nullptr; }
  IThumbnailToolBar* GetToolBar() override { return nullptr; }
  void RefreshForLibraryView() override;
  void Navigate(int mode) override;
  void SelectMedia(std::int32_t media, bool redraw) override;
  void RefreshMediaCell(std::int32_t media) override;
  std::int32_t GetCurrentMediaId() const override { return -1; }
  CMediaItemList* GetItemList() override { return m_list.get(); }
  void FocusThumbnailView() override {}

  // ---- IThumbnailView ------------------------------------------------------------
  bool IsVisible() const override;
  void Redraw() override;
  void NotifySelectionChanged(int) override {}
  void OnThumbnailReady(std::int32_t media) override;

  CThumbnailGridView* GetGridView() const { return m_view.get(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;

 private:
  IBrowserHost& m_host;
  IdsProvider m_ids;
  std::unique_ptr<CThumbnailLayout> m_layout;
  std::unique_ptr<CMediaItemList> m_list;
  std::unique_ptr<CThumbnailGridView> m_view;
};
