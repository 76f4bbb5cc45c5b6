#pragma once
// The program's run: the application object's start-up with the main
// frame, the event loop until the main window is gone, and exit. main()
// runs it; the program tests run it with a hook that drives the window.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CMainApp;
class CMainFrame;

struct ProgramOptions {
  // The folder of the program's files (UI, Config, Quibtask.xml); empty:
  // the folder of the running executable.
  std::string programFolder;
  // Called once the application's window system exists, before start-up
  // (tests answer the dialogs of start-up from here).
  std::function<void()> onApplicationReady;
  // Called once start-up has shown the main window, before the event loop
  // runs.
  std::function<void(CMainApp& app, CMainFrame& frame)> onStarted;
  // The command line; unset: the arguments after the program's name that
  // Qt did not take.
  std::optional<std::vector<std::string>> arguments;
};

// The exit status of a start-up that failed (the main window could not be
// made, the library could not be opened, the task configuration could not
// be read, no true-colour display): the user has seen why in a message box.
inline constexpr int kStartUpFailedExitCode = 1;

// The exit code: that of the application's exit (0), or
// kStartUpFailedExitCode when start-up failed. A second instance hands its
// command line to the running one and ends with the application's exit
// code (0). The message boxes of the run are the window layer's dialogs.
int RunProgram(int argc, char** argv, const ProgramOptions& options);
