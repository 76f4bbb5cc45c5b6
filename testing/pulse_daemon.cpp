/*
 * Runs pulseaudio as a child process and watches it through two clients, a libpulse record stream
 * and the pactl program. Start comes first, since it makes the folder, the address and the process
 * that the rest use. Sound goes from the sink's monitor to OnRead on the main loop's own thread,
 * which stores it under the recorder's mutex; the caller's thread copies or polls it under the
 * same mutex. Kill and the destructor drop the recorder before they end the server.
 */
#include "testing/pulse_daemon.h"

#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "testing/private_bus.h"
#include "testing/scoped_env.h"

namespace corvala::testing {

namespace {
constexpr int kStartTimeoutMs = 10000;

// Sleeps in small steps until `done` or the bound; true when done.
template <typename Done>
bool PollUntil(Done done, int timeoutMs) {
  // The condition is asked before the deadline, so a timeout of 0 still checks once. With 50 ms
  // the checks fall at about 0, 20, 40 and 60 ms, and the last one gives up.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
}  // namespace

// A record stream on the sink's monitor, on a main loop of its own (not the
// program's connection, which the code under test uses).
struct CPulseDaemon::Recorder {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  // Guards samples, blocks and firstSound, which the loop's thread writes while the test's thread
  // reads. keepSamples needs no lock because it is set before Start.
  mutable std::mutex mutex;
  std::vector<std::int16_t> samples;
  // Blocks read from the monitor.
  std::size_t blocks = 0;
  bool keepSamples = true;
  // The default value doubles as "no sound yet".
  std::chrono::steady_clock::time_point firstSound{};

  ~Recorder() { Stop(); }

  static void OnState(pa_context* /*context*/, void* self) {
    pa_threaded_mainloop_signal(static_cast<Recorder*>(self)->loop, 0);
  }
  static void OnStreamState(pa_stream* /*stream*/, void* self) {
    pa_threaded_mainloop_signal(static_cast<Recorder*>(self)->loop, 0);
  }
  static void OnRead(pa_stream* stream, size_t /*bytes*/, void* self) {
    auto* recorder = static_cast<Recorder*>(self);
    const void* data = nullptr;
    size_t size = 0;
    while (pa_stream_readable_size(stream) > 0) {
      if (pa_stream_peek(stream, &data, &size) < 0) return;
      // An empty buffer gives size 0, and nothing may be dropped then.
      if (size == 0) break;
      {
        std::lock_guard<std::mutex> guard(recorder->mutex);
        ++recorder->blocks;
        // Null data with a size is a hole in the stream. It is stored as zeros so that later
        // samples keep their place in time.
        if (data != nullptr) {
          const auto* first = static_cast<const std::int16_t*>(data);
          if (recorder->firstSound == std::chrono::steady_clock::time_point{}) {
            for (std::size_t i = 0; i < size / 2; ++i) {
              if (first[i] != 0) {
                // This is when the block arrived, not the sample's position inside it.
                recorder->firstSound = std::chrono::steady_clock::now();
                break;
              }
            }
          }
          if (recorder->keepSamples) recorder->samples.insert(recorder->samples.end(), first, first + size / 2);
        } else if (recorder->keepSamples) {
          recorder->samples.insert(recorder->samples.end(), size / 2, 0);
        }
      }
      pa_stream_drop(stream);
    }
  }

  // Makes the asynchronous connection look synchronous: it holds the loop's lock, and each wait
  // releases it so that the state callbacks can run and signal. The state is read before each
  // wait, so a change that came earlier is not missed. On failure the objects made so far stay for
  // Stop to free.
  bool Start(const std::string& server, int rate) {
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr || pa_threaded_mainloop_start(loop) < 0) return false;
    pa_threaded_mainloop_lock(loop);
    bool ok = false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "recorder");
    pa_context_set_state_callback(context, &OnState, this);
    // Without autospawn, libpulse does not start another server when this one does not answer.
    if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0) {
      while (true) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
        pa_threaded_mainloop_wait(loop);
      }
    }
    if (pa_context_get_state(context) == PA_CONTEXT_READY) {
      pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 2};
      stream = pa_stream_new(context, "monitor", &spec, nullptr);
      pa_stream_set_state_callback(stream, &OnStreamState, this);
      pa_stream_set_read_callback(stream, &OnRead, this);
      pa_buffer_attr attr;
      attr.maxlength = static_cast<uint32_t>(-1);
      // 480 frames of two 16-bit channels are 1920 bytes, 10 ms at 48 kHz. The fields set to -1
      // are left to the server.
      attr.fragsize = 480 * 4;
      attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
      if (pa_stream_connect_record(stream, "test.monitor", &attr, PA_STREAM_ADJUST_LATENCY) == 0) {
        while (true) {
          const pa_stream_state_t state = pa_stream_get_state(stream);
          if (state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state)) break;
          pa_threaded_mainloop_wait(loop);
        }
        ok = pa_stream_get_state(stream) == PA_STREAM_READY;
      }
    }
    pa_threaded_mainloop_unlock(loop);
    return ok;
  }

  // Can be called again, as a null loop means there is nothing to free. The callbacks are cleared
  // first so that disconnecting does not call back into this object. The samples stay readable.
  void Stop() {
    if (loop == nullptr) return;
    pa_threaded_mainloop_lock(loop);
    if (stream != nullptr) {
      pa_stream_set_read_callback(stream, nullptr, nullptr);
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
      pa_stream_unref(stream);
      stream = nullptr;
    }
    if (context != nullptr) {
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
      context = nullptr;
    }
    // The lock must be free here: stopping waits for the loop's thread, which may need the lock to
    // finish.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
  }
};

CPulseDaemon::CPulseDaemon(int sinkRate) : m_rate(sinkRate) {}

CPulseDaemon::~CPulseDaemon() {
  m_recorder.reset();
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Polling also reaps the child. After 5 s SIGKILL follows, which cannot be ignored, so the
    // wait after it needs no bound.
    const bool ended = PollUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5000);
    if (!ended) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
  }
  m_serverEnv.reset();
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

bool CPulseDaemon::Start(std::string* why) {
  const std::string program = FindProgram("pulseaudio");
  if (program.empty()) {
    *why = "pulseaudio is not installed";
    return false;
  }
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable string.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pulse-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    *why = "no temporary folder";
    return false;
  }
  m_dir = pattern;
  const std::filesystem::path home = m_dir / "home";
  const std::filesystem::path runtime = m_dir / "run";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  // A runtime folder is meant for its owner alone, while create_directories leaves the mode to the
  // umask.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const std::filesystem::path socket = runtime / "pulse" / "native";
  m_address = "unix:" + socket.string();

  const std::string sink = "module-null-sink sink_name=test rate=" + std::to_string(m_rate);
  // With --daemonize=no the forked pid stays the server's own, which kill and waitpid rely on. -n
  // skips the default startup script, so the null sink and the socket protocol are loaded by the
  // -L options, and the idle time of -1 keeps the server up without clients.
  m_pid = ::fork();
  if (m_pid == 0) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("DISPLAY");
    // Its warnings (running as root, no D-Bus) are no news.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execl(program.c_str(), program.c_str(), "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
            "-L", "module-native-protocol-unix", "-L", sink.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (m_pid < 0) {
    *why = "fork failed";
    return false;
  }
  m_serverEnv = std::make_unique<CScopedEnv>("PULSE_SERVER", m_address);
  int status = 0;
  const bool ready = PollUntil(
      [&] {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return true;
        // The cheap check comes first, so no shell is run before the socket exists. The socket
        // alone is not enough, because the sink's module is loaded after the protocol's.
        if (!std::filesystem::exists(socket)) return false;
        int code = 0;
        const std::string sinks = Pactl("list short sinks", &code);
        return code == 0 && sinks.find("test") != std::string::npos;
      },
      kStartTimeoutMs);
  if (!ready || ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
    *why = "pulseaudio did not start";
    if (::kill(m_pid, 0) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    return false;
  }
  return true;
}

void CPulseDaemon::Kill() {
  m_recorder.reset();
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  // Once reaped, the pid may be given to another process, so it must not be signalled again by the
  // destructor.
  m_pid = -1;
}

// A new recording replaces the earlier one and discards its samples.
bool CPulseDaemon::StartRecording(bool keepSamples) {
  m_recorder = std::make_unique<Recorder>();
  m_recorder->keepSamples = keepSamples;
  if (!m_recorder->Start(m_address, m_rate)) {
    m_recorder.reset();
    return false;
  }
  return true;
}

void CPulseDaemon::StopRecording() {
  // The recorder itself is kept, so Recorded and FirstSoundTime still answer afterwards.
  if (m_recorder) m_recorder->Stop();
}

std::vector<std::int16_t> CPulseDaemon::Recorded() const {
  if (!m_recorder) return {};
  std::lock_guard<std::mutex> guard(m_recorder->mutex);
  return m_recorder->samples;
}

std::chrono::steady_clock::time_point CPulseDaemon::FirstSoundTime() const {
  if (!m_recorder) return {};
  std::lock_guard<std::mutex> guard(m_recorder->mutex);
  return m_recorder->firstSound;
}

// Counts single values, not frames: one second at 48 kHz is 96000. In a recording without samples
// the count stays 0, so any larger number runs into the timeout.
bool CPulseDaemon::WaitForRecorded(std::size_t samples, int timeoutMs) const {
  if (!m_recorder) return false;
  return PollUntil(
      [&] {
        std::lock_guard<std::mutex> guard(m_recorder->mutex);
        return m_recorder->samples.size() >= samples;
      },
      timeoutMs);
}

bool CPulseDaemon::WaitUntilReady(int timeoutMs) {
  if (m_pid <= 0) return false;
  if (!m_recorder && !StartRecording(false)) return false;
  return PollUntil(
      [&] {
        std::lock_guard<std::mutex> guard(m_recorder->mutex);
        // Blocks are counted even when samples are not kept, so this works for either kind of
        // recording.
        return m_recorder->blocks > 0;
      },
      timeoutMs);
}

// The arguments go through the shell as they are, so the caller quotes what it would split. Error
// messages are mixed into the output.
std::string CPulseDaemon::Pactl(const std::string& arguments, int* status) const {
  const std::string command = "PULSE_SERVER='" + m_address + "' pactl " + arguments + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int code = ::pclose(pipe);
  // pclose gives a wait status, not an exit code: exit code 1 arrives as 256 and is turned back
  // into 1. An end by a signal gives -1.
  if (status != nullptr) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return output;
}

}  // namespace corvala::testing
