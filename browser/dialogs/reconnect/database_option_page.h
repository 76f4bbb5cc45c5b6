#pragma once
// CDatabaseOptionPage ("Maintain Media Library", 280): either opens or
// creates a library in another folder (choice 0, radio 1347, with the path
// edit 1179 and the folder chooser "..." 1312) or starts a full check of
// the current library (choice 1, radio 1348: WM_LIBRARY_UPDATED with -1 to
// the main frame, which shows the reconnect dialog). A folder on a CD-ROM
// or removable drive without a Media.hmd is refused with 12742 and the old
// folder goes back into the edit.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "browser/dialogs/reconnect/reconnect_hosts.h"
#include "platform/ui/dialogs/dialog.h"

class CEdit;

constexpr UINT IDD_DATABASE_OPTION = 280;
constexpr UINT IDC_LIBRARY_PATH = 1179;
constexpr UINT IDC_LIBRARY_BROWSE = 1312;
constexpr UINT IDC_LIBRARY_CREATE_OPEN = 1347;
constexpr UINT IDC_LIBRARY_UPDATE = 1348;

class CDatabaseOptionPage : public CDialogBase {
 public:
  explicit CDatabaseOptionPage(ILibraryLocationHost& host);
  ~CDatabaseOptionPage() override;

  // 0 create or open a library, 1 update the current library.
  int GetChoice() const { return m_choice; }
  bool IsPathChosen() const { return m_pathChosen; }
  CEdit* GetPathEdit() const { return m_edit; }
  // The path read from the edit at OK (the old folder after a refusal).
  const std::string& GetPathText() const { return m_pathText; }

  void OnBrowse();
  // Choice 0 after OK: nothing unless a folder was chosen with the browser.
  void ApplyLibraryPath();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void EnableControls();

  ILibraryLocationHost& m_host;
  std::vector<std::unique_ptr<CWindow>> m_controls;
  CEdit* m_edit = nullptr;
  CWindow* m_browse = nullptr;
  std::string m_pathText;
  bool m_pathChosen = false;
  int m_choice = 0;
};
