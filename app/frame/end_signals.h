#pragma once
// SIGTERM and SIGINT end the running program as closing its main window
// does: the settings saved, the library flushed, exit status 0. The signal
// handler only writes the signal's number into a pipe; a socket notifier on
// the UI thread reads it and ends the program there, one step each 100 ms
// (so that every nested loop returns before the next is ended) until the
// main window is gone: an open menu is closed, a modal window ended as by
// Cancel, a window that holds the main window disabled with a loop of its
// own (the start-up wizard) closed, a progress window waited for until its
// operation ends, then the main window closed without questions
// (CMainFrame::CloseForEnd). The handlers are installed once: a
// second signal while the first still ends the program takes the system's
// default action and ends the process at once.
//
// UI thread: made after the application object of Qt, destroyed before it.

#include <memory>

class CMainFrame;

class CEndSignals {
 public:
  // Installs the handlers of SIGTERM and SIGINT and the notifier; without a
  // pipe the system's default actions stay (a trace line says so).
  CEndSignals();
  // Puts the previous handlers back.
  ~CEndSignals();
  CEndSignals(const CEndSignals&) = delete;
  CEndSignals& operator=(const CEndSignals&) = delete;

  // The main window to close; a signal that came before it existed (during
  // start-up) closes it now. Null when its event loop has ended: nothing
  // is closed any more.
  void SetFrame(CMainFrame* frame);
  // Whether a signal asked for the end.
  bool IsRequested() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};
