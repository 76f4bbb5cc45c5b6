#pragma once
// CAudioFileTransCodeDlg: "Audio File Transcoding" (241). Before an MP3 or
// WMA disc is written, converts every track whose file is not already of
// the disc's format into a file of that format in the work folder, one
// after the other through the transcode session, and points the track at
// the copy (keeping its original source). Shows the file being converted
// (text 1341) and the progress (bar 1238). A file that cannot be opened
// or started is reported, stays in the project not ready, and the run goes
// on with the next one. DoModal: IDOK when the project has something to
// write afterwards, IDCANCEL otherwise or when the user stopped the run.
//
// The nodes' written flag (0x400) marks a node as handled during the run;
// the burning status dialog clears it again.
//
// UI thread only.

#include <string>

#include "components/media/file_burn_object.h"
#include "platform/ui/dialogs/dialog.h"

class CAudioTranscodeSession;
class CBurnNode;
class CBurnProject;

constexpr UINT IDD_AUDIO_TRANSCODE = 241;
constexpr UINT IDC_TRANSCODE_PROGRESS = 1238;
constexpr UINT IDC_TRANSCODE_STATUS = 1341;
constexpr UINT_PTR kTranscodeStartTimer = 160;
constexpr UINT kTranscodeStartDelayMs = 100;
constexpr UINT IDS_TRANSCODE_FAILED = 13160;
constexpr UINT IDS_TRANSCODE_SUCCEEDED = 13161;
constexpr UINT IDS_TRANSCODING_FILE = 13162;
constexpr UINT IDS_STOP_TRANSCODING = 13164;
// The project types of MP3 and WMA discs.
constexpr int kProjectTypeMp3Disc = 34;
constexpr int kProjectTypeWmaDisc = 35;
// Longest path the status shows.
constexpr std::size_t kTranscodeStatusPathBytes = 50;

// Whether the project has a file to convert for the project type: a file
// needs work unless it ends in ".mp3" on an MP3 disc or ".wma" on a WMA
// disc (any case); an empty folder counts as work. Every entry of every
// folder is examined.
bool TranscodeHasWork(const CBurnNode* root, int projectType);

class CAudioFileTransCodeDlg : public CDialogBase {
 public:
  // `workFolder`: the Burning/TempPath setting (empty: the system's
  // temporary folder), made with its parents when missing.
  CAudioFileTransCodeDlg(CWindow* parent, CBurnProject* project, std::string workFolder, int projectType);
  ~CAudioFileTransCodeDlg() override;

  const std::string& GetWorkFolder() const { return m_workFolder; }
  int GetProgress() const { return m_progress; }
  const std::string& GetStatus() const { return m_status; }
  CAudioTranscodeSession* GetSession() const { return m_session; }
  bool IsFinished() const { return m_finished != 0; }

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR id) override;
  void OnCancel() override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  class ProgressBar;

  bool StartNext();
  // 0 failed or folder done, 1 started, 2 nothing to do.
  int ConvertNode(CBurnNode* node);
  void OnTranscodeNotify(WPARAM wParam, LPARAM lParam);
  // Reports a file that could not be converted and moves on.
  void Fail(CBurnNode* node);
  // The end of the run: IDCANCEL when nothing can be written, else IDOK.
  void FinishRun();
  void ReleaseSession();
  void SetProgress(int percent);
  void ShowStatusText(UINT textId);

  CAudioTranscodeSession* m_session = nullptr;
  CBurnNode* m_current = nullptr;
  std::string m_workFolder;
  std::string m_target;
  TranscodeParams m_params;
  int m_kind = 0;
  int m_projectType = 0;
  std::string m_source;
  int m_finished = 0;
  int m_progress = 0;
  std::string m_status;
  CBurnProject* m_project;
  ProgressBar* m_bar = nullptr;
};
