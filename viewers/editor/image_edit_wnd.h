#pragma once
// CImageEditWnd: the picture editor page ("ImageEdit"), shown by the main
// frame as its single page in place of the library panes. The picture on
// its canvas (CImageEditView), the strip of the current library tree
// node's pictures under it, the browsing bar in editor mode (turns, Prev
// and Next), seven tool buttons with one tool panel each, and Back,
// Preview, Delete, OK (save) and Reset. Edits stay in memory until saved;
// Back drops them.
//
// UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "skin/pages/graph_wnd.h"
#include "viewers/editor/edit_panel_host.h"
#include "viewers/editor/picture_saver.h"
#include "viewers/picture/strip_owner.h"

class CEditToolPanel;
class CGraphButton;
class CGraphScrollBar;
class CImageEditView;
class CPictureBrowseTool;
class CThumbnailStrip;
class IViewerHost;

// The page's commands and its scroll bar.
inline constexpr UINT kEditBack = 1200;
inline constexpr UINT kEditToolFirst = 1201;
inline constexpr UINT kEditToolLast = 1207;
inline constexpr UINT kEditPreview = 1208;
inline constexpr UINT kEditDelete = 1209;
inline constexpr UINT kEditSave = 1210;
inline constexpr UINT kEditReset = 1211;
inline constexpr UINT kEditSlideShow = 1212;
inline constexpr UINT kEditScrollBar = 1213;

// The tool code of a tool button (1201..1207): 0, 2, -1, -2, 3, -3, 4.
int EditToolCodeOf(UINT command);

class CImageEditWnd : public CGraphWnd,
                      public IThumbnailStripOwner,
                      public IImageEditPanelHost,
                      public IPictureSaver {
 public:
  explicit CImageEditWnd(IViewerHost& host);
  ~CImageEditWnd() override;

  // Before the window exists: the media whose picture the canvas opens.
  void SetMediaId(std::int32_t media) { m_mediaId = media; }
  std::int32_t GetMediaId() const { return m_mediaId; }

  // Shows the media's picture (the strip's current item changed); -1: the
  // strip is empty, and every editing control stays off for the page's life.
  void LoadPicture(std::int32_t media);
  void SetStripPosition(int position);
  void UpdateScrollBar();
  // 1 to the left, 0 to the right (the browsing bar's turns).
  void RotatePicture(int left);
  // The tool buttons' command.
  void SelectTool(UINT command);
  // The current panel's controls back to neutral; with the flag the
  // selection is removed too.
  void ResetPanel(bool removeTracker);
  // The current panel's Apply (before a save).
  void ApplyPending();
  // WM_APPCOMMAND: 1 handled, 0 not.
  LRESULT OnAppCommand(WPARAM wParam, LPARAM lParam);
  void RegisterFocus() override;

  int GetToolCode() const { return m_tool; }
  CImageEditView* GetCanvas() const { return m_canvas.get(); }
  CThumbnailStrip* GetStrip() const { return m_strip.get(); }
  CPictureBrowseTool* GetBrowseTool() const { return m_browseTool.get(); }
  CGraphScrollBar* GetScrollBar() const { return m_scrollBar; }
  // The panel of a tool code, null for another code.
  CEditToolPanel* GetPanel(int tool) const;
  CGraphButton* GetButton(const char* name) const;
  bool IsButtonEnabled(const char* name) const;

  // ---- IImageEditPanelHost ----
  void PreviewTool(int operation, int a, int b) override;
  void ApplyTool(int operation, int a, int b) override;
  void SetSelectionMode(int lock, int ratioWidth, int ratioHeight, int redEye) override;
  void DiscardPending(bool dropAll) override;
  bool GetPictureSize(int* width, int* height) override;
  void RefreshCanvas() override;

  // ---- saving ----
  bool IsOtherLibraryFile(const std::string& path) override;
  int SavePicture(const char* path, bool newFile) override;
  // The library entry of the media gets the canvas file's size, times,
  // 96 x 96 thumbnail and the picture's width and height.
  void UpdateLibraryEntry(std::int32_t media);
  // The strip filled again from the tree node with the media current, and
  // its picture shown.
  void ShowSavedPicture(std::int32_t media);

  // ---- IThumbnailStripOwner ----
  StripOwnerKind GetStripOwnerKind() const override { return StripOwnerKind::kEditor; }
  CMediaLibrary* GetStripLibrary() override;
  void SetStripScrollPos(int position) override { SetStripPosition(position); }
  void UpdateStripScrollBar() override { UpdateScrollBar(); }
  void ShowStripItem(std::int32_t item) override { LoadPicture(item); }
  bool IsStripSlideShowRunning() const override { return false; }
  void SlideShowClicked(int /*index*/) override {}
  void RestartSlideShowAt(int /*index*/) override {}
  bool CanDeleteStripItem() const override { return !m_emptied; }
  bool DeleteStripMedia(std::int32_t media, bool deleteFiles) override;
  CPictureViewWnd* GetBrowseView() override { return nullptr; }
  CThumbnailStrip* GetBrowseStrip() override { return m_strip.get(); }
  void RefreshBrowseState() override;
  void RotateEditorPicture(bool left) override { RotatePicture(left ? 1 : 0); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnBack();
  void OnPreview();
  void OnReset();
  void OnSave();
  void EnableButton(const char* name, bool enabled);
  std::string MediaPath(std::int32_t media) const;
  // Fails creation, naming the skin element that is missing.
  int CreationFails(const char* element);

  IViewerHost& m_host;
  std::int32_t m_mediaId = -1;
  RECT m_thumbRect{};  // left, top, right, bottom of "Rect_Thumb"
  // Brightness, saturation, crop, resize, blur/sharpen, red eye, effects.
  std::array<std::unique_ptr<CEditToolPanel>, 7> m_panels;
  CGraphScrollBar* m_scrollBar = nullptr;
  std::unique_ptr<CPictureBrowseTool> m_browseTool;
  int m_tool = 0;
  std::unique_ptr<CThumbnailStrip> m_strip;
  std::unique_ptr<CImageEditView> m_canvas;
  RECT m_panelRect{};
  RECT m_toolRect{};
  RECT m_viewRect{};
  bool m_emptied = false;
};
