#pragma once
// CPulseSoundSource: 48 kHz 16-bit stereo from a sound server source (or a
// sink's monitor) on a thread of its own, through libpulse's simple API,
// for the capture control's recordings. The source's volume is set through
// the process's server connection.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/win/types.h"

class CPulseSoundSource {
 public:
  // Called on the source's thread with `frames` stereo frames.
  using SoundCallback = std::function<void(const std::int16_t* samples, std::size_t frames)>;

  explicit CPulseSoundSource(std::string sourceName) : m_source(std::move(sourceName)) {}
  ~CPulseSoundSource() { Stop(); }
  CPulseSoundSource(const CPulseSoundSource&) = delete;
  CPulseSoundSource& operator=(const CPulseSoundSource&) = delete;

  // Connects and starts reading; E_FAIL when the server or the source
  // cannot be reached.
  HRESULT Start(SoundCallback callback);
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }

  // The source's volume, 0..255 onto 0..PA_VOLUME_NORM.
  static HRESULT SetSourceVolume(const std::string& sourceName, int volume255);

 private:
  std::string m_source;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  void* m_stream = nullptr;  // pa_simple
};
