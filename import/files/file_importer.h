#pragma once
// CFileImporter: the import of chosen, dropped and command-line files into
// the library, and the main frame's handlers of the three scan messages,
// which serve the scan worker and the import alike. The main frame owns
// one and forwards to it.
//
// ImportDroppedFiles, in order:
//   1. the media pane's selection is cleared;
//   2. a running scan is stopped (a paused one stays paused and is never
//      restarted) and folder watching is stopped;
//   3. WM_SCAN_STARTED (0, 0) is sent to the main window;
//   4. one add batch is opened (batch flag 1);
//   5. a progress window over the main window ("Importing", 0 of 100)
//      that the user can cancel;
//   6. every path is added (an existing record of the path is looked up
//      first; no minimum sizes); failures are listed; the loop ends when
//      the user cancels, keeping what was added;
//   7. 100 of 100, WM_SCAN_FINISHED (-1, 0) is sent, the progress window
//      goes;
//   8. one message box lists the first 20 failed paths (see
//      BuildImportFailureText), the dialog's files of no kind the library
//      takes after them;
//   9. the tree node of the first media added goes to SelectTreeMedia, and
//      folder watching starts, also when it was off.
//
// The scan messages:
//   WM_SCAN_STARTED   the frame is painted now; with wParam 0 the library's
//                     media count becomes the scan's start count; the scan
//                     progress panel shows.
//   WM_SCAN_PROGRESS  0: the add batch is closed; with the worker paused
//                     the library is written when it holds more than 511
//                     media beyond the start count (which then restarts)
//                     and the tree is rebuilt; the worker's earlier pause
//                     state comes back. 1: the folder and count go to the
//                     panel; the block is freed.
//   WM_SCAN_FINISHED  under a wait cursor: the batch is closed, the import
//                     time value reset (the next batch stamps a new date
//                     and time), the library written, the panel ended and
//                     the tree rebuilt.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CProgressWindow;
class IFileImportHost;

// Texts of the import.
inline constexpr UINT IDS_IMPORTING = 12122;
inline constexpr UINT IDS_IMPORT_FAILED_FILES = 12123;
inline constexpr UINT IDS_IMPORT_MOVIE_NOT_READ = 12124;
inline constexpr UINT IDS_IMPORT_NEEDS_DIRECTX = 12125;
inline constexpr UINT IDS_IMPORT_NOTHING_FOUND = 12126;

// How many failed paths the failure box lists.
inline constexpr std::size_t kImportFailuresListed = 20;
// Media added beyond the scan's start count before the library is written
// during a scan.
inline constexpr int kScanFlushThreshold = 511;

// The existing files of a dropped list, in order; folders and items that
// do not exist are left out.
std::vector<std::string> CollectDroppedFiles(const std::vector<std::string>& items);

// The failure box's text over the first 20 failed paths: the movie notice
// (12124) when one of them ends in .mov or .qt, the DirectX notice (12125)
// when one ends in .wmv or .asf and DirectX 9 is missing, then "The
// following files cannot be opened:", two line breaks and the paths, each
// followed by a line break. Empty for no failure.
std::string BuildImportFailureText(const std::vector<std::string>& failed, bool directX9Available);

class CFileImporter {
 public:
  // The host must outlive the importer.
  explicit CFileImporter(IFileImportHost& host);
  ~CFileImporter();
  CFileImporter(const CFileImporter&) = delete;
  CFileImporter& operator=(const CFileImporter&) = delete;

  // Imports every path (see above); nothing without a library.
  void ImportDroppedFiles(const std::vector<std::string>& paths);
  // ImportDroppedFiles when the list holds a path.
  void ImportFileList(const std::vector<std::string>* paths);
  // What the import dialog chose: its files imported as dropped ones. The
  // files found in chosen folders that are of no kind the library takes
  // (`leftOut`) are named in the failure box with the files that failed;
  // chosen folders (`folders`) that gave nothing at all are said in a box
  // of their own (12126).
  void ImportChosenFiles(const std::vector<std::string>& paths, const std::vector<std::string>& leftOut,
                         int folders);

  // Handlers of WM_SCAN_STARTED, WM_SCAN_PROGRESS and WM_SCAN_FINISHED; 0.
  // OnScanProgress takes over (and frees) the block it is given.
  LRESULT OnScanStarted(WPARAM wParam, LPARAM lParam);
  LRESULT OnScanProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnScanFinished(WPARAM wParam, LPARAM lParam);

  // The library's media count when the scan started (or when it was last
  // written during the scan); -1 when no scan runs.
  std::int32_t GetScanStartCount() const { return m_scanStartCount; }
  // Between WM_SCAN_STARTED and WM_SCAN_FINISHED.
  bool IsScanActive() const { return m_scanActive; }

  // Makes the import's progress window (tests watch or cancel it); the
  // default makes a CProgressWindow over the owner.
  using ProgressFactory = std::function<std::unique_ptr<CProgressWindow>(HWND owner)>;
  void SetProgressFactory(ProgressFactory factory) { m_progressFactory = std::move(factory); }

 private:
  void RepaintMainWindow() const;
  // ImportDroppedFiles, with files that were not tried named after the
  // failed ones.
  void ImportPaths(const std::vector<std::string>& paths, const std::vector<std::string>& notTried);

  IFileImportHost& m_host;
  std::int32_t m_scanStartCount = -1;
  bool m_scanActive = false;
  ProgressFactory m_progressFactory;
};
