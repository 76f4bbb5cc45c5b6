/*
 * Copies one audio track, sector by sector, into an audio file on a worker thread. Start sets up a
 * Shared state and launches the worker, which runs RunRip and records how it ended; Status, Abort
 * and Reap reach the worker through that state alone. The ripper and the worker each hold a
 * reference to it, so a worker stuck in a read can be detached and still has valid memory when it
 * wakes. Stalls are noticed only when Status is called, so a caller has to keep polling.
 */
#include "components/optical/cd_ripper.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "components/optical/burn_engine.h"

// The lock guards running, state, done, total and progressAt. The two flags are atomic because the
// worker tests them between sectors without taking the lock.
struct CCdRipper::Shared {
  std::mutex lock;
  std::condition_variable ended;
  bool running = false;
  int state = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::chrono::steady_clock::time_point progressAt;
  std::atomic<bool> abort{false};
  std::atomic<bool> stalled{false};
};

namespace {

// libcdio-paranoia's progress callback carries no context: the worker's
// own read faults are kept per thread.
thread_local bool t_ripReadFault = false;

// Runs inside the paranoia read, on the worker's thread; RunRip looks at the flag after each read
// and fails the rip, even if samples came back.
void RipParanoiaCallback(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP) t_ripReadFault = true;
}

bool RipEndsWithCue(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".cue";
}

CdIo_t* OpenRipSource(const CCdRipper::Job& job) {
  if (job.image) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(job.source, error)) return nullptr;
    return RipEndsWithCue(job.source) ? cdio_open_cue(job.source.c_str())
                                      : cdio_open(job.source.c_str(), DRIVER_UNKNOWN);
  }
  return cdio_open(job.source.c_str(), DRIVER_DEVICE);
}

// Reads the track into the writer; the end state.
int RunRip(const CCdRipper::Job& job, IAudioFileWriter& writer, CCdRipper::Shared& shared,
           const CCdRipper::SectorHook& hook) {
  CdIo_t* disc = OpenRipSource(job);
  if (disc == nullptr) return kRipFailed;
  // Frees in reverse order of creation on every return path. The drive is closed without freeing
  // its CdIo handle, since cdio_destroy frees that right after.
  struct Closer {
    CdIo_t* disc;
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    ~Closer() {
      if (paranoia != nullptr) cdio_paranoia_free(paranoia);
      if (drive != nullptr) cdio_cddap_close_no_free_cdio(drive);
      cdio_destroy(disc);
    }
  } closer{disc};
  const auto track = static_cast<track_t>(job.track);
  if (cdio_get_track_format(disc, track) != TRACK_FORMAT_AUDIO) return kRipFailed;
  closer.drive = cdio_cddap_identify_cdio(disc, CDDA_MESSAGE_FORGETIT, nullptr);
  if (closer.drive == nullptr || cdio_cddap_open(closer.drive) != 0) return kRipFailed;
  const lsn_t first = cdio_cddap_track_firstsector(closer.drive, track);
  const lsn_t last = cdio_cddap_track_lastsector(closer.drive, track);
  if (first < 0 || last < first) return kRipFailed;
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    // Both ends count: sectors 150 to 449 make 449 - 150 + 1 = 300. The stall clock restarts here,
    // so time spent opening the disc is not held against the first sector.
    shared.total = last - first + 1;
    shared.progressAt = std::chrono::steady_clock::now();
  }
  closer.paranoia = cdio_paranoia_init(closer.drive);
  if (closer.paranoia == nullptr) return kRipFailed;
  cdio_paranoia_modeset(closer.paranoia, PARANOIA_MODE_FULL);
  cdio_paranoia_seek(closer.paranoia, first, SEEK_SET);
  t_ripReadFault = false;
  for (lsn_t at = first; at <= last; ++at) {
    if (hook) hook(at);
    // Status sets both flags when it gives up, so stalled is tested first: such a rip ends as
    // failed, not as aborted.
    if (shared.stalled.load()) return kRipFailed;
    if (shared.abort.load()) return kRipAborted;
    const std::int16_t* samples = cdio_paranoia_read_limited(closer.paranoia, RipParanoiaCallback, 20);
    if (samples == nullptr || t_ripReadFault) return kRipFailed;
    // A raw sector is 2352 bytes and a 16-bit stereo frame 4, so each call passes 588 frames.
    if (!writer.Write(samples, CDIO_CD_FRAMESIZE_RAW / 4)) return kRipFailed;
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.done = at - first + 1;
    shared.progressAt = std::chrono::steady_clock::now();
  }
  return writer.Finish() ? kRipDone : kRipFailed;
}

}  // namespace

CCdRipper::CCdRipper() : m_shared(std::make_shared<Shared>()) {}

CCdRipper::~CCdRipper() {
  Abort();
  Reap(5000);
}

// With waitMs 0 this only checks whether the worker has ended. Either way m_thread is no longer
// joinable afterwards, which assigning or destroying a std::thread requires.
void CCdRipper::Reap(int waitMs) {
  if (!m_thread.joinable()) return;
  std::unique_lock<std::mutex> hold(m_shared->lock);
  const bool ended = m_shared->ended.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return !m_shared->running; });
  hold.unlock();
  if (ended) {
    m_thread.join();
  } else {
    // A read that does not come back: the worker keeps its own state.
    m_thread.detach();
  }
}

// A path without a writer is refused before the state is reset, so Status goes on reporting the
// previous rip.
HRESULT CCdRipper::Start(Job job) {
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    if (m_shared->running) {
      if (!m_shared->stalled.load()) return kEngineBusy;
    }
  }
  Reap(0);
  auto writer = MakeAudioFileWriter(job.path);
  if (writer == nullptr) return E_INVALIDARG;
  // A worker left behind by a stalled read keeps the old state; this rip
  // gets a state of its own.
  if (m_thread.joinable() || m_shared->stalled.load()) m_shared = std::make_shared<Shared>();
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->running = true;
    m_shared->state = kRipBusy;
    m_shared->done = 0;
    m_shared->total = 0;
    m_shared->progressAt = std::chrono::steady_clock::now();
    m_shared->abort = false;
    m_shared->stalled = false;
  }
  // The worker owns its job, writer and a copy of the hook; a hook set later applies from the next
  // Start.
  m_thread = std::thread([shared = m_shared, job = std::move(job), writer = std::move(writer), hook = m_hook]() mutable {
    int state = kRipFailed;
    if (writer->Open(job.path, job.tags)) state = RunRip(job, *writer, *shared, hook);
    if (state != kRipDone) {
      writer.reset();
      std::error_code error;
      std::filesystem::remove(job.path, error);
    }
    std::lock_guard<std::mutex> hold(shared->lock);
    // After a stall the kRipFailed that Status has already reported stands, whatever the worker
    // returns.
    if (!shared->stalled.load()) shared->state = state;
    shared->running = false;
    shared->ended.notify_all();
  });
  return S_OK;
}

// With the default limit, a rip whose last sector came at 10 s is given up by the first poll at or
// after 70 s. Null pointers are skipped.
void CCdRipper::Status(int* state, std::int64_t* done, std::int64_t* total) {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  if (m_shared->running && !m_shared->stalled.load() &&
      std::chrono::steady_clock::now() - m_shared->progressAt >= m_stallLimit) {
    m_shared->stalled = true;
    m_shared->abort = true;
    m_shared->state = kRipFailed;
  }
  if (state != nullptr) *state = m_shared->state;
  if (done != nullptr) *done = m_shared->done;
  if (total != nullptr) *total = m_shared->total;
}

// Does not wait: the state stays kRipBusy until the worker reaches its next check.
void CCdRipper::Abort() { m_shared->abort = true; }
