#pragma once
// CSlideShowDriver: a slide show of library media built on the timeline
// engine and played by a preview player in slide-show mode (2), with its
// background music list and the music thread.
//
// Building: each picture becomes a picture clip of the picture time (4000
// ms until the settings give one), each video a video clip of its length;
// media of other kinds and ids without a path become nothing. The show's
// element numbers therefore differ from the numbers of the items in the
// caller's list once one is passed over: the driver keeps the map both ways,
// and every call that takes or gives an index (JumpTo, the current index)
// speaks the caller's item numbers.
//
// Decoration: transitions of 1000 ms (at most half of each neighbour), the
// first from black, types 0..26, 37..58, 0, ...; effects of types 0, 1, 23,
// 24, 25, 26, 0, ... on every element that is not fixed; captions (style 35)
// with each picture's file name. The show renders at the size of its
// window (SetShowSize), with or without transitions and effects.
//
// Music: the list of AudioAlbum.cfg (storyboard/model/music_list.h); the
// music thread plays the enabled files that exist in order, starting again
// at the first after the last. The thread is the driver's: StopMusic asks it
// to end and waits at most the stop bound (20,000 ms); a thread that does not
// end in time is reported and left to end by itself (its state is shared
// with it), and joined later, never killed.
//
// UI thread only, apart from the music thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storyboard/model/music_list.h"
#include "viewers/slideshow/slide_show_music_player.h"

class CMediaLibrary;
class CMediaPlayer;
class CTimelineElement;
class CTimelineEngine;

inline constexpr int kSlideShowPictureDuration = 4000;
inline constexpr int kSlideShowTransitionDuration = 1000;
inline constexpr int kSlideShowMusicStopBoundMs = 20000;

// The caption of a picture of the show.
inline constexpr int kSlideShowTitleStyle = 35;

// The transition type that follows `type` in a show (27..36 are passed
// over, after 58 comes 0).
int NextSlideShowTransitionType(int type);
// The effect type that follows `type` (2..22 are passed over, after 26
// comes 0).
int NextSlideShowEffectType(int type);
// The text after the last '/' or '\' of a path (the whole path without
// one).
std::string SlideShowFileName(const std::string& path);

// What the user is told when a picture time would make the show's elements
// last longer than the timeline holds, and when a show was built without
// the items beyond it.
std::string SlideShowPictureTimeTooLongText(int pictureMs, int elements);
std::string SlideShowItemsBeyondTimelineText(int shown, int items);

class CSlideShowDriver {
 public:
  // Makes the player of a built show (mode 2) over the engine.
  using PlayerMaker = std::function<std::unique_ptr<CMediaPlayer>(CTimelineElement* engine)>;

  // The music list of `musicListPath` (AudioAlbum.cfg); a null probe uses
  // the frame grabber, a null player maker the audio graph player.
  explicit CSlideShowDriver(std::string musicListPath, MusicProbe probe = nullptr,
                            SlideShowMusicPlayerMaker musicPlayers = nullptr);
  ~CSlideShowDriver();
  CSlideShowDriver(const CSlideShowDriver&) = delete;
  CSlideShowDriver& operator=(const CSlideShowDriver&) = delete;

  // The size of the window the show is shown in, which it renders at.
  void SetShowSize(int width, int height);

  // Builds the show of the ids (from the library) and its player; false
  // when no id gives an element. The effects are switched on. The elements
  // together may last no longer than the timeline holds (about 24 days): the
  // items from the first that would pass that get none, and
  // GetItemsBeyondTimeline says how many they are.
  bool BuildShow(CMediaLibrary* library, const std::vector<std::int32_t>& ids, const PlayerMaker& makePlayer);
  // The items at the end of the list that the last BuildShow left out
  // because the show would have outlasted the timeline; 0 when none.
  int GetItemsBeyondTimeline() const { return m_itemsBeyondTimeline; }

  void SetTransitions(bool on);
  void SetEffects(bool on);
  void SetText(bool on);
  // Pictures last `ms`, transitions and texts 1000 ms; with reseek the show
  // goes on at the current element. False when the elements would then
  // last longer than the timeline holds: the show keeps its times (and
  // picture time) and plays on as it was.
  bool SetPictureDuration(int ms, bool reseek);
  // Whether the show's elements would fit the timeline with pictures of
  // `ms` (true without a show).
  bool FitsPictureDuration(int ms) const;
  // Transition, effect, text and picture time as the settings say; the
  // music list is read again and its music started. False when the picture
  // time was refused as SetPictureDuration says (the rest is applied).
  bool ApplySettings(bool transitions, bool effects, bool text, int pictureMs);
  // The settings' show with its music, or the plain one without (the
  // effect switch).
  void ApplyFullShow(bool transitions, bool effects, bool text);
  void ApplyPlainShow();

  // Element navigation (element numbers). SeekToElement: a video from its
  // start, a picture from its middle, then playing; false outside the show.
  bool SeekToElement(int element);
  void Next();
  void Previous();
  void First();
  void Last();
  // The show from the item of the caller's list (an item that became no
  // element: the next one that did, else the last).
  bool JumpTo(int item);
  // The item of the caller's list shown now; -1 before the show played.
  int GetCurrentIndex() const;
  // The element shown now (-1 before the show played).
  int GetCurrentElement() const;
  int GetElementCount() const;
  // The element of an item (-1: none) and the item of an element.
  int ElementOfItem(int item) const;
  int ItemOfElement(int element) const;
  // The current element, or inside a trailing transition the last one.
  int GetReseekElement() const;

  void PausePlayback();
  void ResumePlayback();
  void StopPlayback(bool rewind);
  // The player shows its current frame again (the window's paint).
  void Paint();

  bool IsTransitionsOn() const { return m_transitionsOn; }
  bool IsEffectsOn() const { return m_effectsOn; }
  bool IsTextOn() const { return m_textOn; }
  bool IsMusicEnabled() const { return m_musicEnabled; }
  int GetPictureDuration() const { return m_pictureDuration; }
  CTimelineEngine* GetEngine() const { return m_engine.get(); }
  CMediaPlayer* GetPlayer() const { return m_player.get(); }

  // ---- the music list and the music thread ----
  void LoadMusicList();
  bool SaveMusicList();
  // Adds a file (probed unless both duration and rate are given); false
  // when it is listed already, missing or has no duration.
  bool AddMusicFile(const std::string& path, bool enabled, const int* durationMs = nullptr, const int* rate = nullptr);
  void RemoveMusicAt(int index);
  void MoveMusic(int index, bool up);
  CMusicListItem* MusicAt(int index) const;
  // The entry's display name; null past the end.
  const char* GetMusicName(int index) const;
  int GetMusicCount() const;
  void ClearMusicList();
  // True for an empty path, a path that does not exist, or one listed
  // already (paths compare byte for byte).
  bool IsListedOrMissing(const std::string& path) const;
  // The enabled entries whose files exist, in list order.
  void RebuildPlayList();
  const std::vector<std::string>& GetPlayList() const { return m_playList; }
  // Starts the music thread over the play list (paused without play);
  // nothing for an empty play list.
  void StartMusic(bool play);
  // Asks the music thread to end and waits at most the stop bound; false
  // when it did not end in time (reported; it ends by itself later).
  bool StopMusic();
  void PauseMusic();
  void ResumeMusic();
  void RestartMusic();
  bool IsMusicThreadRunning() const;
  // 0 play, 1 pause, 2 stop (2 without a thread).
  int GetMusicControl() const;
  // Files the current music thread opened so far.
  int GetMusicFilesOpened() const;
  void SetMusicStopBound(int ms) { m_musicStopBoundMs = ms; }

 private:
  struct MusicThreadState;
  static void RunMusic(const std::shared_ptr<MusicThreadState>& state);
  void JoinEndedMusicThreads(bool detachRunning);
  // Stops a playing player so that the engine may be edited.
  void HoldPlayer();
  void RenderSize();
  void FillTitles();

  std::unique_ptr<CTimelineEngine> m_engine;
  std::unique_ptr<CMediaPlayer> m_player;
  bool m_transitionsOn = false;
  bool m_effectsOn = false;
  bool m_textOn = false;
  bool m_musicEnabled = true;
  int m_pictureDuration = kSlideShowPictureDuration;
  int m_itemsBeyondTimeline = 0;
  int m_showWidth = 1024;
  int m_showHeight = 768;
  // Caller's item -> element (-1 none), element -> item.
  std::vector<int> m_elementOfItem;
  std::vector<int> m_itemOfElement;

  CMusicAlbumList m_musicList;
  std::vector<std::string> m_playList;
  SlideShowMusicPlayerMaker m_musicPlayers;
  std::shared_ptr<MusicThreadState> m_music;
  std::thread m_musicThread;
  // Threads that did not end within the stop bound, with their state.
  std::vector<std::pair<std::thread, std::shared_ptr<MusicThreadState>>> m_lateThreads;
  int m_musicStopBoundMs = kSlideShowMusicStopBoundMs;
};
