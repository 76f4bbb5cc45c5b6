#pragma once
// CAvRecorder: writes a capture into a file on a thread of its own while
// the device goes on delivering. AVI profiles go through libavformat's
// "avi" muxer (MJPEG or DV video, PCM sound); MPEG profiles through the
// program's MPEG encoder and program stream multiplexer (Layer II sound).
// Pictures are scaled to the profile's size. The input is queued (at most
// two seconds of pictures; later ones are skipped and counted, and as much
// sound as a skipped picture lasts is dropped with it so that sound and
// pictures keep the same length), and once the input ends the queue drains
// into the file before it is closed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/capture/capture_frame_source.h"
#include "components/capture/capture_profile.h"
#include "platform/win/types.h"

struct AvRecordProgress {
  std::int64_t elapsedMs = 0;
  std::int64_t framesWritten = 0;
  int rate100 = 0;  // 100 x the frame rate
  int framesSkipped = 0;
};

class CAvRecordWriter;

class CAvRecorder {
 public:
  // Called on the writer's thread once per second of pictures written.
  using ProgressCallback = std::function<void(const AvRecordProgress&)>;

  ~CAvRecorder();
  CAvRecorder(const CAvRecorder&) = delete;
  CAvRecorder& operator=(const CAvRecorder&) = delete;

  // Opens `path` for the profile at the capture's frame rate. E_INVALIDARG
  // for a profile without a usable size or codec; E_FAIL when the file or
  // the encoder cannot be set up.
  static HRESULT Create(const std::string& path, const CaptureProfileData& profile, const CaptureFormat& format,
                        bool withSound, ProgressCallback progress, std::unique_ptr<CAvRecorder>* out);

  // Any thread (the device's): queue a picture, queue sound.
  void PushVideo(std::shared_ptr<const CaptureVideoFrame> frame);
  // Pictures that find the queue full wait for room instead of being
  // skipped (for input that is read, not captured, such as a file).
  void SetWaitForRoom(bool wait) { m_waitForRoom = wait; }
  void PushAudio(const std::int16_t* samples, std::size_t frames);
  // No more input; the writer drains the queue and closes the file.
  void EndInput();
  bool Finished() const { return m_finished; }
  // How much of the queue left at EndInput is written (100 once finished).
  int DrainPercent() const;
  // Waits for the writer (after EndInput) and answers whether the file was
  // written whole.
  bool Join();
  AvRecordProgress Progress() const;

 private:
  CAvRecorder() = default;
  void Run();

  struct Item {
    std::shared_ptr<const CaptureVideoFrame> frame;  // null for sound
    std::vector<std::int16_t> samples;
  };

  std::unique_ptr<CAvRecordWriter> m_writer;
  ProgressCallback m_progress;
  CaptureFormat m_format;
  bool m_withSound = false;
  std::atomic<bool> m_waitForRoom{false};
  mutable std::mutex m_mutex;
  std::condition_variable m_room;
  std::condition_variable m_wake;
  std::deque<Item> m_queue;
  int m_queuedFrames = 0;
  // Sound still to drop for skipped pictures, in sample frames x fpsNum.
  std::int64_t m_soundToDrop = 0;
  bool m_ended = false;
  std::size_t m_atEnd = 0;
  std::atomic<bool> m_finished{false};
  bool m_ok = true;
  AvRecordProgress m_state;
  std::thread m_thread;
};
