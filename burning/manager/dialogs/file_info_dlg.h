#pragma once
// CFileInfoDlg: "Add files to project" (193), the modeless dialog that
// shows the file being added (text 1130, "N/A" at first, the path cut to
// 60 bytes) with a Cancel button; Cancel makes the answer 3, which the
// views pass on to the project as "cancel the whole add".
//
// The add-files flow around it is process-wide: at most one add-progress
// dialog, and two "OK for all" flags (one for "already in this disc", one
// shared by "not supported" and "cannot be added"), both cleared whenever
// a new dialog opens. While files are added, ShowAddProgressFile hands
// the dialog the path and lets only the dialog's own input and repaints
// through: clicks and keys aimed elsewhere, and messages posted to other
// windows, are dropped.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

constexpr UINT IDD_FILE_INFO = 193;
constexpr UINT IDC_FILE_INFO_NAME = 1130;
constexpr UINT IDC_FILE_INFO_ANIMATION = 1344;
// Longest path the dialog shows.
constexpr std::size_t kFileInfoPathBytes = 60;

class CFileInfoDlg : public CDialogBase {
 public:
  static constexpr int kExtraHeight = 30;
  static constexpr int kAboveCentre = 15;

  // `mainWindow`: the window it is centred over (null: the screen).
  explicit CFileInfoDlg(CWindow* mainWindow);
  ~CFileInfoDlg() override;

  // Shows the path, shortened in its middle to 60 bytes.
  void SetFileName(const std::string& path);
  // -1 while adding, 3 after Cancel.
  int GetAnswer() const { return m_answer; }

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}

 private:
  CWindow* m_mainWindow;
  int m_answer = -1;
};

// Closes a previous add-progress dialog, opens a new one over the main
// window, clears both "OK for all" flags and shows it. 0 when it cannot
// be made (adding goes on without it), else 1.
int OpenAddProgress(CWindow* mainWindow);
// Closes and deletes the add-progress dialog (nothing when there is none).
void CloseAddProgress();
// The open add-progress dialog, null when none.
CFileInfoDlg* GetAddProgress();
// The flow's "OK for all" flags.
bool& AddFlowOkForAllExisting();
bool& AddFlowOkForAllRefused();
// Shows the path in the add-progress dialog (made visible and repainted),
// then handles what waits: the dialog's input and every repaint; other
// input and posted messages are dropped. The dialog's answer (-1 without
// a dialog).
int ShowAddProgressFile(const std::string& path);
