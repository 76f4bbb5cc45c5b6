/*
 * Runs an audio copy job that ends in a folder or on discs. After Init and the setters, Start
 * fills m_plan with tracks, splits and discs, has the part files written, and then calls
 * CopyToFolder or starts BurnWorker on the worker thread. Caller and worker meet in m_events,
 * which carries a run signal for pausing and changing discs and a stop signal. Both sides use
 * m_plan, so the destructor and Close end a running worker before they change it. m_partsWritten
 * tells a later Start that the plan and its files can be used again.
 */
#include "libs/cdaudio/cd_copy_job.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <chrono>
#include <limits>
#include <thread>

#include "libs/cdaudio/job_cleanup.h"
#include "libs/cdaudio/part_files.h"
#include "libs/cdaudio/track_list.h"
#include "platform/com/activation.h"

namespace {

constexpr ULONG kCdBitrate = 1411200;  // 44.1 kHz, 16 bits, two channels
constexpr ULONG kWmaDefaultBitrate = 96000;
constexpr double kNoSplitTime = 9223372036854775808.0;  // 2^63 seconds: no limit
constexpr double kShortestSplitTime = 22.0;
constexpr ULONG kMp3Bitrates[] = {128000, 160000, 192000, 224000, 256000, 320000};
// The audio system profiles the job offers, by number: the bitrate of each
// profile's audio stream (see README).
constexpr ULONG kWmaSystemProfileBitrates[] = {32000, 48000, 64000, 96000, 128000, 160000, 192000};

// Copies entry `index` of `list` into `out`: E_INVALIDARG, nothing copied,
// for an index outside the list.
template <class T>
HRESULT CopyEntry(const std::vector<T>& list, int index, T* out) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return E_INVALIDARG;
  // A null `out` is allowed and turns the call into a test of the index. The raw byte copy
  // requires T to be trivially copyable.
  if (out) std::memcpy(out, &list[static_cast<std::size_t>(index)], sizeof(T));
  return S_OK;
}

// Lends the vector's own storage instead of a copy. The caller must not free it, and the pointer
// goes stale once the list changes, for example through SetSourceByTimePieces or a Start that
// plans anew.
template <class T>
void GiveList(std::vector<T>& list, T** out, int* count) {
  if (out) *out = list.empty() ? nullptr : list.data();
  if (count) *count = static_cast<int>(list.size());
}

}  // namespace

CCDCopyJob::CCDCopyJob() = default;

CCDCopyJob::~CCDCopyJob() {
  // The worker reads the lists and settings: it ends before they go.
  m_events.SetStop();
  // BurnWorker does not look at the thread's own stop flag but waits on m_events, so the stop
  // signal has to be set before this join. The engine is released last because the worker calls it
  // until it ends.
  m_worker.StopAndJoin();
  m_plan.tracks.clear();
  m_plan.discs.clear();
  m_plan.splits.clear();
  m_engine.Release();
}

// No output bit at all means an audio CD. Two bits together match no case and give Other, which is
// why SetOption clears the whole mask before it sets one.
AudioCopyOutput CCDCopyJob::Output() const {
  switch (m_options & kAudioCopyOutputMask) {
    case 0:
    case OPTION_AUDIOCD: return AudioCopyOutput::AudioCd;
    case OPTION_WAV: return AudioCopyOutput::Wav;
    case OPTION_MP3: return AudioCopyOutput::Mp3;
    case OPTION_WMA: return AudioCopyOutput::Wma;
    default: return AudioCopyOutput::Other;
  }
}

// Stores a path with a closing slash, so "/music" becomes "/music/". A null or empty path is
// refused and the earlier value stays.
HRESULT CCDCopyJob::StorePath(BSTR path, CComBSTR& into) {
  if (!path || SysStringLen(path) == 0) return E_FAIL;
  std::u16string text(path, SysStringLen(path));
  if (text.back() != u'/') text.push_back(u'/');
  into = CComBSTR(std::u16string_view(text));
  return S_OK;
}

PlanSettings CCDCopyJob::Settings() const {
  PlanSettings settings;
  settings.output = Output();
  settings.splitTime = m_splitTime;
  // A size never set is no limit.
  settings.splitSize = m_splitSize > 0 ? m_splitSize : std::numeric_limits<LONGLONG>::max();
  // CD audio and WAV have a fixed rate, so m_bitrate counts only for the compressed outputs.
  const bool pcm = settings.output == AudioCopyOutput::AudioCd || settings.output == AudioCopyOutput::Wav;
  settings.bitrate = pcm ? kCdBitrate : m_bitrate;
  settings.volumeName = m_volumeName.ToUtf8();
  settings.piecesGiven = m_piecesGiven;
  settings.options = m_options;
  settings.sourcePath = m_sourcePath.ToUtf8();
  return settings;
}

HRESULT CCDCopyJob::Start() {
  if (m_worker.Held() && !m_worker.Finished()) {
    // A worker waiting for the next disc, or paused, goes on; one that is
    // writing is left as it is.
    return m_events.Release() ? S_OK : S_FALSE;
  }
  // A worker that has finished is still held, and is joined here before a new one can take its
  // place.
  m_worker.StopAndJoin();
  // Whether a drive letter names a recorder is the burn engine's to say.
  const std::string target = m_targetPath.ToUtf8();
  // Checked before planning, so a drive target without an engine fails before any part file is
  // written.
  if (target.size() >= 2 && target[1] == ':' && !m_engine) return E_FAIL;
  if (!m_partsWritten) {
    HRESULT result = Parse();
    if (FAILED(result)) return result;
    result = ProduceParts(m_plan, Settings());
    if (FAILED(result)) return result;
    // Set only after both steps succeeded. If either fails, the next Start plans again.
    m_partsWritten = true;
  }
  // Else a job that failed with OPTION_CANRETRY, or was stopped, runs its
  // plan again: planned anew, the folder would also offer the pieces
  // written beside their unsplit files.
  const char letter = TargetRecorderLetter();
  if (letter == 0) return CopyToFolder();
  if (!m_engine) return E_FAIL;
  m_events.Rearm();
  // The thread uses `this`, so the job must outlive it, which the join in the destructor ensures.
  // The letter is captured by value because the target path may change meanwhile.
  m_worker.Start([this, letter](const std::atomic<bool>&) { BurnWorker(letter); });
  return S_OK;
}

// Only signals and returns at once. WaitForComplete or Close waits for the worker to end.
HRESULT CCDCopyJob::Stop() {
  if (m_initialised) m_events.SetStop();
  return S_OK;
}

// Holds the worker at its next check of the events, which can be a poll step later. Nothing is
// sent to the engine here. Start releases the worker again.
HRESULT CCDCopyJob::Pause() {
  if (m_initialised) m_events.ResetRun();
  return S_OK;
}

HRESULT CCDCopyJob::SetSourcePath(BSTR path) {
  const HRESULT hr = StorePath(path, m_sourcePath);
  // A new source makes given pieces and written parts out of date, so the next Start scans the
  // folder. A refused path leaves both flags alone.
  if (SUCCEEDED(hr)) {
    m_piecesGiven = false;
    m_partsWritten = false;
  }
  return hr;
}

HRESULT CCDCopyJob::SetNotifyWindow(HWND window) {
  m_notifyWindow = window;
  return S_OK;
}

HRESULT CCDCopyJob::SetTargetPath(BSTR path) { return StorePath(path, m_targetPath); }

// Zero or less lifts the limit. Otherwise 22.0 is the smallest value taken: 21.9 returns E_FAIL
// and the earlier limit stays.
HRESULT CCDCopyJob::SetSplitTime(double seconds) {
  if (seconds <= 0) {
    m_splitTime = kNoSplitTime;
    return S_OK;
  }
  if (seconds < kShortestSplitTime) return E_FAIL;
  m_splitTime = seconds;
  return S_OK;
}

HRESULT CCDCopyJob::Close() {
  if (m_worker.Held() && !m_worker.Finished()) {
    // The worker reads the lists Close changes: it ends first.
    m_events.SetStop();
    m_worker.StopAndJoin();
  }
  CleanUp();
  return S_OK;
}

// BurnWorker calls this on its own thread too, after success and after a failure without
// OPTION_CANRETRY. Clearing the flag makes the next Start plan and write the parts again.
void CCDCopyJob::CleanUp() {
  CleanUpJob(m_plan, Settings());
  m_partsWritten = false;
}

HRESULT CCDCopyJob::Parse() {
  const PlanSettings settings = Settings();
  // Given pieces are already in m_plan.tracks and must not be thrown away. Otherwise the plan
  // starts empty, and nOrgIndex records each track's place in the scanned list before PlanSplits
  // runs.
  if (!m_piecesGiven) {
    m_plan = AudioCopyPlan{};
    const HRESULT scanned = ScanSourceFolder(settings, m_plan.tracks);
    if (FAILED(scanned)) return scanned;
    for (std::size_t i = 0; i < m_plan.tracks.size(); ++i) m_plan.tracks[i].nOrgIndex = static_cast<std::uint32_t>(i);
  }
  const HRESULT planned = PlanSplits(m_plan, settings);
  if (FAILED(planned)) return planned;
  BuildDiscList(m_plan, settings);
  return S_OK;
}

HRESULT CCDCopyJob::Init() {
  if (!m_engine) {
    const HRESULT hr = CobindCoCreateInstance(CLSID_Tallyra, nullptr, CLSCTX_INPROC_SERVER, IID_OF<ITallyra>(),
                                              reinterpret_cast<void**>(&m_engine.p));
    if (FAILED(hr)) return hr;
    const HRESULT init = m_engine->Init();
    // A non-null m_engine means an engine that is ready, since a later Init skips both creating
    // and initialising it. One that failed is therefore released, and the next call tries from the
    // start.
    if (FAILED(init)) {
      m_engine.Release();
      return init;
    }
  }
  m_events.Rearm();
  m_initialised = true;
  return S_OK;
}

HRESULT CCDCopyJob::SetOption(AUDIOCD_COPYOPTION option, LONG check) {
  if (option != 0) {
    // The outputs exclude one another, so naming one clears them all, even when `check` is 0. With
    // MP3 set, SetOption(OPTION_WAV, 0) leaves no output bit, which Output reads as an audio CD.
    if (option & kAudioCopyOutputMask) m_options &= ~kAudioCopyOutputMask;
    if (check) {
      m_options |= option;
    } else {
      m_options &= ~static_cast<std::uint32_t>(option);
    }
  }
  // Overwrites any bitrate set before, so SetBitrate has to follow the choice of WMA.
  if (option & OPTION_WMA) m_bitrate = kWmaDefaultBitrate;
  return S_OK;
}

HRESULT CCDCopyJob::SetSourceByTimePieces(double* pieces, int count) {
  // Checked before the lists are cleared, so a refused call keeps the old plan. A count of 0 is
  // valid, even with null, and gives an empty track list.
  if (count < 0 || (count > 0 && !pieces)) return E_INVALIDARG;
  m_plan.tracks.clear();
  m_plan.discs.clear();
  m_plan.splits.clear();
  for (int i = 0; i < count; ++i) {
    AudioTrackInfo entry{};
    entry.dDuration = pieces[i];
    entry.nOrgIndex = static_cast<std::uint32_t>(i);
    m_plan.tracks.push_back(entry);
  }
  m_piecesGiven = true;
  m_partsWritten = false;
  return S_OK;
}

// Turns a size in bytes into a split time at the current bitrate: 1,200,000 bytes at 96,000 bits
// per second give 100 seconds. Choose output and bitrate first, since changing them later does not
// recompute the time. For outputs other than WMA and MP3 the call succeeds but stores nothing.
HRESULT CCDCopyJob::SetSplitSize(LONGLONG size) {
  if (size <= 0) size = std::numeric_limits<LONGLONG>::max();
  switch (Output()) {
    case AudioCopyOutput::Wma:
      m_splitTime = static_cast<double>(size) * 8.0 / m_bitrate;
      return S_OK;
    case AudioCopyOutput::Mp3: {
      // A piece must hold at least twenty seconds: at 128,000 bits per second that is 320,000
      // bytes, and anything smaller is refused.
      const std::uint32_t twentySeconds = static_cast<std::uint32_t>(m_bitrate * 20u) / 8u;
      if (size < static_cast<LONGLONG>(twentySeconds)) return E_INVALIDARG;
      m_splitSize = size;
      m_splitTime = static_cast<double>(size) * 8.0 / m_bitrate;
      return S_OK;
    }
    default: return S_OK;
  }
}

// Blocks the calling thread, checking every 10 ms. A worker that is paused or waiting for a disc
// has not finished, so another thread must call Start or Stop to let this return.
HRESULT CCDCopyJob::WaitForComplete(LONG closeAction) {
  if (!m_worker.Held()) return S_FALSE;
  while (!m_worker.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (closeAction) m_worker.StopAndJoin();
  return S_OK;
}

// What is accepted depends on the output, so SetOption comes first. MP3 takes only the listed
// rates, WMA takes the value as given, and WAV ignores it and stores the CD rate.
HRESULT CCDCopyJob::SetBitrate(ULONG bitrate) {
  switch (Output()) {
    case AudioCopyOutput::AudioCd: return E_NOTIMPL;
    case AudioCopyOutput::Wav: m_bitrate = kCdBitrate; return S_OK;
    case AudioCopyOutput::Mp3:
      if (std::find(std::begin(kMp3Bitrates), std::end(kMp3Bitrates), bitrate) == std::end(kMp3Bitrates)) {
        return E_INVALIDARG;
      }
      m_bitrate = bitrate;
      return S_OK;
    case AudioCopyOutput::Wma: m_bitrate = bitrate; return S_OK;
    default: return E_FAIL;
  }
}

HRESULT CCDCopyJob::SetVolumeName(BSTR name) {
  m_volumeName = name ? CComBSTR(std::u16string_view(name, SysStringLen(name))) : CComBSTR();
  return S_OK;
}

// ---- IAudioCDCopyInfo --------------------------------------------------------------------------

HRESULT CCDCopyJob::GetNotifyWindow(HWND* window) {
  if (window) *window = m_notifyWindow;
  return S_OK;
}

HRESULT CCDCopyJob::GetSourcePath(BSTR* path) {
  // Hands out a new string that the caller must free with SysFreeString.
  if (path) *path = m_sourcePath.Copy();
  return S_OK;
}

HRESULT CCDCopyJob::GetSplitTime(double* seconds) {
  if (seconds) *seconds = m_splitTime;
  return S_OK;
}

HRESULT CCDCopyJob::GetTargetPath(BSTR* path) {
  if (path) *path = m_targetPath.Copy();
  return S_OK;
}

HRESULT CCDCopyJob::GetAudioTracksInfo(AudioTrackInfo** tracks, int* count) {
  GiveList(m_plan.tracks, tracks, count);
  return S_OK;
}

HRESULT CCDCopyJob::GetAudioTrackInfo(int index, AudioTrackInfo* track) { return CopyEntry(m_plan.tracks, index, track); }

HRESULT CCDCopyJob::GetAudioCDsInfo(AudioCDInfo** discs, int* count) {
  GiveList(m_plan.discs, discs, count);
  return S_OK;
}

HRESULT CCDCopyJob::GetAudioCDInfo(int index, AudioCDInfo* disc) { return CopyEntry(m_plan.discs, index, disc); }

HRESULT CCDCopyJob::GetSplittedAudioTracksInfo(SplittedAudioTrackInfo** splits, int* count) {
  GiveList(m_plan.splits, splits, count);
  return S_OK;
}

HRESULT CCDCopyJob::GetSplittedAudioTrackInfo(int index, SplittedAudioTrackInfo* split) {
  return CopyEntry(m_plan.splits, index, split);
}

// Reports the rate that Settings would plan with, so CD and WAV give 1,411,200 whatever m_bitrate
// holds.
HRESULT CCDCopyJob::GetBitrate(ULONG* bitrate) {
  if (!bitrate) return S_OK;
  const AudioCopyOutput output = Output();
  *bitrate = (output == AudioCopyOutput::AudioCd || output == AudioCopyOutput::Wav) ? kCdBitrate : m_bitrate;
  return S_OK;
}

// Profiles run from 0 to 6, and profile 3 gives 96,000. The number is checked even when `bitrate`
// is null.
HRESULT CCDCopyJob::GetWMABitrate(ULONG profile, ULONG* bitrate) {
  if (profile >= std::size(kWmaSystemProfileBitrates)) return E_INVALIDARG;
  if (bitrate) *bitrate = kWmaSystemProfileBitrates[profile];
  return S_OK;
}
