#pragma once
// COptionsSheet: the Options sheet of the Tool menu ("Options", modal,
// parentless, the first page selected) over a part of the settings record:
// General (show hidden media, tag icons, the CDDB switch), Directories (the
// snapshot, rip and download folders with their settings dialogs'
// switches) and Burning (the work folder, overburn). A page writes back
// only when it has been shown (made); OK applies Directories, Burning and
// General in that order; Cancel writes nothing. The settings reach the
// profile at exit.
//
// With the product key's PROMOTION_SERVICE set, the sheet has a fourth
// page ("Solution Center", the merged solution page) and the message-board
// panel beside it (the news or the merged feature page) that the toggle
// button (1389) shows or hides; SHOWMSGPANEL keeps the choice. Both show
// the application's message store, or their default pages without one.
//
// Folder choices: the edit's text is the start folder (made when missing);
// a folder on a CD-ROM drive is refused with "Can't select CDROM as storage
// path!". Paths are kept at any length.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internet/messageboard/promotion_pages.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"

class CAppSettings;
class CDriveModel;
class CEdit;
class CMessageStore;

// Ids.
inline constexpr UINT IDS_OPTIONS_CAPTION = 12747;
inline constexpr UINT IDC_OPTIONS_TOGGLE = 1389;
inline constexpr UINT IDC_GENERAL_SHOW_HIDDEN = 1349;
inline constexpr UINT IDC_GENERAL_TAG_ICONS = 1350;
inline constexpr UINT IDC_GENERAL_TIP = 1351;
inline constexpr UINT IDC_GENERAL_CDDB = 1360;
inline constexpr UINT IDC_DIR_SNAPSHOT = 1352;
inline constexpr UINT IDC_DIR_SNAPSHOT_BROWSE = 1312;
inline constexpr UINT IDC_DIR_SNAPSHOT_UI = 1353;
inline constexpr UINT IDC_DIR_RIP = 1354;
inline constexpr UINT IDC_DIR_RIP_BROWSE = 1355;
inline constexpr UINT IDC_DIR_RIP_UI = 1356;
inline constexpr UINT IDC_DIR_DOWNLOAD = 1357;
inline constexpr UINT IDC_DIR_DOWNLOAD_BROWSE = 1358;
inline constexpr UINT IDC_BURN_TEMP = 1179;
inline constexpr UINT IDC_BURN_TEMP_BROWSE = 1312;
inline constexpr UINT IDC_BURN_OVERBURN = 1359;
inline constexpr UINT IDC_BURN_TEXT = 1409;

// What the sheet does beyond the settings record.
struct OptionsSheetServices {
  CAppSettings* settings = nullptr;  // required
  // The library's media tree takes the show-hidden flag and is rebuilt.
  std::function<void(bool showHidden)> setShowHidden;
  // The tag icon cache reloads its settings (empty: there is none).
  std::function<void()> reloadTagIcons;
  // The left media tree view is rebuilt in the mode.
  std::function<void(int mode)> refreshMediaTree;
  // The folder chooser: true with the chosen folder.
  std::function<bool(CWindow* parent, const std::string& title, const std::string& start, std::string& chosen)>
      browseForFolder;
  // Decides which folders lie on a CD-ROM drive (null: none do).
  const CDriveModel* drives = nullptr;
  // The message board's store (null: none) and the folder of the default
  // message pages' "HTML" folder (the program folder).
  CMessageStore* messageStore = nullptr;
  std::string programFolder;
};

// A check box that tells its page, on every mouse move over it, that the
// mouse is there (WM_OPTIONS_BROWSE with the button).
class CMoveButton : public CButton {
 protected:
  void OnMouseMove(UINT flags, POINT point) override;
};

class COptionsPage : public CPropertyPage {
 public:
  COptionsPage(UINT templateId, std::string_view title, const OptionsSheetServices& services);
  bool IsInitialized() const { return m_initialized; }
  // Writes the controls back (only when initialised).
  virtual void Apply() = 0;
  BOOL GetCheck(UINT id) const;
  CEdit* GetEdit(UINT id) const;
  // The folder chooser for the edit (see above).
  void BrowseFolderInto(UINT editId);

 protected:
  CWindow* AddControl(std::unique_ptr<CWindow> control, DWORD style, const RECT& rect, UINT id,
                      std::string_view text = {});
  const OptionsSheetServices& m_services;
  bool m_initialized = false;

 private:
  std::vector<std::unique_ptr<CWindow>> m_controls;
};

class CGeneralOptionPage : public COptionsPage {
 public:
  explicit CGeneralOptionPage(const OptionsSheetServices& services);
  ~CGeneralOptionPage() override;
  void Apply() override;
  // The tip label shows the string when the index differs from the one
  // shown.
  void ShowTip(int index, UINT stringId);
  int GetShownTip() const { return m_tip; }

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int m_tip = -1;
};

class CDirectoryOptionPage : public COptionsPage {
 public:
  explicit CDirectoryOptionPage(const OptionsSheetServices& services);
  ~CDirectoryOptionPage() override;
  void Apply() override;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CBurningOptionPage : public COptionsPage {
 public:
  explicit CBurningOptionPage(const OptionsSheetServices& services);
  ~CBurningOptionPage() override;
  void Apply() override;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class COptionsSheet : public CPropertySheet {
 public:
  COptionsSheet(std::string_view caption, OptionsSheetServices services);
  ~COptionsSheet() override;

  void ApplyAll();
  // Hides a shown panel (hide true) or shows a hidden one, keeping the
  // tab row and the buttons where they are on the screen.
  void ToggleMessagePanel(bool hide);
  bool IsPromotionOn() const { return m_promotion != 0; }
  bool IsPanelShown() const { return m_panelShown != 0; }
  CButton* GetToggleButton() const { return m_toggle.get(); }
  // The tool tip the toggle button shows.
  std::string GetToggleToolTip() const;
  CPromotionMessagePage* GetPanel() const { return m_panel.get(); }
  CPromotionSolutionPage& GetSolutionPage() { return m_solution; }
  CGeneralOptionPage& GetGeneralPage() { return m_general; }
  CDirectoryOptionPage& GetDirectoryPage() { return m_directories; }
  CBurningOptionPage& GetBurningPage() { return m_burning; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void AddPages();
  void SetToolTip();

  OptionsSheetServices m_services;
  CGeneralOptionPage m_general;
  CDirectoryOptionPage m_directories;
  CBurningOptionPage m_burning;
  std::unique_ptr<CPromotionMessagePage> m_panel;
  CPromotionSolutionPage m_solution;
  RECT m_sheetRect{};
  RECT m_panelRect{};
  int m_panelShown = 1;
  int m_promotion = 0;
  std::unique_ptr<CButton> m_toggle;
};
