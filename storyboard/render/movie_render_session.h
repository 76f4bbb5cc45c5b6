#pragma once
// CMovieRenderSession: renders a timeline frame by frame on a thread of
// its own and hands every frame and every piece of sound to a stream
// recorder (ryxLodwyn, created through CobindCoCreateInstance), which
// writes the movie file. The movie may be cut into parts at chapter starts
// (part k > 0 goes to "Bur" + hex(256 + k) + ".mpg" in the output folder);
// an AVI result (format id 4) gets the AVI finish behind header.bin. The
// end is posted to the owner as WM_PLAYER_NOTIFY (wParam the part count,
// lParam 1 finished, 2 stopped by the user, 0 failed).
//
// A Put that answers S_FALSE (the recorder's buffer stayed full) is
// repeated with the same data; four in a row fail the render.
//
// The recorder codes each picture with the sound up to its end and holds
// only a few pictures whose sound has not come, so sound that stops while
// pictures go on (music that gave nothing, a clip whose sound ended early)
// would fill its buffer and stall the render. The sound is kept within
// kMaxSoundLagMs of the pictures: what is missing beyond that is put as
// silence, and as much of the timeline's late sound, should it come after
// all, is left out, so the sound stays in step and the movie its length. lParam 1 is
// sent only when every frame and piece of sound was taken. Each part's
// recorder runs in sync mode: its Stop returns once the file is complete.
// The destructor asks the thread to stop (a flag read every frame) and
// joins it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "idl/lodwyn.h"
#include "library/items/media_element.h"
#include "platform/com/com_ptr.h"
#include "platform/win/types.h"

class CTimelineElement;
class CStoryProject;

// What the session asks of its progress display (the progress window).
class IRenderProgress {
 public:
  virtual ~IRenderProgress() = default;
  // FALSE when the user pressed cancel.
  virtual BOOL SetPos(DWORD current, DWORD total) = 0;
  // Asks whether to stop; true for Yes.
  virtual bool ConfirmStop() = 0;
};

class CMovieRenderSession {
 public:
  static constexpr int kMaxChapters = 99;
  static constexpr int kAudioBufferBytes = 32768;
  static constexpr int kRepeatLimit = 4;
  // Timeline frames in a row that may give neither picture nor sound before
  // the render counts as failed.
  static constexpr int kMaxEmptyRenders = 64;
  // How far the sound may fall behind the pictures before silence takes
  // the place of what is missing.
  static constexpr int kMaxSoundLagMs = 1000;

  // `notify` receives (part count, result) on the render thread; by default
  // the result is posted to `owner` as WM_PLAYER_NOTIFY.
  using EndNotice = std::function<void(int parts, int result)>;

  CMovieRenderSession(HWND owner, CTimelineElement* timeline, std::string outputPath, IRenderProgress* progress,
                      const COutputPreset* preset);
  ~CMovieRenderSession();
  CMovieRenderSession(const CMovieRenderSession&) = delete;
  CMovieRenderSession& operator=(const CMovieRenderSession&) = delete;

  void SetEndNotice(EndNotice notice) { m_notice = std::move(notice); }
  // Where header.bin is read from (default: beside the program).
  void SetHeaderPath(std::string path) { m_headerPath = std::move(path); }

  // Chapter starts of the project; the movie is cut into as many parts.
  void SetChapters(CStoryProject* project);
  void SetChapterStarts(std::vector<std::uint64_t> starts);

  // 1 when the render thread runs, 0 on any failure (no thread then).
  int Start();

  int GetPartCount() const { return m_partCount; }
  // The file of part `index` (0: the output path).
  std::string PartFileName(int index) const;
  // Whether the thread has posted its end.
  bool Finished() const { return m_finished; }

 private:
  HRESULT CreateRecorder(const std::string& path);
  void RenderThread();
  bool StartNextPart();
  bool FinishPart();
  // Hands data to the recorder, repeating a Put that answered S_FALSE.
  bool PutVideo(const BYTE* bits, int bytes);
  bool PutAudio(const BYTE* bytes, int count);
  // The timeline's sound, less what silence already stood in for.
  bool PutSound(const BYTE* bytes, int count);
  // Puts silence while the sound lags the pictures by more than
  // kMaxSoundLagMs.
  bool KeepSoundUp();

  HWND m_owner;
  CTimelineElement* m_timeline;
  std::string m_outputPath;
  IRenderProgress* m_progress;
  COutputPreset m_preset;
  std::vector<std::uint64_t> m_chapters;
  int m_partCount = 1;
  int m_partIndex = 0;
  std::string m_partFile;
  std::string m_headerPath;
  CComPtr<IryxLodwyn2> m_recorder;
  // Of the current part: pictures and sound bytes put, and the bytes of
  // silence not yet made up by late sound.
  long long m_picturesPut = 0;
  long long m_soundBytesPut = 0;
  long long m_silenceOwed = 0;
  EndNotice m_notice;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_finished{false};
};
