#pragma once
// What the import of chosen and dropped files, the scan messages and the
// folder-change additions ask of the main frame and the application around
// them. The main frame implements it over itself and the application
// object; tests give their own.
//
// UI thread only.

#include "platform/win/types.h"

class CExcludedMediaList;
class CMediaDetectManager;
class CMediaLibrary;
class IScanProgressHost;

class IFileImportHost {
 public:
  virtual ~IFileImportHost() = default;

  // The main window: owner of the progress window and of the failure box,
  // receiver of the WM_SCAN_STARTED and WM_SCAN_FINISHED of an import.
  virtual HWND GetMainWindow() const = 0;
  // The library (null while none is open), the detection manager (null
  // before the deferred start and after the frame's end) and the excluded
  // media list (null: none).
  virtual CMediaLibrary* GetLibrary() const = 0;
  virtual CMediaDetectManager* GetDetectManager() const = 0;
  virtual CExcludedMediaList* GetExcludedList() const = 0;
  // The host of the scan progress panel; null while there is none.
  virtual IScanProgressHost* GetScanProgressHost() const = 0;

  // The media pane's selection is cleared (nothing while there is no pane).
  virtual void ClearMediaSelection() = 0;
  // The library views show the tree node of a new media (-1: none).
  virtual void SelectTreeMedia(int node) = 0;
  // The media tree is rebuilt in the mode (0: from scratch).
  virtual void RefreshMediaTree(int mode) = 0;
  // The running scan worker pauses (true) or runs again (false).
  virtual void PauseMediaDetection(bool pause) = 0;

  // The one-shot timer of the folder-change additions: (re)started to fire
  // once after `ms`, or stopped. When it fires the host calls
  // CFolderChangeImporter::OnTimer.
  virtual void SetFolderChangeTimer(UINT ms) = 0;
  virtual void KillFolderChangeTimer() = 0;
};
