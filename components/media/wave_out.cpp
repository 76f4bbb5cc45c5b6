#include "components/media/wave_out.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "components/audio/pulse_playback_stream.h"

namespace {

constexpr int kWaveOutPollMs = 10;
// What the server keeps queued of the blocks handed over. Callers pace their
// blocks by the clock a little ahead of what was played (the WM reader half a
// second) and close the device when their last block is done: a queue longer
// than their lead would start late and be cut off at the end. Within that
// lead it is kept long, so that a device thread not run for a while on a
// loaded machine does not leave the server without sound (a gap the user
// hears).
constexpr int kWaveOutQueueMs = 400;
constexpr int kWaveOutJoinMs = 5000;

struct WaveOutBlock {
  WAVEHDR* header;
  std::int64_t end;      // the stream's write index after the block
  std::size_t handedOver;  // bytes of the block given to the server
};

struct WaveOutDevice {
  std::mutex mutex;
  std::condition_variable wake;
  CPulsePlaybackStream stream;
  WaveOutCallback callback = nullptr;
  DWORD_PTR instance = 0;
  HWAVEOUT handle = nullptr;
  std::deque<WaveOutBlock> blocks;  // written, not yet returned
  std::int64_t queuedEnd = 0;       // write index at the end of the blocks handed over
  std::int64_t lastRead = -1;
  bool paused = false;
  bool quit = false;
  bool threadDone = false;
  std::thread thread;

  void Send(UINT message, DWORD_PTR parameter) {
    if (callback) callback(handle, message, instance, parameter, 0);
  }

  // One turn of the device thread (mutex held): hand blocks over, return
  // the played ones (the lock is dropped for the callbacks).
  void Turn(std::unique_lock<std::mutex>& lock) {
    std::size_t writable = stream.WritableSize();
    bool wrote = false;
    for (WaveOutBlock& block : blocks) {
      if (writable == 0) break;
      const std::size_t left = block.header->dwBufferLength - block.handedOver;
      if (left == 0) continue;
      const std::size_t give = std::min(left, writable);
      if (!stream.Write(block.header->lpData + block.handedOver, give)) break;
      block.handedOver += give;
      queuedEnd += static_cast<std::int64_t>(give);
      if (block.handedOver == block.header->dwBufferLength) block.end = queuedEnd;
      writable -= give;
      wrote = true;
    }
    if (blocks.empty() || paused) return;
    const std::int64_t read = stream.GetReadIndex();
    if (read < 0) return;
    // The last bytes may be fewer than the server waits for to start.
    if (!wrote && read == lastRead && blocks.back().handedOver == blocks.back().header->dwBufferLength) {
      stream.Trigger();
    }
    lastRead = read;
    std::vector<WAVEHDR*> done;
    while (!blocks.empty() && blocks.front().handedOver == blocks.front().header->dwBufferLength &&
           blocks.front().end <= read) {
      WAVEHDR* header = blocks.front().header;
      header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      done.push_back(header);
      blocks.pop_front();
    }
    if (done.empty()) return;
    lock.unlock();
    for (WAVEHDR* header : done) Send(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    lock.lock();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
      Turn(lock);
      wake.wait_for(lock, std::chrono::milliseconds(kWaveOutPollMs), [&] { return quit; });
    }
    threadDone = true;
    wake.notify_all();
  }
};

std::mutex g_waveOutMutex;
std::map<std::uintptr_t, std::shared_ptr<WaveOutDevice>> g_waveOutDevices;
std::uintptr_t g_waveOutNext = 1;

std::shared_ptr<WaveOutDevice> FindWaveOut(HWAVEOUT handle) {
  std::lock_guard<std::mutex> lock(g_waveOutMutex);
  const auto it = g_waveOutDevices.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == g_waveOutDevices.end() ? nullptr : it->second;
}

}  // namespace

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  if (device == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (flags != CALLBACK_FUNCTION || callback == 0) return MMSYSERR_INVALFLAG;
  if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 || format->nSamplesPerSec == 0 ||
      (format->wBitsPerSample != 8 && format->wBitsPerSample != 16)) {
    return WAVERR_BADFORMAT;
  }
  auto open = std::make_shared<WaveOutDevice>();
  const std::size_t frame = static_cast<std::size_t>(format->nChannels) * format->wBitsPerSample / 8;
  const std::size_t queue = format->nSamplesPerSec * static_cast<std::size_t>(kWaveOutQueueMs) / 1000 * frame;
  if (!open->stream.Open(static_cast<int>(format->nSamplesPerSec), format->nChannels, format->wBitsPerSample, queue,
                         queue / 5, nullptr)) {
    return MMSYSERR_NODRIVER;
  }
  open->stream.Cork(false);
  open->callback = reinterpret_cast<WaveOutCallback>(callback);
  open->instance = instance;
  {
    std::lock_guard<std::mutex> lock(g_waveOutMutex);
    open->handle = reinterpret_cast<HWAVEOUT>(g_waveOutNext++);
    g_waveOutDevices[reinterpret_cast<std::uintptr_t>(open->handle)] = open;
  }
  open->thread = std::thread([open] { open->Run(); });
  *device = open->handle;
  open->Send(WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle) {
  std::shared_ptr<WaveOutDevice> device = FindWaveOut(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  {
    std::unique_lock<std::mutex> lock(device->mutex);
    if (!device->blocks.empty()) return WAVERR_STILLPLAYING;
    device->quit = true;
    device->wake.notify_all();
    const bool ended = device->wake.wait_for(lock, std::chrono::milliseconds(kWaveOutJoinMs),
                                             [&] { return device->threadDone; });
    lock.unlock();
    if (ended) {
      device->thread.join();
    } else {
      std::fprintf(stderr, "wave output: the device thread did not end within %d ms; left to end\n", kWaveOutJoinMs);
      device->thread.detach();
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_waveOutMutex);
    g_waveOutDevices.erase(reinterpret_cast<std::uintptr_t>(handle));
  }
  device->Send(WOM_CLOSE, 0);
  std::lock_guard<std::mutex> lock(device->mutex);
  if (device->threadDone) device->stream.Close();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size) {
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!FindWaveOut(handle)) return MMSYSERR_INVALHANDLE;
  if (header->lpData == nullptr && header->dwBufferLength > 0) return MMSYSERR_INVALPARAM;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT /*handle*/, WAVEHDR* header, UINT size) {
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT size) {
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::shared_ptr<WaveOutDevice> device = FindWaveOut(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  std::lock_guard<std::mutex> lock(device->mutex);
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  device->blocks.push_back({header, 0, 0});
  device->wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT handle) {
  std::shared_ptr<WaveOutDevice> device = FindWaveOut(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(device->mutex);
  device->paused = true;
  return device->stream.Cork(true) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT waveOutRestart(HWAVEOUT handle) {
  std::shared_ptr<WaveOutDevice> device = FindWaveOut(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lock(device->mutex);
  device->paused = false;
  return device->stream.Cork(false) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT waveOutReset(HWAVEOUT handle) {
  std::shared_ptr<WaveOutDevice> device = FindWaveOut(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  std::vector<WAVEHDR*> returned;
  {
    std::lock_guard<std::mutex> lock(device->mutex);
    device->stream.Flush();
    device->paused = false;
    device->stream.Cork(false);
    for (const WaveOutBlock& block : device->blocks) {
      block.header->dwFlags = (block.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      returned.push_back(block.header);
    }
    device->blocks.clear();
    // After a flush the server writes on from where it reads.
    const std::int64_t index = device->stream.GetReadIndex();
    device->queuedEnd = index < 0 ? device->queuedEnd : index;
    device->lastRead = -1;
  }
  for (WAVEHDR* header : returned) device->Send(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
  return MMSYSERR_NOERROR;
}
