#pragma once
// CFolderChangeImporter: the main frame's handling of WM_MEDIA_FOLDER_CHANGE,
// what the directory watcher and the start-up sync report about the
// watched folders. Every payload is taken over and freed.
//
//   0 added    the path joins the pending set (once); 300 ms after the
//              last change the set goes to the media scan worker as one
//              list, imported on the worker's thread as a scan is: the
//              scan messages show the scan progress panel, whose Stop stops
//              it, and the window goes on handling its messages. Each file
//              is looked at just before it is added (the library's import
//              minimums applied; a path that is gone, that a scan of its
//              watched folder would leave out, that the library holds or
//              that the excluded media list names is passed over; a path
//              the library holds was written over or replaced: its media
//              is read again when the file changed; a hidden
//              file becomes a hidden media; a file the library cannot open
//              goes on the excluded list when it has settled, as in a
//              scan). At WM_SCAN_FINISHED the
//              batch closes, the library is written once and the tree
//              rebuilt once. While a scan, an import or such a batch runs,
//              new additions wait in the set for its end; a batch that was
//              stopped does not come back (the next sync finds its rest).
//   1 removed  a media file of the library goes (OnFileRemoved); a removed
//              folder takes every media of the library below it along.
//              Files are never deleted.
//   2 renamed  a media of the library follows (OnFileRenamed); renamed
//              to a name the library does not take it goes, and renamed
//              over another media of the library (mv -f) it goes while
//              that media stays and is read again; a renamed folder
//              renames every media of the library below it; a rename to a
//              supported name whose old path the library does not hold is
//              an addition (copy tools write under a temporary name, then
//              rename). Pending additions follow the rename. Whether a
//              path was a file or a folder is read from the library, not
//              from the disk, which may have changed again since.
//   3 missing  OnMissingMedia with the list of ids.
//   4 lost     OnChangesLost: the watched folders are compared with the
//              library again.
//
// Removals, renames and missing media change the library under its table
// lock, taken here for the whole change before any part of it is done, so
// that a busy library (the lock not had within its wait) leaves the change
// untouched. Such a change is kept back, not dropped: it and every removal,
// rename or missing list that comes after it wait in a queue, in the order
// they came, and the folder-change timer applies the queue from its head
// until a change finds the library busy again. Pending additions go in only
// once the queue is empty. The pending set itself follows each notice as
// it comes. The tree and the main window are redrawn after the lock is
// released. Missing media are looked at one id at a time (never across
// their progress window's message loop); the ids that found the library
// busy stay at the queue's head.
//
// UI thread only; the per-file look of a batch runs on the worker's thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/files/pending_path_set.h"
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
  // The host's one-shot timer fired: the pending set goes to the scan
  // worker, or waits another delay while a scan, an import or an add batch
  // runs.
  void OnTimer();
  // A scan or an import ended (WM_SCAN_FINISHED): a waiting set goes in
  // after the delay.
  void OnScanFinished();

  // The additions waiting for the timer, in the order they came.
  std::vector<std::string> GetPending() const { return m_pending.Paths(); }
  // How many batches of additions went into the library (counted at their
  // WM_SCAN_FINISHED).
  int GetBatchCount() const { return m_batches; }
  // Whether a batch was handed to the scan worker and has not ended.
  bool IsImporting() const;
  // How many removals, renames and missing lists wait for the library
  // (kept back while it was busy).
  std::size_t GetKeptBackCount() const { return m_kept.size(); }

 private:
  // A removal, a rename or a list of missing media not applied yet.
  struct Change {
    WPARAM kind = 0;  // MEDIA_FOLDER_REMOVED, _RENAMED or _MISSING
    std::string path;
    std::string newPath;
    std::vector<std::int32_t> ids;
  };
  // What applying a change asks of the window once the lock is released.
  struct Redraw {
    bool tree = false;      // the host's media tree
    bool manager = false;   // the manager's tree and main window
    std::string addition;   // a path that joins the pending set
  };

  void OnAdded(const std::string& path);
  // Applies the change now when nothing is kept back, else (or when the
  // library is busy) keeps it at the end of the queue.
  void Submit(Change change);
  // Applies the kept-back changes from the head until the queue is empty or
  // a change finds the library busy; the timer looks again then.
  void ApplyKept();
  // Applies one change; false when the library was busy and nothing of it
  // was done (a missing list keeps only its ids not done).
  bool Apply(Change& change);
  void RemoveLocked(const std::string& path, Redraw& redraw);
  void RenameLocked(const std::string& oldPath, const std::string& newPath, Redraw& redraw);
  void AddPending(const std::string& path);
  bool IsBusy() const;
  void ImportPending();
  // Forgets a batch that ended without adding a file (no scan messages).
  void ForgetQuietBatch();
  // The ids of the library's media strictly below the folder.
  std::vector<std::int32_t> MediaBelow(const std::string& folder) const;

  IFileImportHost& m_host;
  std::function<bool()> m_scanActive;
  CPendingPathSet m_pending;
  // The batch on the worker: set once its first file goes to the library,
  // when its scan messages (and WM_SCAN_FINISHED) are sure to follow.
  std::shared_ptr<std::atomic<bool>> m_batch;
  int m_batches = 0;
  // The kept-back changes, oldest first.
  std::deque<Change> m_kept;
  // Set while ApplyKept runs (a progress window or a redraw may handle
  // messages meanwhile: what comes then joins the queue).
  bool m_applying = false;
};
