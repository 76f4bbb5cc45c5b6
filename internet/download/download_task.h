#pragma once
// One download of one remote file into one target file. The base holds
// what both protocols share: identity and state, the start thread, the pump
// thread that turns segment messages into window notices, the segment
// threads, the stop, the join of the part files and the notice contract.
//
// States: 0 new, 1 target already complete, 2 started, 3 receiving, 4 done,
// 5 stopped, 6 failed. Start acts in states 0, 5 and 6 and returns at once;
// the protocol's work runs on a start thread of the task.
//
// Threads: the start thread, one pump thread per start and the segment
// threads all end before the task is destroyed (its destructor stops and
// joins them). Every wait of these threads also watches the task's cancel
// descriptor, which Stop signals, so a stop ends connects and receives at
// once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internet/download/download_notify.h"
#include "internet/download/thread_queue.h"

enum DownloadState : int {
  kStateNew = 0,
  kStateComplete = 1,
  kStateStarted = 2,
  kStateReceiving = 3,
  kStateDone = 4,
  kStateStopped = 5,
  kStateFailed = 6,
};

// Thread message codes beside the final notice codes: a segment rewinds
// the running count when it starts a segment over.
inline constexpr int kThreadRewind = 1000;

inline constexpr int kMaxSegments = 10;

// What a segment thread gets.
struct SegmentJob {
  int index = 1;  // 1-based
  std::string partFile;
  std::string path;
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::shared_ptr<CDownloadThreadQueue> pump;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  int count = 1;  // segments of this start
};

class CDownloadTask {
 public:
  CDownloadTask();
  virtual ~CDownloadTask();
  CDownloadTask(const CDownloadTask&) = delete;
  CDownloadTask& operator=(const CDownloadTask&) = delete;

  // 0 accepted, 26 an empty URL.
  virtual int SetUrl(const std::string& url, const std::string& target, int flags) = 0;
  // Acts in states 0, 5 and 6 (state 2 at once, the rest on the start
  // thread); returns 0.
  virtual int Start();
  int Reserved() { return 0; }
  // Always 1. Ends the task's waits, joins its segment threads; a second
  // call returns at once.
  virtual int Stop();
  // Builds the target from the part files: true when built.
  virtual bool JoinSegments();
  // Called by a segment thread after its last byte is written.
  void OnSegmentDone(CDownloadThreadQueue& pump);

  // Stores the window when `enable` and the window exists; else clears it.
  void SetNotifyTarget(HWND window, UINT message, BOOL enable);
  void SetPoster(IDownloadPoster* poster) { m_poster = poster ? poster : &GetWindowPoster(); }

  std::int32_t GetId() const { return m_id; }
  void SetId(std::int32_t id) { m_id = id; }
  int GetState() const { return m_state.load(); }
  bool IsBusy() const { return m_busy.load(); }
  bool IsStopped() const { return m_stop.load(); }
  void SetDownloadFolder(const std::string& folder) { m_folder = folder; }
  const std::string& GetDownloadFolder() const { return m_folder; }
  const std::string& GetUrl() const { return m_url; }
  const std::string& GetTargetPath() const { return m_target; }
  std::uint64_t GetTotalLength() const { return m_total.load(); }
  std::uint64_t GetDownloaded() const { return m_downloaded.load(); }
  // 1 to 10 (kept within those bounds).
  void SetSegmentCount(int count);
  int GetSegmentCount() const { return m_segmentCount; }
  void SetTimeouts(int connectMs, int receiveMs, int sendMs);
  // "%s_%d.dat" of the part-file base and the 1-based index.
  std::string PartFileName(int index) const;
  // Why the last start failed, in words ("the server answered 404",
  // "No space left on device"); empty when it did not fail or no more is
  // known. Set before the final notice is posted.
  std::string GetFailureReason() const;

 protected:
  // The protocol's work on the start thread (state 2 is set already).
  virtual void RunStart() = 0;
  // The worker of one segment.
  virtual void RunSegment(SegmentJob job) = 0;
  // Called after a successful join with the finished target.
  virtual void AfterJoin(const std::string& /*target*/) {}

  // Stops and joins every thread of the task; derived destructors call it
  // first, while their members still live.
  void Shutdown();
  void Notify(int code, LPARAM lParam = 0);
  void SetState(int state) { m_state = state; }
  // A start that ends on the start thread: the state, the busy flag
  // cleared, then the final notice.
  void EndStart(int state, int code);
  // The common tail of a start: notice 1 with the length (and notice 0
  // with the file name when `withFileName`), then the pump and the segment
  // threads. Segments lie back to back: segment i + 1 starts where segment
  // i ends. False (nothing started) when the task was stopped meanwhile.
  bool LaunchSegments(bool withFileName, const SegmentJob& prototype);
  // Waits `ms` or until the task is stopped: false when stopped.
  bool WaitUnlessStopped(int ms) const;
  // The first reason given in a start is the one kept.
  void SetFailureReason(const std::string& reason);
  // A reason from errno's value.
  void SetFailureFromErrno(const std::string& what, int error);
  // Whether a stopped task keeps its part files for a later start.
  virtual bool KeepsPartsWhenStopped() const { return false; }
  int CancelFd() const { return m_cancelFd; }
  const std::atomic<bool>& StopFlag() const { return m_stop; }

  std::atomic<std::int32_t> m_id{0};
  std::string m_folder;
  std::string m_url;
  std::string m_target;
  std::string m_partBase;
  // The empty file a start created to hold the target's name; removed when
  // the start fails or stops, so no empty file is left behind.
  std::string m_claimedTarget;
  bool m_autoTarget = false;  // the target is named from the address and claimed by a start
  std::string m_fileName;  // notice 0 points at it
  std::string m_host;
  std::uint16_t m_port = 0;
  std::atomic<std::uint64_t> m_total{0};
  int m_segmentCount = 1;
  int m_activeSegments = 1;  // the segment count of the current start (the join's)
  int m_connectTimeoutMs = 10000;
  int m_receiveTimeoutMs = 40000;
  int m_sendTimeoutMs = 40000;

 private:
  void PumpThread(std::shared_ptr<CDownloadThreadQueue> queue, std::uint64_t total);
  void JoinStartAndPump();
  // After a start's end: a failed or stopped start leaves no part file (a
  // task that resumes keeps them when stopped) and no claimed empty target.
  void CleanUpAfter(int state);

  mutable std::mutex m_reasonMutex;
  std::string m_reason;

  std::atomic<int> m_state{kStateNew};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_busy{false};
  std::atomic<std::uint64_t> m_downloaded{0};
  int m_cancelFd = -1;

  std::atomic<HWND> m_window{nullptr};
  std::atomic<UINT> m_message{0};
  IDownloadPoster* m_poster;

  std::mutex m_lock;          // serialises OnSegmentDone
  std::mutex m_threadsMutex;  // the thread table and the stop flag's setting
  std::thread m_startThread;
  std::thread m_pumpThread;
  std::shared_ptr<CDownloadThreadQueue> m_pumpQueue;
  std::vector<std::thread> m_segments;
  int m_finished = 0;
  bool m_shutDown = false;
};
