#pragma once
// CBurningStatusDlg (215): runs a prepared burn to its end. It starts the
// burn manager's write (or its image file write), polls the engine once a
// second (timer 251) and shows the phase, the blocks, tracks and sessions
// written, the method, format and speeds; Cancel aborts while a track is
// written (not during lead-in or finalizing); the end shows "Finished",
// "Failed" or "Aborted". Several copies ask for the next disc between
// them. OK closes; Escape and Alt+F4 do not.
//
// A disc that is not blank asks first (CBurnOptionDlg): Erase erases it
// quickly (timer 250 polls the erase), then writes; Proceed appends.
//
// What it does not do yet: the other disc checks before the first write
// (a disc of the wrong kind, a complete write-once disc, spanning a data
// project over several discs, overburn, the USB 1.1 speed question). The
// page checks the medium with CWriteOptionCtrl::PrepareWrite.
//
// UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog.h"

class CBurnManager;

constexpr UINT IDD_BURNING_STATUS = 215;
constexpr UINT IDC_STATUS_PHASE = 1186;
constexpr UINT IDC_STATUS_LINE = 1188;
constexpr UINT IDC_STATUS_RESULT = 1190;
constexpr UINT IDC_STATUS_ELAPSED = 1191;
constexpr UINT IDC_STATUS_PROGRESS = 1192;
constexpr UINT IDC_STATUS_DETAILS = 1198;
constexpr UINT IDC_STATUS_SPEED = 1206;
constexpr UINT IDC_STATUS_ACTUAL_SPEED = 1209;
constexpr UINT IDC_STATUS_FORMAT = 1217;
constexpr UINT IDC_STATUS_METHOD = 1221;
constexpr UINT IDC_STATUS_BLOCKS = 1225;
constexpr UINT IDC_STATUS_BYTES = 1229;
constexpr UINT IDC_STATUS_CANCEL = 1241;
constexpr UINT_PTR kStatusEraseTimer = 250;
constexpr UINT_PTR kStatusWriteTimer = 251;
constexpr UINT kStatusPollMs = 1000;

class CBurningStatusDlg : public CDialogBase {
 public:
  CBurningStatusDlg(CWindow* parent, CBurnManager& manager, std::string imagePath, int writeTarget,
                    int imageFormat);
  void SetCopies(int copies) { m_copies = copies < 1 ? 1 : copies; }
  INT_PTR Run();

  // The format text of a project kind ("Data Disc", "Audio CD", ...).
  static std::string FormatText(int kind);
  // The method text of the write flags (the last of 0x400, 0x100, 0x200
  // that is set).
  static std::string MethodText(std::uint32_t flags);

  std::string GetResultText() const { return GetDlgItemText(IDC_STATUS_RESULT); }
  int GetCopyNumber() const { return m_copyNumber; }
  // The phase texts shown, in order (for the tests and the program's probes).
  const std::vector<std::string>& GetPhases() const { return m_phases; }

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override {}

 private:
  // The action on a disc that is not blank; false when cancelled.
  bool AskDiscAction();
  bool StartRun(bool nextCopy);
  bool StartWrite();
  void PollErase();
  bool StartImageWrite();
  void PollWrite();
  void Finish(bool failed, bool aborted);
  void ShowFields();
  void ShowAbortSummary();
  void SetText(UINT id, const std::string& text) { SetDlgItemText(id, text); }
  void EnableItem(UINT id, bool enable);

  CWindow* m_parent;
  CBurnManager& m_manager;
  std::string m_imagePath;
  int m_writeTarget;
  int m_imageFormat;
  int m_copies = 1;
  int m_copyNumber = 1;
  bool m_aborting = false;
  int m_discAction = 0;  // 1180 erase first, 1182 append
  std::string m_title;
  long long m_phaseStart = 0;
  std::vector<std::string> m_phases;
};
