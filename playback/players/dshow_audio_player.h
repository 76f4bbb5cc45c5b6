#pragma once
// CDShowAudioPlayer: a preview player (CMediaPlayer's operations) for one
// music item (.wav, .mp3, .wma) that plays its file through an audio graph
// (components/media/audio_graph.h) and shows a fixed picture in the display
// window: the music picture ("musicBigThumbnail.jp", set by the main
// window) with the item's title (at most 30 characters) and artist drawn
// in 0x1B5DAC, fitted 4:3 with black bands.
//
// Progress goes to the notify window as WM_PLAYER_NOTIFY(ms, 40) every
// 50 ms from a progress thread of its own (500 ms polls while paused); the
// last notice at the end carries the length. Stop with rewind posts
// (0, 40); Seek posts (ms, 40) and leaves the player stopped. Steps only
// beep. The graph is built on the first Play or SetOutputSize; a graph
// that cannot be built (no sound server, a file that does not decode)
// plays nothing and Play still answers 1.
//
// Threads: the operations and Paint on the UI thread; the progress thread
// reads positions, pauses the graph and posts. Stop, Seek, Reopen and the
// destructor wait for it at most the stop bound (40,000 ms); a thread that
// does not end in time is reported and left to end with what it uses.

#include <atomic>
#include <memory>
#include <string>

#include "components/media/audio_graph.h"
#include "platform/com/com_ptr.h"
#include "playback/player/media_player.h"

class CBaseImage;
class CMediaItem;

// The music picture's path (the UI folder joined with
// "musicBigThumbnail.jp"); set when the main window is made.
void SetMusicBigThumbnailPath(const std::string& path);
std::string GetMusicBigThumbnailPath();

// File kinds by extension (any case).
constexpr int kAudioFileWav = 6;
constexpr int kAudioFileMp3 = 4;
constexpr int kAudioFileWma = 5;
int AudioFileKindOf(const std::string& path);

// The progress notice's step and the progress thread's polls.
constexpr int kAudioPlayerNotifyStep = 40;
constexpr int kAudioPlayerPollMs = 50;
constexpr int kAudioPlayerPausedPollMs = 500;

class CDShowAudioPlayer : public CMediaPlayer {
 public:
  // `item` (not owned) gives the path, start, length, duration, title and
  // (for audio items) artist; `services` the display window, the notify
  // window and the clock. The fourth value is ignored.
  CDShowAudioPlayer(CMediaItem* item, PlayerServices services, int unused = 0);
  ~CDShowAudioPlayer() override;

  void GoToStart() override;
  void GoToEnd() override;
  int Seek(int timeMs, BOOL render) override;
  int Play() override;
  void Stop(BOOL rewind) override;
  void Pause() override;
  void StepForward() override;
  void StepBackward() override;
  void SetVolume(int volume) override;
  void PlayLoop() override;
  void Paint(RECT* out, BOOL force) override;
  void SetKeepAspect(int) override {}
  int SetOutputSize(int width, int height, BOOL render) override;
  void GetOutputSize(int* width, int* height) override;
  unsigned GetPosition() override;
  int Reopen() override;
  void InvalidateBorders() override;
  int GetState() override;
  void SetThreadPriority(int) override {}
  BYTE IsFramePending() override { return 0; }

  // The length in ms.
  virtual int GetLength();

  int GetFileKind() const { return m_fileKind; }
  int GetVolumeSetting() const { return m_volume; }
  bool IsGraphBuilt() const { return m_graphBuilt; }
  bool IsProgressThreadRunning() const;
  // The picture with its texts (null before the graph is built).
  CBaseImage* GetPicture() const { return m_picture.get(); }
  const std::string& GetFilePath() const { return m_path; }
  // The stop bound of the progress thread (tests shorten it).
  void SetProgressStopTimeout(int ms) { m_stopTimeoutMs = ms; }

 protected:
  // What the progress thread shares with the player; it outlives the
  // player while a thread left to end still runs.
  struct Progress;
  // The progress thread's body over its shared part.
  static void RunProgress(const std::shared_ptr<Progress>& shared);

  bool BuildGraph();
  // Ends the progress thread (state 2), at most the stop bound.
  void AwaitProgressThread();
  void Notify(unsigned positionMs, int step);

  CMediaItem* m_item;
  PlayerServices m_services;
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IMediaControl> m_control;
  CComPtr<IBasicAudio> m_basicAudio;
  CComPtr<IMediaSeeking> m_seeking;
  CComPtr<IMediaPosition> m_mediaPosition;
  CComPtr<IBaseFilter> m_splitter;
  LONGLONG m_start = 0;
  LONGLONG m_length = 0;
  LONGLONG m_duration = 0;
  std::string m_path;
  int m_volume = 100;
  std::shared_ptr<Progress> m_progress;
  bool m_graphBuilt = false;
  bool m_fourccBlits = false;
  bool m_bordersPainted = false;
  int m_fileKind = 0;
  int m_stopTimeoutMs = static_cast<int>(kPlayerStopTimeoutMs);
  std::unique_ptr<CBaseImage> m_surface;
  std::unique_ptr<CBaseImage> m_picture;
  RECT m_sourceRect{};

 private:
  void ReadItemTimes();
  void DrawPictureTexts();
};
