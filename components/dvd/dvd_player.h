#pragma once
// CDvdPlayer: DVD-Video playback over libdvdnav. A reading thread takes the
// navigation's blocks, splits their packs into video, sound and subpicture
// packets and paces them by the packs' clock; a picture thread decodes the
// video of each VOBU with the project's MPEG-2 decoder and shows its
// pictures with the subpicture (subtitles, menu buttons and their
// highlight) blended in. Sound (AC-3 and MPEG audio by the project's
// decoders, LPCM converted, DTS silent) goes as 48 kHz stereo into a
// playback stream of the sound server.
//
// Every call is thread-safe; events are handed to the callback on the
// player's threads (the control queues them for its container), and so is
// the notice that a new picture is on show (the container then fetches it
// with GetPicture).

#include <array>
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

#include "components/dvd/dravionx_dispatch.h"
#include "components/dvd/dvd_subpicture.h"
#include "components/dvd/dvd_video_feed.h"

class CPulsePlaybackStream;
class CAudioDecoder;
class CDvdNavigation;

class CDvdPlayer : public std::enable_shared_from_this<CDvdPlayer> {
 public:
  using EventSink = std::function<void(int id, std::vector<CComVariant> args)>;
  using PictureSink = std::function<void()>;

  // A player with its two threads running; each thread holds the player,
  // so one stuck in a read that never returns keeps it alive after
  // Shutdown gave up on it. `pictures` is told of every new picture on
  // show (a decoded one, or the highlight of a menu button moved).
  static std::shared_ptr<CDvdPlayer> Create(EventSink events, PictureSink pictures = {});
  // Stops the threads: each is joined when it ends within kThreadJoinMs,
  // else left to end on its own. No event is raised afterwards. Returns
  // true when both ended.
  bool Shutdown();

  // How long a source may give no block before it counts as gone.
  static constexpr int kReadStallMs = 10000;
  static constexpr int kThreadJoinMs = 3000;

  explicit CDvdPlayer(EventSink events, PictureSink pictures = {});  // no threads yet: Create starts them
  ~CDvdPlayer();
  CDvdPlayer(const CDvdPlayer&) = delete;
  CDvdPlayer& operator=(const CDvdPlayer&) = delete;

  // Opens the navigation on a path (node, image or folder) and stands at
  // its first play (not playing yet). `resumeKey` names the disc in the
  // resume file ("" for none).
  // The navigation reads the disc in a reader process of its own; when
  // that process fails (a damaged disc made it crash or hang), the disc is
  // closed (state kDxNoSource, told as a play state event) and
  // FailureText says why in words for the user.
  bool Open(const std::string& navPath, const std::string& resumeKey);
  // Why the last disc could not be opened or read on; "" when it was not the reader's fault.
  std::string FailureText() const;
  void Close();
  bool IsOpen() const;
  // Whether playback holds a still picture (a menu waiting for the user).
  bool InStill() const;

  void Play();
  void Pause();
  void Stop();
  bool PlayTitle(int title);
  bool PlayChapter(int chapter);
  bool PlayAtTime(int seconds);
  bool NextChapter();
  bool PreviousChapter();
  bool ShowMenu(int kind);
  // 0 up, 1 down, 2 left, 3 right.
  bool MenuMove(int direction);
  bool MenuSelect();
  // The mouse at (x, y) of the picture: the menu button there is
  // highlighted and, with `activate`, run; false when no button lies there.
  bool PointerAt(int x, int y, bool activate);
  bool SetSpeed(int thousandths);
  void SetRepeat(int mode);
  bool SelectAngle(int angle);

  int TitleCount();
  int ChapterCount();
  int TitleChapterCount(int title);
  int MenuAvailability();
  std::vector<std::string> AudioStreamNames();
  // The subtitle list: "Off" first, then one entry per stream.
  std::vector<std::string> SubtitleNames();
  bool SelectAudioStream(int stream);
  // -1 switches subtitles off.
  bool SelectSubtitleStream(int stream);
  int AngleCount();
  int CurrentAngle();
  long Status(int item);
  int ElapsedSeconds();

  // 0..16.
  void SetVolume(int volume);
  int Volume() const { return m_volume; }
  void ToggleMute();
  bool Muted() const { return m_muted; }
  // 0, 1, 2: the AC-3 dynamic range scale 0, 0.5, 1.
  void SetAudioEnvironment(int environment);
  void SetResumeMode(int mode) { m_resumeMode = mode; }
  int ResumeMode() const { return m_resumeMode; }
  void SetResumeFile(const std::string& path) { m_resumeFile = path; }

  // Writes the picture on show as "DVD_yyyymmdd_hhmmss.jpg" (with "_2",
  // "_3" ... when taken) into the folder; the path written in `file`.
  bool SaveSnapshot(const std::string& folder, std::string* file);
  bool GetPicture(DravionXPicture* picture);
  // The server index of the sound stream (tests find it at the monitor); 0 when none.
  std::uint32_t SoundStreamIndex();

 private:
  void ReadLoop();
  void PictureLoop();
  // The picture thread's view of one decoded sequence.
  struct PictureStream {
    std::uint64_t generation = 0;  // the flush generation it was read in
    int width = 0;
    int height = 0;
    int frameMs = 40;
  };
  // Decodes one sequence of the feed and shows its pictures in display
  // order until it ends, the feed is flushed or the player stops.
  void DecodeSequence(std::uint64_t generation, std::vector<std::uint8_t>& image);
  // Waits for the picture's time, puts it up and holds it a frame (or
  // while paused); false when a flush or the stop came first.
  // The picture in `image` is taken over (its buffer swapped with the frame shown before).
  bool ShowPicture(const PictureStream& stream, std::vector<std::uint8_t>& image, std::int64_t due);
  // At normal speed, until the sound has played up to `due` (*timed set
  // when the sound clock paced it); false for a flush or the stop.
  bool WaitForPictureTimeLocked(std::unique_lock<std::mutex>& lock, std::uint64_t generation, std::int64_t due,
                                bool* timed);
  void PublishPictureLocked(const PictureStream& stream, std::vector<std::uint8_t>& image);
  // The picture on show from the frame: with the subpicture and highlight blended in, when there is one.
  void ComposeShownLocked();
  bool ReadOneBlockLocked(std::unique_lock<std::mutex>& lock);
  void OnReaderFailedLocked();
  // The navigation's events of ReadOneBlockLocked.
  // A still of `seconds` (0xFF: until told to go on).
  void OnStillFrameLocked(int seconds);
  void OnAudioStreamChangeLocked(int physical, int logical);
  void OnNavPacketLocked(std::unique_lock<std::mutex>& lock);
  void ReportElapsedLocked();
  // Backwards play: the navigation one VOBU step back, paced by the speed.
  void StepBackLocked(std::unique_lock<std::mutex>& lock);
  void HandlePack(const std::uint8_t* block, int length, std::unique_lock<std::mutex>& lock);
  // The presentation time the sound server plays now (90 kHz), -1 unknown.
  std::int64_t AudioClockLocked();
  void HandleAudio(int substream, const std::uint8_t* payload, int size, bool lpcmHeader, std::int64_t pts,
                   std::unique_lock<std::mutex>& lock);
  void OnCellChangeLocked();
  void UpdateHighlightLocked();
  void ResetStreamsLocked();
  void EndSourceLocked();
  void SetStateLocked(int state);
  void Fire(int id, std::vector<CComVariant> args);
  // The picture on show changed (its serial counted on).
  void PictureChangedLocked();
  void PaceLocked(std::int64_t scr, std::unique_lock<std::mutex>& lock);
  void ApplyVolumeLocked();
  void SaveResumeLocked();
  bool ResumeLocked();
  bool OpenSoundLocked();
  int CurrentTitleLocked();
  int CurrentChapterLocked();
  bool InMenuLocked();
  void SyncRepeatLocked();

  EventSink m_events;
  PictureSink m_pictureSink;
  std::mutex m_eventsMutex;  // guards m_events and m_pictureSink apart from the player's lock
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
  std::thread m_pictures;
  std::shared_ptr<std::atomic<int>> m_threadsEnded = std::make_shared<std::atomic<int>>(0);

  std::unique_ptr<CDvdNavigation> m_nav;
  std::string m_readFailure;
  std::string m_navPath;
  std::string m_resumeKey;
  std::string m_resumeFile;
  int m_state = kDxNoSource;
  int m_speed = 1000;
  int m_repeat = 0;
  int m_volume = 16;
  bool m_muted = false;
  int m_resumeMode = 0;
  double m_dynamicRange = 0.0;
  int m_lastChapter = 0;
  int m_lastTitle = 0;
  int m_repeatTitle = 0;    // where repeat returns to: kept by natural progress and
  int m_repeatChapter = 0;  // set afresh by every jump the user asks for
  int m_lastElapsed = -1;
  int m_total = 0;
  std::int64_t m_stillUntilMs = 0;  // 0 none, -1 until a command
  bool m_inStill = false;
  // Whether the navigator gave a block of the disc since the streams were
  // last reset (a jump): a still before one is the place left behind.
  bool m_blockSinceReset = false;
  int m_audioOverride = -1;  // physical stream chosen by the user, -1 the navigation's
  int m_spuOverride = -2;    // -2 the navigation's, -1 off, else the stream
  int m_chosenAudio = -1;
  std::uint64_t m_clockBaseScr = 0;
  std::int64_t m_clockBaseMs = 0;
  bool m_clockSet = false;
  std::chrono::steady_clock::time_point m_lastBlock;

  // The video read so far, which the decoder reads.
  CDvdVideoFeed m_feed;
  std::uint64_t m_flushGeneration = 0;
  // A picture was shown since the last jump (the first after one is shown
  // at once).
  bool m_shownSinceFlush = false;

  // Subpicture unit being gathered, the one on show and the palette.
  std::vector<std::uint8_t> m_spuBuffer;
  std::size_t m_spuExpected = 0;
  std::shared_ptr<DvdSubpicture> m_spu;
  std::int64_t m_spuShownAtMs = 0;
  DvdPalette m_palette{};
  bool m_haveHighlight = false;
  DvdHighlight m_highlight;

  // The picture on show without overlay, and its size, serial and (when
  // m_overlaid) its pixels with the overlay; without one it is m_frame.
  std::vector<std::uint8_t> m_frame;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  DravionXPicture m_shown;
  bool m_overlaid = false;

  std::unique_ptr<CPulsePlaybackStream> m_sound;
  std::unique_ptr<CAudioDecoder> m_audioDecoder;
  int m_audioDecoderFormat = -1;
  std::vector<std::uint8_t> m_pcm;
  std::int64_t m_audioRefPts = -1;    // a sound packet's time ...
  std::int64_t m_audioRefWrite = 0;   // ... and the server's write index where its samples began
  std::int64_t m_soundClockRead = 0;  // the server's read index when last asked ...
  std::int64_t m_soundClockAtMs = -1; // ... and when (-1: ask again)
};
