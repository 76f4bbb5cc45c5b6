#pragma once
// The two small tool bars under a picture: the browsing bar
// (CPictureBrowseTool: previous, next, the two turns, zoom out, zoom in,
// fit in window, actual size) and the slide-show bar (CPictureEnjoyTool:
// settings, shorter and longer picture time, effect switch). Their owner is
// their parent window (the picture preview pane, the full-screen picture
// tool window or the picture editor), reached through
// IThumbnailStripOwner.
//
// UI thread only.

#include "skin/pages/graph_wnd.h"
#include "viewers/picture/strip_owner.h"

class CGraphElement;

// The browsing bar's commands.
constexpr UINT kBrowsePrev = 1020;
constexpr UINT kBrowseNext = 1021;
constexpr UINT kBrowseRotateLeft = 1022;
constexpr UINT kBrowseRotateRight = 1023;
constexpr UINT kBrowseZoomOut = 1024;
constexpr UINT kBrowseZoomIn = 1025;
constexpr UINT kBrowseFitIn = 1026;
constexpr UINT kBrowseActualSize = 1027;
// The slide-show bar's commands.
constexpr UINT kEnjoySetting = 1030;
constexpr UINT kEnjoyDecTime = 1031;
constexpr UINT kEnjoyIncTime = 1032;
constexpr UINT kEnjoyEffectSwitch = 1033;

class CPictureBrowseTool : public CGraphWnd {
 public:
  explicit CPictureBrowseTool(IThumbnailStripOwner& owner);

  // The eight buttons from the owner's view and strip: FitIn, ActualSize,
  // ZoomOut, ZoomIn, RotateLeft, RotateRight, Prev, Next.
  void RefreshState();
  // ZoomOut, ZoomIn, FitIn and ActualSize off; with `all` also Prev, Next
  // and the two turns.
  void DisableButtons(bool all);
  void SetEditorMode(bool all);
  // Editor owner only: Prev and Next from the editor's strip.
  void RefreshNavigation();
  void SetButtonEnabled(UINT id, bool enabled);
  bool IsButtonEnabled(UINT id) const;
  void RegisterFocus() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  IThumbnailStripOwner& m_owner;
  bool m_editorOwner = false;
};

class CPictureEnjoyTool : public CGraphWnd {
 public:
  explicit CPictureEnjoyTool(IThumbnailStripOwner& owner);

  // DecTime and IncTime from the slide-show window in use.
  void RefreshTimeButtons();
  bool IsButtonEnabled(UINT id) const;
  void RegisterFocus() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void SetButtonEnabled(UINT id, bool enabled);

  IThumbnailStripOwner& m_owner;
};
