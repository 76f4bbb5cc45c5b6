#pragma once
// CArtAlbumControl: the art album chooser above the preview ("ArtAlbumControl"):
// Select Template (2150) opens the template menu (the "Theme" icons, 9600 +
// i, then the user's templates by the names of their "Template%d" sections,
// a separator and "Customize theme", 9999, which opens the template dialog
// and then shows the set's current template after reading the set again);
// Select Frame (2151) opens the edge menu whose choice (6000 + n) goes to
// the marked frames of the view; Delete (2152) hands Delete to the view.
//
// UI thread only.

#include <string>

#include "skin/controls/graph_popup_menu.h"
#include "skin/pages/graph_wnd.h"

class CPrintWnd;

constexpr UINT kArtSelectTemplate = 2150;
constexpr UINT kArtSelectFrame = 2151;
constexpr UINT kArtDelete = 2152;
constexpr UINT kArtTemplateFirst = 9600;
constexpr UINT kArtCustomizeTheme = 9999;
constexpr UINT IDS_CUSTOMIZE_THEME = 15012;

// The template menu's items: one per "Theme" icon (its name, or the
// built-in name's text), the user's templates past the icons up to
// `templateCount` named from RoreDoz.cfg (UserDefineStart, or the icon
// count when missing), a separator and "Customize theme".
GraphPopupItems BuildTemplateMenuItems(const std::string& iconsFolder, int templateCount,
                                       const std::string& roreDozPath);

class CArtAlbumControl : public CGraphWnd {
 public:
  CArtAlbumControl();
  ~CArtAlbumControl() override;
  void RegisterFocus() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  CPrintWnd* Owner() const;
  void OnTemplateMenu();
  void OnTemplateChosen(UINT command);
  void OnFrameMenu();
};
