#pragma once
// CPulsePlaybackStream: one PCM playback stream to the default sink of the
// sound server, on the process's connection (CPulseConnection). It opens
// corked; the server asks for data through the write-request callback; the
// owner writes, corks, flushes and drains, reads the played position (the
// server's read index, in bytes since the stream began) and sets the
// volume in decibels. When the server goes away the stream counts as
// failed; only a new Open (which reconnects) brings it back.

#include <cstddef>
#include <cstdint>
#include <functional>

struct pa_stream;

class CPulsePlaybackStream {
 public:
  // Called on the connection's loop thread, with its lock held, whenever
  // the server can take more: `writable` bytes now.
  using WriteRequest = std::function<void(std::size_t writable)>;

  CPulsePlaybackStream() = default;
  ~CPulsePlaybackStream();
  CPulsePlaybackStream(const CPulsePlaybackStream&) = delete;
  CPulsePlaybackStream& operator=(const CPulsePlaybackStream&) = delete;

  // Opens a corked stream of interleaved PCM (8-bit unsigned, 16-, 24- or
  // 32-bit signed little-endian). The server keeps at most `targetBytes`
  // queued and asks for more each time `requestBytes` were played, its
  // sink buffering about `requestBytes` ahead; 0 leaves either to the
  // server (which then fits its sink's latency to the target). The server
  // starts playing, at first and again after its queue ran dry or the
  // stream was corked, once `startBytes` are queued; 0 leaves that to the
  // server (the target less a request). False (and nothing open) without a
  // server, for a format it refuses, or when the stream is not ready within
  // the operation bound.
  bool Open(int rate, int channels, int bits, std::size_t targetBytes, std::size_t requestBytes,
            WriteRequest onRequest, std::size_t startBytes = 0);
  void Close();
  bool IsOpen() const { return m_stream != nullptr; }

  // Queues bytes at the server; false when the stream failed.
  bool Write(const void* data, std::size_t bytes);
  // How many bytes the server takes now; 0 when failed.
  std::size_t WritableSize();
  bool Cork(bool corked);
  bool IsCorked();
  // Drops what is queued at the server.
  bool Flush();
  // Waits until everything queued was played, at most `timeoutMs`.
  bool Drain(int timeoutMs);
  // Starts playing what is queued although the server's start threshold
  // was not reached (the last bytes of a stream); returns at once.
  bool Trigger();
  // Bytes played since the stream began (the server's read index); -1 when
  // failed or unknown.
  std::int64_t GetReadIndex();
  // Bytes written since the stream began.
  std::int64_t GetWriteIndex();
  // Sets the stream's volume on every channel; -100 dB or less mutes.
  bool SetVolumeDb(double decibels);
  // Sets or clears the stream's mute switch at the server (apart from its
  // volume).
  bool SetMuted(bool muted);
  // The stream's volume as the server reports it (the first channel's, in
  // dB; minus infinity when muted); false when it cannot be read.
  bool GetVolumeDb(double* decibels);
  // True when the stream or the connection it was made on broke.
  bool IsFailed();
  // The server's index of the stream (its sink input).
  std::uint32_t GetServerIndex();
  int BytesPerFrame() const { return m_frameBytes; }

 private:
  friend struct PulseStreamCallbacks;
  bool FailedLocked();

  pa_stream* m_stream = nullptr;
  std::uint64_t m_generation = 0;
  int m_frameBytes = 0;
  WriteRequest m_onRequest;
};
