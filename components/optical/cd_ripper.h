#pragma once
// CCdRipper: rips one audio track at a time on a worker thread. The worker
// opens the drive (a device node or a disc image) on its own, reads the
// track through libcdio-paranoia with full checking and no skipping, and
// hands the samples to the writer of the file's extension
// (audio_file_writer.h). Its state: kRipBusy while it runs, then kRipDone,
// kRipFailed (the drive, a sector or the file failed) or kRipAborted.
//
// A rip that shows no new sector for the stall limit (60 s) is given up:
// its status turns to kRipFailed at once, so that a caller polling the
// status always sees an end, and the worker stops at its next sector.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "components/media/audio_file_writer.h"
#include "platform/win/types.h"

class CCdRipper {
 public:
  struct Job {
    std::string source;  // the device node or the image file
    bool image = false;
    int track = 0;
    std::string path;  // the file to write
    RippedAudioTags tags;
  };
  // Called by the worker before it reads each sector (tests hold a rip
  // there).
  using SectorHook = std::function<void(std::int64_t sector)>;

  CCdRipper();
  ~CCdRipper();
  CCdRipper(const CCdRipper&) = delete;
  CCdRipper& operator=(const CCdRipper&) = delete;

  // Starts the job; kEngineBusy while one runs,
  // E_INVALIDARG for a path without a writer.
  HRESULT Start(Job job);
  void Status(int* state, std::int64_t* done, std::int64_t* total);
  void Abort();

  void SetStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }
  void SetSectorHook(SectorHook hook) { m_hook = std::move(hook); }

  struct Shared;

 private:
  // Ends a finished worker; waits at most `waitMs` for one that still runs
  // and leaves it to end on its own after that.
  void Reap(int waitMs);

  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
  std::chrono::milliseconds m_stallLimit{60000};
  SectorHook m_hook;
};
