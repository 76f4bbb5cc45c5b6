#pragma once
// CBackupDiscWriter: the backup target of the Export dialog for a disc in a
// recorder or a disc image file. It drives the burning engine
// (CLSID_Tallyra) directly: lists the recorders, checks the disc, describes
// it (label, the four media folders, the files), quick-erases a rewritable
// disc that holds data, writes and finalises the disc and ejects it, or
// writes the prepared contents into an image file instead.
//
// The long operations run inside the engine. A worker thread of the writer
// polls the engine's status (every second for a disc, every 100 ms for an
// image), feeds the progress window and posts WM_EXPORT_BURN_DONE to the
// owner window exactly once, lParam 0 failed, 1 complete, 2 cancelled.
//
// Threads: every operation runs on the UI thread; while the worker runs
// only the worker calls the engine. The worker's waits are interruptible:
// destroying the writer (or Stop) raises its stop flag, the worker aborts
// the engine's operation and ends, and the owner waits for it with a bound.
// A worker that outlives the bound touches nothing of the writer's any
// more: what it shares lives in a reference-counted state, and the progress
// window is dropped from that state before the writer goes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "export/backup/backup_target.h"
#include "platform/win/types.h"

class CProgressWindow;
class ITallyra;

// One recorder offered by the Export dialog's drive list.
struct BackupDriveRecord {
  char letter = 0;
  std::string vendor;
  std::string model;
};

// Results posted with WM_EXPORT_BURN_DONE.
inline constexpr LPARAM kBackupBurnFailed = 0;
inline constexpr LPARAM kBackupBurnComplete = 1;
inline constexpr LPARAM kBackupBurnCancelled = 2;

// Captions the writer shows in the progress window.
inline constexpr UINT IDS_BACKUP_BURNING = 13182;
inline constexpr UINT IDS_BACKUP_ERASING = 13183;
inline constexpr UINT IDS_BACKUP_WRITE_IMAGE = 13192;

// The writer's timings; tests shorten them.
struct BackupWriterTimings {
  std::chrono::milliseconds discPoll{1000};
  std::chrono::milliseconds imagePoll{100};
  // From the engine's end of a write to the eject (disc) or the report (image).
  std::chrono::milliseconds settle{3000};
  // A run whose engine status stays the same this long is aborted as failed.
  std::chrono::milliseconds stall{std::chrono::minutes(5)};
};

class CBackupDiscWriter final : public CBackupTarget {
 public:
  CBackupDiscWriter();
  // Stops a running worker (engine abort, bounded join) and releases the engine.
  ~CBackupDiscWriter() override;
  CBackupDiscWriter(const CBackupDiscWriter&) = delete;
  CBackupDiscWriter& operator=(const CBackupDiscWriter&) = delete;

  // Creates the engine, initialises it and lists up to 24 recorders; the
  // owner window receives WM_EXPORT_BURN_DONE. True at once when done before.
  bool Init(HWND owner);
  // The recorders that write rewritable or DVD+R media (record 0, the image
  // recorder, left out); false when the engine lists no recorder besides it.
  bool ListRecorders(std::vector<BackupDriveRecord>* drives) const;

  // "E:" selects the recorder of drive letter E.
  void SetTarget(const std::string& target) override;
  // Selects the engine's image recorder (record 0).
  void SelectImageRecorder();
  bool OpenRecorder();
  // Whether the disc in the selected recorder can be erased and is blank.
  bool GetDiscState(bool* erasable, bool* blank);
  // Starts the disc's description with its volume label (ISO 9660 with
  // Joliet); a refusal ends the engine's job.
  bool SetDiscParams(const std::string& volumeLabel);
  // The folders Picture, Video, Music and Document below the root.
  bool CreateMediaFolders();
  // Adds the file to the folder of its library media kind (0 picture,
  // 1 video, 2 music, 4 document; other kinds: the root) under `name`, or
  // under its own file name when `name` is null; a name already given in
  // that folder (compared without case) becomes name_1, name_2, ... as in a
  // folder backup. A missing source is skipped: true, nothing added.
  bool AddFile(const std::string& source, const char* name, int kind) override;

  // Writes the described disc: a blank disc at once, any other disc after
  // a quick erase. The worker reports the end. False when the disc cannot
  // be read, the recorder opened, the erase or the write started.
  bool StartDiscWrite(CProgressWindow* progress);
  // Writes the described contents into an image file: `formatFlag` 0 an
  // ISO image, 1 the engine's CD image. True; when the engine does not
  // start the write, no worker runs and the run's end is posted at once as
  // failed (the engine's status would tell of an older operation).
  bool StartImageWrite(CProgressWindow* progress, int formatFlag, const std::string& imagePath,
                       std::int32_t* value);

  // The engine's reason for the last run's failure (the file or place to
  // blame), empty when it gave none.
  std::string GetFailureReason() const;
  // Whether a worker is running.
  bool IsWorking() const;
  // Raises the worker's stop flag (the worker aborts the engine) and waits
  // at most `bound` for it; true when no worker is left.
  bool Stop(std::chrono::milliseconds bound);

  void SetTimings(const BackupWriterTimings& timings) { m_timings = timings; }
  // The drive letter in use (0 for the image recorder).
  int GetDriveLetter() const { return m_driveLetter; }
  // 1 writing, 10 erasing.
  int GetPhase() const;

  // Disc runs' and image runs' last percentages (process-wide).
  static unsigned LastDiscPercent();
  static unsigned LastImagePercent();

  struct Shared;

 private:
  enum class Kind { kDisc, kImage };
  bool StartWorker(Kind kind, CProgressWindow* progress);
  void JoinWorker(std::chrono::milliseconds bound);
  // `fileName`, or the first free "%s_%d" + extension, in the disc folder.
  std::string UniqueDiscName(const std::string& folder, const std::string& fileName);

  HWND m_owner = nullptr;
  std::shared_ptr<Shared> m_shared;  // the engine, the phase and what the worker uses
  std::thread m_worker;
  std::set<std::string> m_discNames;    // "folder\\name" given so far, lowered
  std::vector<std::uint8_t> m_records;  // the engine's recorder records, 88 bytes each
  int m_recorderCount = 0;
  bool m_initialised = false;
  int m_driveLetter = 0;
  BackupWriterTimings m_timings;
};
