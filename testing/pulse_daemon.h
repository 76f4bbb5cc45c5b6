#pragma once
// CPulseDaemon: a sound server of the test's own. It starts `pulseaudio`
// with one null sink ("test", 48 kHz unless the test asks for another
// rate) and the native protocol on a socket in a folder of its own (HOME
// and XDG_RUNTIME_DIR point there), sets PULSE_SERVER to that socket for
// the life of the object, and waits for the sink (at most 10 s). It
// records the sink's monitor with a client of its own, runs `pactl` as
// another client, and can be killed mid-test. The destructor stops it by
// its pid and puts PULSE_SERVER back. Tests and the player benchmark use
// it.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvala::testing {

class CScopedEnv;

class CPulseDaemon {
 public:
  // `sinkRate`: the rate of the null sink and of the monitor recording (a
  // stream at that rate reaches the monitor without resampling).
  explicit CPulseDaemon(int sinkRate = 48000);
  ~CPulseDaemon();
  CPulseDaemon(const CPulseDaemon&) = delete;
  CPulseDaemon& operator=(const CPulseDaemon&) = delete;

  // Starts the daemon; false with the reason when it cannot run here.
  bool Start(std::string* why);
  // Ends it at once (SIGKILL), as a crashed server would end.
  void Kill();
  bool IsRunning() const { return m_pid > 0; }
  const std::string& ServerAddress() const { return m_address; }

  // Records the monitor of the sink "test" as 16-bit stereo at the sink's
  // rate. Without `keepSamples` only the time of the first sound is kept (a
  // benchmark that measures this process's CPU time keeps no minutes of
  // samples); Recorded() is then empty.
  bool StartRecording(bool keepSamples = true);
  void StopRecording();
  // The samples recorded so far (interleaved left, right).
  std::vector<std::int16_t> Recorded() const;
  // When the first sample that is not silence arrived (a default time
  // point until then).
  std::chrono::steady_clock::time_point FirstSoundTime() const;
  // Waits until at least `samples` were recorded, at most `timeoutMs`.
  bool WaitForRecorded(std::size_t samples, int timeoutMs) const;

  // Waits, at most `timeoutMs`, until the sink takes a new stream's sound
  // at once. A null sink with nothing to play renders ahead in blocks of
  // 2 s, so a stream started then waits up to 2 s for its first request
  // (and again after each pause). While its monitor is recorded the sink
  // renders in blocks of about 10 ms: this starts a recording (without
  // samples) unless one runs, and waits for the recording's first block,
  // the first the sink rendered at that pace. False when none came.
  bool WaitUntilReady(int timeoutMs);

  // Runs `pactl` with the arguments against this server; its output, and
  // its exit status in *status when given.
  std::string Pactl(const std::string& arguments, int* status = nullptr) const;

 private:
  struct Recorder;
  int m_rate;
  pid_t m_pid = -1;
  std::filesystem::path m_dir;
  std::string m_address;
  std::unique_ptr<CScopedEnv> m_serverEnv;
  std::unique_ptr<Recorder> m_recorder;
};

}  // namespace corvala::testing
