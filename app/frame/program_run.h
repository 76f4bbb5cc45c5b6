#pragma once
// The program's run: the application object's start-up with the main
// frame, the event loop until the main window is gone, and exit. main()
// runs it; the program tests run it with a hook that drives the window.

#include <functional>
#include <string>

class CMainApp;
class CMainFrame;

struct ProgramOptions {
  // The folder of the program's files (UI, Config, Quibtask.xml); empty:
  // the folder of the running executable.
  std::string programFolder;
  // Called once start-up has shown the main window, before the event loop
  // runs.
  std::function<void(CMainApp& app, CMainFrame& frame)> onStarted;
};

// The exit code: that of the application's exit, or 1 when start-up failed
// before the main window was made.
int RunProgram(int argc, char** argv, const ProgramOptions& options);
