#pragma once
// CFolderChangeImporter: the main frame's handling of WM_MEDIA_FOLDER_CHANGE,
// what the directory watcher and the start-up sync report about the
// watched folders. Every payload is taken over and freed.
//
//   0 added    the path joins a pending list; the list goes into the
//              library in one batch 300 ms after the last change (the
//              library's import minimums applied; a path the library holds
//              or the excluded media list names is left alone; a file the
//              library cannot open goes on the excluded list when it has
//              settled, as in a scan), then the library is written once
//              and the tree rebuilt once. While a scan or an import runs
//              the list waits for its end.
//   1 removed  a media file of the library goes (OnFileRemoved); a removed
//              folder takes every media of the library below it along.
//              Files are never deleted.
//   2 renamed  a media of the library follows (OnFileRenamed); a renamed
//              folder renames every media of the library below it; a
//              rename to a supported name whose old path the library does
//              not hold is an addition (copy tools write under a temporary
//              name, then rename). Pending additions follow the rename.
//   3 missing  OnMissingMedia with the list of ids.
//   4 lost     OnChangesLost: the watched folders are compared with the
//              library again.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

class IFileImportHost;

// The quiet time after the last addition before the pending list is
// imported.
inline constexpr UINT kFolderChangeDelayMs = 300;

class CFolderChangeImporter {
 public:
  // The host must outlive the importer. `scanActive` tells whether a scan
  // or an import runs (between WM_SCAN_STARTED and WM_SCAN_FINISHED).
  CFolderChangeImporter(IFileImportHost& host, std::function<bool()> scanActive);
  ~CFolderChangeImporter();
  CFolderChangeImporter(const CFolderChangeImporter&) = delete;
  CFolderChangeImporter& operator=(const CFolderChangeImporter&) = delete;

  // The handler of WM_MEDIA_FOLDER_CHANGE; 0.
  LRESULT OnMediaFolderChange(WPARAM wParam, LPARAM lParam);
  // The host's one-shot timer fired: the pending list is imported, or
  // waits another delay while a scan, an import or an add batch runs.
  void OnTimer();
  // A scan or an import ended: a waiting list goes in after the delay.
  void OnScanFinished();

  // The additions waiting for the timer.
  const std::vector<std::string>& GetPending() const { return m_pending; }
  // How many batches of additions went into the library.
  int GetBatchCount() const { return m_batches; }

 private:
  void OnAdded(const std::string& path);
  void OnRemoved(const std::string& path);
  void OnRenamed(const std::string& oldPath, const std::string& newPath);
  void AddPending(const std::string& path);
  bool IsBusy() const;
  void ImportPending();
  // The ids of the library's media strictly below the folder.
  std::vector<std::int32_t> MediaBelow(const std::string& folder) const;

  IFileImportHost& m_host;
  std::function<bool()> m_scanActive;
  std::vector<std::string> m_pending;
  int m_batches = 0;
};
