#pragma once
// CProgressWindow: the skinned, semi-modal progress bar of long operations.
//
// The caller constructs it over its window, reports progress with SetPos,
// checks what SetPos answers (FALSE once the user cancelled) and deletes it.
// While it exists its owner window is disabled, the progress window holds
// the mouse capture and the keyboard focus and shows the wait cursor, so
// the user can only watch or press Esc. It cannot be closed by the user.
//
// The picture is the skin image "progress_normal" (the whole window; the
// window takes its size); the filled part of "progress_highlight" is copied
// onto it at (14, 21) and the label "<caption>:<percent>%" is written at
// (15, 38) in black.
//
// One at a time: the progress window's state belongs to the one object
// that shows it. Constructing a second one while it exists gives an inert
// object (IsActive() false): it shows nothing, its SetPos keeps answering
// TRUE and it never touches the first one's window, pictures or counters.
//
// Threads: construct and delete on the UI thread. The other operations may
// be called from any thread: off the UI thread they post their work to the
// window (in order) and return at once; SetPos and PumpMessages then answer
// from the cancel flag, and ConfirmCancel waits for the UI thread to show
// its question (the UI thread must be handling messages meanwhile, e.g. in
// a PumpMessages loop, or the worker waits for ever).
//
// PumpMessages (also run by SetPos on the UI thread) hands every pending
// event of the thread to its window, as the window layer's PumpMessages
// does; user input cannot reach other windows meanwhile, since the owner is
// disabled and the mouse and keyboard belong to the progress window.

#include <memory>
#include <string>
#include <string_view>

#include "platform/win/types.h"

class CWindow;

// The caption of the cancel question's message box.
inline constexpr char kProgressMessageCaption[] = "Brannock Corvala";
// Where the highlight is copied and the label written on the picture.
constexpr int kProgressBarX = 14;
constexpr int kProgressBarY = 21;
constexpr int kProgressLabelX = 15;
constexpr int kProgressLabelY = 38;

// String ids of the variants' captions.
constexpr UINT IDS_PROGRESS_ACQUIRING = 11002;
constexpr UINT IDS_PROGRESS_OUTPUTTING = 11003;
constexpr UINT IDS_PROGRESS_PRINTING = 11004;
constexpr UINT IDS_PROGRESS_COPYING = 11005;

class CProgressWindow {
 public:
  struct State;

  // Builds and shows the progress window owned by `owner` (may be null):
  // see above. An inert object when another progress window exists or when
  // called off the UI thread.
  explicit CProgressWindow(HWND owner);
  virtual ~CProgressWindow();
  CProgressWindow(const CProgressWindow&) = delete;
  CProgressWindow& operator=(const CProgressWindow&) = delete;

  // Lets pending messages through, then: FALSE when the user cancelled (the
  // position is remembered, not drawn); TRUE without drawing for the last
  // position again; else the position (lowered to total) is drawn now.
  virtual BOOL SetPos(DWORD current, DWORD total);
  // A non-empty caption replaces the old one; the pictures are read again;
  // the cancel flag, current, total and the drawn width become 0. Nothing
  // is drawn. TRUE.
  virtual BOOL Reset(std::string_view caption);
  virtual void ClearCancel();
  // Shows the question (a given one replaces the stored one) in a yes/no
  // message box over the progress window. TRUE for yes; otherwise the
  // cancel flag is cleared, the owner repainted and pending messages
  // handled, and FALSE.
  virtual BOOL ConfirmCancel(const char* question);
  // Caption from the string table / as text (an empty text keeps the old
  // caption); with redraw the bar is drawn again from scratch now.
  virtual void SetCaptionId(UINT stringId, BOOL redraw);
  virtual void SetCaption(std::string_view text, BOOL redraw);
  virtual void SetQuestionId(UINT stringId);
  // The progress window's handle; null for an inert object or once the
  // window is gone.
  virtual HWND GetHwnd();
  // Lets pending messages through; returns the cancel flag.
  virtual BOOL PumpMessages();
  // Draws the bar now.
  virtual void Redraw();

  // Whether this object shows the progress window (false: inert).
  bool IsActive() const { return m_state != nullptr; }
  // Whether a progress window exists in the process.
  static bool Exists();

  // What the bar shows (UI thread; for tests and diagnostics).
  std::string GetLabel() const;
  std::string GetCaption() const;
  std::string GetQuestion() const;
  DWORD GetCurrent() const;
  DWORD GetTotal() const;
  // Width of the highlight part last drawn.
  DWORD GetDrawnWidth() const;
  bool IsCancelled() const;

 private:
  std::unique_ptr<State> m_state;
};

class CAcquiringProgressWindow : public CProgressWindow {
 public:
  explicit CAcquiringProgressWindow(HWND owner);
};

class COutputtingProgressWindow : public CProgressWindow {
 public:
  explicit COutputtingProgressWindow(HWND owner);
};

class CPrintingProgressWindow : public CProgressWindow {
 public:
  explicit CPrintingProgressWindow(HWND owner);
};

class CCopyingProgressWindow : public CProgressWindow {
 public:
  explicit CCopyingProgressWindow(HWND owner);
};
