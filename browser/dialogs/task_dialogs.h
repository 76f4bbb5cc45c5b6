#pragma once
// The small task dialogs: the about box (100), the storyboard's "Project
// Settings" (196: apply the settings to every clip of the collection, 1172,
// or leave the clips alone, 1173) and the modeless "Creating image..."
// notice (220) of the burn preparation.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

constexpr UINT IDD_ABOUT = 100;
constexpr UINT IDD_PROJECT_APPLY = 196;
constexpr UINT IDD_CREATING_IMAGE = 220;
constexpr UINT IDC_APPLY_ALL = 1172;
constexpr UINT IDC_APPLY_NONE = 1173;
constexpr UINT IDC_APPLY_OK = 1174;

// About: titled "About" and the program's title, showing the title and,
// when given, the program's version ("Version 0.1.0").
class CCorvalaAboutDlg : public CDialogBase {
 public:
  explicit CCorvalaAboutDlg(std::string version = {});
  ~CCorvalaAboutDlg() override;

  // The title line and the version line as shown.
  static std::string TitleLine();
  std::string VersionLine() const;

 protected:
  BOOL OnInitDialog() override;

 private:
  std::string m_version;
  std::vector<std::unique_ptr<CWindow>> m_controls;
};

class CPrjApplyDlg : public CDialogBase {
 public:
  CPrjApplyDlg();
  ~CPrjApplyDlg() override;

  int m_applyToAll = 1;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::vector<std::unique_ptr<CWindow>> m_controls;
};

class CCreatingImageDlg : public CDialogBase {
 public:
  CCreatingImageDlg();
  ~CCreatingImageDlg() override;
  // Made without parent, centred, shown and painted at once.
  BOOL Show();

 protected:
  BOOL OnInitDialog() override;

 private:
  std::vector<std::unique_ptr<CWindow>> m_controls;
};
