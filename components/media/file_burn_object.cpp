/*
 * Turns one decoded audio file into an encoded 44.1 kHz stereo file on a worker thread, behind a
 * reference-counted COM-style object. The source, target and encoder settings have to be set
 * before Start, which opens both files on the caller's thread, so most failures come back as its
 * result. It then hands a Conversion to the worker, where Convert moves blocks from reader through
 * resampler to writer. Object and worker share just the Job: a stop flag going in, a done flag
 * coming out. Open and GetInfo form a separate probe that leaves the conversion's state alone.
 */
#include "components/media/file_burn_object.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/media/audio_file_writer.h"
#include "components/media/pcm_stream_reader.h"

namespace {

constexpr int kOutputRate = 44100;
// Also sets how quickly a stop is noticed, since the flag is tested once per block: for 16-bit
// stereo, 65536 bytes are 16384 frames, about 0.37 s at 44.1 kHz.
constexpr int kReadBytes = 64 * 1024;
// How long Stop waits for the worker before leaving it to end alone.
constexpr auto kStopBound = std::chrono::seconds(10);

// The state a conversion shares with its worker; the worker keeps it alive.
struct Job {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  // Guarded by mutex. Set once the writer is closed and a partial target removed, but before
  // OnComplete is called.
  bool done = false;
};

// swr_free wants the address of the pointer and nulls it; the by-value parameter provides a local
// copy for that.
struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

// What the worker owns for one conversion.
struct Conversion {
  std::unique_ptr<CPcmStreamReader> reader;
  std::unique_ptr<IAudioFileWriter> writer;
  // Null means the source already has the output format and Convert skips resampling.
  SwrPtr resampler;
  std::string target;
  std::int64_t total = 0;
  IWyvTranscodeCallback* callback = nullptr;  // counted; null: nobody listens
};

// Converts until the end, an error or a stop; true when the target is whole.
bool Convert(Conversion& work, Job& job) {
  const WAVEFORMATEX& format = work.reader->Format();
  // At least one channel, so that the division by frameBytes below cannot be by zero. Samples are
  // 16-bit, hence two bytes per channel.
  const int channels = std::max<int>(format.nChannels, 1);
  const int frameBytes = channels * 2;
  std::vector<std::uint8_t> input(kReadBytes);
  std::vector<std::int16_t> output;
  // Progress interval in 100-ns units: a source of 3 minutes is 1,800,000,000 units, so a report
  // comes after at least 18,000,000 (1.8 s). With a length of 0 the step is 1, and each block that
  // advances the position reports.
  const std::int64_t step = std::max<std::int64_t>(work.total / 100, 1);
  std::int64_t reported = 0;
  while (!job.stop.load()) {
    int bytes = 0;
    const HRESULT hr = work.reader->Read(input.data(), kReadBytes, &bytes);
    // Tested before FAILED because the end of the stream is a success code and would pass that
    // check.
    if (hr == MS_S_ENDOFSTREAM) break;
    if (FAILED(hr)) return false;
    const int frames = bytes / frameBytes;
    if (frames <= 0) continue;
    if (!work.resampler) {
      // Already 44.1 kHz stereo: the samples go to the encoder as they are.
      if (!work.writer->Write(reinterpret_cast<const std::int16_t*>(input.data()), static_cast<std::size_t>(frames))) {
        return false;
      }
    } else {
      // An upper bound in samples per channel, counting what the resampler still buffers. The
      // vector needs twice that for interleaved stereo; the clamp keeps a negative error code from
      // becoming a huge size.
      const int room = swr_get_out_samples(work.resampler.get(), frames);
      output.resize(static_cast<std::size_t>(std::max(room, 0)) * 2);
      auto* out = reinterpret_cast<std::uint8_t*>(output.data());
      const std::uint8_t* in = input.data();
      const int made = swr_convert(work.resampler.get(), &out, room, &in, frames);
      if (made < 0) return false;
      if (made > 0 && !work.writer->Write(output.data(), static_cast<std::size_t>(made))) return false;
    }
    const std::int64_t position = work.reader->CurrentHns();
    if (work.callback && position - reported >= step) {
      reported = position;
      // Dividing by 1024 makes the position fit a 32-bit LONG: one hour is 36,000,000,000 units,
      // which would overflow, but 35,156,250 after the division.
      work.callback->OnProgress(static_cast<LONG>(position / 1024), 0);
    }
  }
  // A stop counts even if the end was reached meanwhile; returning false makes the worker remove
  // the target.
  if (job.stop.load()) return false;
  // What the resampler still holds.
  while (work.resampler) {
    const int room = std::max(swr_get_out_samples(work.resampler.get(), 0), 0);
    if (room == 0) break;
    output.resize(static_cast<std::size_t>(room) * 2);
    auto* out = reinterpret_cast<std::uint8_t*>(output.data());
    // Null input tells swr_convert to flush its delayed samples; without this the last moments of
    // a resampled file would be lost.
    const int made = swr_convert(work.resampler.get(), &out, room, nullptr, 0);
    if (made <= 0) break;
    if (!work.writer->Write(output.data(), static_cast<std::size_t>(made))) return false;
  }
  return work.writer->Finish();
}

class CFileBurnObject final : public IWyvFileBurn, public IWyvDSFileBurn, public IWyvSourceReader, public IWyvSourceInfo {
 public:
  ~CFileBurnObject() {
    Stop();
    if (m_thread.joinable()) {
      // Deleted by the worker's last release: the thread ends by itself.
      if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
      } else {
        m_thread.join();
      }
    }
  }

  // ---- IUnknown (one identity for the four interfaces) ----
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // Each of the four bases brings its own IUnknown, so IUnknown is answered through one fixed
    // base: COM callers compare that pointer to tell whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == IID_IWyvFileBurn) {
      *object = static_cast<IWyvFileBurn*>(this);
    } else if (riid == IID_IWyvDSFileBurn) {
      *object = static_cast<IWyvDSFileBurn*>(this);
    } else if (riid == IID_IWyvSourceReader) {
      *object = static_cast<IWyvSourceReader*>(this);
    } else if (riid == IID_IWyvSourceInfo) {
      *object = static_cast<IWyvSourceInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  // ---- IWyvFileBurn ----
  HRESULT Unused3() override { return E_NOTIMPL; }
  HRESULT Unused4() override { return E_NOTIMPL; }
  HRESULT Unused5() override { return E_NOTIMPL; }
  HRESULT Unused6() override { return E_NOTIMPL; }
  HRESULT Unused7() override { return E_NOTIMPL; }
  HRESULT Unused8() override { return E_NOTIMPL; }
  HRESULT Unused9() override { return E_NOTIMPL; }
  HRESULT Unused10() override { return E_NOTIMPL; }
  HRESULT Unused11() override { return E_NOTIMPL; }
  HRESULT Unused16() override { return E_NOTIMPL; }
  HRESULT Unused18() override { return E_NOTIMPL; }
  HRESULT Unused19() override { return E_NOTIMPL; }
  HRESULT Unused20() override { return E_NOTIMPL; }

  // The job stays in m_job after a conversion ends by itself, so Stop then still joins the thread
  // and returns S_OK. The join can also wait for OnComplete, which runs after done is set.
  HRESULT Stop() override {
    if (!m_job) return S_FALSE;
    std::shared_ptr<Job> job = m_job;
    job->stop = true;
    std::unique_lock lock(job->mutex);
    const bool done = job->finished.wait_for(lock, kStopBound, [&] { return job->done; });
    lock.unlock();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
      if (done) {
        m_thread.join();
      } else {
        m_thread.detach();  // it owns all it touches and ends by itself
      }
    }
    m_job.reset();
    return S_OK;
  }

  // Not counted: the listener owns this object (a count would keep both
  // alive for ever); each conversion counts it while it runs.
  HRESULT SetCallback(IWyvTranscodeCallback* callback) override {
    m_callback = callback;
    return S_OK;
  }

  HRESULT SetSource(BSTR path) override {
    // The path is kept even if the probe fails. The probe is dropped on return, and Start opens a
    // reader of its own.
    m_source = BstrToUtf8(path);
    CPcmStreamReader probe;
    return SUCCEEDED(probe.Open(m_source)) ? S_OK : E_INVALIDARG;
  }

  HRESULT SetOutputFormat(const TranscodeParams* params) override {
    if (!params) return E_POINTER;
    // Copied whole and not checked here; Start rejects an unusable format or rate.
    m_params = *params;
    return S_OK;
  }

  HRESULT SetTarget(BSTR path, LONG, LONG) override {
    m_target = BstrToUtf8(path);
    return S_OK;
  }

  HRESULT Start(LONG) override {
    // The lock's scope must close before m_job.reset below, which may destroy the mutex it holds.
    if (m_job) {
      std::lock_guard lock(m_job->mutex);
      if (!m_job->done) return E_UNEXPECTED;
    }
    // A finished conversion leaves its thread joinable, and assigning a new std::thread over a
    // joinable one terminates the process.
    if (m_thread.joinable()) m_thread.join();
    m_job.reset();
    // Stays 0 for an unknown format or a WMA quality out of range, which the check below refuses.
    // WMA quality 19, for example, gives 128000.
    int bitRate = 0;
    if (m_params.FormatType() == kTranscodeFormatMp3) bitRate = m_params.Rate();
    if (m_params.FormatType() == kTranscodeFormatWma) bitRate = WmaBitRateOfQuality(m_params.Rate());
    if (m_source.empty() || m_target.empty() || bitRate <= 0) return E_FAIL;

    auto work = std::make_unique<Conversion>();
    work->reader = std::make_unique<CPcmStreamReader>();
    if (FAILED(work->reader->Open(m_source))) return E_FAIL;
    work->total = work->reader->DurationHns();
    const WAVEFORMATEX& format = work->reader->Format();
    const bool resample = format.nChannels != 2 || format.nSamplesPerSec != kOutputRate;
    AVChannelLayout in{};
    AVChannelLayout out{};
    av_channel_layout_default(&in, std::max<int>(format.nChannels, 1));
    av_channel_layout_default(&out, 2);
    SwrContext* resampler = nullptr;
    // Built even when no resampling is needed, then dropped below; 48 kHz stereo or 44.1 kHz mono
    // keeps it, 44.1 kHz stereo does not.
    const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, kOutputRate, &in, AV_SAMPLE_FMT_S16,
                                         static_cast<int>(format.nSamplesPerSec), 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    work->resampler.reset(resampler);
    if (made < 0 || !resampler || swr_init(resampler) < 0) return E_FAIL;
    if (!resample) work->resampler.reset();
    work->writer = MakeAudioFileWriter(m_target, bitRate);
    if (!work->writer) return E_FAIL;
    if (!work->writer->Open(m_target, RippedAudioTags{})) {
      // The writer goes first so that the file is closed before it is removed.
      work->writer.reset();
      std::remove(m_target.c_str());
      return E_FAIL;
    }
    work->target = m_target;
    work->callback = m_callback;
    // Counted before the thread starts, so the listener outlives the conversion; the worker gives
    // this reference back. A later SetCallback affects just the next Start.
    if (work->callback) work->callback->AddRef();

    auto job = std::make_shared<Job>();
    m_job = job;
    // The lambda captures the job and the work but not this, so a detached worker can outlive the
    // object.
    m_thread = std::thread([job, work = std::move(work)]() mutable {
      if (work->callback) work->callback->OnStatus(0, 0);
      const bool whole = Convert(*work, *job);
      work->writer.reset();  // closes the file
      if (!whole) std::remove(work->target.c_str());
      // Taken out before work is destroyed, because Conversion holds a raw pointer and does not
      // release it.
      IWyvTranscodeCallback* callback = work->callback;
      const bool stopped = job->stop.load();
      work.reset();
      {
        std::lock_guard lock(job->mutex);
        job->done = true;
      }
      job->finished.notify_all();
      if (callback) {
        // Called after done is set and without the mutex, so a listener that calls Stop from here
        // does not wait for its own thread.
        if (!stopped) callback->OnComplete();
        // The last reference may end the listener, and with it this object.
        callback->Release();
      }
    });
    return S_OK;
  }

  // ---- IWyvSourceReader ----
  HRESULT Open(BSTR path, LONG, LONG, LONG, LONG, LONG) override {
    // Cleared first, so a failed Open leaves no stale record and GetInfo answers E_FAIL. A pointer
    // handed out earlier refers to this same record and sees the change.
    m_info = WyvStreamInfoRecord{};
    m_probed = false;
    CPcmStreamReader reader;
    if (FAILED(reader.Open(BstrToUtf8(path)))) return E_INVALIDARG;
    m_info.streams = 1;
    m_info.length = reader.DurationHns();
    m_info.sampleRate = static_cast<std::int32_t>(reader.Format().nSamplesPerSec);
    m_info.channels = reader.Format().nChannels;
    m_probed = true;
    return S_OK;
  }

  // ---- IWyvSourceInfo ----
  HRESULT GetInfo(const WyvStreamInfoRecord** record) override {
    if (!record) return E_POINTER;
    *record = m_probed ? &m_info : nullptr;
    return m_probed ? S_OK : E_FAIL;
  }

 private:
  // Starts at zero; CreateFileBurnInstance takes the first reference.
  std::atomic<ULONG> m_refs{0};
  IWyvTranscodeCallback* m_callback = nullptr;
  std::string m_source;
  std::string m_target;
  TranscodeParams m_params;
  std::shared_ptr<Job> m_job;
  std::thread m_thread;
  WyvStreamInfoRecord m_info;
  bool m_probed = false;
};

}  // namespace

int WmaBitRateOfQuality(int quality) {
  static constexpr int kRates[] = {64000, 80000, 96000, 112000, 128000, 160000, 192000};
  // The range test guards the index: 15 picks entry 0 (64000), 21 picks entry 6 (192000), and 22
  // gives 0.
  return quality >= 15 && quality <= 21 ? kRates[quality - 15] : 0;
}

HRESULT CreateFileBurnInstance(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* object = new CFileBurnObject();
  // A temporary reference around the query: on success the count goes 1, 2, 1 and the caller owns
  // the last; on failure it goes 1, 0 and Release deletes the object.
  static_cast<IWyvFileBurn*>(object)->AddRef();
  const HRESULT hr = object->QueryInterface(riid, out);
  static_cast<IWyvFileBurn*>(object)->Release();
  return hr;
}
